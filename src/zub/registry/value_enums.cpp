/*
 * Gives the registry its option value sets, turns byte counts into readable text, and builds the
 * JSON rows of a listing. The row builder calls the size formatter when readable sizes are asked
 * for, so "size" is then a string instead of a number.
 */
#include "zub/registry/value_enums.hpp"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace mirel::zub::registry {

std::span<const mirel::cli::PossibleValue> doc_language_values() { return cli::kDocLanguages; }
std::span<const mirel::cli::PossibleValue> recursive_delete_mode_values() { return cli::kRecursiveDeleteModes; }

std::string human_size_text(std::uint64_t n) {
    if (n <= 1023) return std::to_string(n) + " B";
    static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    double v = static_cast<double>(n) / 1024.0;
    std::size_t u = 0;
    // The unit index stops at TiB, the last entry. 1536 enters as 1.5 and gives "1.50 KiB";
    // 1048576 enters as 1024, is divided once and gives "1.00 MiB"; 2^50 ends as "1024.00 TiB".
    while (v >= 1024.0 && u < 3) {
        v /= 1024.0;
        ++u;
    }
    // printf rounds the binary value to nearest (ties to even under the
    // default rounding mode), which is the rounding wanted here.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f %s", v, kUnits[u]);
    return buf;
}

std::vector<nlohmann::json> listing_rows_json(const std::vector<ListingRow>& rows, bool human_readable) {
    using nlohmann::json;
    // Absent fields become null, so the rows share one set of keys.
    auto opt = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
    std::vector<json> out;
    out.reserve(rows.size());
    for (const auto& r : rows)
        out.push_back(json{{"key", r.key},
                           {"entry_type", r.entry_type},
                           {"size", human_readable ? json(human_size_text(r.size)) : json(r.size)},
                           {"last_modified", opt(r.last_modified)},
                           {"etag", opt(r.etag)},
                           {"storage_class", opt(r.storage_class)}});
    return out;
}

}  // namespace mirel::zub::registry
