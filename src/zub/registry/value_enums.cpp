#include "zub/registry/value_enums.hpp"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "zub/cli/skill_args.hpp"

namespace mirel::zub::registry {

namespace {
constexpr mirel::cli::PossibleValue kRecursiveDeleteModes[] = {
    {"bottom-up", "Delete children before parent directory objects"},
    {"direct", "Ask the service to delete a directory object recursively"},
};
}  // namespace

std::span<const mirel::cli::PossibleValue> doc_language_values() { return cli::doc_language_values(); }
std::span<const mirel::cli::PossibleValue> recursive_delete_mode_values() { return kRecursiveDeleteModes; }

std::optional<DocLanguage> parse_doc_language(std::string_view s) {
    if (s == "en") return DocLanguage::En;
    if (s == "zh") return DocLanguage::Zh;
    return std::nullopt;
}
std::string_view doc_language_name(DocLanguage l) { return l == DocLanguage::Zh ? "zh" : "en"; }

std::optional<RecursiveDeleteMode> parse_recursive_delete_mode(std::string_view s) {
    if (s == "bottom-up") return RecursiveDeleteMode::BottomUp;
    if (s == "direct") return RecursiveDeleteMode::Direct;
    return std::nullopt;
}
std::string_view recursive_delete_mode_name(RecursiveDeleteMode m) {
    return m == RecursiveDeleteMode::Direct ? "direct" : "bottom-up";
}

std::string human_size_text(std::uint64_t n) {
    if (n <= 1023) return std::to_string(n) + " B";
    static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    double v = static_cast<double>(n) / 1024.0;
    std::size_t u = 0;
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
