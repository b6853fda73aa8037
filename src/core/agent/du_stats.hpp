#pragma once
// The statistics of the usage (`du`) commands of both families: counts and
// bytes by file type, directory, size bucket and storage class, the largest
// and the oldest samples, and the cost estimate. Memory stays bounded
// whatever a listing holds: at most 1,024 keys per category map (further new
// keys are counted under "(other)") and `top_k` samples per list. A family
// gives each file's name, size, class, time and directory key; what it
// reports beyond these stays with it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace mirel::du {

inline constexpr std::size_t kCategoryLimit = 1024;
inline constexpr std::string_view kOtherCategory = "(other)";

struct Counts {
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;
};
using Categories = std::map<std::string, Counts>;

// Adds to `key`; a key not yet present while the map holds kCategoryLimit
// keys or more is counted under "(other)" instead.
void add_category(Categories& m, const std::string& key, Counts c);

struct Sample {
    std::string name;  // object key or file path
    std::uint64_t size = 0;
    std::optional<std::int64_t> time_ms;  // orders the oldest; a sample without one is never among them
    std::optional<std::string> last_modified;  // the listing's own text of the time, when it gave one
    std::optional<std::string> storage_class;
};

struct Stats {
    std::size_t top_k = 10;
    std::uint64_t count = 0, total_bytes = 0;
    Categories file_types, directories, size_histogram, storage_classes;
    std::vector<Sample> largest, oldest;
};

// Empty statistics with the four size buckets present.
Stats new_stats(std::size_t top_k);

// "0-1K", "1K-1M", "1M-100M" or ">100M".
std::string_view size_bucket(std::uint64_t size);
// The lower-case text after the last dot of the last path segment, or
// "(none)".
std::string file_type(std::string_view name);
// Upper case; an empty class is "STANDARD".
std::string storage_class_key(std::string_view storage_class);

// Folds one file in: `sample.storage_class` is set to its key; `directory`
// is its group, none when the command keeps no groups.
void add_file(Stats& s, Sample sample, const std::optional<std::string>& directory);
// Folds the statistics of one listing task into the run's.
void merge(Stats& total, Stats&& part);

// {"<key>": {"bytes": .., "<count_name>": ..}, ...}.
nlohmann::json categories_json(const Categories& m, std::string_view count_name);

// The hints of the cost estimate, in the family's own words.
struct CostHints {
    std::string_view old_standard;  // STANDARD bytes and a sample older than 90 days
    std::string_view unknown_class;  // a class "UNKNOWN" was counted; empty: no such hint
};
// Storage-capacity cost by class from the prices (CNY per GB and month).
nlohmann::json cost_estimate(const Stats& s, const std::map<std::string, double>& prices, std::int64_t now_ms,
                             const CostHints& hints);

}  // namespace mirel::du
