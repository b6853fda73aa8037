#include "zub/handler/transfer/progress.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>

#include <fmt/format.h>

#include "core/support/utf8.hpp"
#include "zub/handler/high_level/support.hpp"

namespace mirel::zub::transfer {

struct FileProgress::Bar {
    std::string label;
    std::uint64_t total = 0;
    std::atomic<std::uint64_t> done{0};
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::mutex mu;
    std::condition_variable cv;
    bool stop = false;
    std::thread ticker;

    // A bar dropped without finish (a failed transfer) stops drawing.
    ~Bar() {
        {
            std::lock_guard l(mu);
            stop = true;
        }
        cv.notify_all();
        if (ticker.joinable()) {
            ticker.join();
            std::fputs("\n", stderr);
        }
    }

    void draw() {
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::uint64_t d = done.load();
        double rate = secs > 0 ? static_cast<double>(d) / secs : 0;
        std::size_t filled = total ? static_cast<std::size_t>(30.0 * static_cast<double>(d) / static_cast<double>(total)) : 30;
        if (filled > 30) filled = 30;
        std::string bar(filled, '=');
        if (filled < 30) bar += '>' + std::string(29 - filled, '-');
        std::uint64_t eta = rate > 0 && total > d ? static_cast<std::uint64_t>(static_cast<double>(total - d) / rate) : 0;
        std::string line = fmt::format("\r  {} [{}] {}/{} ({}/s, ETA {}s)", label, bar, high_level::human_size(d),
                                       high_level::human_size(total),
                                       high_level::human_size(static_cast<std::uint64_t>(rate)), eta);
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
};

FileProgress FileProgress::start(bool enabled, std::string label, std::uint64_t total) {
    FileProgress p;
    if (!enabled) return p;
    p.bar_ = std::make_shared<Bar>();
    p.bar_->label = utf8::escape_controls(label);
    p.bar_->total = total;
    Bar* b = p.bar_.get();
    b->ticker = std::thread([b] {
        std::unique_lock l(b->mu);
        while (!b->stop) {
            b->draw();
            b->cv.wait_for(l, std::chrono::milliseconds(120));
        }
    });
    return p;
}

void FileProgress::set(std::uint64_t done) {
    if (bar_) bar_->done = done;
}

void FileProgress::inc(std::uint64_t n) {
    if (bar_) bar_->done += n;
}

void FileProgress::finish(bool success) {
    if (!bar_) return;
    {
        std::lock_guard l(bar_->mu);
        bar_->stop = true;
    }
    bar_->cv.notify_all();
    if (bar_->ticker.joinable()) bar_->ticker.join();
    if (success) bar_->done = bar_->total;
    bar_->draw();
    std::fputs(success ? "\n" : " failed\n", stderr);
    bar_.reset();
}

void print_progress_done_line(bool enabled, std::string_view operation, std::string_view target) {
    if (!enabled) return;
    std::string line = fmt::format("progress operation={} target={} status=done\n", operation,
                                   utf8::escape_controls(target));
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string path_display_name(std::string_view path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
    auto slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool should_show_progress(bool quiet, std::optional<bool> setting, bool progress, bool no_progress) {
    if (progress) return !no_progress && !quiet;
    if (no_progress || quiet) return false;
    return setting.value_or(true) && ::isatty(STDERR_FILENO) == 1;
}

}  // namespace mirel::zub::transfer
