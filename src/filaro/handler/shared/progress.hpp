#pragma once
// Terminal feedback of the drive commands on standard error, drawn by the
// shared renderer with the drive's switches and texts. Each command decides
// its displays once, before drawing anything; an off display is an empty
// handle that accepts every call and draws nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/agent/global_args.hpp"
#include "core/agent/progress_handles.hpp"
#include "core/agent/switch.hpp"

namespace mirel::filaro {

struct DriveDisplays {
    bool progress = false;   // transfer bars and item spinners
    bool list_echo = false;  // what a listing or a walk goes through
    bool operator==(const DriveDisplays&) const = default;
};

// cp, mv, sync, rm and put: progress from its flag pair over the profile's
// progress_enabled, the echo from its own pair.
DriveDisplays transfer_displays(const GlobalArgs& g, std::optional<bool> profile_progress, Switch progress,
                                Switch list_echo, bool stderr_is_tty);
// find and du: one traversal spinner, decided by the echo pair when either
// of it is given, else by the progress pair; the profile takes no part.
DriveDisplays scan_displays(const GlobalArgs& g, Switch list_echo, Switch progress, bool stderr_is_tty);

// "{prefix} {spinner} traversing {msg}": the command label and the target URI.
// Dropping it clears its line.
Spinner start_traversal_spinner(std::string label, std::string_view target, bool enabled);

// Ends the scanning spinner with "{count} {noun} discovered" in place of the target; the line stays.
void finish_scan_spinner(Spinner spinner, std::uint64_t count, std::string_view noun);

// The items bar of a planned batch, "{msg} [bar] {pos}/{len} ...", with the
// command label as its message; none when off or nothing is planned.
Spinner start_items_bar(bool enabled, std::string label, std::uint64_t total);

// The byte bar of one file that cp moves, named after the file.
FileProgress start_file_bar(bool enabled, std::string_view path, std::uint64_t size);

}  // namespace mirel::filaro
