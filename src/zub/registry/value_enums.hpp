#pragma once
// Closed value sets of options that the registry's own commands declare
// (documentation language, recursive delete mode), and the JSON rows of an
// `ls` listing with optional human-readable sizes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "cli/spec.hpp"

namespace mirel::zub::registry {

enum class DocLanguage : std::uint8_t { En, Zh };
enum class RecursiveDeleteMode : std::uint8_t { BottomUp, Direct };

std::span<const mirel::cli::PossibleValue> doc_language_values();
std::span<const mirel::cli::PossibleValue> recursive_delete_mode_values();
std::optional<DocLanguage> parse_doc_language(std::string_view s);
std::string_view doc_language_name(DocLanguage l);
std::optional<RecursiveDeleteMode> parse_recursive_delete_mode(std::string_view s);
std::string_view recursive_delete_mode_name(RecursiveDeleteMode m);

struct ListingRow {
    std::string key;
    std::string entry_type;
    std::uint64_t size = 0;
    std::optional<std::string> last_modified;
    std::optional<std::string> etag;
    std::optional<std::string> storage_class;
};

std::vector<nlohmann::json> listing_rows_json(const std::vector<ListingRow>& rows, bool human_readable);
// "1023 B", "1.00 KiB", ... up to TiB.
std::string human_size_text(std::uint64_t n);

}  // namespace mirel::zub::registry
