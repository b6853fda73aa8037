// Drive profile resolution by auth mode.
#include "filaro/handler/shared/profile.hpp"

#include "core/config/fields.hpp"
#include "core/config/keys.hpp"
#include "core/config/resolve.hpp"
#include "core/config/secrets.hpp"

namespace mirel::filaro {

namespace {

bool from_shared(const ResolvedText& v) { return v.source == ValueSource::Shared; }

// The resolved file profile as an effective Profile. Region, endpoint and
// control endpoint count only from the `filaro` section, and so do the access
// keys in access-key mode. Built-in defaults that the resolver filled in are
// left out: they belong below the environment, to the consumer.
Profile file_profile(const ResolvedProfile& r, bool keys_from_section_only) {
    Profile p = r.to_profile();
    if (from_shared(r.region)) p.region.reset();
    if (from_shared(r.endpoint)) p.endpoint.reset();
    if (from_shared(r.control_endpoint) || r.control_endpoint.source == ValueSource::Derived) p.control_endpoint.reset();
    if (keys_from_section_only) {
        if (from_shared(r.access_key_id)) p.access_key_id.reset();
        if (from_shared(r.secret_access_key)) p.secret_access_key.reset();
        if (from_shared(r.security_token)) p.security_token.reset();
    }
    for (const auto& d : fields::kDefaults)
        fields::with_resolved(d.key, [&](const auto& f) {
            if ((r.*f.resolved).source == ValueSource::Derived) (p.*f.profile).reset();
        });
    p.account_id.reset();  // only the command line and FILARO_ACCOUNT_ID set it
    return p;
}

bool default_without_profiles(const GlobalArgs& args, const ConfigFile& config) {
    return args.profile == "default" && config.profiles.empty();
}

bool has_stored_keys(const StoredAkskCredentials& s) {
    return s.access_key_id || s.secret_access_key || s.security_token;
}

Profile layered(const Profile& environment, const Profile& file, const GlobalArgs& args) {
    return Profile::merge(Profile::merge(environment, file), command_line_profile_overlay(args));
}

}  // namespace

std::optional<std::uint32_t> parse_u32_trimmed(std::string_view text) {
    auto n = parse_unsigned_value(text, "");
    if (!n) return std::nullopt;
    return *n;
}

Profile environment_profile_overlay(const Environment& env, bool include_credentials) {
    Profile p = profile_from_env(env, "FILARO", include_credentials);
    // The drive reads only its own table of variables.
    p.control_endpoint.reset();
    p.checkpoint_dir.reset();
    p.batch_report_dir.reset();
    p.batch_report_format.reset();
    p.progress_enabled.reset();
    return p;
}

Profile command_line_profile_overlay(const GlobalArgs& args) {
    Profile p;
    p.region = args.region;
    p.endpoint = args.endpoint;
    p.account_id = args.account_id;
    return p;
}

Result<void> check_drive_profile_name(const GlobalArgs& args) {
    if (args.profile.empty()) return fail(CliError::validation("Invalid profile name: profile must not be empty"));
    return {};
}

Result<void> check_oauth_profile_name(const GlobalArgs& args) {
    if (auto r = check_drive_profile_name(args); !r) return r;
    if (args.profile == "schema_version")
        return fail(CliError::validation("'schema_version' is reserved and cannot be used as a credentials profile"));
    return {};
}

Result<AkskSources> load_aksk_sources(const GlobalArgs& args, const Environment& env) {
    if (auto r = check_drive_profile_name(args); !r) return fail(r.error());
    auto cfg_path = require_config_file(args, env);
    if (!cfg_path) return fail(cfg_path.error());
    auto config = ConfigFile::load(*cfg_path);
    if (!config) return fail(config.error());
    return load_aksk_sources(args, env, *cfg_path, *config);
}

Result<AkskSources> load_aksk_sources(const GlobalArgs& args, const Environment& env,
                                      const std::filesystem::path& config_path, const ConfigFile& config) {
    if (auto r = check_drive_profile_name(args); !r) return fail(r.error());
    auto cred_path = require_credentials_file(args, env);
    if (!cred_path) return fail(cred_path.error());
    auto creds = CredentialsFile::load(*cred_path);
    if (!creds) return fail(creds.error());
    auto stored = creds->resolve_aksk(args.profile, CredentialSection::Filaro, *cred_path);
    if (!stored) return fail(stored.error());

    AkskSources s{std::move(*stored), std::nullopt};
    if (!default_without_profiles(args, config)) {
        auto resolved = resolve_profile(config, args.profile, ConfigBinary::Filaro, config_dir_of(config_path));
        if (resolved) {
            s.resolved = std::move(*resolved);
        } else if (resolved.error().variant() != CliError::Variant::ConfigMissing || !has_stored_keys(s.stored)) {
            return fail(resolved.error());
        }
        // A profile known only from the credentials file: empty file settings.
    }
    return s;
}

Profile aksk_profile(const AkskSources& sources, const GlobalArgs& args, const Environment& env) {
    Profile file;
    if (sources.resolved) file = file_profile(*sources.resolved, true);
    apply_stored_credentials(sources.stored, file);
    return layered(environment_profile_overlay(env, true), file, args);
}

Result<Profile> resolve_aksk_profile(const GlobalArgs& args, const Environment& env) {
    auto sources = load_aksk_sources(args, env);
    if (!sources) return fail(sources.error());
    return aksk_profile(*sources, args, env);
}

Result<Profile> profile_without_file_credentials(const GlobalArgs& args, const Environment& env,
                                                 const std::filesystem::path& config_path, const ConfigFile& config) {
    if (auto r = check_drive_profile_name(args); !r) return fail(r.error());
    Profile file;
    if (!default_without_profiles(args, config)) {
        auto resolved = resolve_profile_without_file_credentials(config, args.profile, ConfigBinary::Filaro,
                                                                 config_dir_of(config_path));
        if (!resolved) return fail(resolved.error());
        file = file_profile(*resolved, true);
    }
    return layered(environment_profile_overlay(env, false), file, args);
}

Result<Profile> resolve_oauth_profile(const GlobalArgs& args, const Environment& env,
                                      const std::filesystem::path& config_path, const ConfigFile& config) {
    if (auto r = check_oauth_profile_name(args); !r) return fail(r.error());
    if (config.profiles.contains(args.profile) || default_without_profiles(args, config))
        return profile_without_file_credentials(args, env, config_path, config);
    auto cred_path = require_credentials_file(args, env);
    if (!cred_path) return fail(cred_path.error());
    auto creds = CredentialsFile::load(*cred_path);
    if (!creds) return fail(creds.error());
    auto oauth = creds->filaro_oauth(args.profile, *cred_path);
    if (!oauth) return fail(oauth.error());
    // A profile that exists only through its stored tokens has no file settings.
    if (oauth->access_token || oauth->refresh_token)
        return Profile::merge(environment_profile_overlay(env, false), command_line_profile_overlay(args));
    return profile_without_file_credentials(args, env, config_path, config);
}

Result<Profile> resolve_profile_for_mode(const GlobalArgs& args, const Environment& env, FilaroAuthMode mode) {
    if (mode == FilaroAuthMode::Aksk) return resolve_aksk_profile(args, env);
    if (auto r = check_drive_profile_name(args); !r) return fail(r.error());
    auto cfg_path = require_config_file(args, env);
    if (!cfg_path) return fail(cfg_path.error());
    auto config = ConfigFile::load(*cfg_path);
    if (!config) return fail(config.error());
    if (mode == FilaroAuthMode::Oauth) return resolve_oauth_profile(args, env, *cfg_path, *config);
    return profile_without_file_credentials(args, env, *cfg_path, *config);
}

TransportSettings resolve_transport_settings(const Profile* stored, const FilaroOverride* section,
                                             const Environment& env) {
    const Profile e = environment_profile_overlay(env, false);
    TransportSettings t;
    auto pick = [&](auto& dst, const auto& sec_value, const auto& shared_value, const auto& env_value) {
        if (stored && section && sec_value) dst = *sec_value;
        else if (stored && shared_value) dst = *shared_value;
        else if (env_value) dst = *env_value;
    };
    using OU32 = std::optional<std::uint32_t>;
    using OU64 = std::optional<std::uint64_t>;
    pick(t.max_retry_count, section ? section->max_retry_count : OU32{}, stored ? stored->max_retry_count : OU32{},
         e.max_retry_count);
    pick(t.request_timeout, section ? section->requesttimeout : OU64{}, stored ? stored->requesttimeout : OU64{},
         e.requesttimeout);
    pick(t.connect_timeout, section ? section->connecttimeout : OU64{}, stored ? stored->connecttimeout : OU64{},
         e.connecttimeout);
    pick(t.max_connections, section ? section->maxconnections : OU64{}, stored ? stored->maxconnections : OU64{},
         e.maxconnections);
    return t;
}

TransportSettings transport_settings_of(const Profile& p) {
    return {p.requesttimeout, p.connecttimeout, p.maxconnections, p.max_retry_count};
}

}  // namespace mirel::filaro
