#pragma once
// A public-edition client aimed at the loopback fake: the fake's default
// keys, no lookups in the process environment, and retries that never sleep
// (or sleep through `sleeper`, to record the waits).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "zub/client/zub_client.hpp"

namespace mirel::test {

inline zub::ZubClient fake_zub_client(const std::string& endpoint, std::uint32_t retries,
                                      net::Sleeper sleeper = [](std::chrono::milliseconds) {}) {
    Profile p;
    p.endpoint = endpoint;
    p.region = "cn-north";
    p.access_key_id = "AKFAKE";
    p.secret_access_key = "fake-secret";
    p.max_retry_count = retries;
    auto c = zub::ZubClient::create(p, "zub", false, nullptr, nullptr,
                                    [](std::string_view) -> std::optional<std::string> { return std::nullopt; });
    EXPECT_TRUE(c);
    c->set_sleeper(std::move(sleeper));
    return std::move(*c);
}

}  // namespace mirel::test
