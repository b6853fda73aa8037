#include "zub/handler/batch/sync_compare.hpp"

#include <sys/stat.h>

#include <algorithm>

#include <fmt/format.h>

#include "core/support/safe_path.hpp"
#include "zub/cli/collection_steps.hpp"
#include "zub/handler/high_level/support.hpp"

namespace mirel::zub::batch {

namespace fs = std::filesystem;
namespace hl = high_level;
using transfer::ManifestAction;

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

std::int64_t floor_seconds(std::int64_t ns) {
    return ns >= 0 ? ns / kNsPerSecond : -((-ns + kNsPerSecond - 1) / kNsPerSecond);
}

std::string without_leading_slashes(std::string_view s) {
    while (s.starts_with('/')) s.remove_prefix(1);
    return std::string(s);
}

bool passes(std::string_view rel, const transfer::NameFilters& f) {
    return cli::passes_include_exclude(rel, f.include, f.exclude);
}

// The relative key of a walked file below `dir`, with '/'.
Result<std::string> walked_relative_key(const fs::path& file, const fs::path& dir) {
    auto rel = transfer::local_file_key(file, dir, "", std::nullopt, {});
    if (!rel) return fail(rel.error());
    return std::move(**rel);
}

}  // namespace

SyncSide listed_side(const hl::ListedObject& o) {
    SyncSide s;
    s.size = o.size;
    s.etag = o.etag;
    s.last_modified = o.last_modified;
    if (o.last_modified)
        if (auto t = hl::parse_listing_time(*o.last_modified)) s.mtime_ns = *t * kNsPerSecond;
    s.coarse = true;
    return s;
}

std::optional<SyncSide> local_side(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return std::nullopt;
    SyncSide s;
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * kNsPerSecond + st.st_mtim.tv_nsec;
    return s;
}

bool sync_up_to_date(const SyncSide& src, const SyncSide& dst, const SyncRules& rules) {
    if (src.size != dst.size) return false;
    if (rules.size_only) return true;
    if (src.etag && dst.etag) {
        if (*src.etag != *dst.etag) return false;
        return true;  // same content, whatever the times say
    }
    if (rules.exact_timestamps) {
        if (src.last_modified && dst.last_modified) return *src.last_modified == *dst.last_modified;
        if (src.mtime_ns && dst.mtime_ns && !src.coarse && !dst.coarse) return *src.mtime_ns == *dst.mtime_ns;
        return false;
    }
    if (src.mtime_ns && dst.mtime_ns) {
        // A listing time has whole seconds: compare at that precision, so a
        // file written and uploaded within one second is not copied again.
        if (src.coarse || dst.coarse) return floor_seconds(*src.mtime_ns) <= floor_seconds(*dst.mtime_ns);
        return *src.mtime_ns <= *dst.mtime_ns;
    }
    return true;
}

Result<std::optional<std::string>> include_parent_segment(std::string_view source, bool include_parent) {
    if (!include_parent) return std::optional<std::string>{};
    auto refused = [] {
        return CliError::validation("--include-parent requires a source directory or prefix with a final path segment");
    };
    std::string seg;
    if (hl::is_remote(source)) {
        auto u = hl::parse_zub_uri(source, true);
        if (!u) return fail(u.error());
        std::string_view k = u->key ? std::string_view(*u->key) : std::string_view();
        while (k.starts_with('/')) k.remove_prefix(1);
        while (k.ends_with('/')) k.remove_suffix(1);
        auto slash = k.rfind('/');
        seg = std::string(slash == std::string_view::npos ? k : k.substr(slash + 1));
    } else {
        fs::path p{std::string(source)};
        seg = p.lexically_normal().filename().string();
        if (seg.empty()) seg = p.lexically_normal().parent_path().filename().string();
        if (seg == "." || seg == "..") seg.clear();
    }
    if (seg.empty()) return fail(refused());
    return std::optional<std::string>{std::move(seg)};
}

std::string relative_listed_key(std::string_view key, std::string_view prefix) {
    std::string p = without_leading_slashes(prefix);
    if (key.starts_with(p)) key.remove_prefix(p.size());
    return without_leading_slashes(key);
}

Result<ListedPlan> plan_listed_object_items(std::string_view bucket, std::string_view source_prefix,
                                            std::string_view destination,
                                            const std::optional<std::string>& parent_segment,
                                            std::vector<hl::ListedObject> objects) {
    std::optional<hl::ZubUri> dest_uri;
    if (hl::is_remote(destination)) {
        auto u = hl::parse_zub_uri(destination, true);
        if (!u) return fail(u.error());
        dest_uri = std::move(*u);
    }
    ListedPlan plan;
    plan.items.reserve(objects.size());
    for (auto& o : objects) {
        std::string rel = relative_listed_key(o.key, source_prefix);
        if (parent_segment) rel = transfer::join_object_key(*parent_segment, rel);
        SyncItem it;
        it.source = fmt::format("zub://{}/{}", bucket, o.key);
        if (dest_uri) {
            it.destination =
                fmt::format("zub://{}/{}", dest_uri->bucket, transfer::join_object_key(dest_uri->key.value_or(""), rel));
        } else {
            // A folder marker becomes a directory; everything else must name
            // a file strictly below the destination.
            const bool marker = rel.empty() || rel.ends_with('/');
            Result<fs::path> p = marker && rel.empty() ? Result<fs::path>(fs::path(std::string(destination)))
                                 : marker ? safe_local_path(fs::path(std::string(destination)), rel)
                                          : safe_local_join(fs::path(std::string(destination)), rel);
            if (!p) {
                plan.refused.emplace_back(it.source, p.error());
                continue;
            }
            it.destination = p->string();
            if (marker && !it.destination.ends_with('/')) it.destination += '/';
        }
        it.relative_key = std::move(rel);
        it.size = o.size;
        it.etag = std::move(o.etag);
        it.last_modified = std::move(o.last_modified);
        plan.items.push_back(std::move(it));
    }
    return plan;
}

Result<std::vector<ManifestAction>> find_sync_extra_entries(const fs::path& dir,
                                                            const std::unordered_set<std::string>& expected,
                                                            const transfer::NameFilters& filters) {
    std::vector<ManifestAction> out;
    std::error_code ec;
    if (!fs::exists(dir, ec)) return out;
    auto files = transfer::walk_local_files(dir);
    if (!files) return fail(files.error());
    for (const auto& f : *files) {
        auto rel = walked_relative_key(f, dir);
        if (!rel) return fail(rel.error());
        if (!passes(*rel, filters) || expected.contains(*rel)) continue;
        struct stat st {};
        std::uint64_t size = ::lstat(f.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
        out.push_back(ManifestAction{.operation = "delete-extra",
                                     .relative_key = std::move(*rel),
                                     .source = f.string(),
                                     .destination = std::nullopt,
                                     .size = size});
    }
    return out;
}

Result<std::vector<ManifestAction>> plan_sync_local_source(const fs::path& source_dir, const fs::path& destination_dir,
                                                           std::string_view source_arg, bool include_parent,
                                                           const transfer::NameFilters& filters) {
    auto seg = include_parent_segment(source_arg, include_parent);
    if (!seg) return fail(seg.error());
    auto files = transfer::walk_local_files(source_dir);
    if (!files) return fail(files.error());
    std::unordered_set<std::string> expected;
    expected.reserve(files->size());
    for (const auto& f : *files) {
        auto rel = walked_relative_key(f, source_dir);
        if (!rel) return fail(rel.error());
        expected.insert(*seg ? transfer::join_object_key(**seg, *rel) : std::move(*rel));
    }
    return find_sync_extra_entries(destination_dir, expected, filters);
}

std::string sync_destination_key(const ManifestAction& a) {
    if (hl::is_remote(a.source))
        if (auto u = hl::parse_zub_uri(a.source, true); u && u->key) return *u->key;
    return a.relative_key;
}

std::size_t key_depth(std::string_view k) {
    std::size_t n = 0;
    bool in = false;
    for (char c : k) {
        if (c == '/') in = false;
        else if (!in) {
            in = true;
            ++n;
        }
    }
    return n;
}

bool deeper_first(std::string_view x, std::string_view y) {
    auto dx = key_depth(x), dy = key_depth(y);
    if (dx != dy) return dx > dy;
    if (x.size() != y.size()) return x.size() > y.size();
    return x < y;
}

void sort_sync_entries(std::vector<ManifestAction>& actions) {
    std::stable_sort(actions.begin(), actions.end(), [](const ManifestAction& a, const ManifestAction& b) {
        return deeper_first(sync_destination_key(a), sync_destination_key(b));
    });
}

std::vector<ManifestAction> collect_sync_plan(const std::vector<SyncItem>& items) {
    std::vector<ManifestAction> out;
    out.reserve(items.size());
    for (const auto& it : items)
        out.push_back(ManifestAction{.operation = "sync-copy",
                                     .relative_key = it.relative_key,
                                     .source = it.source,
                                     .destination = it.destination,
                                     .size = it.size,
                                     .etag = it.etag,
                                     .last_modified = it.last_modified});
    return out;
}

}  // namespace mirel::zub::batch
