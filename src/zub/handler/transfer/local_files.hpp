#pragma once
// Local files of the transfers: never written in place. New content goes to
// a sibling created exclusively (no symbolic link followed, random suffix),
// is checked, synced, and only then renamed over the destination.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/agent/error.hpp"

namespace mirel::zub::transfer {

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

private:
    TempSibling(std::filesystem::path p, int fd) : path_(std::move(p)), fd_(fd) {}
    std::filesystem::path path_;
    int fd_ = -1;
    bool done_ = false;
};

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

}  // namespace mirel::zub::transfer
