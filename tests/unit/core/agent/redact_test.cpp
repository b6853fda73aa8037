/*
 * Checks how secrets are kept out of shown text, by header name and by known value. Header names
 * decide whether a value is shown, masked or left out, while mask_secret_values() searches free
 * text for the secrets themselves.
 */
#include <gtest/gtest.h>

#include "core/agent/redact.hpp"

using namespace mirel;

namespace {

TEST(RedactTest, DisplayRule) {
    const struct {
        const char* name;
        std::string value;
        std::optional<std::string> shown;  // nothing: left out
    } cases[] = {
        {"Authorization", "ZUB4 abc", "***REDACTED***"},
        {"proxy-authorization", "Basic x", "***REDACTED***"},
        {"set-cookie", "s=1", "***REDACTED***"},
        {"Cookie", "s=1", "***REDACTED***"},
        {"x-zub-security-token", "t", "***REDACTED***"},
        {"x-custom-session-id", "s", "***REDACTED***"},
        {"x-my-Signature", "s", "***REDACTED***"},
        {"x-db-passwd", "p", "***REDACTED***"},
        {"X-Zub-Turbo-Token", "turbo", "turbo"},
        {"x-zub-turbo-token-2", "turbo", "***REDACTED***"},
        {"x-zub-request-id", "rid", "rid"},
        {"etag", "\"abc\"", "\"abc\""},
        {"content-length", "12", "12"},
        {"x-zub-meta-name", "\xe4\xb8\xad", std::nullopt},
        {"x-zub-meta-tab", "a\tb", "a\tb"},
        {"x-zub-meta-empty", "", ""},
        {"x-secret-empty", "", "***REDACTED***"},
    };
    // Names match without regard to case but come back as given. The exemption for
    // X-Zub-Turbo-Token is for that exact name: with "-2" added it is masked. A value outside
    // ASCII yields no pair at all.
    for (const auto& c : cases) {
        auto r = redact_headers_for_display(c.name, c.value);
        if (!c.shown) {
            EXPECT_FALSE(r.has_value()) << c.name;
            continue;
        }
        // Must be an ASSERT, since the lines below dereference r.
        ASSERT_TRUE(r.has_value()) << c.name;
        EXPECT_EQ(r->first, c.name);
        EXPECT_EQ(r->second, *c.shown) << c.name;
    }
}

// A header that is always masked must count as secret too, so both predicates are checked on the
// same names.
TEST(RedactTest, AlwaysMaskedHeaders) {
    for (const char* n : {"authorization", "Proxy-Authorization", "COOKIE", "set-cookie"}) {
        EXPECT_TRUE(is_always_masked_header(n)) << n;
        EXPECT_TRUE(is_secret_header_name(n)) << n;
    }
    EXPECT_FALSE(is_always_masked_header("x-zub-turbo-token"));
    EXPECT_FALSE(is_secret_header_name("x-zub-turbo-token"));
}

TEST(RedactTest, SecretValuesInReplyText) {
    const std::string_view secrets[] = {"s3cr3t-key", "tok-long", ""};
    // Two secrets side by side give two markers, and "tok-lon", one letter short of a secret,
    // stays.
    struct Case {
        std::string text, masked;
    } cases[] = {
        {"x-zub-security-token: tok-long\nkey=s3cr3t-key", "x-zub-security-token: ***REDACTED***\nkey=***REDACTED***"},
        {"s3cr3t-keys3cr3t-key", "***REDACTED******REDACTED***"},
        {"a tok-lon stays", "a tok-lon stays"},
        {"nothing here", "nothing here"},
    };
    for (auto& c : cases) {
        // Masking edits the string in place, so it works on a copy.
        std::string t = c.text;
        mask_secret_values(t, secrets);
        EXPECT_EQ(t, c.masked);
    }
}

}  // namespace
