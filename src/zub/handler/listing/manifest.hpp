#pragma once
// The listing manifest of ls, du and find: one CSV row per listed item.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/csv_parts.hpp"
#include "core/support/error.hpp"

namespace mirel::zub::high_level {

// One entry of a listing result of ls, rm, restore, du and find, and one row
// of the listing manifest.
struct ListingEntry {
    std::string source{};
    std::string relative_key{};
    std::optional<std::string> etag{};
    std::optional<std::string> last_modified{};
    std::optional<std::string> storage_class{};
    std::optional<std::string> version_id{};
    std::string item_type{};
    std::uint64_t size = 0;
};
using ListingItem = ListingEntry;

// Streamed into parts of at most 50 MiB ("<stem>.part-0002.csv", ...).
Result<void> write_listing_manifest(const std::string& path, std::string_view label,
                                    const std::vector<ListingItem>& items);
using mirel::csv_field;

}  // namespace mirel::zub::high_level
