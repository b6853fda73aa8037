#pragma once
// The arms of the high-level dispatcher that read or change the namespace:
// ls, du, stat, find, cat, presign, mb, rb and mkdir, one file each.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/du_stats.hpp"
#include "core/agent/global_args.hpp"
#include "core/config/runtime.hpp"
#include "core/support/error.hpp"
#include "zub/cli/command_tree.hpp"
#include "zub/client/zub_client.hpp"
#include "zub/handler/high_level/command_spec.hpp"
#include "zub/handler/listing/listing.hpp"

namespace mirel::zub::high_level {

// Each arm takes the target its entry made (`spec.object`).
Result<int> run_arm(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient& client, cli::QoZubCommand& cmd,
                    const HighLevelCommandSpec& spec);

Result<int> handle_ls(GlobalArgs& g, const ZubClient& client, const cli::LsArgs& a,
                      const std::optional<ObjectLocation>& target);
Result<int> handle_du(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient& client, const cli::DuArgs& a,
                      const ObjectLocation& target);
Result<int> handle_stat(GlobalArgs& g, const ZubClient& client, const cli::StatArgs& a, const ObjectLocation& target);
Result<int> handle_find(GlobalArgs& g, const ZubClient& client, const cli::FindArgs& a, const ObjectLocation& target);
Result<int> handle_cat(GlobalArgs& g, const ZubClient& client, const cli::CatArgs& a, const ObjectLocation& target);
Result<int> handle_presign(GlobalArgs& g, const ZubClient& client, const cli::PresignArgs& a, const ObjectLocation& target);
Result<int> handle_mb(GlobalArgs& g, const ZubClient& client, const cli::MbArgs& a, const ObjectLocation& target);
Result<int> handle_rb(GlobalArgs& g, const ZubClient& client, const cli::RbArgs& a, const ObjectLocation& target);
Result<int> handle_mkdir(GlobalArgs& g, const ZubClient& client, const cli::MkdirArgs& a, const ObjectLocation& target);

// A text that may be missing, as JSON (null when it is).
nlohmann::json opt_text(const std::optional<std::string>& s);

// ls helpers
struct LsEntry {
    std::string key;
    std::optional<std::string> last_modified, etag, storage_class;
    std::string entry_type;  // "file" or "directory"
    std::uint64_t size = 0;
};
void fold_directory_markers(std::vector<ListedObject>& objects, std::vector<std::string>& prefixes,
                            const std::optional<std::string>& listed_prefix);
std::vector<LsEntry> build_ls_entries(const std::vector<ListedObject>& objects, const std::vector<std::string>& prefixes);
Result<void> sort_ls_entries(std::vector<LsEntry>& entries, const std::optional<std::string>& sort);
std::vector<std::string> parse_ls_columns(const std::optional<std::string>& columns,
                                          const std::vector<std::string>& defaults);

// du statistics: the shared fold, plus the directories seen and the service
// request ids of the listing (at most 1,024, the rest counted).
struct DuStats : du::Stats {
    std::uint64_t directory_count = 0;
    std::vector<std::string> request_ids;
    std::uint64_t request_ids_omitted = 0;
};
DuStats new_du_stats(std::uint64_t top_k);
void add_du_object(DuStats& s, const std::optional<std::string>& prefix, const ListedObject& o,
                   std::optional<std::uint32_t> max_depth);
void merge_du_stats(DuStats& total, DuStats&& part);
Result<std::map<std::string, double>> parse_zub_storage_prices(const std::vector<std::string>& entries);
nlohmann::json estimate_du_cost(const DuStats& s, const std::map<std::string, double>& prices, std::int64_t now_ms);

}  // namespace mirel::zub::high_level
