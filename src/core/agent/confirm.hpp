#pragma once
// The gate every destructive command passes before it sends anything.

#include <string>
#include <string_view>

#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"

namespace mirel {

// Where the gate may ask: terminal-ness of standard input and standard error,
// and the descriptors it reads the answer from and writes the prompt to.
struct ConfirmIo {
    bool stdin_is_terminal = false;
    bool stderr_is_terminal = false;
    int in_fd = 0;
    int err_fd = 2;

    static ConfirmIo from_process();
};

// Deletes, removals and moves (ASCII case ignored).
bool is_critical_delete_command(std::string_view command);

// Writes `prompt` and reads one line: y or yes in any letter case (white
// space trimmed) passes; anything else, end of input included, fails with the
// cancellation error naming the trimmed answer.
Result<void> ask_yes(const ConfirmIo& io, std::string_view prompt);

// How a family reads a destructive command: whether it is a critical delete.
// A --confirm always repeats its target byte for byte: a folder typed with
// and without its slash are two consents.
struct DestructiveRule {
    bool critical = false;
    // The exact text --confirm must equal, when the family spells the
    // resource otherwise than it is shown; empty: the resource itself.
    std::string confirm_as{};
};

// Proceeds (empty result), prompts, or fails with a validation error naming
// what is missing. Stateless: a second call gives the same answer.
Result<void> ensure_force_for_destructive(const GlobalArgs& global, bool force, std::string_view command,
                                          std::string_view resource);
Result<void> ensure_force_for_destructive(const GlobalArgs& global, bool force, std::string_view command,
                                          std::string_view resource, const ConfirmIo& io);
// `detail` names what inside the resource is affected ("id=inv1"); the prompt
// and the refusals show it after the resource, the --confirm target is still
// the resource's.
Result<void> ensure_force_for_destructive(const GlobalArgs& global, bool force, std::string_view command,
                                          std::string_view resource, std::string_view detail, const ConfirmIo& io);
Result<void> ensure_force_for_destructive(const GlobalArgs& global, bool force, std::string_view command,
                                          std::string_view resource, const ConfirmIo& io, const DestructiveRule& rule,
                                          std::string_view detail = {});

}  // namespace mirel
