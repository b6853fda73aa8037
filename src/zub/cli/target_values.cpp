/*
 * Checks single command-line values and gives back either the text to keep or an error message.
 * The three target checks trim first; the two for URIs then share split_zub_text and differ in
 * what they return. The integer check does not trim: it takes the sign and digits apart by hand
 * and ends in one range test. The functions share no state, and the target messages that quote the
 * value show it untrimmed.
 */
#include "zub/cli/target_values.hpp"

#include <charconv>

#include <fmt/format.h>

#include "core/support/utf8.hpp"
#include "zub/cli/zub_uri.hpp"

namespace mirel::zub::cli {

std::expected<std::string, std::string> parse_bucket_uri_value(std::string_view raw) {
    const auto parts = split_zub_text(utf8::trim(raw), DoubledScheme::AsWritten);
    if (!parts)
        return std::unexpected(fmt::format(
            "invalid bucket URI '{}': positional targets must use zub://bucket; use --bucket <bucket> for flag style",
            raw));
    if (parts->bucket.empty())
        return std::unexpected(fmt::format("invalid bucket URI '{}': missing bucket name in zub://bucket", raw));
    if (parts->key && !parts->key->empty())
        return std::unexpected(
            fmt::format("invalid bucket URI '{}': expected zub://bucket; pass object/prefix parameters separately", raw));
    return std::string(parts->bucket);
}

std::expected<std::string, std::string> parse_object_list_uri_value(std::string_view raw) {
    const std::string_view v = utf8::trim(raw);
    const auto parts = split_zub_text(v, DoubledScheme::AsWritten);
    if (!parts)
        return std::unexpected(fmt::format(
            "invalid object list URI '{}': positional targets must use zub://bucket[/prefix]; use --bucket <bucket> "
            "--prefix <prefix> for flag style",
            raw));
    if (parts->bucket.empty())
        return std::unexpected(
            fmt::format("invalid object list URI '{}': missing bucket name in zub://bucket[/prefix]", raw));
    // The parts serve only as a check; returning the whole text keeps the scheme and the prefix.
    return std::string(v);
}

std::expected<std::string, std::string> parse_bucket_flag_value(std::string_view raw) {
    std::string_view v = utf8::trim(raw);
    if (v.empty()) return std::unexpected(std::string("bucket name cannot be empty"));
    if (v.find('/') != std::string_view::npos)
        return std::unexpected(fmt::format(
            "invalid bucket flag '{}': --bucket expects a bucket name only; use positional zub://bucket for URI style",
            raw));
    return std::string(v);
}

std::expected<std::string, std::string> parse_ranged_integer(std::string_view raw, std::int64_t lo, std::int64_t hi) {
    if (raw.empty()) return std::unexpected(std::string("cannot parse integer from empty string"));
    std::string_view digits = raw;
    bool negative = false;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::unexpected(std::string("invalid digit found in string"));
    for (char c : digits)
        if (c < '0' || c > '9') return std::unexpected(std::string("invalid digit found in string"));
    // Digits only from here: read the magnitude, then apply the sign within
    // the signed 64-bit range.
    std::uint64_t mag = 0;
    // from_chars accepts no plus sign, hence the sign was cut off above. On overflow it leaves
    // `mag` at 0, so `ec` has to be tested as well as the magnitude.
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), mag);
    constexpr std::uint64_t kMaxPos = 9223372036854775807ULL;
    if (ec == std::errc::result_out_of_range || (!negative && mag > kMaxPos) || (negative && mag > kMaxPos + 1))
        return std::unexpected(std::string(negative ? "number too small to fit in target type"
                                                    : "number too large to fit in target type"));
    // The magnitude 9223372036854775808 has no positive signed form, so it maps straight to
    // INT64_MIN instead of being negated.
    std::int64_t n = negative ? (mag == kMaxPos + 1 ? INT64_MIN : -static_cast<std::int64_t>(mag))
                              : static_cast<std::int64_t>(mag);
    if (n < lo || n > hi) return std::unexpected(fmt::format("{} is not in {}..={}", n, lo, hi));
    // Printing the number drops a plus sign and leading zeros: `+007` becomes `7`, and `-0`
    // becomes `0`.
    return std::to_string(n);
}

}  // namespace mirel::zub::cli
