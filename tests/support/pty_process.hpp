#pragma once
// A program run at a terminal, as a person runs it: standard input, output
// and error on one new pseudo-terminal (200 columns unless told), read while
// it runs.

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/test_support.hpp"

namespace mirel::test {

class PtyProcess {
public:
    // Starts argv (argv[0] is the path) with the overrides and working
    // directory of `opts`; its stdin_data, timeout and on_start are not used.
    PtyProcess(const std::vector<std::string>& argv, const ProcessOptions& opts, unsigned short columns = 200);
    ~PtyProcess();
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    // What the terminal received so far (both streams, as written, with the
    // terminal's CR LF line ends).
    std::string screen() const;
    // Waits for the program to end; `out` holds everything the terminal got.
    ProcessResult wait();
    // Types `text` at the terminal, as keys pressed.
    void type(std::string_view text);
    // Resizes the terminal as a person resizing the window does.
    void resize(unsigned short columns);
    // Waits until the terminal has received `text` (true), or the program
    // closed the terminal or 60 s passed without it (false).
    bool wait_for(std::string_view text);
    int pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    mutable std::mutex mu_;
    std::condition_variable grew_;
    bool closed_ = false;
    std::string seen_;
    std::thread reader_;
    bool waited_ = false;
    ProcessResult result_;
};

// Runs to the end at a terminal.
ProcessResult run_in_pty(const std::vector<std::string>& argv, const ProcessOptions& opts,
                         unsigned short columns = 200);

// The lines of terminal output as text: CR LF and the lone CR of a redrawn
// line end a line, control sequences are left out, empty lines dropped.
std::vector<std::string> terminal_lines(const std::string& screen);

}  // namespace mirel::test
