/*
 * Builds a lock of two layers: one mutex per lock file for the threads of this process, then an
 * exclusive flock against other processes. acquire_oauth_refresh_lock derives the path, takes the
 * mutex, polls for the flock and hands both to an OAuthRefreshLock, whose destructor gives them
 * back. That object must die on the thread that acquired it, because a std::mutex may be unlocked
 * only by its owner.
 */
#include "filaro/domain/refresh_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "core/support/crypto.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/utf8.hpp"

namespace mirel::filaro {

namespace fs = std::filesystem;

namespace {

// Entries are never erased, so one path yields the same mutex for the life of the process. The
// registry mutex covers the lookup only, not the wait on the returned mutex.
std::shared_ptr<std::mutex> refresh_lock_entry(const fs::path& lock_path) {
    static std::mutex registry_mutex;
    static std::map<std::string, std::shared_ptr<std::mutex>> registry;
    std::lock_guard<std::mutex> g(registry_mutex);
    auto& slot = registry[lock_path.string()];
    if (!slot) slot = std::make_shared<std::mutex>();
    return slot;
}

}  // namespace

Result<fs::path> oauth_refresh_lock_path(const fs::path& credentials_path, const std::string& profile) {
    std::error_code ec;
    fs::path p = credentials_path;
    if (p.is_relative()) {
        fs::path cwd = fs::current_path(ec);
        if (ec) return fail(CliError::io_errno(ec.value()));
        p = cwd / p;
    }
    // Resolving links gives two spellings of an existing file the same lock; otherwise the
    // absolute path stands as it is.
    if (fs::exists(p, ec)) {
        fs::path canonical = fs::canonical(p, ec);
        if (!ec) p = canonical;
    }
    std::string text = utf8::lossy(p.string());
    // Without the NUL, path "/c" with profile "ab" and path "/ca" with profile "b" would hash
    // alike.
    text.push_back('\0');
    text += profile;
    fs::path dir = p.parent_path();
    if (dir.empty()) dir = ".";
    return dir / (".oauth-refresh-" + crypto::sha256_hex(text) + ".lock");
}

CliError refresh_wait_timeout_error() {
    return CliError::conflict("timed out waiting 10 seconds for another OAuth refresh to finish");
}

OAuthRefreshLock::OAuthRefreshLock(OAuthRefreshLock&& other) noexcept
    : mutex_(std::move(other.mutex_)), fd_(other.fd_) {
    // With fd_ at -1 and mutex_ moved out, the source's destructor releases nothing.
    other.fd_ = -1;
}

OAuthRefreshLock::~OAuthRefreshLock() {
    // The flock goes before the mutex: the next thread opens its own descriptor and would have to
    // poll if this one still held the file.
    if (fd_ >= 0) (void)::flock(fd_, LOCK_UN);
    if (mutex_) mutex_->unlock();
    if (fd_ >= 0) ::close(fd_);
}

Result<OAuthRefreshLock> acquire_oauth_refresh_lock(const fs::path& credentials_path, const std::string& profile,
                                                    std::chrono::milliseconds wait) {
    auto path = oauth_refresh_lock_path(credentials_path, profile);
    if (!path) return fail(path.error());
    auto mutex = refresh_lock_entry(*path);
    // Waiters of this process wait for the holder's result however long its
    // refresh takes (its attempts are bounded); only another process, whose
    // progress nobody here can see, is given the deadline.
    mutex->lock();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // From here on every failure unlocks the mutex (and closes the file).
    std::unique_lock<std::mutex> held(*mutex, std::adopt_lock);
    // A planted symbolic link is refused rather than followed.
    int fd = ::open(path->c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail(CliError::io_errno(errno));
    for (;;) {
        // Non-blocking tries let the loop notice the deadline and interrupts; even a zero wait
        // gets one try.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
        int err = errno;
        if (err == EINTR) continue;
        if (err != EWOULDBLOCK) {
            ::close(fd);
            return fail(CliError::io_errno(err));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            return fail(refresh_wait_timeout_error());
        }
        if (!support::pause_unless_interrupted(kRefreshLockRetry)) {
            ::close(fd);
            return fail(CliError::http(HttpError::interrupted()));
        }
    }
    if (::ftruncate(fd, 0) != 0) {
        int err = errno;
        (void)::flock(fd, LOCK_UN);
        ::close(fd);
        return fail(CliError::io_errno(err));
    }
    // Drops the guard without unlocking, since the returned object now owns the locked mutex and
    // the descriptor.
    held.release();
    return OAuthRefreshLock(std::move(mutex), fd);
}

}  // namespace mirel::filaro
