#include "zub/handler/high_level/commands.hpp"
#include "zub/handler/listing/relative_key.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <set>
#include <unordered_set>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "core/agent/progress.hpp"
#include "core/agent/render.hpp"
#include "core/agent/storage_cost.hpp"
#include "core/config/transfer_options.hpp"
#include "core/net/retry.hpp"
#include "core/support/ascii.hpp"
#include "core/support/prefix_walk.hpp"
#include "zub/domain/bucket_ops.hpp"
#include "zub/domain/executor.hpp"
#include "zub/handler/group_front.hpp"
#include "zub/handler/listing/manifest.hpp"
#include "zub/handler/listing/streamed_rows.hpp"
#include "zub/handler/listing/targets.hpp"
#include "zub/handler/transfer/progress.hpp"

namespace mirel::zub::high_level {

namespace {

using nlohmann::json;

json opt_text(const std::optional<std::string>& s) { return s ? json(*s) : json(nullptr); }

bool output_is_tabular(const GlobalArgs& g) {
    OutputFormat f = g.output ? *g.output : default_output_format();
    return f == OutputFormat::Table || f == OutputFormat::Csv;
}

Result<void> print(const GlobalArgs& g, Envelope&& e, std::optional<std::vector<std::string>> columns = std::nullopt) {
    return output_result_with_columns(g, std::move(e), columns);
}

// ---- ls ----

Result<int> list_buckets_arm(GlobalArgs& g, const ZubClient& client, const cli::LsArgs& a,
                             const std::optional<std::string>& manifest) {
    auto listed = list_buckets(client, std::nullopt, std::nullopt);
    if (!listed) return fail(listed.error());
    json data = *listed->data;
    if (!data.is_object()) data = json::object();
    json all = data.contains("buckets") && data["buckets"].is_array() ? data["buckets"] : json::array();
    json shown = json::array();
    for (std::size_t i = 0; i < all.size() && i < a.max_keys; ++i) shown.push_back(all[i]);
    if (manifest) {
        std::vector<ListingEntry> items;
        for (const auto& b : shown) {
            std::optional<std::string> created;
            if (b.contains("creation_date") && b["creation_date"].is_string()) created = b["creation_date"];
            items.push_back(bucket_listing_entry(b.value("name", ""), created));
        }
        if (auto r = write_listing_manifest(*manifest, display_command(g.edition, "qo-zub ls"), items); !r) return fail(r.error());
    }
    std::size_t total = all.size();
    data["buckets"] = shown;
    data["client_side_truncated"] = shown.size() < total;
    data["manifest_path"] = opt_text(manifest);
    auto env = high_level_envelope("qo-zub ls", std::move(data))
                   .with_pagination(Pagination{std::nullopt, std::nullopt, shown.size()});
    if (listed->request_id && !listed->request_id->empty()) env = std::move(env).with_request_id(*listed->request_id);
    auto cols = parse_ls_columns(a.columns, {"name", "location", "bucket_type", "creation_date"});
    if (auto r = print(g, std::move(env), cols); !r) return fail(r.error());
    return 0;
}

json entry_row(const LsEntry& e, bool human) {
    return json{{"key", e.key},
                {"entry_type", e.entry_type},
                {"size", human ? json(human_size(e.size)) : json(e.size)},
                {"last_modified", opt_text(e.last_modified)},
                {"etag", opt_text(e.etag)},
                {"storage_class", opt_text(e.storage_class)}};
}

// ---- du ----

constexpr du::CostHints kCostHints{
    "STANDARD 中存在较旧对象样本，可结合访问日志评估转 IA/归档的生命周期规则。",
    "部分对象缺少 storage_class，成本估算使用 0 单价，请补充 --storage-price 后复算。"};

json counts_json(const du::Categories& m) { return du::categories_json(m, "object_count"); }

json sample_json(const du::Sample& s) {
    json o{{"key", s.name}, {"size", s.size}};
    if (s.last_modified) o["last_modified"] = *s.last_modified;
    if (s.storage_class) o["storage_class"] = *s.storage_class;
    return o;
}

}  // namespace

// ---- ls helpers ----

void fold_directory_markers(std::vector<ListedObject>& objects, std::vector<std::string>& prefixes,
                            const std::optional<std::string>& listed_prefix) {
    std::set<std::string> known(prefixes.begin(), prefixes.end());
    std::vector<ListedObject> kept;
    for (auto& o : objects) {
        if (listed_prefix && listed_prefix->ends_with('/') && o.key == *listed_prefix) continue;
        if (known.count(o.key)) continue;
        if (!o.key.empty() && o.key.back() == '/') {
            known.insert(o.key);
            prefixes.push_back(o.key);
            continue;
        }
        kept.push_back(std::move(o));
    }
    objects = std::move(kept);
}

std::vector<LsEntry> build_ls_entries(const std::vector<ListedObject>& objects, const std::vector<std::string>& prefixes) {
    std::map<std::string, LsEntry> by_key;
    for (const auto& o : objects)
        by_key[o.key] = LsEntry{o.key, o.last_modified, o.etag, o.storage_class, "file", o.size};
    for (const auto& p : prefixes) by_key[p] = LsEntry{p, std::nullopt, std::nullopt, std::nullopt, "directory", 0};
    std::vector<LsEntry> out;
    out.reserve(by_key.size());
    for (auto& [k, e] : by_key) out.push_back(std::move(e));
    return out;
}

Result<void> sort_ls_entries(std::vector<LsEntry>& entries, const std::optional<std::string>& sort) {
    if (!sort || *sort == "key" || *sort == "name") {
        std::stable_sort(entries.begin(), entries.end(), [](const LsEntry& a, const LsEntry& b) { return a.key < b.key; });
    } else if (*sort == "size") {
        std::stable_sort(entries.begin(), entries.end(), [](const LsEntry& a, const LsEntry& b) { return a.size < b.size; });
    } else if (*sort == "mtime" || *sort == "last-modified") {
        std::stable_sort(entries.begin(), entries.end(), [](const LsEntry& a, const LsEntry& b) {
            return a.last_modified.value_or("") < b.last_modified.value_or("");
        });
    } else {
        return fail(CliError::validation(
            fmt::format("unsupported ls sort field '{}': expected key, size, or last-modified", *sort)));
    }
    return {};
}

std::vector<std::string> parse_ls_columns(const std::optional<std::string>& columns,
                                          const std::vector<std::string>& defaults) {
    if (!columns) return defaults;
    std::vector<std::string> out;
    std::string_view rest = *columns;
    while (true) {
        auto comma = rest.find(',');
        std::string piece(rest.substr(0, comma));
        auto b = piece.find_first_not_of(" \t\r\n");
        auto e = piece.find_last_not_of(" \t\r\n");
        if (b != std::string::npos) out.push_back(piece.substr(b, e - b + 1));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return out.empty() ? defaults : out;
}

Result<int> handle_ls(GlobalArgs& g, const ZubClient& client, const cli::LsArgs& a) {
    auto manifest = expand_optional_path(a.manifest_path);
    if (a.max_keys == 0) return fail(CliError::validation("qo-zub ls --max-keys must be greater than 0"));
    auto target = resolve_object_target(a.path, a.bucket, a.key, "qo-zub ls");
    if (!target) return list_buckets_arm(g, client, a, manifest);
    auto uri = parse_zub_uri(*target, true);
    if (!uri) return fail(uri.error());
    auto level = list_ls_level(client, uri->bucket, uri->key, a.max_keys, a.continuation_token);
    if (!level) return fail(level.error());
    fold_directory_markers(level->objects, level->prefixes, uri->key);
    auto entries = build_ls_entries(level->objects, level->prefixes);
    if (auto r = sort_ls_entries(entries, a.sort); !r) return fail(r.error());
    bool tabular = output_is_tabular(g);
    auto cols = parse_ls_columns(a.columns, {"entry_type", "key", "size", "last_modified", "storage_class"});
    if (manifest) {
        std::vector<ListingEntry> items;
        for (const auto& o : level->objects) items.push_back(object_listing_entry(uri->bucket, uri->key, o));
        for (const auto& p : level->prefixes) {
            auto dir = key_listing_entry(uri->bucket, uri->key, p);
            dir.item_type = "directory";
            items.push_back(std::move(dir));
        }
        if (auto r = write_listing_manifest(*manifest, display_command(g.edition, "qo-zub ls"), items); !r) return fail(r.error());
    }
    json objects = json::array();
    for (const auto& o : level->objects) objects.push_back(to_json(o));
    json data{{"bucket", uri->bucket},
              {"common_prefixes", level->prefixes},
              {"human_readable", a.human_readable},
              {"manifest_path", opt_text(manifest)},
              {"next_continuation_token", opt_text(level->next_token)},
              {"objects", std::move(objects)},
              {"prefix", opt_text(uri->key)}};
    if (tabular) {
        json rows = json::array();
        for (const auto& e : entries) rows.push_back(entry_row(e, a.human_readable));
        data["entries"] = std::move(rows);
    }
    auto env = high_level_envelope("qo-zub ls", std::move(data))
                   .with_pagination(Pagination{level->next_token, std::nullopt, entries.size()});
    if (auto r = print(g, std::move(env), cols); !r) return fail(r.error());
    return 0;
}

// ---- du ----

DuStats new_du_stats(std::uint64_t top_k) {
    DuStats s;
    static_cast<du::Stats&>(s) = du::new_stats(static_cast<std::size_t>(top_k));
    return s;
}

void add_du_object(DuStats& s, const std::optional<std::string>& prefix, const ListedObject& o,
                   std::optional<std::uint32_t> max_depth) {
    std::string rest = transfer::listed_relative_key(o.key, prefix.value_or(""));
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    std::vector<std::string> comps;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= rest.size(); ++i)
        if (i == rest.size() || rest[i] == '/') {
            comps.push_back(rest.substr(start, i - start));
            start = i + 1;
        }
    if (!comps.empty()) comps.pop_back();
    std::string dir;
    if (!max_depth || *max_depth > 0) {
        std::size_t keep = max_depth ? std::min<std::size_t>(*max_depth, comps.size()) : comps.size();
        for (std::size_t i = 0; i < keep; ++i) dir += (i ? "/" : "") + comps[i];
    }
    du::Sample sample{o.key, o.size, std::nullopt, o.last_modified, o.storage_class};
    if (o.last_modified)
        if (auto t = parse_listing_time(*o.last_modified); t && o.last_modified->find('T') != std::string::npos)
            sample.time_ms = *t * 1000;
    du::add_file(s, std::move(sample), dir.empty() ? "." : dir);
}

void merge_du_stats(DuStats& total, DuStats&& part) {
    total.request_ids_omitted += part.request_ids_omitted;
    for (auto& id : part.request_ids) {
        if (total.request_ids.size() < 1024) total.request_ids.push_back(std::move(id));
        else ++total.request_ids_omitted;
    }
    du::merge(total, std::move(static_cast<du::Stats&>(part)));
}

Result<std::map<std::string, double>> parse_zub_storage_prices(const std::vector<std::string>& entries) {
    return parse_storage_prices(entries);
}

json estimate_du_cost(const DuStats& s, const std::map<std::string, double>& prices, std::int64_t now_ms) {
    return du::cost_estimate(s, prices, now_ms, kCostHints);
}

Result<int> handle_du(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient& client, const cli::DuArgs& a) {
    if (a.top_k > 1000) return fail(CliError::validation("du --top-k must be less than or equal to 1000"));
    auto target = resolve_object_target(a.path, a.bucket, a.key, "qo-zub du");
    if (!target) return fail(target.error());
    auto manifest = expand_optional_path(a.manifest_path);
    auto uri = parse_zub_uri(*target, true);
    if (!uri) return fail(uri.error());
    auto prices = parse_zub_storage_prices(a.storage_price);
    if (!prices) return fail(prices.error());
    // Checked before the first request: a zero must not reach the network.
    auto concurrency = resolve_list_concurrency(runtime.profile, a.list_concurrency);
    if (!concurrency) return fail(concurrency.error());
    auto hns = is_hns_bucket(client, uri->bucket);
    if (!hns) return fail(hns.error());

    // Level by level, at most `concurrency` levels at once; each level folds
    // its pages into statistics of its own as they arrive, so memory holds
    // statistics and prefixes still to visit, never a whole listing.
    struct DuLevel {
        DuStats stats;
        std::vector<std::string> children;
        std::vector<ListingEntry> items;
    };
    const bool keep_items = manifest.has_value();
    auto list = [&](const std::string& prefix) -> Result<DuLevel> {
        DuLevel level{new_du_stats(a.top_k), {}, {}};
        std::string own = prefix;
        while (!own.empty() && own.back() == '/') own.pop_back();
        std::unordered_set<std::string> seen;
        auto child = [&](std::string folder) {
            while (!folder.empty() && folder.back() == '/') folder.pop_back();
            if (folder.empty() || folder == own) return;
            folder += '/';
            if (seen.insert(folder).second) level.children.push_back(std::move(folder));
        };
        auto r = for_each_object_page(client, uri->bucket, prefix, std::string("/"), [&](ObjectPage&& page) -> Result<bool> {
            if (!page.request_id.empty()) level.stats.request_ids.push_back(page.request_id);
            for (auto& p : page.prefixes) child(std::move(p));
            for (auto& o : page.objects) {
                if (!o.key.empty() && o.key.back() == '/' && o.key.find_first_not_of('/') != std::string::npos) {
                    child(o.key);
                    continue;
                }
                add_du_object(level.stats, uri->key, o, a.max_depth);
                if (keep_items) level.items.push_back(object_listing_entry(uri->bucket, uri->key, o));
            }
            return true;
        });
        if (!r) {
            write_stderr_text(scan_failure_line(uri->bucket, prefix, r.error().message()));
            return fail(r.error());
        }
        return level;
    };
    auto spinner = transfer::start_traverse_progress(
        "qo-zub du",
        progress_enabled_for_mode(g, a.list_echo, a.progress, stderr_is_terminal()),
        *target);
    DuStats stats = new_du_stats(a.top_k);
    std::vector<ListingEntry> items;
    std::unordered_set<std::string> directories;
    auto walked = walk_prefixes<DuLevel>(
        uri->key.value_or(""), *concurrency, list,
        [&](DuLevel&& level, std::vector<std::string>& children) {
            merge_du_stats(stats, std::move(level.stats));
            for (auto& it : level.items) items.push_back(std::move(it));
            for (auto& c : level.children)
                if (directories.insert(c).second) ++stats.directory_count;
            children = std::move(level.children);
            return true;
        });
    if (!walked) return fail(walked.error());
    transfer::finish_traverse_progress(std::move(spinner), stats.count);
    std::optional<json> groups, cost;
    if (a.max_depth) groups = counts_json(stats.directories);
    if (a.cost) {
        auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
        cost = estimate_du_cost(stats, *prices, now_ms);
    }
    if (manifest)
        if (auto r = write_listing_manifest(*manifest, display_command(g.edition, "qo-zub du"), items); !r) return fail(r.error());
    json data{{"path", *target},
              {"bucket", uri->bucket},
              {"prefix", opt_text(uri->key)},
              {"object_count", stats.count},
              {"directory_count", stats.directory_count},
              {"total_bytes", stats.total_bytes},
              {"storage_classes", counts_json(stats.storage_classes)}};
    if (a.human_readable) data["human_readable"] = human_size(stats.total_bytes);
    if (groups) data["groups"] = *groups;
    if (cost) data["cost"] = *cost;
    if (manifest) data["manifest_path"] = *manifest;
    if (g.verbose) {
        json largest = json::array(), oldest = json::array();
        for (const auto& s : stats.largest) largest.push_back(sample_json(s));
        for (const auto& s : stats.oldest) oldest.push_back(sample_json(s));
        data["diagnostics"] = json{
            {"directories", counts_json(stats.directories)},
            {"file_types", counts_json(stats.file_types)},
            {"largest_objects", largest},
            {"limits", {{"category_buckets", 1024}, {"overflow_bucket", "(other)"}, {"service_request_ids", 1024}}},
            {"oldest_objects", oldest},
            {"service_request_ids", stats.request_ids},
            {"service_request_ids_omitted", stats.request_ids_omitted},
            {"size_histogram", counts_json(stats.size_histogram)},
            {"storage_classes", counts_json(stats.storage_classes)},
            {"traversal",
             {{"bucket_mode", *hns ? "hns" : "fns"},
              {"delimiter", "/"},
              {"memory_model", "O(category_bucket_limit + top_k + optional_manifest_items + request_id_limit)"},
              {"page_size", 1000},
              {"prefix_concurrency", std::max<std::size_t>(*concurrency, 1)},
              {"streaming", true}}}};
    }
    if (auto r = print(g, high_level_envelope("qo-zub du", std::move(data))); !r) return fail(r.error());
    return 0;
}

// ---- stat, find, cat, presign, mb, rb, mkdir ----

namespace {

Result<int> handle_stat(GlobalArgs& g, const ZubClient& client, const cli::StatArgs& a) {
    auto target = resolve_object_target(a.path, a.bucket, a.key, "qo-zub stat");
    if (!target) return fail(target.error());
    auto uri = parse_zub_uri(*target, true);
    if (!uri) return fail(uri.error());
    Result<Envelope> env = uri->key ? [&] {
        StrMap query;
        if (a.version_id) query["versionId"] = *a.version_id;
        return execute_object_request(client, "qo-zub stat", "HEAD", uri->bucket, *uri->key, std::move(query), {},
                                      std::nullopt);
    }()
                                    : head_bucket(client, uri->bucket);
    if (!env) return fail(env.error());
    if (auto r = print(g, std::move(*env)); !r) return fail(r.error());
    return 0;
}

Result<int> handle_find(GlobalArgs& g, const ZubClient& client, const cli::FindArgs& a) {
    auto target = resolve_object_target(a.path, a.bucket, a.key, "qo-zub find");
    if (!target) return fail(target.error());
    auto manifest = expand_optional_path(a.manifest_path);
    auto uri = parse_zub_uri(*target, true);
    if (!uri) return fail(uri.error());
    std::optional<SizeFilter> size;
    if (a.size) {
        auto s = parse_zub_size_filter(*a.size);
        if (!s) return fail(s.error());
        size = *s;
    }
    std::optional<TimeFilter> mtime;
    if (a.mtime) {
        auto t = parse_zub_mtime_filter(*a.mtime, std::chrono::system_clock::now());
        if (!t) return fail(t.error());
        mtime = *t;
    }
    auto spinner = transfer::start_traverse_progress(
        "qo-zub find",
        progress_enabled_for_mode(g, a.list_echo, a.progress, stderr_is_terminal()),
        *target);
    auto data_of = [&](json matches) {
        return json{{"path", *target}, {"matches", std::move(matches)}, {"manifest_path", opt_text(manifest)}};
    };
    if (!manifest && StreamedRows::available(g)) {
        // Each page rendered as it arrives and spooled: memory stays flat
        // whatever the bucket holds, and a listing that fails part-way
        // prints nothing.
        auto hns = is_hns_bucket(client, uri->bucket);
        if (!hns) return fail(hns.error());
        StreamedRows rows(g, "matches");
        auto head = Envelope::make_success("qo-zub find", data_of(json::array()));
        if (auto r = rows.begin(head); !r) return fail(r.error());
        auto listed = for_each_object_in_order(client, force_hierarchical_listing(client.edition(), *hns, std::nullopt), uri->bucket,
                                               uri->key, [&](ListedObject&& o) -> Result<bool> {
                                                   if (!find_object_matches(o, a.name, a.storage_class, size, mtime))
                                                       return true;
                                                   if (auto r = rows.add(to_json(o)); !r) return fail(r.error());
                                                   return true;
                                               });
        if (!listed) return fail(listed.error());
        transfer::finish_traverse_progress(std::move(spinner), rows.rows());
        auto whole = std::move(head).with_pagination(Pagination{std::nullopt, std::nullopt, rows.rows()});
        if (auto r = rows.finish(std::move(whole)); !r) return fail(r.error());
        return 0;
    }
    auto objects = discover_preview_objects(client, uri->bucket, uri->key);
    if (!objects) return fail(objects.error());
    json matches = json::array();
    std::vector<ListingEntry> items;
    for (const auto& o : *objects) {
        if (!find_object_matches(o, a.name, a.storage_class, size, mtime)) continue;
        matches.push_back(to_json(o));
        items.push_back(object_listing_entry(uri->bucket, uri->key, o));
    }
    transfer::finish_traverse_progress(std::move(spinner), matches.size());
    auto summary = summarize_list_items(std::move(items));
    if (manifest)
        if (auto r = write_listing_manifest(*manifest, display_command(g.edition, "qo-zub find"), summary.entries); !r) return fail(r.error());
    std::size_t n = matches.size();
    auto env = Envelope::make_success("qo-zub find", data_of(std::move(matches)))
                   .with_pagination(Pagination{std::nullopt, std::nullopt, n});
    if (auto r = print(g, std::move(env)); !r) return fail(r.error());
    return 0;
}

Result<int> handle_cat(GlobalArgs&, const ZubClient& client, const cli::CatArgs& a) {
    auto target = resolve_object_target(a.path, a.bucket, a.key, "qo-zub cat");
    if (!target) return fail(target.error());
    auto uri = parse_zub_uri(*target, false);
    if (!uri) return fail(uri.error());
    StrMap query, headers;
    if (a.version_id) query["versionId"] = *a.version_id;
    if (a.range) {
        auto r = parse_range_option(*a.range);
        if (!r) return fail(r.error());
        headers["range"] = *r;
    }
    // Bytes already on standard output cannot be taken back: a send is
    // retried only while nothing of its body has been written.
    std::uint64_t written = 0;
    ReadOptions read;
    read.stream = [&](const net::ResponseHead&, std::string_view chunk) -> Result<void> {
        if (auto r = write_output(1, chunk); !r) return fail(r.error());
        written += chunk.size();
        return {};
    };
    for (std::uint32_t attempt = 0;; ++attempt) {
        auto req = object_request(client, "GET", uri->bucket, *uri->key, query, headers, std::nullopt);
        if (!req) return fail(req.error());
        auto resp = send_once(client, *req, read);
        if (!resp) {
            const bool retry = written == 0 && attempt < client.max_retry_count() &&
                               net::is_retryable_transport_error(resp.error(), true);
            if (retry) {
                client.sleeper()(net::retry_backoff_delay(attempt));
                continue;
            }
            return fail(resp.error());
        }
        if (written == 0 && attempt < client.max_retry_count() && net::is_retryable_status(resp->status, true)) {
            client.sleeper()(net::retry_backoff_delay(attempt));
            continue;
        }
        auto checked = check_response(client, std::move(*resp));
        if (!checked) return fail(checked.error());
        std::fflush(stdout);
        return 0;
    }
}

Result<int> handle_presign(GlobalArgs& g, const ZubClient& client, const cli::PresignArgs& a) {
    auto target = resolve_object_target(a.path, a.bucket, a.key, "qo-zub presign");
    if (!target) return fail(target.error());
    auto uri = parse_zub_uri(*target, false);
    if (!uri) return fail(uri.error());
    auto method = parse_presign_method(a.method);
    if (!method) return fail(method.error());
    if (client.ksn_resolver() && !client.endpoint())
        return fail(CliError::validation("presign requires endpoint when using KSN; pass --endpoint or remove --ksn"));
    if (a.expires == 0) return fail(CliError::validation("presign expires must be greater than 0"));
    auto url = client.object_endpoint(uri->bucket, *uri->key);
    if (!url) return fail(url.error());
    auto path = client.object_path(uri->bucket, *uri->key);
    if (!path) return fail(path.error());
    std::string_view rest = *url;
    auto scheme = rest.find("://");
    if (scheme == std::string_view::npos) return fail(CliError::validation(fmt::format("Invalid URL: {}", "missing scheme")));
    std::string_view authority = rest.substr(scheme + 3);
    authority = authority.substr(0, authority.find('/'));
    std::string host(authority);
    if (!host.empty() && host.front() == '[') host = host.substr(0, host.find(']') + 1);
    else host = host.substr(0, host.find(':'));
    auto signer = client.resolve_signer();
    if (!signer) return fail(signer.error());
    StrMap params = presign_query(*signer, *method, *path, {}, {{"host", host}}, a.expires);
    std::string full = *url + "?" + client.encode_query_string(params);
    json data{{"method", *method}, {"url", full}, {"expires", a.expires}};
    if (auto r = print(g, high_level_envelope("qo-zub presign", std::move(data))); !r) return fail(r.error());
    return 0;
}

Result<int> handle_mb(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient& client, const cli::MbArgs& a) {
    if (auto r = validate_choice_option("bucket-type", a.bucket_type, {"fns", "hns"}); !r) return fail(r.error());
    std::optional<ZubClient> regional;
    if (a.region) {
        Profile p = runtime.profile;
        p.region = *a.region;
        auto c = handler::runtime_client(runtime, g, "zub", &p);
        if (!c) return fail(c.error());
        regional = std::move(*c);
    }
    if (auto r = require_bucket_only_target(a.bucket); !r) return fail(r.error());
    auto uri = parse_zub_uri(a.bucket, true);
    CreateBucketRequest req;
    req.bucket = uri->bucket;
    if (a.storage_class != "STANDARD") req.storage_class = a.storage_class;
    req.acl = a.acl;
    req.az_redundancy = a.az_redundancy;
    req.bucket_type = a.bucket_type;
    if (a.bucket_object_lock_enabled) req.bucket_object_lock_enabled = true;
    auto env = create_bucket(regional ? *regional : client, req);
    if (!env) return fail(env.error());
    env->command = display_command(g.edition, "qo-zub mb");
    if (auto r = print(g, std::move(*env)); !r) return fail(r.error());
    return 0;
}

Result<int> handle_rb(GlobalArgs& g, const ZubClient& client, const cli::RbArgs& a) {
    if (auto r = require_bucket_only_target(a.bucket); !r) return fail(r.error());
    auto uri = parse_zub_uri(a.bucket, true);
    auto env = delete_bucket(client, uri->bucket);
    if (!env) return fail(env.error());
    env->command = display_command(g.edition, "qo-zub rb");
    if (auto r = print(g, std::move(*env)); !r) return fail(r.error());
    return 0;
}

Result<int> handle_mkdir(GlobalArgs& g, const ZubClient& client, const cli::MkdirArgs& a) {
    auto plan = plan_mkdir(a.path, a.bucket, a.key);
    if (!plan) return fail(plan.error());
    json created = json::array();
    std::optional<Envelope> last;
    for (const auto& key : parent_folder_keys(plan->folder_key, a.parents)) {
        auto env = execute_object_request(client, "qo-zub mkdir", "PUT", plan->bucket, key, {},
                                          {{"content-type", "application/x-directory"}}, std::string());
        if (!env) return fail(env.error());
        created.push_back(fmt::format("zub://{}/{}", plan->bucket, key));
        last = std::move(*env);
    }
    std::size_t n = created.size();
    json data{{"bucket", plan->bucket},
              {"key", plan->folder_key},
              {"path", fmt::format("zub://{}/{}", plan->bucket, plan->folder_key)},
              {"parents", a.parents},
              {"created", std::move(created)},
              {"created_count", n},
              {"status", "succeeded"},
              {"response", last ? *last->data : json(nullptr)}};
    auto env = high_level_envelope("qo-zub mkdir", std::move(data));
    if (last && last->request_id) env = std::move(env).with_request_id(*last->request_id);
    if (auto r = print(g, std::move(env)); !r) return fail(r.error());
    return 0;
}

}  // namespace

Result<int> run_arm(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient& client, cli::QoZubCommand& cmd) {
    if (auto* a = std::get_if<cli::LsArgs>(&cmd.args)) return handle_ls(g, client, *a);
    if (auto* a = std::get_if<cli::DuArgs>(&cmd.args)) return handle_du(g, runtime, client, *a);
    if (auto* a = std::get_if<cli::StatArgs>(&cmd.args)) return handle_stat(g, client, *a);
    if (auto* a = std::get_if<cli::FindArgs>(&cmd.args)) return handle_find(g, client, *a);
    if (auto* a = std::get_if<cli::CatArgs>(&cmd.args)) return handle_cat(g, client, *a);
    if (auto* a = std::get_if<cli::PresignArgs>(&cmd.args)) return handle_presign(g, client, *a);
    if (auto* a = std::get_if<cli::MbArgs>(&cmd.args)) return handle_mb(g, runtime, client, *a);
    if (auto* a = std::get_if<cli::RbArgs>(&cmd.args)) return handle_rb(g, client, *a);
    if (auto* a = std::get_if<cli::MkdirArgs>(&cmd.args)) return handle_mkdir(g, client, *a);
    return fail(CliError::validation("unsupported high-level command"));
}

}  // namespace mirel::zub::high_level
