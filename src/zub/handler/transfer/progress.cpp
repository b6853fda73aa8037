#include "zub/handler/transfer/progress.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "core/agent/progress.hpp"
#include "core/support/utf8.hpp"
#include "zub/handler/high_level/support.hpp"

namespace mirel::zub::transfer {

// One byte bar on the shared renderer; a bar dropped without finish (a failed
// transfer) clears its line.
struct FileProgress::Bar {
    std::uint64_t total = 0;
    std::unique_ptr<ProgressBar> bar;
};

FileProgress FileProgress::start(bool enabled, std::string label, std::uint64_t total) {
    FileProgress p;
    if (!enabled) return p;
    p.bar_ = std::make_shared<Bar>();
    p.bar_->total = total;
    p.bar_->bar = std::make_unique<ProgressBar>(
        "  {prefix} [{bar:30}] {bytes}/{total_bytes} ({bytes_per_sec}, ETA {eta}) {msg}",
        "  {prefix} {bytes}/{total_bytes} {msg}", progress_item_text(label), total);
    return p;
}

void FileProgress::set(std::uint64_t done) {
    if (!bar_) return;
    if (auto pos = bar_->bar->position(); done > pos) bar_->bar->inc(done - pos);
}

void FileProgress::inc(std::uint64_t n) {
    if (bar_) bar_->bar->inc(n);
}

void FileProgress::finish(bool success) {
    if (!bar_) return;
    if (success) set(bar_->total);
    bar_->bar->finish_with_message(success ? "" : "failed");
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


}  // namespace mirel::zub::transfer
