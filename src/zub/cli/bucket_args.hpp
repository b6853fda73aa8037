#pragma once
// The `qo-zub bucket` group: one record per subcommand, the subcommand table
// and the group's reading.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "cli/parser.hpp"
#include "zub/cli/low_level_args.hpp"

namespace mirel::zub::cli {

template <class R>
struct Row;
struct SubcommandRow;

// head, stat, info and location: the bucket as `zub://bucket` or --bucket,
// never both; each value holds the bare name.
struct BucketTargetArgs {
    std::optional<std::string> uri;
    std::optional<std::string> bucket_name;
    static std::span<const Row<BucketTargetArgs>> rows();
};
// One layout, four subcommands.
struct BucketHeadArgs : BucketTargetArgs {};
struct BucketStatArgs : BucketTargetArgs {};
struct BucketInfoArgs : BucketTargetArgs {};
struct BucketLocationArgs : BucketTargetArgs {};

struct BucketListArgs {
    std::optional<std::string> project_name;
    std::optional<std::string> bucket_type;
    static std::span<const Row<BucketListArgs>> rows();
};

struct BucketCreateArgs {
    std::optional<std::string> uri;
    std::optional<std::string> bucket_name;
    std::optional<std::string> region;
    std::string storage_class = "STANDARD";
    std::optional<std::string> bucket_type;
    std::optional<std::string> project_name;
    bool bucket_object_lock_enabled = false;
    std::optional<std::string> acl, grant_full_control, grant_read, grant_read_non_list, grant_read_acp, grant_write,
        grant_write_acp;
    std::optional<std::string> az_redundancy;
    std::optional<std::string> tagging;
    static std::span<const Row<BucketCreateArgs>> rows();
};

struct BucketDeleteArgs {
    std::optional<std::string> uri;
    std::optional<std::string> bucket_name;
    bool force = false;
    bool destroy = false;
    static std::span<const Row<BucketDeleteArgs>> rows();
};

// Alternatives in the order of the subcommand table.
using BucketAction = std::variant<BucketCreateArgs, BucketHeadArgs, BucketDeleteArgs, BucketListArgs, BucketStatArgs,
                                  BucketInfoArgs, BucketLocationArgs>;

struct BucketCommand {
    std::optional<BucketAction> action;
    static std::expected<BucketCommand, ParseError> from_arg_matches(const Matches& group);
};

std::span<const SubcommandRow> bucket_subcommand_table();
// The `bucket` group with its subcommands and examples.
const mirel::cli::CommandSpec& bucket_command_spec();

// One record read from its subcommand's own parse.
std::expected<BucketCreateArgs, ParseError> read_bucket_create_args(const Matches& m);
std::expected<BucketDeleteArgs, ParseError> read_bucket_delete_args(const Matches& m);
std::expected<BucketListArgs, ParseError> read_bucket_list_args(const Matches& m);
std::expected<BucketTargetArgs, ParseError> read_bucket_target_args(const Matches& m);

}  // namespace mirel::zub::cli
