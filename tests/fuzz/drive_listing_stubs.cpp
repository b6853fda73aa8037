// The profile and client resolution the dry-run plan would reach for; the
// fuzz target only counts impacts, which never resolve anything.
#include <cstdlib>

#include "filaro/handler/shared/context.hpp"
#include "filaro/handler/shared/profile.hpp"

namespace mirel::filaro {

Result<Profile> resolve_profile_for_mode(const GlobalArgs&, const Environment&, FilaroAuthMode) { std::abort(); }
Result<FilaroCommandContext> resolve_client_for_command(const GlobalArgs&, std::optional<FilaroAuthMode>,
                                                        const Environment&) {
    std::abort();
}

}  // namespace mirel::filaro
