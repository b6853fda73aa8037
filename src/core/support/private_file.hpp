#pragma once
// Private state files of resumable transfers (checkpoints): written whole to
// a sibling and renamed into place, owner-only, and held under an advisory
// lock while a run uses them.

#include <filesystem>
#include <string_view>

#include "core/support/error.hpp"

namespace mirel::support {

// An exclusive advisory lock (flock) on "<path>.lock" holding "pid=N". The
// system drops it when the process dies, so a crash never blocks a resume
// (the ranged downloads' state); a second live run gets "checkpoint is
// locked: <lock path>".
class FileLock {
public:
    static Result<FileLock> acquire(const std::filesystem::path& lock_path);
    FileLock(FileLock&& o) noexcept;
    FileLock& operator=(FileLock&& o) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();
    const std::filesystem::path& path() const { return path_; }

private:
    FileLock(std::filesystem::path p, int fd) : path_(std::move(p)), fd_(fd) {}
    void release() noexcept;
    std::filesystem::path path_;
    int fd_ = -1;
};
std::filesystem::path lock_path_for(const std::filesystem::path& checkpoint_path);

// The lock of a resumable upload's checkpoint: "<checkpoint>.lock", created
// exclusively and holding "pid=N". Only its existence counts: a run that
// ended without letting it go (killed, or the machine went down) leaves it,
// and every later run of that transfer fails with "checkpoint is locked:
// <lock path>" until it is deleted by hand, whatever process it names, so no
// run ever takes a live run's checkpoint for an abandoned one. Let go on
// every road out of the run (Ctrl-C included), it is deleted.
class CheckpointLock {
public:
    CheckpointLock(CheckpointLock&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
    CheckpointLock& operator=(CheckpointLock&&) = delete;
    CheckpointLock(const CheckpointLock&) = delete;
    CheckpointLock& operator=(const CheckpointLock&) = delete;
    ~CheckpointLock();
    const std::filesystem::path& path() const { return path_; }

private:
    friend Result<CheckpointLock> acquire_checkpoint_lock(const std::filesystem::path& checkpoint_path);
    explicit CheckpointLock(std::filesystem::path p) : path_(std::move(p)) {}
    std::filesystem::path path_;
};
// Claims the checkpoint as the run's own file (run_files.hpp) before it locks it.
Result<CheckpointLock> acquire_checkpoint_lock(const std::filesystem::path& checkpoint_path);

// A checkpoint of the run, its lock and its temporaries are the run's own
// files, never its items.
void claim_checkpoint_file(const std::filesystem::path& checkpoint_path);
// Every checkpoint `dir` may hold for the run: the names "<prefix>...<suffix>",
// their locks and their temporaries.
void claim_checkpoint_folder(const std::filesystem::path& dir, std::string_view prefix, std::string_view suffix);

// Creates the missing folders of `path` (those made here 0700).
Result<void> create_private_parent(const std::filesystem::path& path);
// Written whole to a temporary sibling (0600) and renamed over `path`; the
// folder is created (0700) when missing. `sync` false skips the fsync and
// puts it in place by TempSibling::swap_into.
Result<void> write_file_replacing(const std::filesystem::path& path, std::string_view text, bool sync = true);
// A file already gone is no error.
Result<void> remove_file_if_exists(const std::filesystem::path& path);

// "~/..." expanded with HOME (when set).
std::filesystem::path expand_home(std::string_view path);
// The drive's rule: a lone "~" is HOME as well, as "~/..." is under it; with
// HOME unset or empty, and for "~user", the text stays as typed.
std::filesystem::path expand_tilde(std::string_view path);

}  // namespace mirel::support
