/*
 * Puts local files in place through a temporary beside the destination, which is synced and then
 * renamed over it, so a reader sees the old content or all of the new. TempSibling does this for
 * one file. GroupCommit queues many for one publisher thread, which writes held contents, syncs
 * the files, renames them and syncs their folders, in that order, before it reports the outcomes.
 * The temporaries' names carry the pid, by which the clean-up finds those of dead processes.
 * Beside this stand checksums and range copies on descriptors.
 */
#include "core/support/local_files.hpp"
#include "core/support/protected_paths.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/support/bounded_pool.hpp"
#include "core/support/crypto.hpp"
#include "core/support/safe_path.hpp"
#include "core/support/siphash.hpp"
#include "core/support/utf8.hpp"

namespace mirel::support {

namespace fs = std::filesystem;

std::string destination_file_name(const fs::path& destination) {
    std::string name = destination.filename().string();
    // A path such as "dir/" has no last part, so it falls back to "download" like the other names
    // that cannot serve as a stem.
    if (name.empty() || name == "." || name == ".." || !utf8::valid(name)) return "download";
    return name;
}

namespace {

// 48 bits for a temporary's name: a random start drawn once per process, then
// counted up, so names never repeat within a run and rarely meet an earlier
// run's (the pid in the name parts runs anyway; a clash is created afresh).
std::uint64_t next_name_suffix() {
    static std::atomic<std::uint64_t> next = [] {
        std::uint64_t v = 0;
        const std::string r = crypto::random_bytes(6);
        for (unsigned char c : r) v = (v << 8) | c;
        return v;
    }();
    // The mask wraps the counter at 48 bits, so it prints in the 12 hex digits that partial_owner
    // checks for. Relaxed order is enough, since only the uniqueness of each value matters.
    return next.fetch_add(1, std::memory_order_relaxed) & 0xffffffffffffull;
}

}  // namespace

// Shortens a name so that it and `room` more bytes fit in one file name. The hash covers the whole
// name, so long names with the same beginning still get different stems in practice.
std::string fitted_stem(std::string_view name, std::size_t room) {
    if (name.size() + room <= kMaxFileNameBytes) return std::string(name);
    constexpr std::size_t kMark = 1 + 16;  // "~" and the hash
    // With a limit of 255 and room 30, say, 255 - 30 - 17 keeps 208 bytes. The comparison comes
    // first because the unsigned subtraction would wrap below zero.
    std::size_t keep = kMaxFileNameBytes > room + kMark ? kMaxFileNameBytes - room - kMark : 0;
    // The loop below backs out of a cut inside a UTF-8 character, whose continuation bytes have
    // the form 10xxxxxx.
    keep = std::min(keep, name.size());
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    SipHasher13 h;
    h.write_str(name);
    return fmt::format("{}~{}", name.substr(0, keep), hex16(h.finish()));
}

std::string temporary_stem(const fs::path& destination, std::string_view tag) {
    return fitted_stem(destination_file_name(destination), temporary_suffix_bytes(tag));
}

std::string temporary_name(const fs::path& destination, std::string_view tag) {
    // (The program forks only to run other programs: its pid stays.)
    static const pid_t pid = ::getpid();
    // For tag "part", pid 4711 and suffix 42, "a.txt" gives "a.txt.part-4711-00000000002a".
    // partial_owner parses what follows the tag, so a change of format has to be made there too.
    return fmt::format("{}.{}-{}-{:012x}", temporary_stem(destination, tag), tag, pid, next_name_suffix());
}

namespace {

// Refuses nodes such as a FIFO, socket or device, which a rename would replace. A link passes
// because the rename replaces the link itself, and a folder because renaming a file onto it fails
// anyway.
Result<void> refuse_special_node(const struct stat& st, const fs::path& destination) {
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) return {};
    return fail(CliError::conflict(
        fmt::format("local destination '{}' exists and is not a regular file", destination.string())));
}

}  // namespace

Result<void> refuse_special_destination(const fs::path& destination) {
    struct stat st {};
    if (::lstat(destination.c_str(), &st) != 0) return {};
    return refuse_special_node(st, destination);
}

// Creates the temporary in the destination's own folder, because a rename works only within one
// file system. O_EXCL fails on a name that exists in any form, so no existing file is opened; a
// taken name leads to a new one, up to eight times.
Result<TempSibling> TempSibling::create(const fs::path& destination, std::string_view tag) {
    if (auto kept = check_local_path(destination); !kept) return fail(kept.error());
    // The folder part of the destination as written, then the sibling's name.
    std::string dir = destination.has_parent_path() ? destination.parent_path().native() : std::string();
    if (!dir.empty() && dir.back() != '/') dir += '/';
    for (int i = 0; i < 8; ++i) {
        fs::path p = dir + temporary_name(destination, tag);
        int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return TempSibling(p, fd);
        if (errno != EEXIST) return fail(CliError::io(IoError::from_errno(errno, p.string())));
    }
    return fail(CliError::io(IoError::from_errno(EEXIST, destination.string())));
}

// Works through the folder's descriptor, so the file lands in that very folder even if its path
// has come to mean another. The folder is moved from only on success, which ends the loop, so each
// retry still has it.
Result<TempSibling> TempSibling::create_in(std::shared_ptr<const OpenFolder> folder, const fs::path& destination,
                                           std::string_view tag) {
    if (auto kept = check_local_path(fs::path(folder->real()) / destination.filename()); !kept) return fail(kept.error());
    for (int i = 0; i < 8; ++i) {
        const std::string name = temporary_name(destination, tag);
        int fd = ::openat(folder->fd(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        fs::path p = fs::path(folder->name()) / name;
        if (fd >= 0) return TempSibling(std::move(p), fd, std::move(folder));
        if (errno != EEXIST) return fail(CliError::io(IoError::from_errno(errno, p.string())));
    }
    return fail(CliError::io(IoError::from_errno(EEXIST, destination.string())));
}

// Leaves the source without a descriptor and marked done, so its destructor neither closes the
// file nor deletes the temporary, which now belongs to the new object.
TempSibling::TempSibling(TempSibling&& o) noexcept
    : path_(std::move(o.path_)), fd_(o.fd_), done_(o.done_), folder_(std::move(o.folder_)) {
    o.fd_ = -1;
    o.done_ = true;
}

// Deletes the temporary unless a rename took its name away. After an exchange in swap_into, done_
// is still false, so what goes here is the old content.
TempSibling::~TempSibling() {
    if (fd_ >= 0) ::close(fd_);
    if (done_) return;
    if (folder_) ::unlinkat(folder_->fd(), path_.filename().c_str(), 0);
    else ::unlink(path_.c_str());
}

Result<void> TempSibling::reset() {
    if (::ftruncate(fd_, 0) != 0) return fail(CliError::io(IoError::from_errno(errno, path_.string())));
    // ftruncate leaves the file position where it was; without this a plain write would continue
    // there and leave a hole of zeros in front.
    if (::lseek(fd_, 0, SEEK_SET) < 0) return fail(CliError::io(IoError::from_errno(errno, path_.string())));
    return {};
}

void start_writeback(int fd, std::uint64_t offset, std::uint64_t length) {
    // sync_file_range reads a length of 0 as "to the end of the file", hence the test. The call
    // only starts the writing; a later sync is what makes the data durable.
    if (length > 0)
        (void)::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

// Syncs the data before the rename, or a crash could leave the new name on an empty or partial
// file. If the folder sync fails, an error is returned although the new file is already in place.
Result<void> TempSibling::commit(const fs::path& destination) {
    if (::fsync(fd_) != 0) return fail(CliError::io(IoError::from_errno(errno, path_.string())));
    if (auto r = rename_to(destination); !r) return r;
    // The new name is on disk only once its folder is.
    if (folder_) return sync_folder_fd(folder_->fd(), folder_->name());
    return sync_folder(destination.parent_path());
}

Result<void> TempSibling::rename_to(const fs::path& destination) {
    // Every atomic write of a local file ends here, whatever named it.
    if (auto kept = check_local_path(folder_ ? fs::path(folder_->real()) / destination.filename() : destination); !kept)
        return fail(kept.error());
    // Looked at last, just before the rename, whatever the caller checked.
    struct stat st {};
    const int there = folder_ ? ::fstatat(folder_->fd(), destination.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW)
                              : ::lstat(destination.c_str(), &st);
    if (there == 0)
        if (auto r = refuse_special_node(st, destination); !r) return r;
    // Closing first lets an error reported only at close stop the rename. fd_ is cleared before
    // the result is known, so the destructor cannot close the same number twice, and a file
    // swap_into has closed is skipped.
    if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0)
        return fail(CliError::io(IoError::from_errno(errno, path_.string())));
    const int r = folder_ ? ::renameat(folder_->fd(), path_.filename().c_str(), folder_->fd(),
                                       destination.filename().c_str())
                          : ::rename(path_.c_str(), destination.c_str());
    if (r != 0) return fail(CliError::io(IoError::from_errno(errno, destination.string())));
    done_ = true;
    return {};
}

// Exchanges the temporary with an existing regular file in one step. With an open folder, a
// missing destination or one of another type it is a plain rename_to. Unlike commit, it syncs
// nothing.
Result<void> TempSibling::swap_into(const fs::path& destination) {
    struct stat st {};
    if (folder_ || ::lstat(destination.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return rename_to(destination);
    if (auto kept = check_local_path(destination); !kept) return fail(kept.error());
    if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0)
        return fail(CliError::io(IoError::from_errno(errno, path_.string())));
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, destination.c_str(), RENAME_EXCHANGE) != 0) {
        // These codes mean that the kernel or the file system cannot exchange names, so a plain
        // rename takes over; other codes are returned as errors.
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return fail(CliError::io(IoError::from_errno(errno, destination.string())));
        return rename_to(destination);
    }
    // The temporary's name now holds the old file; it goes with this object.
    return {};
}

// Takes over the descriptor, and notes the device and inode, which identify the folder whatever
// happens to its path; still_named compares against them.
OpenFolder::OpenFolder(int fd, std::string name, std::string real)
    : fd_(fd), name_(std::move(name)), real_(std::move(real)) {
    struct stat st {};
    if (::fstat(fd_, &st) == 0) {
        dev_ = st.st_dev;
        ino_ = st.st_ino;
    }
}

OpenFolder::~OpenFolder() { ::close(fd_); }

bool OpenFolder::still_named() const {
    struct stat st {};
    // stat follows links, so a link that leads to the same folder counts as well. A name that is
    // gone gives false.
    return ::stat(name_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_;
}

namespace {

// The folder a path names its entry in, as text: what precedes its last
// '/' ("." for none, "/" for the root's own).
std::string folder_above(const std::string& path) {
    // "/a/b" gives "/a", "/a" gives "/" and "a" gives ".".
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

// One file on its way through the group, with either a temporary or held bytes. `result` starts as
// success, and the stages after a failure pass the job over, so `done` gets the first error.
struct GroupCommit::Job {
    std::optional<TempSibling> tmp;  // none yet: the group writes `held` into one
    std::string held;
    fs::path destination;
    Done done;
    Result<void> result{};
};

namespace {

// Allows at most a quarter of the soft limit: with 1024 descriptors, 1000 wanted become 256. The
// result is at least 1, since enqueue would wait for ever on a group of 0.
std::size_t descriptor_budget(std::size_t wanted) {
    // Each pending file holds a descriptor: stay well below the limit.
    struct rlimit rl {};
    if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
        wanted = std::min<std::size_t>(wanted, static_cast<std::size_t>(rl.rlim_cur) / 4);
    return std::max<std::size_t>(wanted, 1);
}

// Folders held open at once by a group (beyond those its pending files use).
constexpr std::size_t kOpenFolders = 32;

void remove_orphans_at(int dirfd, const std::string& prefix, const std::string& any_tag = {});

}  // namespace

GroupCommit::GroupCommit() : GroupCommit(Settings{}) {}

GroupCommit::GroupCommit(Settings settings) : settings_(std::move(settings)) {
    settings_.sync_threads = std::max<std::size_t>(settings_.sync_threads, 1);
    settings_.max_pending = descriptor_budget(settings_.max_pending);
    // The sync of whole file systems is filled in only along with the default sync_file, so a
    // caller's own sync_file is not bypassed unless the caller gives sync_together too.
    if (!settings_.sync_file) {
        settings_.sync_file = [](int fd, const fs::path& name) -> Result<void> {
            if (::fdatasync(fd) != 0) return fail(CliError::io(IoError::from_errno(errno, name.string())));
            return {};
        };
        if (!settings_.sync_together)
            settings_.sync_together = [](int fd, const fs::path& name) -> Result<void> {
                struct statfs st {};
                if (::fstatfs(fd, &st) != 0) return fail(CliError::io(IoError::from_errno(errno, name.string())));
                if (!syncs_whole_file_system(st.f_type))
                    return fail(CliError::io(IoError::from_errno(ENOTSUP, name.string())));
                if (::syncfs(fd) != 0) return fail(CliError::io(IoError::from_errno(errno, name.string())));
                return {};
            };
    }
    if (!settings_.sync_folder) settings_.sync_folder = &sync_folder_fd;
}

// The publisher is joined first, because it still empties the queue and may need the helpers for
// that. Each flag is set under its mutex, so a thread about to wait cannot miss it.
GroupCommit::~GroupCommit() {
    {
        std::lock_guard l(mu_);
        closing_ = true;
    }
    work_cv_.notify_all();
    if (publisher_.joinable()) publisher_.join();
    {
        std::lock_guard l(spread_mu_);
        spread_closing_ = true;
    }
    spread_cv_.notify_all();
    for (auto& h : helpers_) h.join();
}

// Takes only a temporary with an open folder, since publish renames and syncs through it.
// Otherwise `done` runs at once on the caller's thread, not on the publisher's.
void GroupCommit::submit(TempSibling&& tmp, fs::path destination, Done done) {
    if (!tmp.folder()) {
        done(fail(CliError::unknown("a file handed to the group was not made by it")));
        return;
    }
    enqueue(Job{std::move(tmp), {}, std::move(destination), std::move(done)}, 0);
}

// Keeps the bytes in memory until the publisher makes the temporary, so a waiting job uses no file
// descriptor of its own; its size counts towards max_held_bytes instead.
void GroupCommit::submit_content(std::string content, fs::path destination, Done done) {
    const std::size_t held = content.size();
    enqueue(Job{std::nullopt, std::move(content), std::move(destination), std::move(done)}, held);
}

void GroupCommit::enqueue(Job job, std::size_t held) {
    std::unique_lock l(mu_);
    if (!publisher_.joinable()) publisher_ = std::thread([this] { publish_loop(); });
    // Blocks the caller until there is room. Content larger than max_held_bytes is let in once
    // nothing else is held, or it would wait for ever.
    room_cv_.wait(l, [&] {
        return pending_ < settings_.max_pending &&
               (held_bytes_ == 0 || held_bytes_ + held <= settings_.max_held_bytes);
    });
    queue_.push_back(std::move(job));
    ++pending_;
    held_bytes_ += held;
    // A busy publisher takes the queue when its group is through.
    if (!publishing_) work_cv_.notify_one();
}

Result<void> GroupCommit::commit(TempSibling& tmp, const fs::path& destination) {
    std::mutex m;
    std::condition_variable cv;
    std::optional<Result<void>> result;
    submit(std::move(tmp), destination, [&](Result<void> r) {
        // Notifying under the mutex keeps the waiting caller from returning, and destroying the
        // condition variable, before the notification is done.
        std::lock_guard l(m);
        result = std::move(r);
        cv.notify_one();
    });
    std::unique_lock l(m);
    cv.wait(l, [&] { return result.has_value(); });
    return std::move(*result);
}

// Picks one of a fixed set of mutexes by hash, so creations and renames in one folder take turns.
// Folders that share a slot merely wait for each other too.
std::mutex& GroupCommit::folder_turn(const std::string& folder) {
    return folder_turns_[std::hash<std::string>{}(folder) % folder_turns_.size()];
}

// One thread at a time opens a given name: it enters the name in opening_ and works without the
// lock, while others wait and then find the folder in open_. If the open failed they find nothing,
// and the next one tries itself.
Result<std::shared_ptr<const OpenFolder>> GroupCommit::folder_for(const fs::path& destination) {
    const std::string name = folder_above(destination.native());
    std::unique_lock l(open_mu_);
    for (;;) {
        if (auto it = open_.find(name); it != open_.end()) return it->second;
        if (opening_.insert(name).second) break;
        open_cv_.wait(l);  // another thread opens it
    }
    l.unlock();
    auto opened = open_folder(name);
    bool sweep = false;
    l.lock();
    opening_.erase(name);
    if (opened) {
        if (open_.size() >= kOpenFolders) open_.erase(open_.begin());  // its users keep it open
        open_.emplace(name, *opened);
        // Keyed by real path, so a folder reached by two names, or opened again after it left the
        // cache, is swept once.
        sweep = swept_.insert((*opened)->real()).second;
    }
    open_cv_.notify_all();
    l.unlock();
    // Temporaries a killed run left here go before this run puts its own.
    if (sweep) remove_orphans_at((*opened)->fd(), {}, "." + settings_.tag + "-");
    return opened;
}

Result<std::shared_ptr<const OpenFolder>> GroupCommit::open_folder(const std::string& name) {
    auto io = [](int e, const std::string& what) { return fail(CliError::io(IoError::from_errno(e, what))); };
    if (auto kept = check_local_path(name); !kept) return fail(kept.error());
    const auto real = resolved_path(name);
    if (!real) return fail(CliError::validation(fmt::format("local folder '{}' cannot be resolved", name)));
    if (settings_.root) {
        // The root as it resolved when the batch first opened a folder.
        std::optional<std::string> real_root;
        {
            std::lock_guard l(open_mu_);
            // Resolved once and kept, so later folders are measured against the same place even if
            // the root's name comes to lead elsewhere. A root that does not resolve is not stored,
            // and the folder is refused.
            if (!real_root_)
                if (auto r = resolved_path(*settings_.root)) real_root_ = r->native();
            real_root = real_root_;
        }
        if (!real_root || !path_below(*real, *real_root))
            return fail(CliError::validation(fmt::format("local folder '{}' leads out of the destination '{}'", name,
                                                         settings_.root->string())));
    }
    // From the top, one name at a time, never through a link: what is opened
    // is the folder at the real path checked above, whatever changed since.
    int at = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) return io(errno, "/");
    std::string walked;
    const std::string& text = real->native();
    // Each turn opens one name below `at` and steps into it: for "/a/b", `walked` becomes "/a" and
    // then "/a/b". The empty part before the leading slash is skipped.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t end = std::min(text.find('/', i), text.size());
        const std::string part = text.substr(i, end - i);
        i = end + 1;
        if (part.empty()) continue;
        walked += '/';
        walked += part;
        constexpr int kStep = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = ::openat(at, part.c_str(), kStep);
        // Only a missing folder is made. EEXIST means that another thread or process made it in
        // between; the second openat still refuses it if it is a link or no folder.
        if (next < 0 && errno == ENOENT) {
            {
                // Made and noted at once: a walk that finds it made knows it is ours.
                std::lock_guard l(folders_mu_);
                if (::mkdirat(at, part.c_str(), 0777) == 0) created_.insert(walked);
                else if (errno != EEXIST) {
                    const int e = errno;
                    ::close(at);
                    return io(e, walked);
                }
            }
            next = ::openat(at, part.c_str(), kStep);
        }
        // Saved because close may change errno; it matters only if the openat failed.
        const int e = errno;
        ::close(at);
        if (next < 0) return io(e, walked);
        at = next;
    }
    // An O_PATH descriptor can be neither listed nor synced, so the folder is opened again for
    // reading, through "." and not by its path.
    const int fd = ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int e = errno;
    ::close(at);
    if (fd < 0) return io(e, name);
    return std::make_shared<const OpenFolder>(fd, name, walked.empty() ? std::string("/") : walked);
}

Result<TempSibling> GroupCommit::create_temporary(const fs::path& destination) {
    auto folder = folder_for(destination);
    if (!folder) return fail(folder.error());
    // Chosen by real path, so two names of one folder share the turn, which publish also takes for
    // its renames.
    std::lock_guard turn(folder_turn((*folder)->real()));
    return TempSibling::create_in(std::move(*folder), destination, settings_.tag);
}

void GroupCommit::publish_loop() {
    std::unique_lock l(mu_);
    for (;;) {
        // Closing ends the loop only once the queue is empty, so jobs submitted before are still
        // published.
        work_cv_.wait(l, [&] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return;
        // Takes the whole queue: what arrives meanwhile forms the next group, so slow syncs lead
        // to larger groups and not to more of them.
        std::vector<Job> group = std::move(queue_);
        queue_.clear();
        publishing_ = true;
        l.unlock();
        std::size_t held = 0;
        for (const auto& job : group) held += job.held.size();
        publish(group);
        const std::size_t n = group.size();
        {
            HandoffBatch together;  // a pool's outcomes of the group reach it at once
            for (auto& job : group) {
                // A file that was not published leaves no temporary behind.
                if (!job.result && job.tmp) TempSibling gone(std::move(*job.tmp));
                // Runs without mu_ but before pending_ goes down, so a callback that waits for
                // room here would block the one thread that makes room.
                job.done(std::move(job.result));
            }
        }
        // Destroys the jobs, and with them their descriptors, before their room is given back to
        // waiting callers.
        group.clear();
        l.lock();
        publishing_ = false;
        pending_ -= n;
        held_bytes_ -= held;
        room_cv_.notify_all();
    }
}

void GroupCommit::helper_loop() {
    std::unique_lock l(spread_mu_);
    for (;;) {
        spread_cv_.wait(l, [&] { return spread_closing_ || spread_tickets_ > 0; });
        if (spread_tickets_ == 0) return;
        // The ticket and the busy count change under one lock, so run_spread cannot see both at
        // zero while a helper is about to call fn.
        --spread_tickets_;
        ++spread_busy_;
        const auto& fn = *spread_fn_;
        const std::size_t n = spread_n_;
        l.unlock();
        for (std::size_t i; (i = spread_next_.fetch_add(1, std::memory_order_relaxed)) < n;) fn(i);
        l.lock();
        if (--spread_busy_ == 0) spread_done_cv_.notify_all();
    }
}

// Calls fn once for each index below n, on this thread and its helpers: 10 items with 4 threads
// use 3 helpers, 1 item uses none. The shared state has room for one spread at a time.
void GroupCommit::run_spread(std::size_t n, const std::function<void(std::size_t)>& fn) {
    const std::size_t helpers = std::min(n, settings_.sync_threads) - (n > 0 ? 1 : 0);
    {
        std::lock_guard l(spread_mu_);
        while (helpers_.size() < helpers) helpers_.emplace_back([this] { helper_loop(); });
        spread_fn_ = &fn;
        spread_n_ = n;
        spread_next_.store(0, std::memory_order_relaxed);
        spread_tickets_ = helpers;
    }
    for (std::size_t i = 0; i < helpers; ++i) spread_cv_.notify_one();
    for (std::size_t i; (i = spread_next_.fetch_add(1, std::memory_order_relaxed)) < n;) fn(i);
    // Tickets no helper took in time are withdrawn; those taken are waited for.
    std::unique_lock l(spread_mu_);
    // fn belongs to the caller, so no helper may start on it after the return; one that wakes late
    // finds no ticket and waits again.
    spread_tickets_ = 0;
    spread_done_cv_.wait(l, [&] { return spread_busy_ == 0; });
    spread_fn_ = nullptr;
}

// For a file in "/a/b", with both folders made by this run, `made` gets ("/a/b", "/a") and ("/a",
// "/"), and the result is "/", "/a", "/a/b". The set sorts it, which the binary search in publish
// relies on.
std::vector<std::string> GroupCommit::folders_to_sync(const std::vector<std::string>& touched,
                                                      std::vector<std::pair<std::string, std::string>>& made) {
    std::set<std::string> out(touched.begin(), touched.end());
    std::lock_guard l(folders_mu_);
    for (std::string f : touched) {
        // A folder this run made is only there for good once the folder
        // above it is synced, and so on up to one that was there before.
        while (created_.contains(f) && !entry_synced_.contains(f)) {
            std::string above = folder_above(f);
            made.emplace_back(f, above);
            out.insert(above);
            f = std::move(above);
        }
    }
    return {out.begin(), out.end()};
}

void GroupCommit::write_held(std::vector<Job>& group) {
    for (Job& job : group) {
        if (job.tmp) continue;
        auto tmp = create_temporary(job.destination);
        if (!tmp) {
            job.result = fail(tmp.error());
            continue;
        }
        // The temporary is kept in the job even if the write fails, so that publish_loop can
        // delete it.
        job.result = pwrite_all(tmp->fd(), job.held, 0, tmp->path().string());
        job.tmp.emplace(std::move(*tmp));
        // Swapping with an empty string frees the memory at once, where clear() could keep the
        // capacity.
        std::string().swap(job.held);
    }
}

void GroupCommit::sync_files(std::vector<Job>& group) {
    // The files to sync, by the file system they are on.
    std::map<dev_t, std::vector<std::size_t>> by_device;
    for (std::size_t i = 0; i < group.size(); ++i)
        if (group[i].result) by_device[group[i].tmp->folder()->device()].push_back(i);
    std::vector<std::size_t> left;
    for (const auto& [device, files] : by_device) {
        // One sync of a whole file system costs less than many of single
        // files, and leaves the writing to the kernel's own threads.
        if (settings_.sync_together && files.size() >= settings_.together_from) {
            const Job& any = group[files.front()];
            // One descriptor stands for its whole file system. If this sync fails, its error is
            // dropped and the files are synced singly, so each gets its own result.
            if (settings_.sync_together(any.tmp->fd(), any.tmp->path())) continue;
        }
        left.insert(left.end(), files.begin(), files.end());
    }
    // Each index touches only its own job, so the threads need no lock for the results.
    run_spread(left.size(), [&](std::size_t i) {
        Job& job = group[left[i]];
        job.result = settings_.sync_file(job.tmp->fd(), job.tmp->path());
    });
}

void GroupCommit::publish(std::vector<Job>& group) {
    write_held(group);
    sync_files(group);
    // The group's folders, each asked once whether its name still leads to
    // it: a file never takes its name in a folder that was moved away or
    // replaced by a link during the run.
    std::map<const OpenFolder*, bool> still_named;
    std::vector<std::string> touched;
    std::map<std::string, const OpenFolder*> open_by_real;
    // Each job's index into `touched`; SIZE_MAX marks one that was not renamed and so needs no
    // folder sync.
    std::vector<std::size_t> folder_of(group.size(), SIZE_MAX);
    for (std::size_t i = 0; i < group.size(); ++i) {
        Job& job = group[i];
        if (!job.result) continue;
        const OpenFolder& folder = *job.tmp->folder();
        auto [named, fresh] = still_named.try_emplace(&folder, false);
        if (fresh) named->second = folder.still_named();
        if (!named->second) {
            job.result = fail(CliError::conflict(
                fmt::format("local folder '{}' was moved or replaced while files were written into it", folder.name())));
            continue;
        }
        {
            std::lock_guard turn(folder_turn(folder.real()));
            job.result = job.tmp->rename_to(job.destination);
        }
        if (!job.result) continue;
        auto at = std::find(touched.begin(), touched.end(), folder.real());
        // For a new folder this index equals the old size of `touched`, which is where push_back
        // then puts it.
        folder_of[i] = static_cast<std::size_t>(at - touched.begin());
        if (at == touched.end()) {
            touched.push_back(folder.real());
            // The raw pointer stays valid because the jobs' temporaries hold their folders until
            // the group is cleared.
            open_by_real.emplace(folder.real(), &folder);
        }
    }
    std::vector<std::pair<std::string, std::string>> made;  // (folder made by this run, the one above)
    const std::vector<std::string> folders = folders_to_sync(touched, made);
    std::vector<Result<void>> synced(folders.size());
    run_spread(folders.size(), [&](std::size_t i) {
        // The folders written into through their descriptors; those above,
        // whose entries were made, by their real paths.
        if (auto open = open_by_real.find(folders[i]); open != open_by_real.end()) {
            synced[i] = settings_.sync_folder(open->second->fd(), open->second->name());
            return;
        }
        const int fd = ::open(folders[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            synced[i] = fail(CliError::io(IoError::from_errno(errno, folders[i])));
            return;
        }
        synced[i] = settings_.sync_folder(fd, folders[i]);
        ::close(fd);
    });
    // Gives the failed result of a folder's sync, or null if it succeeded or the folder was not in
    // the list.
    auto failure = [&](const std::string& f) -> const Result<void>* {
        auto at = std::lower_bound(folders.begin(), folders.end(), f);
        return at != folders.end() && *at == f && !synced[at - folders.begin()] ? &synced[at - folders.begin()] : nullptr;
    };
    const bool all_synced = std::all_of(synced.begin(), synced.end(), [](const Result<void>& r) { return r.has_value(); });
    std::lock_guard l(folders_mu_);
    // A folder's entry lives in the folder above, so that one's sync settles it and later groups
    // skip it. After a failure it stays unsettled, and the next group that writes there tries
    // again.
    for (const auto& [folder, above] : made)
        if (!failure(above)) entry_synced_.insert(folder);
    if (all_synced) return;
    // A file counts as published once its folder, and the folders above it
    // that this run made, are synced.
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (folder_of[i] == SIZE_MAX) continue;
        // Goes up to the first folder this run did not make and tests that one too. A failure
        // replaces the job's success, although the file already has its new name.
        for (std::string f = touched[folder_of[i]];; f = folder_above(f)) {
            if (const Result<void>* bad = failure(f)) {
                group[i].result = fail(bad->error());
                break;
            }
            if (!created_.contains(f)) break;
        }
    }
}

bool syncs_whole_file_system(long type) {
    // Local file systems whose sync of the whole makes every file's data
    // durable. A network or FUSE file system may answer it without asking
    // its server to sync anything; each file is synced there instead.
    switch (static_cast<unsigned long>(type)) {
        case 0xEF53:      // ext2, ext3, ext4
        case 0x58465342:  // xfs
        case 0x9123683E:  // btrfs
        case 0xF2F52010:  // f2fs
        case 0x794C7630:  // overlayfs: syncs its upper layer
        case 0x01021994:  // tmpfs: nothing to write
            return true;
        // An unknown type costs time, not durability: the default sync_together then reports
        // ENOTSUP, and sync_files syncs each file.
        default:
            return false;
    }
}

Result<void> sync_folder_fd(int fd, const fs::path& name) {
    if (::fsync(fd) != 0) return fail(CliError::io(IoError::from_errno(errno, name.string())));
    return {};
}

Result<void> sync_folder(const fs::path& folder) {
    // The parent path of a bare file name is empty, which open would reject; "." is the folder
    // meant.
    const fs::path f = folder.empty() ? fs::path(".") : folder;
    int fd = ::open(f.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(CliError::io(IoError::from_errno(errno, f.string())));
    auto r = sync_folder_fd(fd, f);
    ::close(fd);
    return r;
}

// Goes on after partial writes: if 4096 of 10000 bytes are taken, the other 5904 follow 4096 bytes
// further on. A result of 0 sets no errno, so it is reported as EIO.
Result<void> pwrite_all(int fd, std::string_view data, std::uint64_t offset, const std::string& name) {
    while (!data.empty()) {
        ssize_t w = ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return fail(CliError::io(IoError::from_errno(w < 0 ? errno : EIO, name)));
        data.remove_prefix(static_cast<std::size_t>(w));
        offset += static_cast<std::uint64_t>(w);
    }
    return {};
}

namespace {

// "<pid>-<12 hex digits>" as TempSibling names them; the pid, or 0.
pid_t partial_owner(std::string_view rest) {
    auto dash = rest.find('-');
    // The size must be dash + 1 + 12: "4711-00000000002a" has its dash at 4 and 17 characters. At
    // most 9 digits keep the pid within its type.
    if (dash == 0 || dash == std::string_view::npos || dash > 9 || rest.size() != dash + 13) return 0;
    long pid = 0;
    for (char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    for (char c : rest.substr(dash + 1))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
    return static_cast<pid_t>(pid);
}

}  // namespace

namespace {

// `prefix`: the destination's "<name>.<tag>-", or empty for any name
// holding `any_tag` (".<tag>-").
void remove_orphans_at(int dirfd, const std::string& prefix, const std::string& any_tag) {
    // closedir also closes the descriptor given to fdopendir, so the listing gets a copy and the
    // caller's stays open.
    const int listed = ::dup(dirfd);
    if (listed < 0) return;
    DIR* d = ::fdopendir(listed);
    if (!d) {
        ::close(listed);
        return;
    }
    std::vector<std::string> orphans;
    while (auto* e = ::readdir(d)) {
        std::string_view n = e->d_name;
        std::size_t rest;
        if (!prefix.empty()) {
            if (!n.starts_with(prefix)) continue;
            rest = prefix.size();
        } else {
            // Takes the last mark, since the destination's own name may contain the tag too. At
            // position 0 there is no stem, so the name is passed over.
            auto at = n.rfind(any_tag);
            if (at == std::string_view::npos || at == 0) continue;
            rest = at + any_tag.size();
        }
        pid_t pid = partial_owner(n.substr(rest));
        if (pid <= 0 || pid == ::getpid()) continue;
        // Signal 0 only tests for the process. EPERM means that it exists under another user, so
        // ESRCH alone counts as dead.
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // alive (or not ours to ask)
        orphans.emplace_back(n);
    }
    ::closedir(d);
    for (const auto& n : orphans) {
        struct stat st {};
        // A link, a folder or another user's file stays, even if its name matches.
        if (::fstatat(dirfd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            ::unlinkat(dirfd, n.c_str(), 0);
    }
}

void remove_orphans(const fs::path& dir, const std::string& prefix, const std::string& any_tag = {}) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    remove_orphans_at(fd, prefix, any_tag);
    ::close(fd);
}

fs::path directory_of(const fs::path& destination) {
    return destination.parent_path().empty() ? fs::path(".") : destination.parent_path();
}

}  // namespace

void remove_orphaned_partials(const fs::path& destination, std::string_view tag) {
    // Uses the stem function temporary_name uses, so shortened names match as well.
    remove_orphans(directory_of(destination), temporary_stem(destination, tag) + "." + std::string(tag) + "-");
}

void remove_orphaned_partials_in(const fs::path& directory, std::string_view tag) {
    remove_orphans(directory, {}, "." + std::string(tag) + "-");
}

// pread leaves the file position alone. A file that ends early is an error, not a shorter
// checksum, and length 0 gives 0.
Result<std::uint64_t> fd_range_crc64(int fd, std::uint64_t offset, std::uint64_t length, const std::string& name) {
    std::vector<char> buf(1 << 20);
    std::uint64_t crc = 0;
    while (length > 0) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, buf.size()));
        ssize_t n = ::pread(fd, buf.data(), want, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(CliError::io(IoError::from_errno(errno, name)));
        }
        if (n == 0) return fail(CliError::io(IoError{IoKind::UnexpectedEof, name + ": file shorter than expected"}));
        crc = crypto::crc64_update(crc, buf.data(), static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::uint64_t>(n);
    }
    return crc;
}

Result<std::uint64_t> file_crc64(const fs::path& path) {
    auto opened = open_local_read(path);
    if (!opened) return fail(opened.error());
    // Taken out of the opened object, so closing it is up to this function on each way out.
    int fd = std::exchange(opened->fd, -1);
    if (fd < 0) return fail(CliError::io(IoError::from_errno(errno, path.string())));
    std::vector<char> buf(1 << 20);
    std::uint64_t crc = 0;
    while (true) {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            return fail(CliError::io(IoError::from_errno(e, path.string())));
        }
        if (n == 0) break;
        crc = crypto::crc64_update(crc, buf.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return crc;
}

// Lets the kernel copy, and falls back to reading and writing where it cannot. copy_file_range
// advances `in` and `out` itself, so the fallback continues after the bytes already copied.
Result<void> copy_range(int src_fd, std::uint64_t src_off, int dst_fd, std::uint64_t dst_off, std::uint64_t length,
                        const std::string& name) {
    loff_t in = static_cast<loff_t>(src_off), out = static_cast<loff_t>(dst_off);
    bool fallback = false;
    while (length > 0 && !fallback) {
        ssize_t n = ::copy_file_range(src_fd, &in, dst_fd, &out, std::min<std::uint64_t>(length, 1ull << 30), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL) {
                fallback = true;
                break;
            }
            return fail(CliError::io(IoError::from_errno(errno, name)));
        }
        if (n == 0) return fail(CliError::io(IoError{IoKind::UnexpectedEof, name + ": file shorter than expected"}));
        length -= static_cast<std::uint64_t>(n);
    }
    std::vector<char> buf(1 << 20);
    while (length > 0) {
        ssize_t n = ::pread(src_fd, buf.data(), std::min<std::uint64_t>(length, buf.size()), in);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(CliError::io(IoError::from_errno(errno, name)));
        }
        if (n == 0) return fail(CliError::io(IoError{IoKind::UnexpectedEof, name + ": file shorter than expected"}));
        ssize_t off = 0;
        // `out` follows each partial write, while `in` moves on only when the whole piece is
        // written.
        while (off < n) {
            ssize_t w = ::pwrite(dst_fd, buf.data() + off, static_cast<std::size_t>(n - off), out);
            if (w < 0 && errno == EINTR) continue;
            // A write that takes nothing would otherwise spin for ever.
            if (w <= 0) return fail(CliError::io(IoError::from_errno(w < 0 ? errno : EIO, name)));
            off += w;
            out += w;
        }
        in += n;
        length -= static_cast<std::uint64_t>(n);
    }
    return {};
}

}  // namespace mirel::support
