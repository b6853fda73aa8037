// Random mutations of the OAuth readers' inputs (endpoint URLs, error
// bodies, retry-after values, scopes). Skipped unless MIREL_FUZZ_ITERATIONS
// is set; run under the sanitizers in a separate build.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "filaro/domain/oauth.hpp"

namespace mirel::filaro {
namespace {

// Applies one to eight random edits in a row, each working on the result of the one before, so
// damage can pile up in a single string.
std::string mutate(std::string s, std::mt19937& rng) {
    std::uniform_int_distribution<int> op(0, 4), byte(0, 255);
    int n = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < n; ++i) {
        // The position may equal the length, which makes an insert append. Erase and overwrite
        // need a real character there, hence their own bound checks.
        std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
        switch (op(rng)) {
        case 0: s.insert(at, 1, static_cast<char>(byte(rng))); break;
        case 1:
            if (!s.empty() && at < s.size()) s.erase(at, 1 + rng() % 4);
            break;
        case 2:
            if (at < s.size()) s[at] = static_cast<char>(byte(rng));
            break;
        // Up to 63 copies of one of the 11 delimiter characters. A run of brackets gives deep
        // nesting, and a count of 0 leaves the string as it was.
        case 3: s.insert(at, std::string(rng() % 64, "[{\"@:/?#%]}"[rng() % 11])); break;
        default: s.insert(at, s.substr(0, rng() % (s.size() + 1))); break;
        }
    }
    return s;
}

TEST(OAuthFuzz, ReadersNeverCrash) {
    const char* iters = std::getenv("MIREL_FUZZ_ITERATIONS");
    if (!iters) GTEST_SKIP() << "set MIREL_FUZZ_ITERATIONS to run";
    // Text that is not a number gives 0, so the loop body does not run and the test passes.
    const long n = std::atol(iters);
    // The fixed seed makes a run repeatable, so a failing iteration can be reached again with the
    // same count.
    std::mt19937 rng(12345);
    const std::vector<std::string> urls = {"https://auth.example.com/base/", "http://[::1]:8080/x?y#z",
                                           "http://127.0.0.1:1/", "https://u:p@h:443", "auth.example.com"};
    const std::vector<std::string> bodies = {R"({"error":"slow_down","interval":5,"request_id":"r-1"})",
                                             R"({"error":null,"request_id":null,"interval":null})", R"([1,2,3])",
                                             R"({"access_token":"a","refresh_token":"b","token_type":"Bearer","expires_in":1})"};
    for (long i = 0; i < n; ++i) {
        auto u = mutate(urls[rng() % urls.size()], rng);
        // Results are thrown away here and below, because the test passes as long as nothing
        // crashes.
        if (auto p = parse_endpoint_url(u)) (void)same_origin(*p, *p), (void)p->serialized();
        auto c = validate_auth_endpoint(u, {}, nullptr);
        if (c) (void)check_login_endpoints(*c, mutate(u, rng));
        auto b = mutate(bodies[rng() % bodies.size()], rng);
        net::HeaderList h = {{"retry-after", mutate("120", rng)}, {"x-request-id", mutate("rid-1", rng)}};
        // The status runs from 0 to 599, so it includes values that no real reply carries.
        auto e = parse_oauth_error_response(static_cast<std::uint16_t>(rng() % 600), h, b);
        (void)oauth_refresh_error(OAuthError::from_server(e));
        (void)token_reply(OAuthReply{200, {}, b});
        (void)scope_words(b);
    }
}

}  // namespace
}  // namespace mirel::filaro
