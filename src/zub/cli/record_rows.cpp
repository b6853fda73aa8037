/*
 * Holds the non-template helpers behind the row templates: an error builder, a string store and a
 * word lookup.
 */
#include "zub/cli/record_rows.hpp"

#include <deque>
#include <mutex>

namespace mirel::zub::cli {

namespace detail {

ParseError mismatch_error(std::string_view id, std::string_view why) {
    return ParseError::plain(mirel::cli::ErrorKind::InvalidValue,
                             fmt::format("Mismatch between definition and access of `{}`. {}", id, why));
}

std::string_view keep(std::string s) {
    // A deque does not move its elements when one is appended, so views handed out earlier stay
    // valid for the whole run.
    static std::deque<std::string> store;
    static std::mutex mu;
    std::lock_guard lock(mu);
    return store.emplace_back(std::move(s));
}

}  // namespace detail

bool accepts_subcommand(std::span<const SubcommandRow> table, std::string_view word) {
    for (const auto& row : table)
        if (row.word == word) return true;
    return false;
}

}  // namespace mirel::zub::cli
