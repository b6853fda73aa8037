#pragma once
// Progress of the object-storage commands on standard error: the per-file
// byte bar of one transfer, the plain per-part line, the spinners of the
// discovery, traversal, item-counting and standard-input phases, and the bar
// and summary of a transfer command (`BatchProgress`). A disabled bar or an
// absent spinner accepts every call and draws nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/agent/global_args.hpp"
#include "core/agent/progress.hpp"
#include "core/agent/progress_handles.hpp"
#include "core/support/error.hpp"
#include "zub/handler/listing/listing.hpp"

namespace mirel::zub::transfer {

using mirel::FileProgress;

// "progress operation={} target={} status=done" on standard error. The
// transfers write it per part only while no bar is drawn in place: above a
// live bar it would scroll the screen.
void print_progress_done_line(bool enabled, std::string_view operation, std::string_view target);

using mirel::path_display_name;

// ---- spinners ----
using mirel::Spinner;
using mirel::start_item_progress;
using mirel::finish_item_progress;
using mirel::start_stdin_upload_spinner;

// "{prefix} {spinner} scanning {msg} ({elapsed})" with the source's display name.
high_level::DiscoveryProgress start_discovery_progress(bool enabled, std::string label, std::string_view source);
// The label becomes the source's display name and the message shows the counters.
void set_discovery_message(high_level::DiscoveryProgress& d, std::string_view source);
// Ends the spinner with "{count} {noun} discovered ({} prefixes scanned, {} objects listed)".
void finish_discovery_progress(high_level::DiscoveryProgress& d, std::uint64_t count, std::string_view noun);
void finish_and_clear_progress(high_level::DiscoveryProgress& d);

// "{prefix} {spinner} traversing {msg}" (du, find); ends with "{} item(s) traversed".
Spinner start_traverse_progress(std::string label, bool enabled, std::string_view source);
void finish_traverse_progress(Spinner spinner, std::uint64_t count);

// ---- the bar and summary of a transfer command ----
struct BatchProgress {
    std::string source;
    std::string destination;
    std::optional<std::string> report_path;
    std::optional<std::string> manifest_path;
    std::string label;
    std::uint64_t succeeded = 0;
    std::uint64_t failed = 0;
    std::uint64_t skipped = 0;
    std::uint64_t bytes = 0;
    std::shared_ptr<ProgressBar> bar;  // none when progress is off or nothing is planned
    std::uint64_t total = 0;
    std::uint64_t done = 0;
    bool byte_granularity = false;
};

struct TransferProgressSpec {
    std::string label{};
    std::string source{};
    std::string destination{};
    std::optional<std::string> report_path{};
    std::optional<std::string> manifest_path{};
    std::uint64_t items = 0;
    std::uint64_t units = 0;
    std::uint64_t bytes = 0;
    bool byte_granularity = false;
    bool enabled = false;
    // Where the items' transfers tell their progress as they go (bytes or
    // finished parts); the bar is attached to it.
    std::shared_ptr<BatchBar> batch_bar{};
};
BatchProgress start_transfer_progress(TransferProgressSpec spec);

void progress_item_succeeded(BatchProgress& p, std::uint64_t bytes);
void progress_item_failed(BatchProgress& p);
void progress_item_skipped(BatchProgress& p);
void progress_add_bytes(BatchProgress& p, std::uint64_t bytes);
// "{done}/{total} {item}" with the item escaped and cut to 60 columns.
void set_transfer_progress_message(BatchProgress& p, std::string_view item);

// One finished item of a batch whose transfers draw no bar of their own: a
// success or a skip charges what the item planned (its parts, or its bytes)
// so the bar ends full, less what its transfer has `shown` on the way; a
// failure counts one part and no further bytes.
enum class ItemEnd { Succeeded, Skipped, Failed };
void progress_item_finished(BatchProgress& p, ItemEnd end, std::uint64_t size, std::uint64_t units,
                            std::uint64_t shown = 0);

// The summary data the bar ends with (members in name order).
nlohmann::json batch_progress_summary(const BatchProgress& p);

// "0 B", "512 B", "1.50 KiB", ... up to YiB.
std::string total_bytes_human(std::uint64_t bytes);

// What one file adds to a bar counted in parts: its size in byte
// granularity; else its multipart part count (over 5 GiB: 50 MiB parts below
// 10 GiB, 100 MiB from there; checkpointed files from the threshold: 20 MiB
// parts); else 1.
std::uint64_t progress_units_for_file(std::uint64_t size, bool byte_granularity, bool checkpoint,
                                      std::uint64_t checkpoint_threshold);

}  // namespace mirel::zub::transfer
