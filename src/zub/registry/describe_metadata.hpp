#pragma once
// `--describe` records built from capability rows, with the guidance an agent
// needs to drive the command: scenario notes, --query examples that match the
// real result shapes, quoting tips and typed parameters.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/capabilities_view.hpp"
#include "core/agent/describe.hpp"

namespace mirel::zub::registry {

std::optional<CommandDescription> describe_command_metadata(std::string_view command);
std::map<std::string, std::string> command_agent_guidance(const CapabilityRow& row);
// The JSON type of a command's parameter, one for every output an agent reads
// (describe, skills, MCP tools), as the command's parser row declares it
// ("string" for a name the parser does not declare).
std::string_view parameter_json_type(std::string_view command, std::string_view name);
// `command` ("qo-zub cp") is the command whose parser types the parameter.
CommandParameter typed_command_parameter(const CapabilityParameter& p, bool has_body_contract,
                                         std::string_view command);
std::vector<CommandParameter> collect_typed_parameters(const std::vector<CapabilityParameter>& ps,
                                                       bool has_body_contract, std::string_view command);
// The --query examples of a command (display form with the example prefix).
std::vector<std::string> output_filter_examples(std::string_view row_command);

}  // namespace mirel::zub::registry
