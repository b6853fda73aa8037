#pragma once
// Service-name discovery of the internal edition: the Consul agent lookup,
// the per-bucket routes with their 10-second address cache, the naming
// service's remote ksn answer with its sticky weighted choice, and the
// weighted choice of one address.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/profile.hpp"
#include "core/net/http_client.hpp"
#include "core/support/error.hpp"
#include "zub/client/discovery_records.hpp"
#include "zub/client/text_util.hpp"

namespace mirel::zub {

// Agent and naming-service replies are a few entries; anything longer than
// this is refused while it arrives.
inline constexpr std::uint64_t kDiscoveryReplyLimit = 1024 * 1024;

// AddrFamily, DiscoverySettings and ConsulEndpointData come with the
// discovery records; AddrFamily::Unset stands for "derive it".
std::string_view addr_family_text(AddrFamily f);

// IPv4 or IPv6 address with port.
struct SocketAddr {
    bool v6 = false;
    std::string ip;  // canonical text, no brackets
    std::uint16_t port = 0;
    std::string to_string() const;  // "1.2.3.4:80" or "[::1]:80"
    bool operator==(const SocketAddr&) const = default;
};
std::optional<SocketAddr> parse_socket_addr(std::string_view text);

struct DiscoveredEndpoint {
    SocketAddr addr;
    std::uint32_t weight = 10;
};

struct ConsulClient {
    std::string lookup_url;  // http://{agent}/v1/lookup/name
    std::shared_ptr<net::HttpClient> http;
};

struct ConsulLookupRequest {
    std::string ksn;
    std::optional<std::string> idc;
    std::optional<std::string> cluster;
    AddrFamily addr_family = AddrFamily::Unset;
};

// ---- remote ksn records ----
struct KsnEntry {
    std::string ksn;
    float weight = 0;
    std::string idc;
    std::string cluster;
};
struct KsnInfo {
    std::vector<KsnEntry> ksn;
    float endpoint_weight = 0;
    std::int64_t update_time = 0;
};
struct KsnResult {
    std::optional<KsnInfo> ksn_info;
};
struct KsnCache {
    std::vector<KsnEntry> entries;
    std::int64_t update_time = 0;
    std::size_t chosen_index = 0;
    bool chosen = false;
};

using MonoClock = std::chrono::steady_clock;

struct RemoteKsnState {
    std::string bucket;
    DiscoverySettings settings;
    std::shared_ptr<ConsulClient> consul;
    std::shared_ptr<net::HttpClient> http;  // 1 s whole-request time-out
    std::mutex cache_mu;
    KsnCache cache;
    std::mutex refresh_mu;
    MonoClock::time_point last_refresh = MonoClock::now();
    std::atomic<bool> lookup_started{false};
};

struct BucketRoute {
    std::mutex mu;
    std::vector<DiscoveredEndpoint> endpoints;
    std::chrono::seconds ttl{10};
    std::optional<MonoClock::time_point> fetched_at;
    std::shared_ptr<RemoteKsnState> remote;
};

class ConsulResolver {
public:
    static Result<std::shared_ptr<ConsulResolver>> from_env(const DiscoverySettings& settings,
                                                            const EnvLookup& env = process_env());

    const DiscoverySettings& settings() const { return settings_; }
    const std::optional<std::vector<DiscoveredEndpoint>>& test_endpoints() const { return test_endpoints_; }
    const std::shared_ptr<ConsulClient>& consul() const { return consul_; }
    const EnvLookup& env() const { return env_; }

    std::shared_ptr<BucketRoute> find_bucket_route(const std::string& bucket) const;
    Result<std::shared_ptr<BucketRoute>> route_for(const std::string& bucket);

private:
    DiscoverySettings settings_;
    std::optional<std::vector<DiscoveredEndpoint>> test_endpoints_;
    std::shared_ptr<ConsulClient> consul_;
    EnvLookup env_;
    mutable std::mutex routes_mu_;
    std::map<std::string, std::shared_ptr<BucketRoute>> routes_;
};

// The bucket and address an attempt went to.
struct DiscoveryChoice {
    std::string bucket;
    SocketAddr addr;
};

struct ResolvedUrl {
    std::string url;
    std::optional<DiscoveryChoice> choice;
};

Result<std::optional<DiscoverySettings>> discovery_settings_from_profile(const Profile& profile);
Result<std::string> parse_consul_address(std::string_view text, std::uint16_t default_port);
// The name the agent is asked for: "{ksn}.service.{idc}" unless the ksn
// names its service already or no idc is set.
std::string consul_service_name(const ConsulLookupRequest& req);
// A lookup that answered but gave no usable instance (no address, an error
// status, an entry that is no address) keeps its words and is marked as a
// service whose name did not resolve: every request of the run would fail
// alike, so a batch stops starting items at the first instead of looking
// the name up again for each.
CliError service_not_found(CliError e, const ConsulLookupRequest& req);
Result<std::string> build_consul_lookup_url(std::string_view lookup_url, const ConsulLookupRequest& req,
                                            const EnvLookup& env);
Result<DiscoveredEndpoint> parse_consul_endpoint(const ConsulEndpointData& data);
// Reply body: JSON array of {Host, Port, Tags} (or arrays in that order).
Result<std::vector<ConsulEndpointData>> parse_consul_reply(std::string_view body);
std::optional<SocketAddr> choose_weighted_endpoint(const std::vector<DiscoveredEndpoint>& list);
CliError no_discovered_address_error();
bool route_is_stale(const BucketRoute& route, MonoClock::time_point now = MonoClock::now());
void forget_failed_endpoint(std::vector<DiscoveredEndpoint>& list, const SocketAddr& addr);
std::optional<std::string> trimmed_non_empty(const std::optional<std::string>& v);

Result<KsnResult> parse_ksn_result(std::string_view body);
void update_ksn_cache_if_newer(RemoteKsnState& state, const KsnInfo& info);
KsnEntry choose_ksn_entry(KsnCache& cache, const KsnEntry& defaults);
KsnEntry fill_ksn_entry_defaults(KsnEntry entry, const KsnEntry& defaults);
bool ksn_refresh_due(RemoteKsnState& state, MonoClock::time_point now = MonoClock::now());
std::string ksn_info_url_templates(std::string_view idc);

Result<std::shared_ptr<RemoteKsnState>> new_remote_ksn_state(const std::string& bucket,
                                                                 const DiscoverySettings& settings,
                                                                 std::shared_ptr<ConsulClient> consul);

Result<std::vector<DiscoveredEndpoint>> lookup_service_endpoints(const ConsulClient& consul,
                                                                 const ConsulLookupRequest& req, const EnvLookup& env);
Result<void> refresh_remote_ksn(RemoteKsnState& remote, const EnvLookup& env);
Result<std::optional<KsnInfo>> fetch_ksn_info(const net::HttpClient& http, const std::string& url);
std::string discovered_url(const SocketAddr& addr, std::string_view path);

}  // namespace mirel::zub
