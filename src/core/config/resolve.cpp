#include "core/config/resolve.hpp"

#include "core/agent/views.hpp"
#include "core/config/fields.hpp"
#include "core/config/keys.hpp"
#include "core/config/secrets.hpp"
#include "core/config/io_errors.hpp"
#include "core/support/quote.hpp"
#include "core/support/utf8.hpp"

namespace mirel {

std::string_view value_source_name(ValueSource s) {
    switch (s) {
        case ValueSource::Shared: return "Shared";
        case ValueSource::BinaryOverride: return "BinaryOverride";
        case ValueSource::Derived: return "Derived";
        case ValueSource::CredentialsFile: return "credentials_file";
        case ValueSource::Unset: return "Unset";
    }
    return "Unset";
}

std::string source_label(ValueSource s, std::string_view profile, std::string_view binary) {
    switch (s) {
        case ValueSource::Shared: return fmt::format("[{}]", profile);
        case ValueSource::BinaryOverride: return fmt::format("[{}.{}]", profile, binary);
        case ValueSource::Derived: return "derived from endpoint";
        case ValueSource::CredentialsFile: return "credentials_file";
        case ValueSource::Unset: return "-";
    }
    return "-";
}

Profile ResolvedProfile::to_profile() const {
    Profile p;
    for (const auto& binding : fields::kResolved)
        std::visit([&](const auto& f) { p.*f.profile = (this->*f.resolved).value; }, binding);
    return p;
}

ResolvedProfile ResolvedProfile::redacted() const {
    ResolvedProfile out = *this;
    if (out.access_key_id.value) out.access_key_id.value = redact_value(*out.access_key_id.value);
    for (ResolvedText* v : {&out.secret_access_key, &out.security_token})
        if (v->value) v->value = redact_secret(*v->value);
    return out;
}

ResolvedProfile redact_resolved_credentials(ResolvedProfile p) { return p.redacted(); }

void overlay_stored_credentials(ResolvedProfile& p, const OptText& a, const OptText& s, const OptText& t) {
    auto put = [](ResolvedText& dst, const OptText& v) {
        if (v) dst = {v, ValueSource::CredentialsFile};
    };
    put(p.access_key_id, a);
    put(p.secret_access_key, s);
    put(p.security_token, t);
}

void ResolvedProfile::apply_stored_credentials(const StoredAkskCredentials& st) {
    overlay_stored_credentials(*this, st.access_key_id, st.secret_access_key, st.security_token);
}

void ResolvedProfile::apply_stored_oauth_tokens(const StoredOAuthCredentials& st) {
    if (st.access_token) access_token = ResolvedText{st.access_token, ValueSource::CredentialsFile};
    if (st.refresh_token) refresh_token = ResolvedText{st.refresh_token, ValueSource::CredentialsFile};
}

namespace {

ConfigValueSource view_source(ValueSource s) {
    switch (s) {
        case ValueSource::Shared: return ConfigValueSource::Shared;
        case ValueSource::BinaryOverride: return ConfigValueSource::BinaryOverride;
        case ValueSource::Derived: return ConfigValueSource::Derived;
        case ValueSource::CredentialsFile: return ConfigValueSource::CredentialsFile;
        case ValueSource::Unset: return ConfigValueSource::Unset;
    }
    return ConfigValueSource::Unset;
}

template <class T>
ConfigFieldView<T> view(const ResolvedValue<T>& v) {
    return {v.value, view_source(v.source)};
}

std::optional<ConfigFieldView<std::string>> view(const std::optional<ResolvedText>& v) {
    if (!v) return std::nullopt;
    return view(*v);
}

}  // namespace

ConfigProfileView to_config_profile_view(const ResolvedProfile& p) {
    ConfigProfileView v;
    v.profile_name = p.profile_name;
    v.binary = p.binary;
    for (const auto& binding : fields::kResolved)
        std::visit([&](const auto& f) { v.*f.view = view(p.*f.resolved); }, binding);
    for (const auto& f : fields::kResolvedOptional) v.*f.view = view(p.*f.resolved);
    return v;
}

std::optional<std::string> derive_control_endpoint(const std::optional<std::string>& endpoint) {
    if (!endpoint) return std::nullopt;
    std::string_view t = utf8::trim(*endpoint);
    if (t.empty()) return std::nullopt;
    std::string_view prefix, rest = t;
    if (auto pos = t.find("://"); pos != std::string_view::npos) {
        prefix = t.substr(0, pos + 3);
        rest = t.substr(pos + 3);
    }
    std::string_view host = rest, path;
    if (auto slash = rest.find('/'); slash != std::string_view::npos) {
        host = rest.substr(0, slash);
        path = rest.substr(slash);
    }
    if (host.size() < 4 || !host.starts_with("zub-")) return std::nullopt;
    return fmt::format("{}zub-control-{}{}", prefix, host.substr(4), path);
}

namespace {

template <class T>
ResolvedValue<T> shared(const std::optional<T>& v) {
    if (v) return {v, ValueSource::Shared};
    return {};
}

template <class T>
void over(ResolvedValue<T>& r, const std::optional<T>& b) {
    if (b) r = {b, ValueSource::BinaryOverride};
}

template <class T>
void dflt(ResolvedValue<T>& r, T d) {
    if (!r.value) r = {std::move(d), ValueSource::Derived};
}

ResolvedText shared_credential(const OptText& v) {
    if (!v || v->empty() || is_placeholder(*v)) return {};
    return {v, ValueSource::Shared};
}

bool is_credential(const ResolvedText ResolvedProfile::*m) {
    return m == &ResolvedProfile::access_key_id || m == &ResolvedProfile::secret_access_key ||
           m == &ResolvedProfile::security_token;
}

// The profile's shared keys, credentials only when usable.
void take_shared(ResolvedProfile& r, const Profile& p) {
    for (const auto& field : fields::kProfile)
        fields::with_resolved(field.key, [&](const auto& f) {
            using T = typename std::remove_cvref_t<decltype(f)>::type;
            if constexpr (std::is_same_v<T, std::string>) {
                if (is_credential(f.resolved)) {
                    r.*f.resolved = shared_credential(p.*f.profile);
                    return;
                }
            }
            r.*f.resolved = shared(p.*f.profile);
        });
}

// A section's values of the shared keys replace the shared ones.
template <class R>
void overlay_section(ResolvedProfile& r, const R& section) {
    for (const auto& field : fields::table<R>()) {
        if (!fields::find<Profile>(field.key)) continue;  // the section's own settings
        fields::with_resolved(field.key, [&](const auto& f) {
            std::visit(
                [&](auto member) {
                    using T = typename std::remove_cvref_t<decltype(f)>::type;
                    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(section.*member)>, std::optional<T>>)
                        over(r.*f.resolved, section.*member);
                },
                field.member);
        });
    }
}

}  // namespace

Result<ResolvedProfile> resolve_profile(const ConfigFile& config, const std::string& name, ConfigBinary binary,
                                        const std::filesystem::path& config_dir) {
    auto it = config.profiles.find(name);
    if (it == config.profiles.end()) {
        std::string list = "[";
        bool first = true;
        for (const auto& n : collect_profile_names(config)) {
            if (!first) list += ", ";
            list += debug_quote(n);
            first = false;
        }
        list += "]";
        return fail(CliError::config_missing(
            fmt::format("Profile '{}' not found in config (available: {})", name, list)));
    }
    const Profile& p = it->second;
    if (binary == ConfigBinary::Zub && !p.zub && p.qo_zub)
        return fail(CliError::config_missing(fmt::format(
            "Profile '{0}' contains [{0}.qo-zub] settings but no [{0}.zub] settings; `zub` will not consume the "
            "`qo-zub` namespace",
            name)));
    if (binary == ConfigBinary::QoZub && !p.qo_zub && p.zub)
        return fail(CliError::config_missing(fmt::format(
            "Profile '{0}' contains [{0}.zub] settings but no [{0}.qo-zub] settings; `qo-zub` will not consume the "
            "`zub` namespace",
            name)));

    ResolvedProfile r;
    r.profile_name = name;
    r.binary = std::string(config_binary_name(binary));
    take_shared(r, p);

    const bool transfer_defaults =
        binary == ConfigBinary::Zub || binary == ConfigBinary::QoZub || binary == ConfigBinary::Filaro;

    switch (binary) {
        case ConfigBinary::Zub:
        case ConfigBinary::QoZub: {
            const bool zub = binary == ConfigBinary::Zub;
            const auto& sec = zub ? p.zub : p.qo_zub;
            r.account_id = shared(p.account_id);
            if (zub) {
                r.ksn = shared(p.ksn);
                r.idc = shared(p.idc);
                r.cluster = shared(p.cluster);
                r.addr_family = shared(p.addr_family);
            } else {
                r.control_endpoint = shared(p.control_endpoint);
                r.auth_mode = ResolvedText{};
            }
            if (sec) {
                overlay_section(r, *sec);
                over(*r.account_id, sec->account_id);
                if (zub) {
                    over(r.ksn, sec->ksn);
                    over(r.idc, sec->idc);
                    over(r.cluster, sec->cluster);
                    over(r.addr_family, sec->addr_family);
                } else {
                    over(r.control_endpoint, sec->control_endpoint);
                    if (sec->auth_mode) {
                        auto mode = parse_qo_zub_auth_mode(*sec->auth_mode);
                        if (!mode) return fail(mode.error());
                        r.auth_mode = ResolvedText{*mode, ValueSource::BinaryOverride};
                    }
                }
            }
            break;
        }
        case ConfigBinary::ZubVector:
        case ConfigBinary::ZubTable: {
            r.control_endpoint = shared(p.control_endpoint);
            const auto& sec = binary == ConfigBinary::ZubVector ? p.zubvector : p.zubtable;
            if (sec) overlay_section(r, *sec);
            break;
        }
        case ConfigBinary::Filaro: {
            r.control_endpoint = shared(p.control_endpoint);
            r.account_id = ResolvedText{};
            r.auth_mode = ResolvedText{};
            r.auth_endpoint = ResolvedText{};
            r.default_instance = ResolvedText{};
            r.default_space = ResolvedText{};
            if (p.filaro) {
                const auto& sec = *p.filaro;
                overlay_section(r, sec);
                over(*r.account_id, sec.account_id);
                over(*r.auth_endpoint, sec.auth_endpoint);
                over(*r.default_instance, sec.default_instance);
                over(*r.default_space, sec.default_space);
                if (sec.auth_mode) {
                    auto mode = parse_filaro_auth_mode(*sec.auth_mode);
                    if (!mode) return fail(mode.error());
                    r.auth_mode = ResolvedText{*mode, ValueSource::BinaryOverride};
                }
            }
            break;
        }
    }

    for (const auto& d : fields::kDefaults) {
        if (!d.network && !transfer_defaults) continue;
        fields::with_resolved(d.key, [&](const auto& f) {
            using T = typename std::remove_cvref_t<decltype(f)>::type;
            dflt(r.*f.resolved, fields::default_as<T>(d.value));
        });
    }

    if (binary == ConfigBinary::QoZub && !r.control_endpoint.value)
        if (auto derived = derive_control_endpoint(r.endpoint.value))
            r.control_endpoint = {std::move(derived), ValueSource::Derived};

    for (ResolvedText* v : {&r.access_key_id, &r.secret_access_key, &r.security_token})
        if (auto ok = decrypt_if_encrypted(v->value, config_dir); !ok) return fail(ok.error());
    return r;
}

Result<ResolvedProfile> resolve_profile_without_file_credentials(const ConfigFile& config,
                                                                 const std::string& name, ConfigBinary binary,
                                                                 const std::filesystem::path& config_dir) {
    ConfigFile copy = config;
    if (auto it = copy.profiles.find(name); it != copy.profiles.end()) {
        Profile& p = it->second;
        auto clear = [](auto& rec) { fields::for_each_credential(rec, [](OptText& v) { v.reset(); }); };
        clear(p);
        if (p.zub) clear(*p.zub);
        if (p.qo_zub) clear(*p.qo_zub);
        if (p.zubvector) clear(*p.zubvector);
        if (p.zubtable) clear(*p.zubtable);
        if (p.filaro) clear(*p.filaro);
    }
    return resolve_profile(copy, name, binary, config_dir);
}

// ---- environment layers ----

namespace {

// A setting's variable is its key in capitals; two keys are spelled shorter.
std::string env_key(std::string_view key) {
    if (key == "access_key_id") return "ACCESS_KEY";
    if (key == "secret_access_key") return "SECRET_KEY";
    std::string up(key);
    for (char& c : up)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return up;
}

// A value that does not parse leaves the setting unset.
void read_env_value(OptText& dst, std::string v, std::string_view) { dst = std::move(v); }
void read_env_value(OptBool& dst, const std::string& v, std::string_view) {
    if (auto b = parse_bool_value(v)) dst = *b;
}
void read_env_value(OptU32& dst, const std::string& v, std::string_view name) {
    if (auto n = parse_unsigned_value(v, name)) dst = *n;
}
void read_env_value(OptU64& dst, const std::string& v, std::string_view name) {
    if (auto n = parse_positive_value(v, name)) dst = *n;
}

}  // namespace

Profile profile_from_env(const Environment& env, std::string_view prefix, bool include_credentials) {
    Profile p;
    auto var = [&](std::string_view name) { return env.get(fmt::format("{}_{}", prefix, name)); };
    for (const auto& f : fields::kProfile) {
        const bool credential = std::visit([&](auto m) { return fields::is_credential(p, p.*m); }, f.member);
        if (credential && !include_credentials) continue;
        // For two spellings the first one that is set decides, parsed or not.
        const std::string name = env_key(f.key);
        auto v = var(name);
        if (!v && !f.alias.empty()) v = var(env_key(f.alias));
        if (!v) continue;
        std::visit([&](auto m) { read_env_value(p.*m, std::move(*v), name); }, f.member);
    }
    // Two settings of the family sections have variables of their own.
    if (auto v = var("CONTROL_ENDPOINT")) p.control_endpoint = std::move(*v);
    if (auto v = var("ACCOUNT_ID")) p.account_id = std::move(*v);
    return p;
}

Profile profile_from_public_env(const Environment& env) { return profile_from_env(env, "ZUB", false); }
Profile profile_from_public_env_with_credentials(const Environment& env) { return profile_from_env(env, "ZUB", true); }

Profile profile_from_internal_env(const Environment& env) {
    Profile p = profile_from_env(env, "QUILL_ZUB", true);
    if (auto ksn = env.get("QUILL_ZUB_KSN"); ksn && !utf8::trim(*ksn).empty()) {
        p.ksn = *ksn;
        p.idc = env.get("QUILL_ZUB_IDC");
        p.cluster = env.get("QUILL_ZUB_CLUSTER");
        p.addr_family = env.get("QUILL_ZUB_ADDR_FAMILY");
    }
    return p;
}

namespace {
bool has_text(const OptText& v) { return v && !utf8::trim(*v).empty(); }
void drop_discovery(Profile& p) {
    p.ksn.reset();
    p.idc.reset();
    p.cluster.reset();
    p.addr_family.reset();
}
}  // namespace

Profile Profile::merge(const Profile& lower, const Profile& upper) {
    Profile out = lower;
    for (const auto& f : fields::kProfile)
        std::visit([&](auto m) { if (upper.*m) out.*m = upper.*m; }, f.member);
    for (OptText Profile::*m : {&Profile::ksn, &Profile::idc, &Profile::cluster, &Profile::addr_family,
                                &Profile::control_endpoint, &Profile::account_id})
        if (upper.*m) out.*m = upper.*m;
    if (upper.zub) out.zub = upper.zub;
    if (upper.qo_zub) out.qo_zub = upper.qo_zub;
    if (upper.zubvector) out.zubvector = upper.zubvector;
    if (upper.zubtable) out.zubtable = upper.zubtable;
    if (upper.filaro) out.filaro = upper.filaro;
    return out;
}

void overlay_exclusive(Profile& acc, Profile layer, bool ksn_wins) {
    const bool k = has_text(layer.ksn);
    const bool e = has_text(layer.endpoint);
    if (k && ksn_wins) {
        acc.endpoint.reset();
        layer.endpoint.reset();
    } else if (k && !e) {
        acc.endpoint.reset();
    } else if (e) {
        drop_discovery(acc);
        if (!ksn_wins) drop_discovery(layer);
    }
    acc = Profile::merge(acc, layer);
}

Profile merge_profile_layers(Profile environment, Profile file, Profile command_line) {
    Profile acc;
    overlay_exclusive(acc, std::move(environment), true);
    overlay_exclusive(acc, std::move(file), true);
    overlay_exclusive(acc, std::move(command_line), false);
    return acc;
}

}  // namespace mirel
