// The credentials store, credentials.toml: access keys and OAuth tokens kept
// apart from config.toml and sealed on every save.

#include <set>

#include "core/config/file_io.hpp"
#include "core/config/profile.hpp"
#include "core/config/secrets.hpp"
#include "core/config/io_errors.hpp"

namespace mirel {

namespace fs = std::filesystem;

Result<CredentialsFile> CredentialsFile::load(const fs::path& path) {
    auto text = read_document(path, "credentials");
    if (!text) return fail(text.error());
    if (!*text) return CredentialsFile{};
    auto doc = parse_toml(**text);
    if (!doc)
        return fail(CliError::validation(fmt::format(
            "Failed to parse credentials file {}; validate its TOML syntax and schema", path.string())));
    if (auto ok = doc->validate(); !ok) return fail(ok.error());
    return std::move(*doc);
}

Result<void> CredentialsFile::validate() const {
    if (schema_version != 1)
        return fail(CliError::validation(
            fmt::format("unsupported credentials schema_version {}; expected {}", schema_version, 1)));
    if (profiles.contains("schema_version"))
        return fail(CliError::validation("'schema_version' is reserved and cannot be used as a credentials profile"));
    return {};
}

namespace {

Result<void> seal(OptText& v, const std::string& key) {
    if (!v || is_sealed(*v)) return {};
    auto sealed = encrypt_secret(key, *v);
    if (!sealed) return fail(sealed.error());
    *v = std::move(*sealed);
    return {};
}

template <class R>
Result<void> seal_three(R& r, const std::string& key) {
    for (OptText* v : {&r.access_key_id, &r.secret_access_key, &r.security_token})
        if (auto ok = seal(*v, key); !ok) return ok;
    return {};
}

}  // namespace

Result<void> CredentialsFile::save(const fs::path& path) const {
    if (auto ok = validate(); !ok) return ok;
    const fs::path dir = config_dir_of(path);
    if (auto made = create_config_dir(dir); !made)
        return fail(cfgutil::io_error(made.error(), cfgutil::os_message(made.error())));
    auto key = load_or_create_master_key(dir);
    if (!key) return fail(key.error());
    CredentialsFile copy = *this;
    for (auto& [name, p] : copy.profiles) {
        if (auto ok = seal_three(p, *key); !ok) return ok;
        if (p.zub)
            if (auto ok = seal_three(*p.zub, *key); !ok) return ok;
        if (p.qo_zub)
            if (auto ok = seal_three(*p.qo_zub, *key); !ok) return ok;
        if (p.filaro) {
            if (auto ok = seal_three(*p.filaro, *key); !ok) return ok;
            if (p.filaro->oauth) {
                if (auto ok = seal(p.filaro->oauth->access_token, *key); !ok) return ok;
                if (auto ok = seal(p.filaro->oauth->refresh_token, *key); !ok) return ok;
            }
        }
    }
    auto text = copy.to_toml();
    if (!text) return fail(CliError::validation(fmt::format("Failed to serialize credentials: {}", text.error())));
    return write_file_atomically(path, *text);
}

std::vector<std::string> CredentialsFile::profile_names() const {
    std::vector<std::string> out;
    for (const auto& [name, p] : profiles) out.push_back(name);
    return out;
}

namespace {

// Opens the sealed members of one set of access keys, loading the key once.
Result<void> decrypt_stored_aksk(StoredAkskCredentials& c, const fs::path& dir) {
    OptText* members[] = {&c.access_key_id, &c.secret_access_key, &c.security_token};
    bool any = false;
    for (auto* m : members) any = any || (*m && is_sealed(**m));
    if (!any) return {};
    auto key = load_master_key(dir);
    if (!key) return fail(key.error());
    for (auto* m : members) {
        if (!*m || !is_sealed(**m)) continue;
        auto plain = decrypt_secret(*key, **m);
        if (!plain) return fail(plain.error());
        *m = std::move(*plain);
    }
    return {};
}

StoredAkskCredentials three_of(const auto& r) { return {r.access_key_id, r.secret_access_key, r.security_token}; }

}  // namespace

StoredAkskCredentials overlay_stored_aksk(const StoredAkskCredentials& shared, const StoredAkskCredentials& section) {
    return {section.access_key_id ? section.access_key_id : shared.access_key_id,
            section.secret_access_key ? section.secret_access_key : shared.secret_access_key,
            section.security_token ? section.security_token : shared.security_token};
}

Result<StoredAkskCredentials> CredentialsFile::resolve_aksk(const std::string& profile, CredentialSection section,
                                                            const fs::path& path) const {
    auto it = profiles.find(profile);
    if (it == profiles.end()) return StoredAkskCredentials{};
    const CredentialProfile& p = it->second;
    const fs::path dir = config_dir_of(path);
    if (section == CredentialSection::Filaro) {
        StoredAkskCredentials f = p.filaro ? three_of(*p.filaro) : StoredAkskCredentials{};
        if (auto ok = decrypt_stored_aksk(f, dir); !ok) return fail(ok.error());
        return f;
    }
    StoredAkskCredentials shared = three_of(p);
    if (auto ok = decrypt_stored_aksk(shared, dir); !ok) return fail(ok.error());
    if (section == CredentialSection::Shared) return shared;
    const auto& sec = section == CredentialSection::Zub ? p.zub : p.qo_zub;
    StoredAkskCredentials own = sec ? *sec : StoredAkskCredentials{};
    if (auto ok = decrypt_stored_aksk(own, dir); !ok) return fail(ok.error());
    return overlay_stored_aksk(shared, own);
}

Result<StoredOAuthCredentials> CredentialsFile::filaro_oauth(const std::string& profile, const fs::path& path) const {
    auto it = profiles.find(profile);
    if (it == profiles.end() || !it->second.filaro || !it->second.filaro->oauth) return StoredOAuthCredentials{};
    StoredOAuthCredentials o = *it->second.filaro->oauth;
    const bool sealed = (o.access_token && is_sealed(*o.access_token)) || (o.refresh_token && is_sealed(*o.refresh_token));
    if (!sealed) return o;
    auto key = load_master_key(config_dir_of(path));
    if (!key) return fail(key.error());
    for (OptText* m : {&o.access_token, &o.refresh_token}) {
        if (!*m || !is_sealed(**m)) continue;
        auto plain = decrypt_secret(*key, **m);
        if (!plain) return fail(plain.error());
        *m = std::move(*plain);
    }
    return o;
}

bool CredentialsFile::has_oauth_tokens(const std::string& profile) const {
    auto it = profiles.find(profile);
    if (it == profiles.end() || !it->second.filaro || !it->second.filaro->oauth) return false;
    const auto& o = *it->second.filaro->oauth;
    return o.access_token.has_value() || o.refresh_token.has_value();
}

Result<void> CredentialsFile::set_aksk(const std::string& profile, CredentialSection section, std::string_view field,
                                       std::string value) {
    if (profile == "schema_version")
        return fail(CliError::validation("'schema_version' is reserved and cannot be used as a credentials profile"));
    CredentialProfile& p = profiles[profile];
    OptText *a = nullptr, *s = nullptr, *t = nullptr;
    auto pick = [&](auto& rec) {
        a = &rec.access_key_id;
        s = &rec.secret_access_key;
        t = &rec.security_token;
    };
    switch (section) {
        case CredentialSection::Shared: pick(p); break;
        case CredentialSection::Zub: pick(p.zub ? *p.zub : p.zub.emplace()); break;
        case CredentialSection::QoZub: pick(p.qo_zub ? *p.qo_zub : p.qo_zub.emplace()); break;
        case CredentialSection::Filaro: pick(p.filaro ? *p.filaro : p.filaro.emplace()); break;
    }
    OptText* dst = field == "access_key_id" ? a : field == "secret_access_key" ? s : field == "security_token" ? t : nullptr;
    if (!dst) return fail(CliError::validation(fmt::format("unsupported credential field '{}'", field)));
    *dst = std::move(value);
    return {};
}

Result<void> CredentialsFile::set_oauth(const std::string& profile, StoredOAuthCredentials oauth) {
    if (profile == "schema_version")
        return fail(CliError::validation("'schema_version' is reserved and cannot be used as a credentials profile"));
    CredentialProfile& p = profiles[profile];
    if (!p.filaro) p.filaro.emplace();
    p.filaro->oauth = std::move(oauth);
    return {};
}

void CredentialsFile::remove_oauth(const std::string& profile) {
    auto it = profiles.find(profile);
    if (it != profiles.end() && it->second.filaro) it->second.filaro->oauth.reset();
}

void apply_stored_credentials(const StoredAkskCredentials& stored, Profile& profile) {
    if (stored.access_key_id) profile.access_key_id = stored.access_key_id;
    if (stored.secret_access_key) profile.secret_access_key = stored.secret_access_key;
    if (stored.security_token) profile.security_token = stored.security_token;
}

UnifiedCredentials credentials_from_unified(std::string access_key_id, std::string secret_access_key,
                                            OptText session_token, std::string_view provider_name) {
    return {std::move(access_key_id), std::move(secret_access_key), std::move(session_token),
            std::string(provider_name)};
}

CliError unified_login_error(std::string_view code) {
    static const std::set<std::string_view> config_missing = {
        "CliConfigNoProfiles", "CliConfigLoad", "CliConfigProfileNotFound", "CliConfigAccessKey",
        "CliConfigSecretKey", "CliConfigAccountIDMissing", "CliConfigRoleNameMissing",
        "CliConfigLoginSessionMissing", "CliConfigOIDCTokenFileMissing", "CliConfigOIDCRoleTrnMissing",
        "CliConfigSsoSessionNameMissing", "CliConfigSsoSessionNotFound", "CliConfigSsoStartURLMissing",
        "CliConsoleLoginCacheLoad", "CliConsoleLoginCacheMissing", "CliSsoTokenCacheLoad", "CliSsoTokenCacheMissing"};
    static const std::set<std::string_view> auth_failed = {
        "CliConsoleLoginAccessTokenInvalid", "CliConsoleLoginAccessTokenParse", "CliConsoleLoginClientIDMissing",
        "CliConsoleLoginInvalidGrant", "CliConsoleLoginRefreshTokenExpired", "CliConsoleLoginRefreshTokenMissing",
        "CliSsoTokenClientMissing", "CliSsoTokenRefreshEmpty", "CliSsoTokenRefreshExpired",
        "CliSsoTokenRefreshInvalidGrant", "CliSsoTokenRefreshMissing"};
    static const std::set<std::string_view> validation = {
        "CliConfigExpiration", "CliConfigModeInvalid", "CliConfigUnmarshal", "CliConsoleLoginCacheEmpty",
        "CliConsoleLoginCacheUnmarshal", "CliConsoleLoginTokenExpiration", "CliSsoTokenCacheEmpty",
        "CliSsoTokenCacheUnmarshal", "CliSsoTokenRefreshExpiresIn", "CliSsoTokenRefreshExpiresParse",
        "CliTokenExpirationParse"};
    static const std::set<std::string_view> transfer = {
        "CliConsoleLoginRefreshTokenFailed", "CliSsoPortalCredentials", "CliSsoTokenRefreshFailed", "EcsRoleClient",
        "EcsRoleCredentialsFailed", "EcsRoleDetectFailed", "EcsRoleTokenFailed", "OIDCAssumeRole",
        "StsProviderAssumeRole"};
    std::string msg = fmt::format("[{}] unified login credentials are unavailable", code);
    if (config_missing.contains(code)) return CliError::config_missing(std::move(msg));
    if (auth_failed.contains(code)) return CliError::auth_failed(std::move(msg));
    if (validation.contains(code)) return CliError::validation(std::move(msg));
    if (transfer.contains(code)) return CliError::transfer_failed(std::move(msg));
    return CliError::unknown(std::move(msg));
}

}  // namespace mirel
