// The progress bar on a real terminal, read back from the screen of a tmux
// pane (not from the byte stream): event lines and the result never share a
// line with the bar, the bar ends on one final line before the result, and
// nothing is drawn after it.
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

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

    // Runs `args` in a fresh 200x80 pane and returns the screen once the
    // command has ended (its exit code is the last line, "EXIT=<n>").
    std::string run_on_screen(const std::vector<std::string>& args) {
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
        auto started = run_process({tmux, "-S", socket, "-f", "/dev/null", "new-session", "-d", "-x", "200", "-y",
                                    "80", "/bin/sh", file.string()});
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
    EXPECT_EQ(events.size(), 3u);
    ASSERT_FALSE(table.empty());
    // One bar line: the finished one, below the event lines and above the table.
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_GT(bar[0], events.back());
    EXPECT_LT(bar[0], table.front());
    EXPECT_NE(lines[bar[0]].find("40.00 MiB/40.00 MiB"), std::string::npos) << lines[bar[0]];
}

}  // namespace
