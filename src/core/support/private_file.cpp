/*
 * Locks, writes and removes the small state files of a transfer, and works out which names beside
 * a checkpoint belong to it. There are two kinds of lock: FileLock holds a flock on an open
 * descriptor, while CheckpointLock keeps no descriptor and relies on the file's existence alone.
 * The lock, write and remove calls pass check_local_path before they open, write or delete the
 * file. New text goes to a temporary first and reaches the real name as the last step, so an
 * earlier failure leaves the old file as it was.
 */
#include "core/support/private_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <fmt/format.h>

#include "core/support/fd_io.hpp"
#include "core/support/local_files.hpp"
#include "core/support/protected_paths.hpp"
#include "core/support/run_files.hpp"

namespace mirel::support {

namespace fs = std::filesystem;

// The suffix is appended, not swapped for the extension: "job.json" gives "job.json.lock", from
// which checkpoint_name_of gets the name back.
fs::path lock_path_for(const fs::path& checkpoint_path) { return fs::path(checkpoint_path.string() + ".lock"); }

Result<FileLock> FileLock::acquire(const fs::path& lock_path) {
    if (auto kept = check_local_path(lock_path); !kept) return fail(kept.error());
    // Lock, then check the path still names the locked file: a run that
    // released it in between has unlinked it, and we must lock the new one.
    for (int tries = 0; tries < 16; ++tries) {
        bool created = false;
        // Tried without O_CREAT first, so that `created` is true only for a file this call made.
        int fd = ::open(lock_path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            created = fd >= 0;
            // Another process created the file between the two opens; the next round opens that
            // one.
            if (fd < 0 && errno == EEXIST) continue;
        }
        if (fd < 0) return fail(CliError::io(IoError::from_errno(errno, lock_path.string())));
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Saved before close, which may change errno.
            int e = errno;
            ::close(fd);
            if (e == EWOULDBLOCK) return fail(CliError::conflict(fmt::format("checkpoint is locked: {}", lock_path.string())));
            return fail(CliError::io(IoError::from_errno(e, lock_path.string())));
        }
        // For example, we open inode 10, its holder unlinks it and lets go, and another run
        // creates inode 11 under the same name: our flock on 10 succeeds but excludes nobody.
        struct stat a {}, b {};
        if (::fstat(fd, &a) != 0 || ::stat(lock_path.c_str(), &b) != 0 || a.st_ino != b.st_ino || a.st_dev != b.st_dev) {
            ::close(fd);
            continue;
        }
        std::string text = fmt::format("pid={}\n", ::getpid());
        // Emptied first, because "pid=7" written over a longer "pid=12345" from a dead run would
        // leave "345" behind it.
        if (::ftruncate(fd, 0) != 0 || !fdio::write_all(fd, text)) {
            int e = errno;
            if (created) ::unlink(lock_path.c_str());
            ::close(fd);
            return fail(CliError::io(IoError::from_errno(e, lock_path.string())));
        }
        return FileLock(lock_path, fd);
    }
    // Each of the 16 rounds lost a race with another run, so the lock counts as held.
    return fail(CliError::conflict(fmt::format("checkpoint is locked: {}", lock_path.string())));
}

// The source gives up its descriptor; otherwise its destructor would unlink the lock file while
// the new object still holds it.
FileLock::FileLock(FileLock&& o) noexcept : path_(std::move(o.path_)), fd_(o.fd_) { o.fd_ = -1; }

FileLock& FileLock::operator=(FileLock&& o) noexcept {
    if (this != &o) {
        // Releases the held lock; the members stay alive for the new one.
        release();
        path_ = std::move(o.path_);
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

// The unlink must come before the close: once the lock is free another run could take this very
// file, and a late unlink would remove the name of a lock in use. Setting fd_ to -1 makes a second
// call do nothing.
void FileLock::release() noexcept {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());  // while still holding it; a failure is ignored
    ::close(fd_);
    fd_ = -1;
}

FileLock::~FileLock() { release(); }

namespace {

// The temporaries write_file_replacing makes beside a file.
constexpr std::string_view kReplacingTag = "tmp";

// The checkpoint a lock or a temporary beside it belongs to, by its name.
std::string_view checkpoint_name_of(std::string_view name) {
    if (name.ends_with(".lock")) return name.substr(0, name.size() - 5);
    // The last mark counts: "a.tmp-1.tmp-2" belongs to "a.tmp-1". A name that begins with the mark
    // has nothing before it and is returned whole. The result points into `name`, not into a copy.
    const std::string mark = fmt::format(".{}-", kReplacingTag);
    if (auto at = name.rfind(mark); at != std::string_view::npos && at > 0) return name.substr(0, at);
    return name;
}

}  // namespace

void claim_checkpoint_file(const fs::path& checkpoint_path) {
    const std::string name = checkpoint_path.filename().string();
    if (name.empty()) return;
    const std::string temporaries =
        fmt::format("{}.{}-", temporary_stem(checkpoint_path, kReplacingTag), kReplacingTag);
    claim_run_files(checkpoint_path.parent_path(), "checkpoint:" + name,
                    [name, temporaries](std::string_view n) {
                        // Temporaries are matched in two ways, by cutting the name at its mark and
                        // by the stem from temporary_stem, so they are found even where that stem
                        // differs from the plain name.
                        return n == name || checkpoint_name_of(n) == name || n.starts_with(temporaries);
                    });
}

void claim_checkpoint_folder(const fs::path& dir, std::string_view prefix, std::string_view suffix) {
    claim_run_files(dir, fmt::format("checkpoints:{}*{}", prefix, suffix),
                    [prefix = std::string(prefix), suffix = std::string(suffix)](std::string_view n) {
                        const std::string_view base = checkpoint_name_of(n);
                        // The length test keeps prefix and suffix from sharing characters: with
                        // "ab" and "bc", the name "abc" passes both other tests but is shorter
                        // than 4.
                        return base.size() >= prefix.size() + suffix.size() && base.starts_with(prefix) &&
                               base.ends_with(suffix);
                    });
}

Result<CheckpointLock> acquire_checkpoint_lock(const fs::path& checkpoint_path) {
    claim_checkpoint_file(checkpoint_path);
    const fs::path lock = lock_path_for(checkpoint_path);
    if (auto kept = check_local_path(lock); !kept) return fail(kept.error());
    // Created new or not at all: the creation is the test.
    fdio::UniqueFd fd(::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        if (errno == EEXIST) return fail(CliError::conflict(fmt::format("checkpoint is locked: {}", lock.string())));
        return fail(CliError::io(IoError::from_errno(errno, lock.string())));
    }
    const std::string text = fmt::format("pid={}\n", ::getpid());
    if (!fdio::write_all(fd.fd, text)) {
        const int e = errno;
        // A lock that holds nobody's number would block every later run.
        fd.reset();
        ::unlink(lock.c_str());
        return fail(CliError::io(IoError::from_errno(e, lock.string())));
    }
    // The descriptor is taken out of `fd` first so that it is closed once only. The result matters
    // because close can report a write error that was held back until then.
    if (::close(std::exchange(fd.fd, -1)) != 0) {
        const int e = errno;
        ::unlink(lock.c_str());
        return fail(CliError::io(IoError::from_errno(e, lock.string())));
    }
    return CheckpointLock(lock);
}

CheckpointLock::~CheckpointLock() {
    // The path is empty after a move, so only the last owner deletes the lock.
    if (!path_.empty()) ::unlink(path_.c_str());  // a failure is ignored
}

Result<void> create_private_parent(const fs::path& path) {
    if (!path.has_parent_path()) return {};
    // A folder made here is private: checkpoints name what is being copied.
    std::error_code ec;
    // True only when a folder was really created, so one that already existed keeps its
    // permissions.
    bool made = fs::create_directories(path.parent_path(), ec);
    if (!ec && made) fs::permissions(path.parent_path(), fs::perms::owner_all, ec);
    if (ec) return fail(CliError::io(IoError::from_errno(ec.value(), path.parent_path().string())));
    return {};
}

Result<void> write_file_replacing(const fs::path& path, std::string_view text, bool sync) {
    if (auto kept = check_local_path(path); !kept) return kept;
    if (auto d = create_private_parent(path); !d) return d;
    auto sibling = TempSibling::create(path, kReplacingTag);
    if (!sibling) return fail(sibling.error());
    // The mode is set before the text goes in, so the contents are never in a file others may
    // open.
    if (::fchmod(sibling->fd(), 0600) != 0 || !fdio::write_all(sibling->fd(), text))
        return fail(CliError::io(IoError::from_errno(errno, sibling->path().string())));
    return sync ? sibling->commit(path) : sibling->swap_into(path);
}

Result<void> remove_file_if_exists(const fs::path& path) {
    if (auto kept = check_local_path(path); !kept) return kept;
    struct stat st {};
    // lstat looks at the link itself, so a link that leads nowhere is still found, and unlink
    // removes the link and not its target.
    if (::lstat(path.c_str(), &st) != 0) return {};
    if (::unlink(path.c_str()) != 0) return fail(CliError::io(IoError::from_errno(errno, path.string())));
    return {};
}

fs::path expand_home(std::string_view path) {
    if (path.size() > 1 && path.starts_with("~/")) {
        // Both characters of "~/" are cut because a right-hand side that starts with a slash would
        // replace the home folder: "~/a/b" under /home/u gives /home/u/a/b.
        if (const char* home = std::getenv("HOME")) return fs::path(home) / std::string(path.substr(2));
    }
    return fs::path(std::string(path));
}

fs::path expand_tilde(std::string_view path) {
    const char* home = std::getenv("HOME");
    if (home && *home) {
        if (path == "~") return fs::path(home);
        if (path.starts_with("~/")) return fs::path(home) / std::string(path.substr(2));
    }
    return fs::path(std::string(path));
}

}  // namespace mirel::support
