/*
 * Feeds transfer progress to up to two displays: the bar of one file and, through an ItemShare,
 * the bar of its batch. FileProgress keeps both behind a shared Bar, so copies of the handle and
 * the counters it gave out advance the same state. A share holds the batch bar weakly and keeps
 * its own tally beside it. The spinner helpers return null when disabled, and callers must allow
 * for that.
 */
#include "core/agent/progress_handles.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/support/utf8.hpp"

namespace mirel {

void ItemShare::show(std::uint64_t n, bool done_before) {
    if (n == 0) return;
    // Counted before the bar is looked up, so shown() grows even when no bar is attached or it is
    // already gone.
    shown_ += n;
    auto bar = bar_.lock();
    if (!bar) return;
    if (done_before) bar->inc_done_before(n);
    else bar->inc(n);
}

void ItemShare::moved(std::uint64_t bytes) {
    if (bytes_) show(bytes, false);
}

void ItemShare::part_finished() {
    if (!bytes_) show(1, false);
}

void ItemShare::done_before(std::uint64_t bytes, std::uint64_t parts) { show(bytes_ ? bytes : parts, true); }

void BatchBar::attach(std::weak_ptr<ProgressBar> bar) {
    std::lock_guard l(mu_);
    bar_ = std::move(bar);
}

bool BatchBar::attached() const {
    std::lock_guard l(mu_);
    return !bar_.expired();
}

std::shared_ptr<ItemShare> BatchBar::item() const {
    std::lock_guard l(mu_);
    // The share copies the weak pointer as it stands now: one made before attach() never gets the
    // bar.
    return std::make_shared<ItemShare>(bar_, bytes_);
}

// One byte bar on the shared renderer (none when off) and the item's share
// of its batch's bar (none outside a batch); a bar dropped without finish (a
// failed transfer) clears its line.
struct FileProgress::Bar {
    std::uint64_t total = 0;
    std::unique_ptr<ProgressBar> bar;
    std::shared_ptr<ItemShare> share;
    std::uint64_t resumed = 0, resumed_parts = 0;  // what set() has given the share

    void inc(std::uint64_t n) const {
        if (bar) bar->inc(n);
        if (share) share->moved(n);
    }
};

FileProgress FileProgress::start(bool enabled, std::string label, std::uint64_t total,
                                 std::shared_ptr<ItemShare> share) {
    FileProgress p;
    // With drawing off but a share given, a Bar is still made, so the batch keeps advancing.
    if (!enabled && !share) return p;
    p.bar_ = std::make_shared<Bar>();
    p.bar_->total = total;
    p.bar_->share = std::move(share);
    if (!enabled) return p;
    p.bar_->bar = std::make_unique<ProgressBar>(
        "  {msg} [{bar:30.cyan/blue}] {bytes}/{total_bytes} ({bytes_per_sec}, ETA {eta})", "{wide_bar} {pos}/{len}",
        "", total);
    p.bar_->bar->set_message(progress_item_text(label));
    return p;
}

void FileProgress::set(std::uint64_t done, std::uint64_t parts_done) {
    if (!bar_) return;
    if (bar_->bar) bar_->bar->resume_at(done);
    if (auto& b = *bar_; b.share) {
        // The call gives totals but the share takes increments, so only the excess over earlier
        // calls is passed on: set(100), set(150), set(120) add 100, 50 and 0. The min() keeps the
        // unsigned subtraction from wrapping.
        b.share->done_before(done - std::min(done, b.resumed), parts_done - std::min(parts_done, b.resumed_parts));
        b.resumed = std::max(done, b.resumed);
        b.resumed_parts = std::max(parts_done, b.resumed_parts);
    }
}

void FileProgress::inc(std::uint64_t n) {
    if (bar_) bar_->inc(n);
}

void FileProgress::part_finished() {
    if (bar_ && bar_->share) bar_->share->part_finished();
}

void FileProgress::finish(bool success) {
    if (!bar_) return;
    // A failed transfer clears its line; its error follows on standard error.
    // The share is left as it is: the item's booking settles it.
    if (auto& bar = bar_->bar; bar && success) {
        // Tops up the file's own bar, bypassing the share: at 90 of 100 it adds 10 here and
        // nothing to the batch.
        if (auto pos = bar->position(); pos < bar_->total) bar->inc(bar_->total - pos);
        bar->finish();
    } else if (bar) {
        bar->finish_and_clear();
    }
    bar_.reset();
}

bool FileProgress::drawn() const { return bar_ && bar_->bar && bar_->bar->live(); }

std::function<void(std::uint64_t)> FileProgress::counter() const {
    if (!bar_) return {};
    // Holds the Bar itself, not this handle, so the counter stays usable after finish() or the
    // handle's end.
    return [bar = bar_](std::uint64_t n) { bar->inc(n); };
}

std::string path_display_name(std::string_view path) {
    std::string_view p = path;
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.remove_suffix(1);
    auto slash = p.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
    // No usable last component, so the whole path is shown: "/" leaves an empty name and "a/.."
    // leaves "..", while "a/b/" gives "b".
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
