#include "support/interrupt_support.hpp"

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace mirel::test {

namespace {

// The program turns SIGINT into a stop on a watcher thread that waits in a
// read of its self-pipe: the handler writes a byte, the watcher wakes,
// requests the stop and waits in that read again. Each thread's voluntary
// switch count rises when it blocks, so a thread back in a pipe read with
// a higher count than before the signal has requested the stop.
// The task directories of `pid` with the wait channel each names.
std::vector<std::pair<std::filesystem::path, std::string>> wait_channels(int pid) {
    std::vector<std::pair<std::filesystem::path, std::string>> out;
    std::error_code ec;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& t : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream wchan(t.path() / "wchan");
        std::string w;
        std::getline(wchan, w);
        out.emplace_back(t.path(), std::move(w));
    }
    return out;
}

std::map<std::string, long> pipe_readers(int pid) {
    std::map<std::string, long> out;
    for (const auto& [task, w] : wait_channels(pid)) {
        if (w.find("pipe_read") == std::string::npos) continue;
        std::ifstream status(task / "status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:")) out[task.filename()] = std::stol(line.substr(24));
    }
    return out;
}

// Whether `pid` still has its own handler for `sig` (the program's resets
// itself once it ran).
bool catches(int pid, int sig) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("SigCgt:")) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
    return false;
}

// Whether `pid` has ended: gone, or a zombie its parent (perhaps the caller
// itself) has not reaped yet.
bool ended(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return true;
    const auto close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close, 3, ") Z") == 0;
}

bool stop_requested_since(int pid, const std::map<std::string, long>& before) {
    auto now = pipe_readers(pid);
    for (const auto& [tid, n] : now) {
        auto was = before.find(tid);
        if (was == before.end() || n > was->second) return true;
    }
    // A kernel that names no wait channels leaves only the handler to watch.
    if (before.empty() && now.empty() && !catches(pid, SIGINT)) return true;
    return ended(pid);
}

// Whether any thread of `pid` shows a named wait channel.
bool wait_channels_named(int pid) {
    for (const auto& [task, w] : wait_channels(pid))
        if (!w.empty() && w != "0") return true;
    return false;
}

}  // namespace

bool process_ended(int pid) { return ended(pid); }

bool wait_for_wait_channel(int pid, std::string_view channel, std::stop_token st) {
    for (;;) {
        for (const auto& [task, w] : wait_channels(pid))
            if (w.find(channel) != std::string::npos) return true;
        if (st.stop_requested() || ended(pid)) return false;
        std::this_thread::yield();
    }
}

void interrupt_and_wait_for_stop(int pid, std::stop_token st) {
    // The watcher must already wait in its read: one that got there only
    // after the signal would look like one that had taken it.
    auto before = pipe_readers(pid);
    while (before.empty() && !st.stop_requested() && wait_channels_named(pid) && !ended(pid)) {
        std::this_thread::yield();
        before = pipe_readers(pid);
    }
    ::kill(pid, SIGINT);
    while (!st.stop_requested() && !stop_requested_since(pid, before)) std::this_thread::yield();
}

}  // namespace mirel::test
