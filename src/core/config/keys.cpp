#include "core/config/keys.hpp"

#include <limits>

#include "core/config/fields.hpp"
#include "core/config/io_errors.hpp"
#include "core/support/ascii.hpp"
#include "core/support/quote.hpp"
#include "core/support/utf8.hpp"

namespace mirel {

using utf8::trim;

std::string normalize_config_key(std::string_view key) {
    static constexpr std::pair<std::string_view, std::string_view> aliases[] = {
        {"request_timeout", "requesttimeout"},
        {"connect_timeout", "connecttimeout"},
        {"max_connections", "maxconnections"},
        {"addr-family", "addr_family"},
        {"batch-concurrency", "batch_concurrency"},
        {"list-concurrency", "list_concurrency"},
        {"multipart-concurrency", "multipart_concurrency"},
        {"overwrite-strategy", "overwrite_strategy"},
        {"checkpoint-threshold", "checkpoint_threshold"},
        {"progress-granularity", "progress_granularity"},
    };
    for (auto [from, to] : aliases)
        if (key == from) return std::string(to);
    return std::string(key);
}

Result<bool> parse_bool_value(std::string_view value) {
    std::string v = ascii::lower(trim(value));
    if (v == "true" || v == "yes" || v == "on" || v == "1") return true;
    if (v == "false" || v == "no" || v == "off" || v == "0") return false;
    return fail(CliError::validation(fmt::format("invalid boolean value '{}': expected true/false", value)));
}

namespace {
// Optional "+" then decimal digits, at most `max`.
std::optional<std::uint64_t> parse_digits(std::string_view value, std::uint64_t max) {
    std::string_view t = trim(value);
    if (t.starts_with('+')) t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        auto d = static_cast<std::uint64_t>(c - '0');
        if (n > (max - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}
}  // namespace

Result<std::uint32_t> parse_unsigned_value(std::string_view value, std::string_view field) {
    auto n = parse_digits(value, std::numeric_limits<std::uint32_t>::max());
    if (!n)
        return fail(CliError::validation(
            fmt::format("invalid value '{}' for {}: expected an unsigned integer", value, field)));
    return static_cast<std::uint32_t>(*n);
}

Result<std::uint64_t> parse_positive_value(std::string_view value, std::string_view field) {
    auto n = parse_digits(value, std::numeric_limits<std::uint64_t>::max());
    if (!n || *n == 0)
        return fail(CliError::validation(
            fmt::format("invalid value '{}' for {}: expected a positive integer", value, field)));
    return *n;
}

Result<std::string> parse_qo_zub_auth_mode(std::string_view value) {
    std::string v = ascii::lower(trim(value));
    if (v == "aksk" || v == "unified") return v;
    return fail(CliError::validation(
        fmt::format("invalid qo-zub auth_mode '{}': expected aksk or unified", value)));
}

Result<std::string> parse_filaro_auth_mode(std::string_view value) {
    std::string v = ascii::lower(trim(value));
    if (v == "aksk" || v == "oauth" || v == "unified") return v;
    return fail(CliError::validation(
        fmt::format("invalid Filaro auth_mode '{}': expected aksk, oauth, or unified", value)));
}

namespace {

Result<void> assign(OptText& dst, std::string_view value, std::string_view) {
    dst = std::string(value);
    return {};
}
Result<void> assign(OptBool& dst, std::string_view value, std::string_view) {
    auto b = parse_bool_value(value);
    if (!b) return fail(b.error());
    dst = *b;
    return {};
}
Result<void> assign(OptU32& dst, std::string_view value, std::string_view typed) {
    auto n = parse_unsigned_value(value, typed);
    if (!n) return fail(n.error());
    dst = *n;
    return {};
}
Result<void> assign(OptU64& dst, std::string_view value, std::string_view typed) {
    auto n = parse_positive_value(value, typed);
    if (!n) return fail(n.error());
    dst = *n;
    return {};
}

// An address that ends its host with ':' and no port ("http://127.0.0.1:")
// would go to the scheme's default port without saying so.
bool has_empty_port(std::string_view endpoint) {
    std::string_view t = trim(endpoint);
    if (auto scheme = t.find("://"); scheme != std::string_view::npos) t.remove_prefix(scheme + 3);
    t = t.substr(0, t.find_first_of("/?#"));
    if (auto at = t.rfind('@'); at != std::string_view::npos) t.remove_prefix(at + 1);
    if (t.starts_with('[')) {
        auto close = t.find(']');
        if (close == std::string_view::npos) return false;
        t.remove_prefix(close + 1);
    }
    auto colon = t.rfind(':');
    return colon != std::string_view::npos && colon + 1 == t.size();
}

// Sets a field through the record's table; nothing when the name is unknown.
template <class R>
std::optional<Result<void>> set_field(R& rec, std::string_view normalized, std::string_view typed,
                                      std::string_view value) {
    const auto* f = fields::find<R>(normalized);
    if (!f) return std::nullopt;
    if (normalized.ends_with("endpoint") && has_empty_port(value))
        return fail(CliError::validation(fmt::format(
            "invalid value '{}' for {}: the port after ':' is empty; give a port number or leave out the ':'", value,
            typed)));
    return std::visit([&](auto m) { return assign(rec.*m, value, typed); }, f->member);
}

}  // namespace

Result<void> set_profile_key(Profile& profile, std::string_view field, std::string_view value) {
    if (auto r = set_field(profile, normalize_config_key(field), field, value)) return *r;
    std::string valid;
    for (const auto& f : fields::kProfile) valid += (valid.empty() ? "" : ", ") + std::string(f.key);
    return fail(CliError::validation(fmt::format("Unknown shared config key '{}'. Valid keys: {}", field, valid)));
}

Result<void> set_zub_override_key(ZubOverride& section, std::string_view field, std::string_view value,
                                  bool is_qo_zub) {
    std::string key = normalize_config_key(field);
    if (key == "auth_mode") {
        if (!is_qo_zub)
            return fail(CliError::validation("auth_mode is not supported by zub; use the qo-zub config namespace"));
        auto mode = parse_qo_zub_auth_mode(value);
        if (!mode) return fail(mode.error());
        section.auth_mode = *mode;
        return {};
    }
    if (auto r = set_field(section, key, field, value)) return *r;
    return fail(CliError::validation(fmt::format("Unknown zub override key '{}'", field)));
}

Result<void> set_service_override_key(ZubServiceOverride& section, std::string_view section_word,
                                      std::string_view field, std::string_view value) {
    if (auto r = set_field(section, normalize_config_key(field), field, value)) return *r;
    return fail(CliError::validation(fmt::format("Unknown {} override key '{}'", section_word, field)));
}

Result<void> set_filaro_override_key(FilaroOverride& section, std::string_view field, std::string_view value) {
    std::string key = normalize_config_key(field);
    if (key == "auth_mode") {
        auto mode = parse_filaro_auth_mode(value);
        if (!mode) return fail(mode.error());
        section.auth_mode = *mode;
        return {};
    }
    if (auto r = set_field(section, key, field, value)) return *r;
    return fail(CliError::validation(fmt::format("Unknown filaro override key '{}'", field)));
}

Result<void> ConfigFile::set_key_path(const std::vector<std::string>& seg, std::string_view value) {
    if (seg.empty() || seg.size() > 3) {
        std::string list;
        for (std::size_t i = 0; i < seg.size(); ++i) list += (i ? ", " : "") + debug_quote(seg[i]);
        return fail(CliError::validation(
            fmt::format("Invalid config key path: [{}] (expected 1-3 segments)", list)));
    }
    const std::string profile_name = seg.size() == 1 ? std::string("default") : seg[0];
    Profile& p = get_or_insert_profile(profile_name);
    if (seg.size() < 3) return set_profile_key(p, seg.back(), value);

    auto binary = parse_config_binary(seg[1]);
    if (!binary)
        return fail(CliError::validation(
            fmt::format("Unknown binary '{}'. Valid: zub, qo-zub, zubvector, zubtable, filaro", seg[1])));
    const std::string& field = seg[2];
    switch (*binary) {
        case ConfigBinary::Zub:
            if (!p.zub) p.zub.emplace();
            return set_zub_override_key(*p.zub, field, value, false);
        case ConfigBinary::QoZub:
            if (!p.qo_zub) p.qo_zub.emplace();
            return set_zub_override_key(*p.qo_zub, field, value, true);
        case ConfigBinary::ZubVector:
            if (!p.zubvector) p.zubvector.emplace();
            return set_service_override_key(*p.zubvector, "zubvector", field, value);
        case ConfigBinary::ZubTable:
            if (!p.zubtable) p.zubtable.emplace();
            return set_service_override_key(*p.zubtable, "zubtable", field, value);
        case ConfigBinary::Filaro:
            if (!p.filaro) p.filaro.emplace();
            return set_filaro_override_key(*p.filaro, field, value);
    }
    return {};
}

namespace {

bool is_family_section_key(std::string_view n) {
    static constexpr std::string_view keys[] = {
        "ksn",           "idc",            "cluster",         "endpoint",          "auth_mode",
        "account_id",    "addr_family",    "addr-family",     "checkpoint_dir",    "requesttimeout",
        "request_timeout", "connecttimeout", "connect_timeout", "maxconnections",  "max_connections",
        "max_retry_count", "control_endpoint", "batch_report_dir", "progress_enabled", "batch_report_format"};
    for (auto k : keys)
        if (n == k) return true;
    return false;
}

bool is_ksn_field(std::string_view n) {
    return n == "ksn" || n == "idc" || n == "cluster" || n == "addr_family" || n == "addr-family";
}

bool is_credential_name(std::string_view n) {
    return n == "access_key_id" || n == "secret_access_key" || n == "security_token";
}

}  // namespace

Result<std::vector<std::string>> validate_config_set_key(std::string_view key, const std::string& profile,
                                                         const Environment& env) {
    if (profile.empty()) return fail(CliError::validation("Invalid profile name: profile must not be empty"));
    std::vector<std::string> seg;
    std::size_t start = 0;
    for (;;) {
        auto dot = key.find('.', start);
        seg.emplace_back(key.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    for (const auto& s : seg)
        if (s.empty())
            return fail(CliError::validation(fmt::format(
                "Invalid config key '{}'. Expected: <field> or <profile>.<field> or <profile>.<binary>.<field>",
                key)));
    if (seg.size() > 3)
        return fail(CliError::validation(fmt::format("Invalid config key '{}': too many segments (max 3)", key)));

    const ConfigBinary family = env.config_binary();
    const std::string word(config_binary_name(family));
    if (seg.size() == 1) {
        const std::string n = seg[0];
        if (is_credential_name(n) || is_family_section_key(n)) seg = {profile, word, n};
        else seg = {profile, n};
    } else if (seg.size() == 2 && is_family_section_key(seg[1])) {
        seg = {seg[0], word, seg[1]};
    }

    const std::string& last = seg.back();
    const bool names_qo_zub = seg.size() == 3 && parse_config_binary(seg[1]) == ConfigBinary::QoZub;
    if (seg.size() == 3 && seg[1] == "zub" && last == "control_endpoint")
        return fail(CliError::validation(
            "control_endpoint is only supported by qo-zub; use `qo-zub config set control_endpoint <value>`"));
    if ((family != ConfigBinary::Zub && is_ksn_field(last)) || (names_qo_zub && is_ksn_field(last)))
        return fail(CliError::validation("KSN config fields are only supported by zub"));
    if (last == "auth_mode") {
        if (family == ConfigBinary::Zub)
            return fail(CliError::validation(
                "auth_mode is not supported by zub; use `qo-zub config set auth_mode <aksk|unified>`"));
        if (!names_qo_zub) {
            if (seg.size() == 3 && seg[1] == "filaro")
                return fail(CliError::validation("auth_mode for filaro is only supported by qo-filaro; use "
                                                 "`qo-filaro config set auth_mode <aksk|oauth|unified>`"));
            return fail(CliError::validation(fmt::format("auth_mode is not supported in the {} config namespace",
                                                         seg.size() == 3 ? seg[1] : std::string())));
        }
    }
    return seg;
}

}  // namespace mirel
