#pragma once
// Records of the two settings documents kept in the configuration directory:
// config.toml (ConfigFile, Profile and the per-family sections) and
// credentials.toml (CredentialsFile and its records). Every member is
// optional: an absent member and a present empty text are different things.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/edition.hpp"
#include "core/support/error.hpp"

namespace mirel {

using OptText = std::optional<std::string>;
using OptBool = std::optional<bool>;
using OptU32 = std::optional<std::uint32_t>;
using OptU64 = std::optional<std::uint64_t>;

// Section of the `zub` (internal) and `qo-zub` (public) editions.
struct ZubOverride {
    OptText auth_mode;
    OptText region;
    OptText endpoint;
    OptText ksn;
    OptText idc;
    OptText cluster;
    OptText addr_family;
    OptText control_endpoint;
    OptText account_id;
    OptText access_key_id;
    OptText secret_access_key;
    OptText security_token;
    OptText checkpoint_dir;
    OptText batch_report_dir;
    OptText batch_report_format;
    OptBool progress_enabled;
    OptText checkpoint_threshold;
    OptU64 batch_concurrency;
    OptU64 list_concurrency;
    OptU64 multipart_concurrency;
    OptText progress_granularity;
    OptText overwrite_strategy;
    OptU32 max_retry_count;
    OptU64 requesttimeout;
    OptU64 connecttimeout;
    OptU64 maxconnections;
    bool operator==(const ZubOverride&) const = default;
};

// Section of the drive family.
struct FilaroOverride {
    OptText auth_mode;
    OptText region;
    OptText endpoint;
    OptText auth_endpoint;
    OptText access_key_id;
    OptText secret_access_key;
    OptText security_token;
    OptText account_id;
    OptText default_instance;
    OptText default_space;
    OptText checkpoint_dir;
    OptText batch_report_dir;
    OptText batch_report_format;
    OptBool progress_enabled;
    OptText checkpoint_threshold;
    OptU64 batch_concurrency;
    OptU64 list_concurrency;
    OptU64 multipart_concurrency;
    OptText progress_granularity;
    OptText overwrite_strategy;
    OptU32 max_retry_count;
    OptU64 requesttimeout;
    OptU64 connecttimeout;
    OptU64 maxconnections;
    bool operator==(const FilaroOverride&) const = default;
};

// The table-storage and vector-storage sections are twins.
struct ZubServiceOverride {
    OptText region;
    OptText endpoint;
    OptText access_key_id;
    OptText secret_access_key;
    OptText security_token;
    OptU32 max_retry_count;
    OptU64 requesttimeout;
    OptU64 connecttimeout;
    OptU64 maxconnections;
    bool operator==(const ZubServiceOverride&) const = default;
};
using ZubTableOverride = ZubServiceOverride;
using ZubVectorOverride = ZubServiceOverride;

// One profile of config.toml, and also the effective settings of a run.
// ksn..account_id are never read from or written to the profile level of
// the document; resolution, the environment and the command line fill them.
struct Profile {
    OptText region;
    OptText access_key_id;
    OptText secret_access_key;
    OptText security_token;
    OptText endpoint;
    OptText ksn;
    OptText idc;
    OptText cluster;
    OptText addr_family;
    OptText control_endpoint;
    OptText account_id;
    OptText checkpoint_dir;
    OptText batch_report_dir;
    OptText batch_report_format;
    OptBool progress_enabled;
    OptText checkpoint_threshold;
    OptU64 batch_concurrency;
    OptU64 list_concurrency;
    OptU64 multipart_concurrency;
    OptText progress_granularity;
    OptText overwrite_strategy;
    OptU32 max_retry_count;
    OptU64 requesttimeout;
    OptU64 connecttimeout;
    OptU64 maxconnections;
    std::optional<ZubOverride> zub;
    std::optional<ZubOverride> qo_zub;
    std::optional<ZubVectorOverride> zubvector;
    std::optional<ZubTableOverride> zubtable;
    std::optional<FilaroOverride> filaro;

    bool operator==(const Profile&) const = default;

    // Member by member: the upper value when present (an empty text or 0
    // included), else the lower one. A present section replaces the lower
    // section as a whole.
    static Profile merge(const Profile& lower, const Profile& upper);
    // Copy with the credential members (shared and in each section) shown in
    // their display form.
    Profile redacted() const;
};

// config.toml: profile name -> Profile, in byte order of the names.
struct ConfigFile {
    std::map<std::string, Profile> profiles;

    bool operator==(const ConfigFile&) const = default;

    // A missing file is an empty document; any other stat failure is reported.
    static Result<ConfigFile> load(const std::filesystem::path& path);
    Profile& get_or_insert_profile(const std::string& name);
    // Applies one `config set` value at a key path of 1..3 segments.
    Result<void> set_key_path(const std::vector<std::string>& segments, std::string_view value);
    // Writes the document through write_config_file into the file's directory.
    Result<void> save_to(const std::filesystem::path& path) const;
};

// Strict reader of config.toml text; the failure detail is never shown.
Result<ConfigFile> parse_config_text(std::string_view text);
// Canonical TOML text of the document as it is (no sealing here).
Result<std::string> serialize_config_file(const ConfigFile& config);
// Seals credentials in a copy and replaces `path` atomically.
Result<void> write_config_file(const ConfigFile& config, const std::filesystem::path& dir,
                               const std::filesystem::path& path);
std::vector<std::string> collect_profile_names(const ConfigFile& config);

// ---- credentials.toml ----

struct StoredAkskCredentials {
    OptText access_key_id;
    OptText secret_access_key;
    OptText security_token;
    bool operator==(const StoredAkskCredentials&) const = default;
};

struct StoredOAuthCredentials {
    OptText access_token;
    OptText refresh_token;
    OptText expires_at;
    OptText token_type;
    std::vector<std::string> scope;
    OptText client_id;  // read, never written
    OptText instance_id;
    OptText user_id;
    OptText auth_endpoint;
    bool operator==(const StoredOAuthCredentials&) const = default;
};

struct FilaroCredentials {
    OptText access_key_id;
    OptText secret_access_key;
    OptText security_token;
    std::optional<StoredOAuthCredentials> oauth;
    bool operator==(const FilaroCredentials&) const = default;
};

struct CredentialProfile {
    OptText access_key_id;
    OptText secret_access_key;
    OptText security_token;
    std::optional<StoredAkskCredentials> zub;
    std::optional<StoredAkskCredentials> qo_zub;
    std::optional<FilaroCredentials> filaro;
    bool operator==(const CredentialProfile&) const = default;
};

enum class CredentialSection { Shared, Zub, QoZub, Filaro };

struct CredentialsFile {
    std::uint32_t schema_version = 1;
    std::map<std::string, CredentialProfile> profiles;

    bool operator==(const CredentialsFile&) const = default;

    // Strict reader; the error text is a description nobody shows.
    static std::expected<CredentialsFile, std::string> parse_toml(std::string_view text);
    std::expected<std::string, std::string> to_toml() const;

    // A missing file is the empty document (schema 1, no profiles).
    static Result<CredentialsFile> load(const std::filesystem::path& path);
    Result<void> validate() const;
    Result<void> save(const std::filesystem::path& path) const;
    std::vector<std::string> profile_names() const;
    // Plain (opened) access keys of a profile for one family.
    Result<StoredAkskCredentials> resolve_aksk(const std::string& profile, CredentialSection section,
                                               const std::filesystem::path& path) const;
    Result<StoredOAuthCredentials> filaro_oauth(const std::string& profile,
                                                const std::filesystem::path& path) const;
    bool has_oauth_tokens(const std::string& profile) const;
    Result<void> set_aksk(const std::string& profile, CredentialSection section, std::string_view field,
                          std::string value);
    Result<void> set_oauth(const std::string& profile, StoredOAuthCredentials oauth);
    void remove_oauth(const std::string& profile);
};

void apply_stored_credentials(const StoredAkskCredentials& stored, Profile& profile);
StoredAkskCredentials overlay_stored_aksk(const StoredAkskCredentials& shared,
                                          const StoredAkskCredentials& section);

// Credentials of the unified login as the program keeps them.
struct UnifiedCredentials {
    std::string access_key_id;
    std::string secret_access_key;
    OptText session_token;
    std::string provider_name;
};
UnifiedCredentials credentials_from_unified(std::string access_key_id, std::string secret_access_key,
                                            OptText session_token, std::string_view provider_name);
// "[{code}] unified login credentials are unavailable", variant by code.
CliError unified_login_error(std::string_view provider_error_code);

}  // namespace mirel
