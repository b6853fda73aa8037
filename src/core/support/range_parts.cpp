/*
 * Takes the parts of a ranged download from fetched temporaries to one joined temporary. A caller
 * holds the lock, publishes each part as it arrives, joins them and removes them last;
 * range_part_complete tells it what an earlier run already left. Joining and removal both pass
 * each part's name through check_local_path before touching it.
 */
#include "core/support/range_parts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/support/crypto.hpp"
#include "core/support/protected_paths.hpp"

namespace mirel::support {

namespace fs = std::filesystem;

// lstat looks at the name itself, so a link to a file of the right size is not complete.
bool range_part_complete(const fs::path& part, std::uint64_t length) {
    struct stat st {};
    return ::lstat(part.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == length;
}

Result<FileLock> lock_range_parts(const fs::path& stem) {
    claim_checkpoint_file(stem);
    return FileLock::acquire(lock_path_for(stem));
}

Result<void> publish_range_part(TempSibling& written, const fs::path& part, std::uint64_t length) {
    struct stat st {};
    if (::fstat(written.fd(), &st) != 0) return fail(CliError::io(IoError::from_errno(errno, written.path().string())));
    if (static_cast<std::uint64_t>(st.st_size) != length)
        return fail(CliError::transfer_failed(fmt::format("range download length mismatch for '{}': expected={}, actual={}",
                                                          part.string(), length, st.st_size)));
    start_writeback(written.fd(), 0, length);
    return written.rename_to(part);
}

Result<JoinedParts> join_range_parts(const std::vector<fs::path>& parts, const std::vector<RangeSpan>& spans,
                                     std::vector<std::optional<std::uint64_t>> crcs, const fs::path& destination,
                                     std::string_view tag) {
    auto tmp = TempSibling::create(destination, tag);
    if (!tmp) return fail(tmp.error());
    std::uint64_t crc = 0;
    // The three lists are read by the same index and must match in length. Spans must also follow
    // each other in file order, because the CRCs are combined in this order.
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const std::string name = parts[i].string();
        if (auto kept = check_local_path(parts[i]); !kept) return fail(kept.error());
        // A link fails the open, and the size is then taken from the descriptor that is copied, so
        // a name swapped in between changes nothing.
        fdio::UniqueFd fd(::open(parts[i].c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd) return fail(CliError::io(IoError::from_errno(errno, name)));
        struct stat st {};
        if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
            static_cast<std::uint64_t>(st.st_size) != spans[i].length)
            return fail(CliError::io(IoError{IoKind::UnexpectedEof, name + ": part changed size"}));
        if (!crcs[i]) {
            auto own = fd_range_crc64(fd.fd, 0, spans[i].length, name);
            if (!own) return fail(own.error());
            crcs[i] = *own;
        }
        if (auto c = copy_range(fd.fd, 0, tmp->fd(), spans[i].offset, spans[i].length, name); !c) return fail(c.error());
        // Appends this part's CRC to that of all bytes before it; the start value 0 is the CRC of
        // no bytes.
        crc = crypto::crc64_combine(crc, *crcs[i], spans[i].length);
    }
    return JoinedParts{std::move(*tmp), crc};
}

Result<void> remove_range_parts(const std::vector<fs::path>& parts) {
    for (const auto& p : parts) {
        if (auto kept = check_local_path(p); !kept) return kept;
        if (::unlink(p.c_str()) != 0 && errno != ENOENT) return fail(CliError::io(IoError::from_errno(errno, p.string())));
    }
    return {};
}

Result<void> check_room_for_download(const fs::path& destination, std::uint64_t size) {
    const fs::path dir = destination.parent_path().empty() ? fs::path(".") : destination.parent_path();
    struct statvfs vfs {};
    // Without a figure there is no refusal.
    if (::statvfs(dir.c_str(), &vfs) != 0) return {};
    // Block count times block size is taken in 128 bits, so it cannot wrap; a file of exactly the
    // free size passes.
    const auto room = static_cast<unsigned __int128>(vfs.f_bavail) * vfs.f_frsize;
    if (room < size)
        return fail(CliError::io(
            IoError{IoKind::Other, fmt::format("not enough space in '{}' for {} bytes", dir.string(), size)}));
    return {};
}

}  // namespace mirel::support
