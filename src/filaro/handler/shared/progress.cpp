#include "filaro/handler/shared/progress.hpp"

#include <fmt/format.h>

#include "core/agent/progress.hpp"

namespace mirel::filaro {

DriveDisplays transfer_displays(const GlobalArgs& g, std::optional<bool> profile_progress, Switch progress,
                                Switch list_echo, bool stderr_is_tty) {
    return {should_show_progress(g, profile_progress, progress, stderr_is_tty),
            list_echo_enabled(g, list_echo, stderr_is_tty)};
}

DriveDisplays scan_displays(const GlobalArgs& g, Switch list_echo, Switch progress, bool stderr_is_tty) {
    return {false, progress_enabled_for_mode(g, list_echo, progress, stderr_is_tty)};
}

Spinner start_traversal_spinner(std::string label, std::string_view target, bool enabled) {
    auto s = start_spinner(enabled, "{prefix} {spinner} traversing {msg}", std::move(label));
    if (s) s->set_message(std::string(target));
    return s;
}

void finish_scan_spinner(Spinner spinner, std::uint64_t count, std::string_view noun) {
    if (spinner) spinner->finish_with_message(fmt::format("{} {} discovered", count, noun));
}

Spinner start_items_bar(bool enabled, std::string label, std::uint64_t total) {
    if (!enabled || total == 0) return nullptr;
    auto bar = std::make_unique<ProgressBar>("{msg} [{bar:30.cyan/blue}] {pos}/{len} ({per_sec}, ETA {eta})",
                                             "{wide_bar} {pos}/{len}", "", total, "=> ");
    bar->set_message(std::move(label));
    return bar;
}

FileProgress start_file_bar(bool enabled, std::string_view path, std::uint64_t size) {
    return FileProgress::start(enabled, path_display_name(path), size);
}

}  // namespace mirel::filaro
