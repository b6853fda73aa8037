/*
 * Builds a client from a profile and works out where a request goes and which credentials sign it.
 * The factory functions go through create(), which settles the endpoint or resolver, then region,
 * signer and HTTP options; the addressing methods read those settings. Without a fixed endpoint,
 * URLs start from a placeholder base, and resolve_ksn_endpoint() builds the real one from a
 * discovered address and the request path. The caller hands that choice to
 * report_discovery_outcome(), which drops a failed address from the bucket's route. Route data is
 * shared, so it is read and changed under the route's mutex.
 */
#include "zub/client/zub_client.hpp"

#include <fmt/format.h>

#include "core/config/resolve.hpp"
#include "core/support/utf8.hpp"
#include "zub/client/discovery.hpp"
#include "core/support/url.hpp"

namespace mirel::zub {
namespace {

// parse_url gives a bare host the path "/", so serialize() ends in a slash; without this step
// object_endpoint would join the key with "//".
std::string strip_trailing_slashes(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

std::string_view strip_scheme_prefixes(std::string_view s) {
    while (s.starts_with("https://")) s.remove_prefix(8);
    while (s.starts_with("http://")) s.remove_prefix(7);
    return s;
}

// Serves text that parse_url rejects, such as a host without a scheme. Case and port stay as
// written: "zub-r1.example:80/x" gives "zub-r1.example:80".
std::string fallback_host(std::string_view s) {
    s = strip_scheme_prefixes(s);
    return std::string(s.substr(0, s.find('/')));
}

// A blank value counts as unset, so a region of spaces still lets create() infer one from the
// endpoint.
std::optional<std::string> trimmed_value(const std::optional<std::string>& v) {
    if (!v) return std::nullopt;
    auto t = utf8::trim(*v);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

// Handles a service host and a host with a bucket in front. "zub-r1.example.com" gives "r1" from
// offset 4; in "bkt.zub-r1.example.com" the marker is found at 3, and the text from 3 + 5 up to
// the next dot is again "r1".
std::optional<std::string> region_from_host(std::string_view host) {
    if (host.size() >= 4 && host.starts_with("zub-")) {
        std::string_view r = host.substr(4);
        return std::string(r.substr(0, r.find('.')));
    }
    if (auto p = host.find(".zub-"); p != std::string_view::npos) {
        std::string_view r = host.substr(p + 5);
        return std::string(r.substr(0, r.find('.')));
    }
    return std::nullopt;
}

}  // namespace

std::string normalize_endpoint(std::string_view endpoint) {
    std::string_view t = utf8::trim(endpoint);
    if (t.starts_with("http://") || t.starts_with("https://")) return std::string(t);
    return "https://" + std::string(t);
}

std::optional<std::string> region_from_endpoint(std::string_view endpoint) {
    std::string_view t = utf8::trim(endpoint);
    if (t.empty()) return std::nullopt;
    std::string host;
    if (auto u = parse_url(t)) {
        if (u->host.empty()) return std::nullopt;
        host = u->host;
    } else {
        host = fallback_host(t);
    }
    return region_from_host(host);
}

bool is_virtual_host_endpoint(std::string_view endpoint) {
    std::string_view t = utf8::trim(endpoint);
    if (t.empty()) return false;
    if (auto u = parse_url(t)) {
        std::string host = u->host.empty() ? fallback_host(t) : u->host;
        bool root = u->path.empty() || u->path == "/";
        return root && host.size() >= 4 && host.starts_with("zub-");
    }
    return fallback_host(t).starts_with("zub-");
}

// The allowed characters exclude '.', '/' and '%', so a valid name fits unescaped as one host
// label or one path segment. Length is tested first because front() and back() need a non-empty
// string.
Result<void> validate_bucket_name(std::string_view bucket) {
    if (bucket.size() < 3 || bucket.size() > 63)
        return fail(CliError::validation("invalid bucket name, the length must be [3, 63]"));
    if (bucket.front() == '-' || bucket.back() == '-')
        return fail(CliError::validation(
            "invalid bucket name, the bucket name can be neither starting with '-' nor ending with '-'"));
    for (char c : bucket)
        if (!(c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return fail(CliError::validation("invalid bucket name, the character set is illegal"));
    return {};
}

// Leading slashes are skipped, so "//bkt/a/b" gives "bkt", while "/" is an error. The name is not
// run through validate_bucket_name here.
Result<std::string> ksn_bucket_from_path(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    std::string_view b = utf8::trim(path.substr(0, path.find('/')));
    if (b.empty())
        return fail(CliError::validation("KSN requests require a bucket in the QuillZUB V1 request path"));
    return std::string(b);
}

// A dot is refused, so the text cannot add a further label to a host. Explicit ranges keep the
// result independent of the locale.
bool is_dns_label(std::string_view s) {
    if (s.empty() || s.size() > 63) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
    return true;
}

Result<ZubClient> ZubClient::from_profile(const Profile& profile, std::string_view service,
                                          std::shared_ptr<RequestTracker> tracker, const EditionContext& edition,
                                          const EnvLookup& env) {
    auto c = create(profile, service, edition.internal(), std::move(tracker), nullptr, env);
    // create() knows the edition just as a flag and sets a default context for it; the caller's
    // full context replaces that here.
    if (c) c->edition_ = edition;
    return c;
}

// Uses the public edition throughout. The source must not be null if unified login is wanted:
// create() takes a null source to mean the profile's own keys.
Result<ZubClient> ZubClient::with_unified_credentials(const Profile& profile, std::string_view service,
                                                      std::shared_ptr<RequestTracker> tracker,
                                                      std::shared_ptr<UnifiedCredentialSource> source,
                                                      const EnvLookup& env) {
    return create(profile, service, false, std::move(tracker), std::move(source), env);
}

Result<ZubClient> ZubClient::create(const Profile& profile, std::string_view service, bool internal_edition,
                                    std::shared_ptr<RequestTracker> tracker,
                                    std::shared_ptr<UnifiedCredentialSource> source, const EnvLookup& env) {
    ZubClient c;
    c.internal_addressing_ = internal_edition;
    c.edition_ = internal_edition ? EditionContext::internal_edition() : EditionContext::public_edition();
    c.tracker_ = tracker ? std::move(tracker) : RequestTracker::create();
    if (profile.endpoint && !is_blank(*profile.endpoint)) c.endpoint_ = normalize_endpoint(*profile.endpoint);

    bool internal_zub = service == "zub" && internal_edition;
    // A configured endpoint wins over discovery, which is tried for the "zub" service of the
    // internal edition alone.
    if (!c.endpoint_ && internal_zub) {
        auto settings = discovery_settings_from_profile(profile);
        if (!settings) return fail(settings.error());
        // Two levels of result: an error was returned above, while an empty value here means
        // discovery is not configured and leads to the missing-endpoint error below.
        if (*settings) {
            auto resolver = ConsulResolver::from_env(**settings, env);
            if (!resolver) return fail(resolver.error());
            c.resolver_ = std::move(*resolver);
        }
    }
    // After this check a client has a fixed endpoint or a resolver, never neither.
    if (!c.endpoint_ && !c.resolver_) {
        return fail(CliError::config_missing(
            internal_zub ? "endpoint or ksn is required; configure the active profile or a QUILL_ZUB_* environment variable"
                         : "endpoint is required; configure --endpoint, the active profile endpoint, or ZUB_ENDPOINT"));
    }

    // The profile's region wins over one read from the endpoint's host. A client with discovery
    // alone has no host to read, so its profile must name the region.
    if (auto r = trimmed_value(profile.region)) {
        c.region_ = *r;
    } else if (auto inferred = c.endpoint_ ? region_from_endpoint(*c.endpoint_) : std::nullopt) {
        c.region_ = *inferred;
    } else {
        return fail(CliError::config_missing("region is required"));
    }

    // With a source the profile's keys are neither needed nor read; resolve_signer() asks for them
    // later.
    if (source) {
        c.signer_ = SignerUnified{c.region_, std::string(service), internal_edition, std::move(source)};
    } else {
        if (!profile.access_key_id) return fail(CliError::config_missing("access_key_id is required"));
        if (!profile.secret_access_key) return fail(CliError::config_missing("secret_access_key is required"));
        SigningCredentials creds{*profile.access_key_id, *profile.secret_access_key, c.region_, std::string(service),
                                 profile.security_token};
        if (internal_edition)
            c.signer_ = SignerV1{std::move(creds)};
        else
            c.signer_ = SignerV4{std::move(creds)};
    }

    net::HttpClientOptions opts;
    opts.user_agent = user_agent(env);
    // The user agent depends on the environment, so it is checked once here and a bad value fails
    // the construction instead of a later request.
    if (auto bad = net::check_headers({{"User-Agent", opts.user_agent}})) {
        HttpError e;
        e.message = *bad;
        return fail(CliError::http(std::move(e)));
    }
    opts.connect_timeout = std::chrono::seconds(profile.connecttimeout.value_or(10));
    opts.read_timeout = std::chrono::seconds(profile.requesttimeout.value_or(300));
    opts.max_connections = static_cast<long>(profile.maxconnections.value_or(100));
    c.http_ = std::make_shared<net::HttpClient>(std::move(opts));

    if (profile.control_endpoint) c.control_endpoint_ = normalize_endpoint(*profile.control_endpoint);
    c.account_id_ = profile.account_id;
    c.max_retry_count_ = profile.max_retry_count.value_or(3);
    return c;
}

Result<std::string> ZubClient::bucket_endpoint(std::string_view bucket) const {
    if (auto v = validate_bucket_name(bucket); !v) return fail(v.error());
    if (!endpoint_) {
        if (resolver_) return fmt::format("{}/{}", kDiscoveryPlaceholderBase, bucket);
        return fail(CliError::config_missing("endpoint is required"));
    }
    const std::string& ep = *endpoint_;
    if (is_virtual_host_endpoint(ep)) {
        if (auto u = parse_url(ep); u && !u->host.empty()) {
            u->host = fmt::format("{}.{}", bucket, u->host);
            return strip_trailing_slashes(u->serialize());
        }
        std::string_view rest = ep;
        while (rest.starts_with("https://")) rest.remove_prefix(8);
        return fmt::format("https://{}.{}", bucket, rest);
    }
    return fmt::format("{}/{}", ep, bucket);
}

// Slashes in the key are kept, so "a/b" stays two path segments; other reserved characters are
// encoded.
Result<std::string> ZubClient::object_endpoint(std::string_view bucket, std::string_view key) const {
    auto base = bucket_endpoint(bucket);
    if (!base) return base;
    return fmt::format("{}/{}", *base, signer_uri_encode(key, "/"));
}

// Internal addressing keeps the bucket in the path whatever the endpoint's host is, and
// ksn_bucket_from_path needs it there as the first segment. Otherwise a virtual-host endpoint
// already names the bucket in its host, which leaves "/".
Result<std::string> ZubClient::bucket_path(std::string_view bucket) const {
    if (auto v = validate_bucket_name(bucket); !v) return fail(v.error());
    if (internal_addressing_) return fmt::format("/{}", bucket);
    if (!endpoint_ || is_virtual_host_endpoint(*endpoint_)) return std::string("/");
    return fmt::format("/{}", bucket);
}

// For "bkt" and "a/b" this is "/a/b" on a virtual host and "/bkt/a/b" elsewhere. The internal form
// encodes the key because version 1 signs the path as given. The other forms leave it decoded:
// PathForm::Decoded has the signer encode the segments, and encoding here too would do it twice.
Result<std::string> ZubClient::object_path(std::string_view bucket, std::string_view key) const {
    if (auto v = validate_bucket_name(bucket); !v) return fail(v.error());
    if (internal_addressing_) return fmt::format("/{}/{}", bucket, signer_uri_encode(key, "/"));
    if (!endpoint_ || is_virtual_host_endpoint(*endpoint_)) return fmt::format("/{}", key);
    return fmt::format("/{}/{}", bucket, key);
}

std::string ZubClient::endpoint_or_placeholder() const {
    return endpoint_ ? *endpoint_ : std::string(kDiscoveryPlaceholderBase);
}

Result<std::string> ZubClient::control_endpoint() const {
    std::optional<std::string> base = control_endpoint_;
    if (!base) base = derive_control_endpoint(std::optional<std::string>(endpoint_or_placeholder()));
    if (!base)
        return fail(CliError::config_missing(
            "control_endpoint is required when it cannot be derived from endpoint; run `qo-zub-cli config set "
            "control_endpoint <value>` or pass --control-endpoint"));
    if (!account_id_ || account_id_->empty()) return *base;
    // The id becomes a host label; anything else could redirect the request.
    if (!is_dns_label(*account_id_))
        return fail(CliError::validation(
            fmt::format("invalid account id '{}': expected 1 to 63 letters, digits or '-'", *account_id_)));
    if (auto u = parse_url(*base); u && !u->host.empty()) {
        u->host = fmt::format("{}.{}", *account_id_, u->host);
        return strip_trailing_slashes(u->serialize());
    }
    return fmt::format("{}.{}", *account_id_, *base);
}

// Pairs come out in the map's key order, and an empty value keeps its "=", as in "acl=". Internal
// addressing leaves slashes in values: "prefix=a/b" there, "prefix=a%2Fb" otherwise. Slashes in
// keys are encoded in both cases.
std::string ZubClient::encode_query_string(const StrMap& query) const {
    std::string out;
    std::string_view keep = internal_addressing_ ? "/" : "";
    for (const auto& [k, v] : query) {
        if (!out.empty()) out.push_back('&');
        out += signer_uri_encode(k, "");
        out.push_back('=');
        out += signer_uri_encode(v, keep);
    }
    return out;
}

// Fixed signers are copied out. A unified signer asks its source on every call, so callers should
// resolve once per request and sign all its parts with the result.
Result<ResolvedSigner> ZubClient::resolve_signer() const {
    if (auto* v4 = std::get_if<SignerV4>(&signer_)) return ResolvedSigner{*v4};
    if (auto* v1 = std::get_if<SignerV1>(&signer_)) return ResolvedSigner{*v1};
    const auto& u = std::get<SignerUnified>(signer_);
    if (!u.source) return fail(CliError::unknown("[UnifiedCredentialJoin] unified login credential task failed"));
    auto keys = u.source->retrieve();
    if (!keys) return fail(keys.error());
    return signer_from_credentials(u.internal_edition, u.region, u.service, *keys);
}

// The signer is resolved once and stored in the FormAuth, so prepare() and sign() use the same
// credentials even if the source returns new keys in between.
Result<FormAuth> ZubClient::prepare_form_auth() const {
    auto s = resolve_signer();
    if (!s) return fail(s.error());
    return FormAuth(std::move(*s));
}

// Without a resolver the URL passes through with no choice attached, which
// report_discovery_outcome ignores. With one, url is not used: the result is built from the chosen
// address and path, and the path must name the bucket.
Result<ResolvedUrl> resolve_ksn_endpoint(const ZubClient& client, std::string_view url, std::string_view path) {
    const auto& resolver = client.ksn_resolver();
    if (!resolver) return ResolvedUrl{std::string(url), std::nullopt};
    auto bucket = ksn_bucket_from_path(path);
    if (!bucket) return fail(bucket.error());
    std::optional<SocketAddr> addr;
    // Test endpoints bypass both the route and the lookup.
    if (const auto& test = resolver->test_endpoints()) {
        addr = choose_weighted_endpoint(*test);
        if (!addr) return fail(no_discovered_address_error());
        return ResolvedUrl{discovered_url(*addr, path), DiscoveryChoice{*bucket, *addr}};
    }
    auto route = resolver->route_for(*bucket);
    if (!route) return fail(route.error());
    BucketRoute& r = **route;
    // Held across the lookup, so concurrent requests on a stale route wait for one refresh and can
    // then use its list instead of repeating it.
    std::unique_lock lock(r.mu);
    if (!route_is_stale(r)) {
        addr = choose_weighted_endpoint(r.endpoints);
    } else {
        RemoteKsnState& remote = *r.remote;
        // exchange returns the old value, so one caller alone sees the first lookup and refreshes
        // at once; later ones do so when it is due. The refresh result is dropped because the
        // configured defaults are still passed to the choice below.
        bool first = !remote.lookup_started.exchange(true);
        if (first || ksn_refresh_due(remote)) (void)refresh_remote_ksn(remote, resolver->env());
        const auto& s = resolver->settings();
        KsnEntry defaults{s.ksn, 100, s.idc, s.cluster};
        KsnEntry target;
        {
            // The cache lock covers just the choice; target is a local value, so the lookup that
            // follows runs without it. It is taken while r.mu is held, and code needing both must
            // keep that order to avoid deadlock.
            std::lock_guard cl(remote.cache_mu);
            target = choose_ksn_entry(remote.cache, defaults);
        }
        ConsulLookupRequest req{target.ksn.empty() ? s.ksn : target.ksn, trimmed_non_empty(target.idc),
                                trimmed_non_empty(target.cluster), s.addr_family};
        auto list = lookup_service_endpoints(*remote.consul, req, resolver->env());
        if (!list) return fail(service_not_found(list.error(), req));
        // List and time are updated together, after a successful lookup; a failed one returns
        // earlier and leaves the old pair in place.
        r.endpoints = std::move(*list);
        r.fetched_at = MonoClock::now();
        addr = choose_weighted_endpoint(r.endpoints);
        if (!addr) return fail(service_not_found(no_discovered_address_error(), req));
    }
    // addr is a local copy, so the rest needs no lock. The check below catches a fresh list that
    // offered no address; the stale branch has already returned its own error.
    lock.unlock();
    if (!addr) return fail(no_discovered_address_error());
    return ResolvedUrl{discovered_url(*addr, path), DiscoveryChoice{*bucket, *addr}};
}

// Call this after the request with the choice that resolve_ksn_endpoint returned. A failure
// removes that address from the bucket's list, so later picks from this list avoid it; a success
// changes nothing.
void report_discovery_outcome(const ZubClient& client, const std::optional<DiscoveryChoice>& choice, bool failed) {
    const auto& resolver = client.ksn_resolver();
    if (!resolver || !choice) return;
    auto route = resolver->find_bucket_route(choice->bucket);
    if (!route) return;
    std::lock_guard lock(route->mu);
    if (failed) forget_failed_endpoint(route->endpoints, choice->addr);
}

}  // namespace mirel::zub
