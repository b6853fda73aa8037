// Helpers shared by the object actions: header maps, JSON-or-pairs input,
// the copy source and the list target rules.

#include <fmt/format.h>

#include "core/agent/command_inputs.hpp"
#include "core/support/percent.hpp"
#include "core/support/utf8.hpp"
#include "zub/cli/zub_uri.hpp"
#include "zub/handler/group_front.hpp"
#include "zub/handler/listing/location.hpp"
#include "zub/handler/object/object.hpp"

namespace mirel::zub::handler::object {

HeaderMap json_headers() { return {{"content-type", "application/json"}}; }

// JSON is tried first, and the pair parser gets the text only when it could not have been meant as
// JSON. The error kept from the first attempt is the one reported for a broken document.
Result<nlohmann::json> parse_json_or_kv(std::string_view text) {
    auto json = read_json_input(text);
    if (json) return json;
    // Input that can only mean a document or a file must not quietly become
    // one key=value pair holding the whole text.
    std::string_view lead = utf8::trim(text);
    // Brackets are looked for after trimming, so blanks ahead of a "{" do not turn a malformed
    // document into pairs.
    if (lead.starts_with('{') || lead.starts_with('[') || text.starts_with("file://")) return fail(json.error());
    return parse_kv_pairs(text);
}

// Absent options add no header of their own, and the first bad metadata value ends the call with
// no headers returned.
Result<HeaderMap> object_write_headers(const std::optional<std::string>& content_type,
                                       const std::optional<std::string>& storage_class,
                                       const std::optional<std::string>& meta,
                                       const std::optional<std::string>& net_speed_test) {
    HeaderMap h;
    insert_optional_header(h, "content-type", content_type);
    insert_optional_header(h, "x-zub-storage-class", storage_class);
    if (meta) {
        HeaderMap m;
        const nlohmann::json pairs = parse_kv_pairs(*meta);
        for (const auto& [k, v] : pairs.items()) {
            // A value that is not a string goes out as its JSON text, so a number 5 is sent as "5"
            // and true as "true".
            std::string value = v.is_string() ? v.get<std::string>() : v.dump();
            if (auto r = check_meta_value_option(value); !r) return fail(r.error());
            m["x-zub-meta-" + k] = std::move(value);
        }
        // Metadata is gathered in its own map so that a failure here can be blamed on --meta and
        // not on another option.
        if (auto ok = check_request_headers(m); !ok)
            return fail(CliError::validation(fmt::format("invalid --meta: {}", ok.error().message())));
        // Map insertion keeps an entry that is already there, but the "x-zub-meta-" prefix rules
        // out a clash with the headers set above.
        h.insert(m.begin(), m.end());
    }
    insert_optional_header(h, "x-zub-net-speed-test", net_speed_test);
    return h;
}

std::string copy_source_header(std::string_view bucket, std::string_view key) {
    // Bucket and key are encoded separately and joined afterwards, so the slash between them stays
    // a literal separator.
    return "/" + uri::percent_encode(bucket) + "/" + uri::percent_encode(key, "/");
}

Result<std::pair<std::string, std::optional<std::string>>> parse_object_list_uri(std::string_view value) {
    const auto parts = cli::split_zub_text(utf8::trim(value), cli::DoubledScheme::AsWritten);
    if (!parts)
        return fail(CliError::validation(
            fmt::format("invalid object list URI '{}': expected zub://bucket[/prefix]", value)));
    if (parts->bucket.empty())
        return fail(CliError::validation(fmt::format("invalid object list URI '{}': missing bucket name", value)));
    std::optional<std::string> prefix;
    // An empty key becomes no prefix, so a caller sees one form for "the whole bucket". A key
    // "logs/" keeps its trailing slash.
    if (parts->key && !parts->key->empty()) prefix = std::string(*parts->key);
    return std::pair{std::string(parts->bucket), prefix};
}

Result<ListTarget> object_list_target(const mirel::cli::Matches& m) {
    auto uri = m.value("uri");
    if (uri) {
        // Even a lone --prefix beside a URI is refused, since the URI already carries the prefix.
        if (m.value("bucket") || m.value("prefix"))
            return fail(CliError::validation(
                "object list target styles cannot be mixed: use either zub://bucket[/prefix] or --bucket <bucket> "
                "[--prefix <prefix>]"));
        auto p = parse_object_list_uri(*uri);
        if (!p) return fail(p.error());
        return ListTarget{p->first, p->second};
    }
    auto bucket = m.value("bucket");
    if (!bucket)
        return fail(CliError::validation("missing bucket for object list: provide zub://bucket[/prefix] or --bucket"));
    auto b = validate_bucket_flag_target(*bucket);
    if (!b) return fail(b.error());
    return ListTarget{*b, m.value("prefix")};
}

bool is_textual_content_type(std::string_view content_type) {
    std::string lower;
    // Folding is limited to ASCII letters and so does not depend on the locale; other bytes pass
    // unchanged.
    for (char c : content_type) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    std::string_view t = lower;
    // Parameters are cut off: "Text/HTML; charset=utf-8" is by now lower case and leaves
    // "text/html". Without a semicolon find gives npos and the whole value stays.
    t = t.substr(0, t.find(';'));
    t = utf8::trim(t);
    if (t.empty()) return false;
    if (t.starts_with("text/")) return true;
    // These must match exactly, so "application/json" counts as text while "application/ld+json"
    // does not.
    constexpr std::string_view kTextual[] = {"application/json",       "application/xml",
                                             "application/yaml",       "application/x-yaml",
                                             "application/javascript", "application/x-www-form-urlencoded",
                                             "application/x-sh",       "application/sql"};
    for (auto k : kTextual)
        if (t == k) return true;
    return false;
}

}  // namespace mirel::zub::handler::object
