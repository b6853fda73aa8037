// The maker CLI's configuration file, profile selection and the source that
// each profile mode builds.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "core/support/ascii.hpp"
#include "core/support/fd_io.hpp"
#include "core/support/protected_paths.hpp"
#include "core/support/quote.hpp"
#include "norrix_auth/procedures.hpp"
#include "norrix_auth/provider.hpp"

namespace mirel::norrix {

std::expected<std::string, IoFailure> read_whole_file(const std::filesystem::path& p) {
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        auto e = IoError::from_errno(errno);
        return std::unexpected(IoFailure{e.kind, e.message});
    }
    auto out = fdio::read_all(fd);
    ::close(fd);
    if (!out) {
        auto e = IoError::from_errno(out.error());
        return std::unexpected(IoFailure{e.kind, e.message});
    }
    return std::move(*out);
}

std::filesystem::path resolve_cli_config_path(const Context& ctx,
                                              const std::optional<std::filesystem::path>& explicit_path) {
    if (explicit_path && !explicit_path->empty()) return *explicit_path;
    if (auto v = env_non_empty(ctx, "NORRIX_CLI_CONFIG_FILE")) return std::filesystem::path(*v);
    std::optional<std::string> home = ctx.env ? ctx.env("HOME") : std::nullopt;
    if (home && !home->empty()) return std::filesystem::path(*home) / ".norrix" / "config.json";
    return std::filesystem::path(".norrix") / "config.json";
}

std::expected<CliConfig, CredentialError> load_cli_config(const std::filesystem::path& path) {
    auto text = read_whole_file(path);
    if (!text)
        return std::unexpected(
            with_io("CliConfigLoad", fmt::format("failed to load cli config file {}", path.string()), text.error()));
    if (is_ascii_blank(*text)) return CliConfig{};
    auto cfg = json_from_text<CliConfig>(*text);
    if (!cfg)
        return std::unexpected(with_json("CliConfigUnmarshal",
                                         fmt::format("failed to unmarshal cli config file {}", path.string()),
                                         cfg.error()));
    return std::move(*cfg);
}

std::string select_profile_name(const Context& ctx, const std::optional<std::string>& explicit_name,
                                const CliConfig& cfg) {
    if (explicit_name && !explicit_name->empty()) return *explicit_name;
    if (auto v = env_non_empty(ctx, "NORRIX_PROFILE")) return *v;
    if (auto v = env_non_empty(ctx, "NORXSTACK_PROFILE")) return *v;
    if (!cfg.current.empty()) return cfg.current;
    return "default";
}

std::expected<CliProfile, CredentialError> find_profile(const CliConfig& cfg, const std::filesystem::path& path,
                                                        const std::string& name) {
    if (cfg.profiles.empty())
        return std::unexpected(CredentialError(
            "CliConfigNoProfiles", fmt::format("cli config file {} did not contain any profiles", path.string())));
    auto it = cfg.profiles.find(name);
    if (it == cfg.profiles.end())
        return std::unexpected(CredentialError(
            "CliConfigProfileNotFound",
            fmt::format("cli config file {} did not contain profile {}", path.string(), name)));
    return it->second;
}

namespace {
std::filesystem::path sibling_dir(const std::filesystem::path& config_path, const std::filesystem::path& rel) {
    auto parent = config_path.parent_path();
    if (parent.empty()) return rel;
    return parent / rel;
}
}  // namespace

std::filesystem::path sso_cache_file(const std::filesystem::path& config_path, std::string_view start_url,
                                     std::string_view session_name) {
    std::string key = "{\"start_url\":" + json_quote(trim(start_url)) +
                      ",\"session_name\":" + json_quote(trim(session_name)) + "}";
    return sibling_dir(config_path, std::filesystem::path("sso") / "cache") / (sha1_hex(key) + ".json");
}

std::filesystem::path console_login_cache_dir(const Context& ctx, const std::filesystem::path& config_path) {
    if (auto v = env_non_empty(ctx, "NORRIX_LOGIN_CACHE_DIRECTORY")) return std::filesystem::path(*v);
    return sibling_dir(config_path, std::filesystem::path("login") / "cache");
}

std::expected<CredentialSource, CredentialError> build_source(const Context& ctx, const CliConfig& cfg,
                                                              const CliProfile& p, const std::string& name,
                                                              const std::filesystem::path& config_path) {
    const std::string path = config_path.string();
    auto missing = [&](std::string_view code, std::string_view key) {
        return std::unexpected(
            CredentialError(code, fmt::format("cli config profile {} in {} did not contain {}", name, path, key)));
    };
    std::string mode = ascii::lower(trim(p.mode));

    auto static_keys = [&](std::optional<Instant> expiry) -> std::expected<CredentialSource, CredentialError> {
        if (p.access_key.empty()) return missing("CliConfigAccessKey", "access-key");
        if (p.secret_key.empty()) return missing("CliConfigSecretKey", "secret-key");
        return StaticSource{Credentials{p.access_key, p.secret_key, p.session_token, "CliProvider"}, expiry};
    };

    if (mode.empty() || mode == "ak") return static_keys(std::nullopt);
    if (mode == "iamrole" || mode == "ramrolearn") {
        if (p.access_key.empty()) return missing("CliConfigAccessKey", "access-key");
        if (p.secret_key.empty()) return missing("CliConfigSecretKey", "secret-key");
        if (is_blank(p.role_name)) return missing("CliConfigRoleNameMissing", "role-name");
        if (is_blank(p.account_id)) return missing("CliConfigAccountIDMissing", "account-id");
        return DynamicSource{SourceKind::AssumeRole, RoleState{p, {}}};
    }
    if (mode == "oidc") {
        if (is_blank(p.oidc_token_file)) return missing("CliConfigOIDCTokenFileMissing", "oidc-token-file");
        if (is_blank(p.role_krn)) return missing("CliConfigOIDCRoleKrnMissing", "role-krn");
        return DynamicSource{SourceKind::Oidc, RoleState{p, {}}};
    }
    if (mode == "ecsrole") {
        if (is_blank(p.role_name)) return missing("CliConfigRoleNameMissing", "role-name");
        return DynamicSource{SourceKind::EcsRole, EcsRoleState{trim(p.role_name), {}}};
    }
    if (mode == "console-login") {
        if (is_blank(p.login_session)) return missing("CliConfigLoginSessionMissing", "login-session");
        return DynamicSource{SourceKind::ConsoleLogin,
                             ConsoleLoginState{trim(p.login_session), console_login_cache_dir(ctx, config_path), {}, {}}};
    }
    if (mode == "sso") {
        if (p.sts_expiration < 0)
            return std::unexpected(CredentialError(
                "CliConfigExpiration",
                fmt::format("cli config profile {} in {} contained invalid sts-expiration", name, path)));
        if (p.sts_expiration > 0) {
            Instant stored = instant_from_unix_by_magnitude(p.sts_expiration);
            if (ctx.now() <= stored) return static_keys(add_seconds(stored, -60).value_or(stored));
        }
        std::string session = trim(p.sso_session_name);
        if (session.empty()) return missing("CliConfigSsoSessionNameMissing", "sso-session-name");
        auto it = cfg.sso_session.find(session);
        if (it == cfg.sso_session.end())
            return std::unexpected(
                CredentialError("CliConfigSsoSessionNotFound",
                                fmt::format("cli config file {} did not contain sso session {}", path, session)));
        std::string start = trim(it->second.start_url);
        if (start.empty())
            return std::unexpected(CredentialError(
                "CliConfigSsoStartURLMissing", fmt::format("sso session {} in {} did not contain start-url", session, path)));
        std::string region = trim(it->second.region);
        if (region.empty()) region = trim(p.region);
        if (region.empty()) region = "cn-beijing";
        auto file = sso_cache_file(config_path, start, session);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec))
            return std::unexpected(CredentialError(
                "CliSsoTokenCacheMissing",
                fmt::format("sso token cache file {} does not exist; please run 'qo sso login' to re-authenticate",
                            file.string())));
        return DynamicSource{SourceKind::Sso, SsoState{file, p, name, config_path, region, std::nullopt, {}}};
    }
    return std::unexpected(
        CredentialError("CliConfigModeInvalid", fmt::format("cli config profile {} in {} contained unsupported mode {}",
                                                            name, path, debug_quote(p.mode))));
}

void protect_credential_files(const Context& ctx) {
    namespace fs = std::filesystem;
    if (!support::served_call()) return;
    // The maker tool's own folder, whole, wherever the configuration is.
    const std::optional<std::string> home = ctx.env ? ctx.env("HOME") : std::nullopt;
    support::protect_folder(home && !home->empty() ? fs::path(*home) / ".norrix" : fs::path(".norrix"));
    const fs::path config = resolve_cli_config_path(ctx, std::nullopt);
    support::protect_name(config.parent_path().empty() ? fs::path(".") : config.parent_path(),
                          config.filename().string());
    support::protect_folder(sibling_dir(config, fs::path("sso") / "cache"));
    support::protect_folder(console_login_cache_dir(ctx, config));
    // The token files the profiles name. Only a regular file of a sane size
    // is read here: the call itself may never need it.
    constexpr off_t kMaxConfig = 16 << 20;
    struct stat st {};
    if (::stat(config.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxConfig) return;
    auto cfg = load_cli_config(config);
    if (!cfg) return;
    for (const auto& [name, profile] : cfg->profiles) {
        const fs::path file(trim(profile.oidc_token_file));
        if (file.empty()) continue;
        support::protect_name(file.parent_path().empty() ? fs::path(".") : file.parent_path(), file.filename().string());
    }
}

// ---------------------------------------------------------------- sources

CredentialSlot& DynamicSource::slot() {
    return std::visit([](auto& s) -> CredentialSlot& { return s.slot; }, state);
}
const CredentialSlot& DynamicSource::slot() const {
    return std::visit([](const auto& s) -> const CredentialSlot& { return s.slot; }, state);
}

bool is_fresh(SourceKind kind, const CredentialSlot& slot, Instant now) {
    if (!slot.credentials || !slot.expiry) return false;
    Instant exp = *slot.expiry;
    switch (kind) {
    case SourceKind::AssumeRole:
    case SourceKind::Oidc: return now <= exp;
    case SourceKind::Sso:
    case SourceKind::ConsoleLogin: return now < add_seconds(exp, -60).value_or(exp);
    case SourceKind::EcsRole: return now < add_seconds(exp, -300).value_or(exp);
    }
    return false;
}

}  // namespace mirel::norrix
