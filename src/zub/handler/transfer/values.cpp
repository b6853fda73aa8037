#include <algorithm>
#include <cctype>
#include <limits>

#include <fmt/format.h>

#include "core/support/ascii.hpp"
#include "zub/handler/transfer/object_requests.hpp"

// The option and size parsers of the transfers: pure functions over
// outside text, kept apart so they can be fuzzed on their own.
namespace mirel::zub::transfer {

namespace {

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

bool has_control_characters(std::string_view v) {
    return std::any_of(v.begin(), v.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

namespace {

bool is_token_char(char c) {
    if (std::isalnum(static_cast<unsigned char>(c))) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

constexpr std::string_view kStorageClasses[] = {"STANDARD", "IA", "ARCHIVE_FR", "INTELLIGENT_TIERING",
                                                "COLD_ARCHIVE", "ARCHIVE", "DEEP_COLD_ARCHIVE"};
constexpr std::string_view kAcls[] = {"private", "public-read", "public-read-write", "authenticated-read",
                                      "bucket-owner-read", "bucket-owner-full-control", "bucket-owner-entrusted",
                                      "default"};

template <std::size_t N>
Result<void> check_choice(std::string_view option, const std::string& v, const std::string_view (&list)[N]) {
    for (auto c : list)
        if (c == v) return {};
    std::string joined;
    for (auto c : list) joined += (joined.empty() ? "" : ", ") + std::string(c);
    return fail(CliError::validation(fmt::format("invalid --{} '{}': expected one of {}", option, v, joined)));
}

Result<void> plain_value(std::string_view option, const std::optional<std::string>& v) {
    if (v && (v->empty() || has_control_characters(*v)))
        return fail(CliError::validation(fmt::format(
            "invalid --{}: header values must be non-empty and must not contain control characters", option)));
    return {};
}

}  // namespace

Result<ObjectOptions> validate_object_headers(const std::optional<std::string>& content_type,
                                              const std::optional<std::string>& storage_class,
                                              const std::optional<std::string>& acl,
                                              const std::optional<std::string>& meta) {
    if (auto r = plain_value("content-type", content_type); !r) return fail(r.error());
    if (auto r = plain_value("storage-class", storage_class); !r) return fail(r.error());
    if (auto r = plain_value("acl", acl); !r) return fail(r.error());
    if (storage_class)
        if (auto r = check_choice("storage-class", *storage_class, kStorageClasses); !r) return fail(r.error());
    if (acl)
        if (auto r = check_choice("acl", *acl, kAcls); !r) return fail(r.error());
    ObjectOptions o{content_type, storage_class, acl, {}};
    if (meta) {
        if (meta->empty()) return fail(CliError::validation("invalid --meta: expected key=value pairs separated by '#'"));
        std::string_view rest = *meta;
        while (true) {
            auto hash = rest.find('#');
            std::string_view pair = rest.substr(0, hash);
            auto eq = pair.find('=');
            if (eq == std::string_view::npos)
                return fail(CliError::validation(fmt::format("invalid --meta pair '{}': expected key=value", pair)));
            std::string_view k = pair.substr(0, eq), v = pair.substr(eq + 1);
            if (k.empty()) return fail(CliError::validation("invalid --meta: metadata key must not be empty"));
            if (!std::all_of(k.begin(), k.end(), is_token_char))
                return fail(CliError::validation(
                    fmt::format("invalid --meta key '{}': metadata keys must be valid HTTP token characters", k)));
            if (has_control_characters(v))
                return fail(CliError::validation("invalid --meta: metadata values must not contain control characters"));
            // Header names ignore case: "a" and "A" would be one header twice.
            for (const auto& [seen, unused] : o.metadata)
                if (ascii::iequals(seen, k))
                    return fail(CliError::validation(fmt::format("invalid --meta: duplicate metadata key '{}'", k)));
            o.metadata.emplace(std::string(k), std::string(v));
            if (hash == std::string_view::npos) break;
            rest = rest.substr(hash + 1);
        }
    }
    return o;
}

std::optional<std::uint64_t> parse_u64_opt(std::string_view t) {
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty() || t.size() > 20) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        unsigned d = static_cast<unsigned>(c - '0');
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

std::optional<std::uint64_t> parse_size_string(std::string_view text) {
    auto trim = [](std::string_view s) {
        while (!s.empty() && is_ws(s.front())) s.remove_prefix(1);
        while (!s.empty() && is_ws(s.back())) s.remove_suffix(1);
        return s;
    };
    std::string_view t = trim(text);
    std::size_t i = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == 0) return std::nullopt;
    auto n = parse_u64_opt(t.substr(0, i));
    if (!n) return std::nullopt;
    std::string unit = ascii::lower(trim(t.substr(i)));
    unsigned shift = 0;
    if (unit.empty() || unit == "b") shift = 0;
    else if (unit == "k" || unit == "kb" || unit == "kib") shift = 10;
    else if (unit == "m" || unit == "mb" || unit == "mib") shift = 20;
    else if (unit == "g" || unit == "gb" || unit == "gib") shift = 30;
    else if (unit == "t" || unit == "tb" || unit == "tib") shift = 40;
    else return std::nullopt;
    if (shift && *n > (std::numeric_limits<std::uint64_t>::max() >> shift)) return std::nullopt;
    return *n << shift;
}

}  // namespace mirel::zub::transfer
