#pragma once
// Options every command of every family accepts, filled once per run by the
// command-line parser and then handed read-only to handlers.

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/edition.hpp"

namespace mirel::cli {
struct ArgSpec;
struct CommandSpec;
struct ParseError;
class Matches;
}  // namespace mirel::cli

namespace mirel {

class RequestTracker;

// Declaration order is the order the parser lists the possible values.
enum class OutputFormat { Json, Xml, Table, Csv, Yaml, Markdown };

std::string_view output_format_name(OutputFormat f);
// Exact, case-sensitive match of the six lower-case spellings.
std::optional<OutputFormat> parse_output_format(std::string_view s);

// An option the command line (or its environment variable) gave: its row
// and its values, one per occurrence (none for a switch).
struct GivenOption {
    const cli::ArgSpec* arg = nullptr;
    std::vector<std::string> values;
};
// The options given at the level of `m`, in the order its command declares them.
std::vector<GivenOption> given_options(const cli::Matches& m);

struct GlobalArgs {
    std::string profile = "default";
    std::optional<std::filesystem::path> config_path;
    std::optional<std::filesystem::path> credentials_path;
    std::optional<std::string> region;
    std::optional<std::string> endpoint;
    std::optional<std::string> ksn;
    std::optional<std::string> idc;
    std::optional<std::string> cluster;
    std::optional<std::string> addr_family;
    std::optional<std::string> control_endpoint;
    std::optional<std::string> account_id;
    std::optional<OutputFormat> output;
    std::optional<std::string> query;
    bool dry_run = false;
    bool describe = false;
    bool yes = false;
    std::optional<std::string> confirm;
    bool no_color = false;
    bool verbose = false;
    bool quiet = false;
    std::optional<std::string> trace_dir;
    std::string trace_redact = "strict";

    // Per-run state, never read from the command line or the environment.
    std::shared_ptr<RequestTracker> request_trace;
    std::optional<std::string> qo_zub_auth_mode;
    std::optional<std::string> documentation_language;
    // The unified run sets it for its family before any handler runs.
    EditionContext edition = EditionContext::public_edition();
    // Variables the run set for itself (name to value), which the processes
    // it starts get in their environment; the process environment itself is
    // never changed while other threads may read it.
    std::map<std::string, std::string> child_env;
    // Every option given, from the globals down to the command's own: what a
    // later run that picks this one up repeats.
    std::vector<GivenOption> given;

    // The 22 option rows, in declaration order, all global.
    static std::span<const cli::ArgSpec> option_specs();
    // Puts the options on a command that has no arguments of its own yet and
    // gives it the option set's description.
    static cli::CommandSpec register_options(cli::CommandSpec cmd);
    // Reads the options from the matches of the command that declared them;
    // starts a fresh request-id log.
    static std::expected<GlobalArgs, cli::ParseError> from_parsed_args(const cli::Matches& m);
};

}  // namespace mirel
