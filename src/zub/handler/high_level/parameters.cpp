// Parameter rows of the high-level commands (read from their declarations),
// the plan's filters entry and the describe fallback built from a spec.
#include "zub/handler/high_level/parameters.hpp"

#include "zub/cli/command_decl.hpp"
#include "zub/handler/high_level/command_spec.hpp"
#include "zub/handler/listing/targets.hpp"
#include "zub/registry/command_table.hpp"

namespace mirel::zub::high_level {

namespace {

// Null means either an unknown word or a declared one without describe facts; callers treat the
// two alike.
const cli::DescribeDecl* describe_of(std::string_view word) {
    const cli::CommandDecl* d = cli::find_command_decl(word);
    return d ? d->describe() : nullptr;
}

}  // namespace

CommandParameter new_command_parameter(std::string name, ParameterLocation location, bool required,
                                       std::string description) {
    return parameter(std::move(name), location, required, std::move(description));
}

std::vector<CommandParameter> transfer_parameter_rows(bool for_cp) {
    return high_level_parameter_rows(for_cp ? "cp" : "mv");
}

// Rows follow the order of the declaration. An unknown word gives an empty list, not an error.
std::vector<CommandParameter> high_level_parameter_rows(std::string_view w) {
    std::vector<CommandParameter> out;
    if (const cli::CommandDecl* d = cli::find_command_decl(w))
        for (const auto& r : cli::describe_parameters(*d))
            out.push_back(new_command_parameter(std::string(r.name), r.location, r.required, std::string(r.description)));
    return out;
}

std::span<const mirel::cli::ArgSpec> high_level_declared_args(std::string_view w) {
    const cli::CommandDecl* d = cli::find_command_decl(w);
    // Words without describe facts yield nothing even if they declare arguments. The last test
    // keeps an unset args function from being called.
    if (!d || !d->describe() || !d->binding.args) return {};
    return d->binding.args();
}

// Only tells that some filter is declared, not its value. The first match returns, so a spec with
// both name and size still gives one entry, and a spec with neither these nor the other listed
// names gives an empty map.
std::map<std::string, std::string> plan_filters(const HighLevelCommandSpec& spec) {
    std::map<std::string, std::string> out;
    for (const auto& p : spec.parameters)
        for (std::string_view f : {"name", "size", "mtime", "include", "exclude", "storage-class"})
            if (p.name == f) {
                out["declared"] = "see command parameters; applied during discover/plan";
                return out;
            }
    return out;
}

// Starts from two general templates, adds the command's own examples, then puts the public command
// name in place of each COMMAND. The declared tails are appended to that name directly, so each
// must bring its own leading space.
std::vector<std::string> high_level_output_filter_examples(std::string_view label) {
    const std::string shown = registry::public_zub_command(label);
    std::vector<std::string> out = {"COMMAND --output json | jq '.data'", "COMMAND --query 'data.summary'"};
    if (std::string_view(label).starts_with("qo-zub "))
        if (const cli::DescribeDecl* d = describe_of(label.substr(7)))
            for (auto tail : d->output_filters) out.push_back(shown + std::string(tail));
    for (auto& e : out)
        for (auto at = e.find("COMMAND"); at != std::string::npos; at = e.find("COMMAND", at + shown.size()))
            e.replace(at, 7, shown);
    return out;
}

// Fills the description from the spec, and consults the declaration only for pipe support and
// output examples. A command the declarations do not know still gets a complete description.
CommandDescription high_level_parameter_texts(const HighLevelCommandSpec& spec) {
    CommandDescription d;
    d.command = spec.command;
    d.layer = CommandLayer::HighLevel;
    std::string api;
    // Joins the names with a plus sign, so A and B become "A + B"; with no APIs the text stays
    // empty.
    for (const auto& a : spec.low_level_apis) api += (api.empty() ? "" : " + ") + a;
    d.api = api;
    d.description = spec.description;
    d.risk_level = spec.risk;
    d.supports_dry_run = true;
    const cli::DescribeDecl* facts =
        spec.command.starts_with("qo-zub ") ? describe_of(std::string_view(spec.command).substr(7)) : nullptr;
    // Without declared facts the answer is no, rather than a promise the command might not keep.
    d.supports_pipe = facts && facts->pipes;
    d.parameters = spec.parameters;
    d.scenario_routing = std::map<std::string, std::string>{
        {"batch", spec.batch_source},
        {"progress", "execution stderr; auto-enabled on TTY, disabled by --no-progress or --quiet, forced by --progress"},
        {"list_echo",
         "listing stderr; auto-enabled on TTY, disabled by --no-list-echo or --quiet, forced by --list-echo"},
        {"checkpoint", "stable task fingerprint plus atomic lock"},
        {"output", "structured dry-run, report path, and deterministic errors"},
    };
    // The same API list fills three fields, so a reader of any one of them sees the same names.
    d.related_commands = RelatedCommands{std::nullopt, spec.low_level_apis};
    d.low_level_apis = spec.low_level_apis;
    d.wraps_apis = spec.low_level_apis;
    d.output_filter_examples = high_level_output_filter_examples(spec.command);
    d.shell_quoting_tips = std::vector<std::string>{
        "Quote object keys that contain spaces or shell metacharacters: qo-zub cp 'zub://bucket/path with "
        "space.txt' ./out.txt",
        "JMESPath literals inside --query use backticks; in bash, escape them: --query 'Contents[?Size > `1000`]'",
        "Use --output json with jq for very large reports rather than --output table.",
        "Set ZUB_NO_COLOR=1 (or --no-color) when piping output into other tools.",
    };
    return d;
}

}  // namespace mirel::zub::high_level
