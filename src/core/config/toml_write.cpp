// Canonical TOML writer of the two settings documents: the whole text is
// regenerated from the records, in fixed key order and byte order of names.

#include <limits>

#include "core/config/fields.hpp"
#include "core/config/profile.hpp"
#include "core/config/secrets.hpp"
#include "core/config/io_errors.hpp"

namespace mirel {

namespace {

std::string toml_string(std::string_view s) {
    std::string out = "\"";
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7F) out += fmt::format("\\u{:04X}", c);
                else out += ch;
        }
    }
    return out + "\"";
}

std::string toml_key(std::string_view k) {
    bool bare = !k.empty();
    for (char c : k)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            bare = false;
    return bare ? std::string(k) : toml_string(k);
}

using WriteResult = std::expected<void, std::string>;

void line(std::string& out, std::string_view key, std::string_view value) {
    out += toml_key(key);
    out += " = ";
    out += value;
    out += '\n';
}

WriteResult write_value(std::string& out, std::string_view key, const OptText& v) {
    line(out, key, toml_string(*v));
    return {};
}
WriteResult write_value(std::string& out, std::string_view key, const OptBool& v) {
    line(out, key, *v ? "true" : "false");
    return {};
}
WriteResult write_value(std::string& out, std::string_view key, const OptU32& v) {
    line(out, key, std::to_string(*v));
    return {};
}
WriteResult write_value(std::string& out, std::string_view key, const OptU64& v) {
    // TOML integers are signed 64-bit.
    if (*v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::unexpected(fmt::format("out-of-range value for `{}`: {} exceeds i64", key, *v));
    line(out, key, std::to_string(*v));
    return {};
}

template <class R>
WriteResult write_fields(std::string& out, const R& rec) {
    for (const auto& f : fields::table<R>()) {
        auto r = std::visit(
            [&](auto m) -> WriteResult {
                if (!(rec.*m)) return {};
                return write_value(out, f.key, rec.*m);
            },
            f.member);
        if (!r) return r;
    }
    return {};
}

void header(std::string& out, std::string path) {
    if (!out.empty()) out += '\n';
    out += '[' + path + "]\n";
}

template <class R>
WriteResult write_section(std::string& out, const std::string& profile_key, std::string_view key,
                          const std::optional<R>& sec) {
    if (!sec) return {};
    header(out, profile_key + "." + std::string(key));
    return write_fields(out, *sec);
}

void write_aksk_lines(std::string& out, const OptText& a, const OptText& s, const OptText& t) {
    if (a) line(out, "access_key_id", toml_string(*a));
    if (s) line(out, "secret_access_key", toml_string(*s));
    if (t) line(out, "security_token", toml_string(*t));
}

}  // namespace

Result<std::string> serialize_config_file(const ConfigFile& config) {
    std::string out;
    for (const auto& [name, p] : config.profiles) {
        const std::string pk = toml_key(name);
        std::string body;
        if (auto r = write_fields(body, p); !r)
            return fail(CliError::validation(fmt::format("Failed to serialize config: {}", r.error())));
        const bool any_section = p.zub || p.qo_zub || p.zubvector || p.zubtable || p.filaro;
        // A table holding only sub-tables gets no header of its own.
        if (!body.empty() || !any_section) {
            header(out, pk);
            out += body;
        }
        WriteResult r = write_section(out, pk, "zub", p.zub);
        if (r) r = write_section(out, pk, "qo-zub", p.qo_zub);
        if (r) r = write_section(out, pk, "zubvector", p.zubvector);
        if (r) r = write_section(out, pk, "zubtable", p.zubtable);
        if (r) r = write_section(out, pk, "filaro", p.filaro);
        if (!r) return fail(CliError::validation(fmt::format("Failed to serialize config: {}", r.error())));
    }
    return out;
}

namespace {

// Seals one credential value unless it is empty, sealed or a placeholder.
Result<void> seal(OptText& v, const std::string& key) {
    if (!v || v->empty() || is_sealed(*v) || is_placeholder(*v)) return {};
    auto sealed = encrypt_secret(key, *v);
    if (!sealed) return fail(sealed.error());
    *v = std::move(*sealed);
    return {};
}

template <class R>
Result<void> seal_record(std::optional<R>& rec, const std::string& key) {
    if (!rec) return {};
    for (OptText* v : {&rec->access_key_id, &rec->secret_access_key, &rec->security_token})
        if (auto r = seal(*v, key); !r) return r;
    return {};
}

}  // namespace

Result<void> write_config_file(const ConfigFile& config, const std::filesystem::path& dir,
                               const std::filesystem::path& path) {
    if (auto made = create_config_dir(dir); !made)
        return fail(cfgutil::io_error(made.error(), fmt::format("Failed to create config dir {}: {}", dir.string(),
                                                                cfgutil::os_message(made.error()))));
    auto key = load_or_create_master_key(dir);
    if (!key) return fail(key.error());
    ConfigFile copy = config;
    for (auto& [name, p] : copy.profiles) {
        for (OptText* v : {&p.access_key_id, &p.secret_access_key, &p.security_token})
            if (auto r = seal(*v, *key); !r) return r;
        if (auto r = seal_record(p.zub, *key); !r) return r;
        if (auto r = seal_record(p.qo_zub, *key); !r) return r;
        if (auto r = seal_record(p.zubvector, *key); !r) return r;
        if (auto r = seal_record(p.zubtable, *key); !r) return r;
        if (auto r = seal_record(p.filaro, *key); !r) return r;
    }
    auto text = serialize_config_file(copy);
    if (!text) return fail(text.error());
    return write_file_atomically(path, *text);
}

std::expected<std::string, std::string> CredentialsFile::to_toml() const {
    std::string out = fmt::format("schema_version = {}\n", schema_version);
    auto hdr = [&](const std::string& path) { out += "\n[" + path + "]\n"; };
    for (const auto& [name, p] : profiles) {
        const std::string pk = toml_key(name);
        const bool plain = p.access_key_id || p.secret_access_key || p.security_token;
        const bool any_section = p.zub || p.qo_zub || p.filaro;
        if (plain || !any_section) {
            hdr(pk);
            write_aksk_lines(out, p.access_key_id, p.secret_access_key, p.security_token);
        }
        for (auto [key, sec] : {std::pair{"zub", &p.zub}, std::pair{"qo-zub", &p.qo_zub}}) {
            if (!*sec) continue;
            hdr(pk + "." + key);
            write_aksk_lines(out, (*sec)->access_key_id, (*sec)->secret_access_key, (*sec)->security_token);
        }
        if (p.filaro) {
            const auto& f = *p.filaro;
            const bool fplain = f.access_key_id || f.secret_access_key || f.security_token;
            if (fplain || !f.oauth) {
                hdr(pk + ".filaro");
                write_aksk_lines(out, f.access_key_id, f.secret_access_key, f.security_token);
            }
            if (f.oauth) {
                const auto& o = *f.oauth;
                hdr(pk + ".filaro.oauth");
                if (o.access_token) line(out, "access_token", toml_string(*o.access_token));
                if (o.refresh_token) line(out, "refresh_token", toml_string(*o.refresh_token));
                if (o.expires_at) line(out, "expires_at", toml_string(*o.expires_at));
                if (o.token_type) line(out, "token_type", toml_string(*o.token_type));
                if (o.scope.size() == 1) {
                    line(out, "scope", "[" + toml_string(o.scope[0]) + "]");
                } else if (o.scope.size() > 1) {
                    std::string arr = "[\n";
                    for (const auto& s : o.scope) arr += "    " + toml_string(s) + ",\n";
                    line(out, "scope", arr + "]");
                }
                if (o.instance_id) line(out, "instance_id", toml_string(*o.instance_id));
                if (o.user_id) line(out, "user_id", toml_string(*o.user_id));
                if (o.auth_endpoint) line(out, "auth_endpoint", toml_string(*o.auth_endpoint));
            }
        }
    }
    return out;
}

}  // namespace mirel
