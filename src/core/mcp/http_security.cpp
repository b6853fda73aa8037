/*
 * Decides from the headers alone whether a request may reach the loopback MCP server, and makes
 * the bearer token that such a request must carry. The Host, Origin and Authorization checks each
 * read their header through one strict reader, and the first two share an authority parser and a
 * loopback test. The state holds the token's digest and the port, so security_state_for has to run
 * with the port clients will name before any request is judged.
 */
#include "core/mcp/http_security.hpp"

#include <cctype>
#include <cstring>

#include "core/support/ascii.hpp"
#include "core/support/crypto.hpp"

namespace mirel::mcp {

namespace {

enum class Read { Absent, Unreadable, Value };

// One header by name: absent, unreadable (repeated, or a byte outside tab
// and visible ASCII plus space), or its value as carried.
Read read_header(const HeaderList& headers, std::string_view name, std::string_view& out) {
    int count = 0;
    for (const auto& [k, v] : headers)
        if (ascii::iequals(k, name)) {
            ++count;
            // A repeat overwrites the earlier value, so `out` means something only when Value is
            // returned.
            out = v;
        }
    if (count == 0) return Read::Absent;
    if (count > 1) return Read::Unreadable;
    for (unsigned char c : out)
        if (c != '\t' && (c < 32 || c > 126)) return Read::Unreadable;
    return Read::Value;
}

bool reg_name_char(unsigned char c) {
    if (std::isalnum(c)) return true;
    // strchr also finds the terminating null of its list, so a zero byte has to be ruled out
    // separately.
    return std::strchr("-._~%!$&'()*+,;=", c) != nullptr && c != 0;
}

struct Authority {
    std::string_view host;
    std::optional<std::uint16_t> port;  // nothing: absent or not a 16-bit decimal
};

// RFC 3986 authority without user information (an '@' fails the parse, as
// user information is refused anyway).
std::optional<Authority> parse_authority(std::string_view s) {
    if (s.empty() || s.find('@') != std::string_view::npos) return std::nullopt;
    Authority a;
    std::string_view rest;
    if (s.front() == '[') {
        auto close = s.find(']');
        // A bracket closed at index 1 is "[]", an empty address.
        if (close == std::string_view::npos || close == 1) return std::nullopt;
        for (unsigned char c : s.substr(1, close - 1))
            if (!std::isxdigit(c) && c != ':' && c != '.') return std::nullopt;
        // The brackets stay part of the host: "[::1]:80" gives host "[::1]" and rest ":80".
        a.host = s.substr(0, close + 1);
        rest = s.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return std::nullopt;
    } else {
        // Splitting at the first colon leaves any later one in `rest`, where the digit check
        // refuses it, as in "localhost:80:90".
        auto colon = s.find(':');
        a.host = s.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : s.substr(colon);
        if (a.host.empty()) return std::nullopt;
        for (unsigned char c : a.host)
            if (!reg_name_char(c)) return std::nullopt;
    }
    if (rest.empty()) return a;
    rest.remove_prefix(1);  // ':'
    // A bare trailing colon, as in "localhost:", parses like an authority without a port.
    if (rest.empty()) return a;
    std::uint32_t value = 0;
    for (unsigned char c : rest) {
        if (!std::isdigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
        // Leaving the loop here also keeps the sum from overflowing, since it can reach at most
        // 65535 * 10 + 9. "70000" yields a host without a port, while "70000x" fails the whole
        // parse.
        if (value > 65535) {
            // Still an authority, but no port that fits in 16 bits.
            for (unsigned char d : rest)
                if (!std::isdigit(d)) return std::nullopt;
            return a;
        }
    }
    a.port = static_cast<std::uint16_t>(value);
    return a;
}

// An IPv6 loopback such as "[::1]" parses but does not match here, so it is refused.
bool loopback_host(std::string_view host) { return host == "127.0.0.1" || ascii::iequals(host, "localhost"); }

std::optional<McpHttpRejection> check_host(const McpHttpSecurityState& st, const HeaderList& headers) {
    std::string_view v;
    switch (read_header(headers, "host", v)) {
        case Read::Absent: return McpHttpRejection::MissingHost;
        case Read::Unreadable: return McpHttpRejection::MalformedHost;
        case Read::Value: break;
    }
    auto a = parse_authority(v);
    // A host without a usable port counts as malformed (400), whereas a well-formed one with
    // another name or port is not allowed (403).
    if (!a || !a->port) return McpHttpRejection::MalformedHost;
    if (!loopback_host(a->host) || *a->port != st.port) return McpHttpRejection::HostNotAllowed;
    return std::nullopt;
}

std::optional<McpHttpRejection> check_origin(const McpHttpSecurityState& st, const HeaderList& headers) {
    std::string_view v;
    switch (read_header(headers, "origin", v)) {
        // A request without an Origin goes on to the bearer check, which it still has to pass.
        case Read::Absent: return std::nullopt;
        case Read::Unreadable: return McpHttpRejection::OriginNotAllowed;
        case Read::Value: break;
    }
    constexpr std::string_view kPrefix = "http://";
    if (!v.starts_with(kPrefix)) return McpHttpRejection::OriginNotAllowed;
    std::string_view auth = v.substr(kPrefix.size());
    // An origin is only scheme, host and port, so even a trailing slash is refused.
    if (auth.find_first_of("/?#") != std::string_view::npos) return McpHttpRejection::OriginNotAllowed;
    auto a = parse_authority(auth);
    if (!a || !a->port || !loopback_host(a->host) || *a->port != st.port) return McpHttpRejection::OriginNotAllowed;
    return std::nullopt;
}

std::optional<McpHttpRejection> check_bearer(const McpHttpSecurityState& st, const HeaderList& headers) {
    std::string_view v;
    if (read_header(headers, "authorization", v) != Read::Value) return McpHttpRejection::BearerRequired;
    std::vector<std::string_view> pieces;
    std::size_t i = 0;
    auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
    while (i < v.size()) {
        while (i < v.size() && ws(v[i])) ++i;
        std::size_t start = i;
        while (i < v.size() && !ws(v[i])) ++i;
        if (i > start) pieces.push_back(v.substr(start, i - start));
    }
    // Exactly two pieces are needed: "bearer  abc" passes this test despite the extra space,
    // "Bearer" alone or "Bearer a b" does not.
    if (pieces.size() != 2 || !ascii::iequals(pieces[0], "bearer")) return McpHttpRejection::BearerRequired;
    std::string d = crypto::sha256(crypto::as_bytes(pieces[1]));
    std::array<std::uint8_t, 32> presented{};
    // The digest is cut to 32 bytes just as in security_state_for; both sides must be derived
    // alike or no token would ever match.
    std::memcpy(presented.data(), d.data(), presented.size());
    if (!digests_equal(presented, st.token_digest)) return McpHttpRejection::BearerRequired;
    return std::nullopt;
}

}  // namespace

bool digests_equal(const std::array<std::uint8_t, 32>& a, const std::array<std::uint8_t, 32>& b) {
    // Every byte pair is compared; no early exit and no data-dependent branch.
    volatile std::uint8_t diff = 0;
    // Differences are OR-ed together, so one unequal bit anywhere leaves `diff` nonzero to the
    // end; volatile keeps the compiler from shortening the loop.
    for (std::size_t i = 0; i < a.size(); ++i) diff = diff | static_cast<std::uint8_t>(a[i] ^ b[i]);
    return diff == 0;
}

McpHttpRejectionResponse mcp_http_rejection(McpHttpRejection r) {
    switch (r) {
        case McpHttpRejection::MissingHost: return {400, "missing Host header", false};
        case McpHttpRejection::MalformedHost: return {400, "malformed Host header", false};
        case McpHttpRejection::HostNotAllowed: return {403, "Host is not allowed", false};
        case McpHttpRejection::OriginNotAllowed: return {403, "Origin is not allowed", false};
        case McpHttpRejection::BearerRequired: return {401, "Bearer credential required", true};
    }
    // Reached only by a value outside the enumeration, which is then answered as a refusal too.
    return {401, "Bearer credential required", true};
}

std::optional<McpHttpRejection> check_mcp_http_request(const McpHttpSecurityState& state, const HeaderList& headers) {
    // The first failure decides the response, so a request with both a foreign Host and a bad
    // token gets 403, not 401.
    if (auto r = check_host(state, headers)) return r;
    if (auto r = check_origin(state, headers)) return r;
    return check_bearer(state, headers);
}

std::string new_bearer_token() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string raw = crypto::random_bytes(32);
    std::string out;
    out.reserve(43);
    std::uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : raw) {
        // Bits already written are pushed out at the top of `acc` without harm: at most 12 are
        // pending at once, and the mask below picks six of them.
        acc = (acc << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(kAlphabet[(acc >> bits) & 63]);
        }
    }
    // 32 bytes are 256 bits, that is 42 groups of six with 4 bits left over; those are shifted up
    // by 2 to make the 43rd character.
    if (bits > 0) out.push_back(kAlphabet[(acc << (6 - bits)) & 63]);
    return out;
}

McpHttpSecurityState security_state_for(std::string_view token, std::uint16_t port) {
    McpHttpSecurityState st;
    std::string d = crypto::sha256(crypto::as_bytes(token));
    std::memcpy(st.token_digest.data(), d.data(), st.token_digest.size());
    st.port = port;
    return st;
}

}  // namespace mirel::mcp
