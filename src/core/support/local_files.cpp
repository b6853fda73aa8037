#include "core/support/local_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/support/crypto.hpp"
#include "core/support/utf8.hpp"

namespace mirel::support {

namespace fs = std::filesystem;

std::string destination_file_name(const fs::path& destination) {
    std::string name = destination.filename().string();
    if (name.empty() || name == "." || name == ".." || !utf8::valid(name)) return "download";
    return name;
}

Result<TempSibling> TempSibling::create(const fs::path& destination, std::string_view tag) {
    fs::path dir = destination.parent_path();
    std::string base = destination_file_name(destination);
    for (int i = 0; i < 8; ++i) {
        fs::path p = dir / fmt::format("{}.{}-{}-{}", base, tag, ::getpid(), crypto::hex_encode(crypto::random_bytes(6)));
        int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return TempSibling(p, fd);
        if (errno != EEXIST) return fail(CliError::io(IoError::from_errno(errno, p.string())));
    }
    return fail(CliError::io(IoError::from_errno(EEXIST, destination.string())));
}

TempSibling::TempSibling(TempSibling&& o) noexcept : path_(std::move(o.path_)), fd_(o.fd_), done_(o.done_) {
    o.fd_ = -1;
    o.done_ = true;
}

TempSibling::~TempSibling() {
    if (fd_ >= 0) ::close(fd_);
    if (!done_) ::unlink(path_.c_str());
}

Result<void> TempSibling::reset() {
    if (::ftruncate(fd_, 0) != 0) return fail(CliError::io(IoError::from_errno(errno, path_.string())));
    if (::lseek(fd_, 0, SEEK_SET) < 0) return fail(CliError::io(IoError::from_errno(errno, path_.string())));
    return {};
}

void start_writeback(int fd, std::uint64_t offset, std::uint64_t length) {
    if (length > 0)
        (void)::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

Result<void> TempSibling::commit(const fs::path& destination) {
    if (::fsync(fd_) != 0) return fail(CliError::io(IoError::from_errno(errno, path_.string())));
    return rename_to(destination);
}

Result<void> TempSibling::rename_to(const fs::path& destination) {
    if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0)
        return fail(CliError::io(IoError::from_errno(errno, path_.string())));
    if (::rename(path_.c_str(), destination.c_str()) != 0)
        return fail(CliError::io(IoError::from_errno(errno, destination.string())));
    done_ = true;
    return {};
}

Result<void> GroupCommit::commit(TempSibling& tmp, const fs::path& destination) {
    // Each file's data is synced by its own thread, so the syncs of many
    // items run (and are journalled) together and overlap other items'
    // fetching; the renames of all files synced so far are then done by one
    // of them, in one go.
    if (::fdatasync(tmp.fd()) != 0) return fail(CliError::io(IoError::from_errno(errno, tmp.path().string())));
    Entry me{&tmp, &destination, std::nullopt};
    std::unique_lock lock(mu_);
    pending_.push_back(&me);
    while (!me.result) {
        if (writing_) {
            cv_.wait(lock);
            continue;
        }
        writing_ = true;
        auto group = std::exchange(pending_, {});
        lock.unlock();
        std::vector<Result<void>> results;
        results.reserve(group.size());
        for (Entry* e : group) results.push_back(e->tmp->rename_to(*e->destination));
        lock.lock();
        for (std::size_t i = 0; i < group.size(); ++i) group[i]->result = std::move(results[i]);
        writing_ = false;
        cv_.notify_all();
    }
    return std::move(*me.result);
}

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

Result<void> preallocate(int fd, std::uint64_t size, const std::string& name) {
    if (size == 0) return {};
    int r;
    do r = ::fallocate(fd, 0, 0, static_cast<off_t>(size));
    while (r != 0 && errno == EINTR);
    if (r == 0) return {};
    if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
        return fail(CliError::io(IoError::from_errno(errno, name)));
    // No reservation here (never zero-filled by hand): size the file only.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) >= size) return {};
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return fail(CliError::io(IoError::from_errno(errno, name)));
    return {};
}

namespace {

// "<pid>-<12 hex digits>" as TempSibling names them; the pid, or 0.
pid_t partial_owner(std::string_view rest) {
    auto dash = rest.find('-');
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
void remove_orphans(const fs::path& dir, const std::string& prefix, const std::string& any_tag = {}) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> orphans;
    while (auto* e = ::readdir(d)) {
        std::string_view n = e->d_name;
        std::size_t rest;
        if (!prefix.empty()) {
            if (!n.starts_with(prefix)) continue;
            rest = prefix.size();
        } else {
            auto at = n.rfind(any_tag);
            if (at == std::string_view::npos || at == 0) continue;
            rest = at + any_tag.size();
        }
        pid_t pid = partial_owner(n.substr(rest));
        if (pid <= 0 || pid == ::getpid()) continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // alive (or not ours to ask)
        orphans.emplace_back(n);
    }
    ::closedir(d);
    for (const auto& n : orphans) {
        const fs::path p = dir / n;
        struct stat st {};
        if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) ::unlink(p.c_str());
    }
}

fs::path directory_of(const fs::path& destination) {
    return destination.parent_path().empty() ? fs::path(".") : destination.parent_path();
}

}  // namespace

void remove_orphaned_partials(const fs::path& destination, std::string_view tag) {
    remove_orphans(directory_of(destination), destination_file_name(destination) + "." + std::string(tag) + "-");
}

void remove_orphaned_partials_in(const fs::path& directory, std::string_view tag) {
    remove_orphans(directory, {}, "." + std::string(tag) + "-");
}

void GroupCommit::remove_orphans_once(const fs::path& destination) {
    const fs::path dir = directory_of(destination);
    {
        std::lock_guard lock(swept_mu_);
        if (!swept_.insert(dir).second) return;
    }
    remove_orphaned_partials_in(dir);
}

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
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
