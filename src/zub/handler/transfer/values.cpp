/*
 * Checks the text of transfer options and gathers it into an ObjectOptions value.
 * validate_object_headers takes the fields in a fixed order (content type, storage class, ACL,
 * metadata) and returns the first error, so a caller never sees a partly filled result. The
 * fixed-choice options share one list check, while metadata is cut up, cleaned and tested pair by
 * pair. The helpers work on views into the caller's text, and strings are copied only where they
 * enter the result.
 */
#include <algorithm>
#include <cctype>
#include <limits>

#include <fmt/format.h>

#include "core/agent/command_inputs.hpp"
#include "core/net/throttle.hpp"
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
        // Plain char may be signed; without the cast, bytes from 0x80 up would be negative, fall
        // below 0x20 and make every non-ASCII UTF-8 text count as control characters.
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

namespace {

// Spells the ranges out instead of calling isalnum, so the answer depends neither on the locale
// nor on the sign of char.
bool is_token_char(char c) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return alnum || std::string_view("!$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Returns a view into s, so the text behind s must outlive it; an all-blank input gives an empty
// view.
std::string_view trim_ws(std::string_view s) {
    while (!s.empty() && is_ws(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_ws(s.back())) s.remove_suffix(1);
    return s;
}

constexpr std::string_view kStorageClasses[] = {"STANDARD", "IA", "ARCHIVE_FR", "INTELLIGENT_TIERING",
                                                "COLD_ARCHIVE", "ARCHIVE", "DEEP_COLD_ARCHIVE"};
constexpr std::string_view kAcls[] = {"private", "public-read", "public-read-write", "authenticated-read",
                                      "bucket-owner-read", "bucket-owner-full-control", "bucket-owner-entrusted",
                                      "default"};

// An absent option passes. A present one must match an entry exactly, case included: "ia" fails
// although "IA" is listed, and the error names the whole list in array order.
template <std::size_t N>
Result<void> check_choice(std::string_view option, const std::optional<std::string>& v,
                          const std::string_view (&list)[N]) {
    if (!v) return {};
    for (auto c : list)
        if (c == *v) return {};
    std::string joined;
    for (auto c : list) joined += (joined.empty() ? "" : ", ") + std::string(c);
    return fail(CliError::validation(fmt::format("invalid --{} '{}': expected one of {}", option, *v, joined)));
}

}  // namespace

Result<ObjectOptions> validate_object_headers(const std::optional<std::string>& content_type,
                                              const std::optional<std::string>& storage_class,
                                              const std::optional<std::string>& acl,
                                              const std::optional<std::string>& meta) {
    if (auto r = check_content_type_option(content_type); !r) return fail(r.error());
    if (auto r = check_choice("storage-class", storage_class, kStorageClasses); !r) return fail(r.error());
    if (auto r = check_choice("acl", acl, kAcls); !r) return fail(r.error());
    ObjectOptions o{content_type, storage_class, acl, {}};
    // No --meta means empty metadata, but a --meta that is present and blank is an error.
    if (!meta) return o;
    if (trim_ws(*meta).empty())
        return fail(CliError::validation("invalid --meta: expected key=value pairs separated by '#'"));
    std::string_view rest = *meta;
    // Each round takes the text up to the next '#'. "a=1#b=2" gives "a=1", then "b=2", where hash
    // is npos and substr takes the rest. A trailing '#' leaves an empty last pair, which fails for
    // want of '='.
    while (true) {
        auto hash = rest.find('#');
        std::string_view pair = rest.substr(0, hash);
        auto eq = pair.find('=');
        if (eq == std::string_view::npos)
            return fail(CliError::validation(fmt::format("invalid --meta pair '{}': expected key=value", pair)));
        // The first '=' splits the pair, so "k=a=b" has the value "a=b". The key is trimmed; the
        // value keeps its blanks.
        std::string_view k = trim_ws(pair.substr(0, eq)), v = pair.substr(eq + 1);
        // Dropping the 11-character prefix before the checks below makes "x-zub-meta-a" and "a"
        // the same key for the duplicate test, and turns a bare prefix into an empty key.
        if (k.starts_with("x-zub-meta-")) k.remove_prefix(11);
        if (k.empty()) return fail(CliError::validation("invalid --meta: metadata key must not be empty"));
        // all_of is true for an empty range, so the empty-key check has to stand on its own above.
        if (!std::all_of(k.begin(), k.end(), is_token_char))
            return fail(CliError::validation(
                fmt::format("invalid --meta key '{}': metadata keys must be valid HTTP token characters", k)));
        if (auto r = check_meta_value_option(v); !r) return fail(r.error());
        // Header names ignore case: "a" and "A" would be one header sent twice.
        for (const auto& [seen, unused] : o.metadata)
            if (ascii::iequals(seen, k))
                return fail(CliError::validation(fmt::format("invalid --meta: duplicate metadata key '{}'", k)));
        o.metadata.emplace(std::string(k), std::string(v));
        if (hash == std::string_view::npos) break;
        rest = rest.substr(hash + 1);
    }
    return o;
}

std::optional<std::uint64_t> parse_u64_opt(std::string_view t) {
    return ascii::parse_plus_digits(t);
}

}  // namespace mirel::zub::transfer
