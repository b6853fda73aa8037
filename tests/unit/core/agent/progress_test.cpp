#include "core/agent/progress.hpp"

#include <chrono>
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
        EXPECT_EQ(should_show_progress(g, c.profile, c.progress, c.no_progress, c.tty), c.expected)
            << c.quiet << c.progress << c.no_progress << c.tty;
    }
    GlobalArgs g;
    EXPECT_FALSE(list_echo_enabled(g, true, true, true));
    EXPECT_TRUE(list_echo_enabled(g, true, false, false));
    EXPECT_FALSE(list_echo_enabled(g, false, false, false));
    g.quiet = true;
    EXPECT_FALSE(list_echo_enabled(g, true, false, true));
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
    EXPECT_EQ(progress_item_text("a\x1b[31mb\n"), "a\\u{1b}[31mb\\n");
    std::string long_key = std::string(70, 'x') + "/name.txt";
    auto cut = progress_item_text(long_key);
    EXPECT_TRUE(cut.starts_with("…"));
    EXPECT_TRUE(cut.ends_with("/name.txt"));
    EXPECT_EQ(cut.size(), std::string("…").size() + 59);
    std::string wide;
    for (int i = 0; i < 40; ++i) wide += "文";
    auto w = progress_item_text(wide);
    EXPECT_EQ(w, "…" + wide.substr(0, 29 * 3));  // 29 wide characters fill 58 of the 59 columns
}

}  // namespace
}  // namespace mirel
