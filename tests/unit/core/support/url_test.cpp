/*
 * Feeds addresses to parse_url and checks which are refused, with what text, and how accepted ones
 * are written back by serialize.
 */
#include <gtest/gtest.h>

#include "core/support/url.hpp"

namespace mirel {
namespace {

// "host:" with no port is refused wherever an address is parsed, instead of
// quietly meaning the default port.
TEST(ParseUrl, EmptyPortIsRefused) {
    struct Case {
        const char* url;
        const char* error;  // nullptr: parses
    } cases[] = {{"http://127.0.0.1:", "empty port number"},   {"http://127.0.0.1:/b", "empty port number"},
                 {"https://[::1]:?q", "empty port number"},     {"http://127.0.0.1:80/", nullptr},
                 {"http://127.0.0.1:9000", nullptr},           {"http://h/a:b", nullptr}};
    for (const auto& c : cases) {
        std::string err;
        auto u = parse_url(c.url, &err);
        EXPECT_EQ(u.has_value(), c.error == nullptr) << c.url;
        // The text is compared for refusals only; what err holds after a success is left open.
        if (c.error) {
            EXPECT_EQ(err, c.error) << c.url;
        }
    }
}

// Writing back lowers scheme and host, turns an empty path into "/", and drops the user, the
// fragment, outer blanks and port 443 of https. Refused are a missing scheme or host, a port above
// 65535, an unclosed bracket and a blank in the host.
TEST(ParseUrl, PartsAndRefusals) {
    struct Case {
        const char* url;
        const char* serialized;  // nullptr: refused
    } cases[] = {
        {"HTTP://Example.COM", "http://example.com/"},
        {"https://h:443/p?q=1#frag", "https://h/p?q=1"},
        {"http://user@h:8080/a", "http://h:8080/a"},
        {"http://[::1]:9000/x", "http://[::1]:9000/x"},
        {"  http://h/ \n", "http://h/"},
        {"h/path", nullptr},
        {"http://", nullptr},
        {"http://h:99999/", nullptr},
        {"http://[::1/", nullptr},
        {"http://a b/", nullptr},
    };
    for (const auto& c : cases) {
        auto u = parse_url(c.url);
        EXPECT_EQ(u.has_value(), c.serialized != nullptr) << c.url;
        // Both conditions are needed, since a wrongly refused address has no value to serialize.
        if (u && c.serialized) {
            EXPECT_EQ(u->serialize(), c.serialized) << c.url;
        }
    }
}

}  // namespace
}  // namespace mirel
