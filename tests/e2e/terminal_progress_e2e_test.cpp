// The progress bar on a real terminal, read back from the screen of a tmux
// pane (not from the byte stream): no per-part line scrolls above a drawn
// bar, the result never shares a line with the bar, the bar ends on one final
// line before the result, and nothing is drawn after it. Then, from the byte
// stream of a pseudo-terminal or a file: colour only at a terminal and only
// when neither NO_COLOR nor --no-color is set, plain lines in a file, a bar
// that moves while one body goes out, a resumed upload's rate, the bars of
// the object batch commands, and the hint for "-r" given a path. Last, in
// all three families at 80 columns with a reply held: what a bar shows while
// a file moves, and the closing line of a checkpoint no part made it into.
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fakes/filaro/filaro_fake.hpp"
#include "support/filaro_cli_env.hpp"
#include "support/interrupt_support.hpp"
#include "support/pty_process.hpp"
#include "support/three_families.hpp"
#include "support/zub_cli_fixture.hpp"

using mirel::test::ProcessOptions;
using mirel::test::run_process;
namespace fs = std::filesystem;

namespace {

std::string quote(std::string_view s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The tmux program's path; empty when it is not installed.
std::string tmux_path() {
    auto r = run_process({"/bin/sh", "-c", "command -v tmux"});
    std::string p = r.exit_code == 0 ? r.out : std::string();
    while (!p.empty() && (p.back() == '\n' || p.back() == ' ')) p.pop_back();
    return p;
}

// Columns of a line of the screen (the bars draw nothing wider than one column a character).
std::size_t display_columns(std::string_view line) {
    std::size_t n = 0;
    for (char c : line)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

class TerminalProgressE2E : public mirel::test::ZubCliTest {
protected:
    void SetUp() override {
        tmux = tmux_path();
        if (tmux.empty()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh installs it); "
                                          "the progress screen test needs a terminal to read back";
        fake.create_bucket("bkt");
    }
    void TearDown() override {
        if (!socket.empty()) run_process({tmux, "-S", socket, "kill-server"});
    }

    // Runs `args` in a fresh pane (200x80 unless told) and returns the screen
    // once the command has ended (its exit code is the last line, "EXIT=<n>").
    std::string run_on_screen(const std::vector<std::string>& args, int columns = 200, int rows = 80) {
        socket = (home.path() / "tmux.sock").string();
        std::string script = "#!/bin/sh\n";
        for (const auto& [name, value] : cli_options().env)
            script += value ? "export " + name + "=" + quote(*value) + "\n" : "unset " + name + "\n";
        script += "cd " + quote(work.path().string()) + "\n";
        for (const auto& a : mirel::test::zub_cli_argv(args, {})) script += quote(a) + " ";
        // The pane stays open (cat waits on the terminal) until the server is killed.
        script += "\necho \"EXIT=$?\"\nexec cat\n";
        fs::path file = home.path() / "run.sh";
        home.write("run.sh", script);
        auto started = run_process({tmux, "-S", socket, "-f", "/dev/null", "new-session", "-d", "-x",
                                    std::to_string(columns), "-y", std::to_string(rows), "/bin/sh", file.string()});
        EXPECT_EQ(started.exit_code, 0) << started.err;
        std::string screen;
        if (started.exit_code != 0) return screen;
        // Waits for the command to end, not for a time.
        for (int i = 0; i < 2400; ++i) {
            screen = run_process({tmux, "-S", socket, "capture-pane", "-p", "-J", "-S", "-"}).out;
            if (screen.find("EXIT=") != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return screen;
    }

    std::string tmux;
    std::string socket;
};

TEST_F(TerminalProgressE2E, BarStepsAsideAndEndsBeforeTheResult) {
    std::string data(20971520 * 2 + 4096, '\0');
    std::mt19937 g(3);
    for (auto& c : data) c = static_cast<char>(g());
    work.write("big.bin", data);
    const std::string screen = run_on_screen({"cp", "big.bin", "zub://bkt/big.bin", "--checkpoint",
                                              "--multipart-concurrency", "1", "--output", "table"});
    SCOPED_TRACE(screen);
    ASSERT_NE(screen.find("EXIT=0"), std::string::npos);
    const auto lines = lines_of(screen);
    std::vector<std::size_t> bar, events, table;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.find("ETA") != std::string::npos) bar.push_back(i);
        if (l.find("progress operation=") != std::string::npos) {
            events.push_back(i);
            EXPECT_EQ(l.rfind("progress operation=upload-part target=zub://bkt/big.bin#", 0), 0u) << l;
        }
        if (l.find("+--") != std::string::npos || l.rfind("|", 0) == 0) {
            table.push_back(i);
            EXPECT_TRUE(l.starts_with("+") || l.starts_with("|")) << l;
        }
    }
    // The bar is drawn in place: no per-part line scrolls the screen above it.
    EXPECT_EQ(events.size(), 0u);
    ASSERT_FALSE(table.empty());
    // One bar line: the finished one, above the table.
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_LT(bar[0], table.front());
    EXPECT_NE(lines[bar[0]].find("40.00 MiB/40.00 MiB"), std::string::npos) << lines[bar[0]];
}

// An 80x24 terminal, as the screen and its scrollback show it: a batch of
// 400 files with long names draws one bar line, however often it was
// redrawn, and no line of it reaches the margin (none wraps).
TEST_F(TerminalProgressE2E, AtEightyColumnsABatchBarStaysOnOneLine) {
    const std::string dir = "a-folder-with-a-rather-long-name-for-the-quarterly-exports";
    for (int i = 0; i < 400; ++i) work.write(fmt::format("{}/export-file-number-{:03}.csv", dir, i), "x");
    const std::string screen = run_on_screen({"cp", "--recursive", dir, "zub://bkt/w/", "--output", "json"}, 80, 24);
    SCOPED_TRACE(screen);
    ASSERT_NE(screen.find("EXIT=0"), std::string::npos);
    std::size_t bar_lines = 0;
    for (const auto& l : lines_of(screen)) {
        if (l.find("qo-zub cp [") == std::string::npos) continue;
        ++bar_lines;
        EXPECT_LT(display_columns(l), 80u) << l;
        EXPECT_NE(l.find(" 400/400"), std::string::npos) << l;
    }
    EXPECT_EQ(bar_lines, 1u);
}

// ---- the byte stream at a terminal and in a file ----

using mirel::test::FilaroFake;
using mirel::test::FilaroFault;
using mirel::test::FilaroFaultKind;
using mirel::test::PtyProcess;
using mirel::test::run_in_pty;

enum class Family { Zub, Drive };

// A colour code (SGR 30 to 37) anywhere in the text.
bool has_colour(const std::string& text) {
    for (auto at = text.find("\x1b[3"); at != std::string::npos; at = text.find("\x1b[3", at + 1))
        if (at + 4 < text.size() && text[at + 3] >= '0' && text[at + 3] <= '7' && text[at + 4] == 'm') return true;
    return false;
}

std::size_t count_of(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Both families against their fakes, from one working directory.
class TerminalStreamE2E : public mirel::test::ZubCliTest {
protected:
    void SetUp() override {
        fake.create_bucket("bkt");
        drive.add_instance("i1");
        drive.add_space("i1", "s1");
        work.write("tree/a.txt", "alpha");
        work.write("tree/sub/b.txt", "bravo");
        work.write("tree/sub/deep/c.txt", "charlie");
    }
    std::vector<std::string> argv(Family f, std::vector<std::string> args) const {
        args.insert(args.begin(),
                    mirel::test::built_program(f == Family::Zub ? "qo-zub-cli" : "qo-filaro-cli").string());
        return args;
    }
    ProcessOptions options(Family f, std::vector<std::pair<std::string, std::optional<std::string>>> env = {}) const {
        ProcessOptions o = f == Family::Zub ? cli_options() : mirel::test::filaro_cli_options(drive, home.path());
        o.cwd = work.path();
        for (auto n : {"NO_COLOR", "ZUB_OUTPUT"}) o.env.emplace_back(n, std::nullopt);
        for (auto& e : env) o.env.push_back(std::move(e));
        return o;
    }
    static std::string uri(Family f, const std::string& path) {
        return (f == Family::Zub ? "zub://bkt/" : "filaro://i1/s1/") + path;
    }

    FilaroFake drive;
};

// How colour is asked off: not at all, by NO_COLOR, by --no-color.
struct ColourSwitch {
    const char* name;
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    std::vector<std::string> args;
    bool colour;
};

const std::vector<ColourSwitch>& colour_switches() {
    static const std::vector<ColourSwitch> s = {
        {"default", {}, {}, true},
        {"NO_COLOR=1", {{"NO_COLOR", "1"}}, {}, false},
        {"--no-color", {}, {"--no-color"}, false},
        {"--no-color true", {}, {"--no-color", "true"}, false},
        {"--no-color false", {}, {"--no-color", "false"}, true},
    };
    return s;
}

// Forced into a file, progress is plain lines: not one escape byte, with or
// without colour asked off; the per-part lines of an upload are there, since
// no bar is drawn in place.
TEST_F(TerminalStreamE2E, ProgressIntoAFileIsPlainLines) {
    work.write("two-parts.bin", std::string(21u << 20, 'p'));  // 20 MiB and 1 MiB parts
    struct Command {
        Family family;
        std::vector<std::string> args;
        std::size_t part_lines;
    };
    const Command commands[] = {
        {Family::Zub, {"cp", "--recursive", "tree", "zub://bkt/tree/"}, 0},
        {Family::Zub, {"cp", "two-parts.bin", "zub://bkt/two-parts.bin", "--checkpoint"}, 2},
        {Family::Drive, {"cp", "--recursive", "tree", "filaro://i1/s1/tree/"}, 0},
        {Family::Drive, {"cp", "two-parts.bin", "filaro://i1/s1/two-parts.bin"}, 0},
    };
    for (const auto& c : commands) {
        for (const auto& sw : colour_switches()) {
            auto args = c.args;
            args.insert(args.end(), {"--progress", "--output", "json"});
            args.insert(args.end(), sw.args.begin(), sw.args.end());
            auto r = mirel::test::run_process(argv(c.family, args), options(c.family, sw.env));
            SCOPED_TRACE(c.args[1] + " " + sw.name + "\n" + r.err);
            ASSERT_EQ(r.exit_code, 0);
            EXPECT_FALSE(r.err.empty());
            EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
            EXPECT_EQ(r.err.find('\r'), std::string::npos);
            EXPECT_EQ(count_of(r.err, "progress operation=upload-part"), c.part_lines);
            // A few lines per bar, not one per step.
            EXPECT_LE(count_of(r.err, "\n"), 24u);
        }
    }
}

// At a terminal the bar is drawn in place, coloured unless NO_COLOR or
// --no-color says otherwise; no per-part line scrolls above it.
TEST_F(TerminalStreamE2E, AtATerminalColourFollowsTheSwitches) {
    work.write("two-parts.bin", std::string(21u << 20, 'p'));
    for (Family f : {Family::Zub, Family::Drive}) {
        for (const char* what : {"tree", "two-parts.bin"}) {
            for (const auto& sw : colour_switches()) {
                std::vector<std::string> args{"cp", what, uri(f, what)};
                if (std::string_view(what) == "tree") args.insert(args.begin() + 1, "--recursive");
                args.insert(args.end(), sw.args.begin(), sw.args.end());
                auto r = run_in_pty(argv(f, args), options(f, sw.env));
                SCOPED_TRACE(std::string(what) + " " + sw.name + "\n" + r.out);
                ASSERT_EQ(r.exit_code, 0);
                EXPECT_NE(r.out.find("\x1b[2K"), std::string::npos);  // drawn in place
                EXPECT_EQ(has_colour(r.out), sw.colour);
                EXPECT_EQ(r.out.find("progress operation="), std::string::npos);
            }
        }
    }
}

// A fault of the drive fake: held at `gate`, or answered 400.
FilaroFault drive_fault(FilaroFaultKind kind, std::string method, std::string path, std::string gate = {}) {
    FilaroFault f;
    f.kind = kind;
    f.status = 400;
    f.method = std::move(method);
    f.path_contains = std::move(path);
    f.gate = std::move(gate);
    return f;
}

// "12.00 KiB" and the like in front of "/<total>" in every drawn bar line.
std::set<std::string> shown_counts(const std::string& screen, const std::string& total) {
    std::set<std::string> out;
    const std::string tail = "/" + total;
    for (auto at = screen.find(tail); at != std::string::npos; at = screen.find(tail, at + 1)) {
        auto start = screen.rfind(' ', screen.rfind(' ', at) - 1);
        out.insert(screen.substr(start + 1, at - start - 1));
    }
    return out;
}

// One upload of 1 MiB, plain and under a bandwidth limit: the reply is held
// until the whole body has arrived, and by then the bar has already shown
// the bytes going out, in several steps, up to the whole file.
TEST_F(TerminalStreamE2E, UploadBarMovesWhileTheBodyGoesOut) {
    work.write("one.bin", std::string(1u << 20, 'o'));
    for (Family f : {Family::Zub, Family::Drive}) {
        for (bool limited : {false, true}) {
            const std::string gate = std::string("put-") + (f == Family::Zub ? "z" : "d") + (limited ? "l" : "u");
            const std::string key = gate + ".bin";
            if (f == Family::Zub)
                fake.add_fault({.kind = mirel::test::FaultKind::Hold, .method = "PUT", .path_contains = key, .gate = gate});
            else
                drive.add_fault(drive_fault(FilaroFaultKind::Hold, "POST", key, gate));
            std::vector<std::string> args{"cp", "one.bin", uri(f, key)};
            if (limited) args.insert(args.end(), {"--bandwidth-limit", "4MB"});
            PtyProcess p(argv(f, args), options(f));
            const bool held = f == Family::Zub ? fake.wait_held(gate, 1) : drive.wait_held(gate, 1);
            ASSERT_TRUE(held);
            // The terminal gets what the bar drew; wait for the whole count to arrive.
            std::string screen;
            for (int i = 0; i < 2400 && screen.find("1.00 MiB/1.00 MiB") == std::string::npos; ++i) {
                screen = p.screen();
                if (screen.find("1.00 MiB/1.00 MiB") == std::string::npos)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            SCOPED_TRACE(key + "\n" + screen);
            EXPECT_NE(screen.find("1.00 MiB/1.00 MiB"), std::string::npos);
            // Nothing had moved: no estimate yet.
            EXPECT_NE(screen.find("0 B/1.00 MiB (0 B/s, ETA –)"), std::string::npos);
            EXPECT_GE(shown_counts(screen, "1.00 MiB").size(), 3u);
            if (f == Family::Zub) fake.open_gate(gate);
            else drive.open_gate(gate);
            EXPECT_EQ(p.wait().exit_code, 0);
        }
    }
}

// Ctrl-C in a recursive upload at a terminal, the sixth file held: the item
// bar ends at the count of what ran, never drawn full for the files the run
// stopped before.
TEST_F(TerminalStreamE2E, InterruptedBatchBarEndsAtTheCountDone) {
    constexpr int kFiles = 20;
    for (int i = 0; i < kFiles; ++i) work.write(fmt::format("many/f{:02}", i), "x");
    for (Family f : {Family::Zub, Family::Drive}) {
        SCOPED_TRACE(f == Family::Zub ? "object" : "drive");
        const std::string gate = f == Family::Zub ? "many-z" : "many-d";
        const std::string dest = f == Family::Zub ? "upz/" : "upd/";
        if (f == Family::Zub)
            fake.add_fault({.kind = mirel::test::FaultKind::Hold, .times = 1000, .method = "PUT",
                            .path_contains = dest + "f05", .gate = gate});
        else
            drive.add_fault(drive_fault(FilaroFaultKind::Hold, "POST", dest + "f05", gate));
        PtyProcess p(argv(f, {"cp", "many", uri(f, dest), "--recursive", "--batch-concurrency", "1"}), options(f));
        const bool held = f == Family::Zub ? fake.wait_held(gate, 1) : drive.wait_held(gate, 1);
        ASSERT_TRUE(held);
        mirel::test::interrupt_and_wait_for_stop(p.pid(), std::stop_token{});
        auto r = p.wait();
        EXPECT_EQ(r.exit_code, 130) << r.out;
        EXPECT_EQ(r.out.find(fmt::format("{0}/{0}", kFiles)), std::string::npos) << r.out;
        if (f == Family::Drive) continue;
        // The object bar stays on the screen: five sent and the held one booked.
        std::string last;
        for (const auto& l : mirel::test::terminal_lines(r.out))
            if (l.find(fmt::format("/{} ", kFiles)) != std::string::npos) last = l;
        EXPECT_NE(last.find(fmt::format(" 6/{} ", kFiles)), std::string::npos) << r.out;
    }
}

// A resumed upload shows the bytes done before at once, with no rate made
// of them: the first line after the resume has nothing moved yet.
TEST_F(TerminalStreamE2E, ResumedUploadRateCountsOnlyThisRun) {
    struct Case {
        Family family;
        std::size_t part;
        const char* resumed_at;
    };
    const Case cases[] = {{Family::Zub, 20u << 20, "20.00 MiB/40.00 MiB (0 B/s, ETA –)"},
                          {Family::Drive, 16u << 20, "16.00 MiB/32.00 MiB (0 B/s, ETA –)"}};
    for (const auto& c : cases) {
        work.write("resume.bin", std::string(2 * c.part, 'r'));
        const std::string key = c.family == Family::Zub ? "resume-z.bin" : "resume-d.bin";
        if (c.family == Family::Zub)
            fake.add_fault({.status = 400, .method = "PUT", .path_contains = "partNumber=2"});
        else
            drive.add_fault(drive_fault(FilaroFaultKind::Status, "PUT", "partNumber=2"));
        std::vector<std::string> args{"cp", "resume.bin", uri(c.family, key), "--checkpoint",
                                      "--multipart-concurrency", "1", "--output", "json"};
        auto first = mirel::test::run_process(argv(c.family, args), options(c.family));
        ASSERT_NE(first.exit_code, 0) << first.err;
        auto second = run_in_pty(argv(c.family, args), options(c.family));
        SCOPED_TRACE(second.out);
        ASSERT_EQ(second.exit_code, 0);
        EXPECT_NE(second.out.find(c.resumed_at), std::string::npos);
    }
}

// The plain lines of each bar an object batch command draws, forced into a
// file: its name, its unit, a step that names its item, and a full bar also
// when items were skipped or counted in several parts. Names that belong to
// another road never show.
TEST_F(TerminalStreamE2E, ObjectBatchBarsNameTheirRoadAndCountTheirUnits) {
    const std::string full(30, '=');
    const std::string big(21u << 20, 'b');  // two 20 MiB parts once checkpointed
    work.write("big/two.bin", big);
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::vector<std::string> args;
        std::vector<std::string> shown;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        // A step's line names the item the bar shows, before its count.
        {"cp up", {}, {"cp", "--recursive", "tree", "zub://bkt/c/"},
         {"qo-zub cp [" + full + "] 3/3 parts (", ") 3/3\n", ") 0/3 tree/"}, {"files"}},
        {"cp up in bytes", {}, {"cp", "--recursive", "tree", "zub://bkt/cb/", "--progress-granularity", "byte"},
         {"qo-zub cp [" + full + "] 17 B/17 B (", ") 3/3\n"}, {"parts"}},
        {"cp checkpointed parts", {}, {"cp", "--recursive", "big", "zub://bkt/cbig/", "--checkpoint"},
         {"qo-zub cp [" + full + "] 2/2 parts (", ") 1/1\n"}, {}},
        {"mv remote",
         [&] {
             fake.put_object("bkt", "src/a.txt", "alpha");
             fake.put_object("bkt", "src/b.txt", "bravo");
         },
         {"mv", "--recursive", "zub://bkt/src/", "zub://bkt/dst/", "--force", "--confirm", "zub://bkt/src/"},
         {"qo-zub mv [" + full + "] 2/2 parts (", ") 2/2\n", ") 0/2 zub://bkt/src/",
          "qo-zub mv delete-source [" + full + "] 2/2 ("},
         {}},
        {"sync up, one unchanged, one extra",
         [&] {
             fake.put_object("bkt", "s/a.txt", "alpha");
             fake.put_object("bkt", "s/old.txt", "old");
         },
         {"sync", "tree", "zub://bkt/s/", "--delete", "--force", "--confirm", "zub://bkt/s/"},
         {"qo-zub sync [" + full + "] 3/3 parts (", ") 3/3\n", "qo-zub sync --delete [" + full + "] 1/1 ("},
         {"delete-extra [", "files"}},
        {"sync up, a large unchanged file", [&] { fake.put_object("bkt", "sb/two.bin", big); },
         {"sync", "big", "zub://bkt/sb/"}, {"qo-zub sync [" + full + "] 2/2 parts (", ") 1/1\n"}, {}},
        {"sync remote, one extra",
         [&] {
             fake.put_object("bkt", "rs/a.txt", "alpha");
             fake.put_object("bkt", "rd/old.txt", "old");
         },
         {"sync", "zub://bkt/rs/", "zub://bkt/rd/", "--delete", "--force", "--confirm", "zub://bkt/rd/"},
         {"qo-zub sync [" + full + "] 1/1 parts (", "qo-zub sync delete-extra [" + full + "] 1/1 ("},
         {"sync --delete ["}},
        {"rm with uploads",
         [&] {
             fake.put_object("bkt", "up/a.txt", "alpha");
             ASSERT_EQ(run_cli({"multipart", "create", "zub://bkt/up/pending.bin"}).exit_code, 0);
         },
         {"rm", "--recursive", "zub://bkt/up/", "--include-uploads", "--force", "--confirm", "zub://bkt/up/"},
         {"qo-zub rm [" + full + "] 1/1 files (", "qo-zub rm uploads [" + full + "] 1/1 aborted ("}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setup) c.setup();
        auto args = c.args;
        args.insert(args.end(), {"--progress", "--output", "json"});
        auto r = mirel::test::run_process(argv(Family::Zub, args), options(Family::Zub));
        SCOPED_TRACE(r.err);
        ASSERT_EQ(r.exit_code, 0) << r.out;
        for (const auto& s : c.shown) EXPECT_NE(r.err.find(s), std::string::npos) << s;
        for (const auto& s : c.absent) EXPECT_EQ(r.err.find(s), std::string::npos) << s;
    }
}

// ---- the width of the terminal ----

// One run of text the terminal showed: where it starts on its line, how many
// columns it takes, and whether a line feed came since the text before it.
struct Drawn {
    std::string text;
    std::size_t column = 0;
    std::size_t width = 0;
    bool after_line_feed = false;
};

// Follows the cursor through a terminal byte stream: a carriage return or a
// line feed ends a run of text and goes back to column 0, a control sequence
// (colour, line clearing) shows nothing and moves nothing.
std::vector<Drawn> drawn_runs(const std::string& screen) {
    std::vector<Drawn> out;
    std::size_t column = 0;
    bool fed = false;
    Drawn cur;
    auto end_run = [&] {
        if (!cur.text.empty()) out.push_back(cur);
        cur = Drawn{};
    };
    for (std::size_t i = 0; i < screen.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(screen[i]);
        if (c == '\x1b' && i + 1 < screen.size() && screen[i + 1] == '[') {
            i += 2;
            while (i < screen.size() && !(screen[i] >= '@' && screen[i] <= '~')) ++i;
            continue;
        }
        if (c == '\r' || c == '\n') {
            end_run();
            column = 0;
            if (c == '\n') fed = true;
            continue;
        }
        if (cur.text.empty()) {
            cur.column = column;
            cur.after_line_feed = fed;
            fed = false;
        }
        cur.text.push_back(static_cast<char>(c));
        // One column a character: the bars here draw nothing wider.
        if ((c & 0xC0) != 0x80) {
            ++column;
            ++cur.width;
        }
    }
    end_run();
    return out;
}

// At an 80-column terminal a long name's bar never reaches the margin, so
// it never wraps: every redraw starts at column 0 of the same line, with
// no line feed until the bar's last line; after the window narrows to 50
// columns the bar follows at its next draw. The reply is held while the bar
// is redrawn.
TEST_F(TerminalStreamE2E, BarsFitAnEightyColumnTerminalAndFollowAResize) {
    const std::string name = "quarterly-report-of-the-northern-region-final-version-2024.bin";
    work.write(name, std::string(1u << 20, 'n'));
    for (Family f : {Family::Zub, Family::Drive}) {
        SCOPED_TRACE(f == Family::Zub ? "object" : "drive");
        const std::string gate = f == Family::Zub ? "wide-z" : "wide-d";
        const std::string key = gate + "/" + name;
        if (f == Family::Zub)
            fake.add_fault({.kind = mirel::test::FaultKind::Hold, .method = "PUT", .path_contains = gate, .gate = gate});
        else
            drive.add_fault(drive_fault(FilaroFaultKind::Hold, "POST", gate, gate));
        PtyProcess p(argv(f, {"cp", name, uri(f, key), "--output", "json"}), options(f), 80);
        ASSERT_TRUE(f == Family::Zub ? fake.wait_held(gate, 1) : drive.wait_held(gate, 1));
        // The whole body is out and the bar, held there, is drawn again by its tick.
        auto bar_draws = [&](std::string_view what) {
            std::size_t n = 0;
            for (const auto& d : drawn_runs(p.screen()))
                if (d.text.find(what) != std::string::npos) ++n;
            return n;
        };
        for (int i = 0; i < 2400 && bar_draws("1.00 MiB/1.00 MiB") < 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::size_t wide_part = p.screen().size();
        p.resize(50);
        // Drawn again at the new width (the tick reads it at each draw).
        auto narrowed = [&] {
            for (const auto& d : drawn_runs(p.screen().substr(wide_part)))
                if (d.text.find("1.00 MiB/1.00 MiB") != std::string::npos && d.width < 50) return true;
            return false;
        };
        for (int i = 0; i < 2400 && !narrowed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (f == Family::Zub) fake.open_gate(gate);
        else drive.open_gate(gate);
        auto r = p.wait();
        SCOPED_TRACE(r.out);
        ASSERT_EQ(r.exit_code, 0);
        EXPECT_TRUE(narrowed());
        const auto runs = drawn_runs(r.out.substr(0, wide_part));
        std::size_t bars = 0;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const auto& d = runs[i];
            if (d.text.find("MiB/1.00 MiB") == std::string::npos) continue;
            ++bars;
            SCOPED_TRACE(d.text);
            EXPECT_LT(d.width, 80u);
            EXPECT_EQ(d.column, 0u);
            // The name's tail stays; its head went to make room.
            EXPECT_NE(d.text.find("…"), std::string::npos);
            EXPECT_NE(d.text.find("2024.bin ["), std::string::npos);
            if (bars > 1) {
                EXPECT_FALSE(d.after_line_feed) << "a redraw added a line";
            }
        }
        EXPECT_GE(bars, 3u);
        // Once narrowed, every bar line stays within 50 columns.
        bool narrow = false;
        for (const auto& d : drawn_runs(r.out.substr(wide_part))) {
            if (d.text.find("MiB/1.00 MiB") == std::string::npos) continue;
            if (d.width < 50) {
                narrow = true;
            } else {
                EXPECT_FALSE(narrow) << "wider again: " << d.text;
            }
        }
    }
}

// Ctrl-C while a drive upload's part is held at a terminal: the terminal
// echoes ^C after the bar, and the line that says what is cleaned up starts
// at column 0, on a line of its own.
TEST_F(TerminalStreamE2E, DriveCtrlCLinesStartAtColumnZero) {
    // Above the drive's single-request limit: sent in parts, given up after Ctrl-C.
    work.write("big.bin", std::string((64u << 20) + (64u << 10), 'c'));
    const std::string gate = "ctrl-c";
    drive.add_fault(drive_fault(FilaroFaultKind::Hold, "PUT", "partNumber=2", gate));
    PtyProcess p(argv(Family::Drive, {"cp", "big.bin", uri(Family::Drive, "cc/big.bin"), "--multipart-concurrency", "1"}),
                 options(Family::Drive), 80);
    ASSERT_TRUE(drive.wait_held(gate, 1));
    ASSERT_TRUE(p.wait_for("big.bin ["));
    p.type("\x03");  // Ctrl-C, as the key sends it
    auto r = p.wait();
    drive.open_gate(gate);
    SCOPED_TRACE(r.out);
    EXPECT_EQ(r.exit_code, 130);
    bool said = false;
    for (const auto& d : drawn_runs(r.out)) {
        if (d.text.find("warn:") == std::string::npos) continue;
        said = true;
        EXPECT_EQ(d.column, 0u) << d.text;
        EXPECT_TRUE(d.text.starts_with("warn:")) << d.text;
    }
    EXPECT_TRUE(said);
    EXPECT_NE(r.out.find("warn: cleaning up after Ctrl-C: aborting multipart upload "), std::string::npos);
}

// Ctrl-C while auth login waits at a terminal: the terminal echoes ^C, and
// what the program says next starts on the line below it.
TEST_F(TerminalStreamE2E, CtrlCEndingAuthLoginAnswersOnAFreshLine) {
    PtyProcess p({mirel::test::built_program("qo-filaro-cli").string(), "--auth-mode", "oauth", "auth", "login",
                  "--instance", "i1", "--auth-endpoint", drive.auth_endpoint()},
                 options(Family::Drive), 80);
    ASSERT_TRUE(p.wait_for("Waiting for authorization"));
    p.type("\x03");
    auto r = p.wait();
    SCOPED_TRACE(r.out);
    EXPECT_EQ(r.exit_code, 2);
    const auto runs = drawn_runs(r.out);
    std::size_t echo = 0;
    while (echo < runs.size() && runs[echo].text.find("^C") == std::string::npos) ++echo;
    ASSERT_LT(echo + 1, runs.size());
    EXPECT_TRUE(runs[echo].text.ends_with("^C")) << runs[echo].text;
    EXPECT_EQ(runs[echo + 1].column, 0u) << runs[echo + 1].text;
    EXPECT_TRUE(runs[echo + 1].after_line_feed) << runs[echo + 1].text;
}

// "-r" is --region: given a path it swallowed the source, and the usage
// error says what was most likely meant.
TEST_F(TerminalStreamE2E, RegionShortFlagGivenAPathGetsAHint) {
    struct Case {
        Family family;
        std::vector<std::string> args;
        bool hint;
    };
    const Case cases[] = {
        {Family::Zub, {"cp", "-r", "tree", "zub://bkt/x/"}, true},
        {Family::Zub, {"cp", "-r", "./tree", "zub://bkt/x/"}, true},
        {Family::Zub, {"mv", "-r", "zub://bkt/a/", "zub://bkt/b/"}, true},
        {Family::Zub, {"cp", "-r", "cn-north-1", "tree"}, false},
        {Family::Drive, {"cp", "-r", "tree", "filaro://i1/s1/x/"}, true},
    };
    for (const auto& c : cases) {
        auto r = run_in_pty(argv(c.family, c.args), options(c.family));
        SCOPED_TRACE(c.args[2] + "\n" + r.out);
        EXPECT_EQ(r.exit_code, 6);
        EXPECT_NE(r.out.find("required arguments were not provided"), std::string::npos);
        EXPECT_EQ(r.out.find("tip: -r is --region; did you mean --recursive?") != std::string::npos, c.hint);
    }
}

// ---- what a bar tells mid-transfer, at an 80-column terminal ----

// Each family's program at a pseudo-terminal 80 columns wide, with one fake
// reply held at a gate so the bar can be read while the transfer runs.
class TerminalBarsE2E : public mirel::test::ThreeFamiliesTest {
protected:
    using F = mirel::test::Family;
    static constexpr F kAll[] = {F::Public, F::Internal, F::Drive};

    std::vector<std::string> argv(F f, const std::vector<std::string>& args) const {
        std::vector<std::string> out{mirel::test::built_program(mirel::test::family_name(f)).string()};
        if (f == F::Internal) out.insert(out.end(), {"--ksn", "morvane.zub.zubapi", "--idc", "lf"});
        out.insert(out.end(), args.begin(), args.end());
        out.insert(out.end(), {"--output", "json"});
        return out;
    }
    ProcessOptions options(F f) const {
        // One retry: a body cut halfway is fetched again.
        ProcessOptions o =
            f == F::Public     ? mirel::test::zub_cli_options({zub.endpoint(), home.path(), work.path(), "1"})
            : f == F::Internal ? mirel::test::internal_cli_options({"", home.path(), work.path(), "1"},
                                                                   consul.address())
                               : mirel::test::filaro_cli_options(drive, home.path());
        o.cwd = work.path();
        return o;
    }
    static std::string uri(F f, const std::string& path) {
        return (f == F::Drive ? "filaro://i1/s1/" : "zub://bkt/") + path;
    }
    // Requests of `method` whose path holds `path` wait at `gate`; a GET
    // (`mid_body`) once half its body is out.
    void hold(F f, const std::string& method, const std::string& path, const std::string& gate, bool mid_body = false) {
        if (f == F::Drive) {
            FilaroFault d;
            d.kind = mid_body ? FilaroFaultKind::ShortBody : FilaroFaultKind::Hold;
            d.times = mid_body ? 1 : 1000;
            d.method = method;
            d.path_contains = path;
            d.gate = gate;
            drive.add_fault(d);
            return;
        }
        zub.add_fault({.kind = mid_body ? mirel::test::FaultKind::StallMidBody : mirel::test::FaultKind::Hold,
                       .times = mid_body ? 1 : 1000,
                       .method = method,
                       .path_contains = path,
                       .gate = gate});
    }
    bool held(F f, const std::string& gate, std::size_t n) const {
        return f == F::Drive ? drive.wait_held(gate, n) : zub.wait_held(gate, n);
    }
    // Opens `gate` and drops what is still held there by later requests.
    void open(F f, const std::string& gate) {
        if (f == F::Drive) {
            drive.open_gate(gate);
            drive.clear_faults();
        } else {
            zub.open_gate(gate);
            zub.clear_faults();
        }
    }
    void put_remote(F f, const std::string& path, std::string data) {
        if (f == F::Drive) drive.put_file("i1", "s1", path, std::move(data));
        else zub.put_object("bkt", path, std::move(data));
    }
};

// The lines the terminal shows that hold `what`.
std::vector<std::string> shown_lines(const std::string& screen, std::string_view what) {
    std::vector<std::string> out;
    for (const auto& d : drawn_runs(screen))
        if (d.text.find(what) != std::string::npos) out.push_back(d.text);
    return out;
}

// Waits until a line the terminal shows holds every one of `parts` (true),
// or two minutes passed without one.
bool wait_for_line(const PtyProcess& p, const std::vector<std::string>& parts, std::string* found) {
    for (int i = 0; i < 2400; ++i) {
        const std::string screen = p.screen();
        for (const auto& d : drawn_runs(screen)) {
            bool all = true;
            for (const auto& part : parts) all = all && d.text.find(part) != std::string::npos;
            if (!all) continue;
            *found = d.text;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A line of a bar that moves and has moved: a rate above nothing and an
// estimate, within the 80 columns.
void expect_rate_and_estimate(const std::string& line) {
    SCOPED_TRACE(line);
    EXPECT_LT(display_columns(line), 80u);
    EXPECT_EQ(line.find("(0 B/s"), std::string::npos);
    EXPECT_EQ(line.find("ETA –"), std::string::npos);
    EXPECT_NE(line.find("/s, ETA "), std::string::npos);
}

// No bar line counts more bytes than its total (a resent body counted twice).
void expect_never_past(const std::string& screen, const std::string& total, std::uint64_t total_bytes) {
    for (const auto& count : shown_counts(screen, total)) {
        SCOPED_TRACE(count);
        const double n = std::stod(count);
        const double unit = count.ends_with("MiB") ? 1048576.0 : count.ends_with("KiB") ? 1024.0 : 1.0;
        EXPECT_LE(n * unit, static_cast<double>(total_bytes) + 0.01 * unit);
    }
}

// A batch bar counts each file as it moves, not only when the file ends: with
// one large file's reply held (its body out, or half of a download's), the
// bar already shows those bytes (or, counted in parts, the part finished
// before) beside the small files done, with a rate and an estimate; and it
// ends at the total, never past it, though a download was fetched twice.
TEST_F(TerminalBarsE2E, BatchBarCountsAFileWhileItMoves) {
    const std::string big(3u << 20, 'B');
    const std::string parted((20u << 20) + (1u << 20), 'P');  // a 20 MiB and a 1 MiB part
    const std::vector<std::string> bytes = {"--progress-granularity", "byte"};
    const std::vector<std::string> parts_in_bytes = {"--checkpoint", "--multipart-concurrency", "1",
                                                     "--progress-granularity", "byte"};
    const std::vector<std::string> parts_in_parts = {"--checkpoint", "--multipart-concurrency", "1",
                                                     "--progress-granularity", "part"};
    struct Road {
        const char* name;
        std::string big;
        bool down;
        std::vector<std::string> flags;
        std::string method, held;  // the request of the large file that is held
        const char* mid;           // the count shown while it is held
        const char* end;           // ... and at the end
        const char* past;          // none: a count past the total in bytes
    };
    const Road roads[] = {
        {"upload, one request", big, false, bytes, "PUT", "big.bin", "3.00 MiB/3.00 MiB (", "3.00 MiB/3.00 MiB (",
         nullptr},
        {"upload, parts", parted, false, parts_in_bytes, "PUT", "partNumber=2", "21.00 MiB/21.00 MiB (",
         "21.00 MiB/21.00 MiB (", nullptr},
        {"upload, counted in parts", parted, false, parts_in_parts, "PUT", "partNumber=2", "4/5 parts (",
         "5/5 parts (", "6/5 parts"},
        {"download", big, true, bytes, "GET", "big.bin", "1.50 MiB/3.00 MiB (", "3.00 MiB/3.00 MiB (", nullptr},
    };
    int n = 0;
    for (F f : {F::Public, F::Internal}) {
        for (const auto& road : roads) {
            SCOPED_TRACE(mirel::test::family_name(f) + " " + road.name);
            const std::string dir = fmt::format("m{}", n++);
            const std::string gate = dir;
            std::vector<std::string> args{"cp", "--recursive"};
            if (road.down) {
                put_remote(f, dir + "/big.bin", road.big);
                for (auto [name, text] : {std::pair{"a", "alpha"}, {"b", "bravo"}, {"c", "charlie"}})
                    put_remote(f, dir + "/" + name, text);
                args.insert(args.end(), {uri(f, dir + "/"), dir + "/"});
            } else {
                write_local(work.path() / dir / "big.bin", road.big);
                for (auto [name, text] : {std::pair{"a", "alpha"}, {"b", "bravo"}, {"c", "charlie"}})
                    write_local(work.path() / dir / name, text);
                args.insert(args.end(), {dir, uri(f, dir + "/")});
            }
            args.insert(args.end(), road.flags.begin(), road.flags.end());
            hold(f, road.method, road.held == "big.bin" ? dir + "/big.bin" : road.held, gate, road.down);
            PtyProcess p(argv(f, args), options(f), 80);
            ASSERT_TRUE(held(f, gate, 1));
            std::string line;
            EXPECT_TRUE(wait_for_line(p, {road.mid, " 3/4"}, &line)) << p.screen();
            expect_rate_and_estimate(line);
            open(f, gate);
            auto r = p.wait();
            SCOPED_TRACE(r.out);
            ASSERT_EQ(r.exit_code, 0);
            const auto last = shown_lines(r.out, " 4/4");
            ASSERT_FALSE(last.empty());
            EXPECT_NE(last.back().find(road.end), std::string::npos);
            if (road.past) EXPECT_EQ(r.out.find(road.past), std::string::npos);
            else expect_never_past(r.out, std::string(road.end).substr(0, std::string(road.end).find('/')),
                                   road.big.size() + 17);
        }
    }
}

// The bar of an object batch names the item that runs, not the last one
// queued for the pool: with one item at a time and its upload held, the
// bar names it beside the count of the two done before it, on every road
// that draws the bar.
TEST_F(TerminalBarsE2E, BatchBarNamesTheItemThatRuns) {
    struct Road {
        const char* name;
        std::vector<std::string> args;  // "S" the source folder, "D" the destination
    };
    const Road roads[] = {
        {"cp", {"cp", "--recursive", "S", "D"}},
        {"mv", {"mv", "--recursive", "S", "D", "--force", "--confirm", "S"}},
        {"sync", {"sync", "S", "D"}},
    };
    int n = 0;
    for (F f : {F::Public, F::Internal}) {
        for (const auto& road : roads) {
            SCOPED_TRACE(mirel::test::family_name(f) + " " + road.name);
            const std::string dir = fmt::format("named{}", n++);
            // Walked in this order; "c" is queued while big.bin runs.
            for (auto [name, text] : {std::pair{"a", "alpha"}, {"b", "bravo"}, {"big.bin", "big"}, {"c", "charlie"}})
                write_local(work.path() / dir / name, text);
            std::vector<std::string> args;
            for (const auto& a : road.args) args.push_back(a == "S" ? dir : a == "D" ? uri(f, dir + "/") : a);
            args.insert(args.end(), {"--batch-concurrency", "1", "--progress"});
            hold(f, "PUT", dir + "/big.bin", dir);
            PtyProcess p(argv(f, args), options(f), 80);
            ASSERT_TRUE(held(f, dir, 1));
            std::string line;
            // At 80 columns the name keeps its tail.
            EXPECT_TRUE(wait_for_line(p, {" 2/4 ", "/big.bin"}, &line)) << p.screen();
            open(f, dir);
            auto r = p.wait();
            ASSERT_EQ(r.exit_code, 0) << r.out;
        }
    }
}

// The single-file bar of a download, in one request or in ranges, shows its
// rate and estimate while the body arrives, in every family; a body fetched
// again after a cut is not counted twice.
TEST_F(TerminalBarsE2E, DownloadBarShowsItsRateWhileTheBodyArrives) {
    const std::string data(1u << 20, 'd');
    int n = 0;
    for (F f : kAll) {
        for (bool ranged : {false, true}) {
            SCOPED_TRACE(mirel::test::family_name(f) + (ranged ? " in ranges" : " in one request"));
            const std::string name = fmt::format("dl{}.bin", n++);
            put_remote(f, name, data);
            hold(f, "GET", name, name, true);
            std::vector<std::string> args{"cp", uri(f, name), name};
            if (ranged) args.insert(args.end(), {"--checkpoint", "--checkpoint-threshold", "64KB"});
            PtyProcess p(argv(f, args), options(f), 80);
            ASSERT_TRUE(held(f, name, 1));
            std::string line;
            EXPECT_TRUE(wait_for_line(p, {"512.00 KiB/1.00 MiB ("}, &line)) << p.screen();
            expect_rate_and_estimate(line);
            open(f, name);
            auto r = p.wait();
            SCOPED_TRACE(r.out);
            ASSERT_EQ(r.exit_code, 0);
            EXPECT_EQ(mirel::test::read_file(work.path() / name), data);
            EXPECT_FALSE(shown_lines(r.out, "1.00 MiB/1.00 MiB (").empty());
            expect_never_past(r.out, "1.00 MiB", data.size());
        }
    }
}

// Ctrl-C while every part of a --checkpoint upload is held, its bytes out
// but none acknowledged: the bar stood at the whole file, and the closing
// line says that the checkpoint was kept with no part finished; the
// checkpoint lists none.
TEST_F(TerminalBarsE2E, CheckpointKeptBeforeAnyPartFinishedSaysSo) {
    for (F f : kAll) {
        SCOPED_TRACE(mirel::test::family_name(f));
        const bool d = f == F::Drive;
        const std::size_t part = d ? 16u << 20 : 20u << 20;
        const std::string name = fmt::format("ck{}.bin", static_cast<int>(f));
        write_local(work.path() / name, std::string(part + (64u << 10), 'k'));
        const std::string gate = name;
        hold(f, "PUT", "partNumber=", gate);
        std::vector<std::string> args{"cp", name, uri(f, name), "--checkpoint", "--multipart-concurrency", "2"};
        if (d) args.insert(args.end(), {"--checkpoint-threshold", "1MB"});
        PtyProcess p(argv(f, args), options(f), 80);
        ASSERT_TRUE(held(f, gate, 2)) << p.screen();
        const std::string total = d ? "16.06 MiB" : "20.06 MiB";
        std::string line;
        EXPECT_TRUE(wait_for_line(p, {total + "/" + total + " ("}, &line)) << p.screen();
        p.type("\x03");  // Ctrl-C, as the key sends it
        auto r = p.wait();
        open(f, gate);
        SCOPED_TRACE(r.out);
        EXPECT_EQ(r.exit_code, 130);
        std::string said;
        for (const auto& l : mirel::test::terminal_lines(r.out))
            if (l.find("warn: interrupted; ") != std::string::npos) said = l.substr(l.find("warn: interrupted; "));
        EXPECT_TRUE(said.ends_with("stopped; its checkpoint was kept, but no part was finished yet: the same command "
                                   "with --checkpoint sends every part again"))
            << said;
        std::size_t records = 0;
        for (const auto& e : fs::recursive_directory_iterator(home.path() / ".zub/checkpoints")) {
            if (e.path().extension() != ".json") continue;
            ++records;
            auto cp = nlohmann::json::parse(mirel::test::read_file(e.path()));
            EXPECT_TRUE(cp["completed_parts"].empty()) << cp.dump();
            fs::remove(e.path());
        }
        EXPECT_EQ(records, 1u);
    }
}

// The spinner of a put from standard input counts what the service has taken:
// with the second part held, it shows the first part's bytes, also once it
// has been drawn again, not those read for the part on its way.
TEST_F(TerminalBarsE2E, PutFromStandardInputCountsWhatWasTaken) {
    const fs::path input = work.path() / "stdin.bin";
    write_local(input, std::string(3 * (64u << 10), 's'));
    for (F f : kAll) {
        SCOPED_TRACE(mirel::test::family_name(f));
        const std::string name = fmt::format("put{}.bin", static_cast<int>(f));
        hold(f, "PUT", "partNumber=2", name);
        std::vector<std::string> args = argv(f, {"put", uri(f, name), "--multipart-threshold", "64KB"});
        args.insert(args.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" < " + quote(input.string())});
        PtyProcess p(args, options(f), 80);
        ASSERT_TRUE(held(f, name, 1));
        // Drawn again by its tick twice since the part was held: the line shows what is now.
        const std::size_t before = shown_lines(p.screen(), " uploaded").size();
        for (int i = 0; i < 2400 && shown_lines(p.screen(), " uploaded").size() < before + 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto drawn = shown_lines(p.screen(), " uploaded");
        ASSERT_GE(drawn.size(), before + 2) << p.screen();
        EXPECT_NE(drawn.back().find(" 64.00 KiB uploaded"), std::string::npos) << drawn.back();
        open(f, name);
        auto r = p.wait();
        SCOPED_TRACE(r.out);
        EXPECT_EQ(r.exit_code, 0);
    }
}

}  // namespace
