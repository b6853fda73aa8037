#pragma once
// Parser of the declarative command model: argv in, a tree of matches or a
// classified usage error (with the message a person would see) out.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/spec.hpp"

namespace mirel::cli {

enum class ErrorKind : std::uint8_t {
    DisplayHelp,
    DisplayVersion,
    DisplayHelpOnMissingArgumentOrSubcommand,
    MissingSubcommand,
    InvalidSubcommand,
    UnknownArgument,
    InvalidValue,
    ValueValidation,
    MissingRequiredArgument,
    ArgumentConflict,
    NoValue,
    TooManyValues,
    ArgumentUsedTwice,
};

struct ParseError {
    ErrorKind kind;
    std::string message;   // the bare message, e.g. "a subcommand is required but one was not provided"
    std::string rendered;  // full text as printed (help text for the display kinds)

    static ParseError plain(ErrorKind k, std::string msg);
};

enum class ValueSource : std::uint8_t { Default, Env, CommandLine };

class Matches {
public:
    struct Entry {
        std::vector<std::string> values;
        ValueSource source = ValueSource::Default;
    };

    const CommandSpec* command = nullptr;

    // True when the argument has a value (given, from env, or by default).
    bool contains(std::string_view id) const;
    // True when given on the command line or through its environment variable.
    bool given(std::string_view id) const;
    bool flag(std::string_view id) const;
    std::optional<std::string> value(std::string_view id) const;
    std::vector<std::string> values(std::string_view id) const;
    std::optional<ValueSource> source(std::string_view id) const;

    const std::string& subcommand_name() const { return sub_name_; }
    const Matches* subcommand() const { return sub_.get(); }
    Matches* subcommand() { return sub_.get(); }
    // Moves the chosen subcommand out (name and matches), as readers consume it.
    std::optional<std::pair<std::string, std::unique_ptr<Matches>>> take_subcommand();

    // Parser internals.
    std::map<std::string, Entry, std::less<>> entries;
    void set_subcommand(std::string name, std::unique_ptr<Matches> m) {
        sub_name_ = std::move(name);
        sub_ = std::move(m);
    }

private:
    std::string sub_name_;
    std::unique_ptr<Matches> sub_;
};

// Typed reads; a missing required value gives the parser's missing-argument
// error ("the following required argument was not provided: <id>").
ParseError missing_argument_error(std::string_view id);
std::optional<std::uint64_t> parse_unsigned(std::string_view s, std::uint64_t max);
std::expected<std::string, ParseError> require_value(const Matches& m, std::string_view id);
std::expected<bool, ParseError> require_flag(const Matches& m, std::string_view id);
std::expected<std::uint64_t, ParseError> require_u64(const Matches& m, std::string_view id);
std::optional<std::uint64_t> optional_u64(const Matches& m, std::string_view id);

// Reads an environment variable; a seam so tests can inject an environment.
using EnvLookup = std::optional<std::string> (*)(const char* name);
std::optional<std::string> process_env(const char* name);

// True when the command reached by `path` (root first) refuses the long
// option `flag` ("--idc") although the tree declares it there.
using RefusedOption = bool (*)(std::span<const CommandSpec* const> path, std::string_view flag);

// The text help shows in place of a declared text (an about, an option's or
// a value's help), given the Chinese the declaration carries itself (empty
// when it carries none). Unset: the declared text.
using DeclaredText = std::string_view (*)(std::string_view text, std::string_view own_zh);

struct ParseOptions {
    EnvLookup env = process_env;
    // A tip never suggests an option the command would refuse.
    RefusedOption refused = nullptr;
    // The help a help request shows reads its declared texts through this.
    DeclaredText declared = nullptr;
};

// The help of the last command of `path`; an option's environment fallback
// shows the value `env` finds.
std::string render_help(std::span<const CommandSpec* const> path, std::string_view bin_name, bool long_help,
                        EnvLookup env = process_env, DeclaredText declared = nullptr);

// argv[0] is the program path; its file name is the usage line's program name.
std::expected<Matches, ParseError> parse(const CommandSpec& root, std::span<const std::string> argv,
                                         const ParseOptions& opts = {});

// Usage line of the command reached by `path` (root first).
std::string render_usage(std::span<const CommandSpec* const> path, std::string_view bin_name);

// Closest candidate by Jaro similarity above 0.7, if any.
std::optional<std::string> did_you_mean(std::string_view word, std::span<const std::string> candidates);

bool parse_bool_spelling(std::string_view s, bool& out);

}  // namespace mirel::cli
