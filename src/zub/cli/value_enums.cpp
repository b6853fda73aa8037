/*
 * Maps words to enum members and back for the closed value sets by position in a PossibleValue
 * table. The parse functions share member_of and the name functions share word_of, so each table
 * must stay in step with its enum's declaration order. Inserting a member in one without the other
 * shifts the later pairs.
 */
#include "zub/cli/value_enums.hpp"

namespace mirel::zub::cli {

namespace {

// Members are numbered in table order, so a word's index is its member.
template <class E>
std::optional<E> member_of(std::span<const PossibleValue> table, std::string_view s) {
    // A linear scan: "flat" sits at index 1 of kRecursiveListModes and so becomes
    // RecursiveListMode::Flat.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].name == s) return static_cast<E>(i);
    // An unknown word gives an empty result rather than a default.
    return std::nullopt;
}

// The reverse of member_of. A value beyond the table falls back to its first word, so the table
// must hold at least one row.
template <class E>
std::string_view word_of(std::span<const PossibleValue> table, E v) {
    auto i = static_cast<std::size_t>(v);
    return i < table.size() ? table[i].name : table[0].name;
}

}  // namespace

std::optional<RecursiveListMode> parse_recursive_list_mode(std::string_view s) {
    return member_of<RecursiveListMode>(kRecursiveListModes, s);
}
std::optional<OverwriteStrategy> parse_overwrite_strategy(std::string_view s) {
    return member_of<OverwriteStrategy>(kOverwriteStrategies, s);
}
std::optional<ProgressGranularity> parse_progress_granularity(std::string_view s) {
    return member_of<ProgressGranularity>(kProgressGranularities, s);
}
std::optional<RecursiveDeleteMode> parse_recursive_delete_mode(std::string_view s) {
    return member_of<RecursiveDeleteMode>(kRecursiveDeleteModes, s);
}
std::optional<DocLanguage> parse_doc_language(std::string_view s) { return member_of<DocLanguage>(kDocLanguages, s); }
std::optional<QoZubAuthMode> parse_qo_zub_auth_mode(std::string_view s) {
    return member_of<QoZubAuthMode>(kQoZubAuthModes, s);
}

std::string_view recursive_list_mode_name(RecursiveListMode m) { return word_of(kRecursiveListModes, m); }
std::string_view overwrite_strategy_name(OverwriteStrategy s) { return word_of(kOverwriteStrategies, s); }
std::string_view progress_granularity_name(ProgressGranularity g) { return word_of(kProgressGranularities, g); }
std::string_view recursive_delete_mode_name(RecursiveDeleteMode m) { return word_of(kRecursiveDeleteModes, m); }
std::string_view doc_language_name(DocLanguage l) { return word_of(kDocLanguages, l); }
std::string_view qo_zub_auth_mode_name(QoZubAuthMode m) { return word_of(kQoZubAuthModes, m); }

}  // namespace mirel::zub::cli
