/*
 * Ends the process for a line that gave no command to run. Version and help text are settled
 * first, whichever family was named. A describe request comes next, and only then is the line
 * reported as an error, in the form its family word calls for or as the parser's plain text.
 */
#include "app/usage_exit.hpp"

#include <cstdlib>

#include "app/describe_roots.hpp"
#include "app/help.hpp"
#include "app/unified_cli.hpp"
#include "core/agent/checked_write.hpp"

namespace mirel::app {

void handle_clap_error(const Args& args, const cli::ParseError& err) {
    using K = cli::ErrorKind;
    if (err.kind == K::DisplayVersion) {
        emit_stdout_or_exit(err.rendered);
        std::exit(0);
    }
    if (err.kind == K::DisplayHelp) {
        print_family_help(args, err);
        std::exit(0);
    }
    // A line that failed to parse can still be a describe request, so this comes before error
    // output. The chain stops at the first function that returns true.
    if (describe_internal_family(args) || describe_public_family(args) || describe_filaro_family(args)) std::exit(0);
    const char* word = argv_has_internal_family(args)   ? "quilld-zub"
                       : argv_has_public_family(args)   ? "qo-zub"
                       : argv_has_filaro_family(args)   ? "qo-filaro"
                                                        : nullptr;
    if (word) {
        if (err.kind == K::DisplayHelpOnMissingArgumentOrSubcommand) {
            // The help a bare group word reports is the one its `-h` shows,
            // without the options this family refuses.
            cli::ParseError shown = err;
            shown.rendered = rewrite_help_for_family(args, err);
            render_usage_error_envelope(args, word, shown);
            std::exit(6);
        }
        render_usage_error_envelope(args, word, err);
        std::exit(6);
    }
    write_stderr_text(err.rendered);
    std::exit(2);
}

}  // namespace mirel::app
