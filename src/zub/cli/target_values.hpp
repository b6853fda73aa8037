#pragma once
// Value checks of the low-level targets, run while the command line is
// parsed: `zub://bucket` URIs, object-list URIs and bare bucket names (each
// read with the grammar of zub_uri.hpp), and the ranged integers that are
// read as signed decimals first.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace mirel::zub::cli {

// "zub://bucket" (one trailing '/' allowed) -> "bucket".
std::expected<std::string, std::string> parse_bucket_uri_value(std::string_view raw);
// "zub://bucket[/prefix]" -> the trimmed URI unchanged.
std::expected<std::string, std::string> parse_object_list_uri_value(std::string_view raw);
// A bare bucket name -> the trimmed name.
std::expected<std::string, std::string> parse_bucket_flag_value(std::string_view raw);

// A signed 64-bit decimal within [lo, hi] -> its plain decimal form.
std::expected<std::string, std::string> parse_ranged_integer(std::string_view raw, std::int64_t lo, std::int64_t hi);

// The check of one ranged option, as the argument rows take it.
template <std::int64_t Lo, std::int64_t Hi>
std::expected<std::string, std::string> ranged_integer(std::string_view raw) {
    return parse_ranged_integer(raw, Lo, Hi);
}

}  // namespace mirel::zub::cli
