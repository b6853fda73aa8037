#include "zub/handler/batch/items.hpp"

#include <sys/stat.h>

#include <algorithm>

#include <fmt/format.h>

#include "core/support/safe_path.hpp"
#include "zub/handler/transfer/sync_paths.hpp"

namespace mirel::zub::batch {

namespace fs = std::filesystem;
namespace hl = high_level;

namespace {

bool inside(const fs::path& canonical_root, const fs::path& p) {
    auto q = p.begin();
    for (auto r = canonical_root.begin(); r != canonical_root.end(); ++r, ++q)
        if (q == p.end() || *q != *r) return false;
    return true;
}

CliError io_error(const std::error_code& ec, const fs::path& p) {
    return CliError::io(IoError::from_errno(ec.value(), p.string()));
}

enum class EntryKind { Directory, File, Other };

// Follows a link only when its target stays inside the root.
EntryKind classify(const fs::path& canonical_root, const fs::path& p) {
    std::error_code ec;
    auto ls = fs::symlink_status(p, ec);
    if (ec) return EntryKind::Other;
    if (fs::is_symlink(ls)) {
        fs::path target = fs::canonical(p, ec);
        if (ec || !inside(canonical_root, target)) return EntryKind::Other;
    }
    auto st = fs::status(p, ec);
    if (ec) return EntryKind::Other;
    if (fs::is_directory(st)) return EntryKind::Directory;
    if (fs::is_regular_file(st)) return EntryKind::File;
    return EntryKind::Other;
}

std::string uri_of(std::string_view bucket, std::string_view key) { return fmt::format("zub://{}/{}", bucket, key); }

Result<std::string> remote_destination(std::string_view destination, std::string_view key) {
    auto d = hl::parse_zub_uri(destination, true);
    if (!d) return fail(d.error());
    return uri_of(d->bucket, transfer::join_object_key(d->key.value_or(""), key));
}

}  // namespace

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

bool deepest_first(std::string_view a, std::string_view b) {
    auto da = key_depth(a), db = key_depth(b);
    if (da != db) return da > db;
    if (a.size() != b.size()) return a.size() > b.size();
    return a < b;
}

bool has_trailing_slash(std::string_view t) { return !t.empty() && t.back() == '/'; }

std::optional<std::string> append_slash(std::string_view key) {
    while (!key.empty() && key.back() == '/') key.remove_suffix(1);
    if (key.empty()) return std::nullopt;
    return fmt::format("{}/", key);
}

std::string normalize_dir_prefix(std::string_view key) {
    while (!key.empty() && key.front() == '/') key.remove_prefix(1);
    if (key.empty()) return {};
    std::string out(key);
    if (out.back() != '/') out.push_back('/');
    return out;
}

void normalize_prefix_field(hl::ZubUri& uri) {
    if (uri.key) uri.key = normalize_dir_prefix(*uri.key);
}

std::string join_optional_prefix(std::string_view relative_key, const std::optional<std::string>& key_prefix) {
    return key_prefix ? transfer::join_object_key(*key_prefix, relative_key) : std::string(relative_key);
}

std::string source_object_key(const TransferItem& item) {
    if (hl::is_remote(item.source))
        if (auto u = hl::parse_zub_uri(item.source, true); u && u->key && !u->key->empty()) return *u->key;
    return item.source;
}

void sort_dedup_strings(std::vector<std::string>& keys) {
    std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) { return deepest_first(a, b); });
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

void sort_sync_items(std::vector<hl::ListedObject>& objects) {
    std::stable_sort(objects.begin(), objects.end(),
                     [](const hl::ListedObject& a, const hl::ListedObject& b) { return deepest_first(a.key, b.key); });
}

void sort_mv_items(std::vector<TransferItem>& items) {
    std::stable_sort(items.begin(), items.end(), [](const TransferItem& a, const TransferItem& b) {
        return deepest_first(source_object_key(a), source_object_key(b));
    });
}

Result<std::optional<std::string>> include_parent_segment(std::string_view source, bool include_parent) {
    if (!include_parent) return std::optional<std::string>{};
    auto refuse = [] {
        return CliError::validation("--include-parent requires a source directory or prefix with a final path segment");
    };
    if (hl::is_remote(source)) {
        auto u = hl::parse_zub_uri(source, true);
        if (!u) return fail(u.error());
        std::string_view p = normalize_dir_prefix(u->key.value_or(""));
        std::string norm(p);
        std::string_view t = norm;
        while (!t.empty() && t.front() == '/') t.remove_prefix(1);
        while (!t.empty() && t.back() == '/') t.remove_suffix(1);
        auto slash = t.rfind('/');
        std::string seg(slash == std::string_view::npos ? t : t.substr(slash + 1));
        if (seg.empty()) return fail(refuse());
        return std::optional<std::string>(seg);
    }
    fs::path p{std::string(source)};
    while (!p.empty() && !p.has_filename() && p.has_parent_path() && p.parent_path() != p) p = p.parent_path();
    std::string name = p.filename().string();
    if (name.empty() || name == "." || name == "..") return fail(refuse());
    return std::optional<std::string>(name);
}

Result<std::vector<fs::path>> list_local_dir(const fs::path& dir) {
    std::error_code ec;
    std::vector<fs::path> out;
    fs::directory_iterator it(dir, ec);
    if (ec) return fail(io_error(ec, dir));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return fail(io_error(ec, dir));
        out.push_back(it->path());
    }
    if (ec) return fail(io_error(ec, dir));
    std::stable_sort(out.begin(), out.end());
    return out;
}

Result<void> remove_empty_local_dirs(const fs::path& root) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return {};
    fs::path croot = fs::canonical(root, ec);
    if (ec) return {};
    std::vector<fs::path> dirs, stack{root};
    std::set<std::pair<std::uint64_t, std::uint64_t>> entered;
    while (!stack.empty()) {
        fs::path d = stack.back();
        stack.pop_back();
        struct stat st {};
        if (::stat(d.c_str(), &st) != 0 || !entered.insert({st.st_dev, st.st_ino}).second) continue;
        auto entries = list_local_dir(d);
        if (!entries) return fail(entries.error());
        for (auto& e : *entries)
            if (!fs::is_symlink(fs::symlink_status(e, ec)) && fs::is_directory(e, ec)) {
                dirs.push_back(e);
                stack.push_back(e);
            }
    }
    auto depth = [](const fs::path& p) { return std::distance(p.begin(), p.end()); };
    std::stable_sort(dirs.begin(), dirs.end(), [&](const fs::path& a, const fs::path& b) { return depth(a) > depth(b); });
    dirs.push_back(root);
    for (const auto& d : dirs) {
        fs::directory_iterator it(d, ec);
        if (ec) return fail(io_error(ec, d));
        if (it == fs::directory_iterator()) {
            fs::remove(d, ec);
            if (ec) return fail(io_error(ec, d));
        }
    }
    return {};
}

Result<LocalWalker> LocalWalker::open(const fs::path& root) {
    LocalWalker w;
    std::error_code ec;
    w.canonical_root_ = fs::canonical(root, ec);
    if (ec) return fail(io_error(ec, root));
    w.stack_.push_back(root);
    return w;
}

Result<std::optional<fs::path>> LocalWalker::next() {
    for (;;) {
        if (!files_.empty()) {
            fs::path f = std::move(files_.back());
            files_.pop_back();
            return std::optional<fs::path>(std::move(f));
        }
        if (stack_.empty()) return std::optional<fs::path>{};
        fs::path dir = std::move(stack_.back());
        stack_.pop_back();
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0 || !entered_.insert({st.st_dev, st.st_ino}).second) continue;
        auto entries = list_local_dir(dir);
        if (!entries) return fail(entries.error());
        std::vector<fs::path> subdirs;
        for (auto& e : *entries) {
            switch (classify(canonical_root_, e)) {
                case EntryKind::Directory: subdirs.push_back(std::move(e)); break;
                case EntryKind::File: files_.push_back(std::move(e)); break;
                case EntryKind::Other: break;
            }
        }
        std::reverse(files_.begin(), files_.end());
        std::sort(subdirs.begin(), subdirs.end());
        for (auto it = subdirs.rbegin(); it != subdirs.rend(); ++it) stack_.push_back(std::move(*it));
    }
}

Result<fs::path> local_path_for_key(const fs::path& root, std::string_view key) {
    while (!key.empty() && key.back() == '/') key.remove_suffix(1);
    if (key.empty()) return root;
    return safe_local_join(root, key);
}

Result<TransferItem> plan_local_file_item(const fs::path& source_dir, const fs::path& file,
                                          std::string_view destination, const std::optional<std::string>& key_prefix) {
    auto rel = transfer::local_file_key(file, source_dir, "", std::nullopt, {});
    if (!rel) return fail(rel.error());
    if (!*rel) return fail(CliError::validation("failed to derive relative path: prefix not found"));
    TransferItem item;
    item.relative_key = join_optional_prefix(**rel, key_prefix);
    item.source = file.string();
    if (hl::is_remote(destination)) {
        auto d = remote_destination(destination, item.relative_key);
        if (!d) return fail(d.error());
        item.destination = std::move(*d);
    } else {
        item.destination = (fs::path(std::string(destination)) / fs::path(**rel)).string();
    }
    struct stat st {};
    item.size = ::stat(file.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return item;
}

Result<TransferItem> plan_listed_object_item(std::string_view bucket, std::string_view source_prefix,
                                             std::string_view destination,
                                             const std::optional<std::string>& key_prefix,
                                             const hl::ListedObject& object) {
    while (source_prefix.starts_with('/')) source_prefix.remove_prefix(1);
    std::string_view rel = object.key;
    if (rel.starts_with(source_prefix)) rel.remove_prefix(source_prefix.size());
    while (rel.starts_with('/')) rel.remove_prefix(1);
    TransferItem item;
    item.relative_key = join_optional_prefix(rel, key_prefix);
    item.source = uri_of(bucket, object.key);
    if (hl::is_remote(destination)) {
        auto d = remote_destination(destination, item.relative_key);
        if (!d) return fail(d.error());
        item.destination = std::move(*d);
    } else {
        auto p = local_path_for_key(fs::path(std::string(destination)), item.relative_key);
        if (!p) return fail(p.error());
        item.destination = p->string();
        // A folder marker keeps its trailing separator: it names a directory.
        if (has_trailing_slash(object.key) && !item.destination.ends_with('/')) item.destination.push_back('/');
    }
    item.etag = object.etag;
    item.last_modified = object.last_modified;
    item.size = object.size;
    return item;
}

Result<std::vector<TransferItem>> collect_local_source_items(std::string_view source, std::string_view destination,
                                                             bool include_parent) {
    fs::path root{std::string(source)};
    std::error_code ec;
    if (!fs::is_directory(root, ec))
        return fail(CliError::validation(fmt::format(fmt::runtime(kRecursiveSourceMessage), source)));
    auto segment = include_parent_segment(source, include_parent);
    if (!segment) return fail(segment.error());
    auto files = transfer::walk_local_files(root);
    if (!files) return fail(files.error());
    std::vector<TransferItem> out;
    out.reserve(files->size());
    for (const auto& f : *files) {
        auto item = plan_local_file_item(root, f, destination, *segment);
        if (!item) return fail(item.error());
        out.push_back(std::move(*item));
    }
    return out;
}

bool use_hierarchical_listing(bool bucket_is_hns, std::optional<cli::RecursiveListMode> mode) {
    std::optional<hl::ListMode> m;
    if (mode)
        m = *mode == cli::RecursiveListMode::Flat           ? hl::ListMode::Flat
            : *mode == cli::RecursiveListMode::Hierarchical ? hl::ListMode::Hierarchical
                                                            : hl::ListMode::Auto;
    return hl::force_hierarchical_listing(bucket_is_hns, m);
}

Result<std::vector<TransferItem>> collect_batch_items(const ZubClient* client, std::string_view source,
                                                      std::string_view destination, bool include_parent,
                                                      const CollectSettings& s,
                                                      std::vector<RefusedItem>* refused) {
    if (!hl::is_remote(source)) return collect_local_source_items(source, destination, include_parent);
    if (!client) return fail(CliError::config_missing("an object-storage client is required"));
    auto uri = hl::parse_zub_uri(source, true);
    if (!uri) return fail(uri.error());
    normalize_prefix_field(*uri);
    const std::string prefix = uri->key.value_or("");
    auto segment = include_parent_segment(source, include_parent);
    if (!segment) return fail(segment.error());
    auto hns = hl::is_hns_bucket(*client, uri->bucket);
    if (!hns) return fail(hns.error());
    bool hierarchical = use_hierarchical_listing(*hns, s.list_mode);
    std::optional<std::string> list_prefix;
    if (!prefix.empty()) list_prefix = prefix;
    auto objects = hl::list_objects_paged(s.list_concurrency, hierarchical, *client, uri->bucket, list_prefix,
                                          s.progress);
    if (!objects) return fail(objects.error());
    std::vector<TransferItem> out;
    out.reserve(objects->size());
    for (const auto& o : *objects) {
        auto item = plan_listed_object_item(uri->bucket, prefix, destination, *segment, o);
        if (!item) {
            if (!refused || hl::is_remote(destination)) return fail(item.error());
            TransferItem t;
            std::string_view rel = o.key;
            if (rel.starts_with(prefix)) rel.remove_prefix(prefix.size());
            t.relative_key = join_optional_prefix(rel, *segment);
            t.source = uri_of(uri->bucket, o.key);
            t.destination = refused_destination_text(destination, t.relative_key);
            t.etag = o.etag;
            t.last_modified = o.last_modified;
            t.size = o.size;
            refused->push_back(RefusedItem{out.size(), item.error()});
            out.push_back(std::move(t));
            continue;
        }
        out.push_back(std::move(*item));
    }
    return out;
}

std::string refused_destination_text(std::string_view destination, std::string_view relative_key) {
    std::string d(destination);
    if (!d.empty() && d.back() != '/') d.push_back('/');
    return d + std::string(relative_key);
}

std::string_view transfer_operation_name(std::string_view source, std::string_view destination) {
    bool s = hl::is_remote(source), d = hl::is_remote(destination);
    if (s && d) return "copy";
    if (s) return "download";
    if (d) return "upload";
    return "local-copy";
}

}  // namespace mirel::zub::batch
