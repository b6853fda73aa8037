#pragma once
// The displays both families draw with the shared renderer: the byte bar of
// one file transfer and the spinners that count items or uploaded bytes. A
// disabled bar or an absent spinner accepts every call and draws nothing.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/agent/progress.hpp"

namespace mirel {

// One item's share of its batch's bar: the item's transfer advances the
// bar as it goes (by its bytes as they move when the bar counts bytes, by
// each finished part when it counts parts), and what it showed is kept, so
// that the item's end charges the bar only the rest. Once the bar is gone
// nothing is shown.
class ItemShare {
public:
    ItemShare(std::weak_ptr<ProgressBar> bar, bool counts_bytes) : bar_(std::move(bar)), bytes_(counts_bytes) {}
    void moved(std::uint64_t bytes);
    void part_finished();
    // What a resumed transfer had done before this run: shown, no part of the rate.
    void done_before(std::uint64_t bytes, std::uint64_t parts);
    // In the bar's unit.
    std::uint64_t shown() const { return shown_.load(); }

private:
    void show(std::uint64_t n, bool done_before);
    std::weak_ptr<ProgressBar> bar_;
    const bool bytes_;
    std::atomic<std::uint64_t> shown_{0};
};

// The bar of a batch as its items see it: the items' settings are made
// before the bar starts, so they hold this, and the bar is attached once it
// exists.
class BatchBar {
public:
    explicit BatchBar(bool counts_bytes) : bytes_(counts_bytes) {}
    void attach(std::weak_ptr<ProgressBar> bar);
    bool attached() const;
    // A share for one item; it shows nothing while no bar is attached.
    std::shared_ptr<ItemShare> item() const;

private:
    const bool bytes_;
    mutable std::mutex mu_;
    std::weak_ptr<ProgressBar> bar_;
};

class FileProgress {
public:
    FileProgress() = default;  // disabled
    // `share`: the item's share of its batch's bar, told the same progress
    // whether or not this bar is drawn.
    static FileProgress start(bool enabled, std::string label, std::uint64_t total,
                              std::shared_ptr<ItemShare> share = {});
    // The bytes (and parts) a resumed transfer had done before this run:
    // shown at once, left out of the rate.
    void set(std::uint64_t done, std::uint64_t parts_done = 0);
    void inc(std::uint64_t n);
    // One part of the transfer was acknowledged (its bytes came through inc).
    void part_finished();
    void finish(bool success);
    // A bar is drawn in place at a terminal (not written as plain lines).
    bool drawn() const;
    // Advances this bar by a count (for what reports bytes as they move);
    // empty when the bar is off and feeds no share.
    std::function<void(std::uint64_t)> counter() const;

private:
    struct Bar;
    std::shared_ptr<Bar> bar_;
};

// The last component of a path or key, for bar labels.
std::string path_display_name(std::string_view path);

using Spinner = std::unique_ptr<ProgressBar>;

// A spinner of `tpl` with `prefix`, or none when disabled.
Spinner start_spinner(bool enabled, std::string tpl, std::string prefix);
// "{prefix} {spinner} scanning {msg} ({elapsed})" while a source is listed,
// with `message` (what is listed) as its message.
Spinner start_scanning_spinner(bool enabled, std::string prefix, std::string message);
// "{prefix} {spinner} {pos} item(s) processed ({elapsed})"; ends with "{} item(s) processed".
Spinner start_item_progress(std::string label, bool enabled);
void finish_item_progress(Spinner spinner, std::uint64_t count);
// "{prefix} {spinner} {bytes} uploaded"; the caller advances and ends it.
Spinner start_stdin_upload_spinner(std::string label, bool enabled);

}  // namespace mirel
