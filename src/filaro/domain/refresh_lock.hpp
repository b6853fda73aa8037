#pragma once
// The lock that serialises OAuth token refreshes of one (credentials file,
// profile): an in-process mutex from a process-wide registry, then an
// exclusive flock on ".oauth-refresh-<sha256>.lock" beside the credentials
// file. The file is only a handle for the OS lock: it is created 0600 when
// missing, never deleted, and its existence means nothing, so a holder that
// dies (even by SIGKILL) releases the lock with its descriptors and never
// blocks a later run.

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "core/support/error.hpp"

namespace mirel::filaro {

inline constexpr std::chrono::milliseconds kRefreshLockWait{10'000};
inline constexpr std::chrono::milliseconds kRefreshLockRetry{50};

// The directory of the credentials file (made absolute, canonical when it
// exists) joined with ".oauth-refresh-{sha256(path \0 profile)}.lock".
Result<std::filesystem::path> oauth_refresh_lock_path(const std::filesystem::path& credentials_path,
                                                      const std::string& profile);

// "timed out waiting 10 seconds for another OAuth refresh to finish" (conflict).
CliError refresh_wait_timeout_error();

class OAuthRefreshLock {
public:
    OAuthRefreshLock(OAuthRefreshLock&& other) noexcept;
    OAuthRefreshLock& operator=(OAuthRefreshLock&&) = delete;
    ~OAuthRefreshLock();

private:
    friend Result<OAuthRefreshLock> acquire_oauth_refresh_lock(const std::filesystem::path&, const std::string&,
                                                               std::chrono::milliseconds);
    OAuthRefreshLock(std::shared_ptr<std::mutex> mutex, int fd) : mutex_(std::move(mutex)), fd_(fd) {}
    std::shared_ptr<std::mutex> mutex_;  // held; keeps the registry entry alive
    int fd_ = -1;                              // open and flock-ed
};

// The in-process lock, waited for as long as its holder works, then the file
// lock within `wait` (10 s; tests pass less).
Result<OAuthRefreshLock> acquire_oauth_refresh_lock(const std::filesystem::path& credentials_path,
                                                    const std::string& profile,
                                                    std::chrono::milliseconds wait = kRefreshLockWait);

}  // namespace mirel::filaro
