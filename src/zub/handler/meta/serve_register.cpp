// Kept apart from serve.cpp so that tests of the handler need no dispatcher.
#include "core/agent/handler_registry.hpp"
#include "zub/handler/meta/serve.hpp"
#include "zub/handler/meta/skill.hpp"

namespace mirel::zub::handler::meta {

void register_serve_handler() {
    HandlerRegistry<PublicHandlerFn>::instance().add(
        "qo-zub serve", [](GlobalArgs& g, cli::QoZubCommand& cmd) -> Result<int> {
            if (auto* a = std::get_if<cli::ServeArgs>(&cmd.args)) return handle_serve_command(g, *a);
            return fail(CliError::unknown("serve options were not read"));
        });
}

}  // namespace mirel::zub::handler::meta
