#include "app/internal_utilities.hpp"

#include <nlohmann/json.hpp>

#include "app/describe_roots.hpp"
#include "app/run.hpp"
#include "app/unified_cli.hpp"
#include "app/usage_exit.hpp"
#include "core/agent/output.hpp"
#include "internal/doctor.hpp"
#include "internal/registry.hpp"
#include "internal/utilities.hpp"

namespace mirel::app {

namespace {

// Reads the command's own matches with `read`, ending the run the way the
// main parser's errors do, then runs `body`.
template <class Args, class Read, class Body>
Result<int> with_args(GlobalArgs& g, Cli& cli, Read read, Body body) {
    if (!cli.command_matches) return fail(CliError::unknown("the command was not read"));
    std::expected<Args, cli::ParseError> args = read(*cli.command_matches);
    if (!args) handle_clap_error(unified_form(mirel::process_args()), args.error());
    return body(g, *args);
}

}  // namespace

void register_internal_utilities() {
    namespace z = zub::cli;
    describe_hooks().internal_command = [](std::string_view label) -> std::optional<nlohmann::json> {
        if (auto d = internal::describe_internal_command(label)) return to_value(*d);
        return std::nullopt;
    };
    register_family_handler("zub capabilities", [](GlobalArgs& g, Cli& cli) {
        return with_args<z::CapabilitiesArgs>(g, cli, z::CapabilitiesArgs::from_arg_matches,
                                              internal::handle_internal_capabilities);
    });
    register_family_handler("zub api", [](GlobalArgs& g, Cli& cli) {
        return with_args<z::ApiArgs>(g, cli, z::ApiArgs::from_arg_matches, internal::handle_internal_api);
    });
    register_family_handler("zub completion", [](GlobalArgs& g, Cli& cli) {
        return with_args<internal::CompletionArgs>(g, cli, internal::CompletionArgs::from_arg_matches,
                                                 internal::handle_internal_completion);
    });
    register_family_handler("zub serve", [](GlobalArgs& g, Cli& cli) {
        return with_args<internal::ServeArgs>(g, cli, internal::ServeArgs::from_arg_matches, internal::handle_internal_serve);
    });
    register_family_handler("zub skill", [](GlobalArgs& g, Cli& cli) {
        return with_args<internal::SkillCommand>(g, cli, internal::skill_command_from_arg_matches,
                                               internal::handle_internal_skill);
    });
    register_family_handler("zub doctor", [](GlobalArgs& g, Cli& cli) {
        return with_args<z::DoctorArgs>(g, cli, z::DoctorArgs::from_arg_matches, internal::handle_internal_doctor);
    });
}

}  // namespace mirel::app
