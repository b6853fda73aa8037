/*
 * Builds the effective settings and the authentication choice of a run. build_runtime loads the
 * config file, settles the mode, reads the environment with the reader that fits it, and in mode
 * aksk also loads the stored credentials; then it layers environment, profile and command line
 * into one Profile. The mode must be known first, because it decides whether credentials.toml is
 * read and how the profile is resolved. build_profile is the same run with just the Profile kept.
 */
#include "core/config/runtime.hpp"

#include "core/config/secrets.hpp"
#include "core/config/io_errors.hpp"
#include "core/support/ascii.hpp"
#include "core/support/utf8.hpp"

namespace mirel {

std::string_view auth_mode_name(AuthMode m) { return m == AuthMode::Unified ? "unified" : "aksk"; }

// Accepts just two pairings: unified with a provider, or aksk without one. A mismatch is an
// Unknown error and not a validation error, since build_runtime derives the provider from the
// mode.
Result<void> check_runtime_auth(const ZubRuntime& rt) {
    const bool ok = (rt.auth_mode == AuthMode::Unified && rt.unified_provider) ||
                    (rt.auth_mode == AuthMode::Aksk && !rt.unified_provider);
    if (!ok) return fail(CliError::unknown("ZUB runtime authentication invariant violated"));
    return {};
}

// Trims and lower-cases before comparing, so " Unified " matches; the error quotes the value as
// given, with label naming its source.
Result<AuthMode> parse_zub_auth_mode(std::string_view value, std::string_view label) {
    std::string v = ascii::lower(utf8::trim(value));
    if (v == "aksk") return AuthMode::Aksk;
    if (v == "unified") return AuthMode::Unified;
    return fail(CliError::validation(
        fmt::format("invalid qo-zub auth mode '{}' from {}; expected aksk or unified", value, label)));
}

static CliError empty_profile_error() {
    return CliError::validation("Invalid profile name: profile must not be empty");
}

Result<AuthModeChoice> resolve_qo_zub_auth_mode(const GlobalArgs& args, const ConfigFile& config,
                                                const Environment& env) {
    if (args.profile.empty()) return fail(empty_profile_error());
    // A source that is present decides alone: a bad value fails here and does not fall through to
    // the next source.
    auto pick = [](std::string_view v, std::string_view label, AuthModeSource src) -> Result<AuthModeChoice> {
        auto m = parse_zub_auth_mode(v, label);
        if (!m) return fail(m.error());
        return AuthModeChoice{*m, src};
    };
    if (args.qo_zub_auth_mode) return pick(*args.qo_zub_auth_mode, "command line", AuthModeSource::CommandLine);
    // A profile absent from the config is no error at this point; the search moves on to the
    // environment.
    if (auto it = config.profiles.find(args.profile);
        it != config.profiles.end() && it->second.qo_zub && it->second.qo_zub->auth_mode)
        return pick(*it->second.qo_zub->auth_mode, "profile config", AuthModeSource::ProfileConfig);
    if (auto v = env.get("ZUB_AUTH_MODE")) return pick(*v, "ZUB_AUTH_MODE", AuthModeSource::Environment);
    return AuthModeChoice{AuthMode::Aksk, AuthModeSource::CompatibilityDefault};
}

namespace {

// Whether the environment alone may stand in for a missing profile.
bool env_counts(const Profile& e, AuthMode mode) {
    const bool common = e.region || e.endpoint || e.ksn || e.control_endpoint || e.account_id || e.checkpoint_dir ||
                        e.batch_report_dir || e.batch_report_format || e.progress_enabled || e.max_retry_count ||
                        e.requesttimeout || e.connecttimeout || e.maxconnections;
    if (mode == AuthMode::Aksk) return common || e.access_key_id || e.secret_access_key || e.security_token;
    // Keys do not count in mode unified, but the transfer settings do.
    return common || e.checkpoint_threshold || e.batch_concurrency || e.list_concurrency || e.multipart_concurrency ||
           e.progress_granularity || e.overwrite_strategy;
}

}  // namespace

Result<ZubRuntime> build_runtime(const GlobalArgs& args, const Environment& env) {
    if (args.profile.empty()) return fail(empty_profile_error());
    auto cfg_path = require_config_file(args, env);
    if (!cfg_path) return fail(cfg_path.error());
    const auto config_dir = config_dir_of(*cfg_path);
    auto config = ConfigFile::load(*cfg_path);
    if (!config) return fail(config.error());
    const ConfigBinary binary = args.edition.config_binary;

    ZubRuntime rt;
    Profile env_layer;
    if (binary == ConfigBinary::QoZub) {
        auto choice = resolve_qo_zub_auth_mode(args, *config, env);
        if (!choice) return fail(choice.error());
        rt.auth_mode = choice->mode;
        rt.auth_mode_source = choice->source;
        env_layer = rt.auth_mode == AuthMode::Unified ? profile_from_public_env(env)
                                                      : profile_from_public_env_with_credentials(env);
    } else if (binary == ConfigBinary::Zub) {
        env_layer = profile_from_internal_env(env);
    } else {
        env_layer = profile_from_public_env_with_credentials(env);
    }

    StoredAkskCredentials stored;
    if (rt.auth_mode == AuthMode::Aksk) {
        // Mode unified skips this block, so a missing or broken credentials file cannot stop such
        // a run.
        auto cred_path = require_credentials_file(args, env);
        if (!cred_path) return fail(cred_path.error());
        auto creds = CredentialsFile::load(*cred_path);
        if (!creds) return fail(creds.error());
        auto found = creds->resolve_aksk(args.profile,
                                         binary == ConfigBinary::Zub ? CredentialSection::Zub : CredentialSection::QoZub,
                                         *cred_path);
        if (!found) return fail(found.error());
        stored = std::move(*found);
    }

    Profile file_layer;
    // With no profiles at all, the name default means no file settings: file_layer stays empty and
    // resolution is skipped. Another name still goes to the resolver, even against an empty
    // config.
    if (!(args.profile == "default" && config->profiles.empty())) {
        auto resolved = rt.auth_mode == AuthMode::Aksk
                            ? resolve_profile(*config, args.profile, binary, config_dir)
                            : resolve_profile_without_file_credentials(*config, args.profile, binary, config_dir);
        if (resolved) {
            file_layer = resolved->to_profile();
            // The section's account id is a setting users make with
            // `config set`; let it reach the run below the command line.
            if (resolved->account_id) file_layer.account_id = resolved->account_id->value;
        } else {
            // Other sources may cover for a profile the config lacks. For example, an aksk run
            // with profile ci, no ci section and a region in the environment goes on with an empty
            // file_layer.
            const bool stand_in =
                env_counts(env_layer, rt.auth_mode) ||
                (rt.auth_mode == AuthMode::Aksk &&
                 (stored.access_key_id || stored.secret_access_key || stored.security_token));
            // Just the ConfigMissing error can be waived; a profile that fails to resolve for
            // another reason still ends the run.
            if (resolved.error().variant() != CliError::Variant::ConfigMissing || !stand_in)
                return fail(resolved.error());
        }
    }
    // Runs after the branch above so that stored keys enter the file layer even when no profile
    // was found.
    if (rt.auth_mode == AuthMode::Aksk) apply_stored_credentials(stored, file_layer);

    Profile cli;
    cli.region = args.region;
    cli.endpoint = args.endpoint;
    cli.ksn = args.ksn;
    cli.idc = args.idc;
    cli.cluster = args.cluster;
    cli.addr_family = args.addr_family;
    cli.control_endpoint = args.control_endpoint;
    cli.account_id = args.account_id;

    if (binary == ConfigBinary::Zub) {
        rt.profile = merge_profile_layers(std::move(env_layer), std::move(file_layer), std::move(cli));
        // Checked on the merged profile, because the ksn may come from any layer; one made of
        // blanks counts as absent.
        if ((args.idc || args.cluster || args.addr_family) &&
            (!rt.profile.ksn || utf8::trim(*rt.profile.ksn).empty()))
            return fail(CliError::validation(
                "--idc, --cluster, and --addr-family require --ksn or a configured QUILL_ZUB_KSN/[profile.zub].ksn"));
    } else {
        rt.profile = Profile::merge(Profile::merge(env_layer, file_layer), cli);
    }

    // The provider exists in this mode alone, which is the pairing check_runtime_auth demands. The
    // empty first field leaves the configuration file without an override.
    if (rt.auth_mode == AuthMode::Unified)
        rt.unified_provider = std::make_shared<const UnifiedProviderSpec>(UnifiedProviderSpec{std::nullopt, args.profile});
    return rt;
}

Result<ZubRuntime> build_runtime(const GlobalArgs& args) { return build_runtime(args, Environment::from_process()); }

Result<Profile> build_profile(const GlobalArgs& args, const Environment& env) {
    auto rt = build_runtime(args, env);
    if (!rt) return fail(rt.error());
    return std::move(rt->profile);
}

Result<Profile> build_profile(const GlobalArgs& args) { return build_profile(args, Environment::from_process()); }

}  // namespace mirel
