// The profile and client resolution the dry-run plan would reach for; the
// fuzz target only counts impacts, which never resolve anything.
#include <cstdlib>

#include "core/config/secrets.hpp"
#include "filaro/domain/token_manager.hpp"
#include "filaro/handler/shared/context.hpp"
#include "filaro/handler/shared/profile.hpp"

namespace mirel {

Result<std::filesystem::path> require_credentials_file(const GlobalArgs&, const Environment&) { std::abort(); }

}  // namespace mirel

namespace mirel::filaro {

Result<std::optional<std::string>> oauth_login_user_id(const std::filesystem::path&, const std::string&,
                                                       const Environment&) {
    std::abort();
}

Result<Profile> resolve_profile_for_mode(const GlobalArgs&, const Environment&, FilaroAuthMode) { std::abort(); }
Result<FilaroCommandContext> resolve_client_for_command(const GlobalArgs&, std::optional<FilaroAuthMode>,
                                                        const Environment&) {
    std::abort();
}

}  // namespace mirel::filaro
