/*
 * Feeds hand-built errors to UnreachableLatch and checks when it starts refusing items and what it
 * reports. An error goes in through note(), refuse() then yields the error for an item that will
 * not start, and line() gives the closing message with the number refused. That state builds up
 * from call to call, so a latch is made afresh for each table row.
 */
#include "core/net/unreachable.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace mirel::net {
namespace {

CliError unreachable(HttpError::Unreachable u, std::string origin = "http://127.0.0.1:9") {
    HttpError h;
    // Reads origin before the move below, which leaves the string with unspecified contents.
    h.message = "error sending request for url (" + origin + "/b/k): Couldn't connect to server";
    h.connect = true;
    h.unreachable = u;
    h.origin = std::move(origin);
    return CliError::http(std::move(h));
}

CliError timed_out() {
    HttpError h;
    h.message = "timed out";
    // Sets connect but leaves unreachable at its default; the time-out row expects no trip, so a
    // failed connect alone is not enough.
    h.timeout = h.connect = true;
    return CliError::http(std::move(h));
}

// Items end in this order; the latch trips on an unreachable service, at
// the start of the run or once it went away after items succeeded, and only
// then are later items refused.
TEST(UnreachableLatchTest, TripsOnceTheServiceIsUnreachable) {
    using U = HttpError::Unreachable;
    const CliError refused = unreachable(U::ConnectionRefused);
    const CliError unresolved = unreachable(U::NameNotResolved, "https://nowhere.example");
    // Puts the HttpError of refused under another message. Its row expects the same origin and
    // reason as the plain error, so the latch has to look at the kept cause.
    const CliError drive = CliError::transfer_failed("zqd http error: refused", *refused.http_error());
    const CliError status = CliError::rate_limited("HTTP 503");
    const CliError timeout = timed_out();
    CliError cancelled = CliError::http(HttpError::interrupted());
    struct Case {
        const char* name;
        // Points at the locals of the test, which must outlive the table.
        std::vector<const CliError*> ends;  // nullptr: a success
        std::optional<std::string> line;    // after one more item was refused
    };
    const std::vector<Case> cases = {
        {"refused", {&refused}, "error: http://127.0.0.1:9 cannot be reached (connection refused); 1 item(s) not started"},
        {"name", {&unresolved}, "error: https://nowhere.example cannot be reached (name not resolved); 1 item(s) not started"},
        {"kept cause", {&drive}, "error: http://127.0.0.1:9 cannot be reached (connection refused); 1 item(s) not started"},
        {"first reason kept", {&status, &refused, &unresolved},
         "error: http://127.0.0.1:9 cannot be reached (connection refused); 1 item(s) not started"},
        {"gone after successes", {nullptr, nullptr, &refused},
         "error: http://127.0.0.1:9 cannot be reached (connection refused); 1 item(s) not started"},
        {"successes only", {nullptr, nullptr}, std::nullopt},
        {"5xx and time-outs", {&status, &timeout}, std::nullopt},
        {"Ctrl-C", {&cancelled}, std::nullopt},
        {"success after the trip changes nothing", {&refused, nullptr},
         "error: http://127.0.0.1:9 cannot be reached (connection refused); 1 item(s) not started"},
    };
    for (const auto& c : cases) {
        UnreachableLatch latch;
        // A latch that has seen no error refuses nothing, and this call must not count: the lines
        // expected later say 1 item, although refuse() is called twice.
        EXPECT_FALSE(latch.refuse()) << c.name;
        for (const CliError* e : c.ends) latch.note(e);
        auto unsent = latch.refuse();
        EXPECT_EQ(unsent.has_value(), c.line.has_value()) << c.name;
        EXPECT_EQ(latch.tripped(), c.line.has_value()) << c.name;
        EXPECT_EQ(latch.line(), c.line) << c.name;
        if (!unsent) continue;
        EXPECT_NE(unsent->message().find("not started"), std::string::npos) << unsent->message();
        EXPECT_EQ(unsent->exit_code(), 8) << c.name;
        // The rows of the items cut short and of those that found the
        // service gone tell nothing more; other failures keep their warning.
        EXPECT_TRUE(latch.tells(*unsent)) << c.name;
        // Holds in the "name" row too, where the latch tripped on another origin and reason.
        EXPECT_TRUE(latch.tells(refused)) << c.name;
        EXPECT_FALSE(latch.tells(status)) << c.name;
        EXPECT_FALSE(latch.tells(timeout)) << c.name;
    }
}

TEST(UnreachableLatchTest, CountsEveryItemRefused) {
    UnreachableLatch latch;
    const CliError refused = unreachable(HttpError::Unreachable::NoRoute);
    latch.note(&refused);
    // The count comes from refuse() alone: one note() and 41 calls give "41 item(s)".
    for (int i = 0; i < 41; ++i) ASSERT_TRUE(latch.refuse());
    EXPECT_EQ(latch.line(), "error: http://127.0.0.1:9 cannot be reached (no route to host); 41 item(s) not started");
    EXPECT_FALSE(UnreachableLatch().line());
}

}  // namespace
}  // namespace mirel::net
