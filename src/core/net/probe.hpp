#pragma once
// The doctors' live network probe: one HEAD request to a configured endpoint
// with its own client and time limit, and how long it took.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/error.hpp"

namespace mirel::net {

struct ProbeOutcome {
    std::string url;                     // the endpoint, "https://" added when it has no scheme
    std::optional<std::uint16_t> status;  // the answer's status; none when the request failed
    HttpError error;                      // when it failed
    std::uint64_t latency_ms = 0;
};

// The endpoint unchanged when it begins with "http://" or "https://", else
// "https://" in front.
std::string probe_url(std::string_view endpoint);

// Sends HEAD to `endpoint` and waits at most `timeout_ms`; the body is never read.
ProbeOutcome head_probe(std::string_view endpoint, std::uint64_t timeout_ms, std::string user_agent);

}  // namespace mirel::net
