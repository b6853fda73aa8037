#pragma once
// The displays both families draw with the shared renderer: the byte bar of
// one file transfer and the spinners that count items or uploaded bytes. A
// disabled bar or an absent spinner accepts every call and draws nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/agent/progress.hpp"

namespace mirel {

class FileProgress {
public:
    FileProgress() = default;  // disabled
    static FileProgress start(bool enabled, std::string label, std::uint64_t total);
    // The bytes a resumed transfer had done before this run: shown at once,
    // left out of the rate.
    void set(std::uint64_t done);
    void inc(std::uint64_t n);
    void finish(bool success);
    // A bar is drawn in place at a terminal (not written as plain lines).
    bool drawn() const;
    // Advances this bar by a count (for what reports bytes as they move);
    // empty when the bar is off.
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
