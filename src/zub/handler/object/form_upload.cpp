// `qo-zub object form-upload`: a browser-style POST with a signed policy.

#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "core/agent/envelope.hpp"
#include "core/agent/command_inputs.hpp"
#include "core/agent/output.hpp"
#include "core/support/crypto.hpp"
#include "core/support/json_depth.hpp"
#include "core/support/utf8.hpp"
#include "zub/client/send.hpp"
#include "zub/handler/listing/location.hpp"
#include "zub/handler/object/object.hpp"

namespace mirel::zub::handler::object {

using nlohmann::json;

// Each exact condition is an object with one member, and each rule with an operator is an array.
// The values must equal the form fields that handle_form_upload writes, or the policy will not
// match its own form.
std::string form_policy_json(const FormPolicyInput& in) {
    json conditions = json::array();
    conditions.push_back({{"bucket", in.bucket}});
    conditions.push_back({{"key", in.key}});
    conditions.push_back({{"x-zub-algorithm", in.algorithm}});
    conditions.push_back({{"x-zub-credential", in.credential}});
    conditions.push_back({{"x-zub-date", in.date}});
    // The lower and upper limits are the same: a body of 12 bytes gives
    // ["content-length-range",12,12], which admits no other size.
    conditions.push_back(json::array({"content-length-range", in.length, in.length}));
    // An empty prefix matches any value, so this condition permits the field without fixing its
    // contents. The storage class and metadata conditions work the same way.
    if (in.content_type) conditions.push_back(json::array({"starts-with", "$Content-Type", ""}));
    if (in.storage_class) conditions.push_back(json::array({"starts-with", "$x-zub-storage-class", ""}));
    if (in.meta) conditions.push_back(json::array({"starts-with", "$x-zub-meta-", ""}));
    if (in.security_token) conditions.push_back({{"x-zub-security-token", *in.security_token}});
    // The handler refuses text that is not UTF-8 before it gets here.
    return json{{"conditions", conditions}, {"expiration", in.expiration}}.dump(-1, ' ', false,
                                                                               json::error_handler_t::replace);
}

std::string form_policy_expiration(std::chrono::system_clock::time_point at) {
    using namespace std::chrono;
    // Splits the time into a date and a remainder: 86401005 ms after the epoch is day 1 plus 1005
    // ms, giving 1970-01-02T00:00:01.005Z. floor rounds towards the past, so the remainder is
    // never negative, even before 1970.
    const auto ms = floor<milliseconds>(at);
    const auto day = floor<days>(ms);
    const year_month_day ymd{day};
    const hh_mm_ss<milliseconds> t{ms - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), t.hours().count(),
                       t.minutes().count(), t.seconds().count(), t.subseconds().count());
}

Result<void> check_form_token(std::string_view what, std::string_view value) {
    // The explicit length 4 keeps the NUL in the search set; built from the literal alone, the
    // view would stop before it.
    if (value.find_first_of(std::string_view("\"\r\n\0", 4)) != std::string_view::npos)
        return fail(CliError::validation(
            fmt::format("{} must not contain double quotes, line breaks or NUL: {:?}", what, std::string(value))));
    return {};
}

namespace {

// Appends one complete part, ending in the line break that the next boundary follows. Nothing is
// escaped, so a name must be a fixed one or have passed check_form_token.
void write_form_field(std::string& out, std::string_view boundary, std::string_view name, std::string_view value) {
    out += fmt::format("--{}\r\nContent-Disposition: form-data; name=\"{}\"\r\n\r\n", boundary, name);
    out += value;
    out += "\r\n";
}

}  // namespace

// The options are checked before the input is read, so a bad option fails without consuming
// standard input. After that the policy is built and signed, the form is written around it, and
// the request is sent.
Result<void> handle_form_upload(const GlobalArgs& g, const ZubClient& c, const mirel::cli::Matches& m) {
    auto t = parse_object_target(m.value("uri"), m.value("bucket"), m.value("key"));
    if (!t) return fail(t.error());
    auto src = m.value("body");
    if (!src) return fail(CliError::validation("`--body` is required for form upload"));
    // The policy is JSON and would have invalid bytes replaced, while the form field carries them
    // unchanged. The two keys would then differ.
    if (!utf8::valid(t->key) || !utf8::valid(t->bucket))
        return fail(CliError::validation("form upload needs an object key that is valid UTF-8"));
    std::string filename = "upload";
    if (*src == "-") {
        filename = "-";
    } else {
        // Only the last path component is sent: /tmp/a.png becomes a.png. A path ending in a slash
        // has no such component, so the name stays "upload", as it does for a name that is not
        // valid UTF-8.
        auto name = std::filesystem::path(std::string(input_path_of(*src))).filename().string();
        if (!name.empty() && utf8::valid(name)) filename = name;
    }
    if (auto ok = check_form_token("the upload file name", filename); !ok) return fail(ok.error());
    // Each field becomes a header at the service: the same rule as a header sent here.
    if (auto ok = check_content_type_option(m.value("content_type")); !ok) return fail(ok.error());
    if (auto sc = m.value("storage_class"))
        if (auto ok = check_header_option("--storage-class", *sc); !ok) return fail(ok.error());
    // Keeps the checked pairs in input order until the form is written. A repeated name stays as
    // separate fields.
    std::vector<std::pair<std::string, std::string>> meta_fields;
    if (auto meta = m.value("meta")) {
        std::string_view rest = *meta;
        // Splits at '&' and then at the first '='. "a=1&b&c=2=3" gives x-zub-meta-a with 1 and
        // x-zub-meta-c with "2=3"; "b" has no '=' and is skipped. Text is taken literally, without
        // percent-decoding.
        for (;;) {
            auto amp = rest.find('&');
            std::string_view piece = rest.substr(0, amp);
            if (auto eq = piece.find('='); eq != std::string_view::npos) {
                std::string name = "x-zub-meta-" + std::string(piece.substr(0, eq));
                if (auto ok = check_form_token("a --meta field name", name); !ok) return fail(ok.error());
                if (auto ok = check_meta_value_option(piece.substr(eq + 1)); !ok) return fail(ok.error());
                meta_fields.emplace_back(std::move(name), std::string(piece.substr(eq + 1)));
            }
            if (amp == std::string_view::npos) break;
            rest.remove_prefix(amp + 1);
        }
    }
    // The whole input is held in memory, because its exact length must be known before the policy
    // can be signed.
    auto body = read_body_input(*src);
    if (!body) return fail(body.error());
    auto auth = c.prepare_form_auth();
    if (!auth) return fail(auth.error());
    // One clock reading serves the signer, the expiration and the boundary, so the signing date
    // and the expiry cannot drift apart.
    auto now = std::chrono::system_clock::now();
    auto prep = auth->prepare(now);

    FormPolicyInput in;
    in.bucket = t->bucket;
    in.key = t->key;
    in.algorithm = prep.algorithm;
    in.credential = prep.credential;
    in.date = prep.date;
    // The policy lasts five minutes: signed at 12:00:00.000, it expires at 12:05:00.000Z.
    in.expiration = form_policy_expiration(now + std::chrono::seconds(300));
    in.length = body->size();
    // These flags follow the options whose fields are written below. A new optional form field
    // needs a matching condition in form_policy_json as well.
    in.content_type = m.value("content_type").has_value();
    in.storage_class = m.value("storage_class").has_value();
    in.meta = m.value("meta").has_value();
    in.security_token = prep.security_token;
    // The encoded text is what gets signed and also what is sent as the policy field. Building it
    // a second time could change a byte and invalidate the signature.
    const std::string policy = crypto::base64_encode(form_policy_json(in));
    const std::string signature = auth->sign(prep.date_short, policy);

    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    // Sixteen hexadecimal digits of the clock reading make the boundary differ between runs. A
    // clock at or before the epoch counts as 0, which keeps a minus sign out of the text.
    const std::string boundary = fmt::format("ZubCliFormBoundary{:016x}", nanos > 0 ? nanos : 0);
    std::string form;
    write_form_field(form, boundary, "key", t->key);
    write_form_field(form, boundary, "x-zub-algorithm", prep.algorithm);
    write_form_field(form, boundary, "x-zub-credential", prep.credential);
    write_form_field(form, boundary, "x-zub-date", prep.date);
    write_form_field(form, boundary, "policy", policy);
    write_form_field(form, boundary, "x-zub-signature", signature);
    // A session token appears in both the policy and the form, or in neither, because both tests
    // use the same optional.
    if (prep.security_token) write_form_field(form, boundary, "x-zub-security-token", *prep.security_token);
    if (auto ct = m.value("content_type")) write_form_field(form, boundary, "Content-Type", *ct);
    if (auto sc = m.value("storage_class")) write_form_field(form, boundary, "x-zub-storage-class", *sc);
    for (const auto& [name, value] : meta_fields) write_form_field(form, boundary, name, value);
    form += fmt::format(
        "--{}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"{}\"\r\nContent-Type: "
        "application/octet-stream\r\n\r\n",
        boundary, filename);
    // The bytes go in raw, with no transfer encoding, so the part's size equals the length fixed
    // in the policy.
    form += *body;
    // The leading line break belongs to the delimiter and not to the file, so it does not count
    // towards the content length. The two closing hyphens end the multipart body.
    form += fmt::format("\r\n--{}--", boundary);

    auto endpoint = c.bucket_endpoint(t->bucket);
    if (!endpoint) return fail(endpoint.error());
    net::HttpRequest req;
    req.method = "POST";
    // The POST goes to the root of the bucket endpoint; the object key travels only as a form
    // field.
    req.url = *endpoint + "/";
    // The header must name the same boundary that separates the parts, or the receiver cannot
    // split the form.
    req.headers.emplace_back("content-type", "multipart/form-data; boundary=" + boundary);
    req.body = std::move(form);
    auto resp = c.http().send(req);
    if (!resp) return fail(CliError::http(resp.error()));
    // Repacks the plain HTTP reply so that check_response can apply the same status handling as
    // for other requests.
    ZubResponse zr;
    zr.status = resp->status;
    zr.headers = resp->headers;
    zr.body.bytes = std::move(resp->body);
    auto checked = check_response(c, std::move(zr));
    if (!checked) return fail(checked.error());
    const std::string& text = checked->body.bytes;
    json data;
    // An empty success reply still yields a useful result by naming the uploaded object.
    if (text.empty()) {
        data = {{"bucket", t->bucket}, {"key", t->key}};
    } else {
        auto parsed = parse_json_bounded(text);
        // A reply that does not parse as JSON is kept under "raw". Invalid UTF-8 is converted
        // first, because the result is serialized as JSON.
        data = parsed ? std::move(*parsed) : json{{"raw", utf8::valid(text) ? text : utf8::lossy(text)}};
    }
    return output_result(g, Envelope::make_success("qo-zub object form-upload", std::move(data)));
}

}  // namespace mirel::zub::handler::object
