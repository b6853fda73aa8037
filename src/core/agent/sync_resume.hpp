#pragma once
// The sync that picks up an interrupted recursive copy: over the ends it is
// handed, with each option of the run that chooses the service or what is
// written, as the rows of the two commands declare them (`rerun`,
// `rerun_as`), so it goes back to the same service and writes the rest the
// same way.

#include <span>
#include <string>

#include "cli/spec.hpp"
#include "core/agent/global_args.hpp"
#include "core/support/interrupt.hpp"

namespace mirel {

// `sync_args` are the sync's own rows; a global is taken by every command of
// its family. `given` is what the run was given, globals first.
support::SyncResume sync_resume(std::string label, std::span<const cli::ArgSpec> sync_args, std::string source,
                                std::string destination, std::span<const GivenOption> given);

}  // namespace mirel
