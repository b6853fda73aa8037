// Ctrl-C turns into a stop request on the process-wide token; the handler
// only fires once, so a second Ctrl-C would end the process as usual.
#include <signal.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/support/interrupt.hpp"

namespace {

TEST(InterruptTest, SigintRequestsStopOnceAndRestoresTheDefault) {
    auto token = mirel::support::interrupt_token();
    ASSERT_FALSE(token.stop_requested());
    ASSERT_FALSE(mirel::support::interrupted());
    ASSERT_EQ(::raise(SIGINT), 0);
    // The watcher thread turns the byte into the request; wait for it, bounded.
    for (int i = 0; i < 2000 && !token.stop_requested(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(token.stop_requested());
    EXPECT_TRUE(mirel::support::interrupted());
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGINT, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
