// Drive auth mode, auth context report and the OAuth setting readers.
#include "filaro/handler/shared/auth_mode.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/config/resolve.hpp"
#include "core/config/secrets.hpp"
#include "core/support/ascii.hpp"
#include "core/support/utf8.hpp"
#include "filaro/handler/shared/profile.hpp"
#include "norrix_auth/provider_io.hpp"

namespace mirel::filaro {

namespace {

bool non_empty(const std::optional<std::string>& v) { return v && !utf8::trim(*v).empty(); }

}  // namespace

std::string_view auth_mode_source_name(AuthModeSource s) {
    switch (s) {
        case AuthModeSource::CommandLine: return "command_line";
        case AuthModeSource::Environment: return "environment";
        case AuthModeSource::ProfileConfig: return "config";
        case AuthModeSource::CompatibilityDefault: return "compatibility_default";
    }
    return "compatibility_default";
}

Result<FilaroAuthMode> parse_filaro_auth_mode_arg(std::string_view value, std::string_view source) {
    std::string v = ascii::lower(utf8::trim(value));
    if (auto m = cli::enum_from_name<FilaroAuthMode>(cli::filaro_auth_mode_values(), v)) return *m;
    return fail(CliError::validation(
        fmt::format("invalid Filaro auth mode '{}' from {}; expected aksk, oauth, or unified", value, source)));
}

Result<FilaroAuthModeChoice> auth_mode_from_env_or_profile(const std::string& profile,
                                                           std::optional<FilaroAuthMode> command_line,
                                                           const ConfigFile* config, const Environment& env) {
    if (command_line) return FilaroAuthModeChoice{*command_line, AuthModeSource::CommandLine};
    if (config) {
        auto it = config->profiles.find(profile);
        if (it != config->profiles.end() && it->second.filaro && it->second.filaro->auth_mode) {
            auto m = parse_filaro_auth_mode_arg(*it->second.filaro->auth_mode, "profile config");
            if (!m) return fail(m.error());
            return FilaroAuthModeChoice{*m, AuthModeSource::ProfileConfig};
        }
    }
    if (auto v = env.get("FILARO_AUTH_MODE")) {
        auto m = parse_filaro_auth_mode_arg(*v, "FILARO_AUTH_MODE");
        if (!m) return fail(m.error());
        return FilaroAuthModeChoice{*m, AuthModeSource::Environment};
    }
    return FilaroAuthModeChoice{};
}

Result<FilaroAuthModeChoice> resolve_profile_auth_mode(const GlobalArgs& args,
                                                       std::optional<FilaroAuthMode> command_line,
                                                       const Environment& env) {
    if (auto r = check_drive_profile_name(args); !r) return fail(r.error());
    if (command_line) return FilaroAuthModeChoice{*command_line, AuthModeSource::CommandLine};
    auto path = require_config_file(args, env);
    if (!path) return fail(path.error());
    auto config = ConfigFile::load(*path);
    if (!config) return fail(config.error());
    return auth_mode_from_env_or_profile(args.profile, std::nullopt, &*config, env);
}

// ---- OAuth tokens ----

OAuthTokenPair read_env_oauth_tokens(const Environment& env) {
    return {env.get("FILARO_ACCESS_TOKEN"), env.get("FILARO_REFRESH_TOKEN")};
}

OAuthTokenPair stored_or_env_oauth_tokens(StoredOAuthCredentials stored, const Environment& env) {
    if (!stored.access_token && !stored.refresh_token) return read_env_oauth_tokens(env);
    return {std::move(stored.access_token), std::move(stored.refresh_token)};
}

// ---- report ----

std::string_view credential_source_label(bool stored, bool in_config, const char* env_var, const Environment& env) {
    if (stored) return "credentials_file";
    if (in_config) return "config_file";
    if (env.get(env_var)) return "environment";
    return "none";
}

nlohmann::ordered_json auth_context_value(const AuthContextReport& r) {
    nlohmann::ordered_json v = nlohmann::ordered_json::object();
    auto opt = [&](const char* key, const auto& field) {
        if (field) v[key] = *field;
    };
    opt("has_access_key", r.has_access_key);
    opt("has_secret_key", r.has_secret_key);
    opt("has_security_token", r.has_security_token);
    opt("has_access_token", r.has_access_token);
    opt("has_refresh_token", r.has_refresh_token);
    opt("access_token_expiry", r.access_token_expiry);
    opt("expires_at", r.expires_at);
    opt("scope", r.scope);
    opt("instance_id", r.instance_id);
    v["ready"] = r.ready;
    v["oauth_service_integration"] = r.oauth_service_integration;
    v["credential_source"] = r.credential_source;
    v["access_key_source"] = r.access_key_source.value_or("none");
    v["secret_key_source"] = r.secret_key_source.value_or("none");
    v["security_token_source"] = r.security_token_source.value_or("none");
    return v;
}

Result<AuthContextReport> oauth_auth_context(const GlobalArgs& args, const Environment& env,
                                             std::chrono::system_clock::time_point now) {
    if (auto r = check_oauth_profile_name(args); !r) return fail(r.error());
    auto cred_path = require_credentials_file(args, env);
    if (!cred_path) return fail(cred_path.error());
    auto creds = CredentialsFile::load(*cred_path);
    if (!creds) return fail(creds.error());
    auto stored = creds->filaro_oauth(args.profile, *cred_path);
    if (!stored) return fail(stored.error());

    const bool record_has_token = stored->access_token || stored->refresh_token;
    const OAuthTokenPair pair = stored_or_env_oauth_tokens(*stored, env);
    const OAuthTokenPair from_env = read_env_oauth_tokens(env);

    AuthContextReport r;
    r.oauth_service_integration = "enabled";
    r.credential_source = record_has_token                                            ? "credentials_file"
                          : non_empty(from_env.access_token) || non_empty(from_env.refresh_token) ? "environment"
                                                                                      : "none";
    r.has_refresh_token = non_empty(pair.refresh_token);
    if (!record_has_token) {
        const bool env_token = non_empty(from_env.access_token);
        r.access_token_expiry = env_token ? "unknown" : "missing";
        r.ready = env_token;
        r.has_access_token = env_token;
    } else {
        const bool refreshable =
            non_empty(pair.refresh_token) && non_empty(stored->instance_id) && non_empty(stored->auth_endpoint);
        if (!non_empty(stored->access_token)) {
            r.access_token_expiry = "missing";
            r.ready = refreshable;
            r.has_access_token = false;
        } else if (!stored->expires_at) {
            r.access_token_expiry = "unknown";
            r.ready = true;
            r.has_access_token = true;
        } else {
            r.has_access_token = true;
            // Nothing may stand around the date-time: the reader trims, so
            // compare with the trimmed text first.
            const std::string& text = *stored->expires_at;
            std::optional<norrix::Instant> parsed;
            if (utf8::trim(text) == text)
                if (auto p = norrix::parse_expiration(text)) parsed = *p;
            if (!parsed) {
                r.access_token_expiry = "invalid";
                r.ready = false;
            } else {
                const auto now_s = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
                const auto now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count() %
                                    1'000'000'000;
                const norrix::Instant n{now_s, static_cast<std::uint32_t>(now_ns < 0 ? 0 : now_ns)};
                const norrix::Instant margin{now_s + 60, n.nanos};
                r.access_token_expiry = *parsed > n ? "valid" : "expired";
                r.ready = *parsed > margin || refreshable;
            }
        }
    }
    r.expires_at = stored->expires_at;
    if (!stored->scope.empty()) r.scope = stored->scope;
    r.instance_id = stored->instance_id;
    return r;
}

Result<AuthContextReport> resolve_auth_context(const GlobalArgs& args, FilaroAuthMode mode, const Environment& env,
                                               std::chrono::system_clock::time_point now) {
    if (mode == FilaroAuthMode::Oauth) return oauth_auth_context(args, env, now);
    if (auto r = check_drive_profile_name(args); !r) return fail(r.error());
    if (mode == FilaroAuthMode::Unified) {
        AuthContextReport r;
        r.credential_source = "unified_sdk";
        r.ready = true;
        return r;
    }
    auto sources = load_aksk_sources(args, env);
    if (!sources) return fail(sources.error());
    const Profile effective = aksk_profile(*sources, args, env);
    const auto& stored = sources->stored;

    // Which keys the `filaro` section of the configuration file sets.
    bool cfg_ak = false, cfg_sk = false, cfg_st = false;
    if (const auto& resolved = sources->resolved) {
        auto in_section = [](const ResolvedText& v) { return v.value && v.source == ValueSource::BinaryOverride; };
        cfg_ak = in_section(resolved->access_key_id);
        cfg_sk = in_section(resolved->secret_access_key);
        cfg_st = in_section(resolved->security_token);
    }
    AuthContextReport r;
    r.access_key_source = std::string(
        credential_source_label(stored.access_key_id.has_value(), cfg_ak, "FILARO_ACCESS_KEY", env));
    r.secret_key_source = std::string(
        credential_source_label(stored.secret_access_key.has_value(), cfg_sk, "FILARO_SECRET_KEY", env));
    r.security_token_source = std::string(
        credential_source_label(stored.security_token.has_value(), cfg_st, "FILARO_SECURITY_TOKEN", env));
    std::optional<std::string> common;
    bool mixed = false;
    for (const auto* label : {&*r.access_key_source, &*r.secret_key_source, &*r.security_token_source}) {
        if (*label == "none") continue;
        if (common && *common != *label) mixed = true;
        common = *label;
    }
    r.credential_source = !common ? "none" : mixed ? "mixed" : *common;
    r.has_access_key = effective.access_key_id.has_value();
    r.has_secret_key = effective.secret_access_key.has_value();
    r.has_security_token = effective.security_token.has_value();
    r.ready = *r.has_access_key && *r.has_secret_key;
    r.oauth_service_integration = "not_applicable";
    return r;
}

}  // namespace mirel::filaro
