#pragma once
// Declarative command-line model. Arguments and commands are static tables;
// the parser, help, describe parameters, completion and MCP schemas all read
// the same rows, so they cannot drift apart.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mirel::cli {

enum class ValueKind : std::uint8_t {
    Flag,         // no value; present means true
    String,       // one value, stored as typed
    Path,         // like String; kept as a file-system path by readers
    U16,          // unsigned decimal, optional leading '+'
    U32,
    U64,
    Enum,         // exactly one of `values`, case-sensitive
    OptionalBool, // switch with an optional boolean value (--no-color[=off])
};

// Where an argument's value goes in the request, as agents are told.
// Declaration order is the variant index.
enum class ParameterLocation { Path, Query, Header, Body, Flag };

struct PossibleValue {
    std::string_view name;
    std::string_view help{};
};

// What the command that picks up an interrupted run where it stopped makes
// of an option that run was given.
enum class Rerun : std::uint8_t {
    Repeat,  // it chooses the service or what is written: said again
    Omit,    // it changes only how the run goes or reports (progress, reports,
             // concurrency, speed, output), or the picking-up command implies it
             // or the ends it is handed hold it
    Secret,  // it holds a secret: never said with its value
};

// Extra check of a typed value; gives the value to store or an error text
// that the parser reports as an invalid value of the argument.
using ValueCheck = std::expected<std::string, std::string> (*)(std::string_view);

struct ArgSpec {
    std::string_view id;
    std::string_view long_name{};  // empty: positional (unless short_name is set)
    char short_name = 0;
    std::string_view value_name{};
    ValueKind kind = ValueKind::String;
    std::string_view help{};
    std::string_view help_zh{};  // Chinese help beside the English one; empty: the phrase table's
    std::string_view long_help{};
    std::string_view long_help_zh{};  // Chinese long help beside the English one
    const char* default_value = nullptr;
    const char* env = nullptr;
    std::span<const PossibleValue> values{};
    std::span<const std::string_view> conflicts{};  // ids
    std::span<const std::string_view> requires_{};  // ids
    std::span<const std::string_view> aliases{};    // hidden long aliases
    ValueCheck check = nullptr;
    bool required = false;
    bool global = false;
    bool hidden = false;
    bool multiple = false;      // repeatable; each occurrence adds one value
    bool allow_hyphen = false;  // values may start with '-'
    bool trailing = false;      // positional taking every remaining word
    // The JSON type agents are shown for the value where it is not the
    // kind's own (a count that requests carry as text); empty: by the kind.
    std::string_view json_type{};
    Rerun rerun = Rerun::Repeat;
    // Said as this option of the picking-up command instead ("overwrite-strategy=force"),
    // unless that one was given itself: a name there may mean something else.
    std::string_view rerun_as{};
    // Where the value goes; none: a positional is part of the path, an option a flag.
    std::optional<ParameterLocation> location{};

    bool positional() const { return long_name.empty() && short_name == 0; }
    ParameterLocation shown_location() const {
        return location.value_or(positional() ? ParameterLocation::Path : ParameterLocation::Flag);
    }
    bool takes_value() const { return kind != ValueKind::Flag && kind != ValueKind::OptionalBool; }
    // "boolean" for a switch, "integer" for a count, "string" for the rest,
    // unless the row says otherwise.
    std::string_view schema_type() const {
        if (!json_type.empty()) return json_type;
        if (!takes_value()) return "boolean";
        return kind == ValueKind::U16 || kind == ValueKind::U32 || kind == ValueKind::U64 ? "integer" : "string";
    }
};

// Paragraphs joined by blank lines when the program is built: an after-help
// made of its prose and its examples, the examples shared by both languages.
template <std::size_t... N>
struct Paragraphs {
    static constexpr std::size_t kSize = ((N - 1) + ...) + 2 * (sizeof...(N) - 1);
    char text[kSize + 1]{};
    constexpr explicit Paragraphs(const char (&... parts)[N]) {
        std::size_t at = 0;
        auto add = [&](const char* part, std::size_t n) {
            if (at > 0) text[at++] = '\n', text[at++] = '\n';
            for (std::size_t i = 0; i + 1 < n; ++i) text[at++] = part[i];
        };
        (add(parts, N), ...);
    }
    constexpr operator std::string_view() const { return {text, kSize}; }
};

struct CommandSpec {
    std::string_view name;
    std::string_view about{};
    std::string_view about_zh{};  // Chinese about beside the English one; empty: the phrase table's
    std::string_view long_about{};
    std::string_view long_about_zh{};  // Chinese long about beside the English one
    std::string_view after_help{};
    // Chinese after-help beside the English one; none where it is only an
    // "Examples:" block (its heading is the parser's, its lines are commands).
    std::string_view after_help_zh{};
    std::span<const ArgSpec> args{};
    std::span<const CommandSpec> subcommands{};
    std::span<const std::string_view> aliases{};  // hidden aliases
    std::string_view version{};
    std::string_view group_id{};  // argument group naming the args (documentation only)
    bool subcommand_required = false;
    bool arg_required_else_help = false;
    bool hidden = false;
};

// Read interface used by describe, completion, MCP schemas and the registry.
const CommandSpec* find_subcommand(const CommandSpec& cmd, std::string_view name_or_alias);
const ArgSpec* find_arg(const CommandSpec& cmd, std::string_view id);
// Whether `--long_name` is one of `args` and takes no value (a tool passes it bare).
bool declares_flag(std::span<const ArgSpec> args, std::string_view long_name);
// "--long" / "-s" / "<NAME>" as shown in messages.
std::string arg_display(const ArgSpec& a);

}  // namespace mirel::cli
