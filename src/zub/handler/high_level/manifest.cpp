/*
 * Writes a listing as a CSV file that appears under its final name only once it is complete. The
 * whole text is built in memory, written to a temporary file beside the target, flushed to disk
 * and then renamed over it. A failure before the rename therefore leaves an earlier manifest at
 * that path as it was.
 */
#include "zub/handler/high_level/manifest.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "core/support/fd_io.hpp"
#include "zub/handler/high_level/support.hpp"

namespace mirel::zub::high_level {

// Quotes a value only when it holds a comma, a quote or a line break, and doubles inner quotes:
// a"b becomes "a""b", while plain text passes unchanged.
std::string csv_field(std::string_view v) {
    if (v.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(v);
    std::string out = "\"";
    for (char c : v) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

Result<void> write_listing_manifest(const std::string& path, std::string_view label,
                                    const std::vector<ListingItem>& items) {
    std::string text = "command,item_type,source,relative_key,size,etag,last_modified,storage_class,version_id\n";
    // The label is the same on every row, so it is escaped once.
    const std::string command = csv_field(label);
    for (const auto& it : items) {
        text += fmt::format("{},{},{},{},{},{},{},{},{}\n", command, csv_field(it.item_type), csv_field(it.source),
                            csv_field(it.relative_key), it.size, csv_field(it.etag.value_or("")),
                            csv_field(it.last_modified.value_or("")), csv_field(it.storage_class.value_or("")),
                            csv_field(it.version_id.value_or("")));
    }
    std::filesystem::path target(path);
    std::error_code ec;
    // The error code is not examined here; if the directory is still absent, opening the temporary
    // file fails and reports it.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    // Same directory as the target, because a rename cannot cross file systems; the process id
    // keeps two processes from sharing one temporary file.
    std::string tmp = fmt::format("{}.tmp-{}", path, ::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(CliError::io(IoError::from_errno(errno, fmt::format("failed to write manifest {}", path))));
    std::size_t off = 0;
    // A write may take only part of the text, so the offset moves by what was accepted and the
    // rest is sent again.
    while (off < text.size()) {
        ssize_t n = ::write(fd, text.data() + off, text.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved first, since close and unlink may overwrite errno.
            int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            return fail(CliError::io(IoError::from_errno(err, fmt::format("failed to write manifest {}", path))));
        }
        off += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return fail(CliError::io(IoError::from_errno(err, fmt::format("failed to write manifest {}", path))));
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return fail(CliError::io(IoError::from_errno(err, fmt::format("failed to write manifest {}", path))));
    }
    return {};
}

}  // namespace mirel::zub::high_level
