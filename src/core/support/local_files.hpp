#pragma once
// Local files of the transfers: never written in place. New content goes to
// a sibling created exclusively (no symbolic link followed, random suffix),
// is checked, synced, and only then renamed over the destination.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <filesystem>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <string_view>

#include "core/support/error.hpp"

namespace mirel::support {

// A folder of a batch's destination held open: the batch's files are made,
// renamed and removed in it through its descriptor, so a link put in place
// of its name, or of a folder above it, after it was opened leads none of
// them elsewhere.
class OpenFolder {
public:
    // Takes `fd` (a folder opened for reading).
    OpenFolder(int fd, std::string name, std::string real);
    ~OpenFolder();
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    int fd() const { return fd_; }
    // As the destinations spell it ("." for none).
    const std::string& name() const { return name_; }
    // Absolute, without links, as it was opened.
    const std::string& real() const { return real_; }
    // Whether its name still leads to it.
    bool still_named() const;
    // The file system it is on.
    dev_t device() const { return dev_; }

private:
    int fd_;
    std::string name_, real_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

// A local file is replaced by renaming a new one over it, and a rename puts
// a regular file in place of whatever held the name: a device, a pipe or a
// socket found there is refused with the conflict "local destination '{}'
// exists and is not a regular file", and the node stays as it was. A folder
// is left to the caller (a download into it, or the rename's own error), and
// a link is replaced itself, never what it leads to.
Result<void> refuse_special_destination(const std::filesystem::path& destination);

// An exclusively created sibling; deleted on destruction unless committed.
class TempSibling {
public:
    static Result<TempSibling> create(const std::filesystem::path& destination, std::string_view tag);
    // The same in a folder held open, which must be the destination's.
    static Result<TempSibling> create_in(std::shared_ptr<const OpenFolder> folder,
                                         const std::filesystem::path& destination, std::string_view tag);
    TempSibling(TempSibling&& o) noexcept;
    TempSibling& operator=(TempSibling&&) = delete;
    TempSibling(const TempSibling&) = delete;
    ~TempSibling();
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }
    // The folder it was made in through a descriptor, if it was.
    const std::shared_ptr<const OpenFolder>& folder() const { return folder_; }
    // Empties the file for a new attempt.
    Result<void> reset();
    // fsync, close and rename over `destination`, then sync its folder.
    Result<void> commit(const std::filesystem::path& destination);
    // Close and rename, for a file whose bytes are already durable; never
    // over a device, a pipe or a socket (refuse_special_destination).
    Result<void> rename_to(const std::filesystem::path& destination);
    // As rename_to, for a file rewritten often and not synced: the two names
    // are exchanged and the old file, now under the temporary's name, is
    // removed, so the name always holds a whole file and nothing is written
    // out on the way (a rename over a file makes some file systems write the
    // new one at once). A plain rename where nothing is there yet or the
    // file system cannot exchange.
    Result<void> swap_into(const std::filesystem::path& destination);

private:
    TempSibling(std::filesystem::path p, int fd, std::shared_ptr<const OpenFolder> folder = nullptr)
        : path_(std::move(p)), fd_(fd), folder_(std::move(folder)) {}
    std::filesystem::path path_;
    int fd_ = -1;
    bool done_ = false;
    std::shared_ptr<const OpenFolder> folder_;
};

// Publishes the finished temporaries of a batch a group at a time, on
// threads of its own, so the worker that fetched a file goes on at once; a
// small file may be handed over as its bytes, which the group writes into a
// temporary itself (one thread making the files of a folder one after
// another, where many would queue on the folder's lock). A group is
// whatever was handed over while the previous one was published: its
// files are synced together (their flushes coalesce; a large group syncs
// its file system once, leaving the writing out to the kernel), renamed, then
// each folder they went into is synced once (and the folders above it that
// this run made, up to one that was there before), and only then is each
// file's `done` called. A crash leaves temporaries behind (a later run's
// sweep removes them), never a torn file under a real name; a file whose
// sync or rename failed is not renamed and gets that error, and a folder
// that could not be synced fails the files of the group that went into it.
//
// The batch's folders are made, opened and checked by the group, once
// each, and its files made and renamed through them (see OpenFolder): a
// folder that leads out of the batch's root, or a link put in place of one
// during the run, never gets a file.
class GroupCommit {
public:
    struct Settings {
        // Files synced at once. Syncs of many files at once coalesce on the
        // disk; beyond 8 the gain is gone and each group wakes more threads.
        std::size_t sync_threads = 8;
        std::size_t max_pending = 256;  // handed over and not yet published (each holds a descriptor)
        std::size_t max_held_bytes = 16u << 20;  // bytes handed over and not yet written
        // The batch's local destination: a folder is opened only where it
        // leads below it. None: wherever it leads.
        std::optional<std::filesystem::path> root;
        std::string tag = "zub-partial";  // the temporaries' names hold ".<tag>-"
        // How a file's data and a folder's entries are made durable; none:
        // fdatasync and fsync (tests count and fail them).
        std::function<Result<void>(int fd, const std::filesystem::path& name)> sync_file;
        std::function<Result<void>(int fd, const std::filesystem::path& name)> sync_folder;
        // Makes every file of the file system of `fd` durable at once, for
        // at least `together_from` files of a group on one file system;
        // where it fails, each file is synced on its own, so the error lands
        // on the file it belongs to. None: syncfs on a local file system
        // that syncs every file with it (see syncs_whole_file_system),
        // unless `sync_file` was given.
        std::function<Result<void>(int fd, const std::filesystem::path& name)> sync_together;
        std::size_t together_from = 16;
    };
    using Done = std::function<void(Result<void>)>;

    GroupCommit();
    explicit GroupCommit(Settings settings);
    // Publishes whatever was handed over, then ends its threads.
    ~GroupCommit();
    GroupCommit(const GroupCommit&) = delete;
    GroupCommit& operator=(const GroupCommit&) = delete;

    // Hands a written and checked temporary of this group's (see
    // create_temporary) over for `destination`; waits while `max_pending`
    // files are still to be published. `done` runs on a publishing thread.
    void submit(TempSibling&& tmp, std::filesystem::path destination, Done done);
    // Hands over a small file's checked bytes for `destination`: the group
    // makes its temporary and writes them. Waits while `max_held_bytes` are
    // still to be written.
    void submit_content(std::string content, std::filesystem::path destination, Done done);
    // Hands over and waits until the file is published.
    Result<void> commit(TempSibling& tmp, const std::filesystem::path& destination);
    // The folder of `destination`, held open. The first time in the batch
    // it is made where missing (no link followed on the way), checked to
    // lie below the root, and cleared of the temporaries of killed runs.
    Result<std::shared_ptr<const OpenFolder>> folder_for(const std::filesystem::path& destination);
    // A new temporary for `destination`, in its folder held open. Creations
    // in one folder are made one at a time here, as the file system would
    // make them anyway: a waiting thread sleeps instead of spinning on the
    // folder's lock while the file system looks for a free inode (slow right
    // after many files were deleted). The group's renames into the folder
    // take the same turn.
    Result<TempSibling> create_temporary(const std::filesystem::path& destination);

private:
    struct Job;
    void publish_loop();
    void helper_loop();
    // Runs fn(0..n-1) on this thread and up to n-1 helpers; returns when all ran.
    void run_spread(std::size_t n, const std::function<void(std::size_t)>& fn);
    void publish(std::vector<Job>& group);
    // Writes the bytes handed over into temporaries of their own.
    void write_held(std::vector<Job>& group);
    // Syncs the data of the group's files that are still on their way.
    void sync_files(std::vector<Job>& group);
    void enqueue(Job job, std::size_t held);
    // The folders (real paths) a group's files went into, and those above
    // them that this run made and whose entry is not synced yet (each such
    // pair in `made`), in order.
    std::vector<std::string> folders_to_sync(const std::vector<std::string>& touched,
                                             std::vector<std::pair<std::string, std::string>>& made);
    // Makes the missing folders of `name` and opens it, walking its real
    // path from the top with no link followed.
    Result<std::shared_ptr<const OpenFolder>> open_folder(const std::string& name);

    Settings settings_;
    std::mutex mu_;
    std::condition_variable work_cv_, room_cv_;
    std::vector<Job> queue_;
    std::size_t pending_ = 0;
    std::size_t held_bytes_ = 0;
    bool publishing_ = false;
    bool closing_ = false;
    std::thread publisher_;

    // The helpers of run_spread.
    std::mutex spread_mu_;
    std::condition_variable spread_cv_, spread_done_cv_;
    const std::function<void(std::size_t)>* spread_fn_ = nullptr;
    std::size_t spread_n_ = 0, spread_tickets_ = 0, spread_busy_ = 0;
    std::atomic<std::size_t> spread_next_{0};
    bool spread_closing_ = false;
    std::vector<std::thread> helpers_;

    std::mutex folders_mu_;
    // Folders by their real paths.
    std::set<std::string> created_;       // made by this run
    std::set<std::string> entry_synced_;  // made by this run, entry synced above

    // Turns for the changes of a folder, by a hash of its name.
    std::mutex& folder_turn(const std::string& folder);
    std::array<std::mutex, 64> folder_turns_;

    // Folders held open, by their names; a few at a time (each holds a
    // descriptor), opened again when needed again.
    std::mutex open_mu_;
    std::condition_variable open_cv_;
    std::map<std::string, std::shared_ptr<const OpenFolder>> open_;
    std::set<std::string> opening_;
    std::set<std::string> swept_;  // real paths cleared of orphaned temporaries
    std::optional<std::string> real_root_;
};

// Whether one sync of a file system of this type (statfs's f_type) makes
// the data of all its files durable.
bool syncs_whole_file_system(long type);

// Syncs a folder's entries (after renames into it).
Result<void> sync_folder(const std::filesystem::path& folder);
Result<void> sync_folder_fd(int fd, const std::filesystem::path& name);

// Writes all of `data` at `offset`.
Result<void> pwrite_all(int fd, std::string_view data, std::uint64_t offset, const std::string& name);

// Removes temporaries of earlier downloads to `destination` whose process is
// gone (a crash or kill): regular files of our own naming whose pid is not
// alive. Links, foreign names and live processes' files stay. `tag` is the
// one the temporaries were created with.
void remove_orphaned_partials(const std::filesystem::path& destination, std::string_view tag = "zub-partial");
// The same for every name in the directory.
void remove_orphaned_partials_in(const std::filesystem::path& directory, std::string_view tag = "zub-partial");

// Starts writing a byte range of an open file to disk without waiting, so the
// fsync before the rename finds little left to do. Errors surface at fsync.
void start_writeback(int fd, std::uint64_t offset, std::uint64_t length);

// The destination's file name, or "download" when it has none.
std::string destination_file_name(const std::filesystem::path& destination);

// The longest name of a folder entry on the file systems we write to.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// `name` as the start of a file name that adds `room` bytes after it: as it
// is when the whole fits in kMaxFileNameBytes, else cut (never inside a UTF-8
// character) and followed by "~" and 16 hex digits of a hash of the whole
// name, so that long names which begin alike keep stems of their own.
std::string fitted_stem(std::string_view name, std::size_t room);

// The bytes a temporary's name adds after its stem: ".<tag>-<pid>-<12 hex
// digits>", with room for a pid of 10 digits.
constexpr std::size_t temporary_suffix_bytes(std::string_view tag) { return tag.size() + 25; }

// The start shared by every temporary of `destination` with `tag`: its file
// name, cut where ".<tag>-<pid>-<12 hex digits>" would not fit after it.
std::string temporary_stem(const std::filesystem::path& destination, std::string_view tag);

// A fresh name for a temporary sibling of `destination`:
// "<temporary_stem>.<tag>-<pid>-<12 hex digits>", never repeated in a run.
std::string temporary_name(const std::filesystem::path& destination, std::string_view tag);

Result<std::uint64_t> file_crc64(const std::filesystem::path& path);
// CRC-64 of a byte range of an open file.
Result<std::uint64_t> fd_range_crc64(int fd, std::uint64_t offset, std::uint64_t length, const std::string& name);

// Copies `length` bytes from `src_fd` to `dst_fd` at the given offsets (in the
// kernel where it can).
Result<void> copy_range(int src_fd, std::uint64_t src_off, int dst_fd, std::uint64_t dst_off, std::uint64_t length,
                        const std::string& name);

}  // namespace mirel::support
