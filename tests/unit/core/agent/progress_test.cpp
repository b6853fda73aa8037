/*
 * Covers the choice of whether progress is shown, the rendering of templates, what bars write to
 * standard error, and the escaping and cutting of item names. The choice tests turn a pair of
 * flags into a Switch and pass it on with the quiet setting and the terminal state. The rendering
 * tests fill a ProgressState by hand and compare whole strings, so rate and ETA come from fixed
 * times, not from a clock. The output tests drive real bars through a fixture that sets the shared
 * output mode, captures standard error and afterwards puts the old mode back.
 */
#include "core/agent/progress.hpp"
#include "core/agent/progress_handles.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace mirel {
namespace {

using namespace std::chrono_literals;

// Pins which input wins: quiet beats an explicit on flag, the flags beat the profile, a profile of
// false hides progress even at a terminal, and with nothing set the terminal decides.
TEST(Progress, ShowDecisionTable) {
    struct Case {
        bool quiet, progress, no_progress;
        std::optional<bool> profile;
        bool tty, expected;
    };
    // The second row is shown although the profile says false and there is no terminal, because
    // the on flag is set. The first row has both flags and stays hidden: off wins over on.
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
    // The same g is used again, so quiet holds from here on and must beat even Switch::On at a
    // terminal.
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
    // Where several causes apply, one reason is reported and quiet comes first: the third row has
    // both quiet and the off flag and gives "quiet". The strings are compared exactly, and an
    // enabled plan must carry no reason.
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
    // profile_allows is filler in these rows, since resolve_list_echo takes no profile. The off
    // flag has its own reason here, "no_list_echo", which keeps the two plans apart.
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
    // In the first row echo is on while progress is off and there is no terminal, and the result
    // is true; the second row is the reverse and gives false. Quiet still overrides an echo flag
    // that is on, as the fifth row shows.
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
    // Five moved in 10 s is 0.50/s, and the five still to go take another 10 s at that rate, which
    // is the ETA in the first row.
    s.elapsed = 10s;
    struct Case {
        std::string tpl;
        std::optional<std::string> expected;
    };
    // The "=>-" passed below gives the filled cell, the head and the empty cell, so half of 10
    // cells is five "=", one ">" and four "-". A template with an unknown colour, an unknown
    // field, an open brace or a width that is no number gives nullopt, not a partly filled line.
    // The colour name is checked even though colour is off.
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
    // At zero the bar has no head: ">" appears once at least one cell is filled.
    s.pos = 0;
    EXPECT_EQ(render_progress("[{bar:4}]", s, "=>-", false), "[----]");
    // A position past the length (99 of 10) fills the bar and goes no further, so the line keeps
    // its width.
    s.pos = 99;
    EXPECT_EQ(render_progress("[{bar:4}]", s, "=>-", false), "[====]");
    // With no empty cells left, the second colour of the pair writes no sequence.
    EXPECT_EQ(render_progress("[{bar:4.green/blue}]", s, "=>-", true), "[\x1b[32m====\x1b[0m]");
}

// The rate counts only what this run moved; before anything moved there is
// no estimate rather than a false "0s".
TEST(Progress, RateAndEstimateCountOnlyThisRun) {
    struct Case {
        std::uint64_t pos, base, len;
        std::chrono::seconds elapsed;
        std::string expected;
    };
    // Rate is (pos - base) / elapsed and ETA is (len - pos) / rate. At 70 with base 60, 10 moved
    // in 10 s is 1.00/s and the 30 left take 30 s; with base 0 the rate is 7.00/s and 30 / 7 is
    // shown as 4s. Zero elapsed time must not divide, and a length of 0 has nothing left, so its
    // ETA is "0s", not a dash.
    const Case cases[] = {
        {0, 0, 100, 0s, "0/100 0.00/s ETA –"},
        {0, 0, 100, 5s, "0/100 0.00/s ETA –"},
        // A resume at 60 with nothing sent yet, then 10 more in 10 s.
        {60, 60, 100, 10s, "60/100 0.00/s ETA –"},
        {70, 60, 100, 10s, "70/100 1.00/s ETA 30s"},
        {70, 0, 100, 10s, "70/100 7.00/s ETA 4s"},
        {100, 60, 100, 10s, "100/100 4.00/s ETA 0s"},
        {0, 0, 0, 1s, "0/0 0.00/s ETA 0s"},
    };
    for (const auto& c : cases) {
        ProgressState s;
        s.pos = c.pos;
        s.base = c.base;
        s.len = c.len;
        s.elapsed = c.elapsed;
        EXPECT_EQ(render_progress("{pos}/{len} {per_sec} ETA {eta}", s, "=>-", false), c.expected)
            << c.pos << " " << c.base;
    }
}

// What a bar writes to standard error, with the output setting in force.
class ProgressOutputTest : public testing::Test {
protected:
    // The output mode lives outside the fixture, so without this a test's last setting would leak
    // into whichever test runs next.
    void TearDown() override { set_progress_output(saved_); }
    template <class F>
    std::string written(ProgressOutput out, F&& draw) {
        // The mode is set before draw() builds its bars. The bars are local to the callable, so
        // they are destroyed before the capture ends and whatever they write on the way out is
        // included.
        set_progress_output(out);
        testing::internal::CaptureStderr();
        draw();
        return testing::internal::GetCapturedStderr();
    }
    // Read while the fixture is constructed, before the test body can call written() and change
    // the mode.
    ProgressOutput saved_ = progress_output();
};

// The search resumes one byte after each match, so overlapping matches count too: "aa" is found
// twice in "aaa".
std::size_t count(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Off a terminal a bar is a few plain lines: one per tenth reached and the
// final one, with no escape sequence at all; at a terminal it is drawn in
// place, coloured only when colour is on.
TEST_F(ProgressOutputTest, ColourAndCursorOnlyAtATerminal) {
    struct Case {
        ProgressOutput out;
        bool cursor, colour;
    };
    // ProgressOutput holds terminal, then colour. The second row asks for colour without a
    // terminal and must still get none.
    const Case cases[] = {{{false, false}, false, false},
                          {{false, true}, false, false},
                          {{true, false}, true, false},
                          {{true, true}, true, true}};
    for (const auto& c : cases) {
        const std::string text = written(c.out, [] {
            ProgressBar bar("{prefix} [{bar:10.green/blue}] {pos}/{len} {msg}", "{pos}", "qo-zub cp", 100);
            for (int i = 0; i < 100; ++i) {
                bar.set_message("item " + std::to_string(i));
                bar.inc();
            }
            bar.finish();
        });
        SCOPED_TRACE(text);
        // "\x1b[2K" erases the line and stands for drawing in place; "\x1b[32m" is the green of
        // the template's filled cells.
        EXPECT_EQ(text.find("\x1b[2K") != std::string::npos, c.cursor);
        EXPECT_EQ(text.find("\x1b[32m") != std::string::npos, c.colour);
        if (!c.cursor) {
            EXPECT_EQ(text.find('\x1b'), std::string::npos);
            EXPECT_EQ(text.find('\r'), std::string::npos);
            // Ten tenths make ten lines. The last is already 100/100, so finish() must not write
            // it a second time.
            EXPECT_EQ(count(text, "\n"), 10u);
            // The message is set before inc(), so position 10 is reached while it reads "item 9".
            EXPECT_EQ(text.substr(0, text.find('\n')), "qo-zub cp [=>--------] 10/100 item 9");
            EXPECT_TRUE(text.ends_with("qo-zub cp [==========] 100/100 item 99\n"));
        }
    }
    // Off a terminal a spinner writes its first and its last line; a bar
    // cleared where it stood writes nothing, one cleared after it moved on
    // leaves where it stopped.
    EXPECT_EQ(written({false, false},
                      [] {
                          ProgressBar s("{prefix} {msg}", "{msg}", "qo-zub du", 0);
                          s.set_message("traversing zub://b/");
                          // None of these 50 steps may reach the log: with a length of 0 there are
                          // no tenths to report.
                          for (int i = 0; i < 50; ++i) {
                              s.inc();
                              s.set_message("traversing zub://b/" + std::to_string(i));
                          }
                          s.finish_with_message("50 item(s) traversed");
                          ProgressBar cleared("{prefix} {msg}", "{msg}", "qo-zub rm", 10);
                          cleared.set_message("gone");
                          cleared.finish_and_clear();
                          // inc(35) passes three tenths at once but writes a single line. inc(2)
                          // stays within the same tenth and writes nothing, so 37/100 comes from
                          // finish_and_clear().
                          ProgressBar stopped("{prefix} {pos}/{len}", "{pos}", "qo-zub cp", 100);
                          stopped.inc(35);
                          stopped.inc(2);
                          stopped.finish_and_clear();
                      }),
              "qo-zub du traversing zub://b/\nqo-zub du 50 item(s) traversed\nqo-zub cp 35/100\nqo-zub cp 37/100\n");
    // The second argument turns colour off at a terminal; away from one, colour is off even
    // without it.
    EXPECT_EQ(progress_output_for(true, true).color, false);
    EXPECT_EQ(progress_output_for(true, false).color, true);
    EXPECT_EQ(progress_output_for(false, false).color, false);
}

// A spinner's closing line tells counts: at 80 columns it loses its end,
// never its start (it is no name to cut from the front).
TEST_F(ProgressOutputTest, AClosingLineIsCutAtItsEnd) {
    // The captured stream has no window size, so the width falls back to COLUMNS. Fixing it keeps
    // the cut independent of the environment the test runs in.
    test::EnvGuard columns("COLUMNS", "80");
    const std::string text = written({true, false}, [] {
        ProgressBar s("{prefix} {spinner} scanning {msg} ({elapsed})", "{msg}", "qo-zub cp plan", 0);
        s.set_message("a-source-folder-with-a-long-name");
        s.finish_with_message("4 objects discovered (12 prefixes scanned, 1200 objects listed in all)");
    });
    // Each redraw starts with an erase sequence of four bytes, so the text after the last one is
    // the line left on screen.
    const std::string last = text.substr(text.rfind("\x1b[2K") + 4);
    EXPECT_TRUE(last.starts_with("qo-zub cp plan ")) << last;
    // Twenty-six columns come before the 70-column message, so the line cannot fit in 80. The part
    // looked for ends at column 69 and must survive.
    EXPECT_NE(last.find(" scanning 4 objects discovered (12 prefixes scanned, "), std::string::npos) << last;
    EXPECT_EQ(last.find("\u2026"), std::string::npos) << last;
}

// A resumed bar shows the bytes done before at once, without a rate made of them.
TEST_F(ProgressOutputTest, ResumedBytesShowButMakeNoRate) {
    for (ProgressOutput out : {ProgressOutput{true, false}, ProgressOutput{false, false}}) {
        const std::string text = written(out, [] {
            auto bar = FileProgress::start(true, "big.bin", 100ull << 20);
            // This jump is taken as the resume point, not as work done: 60 MiB becomes the base,
            // and the rate stays at 0 B/s.
            bar.set(60ull << 20);
            bar.finish(false);
        });
        if (out.terminal) EXPECT_NE(text.find("60.00 MiB/100.00 MiB (0 B/s, ETA –)"), std::string::npos) << text;
        else EXPECT_EQ(text, "");  // a plain log goes on from the resume point, and a failed bar leaves no line
    }
}

TEST(Progress, ItemTextEscapedAndCutToSixtyColumns) {
    // Thirty characters of three bytes and two columns each: 90 bytes but 60 columns, so a limit
    // counted in bytes would fail here.
    const std::string wide30 = [] {
        std::string w;
        for (int i = 0; i < 30; ++i) w += "文";
        return w;
    }();
    const std::string e_acute = "e\u0301";  // e and a combining acute accent: one column, one cluster
    struct Case {
        std::string in, expected;
    };
    // A cut text keeps its tail, and the "…" takes one of the 60 columns: 100 letters keep their
    // last 59. With 31 wide characters, 29 and the "…" make 59 columns, and one more would make
    // 61. substr(3) drops exactly one wide character.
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
