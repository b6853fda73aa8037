/*
 * Reads part numbers out of loosely typed JSON, taking a number or a digit string and passing over
 * what does not fit in 32 bits. Both collect_part_numbers overloads hand each item to add_item,
 * which asks json_u32_field for the first usable member. The set merges duplicates.
 */
#include "core/agent/part_numbers.hpp"

#include <limits>
#include <string>

#include <nlohmann/json.hpp>

namespace mirel {

namespace {

constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

std::optional<std::uint32_t> u32_from_text(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so `v` is at most kU32Max before the next step and the 64-bit
        // product cannot wrap, however long the text is: 4294967296 is refused at its tenth digit.
        if (v > kU32Max) return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

std::optional<std::uint32_t> u32_from_value(const nlohmann::json& v) {
    if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        if (n <= kU32Max) return static_cast<std::uint32_t>(n);
        return std::nullopt;
    }
    // is_number_integer also holds for unsigned values, which is why those are handled first; what
    // arrives here is signed and may be negative.
    if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        if (n >= 0 && static_cast<std::uint64_t>(n) <= kU32Max) return static_cast<std::uint32_t>(n);
        return std::nullopt;
    }
    if (v.is_string()) return u32_from_text(v.get_ref<const std::string&>());
    return std::nullopt;
}

void add_item(const nlohmann::json& item, std::set<std::uint32_t>& out) {
    if (auto n = json_u32_field(item, {"part_number", "part_id", "PartNumber"})) out.insert(*n);
}

}  // namespace

std::optional<std::uint32_t> json_u32_field(const nlohmann::json& value, std::initializer_list<std::string_view> names) {
    if (!value.is_object()) return std::nullopt;
    for (auto name : names) {
        auto it = value.find(name);
        if (it == value.end()) continue;
        if (auto n = u32_from_value(*it)) return n;
    }
    return std::nullopt;
}

void collect_part_numbers(const nlohmann::json& items, std::set<std::uint32_t>& out) {
    if (!items.is_array()) return;
    for (const auto& item : items) add_item(item, out);
}

void collect_part_numbers(const std::vector<nlohmann::json>& items, std::set<std::uint32_t>& out) {
    for (const auto& item : items) add_item(item, out);
}

}  // namespace mirel
