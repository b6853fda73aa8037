#include "zub/client/url.hpp"

#include <cctype>

namespace mirel::zub {

// An IPv6 host already carries its brackets, so the port can follow directly. A query that is
// present but empty still writes its "?".
std::string ParsedUrl::serialize() const {
    std::string out = scheme + "://" + host;
    if (port) out += ":" + *port;
    out += path;
    if (query) out += "?" + *query;
    return out;
}

// The error pointer may be null; it is written just on failure and left alone on success.
std::optional<ParsedUrl> parse_url(std::string_view text, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<ParsedUrl> {
        if (error) *error = why;
        return std::nullopt;
    };
    // Leading and trailing C0 controls and spaces are ignored.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    // The first colon ends the scheme. "host.example:8080" passes the scheme's character test, as
    // dots are allowed, and is refused below because "//" does not follow.
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return fail("relative URL without a base");
    for (std::size_t i = 0; i < colon; ++i) {
        char c = text[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return fail("relative URL without a base");
    }
    ParsedUrl u;
    for (char c : text.substr(0, colon)) u.scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    std::string_view rest = text.substr(colon + 1);
    if (!rest.starts_with("//")) return fail("relative URL without a base");
    rest.remove_prefix(2);
    // The authority is cut off first, so a ':' or '@' further on in the path or query is not taken
    // for a port or user info.
    std::size_t auth_end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, auth_end);
    rest = auth_end == std::string_view::npos ? std::string_view{} : rest.substr(auth_end);
    // The last '@' counts, so "u:p@x@host" leaves "host".
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host, port;
    bool has_port = false;
    // Inside brackets colons belong to the address, so a port is looked for after the ']'.
    if (authority.starts_with("[")) {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return fail("invalid IPv6 address");
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return fail("invalid IPv6 address");
            port = after.substr(1);
            has_port = true;
        }
        for (char c : host.substr(1, host.size() - 2))
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return fail("invalid IPv6 address");
    } else {
        std::size_t pc = authority.rfind(':');
        host = authority.substr(0, pc);
        if (pc != std::string_view::npos) {
            port = authority.substr(pc + 1);
            has_port = true;
        }
        for (unsigned char c : host) {
            if (c <= 0x20 || c == 0x7F || std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos)
                return fail("invalid domain character");
        }
    }
    // http and https need a host and get "/" for an empty path. Other schemes may parse with an
    // empty host, so callers test for it.
    bool special = u.scheme == "http" || u.scheme == "https";
    if (host.empty() && special) return fail("empty host");
    // "host:" would quietly mean the default port; an address with a colon
    // and no port is a typing slip, not a choice.
    if (has_port && port.empty()) return fail("empty port number");
    if (has_port && !port.empty()) {
        unsigned long v = 0;
        // The limit is tested after each digit, so a long run of digits cannot overflow v. Leading
        // zeros vanish: "0080" becomes 80.
        for (char c : port) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return fail("invalid port number");
            v = v * 10 + static_cast<unsigned long>(c - '0');
            if (v > 65535) return fail("invalid port number");
        }
        bool default_port = (u.scheme == "http" && v == 80) || (u.scheme == "https" && v == 443);
        if (!default_port) u.port = std::to_string(v);
    }
    for (char c : host) u.host.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    // The fragment goes before the search for '?', so "/a#b?c" has path "/a" and no query.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    std::size_t q = rest.find('?');
    u.path = std::string(rest.substr(0, q));
    if (q != std::string_view::npos) u.query = std::string(rest.substr(q + 1));
    if (u.path.empty() && special) u.path = "/";
    return u;
}

}  // namespace mirel::zub
