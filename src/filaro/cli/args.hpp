/*
 * Turns the parser's text matches into typed records, one per drive command. A command's reader
 * takes its `Matches` and returns either the filled record or a `ParseError`, and the `detail`
 * templates and functions do the parts that several records have in common: required values,
 * enumerated values, the target and the echo switches. Records that act on one target derive from
 * `TargetOptions`, so a single `read_target` call can fill that part through a base reference.
 * Optional members keep an option that was not given apart from one that was, while members with
 * an initialiser start from that default. Enumerations travel as names on the command line and as
 * row positions in code, which ties each enum to the order of its table.
 */
#pragma once
// Argument records of the drive family's commands. Each record has one table
// of argument rows (`args()`), the examples shown after its options
// (`after_help()`) and a reader that fills it from the parser's matches by
// argument id. The value enumerations list their names in declaration order,
// which is also the order of the enum's variants.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/parser.hpp"
#include "cli/spec.hpp"
#include "core/agent/switch.hpp"
#include "core/agent/transfer_values.hpp"
#include "core/config/config_command.hpp"

namespace mirel::filaro::cli {

using mirel::cli::ArgSpec;
using mirel::cli::CommandSpec;
using mirel::cli::Matches;
using mirel::cli::ParseError;
using mirel::cli::PossibleValue;

// ---- value enumerations ----
using mirel::OverwriteStrategy;
using mirel::ProgressGranularity;
// value_name casts the variant to a row index, so the numbers must run from 0 without gaps:
// BottomUp is 0 and Direct is 1. A new variant needs its row at the same position of the table.
enum class RecursiveDeleteMode : std::uint8_t { BottomUp, Direct };
// Used by both LsArgs and CreateArgs, so a new variant reaches the listing as well as the creation
// of spaces.
enum class OwnerType : std::uint8_t { User, Group };
enum class ServiceType : std::uint8_t { Saas, Paas, Tarnwick };
enum class DocLanguage : std::uint8_t { En, Zh };
enum class FilaroAuthMode : std::uint8_t { Aksk, Oauth, Unified };

std::span<const PossibleValue> overwrite_strategy_values();
std::span<const PossibleValue> progress_granularity_values();
std::span<const PossibleValue> recursive_delete_mode_values();
std::span<const PossibleValue> owner_type_values();
std::span<const PossibleValue> service_type_values();
std::span<const PossibleValue> doc_language_values();
std::span<const PossibleValue> filaro_auth_mode_values();

// Command-line name of a variant ("no-clobber", "bottom-up", "oauth").
std::string_view value_name(OverwriteStrategy v);
std::string_view value_name(ProgressGranularity v);
std::string_view value_name(RecursiveDeleteMode v);
std::string_view value_name(OwnerType v);
std::string_view value_name(ServiceType v);
std::string_view value_name(DocLanguage v);
std::string_view value_name(FilaroAuthMode v);

// Exact, case-sensitive lookup of a name among the variants.
template <class E>
std::optional<E> enum_from_name(std::span<const PossibleValue> values, std::string_view name) {
    // The position in values becomes the enumerator: a name found in the second row of the owner
    // types gives 1, OwnerType::Group. E and values must belong together, since the cast takes
    // whatever index it gets. If a name occurs twice, the first row wins.
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i].name == name) return static_cast<E>(i);
    return std::nullopt;
}

// Value check of `--max-keys`: a signed 32-bit decimal number.
std::expected<std::string, std::string> parse_i32_value(std::string_view text);

// ---- the target option set ----
// `path` (the positional URI) or --instance/--space/--folder/--file, with
// --by-name. A command that lacks one of the options leaves it absent.
struct TargetOptions {
    // Both forms of the target are kept as given. The record itself neither merges them nor
    // refuses a call that has both or neither.
    std::optional<std::string> path;
    bool by_name = false;
    std::optional<std::string> instance;
    std::optional<std::string> space;
    std::optional<std::string> folder;
    std::optional<std::string> file;
};

// ---- transfers ----
struct CpArgs {
    std::string source;
    std::string destination;
    bool by_name = false;
    bool recursive = false;
    bool include_parent = false;
    std::optional<std::string> include;
    std::optional<std::string> exclude;
    bool checkpoint = false;
    std::optional<std::string> checkpoint_dir;
    // Kept as text, so this type does not promise a well-formed threshold; whoever uses it has to
    // parse it and handle failure.
    std::optional<std::string> checkpoint_threshold;
    // Absent, not 0, when the option is not given, which keeps an explicit 0 visible. The record
    // holds no default count for the three concurrency options.
    std::optional<std::uint64_t> batch_concurrency;
    std::optional<std::uint64_t> list_concurrency;
    std::optional<std::uint64_t> multipart_concurrency;
    std::optional<ProgressGranularity> progress_granularity;
    // Stands beside force and no_clobber without being combined with them here; code that acts on
    // the record has to weigh the three together.
    std::optional<OverwriteStrategy> overwrite_strategy;
    std::optional<std::string> report_path;
    bool report_failures_only = false;
    std::optional<std::string> manifest_path;
    bool no_manifest = false;
    std::optional<std::string> bandwidth_limit;
    // Filled through read_echo from a pair of opposite flags. Auto is the state of a record that
    // no reader has touched.
    Switch list_echo = Switch::Auto;
    Switch progress = Switch::Auto;
    bool force = false;
    bool no_clobber = false;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<CpArgs, ParseError> from_arg_matches(const Matches& m);
};

// Has the members of CpArgs except checkpoint, bandwidth_limit and no_clobber, so a template over
// both records must not name those three.
struct MvArgs {
    std::string source;
    std::string destination;
    bool by_name = false;
    bool recursive = false;
    bool include_parent = false;
    std::optional<std::string> include;
    std::optional<std::string> exclude;
    std::optional<std::string> checkpoint_dir;
    std::optional<std::string> checkpoint_threshold;
    std::optional<std::uint64_t> batch_concurrency;
    std::optional<std::uint64_t> list_concurrency;
    std::optional<std::uint64_t> multipart_concurrency;
    std::optional<ProgressGranularity> progress_granularity;
    std::optional<OverwriteStrategy> overwrite_strategy;
    std::optional<std::string> report_path;
    bool report_failures_only = false;
    std::optional<std::string> manifest_path;
    bool no_manifest = false;
    Switch list_echo = Switch::Auto;
    Switch progress = Switch::Auto;
    bool force = false;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<MvArgs, ParseError> from_arg_matches(const Matches& m);
};

// Has no recursive member, unlike CpArgs and MvArgs. The members delete_, size_only and
// exact_timestamps exist in this record alone.
struct SyncArgs {
    std::string source;
    std::string destination;
    bool by_name = false;
    // The underscore is needed because delete is a keyword. sync_risk reads this member to raise
    // the risk of a run from Medium to Critical.
    bool delete_ = false;  // --delete
    bool force = false;
    bool size_only = false;
    bool exact_timestamps = false;
    bool include_parent = false;
    std::optional<std::string> include;
    std::optional<std::string> exclude;
    std::optional<std::string> checkpoint_dir;
    std::optional<std::string> checkpoint_threshold;
    std::optional<std::uint64_t> batch_concurrency;
    std::optional<std::uint64_t> list_concurrency;
    std::optional<std::uint64_t> multipart_concurrency;
    std::optional<ProgressGranularity> progress_granularity;
    std::optional<OverwriteStrategy> overwrite_strategy;
    std::optional<std::string> report_path;
    bool report_failures_only = false;
    std::optional<std::string> manifest_path;
    bool no_manifest = false;
    std::optional<std::string> bandwidth_limit;
    Switch list_echo = Switch::Auto;
    Switch progress = Switch::Auto;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<SyncArgs, ParseError> from_arg_matches(const Matches& m);
};

struct RmArgs : TargetOptions {
    bool recursive = false;
    // A plain value with a default, not an optional, so code that deletes recursively finds a mode
    // even when the option was not given.
    RecursiveDeleteMode recursive_delete_mode = RecursiveDeleteMode::BottomUp;
    bool force = false;
    bool include_uploads = false;
    std::optional<std::string> checkpoint_dir;
    std::optional<std::string> report_path;
    bool report_failures_only = false;
    std::optional<std::string> manifest_path;
    bool no_manifest = false;
    std::optional<std::uint64_t> batch_concurrency;
    std::optional<std::uint64_t> list_concurrency;
    std::optional<std::string> include;
    std::optional<std::string> exclude;
    Switch list_echo = Switch::Auto;
    Switch progress = Switch::Auto;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<RmArgs, ParseError> from_arg_matches(const Matches& m);
};

// ---- listing and namespace commands ----
struct LsArgs : TargetOptions {
    // The check of its option, parse_i32_value, bounds the text to this type: 2147483647 passes
    // and 2147483648 is refused. Widening the member means widening that check too.
    std::int32_t max_keys = 1000;
    std::optional<std::string> marker;
    std::optional<OwnerType> owner_type;
    bool human_readable = false;
    std::optional<std::string> sort;
    std::optional<std::string> columns;
    std::optional<std::string> manifest_path;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<LsArgs, ParseError> from_arg_matches(const Matches& m);
};

struct DuArgs : TargetOptions {
    bool human_readable = false;
    // Narrower than the 64-bit result of optional_number, so the range matters when it is stored:
    // a bare cast of 4294967296 would give 0.
    std::optional<std::uint32_t> max_depth;
    std::uint64_t top_k = 10;
    bool cost = false;
    // A list, so that several prices can be kept side by side; empty when none is given.
    std::vector<std::string> storage_price;
    std::optional<std::string> manifest_path;
    std::optional<std::uint64_t> list_concurrency;
    Switch list_echo = Switch::Auto;
    Switch progress = Switch::Auto;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<DuArgs, ParseError> from_arg_matches(const Matches& m);
};

struct CatArgs : TargetOptions {
    // The range stays unparsed text at this stage, absent when the whole file is wanted.
    std::optional<std::string> range;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<CatArgs, ParseError> from_arg_matches(const Matches& m);
};

// Adds no member of its own: the inherited target is the entire input of the command.
struct StatArgs : TargetOptions {
    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<StatArgs, ParseError> from_arg_matches(const Matches& m);
};

struct MkdirArgs : TargetOptions {
    bool parents = false;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<MkdirArgs, ParseError> from_arg_matches(const Matches& m);
};

// There is no source member because the content comes from standard input, as at the end of a pipe
// such as gzip | put. The inherited target names the destination.
struct PutArgs : TargetOptions {
    std::optional<std::string> content_type;
    std::optional<std::string> multipart_threshold;
    bool no_clobber = false;
    Switch progress = Switch::Auto;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::string_view after_help_zh();
    static std::expected<PutArgs, ParseError> from_arg_matches(const Matches& m);
};

// name, size and mtime are separate optionals in text form, which lets an absent filter be told
// from an empty one.
struct FindArgs : TargetOptions {
    std::optional<std::string> name;
    std::optional<std::string> size;
    std::optional<std::string> mtime;
    std::optional<std::string> manifest_path;
    Switch list_echo = Switch::Auto;
    Switch progress = Switch::Auto;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<FindArgs, ParseError> from_arg_matches(const Matches& m);
};

struct CreateArgs : TargetOptions {
    std::optional<std::string> display_name;
    std::optional<std::string> description;
    bool index_enabled = false;
    std::optional<ServiceType> service_type;
    std::optional<OwnerType> owner_type;
    std::optional<std::string> owner_id;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<CreateArgs, ParseError> from_arg_matches(const Matches& m);
};

struct DeleteArgs : TargetOptions {
    bool force = false;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<DeleteArgs, ParseError> from_arg_matches(const Matches& m);
};

// ---- utilities ----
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
    // Matters for the sse transport; stdio opens no port. The type ends at 65535, and a bare cast
    // of 65536 would give 0.
    std::uint16_t port = 8080;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::string_view after_help_zh();
    static std::expected<ServeArgs, ParseError> from_arg_matches(const Matches& m);
};

struct DoctorArgs {
    std::optional<std::string> check;
    bool live_network = false;
    std::uint64_t network_timeout_ms = 5000;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<DoctorArgs, ParseError> from_arg_matches(const Matches& m);
};

// Has no after_help, which bind<T> requires, so this record cannot be bound as a command word. It
// travels inside AuthAction instead.
struct LoginArgs {
    std::optional<std::string> instance;
    std::optional<std::string> auth_endpoint;
    std::optional<std::string> device_name;

    static std::span<const ArgSpec> args();
    static std::expected<LoginArgs, ParseError> from_arg_matches(const Matches& m);
};

enum class AuthActionKind : std::uint8_t { Status, Login, Logout };
struct AuthAction {
    AuthActionKind kind = AuthActionKind::Status;
    LoginArgs login;  // meaningful for Login only
};
std::string_view auth_action_word(AuthActionKind k);

struct AuthCommand {
    // Absent when auth is given without a subcommand, which its binding permits, so users of the
    // record must handle the empty case before looking at kind.
    std::optional<AuthAction> action;

    static std::span<const CommandSpec> subcommands();
    static std::string_view after_help();
    static std::string_view after_help_zh();
    static std::expected<AuthCommand, ParseError> from_arg_matches(Matches& m);
};

struct SkillAction {
    // Kind selects which of the members below count: name and dir belong to Export, while language
    // serves both kinds.
    enum class Kind : std::uint8_t { List, Export } kind = Kind::List;
    std::optional<std::string> name;  // export
    std::string dir = "./qo-filaro-skills";  // export
    DocLanguage language = DocLanguage::En;
};

struct SkillCommand {
    // Not an optional, unlike the action of AuthCommand, because the binding of skill requires a
    // subcommand.
    SkillAction action;

    static std::span<const CommandSpec> subcommands();
    static std::string_view after_help();
    static std::string_view after_help_zh();
    static std::expected<SkillCommand, ParseError> from_arg_matches(Matches& m);
};

// The drive `config` shares the record of the object-storage `config`.
struct DriveConfigArgs {
    // Holds no data: these functions declare and read the subcommands, and the result is a
    // mirel::ConfigCommand. That is why bind_group takes the record and its reader as two types.
    static std::span<const CommandSpec> subcommands();
    static std::string_view after_help();
    static std::expected<mirel::ConfigCommand, ParseError> from_arg_matches(Matches& m);
};

struct CompletionArgs {
    std::string shell;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<CompletionArgs, ParseError> from_arg_matches(const Matches& m);
};

struct CapabilitiesArgs {
    std::string view = "groups";
    std::optional<std::string> group;
    std::optional<std::string> search;
    std::optional<std::string> layer;

    static std::span<const ArgSpec> args();
    static std::string_view after_help();
    static std::expected<CapabilitiesArgs, ParseError> from_arg_matches(const Matches& m);
};

// The drive-only global option `--auth-mode` of the family command.
std::span<const ArgSpec> filaro_auth_args();

// Addresses the help examples show for the drive's OAuth authorization
// server and its regional endpoint.
std::string_view filaro_auth_endpoint_example();
std::string_view filaro_endpoint_example();

// ---- reading helpers shared by the readers ----
namespace detail {
// A required value or one with a declared default: the matches must hold it.
std::expected<std::string, ParseError> text(const Matches& m, std::string_view id);
std::expected<std::uint64_t, ParseError> number(const Matches& m, std::string_view id);
std::optional<std::uint64_t> optional_number(const Matches& m, std::string_view id);
template <class E>
std::optional<E> optional_enum(const Matches& m, std::string_view id, std::span<const PossibleValue> values) {
    // An absent option and a name that is not in values both end as an empty optional, so the
    // caller cannot tell the two apart from the result.
    auto v = m.value(id);
    if (!v) return std::nullopt;
    return enum_from_name<E>(values, *v);
}
// path, by_name, instance, space, folder, file: whichever the command has.
std::expected<void, ParseError> read_target(const Matches& m, TargetOptions& t);
// --list-echo, --no-list-echo, --progress and --no-progress.
template <class T>
void read_echo(const Matches& m, T& a) {
    // T must have both list_echo and progress. PutArgs has progress alone, so using this template
    // for it would not compile.
    a.list_echo = switch_from_flags(m.flag("list_echo"), m.flag("no_list_echo"));
    a.progress = switch_from_flags(m.flag("progress"), m.flag("no_progress"));
}
}  // namespace detail

}  // namespace mirel::filaro::cli
