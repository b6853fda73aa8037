/*
 * Takes keys, endpoint and region from the running fake's own options, so client and fake agree,
 * and swaps the sleeper before handing the client out.
 */
#pragma once
// A drive client aimed at the loopback fake with its access key, and
// retries that never sleep.

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include "core/agent/request_tracker.hpp"
#include "fakes/filaro/filaro_fake.hpp"
#include "filaro/domain/client.hpp"

namespace mirel::test {

inline std::optional<filaro::FilaroClient> fake_filaro_client(const FilaroFake& fake,
                                                              std::optional<std::uint32_t> retries = std::nullopt) {
    filaro::FilaroClientConfig cfg;
    cfg.auth = filaro::AccessKeyAuth{{fake.options().access_key_id, fake.options().secret_access_key, std::nullopt}};
    cfg.endpoint = fake.endpoint();
    cfg.region = fake.options().region;
    // Without a value the config's default count stands; 0 is a value too and gets set.
    if (retries) cfg.transport.max_retry_count = *retries;
    auto c = filaro::FilaroClient::create(std::move(cfg), RequestTracker::create());
    // EXPECT, since ASSERT cannot return from a non-void function: the test runs on after a
    // failure, so callers must check for nullopt.
    EXPECT_TRUE(c) << (c ? "" : c.error().display());
    if (!c) return std::nullopt;
    c->set_sleeper([](std::chrono::milliseconds) {});
    return std::move(*c);
}

}  // namespace mirel::test
