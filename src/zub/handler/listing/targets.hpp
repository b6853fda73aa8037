#pragma once
// Small rules shared by the high-level commands: targets and URIs, labels of
// the running edition, option value parsers and the find filters.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/edition.hpp"
#include "core/agent/envelope.hpp"
#include "core/support/error.hpp"
#include "zub/handler/listing/location.hpp"

namespace mirel::zub::high_level {

using ZubUri = ObjectLocation;
Result<std::string> resolve_object_target(const std::optional<std::string>& path,
                                          const std::optional<std::string>& bucket,
                                          const std::optional<std::string>& key, std::string_view command);
// Some segment between '/' or '\\' separators is exactly "..".
bool has_parent_segment(std::string_view path);

// "zub://bucket" (an empty key counts as none); gives the bucket.
Result<std::string> require_bucket_only_target(std::string_view target);
// Empty, or no leading "/" and exactly one trailing "/".
std::string normalize_dir_prefix(std::string_view key);
// The final name of a local path or of a URI's key.
Result<std::string> source_file_name(const Endpoint& source);
// A destination naming a folder (a URI without key or ending in "/", a local
// path ending in a separator or naming a directory) takes the source's name.
Result<Endpoint> resolve_copy_destination(const Endpoint& source, const Endpoint& destination);
// The two ends of cp, mv and sync, made from the texts as typed: both
// non-empty, different, valid URIs (the source's key may be missing only with
// `bucket_only_source`).
Result<TransferEnds> check_transfer_endpoints(std::string_view source, std::string_view destination,
                                              bool bucket_only_source);
// The final segment of the source that --include-parent puts in front.
Result<std::optional<std::string>> include_parent_segment(const Endpoint& source, bool include_parent);

// The one-request rename of a prefix move inside one bucket.
struct MvPrefixRenamePlan {
    std::string bucket;
    std::string source_prefix;
    std::string destination_prefix;
    std::string source_uri;
    std::string destination_uri;
    std::string source_prefix_trimmed;
};
Result<std::optional<MvPrefixRenamePlan>> plan_mv_prefix_rename(const ObjectLocation& source,
                                                                const ObjectLocation& destination, bool include_parent);
// Whether a listed key passes restore's --include/--exclude, tested on the
// key relative to the source prefix.
bool restore_key_selected(const std::optional<std::string>& include, const std::optional<std::string>& exclude,
                          std::string_view key, const Endpoint& source);

// A label that begins "qo-zub " spelled for the given edition ("zub cp" in
// the internal one); other labels unchanged.
std::string format_command_label(ConfigBinary edition, std::string_view label);
// "qo-zub ls" in the public edition, "zub ls" in the internal one.
std::string display_command(const EditionContext& edition, std::string_view label);
Envelope high_level_envelope(std::string_view label, nlohmann::json data);
std::optional<std::string> expand_optional_path(const std::optional<std::string>& path);

// mkdir
struct MkdirPlan {
    std::string bucket;
    std::string folder_key;  // ends with "/"
};
Result<MkdirPlan> plan_mkdir(const std::optional<std::string>& path, const std::optional<std::string>& bucket,
                             const std::optional<std::string>& key);
std::vector<std::string> parent_folder_keys(std::string_view folder_key, bool parents);

Result<std::string> parse_range_option(std::string_view text);
Result<std::string> parse_presign_method(std::string_view text);
Result<void> validate_choice_option(std::string_view option, const std::optional<std::string>& value,
                                    std::initializer_list<std::string_view> allowed);

// find filters
enum class SizeRelation { AtLeast, AtMost, Exactly };
struct SizeFilter {
    SizeRelation relation = SizeRelation::Exactly;
    std::uint64_t bytes = 0;
};
Result<SizeFilter> parse_zub_size_filter(std::string_view text);
struct TimeFilter {
    char sign = 0;  // '+', '-' or 0
    std::int64_t cutoff = 0;  // seconds since the epoch
    std::int64_t unit = 1;
};
Result<TimeFilter> parse_zub_mtime_filter(std::string_view text, std::chrono::system_clock::time_point now);
// RFC 3339, else RFC 2822; seconds since the epoch.
std::optional<std::int64_t> parse_listing_time(std::string_view text);
bool glob_match(std::string_view pattern, std::string_view text);
bool name_matches(std::string_view pattern, std::string_view key);

// "1023 B", "1.50 KiB", ...
std::string human_size(std::uint64_t bytes);

}  // namespace mirel::zub::high_level
