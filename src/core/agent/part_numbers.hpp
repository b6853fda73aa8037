#pragma once
// Part numbers of an existing multipart upload, read from the listed part
// items so a checkpointed upload or copy can resume.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace mirel {

// The first candidate member that holds an unsigned 32-bit number, either as a
// non-negative integer or as decimal digits with an optional leading "+".
// Candidates holding anything else are passed over. Never fails.
std::optional<std::uint32_t> json_u32_field(const nlohmann::json& value, std::initializer_list<std::string_view> names);

// Adds the part number of every item that has one ("part_number", "part_id",
// "PartNumber", in that order). `items` is a JSON array; anything else adds nothing.
void collect_part_numbers(const nlohmann::json& items, std::set<std::uint32_t>& out);
void collect_part_numbers(const std::vector<nlohmann::json>& items, std::set<std::uint32_t>& out);

}  // namespace mirel
