#pragma once
// Drive listings: ls of instances, spaces and one folder level, stat, and the
// pieces they share with the other listing commands (manifest rows and the
// manifest file, sizes as text, the --columns list, names looked up by
// --by-name).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"
#include "core/support/saturating.hpp"
#include "filaro/cli/args.hpp"
#include "filaro/domain/client.hpp"
#include "filaro/domain/records.hpp"
#include "filaro/handler/shared/target.hpp"

namespace mirel::filaro {

struct FilaroCommandContext;

// ---- manifest ----

struct FilaroListingRow {
    std::string operation;
    std::string source;
    std::optional<std::string> destination;
    std::uint64_t size = 0;
    std::optional<std::string> etag;
    std::optional<std::uint64_t> crc64;
};

struct FilaroListing {
    std::vector<FilaroListingRow> rows;
    std::uint64_t count = 0;
    std::uint64_t total_bytes = 0;
    static FilaroListing with_totals(std::vector<FilaroListingRow> rows);
};

// The row of one listed file: the size never below 0, the ETag when not
// empty, the CRC-64 when not 0.
FilaroListingRow remote_file_row(std::string operation, const FileInfo& f, const std::string& instance,
                                 const std::string& space);

// Nothing without a path; else the CSV (header command,operation,source,
// destination,size,etag,crc64), streamed into parts of at most 50 MiB.
Result<void> write_manifest_csv(std::string_view label, const std::optional<std::string>& path,
                                const FilaroListing* listing);

// ---- small helpers ----

using support::saturating_add;

// "512 B", "1.50 KiB" … "PiB".
std::string human_size(std::uint64_t bytes);
// Trimmed names split at ","; empty ones dropped; none left: the defaults.
std::vector<std::string> parse_column_list(const std::optional<std::string>& text,
                                           const std::vector<std::string>& defaults);
// A leading "~" becomes the home directory.
std::optional<std::string> expand_optional_filaro_path(const std::optional<std::string>& path);
// Files whose path ends in "/" or whose type is "folder" become folders
// (unless they name the listed folder itself or one already present).
void build_file_listing_rows(std::vector<FileInfo>& files, std::vector<FolderInfo>& folders,
                             std::string_view folder_path);

// ---- --by-name ----

Result<std::string> resolve_instance_id(const FilaroClient& c, const std::string& text);
Result<std::string> resolve_space_id(const FilaroClient& c, const std::string& instance_id, const std::string& text);
// The instance and space names of a made target become their identifiers,
// checked as typed names are.
Result<void> resolve_target_names(const FilaroClient& c, FilaroTarget& t);
// With --by-name the instance and space names of each drive end become
// their identifiers, and its text the URI of them; local ends stay as they are.
Result<void> resolve_names(const FilaroClient& c, bool by_name, TransferEnds& ends);

// ---- ls ----

struct LsInstancesListing {
    std::vector<InstanceInfo> instances;
    std::optional<std::string> next_marker;
    std::string request_id;
};
struct LsSpacesListing {
    std::vector<SpaceInfo> spaces;
    std::optional<std::string> next_marker;
    std::string request_id;
    std::optional<SpaceInfo> root_space;
};
enum class SpaceListKind : std::uint8_t { Spaces, MySpaces, MyGroupSpaces };

Result<LsInstancesListing> list_ls_instances(const FilaroClient& c, const std::optional<std::string>& marker,
                                             std::int32_t max_keys);
Result<LsSpacesListing> list_ls_spaces(const FilaroClient& c, const std::string& instance, SpaceListKind kind,
                                       const std::optional<std::string>& marker, std::int32_t max_keys);
std::int32_t next_page_size(std::int32_t collected, std::int32_t max_keys);

nlohmann::json ls_instance_json(const InstanceInfo& i);
nlohmann::json ls_space_json(const SpaceInfo& s);

Result<void> validate_max_keys(std::int32_t max_keys);
// The target of ls, made from its texts as typed (none at all is the root).
Result<FilaroResourceTarget> make_ls_target(const cli::LsArgs& a);
// --owner-type only for the spaces of one instance, and only with OAuth
// credentials.
Result<void> validate_ls_options(const cli::LsArgs& a, const FilaroResourceTarget& target, bool oauth);
// The same, the target made first (the dry run's check).
Result<void> validate_ls_options(const cli::LsArgs& a, bool oauth);

// ls makes its target from the texts as typed; stat takes the one the
// dispatcher's check made.
Result<int> filaro_ls(const GlobalArgs& g, const FilaroClient& c, const cli::LsArgs& args);
Result<int> filaro_stat(const GlobalArgs& g, const FilaroClient& c, const cli::StatArgs& args,
                        FilaroResourceTarget target);

// Registers ls and stat with the router.
void register_filaro_listing();

}  // namespace mirel::filaro
