#pragma once
// The value sets the registry's commands use (declared once with the option
// tables), and the JSON rows of an `ls` listing with optional human-readable
// sizes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "cli/spec.hpp"
#include "zub/cli/value_enums.hpp"

namespace mirel::zub::registry {

using cli::DocLanguage;
using cli::RecursiveDeleteMode;
using cli::ProgressGranularity;
using cli::doc_language_name;
using cli::parse_doc_language;
using cli::parse_recursive_delete_mode;
using cli::recursive_delete_mode_name;

std::span<const mirel::cli::PossibleValue> doc_language_values();
std::span<const mirel::cli::PossibleValue> recursive_delete_mode_values();

struct ListingRow {
    std::string key{};
    std::string entry_type{};
    std::uint64_t size = 0;
    std::optional<std::string> last_modified{};
    std::optional<std::string> etag{};
    std::optional<std::string> storage_class{};
};

std::vector<nlohmann::json> listing_rows_json(const std::vector<ListingRow>& rows, bool human_readable);
// "1023 B", "1.00 KiB", ... up to TiB.
std::string human_size_text(std::uint64_t n);

}  // namespace mirel::zub::registry
