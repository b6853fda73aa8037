/*
 * Feeds an answer to the gate for destructive commands through a Tty, then checks both the result
 * and the prompt text it wrote. The force argument is false throughout, so the typed answer
 * decides. A pass shows as the empty string from gate_error and a refusal as the error's message,
 * which lets one comparison cover both outcomes.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/agent/confirm.hpp"
#include "support/confirm_tty.hpp"

using namespace mirel;

namespace {

using test::Tty;

// A wrong variant is recorded without stopping, so the caller still gets the message to compare.
std::string gate_error(const GlobalArgs& g, bool force, const char* cmd, const char* res, const ConfirmIo& io) {
    auto r = ensure_force_for_destructive(g, force, cmd, res, io);
    if (r) return "";
    EXPECT_EQ(r.error().variant(), CliError::Variant::ValidationError);
    return r.error().message();
}

TEST(ConfirmTest, CriticalCommands) {
    for (const char* c : {"qo-zub object delete", "qo-zub object delete-tagging", "qo-zub object batch-delete",
                          "qo-zub rm", "qo-zub MV", "qo-zub rb", "qo-zub sync --delete", "x DELETE"})
        EXPECT_TRUE(is_critical_delete_command(c)) << c;
    // Bare "rm" has no word before it, and "rmdir" shows that a longer word starting with rm does
    // not match.
    for (const char* c : {"qo-zub multipart abort", "rm", "qo-zub rmdir", "qo-zub cp"})
        EXPECT_FALSE(is_critical_delete_command(c)) << c;
}

TEST(ConfirmTest, TerminalPromptAnswers) {
    GlobalArgs g;
    for (const char* yes : {"y\n", "  Yes \n", "YES"}) {
        Tty t(yes);
        EXPECT_EQ(gate_error(g, false, "qo-zub object delete", "zub://b/k", t.io), "") << yes;
        EXPECT_EQ(t.prompt(), "\u26a0 destructive command 'qo-zub object delete' targeting 'zub://b/k'\n"
                              "  Type 'yes' to proceed: ");
    }
    // The answer is trimmed before it is echoed, so " yess \n" is shown as 'yess'. Input that ends
    // at once counts as an empty answer, not as a read failure.
    for (auto [answer, shown] : {std::pair{"no\n", "no"}, {"\n", ""}, {"", ""}, {" yess \n", "yess"}}) {
        Tty t(answer);
        EXPECT_EQ(gate_error(g, false, "qo-zub object delete", "zub://b/k", t.io),
                  std::string("operation cancelled by user (received '") + shown + "')");
    }
}

TEST(ConfirmTest, PromptShowsControlCharactersOfTheTargetAsEscapes) {
    Tty t("no\n");
    GlobalArgs g;
    ensure_force_for_destructive(g, false, "qo-zub rm", "zub://b/k\x1B]0;x\x07\ryes", t.io);
    EXPECT_EQ(t.prompt(), "\u26a0 destructive command 'qo-zub rm' targeting 'zub://b/k\\u{1b}]0;x\\u{7}\\ryes'\n"
                          "  Type 'yes' to proceed: ");
}

TEST(ConfirmTest, UnreadableInputFails) {
    GlobalArgs g;
    ConfirmIo io{true, true, -1, -1};
    EXPECT_TRUE(gate_error(g, false, "qo-zub rm", "b", io).starts_with("failed to read confirmation input: "));
}

}  // namespace
