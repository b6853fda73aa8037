#pragma once
// The effective file settings of one command family, each value with the
// layer it came from. Resolution builds it; the field tables bind its members.

#include <cstdint>
#include <optional>
#include <string>

#include "core/config/profile.hpp"

namespace mirel {

enum class ValueSource { Shared, BinaryOverride, Derived, CredentialsFile, Unset };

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

}  // namespace mirel
