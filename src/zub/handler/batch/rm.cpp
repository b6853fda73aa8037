/*
 * Carries out the rm command: one object removed by a single request, or a prefix emptied by
 * listing what it holds and deleting that over a bounded pool. `handle_rm` settles the options
 * against the edition and the bucket, packs the result in a `Batch`, and picks the road: one
 * recursive request, versions, delete while listing, or list then delete. The roads that list feed
 * `Item`s to the phase built by `deletes`, whose task half sends requests and whose booking half
 * writes rows to the shared `BatchReport`. That report must be open before the first delete goes
 * out, and it is closed once the last outcome is booked.
 */
#include "zub/handler/batch/rm.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "core/agent/progress.hpp"
#include "core/support/bounded_pool.hpp"
#include "core/batch/book.hpp"
#include "core/batch/driver.hpp"
#include "core/batch/tree.hpp"
#include "core/support/interrupt.hpp"
#include "zub/cli/collection_steps.hpp"
#include "zub/domain/executor.hpp"
#include "zub/handler/batch/items.hpp"
#include "zub/handler/batch/report.hpp"
#include "zub/handler/listing/listing.hpp"
#include "zub/handler/listing/manifest.hpp"
#include "zub/handler/listing/targets.hpp"
#include "zub/handler/transfer/progress.hpp"

namespace mirel::zub {

namespace hl = high_level;
using nlohmann::json;

namespace {

constexpr std::string_view kRmLabel = "qo-zub rm";
constexpr std::string_view kRecursiveLabel = "qo-zub rm recursive";
constexpr std::string_view kVersionsLabel = "qo-zub rm all-versions";

// `check_rm_options` refuses these options for a one-object rm and names them in its message, so
// an option added here belongs in that text too.
bool batch_option_given(const cli::RmArgs& a) {
    return a.report_path || a.report_failures_only || a.manifest_path || a.no_manifest || a.batch_concurrency ||
           a.list_concurrency;
}

// The callers hand over the whole key, not the part below the prefix: under "logs/", the object
// "logs/a.txt" is matched as "logs/a.txt".
bool passes(const cli::RmArgs& a, std::string_view key) { return cli::passes_include_exclude(key, a.include, a.exclude); }

// One delete: a key, with a version id for --all-versions.
struct Item {
    std::string key;
    // Empty means no version id: `source_text` then gives the plain URI and `delete_one` sends no
    // `versionId`. `all_versions` must therefore keep an empty id from getting this far.
    std::string version;
};

// What the worker hands to the booking step. It carries its own source text, so the row can be
// written without the `Item`.
struct DeleteEnd {
    std::string source;
    // Unset when the delete succeeded.
    std::optional<CliError> error;
};

std::string source_text(std::string_view bucket, const Item& it) {
    return it.version.empty() ? fmt::format("zub://{}/{}", bucket, it.key)
                              : transfer::version_uri(bucket, it.key, it.version);
}

// A key the filters reject: the bar advances, then its "skipped" row.
void book_filtered(ProgressBar* bar, BatchReport& report, std::string_view source) {
    batch::book_item(report, {"delete", source, std::nullopt, nullptr, true}, {.bar = bar});
}

// Up to `limit` of these may run at the same time, so it only reads from the run and leaves the
// bar and the report to `ph.book`. A failure is returned as data, not raised, so that it becomes a
// row like a success does.
DeleteEnd delete_one(const RmDeleteRun& c, const Item& it) {
    StrMap query;
    // The parameter is left out rather than sent empty, since a plain key is deleted without
    // naming a version.
    if (!it.version.empty()) query["versionId"] = it.version;
    auto reply =
        execute_object_request(c.client, c.request_label, "DELETE", c.bucket, it.key, std::move(query), {}, std::nullopt);
    DeleteEnd o{source_text(c.bucket, it), std::nullopt};
    if (!reply) o.error = reply.error();
    return o;
}

// The deletes of a run: at most the limit at once, each outcome booked as
// it ends. Once the report cannot take rows no new delete starts, while
// those already sent are still booked: nothing is removed without its row.
batch::Phase<Item, DeleteEnd> deletes(const RmDeleteRun& c) {
    batch::Phase<Item, DeleteEnd> ph;
    // With this gate a failed delete does not hold back the others; it ends up as a failed row
    // while the run goes on.
    ph.gate = batch::Gate::Unbroken;
    ph.limit = c.limit;
    // These callbacks hold `c` by reference, so the run must outlive the phase. Both users build
    // the phase and run it to its end within one call.
    ph.name = [&c](const Item& it) { return batch::ItemName{"delete", source_text(c.bucket, it)}; };
    ph.task = [&c](const Item& it) { return delete_one(c, it); };
    ph.book = [&c](Item&&, DeleteEnd&& o) { record_delete_result(c.bar, c.report, o.source, o.error); };
    return ph;
}

// Deletes the items `next` hands out.
void run_deletes(RmDeleteRun& c, const std::function<std::optional<Item>()>& next) {
    (void)batch::run_phase(c.report, deletes(c), next);
}

// Which keys go a depth at a time, deepest first, after the others: none,
// the folder keys, or every key.
enum class Levels : std::uint8_t { None, Folders, Every };

// A list deleted as `run_deletes` deletes, each level of `levels` ending
// before the next starts, so a folder is deleted only after everything below
// it was attempted. Every item keeps its row: those the run stopped before
// (Ctrl-C, or a report that no longer takes rows) say they never ran.
void run_delete_list(RmDeleteRun& c, std::vector<Item> items, Levels levels) {
    batch::TreeDelete<Item, DeleteEnd> t;
    t.phase = deletes(c);
    // The view points into the item's own key, so it is good only as long as that item stays where
    // it is.
    t.path = [](const Item& it) -> std::string_view { return it.key; };
    // With `Folders`, "a/x" and "a/y" count as plain keys while "a/b/" and "a/" are folders, so
    // "a/b/" is finished before "a/" starts. With `Every`, "a/x" takes part in the levels too.
    t.folder = [levels](const Item& it) {
        return levels == Levels::Every || (levels == Levels::Folders && it.key.ends_with('/'));
    };
    // A folder is tried even when something below it failed. The service then decides whether it
    // can go, and its answer is what the folder's row shows.
    t.keep_above_failures = false;
    // `delete_tree` takes a guard by reference; this one starts empty and is not read afterwards,
    // as no folder is held back here.
    batch::FolderGuard nothing_kept;
    (void)batch::delete_tree(c.report, t, std::move(items), nothing_kept);
}

}  // namespace

// One list of keys: counted as planned when asked, filtered (a rejected key
// is a "skipped" row), then deleted; bottom-up deletes plain keys first and
// folder keys after them, deepest first.
void rm_recursive_process_page(RmDeleteRun& c, const cli::RmArgs& a, std::vector<std::string> keys, bool bottom_up,
                               bool count_planned) {
    std::vector<Item> items;
    std::vector<std::string> folders;
    for (auto& key : keys) {
        // Counted before the filter, so `planned` covers the rejected keys as well: five keys of
        // which two are rejected add five to `planned`, two skipped rows and three deletes.
        if (count_planned) ++c.report.summary.planned;
        if (!passes(a, key)) {
            book_filtered(c.bar, c.report, fmt::format("zub://{}/{}", c.bucket, key));
            continue;
        }
        // Folder keys are set apart only for bottom-up. Otherwise a key ending in '/' goes with
        // the others in the order listed. The skipped row above is written first because the key
        // is moved from here on.
        if (bottom_up && key.ends_with('/')) folders.push_back(std::move(key));
        else items.push_back(Item{std::move(key), {}});
    }
    sort_deepest_first(folders);
    // Folders are appended behind the plain keys, so the list itself already has them last;
    // `Levels::Folders` below then adds the waiting between depths.
    for (auto& k : folders) items.push_back(Item{std::move(k), {}});
    run_delete_list(c, std::move(items), bottom_up ? Levels::Folders : Levels::None);
}

namespace {

// What the roads of a recursive rm share. It holds references to locals and arguments of
// `handle_rm`, so it must not outlive that call.
struct Batch {
    GlobalArgs& g;
    const cli::RmArgs& a;
    const ZubClient& client;
    // Held mutable because the roads drive and close its discovery spinner.
    BatchStart& b;
    std::string target;
    bool hierarchical = false;
    // Whether folder keys wait for their contents. It also makes the listing roads add the prefix
    // itself to the keys to delete.
    bool bottom_up = false;
};

// The aborts of the pending uploads under the prefix once the deletes
// ended with every row written and no Ctrl-C (a failed delete does not keep
// them): one after another, each with its row, stopped as every batch is. An
// upload whose key the patterns keep out of the delete stays, with a skipped
// row. An abort counts as an outcome; `planned` stays the number of keys.
Result<void> abort_uploads(Batch& s, BatchReport& report) {
    // A closed gate returns success without listing the uploads: what closed it is already known
    // to the report or the interrupt state, and `finish` is still to come.
    if (!batch::phase_open(report, batch::Gate::Unbroken)) return {};
    const std::string& bucket = s.b.uri.bucket;
    auto listed = hl::list_multipart_uploads_paged(s.client, bucket, s.b.prefix);
    // A listing that fails becomes the error of the whole run, whereas a failed abort further down
    // is told by its row alone.
    if (!listed) return fail(listed.error());
    // The parameter name is asked of the client, and the same name serves the request and the URI
    // in the row, so the two agree.
    const std::string id_name(hl::upload_id_param_name(s.client));
    auto source = [&](const hl::UploadEntry& u) {
        return fmt::format("zub://{}/{}?{}={}", bucket, u.key, id_name, u.upload_id);
    };
    std::vector<hl::UploadEntry> uploads;
    for (auto& u : *listed) {
        // `u` is moved only when it passes, so the skipped row can still read its key and upload
        // id.
        if (passes(s.a, u.key)) uploads.push_back(std::move(u));
        else batch::book_item(report, {"abort-upload", source(u), std::nullopt, nullptr, true});
    }
    // Leaves before a bar of length zero would be made.
    if (uploads.empty()) return {};
    std::unique_ptr<ProgressBar> bar;
    if (s.b.show_bar)
        bar = std::make_unique<ProgressBar>(
            "qo-zub rm uploads [{bar:30.yellow/blue}] {pos}/{len} aborted ({per_sec}, ETA {eta})",
            "{wide_bar} {pos}/{len}", std::string(kRmLabel), uploads.size());
    // Shared by the phase and the booking of each abort, so both see the same state. It is handed
    // over by address and must stay alive until `run_phase` returns.
    net::UnreachableLatch reach;
    batch::Phase<hl::UploadEntry, Result<void>> aborts;
    aborts.gate = batch::Gate::Unbroken;
    aborts.reach = &reach;
    aborts.unsent = [](CliError&& e) -> Result<void> { return fail(std::move(e)); };
    // The pointer leads into the result it was given; null stands for success. It must not be kept
    // beyond that result.
    aborts.failure = [](const Result<void>& r) { return r ? nullptr : &r.error(); };
    aborts.name = [&](const hl::UploadEntry& u) { return batch::ItemName{"abort-upload", source(u)}; };
    aborts.task = [&](const hl::UploadEntry& u) -> Result<void> {
        auto r = execute_object_request(s.client, "qo-zub rm abort-upload", "DELETE", bucket, u.key,
                                        StrMap{{id_name, u.upload_id}}, {}, std::nullopt);
        // The reply's body is dropped, as booking needs just success or the error.
        if (!r) return fail(r.error());
        return {};
    };
    aborts.book = [&](hl::UploadEntry&& u, Result<void>&& r) {
        batch::book_item(report, {"abort-upload", source(u), std::nullopt, r ? nullptr : &r.error()},
                         {.bar = bar.get(), .reach = &reach, .warn = transfer::item_failed_warning});
    };
    (void)batch::run_phase(report, aborts, std::move(uploads));
    // The function then reports success even if aborts failed, since their rows already carry the
    // failures.
    if (bar) bar->finish();
    return {};
}

Result<int> finish(Batch& s, BatchReport& report, const Result<void>& run, std::string_view command,
                   const std::optional<std::string>& manifest_path) {
    return finish_batch(s.g, report, run, command, s.target, s.b.report_path, manifest_path);
}

std::unique_ptr<ProgressBar> delete_bar(bool show, std::uint64_t len, std::string_view tpl) {
    // Null for a hidden bar or an empty list. Callers pass `bar.get()` on as it is and test the
    // pointer before finishing the bar.
    if (!show || len == 0) return nullptr;
    return std::make_unique<ProgressBar>(std::string(tpl), "{wide_bar} {pos}/{len}", std::string(kRmLabel), len);
}

// Every key under the prefix, the discovery spinner counting the listing.
Result<std::vector<std::string>> listed_keys(Batch& s) {
    auto& b = s.b;
    auto objects = hl::list_objects_paged(b.list_limit, s.hierarchical, s.client, b.uri.bucket, b.prefix, &b.discovery);
    if (!objects) return fail(objects.error());
    std::vector<std::string> keys;
    keys.reserve(objects->size());
    for (auto& o : *objects) keys.push_back(std::move(o.key));
    return keys;
}

// Lists every key first, writes the listing manifest, then deletes.
Result<int> listed(Batch& s) {
    auto& b = s.b;
    auto keys = listed_keys(s);
    // The spinner is cleared on this path because the call that would close it with a count is not
    // reached.
    if (!keys) {
        transfer::finish_and_clear_progress(b.discovery);
        return fail(keys.error());
    }
    transfer::finish_discovery_progress(b.discovery, keys->size(), "object(s)");
    if (s.bottom_up) {
        // A listing need not return the prefix as a key of its own. If "logs/" yields just
        // "logs/a.txt", "logs/" is added so that the folder goes too. The search avoids a second
        // row when it was listed, and a run without a prefix adds nothing.
        if (b.prefix && std::find(keys->begin(), keys->end(), *b.prefix) == keys->end()) keys->push_back(*b.prefix);
        sort_deepest_first(*keys);
    }
    BatchReport report;
    if (auto r = report.open(b.report_path, hl::display_command(s.g.edition, kRmLabel), s.a.report_failures_only); !r) return fail(r.error());
    // Set after the prefix was added and before the filter. The bar gets the same length, and
    // rejected keys advance it too, so it can reach its end.
    report.summary.planned = keys->size();
    auto bar = delete_bar(b.show_bar, keys->size(), "qo-zub rm [{bar:30.red/blue}] {pos}/{len} files ({per_sec}, ETA {eta})");
    // Written before the first delete, and before the keys are moved away below. It names the keys
    // that pass: with ten keys and three rejected, the manifest holds seven, `planned` is ten and
    // three rows say skipped.
    if (b.manifest_path) {
        std::vector<hl::ListingItem> entries;
        for (const auto& k : *keys)
            if (passes(s.a, k)) entries.push_back(hl::key_listing_entry(b.uri.bucket, b.prefix, k));
        if (auto r = hl::write_listing_manifest(*b.manifest_path, hl::display_command(s.g.edition, kRmLabel), entries); !r) return fail(r.error());
    }
    RmDeleteRun c{s.client, b.uri.bucket, b.limit, report, bar.get(), kRecursiveLabel};
    // `count_planned` is false because `planned` was set above; true would count ten keys as
    // twenty.
    rm_recursive_process_page(c, s.a, std::move(*keys), s.bottom_up, false);
    // Closed before the aborts, which draw a bar of their own.
    if (bar) bar->finish_with_message("");
    Result<void> run;
    // The outcome is handed to `finish` instead of being returned here, so the rows of the deletes
    // already made are still closed off properly.
    if (s.a.include_uploads) run = abort_uploads(s, report);
    return finish(s, report, run, kRecursiveLabel, b.manifest_path);
}

// --no-manifest: deletes while it lists (bottom-up lists everything first,
// to order folders after their contents).
Result<int> streamed(Batch& s) {
    auto& b = s.b;
    // The total is not known up front on this road, so the discovery spinner gives way to an item
    // spinner that serves as the run's bar.
    transfer::finish_and_clear_progress(b.discovery);
    BatchReport report;
    if (auto r = report.open(b.report_path, hl::display_command(s.g.edition, kRmLabel), s.a.report_failures_only); !r) return fail(r.error());
    auto spinner = transfer::start_item_progress(std::string(kRmLabel), b.show_bar);
    RmDeleteRun c{s.client, b.uri.bucket, b.limit, report, spinner.get(), kRecursiveLabel};
    Result<void> run;
    if (s.bottom_up) {
        auto keys = hl::list_prefix_objects(b.list_limit, s.hierarchical, s.client, b.uri.bucket, b.prefix);
        // Kept in `run` rather than returned, so that `finish` still closes the report that is
        // already open.
        if (!keys) {
            run = fail(keys.error());
        } else {
            if (b.prefix && std::find(keys->begin(), keys->end(), *b.prefix) == keys->end())
                keys->push_back(*b.prefix);
            // `planned` is still zero here, so this call does the counting, unlike the one in
            // `listed`.
            rm_recursive_process_page(c, s.a, std::move(*keys), true, true);
        }
    } else {
        // The listing fills the feed while the deletes drain it. Its callback refers to locals of
        // this function, so the feed must be stopped before they go.
        KeyFeed feed([&](KeyFeed& f) {
            return list_keys_into(f, s.client, b.uri.bucket, b.prefix, s.hierarchical, b.list_limit);
        });
        run_deletes(c, [&]() -> std::optional<Item> {
            // Rejected keys are booked and passed over inside the loop, so they take no place
            // among the deletes in flight. The count and the rows are written without a lock here,
            // which relies on `run_phase` not calling this while it books an outcome.
            while (auto key = feed.take()) {
                ++report.summary.planned;
                if (passes(s.a, *key)) return Item{std::move(*key), {}};
                book_filtered(c.bar, report, fmt::format("zub://{}/{}", b.uri.bucket, *key));
            }
            return std::nullopt;
        });
        // Asked for after the deletes end, this gives the listing's own result. A listing that
        // broke off halfway thus fails the run even though the keys it had delivered were handled.
        run = feed.stop();
    }
    // `c.bar` points at this spinner, so it may be given up only once the last delete is booked.
    transfer::finish_item_progress(std::move(spinner), report.summary.planned);
    // After a failed listing the uploads are left alone, and the listing's error is the one that
    // reaches `finish`.
    if (run && s.a.include_uploads) run = abort_uploads(s, report);
    return finish(s, report, run, kRecursiveLabel, std::nullopt);
}

// Every version and delete marker under the prefix, level by level when the
// listing is hierarchical, each prefix listed once.
Result<std::vector<std::pair<std::string, std::string>>> list_versions(Batch& s) {
    auto& b = s.b;
    if (!s.hierarchical) {
        auto v = hl::list_object_versions_paged(s.client, b.uri.bucket, b.prefix, std::nullopt);
        if (!v) return fail(v.error());
        return std::move(v->entries);
    }
    // Works in rounds: listing "logs/" yields its direct entries and perhaps "logs/old/", which is
    // listed in the next round. It ends when a round finds no new prefix.
    std::vector<std::pair<std::string, std::string>> entries;
    std::set<std::string> seen;
    std::vector<std::string> pending{b.prefix.value_or("")};
    while (!pending.empty()) {
        // `seen` is marked as a prefix enters a round, so one that was queued twice is listed once
        // and a repeated prefix cannot keep the loop going.
        std::vector<std::string> round;
        for (auto& p : pending)
            if (seen.insert(p).second) round.push_back(std::move(p));
        pending.clear();
        std::size_t i = 0;
        using Listing = std::pair<std::string, Result<hl::VersionListing>>;
        auto r = support::run_bounded<std::string, Listing>(
            b.list_limit, support::interrupt_token(),
            [&]() -> std::optional<std::string> {
                // `i`, and in the last callback `entries` and `pending`, are changed without a
                // lock, so both callbacks depend on `run_bounded` not running them on its workers.
                if (i >= round.size()) return std::nullopt;
                return round[i++];
            },
            [&](std::string&& p) {
                // An empty prefix means the whole bucket and is sent as no prefix. The "/"
                // delimiter makes the reply stop at the next level and name the prefixes below it.
                auto v = hl::list_object_versions_paged(s.client, b.uri.bucket,
                                                        p.empty() ? std::nullopt : std::optional<std::string>(p), "/");
                return Listing{std::move(p), std::move(v)};
            },
            [&](Listing&& l) -> Result<void> {
                // One prefix that cannot be listed fails the whole listing, so no delete is made
                // from a partial set of versions.
                if (!l.second) return fail(l.second.error());
                for (auto& e : l.second->entries) entries.push_back(std::move(e));
                for (auto& p : l.second->prefixes)
                    if (!seen.contains(p)) pending.push_back(std::move(p));
                return {};
            });
        if (!r) return fail(r.error());
    }
    return entries;
}

Result<int> all_versions(Batch& s) {
    auto& b = s.b;
    auto listed_versions = list_versions(s);
    if (!listed_versions) {
        transfer::finish_and_clear_progress(b.discovery);
        return fail(listed_versions.error());
    }
    auto& entries = *listed_versions;
    // `unique` drops equal neighbours only, so the sort has to come first. The pairs (a,1), (b,2),
    // (a,1) become two entries, and `planned` and the bar then count two. It also evens out the
    // order in which parallel listings came back.
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    transfer::finish_discovery_progress(b.discovery, entries.size(), "version(s)");
    if (s.bottom_up) {
        // Stable, so the versions of one key keep the id order of the sort above.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& x, const auto& y) { return batch::deepest_first(x.first, y.first); });
    }
    BatchReport report;
    if (auto r = report.open(b.report_path, hl::display_command(s.g.edition, kVersionsLabel), s.a.report_failures_only); !r) return fail(r.error());
    report.summary.planned = entries.size();
    auto bar = delete_bar(b.show_bar, entries.size(),
                          "qo-zub rm --all-versions [{bar:30.red/blue}] {pos}/{len} versions ({per_sec}, ETA {eta})");
    std::vector<Item> kept;
    std::vector<hl::ListingItem> manifest;
    for (auto& [key, version] : entries) {
        Item it{std::move(key), std::move(version)};
        if (it.version.empty()) {
            // Sent without its id, the delete would name the current version.
            record_delete_result(bar.get(), report, source_text(b.uri.bucket, it),
                                 CliError::validation(fmt::format(
                                     "the listing named a version of '{}' without a version id", it.key)));
            // The entry becomes a failed row and the run goes on with the rest; it reaches neither
            // the manifest nor the deletes.
            continue;
        }
        if (!passes(s.a, it.key)) {
            book_filtered(bar.get(), report, source_text(b.uri.bucket, it));
            continue;
        }
        // The manifest entry is made first, because the next line moves the key and the version
        // away.
        manifest.push_back(hl::version_listing_entry(b.uri.bucket, b.prefix, it.key, it.version));
        kept.push_back(std::move(it));
    }
    // Rows for rejected or id-less entries may be in the report by now, so it is finalized before
    // leaving. That result is dropped in favour of the manifest's error, which is what ended the
    // run.
    if (b.manifest_path)
        if (auto r = hl::write_listing_manifest(*b.manifest_path, hl::display_command(s.g.edition, kVersionsLabel), manifest); !r) {
            (void)report.finalize();
            return fail(r.error());
        }
    RmDeleteRun c{s.client, b.uri.bucket, b.limit, report, bar.get(), kVersionsLabel};
    run_delete_list(c, std::move(kept), s.bottom_up ? Levels::Every : Levels::None);
    if (bar) bar->finish_with_message("");
    return finish(s, report, {}, kVersionsLabel, b.manifest_path);
}

Result<int> direct(Batch& s) {
    auto& b = s.b;
    transfer::finish_and_clear_progress(b.discovery);
    // One request removes the whole tree, so there is no moment at which single keys could be
    // matched against patterns.
    if (s.a.include || s.a.exclude)
        return fail(CliError::validation("qo-zub rm --recursive-delete-mode direct does not support --include/--exclude"));
    // The request below reads the prefix without a check. Without one there is no directory to
    // name.
    if (!b.prefix)
        return fail(CliError::validation("qo-zub rm --recursive-delete-mode direct requires an HNS directory object target"));
    // The report exists before the tree is removed, so the delete is never
    // made without its row.
    BatchReport report;
    if (auto r = report.open(b.report_path, hl::display_command(s.g.edition, kRmLabel), s.a.report_failures_only); !r) return fail(r.error());
    auto env = execute_object_request(s.client, "qo-zub rm recursive direct", "DELETE", b.uri.bucket, *b.prefix,
                                      {{"recursive", "true"}}, {}, std::nullopt);
    if (!env) return fail(env.error());
    // The tree counts as one item however much it held, as its contents are not listed.
    report.summary.planned = 1;
    batch::book_item(report, {"delete", s.target});
    // Finalized before anything is printed, so "succeeded" is not reported over a report that
    // could not be completed.
    if (auto r = report.finalize(); !r) return fail(r.error());
    json data{{"path", s.target}, {"recursive_delete_mode", "direct"}, {"report_path", b.report_path},
              {"status", "succeeded"}, {"summary", summary_json(report.summary)}};
    if (auto r = output_result(s.g, hl::high_level_envelope(kRecursiveLabel, std::move(data))); !r)
        return fail(r.error());
    return 0;
}

Result<int> single(GlobalArgs& g, const hl::ObjectLocation& target, const ZubClient& client) {
    // Must come first: the request dereferences the key, and a target that names just a bucket has
    // none.
    if (auto r = hl::require_key(target); !r) return fail(r.error());
    auto env = execute_object_request(client, kRmLabel, "DELETE", target.bucket, *target.key, {}, {}, std::nullopt);
    if (!env) {
        // Ctrl-C during the request leaves open whether the object went, so that is noted in
        // addition to the error.
        if (support::interrupted()) support::note_interrupted_request("delete", target.text);
        return fail(env.error());
    }
    env->command = hl::display_command(g.edition, kRmLabel);
    if (auto r = output_result(g, std::move(*env)); !r) return fail(r.error());
    return 0;
}

}  // namespace

void sort_deepest_first(std::vector<std::string>& keys) { sort_dedup_strings(keys); }

Result<void> check_rm_options(const cli::RmArgs& a) {
    // The checks below concern a one-object rm; a recursive one is judged in `handle_rm`.
    if (a.recursive) return {};
    if (batch_option_given(a))
        return fail(CliError::validation(fmt::format("{}: --report-path/--report-failures-only/--manifest-path/"
                                                     "--no-manifest/--batch-concurrency/--list-concurrency are only "
                                                     "valid for batch mode",
                                                     kRmLabel)));
    // Deleting only the current version while the user asked for every
    // version (or for pending uploads) would look like success: refuse.
    if (a.all_versions || a.include_uploads)
        return fail(CliError::validation(
            "qo-zub rm: --all-versions and --include-uploads require --recursive (use a prefix target)"));
    return {};
}

namespace {

std::string_view mode_word(cli::RecursiveDeleteMode m) {
    // Any value but `Direct` reads as "bottom-up", so a new mode needs its own word here.
    return m == cli::RecursiveDeleteMode::Direct ? "direct" : "bottom-up";
}

}  // namespace

// Repeats in advance the refusals of `handle_rm` and `direct` that do not need the bucket; a
// change to those must be made here too.
bool rm_refused_whatever_the_bucket(const EditionContext& edition, const cli::RmArgs& a) {
    if (!a.recursive || !a.recursive_delete_mode) return false;
    if (edition.fns_delete) return true;
    // Bottom-up alone gives false, since that refusal depends on whether the bucket is
    // hierarchical. So does direct without `--all-versions` or a pattern.
    return *a.recursive_delete_mode == cli::RecursiveDeleteMode::Direct && (a.all_versions || a.include || a.exclude);
}

Result<int> handle_rm(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient& client, const cli::RmArgs& a,
                      const hl::ObjectLocation& target) {
    // Taken before `start_batch`, so a one-object rm sets up no report, manifest or spinner.
    if (!a.recursive) {
        if (auto r = check_rm_options(a); !r) return fail(r.error());
        return single(g, target, client);
    }

    auto started = start_batch(g, runtime.profile, kRmLabel, target, a);
    if (!started) return fail(started.error());
    BatchStart& b = *started;
    auto hns = hl::is_hns_bucket(client, b.uri.bucket);
    if (!hns) return fail(hns.error());
    const bool force_fns = client.edition().fns_delete;
    // The mode is checked against the edition and the bucket before the
    // direct way's combinations: on a flat bucket the mode is the fault.
    if (a.recursive_delete_mode && force_fns)
        return fail(CliError::validation(fmt::format(
            "zub-cli recursive delete uses FNS-style planned object deletes; --recursive-delete-mode {} is not supported",
            mode_word(*a.recursive_delete_mode))));
    if (a.recursive_delete_mode && !*hns)
        return fail(CliError::validation(fmt::format("qo-zub rm --recursive-delete-mode {} is only supported for HNS buckets",
                                                     mode_word(*a.recursive_delete_mode))));
    // An unset mode compares unequal to `Direct`, so it counts as not direct.
    const bool is_direct = a.recursive_delete_mode == cli::RecursiveDeleteMode::Direct;
    if (is_direct && a.all_versions)
        return fail(CliError::validation("qo-zub rm --recursive-delete-mode direct cannot be combined with --all-versions"));

    // On a hierarchical bucket, leaving the mode out and asking for bottom-up both give
    // `bottom_up` true. A flat bucket, the direct mode or an edition with `fns_delete` gives
    // false.
    Batch s{g, a, client, b, target.text, use_hierarchical_listing(client.edition(), *hns, a.recursive_list_mode), *hns && !is_direct && !force_fns};
    if (is_direct) return direct(s);
    // Tested before `no_manifest`, so `--all-versions` lists everything first even when both are
    // given.
    if (a.all_versions) return all_versions(s);
    if (a.no_manifest) return streamed(s);
    return listed(s);
}

}  // namespace mirel::zub
