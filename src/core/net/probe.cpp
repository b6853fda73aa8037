/*
 * Measures how one endpoint answers a single HEAD request, using a client built for that call
 * alone. The outcome carries the URL and elapsed time either way, plus a status or an error.
 */
#include "core/net/probe.hpp"

#include <algorithm>
#include <chrono>

#include "core/net/http_client.hpp"

namespace mirel::net {

std::string probe_url(std::string_view endpoint) {
    if (endpoint.starts_with("http://") || endpoint.starts_with("https://")) return std::string(endpoint);
    return "https://" + std::string(endpoint);
}

ProbeOutcome head_probe(std::string_view endpoint, std::uint64_t timeout_ms, std::string user_agent) {
    ProbeOutcome out;
    out.url = probe_url(endpoint);
    HttpClientOptions o;
    o.user_agent = std::move(user_agent);
    // A limit of zero would mean no limit to the client; the probe always has one.
    const auto limit = std::chrono::milliseconds(std::clamp<std::uint64_t>(timeout_ms, 1, 1ull << 31));
    // Connecting counts towards the whole limit too, so a slow connect leaves less time for the
    // reply.
    o.request_timeout = limit;
    o.connect_timeout = limit;
    HttpClient client(o);
    const auto start = std::chrono::steady_clock::now();
    HttpRequest request;
    request.method = "HEAD";
    request.url = out.url;
    auto r = client.send(request);
    out.latency_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    // An answer such as 404 or 503 still fills status; error is for sends that got none.
    if (r) out.status = r->status;
    else out.error = r.error();
    return out;
}

}  // namespace mirel::net
