#pragma once
// The handler runtime: every object-storage handler first turns the global
// options, config.toml, credentials.toml and the environment into one
// ZubRuntime (the effective Profile plus how to authenticate).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/agent/global_args.hpp"
#include "core/config/environment.hpp"
#include "core/config/profile.hpp"
#include "core/config/resolve.hpp"
#include "core/support/error.hpp"

namespace mirel {

enum class AuthMode { Aksk, Unified };
enum class AuthModeSource { CommandLine, ProfileConfig, Environment, CompatibilityDefault };

std::string_view auth_mode_name(AuthMode m);  // "aksk", "unified"

// What the unified-login credential provider is built from: the maker CLI's
// default configuration file (no override) and the run's profile name. The
// client layer turns it into the provider and shares it between clients.
struct UnifiedProviderSpec {
    std::optional<std::filesystem::path> config_file;  // always empty here
    std::string profile_name;
};

struct ZubRuntime {
    Profile profile;  // all layers merged; sections unset
    std::shared_ptr<const UnifiedProviderSpec> unified_provider;  // set exactly in mode unified
    AuthMode auth_mode = AuthMode::Aksk;
    AuthModeSource auth_mode_source = AuthModeSource::CompatibilityDefault;
};

// The client factories refuse any runtime other than (unified, provider) or
// (aksk, no provider) with this Unknown error.
Result<void> check_runtime_auth(const ZubRuntime& runtime);

Result<AuthMode> parse_zub_auth_mode(std::string_view value, std::string_view label);
struct AuthModeChoice {
    AuthMode mode;
    AuthModeSource source;
};
Result<AuthModeChoice> resolve_qo_zub_auth_mode(const GlobalArgs& args, const ConfigFile& config,
                                                const Environment& env);

// The environment is read from `env`; the one-argument forms take a snapshot
// of the process environment.
Result<ZubRuntime> build_runtime(const GlobalArgs& args, const Environment& env);
Result<ZubRuntime> build_runtime(const GlobalArgs& args);

// The effective Profile of a run, for code that needs settings but no client.
Result<Profile> build_profile(const GlobalArgs& args, const Environment& env);
Result<Profile> build_profile(const GlobalArgs& args);

}  // namespace mirel
