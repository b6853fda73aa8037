#pragma once
// One field table per settings record: written key, second spelling and
// member. The TOML reader and writer, the setters and the copies all walk
// these tables, so the records cannot drift apart from their documents.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "core/agent/views.hpp"
#include "core/config/profile.hpp"
#include "core/config/resolved_profile.hpp"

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

// ---- resolved settings ----

// One setting as resolution carries it: the effective Profile member, the
// member with its source, and the member of the printed view.
template <class T>
struct Resolved {
    using type = T;
    std::string_view key;
    std::optional<T> Profile::*profile;
    ResolvedValue<T> ResolvedProfile::*resolved;
    ConfigFieldView<T> ConfigProfileView::*view;
};
using ResolvedBinding =
    std::variant<Resolved<std::string>, Resolved<bool>, Resolved<std::uint32_t>, Resolved<std::uint64_t>>;

#define MIREL_R(T, name) Resolved<T>{#name, &Profile::name, &ResolvedProfile::name, &ConfigProfileView::name}

// Every setting a resolved profile holds for each family.
inline constexpr std::array<ResolvedBinding, 24> kResolved{
    MIREL_R(std::string, region), MIREL_R(std::string, access_key_id), MIREL_R(std::string, secret_access_key),
    MIREL_R(std::string, security_token), MIREL_R(std::string, endpoint), MIREL_R(std::string, ksn),
    MIREL_R(std::string, idc), MIREL_R(std::string, cluster), MIREL_R(std::string, addr_family),
    MIREL_R(std::string, control_endpoint), MIREL_R(std::string, checkpoint_dir),
    MIREL_R(std::string, batch_report_dir), MIREL_R(std::string, batch_report_format),
    MIREL_R(bool, progress_enabled), MIREL_R(std::string, checkpoint_threshold),
    MIREL_R(std::uint64_t, batch_concurrency), MIREL_R(std::uint64_t, list_concurrency),
    MIREL_R(std::uint64_t, multipart_concurrency), MIREL_R(std::string, progress_granularity),
    MIREL_R(std::string, overwrite_strategy), MIREL_R(std::uint32_t, max_retry_count),
    MIREL_R(std::uint64_t, requesttimeout), MIREL_R(std::uint64_t, connecttimeout),
    MIREL_R(std::uint64_t, maxconnections),
};

#undef MIREL_R

// The settings only some families have: absent from the others' profiles.
struct OptionalResolved {
    std::string_view key;
    std::optional<ResolvedText> ResolvedProfile::*resolved;
    std::optional<ConfigFieldView<std::string>> ConfigProfileView::*view;
};

#define MIREL_O(name) OptionalResolved{#name, &ResolvedProfile::name, &ConfigProfileView::name}
inline constexpr std::array<OptionalResolved, 7> kResolvedOptional{
    MIREL_O(auth_endpoint), MIREL_O(auth_mode),        MIREL_O(access_token),  MIREL_O(refresh_token),
    MIREL_O(account_id),    MIREL_O(default_instance), MIREL_O(default_space),
};
#undef MIREL_O

constexpr const ResolvedBinding* find_resolved(std::string_view key) {
    for (const auto& b : kResolved)
        if (std::visit([](const auto& r) { return r.key; }, b) == key) return &b;
    return nullptr;
}

constexpr const OptionalResolved* find_optional_resolved(std::string_view key) {
    for (const auto& b : kResolvedOptional)
        if (b.key == key) return &b;
    return nullptr;
}

// ---- built-in defaults ----

using DefaultValue = std::variant<std::string_view, bool, std::uint32_t, std::uint64_t>;

// A value the resolver fills in where no layer set one: `network` ones for
// every family, the others for the families that transfer files. `init` ones
// are also written by `config init` into a new section (in this order).
struct Default {
    std::string_view key;
    DefaultValue value;
    bool network = false;
    bool init = false;
};

inline constexpr std::array<Default, 14> kDefaults{{
    {"checkpoint_dir", std::string_view("~/.zub/checkpoints"), false, true},
    {"batch_report_dir", std::string_view("~/.zub/reports"), false, true},
    {"batch_report_format", std::string_view("csv"), false, true},
    {"progress_enabled", true, false, true},
    {"max_retry_count", std::uint32_t{3}, true, true},
    {"requesttimeout", std::uint64_t{300}, true, true},
    {"connecttimeout", std::uint64_t{10}, true, true},
    {"maxconnections", std::uint64_t{100}, true, true},
    {"batch_concurrency", std::uint64_t{16}, false, false},
    {"list_concurrency", std::uint64_t{4}, false, false},
    {"multipart_concurrency", std::uint64_t{4}, false, false},
    {"checkpoint_threshold", std::string_view("20MB"), false, false},
    {"progress_granularity", std::string_view("part"), false, false},
    {"overwrite_strategy", std::string_view("force"), false, false},
}};

// A default as a value of the setting's own type.
template <class T>
T default_as(const DefaultValue& v) {
    if constexpr (std::is_same_v<T, std::string>) return std::string(std::get<std::string_view>(v));
    else return std::get<T>(v);
}

template <class T>
constexpr bool holds(const DefaultValue& v) {
    if constexpr (std::is_same_v<T, std::string>) return std::holds_alternative<std::string_view>(v);
    else return std::holds_alternative<T>(v);
}

// Every default names a resolved setting and has its type.
constexpr bool defaults_match_settings() {
    for (const auto& d : kDefaults) {
        const ResolvedBinding* b = find_resolved(d.key);
        if (!b) return false;
        if (!std::visit([&](const auto& r) { return holds<typename std::remove_cvref_t<decltype(r)>::type>(d.value); },
                        *b))
            return false;
    }
    return true;
}
static_assert(defaults_match_settings());

// Calls fn(field) with the Resolved<T> of a default's setting.
template <class F>
void with_resolved(std::string_view key, F&& fn) {
    if (const ResolvedBinding* b = find_resolved(key)) std::visit(fn, *b);
}

// Writes the `init` defaults into a section where it has no value yet.
template <class R>
void write_init_defaults(R& section) {
    for (const auto& d : kDefaults) {
        if (!d.init) continue;
        const Field<R>* f = find<R>(d.key);
        if (!f) continue;
        std::visit(
            [&](auto member) {
                auto& v = section.*member;
                if (!v) v = default_as<typename std::remove_reference_t<decltype(v)>::value_type>(d.value);
            },
            f->member);
    }
}

// The credential members of a record, for sealing and redaction.
template <class R>
void for_each_credential(R& r, auto&& fn) {
    fn(r.access_key_id);
    fn(r.secret_access_key);
    fn(r.security_token);
}

// Whether `member` (a member of r) is one of its credentials.
template <class R, class M>
bool is_credential(R& r, const M& member) {
    bool found = false;
    for_each_credential(r, [&](const auto& c) {
        found = found || static_cast<const void*>(&c) == static_cast<const void*>(&member);
    });
    return found;
}

}  // namespace mirel::fields
