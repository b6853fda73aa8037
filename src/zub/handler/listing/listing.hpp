#pragma once
// The listing pagers of the high-level commands: objects (flat, one level,
// and the level-by-level walk), object versions, multipart uploads and parts.
// Every reply goes through one tolerant normaliser and is read through lists
// of alias keys. Every pager refuses a continuation token or marker that does
// not advance and stops at a hard page cap, so a service that keeps answering
// "truncated" can never keep a command listing forever. Every page drops what
// it names outside the prefix it was asked for (objects, folders, versions,
// uploads): no command acts on a key the user did not confirm.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/envelope.hpp"
#include "core/agent/progress.hpp"
#include "core/support/error.hpp"
#include "zub/client/zub_client.hpp"
#include "zub/handler/listing/manifest.hpp"
#include "zub/handler/listing/targets.hpp"

namespace mirel::zub::high_level {

// Pages a single listing may fetch before it is refused (1000 entries a page).
inline constexpr std::size_t kMaxListPages = 200000;

// ---- tolerant reply reading ----
Result<nlohmann::json> normalize_list_response(std::string_view body, std::string_view operation);
std::vector<const nlohmann::json*> json_array_items(const nlohmann::json& v, std::initializer_list<std::string_view> keys);
std::optional<bool> json_bool_field(const nlohmann::json& v, std::initializer_list<std::string_view> keys);
std::optional<std::string> json_string_field(const nlohmann::json& v, std::initializer_list<std::string_view> keys);
std::optional<std::uint32_t> json_u32_field(const nlohmann::json& v, std::initializer_list<std::string_view> keys);
std::optional<std::string> common_prefix_string(const nlohmann::json& v);

struct ListedObject {
    std::string key{};
    std::optional<std::string> last_modified{};
    std::optional<std::string> etag{};
    std::optional<std::string> storage_class{};
    std::uint64_t size = 0;
};
std::optional<ListedObject> read_listed_object(const nlohmann::json& item);
// `status_code` when it is an integer below 65,536.
std::optional<std::uint16_t> status_code_field(const nlohmann::json& v);
// The reply's ETag header without quotes, else the first "etag" (then
// "e_tag") string anywhere in a JSON body.
std::optional<std::string> entry_etag(const Envelope* reply);
// The reply's Last-Modified (RFC 2822, else RFC 3339), in seconds and
// nanoseconds since the epoch.
struct ListingInstant {
    std::int64_t seconds = 0;
    std::uint32_t nanos = 0;
    auto operator<=>(const ListingInstant&) const = default;
};
std::optional<ListingInstant> parse_listing_instant(std::string_view text);
std::optional<ListingInstant> response_last_modified(const Envelope* reply);

// ---- listing entries ----
// The key below the listed prefix (leading "/" of both ignored).
ListingEntry bucket_listing_entry(std::string_view name, const std::optional<std::string>& creation_date);
ListingEntry object_listing_entry(std::string_view bucket, const std::optional<std::string>& prefix,
                                  const ListedObject& object);
ListingEntry version_listing_entry(std::string_view bucket, const std::optional<std::string>& prefix,
                                   std::string_view key, std::string_view version_id);
// A bare key: size 0 and nothing else known.
ListingEntry key_listing_entry(std::string_view bucket, const std::optional<std::string>& prefix,
                               std::string_view key);
struct ListSummary {
    std::vector<ListingEntry> entries;
    std::uint64_t total = 0;
    std::uint64_t objects = 0;  // "object" and "version" entries
    std::uint64_t directories = 0;
    std::uint64_t bytes = 0;
};
ListSummary summarize_list_items(std::vector<ListingEntry> entries);

// The find filters; each one given must hold.
bool find_object_matches(const ListedObject& o, const std::optional<std::string>& name,
                         const std::optional<std::string>& storage_class, const std::optional<SizeFilter>& size,
                         const std::optional<TimeFilter>& mtime);
nlohmann::json to_json(const ListedObject& o);
void sort_by_key(std::vector<ListedObject>& objects);

// The next-token check shared by every pager: `pages` is the number fetched
// so far, `sent` the token the last request carried (empty for the first).
Result<void> check_page_advance(std::string_view operation, std::size_t pages, const std::optional<std::string>& sent,
                                const std::string& next);

// ---- ListObjects v2 ----
struct ObjectPage {
    std::vector<ListedObject> objects;
    std::vector<std::string> prefixes;
    bool truncated = false;
    std::optional<std::string> next_token;
    std::string request_id;
};
// One decoded ListObjects reply as a page (no request id); a truncated page
// without a continuation token is an error.
Result<ObjectPage> read_object_page(const nlohmann::json& v);
// Drops the objects and folders a page names outside `prefix`, counted for
// the run's closing warning.
void drop_outside_prefix(ObjectPage& page, const std::optional<std::string>& prefix);
Result<ObjectPage> fetch_object_page(const ZubClient& client, std::string_view bucket,
                                     const std::optional<std::string>& prefix,
                                     const std::optional<std::string>& delimiter,
                                     const std::optional<std::string>& token, std::uint32_t page_size);

// Calls `sink` with each page of the flat listing, in order; the sink answers
// false to stop early. Pages are not kept. With `token` the listing goes on
// after a first page already fetched.
using PageSink = std::function<Result<bool>(ObjectPage&&)>;
Result<void> for_each_object_page(const ZubClient& client, std::string_view bucket,
                                  const std::optional<std::string>& prefix,
                                  const std::optional<std::string>& delimiter, const PageSink& sink,
                                  std::optional<std::string> token = std::nullopt);

// Every object under the prefix in key order, each handed to `sink` as its
// page arrives (the sink answers false to stop): the flat pages as they come,
// or, hierarchical, each level's objects and folders merged in key order and
// every folder walked where it sorts. Holds one page per level, never the
// listing; a key repeated right after itself is passed over.
using ObjectSink = std::function<Result<bool>(ListedObject&&)>;
Result<void> for_each_object_in_order(const ZubClient& client, bool hierarchical, std::string_view bucket,
                                      const std::optional<std::string>& prefix, const ObjectSink& sink);

// The discovery spinner of a listing and its counters; the listing only
// advances them (on the caller's thread), which redraws the spinner's message.
struct DiscoveryProgress {
    std::string label;
    std::shared_ptr<ProgressBar> spinner;  // none when progress is off
    std::uint64_t prefixes_scanned = 0;
    std::uint64_t prefixes_found = 0;
    std::uint64_t objects_listed = 0;
    void update(std::uint64_t objects, std::uint64_t found) {
        ++prefixes_scanned;
        prefixes_found += found;
        objects_listed += objects;
        refresh();
    }
    // "{label} | prefixes: {scanned} scanned/{found} found, objects: {listed}"
    void refresh() const;
};

// One level below a prefix with the delimiter "/".
struct LevelResult {
    std::string prefix;
    std::vector<ListedObject> objects;  // sorted by key
    std::vector<std::string> prefixes;  // sorted
};
// "error: failed to scan zub://b/p: e\n" with control characters escaped.
std::string scan_failure_line(std::string_view bucket, std::string_view prefix, std::string_view message);
// Lists one level; on failure writes the scan failure line.
Result<LevelResult> list_prefix_level(const ZubClient& client, std::string_view bucket, const std::string& prefix);
// The level walk: last-found prefix first, each prefix once. The consumer
// answers false to stop early. At most `limit` levels are listed at once.
using LevelSink = std::function<bool(LevelResult&&)>;
Result<void> scan_prefix_hierarchy(const ZubClient& client, std::string_view bucket, const std::string& prefix,
                                   std::size_t limit, const LevelSink& sink);

// Every object under the prefix, sorted by key (hierarchical: without repeats).
// With `cap`, listing stops once more than `cap` objects were seen.
Result<std::vector<ListedObject>> list_objects_paged(std::size_t list_concurrency, bool hierarchical,
                                                     const ZubClient& client, std::string_view bucket,
                                                     const std::optional<std::string>& prefix,
                                                     DiscoveryProgress* progress = nullptr,
                                                     std::optional<std::size_t> cap = std::nullopt);
Result<std::vector<std::string>> list_prefix_objects(std::size_t list_concurrency, bool hierarchical,
                                                     const ZubClient& client, std::string_view bucket,
                                                     const std::optional<std::string>& prefix);

// The bucket-type probe and the mode choice.
Result<bool> is_hns_bucket(const ZubClient& client, std::string_view bucket);
enum class ListMode { Auto, Flat, Hierarchical };
bool force_hierarchical_listing(const EditionContext& edition, bool bucket_is_hns, std::optional<ListMode> mode);
// The listing mode of du: hierarchical unless another service's namespace runs.
bool hierarchical_listing_env(const EditionContext& edition, bool flag);
Result<std::vector<ListedObject>> list_source_objects(const ZubClient& client, std::string_view bucket,
                                                      const std::optional<std::string>& prefix,
                                                      std::size_t list_concurrency, DiscoveryProgress* progress,
                                                      std::optional<std::size_t> cap = std::nullopt);
Result<std::vector<ListedObject>> discover_preview_objects(const ZubClient& client, std::string_view bucket,
                                                           const std::optional<std::string>& prefix,
                                                           std::optional<std::size_t> cap = std::nullopt);

// ---- the level pager of ls ----
struct LsLevel {
    std::vector<ListedObject> objects;
    std::vector<std::string> prefixes;
    std::optional<std::string> next_token;
};
std::uint32_t clamp_listing_page(std::uint32_t returned, std::uint32_t max_keys);
Result<LsLevel> list_ls_level(const ZubClient& client, std::string_view bucket,
                              const std::optional<std::string>& prefix, std::uint32_t max_keys,
                              const std::optional<std::string>& continuation_token);

// ---- ListObjectVersions ----
struct VersionListing {
    std::vector<std::pair<std::string, std::string>> entries;  // (key, version id), sorted
    std::vector<std::string> prefixes;
};
// Reads one page's versions and delete markers, singular and plural spellings.
void read_version_entries(const nlohmann::json& page, std::vector<std::pair<std::string, std::string>>& out);
// Adds one page's entries and folders to `out`, those outside `prefix`
// dropped (entries unsorted).
void read_version_page(const nlohmann::json& page, const std::optional<std::string>& prefix, VersionListing& out);
Result<VersionListing> list_object_versions_paged(const ZubClient& client, std::string_view bucket,
                                                  const std::optional<std::string>& prefix,
                                                  const std::optional<std::string>& delimiter);

// ---- ListMultipartUploads ----
struct UploadEntry {
    std::string key;
    std::string upload_id;
};
// Adds one page's uploads that name a key and an id to `out`, those outside
// `prefix` dropped.
void read_upload_page(const nlohmann::json& page, const std::optional<std::string>& prefix,
                      std::vector<UploadEntry>& out);
Result<std::vector<UploadEntry>> list_multipart_uploads_paged(const ZubClient& client, std::string_view bucket,
                                                              const std::optional<std::string>& prefix);

// ---- ListParts and the abort of an upload ----
std::string_view upload_id_param_name(const ZubClient& client);
// Ends the multipart upload a failed standard-input upload had started.
Result<void> abort_put_multipart(const ZubClient& client, std::string_view bucket, std::string_view key,
                                 std::string_view upload_id);
Result<std::set<std::uint32_t>> list_parts_paged(const ZubClient& client, std::string_view bucket,
                                                 std::string_view key, std::string_view upload_id);

}  // namespace mirel::zub::high_level
