#pragma once
// One declaration per public command word: its help texts, its argument
// record and reader, and the facts agents read about it (the curated
// capability rows, the high-level describe facts, risk, guards, examples).
// The parser tree, the command table, the registry, the describe records, the
// capability rows and the force guard all read these rows.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/parser.hpp"
#include "cli/spec.hpp"
#include "core/agent/describe.hpp"
#include "core/agent/parameter_view.hpp"
#include "zub/cli/bucket_args.hpp"
#include "zub/cli/capabilities_args.hpp"
#include "zub/cli/completion_args.hpp"
#include "zub/cli/config_args.hpp"
#include "zub/cli/high_level_args.hpp"
#include "zub/cli/multipart_args.hpp"
#include "zub/cli/object_args.hpp"
#include "zub/cli/skill_args.hpp"
#include "zub/cli/turbo_args.hpp"

namespace mirel::zub::cli {

enum class CommandCategory : std::uint8_t { HighLevel, Core, BucketConfig, Advanced, Utilities };
std::string_view command_category_name(CommandCategory c);  // "high_level", "core", ...

using CommandArgs =
    std::variant<std::monostate, CpArgs, MvArgs, LsArgs, DuArgs, MbArgs, RbArgs, ApiArgs, ServeArgs, DoctorArgs,
                 SyncArgs, StatArgs,
                 FindArgs, CatArgs, PresignArgs, MkdirArgs, RmArgs, PutArgs, RestoreArgs, CapabilitiesArgs,
                 CompletionArgs, SkillCommand, mirel::ConfigCommand,
                 BucketCommand, ObjectCommand, MultipartCommand, TurboCommand>;

using Texts = std::span<const std::string_view>;

// The curated parameter tables are read from the parser rows of their command.
using mirel::ParameterView;
using mirel::ViewRow;
using mirel::ViewedParameter;

// A scenario note of the describe record: its key and its text.
struct GuidanceNote {
    std::string_view key, text;
};

// A curated capability row: of the command itself, or of one verb of a group.
struct CapabilityDecl {
    std::uint8_t order;   // place in the curated table
    std::string_view verb;  // empty: the command word itself
    CommandLayer layer;
    std::string_view description;
    RiskLevel risk;  // static: the row stands for every invocation
    Texts apis;
    std::string_view endpoint_kind;  // empty: none
    std::string_view method;         // empty: none
    bool supports_describe;
    bool supports_dry_run;
    bool supports_force;
    bool supports_pipe;
    const ParameterView* parameters;  // none: no parameter rows
    std::string_view body_contract;  // empty: none
    Texts guards;                    // the registry's consistency guards
    Texts examples;                  // with the `qo-zub` prefix
    Texts related;
    std::span<const GuidanceNote> guidance{};  // the describe record's command-specific scenario notes
    Texts output_filters{};  // the describe record's own --query examples, after the command
};

// What a high-level command touches, as its dry-run plan counts it.
struct PlanEffect {
    bool reads = false;
    bool writes = false;
    enum class Deletes : std::uint8_t { Never, Always, WhenDestructive } deletes = Deletes::Never;
};

// What a high-level command's own --describe and dry-run plan say of it.
struct DescribeDecl {
    std::string_view description;
    Texts guards;  // the describe's consistency guards (not the registry's)
    Texts apis;
    const ParameterView* parameters;
    Texts output_filters;  // the describe's own --query examples, after the command
    // The risk of this invocation (a function of its arguments).
    RiskLevel (*risk)(const CommandArgs&) = nullptr;
    PlanEffect effect{};
    // Lists or streams: stops on Ctrl-C from its first request and says so.
    bool stops_on_interrupt = false;
    // Run by a driver of the transfer or batch layer, not by an arm of the dispatcher.
    bool has_driver = false;
    bool pipes = false;  // reads standard input or writes the body to standard output
    // What a critical run's --confirm must name.
    enum class Confirms : std::uint8_t { Target, Source, Destination, Bucket } confirms = Confirms::Target;
    // Where the dry run lists what a real run would touch: nowhere, the
    // source (or the target when there is none), or the bucket.
    enum class Impact : std::uint8_t { None, Source, Bucket } impact = Impact::None;
};

// The force guard's verdict for a command under this word that has no curated
// row: with `force_required` it stands before the verb rules, else after them.
struct GuardVerdict {
    bool applies = false;
    bool force_required = false;
    RiskLevel risk = RiskLevel::Low;
};

struct CommandFacts {
    std::span<const CapabilityDecl> capability{};
    const DescribeDecl* describe = nullptr;
    Texts semantics{};  // the capabilities document's high-level semantics
    GuardVerdict guard{};
    // The risk capability inference gives a command under this word: critical
    // stands before the verb rules, medium after them.
    std::optional<RiskLevel> inferred_risk{};
};

// How the word's argument record is declared and read.
struct ArgsBinding {
    std::span<const mirel::cli::ArgSpec> (*args)() = nullptr;  // none: see `own_spec`, else the open placeholder
    std::string_view (*after_help)() = nullptr;
    std::string_view group_id{};
    std::optional<ParseError> (*read)(const Matches&, CommandArgs&) = nullptr;
    const mirel::cli::CommandSpec& (*own_spec)() = nullptr;  // a group that declares its own tree
    std::string_view (*after_help_zh)() = nullptr;  // where the after-help says more than examples
};

// A record's Chinese after-help, where it declares one.
template <class T>
constexpr std::string_view (*after_help_zh_of())() {
    if constexpr (requires { T::after_help_zh(); }) return &T::after_help_zh;
    else return nullptr;
}

template <class T>
std::optional<ParseError> read_record(const Matches& m, CommandArgs& out) {
    auto r = T::from_arg_matches(m);
    if (!r) return r.error();
    out = std::move(*r);
    return std::nullopt;
}

// The binding of an argument record with args(), after_help() and from_arg_matches().
template <class T>
constexpr ArgsBinding bind(std::string_view group_id) {
    return {&T::args, &T::after_help, group_id, &read_record<T>, nullptr, after_help_zh_of<T>()};
}
// A group declaring its own command tree, read by its record.
template <class T>
constexpr ArgsBinding bind_group(const mirel::cli::CommandSpec& (*spec)()) {
    return {nullptr, nullptr, {}, &read_record<T>, spec};
}

struct CommandDecl {
    std::string_view word;
    std::string_view about;  // the parser's one-line help
    std::string_view about_zh{};  // empty: the phrase table's
    CommandCategory category;
    std::string_view registry_description;  // the command table's one-line text
    ArgsBinding binding{};
    std::string_view long_about{};
    std::string_view long_about_zh{};
    Texts aliases{};  // hidden
    const CommandFacts* facts = nullptr;
    std::string_view group_describe{};  // a group's bare --describe text; empty: registry_description

    const DescribeDecl* describe() const { return facts ? facts->describe : nullptr; }
    std::string_view group_description() const { return group_describe.empty() ? registry_description : group_describe; }
    std::span<const CapabilityDecl> capability() const { return facts ? facts->capability : std::span<const CapabilityDecl>{}; }
};

// The 63 declarations in registration order.
std::span<const CommandDecl> command_decls();
const CommandDecl* find_command_decl(std::string_view word);  // canonical word only
// The curated capability row of "qo-zub <word>" or "qo-zub <word> <verb>".
const CapabilityDecl* find_capability_decl(std::string_view command);
// The declaration of a group word.
const CommandDecl& group_decl(std::string_view word);

// The parser rows of "qo-zub <word>" or "qo-zub <word> <verb>"; empty for
// a command without them.
std::span<const mirel::cli::ArgSpec> declared_args(const CommandDecl& d, std::string_view verb = {});
// The curated rows of a capability row and of a high-level describe, read
// from the parser rows of their command.
std::vector<ViewedParameter> capability_parameters(const CommandDecl& d, const CapabilityDecl& c);
std::vector<ViewedParameter> describe_parameters(const CommandDecl& d);

}  // namespace mirel::zub::cli
