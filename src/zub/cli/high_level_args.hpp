/*
 * Turns the parser's matches for the object-storage commands into typed records, one struct per
 * command. `args()` supplies the rows the options are declared from, and once parsing is done
 * `from_arg_matches` returns either the filled record or a ParseError, so a caller must test the
 * result before reading a field. A plain member starts with the default shown here, while a
 * `std::optional` keeps "not given" apart from a given value. cp, mv and sync extend one common
 * base, and the other records stand alone. Several sizes, limits and classes are stored as text,
 * so the type alone does not prove that they are well formed.
 */
#pragma once
// Argument records of the object-storage high-level commands and utilities.
// Each record has one table of argument rows (`args()`) and its after-help
// (`after_help()`), shared by both editions, and a reader that fills the
// record from the parser's matches by argument id, in declaration order.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/parser.hpp"
#include "cli/spec.hpp"
#include "core/agent/switch.hpp"
#include "zub/cli/value_enums.hpp"

namespace mirel::zub::cli {

using mirel::cli::ArgSpec;
using mirel::cli::Matches;
using mirel::cli::ParseError;

// Options that cp and mv share; each adds its own.
struct TransferArgs {
    std::string source;
    std::string destination;
    bool recursive = false;
    bool include_parent = false;
    std::optional<std::string> include;
    std::optional<std::string> exclude;
    std::optional<std::string> checkpoint_dir;
    std::optional<std::string> content_type;
    // Unset means that no override was given, which is not the same request as an explicit
    // "STANDARD". The describe row of this option says that QuillZUB uploads reject an override,
    // so do not fill in a default here.
    std::optional<std::string> storage_class;
    std::optional<std::string> acl;
    std::optional<std::string> meta;
    // Stays text, while the concurrency limits below are already numbers; code that needs it as a
    // size has to convert it first.
    std::optional<std::string> checkpoint_threshold;
    // Unset leaves the limit to the command. The unsigned type rules out negative values but can
    // still hold 0.
    std::optional<std::uint64_t> batch_concurrency;
    std::optional<std::uint64_t> list_concurrency;
    std::optional<RecursiveListMode> recursive_list_mode;
    std::optional<std::uint64_t> multipart_concurrency;
    std::optional<ProgressGranularity> progress_granularity;
    std::optional<OverwriteStrategy> overwrite_strategy;
    std::optional<std::string> report_path;
    bool report_failures_only = false;
    std::optional<std::string> manifest_path;
    // Separate from an unset `manifest_path`: an unset path only says that no path was named,
    // while this flag turns the manifest off.
    bool no_manifest = false;
    // Auto stands for neither the positive nor the negative option being given, which a bool could
    // not express.
    Switch list_echo = Switch::Auto;
    Switch progress = Switch::Auto;
    // Feeds the describe risk of cp: true gives Medium, false gives Low. For sync it is the flag
    // that --delete requires.
    bool force = false;
};

// There are no virtual functions, so copying a CpArgs into a TransferArgs drops the members below.
// Pass it by reference or as its own type.
struct CpArgs : TransferArgs {
    bool checkpoint = false;
    std::optional<std::string> bandwidth_limit;
    bool no_clobber = false;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<CpArgs, ParseError> from_arg_matches(const Matches& m);
};

// Adds no fields, but has to remain a type of its own: it carries its own rows and help, and code
// that picks a record out of a variant by type must be able to tell mv from cp.
struct MvArgs : TransferArgs {
    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<MvArgs, ParseError> from_arg_matches(const Matches& m);
};

// sync always works on a whole directory or prefix; `recursive` reads true.
struct SyncArgs : TransferArgs {
    // The underscore is needed because `delete` is a C++ keyword; the option itself is named
    // `delete`. Setting it raises the describe risk of sync from Medium to Critical.
    bool delete_ = false;
    // Replaces the comparison by size and mtime that the describe guards give as the plan's
    // default. The record itself does not stop this and `exact_timestamps` from both being set.
    bool size_only = false;
    bool exact_timestamps = false;
    // Repeated from CpArgs and not moved into the base, because MvArgs has no such member.
    std::optional<std::string> bandwidth_limit;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<SyncArgs, ParseError> from_arg_matches(const Matches& m);
};

struct LsArgs {
    // Path, bucket and key may all be unset here: ls without a target lists the buckets.
    std::optional<std::string> path;
    std::optional<std::string> bucket;
    std::optional<std::string> key;
    std::uint32_t max_keys = 1000;
    std::optional<std::string> continuation_token;
    bool human_readable = false;
    std::optional<std::string> sort;
    std::optional<std::string> columns;
    std::optional<std::string> manifest_path;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<LsArgs, ParseError> from_arg_matches(const Matches& m);
};

struct DuArgs {
    std::optional<std::string> path;
    std::optional<std::string> bucket;
    std::optional<std::string> key;
    bool human_readable = false;
    // Unset means no depth was given, which differs from a given 0.
    std::optional<std::uint32_t> max_depth;
    std::uint64_t top_k = 10;
    bool cost = false;
    // A list, so that several price overrides can be held at once; empty means that none was
    // given.
    std::vector<std::string> storage_price;
    std::optional<std::string> manifest_path;
    std::optional<std::uint64_t> list_concurrency;
    Switch list_echo = Switch::Auto;
    Switch progress = Switch::Auto;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<DuArgs, ParseError> from_arg_matches(const Matches& m);
};

struct MbArgs {
    std::string bucket;
    std::optional<std::string> region;
    // Has a default, unlike the optional storage class of the transfer records, so the command
    // cannot tell from this field whether the user named STANDARD or left the option out.
    std::string storage_class = "STANDARD";
    std::optional<std::string> acl;
    std::optional<std::string> az_redundancy;
    std::optional<std::string> bucket_type;
    bool bucket_object_lock_enabled = false;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<MbArgs, ParseError> from_arg_matches(const Matches& m);
};

struct RbArgs {
    std::string bucket;
    bool force = false;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<RbArgs, ParseError> from_arg_matches(const Matches& m);
};

struct ApiArgs {
    std::string group;
    std::string action;
    std::optional<std::string> request;
    bool describe = false;
    bool force = false;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<ApiArgs, ParseError> from_arg_matches(const Matches& m);
};

struct ServeArgs {
    bool mcp = false;
    std::string transport = "stdio";
    // Sixteen bits hold at most 65535. A wider number must be range checked before it is stored,
    // as 70000 would wrap to 4464.
    std::uint16_t port = 8080;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::string_view after_help_zh();
    static std::expected<ServeArgs, ParseError> from_arg_matches(const Matches& m);
};

struct DoctorArgs {
    std::optional<std::string> check;
    std::optional<std::string> bucket;
    bool live_network = false;
    // In milliseconds, so the default is 3 seconds.
    std::uint64_t network_timeout_ms = 3000;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<DoctorArgs, ParseError> from_arg_matches(const Matches& m);
};

// ---- second part: stat, find, cat, presign, mkdir, rm ----

struct StatArgs {
    std::optional<std::string> path;
    std::optional<std::string> bucket;
    std::optional<std::string> key;
    std::optional<std::string> version_id;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<StatArgs, ParseError> from_arg_matches(const Matches& m);
};

struct FindArgs {
    std::optional<std::string> path;
    std::optional<std::string> bucket;
    std::optional<std::string> key;
    std::optional<std::string> name;
    // A predicate kept as text, such as "+1GB", because the sign is part of its meaning and a
    // plain number would lose it.
    std::optional<std::string> size;
    std::optional<std::string> mtime;
    std::optional<std::string> storage_class;
    std::optional<std::string> manifest_path;
    Switch list_echo = Switch::Auto;
    Switch progress = Switch::Auto;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<FindArgs, ParseError> from_arg_matches(const Matches& m);
};

struct CatArgs {
    std::optional<std::string> path;
    std::optional<std::string> bucket;
    std::optional<std::string> key;
    std::optional<std::string> range;
    std::optional<std::string> version_id;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<CatArgs, ParseError> from_arg_matches(const Matches& m);
};

struct PresignArgs {
    std::optional<std::string> path;
    std::optional<std::string> bucket;
    std::optional<std::string> key;
    // In seconds; the default makes the URL valid for one hour.
    std::uint64_t expires = 3600;
    std::string method = "GET";

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<PresignArgs, ParseError> from_arg_matches(const Matches& m);
};

struct MkdirArgs {
    std::optional<std::string> path;
    std::optional<std::string> bucket;
    std::optional<std::string> key;
    bool parents = false;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<MkdirArgs, ParseError> from_arg_matches(const Matches& m);
};

// put uploads standard input; every value stays text for the command to check.
struct PutArgs {
    std::optional<std::string> path;
    std::optional<std::string> bucket;
    std::optional<std::string> key;
    std::optional<std::string> content_type;
    std::optional<std::string> storage_class;
    std::optional<std::string> acl;
    std::optional<std::string> meta;
    // The size at which put changes method: smaller input goes up in one PutObject, larger input
    // in multipart parts.
    std::optional<std::string> multipart_threshold;
    bool no_clobber = false;
    Switch progress = Switch::Auto;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::string_view after_help_zh();
    static std::expected<PutArgs, ParseError> from_arg_matches(const Matches& m);
};

// restore: one archived object, a prefix (--recursive) or the objects of a
// manifest file (--manifest).
struct RestoreArgs {
    std::optional<std::string> path;
    std::optional<std::string> bucket;
    std::optional<std::string> key;
    bool recursive = false;
    // An input: the file that names the objects to restore. Do not confuse it with `manifest_path`
    // below, which is where the planned manifest is written. Its mere presence raises the describe
    // risk to High.
    std::optional<std::string> manifest;
    std::optional<std::string> include;
    std::optional<std::string> exclude;
    std::optional<std::uint32_t> days;
    std::optional<std::string> tier;
    std::optional<std::string> version_id;
    std::optional<std::string> report_path;
    bool report_failures_only = false;
    std::optional<std::string> manifest_path;
    bool no_manifest = false;
    std::optional<std::uint64_t> batch_concurrency;
    std::optional<std::uint64_t> list_concurrency;
    std::optional<RecursiveListMode> recursive_list_mode;
    bool force = false;
    Switch list_echo = Switch::Auto;
    Switch progress = Switch::Auto;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<RestoreArgs, ParseError> from_arg_matches(const Matches& m);
};

struct RmArgs {
    std::optional<std::string> path;
    std::optional<std::string> bucket;
    std::optional<std::string> key;
    bool recursive = false;
    // Describes a choice for HNS buckets only; unset means that no strategy was asked for.
    std::optional<RecursiveDeleteMode> recursive_delete_mode;
    bool force = false;
    bool all_versions = false;
    bool include_uploads = false;
    std::optional<std::string> report_path;
    bool report_failures_only = false;
    std::optional<std::string> manifest_path;
    bool no_manifest = false;
    std::optional<std::uint64_t> batch_concurrency;
    std::optional<std::uint64_t> list_concurrency;
    std::optional<RecursiveListMode> recursive_list_mode;
    std::optional<std::string> include;
    std::optional<std::string> exclude;
    Switch list_echo = Switch::Auto;
    Switch progress = Switch::Auto;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<RmArgs, ParseError> from_arg_matches(const Matches& m);
};

// --auth-mode, which the public family command declares for itself and all
// its subcommands: it may stand before or after the command word.
struct QoZubAuthArgs {
    std::optional<QoZubAuthMode> auth_mode;

    static std::span<const ArgSpec> args();
    static std::expected<QoZubAuthArgs, ParseError> from_arg_matches(const Matches& m);
};

// Value parser of the positional bucket of mb and rb: trimmed "zub://name[/]".
std::expected<std::string, std::string> parse_bucket_uri(std::string_view value);

}  // namespace mirel::zub::cli
