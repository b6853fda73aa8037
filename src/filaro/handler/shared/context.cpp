#include "filaro/handler/shared/context.hpp"

#include <mutex>

#include <fmt/format.h>

#include "core/config/secrets.hpp"
#include "core/support/utf8.hpp"
#include "filaro/domain/errors.hpp"
#include "filaro/domain/token_manager.hpp"
#include "filaro/handler/shared/auth_mode.hpp"
#include "filaro/handler/shared/profile.hpp"
#include "norrix_auth/provider.hpp"

namespace mirel::filaro {

namespace fs = std::filesystem;

// ---- the unified login ----

Result<UnifiedKeys> CliProvider::retrieve() {
    auto c = credentials();
    if (!c) return fail(c.error());
    return UnifiedKeys{std::move(c->access_key_id), std::move(c->secret_access_key), std::move(c->session_token),
                            {}};
}

namespace {

class NorrixCliProvider final : public CliProvider {
public:
    explicit NorrixCliProvider(const std::string& profile) : provider_(std::nullopt, profile) {}
    Result<UnifiedLoginCredentials> credentials() override {
        auto c = provider_.retrieve_for_client();
        if (!c) return fail(c.error());
        return UnifiedLoginCredentials{c->access_key_id, c->secret_access_key, c->session_token,
                                       std::string(c->provider_name)};
    }

private:
    norrix::CliProvider provider_;
};

std::mutex& factory_mutex() {
    static std::mutex m;
    return m;
}
UnifiedProviderFactory& factory_slot() {
    static UnifiedProviderFactory f;
    return f;
}

struct LoadedConfig {
    fs::path path;
    ConfigFile file;
};
Result<LoadedConfig> load_config(const GlobalArgs& args, const Environment& env) {
    auto path = require_config_file(args, env);
    if (!path) return fail(path.error());
    auto config = ConfigFile::load(*path);
    if (!config) return fail(config.error());
    return LoadedConfig{std::move(*path), std::move(*config)};
}

// The unified login's profile: no stored keys are read.
Result<Profile> unified_profile(const GlobalArgs& args, const Environment& env) {
    auto cfg = load_config(args, env);
    if (!cfg) return fail(cfg.error());
    return profile_without_file_credentials(args, env, cfg->path, cfg->file);
}

std::optional<std::string> first_of(std::initializer_list<const std::optional<std::string>*> candidates) {
    for (const auto* c : candidates)
        if (*c) return **c;
    return std::nullopt;
}

Result<FilaroClient> unified_client(const GlobalArgs& args, const Profile& profile) {
    FilaroClientConfig cfg;
    cfg.auth = UnifiedAuth{unified_provider_for(args.profile)};
    cfg.endpoint = profile.endpoint;
    cfg.region = profile.region;
    cfg.transport = transport_settings_of(profile);
    return build_client_from_profile(args.request_trace, std::move(cfg));
}

Result<FilaroClient> oauth_client(const GlobalArgs& args, const Environment& env, const LoadedConfig& loaded) {
    if (auto r = check_oauth_profile_name(args); !r) return fail(r.error());
    auto cred_path = require_credentials_file(args, env);
    if (!cred_path) return fail(cred_path.error());
    auto creds = CredentialsFile::load(*cred_path);
    if (!creds) return fail(creds.error());
    const ConfigFile* config = &loaded.file;
    const auto* cfg_path = &loaded.path;
    auto stored = creds->filaro_oauth(args.profile, *cred_path);
    if (!stored) return fail(stored.error());

    const Profile* file_profile = nullptr;
    if (auto it = config->profiles.find(args.profile); it != config->profiles.end()) file_profile = &it->second;
    const bool has_tokens = stored->access_token || stored->refresh_token;
    if (!file_profile && !has_tokens && !(args.profile == "default" && config->profiles.empty()))
        return fail(CliError::config_missing(
            fmt::format("Profile '{}' not found in {}", args.profile, cfg_path->string())));
    const FilaroOverride* section = file_profile && file_profile->filaro ? &*file_profile->filaro : nullptr;
    const std::optional<std::string> none;
    const auto env_endpoint = env.get("FILARO_ENDPOINT");
    const auto env_region = env.get("FILARO_REGION");
    FilaroClientConfig cfg;
    cfg.endpoint = first_of({&args.endpoint, section ? &section->endpoint : &none, &env_endpoint});
    cfg.region = first_of({&args.region, section ? &section->region : &none, &env_region});
    cfg.transport = resolve_transport_settings(file_profile, section, env);

    auto report = oauth_auth_context(args, env, std::chrono::system_clock::now());
    if (!report) return fail(report.error());
    // Nothing usable is configured yet (no token, or one that cannot be
    // refreshed): a missing configuration, not a rejected credential.
    if (!report->ready)
        return fail(CliError::config_missing(
            "[login_required] usable OAuth credentials are required; run qo-filaro auth login"));

    auto manager = TokenManager::create(cfg.transport, *cred_path, args.profile, env);
    if (!manager) return fail(manager.error());
    cfg.auth = OAuthAuth{*manager};
    auto client = build_client_from_profile(args.request_trace, std::move(cfg));
    if (!client) return client;
    if (auto r = (*manager)->check_stored_endpoint_origins(client->endpoint()); !r) return fail(r.error());
    return client;
}

Result<FilaroClient> aksk_client(const GlobalArgs& args, const Environment& env, const Profile& profile) {
    (void)args;
    (void)env;
    if (!profile.access_key_id) return fail(missing_access_key_error());
    if (!profile.secret_access_key) return fail(missing_secret_key_error());
    FilaroClientConfig cfg;
    cfg.auth = AccessKeyAuth{AccessKeyCredentials{*profile.access_key_id, *profile.secret_access_key,
                                                  profile.security_token}};
    cfg.endpoint = profile.endpoint;
    cfg.region = profile.region;
    cfg.transport = transport_settings_of(profile);
    return build_client_from_profile(args.request_trace, std::move(cfg));
}

}  // namespace

void set_unified_provider_factory(UnifiedProviderFactory factory) {
    std::lock_guard<std::mutex> g(factory_mutex());
    factory_slot() = std::move(factory);
}

std::shared_ptr<CliProvider> unified_provider_for(const std::string& profile) {
    {
        std::lock_guard<std::mutex> g(factory_mutex());
        if (factory_slot()) return factory_slot()(profile);
    }
    return std::make_shared<NorrixCliProvider>(profile);
}

CliError missing_access_key_error() { return CliError::config_missing("FILARO_ACCESS_KEY is required"); }
CliError missing_secret_key_error() { return CliError::config_missing("FILARO_SECRET_KEY is required"); }

Result<FilaroClient> build_client_from_profile(const std::shared_ptr<RequestTracker>& tracker,
                                               FilaroClientConfig config) {
    auto client = FilaroClient::create(std::move(config), tracker);
    if (!client) return fail(client_build_error_to_cli_error(client.error()));
    return std::move(*client);
}

Result<FilaroClient> build_filaro_client(const GlobalArgs& args, std::optional<FilaroAuthMode> command_line,
                                         const Environment& env) {
    auto ctx = resolve_client_for_command(args, command_line, env);
    if (!ctx) return fail(ctx.error());
    return std::move(ctx->client);
}

// The configuration file is read once here and every step of the mode's
// resolution works from that one copy.
Result<FilaroCommandContext> resolve_client_for_command(const GlobalArgs& args,
                                                        std::optional<FilaroAuthMode> command_line,
                                                        const Environment& env) {
    if (auto r = check_drive_profile_name(args); !r) return fail(r.error());
    auto cfg = load_config(args, env);
    if (!cfg) return fail(cfg.error());
    auto mode = auth_mode_from_env_or_profile(args.profile, command_line, &cfg->file, env);
    if (!mode) return fail(mode.error());
    Result<Profile> profile = fail(CliError::unknown("unreachable"));
    Result<FilaroClient> client = fail(CliError::unknown("unreachable"));
    switch (mode->mode) {
    case FilaroAuthMode::Unified:
        profile = profile_without_file_credentials(args, env, cfg->path, cfg->file);
        if (!profile) return fail(profile.error());
        client = unified_client(args, *profile);
        break;
    case FilaroAuthMode::Oauth:
        profile = resolve_oauth_profile(args, env, cfg->path, cfg->file);
        if (!profile) return fail(profile.error());
        client = oauth_client(args, env, *cfg);
        break;
    case FilaroAuthMode::Aksk: {
        auto sources = load_aksk_sources(args, env, cfg->path, cfg->file);
        if (!sources) return fail(sources.error());
        profile = aksk_profile(*sources, args, env);
        client = aksk_client(args, env, *profile);
        break;
    }
    }
    if (!client) return fail(client.error());
    return FilaroCommandContext{std::move(*profile), std::move(*client), mode->mode, mode->source, {}};
}

Result<FilaroPlanContext> resolve_plan_context(const GlobalArgs& args, std::optional<FilaroAuthMode> command_line,
                                               const Environment& env) {
    auto mode = resolve_profile_auth_mode(args, command_line, env);
    if (!mode) return fail(mode.error());
    FilaroPlanContext plan;
    plan.mode = mode->mode;
    plan.mode_source = mode->source;
    if (mode->mode != FilaroAuthMode::Unified) return plan;
    auto profile = unified_profile(args, env);
    if (!profile) return fail(profile.error());
    plan.profile = *profile;
    if (auto client = unified_client(args, *profile)) plan.client = std::move(*client);
    return plan;
}

}  // namespace mirel::filaro
