// The curated parameter rows of the declarations, read from the parser rows
// of the commands they describe.
#include "zub/cli/command_decl.hpp"
#include "zub/cli/command_tree.hpp"

namespace mirel::zub::cli {

std::span<const mirel::cli::ArgSpec> declared_args(const CommandDecl& d, std::string_view verb) {
    const auto decls = command_decls();
    const auto specs = public_command_specs();
    const auto at = static_cast<std::size_t>(&d - decls.data());
    if (at >= decls.size() || at >= specs.size()) return {};
    const mirel::cli::CommandSpec& spec = specs[at];
    if (verb.empty()) return spec.args;
    for (const auto& s : spec.subcommands)
        if (s.name == verb) return s.args;
    return {};
}

std::vector<ViewedParameter> capability_parameters(const CommandDecl& d, const CapabilityDecl& c) {
    if (!c.parameters) return {};
    return viewed_parameters(*c.parameters, declared_args(d, c.verb));
}

std::vector<ViewedParameter> describe_parameters(const CommandDecl& d) {
    const DescribeDecl* desc = d.describe();
    if (!desc || !desc->parameters) return {};
    return viewed_parameters(*desc->parameters, declared_args(d));
}

}  // namespace mirel::zub::cli
