#include "core/agent/progress.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mirel {
namespace {

using namespace std::chrono_literals;

TEST(Progress, ShowDecisionTable) {
    struct Case {
        bool quiet, progress, no_progress;
        std::optional<bool> profile;
        bool tty, expected;
    };
    const Case cases[] = {
        {false, true, true, std::nullopt, true, false},  {false, true, false, false, false, true},
        {false, false, true, std::nullopt, true, false}, {true, false, false, std::nullopt, true, false},
        {false, false, false, false, true, false},       {false, false, false, true, true, true},
        {false, false, false, std::nullopt, false, false}, {true, true, false, std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        GlobalArgs g;
        g.quiet = c.quiet;
        EXPECT_EQ(should_show_progress(g, c.profile, switch_from_flags(c.progress, c.no_progress), c.tty), c.expected)
            << c.quiet << c.progress << c.no_progress << c.tty;
    }
    GlobalArgs g;
    EXPECT_FALSE(list_echo_enabled(g, switch_from_flags(true, true), true));
    EXPECT_TRUE(list_echo_enabled(g, Switch::On, false));
    EXPECT_FALSE(list_echo_enabled(g, Switch::Auto, false));
    g.quiet = true;
    EXPECT_FALSE(list_echo_enabled(g, Switch::On, true));
}

TEST(Progress, PlansNameWhyTheyAreOff) {
    struct Case {
        bool quiet, on, off;
        bool profile_allows, tty;
        bool enabled;
        std::optional<std::string> reason;
    };
    const Case progress[] = {
        {false, false, false, true, false, false, "non_tty"}, {false, true, false, true, false, true, std::nullopt},
        {true, false, true, true, true, false, "quiet"},      {true, true, false, true, true, false, "quiet"},
        {false, true, false, false, false, true, std::nullopt}, {false, false, false, false, true, false, "config"},
        {false, true, true, true, true, false, "no_progress"}, {false, false, false, true, true, true, std::nullopt},
    };
    for (const auto& c : progress) {
        GlobalArgs g;
        g.quiet = c.quiet;
        auto p = zub_progress_disabled_reason(g, c.profile_allows, switch_from_flags(c.on, c.off), c.tty);
        EXPECT_EQ(p.enabled, c.enabled) << c.quiet << c.on << c.off << c.profile_allows << c.tty;
        EXPECT_EQ(p.disabled_reason, c.reason) << c.quiet << c.on << c.off << c.profile_allows << c.tty;
        EXPECT_EQ(p.render_to, "stderr");
    }
    const Case echo[] = {
        {true, true, false, true, true, false, "quiet"},     {false, true, true, true, true, false, "no_list_echo"},
        {false, true, false, true, false, true, std::nullopt}, {false, false, false, true, false, false, "non_tty"},
        {false, false, false, true, true, true, std::nullopt},
    };
    for (const auto& c : echo) {
        GlobalArgs g;
        g.quiet = c.quiet;
        auto p = resolve_list_echo(g, switch_from_flags(c.on, c.off), c.tty);
        EXPECT_EQ(p.enabled, c.enabled) << c.quiet << c.on << c.off << c.tty;
        EXPECT_EQ(p.disabled_reason, c.reason) << c.quiet << c.on << c.off << c.tty;
    }
    // du and find: the list-echo pair decides when given, else the progress pair.
    struct Mode {
        bool quiet, echo, no_echo, on, off, tty, expected;
    };
    const Mode modes[] = {
        {false, true, false, false, true, false, true},  {false, false, true, true, false, true, false},
        {false, false, false, true, false, false, true}, {false, false, false, false, true, true, false},
        {true, true, false, false, false, true, false},  {true, false, false, false, false, true, false},
        {false, false, false, false, false, true, true}, {false, false, false, false, false, false, false},
    };
    for (const auto& m : modes) {
        GlobalArgs g;
        g.quiet = m.quiet;
        EXPECT_EQ(progress_enabled_for_mode(g, switch_from_flags(m.echo, m.no_echo), switch_from_flags(m.on, m.off), m.tty), m.expected)
            << m.quiet << m.echo << m.no_echo << m.on << m.off << m.tty;
    }
}

TEST(Progress, TemplatesRender) {
    ProgressState s;
    s.prefix = "qo-zub rm";
    s.pos = 5;
    s.len = 10;
    s.elapsed = 10s;
    struct Case {
        std::string tpl;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"{prefix} [{bar:10.red/blue}] {pos}/{len} files ({per_sec}, ETA {eta})",
         "qo-zub rm [=====>----] 5/10 files (0.50/s, ETA 10s)"},
        {"{prefix} {spinner} {pos} item(s) processed ({elapsed})", "qo-zub rm ⠁ 5 item(s) processed (10s)"},
        {"{bytes}/{total_bytes}", "5 B/10 B"},
        {"{bar:10.purple/blue}", std::nullopt},
        {"{nope}", std::nullopt},
        {"{prefix", std::nullopt},
        {"{bar:x}", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(render_progress(c.tpl, s, "=>-", false), c.expected) << c.tpl;
    s.pos = 0;
    EXPECT_EQ(render_progress("[{bar:4}]", s, "=>-", false), "[----]");
    s.pos = 99;
    EXPECT_EQ(render_progress("[{bar:4}]", s, "=>-", false), "[====]");
    EXPECT_EQ(render_progress("[{bar:4.green/blue}]", s, "=>-", true), "[\x1b[32m====\x1b[0m]");
}

TEST(Progress, ItemTextEscapedAndCutToSixtyColumns) {
    const std::string wide30 = [] {
        std::string w;
        for (int i = 0; i < 30; ++i) w += "文";
        return w;
    }();
    const std::string e_acute = "e\u0301";  // e and a combining acute accent: one column, one cluster
    struct Case {
        std::string in, expected;
    };
    const Case cases[] = {
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {"esc\x1b[31m", "esc\\u{1b}[31m"},
        {std::string("nul\0x", 5), "nul\\u{0}x"},
        {"c1\xc2\x85", "c1\\u{85}"},
        {std::string(60, 'a'), std::string(60, 'a')},
        {std::string(41, 'x') + std::string(59, 'y'), "…" + std::string(59, 'y')},
        // A line feed is measured after escaping: 59 + 2 columns is cut.
        {std::string(59, 'a') + "\n", "…" + std::string(57, 'a') + "\\n"},
        // 30 wide characters fill 60 columns exactly; 31 keep the last 29.
        {wide30, wide30},
        {"文" + wide30, "…" + wide30.substr(3)},
        // A cluster of base and combining mark is never split.
        {std::string(60, 'a') + e_acute, "…" + std::string(58, 'a') + e_acute},
        {e_acute + std::string(59, 'b'), e_acute + std::string(59, 'b')},
        {"x" + e_acute + std::string(59, 'b'), "…" + std::string(59, 'b')},
    };
    for (const auto& c : cases) EXPECT_EQ(progress_item_text(c.in), c.expected) << c.in;
}

}  // namespace
}  // namespace mirel
