#pragma once
// Local files of the transfers: never written in place. New content goes to
// a sibling created exclusively (no symbolic link followed, random suffix),
// is checked, synced, and only then renamed over the destination.

#include <cstdint>
#include <optional>
#include <filesystem>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>
#include <string_view>

#include "core/support/error.hpp"

namespace mirel::support {

// An exclusively created sibling; deleted on destruction unless committed.
class TempSibling {
public:
    static Result<TempSibling> create(const std::filesystem::path& destination, std::string_view tag);
    TempSibling(TempSibling&& o) noexcept;
    TempSibling& operator=(TempSibling&&) = delete;
    TempSibling(const TempSibling&) = delete;
    ~TempSibling();
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }
    // Empties the file for a new attempt.
    Result<void> reset();
    // fsync, close and rename over `destination`.
    Result<void> commit(const std::filesystem::path& destination);
    // Close and rename, for a file whose bytes are already durable.
    Result<void> rename_to(const std::filesystem::path& destination);

private:
    TempSibling(std::filesystem::path p, int fd) : path_(std::move(p)), fd_(fd) {}
    std::filesystem::path path_;
    int fd_ = -1;
    bool done_ = false;
};

// Publishes finished temporaries a group at a time: each caller syncs its own
// file's data (the syncs of many callers run together), then whoever arrives
// while no group is being renamed renames every file synced so far; the
// others wait for their group. A crash can lose files not yet renamed, never
// publish a torn one.
class GroupCommit {
public:
    Result<void> commit(TempSibling& tmp, const std::filesystem::path& destination);
    // The batch's first download into a directory clears it of orphaned
    // temporaries of any name (one scan per directory, not one per file).
    void remove_orphans_once(const std::filesystem::path& destination);

private:
    struct Entry {
        TempSibling* tmp;
        const std::filesystem::path* destination;
        std::optional<Result<void>> result;
    };
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Entry*> pending_;
    bool writing_ = false;
    std::mutex swept_mu_;
    std::set<std::filesystem::path> swept_;
};

// Writes all of `data` at `offset`.
Result<void> pwrite_all(int fd, std::string_view data, std::uint64_t offset, const std::string& name);

// Reserves `size` bytes for an open file that will be written in place, so a
// full disk fails at once rather than midway; where the file system cannot
// reserve, the file is only sized.
Result<void> preallocate(int fd, std::uint64_t size, const std::string& name);

// Removes temporaries of earlier downloads to `destination` whose process is
// gone (a crash or kill): regular files of our own naming whose pid is not
// alive. Links, foreign names and live processes' files stay. `tag` is the
// one the temporaries were created with.
void remove_orphaned_partials(const std::filesystem::path& destination, std::string_view tag = "zub-partial");
// The same for every name in the directory.
void remove_orphaned_partials_in(const std::filesystem::path& directory, std::string_view tag = "zub-partial");

// Starts writing a byte range of an open file to disk without waiting, so the
// fsync before the rename finds little left to do. Errors surface at fsync.
void start_writeback(int fd, std::uint64_t offset, std::uint64_t length);

// The destination's file name, or "download" when it has none.
std::string destination_file_name(const std::filesystem::path& destination);

Result<std::uint64_t> file_crc64(const std::filesystem::path& path);
// CRC-64 of a byte range of an open file.
Result<std::uint64_t> fd_range_crc64(int fd, std::uint64_t offset, std::uint64_t length, const std::string& name);

// Copies `length` bytes from `src_fd` to `dst_fd` at the given offsets (in the
// kernel where it can).
Result<void> copy_range(int src_fd, std::uint64_t src_off, int dst_fd, std::uint64_t dst_off, std::uint64_t length,
                        const std::string& name);

}  // namespace mirel::support
