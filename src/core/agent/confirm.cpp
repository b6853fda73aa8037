/*
 * Decides whether a destructive command may go ahead, from --force, --yes, --confirm, --quiet and
 * whether a person can be asked. The shorter overloads of the gate fill in the process's
 * terminals, the critical rule or the detail, and end in the one that takes a DestructiveRule,
 * where the decision is made. An empty result means proceed; an error means the caller must stop.
 * Only the path that prompts reads or writes a descriptor.
 */
#include "core/agent/confirm.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "core/support/ascii.hpp"
#include "core/support/fd_io.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/utf8.hpp"

namespace mirel {

ConfirmIo ConfirmIo::from_process() {
    ConfirmIo io;
    io.stdin_is_terminal = ::isatty(0) == 1;
    io.stderr_is_terminal = ::isatty(2) == 1;
    return io;
}

// Searches the lowered text for words with a leading space, so a command's first word never
// counts. " delete" also catches "x delete-object", while "batch-delete" and "--delete" need their
// own searches because no space stands right before their "delete". The short verbs count only at
// the end: "x rm" matches, "x rm y" does not.
bool is_critical_delete_command(std::string_view command) {
    const std::string c = ascii::lower(command);
    const std::string_view v(c);
    if (v.find(" delete") != std::string_view::npos || v.find(" batch-delete") != std::string_view::npos) return true;
    if (v.size() >= 3 && (v.ends_with(" mv") || v.ends_with(" rm") || v.ends_with(" rb"))) return true;
    return v.find(" --delete") != std::string_view::npos;
}

namespace {

// Reads up to and including one line feed, byte by byte so that nothing
// after the answer is taken from standard input. End of input ends the line.
Result<std::string> read_line(int fd) {
    std::string line;
    for (;;) {
        // A run that took Ctrl-C stops here too, instead of waiting for an
        // answer (its handler restarts the read).
        char ch;
        const long n = support::read_unless_interrupted(fd, &ch, 1);
        if (n < 0) {
            // ECANCELED marks an interrupted run and becomes the interrupted error; any other
            // errno is reported as a failed read.
            if (errno == ECANCELED) return fail(CliError::http(HttpError::interrupted()));
            return fail(CliError::validation(
                fmt::format("failed to read confirmation input: {}", IoError::from_errno(errno).message)));
        }
        // End of input returns whatever was read so far, so a final "yes" without a line feed
        // still counts and empty input gives an empty answer, which ask_yes refuses.
        if (n == 0 || ch == '\n') return line;
        line.push_back(ch);
    }
}

}  // namespace

Result<void> ask_yes(const ConfirmIo& io, std::string_view prompt) {
    fdio::write_all(io.err_fd, prompt);  // a lost prompt still leaves the answer to decide
    auto line = read_line(io.in_fd);
    if (!line) return fail(line.error());
    const std::string answer(utf8::trim(*line));
    const std::string lowered = ascii::lower(answer);
    if (lowered == "y" || lowered == "yes") return {};
    return fail(CliError::validation(fmt::format("operation cancelled by user (received '{}')", answer)));
}

Result<void> ensure_force_for_destructive(const GlobalArgs& global, bool force, std::string_view command,
                                          std::string_view resource) {
    return ensure_force_for_destructive(global, force, command, resource, ConfirmIo::from_process());
}

Result<void> ensure_force_for_destructive(const GlobalArgs& global, bool force, std::string_view command,
                                          std::string_view resource, const ConfirmIo& io) {
    return ensure_force_for_destructive(global, force, command, resource, io,
                                        DestructiveRule{is_critical_delete_command(command)});
}

Result<void> ensure_force_for_destructive(const GlobalArgs& global, bool force, std::string_view command,
                                          std::string_view resource, std::string_view detail, const ConfirmIo& io) {
    return ensure_force_for_destructive(global, force, command, resource, io,
                                        DestructiveRule{is_critical_delete_command(command)}, detail);
}

Result<void> ensure_force_for_destructive(const GlobalArgs& global, bool force, std::string_view command,
                                          std::string_view target_resource, const ConfirmIo& io,
                                          const DestructiveRule& rule, std::string_view detail) {
    // The detail is only for display: resource "a" with detail "id=inv1" is shown as "a
    // (id=inv1)", while the --confirm target below stays "a".
    const std::string shown =
        detail.empty() ? std::string(target_resource) : fmt::format("{} ({})", target_resource, detail);
    const std::string_view resource = shown;
    // Both ends must be terminals, one to show the prompt and one to answer it; --quiet rules out
    // asking even then.
    const bool can_prompt = io.stdin_is_terminal && io.stderr_is_terminal && !global.quiet;
    const bool critical = rule.critical;
    const std::string target = rule.confirm_as.empty() ? std::string(target_resource) : rule.confirm_as;

    if (force) {
        // Where a prompt is possible, --force alone is enough even for a critical delete.
        // Elsewhere a critical delete also needs a --confirm equal to the target.
        if (!critical || can_prompt) return {};
        if (!global.confirm)
            return fail(CliError::validation(fmt::format(
                "critical delete command '{}' requires --confirm {} in non-interactive execution", command, target)));
        if (*global.confirm != target)
            return fail(CliError::validation(fmt::format("--confirm '{}' does not match the critical resource '{}' for {}",
                                                         *global.confirm, target, command)));
        return {};
    }
    // --yes stands in for the typed answer, so it counts only where the question could have been
    // asked; in a pipe the command still needs --force.
    if (can_prompt && global.yes) return {};
    if (can_prompt) {
        // Control characters are escaped because raw ones could change what the terminal shows of
        // the question.
        const std::string prompt =
            fmt::format("\u26a0 destructive command '{}' targeting '{}'\n  Type 'yes' to proceed: ",
                        utf8::escape_controls(command), utf8::escape_controls(resource));
        return ask_yes(io, prompt);
    }
    // Reached only without --force and without a way to ask; the critical message also names the
    // exact --confirm text.
    if (critical)
        return fail(CliError::validation(
            fmt::format("critical delete command '{}' for '{}' requires --force and --confirm {} in non-interactive execution",
                        command, resource, target)));
    return fail(CliError::validation(fmt::format(
        "destructive command '{}' for '{}' requires --force (or --yes in interactive shell)", command, resource)));
}

}  // namespace mirel
