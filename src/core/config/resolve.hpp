#pragma once
// Profile resolution: one named profile of config.toml turned into the
// effective file settings of one command family, each value with its source.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/agent/edition.hpp"
#include "core/config/environment.hpp"
#include "core/config/profile.hpp"
#include "core/support/error.hpp"

namespace mirel {


std::string_view config_binary_name(ConfigBinary b);  // "zub", "qo-zub", ...
// zub; qo-zub/qo_zub/qozub; zubvector(s); zubtable(s); filaro. Exact match.
std::optional<ConfigBinary> parse_config_binary(std::string_view word);

enum class ValueSource { Shared, BinaryOverride, Derived, CredentialsFile, Unset };
std::string_view value_source_name(ValueSource s);  // serialized name
// SOURCE column text of `config show`.
std::string source_label(ValueSource s, std::string_view profile, std::string_view binary);

template <class T>
struct ResolvedValue {
    std::optional<T> value;
    ValueSource source = ValueSource::Unset;
    bool operator==(const ResolvedValue&) const = default;
};

using ResolvedText = ResolvedValue<std::string>;

struct ResolvedProfile {
    std::string profile_name;
    std::string binary;
    ResolvedText region;
    ResolvedText endpoint;
    std::optional<ResolvedText> auth_endpoint;
    ResolvedText ksn;
    ResolvedText idc;
    ResolvedText cluster;
    ResolvedText addr_family;
    ResolvedText control_endpoint;
    ResolvedText checkpoint_dir;
    ResolvedText batch_report_dir;
    ResolvedText batch_report_format;
    ResolvedValue<bool> progress_enabled;
    ResolvedText checkpoint_threshold;
    ResolvedValue<std::uint64_t> batch_concurrency;
    ResolvedValue<std::uint64_t> list_concurrency;
    ResolvedValue<std::uint64_t> multipart_concurrency;
    ResolvedText progress_granularity;
    ResolvedText overwrite_strategy;
    ResolvedValue<std::uint32_t> max_retry_count;
    ResolvedValue<std::uint64_t> requesttimeout;
    ResolvedValue<std::uint64_t> connecttimeout;
    ResolvedValue<std::uint64_t> maxconnections;
    ResolvedText access_key_id;
    ResolvedText secret_access_key;
    ResolvedText security_token;
    std::optional<ResolvedText> auth_mode;
    std::optional<ResolvedText> access_token;
    std::optional<ResolvedText> refresh_token;
    std::optional<ResolvedText> account_id;
    std::optional<ResolvedText> default_instance;
    std::optional<ResolvedText> default_space;

    bool operator==(const ResolvedProfile&) const = default;

    // Values without their sources; account_id, the drive-only values and
    // the sections are left unset.
    Profile to_profile() const;
    // Credential values replaced by their display form; sources kept.
    ResolvedProfile redacted() const;
    // Each present stored value replaces the member, source CredentialsFile.
    void apply_stored_credentials(const StoredAkskCredentials& stored);
    void apply_stored_oauth_tokens(const StoredOAuthCredentials& stored);
};

struct ConfigProfileView;
// The printed view of a resolved profile (`config show` data).
ConfigProfileView to_config_profile_view(const ResolvedProfile& p);

Result<ResolvedProfile> resolve_profile(const ConfigFile& config, const std::string& profile_name,
                                        ConfigBinary binary, const std::filesystem::path& config_dir);
Result<ResolvedProfile> resolve_profile_without_file_credentials(const ConfigFile& config,
                                                                 const std::string& profile_name,
                                                                 ConfigBinary binary,
                                                                 const std::filesystem::path& config_dir);
void overlay_stored_credentials(ResolvedProfile& p, const OptText& access_key_id,
                                const OptText& secret_access_key, const OptText& security_token);
ResolvedProfile redact_resolved_credentials(ResolvedProfile p);

// Control-plane endpoint from a data endpoint whose host begins "zub-".
std::optional<std::string> derive_control_endpoint(const std::optional<std::string>& endpoint);

// ---- layering ----
Profile profile_from_env(const Environment& env, std::string_view prefix, bool include_credentials);
Profile profile_from_public_env(const Environment& env);
Profile profile_from_public_env_with_credentials(const Environment& env);
Profile profile_from_internal_env(const Environment& env);
// Keeps an explicit endpoint and a ksn route from different layers apart.
void overlay_exclusive(Profile& accumulated, Profile layer, bool ksn_wins);
Profile merge_profile_layers(Profile environment, Profile file, Profile command_line);

}  // namespace mirel
