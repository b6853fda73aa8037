#include "internal/rm_args.hpp"

#include <vector>

#include "core/support/replace.hpp"

namespace mirel::internal {

namespace {

// Each field beside its namesake in the shared record: the one list both
// directions of the copy walk.
template <class F>
void for_each_field_pair(F&& f) {
    using S = zub::cli::RmArgs;
    f(&RmArgs::path, &S::path);
    f(&RmArgs::bucket, &S::bucket);
    f(&RmArgs::key, &S::key);
    f(&RmArgs::recursive, &S::recursive);
    f(&RmArgs::force, &S::force);
    f(&RmArgs::all_versions, &S::all_versions);
    f(&RmArgs::include_uploads, &S::include_uploads);
    f(&RmArgs::report_path, &S::report_path);
    f(&RmArgs::report_failures_only, &S::report_failures_only);
    f(&RmArgs::manifest_path, &S::manifest_path);
    f(&RmArgs::no_manifest, &S::no_manifest);
    f(&RmArgs::batch_concurrency, &S::batch_concurrency);
    f(&RmArgs::list_concurrency, &S::list_concurrency);
    f(&RmArgs::recursive_list_mode, &S::recursive_list_mode);
    f(&RmArgs::include, &S::include);
    f(&RmArgs::exclude, &S::exclude);
    f(&RmArgs::list_echo, &S::list_echo);
    f(&RmArgs::progress, &S::progress);
}

}  // namespace

std::span<const cli::ArgSpec> RmArgs::args() {
    static const std::vector<cli::ArgSpec> rows = [] {
        std::vector<cli::ArgSpec> out;
        for (cli::ArgSpec a : zub::cli::RmArgs::args()) {
            if (a.id == "recursive_delete_mode") continue;
            if (a.id == "all_versions")
                a.help = "Delete every object version and delete marker", a.help_zh = "删除每个对象版本以及删除标记";
            out.push_back(a);
        }
        return out;
    }();
    return rows;
}

std::string_view RmArgs::after_help() {
    static const std::string text = [] {
        std::string t(zub::cli::RmArgs::after_help());
        support::replace_all(t, "qo-zub-cli ", "zub-cli ");
        return t;
    }();
    return text;
}

std::expected<RmArgs, cli::ParseError> RmArgs::from_arg_matches(const cli::Matches& m) {
    // The shared reader takes every option by id; the strategy, which this
    // command does not declare, reads as absent.
    auto shared = zub::cli::RmArgs::from_arg_matches(m);
    if (!shared) return std::unexpected(shared.error());
    RmArgs out;
    for_each_field_pair([&](auto mine, auto theirs) { out.*mine = std::move((*shared).*theirs); });
    return out;
}

zub::cli::RmArgs RmArgs::to_shared() const {
    zub::cli::RmArgs out;
    for_each_field_pair([&](auto mine, auto theirs) { out.*theirs = this->*mine; });
    out.recursive_delete_mode.reset();
    return out;
}

}  // namespace mirel::internal
