/*
 * Checks the rules that decide whether a failed HTTP request is tried again and how long to wait
 * first. The decision depends on the method, the response status and the kind of transport error,
 * and the idempotency result feeds the status and send-error checks as a flag. The wait comes
 * either from a capped exponential backoff or from the server's Retry-After header. The tests
 * share no state, and the header test passes in a fixed clock, so no test sleeps or needs a
 * network.
 */
#include <gtest/gtest.h>

#include "core/net/retry.hpp"

namespace mirel::net {
namespace {

using namespace std::chrono;

// Matching is case-sensitive, so "get" fails. TRACE counts as non-idempotent here although the
// HTTP standard defines it as idempotent.
TEST(RetryTest, Idempotency) {
    for (auto m : {"OPTIONS", "GET", "PUT", "DELETE", "HEAD"}) EXPECT_TRUE(method_is_idempotent(m)) << m;
    for (auto m : {"POST", "TRACE", "CONNECT", "PATCH", "PROPFIND", "get"}) EXPECT_FALSE(method_is_idempotent(m)) << m;
}

TEST(RetryTest, Statuses) {
    struct Case {
        std::uint16_t status;
        // 429 and 5xx are retried even for a non-idempotent request, while 408 needs an idempotent
        // one. 600 marks the upper edge of the range.
        bool idempotent, retry;
    } cases[] = {{429, false, true}, {500, false, true}, {501, false, true}, {599, true, true}, {408, true, true},
                 {408, false, false}, {404, true, false}, {409, true, false}, {600, true, false}, {200, true, false}};
    for (const auto& c : cases) EXPECT_EQ(is_retryable_status(c.status, c.idempotent), c.retry) << c.status;
}

TEST(RetryTest, SendErrors) {
    HttpError connect;
    connect.connect = true;
    connect.message = "connection refused";
    HttpError timeout;
    timeout.timeout = true;
    HttpError body;
    body.message = "error reading body";
    HttpError build;
    build.message = "builder error: invalid header value for x";
    // A failed connect means the request never went out, so repeating it cannot apply it twice.
    // After a timeout the server may have acted on it already, so only idempotent requests are
    // retried.
    EXPECT_TRUE(is_retryable_send_error(connect, false));
    EXPECT_FALSE(is_retryable_send_error(timeout, false));
    EXPECT_TRUE(is_retryable_send_error(timeout, true));
    EXPECT_TRUE(is_retryable_send_error(body, true));
    EXPECT_FALSE(is_retryable_send_error(body, false));
    // `body` and `build` differ only in their message, so the text decides here: a request that
    // could not be built would fail the same way again.
    EXPECT_FALSE(is_retryable_send_error(build, true));
    EXPECT_TRUE(is_retryable_error(CliError::transfer_failed("x")));
    EXPECT_TRUE(is_retryable_error(CliError::http(timeout)));
    EXPECT_FALSE(is_retryable_error(CliError::http(build)));
    EXPECT_FALSE(is_retryable_error(CliError::unknown("x")));
    EXPECT_FALSE(is_retryable_transport_error(CliError::transfer_failed("x"), true));
    // What Ctrl-C cancelled is final, whatever else the failure looks like.
    HttpError cancelled = HttpError::interrupted();
    cancelled.connect = true;
    EXPECT_FALSE(is_retryable_send_error(cancelled, true));
    EXPECT_FALSE(is_retryable_error(CliError::http(cancelled)));
    EXPECT_FALSE(is_retryable_transport_error(CliError::http(cancelled), true));
    EXPECT_TRUE(CliError::http(cancelled).cancelled());
    EXPECT_FALSE(CliError::http(connect).cancelled());
}

// The delay is 200 ms doubled per attempt: attempt 5 gives 200 * 32 = 6400 ms, which is the cap.
// Attempt 1000 must reach the cap too, without the doubling overflowing.
TEST(RetryTest, Backoff) {
    std::vector<milliseconds> want{200ms, 400ms, 800ms, 1600ms, 3200ms, 6400ms, 6400ms};
    for (std::uint32_t a = 0; a < want.size(); ++a) EXPECT_EQ(retry_backoff_delay(a), want[a]);
    EXPECT_EQ(retry_backoff_delay(1000), 6400ms);
}

TEST(RetryTest, RetryAfterForms) {
    auto now = system_clock::from_time_t(784111777);  // Sun, 06 Nov 1994 08:49:37 GMT
    auto delay = [&](std::uint16_t status, std::string v) {
        return retry_after_delay(status, {{"retry-after", v}}, now);
    };
    EXPECT_EQ(delay(503, "120"), 120000ms);
    // 1200 s is cut to the ten-minute cap; a number too large to parse gives no delay instead of
    // the cap.
    EXPECT_EQ(delay(503, "1200"), 600000ms);
    EXPECT_EQ(delay(429, "\t+30 "), 30000ms);
    EXPECT_EQ(delay(503, "99999999999999999999"), std::nullopt);
    EXPECT_EQ(delay(503, "1.5"), std::nullopt);
    EXPECT_EQ(delay(503, "-5"), std::nullopt);
    EXPECT_EQ(delay(503, "+"), std::nullopt);
    // Dates become a delay by subtracting `now`: 08:49:47 - 08:49:37 = 10 s. All three HTTP date
    // forms are accepted.
    EXPECT_EQ(delay(503, "Sun, 06 Nov 1994 08:49:47 GMT"), 10000ms);
    EXPECT_EQ(delay(503, "Sunday, 06-Nov-94 08:49:57 GMT"), 20000ms);
    EXPECT_EQ(delay(503, "Sun Nov  6 08:50:07 1994"), 30000ms);
    // A date in the past means retry at once, which differs from nullopt, where the header gives
    // no usable delay.
    EXPECT_EQ(delay(503, "Sun, 06 Nov 1994 08:00:00 GMT"), 0ms);
    EXPECT_EQ(delay(503, "Mon, 06 Nov 1995 08:49:37 GMT"), 600000ms);
    EXPECT_EQ(delay(503, "soon"), std::nullopt);
    // The header is ignored for 408, even with a valid value.
    EXPECT_EQ(delay(408, "5"), std::nullopt);
    EXPECT_EQ(delay(503, "5\x01"), std::nullopt);
    EXPECT_EQ(retry_after_delay(503, {}, now), std::nullopt);
}

}  // namespace
}  // namespace mirel::net
