#pragma once
// One field table per settings record: written key, second spelling and
// member. The TOML reader and writer, the setters and the copies all walk
// these tables, so the records cannot drift apart from their documents.

#include <array>
#include <span>
#include <string_view>
#include <variant>

#include "core/config/profile.hpp"

namespace mirel::fields {

template <class R>
using Member = std::variant<OptText R::*, OptBool R::*, OptU32 R::*, OptU64 R::*>;

template <class R>
struct Field {
    std::string_view key;
    std::string_view alias;  // empty when the field has one spelling
    Member<R> member;
};

#define MIREL_F(R, name) Field<R>{#name, {}, &R::name}
#define MIREL_FA(R, name, alias) Field<R>{#name, alias, &R::name}

// The 19 scalar keys of a profile table, in written order.
inline constexpr std::array<Field<Profile>, 19> kProfile{
    MIREL_F(Profile, region), MIREL_F(Profile, access_key_id), MIREL_F(Profile, secret_access_key),
    MIREL_F(Profile, security_token), MIREL_F(Profile, endpoint), MIREL_F(Profile, checkpoint_dir),
    MIREL_F(Profile, batch_report_dir), MIREL_F(Profile, batch_report_format), MIREL_F(Profile, progress_enabled),
    MIREL_F(Profile, checkpoint_threshold), MIREL_F(Profile, batch_concurrency), MIREL_F(Profile, list_concurrency),
    MIREL_F(Profile, multipart_concurrency), MIREL_F(Profile, progress_granularity),
    MIREL_F(Profile, overwrite_strategy), MIREL_F(Profile, max_retry_count),
    MIREL_FA(Profile, requesttimeout, "request_timeout"), MIREL_FA(Profile, connecttimeout, "connect_timeout"),
    MIREL_FA(Profile, maxconnections, "max_connections"),
};

inline constexpr std::array<Field<ZubOverride>, 26> kZub{
    MIREL_F(ZubOverride, auth_mode), MIREL_F(ZubOverride, region), MIREL_F(ZubOverride, endpoint),
    MIREL_F(ZubOverride, ksn), MIREL_F(ZubOverride, idc), MIREL_F(ZubOverride, cluster),
    MIREL_F(ZubOverride, addr_family), MIREL_F(ZubOverride, control_endpoint), MIREL_F(ZubOverride, account_id),
    MIREL_F(ZubOverride, access_key_id), MIREL_F(ZubOverride, secret_access_key),
    MIREL_F(ZubOverride, security_token), MIREL_F(ZubOverride, checkpoint_dir),
    MIREL_F(ZubOverride, batch_report_dir), MIREL_F(ZubOverride, batch_report_format),
    MIREL_F(ZubOverride, progress_enabled), MIREL_F(ZubOverride, checkpoint_threshold),
    MIREL_F(ZubOverride, batch_concurrency), MIREL_F(ZubOverride, list_concurrency),
    MIREL_F(ZubOverride, multipart_concurrency), MIREL_F(ZubOverride, progress_granularity),
    MIREL_F(ZubOverride, overwrite_strategy), MIREL_F(ZubOverride, max_retry_count),
    MIREL_FA(ZubOverride, requesttimeout, "request_timeout"),
    MIREL_FA(ZubOverride, connecttimeout, "connect_timeout"),
    MIREL_FA(ZubOverride, maxconnections, "max_connections"),
};

inline constexpr std::array<Field<FilaroOverride>, 24> kFilaro{
    MIREL_F(FilaroOverride, auth_mode), MIREL_F(FilaroOverride, region), MIREL_F(FilaroOverride, endpoint),
    MIREL_F(FilaroOverride, auth_endpoint), MIREL_F(FilaroOverride, access_key_id),
    MIREL_F(FilaroOverride, secret_access_key), MIREL_F(FilaroOverride, security_token),
    MIREL_F(FilaroOverride, account_id), MIREL_F(FilaroOverride, default_instance),
    MIREL_F(FilaroOverride, default_space), MIREL_F(FilaroOverride, checkpoint_dir),
    MIREL_F(FilaroOverride, batch_report_dir), MIREL_F(FilaroOverride, batch_report_format),
    MIREL_F(FilaroOverride, progress_enabled), MIREL_F(FilaroOverride, checkpoint_threshold),
    MIREL_F(FilaroOverride, batch_concurrency), MIREL_F(FilaroOverride, list_concurrency),
    MIREL_F(FilaroOverride, multipart_concurrency), MIREL_F(FilaroOverride, progress_granularity),
    MIREL_F(FilaroOverride, overwrite_strategy), MIREL_F(FilaroOverride, max_retry_count),
    MIREL_FA(FilaroOverride, requesttimeout, "request_timeout"),
    MIREL_FA(FilaroOverride, connecttimeout, "connect_timeout"),
    MIREL_FA(FilaroOverride, maxconnections, "max_connections"),
};

inline constexpr std::array<Field<ZubServiceOverride>, 9> kService{
    MIREL_F(ZubServiceOverride, region), MIREL_F(ZubServiceOverride, endpoint),
    MIREL_F(ZubServiceOverride, access_key_id), MIREL_F(ZubServiceOverride, secret_access_key),
    MIREL_F(ZubServiceOverride, security_token), MIREL_F(ZubServiceOverride, max_retry_count),
    MIREL_FA(ZubServiceOverride, requesttimeout, "request_timeout"),
    MIREL_FA(ZubServiceOverride, connecttimeout, "connect_timeout"),
    MIREL_FA(ZubServiceOverride, maxconnections, "max_connections"),
};

inline constexpr std::array<Field<StoredAkskCredentials>, 3> kAksk{
    MIREL_F(StoredAkskCredentials, access_key_id), MIREL_F(StoredAkskCredentials, secret_access_key),
    MIREL_F(StoredAkskCredentials, security_token)};

#undef MIREL_F
#undef MIREL_FA

template <class R>
std::span<const Field<R>> table();
template <>
inline std::span<const Field<Profile>> table<Profile>() { return kProfile; }
template <>
inline std::span<const Field<ZubOverride>> table<ZubOverride>() { return kZub; }
template <>
inline std::span<const Field<FilaroOverride>> table<FilaroOverride>() { return kFilaro; }
template <>
inline std::span<const Field<ZubServiceOverride>> table<ZubServiceOverride>() { return kService; }

template <class R>
const Field<R>* find(std::string_view key) {
    for (const auto& f : table<R>())
        if (f.key == key) return &f;
    return nullptr;
}

// The credential members of a record, for sealing and redaction.
template <class R>
void for_each_credential(R& r, auto&& fn) {
    fn(r.access_key_id);
    fn(r.secret_access_key);
    fn(r.security_token);
}

}  // namespace mirel::fields
