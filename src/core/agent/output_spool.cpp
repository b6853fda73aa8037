#include "core/agent/output_spool.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

namespace mirel {

namespace {

constexpr std::size_t kReadPiece = 64u << 10;

CliError spool_error(int err, const std::string& where) {
    return CliError::io(IoError::from_errno(err, "temporary file in " + where));
}

// A file nobody else can open: O_TMPFILE where the file system has it, else
// a private name removed at once.
Result<int> open_unnamed(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fail(spool_error(errno, dir));
    std::string name = (std::filesystem::path(dir) / "mirel-spool-XXXXXX").string();
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return fail(spool_error(errno, dir));
    if (::unlink(buf.data()) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(spool_error(err, dir));
    }
    return fd;
}

}  // namespace

OutputSpool::OutputSpool(std::size_t memory_budget) : budget_(std::max<std::size_t>(memory_budget, 1)) {}

Result<void> OutputSpool::spill() {
    if (!file_) {
        std::error_code ec;
        auto dir = std::filesystem::temp_directory_path(ec);
        auto fd = open_unnamed(ec ? std::string("/tmp") : dir.string());
        if (!fd) return fail(fd.error());
        file_.reset(*fd);
    }
    if (!fdio::write_all(file_.fd, memory_)) return fail(spool_error(errno, "the spool"));
    spilled_ += memory_.size();
    memory_.clear();
    return {};
}

Result<void> OutputSpool::append(std::string_view text) {
    memory_ += text;
    return memory_.size() >= budget_ ? spill() : Result<void>{};
}

Result<void> OutputSpool::drain(const std::function<Result<void>(std::string_view)>& sink) {
    if (file_) {
        std::string piece(std::max(budget_, kReadPiece), '\0');
        std::uint64_t offset = 0;
        while (offset < spilled_) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), spilled_ - offset));
            const ssize_t n = ::pread(file_.fd, piece.data(), want, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail(spool_error(errno, "the spool"));
            if (n == 0) return fail(CliError::io(IoError::from_errno(EIO, "temporary file ended early")));
            if (auto r = sink(std::string_view(piece.data(), static_cast<std::size_t>(n))); !r) return r;
            offset += static_cast<std::uint64_t>(n);
        }
    }
    if (memory_.empty()) return {};
    return sink(memory_);
}

}  // namespace mirel
