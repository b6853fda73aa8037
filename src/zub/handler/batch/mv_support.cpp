/*
 * Works out how a move may run before any copy starts: which settings apply, which items are
 * refused, and which actions form the plan. MoveScope::of captures the source location once, and
 * refuse_item then checks single items against it, so a source is not overwritten before its turn.
 * Local paths are compared after resolving links, remote ones as plain bucket and key text.
 * plan_mv_batch builds on the pairs of items and adds the source prefix's marker where the bucket
 * is hierarchical.
 */
#include "zub/handler/batch/mv_support.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/support/safe_path.hpp"
#include "zub/cli/value_enums.hpp"
#include "zub/handler/listing/targets.hpp"

namespace mirel::zub {
namespace fs = std::filesystem;
namespace hl = high_level;

namespace {

// A move never applies --overwrite-strategy; a value that asks for another
// strategy than the one it applies is refused rather than overridden, so a
// move never overwrites what the user asked to keep.
Result<TransferOptions> refuse_other_strategy(Result<TransferOptions> options, const cli::MvArgs& a,
                                              std::string_view whose) {
    // A failed resolution passes through unchanged, so its own error is the one reported. A flag
    // that equals the resolved strategy is accepted.
    if (options && a.overwrite_strategy && *a.overwrite_strategy != options->overwrite_strategy)
        return fail(CliError::validation(
            fmt::format("--overwrite-strategy {} is not applied to {} ({})", cli::overwrite_strategy_name(*a.overwrite_strategy),
                        whose, cli::overwrite_strategy_name(options->overwrite_strategy))));
    return options;
}

}  // namespace

Result<TransferOptions> mv_transfer_options(const Profile& profile, const cli::MvArgs& a) {
    // Force goes in as though it were a given flag, so the profile's strategy cannot win; the
    // user's real flag is only compared with the result afterwards.
    return refuse_other_strategy(
        resolve_transfer_options(profile, TransferOptionFlags{std::nullopt, a.batch_concurrency, a.list_concurrency,
                                                              a.multipart_concurrency, a.progress_granularity,
                                                              OverwriteStrategy::Force, a.force, false}),
        a, "a recursive move, which always overwrites");
}

Result<TransferOptions> single_mv_transfer_options(const Profile& profile, const cli::MvArgs& a) {
    return refuse_other_strategy(resolve_transfer_options(profile, TransferOptionFlags{}), a,
                                 "a single move, which takes the profile's overwrite strategy");
}

bool item_copies_onto_itself(const TransferItem& item) {
    const hl::ObjectLocation *a = item.source.object(), *b = item.destination.object();
    // One remote and one local side can never be the same item. Past this line both pointers are
    // set or both are null, so testing a alone also covers b.
    if (!a != !b) return false;
    if (a) return a->bucket == b->bucket && a->key.value_or("") == b->key.value_or("");
    return same_local_file(fs::path(item.source.text()), fs::path(item.destination.text()));
}

namespace {

// Compares whole path components, not text: root /data/in holds /data/in/x and itself, but not
// /data/input, because "in" and "input" differ. A path that runs out before the root does is
// outside.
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

// Sets at most one of the two members. A local source that cannot be resolved or is not a
// directory leaves both empty, and contains then answers false for any destination.
MoveScope MoveScope::of(const hl::Endpoint& source) {
    MoveScope s;
    if (const hl::ObjectLocation* u = source.object()) {
        s.remote.emplace(u->bucket, normalize_dir_prefix(u->key.value_or("")));
        return s;
    }
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::path(source.text()), ec);
    if (!ec && fs::is_directory(p, ec)) s.local = p;
    return s;
}

bool MoveScope::contains(const hl::Endpoint& destination) const {
    if (const hl::ObjectLocation* u = destination.object()) {
        if (!remote) return false;
        // With the prefix "p/" the key "p/x" is inside and "pq/x" is not; an empty prefix takes in
        // the whole bucket.
        return u->bucket == remote->first && u->key.value_or("").starts_with(remote->second);
    }
    if (!local) return false;
    std::error_code ec;
    // The weak form is needed because the destination often does not exist yet; only its existing
    // leading part has links resolved.
    fs::path d = fs::weakly_canonical(fs::path(destination.text()), ec);
    return !ec && path_within(*local, d);
}

std::optional<CliError> refuse_item(const MoveScope& scope, const TransferItem& item) {
    // This goes first because an item copied onto itself can also lie inside the scope, and would
    // otherwise get the less exact message.
    if (item_copies_onto_itself(item)) return onto_itself_error(item);
    if (scope.contains(item.destination))
        return CliError::validation(fmt::format(
            "recursive mv destination '{}' lies inside the source; it would overwrite a source not yet moved",
            item.destination.text()));
    return std::nullopt;
}

CliError onto_itself_error(const TransferItem& item) {
    if (item.source.is_object()) return CliError::validation("source and destination resolve to the same ZUB object");
    return CliError::validation(fmt::format("source '{}' and destination '{}' are the same file", item.source.text(),
                                            item.destination.text()));
}

std::optional<SourceMarker> source_prefix_marker(const hl::Endpoint& source) {
    const hl::ObjectLocation* u = source.object();
    if (!u) return std::nullopt;
    std::string key = normalize_dir_prefix(u->key.value_or(""));
    if (key.empty()) return std::nullopt;
    return SourceMarker{u->bucket, key, fmt::format("zub://{}/{}", u->bucket, key)};
}

transfer::ManifestPlan plan_mv_batch(const std::vector<TransferItem>& items, const hl::Endpoint& source,
                                     bool hierarchical) {
    auto plan = transfer::plan_mv_actions(items);
    auto marker = source_prefix_marker(source);
    if (!hierarchical || !marker) return plan;
    // The item sources are handed over so that a marker already moved as an item is not deleted a
    // second time.
    std::vector<std::string> sources;
    sources.reserve(items.size());
    for (const auto& it : items) sources.push_back(it.source.text());
    return transfer::plan_source_marker_delete(std::move(plan), marker->bucket, marker->key, sources, true);
}

}  // namespace mirel::zub
