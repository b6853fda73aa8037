/*
 * Runs a caller-written JSON request against the service, or shows what it would send.
 * handle_api_command picks one of two paths: describe_api_command gives a redacted plan or
 * registry metadata, and send_raw_api_request carries the request out. Both paths parse the text,
 * check --force and validate in that order, so a plan is refused for the same faults as a real
 * call. Only the sending path then creates a client, resolves the URL and path, and turns the JSON
 * maps into string maps for execute_request.
 */
#include "zub/handler/meta/api.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/agent/envelope.hpp"
#include "core/agent/command_inputs.hpp"
#include "core/agent/output.hpp"
#include "core/config/runtime.hpp"
#include "core/support/record.hpp"
#include "core/support/utf8.hpp"
#include "zub/domain/executor.hpp"
#include "zub/handler/group_front.hpp"

namespace mirel::zub::handler::meta {

namespace {

using nlohmann::json;

// Changes ASCII letters only and leaves other bytes alone, so the result does not depend on the
// locale: 'a' is 97 and becomes 65, 'A'.
std::string upper(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return out;
}
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

// Expects a name already put through upper or parse_raw_method; "get" in lower case would count as
// mutating.
bool is_safe_method(std::string_view upper_method) {
    return upper_method == "GET" || upper_method == "HEAD" || upper_method == "OPTIONS";
}

CliError invalid(std::string_view why) { return CliError::validation(fmt::format("invalid --request JSON: {}", why)); }

// Entries must be in lower case, because is_sensitive_name lowers the tested name but not these
// words. Spellings with '-', with '_' and with neither are separate entries since the match is
// literal.
const char* const kSensitive[] = {"authorization", "auth",           "token",          "secret",
                                  "credential",    "cookie",         "password",       "passwd",
                                  "access-key",    "access_key",     "accesskey",      "security-token",
                                  "security_token", "securitytoken", "signature",      "session"};

}  // namespace

// The contract is the file the text names (after an optional "file://" or
// "@"), else the text itself: a "file://" that names nothing is parsed as
// it stands and fails as JSON.
Result<std::string> read_api_request_text(std::string_view text) {
    return read_json_document_text(text, "--request file");
}

const rec::Table<RawApiRequest>& record_table(rec::tag<RawApiRequest>) {
    using R = RawApiRequest;
    // Built once, on the first call, and returned by reference afterwards. "endpoint_rule" is
    // listed as a second wire name for endpoint_kind, and it is also the name the plan in
    // describe_api_command writes.
    static const rec::Table<R> t{"RawApiRequest",
                                 {
                                     rec::field(&R::method, "method"),
                                     rec::field(&R::endpoint_kind, "endpoint_kind").wire({"endpoint_kind", "endpoint_rule"}),
                                     rec::field(&R::bucket, "bucket"),
                                     rec::field(&R::key, "key"),
                                     rec::field(&R::path, "path"),
                                     rec::field(&R::query, "query").null_as_default(),
                                     rec::field(&R::headers, "headers").null_as_default(),
                                     rec::field(&R::body, "body"),
                                 }};
    return t;
}

Result<RawApiRequest> parse_request_json(std::string_view text) {
    auto doc = read_api_request_text(text);
    if (!doc) return fail(doc.error());
    // Syntax, depth and the object form first, in the reader's own words;
    // then the record reader, which refuses a member given twice.
    auto parsed = parse_json_text(*doc);
    if (!parsed) return fail(invalid(parsed.error().message()));
    if (!parsed->is_object()) return fail(invalid("invalid type: expected a JSON object"));
    // Reads the text again instead of using `parsed`: a json object holds one value per name, so a
    // repeated member would no longer be visible there.
    auto r = rec::from_json<RawApiRequest>(*doc);
    if (!r) return fail(invalid(r.error()));
    // The later checks walk these with items(), which on an array would offer the indexes "0", "1"
    // as names. Refusing other JSON types here keeps such names out of the query and headers.
    for (auto [name, map] : {std::pair{"query", &r->query}, std::pair{"headers", &r->headers}})
        if (!map->is_object()) return fail(invalid(fmt::format("invalid type for `{}`: expected a map", name)));
    return std::move(*r);
}

// Case, '-' and '_' do not count: "Control-Plane" is lowered, stripped to "controlplane" and
// returned as "control". The callers compare against the five returned words, so a new kind needs
// handling in resolve_raw_endpoint as well. The error quotes the stripped form, so "foo-bar" is
// reported as 'foobar'.
Result<std::string> canonical_endpoint_kind(std::string_view kind) {
    std::string k;
    for (char c : lower(kind))
        if (c != '-' && c != '_') k += c;
    if (k == "data" || k == "dataplane") return std::string("data");
    if (k == "service") return std::string("service");
    if (k == "bucket") return std::string("bucket");
    if (k == "object") return std::string("object");
    if (k == "control" || k == "controlplane") return std::string("control");
    return fail(CliError::validation(fmt::format("unsupported raw API endpoint_kind '{}'", k)));
}

// The kind is resolved before the method is looked at, so an unknown kind fails even for GET or
// with --force. Without a kind the general message is used. The method's syntax is not tested
// here; parse_raw_method does that afterwards.
Result<void> check_raw_force(const RawApiRequest& r, bool force) {
    std::string m = upper(r.method);
    bool control = false;
    if (r.endpoint_kind) {
        auto k = canonical_endpoint_kind(*r.endpoint_kind);
        if (!k) return fail(k.error());
        control = *k == "control";
    }
    if (m == "OPTIONS" || is_safe_method(m) || force) return {};
    if (control)
        return fail(CliError::validation(fmt::format(
            "raw API method '{}' on the control plane requires --force because it mutates control-plane state", m)));
    return fail(CliError::validation(fmt::format("raw API method '{}' requires --force because it may mutate remote state", m)));
}

// Accepts the characters of an HTTP token and returns the name in upper case, the form
// is_safe_method needs. "m-search" gives "M-SEARCH", while "GET /x" fails on the space. Unknown
// but well-formed methods pass.
Result<std::string> parse_raw_method(std::string_view method) {
    std::string m = upper(method);
    auto tchar = [](unsigned char c) {
        return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    };
    if (m.empty() || !std::all_of(m.begin(), m.end(), tchar))
        return fail(CliError::validation("invalid raw API method: invalid HTTP method"));
    return m;
}

// A missing path, an empty one and "/" all become "/", which the later code treats as "no path
// given".
Result<std::string> validate_raw_path(const std::optional<std::string>& path) {
    if (!path) return std::string("/");
    const std::string& p = *path;
    if (p.find("://") != std::string::npos || p.find('\\') != std::string::npos || p.find('?') != std::string::npos)
        return fail(CliError::validation(
            "raw API path must be an absolute path without scheme, backslash, or query string"));
    if (p.empty() || p == "/") return std::string("/");
    if (p.front() != '/') return fail(CliError::validation("raw API path must start with '/'"));
    return p;
}

// `name` is more than message text: the value "headers" switches on the check for signer-managed
// names. Array and object values are refused because they have no single string form.
Result<std::map<std::string, std::string>> stringify_raw_map(std::string_view name, const json& map) {
    std::map<std::string, std::string> out;
    static constexpr std::string_view kManaged[] = {"host", "x-zub-date", "authorization", "x-zub-content-sha256",
                                                    "x-zub-security-token"};
    for (const auto& [k, v] : map.items()) {
        // The name is lowered for the comparison, so "Host" is refused like "host". A query
        // parameter called "host" passes.
        if (name == "headers" && std::find(std::begin(kManaged), std::end(kManaged), lower(k)) != std::end(kManaged))
            return fail(CliError::validation(
                fmt::format("raw API header '{}' is managed by the signer and cannot be overridden", k)));
        std::string s;
        // A null keeps its key with an empty value instead of dropping the entry. Numbers use
        // their JSON text, so 10 becomes "10" and 1.5 becomes "1.5".
        if (v.is_null()) s = "";
        else if (v.is_boolean()) s = v.get<bool>() ? "true" : "false";
        else if (v.is_number()) s = v.dump();
        else if (v.is_string()) s = v.get<std::string>();
        else
            return fail(CliError::validation(
                fmt::format("raw API {} value for '{}' must be string, number, bool, or null", name, k)));
        out[k] = std::move(s);
    }
    return out;
}

// Checks without returning the converted values, which is why send_raw_api_request calls the same
// converters again. It needs no client, so the describe path can use it too.
Result<void> validate_raw_request(const RawApiRequest& r) {
    auto method = parse_raw_method(r.method);
    if (!method) return fail(method.error());
    if (auto p = validate_raw_path(r.path); !p) return fail(p.error());
    auto headers = stringify_raw_map("headers", r.headers);
    if (!headers) return fail(headers.error());
    if (auto q = stringify_raw_map("query", r.query); !q) return fail(q.error());
    std::optional<std::string> kind;
    if (r.endpoint_kind) {
        auto k = canonical_endpoint_kind(*r.endpoint_kind);
        if (!k) return fail(k.error());
        kind = *k;
    }
    for (const auto& [k, v] : r.headers.items()) {
        if (utf8::trim(k).empty()) return fail(CliError::validation("raw API header keys must not be empty"));
        // A colon ends a header name and a line break ends the header line, so either one inside a
        // key would change how the header is read.
        if (k.find_first_of(":\r\n") != std::string::npos)
            return fail(CliError::validation(fmt::format("raw API header key '{}' contains forbidden characters", k)));
    }
    for (const auto& [k, v] : r.query.items())
        if (utf8::trim(k).empty()) return fail(CliError::validation("raw API query keys must not be empty"));
    // Keeps a mutating call from landing on the root of the service or control plane by omission:
    // POST with kind "service" and no path fails, GET passes. Testing only a stated kind is
    // enough, because resolve_raw_endpoint never infers "service" or "control".
    if (kind && (*kind == "service" || *kind == "control") && !is_safe_method(*method) &&
        (!r.path || r.path->empty() || *r.path == "/"))
        return fail(CliError::validation(fmt::format(
            "raw API method '{}' on endpoint_rule={} requires an explicit non-root path", *method, *kind)));
    // The send path's header check, before any profile or client work.
    return check_request_headers(*headers);
}

namespace {

std::string join_endpoint_path(std::string base, const std::string& path) {
    if (path == "/") return base;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + path;
}
// Does for the path what join_endpoint_path does for the URL, and the two must stay in step so
// that both halves of a RawApiTarget name the same resource: "/b/" and "/x" give "/b/x".
std::string join_path_prefix(std::string prefix, const std::string& path) {
    if (path == "/") return prefix;
    if (prefix == "/") return path;
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    return prefix + path;
}

}  // namespace

// Produces the full URL and, separately, its path, because execute_request takes both. An explicit
// kind wins over what bucket and key suggest.
Result<RawApiTarget> resolve_raw_endpoint(const ZubClient& client, const RawApiRequest& r) {
    std::string kind;
    if (r.endpoint_kind) {
        auto k = canonical_endpoint_kind(*r.endpoint_kind);
        if (!k) return fail(k.error());
        kind = *k;
    } else {
        // The most specific member decides. A key without a bucket is therefore "object" and fails
        // below with "requires bucket", not sent as a data request.
        kind = r.key ? "object" : r.bucket ? "bucket" : "data";
    }
    auto path = validate_raw_path(r.path);
    if (!path) return fail(path.error());
    if (kind == "control") {
        // Applies to safe methods as well: a GET with kind "control" and no path passes
        // validate_raw_request but stops here, after the client exists.
        if (*path == "/") return fail(CliError::validation("raw API endpoint_kind=control requires path"));
        auto base = client.control_endpoint();
        if (!base) return fail(base.error());
        std::string b = *base;
        while (!b.empty() && b.back() == '/') b.pop_back();
        return RawApiTarget{kind, b + *path, *path};
    }
    if (kind == "data" || kind == "service") {
        std::string b = client.endpoint_or_placeholder();
        while (!b.empty() && b.back() == '/') b.pop_back();
        return RawApiTarget{kind, b + *path, *path};
    }
    // Only "bucket" and "object" get this far, and both need the bucket to find their endpoint.
    if (!r.bucket)
        return fail(CliError::validation(fmt::format("raw API endpoint_kind={} requires bucket", kind)));
    if (kind == "bucket") {
        auto url = client.bucket_endpoint(*r.bucket);
        if (!url) return fail(url.error());
        auto prefix = client.bucket_path(*r.bucket);
        if (!prefix) return fail(prefix.error());
        return RawApiTarget{kind, join_endpoint_path(*url, *path), join_path_prefix(*prefix, *path)};
    }
    if (!r.key) return fail(CliError::validation("raw API endpoint_kind=object requires key"));
    auto url = client.object_endpoint(*r.bucket, *r.key);
    if (!url) return fail(url.error());
    auto prefix = client.object_path(*r.bucket, *r.key);
    if (!prefix) return fail(prefix.error());
    return RawApiTarget{kind, join_endpoint_path(*url, *path), join_path_prefix(*prefix, *path)};
}

// Matches a listed word anywhere in the name, ignoring case: "X-Auth-Token" contains "auth" and is
// masked. An empty name matches nothing, which lets callers pass "" for an unnamed top level.
bool is_sensitive_name(std::string_view name) {
    std::string l = lower(name);
    return std::any_of(std::begin(kSensitive), std::end(kSensitive),
                       [&](const char* w) { return l.find(w) != std::string::npos; });
}

// Works on a copy, so the request itself keeps its values. A sensitive name masks its whole value,
// nested objects included. Array elements are judged by the array's name, object members by their
// own: in {"items": [{"token": "x"}]} only "x" is replaced.
json redact_sensitive_value(std::string_view name, const json& value) {
    if (is_sensitive_name(name)) return "***REDACTED***";
    if (value.is_array()) {
        json out = json::array();
        for (const auto& e : value) out.push_back(redact_sensitive_value(name, e));
        return out;
    }
    if (value.is_object()) {
        json out = json::object();
        for (const auto& [k, v] : value.items()) out[k] = redact_sensitive_value(k, v);
        return out;
    }
    return value;
}

Result<json> describe_api_command(const cli::ApiArgs& args) {
    std::string group = args.group == "qo-zub storgeclass" ? "qo-zub storageclass"
                        : args.group == "storgeclass"      ? "storageclass"
                                                           : args.group;
    std::string command = fmt::format("qo-zub {} {}", group, args.action);
    json plan = nullptr;
    // These checks precede the registry lookup, so a plan for DELETE without --force fails even
    // though nothing would be sent. Without a request, `plan` stays null.
    if (args.request) {
        auto r = parse_request_json(*args.request);
        if (!r) return fail(r.error());
        if (auto f = check_raw_force(*r, args.force); !f) return fail(f.error());
        if (auto v = validate_raw_request(*r); !v) return fail(v.error());
        auto opt = [](const std::optional<std::string>& s) { return s ? json(*s) : json(nullptr); };
        // Shows the request as given: the method keeps its typed case, whereas sending uses upper
        // case, and absent members appear as null.
        plan = {{"method", r->method},
                {"endpoint_rule", opt(r->endpoint_kind)},
                {"bucket", opt(r->bucket)},
                {"key", opt(r->key)},
                {"path", opt(r->path)},
                {"query", redact_sensitive_value("", r->query)},
                {"headers", redact_sensitive_value("", r->headers)},
                {"body", r->body ? redact_sensitive_value("body", *r->body) : json(nullptr)}};
    }
    const auto& lookup = registry_lookups().api_lookup;
    if (lookup) {
        // There are three outcomes: an error is passed on, a record is returned with the plan
        // added, and an empty result falls through to the unregistered cases.
        auto found = lookup(args.group, args.action, command);
        if (!found) return fail(found.error());
        if (*found) {
            json out = std::move(**found);
            // "mode_kind" is read and then erased, so it steers "mode" without reaching the
            // output. A given request takes precedence over it, and a record without the member
            // counts as "command".
            std::string kind = out.value("mode_kind", "command");
            out.erase("mode_kind");
            out["mode"] = args.request ? "raw_passthrough_plan"
                          : kind == "capability" ? "capability_metadata"
                                                 : "command_metadata";
            out["request"] = plan;
            return out;
        }
    }
    // With neither a registry record nor a request there is nothing to describe, so this is an
    // error and not an empty plan.
    if (!args.request)
        return fail(CliError::validation(fmt::format(
            "unknown registry API command '{}'; use --request for an unregistered raw passthrough plan", command)));
    return json{{"mode", "unregistered_raw_passthrough_plan"},
                {"command", command},
                {"request", plan},
                {"warning", "command is not in the typed CLI registry; execution will use the raw request contract"}};
}

Result<Envelope> send_raw_api_request(const GlobalArgs& g, std::string_view request_text, bool force,
                                      std::string* method_out) {
    auto req = parse_request_json(request_text);
    if (!req) return fail(req.error());
    if (auto f = check_raw_force(*req, force); !f) return fail(f.error());
    if (auto v = validate_raw_request(*req); !v) return fail(v.error());
    // Comes after the checks on the request, so a malformed one is reported without needing a
    // usable client configuration.
    auto client = zub_client_for(g);
    if (!client) return fail(client.error());
    auto target = resolve_raw_endpoint(*client, *req);
    if (!target) return fail(target.error());
    auto method = parse_raw_method(req->method);
    if (!method) return fail(method.error());
    auto headers = stringify_raw_map("headers", req->headers);
    if (!headers) return fail(headers.error());
    auto query = stringify_raw_map("query", req->query);
    if (!query) return fail(query.error());
    std::optional<std::string> body;
    if (req->body) {
        // The body is always sent as JSON text: a body that is the string abc goes out with its
        // quotes. A missing body stays empty, and no content type is added for it.
        body = req->body->dump();
        // The header map is case-sensitive, so names are lowered for the search. A caller's
        // "Content-Type" is then found and kept, instead of a second entry being added beside it.
        bool has_type = std::any_of(headers->begin(), headers->end(),
                                    [](const auto& kv) { return lower(kv.first) == "content-type"; });
        if (!has_type) (*headers)["content-type"] = "application/json";
    }
    // Only control requests get the account id from the client, and only when it has one. This has
    // to happen before the headers are moved into execute_request.
    if (target->endpoint_kind == "control" && client->account_id())
        (*headers)["x-zub-account-id"] = *client->account_id();
    // Set before the request runs, so it is filled even when execution fails, but not when an
    // earlier step does. A null pointer means the caller does not want it.
    if (method_out) *method_out = *method;
    return execute_request(*client, "qo-zub api", *method, target->url, target->path, std::move(*query),
                           std::move(*headers), std::move(body));
}

Result<int> handle_api_command(GlobalArgs& g, const cli::ApiArgs& args) {
    // Any one of these conditions is enough to keep the request from being sent. A missing request
    // has to take this branch, since the code below dereferences args.request.
    if (!args.request || g.dry_run || g.describe || args.describe) {
        auto v = describe_api_command(args);
        if (!v) return fail(v.error());
        if (auto r = output_result(g, Envelope::make_success("qo-zub api", std::move(*v))); !r) return fail(r.error());
        return 0;
    }
    std::string method;
    auto e = send_raw_api_request(g, *args.request, args.force, &method);
    if (!e) return fail(e.error());
    // The method goes along with the envelope in upper case, as written by send_raw_api_request,
    // not as typed in the request.
    auto r = output_request_result(g, method, *e);
    if (!r) return fail(r.error());
    return 0;
}

}  // namespace mirel::zub::handler::meta
