#pragma once
// The object-storage client of one command: signer, pooled HTTP client,
// endpoint or discovery resolver, region, control endpoint, account id and
// retry budget, plus the addressing rules that turn a bucket and key into a
// URL and into the request path that is signed. Immutable once built; copies
// share the HTTP client, tracker and resolver.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/agent/edition.hpp"
#include "core/agent/request_tracker.hpp"
#include "core/config/profile.hpp"
#include "core/net/http_client.hpp"
#include "core/net/retry.hpp"
#include "core/net/user_agent.hpp"
#include "core/support/error.hpp"
#include "zub/client/signer.hpp"
#include "zub/client/text_util.hpp"

namespace mirel::zub {

class ConsulResolver;
struct DiscoveryChoice;
struct ResolvedUrl;

// Never reachable: hosts under .invalid do not resolve.
inline constexpr std::string_view kDiscoveryPlaceholderBase = "http://ksn-discovery.invalid";

class ZubClient {
public:
    // Static keys, for the given edition.
    static Result<ZubClient> from_profile(const Profile& profile, std::string_view service,
                                          std::shared_ptr<RequestTracker> tracker, const EditionContext& edition,
                                          const EnvLookup& env = process_env());
    // Keys fetched from the unified login per attempt; always the public edition.
    static Result<ZubClient> with_unified_credentials(const Profile& profile, std::string_view service,
                                                      std::shared_ptr<RequestTracker> tracker,
                                                      std::shared_ptr<UnifiedCredentialSource> source,
                                                      const EnvLookup& env = process_env());
    static Result<ZubClient> create(const Profile& profile, std::string_view service, bool internal_edition,
                                    std::shared_ptr<RequestTracker> tracker,
                                    std::shared_ptr<UnifiedCredentialSource> source,
                                    const EnvLookup& env = process_env());

    // ---- addressing ----
    Result<std::string> bucket_endpoint(std::string_view bucket) const;
    Result<std::string> object_endpoint(std::string_view bucket, std::string_view key) const;
    Result<std::string> bucket_path(std::string_view bucket) const;
    Result<std::string> object_path(std::string_view bucket, std::string_view key) const;
    Result<std::string> control_endpoint() const;
    std::string endpoint_or_placeholder() const;
    const std::optional<std::string>& account_id() const { return account_id_; }
    std::string encode_query_string(const StrMap& query) const;

    // ---- state read by the send path ----
    const Signer& signer() const { return signer_; }
    const std::string& region() const { return region_; }
    const std::optional<std::string>& endpoint() const { return endpoint_; }
    const net::HttpClient& http() const { return *http_; }
    const std::shared_ptr<RequestTracker>& request_tracker() const { return tracker_; }
    const std::shared_ptr<ConsulResolver>& ksn_resolver() const { return resolver_; }
    std::uint32_t max_retry_count() const { return max_retry_count_; }
    bool internal_edition() const { return edition_.internal(); }
    // What the running edition changes in the shared drivers that use this client.
    const EditionContext& edition() const { return edition_; }

    Result<ResolvedSigner> resolve_signer() const;
    Result<FormAuth> prepare_form_auth() const;

    // Waits between attempts and the wall clock for retry-after dates; tests
    // replace both so nothing really sleeps.
    const net::Sleeper& sleeper() const { return sleeper_; }
    Clock::time_point wall_now() const { return clock_ ? clock_() : Clock::now(); }
    void set_sleeper(net::Sleeper s) { sleeper_ = std::move(s); }
    void set_wall_clock(std::function<Clock::time_point()> c) { clock_ = std::move(c); }
    void set_max_retry_count(std::uint32_t n) { max_retry_count_ = n; }
    // The drivers' switches only; addressing stays as the client was built.
    void set_edition(const EditionContext& e) { edition_ = e; }
    // One bucket per transfer command: every body sent or read through this
    // client (and its copies) shares it.
    const std::shared_ptr<net::TokenBucket>& bandwidth_limiter() const { return bandwidth_; }
    void set_bandwidth_limiter(std::shared_ptr<net::TokenBucket> b) { bandwidth_ = std::move(b); }

private:
    ZubClient() = default;

    Signer signer_;
    std::string region_;
    std::optional<std::string> endpoint_;
    std::optional<std::string> control_endpoint_;
    std::optional<std::string> account_id_;
    std::shared_ptr<net::HttpClient> http_;
    std::shared_ptr<RequestTracker> tracker_;
    std::shared_ptr<ConsulResolver> resolver_;
    std::uint32_t max_retry_count_ = 3;
    EditionContext edition_ = EditionContext::public_edition();
    bool internal_addressing_ = false;  // fixed when the client is built
    net::Sleeper sleeper_ = net::default_sleeper();
    std::function<Clock::time_point()> clock_;
    std::shared_ptr<net::TokenBucket> bandwidth_;
};

std::string normalize_endpoint(std::string_view endpoint);
std::optional<std::string> region_from_endpoint(std::string_view endpoint);
bool is_virtual_host_endpoint(std::string_view endpoint);
Result<void> validate_bucket_name(std::string_view bucket);
Result<std::string> ksn_bucket_from_path(std::string_view path);
// An account id goes into a host name: one DNS label only.
bool is_dns_label(std::string_view s);

// Where one attempt goes: the caller's URL, or a discovered instance.
Result<ResolvedUrl> resolve_ksn_endpoint(const ZubClient& client, std::string_view url, std::string_view path);
// After an attempt on a discovered address: a transport failure forgets it.
void report_discovery_outcome(const ZubClient& client, const std::optional<DiscoveryChoice>& choice, bool failed);

}  // namespace mirel::zub
