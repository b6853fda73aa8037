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

#include "core/agent/envelope.hpp"
#include "core/agent/error.hpp"

namespace mirel::zub::high_level {

// A location is remote when it begins with the six bytes "zub://".
bool is_remote(std::string_view location);

struct ZubUri {
    std::string bucket;
    std::optional<std::string> key;  // none when empty
};
Result<ZubUri> parse_zub_uri(std::string_view uri, bool allow_bucket_only);
Result<void> validate_zub_uri(std::string_view uri, bool allow_bucket_only);
Result<std::string> resolve_object_target(const std::optional<std::string>& path,
                                          const std::optional<std::string>& bucket,
                                          const std::optional<std::string>& key, std::string_view command);
// A bare bucket name or a "zub://" URI; gives the bucket and optional key.
Result<ZubUri> parse_bucket_only_target(std::string_view target);
Result<void> require_bucket_only_target(std::string_view target);

// "qo-zub ls" in the public edition, "zub ls" in the internal one.
std::string display_command(std::string_view label);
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
