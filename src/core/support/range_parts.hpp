#pragma once
// The part files of a ranged download, in both families. Each range of the
// file is fetched into a part file of its own beside the destination, named
// from a stem that the download derives from the file's identity (its tag,
// its size and the destination), so a later run of the same download finds
// them again: a part of exactly its range's length counts as done and is not
// fetched again. A range is written into an exclusive temporary and takes its
// part's name only once its length checked, so a part under its name is
// always whole. When every range is there the parts are joined in order into
// a temporary sibling of the destination, their CRC-64s combined, and the
// caller publishes it only once the whole file checks; the parts go after.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/support/error.hpp"
#include "core/support/fd_io.hpp"
#include "core/support/local_files.hpp"
#include "core/support/private_file.hpp"

namespace mirel::support {

// One range of a download: where it starts in the file and its length.
struct RangeSpan {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// Whether `part` is a regular file (no link) of exactly `length` bytes.
bool range_part_complete(const std::filesystem::path& part, std::uint64_t length);

// Held over a download's part files (flock on "<stem>.lock", dropped by the
// system with the process): two runs of one download never share them, and
// a killed run never blocks its resume.
Result<FileLock> lock_range_parts(const std::filesystem::path& stem);

// Gives a fetched range its part's name, once it holds exactly `length`
// bytes. Not synced: a part lost to a power cut fails its length check, or
// the whole file's checksum, and is fetched again; only the joined file is
// synced before it replaces the destination.
Result<void> publish_range_part(TempSibling& written, const std::filesystem::path& part, std::uint64_t length);

struct JoinedParts {
    TempSibling file;   // the whole file, not yet published
    std::uint64_t crc64 = 0;
};

// Copies the parts in order into a new temporary sibling of `destination`
// (tag as the download's temporaries). `crcs[i]`: part i's CRC-64 when the
// run fetched it; a part taken over from an earlier run is read for its own.
// A part that is missing or changed its length fails with the I/O error.
Result<JoinedParts> join_range_parts(const std::vector<std::filesystem::path>& parts,
                                     const std::vector<RangeSpan>& spans,
                                     std::vector<std::optional<std::uint64_t>> crcs,
                                     const std::filesystem::path& destination, std::string_view tag);

// Deletes the part files in order; one that is not there is passed over, any
// other failure stops the removal with its I/O error.
Result<void> remove_range_parts(const std::vector<std::filesystem::path>& parts);

// A ranged download of `size` bytes fails at once, before any range, when the
// destination's folder cannot hold the joined file (or a reply announced an
// absurd size).
Result<void> check_room_for_download(const std::filesystem::path& destination, std::uint64_t size);

}  // namespace mirel::support
