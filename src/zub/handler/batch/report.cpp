/*
 * Carries a batch run from its options to its final summary. start_batch settles the report and
 * manifest paths, the concurrency limits and the listing prefix, then starts the discovery
 * progress. While items run, the record functions turn each outcome into a row of the shared
 * BatchReport, and with it the counts that the summaries read. KeyFeed lets a listing run on its
 * own thread while the consumer takes keys. finish_batch comes last: it finalizes the report,
 * prints the summary and derives the exit code.
 */
#include "zub/handler/batch/report.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "core/agent/output.hpp"
#include "core/config/transfer_options.hpp"
#include "core/support/csv_parts.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/report_dir.hpp"
#include "zub/handler/listing/listing.hpp"
#include "zub/handler/listing/manifest.hpp"
#include "zub/handler/listing/targets.hpp"
#include "zub/handler/transfer/checkpoint.hpp"
#include "zub/handler/transfer/object_requests.hpp"
#include "zub/handler/transfer/progress.hpp"

namespace mirel::zub {
namespace fs = std::filesystem;

namespace {

// Only a leading "~/" is expanded: with HOME=/home/u, "~/r.csv" becomes "/home/u/r.csv", since
// substr(1) keeps the slash. A bare "~", "~name/x", or an unset HOME leaves the path as given.
std::string expand_home(const std::string& p) {
    if (p.starts_with("~/"))
        if (const char* home = std::getenv("HOME")) return std::string(home) + p.substr(1);
    return p;
}

std::int64_t now_ms() { return support::report_time_ms(); }

// A run's report and manifest are never its items, from before its first walk.
std::string claimed(std::string path) {
    claim_report_files(path);
    return path;
}

// Trims trailing slashes, so "/tmp/r//" becomes "/tmp/r". The size test keeps the root "/" from
// shrinking to an empty string. An error from the directory lookup is returned as it is.
Result<std::string> report_dir(const EditionContext& edition, const Profile& profile) {
    auto dir = writable_report_dir(transfer::report_dir_for(profile.batch_report_dir, edition.internal()));
    // "~/" expands to the home folder with its slash; the file name adds one.
    if (dir)
        while (dir->size() > 1 && dir->ends_with('/')) dir->pop_back();
    return dir;
}

}  // namespace

// A path given by the user skips both the profile's format check and the directory lookup. A
// generated name carries the process id and the time in milliseconds, such as
// <stem>-4242-1000.csv, so that runs sharing a directory do not collide.
Result<std::string> resolve_report_path(const EditionContext& edition, const Profile& profile, const std::optional<std::string>& given,
                                        std::string_view label) {
    if (given) return claimed(expand_home(*given));
    if (auto r = check_batch_report_format(profile); !r) return fail(r.error());
    auto dir = report_dir(edition, profile);
    if (!dir) return fail(dir.error());
    return claimed(fmt::format("{}/{}-{}-{}.csv", *dir, transfer::report_file_stem(label), ::getpid(), now_ms()));
}

// An empty optional is a success that means "no manifest", and is distinct from a failure.
// no_manifest wins even when a path was given. The "-manifest-" part keeps a generated name apart
// from the report's, even if both are made in the same millisecond.
Result<std::optional<std::string>> resolve_manifest_path(const EditionContext& edition, const Profile& profile,
                                                         const std::optional<std::string>& given, bool no_manifest,
                                                         std::string_view label) {
    if (no_manifest) return std::optional<std::string>{};
    if (given) return std::optional<std::string>(claimed(expand_home(*given)));
    auto dir = report_dir(edition, profile);
    if (!dir) return fail(dir.error());
    return std::optional<std::string>(claimed(fmt::format("{}/{}-manifest-{}-{}.csv", *dir, transfer::report_file_stem(label), ::getpid(), now_ms())));
}

namespace {

std::string copy_failed_warning(const batch::ItemEnd& end, const CliError& e) {
    return fmt::format("warn: copy failed source={} destination={} error={}", end.source, end.destination.value_or(""),
                       e.display());
}

std::string mv_copy_failed_warning(const batch::ItemEnd& end, const CliError& e) {
    return fmt::format("warn: mv copy failed source={} destination={} error={}", end.source,
                       end.destination.value_or(""), e.display());
}

std::string delete_source_failed_warning(const batch::ItemEnd& end, const CliError& e) {
    return fmt::format("warn: failed to delete source {}: {}", end.source, e.display());
}

// The pointer refers into the caller's optional, so it must not outlive that object; null stands
// for success.
const CliError* error_of(const std::optional<CliError>& e) { return e ? &*e : nullptr; }

}  // namespace

void record_delete_result(ProgressBar* bar, BatchReport& report, std::string_view source,
                          const std::optional<CliError>& error) {
    // The item is filled by position: operation, source, destination, error and then the skipped
    // flag, which is left out here. A delete has no destination.
    batch::book_item(report, {"delete", source, std::nullopt, error_of(error)},
                     {.bar = bar, .warn = transfer::item_failed_warning});
}

void record_restore_item(ProgressBar* bar, BatchReport& report, std::string_view source,
                         const std::optional<CliError>& error) {
    batch::book_item(report, {"restore", source, std::nullopt, error_of(error)},
                     {.bar = bar, .warn = transfer::item_failed_warning});
}

// Books a restore row with no error and the skipped flag set, unlike record_restore_item, which
// books a success or a failure.
void record_restore_result(ProgressBar* bar, BatchReport& report, std::string_view source) {
    batch::book_item(report, {"restore", source, std::nullopt, nullptr, true}, {.bar = bar});
}

// With warn off no warning formatter is passed, but the row is booked all the same.
void record_transfer_result(ProgressBar* bar, BatchReport& report, const high_level::Endpoint& source,
                            const high_level::Endpoint& destination, bool skipped,
                            const std::optional<CliError>& error, bool warn, const net::UnreachableLatch* reach) {
    const std::string op = transfer::transfer_operation_name(source, destination);
    batch::book_item(report, {op, source.text(), destination.text(), error_of(error), skipped},
                     {.bar = bar, .reach = reach, .warn = warn ? copy_failed_warning : nullptr});
}

// Writes straight to the report without going through book_item, so no bar or warning is involved
// for an item that never ran.
void record_transfer_not_started(BatchReport& report, const high_level::Endpoint& source,
                                 const high_level::Endpoint& destination) {
    report.record_not_started(transfer::transfer_operation_name(source, destination), source.text(), destination.text());
}

// The result is true whenever there was no error, and that includes a skipped copy. A caller must
// therefore check skipped itself before it deletes the source.
bool record_mv_copy_result(ProgressBar* bar, BatchReport& report, std::string_view source,
                           std::string_view destination, bool skipped, const std::optional<CliError>& error,
                           const net::UnreachableLatch* reach) {
    batch::book_item(report, {"copy", source, destination, error_of(error), skipped},
                     {.bar = bar, .reach = reach, .warn = mv_copy_failed_warning});
    return !error;
}

// A moved item gets a row of its own for the removal, after its copy row, so a source that could
// not be deleted shows as a failure while the copy row stays as booked. The error pointer borrows
// from outcome.
void record_delete_source_result(ProgressBar* bar, BatchReport& report, std::string_view source,
                                 const Result<void>& outcome) {
    batch::book_item(report, {"delete-source", source, std::nullopt, outcome ? nullptr : &outcome.error()},
                     {.bar = bar, .bar_after = true, .warn = delete_source_failed_warning});
}

const char* batch_status(const BatchReport& report) { return batch::run_status(report.summary); }

nlohmann::json serialize_batch_counts(const BatchReport& report) { return summary_json(report.summary); }

// Absent paths are written as explicit nulls so the keys stay present, whereas "unknown" appears
// only when it is above zero; a reader should take its absence as zero.
nlohmann::json batch_summary_data(std::string_view source, std::string_view destination,
                                  const std::optional<std::string>& report_path,
                                  const std::optional<std::string>& manifest_path, const BatchReport& report) {
    const auto& s = report.summary;
    nlohmann::json data{{"destination", destination},
            {"failed", s.failed},
            {"manifest_path", manifest_path ? nlohmann::json(*manifest_path) : nlohmann::json(nullptr)},
            {"report_path", report_path ? nlohmann::json(*report_path) : nlohmann::json(nullptr)},
            {"skipped", s.skipped},
            {"source", source},
            {"status", batch_status(report)},
            {"succeeded", s.succeeded}};
    if (s.unknown > 0) data["unknown"] = s.unknown;
    return data;
}

Result<void> batch_summary_json(const GlobalArgs& g, std::string_view command, std::string_view source,
                                std::string_view destination, const std::optional<std::string>& report_path,
                                const std::optional<std::string>& manifest_path, const BatchReport& report) {
    return output_result(g, high_level::high_level_envelope(
                                command, batch_summary_data(source, destination, report_path, manifest_path, report)));
}

// The thread may use keys_ as soon as it starts, so keys_ has to be constructed before thread_.
// Closing the queue marks the end of the keys and carries the producer's error, if there is one,
// over to the consumer.
KeyFeed::KeyFeed(std::function<Result<void>(KeyFeed&)> producer)
    : thread_([this, producer = std::move(producer)] {
          auto r = producer(*this);
          keys_.close(r ? std::nullopt : std::optional<CliError>(r.error()));
      }) {}

// The thread must be joined before it is destroyed, or the program would terminate. The error is
// dropped here, so a caller who needs it calls stop itself first.
KeyFeed::~KeyFeed() { (void)stop(); }

// A false result tells the producer to end its listing, as list_keys_into does.
bool KeyFeed::put(std::string key) { return keys_.push(std::move(key)); }

// Both layers of an empty pop become one empty result, so the consumer cannot tell a finished
// listing from a failed one here; stop gives that answer.
std::optional<std::string> KeyFeed::take() {
    auto k = keys_.pop(false);
    if (!k || !*k) return std::nullopt;
    return std::move(**k);
}

// Cancelling comes before the join, as joining first would wait on a producer nobody reads from
// any more. The error is read after the join, once the producer's closing call has run. The
// joinable test allows a second call, such as the destructor's after an explicit stop.
Result<void> KeyFeed::stop() {
    keys_.cancel();
    if (thread_.joinable()) thread_.join();
    if (auto e = keys_.error()) return fail(*e);
    return {};
}

// Feeds keys from either a level-by-level scan or a flat page listing; list_limit matters only to
// the scan. A refused put ends the listing early by returning false, which is not reported as an
// error from the callback.
Result<void> list_keys_into(KeyFeed& feed, const ZubClient& client, std::string_view bucket,
                            const std::optional<std::string>& prefix, bool hierarchical, std::size_t list_limit) {
    if (hierarchical)
        return high_level::scan_prefix_hierarchy(client, bucket, prefix.value_or(""), list_limit,
                                                 [&](high_level::LevelResult&& level) {
                                                     for (auto& o : level.objects)
                                                         if (!feed.put(std::move(o.key))) return false;
                                                     return true;
                                                 });
    return high_level::for_each_object_page(client, bucket, prefix, std::nullopt,
                                            [&](high_level::ObjectPage&& page) -> Result<bool> {
                                                for (auto& o : page.objects)
                                                    if (!feed.put(std::move(o.key))) return false;
                                                return true;
                                            });
}

RestoreTarget restore_target_entry(std::string key) {
    // Must be worked out before key is moved from on the next line. "logs/" counts as a directory,
    // "logs" does not.
    bool dir = !key.empty() && key.ends_with('/');
    return RestoreTarget{std::move(key), dir};
}

nlohmann::json summary_json(const transfer::PlanSummary& s) { return transfer::serialize_plan_summary(s); }

namespace {

// Compares resolved names, because neither file needs to exist yet. If either cannot be resolved,
// both fall back to a purely textual comparison, where "/t/a/../r.csv" still equals "/t/r.csv".
bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec1, ec2;
    auto ca = fs::weakly_canonical(fs::absolute(a), ec1);
    auto cb = fs::weakly_canonical(fs::absolute(b), ec2);
    if (ec1 || ec2) return fs::absolute(a).lexically_normal() == fs::absolute(b).lexically_normal();
    return ca == cb;
}


}  // namespace

// Checks run from paths to limits, and the first failure returns. The discovery progress starts
// last, so a refused option never leaves one running.
Result<BatchStart> start_batch(const GlobalArgs& g, const Profile& profile, std::string_view label,
                               const high_level::ObjectLocation& target, const BatchOptions& o) {
    BatchStart b;
    auto report_path = resolve_report_path(g.edition, profile, o.report_path, label);
    if (!report_path) return fail(report_path.error());
    b.report_path = std::move(*report_path);
    auto manifest_path = resolve_manifest_path(g.edition, profile, o.manifest_path, o.no_manifest, label);
    if (!manifest_path) return fail(manifest_path.error());
    b.manifest_path = std::move(*manifest_path);
    // Both files are written from the start; one name would let the second
    // writer destroy the first file.
    if (b.manifest_path && same_file(*b.manifest_path, b.report_path))
        return fail(CliError::validation(fmt::format(
            "{}: --report-path and --manifest-path must name different files, got '{}'", label, b.report_path)));
    // The shared resolvers: one message for a zero whatever the road.
    auto limit = resolve_batch_concurrency(profile, o.batch_concurrency);
    if (!limit) return fail(limit.error());
    b.limit = *limit;
    auto list_limit = resolve_list_concurrency(profile, o.list_concurrency);
    if (!list_limit) return fail(list_limit.error());
    b.list_limit = *list_limit;
    b.uri = target;
    // Turns the key into a directory prefix: "/logs" becomes "logs/", which keeps "logs2/x" out. A
    // key made only of slashes sets no prefix. The uri keeps the key as it was given.
    if (b.uri.key) {
        std::string p = *b.uri.key;
        while (p.starts_with('/')) p.erase(0, 1);
        if (!p.empty()) b.prefix = p.ends_with('/') ? p : p + "/";
    }
    // Asked once, so the bar and the listing echo decide from the same answer.
    const bool tty = stderr_is_terminal();
    b.show_bar = should_show_progress(g, profile.progress_enabled, o.progress, tty);
    b.discovery = transfer::start_discovery_progress(list_echo_enabled(g, o.list_echo, tty),
                                                     std::string(o.spinner_label.empty() ? label : o.spinner_label),
                                                     target.text);
    return b;
}

Result<int> finish_batch(GlobalArgs& g, BatchReport& report, const Result<void>& run, std::string_view command,
                         const std::string& target, const std::string& report_path,
                         const std::optional<std::string>& manifest_path) {
    // The report is finalized even when the run failed, so the rows booked so far are not
    // abandoned; a failure to finalize takes precedence over the run's own error.
    if (auto fin = report.finalize(); !fin) return fail(fin.error());
    if (auto e = batch::run_error(run)) return fail(*e);
    // Failed items are not a run error: with 3 succeeded and 1 failed the summary is still printed
    // and the exit code is 1. Skipped items leave it at 0.
    const bool failed = report.summary.failed > 0;
    nlohmann::json data{
        {"manifest_path", manifest_path ? nlohmann::json(*manifest_path) : nlohmann::json(nullptr)},
        {"path", target},
        {"report_path", report_path},
        {"status", batch_status(report)},
        {"summary", summary_json(report.summary)}};
    if (auto r = output_result(g, high_level::high_level_envelope(command, std::move(data))); !r)
        return fail(r.error());
    return failed ? 1 : 0;
}

}  // namespace mirel::zub
