// Bars and spinners drawn in place fit the terminal: never wider than it,
// giving up the name first, then bar cells, then the rate and ETA.
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/agent/progress.hpp"
#include "core/support/display_width.hpp"

namespace mirel {
namespace {

using namespace std::chrono_literals;

// A drawn line without its colour sequences.
std::string uncoloured(const std::string& line) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\x1b') {
            while (i < line.size() && line[i] != 'm') ++i;
            continue;
        }
        text += line[i];
    }
    return text;
}

std::size_t columns_of(const std::string& line) { return display_width(uncoloured(line)); }

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The bars and spinners both families draw, with where the name sits in
// their message.
struct Display {
    const char* kind;
    std::string tpl;
    std::string prefix;
    std::string lead;  // of the message, before the name
    bool bar, rate;
};

const std::vector<Display>& displays() {
    static const std::vector<Display> d = {
        {"single transfer", "  {msg} [{bar:30.cyan/blue}] {bytes}/{total_bytes} ({bytes_per_sec}, ETA {eta})", "", "",
         true, true},
        {"object batch, bytes",
         "{prefix} [{bar:30.green/blue}] {bytes}/{total_bytes} ({bytes_per_sec}, ETA {eta}) {msg}", "qo-zub cp",
         "3/10 ", true, true},
        {"object batch, parts", "{prefix} [{bar:30.green/blue}] {pos}/{len} parts ({per_sec}, ETA {eta}) {msg}",
         "qo-zub sync", "3/10 ", true, true},
        {"rm", "qo-zub rm [{bar:30.red/blue}] {pos}/{len} files ({per_sec}, ETA {eta})", "qo-zub rm", "", true, true},
        {"rm all versions", "qo-zub rm --all-versions [{bar:30.red/blue}] {pos}/{len} versions ({per_sec}, ETA {eta})",
         "qo-zub rm", "", true, true},
        {"restore", "qo-zub restore [{bar:30.cyan/blue}] {pos}/{len} items ({per_sec}, ETA {eta})", "", "", true,
         true},
        {"mv delete-source", "qo-zub mv delete-source [{bar:30.red/blue}] {pos}/{len} ({per_sec}, ETA {eta})", "", "",
         true, true},
        {"sync delete", "qo-zub sync delete-extra [{bar:30.red/blue}] {pos}/{len} ({per_sec}, ETA {eta})", "", "",
         true, true},
        {"drive batch", "{msg} [{bar:30.cyan/blue}] {pos}/{len} ({per_sec}, ETA {eta})", "", "", true, true},
        {"discovery spinner", "{prefix} {spinner} scanning {msg} ({elapsed})", "qo-zub cp plan", "", false, false},
        {"traversal spinner", "{prefix} {spinner} traversing {msg}", "qo-filaro du", "", false, false},
        {"item spinner", "{prefix} {spinner} {pos} item(s) processed ({elapsed})", "qo-zub rm", "", false, false},
        {"stdin spinner", "{prefix} {spinner} {bytes} uploaded", "qo-filaro put", "", false, false},
        {"mv spinner", "{prefix} {spinner} {pos} item(s) {msg}", "qo-zub mv", "", false, false},
    };
    return d;
}

struct Name {
    const char* kind;
    std::string text;
};

const std::vector<Name>& names() {
    static const std::vector<Name> n = {
        {"short", "a.txt"},
        {"long", "quarterly-report-of-the-northern-region-final-version-2024.tar.gz"},
        {"wide", repeat("数据", 12) + ".csv"},
    };
    return n;
}

ProgressState state_of(const Display& d, const Name& n) {
    ProgressState s;
    s.prefix = d.prefix;
    s.message = d.lead + n.text;
    s.name_from = d.lead.size();
    s.pos = 12ull << 20;
    s.base = 0;
    s.len = 50ull << 20;
    s.elapsed = 3s;
    s.tick = 2;
    return s;
}

// The cells of the bar drawn in `text` ("[", then cells of "=>-", then
// "]"); 0 when no bar is drawn whole.
std::size_t bar_cells_of(const std::string& text) {
    for (auto at = text.find('['); at != std::string::npos; at = text.find('[', at + 1)) {
        const auto end = text.find_first_not_of("=>-", at + 1);
        if (end != std::string::npos && end > at + 1 && text[end] == ']') return end - at - 1;
    }
    return 0;
}

// Every display, name and width: no wider than the terminal; the line as
// the template gives it when that fits; else the name is cut first (on a
// character, behind "…") down to 12 columns, then the bar narrows down to
// 10 cells, and only then do the rate and ETA go: they stay at every width
// where the narrowest bar beside them fits.
TEST(ProgressWidth, EveryDisplayFitsEveryWidthCuttingTheNameThenTheBar) {
    constexpr std::size_t kBar = 30, kMinBar = 10, kNameFloor = 12;
    for (std::size_t width : {200u, 120u, 100u, 80u, 70u, 60u, 40u, 20u}) {
        for (const auto& d : displays()) {
            for (const auto& n : names()) {
                for (bool color : {false, true}) {
                    const ProgressState s = state_of(d, n);
                    const auto full = render_progress(d.tpl, s, "=>-", color);
                    const auto line = render_progress_fitted(d.tpl, s, "=>-", color, width);
                    ASSERT_TRUE(full && line) << d.tpl;
                    SCOPED_TRACE(fmt::format("{} / {} name / {} columns:\n{}", d.kind, n.kind, width, *line));
                    EXPECT_LT(columns_of(*line), width);
                    EXPECT_EQ(line->find('\n'), std::string::npos);
                    if (columns_of(*full) < width) {
                        EXPECT_EQ(*line, *full);
                        continue;
                    }
                    const std::string text = uncoloured(*line);
                    const bool named = d.tpl.find("{msg}") != std::string::npos;
                    const std::size_t name_columns = named ? display_width(n.text) : 0;
                    const std::size_t name_floor = std::min(kNameFloor, name_columns);
                    const bool name_whole = text.find(n.text) != std::string::npos;
                    const bool rate_shown = text.find("ETA") != std::string::npos;
                    // The name goes first.
                    if (name_columns > kNameFloor) {
                        EXPECT_FALSE(name_whole) << "the name was not cut first";
                    }
                    // The line with the rate, the narrowest bar and the name
                    // at its floor: the rate stays exactly while that fits.
                    const std::size_t given_up = (d.bar ? kBar - kMinBar : 0) + (name_columns - name_floor);
                    const std::size_t narrowest = columns_of(*full) - given_up;
                    if (d.rate) {
                        EXPECT_EQ(rate_shown, narrowest < width) << "narrowest line with the rate: " << narrowest;
                    }
                    // Beside the rate the bar gave up only what the name at
                    // its floor could not.
                    if (d.bar && rate_shown) {
                        const std::size_t at_floor = columns_of(*full) - (name_columns - name_floor);
                        const std::size_t over = at_floor >= width ? at_floor - (width - 1) : 0;
                        EXPECT_EQ(bar_cells_of(text), kBar - std::min(over, kBar - kMinBar));
                    }
                    // A cut name is its tail behind "…", whole characters only.
                    if (named && !name_whole && text.ends_with(".csv")) {
                        EXPECT_NE(text.find("…"), std::string::npos);
                        EXPECT_TRUE(n.text.ends_with(text.substr(text.rfind("…") + std::string("…").size())));
                    }
                }
            }
        }
    }
}

// What an 80-column terminal shows, and how the cuts go as it narrows.
TEST(ProgressWidth, CutsInOrderAsTheTerminalNarrows) {
    const Display& single = displays()[0];
    const Display& batch = displays()[1];
    const Name& long_name = names()[1];
    const Name& wide = names()[2];
    struct Case {
        const Display* d;
        const Name* n;
        std::size_t width;
        std::string expected;
    };
    const std::string bar30 = "=======>----------------------";
    const Case cases[] = {
        // Fits whole: as the template gives it.
        {&single, &names()[0], 200, "  a.txt [" + bar30 + "] 12.00 MiB/50.00 MiB (4.00 MiB/s, ETA 9s)"},
        // The name goes first: its tail stays behind "…".
        {&single, &long_name, 120,
         "  …-northern-region-final-version-2024.tar.gz [" + bar30 + "] 12.00 MiB/50.00 MiB (4.00 MiB/s, ETA 9s)"},
        // Then the bar narrows, the name kept at 12 columns, so an
        // 80-column terminal still shows the rate and ETA.
        {&single, &long_name, 80,
         "  …2024.tar.gz [=====>---------------] 12.00 MiB/50.00 MiB (4.00 MiB/s, ETA 9s)"},
        // The narrowest bar (10 cells) beside them, at the last width they fit.
        {&single, &long_name, 69, "  …2024.tar.gz [==>-------] 12.00 MiB/50.00 MiB (4.00 MiB/s, ETA 9s)"},
        // One column less: the rate and ETA go, and the bar has their room.
        {&single, &long_name, 68, "  …2024.tar.gz [" + bar30 + "] 12.00 MiB/50.00 MiB"},
        // Then the bar narrows again (to 10 cells at least), then the name goes to "…".
        {&single, &long_name, 60, "  …2024.tar.gz [=====>----------------] 12.00 MiB/50.00 MiB"},
        {&single, &long_name, 40, "  ….gz [==>-------] 12.00 MiB/50.00 MiB"},
        {&single, &long_name, 30, "  … [==>-------] 12.00 MiB/50"},
        // Last, whatever is past the width.
        {&single, &long_name, 20, "  … [==>-------] 12"},
        // Wide characters count two columns and are never split.
        {&single, &wide, 80, "  …据数据.csv [=====>---------------] 12.00 MiB/50.00 MiB (4.00 MiB/s, ETA 9s)"},
        {&single, &wide, 65, "  …据数据.csv [======>--------------------] 12.00 MiB/50.00 MiB"},
        // A batch bar keeps its counts; the item's name is what is cut.
        {&batch, &long_name, 120,
         "qo-zub cp [" + bar30 + "] 12.00 MiB/50.00 MiB (4.00 MiB/s, ETA 9s) 3/10 …ion-final-version-2024.tar.gz"},
        {&batch, &names()[0], 80, "qo-zub cp [===>-----------] 12.00 MiB/50.00 MiB (4.00 MiB/s, ETA 9s) 3/10 a.txt"},
        {&batch, &long_name, 82, "qo-zub cp [==>-------] 12.00 MiB/50.00 MiB (4.00 MiB/s, ETA 9s) 3/10 …2024.tar.gz"},
        {&batch, &long_name, 80, "qo-zub cp [======>----------------------] 12.00 MiB/50.00 MiB 3/10 …2024.tar.gz"},
        {&batch, &long_name, 70, "qo-zub cp [====>--------------] 12.00 MiB/50.00 MiB 3/10 …2024.tar.gz"},
    };
    // A 300 MB file at a standard terminal: how long it takes is shown.
    {
        ProgressState s = state_of(single, names()[0]);
        s.message = "backup-2026-12.tar";
        s.pos = 120ull << 20;
        s.len = 300ull << 20;
        s.elapsed = 12s;
        auto line = render_progress_fitted(single.tpl, s, "=>-", false, 80);
        ASSERT_TRUE(line);
        EXPECT_EQ(*line, "  …2026-12.tar [======>----------] 120.00 MiB/300.00 MiB (10.00 MiB/s, ETA 18s)");
    }
    for (const auto& c : cases) {
        auto line = render_progress_fitted(c.d->tpl, state_of(*c.d, *c.n), "=>-", false, c.width);
        ASSERT_TRUE(line);
        EXPECT_EQ(*line, c.expected) << c.d->kind << " at " << c.width;
        EXPECT_LT(columns_of(*line), c.width) << *line;
    }
}

// The width is the terminal's window size, else COLUMNS, else 80; read
// from the terminal at each call, so a resize is followed.
TEST(ProgressWidth, ColumnsComeFromTheTerminalThenColumnsThen80) {
    struct Case {
        unsigned window;
        const char* env;
        std::size_t expected;
    };
    const Case cases[] = {{132, "50", 132}, {0, "50", 50},   {0, nullptr, 80}, {0, "", 80},
                          {0, "0", 80},     {0, "abc", 80},  {0, "-5", 80},    {0, "99999999999", 80},
                          {0, "300", 300},  {57, nullptr, 57}};
    for (const auto& c : cases)
        EXPECT_EQ(columns_from(c.window, c.env), c.expected) << c.window << " " << (c.env ? c.env : "(none)");

    int master = -1, slave = -1;
    winsize ws{};
    ws.ws_row = 24;
    ws.ws_col = 80;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    EXPECT_EQ(terminal_columns(slave), 80u);
    ws.ws_col = 33;
    ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &ws), 0);
    EXPECT_EQ(terminal_columns(slave), 33u);
    ::close(slave);
    ::close(master);
}

}  // namespace
}  // namespace mirel
