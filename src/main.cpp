// Process entry: logging, a lone version request, then the unified run.
#include <string>
#include <vector>

#include "app/family.hpp"
#include "app/run.hpp"

int main(int argc, char** argv) {
    mirel::app::init_logging();
    std::vector<std::string> args(argv, argv + argc);
    if (args.empty()) args.emplace_back("mirel-cli");
    if (mirel::app::print_version_if_requested(args, mirel::app::program_stem(args[0]))) return 0;
    return mirel::app::run_unified(std::move(args), mirel::app::CommandFamily::Unified);
}
