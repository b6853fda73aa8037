#include "zub/client/discovery_records.hpp"

#include <exception>

#include <nlohmann/json.hpp>

namespace mirel::zub {

const rec::Table<ConsulEndpointData>& record_table(rec::tag<ConsulEndpointData>) {
    using R = ConsulEndpointData;
    static const rec::Table<R> t{"ConsulEndpointData",
                                 {
                                     rec::field(&R::host, "Host").required(),
                                     rec::field(&R::port, "Port").required(),
                                     rec::field(&R::tags, "Tags"),
                                 }};
    return t;
}

std::expected<std::vector<ConsulEndpointData>, std::string> decode_consul_endpoints(std::string_view body) {
    return rec::from_json<std::vector<ConsulEndpointData>>(body);
}

ServiceHttpClient::ServiceHttpClient(std::string_view bucket_name, DiscoverySettings settings,
                                     std::shared_ptr<ConsulResolver> resolver, std::unique_ptr<net::HttpClient> http)
    : bucket(bucket_name),
      ksn(std::move(settings.ksn)),
      idc(std::move(settings.idc)),
      cluster(std::move(settings.cluster)),
      addr_family(settings.addr_family),
      consul(std::move(resolver)),
      created(std::chrono::steady_clock::now()),
      http_(std::move(http)) {}

bool ServiceHttpClient::update_cache(std::vector<ServiceEntry> entries, std::int64_t version) {
    std::lock_guard lock(mu_);
    if (version <= cache_.version) return false;
    cache_.entries = std::move(entries);
    cache_.version = version;
    cache_.value = 0;
    cache_.flag = false;
    return true;
}

ServiceCache ServiceHttpClient::cache() const {
    std::lock_guard lock(mu_);
    return cache_;
}

Result<std::shared_ptr<ServiceHttpClient>> new_service_http_client(std::string_view bucket,
                                                                   DiscoverySettings settings,
                                                                   std::shared_ptr<ConsulResolver> consul) {
    std::unique_ptr<net::HttpClient> http;
    try {
        net::HttpClientOptions opts;
        opts.request_timeout = std::chrono::milliseconds(1000);
        opts.max_body_bytes = 1024 * 1024;  // replies are a few entries
        http = std::make_unique<net::HttpClient>(opts);
    } catch (const std::exception&) {
        HttpError e;
        e.message = "builder error";
        return fail(CliError::http(std::move(e)));
    }
    return std::make_shared<ServiceHttpClient>(bucket, std::move(settings), std::move(consul), std::move(http));
}

}  // namespace mirel::zub
