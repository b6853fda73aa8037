#pragma once
// Read interface over the command tables for the code that derives from them
// (describe parameters, completion scripts, MCP input schemas, capability rows).

#include <functional>
#include <string>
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

// Depth-first walk in declaration order; `path` holds the command names from
// the starting command down to the visited one. Hidden aliases are not visited.
void walk_commands(const CommandSpec& root,
                   const std::function<void(const std::vector<const CommandSpec*>& path)>& visit);

}  // namespace mirel::cli
