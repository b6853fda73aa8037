// Process entry: logging, output wiring and handlers, a lone version request,
// then the unified run.
#include <string>
#include <vector>

#include "app/family.hpp"
#include "app/handlers.hpp"
#include "app/run.hpp"
#include "core/agent/output.hpp"

int main(int argc, char** argv) {
    // A closed pipe is a write error the run handles (a reader that closed
    // standard output ends it quietly with 141), never a death that skips its
    // clean-up.
    mirel::ignore_sigpipe();
    mirel::app::init_logging();
    std::vector<std::string> args(argv, argv + argc);
    if (args.empty()) args.emplace_back("mirel-cli");
    mirel::set_process_args(args);
    mirel::app::install_output_hooks();
    mirel::app::register_builtin_handlers();
    if (mirel::app::print_version_if_requested(args, mirel::app::program_stem(args[0]))) return 0;
    return mirel::app::run_unified(std::move(args), mirel::app::CommandFamily::Unified);
}
