#pragma once
// Records of the internal edition's service-name discovery: one entry of the
// Consul agent's lookup reply, and the per-bucket discovery client with its
// lookup cache.

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/net/http_client.hpp"
#include "core/support/error.hpp"
#include "core/support/record.hpp"

namespace mirel::zub {

class ConsulResolver;

struct ConsulEndpointData {
    std::string host;
    std::uint16_t port = 0;
    std::map<std::string, std::string> tags;
};

const rec::Table<ConsulEndpointData>& record_table(rec::tag<ConsulEndpointData>);

// The whole lookup reply: a JSON array of entries (objects or arrays), in
// reply order; the error is the JSON reader's text.
std::expected<std::vector<ConsulEndpointData>, std::string> decode_consul_endpoints(std::string_view body);

enum class AddrFamily { Unset, Dual, V4, V6 };

struct DiscoverySettings {
    std::string ksn;
    std::string idc;
    std::string cluster = "default";
    AddrFamily addr_family = AddrFamily::Unset;
};

// One service node found for a bucket; the discovery flow fills it.
struct ServiceEntry {
    std::string host;
    std::uint16_t port = 0;
    std::uint32_t weight = 10;
};

// The last lookup result of one bucket. `value` and `flag` belong to the
// discovery flow; a replacement resets them.
struct ServiceCache {
    std::vector<ServiceEntry> entries;
    std::int64_t version = 0;
    std::uint64_t value = 0;
    bool flag = false;
};

// The discovery client of one bucket, shared by every request for it.
class ServiceHttpClient {
public:
    const std::string bucket;
    const std::string ksn;
    const std::string idc;
    const std::string cluster;
    const AddrFamily addr_family;
    const std::shared_ptr<ConsulResolver> consul;
    const std::chrono::steady_clock::time_point created;
    std::uint64_t extra_a = 0;
    std::uint64_t extra_b = 0;

    net::HttpClient& http() const { return *http_; }

    // Replaces the held list only when the new stamp is greater; returns
    // whether it did.
    bool update_cache(std::vector<ServiceEntry> entries, std::int64_t version);
    ServiceCache cache() const;

    ServiceHttpClient(std::string_view bucket, DiscoverySettings settings, std::shared_ptr<ConsulResolver> consul,
                      std::unique_ptr<net::HttpClient> http);

private:
    std::unique_ptr<net::HttpClient> http_;
    mutable std::mutex mu_;
    ServiceCache cache_;
};

// HTTP client with a 1-second request limit; failures are the HTTP error
// ("builder error").
Result<std::shared_ptr<ServiceHttpClient>> new_service_http_client(std::string_view bucket,
                                                                   DiscoverySettings settings,
                                                                   std::shared_ptr<ConsulResolver> consul);

}  // namespace mirel::zub
