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
// (describe, skills, MCP tools): "boolean" for an option the command's parser
// takes without a value; otherwise by the name ("integer" for the counts and
// sizes of the name list, "string" for the rest), except that a name listed
// as a switch which this command takes with a value is typed by that value.
std::string_view parameter_json_type(std::string_view command, std::string_view name);
// `command` ("qo-zub cp") types the parameter by its parser; empty: by name only.
CommandParameter typed_command_parameter(const CapabilityParameter& p, bool has_body_contract,
                                         std::string_view command = {});
std::vector<CommandParameter> collect_typed_parameters(const std::vector<CapabilityParameter>& ps,
                                                       bool has_body_contract, std::string_view command = {});
// The --query examples of a command (display form with the example prefix).
std::vector<std::string> output_filter_examples(std::string_view row_command);

}  // namespace mirel::zub::registry
