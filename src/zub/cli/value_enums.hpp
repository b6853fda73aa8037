#pragma once
// The closed value sets of the object-storage options, each declared once:
// member order is the order that help, completion and the parser's
// invalid-value message list the words in. Words match exactly, letter case
// included; the readers map a word the parser accepted back to its member.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "cli/spec.hpp"
#include "core/agent/phrase_texts.hpp"
#include "core/agent/transfer_values.hpp"
#include "zub/cli/phrase_texts.hpp"

namespace mirel::zub::cli {

using mirel::cli::PossibleValue;

// --recursive-list-mode of cp, mv, rm, sync and restore.
enum class RecursiveListMode : std::uint8_t { Auto, Flat, Hierarchical };
inline constexpr PossibleValue kRecursiveListModes[] = {
    {"auto", phrase_en::use_surface_defaults_zub_lists},
    {"flat", phrase_en::list_recursively_delimiter_where},
    {"hierarchical", phrase_en::list_recursively_prefix_delimiter},
};

// --overwrite-strategy and --progress-granularity: one value set for both
// families.
using mirel::kOverwriteStrategies;
using mirel::kProgressGranularities;
using mirel::OverwriteStrategy;
using mirel::ProgressGranularity;

// rm --recursive-delete-mode.
enum class RecursiveDeleteMode : std::uint8_t { BottomUp, Direct };
inline constexpr PossibleValue kRecursiveDeleteModes[] = {
    {"bottom-up", phrase_en::delete_children_before_parent_directory},
    {"direct", phrase_en::ask_service_delete_directory_object},
};

// --language of skill list and skill export.
enum class DocLanguage : std::uint8_t { En, Zh };
inline constexpr PossibleValue kDocLanguages[] = {{"en"}, {"zh"}};

// --auth-mode of the public edition.
enum class QoZubAuthMode : std::uint8_t { Aksk, Unified };
inline constexpr PossibleValue kQoZubAuthModes[] = {
    {"aksk", phrase_en::sign_requests_access_key_secret},
    {"unified", phrase_en::use_credentials_managed_unified},
};

// Member of a word (exact match) and word of a member.
std::optional<RecursiveListMode> parse_recursive_list_mode(std::string_view s);
std::optional<OverwriteStrategy> parse_overwrite_strategy(std::string_view s);
std::optional<ProgressGranularity> parse_progress_granularity(std::string_view s);
std::optional<RecursiveDeleteMode> parse_recursive_delete_mode(std::string_view s);
std::optional<DocLanguage> parse_doc_language(std::string_view s);
std::optional<QoZubAuthMode> parse_qo_zub_auth_mode(std::string_view s);
std::string_view recursive_list_mode_name(RecursiveListMode m);
std::string_view overwrite_strategy_name(OverwriteStrategy s);
std::string_view progress_granularity_name(ProgressGranularity g);
std::string_view recursive_delete_mode_name(RecursiveDeleteMode m);
std::string_view doc_language_name(DocLanguage l);
std::string_view qo_zub_auth_mode_name(QoZubAuthMode m);

}  // namespace mirel::zub::cli
