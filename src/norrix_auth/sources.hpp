#pragma once
// Credential sources built from a maker-CLI profile, the per-mode state
// records the fetch works on, and the freshness rule. Internal to the package.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "norrix_auth/credentials.hpp"
#include "norrix_auth/records.hpp"
#include "norrix_auth/provider_io.hpp"

namespace mirel::norrix {

struct CredentialSlot {
    std::optional<Credentials> credentials;
    std::optional<Instant> expiry;
};

struct SsoState {
    std::filesystem::path cache_file;
    CliProfile profile;
    std::string profile_name;
    std::filesystem::path config_path;
    std::string region;
    std::optional<SsoTokenCache> token;
    CredentialSlot slot;
};

struct ConsoleLoginState {
    std::string login_session;
    std::filesystem::path cache_dir;
    std::optional<LoginTokenCache> token;
    CredentialSlot slot;
};

struct RoleState {
    CliProfile profile;
    CredentialSlot slot;
};

struct EcsRoleState {
    std::string role_name;
    CredentialSlot slot;
};

enum class SourceKind { Sso = 0, ConsoleLogin = 1, AssumeRole = 2, Oidc = 3, EcsRole = 4 };

struct DynamicSource {
    SourceKind kind;
    std::variant<SsoState, ConsoleLoginState, RoleState, EcsRoleState> state;
    CredentialSlot& slot();
    const CredentialSlot& slot() const;
};

struct StaticSource {
    Credentials credentials;
    std::optional<Instant> expiry;
};

using CredentialSource = std::variant<StaticSource, DynamicSource>;

// The kind's freshness rule over a slot at the instant now.
bool is_fresh(SourceKind kind, const CredentialSlot& slot, Instant now);

}  // namespace mirel::norrix
