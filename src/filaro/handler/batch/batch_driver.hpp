#pragma once
// The drive batch machinery shared by cp -r, mv, rm and sync: item keys and
// the batch checkpoint, the tree listing, the per-item task and its booking,
// and the policy the drive hands the batch core (core/batch/driver.hpp) for a
// planned run (the whole list known first) or a streamed one (items run while
// a producer thread still walks).
// The names that turn a listed path into a key are in remote_names.hpp.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/progress.hpp"
#include "core/batch/driver.hpp"
#include "core/net/throttle.hpp"
#include "core/net/unreachable.hpp"
#include "core/support/destination_claims.hpp"
#include "core/support/error.hpp"
#include "core/support/local_files.hpp"
#include "filaro/domain/client.hpp"
#include "filaro/domain/records.hpp"
#include "filaro/handler/listing/remote_names.hpp"
#include "filaro/handler/shared/target.hpp"
#include "filaro/handler/transfer/batch_report.hpp"
#include "filaro/handler/transfer/item_download.hpp"
#include "filaro/handler/transfer/item_upload.hpp"
#include "filaro/handler/transfer/transfer_options.hpp"

namespace mirel::filaro {

// ---- item keys ----

// "upload|source|destination".
std::string batch_item_key(std::string_view operation, std::string_view source, std::string_view destination);

// ---- batch checkpoint ----

Result<std::set<std::string>> load_batch_completed(const std::optional<std::filesystem::path>& path);

// The text of the checkpoint file, {"completed": [keys]} indented by two
// spaces, kept between writes: each write adds only the keys that succeeded
// since the last (the loaded ones first, then each in the order it was
// booked), so rewriting the whole record after every round of items costs
// what writing it costs, not what serialising it again would.
class BatchRecordText {
public:
    explicit BatchRecordText(const std::set<std::string>& loaded);
    void add(std::string_view key);
    // The whole file.
    std::string document() const;

private:
    std::string entries_;
};
// Written whole through the atomic writer (0600, parent 0700); `sync` false
// renames it into place without waiting for the disk.
Result<void> save_batch_checkpoint(const std::filesystem::path& path, const BatchRecordText& record, bool sync);

// ---- the tree of a drive folder ----

// Every file and folder below the root prefix, level by level with at most
// `list_limit` folders listed at once. Folders are handed without their
// trailing '/'; only folders strictly below the folder being listed are
// entered, so a hostile listing cannot send the walk up or in circles. Files
// are handed as listed (the caller checks that they lie under the root); a
// folder marker ("a/" or type folder) is handed as a folder, never a file.
// Ctrl-C ends the walk with an error: a partial tree is never acted on.
Result<void> walk_drive_tree(const FilaroClient& c, std::string_view instance, std::string_view space,
                             std::string_view root_prefix, std::size_t list_limit,
                             const std::function<void(FileInfo&&)>& on_file,
                             const std::function<void(std::string&&)>& on_folder);

// A drive folder a batch that can delete takes as its source. One that does
// not exist is no empty folder: nothing may be planned or deleted from it,
// so it ends the command with a not-found error naming `shown`. A space that
// does not exist fails its listing; a folder exists when anything lies below
// it or the service knows it as a folder (an empty one).
Result<void> require_drive_source_folder(const FilaroClient& c, const FilaroTarget& source, std::string_view shown);

// ---- items ----

enum class ItemKind : std::uint8_t { Upload, Download, RemoteCopy };
std::string_view item_operation(ItemKind k);

struct BatchItem {
    ItemKind kind = ItemKind::Upload;
    std::string source;       // as the row shows it
    std::string destination;  // as the row shows it
    std::string key;          // relative key under the walk's root
    std::uint64_t size = 0;
    std::filesystem::path local;  // the upload's source or the download's destination
    DriveFileRef remote;          // the download's or remote copy's source, as listed
    DriveUploadTarget target;     // the upload's or remote copy's destination
    std::int64_t source_updated_ms = 0;
    std::optional<CliError> refused;  // a name that must not be used: a failed row, nothing sent
    bool link = false;                // a local symbolic link: a skipped row, never read
    bool unchanged = false;           // a sync found the destination up to date: a skipped row
};

enum class ItemStatus : std::uint8_t { Done, Skipped, Failed };
struct BatchOutcome {
    BatchItem item;
    ItemStatus status = ItemStatus::Done;
    std::optional<CliError> error;
};

// What every item of one run shares.
struct BatchContext {
    const FilaroClient& client;
    TransferOptions options;
    FilaroBatchReport& report;
    bool file_checkpoints = false;  // multipart uploads keep their own checkpoint
    std::optional<std::string> checkpoint_dir;
    // The command's --bandwidth-limit as typed. Only an item that goes up in
    // parts or down in ranges reads it, into a limiter of its own that its
    // parts or ranges share; a one-request item runs at full speed.
    std::optional<std::string> bandwidth_limit;
    std::optional<std::filesystem::path> batch_checkpoint;
    std::set<std::string> completed;
    std::size_t unsaved = 0;  // succeeded keys not yet in the checkpoint file
    std::set<std::filesystem::path> swept;  // download folders cleared of a killed run's temporaries
    // Told of every booked item, for a follow-up (a move) that needs them.
    std::function<void(BatchItem&&, ItemStatus)> on_booked;
    ProgressBar* items_shown = nullptr;  // advanced once per booked row
    support::DestinationClaims claims{};  // the destinations of the admitted items
    // Trips once the service cannot be reached: the items not yet started
    // then fail unsent.
    std::shared_ptr<net::UnreachableLatch> reach = std::make_shared<net::UnreachableLatch>();
    // Publishes the run's whole-file downloads a group at a time (made by
    // the driver when none was given).
    std::shared_ptr<support::GroupCommit> group{};
    // The checkpoint file's text, made from `completed` when the first key
    // is added to it.
    std::optional<BatchRecordText> record{};
    bool record_unsynced = false;  // written during the run, not yet synced
};

// The manifest row of a planned item.
FilaroManifestRow manifest_row(const BatchItem& item);
// One admitted item on a worker thread: the overwrite check, then the
// transfer. A whole-file download goes to the run's group and its outcome
// through `later` once the group published it (nothing returned); the worker
// takes its next item meanwhile.
std::optional<BatchOutcome> start_batch_item(const BatchContext& ctx, BatchItem item,
                                             const batch::HandOn<BatchOutcome>& later);
// Whether the item runs: a refused name (failed), a link, an unchanged file
// or a key the checkpoint holds (skipped) is booked at once and goes no
// further. An item claims its destination here (a download its local file,
// an upload or a remote copy its drive name), on the driver's thread, even
// when it is then skipped: a later item of the run that lands on the same
// destination is refused, whichever worker would have finished first.
bool admit_batch_item(BatchContext& ctx, BatchItem& item);
// Books one finished item on the driver's thread; a succeeded key goes into
// the checkpoint, which is written after every round of bookings before any
// more items start (flush_batch_checkpoint), so a killed run sends again
// only what was in flight; its write error ends the run.
Result<void> record_batch_item_result(BatchContext& ctx, BatchOutcome&& outcome);

// Deletes a drive folder; one already gone counts as deleted (a folder that
// only its files made exists no more once they went).
Result<void> delete_drive_folder(const FilaroClient& c, std::string_view instance, std::string_view space,
                                 std::string_view path);

// Writes the record when keys succeeded since it was last written. During
// the run it is renamed into place unsynced: a killed process loses nothing
// the kernel has. At the run's end (`at_end`) it is made durable.
Result<void> flush_batch_checkpoint(BatchContext& ctx, bool at_end = false);

// ---- the two drivers ----

// What the drive hands the batch core: its admission, its transfer, its
// booking and its rows of items never started. Both end with one line on
// standard error when the service could not be reached.
Result<void> run_planned_batch(BatchContext& ctx, std::vector<BatchItem> items);
// The producer runs on a thread of its own and hands items over a bounded
// channel (`push` is false once the run stopped taking them); its error ends
// the run after the items in flight are booked.
using ItemProducer = batch::Producer<BatchItem>;
Result<void> run_streamed_batch(BatchContext& ctx, const ItemProducer& produce);

}  // namespace mirel::filaro
