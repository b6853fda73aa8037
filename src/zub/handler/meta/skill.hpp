#pragma once
// `qo-zub skill list` and `qo-zub skill export`, and the registration of the
// registry-backed utility handlers (skill, doctor, capabilities) with the dispatcher.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"
#include "zub/cli/command_tree.hpp"
#include "zub/cli/skill_args.hpp"

namespace mirel::zub::handler {

Result<int> skill_list(GlobalArgs& g, const cli::SkillListArgs& args);
Result<int> skill_export(GlobalArgs& g, const cli::SkillExportArgs& args);
Result<int> handle_skill_command(GlobalArgs& g, cli::QoZubCommand& cmd);

using PublicHandlerFn = std::function<Result<int>(GlobalArgs&, cli::QoZubCommand&)>;
using PublicRegistrar = void (*)(std::string key, PublicHandlerFn handler);
using PhraseLookup = std::optional<std::string_view> (*)(std::string_view en);

// Registers "qo-zub skill", "qo-zub doctor" and "qo-zub capabilities"; `help_phrases` is the exact
// lookup of the help texts' Chinese phrases, used where the registry's own
// table has none.
void register_registry_handlers(PublicRegistrar reg, PhraseLookup help_phrases);

}  // namespace mirel::zub::handler
