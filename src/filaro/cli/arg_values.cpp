// Value enumerations of the drive arguments and the reading helpers.
#include <charconv>
#include <limits>

#include "filaro/cli/args.hpp"
#include "filaro/cli/rows.hpp"

namespace mirel::filaro::cli {

// The spans view the tables of rows.hpp without copying them. value_name below indexes the same
// rows, so reordering a table changes the names its variants print.
std::span<const PossibleValue> overwrite_strategy_values() { return rows::kOverwriteStrategies; }
std::span<const PossibleValue> progress_granularity_values() { return rows::kProgressGranularities; }
std::span<const PossibleValue> recursive_delete_mode_values() { return rows::kRecursiveDeleteModes; }
std::span<const PossibleValue> owner_type_values() { return rows::kOwnerTypes; }
std::span<const PossibleValue> service_type_values() { return rows::kServiceTypes; }
std::span<const PossibleValue> doc_language_values() { return rows::kDocLanguages; }
std::span<const PossibleValue> filaro_auth_mode_values() { return rows::kFilaroAuthModes; }

namespace {
// Uses the enumerator's number as the row index: OwnerType::Group is 1 and so takes
// values[1].name. A number beyond the table gives an empty view instead of a read past its end.
template <class E>
std::string_view name_in(std::span<const PossibleValue> values, E v) {
    auto i = static_cast<std::size_t>(v);
    return i < values.size() ? values[i].name : std::string_view{};
}
}  // namespace

std::string_view value_name(OverwriteStrategy v) { return name_in(overwrite_strategy_values(), v); }
std::string_view value_name(ProgressGranularity v) { return name_in(progress_granularity_values(), v); }
std::string_view value_name(RecursiveDeleteMode v) { return name_in(recursive_delete_mode_values(), v); }
std::string_view value_name(OwnerType v) { return name_in(owner_type_values(), v); }
std::string_view value_name(ServiceType v) { return name_in(service_type_values(), v); }
std::string_view value_name(DocLanguage v) { return name_in(doc_language_values(), v); }
std::string_view value_name(FilaroAuthMode v) { return name_in(filaro_auth_mode_values(), v); }

std::expected<std::string, std::string> parse_i32_value(std::string_view text) {
    // Read as a signed 64-bit number first, then range-checked, so that an
    // out-of-range value is told apart from one that is not a number.
    std::string_view digits = text;
    bool negative = false;
    // At most one sign is taken off. In "+-5" the second sign stays in digits, where from_chars
    // for an unsigned type rejects it.
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    // Tested on text rather than digits, so that a lone "-" goes on to the invalid digit message.
    if (text.empty()) return std::unexpected("cannot parse integer from empty string");
    std::uint64_t magnitude = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    // Comes before the range tests because from_chars moves ptr past all the digits even on
    // overflow: twenty nines followed by an x stop short of the end and count as a bad digit, not
    // as too large.
    if (digits.empty() || ptr != digits.data() + digits.size() || ec == std::errc::invalid_argument)
        return std::unexpected("invalid digit found in string");
    constexpr std::uint64_t kI64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // The negative side reaches one further: 9223372036854775808 passes this test with a minus
    // sign and fails it without.
    if (ec == std::errc::result_out_of_range || magnitude > kI64Max + (negative ? 1 : 0))
        return std::unexpected(negative ? "number too small to fit in target type" : "number too large to fit in target type");
    constexpr std::uint64_t kMax = std::numeric_limits<std::int32_t>::max();
    if (magnitude > kMax + (negative ? 1 : 0))
        return std::unexpected(std::string(text) + " is not in -2147483648..=2147483647");
    // The magnitude is at most 2147483648 here, so the negation cannot overflow. Printing the
    // number afresh drops a plus sign and leading zeros: "+007" becomes "7" and "-0" becomes "0".
    std::int64_t v = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return std::to_string(v);
}

namespace detail {

std::expected<std::string, ParseError> text(const Matches& m, std::string_view id) {
    return mirel::cli::require_value(m, id);
}

std::expected<std::uint64_t, ParseError> number(const Matches& m, std::string_view id) {
    return mirel::cli::require_u64(m, id);
}

std::optional<std::uint64_t> optional_number(const Matches& m, std::string_view id) {
    return mirel::cli::optional_u64(m, id);
}

// Overwrites all six fields of t, so values set before the call are lost. No path here returns an
// error.
std::expected<void, ParseError> read_target(const Matches& m, TargetOptions& t) {
    t.path = m.value("path");
    t.by_name = m.flag("by_name");
    t.instance = m.value("instance");
    t.space = m.value("space");
    t.folder = m.value("folder");
    t.file = m.value("file");
    return {};
}

}  // namespace detail

}  // namespace mirel::filaro::cli
