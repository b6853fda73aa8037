#include "zub/handler/transfer/local_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "core/support/crypto.hpp"
#include "core/support/utf8.hpp"

namespace mirel::zub::transfer {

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
    ::close(fd_);
    fd_ = -1;
    if (::rename(path_.c_str(), destination.c_str()) != 0)
        return fail(CliError::io(IoError::from_errno(errno, destination.string())));
    done_ = true;
    return {};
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

}  // namespace mirel::zub::transfer
