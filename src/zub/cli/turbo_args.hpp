/*
 * Defines what a parse of `qo-zub turbo` is read into. Each record pairs its members with a static
 * rows() table that binds them to arguments, and that one table drives both the parser's list and
 * the reading. TurboAction joins the records into one variant, and TurboCommand::from_arg_matches
 * fills it from the group's matches. A new subcommand needs a record, a variant alternative and a
 * table row at the same position.
 */
#pragma once
// The `qo-zub turbo` group: one record per subcommand, the subcommand table
// and the group's reading.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "cli/parser.hpp"
#include "zub/cli/low_level_args.hpp"

namespace mirel::zub::cli {

// Declared only by name: the functions below merely mention spans of these types. Code that walks
// such a span needs the full definitions from record_rows.hpp.
template <class R>
struct Row;
struct SubcommandRow;

struct TurboOpenArgs {
    std::optional<std::string> uri, bucket, key;
    std::optional<std::string> content_type, content_md5, hash_crc64ecma;
    // Optional, so that an option left out stays apart from a given 0.
    std::optional<std::uint64_t> traffic_limit;
    std::optional<std::string> if_match_guard_object;
    // The same value as the default text `0` in the row of `mode`; change both together.
    std::uint8_t mode = 0;  // 0 create open, 1 write open
    std::optional<std::string> acl, grant_full_control, grant_read, grant_read_non_list, grant_read_acp, grant_write,
        grant_write_acp;
    static std::span<const Row<TurboOpenArgs>> rows();
};

struct TurboAppendArgs {
    std::optional<std::string> uri, bucket, key;
    std::string body;
    std::optional<std::string> turbo_token, content_md5, hash_crc64ecma;
    std::optional<std::uint64_t> traffic_limit;
    std::optional<std::string> if_match_guard_object;
    std::optional<std::string> acl, grant_full_control, grant_read, grant_read_non_list, grant_read_acp, grant_write,
        grant_write_acp;
    static std::span<const Row<TurboAppendArgs>> rows();
};

struct TurboListArgs {
    BucketTarget bucket;
    std::optional<std::string> key, marker;
    std::optional<std::uint32_t> max_keys;
    std::optional<std::string> prefix, encoding_type;
    static std::span<const Row<TurboListArgs>> rows();
};

struct TurboCloseArgs {
    std::optional<std::string> uri, bucket, key;
    std::optional<std::uint64_t> traffic_limit;
    std::optional<std::string> if_match_guard_object, turbo_token;
    std::optional<std::string> acl, grant_full_control, grant_read, grant_read_non_list, grant_read_acp, grant_write,
        grant_write_acp;
    static std::span<const Row<TurboCloseArgs>> rows();
};

// Alternatives in the order of the subcommand table.
using TurboAction = std::variant<TurboOpenArgs, TurboAppendArgs, TurboListArgs, TurboCloseArgs>;

struct TurboCommand {
    // Empty when the group was called without one of the table's subcommands; the caller has to
    // test it before use.
    std::optional<TurboAction> action;
    static std::expected<TurboCommand, ParseError> from_arg_matches(const Matches& group);
};

std::span<const SubcommandRow> turbo_subcommand_table();
// The `turbo` group with its subcommands and examples.
const mirel::cli::CommandSpec& turbo_command_spec();

}  // namespace mirel::zub::cli
