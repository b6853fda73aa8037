#include "zub/handler/batch/mv_support.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "core/agent/progress.hpp"
#include "core/support/safe_path.hpp"
#include "core/support/utf8.hpp"
#include "zub/handler/high_level/support.hpp"

namespace mirel::zub::batch {
namespace fs = std::filesystem;
namespace hl = high_level;
using nlohmann::json;

Result<TransferOptions> mv_transfer_options(const Profile& profile, const cli::MvArgs& a) {
    return resolve_transfer_options(
        profile, TransferOptionFlags{a.checkpoint_threshold, a.batch_concurrency, a.list_concurrency,
                                     a.multipart_concurrency, a.progress_granularity, a.overwrite_strategy, false,
                                     false});
}

Result<transfer::TransferItemContext> mv_item_context(const Profile& profile, const cli::MvArgs& a,
                                                      const TransferOptions& options, bool show_progress) {
    auto opts = transfer::validate_object_headers(a.content_type, a.storage_class, a.acl, a.meta);
    if (!opts) return fail(opts.error());
    return batch_item_context(options, std::move(*opts), true, a.checkpoint_dir ? a.checkpoint_dir : profile.checkpoint_dir,
                              show_progress);
}

Result<transfer::TransferItemContext> mv_item_context(const GlobalArgs& g, const Profile& profile,
                                                      const cli::MvArgs& a) {
    auto options = mv_transfer_options(profile, a);
    if (!options) return fail(options.error());
    bool progress = should_show_progress(g, profile.progress_enabled, a.progress, a.no_progress, stderr_is_terminal());
    return mv_item_context(profile, a, *options, progress);
}

bool item_copies_onto_itself(const TransferItem& item) {
    const bool sr = hl::is_remote(item.source), dr = hl::is_remote(item.destination);
    if (sr != dr) return false;
    if (sr) {
        auto a = hl::parse_zub_uri(item.source, true), b = hl::parse_zub_uri(item.destination, true);
        return a && b && a->bucket == b->bucket && a->key.value_or("") == b->key.value_or("");
    }
    return same_local_file(fs::path(item.source), fs::path(item.destination));
}

namespace {

bool path_within(const fs::path& root, const fs::path& p) {
    auto r = root.begin();
    auto q = p.begin();
    for (; r != root.end(); ++r, ++q) {
        if (r->empty() && std::next(r) == root.end()) break;  // trailing separator
        if (q == p.end() || *q != *r) return false;
    }
    return true;
}

}  // namespace

MoveScope MoveScope::of(std::string_view source) {
    MoveScope s;
    if (hl::is_remote(source)) {
        if (auto u = hl::parse_zub_uri(source, true))
            s.remote.emplace(u->bucket, normalize_dir_prefix(u->key.value_or("")));
        return s;
    }
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::path(std::string(source)), ec);
    if (!ec && fs::is_directory(p, ec)) s.local = p;
    return s;
}

bool MoveScope::contains(std::string_view destination) const {
    if (hl::is_remote(destination)) {
        if (!remote) return false;
        auto u = hl::parse_zub_uri(destination, true);
        return u && u->bucket == remote->first && u->key.value_or("").starts_with(remote->second);
    }
    if (!local) return false;
    std::error_code ec;
    fs::path d = fs::weakly_canonical(fs::path(std::string(destination)), ec);
    return !ec && path_within(*local, d);
}

std::optional<CliError> refuse_item(const MoveScope& scope, const TransferItem& item) {
    if (item_copies_onto_itself(item)) return onto_itself_error(item);
    if (scope.contains(item.destination))
        return CliError::validation(fmt::format(
            "recursive mv destination '{}' lies inside the source; it would overwrite a source not yet moved",
            item.destination));
    return std::nullopt;
}

CliError onto_itself_error(const TransferItem& item) {
    if (hl::is_remote(item.source))
        return CliError::validation("source and destination resolve to the same ZUB object");
    return CliError::validation(
        fmt::format("source '{}' and destination '{}' are the same file", item.source, item.destination));
}

std::vector<transfer::ManifestAction> number_actions(std::vector<transfer::ManifestAction> actions) {
    return transfer::number_manifest_actions(std::move(actions)).actions;
}

std::vector<transfer::ManifestAction> plan_mv_actions(const std::vector<TransferItem>& items) {
    std::vector<transfer::ManifestAction> out;
    out.reserve(items.size() * 2);
    std::uint64_t id = 0;
    for (const auto& it : items) {
        transfer::ManifestAction copy;
        copy.operation = "copy";
        copy.relative_key = it.relative_key;
        copy.source = it.source;
        copy.destination = it.destination;
        copy.size = it.size;
        copy.etag = it.etag;
        copy.last_modified = it.last_modified;
        copy.crc64 = it.crc64;
        transfer::ManifestAction del = copy;
        del.operation = "delete-source";
        del.destination.reset();
        del.depends_on_action_id = ++id;
        ++id;
        out.push_back(std::move(copy));
        out.push_back(std::move(del));
    }
    return number_actions(std::move(out));
}

std::optional<SourceMarker> source_prefix_marker(std::string_view source) {
    if (!hl::is_remote(source)) return std::nullopt;
    auto u = hl::parse_zub_uri(source, true);
    if (!u) return std::nullopt;
    std::string key = normalize_dir_prefix(u->key.value_or(""));
    if (key.empty()) return std::nullopt;
    return SourceMarker{u->bucket, key, fmt::format("zub://{}/{}", u->bucket, key)};
}

void plan_source_marker_delete(std::vector<transfer::ManifestAction>& actions, std::string_view source,
                               const std::vector<TransferItem>& items, bool enabled) {
    if (!enabled) return;
    auto marker = source_prefix_marker(source);
    if (!marker) return;
    for (const auto& it : items)
        if (it.source == marker->uri) return;
    transfer::ManifestAction del;
    del.operation = "delete-source";
    del.relative_key = marker->key;
    del.source = marker->uri;
    actions.push_back(std::move(del));
    actions = number_actions(std::move(actions));
}

void record_mv_copy(TransferBatchReport& report, const TransferItem& item,
                    const Result<transfer::TransferOutcome>& outcome) {
    if (!outcome) {
        report.record(transfer::build_report_item("copy", item.source, item.destination, "failed", &outcome.error()));
        write_stderr_text(utf8::escape_controls(fmt::format("warn: mv copy failed source={} destination={} error={}",
                                                            item.source, item.destination,
                                                            outcome.error().display())) +
                          "\n");
        return;
    }
    report.record(transfer::build_report_item("copy", item.source, item.destination,
                                              outcome->skipped ? "skipped" : "succeeded", nullptr));
}

void record_delete_source(TransferBatchReport& report, std::string_view source, const Result<void>& outcome) {
    if (outcome) {
        report.record(transfer::build_report_item("delete-source", std::string(source), std::nullopt, "succeeded",
                                                  nullptr));
        return;
    }
    report.record(
        transfer::build_report_item("delete-source", std::string(source), std::nullopt, "failed", &outcome.error()));
    write_stderr_text(
        utf8::escape_controls(fmt::format("warn: failed to delete source {}: {}", source, outcome.error().display())) +
        "\n");
}

void record_delete_skipped(TransferBatchReport& report, std::string_view source) {
    report.record(transfer::build_report_item("delete-source", std::string(source), std::nullopt, "skipped", nullptr));
}

Result<void> print_mv_summary(const GlobalArgs& g, std::string_view source, std::string_view destination,
                              const std::optional<std::string>& report_path,
                              const std::optional<std::string>& manifest_path, const TransferBatchReport& report) {
    return output_result(g, hl::high_level_envelope("qo-zub mv",
                                                    batch_summary_json(source, destination, report.succeeded(),
                                                                       report.failed(), report.skipped(), report_path,
                                                                       manifest_path)));
}

}  // namespace mirel::zub::batch
