/*
 * Checks when a destructive command may go ahead, given --force, --yes, --confirm, --quiet and
 * whether the run can prompt. Non-interactive cases pass a hand-made ConfirmIo, and terminal cases
 * use a Tty that holds a prepared answer and records what was printed. Most go through one helper
 * that turns the gate's result into a string, empty for permission. Within a test the same
 * GlobalArgs is changed step by step, so the order of the checks matters.
 */
#include "zub/handler/confirm_gate.hpp"

#include <unistd.h>

#include <stdexcept>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "support/confirm_tty.hpp"

namespace mirel::zub {
namespace {

using test::Tty;

// Returns an empty string when the gate lets the command through and the message when it refuses.
// It also checks that each refusal is a validation error, so callers compare text alone.
std::string gate_error(const GlobalArgs& g, bool force, const char* cmd, const char* res, const ConfirmIo& io) {
    auto r = ensure_object_force(g, force, cmd, res, io);
    if (r) return "";
    EXPECT_EQ(r.error().variant(), CliError::Variant::ValidationError);
    return r.error().message();
}

TEST(ConfirmGateTest, ConfirmationTarget) {
    struct Case {
        const char* command;
        const char* resource;
        const char* target;
    };
    const Case cases[] = {
        {"qo-zub bucket delete", "b", "zub://b"},
        {"qo-zub rm", "/b/k", "zub://b/k"},
        {"qo-zub rm", "zub://b/k", "zub://b/k"},
        {"qo-zub mv", "a -> b", "a -> b"},
        {"zub rm", "b", "b"},
        {"QO-ZUB rm", "b", "b"},
    };
    for (const auto& c : cases) EXPECT_EQ(confirmation_target(c.command, c.resource), c.target) << c.resource;
}

TEST(ConfirmGateTest, NonInteractiveTable) {
    const ConfirmIo no_tty{false, false, -1, -1};
    // Differs from no_tty in one flag, to show that having just one of the two sides interactive
    // still counts as non-interactive.
    const ConfirmIo redirected_stdin{false, true, -1, -1};
    GlobalArgs g;
    const char* bd = "qo-zub bucket delete";
    EXPECT_EQ(gate_error(g, true, bd, "b", no_tty),
              "critical delete command 'qo-zub bucket delete' requires --confirm zub://b in non-interactive execution");
    g.confirm = "b";
    EXPECT_EQ(gate_error(g, true, bd, "b", no_tty),
              "--confirm 'b' does not match the critical resource 'zub://b' for qo-zub bucket delete");
    g.confirm = "zub://b";
    EXPECT_EQ(gate_error(g, true, bd, "b", no_tty), "");
    // The correct --confirm is still set here, yet the gate refuses without --force: a critical
    // delete needs both.
    EXPECT_EQ(gate_error(g, false, bd, "b", redirected_stdin),
              "critical delete command 'qo-zub bucket delete' for 'b' requires --force and --confirm zub://b in "
              "non-interactive execution");
    g.yes = true;  // --yes counts only when the run can prompt
    EXPECT_EQ(gate_error(g, false, "qo-zub multipart abort", "zub://b/k", no_tty),
              "destructive command 'qo-zub multipart abort' for 'zub://b/k' requires --force (or --yes in interactive "
              "shell)");
    // Aborting an upload is destructive but not critical, so --force alone is enough and the stale
    // --confirm from above is not compared.
    EXPECT_EQ(gate_error(g, true, "qo-zub multipart abort", "zub://b/k", no_tty), "");
}

TEST(ConfirmGateTest, TerminalSkipsPromptWithYesOrForceAndQuietDisablesIt) {
    GlobalArgs g;
    {
        // The waiting answer is a refusal, so if the gate did prompt, the command would be
        // blocked. Success with an empty prompt shows the terminal was never consulted.
        Tty t("n\n");
        EXPECT_EQ(gate_error(g, true, "qo-zub rb", "b", t.io), "");  // no --confirm needed at a terminal
        EXPECT_EQ(t.prompt(), "");
    }
    {
        // Now --yes alone stands in for --force, which works because this run has a terminal.
        g.yes = true;
        Tty t("n\n");
        EXPECT_EQ(gate_error(g, false, "qo-zub rb", "b", t.io), "");
        EXPECT_EQ(t.prompt(), "");
    }
    {
        // The arguments carry over from the block above, so yes has to be cleared or it could
        // affect this case.
        g.yes = false;
        g.quiet = true;
        // A "y" is ready but must not be read: quiet makes a terminal run follow the
        // non-interactive rules, with the same message.
        Tty t("y\n");
        EXPECT_EQ(gate_error(g, false, "qo-zub rb", "b", t.io),
                  "critical delete command 'qo-zub rb' for 'b' requires --force and --confirm zub://b in "
                  "non-interactive execution");
        EXPECT_EQ(t.prompt(), "");
    }
}

// A detail names what inside the resource goes; --confirm still takes the
// resource's own target.
TEST(ConfirmGateTest, DetailIsShownButNeverPartOfTheTarget) {
    GlobalArgs g;
    {
        // Only the prompt text is of interest, so the answer declines and the result is discarded.
        Tty t("no\n");
        (void)ensure_object_force(g, false, "qo-zub inventory delete", "b", t.io, "id=inv1");
        EXPECT_EQ(t.prompt(), "\u26a0 destructive command 'qo-zub inventory delete' targeting 'b (id=inv1)'\n"
                              "  Type 'yes' to proceed: ");
    }
    const ConfirmIo no_tty{false, false, -1, -1};
    EXPECT_EQ(ensure_object_force(g, false, "qo-zub inventory delete", "b", no_tty, "id=inv1").error().message(),
              "critical delete command 'qo-zub inventory delete' for 'b (id=inv1)' requires --force and --confirm "
              "zub://b in non-interactive execution");
    g.confirm = "zub://b";
    EXPECT_TRUE(ensure_object_force(g, true, "qo-zub inventory delete", "b", no_tty, "id=inv1"));
    // Copying the target together with the detail, as the message displays it, must not match.
    g.confirm = "zub://b (id=inv1)";
    EXPECT_FALSE(ensure_object_force(g, true, "qo-zub inventory delete", "b", no_tty, "id=inv1"));
}

}  // namespace
}  // namespace mirel::zub
