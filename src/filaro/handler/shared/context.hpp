#pragma once
// The drive client of one command: the effective profile, the client built
// for the run's auth mode (access keys, OAuth tokens, or the unified login)
// and where that mode came from. The plan variant serves --dry-run and
// --describe, which must not fail for want of credentials.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/agent/global_args.hpp"
#include "core/config/credential_source.hpp"
#include "core/config/environment.hpp"
#include "core/config/profile.hpp"
#include "core/config/runtime.hpp"
#include "core/support/error.hpp"
#include "filaro/cli/args.hpp"
#include "filaro/domain/client.hpp"
#include "filaro/handler/shared/target.hpp"

namespace mirel::filaro {

using cli::FilaroAuthMode;

// ---- the unified login ----

struct UnifiedLoginCredentials {
    std::string access_key_id;
    std::string secret_access_key;
    std::string session_token;  // empty: none
    std::string provider_name;
};

// The maker's command-line credential provider as the drive family sees it.
// Tests install their own (ready, not ready, failing) through
// set_unified_provider_factory.
class CliProvider : public UnifiedCredentialSource {
public:
    virtual Result<UnifiedLoginCredentials> credentials() = 0;
    Result<UnifiedKeys> retrieve() override;
};

using UnifiedProviderFactory = std::function<std::shared_ptr<CliProvider>(const std::string& profile)>;
// Empty: the real provider (the maker CLI's configuration, same profile name).
void set_unified_provider_factory(UnifiedProviderFactory factory);
std::shared_ptr<CliProvider> unified_provider_for(const std::string& profile);

// ---- contexts ----

struct FilaroCommandContext {
    Profile profile;
    FilaroClient client;
    FilaroAuthMode mode = FilaroAuthMode::Aksk;
    AuthModeSource mode_source = AuthModeSource::CompatibilityDefault;
    CommandTarget target;  // what the dispatcher's check made of the command's target
};

struct FilaroPlanContext {
    FilaroAuthMode mode = FilaroAuthMode::Aksk;
    AuthModeSource mode_source = AuthModeSource::CompatibilityDefault;
    std::optional<Profile> profile;       // unified only
    std::optional<FilaroClient> client;  // unified only, when it could be built
};

CliError missing_access_key_error();  // "FILARO_ACCESS_KEY is required"
CliError missing_secret_key_error();  // "FILARO_SECRET_KEY is required"

Result<FilaroCommandContext> resolve_client_for_command(const GlobalArgs& args,
                                                        std::optional<FilaroAuthMode> command_line,
                                                        const Environment& env);
Result<FilaroClient> build_filaro_client(const GlobalArgs& args, std::optional<FilaroAuthMode> command_line,
                                         const Environment& env);
Result<FilaroClient> build_client_from_profile(const std::shared_ptr<RequestTracker>& tracker,
                                               FilaroClientConfig config);
Result<FilaroPlanContext> resolve_plan_context(const GlobalArgs& args, std::optional<FilaroAuthMode> command_line,
                                               const Environment& env);

}  // namespace mirel::filaro
