#pragma once
// A provider context for tests: an environment snapshot, a settable clock and
// recorded sleeps (nothing waits).

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "norrix_auth/provider_io.hpp"

namespace mirel::norrix::test {

struct TestWorld {
    std::map<std::string, std::string> env;
    Instant now{1'735'787'045, 0};  // 2025-01-02T03:04:05Z
    std::vector<std::chrono::milliseconds> sleeps;
};

inline Context make_context(const std::shared_ptr<TestWorld>& w, const std::string& fake_base = {}) {
    Context c;
    c.env = [w](std::string_view name) -> std::optional<std::string> {
        auto it = w->env.find(std::string(name));
        if (it == w->env.end()) return std::nullopt;
        return it->second;
    };
    c.now = [w] { return w->now; };
    c.sleep = [w](std::chrono::milliseconds d) { w->sleeps.push_back(d); };
    if (!fake_base.empty()) {
        auto host = fake_base.substr(fake_base.find("://") + 3);
        c.endpoints.sts = host;
        // "*.localhost" resolves to the loopback address, so the region label
        // really is part of the host name the fake is reached by.
        auto port = host.substr(host.find(':'));
        c.endpoints.sso_oauth = "http://{region}.localhost" + port;
        c.endpoints.sso_portal = "http://{region}.localhost" + port;
        c.endpoints.console_signin = fake_base;
        c.endpoints.imds = fake_base;
    }
    return c;
}

}  // namespace mirel::norrix::test
