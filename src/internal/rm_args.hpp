#pragma once
// The internal edition's `rm` options: the public `rm` without the delete
// strategy (recursive deletes are always planned object deletes here), a
// shorter `--all-versions` help and examples naming zub-cli.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/parser.hpp"
#include "zub/cli/high_level_args.hpp"

namespace mirel::internal {

struct RmArgs {
    std::optional<std::string> path;
    std::optional<std::string> bucket;
    std::optional<std::string> key;
    bool recursive = false;
    bool force = false;
    bool all_versions = false;
    bool include_uploads = false;
    std::optional<std::string> report_path;
    bool report_failures_only = false;
    std::optional<std::string> manifest_path;
    bool no_manifest = false;
    std::optional<std::uint64_t> batch_concurrency;
    std::optional<std::uint64_t> list_concurrency;
    std::optional<zub::cli::RecursiveListMode> recursive_list_mode;
    std::optional<std::string> include;
    std::optional<std::string> exclude;
    Switch list_echo = Switch::Auto;
    Switch progress = Switch::Auto;

    // The public rows less the strategy, in the public order.
    static std::span<const cli::ArgSpec> args();
    static std::string_view after_help();
    static std::expected<RmArgs, cli::ParseError> from_arg_matches(const cli::Matches& m);

    // The shared `rm` record of the same values; its strategy is absent.
    zub::cli::RmArgs to_shared() const;
};

}  // namespace mirel::internal
