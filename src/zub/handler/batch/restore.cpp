/*
 * Asks the service to restore archived objects, either one key directly or a batch taken from a
 * listing or a file of keys. A batch settles its paths and limits first, then takes one of two
 * routes. One gathers all candidates, writes the listing manifest and then restores; the other
 * restores while a listing thread is still feeding keys. Both use the same selection, task set and
 * finishing step, and share one request body built before any key is known. Requests run as pool
 * tasks, while rows and progress are handled in the admit and book callbacks around them.
 */
#include "zub/handler/batch/restore.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stop_token>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "core/agent/progress.hpp"
#include "core/support/bounded_pool.hpp"
#include "core/batch/driver.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/protected_paths.hpp"
#include "core/support/utf8.hpp"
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

// Serves as the command name in requests and messages; where output is shown to the user it first
// goes through display_command with the edition.
constexpr std::string_view kRestoreLabel = "qo-zub restore";


// What a task hands to the booking step. It carries its own source text, so booking needs nothing
// from the target; no error means the request succeeded.
struct RestoreEnd {
    std::string source;
    std::optional<CliError> error;
};

// The bare "restore" query parameter turns the POST into a restore request. Single and batch mode
// both send through here.
Result<Envelope> send_restore(const ZubClient& client, std::string_view bucket, std::string_view key,
                              const std::string& body, const std::optional<std::string>& version_id) {
    StrMap query{{"restore", ""}};
    if (version_id) query["queryVersionID"] = *version_id;
    return execute_object_request(client, kRestoreLabel, "POST", bucket, key, std::move(query),
                                  {{"content-type", "application/json"}}, body);
}

// Loads the whole file into memory before parsing, so a bad line anywhere fails the command before
// any object is restored.
Result<std::vector<std::string>> read_manifest_keys(const std::string& path, std::string_view bucket) {
    // Read with a ceiling: a named pipe or a huge file must not take all memory.
    constexpr std::size_t kMax = 256u << 20;
    auto opened = support::open_local_read(path);
    if (!opened) return fail(opened.error());
    // Takes the descriptor out of its holder, so from here each way out must close it exactly
    // once.
    int fd = std::exchange(opened->fd, -1);
    if (fd < 0) return fail(CliError::io_errno(errno));
    std::string buf;
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A signal that lands during the read is no failure; the read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, because close() may overwrite errno.
            int e = errno;
            ::close(fd);
            return fail(CliError::io_errno(e));
        }
        if (n == 0) break;
        buf.append(chunk, static_cast<std::size_t>(n));
        // Checked after the append, so the buffer can pass the ceiling by at most one 64 KiB
        // chunk. A file of exactly 256 MiB is still accepted.
        if (buf.size() > kMax) {
            ::close(fd);
            return fail(CliError::io(IoError{IoKind::InvalidData, "restore manifest is larger than 256 MiB"}));
        }
    }
    ::close(fd);
    return manifest_keys_from_text(buf, bucket);
}

}  // namespace

// Order and duplicates are kept, so a key listed twice is restored twice. The first bad line fails
// the whole text. For example, "a\n\n  b \r\n" gives "a" and "b".
Result<std::vector<std::string>> manifest_keys_from_text(std::string_view text, std::string_view bucket) {
    if (!utf8::valid(text))
        return fail(CliError::io(IoError{IoKind::InvalidData, "restore manifest is not valid UTF-8"}));
    std::vector<std::string> keys;
    std::size_t pos = 0;
    // The bound is inclusive so that a last line without a newline is read too. For "a\n" the
    // final round starts at 2, the size, finds an empty line and drops it; pos then becomes 3 and
    // the loop ends.
    while (pos <= text.size()) {
        auto end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        if (line.ends_with('\r')) line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
        if (!line.empty()) {
            auto k = manifest_object_key(line, bucket);
            if (!k) return fail(k.error());
            keys.push_back(std::move(*k));
        }
        pos = end + 1;
    }
    return keys;
}

// Surrounding space and ASCII case are ignored, then the word must match one of three; an empty
// tier is an error, not a default.
Result<std::string> canonical_restore_tier(std::string_view tier) {
    std::string t(utf8::trim(tier));
    for (char& c : t)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (t == "bulk") return std::string("Bulk");
    if (t == "standard") return std::string("Standard");
    if (t == "expedited") return std::string("Expedited");
    return fail(CliError::validation("invalid restore tier: expected Expedited, Standard, or Bulk"));
}

// Without a day count the body asks for 1 day. No days and tier "bulk" give
// {"Days":1,"RestoreJobParameters":{"Tier":"Bulk"}}. A bad tier is the only error returned here.
Result<std::string> restore_request_body(std::optional<std::uint64_t> days, const std::optional<std::string>& tier) {
    json body{{"Days", days.value_or(1)}};
    if (tier) {
        auto t = canonical_restore_tier(*tier);
        if (!t) return fail(t.error());
        body["RestoreJobParameters"] = {{"Tier", *t}};
    }
    return body.dump();
}

Result<std::string> manifest_object_key(std::string_view line, std::string_view bucket) {
    // A line that is not an object URI is taken as the key itself, with no bucket check possible.
    if (!hl::names_object(line)) return std::string(line);
    auto uri = hl::parse_zub_uri(line, false);
    if (!uri) return fail(uri.error());
    // All requests of a run go to the target's bucket, so a URI of another bucket would otherwise
    // restore a same-named key in the wrong place.
    if (uri->bucket != bucket)
        return fail(CliError::validation(fmt::format("manifest object '{}' belongs to a different bucket", line)));
    return *uri->key;
}

namespace {

// Shared by all tasks of one run. Most members are references, so the arguments and the BatchStart
// must outlive it; tasks only read it.
struct RestoreRun {
    GlobalArgs& g;
    const cli::RestoreArgs& a;
    const ZubClient& client;
    BatchStart& b;
    std::string target;
    // The same for every object; a body that cannot be built (a bad tier)
    // is each object's own failure, and nothing is sent for it.
    Result<std::string> body;
};

// The key relative to the target's folder, tested against the patterns.
bool selected(const RestoreRun& r, std::string_view key) {
    std::string_view rel = key;
    // With prefix "logs/", the key "logs/2024/a.gz" is tested as "2024/a.gz". A manifest key
    // outside the prefix is not rejected here but tested by its full name.
    if (r.b.prefix && rel.starts_with(*r.b.prefix)) rel.remove_prefix(r.b.prefix->size());
    while (rel.starts_with('/')) rel.remove_prefix(1);
    return cli::passes_include_exclude(rel, r.a.include, r.a.exclude);
}

std::string object_source(const RestoreRun& r, std::string_view key) {
    return fmt::format("zub://{}/{}", r.b.uri.bucket, key);
}

// Runs as a pool task, so it leaves the report and the bar alone and puts its failure in the
// returned value. One failed object doesn't stop the others.
RestoreEnd restore_one(const RestoreRun& r, std::string key) {
    RestoreEnd o{object_source(r, key), std::nullopt};
    if (!r.body) {
        o.error = r.body.error();
        return o;
    }
    auto env = send_restore(r.client, r.b.uri.bucket, key, *r.body, r.a.version_id);
    if (!env) o.error = env.error();
    return o;
}

// Asks the service about the bucket, then weighs that with the edition and the user's list mode.
// True selects the level-by-level listing.
Result<bool> listing_mode(const RestoreRun& r) {
    auto hns = hl::is_hns_bucket(r.client, r.b.uri.bucket);
    if (!hns) return fail(hns.error());
    return use_hierarchical_listing(r.client.edition(), *hns, r.a.recursive_list_mode);
}

// Both batch routes end here, so the summary has the same command name and shape; the manifest
// path is empty when none was written.
Result<int> finish(RestoreRun& r, BatchReport& report, const Result<void>& run,
                   const std::optional<std::string>& manifest_path) {
    return finish_batch(r.g, report, run, "qo-zub restore batch", r.target, r.b.report_path, manifest_path);
}

// The restores of a run, at most the limit at once; a directory marker is
// booked as skipped and never sent.
batch::Tasks<RestoreTarget, RestoreEnd> restores(RestoreRun& r, BatchReport& report, ProgressBar* bar) {
    // The callbacks hold references to the run, the report and the bar, so all three must live
    // until run_tasks returns.
    batch::Tasks<RestoreTarget, RestoreEnd> t;
    t.limit = r.b.limit;
    // Returning false keeps the marker out of the pool; its "skipped" row is booked right here,
    // since no task will do it.
    t.admit = [&r, &report, bar](RestoreTarget& target) {
        if (!target.directory) return true;
        record_restore_result(bar, report, object_source(r, target.key));
        return false;
    };
    t.task = [&r](const RestoreTarget& target) { return restore_one(r, target.key); };
    t.book = [&report, bar](RestoreTarget&&, RestoreEnd&& o) { record_restore_item(bar, report, o.source, o.error); };
    return t;
}

// Every candidate found first, the listing manifest written, then restored.
Result<int> collected(RestoreRun& r) {
    auto& b = r.b;
    std::vector<std::string> candidates;
    if (r.a.manifest) {
        auto keys = read_manifest_keys(*r.a.manifest, b.uri.bucket);
        if (!keys) return fail(keys.error());
        candidates = std::move(*keys);
    } else {
        // Only a listing needs the mode, so a run from a manifest file skips this lookup.
        auto hierarchical = listing_mode(r);
        if (!hierarchical) return fail(hierarchical.error());
        auto objects =
            hl::list_objects_paged(b.list_limit, *hierarchical, r.client, b.uri.bucket, b.prefix, &b.discovery);
        if (!objects) {
            // The spinner is cleared before the error goes up, so it doesn't stay on the terminal
            // beside the message.
            transfer::finish_and_clear_progress(b.discovery);
            return fail(objects.error());
        }
        candidates.reserve(objects->size());
        for (auto& o : *objects) candidates.push_back(std::move(o.key));
    }
    // The two lists are filled in step: the same selected keys in the same order, one for the
    // restores and one for the listing manifest.
    std::vector<RestoreTarget> items;
    std::vector<hl::ListingItem> listed;
    for (auto& key : candidates) {
        // Must come before the key is moved into its target on the next line.
        if (!selected(r, key)) continue;
        auto t = restore_target_entry(std::move(key));
        hl::ListingItem li;
        li.source = object_source(r, t.key);
        std::string_view rel = t.key;
        if (b.prefix && rel.starts_with(*b.prefix)) rel.remove_prefix(b.prefix->size());
        while (rel.starts_with('/')) rel.remove_prefix(1);
        li.relative_key = std::string(rel);
        // Directory markers are listed in the manifest and counted as planned, although they are
        // later skipped.
        li.item_type = t.directory ? "directory" : "object";
        listed.push_back(std::move(li));
        items.push_back(std::move(t));
    }
    transfer::finish_discovery_progress(b.discovery, items.size(), "item(s)");
    // Written before the first request, so a manifest that can't be written stops the run with
    // nothing restored.
    if (b.manifest_path)
        if (auto w = hl::write_listing_manifest(*b.manifest_path, hl::display_command(r.client.edition(), kRestoreLabel), listed); !w) return fail(w.error());
    BatchReport report;
    if (auto o = report.open(b.report_path, hl::display_command(r.client.edition(), kRestoreLabel), r.a.report_failures_only); !o) return fail(o.error());
    // The total is known up front here, which is what lets the bar show a length and an ETA.
    report.summary.planned = items.size();
    // Stays empty when the bar is off or nothing was selected; the callbacks then get a null
    // pointer. An empty run still opens its report and prints a summary.
    std::optional<ProgressBar> bar;
    if (b.show_bar && !items.empty())
        bar.emplace("qo-zub restore [{bar:30.cyan/blue}] {pos}/{len} items ({per_sec}, ETA {eta})",
                    "{wide_bar} {pos}/{len}", std::string(kRestoreLabel), items.size());
    auto t = restores(r, report, bar ? &*bar : nullptr);
    // Cut short by Ctrl-C: what never started keeps its row.
    t.not_started = [&](RestoreTarget&& target) { report.record_not_started("restore", object_source(r, target.key)); };
    batch::run_tasks(t, std::move(items));
    if (bar) bar->finish_with_message("");
    return finish(r, report, {}, b.manifest_path);
}

// --no-manifest: each candidate is restored as soon as it is found.
Result<int> streamed(RestoreRun& r) {
    // The order of the locals matters: the key list, mode, report and spinner are declared before
    // the feed, whose thread uses the first two by reference, so they outlive it.
    auto& b = r.b;
    // No separate discovery phase exists on this route, so its spinner goes before the item
    // spinner starts.
    transfer::finish_and_clear_progress(b.discovery);
    std::vector<std::string> from_file;
    bool hierarchical = false;
    // The whole manifest file is read and checked before any restore.
    if (r.a.manifest) {
        auto keys = read_manifest_keys(*r.a.manifest, b.uri.bucket);
        if (!keys) return fail(keys.error());
        from_file = std::move(*keys);
    } else {
        auto h = listing_mode(r);
        if (!h) return fail(h.error());
        hierarchical = *h;
    }
    BatchReport report;
    if (auto o = report.open(b.report_path, hl::display_command(r.client.edition(), kRestoreLabel), r.a.report_failures_only); !o) return fail(o.error());
    auto spinner = transfer::start_item_progress(std::string(kRestoreLabel), b.show_bar);
    // The producer starts on its own thread at once, so everything it reads must be settled by
    // now. A refused put means the driver has stopped taking keys, which ends the producer without
    // an error.
    KeyFeed feed([&](KeyFeed& f) -> Result<void> {
        if (!r.a.manifest) return list_keys_into(f, r.client, b.uri.bucket, b.prefix, hierarchical, b.list_limit);
        for (auto& k : from_file)
            if (!f.put(std::move(k))) break;
        return {};
    });
    // Pulls keys until one passes the patterns, waiting for the listing when needed. Planned grows
    // with each key handed out, directory markers included, because the total is unknown until the
    // feed ends.
    const std::function<std::optional<RestoreTarget>()> next = [&]() -> std::optional<RestoreTarget> {
        while (auto key = feed.take()) {
            if (!selected(r, *key)) continue;
            ++report.summary.planned;
            return restore_target_entry(std::move(*key));
        }
        return std::nullopt;
    };
    batch::run_tasks(restores(r, report, spinner.get()), next);
    // Joins the producer before the totals are read and brings back its error, so a listing that
    // broke off midway fails the run while the finished restores keep their rows.
    Result<void> run = feed.stop();
    transfer::finish_item_progress(std::move(spinner), report.summary.planned);
    // No listing manifest exists on this route, so none is named in the summary.
    return finish(r, report, run, std::nullopt);
}

}  // namespace

// Without --recursive or --manifest it restores one object and prints the service's reply;
// otherwise it runs a batch. Note that --manifest names input keys, while --manifest-path is where
// the listing gets written.
Result<int> handle_restore(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient& client,
                           const cli::RestoreArgs& a, const hl::ObjectLocation& target) {
    // The day count goes as given, zero included: the service judges it.
    auto body = restore_request_body(a.days, a.tier);

    if (!a.recursive && !a.manifest) {
        // These options have no effect on a single restore, so they are refused rather than
        // silently ignored.
        if (a.report_path || a.report_failures_only || a.manifest_path || a.no_manifest || a.batch_concurrency ||
            a.list_concurrency)
            return fail(CliError::validation(fmt::format("{}: --report-path/--report-failures-only/--manifest-path/"
                                                         "--no-manifest/--batch-concurrency/--list-concurrency are "
                                                         "only valid for batch mode",
                                                         kRestoreLabel)));
        if (auto r = hl::require_key(target); !r) return fail(r.error());
        // In single mode a bad tier ends the command here. In a batch the failed body travels on,
        // and each object gets its own failed row.
        if (!body) return fail(body.error());
        auto env = send_restore(client, target.bucket, *target.key, *body, a.version_id);
        if (!env) return fail(env.error());
        env->command = hl::display_command(g.edition, kRestoreLabel);
        if (auto r = output_result(g, std::move(*env)); !r) return fail(r.error());
        return 0;
    }

    auto started = start_batch(g, runtime.profile, kRestoreLabel, target, a);
    if (!started) return fail(started.error());
    // The run keeps this reference, so the started value has to stay in scope until the chosen
    // route returns.
    BatchStart& b = *started;
    RestoreRun run{g, a, client, b, target.text, std::move(body)};
    // With --no-manifest restores begin while the listing still runs and the full key list isn't
    // held for it; otherwise all keys are collected first so the manifest can precede the work.
    return a.no_manifest ? streamed(run) : collected(run);
}

}  // namespace mirel::zub
