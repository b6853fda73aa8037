/*
 * Checks the HTTP gate in front of the MCP server: which requests pass, what a refused client is
 * told, and how bearer tokens are made and compared. A state is built from one token and one port,
 * and check_mcp_http_request judges a header list against it, giving either nullopt for an
 * accepted request or a single rejection. mcp_http_rejection turns that rejection into a status
 * and a body. No socket is opened, so each case hands its headers over directly.
 */
#include "core/mcp/http_security.hpp"

#include <gtest/gtest.h>

#include <set>

namespace mirel::mcp {
namespace {

// The Host and Origin strings in the table spell 8080 out, so changing this value means changing
// them too.
constexpr std::uint16_t kPort = 8080;
const std::string kToken = "tok_en-43chars_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";

// Host is judged first, then origin, then the credential, and the first failure decides. Two rows
// pin this order: a foreign host without a credential gives HostNotAllowed, and Origin "null"
// without one gives OriginNotAllowed, not BearerRequired.
TEST(McpHttpSecurity, ChecksInOrderTable) {
    const McpHttpSecurityState st = security_state_for(kToken, kPort);
    const std::pair<std::string, std::string> auth{"Authorization", "Bearer " + kToken};
    const std::pair<std::string, std::string> host{"Host", "127.0.0.1:8080"};
    using R = std::optional<McpHttpRejection>;
    struct Case {
        const char* what;
        HeaderList headers;
        R expected;
    };
    const std::vector<Case> cases = {
        {"all good", {host, auth}, std::nullopt},
        {"no host", {auth}, McpHttpRejection::MissingHost},
        {"two hosts", {host, host, auth}, McpHttpRejection::MalformedHost},
        {"host control byte", {{"host", "127.0.0.1:8080\x01"}, auth}, McpHttpRejection::MalformedHost},
        {"host without port", {{"Host", "127.0.0.1"}, auth}, McpHttpRejection::MalformedHost},
        {"host empty port", {{"Host", "127.0.0.1:"}, auth}, McpHttpRejection::MalformedHost},
        {"host userinfo", {{"Host", "user@127.0.0.1:8080"}, auth}, McpHttpRejection::MalformedHost},
        {"host port too big", {{"Host", "127.0.0.1:70000"}, auth}, McpHttpRejection::MalformedHost},
        {"host port not digits", {{"Host", "127.0.0.1:80a"}, auth}, McpHttpRejection::MalformedHost},
        {"host with space", {{"Host", "127.0.0.1 x:8080"}, auth}, McpHttpRejection::MalformedHost},
        {"localhost any case", {{"HOST", "LocalHost:8080"}, auth}, std::nullopt},
        // A port counts by its value, leading zeros included; only the two
        // host spellings pass, never another form of the loopback address.
        {"leading zeros", {{"Host", "localhost:08080"}, auth}, std::nullopt},
        {"leading zero on the address", {{"Host", "127.0.0.1:08080"}, auth}, std::nullopt},
        {"many leading zeros", {{"Host", "127.0.0.1:00000008080"}, auth}, std::nullopt},
        {"port zero", {{"Host", "127.0.0.1:0"}, auth}, McpHttpRejection::HostNotAllowed},
        {"signed port", {{"Host", "127.0.0.1:+8080"}, auth}, McpHttpRejection::MalformedHost},
        {"hex port", {{"Host", "127.0.0.1:0x1f90"}, auth}, McpHttpRejection::MalformedHost},
        {"two ports", {{"Host", "127.0.0.1:80:80"}, auth}, McpHttpRejection::MalformedHost},
        {"octal address", {{"Host", "0177.0.0.1:8080"}, auth}, McpHttpRejection::HostNotAllowed},
        {"short address", {{"Host", "127.1:8080"}, auth}, McpHttpRejection::HostNotAllowed},
        {"integer address", {{"Host", "2130706433:8080"}, auth}, McpHttpRejection::HostNotAllowed},
        {"address with zero padding", {{"Host", "127.000.000.001:8080"}, auth}, McpHttpRejection::HostNotAllowed},
        {"name with trailing dot", {{"Host", "localhost.:8080"}, auth}, McpHttpRejection::HostNotAllowed},
        {"origin port with leading zero", {host, {"Origin", "http://127.0.0.1:08080"}, auth}, std::nullopt},
        {"origin octal address", {host, {"Origin", "http://0177.0.0.1:8080"}, auth}, McpHttpRejection::OriginNotAllowed},
        {"other port", {{"Host", "127.0.0.1:9090"}, auth}, McpHttpRejection::HostNotAllowed},
        {"ipv6 loopback", {{"Host", "[::1]:8080"}, auth}, McpHttpRejection::HostNotAllowed},
        {"other address", {{"Host", "127.0.0.2:8080"}, auth}, McpHttpRejection::HostNotAllowed},
        {"rebinding name", {{"Host", "evil.example:8080"}, auth}, McpHttpRejection::HostNotAllowed},
        {"bad host beats missing auth", {{"Host", "evil.example:8080"}}, McpHttpRejection::HostNotAllowed},
        {"origin exact", {host, {"Origin", "http://127.0.0.1:8080"}, auth}, std::nullopt},
        {"origin localhost vs host ip", {host, {"Origin", "http://localhost:8080"}, auth}, std::nullopt},
        {"origin trailing slash", {host, {"Origin", "http://127.0.0.1:8080/"}, auth}, McpHttpRejection::OriginNotAllowed},
        {"origin https", {host, {"Origin", "https://127.0.0.1:8080"}, auth}, McpHttpRejection::OriginNotAllowed},
        {"origin scheme caps", {host, {"Origin", "HTTP://127.0.0.1:8080"}, auth}, McpHttpRejection::OriginNotAllowed},
        {"origin no port", {host, {"Origin", "http://127.0.0.1"}, auth}, McpHttpRejection::OriginNotAllowed},
        {"origin other port", {host, {"Origin", "http://127.0.0.1:9"}, auth}, McpHttpRejection::OriginNotAllowed},
        {"origin null", {host, {"Origin", "null"}, auth}, McpHttpRejection::OriginNotAllowed},
        {"origin userinfo", {host, {"Origin", "http://a@127.0.0.1:8080"}, auth}, McpHttpRejection::OriginNotAllowed},
        {"origin remote", {host, {"Origin", "http://evil.example:8080"}, auth}, McpHttpRejection::OriginNotAllowed},
        {"origin query", {host, {"Origin", "http://127.0.0.1:8080?x"}, auth}, McpHttpRejection::OriginNotAllowed},
        {"bad origin beats missing auth", {host, {"Origin", "null"}}, McpHttpRejection::OriginNotAllowed},
        {"no auth", {host}, McpHttpRejection::BearerRequired},
        {"two auth headers", {host, auth, auth}, McpHttpRejection::BearerRequired},
        {"lower scheme", {host, {"authorization", "bearer " + kToken}}, std::nullopt},
        {"caps scheme", {host, {"authorization", "BEARER " + kToken}}, std::nullopt},
        {"two spaces", {host, {"authorization", "Bearer  " + kToken}}, std::nullopt},
        {"trailing ws", {host, {"authorization", "Bearer " + kToken + " \t"}}, std::nullopt},
        {"scheme only", {host, {"authorization", "Bearer"}}, McpHttpRejection::BearerRequired},
        {"third word", {host, {"authorization", "Bearer " + kToken + " x"}}, McpHttpRejection::BearerRequired},
        {"basic", {host, {"authorization", "Basic " + kToken}}, McpHttpRejection::BearerRequired},
        {"wrong token", {host, {"authorization", "Bearer " + kToken + "x"}}, McpHttpRejection::BearerRequired},
        {"token prefix", {host, {"authorization", "Bearer " + kToken.substr(0, 42)}}, McpHttpRejection::BearerRequired},
    };
    // EXPECT rather than ASSERT lets the loop go on, so one run reports each failing row by its
    // label.
    for (const auto& c : cases) EXPECT_EQ(check_mcp_http_request(st, c.headers), c.expected) << c.what;
}

TEST(McpHttpSecurity, RejectionAnswers) {
    struct Case {
        McpHttpRejection r;
        int status;
        std::string body;
        // True only for the 401 answer, since HTTP requires a WWW-Authenticate header with that
        // status; the 400 and 403 answers must leave it unset.
        bool www;
    };
    for (const auto& c : std::vector<Case>{{McpHttpRejection::MissingHost, 400, "missing Host header", false},
                                           {McpHttpRejection::MalformedHost, 400, "malformed Host header", false},
                                           {McpHttpRejection::HostNotAllowed, 403, "Host is not allowed", false},
                                           {McpHttpRejection::OriginNotAllowed, 403, "Origin is not allowed", false},
                                           {McpHttpRejection::BearerRequired, 401, "Bearer credential required", true}}) {
        auto a = mcp_http_rejection(c.r);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.body, c.body);
        EXPECT_EQ(a.www_authenticate, c.www);
    }
}

// 43 characters from a 64-character alphabet can carry up to 43 * 6 = 258 bits. The SSE tests cut
// exactly 43 characters out of the banner, so a new length has to be changed there as well.
TEST(McpHttpSecurity, TokensAreFreshUrlSafeAnd43Long) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string t = new_bearer_token();
        ASSERT_EQ(t.size(), 43u);
        // The alphabet leaves out +, / and =, so a token can stand in a URL or a header unescaped.
        EXPECT_EQ(t.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        seen.insert(t);
    }
    // A set drops duplicates, so one repeated token would leave 49.
    EXPECT_EQ(seen.size(), 50u);
    // A token of one run is refused by the state of another.
    auto a = new_bearer_token(), b = new_bearer_token();
    // Port 1 has to match the port both states are built with; otherwise the host check would
    // answer first with HostNotAllowed and the token would not decide the result.
    HeaderList h = {{"Host", "127.0.0.1:1"}, {"Authorization", "Bearer " + a}};
    EXPECT_EQ(check_mcp_http_request(security_state_for(b, 1), h), McpHttpRejection::BearerRequired);
    // The same headers pass here, which shows that the refusal above came from the token alone.
    EXPECT_EQ(check_mcp_http_request(security_state_for(a, 1), h), std::nullopt);
}

TEST(McpHttpSecurity, DigestComparisonLooksAtEveryByte) {
    std::array<std::uint8_t, 32> x{}, y{};
    EXPECT_TRUE(digests_equal(x, y));
    // First, middle and last index: a comparison that stopped after 16 bytes would miss the change
    // at 31.
    for (std::size_t i : {0u, 15u, 31u}) {
        // A fresh copy each round keeps the difference to exactly one byte.
        auto z = x;
        z[i] = 1;
        EXPECT_FALSE(digests_equal(x, z)) << i;
    }
}

}  // namespace
}  // namespace mirel::mcp
