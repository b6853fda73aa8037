#pragma once
// Resume-or-start choice of a multipart upload checkpoint.

#include <cstdint>
#include <optional>
#include <string_view>

namespace mirel::app {

// A loaded checkpoint is resumed only when it was made for this very upload
// (bucket, key, source file, size and part size); anything else starts afresh,
// so parts of another file are never completed into this object.
template <class Checkpoint>
Checkpoint checkpoint_or_new(std::optional<Checkpoint> loaded, std::string_view bucket, std::string_view key,
                             std::string_view source_path, std::uint64_t file_size, std::uint64_t part_size) {
    if (loaded && loaded->bucket == bucket && loaded->key == key && loaded->source_path == source_path &&
        loaded->file_size == file_size && loaded->part_size == part_size)
        return std::move(*loaded);
    Checkpoint fresh{};
    fresh.bucket = std::string(bucket);
    fresh.key = std::string(key);
    fresh.source_path = std::string(source_path);
    fresh.file_size = file_size;
    fresh.part_size = part_size;
    return fresh;
}

}  // namespace mirel::app
