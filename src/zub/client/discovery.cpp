/*
 * Finds network endpoints for a service through a Consul agent, and learns for each bucket which
 * KSN entries it may use. ConsulResolver::from_env fixes the agent address and timeouts, then
 * route_for creates one BucketRoute per bucket holding its RemoteKsnState. refresh_remote_ksn
 * looks up an information service, asks it about the bucket and stores newer answers in that
 * state's cache, from which choose_ksn_entry draws by weight. Routes, cache and refresh time each
 * have their own mutex.
 */
#include "core/support/replace.hpp"
#include "zub/client/discovery.hpp"

#include <arpa/inet.h>

#include <cmath>
#include <random>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/support/ascii.hpp"
#include "core/support/json_depth.hpp"
#include "core/support/utf8.hpp"
#include "core/support/url.hpp"
#include "zub/client/signer.hpp"

namespace mirel::zub {
namespace {

using json = nlohmann::json;

// One generator per thread, seeded on first use there, so the weighted draws need no lock.
std::mt19937_64& rng() {
    thread_local std::mt19937_64 g{std::random_device{}()};
    return g;
}

// Parses JSON and refuses an object that names a key twice, or a document
// nested too deeply.
json parse_json_no_dups(std::string_view text) {
    // The depth check comes first, so a deeply nested document is refused before the parser builds
    // it.
    if (auto deep = check_json_depth(text)) throw std::runtime_error(*deep);
    // One key set per object currently open, innermost last. {"a":{"a":1}} passes because the two
    // keys land in different sets, while {"a":1,"a":2} throws on the second insert.
    std::vector<std::set<std::string>> seen;
    json::parser_callback_t cb = [&](int, json::parse_event_t ev, json& parsed) {
        if (ev == json::parse_event_t::object_start) seen.emplace_back();
        else if (ev == json::parse_event_t::object_end) seen.pop_back();
        else if (ev == json::parse_event_t::key) {
            auto k = parsed.get<std::string>();
            if (!seen.back().insert(k).second) throw std::runtime_error(fmt::format("duplicate field `{}`", k));
        }
        // Returning true tells the parser to keep the value; false would drop it from the result.
        return true;
    };
    return json::parse(text.begin(), text.end(), cb);
}

// Encodes for a form-style query: letters, digits and * - . _ stay, a space becomes "+", and other
// bytes become % with two upper-case hex digits. "a b/c" gives "a+b%2Fc". The plus sign means the
// result suits query values and not paths; refresh_remote_ksn uses signer_uri_encode for its path
// segment.
std::string form_encode(std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a negative char would be invalid input for isalnum and a wrong
    // index into hex.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') out.push_back(static_cast<char>(c));
        else if (c == ' ') out.push_back('+');
        else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    return out;
}

std::string status_error_text(std::uint16_t status) { return status_line(status); }

float number_as_float(const json& v, const char* field, const char* record) {
    if (!v.is_number()) throw std::runtime_error(fmt::format("invalid type for `{}` in struct {}", field, record));
    return v.get<float>();
}

std::string text_field(const json& v, const char* field, const char* record) {
    if (!v.is_string()) throw std::runtime_error(fmt::format("invalid type for `{}` in struct {}", field, record));
    return v.get<std::string>();
}

// Accepts an entry as an object or as an array in field order. ["a", 5] sets ksn and weight and
// leaves idc and cluster at their defaults, just as absent object keys do. Unknown object keys are
// ignored, but a wrong type or a fifth array element throws. Empty fields are filled later by
// fill_ksn_entry_defaults.
KsnEntry read_entry(const json& v) {
    KsnEntry e;
    if (v.is_array()) {
        if (v.size() > 4) throw std::runtime_error("invalid length, expected struct KsnEntry with 4 elements");
        if (v.size() > 0) e.ksn = text_field(v[0], "ksn", "KsnEntry");
        if (v.size() > 1) e.weight = number_as_float(v[1], "weight", "KsnEntry");
        if (v.size() > 2) e.idc = text_field(v[2], "idc", "KsnEntry");
        if (v.size() > 3) e.cluster = text_field(v[3], "cluster", "KsnEntry");
        return e;
    }
    if (!v.is_object()) throw std::runtime_error("invalid type: expected struct KsnEntry");
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (it.key() == "ksn") e.ksn = text_field(*it, "ksn", "KsnEntry");
        else if (it.key() == "weight") e.weight = number_as_float(*it, "weight", "KsnEntry");
        else if (it.key() == "idc") e.idc = text_field(*it, "idc", "KsnEntry");
        else if (it.key() == "cluster") e.cluster = text_field(*it, "cluster", "KsnEntry");
    }
    return e;
}

// Throws for fractions and non-numbers, because update_ksn_cache_if_newer orders replies by this
// number and needs an exact signed value.
std::int64_t read_update_time(const json& v) {
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_unsigned() && v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
        return static_cast<std::int64_t>(v.get<std::uint64_t>());
    throw std::runtime_error("invalid type for `update_time` in struct KsnInfo: expected i64");
}

// Reads the same two shapes as read_entry: an object, or an array ordered ksn, endpoint_weight,
// update_time. A single malformed entry throws and so rejects the whole reply; parse_ksn_result
// turns the exception into an error result.
KsnInfo read_info(const json& v) {
    KsnInfo info;
    auto read_list = [&](const json& l) {
        if (!l.is_array()) throw std::runtime_error("invalid type for `ksn` in struct KsnInfo: expected a sequence");
        for (const auto& e : l) info.ksn.push_back(read_entry(e));
    };
    if (v.is_array()) {
        if (v.size() > 3) throw std::runtime_error("invalid length, expected struct KsnInfo with 3 elements");
        if (v.size() > 0) read_list(v[0]);
        if (v.size() > 1) info.endpoint_weight = number_as_float(v[1], "endpoint_weight", "KsnInfo");
        if (v.size() > 2) info.update_time = read_update_time(v[2]);
        return info;
    }
    if (!v.is_object()) throw std::runtime_error("invalid type: expected struct KsnInfo");
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (it.key() == "ksn") read_list(*it);
        else if (it.key() == "endpoint_weight") info.endpoint_weight = number_as_float(*it, "endpoint_weight", "KsnInfo");
        else if (it.key() == "update_time") info.update_time = read_update_time(*it);
    }
    return info;
}

}  // namespace

// The text doubles as the value of the addr-family query parameter in build_consul_lookup_url,
// which skips Unset before asking for it.
std::string_view addr_family_text(AddrFamily f) {
    switch (f) {
        case AddrFamily::Unset: return "";
        case AddrFamily::Dual: return "dual-stack";
        case AddrFamily::V4: return "v4";
        case AddrFamily::V6: return "v6";
    }
    return "";
}

std::string SocketAddr::to_string() const {
    return v6 ? fmt::format("[{}]:{}", ip, port) : fmt::format("{}:{}", ip, port);
}

// Accepts numeric addresses only, with a mandatory port; host names give nothing. In "[::1]:80"
// the closing bracket is at index 4, so the host is "::1" and the port starts at index 6. An
// unbracketed IPv6 address such as "::1:80" is split at its last colon and then fails the IPv4
// check.
std::optional<SocketAddr> parse_socket_addr(std::string_view text) {
    std::string host;
    std::string_view port;
    bool v6 = false;
    if (text.starts_with("[")) {
        auto close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return std::nullopt;
        host = std::string(text.substr(1, close - 1));
        port = text.substr(close + 2);
        v6 = true;
    } else {
        auto c = text.rfind(':');
        if (c == std::string_view::npos) return std::nullopt;
        host = std::string(text.substr(0, c));
        port = text.substr(c + 1);
    }
    // At most five digits keeps p at or below 99999, so the sum cannot overflow before the range
    // check on 65535.
    if (port.empty() || port.size() > 5) return std::nullopt;
    unsigned p = 0;
    for (char ch : port) {
        if (ch < '0' || ch > '9') return std::nullopt;
        p = p * 10 + static_cast<unsigned>(ch - '0');
    }
    if (p > 65535) return std::nullopt;
    unsigned char buf[16];
    char out[INET6_ADDRSTRLEN];
    if (inet_pton(v6 ? AF_INET6 : AF_INET, host.c_str(), buf) != 1) return std::nullopt;
    // Converting the bytes back to text gives one canonical spelling, so "0:0:0:0:0:0:0:1" is
    // stored as "::1".
    inet_ntop(v6 ? AF_INET6 : AF_INET, buf, out, sizeof out);
    return SocketAddr{v6, out, static_cast<std::uint16_t>(p)};
}

// Makes a blank setting count the same as an absent one, so callers need only one test.
std::optional<std::string> trimmed_non_empty(const std::optional<std::string>& v) {
    if (!v) return std::nullopt;
    auto t = utf8::trim(*v);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

// An absent or blank ksn is success with no settings, and the other fields are then not checked at
// all. With a ksn, a missing cluster becomes "default" and a missing idc stays empty.
Result<std::optional<DiscoverySettings>> discovery_settings_from_profile(const Profile& profile) {
    auto ksn = trimmed_non_empty(profile.ksn);
    if (!ksn) return std::optional<DiscoverySettings>{};
    DiscoverySettings s;
    s.ksn = *ksn;
    s.idc = trimmed_non_empty(profile.idc).value_or("");
    s.cluster = trimmed_non_empty(profile.cluster).value_or("default");
    if (auto af = trimmed_non_empty(profile.addr_family)) {
        // Case and underscores are forgiven: "Dual_Stack" becomes "dual-stack". The error message
        // still quotes the trimmed original, so the user sees what was typed.
        std::string norm = ascii::lower(*af);
        for (auto& c : norm)
            if (c == '_') c = '-';
        if (norm == "v4") s.addr_family = AddrFamily::V4;
        else if (norm == "v6") s.addr_family = AddrFamily::V6;
        else if (norm == "dual-stack") s.addr_family = AddrFamily::Dual;
        else
            return fail(CliError::validation(
                fmt::format("Invalid addr_family '{}'; expected v4, v6, or dual-stack", *af)));
    }
    return std::optional<DiscoverySettings>{std::move(s)};
}

Result<std::string> parse_consul_address(std::string_view text, std::uint16_t default_port) {
    std::string t(utf8::trim(text));
    auto valid_port = [](std::string_view p) { return ascii::parse_plus_digits(p, 65535).has_value(); };
    if (t.starts_with("[")) {
        auto close = t.find(']');
        if (close == std::string::npos) return fail(CliError::validation(fmt::format("Unclosed IPv6 bracket in '{}'", t)));
        if (close + 1 == t.size()) return fmt::format("{}:{}", t, default_port);
        if (t[close + 1] != ':')
            return fail(CliError::validation(fmt::format("Unexpected characters after IPv6 bracket in '{}'", t)));
        if (valid_port(std::string_view(t).substr(close + 2))) return t;
        return fail(CliError::validation(fmt::format("Invalid port in Consul address '{}'", t)));
    }
    auto colons = std::count(t.begin(), t.end(), ':');
    // Two or more colons without brackets are read as a bare IPv6 address, so the text gets
    // brackets and the default port: "::1" becomes "[::1]:2280".
    if (colons >= 2) return fmt::format("[{}]:{}", t, default_port);
    if (auto c = t.find(':'); c != std::string::npos && valid_port(std::string_view(t).substr(c + 1))) return t;
    return fmt::format("{}:{}", t, default_port);
}

// Builds the resolver once from settings and environment without sending a request.
// CONSUL_HTTP_ADDR wins over the separate port and host variables, and unusable values fall back
// to defaults instead of failing.
Result<std::shared_ptr<ConsulResolver>> ConsulResolver::from_env(const DiscoverySettings& settings,
                                                                 const EnvLookup& env) {
    auto r = std::make_shared<ConsulResolver>();
    r->settings_ = settings;
    r->env_ = env;
    // Zero would mean no limit at all, and a stalled agent would hang every
    // request: like any other unusable value it gives the default.
    std::uint64_t timeout_ms = 500;
    if (auto v = env("CONSUL_HTTP_TIMEOUT"))
        if (auto n = ascii::parse_plus_digits(*v, UINT64_MAX); n && *n > 0) timeout_ms = *n;
    net::HttpClientOptions opts;
    // The cap is applied before the cast to a signed type, so a huge setting becomes a long
    // timeout and not a negative one.
    opts.request_timeout = std::chrono::milliseconds(static_cast<std::int64_t>(std::min<std::uint64_t>(timeout_ms, INT32_MAX)));
    opts.connect_timeout = opts.request_timeout;
    opts.no_proxy = true;  // the agent is local; proxies would only get in the way
    opts.max_body_bytes = kDiscoveryReplyLimit;

    std::optional<std::string> agent;
    if (auto v = env("CONSUL_HTTP_ADDR"); v && !is_blank(*v)) {
        // An address that does not parse leaves agent empty, so the host and port variables below
        // get their turn.
        if (auto a = parse_consul_address(utf8::trim(*v), 2280)) agent = *a;
    }
    if (!agent) {
        std::uint16_t port = 2280;
        if (auto v = env("CONSUL_HTTP_PORT"))
            if (auto n = ascii::parse_plus_digits(*v, 65535)) port = static_cast<std::uint16_t>(*n);
        std::string host = "127.0.0.1";
        // The first variable that is not blank wins, so the order of this list is the precedence.
        // With none set, the loopback address stays.
        for (const char* name : {"CONSUL_HTTP_HOST", "MY_HOST_IP", "ORVA_HOST_IP", "MY_HOST_IPV6"}) {
            if (auto v = env(name); v && !is_blank(*v)) {
                host = std::string(utf8::trim(*v));
                // The brackets keep an IPv6 address from being read as host and port; the port is
                // then appended after them.
                if (std::string_view(name) == "MY_HOST_IPV6") host = fmt::format("[{}]", host);
                break;
            }
        }
        auto a = parse_consul_address(host, port);
        agent = a ? *a : fmt::format("{}:{}", host, port);
    }
    r->consul_ = std::make_shared<ConsulClient>(
        ConsulClient{fmt::format("http://{}/v1/lookup/name", *agent), std::make_shared<net::HttpClient>(opts)});

    if (auto v = env("TEST_ZUBAPI_ADDR")) {
        std::vector<DiscoveredEndpoint> list;
        std::string_view rest = *v;
        while (true) {
            auto semi = rest.find(';');
            std::string_view piece = utf8::trim(rest.substr(0, semi));
            if (auto a = parse_socket_addr(piece)) list.push_back({*a, 10});
            if (semi == std::string_view::npos) break;
            rest.remove_prefix(semi + 1);
        }
        if (!list.empty()) r->test_endpoints_ = std::move(list);
    }
    return r;
}

// Looks without creating: an unknown bucket gives null, where route_for would add it. The shared
// pointer keeps the route alive after the lock is released.
std::shared_ptr<BucketRoute> ConsulResolver::find_bucket_route(const std::string& bucket) const {
    std::lock_guard lock(routes_mu_);
    auto it = routes_.find(bucket);
    return it == routes_.end() ? nullptr : it->second;
}

Result<std::shared_ptr<BucketRoute>> ConsulResolver::route_for(const std::string& bucket) {
    // The lock covers both the search and the insert, so two threads asking for a new bucket get
    // the same route and one remote state. Building that state sends no request, so other buckets
    // do not wait on the network here.
    std::lock_guard lock(routes_mu_);
    if (auto it = routes_.find(bucket); it != routes_.end()) return it->second;
    auto remote = new_remote_ksn_state(bucket, settings_, consul_);
    if (!remote) return fail(remote.error());
    auto route = std::make_shared<BucketRoute>();
    route->remote = std::move(*remote);
    routes_.emplace(bucket, route);
    return route;
}

// With an idc, "a.b" and "x" become "a.b.service.x". A ksn that already contains ".service." is
// taken as complete and its idc is ignored.
std::string consul_service_name(const ConsulLookupRequest& req) {
    return (!req.idc || req.ksn.find(".service.") != std::string::npos) ? req.ksn
                                                                        : fmt::format("{}.service.{}", req.ksn, *req.idc);
}

// Gives a transfer failure without an HTTP cause one that marks the name as unresolved and names
// the service as origin, keeping the message. Errors of other kinds, or with an HTTP cause already
// attached, pass through so their details survive.
CliError service_not_found(CliError e, const ConsulLookupRequest& req) {
    if (e.variant() != CliError::Variant::TransferFailed || e.http_error()) return e;
    HttpError cause;
    cause.message = e.message();
    cause.unreachable = HttpError::Unreachable::NameNotResolved;
    cause.origin = "service " + consul_service_name(req);
    std::string text = e.message();
    return CliError::transfer_failed(std::move(text), std::move(cause));
}

Result<std::string> build_consul_lookup_url(std::string_view lookup_url, const ConsulLookupRequest& req,
                                            const EnvLookup& env) {
    std::string err;
    auto u = parse_url(lookup_url, &err);
    if (!u) return fail(CliError::validation(fmt::format("Invalid Consul URL: {}", err)));
    std::string q = "name=" + form_encode(consul_service_name(req));
    bool v4 = env_var_is_set(env, "QUILLD_HOST_IP");
    bool v6 = env_var_is_set(env, "QUILLD_HOST_IPV6");
    // An explicit family in the request wins. Otherwise it follows which of the two host variables
    // are set, and with neither set the parameter is left out.
    std::optional<std::string_view> family;
    if (req.addr_family != AddrFamily::Unset) family = addr_family_text(req.addr_family);
    else if (v4 && v6) family = "dual-stack";
    else if (v4) family = "v4";
    else if (v6) family = "v6";
    if (family) q += "&addr-family=" + form_encode(*family);
    if (v4 && v6) q += "&unique=v6";
    if (req.cluster) q += "&cluster=" + form_encode(*req.cluster);
    // Keeps a query already in the lookup URL: "x=1" becomes "x=1&name=...". An empty one is
    // replaced so that no stray "&" leads.
    u->query = u->query && !u->query->empty() ? *u->query + "&" + q : q;
    return u->serialize();
}

Result<DiscoveredEndpoint> parse_consul_endpoint(const ConsulEndpointData& data) {
    unsigned char buf[16];
    // A colon cannot occur in an IPv4 address, so its presence settles which family to parse as.
    bool v6 = data.host.find(':') != std::string::npos;
    if (inet_pton(v6 ? AF_INET6 : AF_INET, data.host.c_str(), buf) != 1)
        return fail(CliError::transfer_failed("Consul endpoint host is not an IP address: invalid IP address syntax"));
    char out[INET6_ADDRSTRLEN];
    inet_ntop(v6 ? AF_INET6 : AF_INET, buf, out, sizeof out);
    // Weight 10 stands when the tag is absent or does not parse. A parsed 0 is kept as 0 here and
    // counted as 1 by choose_weighted_endpoint.
    std::uint32_t weight = 10;
    if (auto it = data.tags.find("weight"); it != data.tags.end())
        if (auto n = ascii::parse_plus_digits(it->second, UINT32_MAX)) weight = static_cast<std::uint32_t>(*n);
    return DiscoveredEndpoint{SocketAddr{v6, out, data.port}, weight};
}

Result<std::vector<ConsulEndpointData>> parse_consul_reply(std::string_view body) {
    auto data = decode_consul_endpoints(body);
    if (!data) {
        HttpError e;
        e.message = "error decoding response body: " + data.error();
        return fail(CliError::http(std::move(e)));
    }
    return std::move(*data);
}

// Draws an address with probability proportional to weight. With weights 10, 0 and 5 the total is
// 16, since 0 counts as 1: r from 0 to 9 gives the first, 10 the second, and 11 to 15 the third.
std::optional<SocketAddr> choose_weighted_endpoint(const std::vector<DiscoveredEndpoint>& list) {
    // Without this guard total would be 0 and total - 1 would wrap to the largest 64-bit value.
    if (list.empty()) return std::nullopt;
    std::uint64_t total = 0;
    for (const auto& e : list) total += e.weight == 0 ? 1 : e.weight;
    std::uint64_t r = std::uniform_int_distribution<std::uint64_t>(0, total - 1)(rng());
    std::uint64_t acc = 0;
    for (const auto& e : list) {
        // Must use the same zero rule as the total above, or the draw could pass the end of the
        // running sum.
        acc += e.weight == 0 ? 1 : e.weight;
        if (acc > r) return e.addr;
    }
    return list.back().addr;
}

CliError no_discovered_address_error() {
    return CliError::transfer_failed("No available addresses from KSN resolver");
}

// A route that has no endpoints or was not fetched counts as stale, and so does one whose age
// equals its ttl. The empty fetched_at is tested before it is read.
bool route_is_stale(const BucketRoute& route, MonoClock::time_point now) {
    return route.endpoints.empty() || !route.fetched_at || now - *route.fetched_at >= route.ttl;
}

// A lone endpoint is kept even after failing, so there is still something to try. In a longer
// list, duplicates of the address go together.
void forget_failed_endpoint(std::vector<DiscoveredEndpoint>& list, const SocketAddr& addr) {
    if (list.size() <= 1) return;
    std::erase_if(list, [&](const DiscoveredEndpoint& e) { return e.addr == addr; });
}

// The one place where the exceptions of the readers above, and of the JSON library, become an
// error result. Accepts {"ksn_info": ...} or a one-element array; a missing or null value is
// success with ksn_info unset.
Result<KsnResult> parse_ksn_result(std::string_view body) {
    try {
        json doc = parse_json_no_dups(body);
        KsnResult r;
        auto read_opt_info = [&](const json& v) {
            if (!v.is_null()) r.ksn_info = read_info(v);
        };
        if (doc.is_array()) {
            if (doc.size() != 1) throw std::runtime_error("invalid length, expected struct KsnResult with 1 element");
            read_opt_info(doc[0]);
        } else if (doc.is_object()) {
            if (auto it = doc.find("ksn_info"); it != doc.end()) read_opt_info(*it);
        } else {
            throw std::runtime_error("invalid type: expected struct KsnResult");
        }
        return r;
    } catch (const std::exception& ex) {
        return fail(CliError::json(ex.what()));
    }
}

// Replaces the entries only for a strictly larger update_time, so an old or repeated reply leaves
// both the entries and the choice already made. A newer one clears the choice, because its index
// belonged to the old list.
void update_ksn_cache_if_newer(RemoteKsnState& state, const KsnInfo& info) {
    std::lock_guard lock(state.cache_mu);
    if (state.cache.update_time < info.update_time) {
        state.cache.entries = info.ksn;
        state.cache.update_time = info.update_time;
        state.cache.chosen_index = 0;
        state.cache.chosen = false;
    }
}

KsnEntry fill_ksn_entry_defaults(KsnEntry entry, const KsnEntry& defaults) {
    // An entry without a name is replaced whole, so its idc and cluster are not mixed with the
    // default ksn.
    if (entry.ksn.empty()) return defaults;
    if (entry.idc.empty()) entry.idc = defaults.idc;
    if (entry.cluster.empty()) entry.cluster = defaults.cluster;
    // Written as a negation so that NaN takes the default as well as zero and negative weights.
    if (!(entry.weight > 0)) entry.weight = 100;
    return entry;
}

// Draws once and then keeps returning the same entry until the cache is replaced, so a bucket
// stays on one choice between updates. It takes no lock itself, while update_ksn_cache_if_newer
// changes the same fields under cache_mu.
KsnEntry choose_ksn_entry(KsnCache& cache, const KsnEntry& defaults) {
    if (cache.entries.empty()) return defaults;
    if (!(cache.chosen && cache.chosen_index < cache.entries.size())) {
        cache.chosen = true;
        std::vector<std::uint64_t> w;
        std::uint64_t total = 0;
        for (const auto& e : cache.entries) {
            std::uint64_t iw;
            // Weights become whole numbers of at least 1, so each entry can be drawn: 2.5 counts
            // as 3, and 0.4 rounds to 0 and is raised to 1. The cap at the largest 32-bit value is
            // applied before the cast, which would be undefined for a double too large for the
            // target type.
            if (!(e.weight > 0)) iw = 1;
            else {
                double r = std::round(static_cast<double>(e.weight));
                iw = r > 4294967295.0 ? 4294967295ull : static_cast<std::uint64_t>(r);
                if (iw == 0) iw = 1;
            }
            w.push_back(iw);
            total += iw;
        }
        std::size_t idx = 0;
        if (total > 0) {
            // With whole weights 3 and 1, r runs from 0 to 3: 0 to 2 select the first entry and 3
            // the second.
            std::uint64_t r = std::uniform_int_distribution<std::uint64_t>(0, total - 1)(rng());
            std::uint64_t acc = 0;
            for (std::size_t i = 0; i < w.size(); ++i) {
                acc += w[i];
                if (acc > r) {
                    idx = i;
                    break;
                }
            }
        }
        cache.chosen_index = idx;
    }
    return fill_ksn_entry_defaults(cache.entries[cache.chosen_index], defaults);
}

// Test and update share one lock, so of several threads arriving together only one gets true. The
// time is recorded before the refresh has run, so a failed refresh also waits out the interval,
// which must be strictly more than 30 seconds.
bool ksn_refresh_due(RemoteKsnState& state, MonoClock::time_point now) {
    std::lock_guard lock(state.refresh_mu);
    if (now - state.last_refresh > std::chrono::seconds(30)) {
        state.last_refresh = now;
        return true;
    }
    return false;
}

std::string ksn_info_url_templates(std::string_view idc) {
    // Deployment data of the naming service's operators. A word that contains
    // another word of the table comes first.
    struct Row {
        std::string_view word;
        std::string_view tmpl;
    };
    static constexpr Row rows[] = {
        {"testi18n", "http://ksn-static.testi18n.internal/obj/zub-qnr-service/{idc}/{bucket}"},
        {"test", "http://ksn-static.test.internal/obj/zub-qnr-service/{idc}/{bucket}"},
        {"regional", "http://ksn-static.internal/obj/zub-qnr-service-regional/{idc}/{bucket}"},
        {"orvab1", "http://ksn-static.orvab.internal/obj/zub-qnr-service-orvab/{idc}/{bucket}"},
        {"orvab2", "http://ksn-static.orvab.internal/obj/zub-qnr-service-orvab/{idc}/{bucket}"},
        {"orva", "http://ksn-static.orva.internal/obj/zub-qnr-service-orva/{idc}/{bucket}"},
        {"edge", "http://ksn-static.internal/obj/zub-qnr-service-edge/{idc}/{bucket}"},
    };
    // Matching is by substring in any letter case, so "OrvaB1-x" stops at "orvab1" before "orva"
    // is tried. The template is returned with its placeholders, which refresh_remote_ksn fills.
    std::string lower = ascii::lower(idc);
    for (const auto& r : rows)
        if (lower.find(r.word) != std::string::npos) return std::string(r.tmpl);
    return "http://ksn-static.internal/obj/zub-qnr-service/{idc}/{bucket}";
}

Result<std::shared_ptr<RemoteKsnState>> new_remote_ksn_state(const std::string& bucket,
                                                                 const DiscoverySettings& settings,
                                                                 std::shared_ptr<ConsulClient> consul) {
    auto s = std::make_shared<RemoteKsnState>();
    s->bucket = bucket;
    s->settings = settings;
    s->consul = std::move(consul);
    // Gives the bucket its own client with one-second limits, apart from the Consul client, whose
    // timeout comes from the environment.
    net::HttpClientOptions opts;
    opts.request_timeout = std::chrono::seconds(1);
    opts.connect_timeout = std::chrono::seconds(1);
    opts.max_body_bytes = kDiscoveryReplyLimit;
    s->http = std::make_shared<net::HttpClient>(opts);
    return s;
}

// One lookup from URL to parsed endpoints. It is all or nothing: a single endpoint whose host is
// not an IP address fails the call. An empty reply list is success, so callers must handle an
// empty result, as choose_weighted_endpoint does.
Result<std::vector<DiscoveredEndpoint>> lookup_service_endpoints(const ConsulClient& consul,
                                                                 const ConsulLookupRequest& req, const EnvLookup& env) {
    auto url = build_consul_lookup_url(consul.lookup_url, req, env);
    if (!url) return fail(url.error());
    net::HttpRequest get;
    get.url = *url;
    auto resp = consul.http->send(get);
    if (!resp) return fail(CliError::http(resp.error()));
    if (resp->status < 200 || resp->status > 299)
        return fail(CliError::transfer_failed(fmt::format("Consul lookup returned status {}", status_error_text(resp->status))));
    auto data = parse_consul_reply(resp->body);
    if (!data) return fail(data.error());
    std::vector<DiscoveredEndpoint> out;
    for (const auto& d : *data) {
        auto e = parse_consul_endpoint(d);
        if (!e) return fail(e.error());
        out.push_back(*e);
    }
    return out;
}

// Separates "no information" from failure: a 404, or a reply whose ksn_info is missing or null, is
// success with an empty value, which sends refresh_remote_ksn on to its second source. Other
// statuses outside 200 to 299 are errors.
Result<std::optional<KsnInfo>> fetch_ksn_info(const net::HttpClient& http, const std::string& url) {
    net::HttpRequest get;
    get.url = url;
    get.headers = {{"x-zub-remote-ksn", "-"}};
    auto resp = http.send(get);
    if (!resp) return fail(CliError::http(resp.error()));
    if (resp->status == 404) return std::optional<KsnInfo>{};
    if (resp->status < 200 || resp->status > 299)
        return fail(CliError::transfer_failed(fmt::format("KSN lookup returned status {}", status_error_text(resp->status))));
    auto r = parse_ksn_result(resp->body);
    if (!r) return fail(r.error());
    return r->ksn_info;
}

// Asks the live service first and the static document only when that service answers without
// information. An error at any step returns at once and leaves the cache as it was, so earlier
// entries stay usable. If neither source has information, the call still succeeds with the cache
// unchanged.
Result<void> refresh_remote_ksn(RemoteKsnState& remote, const EnvLookup& env) {
    ConsulLookupRequest req{"zub.access.qnr", trimmed_non_empty(remote.settings.idc), std::nullopt, AddrFamily::Unset};
    auto list = lookup_service_endpoints(*remote.consul, req, env);
    if (!list) return fail(list.error());
    auto addr = choose_weighted_endpoint(*list);
    if (!addr) return fail(no_discovered_address_error());
    std::string url = fmt::format("http://{}/qnr/GetKSNInfo?bucket={}&idc={}", addr->to_string(),
                                  form_encode(remote.bucket), form_encode(remote.settings.idc));
    auto info = fetch_ksn_info(*remote.http, url);
    if (!info) return fail(info.error());
    if (*info) {
        update_ksn_cache_if_newer(remote, **info);
        return {};
    }
    std::string tmpl = ksn_info_url_templates(remote.settings.idc);
    // The idc is operator input going into a URL path: keep it to safe bytes.
    std::string idc_segment = signer_uri_encode(remote.settings.idc, "");
    std::string doc_url(tmpl);
    support::replace_all(doc_url, "{idc}", idc_segment);
    support::replace_all(doc_url, "{bucket}", remote.bucket);
    auto doc = fetch_ksn_info(*remote.http, doc_url);
    if (!doc) return fail(doc.error());
    if (*doc) update_ksn_cache_if_newer(remote, **doc);
    return {};
}

std::string discovered_url(const SocketAddr& addr, std::string_view path) {
    if (!path.empty() && path.front() == '/') return fmt::format("http://{}{}", addr.to_string(), path);
    return fmt::format("http://{}/{}", addr.to_string(), path);
}

}  // namespace mirel::zub
