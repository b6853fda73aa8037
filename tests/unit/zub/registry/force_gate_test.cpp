// The whole gate of a destructive command as handlers run it: the registry
// guard first (before any profile or client work), then the confirmation
// gate with --force, --confirm and the interactive prompt.
#include <unistd.h>

#include <fcntl.h>

#include <gtest/gtest.h>

#include "core/agent/confirm.hpp"
#include "zub/registry/force_guard.hpp"

namespace mirel::zub::registry {
namespace {

struct Case {
    const char* command;
    bool force;
    bool tty;
    const char* confirm;  // nullptr: not given
    const char* answer;   // what the user types at the prompt
    const char* expect;   // "" passes; else a fragment of the refusal
};

std::string run_gate(const Case& c) {
    GlobalArgs g;
    if (c.confirm) g.confirm = c.confirm;
    int in[2];
    if (::pipe(in) != 0) return "pipe";
    std::string answer = c.answer ? c.answer : "";
    if (!answer.empty() && ::write(in[1], answer.data(), answer.size()) < 0) return "write";
    ::close(in[1]);
    int devnull = ::open("/dev/null", O_WRONLY);
    ConfirmIo io{c.tty, c.tty, in[0], devnull};
    std::string out;
    if (auto v = enforce_registry_guards(c.command, c.force || c.tty); !v) {
        out = v.error().display();
    } else {
        auto cap = effective_capability(c.command);
        if (cap && (cap->risk == RiskLevel::High || cap->risk == RiskLevel::Critical)) {
            auto r = ensure_force_for_destructive(g, c.force, c.command, "zub://b/k", io);
            if (!r) out = r.error().message();
        }
    }
    ::close(in[0]);
    ::close(devnull);
    return out;
}

TEST(ForceGateTest, Table) {
    const Case cases[] = {
        {"qo-zub rm", false, false, nullptr, nullptr, "(risk=Critical) destructive command requires --force"},
        {"qo-zub rm", true, false, nullptr, nullptr, "requires --confirm zub://b/k in non-interactive execution"},
        {"qo-zub rm", true, false, "zub://b/other", nullptr, "does not match the critical resource"},
        {"qo-zub rm", true, false, "zub://b/k", nullptr, ""},
        {"qo-zub rm", false, true, nullptr, "yes\n", ""},
        {"qo-zub rm", false, true, nullptr, "no\n", "operation cancelled by user (received 'no')"},
        {"qo-zub object delete", false, false, nullptr, nullptr, "(risk=Critical)"},
        // Settings, though high risk, run as asked: no --force, no question.
        {"qo-zub object set-retention", false, false, nullptr, nullptr, ""},
        {"qo-zub acl set", false, false, nullptr, nullptr, ""},
        {"qo-zub multipart abort", false, false, nullptr, nullptr, "(risk=High)"},
        {"qo-zub cp", false, false, nullptr, nullptr, ""},
        {"qo-zub object set-acl", false, false, nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        std::string got = run_gate(c);
        if (std::string(c.expect).empty()) EXPECT_EQ(got, "") << c.command;
        else EXPECT_NE(got.find(c.expect), std::string::npos) << c.command << ": " << got;
    }
}

}  // namespace
}  // namespace mirel::zub::registry
