/*
 * Maps command words to handlers in one shared registry and runs the handler for a given word.
 * Registration must come before dispatch, since an unknown word gives a validation error.
 */
#include "zubcli/dispatch.hpp"

#include <fmt/format.h>

#include "core/agent/handler_registry.hpp"
#include "zubcli/high_level.hpp"

namespace mirel::zubcli {

namespace {

auto& handlers() { return HandlerRegistry<InternalHandler>::instance().entries(); }

}  // namespace

void register_internal_handler(std::string word, InternalHandler handler) {
    // Registering a word again replaces its earlier handler.
    handlers()[std::move(word)] = std::move(handler);
}

bool has_internal_handler(std::string_view word) { return handlers().contains(std::string(word)); }

void register_internal_high_level_handlers() {
    for (std::string_view word : kInternalHighLevelWords)
        register_internal_handler(std::string(word), [word](GlobalArgs& g, std::shared_ptr<cli::Matches> m) -> Result<int> {
            auto cmd = read_internal_high_level(word, std::move(m));
            if (!cmd) return fail(cmd.error());
            return execute_internal_high_level(g, *cmd);
        });
}

Result<int> dispatch_zub_internal(GlobalArgs& g, std::string_view word, std::shared_ptr<cli::Matches> matches) {
    auto it = handlers().find(std::string(word));
    if (it == handlers().end())
        return fail(CliError::validation(fmt::format("`zub {}` is not available in this build", word)));
    return it->second(g, std::move(matches));
}

}  // namespace mirel::zubcli
