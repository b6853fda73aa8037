// Kept apart from serve.cpp so that tests of the handler need no dispatcher.
#include "app/run.hpp"
#include "zub/handler/meta/serve.hpp"

namespace mirel::zub::handler::meta {

void register_serve_handler() {
    app::register_public_handler("qo-zub serve", [](GlobalArgs& g, cli::QoZubCommand& cmd) -> Result<int> {
        if (auto* a = std::get_if<cli::ServeArgs>(&cmd.args)) return handle_serve_command(g, *a);
        return fail(CliError::unknown("serve options were not read"));
    });
}

}  // namespace mirel::zub::handler::meta
