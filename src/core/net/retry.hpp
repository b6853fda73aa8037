#pragma once
// Retry rules shared by the service clients: which methods, statuses and
// transport failures are tried again, and how long to wait before the next
// attempt. The waits are computed by pure functions; the sleeping itself goes
// through an injectable Sleeper so tests never wait.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/net/http_client.hpp"
#include "core/net/sleeper.hpp"
#include "core/support/error.hpp"

namespace mirel::net {

inline constexpr std::chrono::milliseconds kBackoffBase{200};
inline constexpr std::uint32_t kBackoffMaxExponent = 5;
inline constexpr std::chrono::seconds kMaxServerDelay{600};
inline constexpr std::uint64_t kDrainLimit = 10 * 1024 * 1024;

// OPTIONS, GET, PUT, DELETE and HEAD.
bool method_is_idempotent(std::string_view method);

// 429 and 5xx for every method, 408 only when idempotent.
bool is_retryable_status(std::uint16_t status, bool idempotent);

// Connection failures always; time-outs and body failures when idempotent.
// A request the client refused to build (bad header, unreadable body file)
// or one that Ctrl-C cancelled is never retried.
bool is_retryable_send_error(const HttpError& e, bool idempotent);
bool is_retryable_transport_error(const CliError& e, bool idempotent);
// Method-blind: transport failures other than build refusals, and every
// transfer failure.
bool is_retryable_error(const CliError& e);

// 200 ms doubled per attempt, the exponent capped at 5.
std::chrono::milliseconds retry_backoff_delay(std::uint32_t attempt);

// The server's retry-after wait for a 429 or 5xx answer: decimal seconds or
// an HTTP date (a past date gives zero), at most 600 s. None otherwise.
std::optional<std::chrono::milliseconds> retry_after_delay(std::uint16_t status, const HeaderList& headers,
                                                           std::chrono::system_clock::time_point now);

// IMF-fixdate, RFC 850 and asctime forms.
std::optional<std::chrono::system_clock::time_point> parse_http_date(std::string_view text);

}  // namespace mirel::net
