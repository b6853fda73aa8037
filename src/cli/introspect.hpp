#pragma once
// Read interface over the command tables for the code that derives from them
// (describe parameters, completion scripts, MCP input schemas, capability rows).

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/spec.hpp"

namespace mirel::cli {

// One visible argument of a command as other surfaces list it.
struct OptionRow {
    std::string name;         // argument id
    bool required = false;
    std::string description;  // short help
    std::string long_name;    // without "--"; empty for positionals
    char short_name = 0;
    bool positional = false;
    bool takes_value = false;
    std::vector<std::string> possible_values;
    std::string default_value;
    std::string env;
};

// Visible own arguments of `cmd` in declaration order (hidden ones left out).
std::vector<OptionRow> option_rows(const CommandSpec& cmd);

// How a family's tool arguments and curated parameter rows spell an option:
// as its long name ("no-clobber"), or also with "_" for "-" ("no_clobber").
enum class ParameterSpelling : std::uint8_t { LongName, DashOrUnderscore };

// The argument a curated parameter row or a tool argument named `name`
// stands for: the option of that long name, else the positional of that id
// (hidden ones too); null for a name the command does not declare.
const ArgSpec* find_parameter(std::span<const ArgSpec> args, std::string_view name,
                              ParameterSpelling spelling = ParameterSpelling::LongName);
// Its JSON type in every output an agent reads (describe, skills, MCP
// tools), as its row declares it; "string" for a name no argument declares.
std::string_view parameter_json_type(std::span<const ArgSpec> args, std::string_view name,
                                     ParameterSpelling spelling = ParameterSpelling::LongName);
// Whether a tool passes it bare: a declared argument that takes no value
// ("--checkpoint=true" would be refused by the parser).
bool parameter_is_switch(std::span<const ArgSpec> args, std::string_view name,
                         ParameterSpelling spelling = ParameterSpelling::LongName);

// Depth-first walk in declaration order; `path` holds the command names from
// the starting command down to the visited one. Hidden aliases are not visited.
void walk_commands(const CommandSpec& root,
                   const std::function<void(const std::vector<const CommandSpec*>& path)>& visit);

}  // namespace mirel::cli
