#include "core/agent/progress_handles.hpp"

#include <fmt/format.h>

#include "core/support/utf8.hpp"

namespace mirel {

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
        "  {msg} [{bar:30.cyan/blue}] {bytes}/{total_bytes} ({bytes_per_sec}, ETA {eta})", "{wide_bar} {pos}/{len}",
        "", total);
    p.bar_->bar->set_message(progress_item_text(label));
    return p;
}

void FileProgress::set(std::uint64_t done) {
    if (bar_) bar_->bar->resume_at(done);
}

void FileProgress::inc(std::uint64_t n) {
    if (bar_) bar_->bar->inc(n);
}

void FileProgress::finish(bool success) {
    if (!bar_) return;
    // A failed transfer clears its line; its error follows on standard error.
    if (success) {
        if (auto pos = bar_->bar->position(); pos < bar_->total) bar_->bar->inc(bar_->total - pos);
        bar_->bar->finish();
    } else {
        bar_->bar->finish_and_clear();
    }
    bar_.reset();
}

bool FileProgress::drawn() const { return bar_ && bar_->bar->live(); }

std::function<void(std::uint64_t)> FileProgress::counter() const {
    if (!bar_) return {};
    return [bar = bar_](std::uint64_t n) { bar->bar->inc(n); };
}

std::string path_display_name(std::string_view path) {
    std::string_view p = path;
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.remove_suffix(1);
    auto slash = p.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return utf8::lossy(path);
    return utf8::lossy(name);
}

Spinner start_spinner(bool enabled, std::string tpl, std::string prefix) {
    if (!enabled) return nullptr;
    return std::make_unique<ProgressBar>(std::move(tpl), "{spinner} {msg}", std::move(prefix), 0);
}

Spinner start_scanning_spinner(bool enabled, std::string prefix, std::string message) {
    auto s = start_spinner(enabled, "{prefix} {spinner} scanning {msg} ({elapsed})", std::move(prefix));
    if (s) s->set_message(std::move(message));
    return s;
}

Spinner start_item_progress(std::string label, bool enabled) {
    return start_spinner(enabled, "{prefix} {spinner} {pos} item(s) processed ({elapsed})", std::move(label));
}

void finish_item_progress(Spinner s, std::uint64_t count) {
    if (s) s->finish_with_message(fmt::format("{} item(s) processed", count));
}

Spinner start_stdin_upload_spinner(std::string label, bool enabled) {
    return start_spinner(enabled, "{prefix} {spinner} {bytes} uploaded", std::move(label));
}

}  // namespace mirel
