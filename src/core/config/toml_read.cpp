// The one translation unit that reads TOML: config.toml and credentials.toml
// are read strictly (unknown keys, two spellings of one key and values of the
// wrong kind all make the document unreadable).

#include <limits>

#include <toml++/toml.h>

#include "core/config/fields.hpp"
#include "core/config/file_io.hpp"
#include "core/config/profile.hpp"
#include "core/config/toml_scan.hpp"
#include "core/config/io_errors.hpp"

namespace mirel {

namespace {

using ReadResult = std::expected<void, std::string>;
std::unexpected<std::string> bad(std::string why) { return std::unexpected(std::move(why)); }

// Removes one UTF-8 byte order mark, the three bytes EF BB BF, from the front; text without it
// passes unchanged.
std::string_view strip_bom(std::string_view s) {
    if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
    return s;
}

ReadResult read_text(const toml::node& v, OptText& out, std::string_view key) {
    const auto* s = v.as_string();
    if (!s) return bad(fmt::format("invalid type for `{}`: expected a string", key));
    out = s->get();
    return {};
}

ReadResult read_value(const toml::node& v, OptText& out, std::string_view key) { return read_text(v, out, key); }

ReadResult read_value(const toml::node& v, OptBool& out, std::string_view key) {
    const auto* b = v.as_boolean();
    if (!b) return bad(fmt::format("invalid type for `{}`: expected a boolean", key));
    out = b->get();
    return {};
}

// TOML integers are signed 64-bit here, so values end at 9223372036854775807 and only negative
// ones need refusing before the cast.
ReadResult read_value(const toml::node& v, OptU64& out, std::string_view key) {
    const auto* i = v.as_integer();
    if (!i || i->get() < 0) return bad(fmt::format("invalid value for `{}`: expected u64", key));
    out = static_cast<std::uint64_t>(i->get());
    return {};
}

// The limit is compared in 64 bits before the narrowing cast: 4294967295 passes, and 4294967296 is
// refused instead of wrapping to 0.
ReadResult read_value(const toml::node& v, OptU32& out, std::string_view key) {
    const auto* i = v.as_integer();
    if (!i || i->get() < 0 || i->get() > std::numeric_limits<std::uint32_t>::max())
        return bad(fmt::format("invalid value for `{}`: expected u32", key));
    out = static_cast<std::uint32_t>(i->get());
    return {};
}

// One entry of a record through its field table; false when the key is not
// one of the record's spellings.
template <class R>
std::optional<ReadResult> read_field(R& rec, std::string_view key, const toml::node& v) {
    for (const auto& f : fields::table<R>()) {
        if (f.key != key && (f.alias.empty() || f.alias != key)) continue;
        // f.member holds one of several member-pointer types. visit calls the lambda with the real
        // one, and its type selects the read_value overload, so a new field type in the tables
        // needs an overload above.
        return std::visit(
            [&](auto m) -> ReadResult {
                // The parser already refuses one key written twice, so a filled member means the
                // key and its alias both appear in the record.
                if ((rec.*m).has_value()) return bad(fmt::format("duplicate field `{}`", f.key));
                return read_value(v, rec.*m, key);
            },
            f.member);
    }
    // An empty optional means an unknown key, which is different from a result that carries an
    // error; callers test the outer optional first.
    return std::nullopt;
}

// Reads a whole sub-table through read_field. out is set only after each entry has been accepted,
// and it is set for an empty table too, so a section without keys still counts as present.
template <class R>
ReadResult read_section(const toml::node& v, std::optional<R>& out, std::string_view key) {
    // A filled out means two spellings led to the same section, such as qo-zub and qo_zub in one
    // profile.
    if (out) return bad(fmt::format("duplicate field `{}`", key));
    const auto* t = v.as_table();
    if (!t) return bad(fmt::format("invalid type for `{}`: expected a table", key));
    R rec{};
    for (auto&& [k, val] : *t) {
        auto r = read_field(rec, k.str(), val);
        if (!r) return bad(fmt::format("unknown field `{}`", k.str()));
        if (!*r) return *r;
    }
    out = std::move(rec);
    return {};
}

// Section names are tried first, then the profile's own fields. The first bad entry ends the
// reading, and p may be half filled by then; the caller drops it.
ReadResult read_profile(const toml::table& t, Profile& p) {
    for (auto&& [k, v] : t) {
        std::string_view key = k.str();
        ReadResult r;
        if (key == "zub") r = read_section(v, p.zub, "zub");
        else if (key == "qo-zub" || key == "qo_zub") r = read_section(v, p.qo_zub, "qo-zub");
        else if (key == "zubvector") r = read_section(v, p.zubvector, "zubvector");
        else if (key == "zubtable") r = read_section(v, p.zubtable, "zubtable");
        else if (key == "filaro") r = read_section(v, p.filaro, "filaro");
        else {
            auto f = read_field(p, key, v);
            if (!f) return bad(fmt::format("unknown field `{}`", key));
            r = *f;
        }
        if (!r) return r;
    }
    return {};
}

}  // namespace

Result<ConfigFile> parse_config_text(std::string_view text) {
    // The caller replaces every failure with one message naming the file, so
    // the reader's description only travels in the error for diagnostics.
    if (auto deep = toml_nesting_problem(text)) return fail(CliError::validation(std::move(*deep)));
    toml::table root;
    try {
        // The nesting check comes before the parser, so text it objects to never reaches
        // toml::parse. The parser reports by exception, which is turned into a Result here.
        root = toml::parse(strip_bom(text));
    } catch (const toml::parse_error& e) {
        return fail(CliError::validation(std::string(e.description())));
    }
    ConfigFile cfg;
    // Each top-level entry is a profile, so a bare key at the top, such as region = "x", is
    // refused.
    for (auto&& [k, v] : root) {
        const auto* t = v.as_table();
        if (!t) return fail(CliError::validation(fmt::format("profile `{}` is not a table", k.str())));
        Profile p;
        if (auto r = read_profile(*t, p); !r) return fail(CliError::validation(r.error()));
        cfg.profiles.emplace(std::string(k.str()), std::move(p));
    }
    return cfg;
}

// Adds to parse_config_text what depends on the path: reading the document, and an error that
// names the file in place of the parser's own description.
Result<ConfigFile> ConfigFile::load(const std::filesystem::path& path) {
    auto text = read_document(path, "config");
    if (!text) return fail(text.error());
    // Having no document is not an error. It gives a config without profiles, which build_runtime
    // accepts for the default profile.
    if (!*text) return ConfigFile{};
    auto cfg = parse_config_text(**text);
    if (!cfg)
        return fail(CliError::validation(
            fmt::format("Failed to parse config file {}; validate its TOML syntax and schema", path.string())));
    // Needs the filled sections, so it follows the parse. Code that calls parse_config_text
    // directly does not get this check.
    for (const auto& [name, prof] : cfg->profiles)
        if (prof.zub && prof.zub->auth_mode)
            return fail(CliError::validation(
                fmt::format("auth_mode is not supported in [{}.zub]; use [{}.qo-zub]", name, name)));
    return cfg;
}

// ---- credentials.toml ----

namespace {

// Stores one of the three key fields. For another key it sets matched to false and returns
// success, so callers must test matched before the result, or an unknown key would slip through.
ReadResult read_aksk_key(std::string_view key, const toml::node& v, OptText& a, OptText& s, OptText& t, bool& matched) {
    matched = true;
    OptText* dst = key == "access_key_id" ? &a : key == "secret_access_key" ? &s : key == "security_token" ? &t : nullptr;
    if (!dst) {
        matched = false;
        return {};
    }
    return read_text(v, *dst, key);
}

ReadResult read_aksk(const toml::node& v, std::optional<StoredAkskCredentials>& out, std::string_view name) {
    if (out) return bad(fmt::format("duplicate field `{}`", name));
    const auto* t = v.as_table();
    if (!t) return bad(fmt::format("invalid type for `{}`: expected a table", name));
    StoredAkskCredentials rec;
    for (auto&& [k, val] : *t) {
        bool matched = false;
        auto r = read_aksk_key(k.str(), val, rec.access_key_id, rec.secret_access_key, rec.security_token, matched);
        if (!matched) return bad(fmt::format("unknown field `{}`", k.str()));
        if (!r) return r;
    }
    out = std::move(rec);
    return {};
}

// Has no duplicate test like the one in read_aksk, since oauth has one spelling and the parser
// refuses a repeated key. A failure leaves out as it was.
ReadResult read_oauth(const toml::node& v, std::optional<StoredOAuthCredentials>& out) {
    const auto* t = v.as_table();
    if (!t) return bad("invalid type for `oauth`: expected a table");
    StoredOAuthCredentials rec;
    for (auto&& [k, val] : *t) {
        std::string_view key = k.str();
        OptText* dst = key == "access_token"    ? &rec.access_token
                       : key == "refresh_token" ? &rec.refresh_token
                       : key == "expires_at"    ? &rec.expires_at
                       : key == "token_type"    ? &rec.token_type
                       : key == "client_id"     ? &rec.client_id
                       : key == "instance_id"   ? &rec.instance_id
                       : key == "user_id"       ? &rec.user_id
                       : key == "auth_endpoint" ? &rec.auth_endpoint
                                                : nullptr;
        // These keys are plain text. expires_at is among them, so a TOML date without quotes is
        // refused.
        if (dst) {
            if (auto r = read_text(val, *dst, key); !r) return r;
        } else if (key == "scope") {
            const auto* arr = val.as_array();
            if (!arr) return bad("invalid type for `scope`: expected an array");
            // Order and repeats are kept. A single element of another kind rejects the whole
            // document, not just that element.
            for (auto&& el : *arr) {
                const auto* s = el.as_string();
                if (!s) return bad("invalid type in `scope`: expected strings");
                rec.scope.push_back(s->get());
            }
        } else {
            return bad(fmt::format("unknown field `{}`", key));
        }
    }
    out = std::move(rec);
    return {};
}

ReadResult read_filaro_creds(const toml::node& v, std::optional<FilaroCredentials>& out) {
    const auto* t = v.as_table();
    if (!t) return bad("invalid type for `filaro`: expected a table");
    FilaroCredentials rec;
    for (auto&& [k, val] : *t) {
        if (k.str() == "oauth") {
            if (auto r = read_oauth(val, rec.oauth); !r) return r;
            continue;
        }
        bool matched = false;
        auto r = read_aksk_key(k.str(), val, rec.access_key_id, rec.secret_access_key, rec.security_token, matched);
        if (!matched) return bad(fmt::format("unknown field `{}`", k.str()));
        if (!r) return r;
    }
    out = std::move(rec);
    return {};
}

// A profile may hold keys directly and in sections at once. Both are stored side by side; which
// one wins is not decided here.
ReadResult read_credential_profile(const toml::node& v, CredentialProfile& p) {
    const auto* t = v.as_table();
    if (!t) return bad("a credentials profile must be a table");
    for (auto&& [k, val] : *t) {
        std::string_view key = k.str();
        ReadResult r;
        if (key == "zub") r = read_aksk(val, p.zub, "zub");
        else if (key == "qo-zub" || key == "qo_zub") r = read_aksk(val, p.qo_zub, "qo-zub");
        else if (key == "filaro") r = read_filaro_creds(val, p.filaro);
        else {
            bool matched = false;
            r = read_aksk_key(key, val, p.access_key_id, p.secret_access_key, p.security_token, matched);
            if (!matched) return bad(fmt::format("unknown field `{}`", key));
        }
        if (!r) return r;
    }
    return {};
}

}  // namespace

// Takes the same path as parse_config_text, but returns the bare description as its error and
// requires schema_version at the top.
std::expected<CredentialsFile, std::string> CredentialsFile::parse_toml(std::string_view text) {
    if (auto deep = toml_nesting_problem(text)) return std::unexpected(std::move(*deep));
    toml::table root;
    try {
        root = toml::parse(strip_bom(text));
    } catch (const toml::parse_error& e) {
        return std::unexpected(std::string(e.description()));
    }
    CredentialsFile doc;
    const toml::node* version = root.get("schema_version");
    if (!version) return std::unexpected("missing field `schema_version`");
    const auto* vi = version->as_integer();
    if (!vi || vi->get() < 0 || vi->get() > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected("invalid value for `schema_version`: expected u32");
    // Only the range was checked; the number is recorded and not compared with a known version
    // here.
    doc.schema_version = static_cast<std::uint32_t>(vi->get());
    for (auto&& [k, v] : root) {
        // Already read above and not a profile. Without the skip, the integer would fail as a
        // profile that is not a table.
        if (k.str() == "schema_version") continue;
        CredentialProfile p;
        if (auto r = read_credential_profile(v, p); !r) return std::unexpected(r.error());
        doc.profiles.emplace(std::string(k.str()), std::move(p));
    }
    return doc;
}

}  // namespace mirel
