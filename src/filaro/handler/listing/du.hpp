#pragma once
// qo-filaro du: the statistics of every file under a space or folder (counts,
// bytes, size buckets, storage classes, file types, directories, largest and
// oldest samples), the optional cost estimate and the report.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/du_stats.hpp"
#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"
#include "filaro/cli/args.hpp"
#include "filaro/domain/records.hpp"
#include "filaro/handler/listing/listing.hpp"
#include "filaro/handler/shared/target.hpp"

namespace mirel::filaro {

struct FilaroCommandContext;

// The shared fold (a sample's time is its modification time in
// milliseconds, absent when not above 0), plus the folders seen and the
// manifest rows.
struct FilaroDuStats : du::Stats {
    std::vector<FilaroListingRow> rows;  // kept only when a manifest is wanted
    std::set<std::string> folders;
    std::uint64_t folder_count = 0;
    bool keep_rows = true;
    // The directory map is filled only when the report shows it.
    bool keep_directories = true;
};

FilaroDuStats new_filaro_du_stats(std::size_t top_k, bool keep_rows = true, bool keep_directories = true);
Result<std::size_t> validate_filaro_du_top_k(std::uint64_t top_k);
void du_fold_entry(FilaroDuStats& s, const FileInfo& f, const std::string& instance, const std::string& space,
                   std::string_view root, std::optional<std::uint32_t> max_depth);
// Adds a folder prefix the listing found; false when it was known already.
bool du_add_folder(FilaroDuStats& s, std::string_view prefix);
void merge_filaro_du_stats(FilaroDuStats& run, FilaroDuStats&& task);
nlohmann::json du_cost_estimate(const FilaroDuStats& s, const std::map<std::string, double>& prices,
                                std::int64_t now_ms);
nlohmann::json render_du_report(const GlobalArgs& g, const FilaroTarget& target, const FilaroDuStats& s,
                                const cli::DuArgs& a, std::optional<nlohmann::json> cost,
                                const std::optional<std::string>& manifest_path, std::size_t concurrency);

// The target is the one the dispatcher's check made.
Result<int> filaro_du(const GlobalArgs& g, const FilaroCommandContext& ctx, const cli::DuArgs& args,
                      FilaroTarget target);
void register_filaro_du();

}  // namespace mirel::filaro
