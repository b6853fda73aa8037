/*
 * Turns profiles into request URLs and checks the result: an endpoint text is normalized, a region
 * is read from its host, and the client then puts the bucket either into the host name or into the
 * path. The helpers supply a profile with fixed keys and a variable lookup backed by a map, so
 * each test states the variables it depends on. The tests move from the free functions to a
 * constructed client, then to construction errors, bucket names, the control endpoint, the user
 * agent and the edition.
 */
#include <gtest/gtest.h>

#include "zub/client/zub_client.hpp"

namespace mirel::zub {
namespace {

// The map is moved into the closure, so the returned lookup owns its data and can be kept after
// this call. A missing name gives nullopt, while a name set to blanks is returned as it stands;
// the user agent test needs that difference.
EnvLookup endpoint_env(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](std::string_view n) -> std::optional<std::string> {
        auto it = vars.find(std::string(n));
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// Region defaults to cn-north, so a test that wants it derived from the endpoint, or missing
// altogether, has to pass nullopt explicitly.
Profile profile(std::optional<std::string> endpoint, std::optional<std::string> region = "cn-north") {
    Profile p;
    p.endpoint = std::move(endpoint);
    p.region = std::move(region);
    p.access_key_id = "ak";
    p.secret_access_key = "sk";
    return p;
}

// Needs a profile that create accepts: EXPECT_TRUE records a failure but does not leave the
// function, and the return moves out of the result.
ZubClient make(const Profile& p, bool internal = false) {
    auto c = ZubClient::create(p, "zub", internal, nullptr, nullptr, endpoint_env({}));
    EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().display());
    return std::move(*c);
}

TEST(EndpointTest, NormalizeAndRegion) {
    // Blanks are trimmed and a missing scheme becomes https. An explicit http scheme and a
    // trailing slash are kept, as the next line shows.
    EXPECT_EQ(normalize_endpoint("  zub-cn-north.example "), "https://zub-cn-north.example");
    EXPECT_EQ(normalize_endpoint("http://h/"), "http://h/");
    EXPECT_EQ(region_from_endpoint("https://zub-cn-north.example"), "cn-north");
    // A bucket label in front of the service host does not hide the region.
    EXPECT_EQ(region_from_endpoint("https://photos.zub-cn-north.example"), "cn-north");
    EXPECT_EQ(region_from_endpoint("https://s3.example"), std::nullopt);
    EXPECT_TRUE(is_virtual_host_endpoint("https://zub-cn-north.example"));
    EXPECT_FALSE(is_virtual_host_endpoint("https://zub-cn-north.example/base"));
    EXPECT_FALSE(is_virtual_host_endpoint("http://127.0.0.1:9000"));
}

TEST(EndpointTest, VirtualHostedAndPathStyle) {
    // The profile carries no region, so cn-north can come from the host alone.
    auto vh = make(profile("zub-cn-north.example", std::nullopt));
    EXPECT_EQ(vh.region(), "cn-north");
    EXPECT_EQ(*vh.bucket_endpoint("photos"), "https://photos.zub-cn-north.example");
    EXPECT_EQ(*vh.bucket_path("photos"), "/");
    // The endpoint is percent-encoded but the path is not: the blank is %20 in the URL and stays a
    // blank in object_path. The slash inside the key is kept as a separator in both.
    EXPECT_EQ(*vh.object_endpoint("photos", "a b/c.txt"), "https://photos.zub-cn-north.example/a%20b/c.txt");
    EXPECT_EQ(*vh.object_path("photos", "a b/c.txt"), "/a b/c.txt");

    // The base path forces path style, so the bucket follows /base in the URL, while bucket_path
    // leaves the base out.
    auto ps = make(profile("https://zub-cn-north.example/base"));
    EXPECT_EQ(*ps.bucket_endpoint("photos"), "https://zub-cn-north.example/base/photos");
    EXPECT_EQ(*ps.bucket_path("photos"), "/photos");

    // The internal flag selects path style even for a host that allows virtual hosting, and
    // object_path is then already encoded, unlike the public client's above.
    auto internal = make(profile("https://zub-cn-north.example"), true);
    EXPECT_EQ(*internal.bucket_path("photos"), "/photos");
    EXPECT_EQ(*internal.object_path("photos", "a b/c.txt"), "/photos/a%20b/c.txt");
    // The same map gives two encodings: the internal client leaves the slash in a value, the
    // public one writes %2F. The keys come out sorted, so max-keys precedes prefix.
    StrMap q{{"prefix", "a/b"}, {"max-keys", "10"}};
    EXPECT_EQ(internal.encode_query_string(q), "max-keys=10&prefix=a/b");
    EXPECT_EQ(vh.encode_query_string(q), "max-keys=10&prefix=a%2Fb");
}

TEST(EndpointTest, ConstructionErrors) {
    struct Case {
        Profile p;
        bool internal;
        std::string message;
    } cases[] = {
        {profile("https://s3.example", std::nullopt), false, "Configuration missing: region is required"},
        {profile(std::nullopt), false,
         "Configuration missing: endpoint is required; configure --endpoint, the active profile endpoint, or "
         "ZUB_ENDPOINT"},
        {profile(std::nullopt), true,
         "Configuration missing: endpoint or ksn is required; configure the active profile or a QUILL_ZUB_* "
         "environment variable"},
    };
    // The internal flag changes the wording for the same missing endpoint, so it is part of the
    // case.
    for (const auto& c : cases) {
        auto r = ZubClient::create(c.p, "zub", c.internal, nullptr, nullptr, endpoint_env({}));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), c.message);
    }
    // message() is compared here, so the expected text has no prefix, unlike the display() texts
    // above.
    Profile no_secret = profile("https://h");
    no_secret.secret_access_key.reset();
    auto r = ZubClient::create(no_secret, "zub", false, nullptr, nullptr, endpoint_env({}));
    EXPECT_EQ(r.error().message(), "secret_access_key is required");
}

TEST(EndpointTest, BucketNames) {
    // The length is checked before the dashes: "-a" has two characters and reports the length,
    // while "-ab" has three and reports the dash. The 64-character name is one over the upper
    // bound.
    std::pair<std::string, std::string> cases[] = {
        {"ab", "invalid bucket name, the length must be [3, 63]"},
        {std::string(64, 'a'), "invalid bucket name, the length must be [3, 63]"},
        {"-a", "invalid bucket name, the length must be [3, 63]"},
        {"-ab", "invalid bucket name, the bucket name can be neither starting with '-' nor ending with '-'"},
        {"ab-", "invalid bucket name, the bucket name can be neither starting with '-' nor ending with '-'"},
        {"Ab1", "invalid bucket name, the character set is illegal"},
        {"a_b", "invalid bucket name, the character set is illegal"},
        {"a.b/../x", "invalid bucket name, the character set is illegal"},
    };
    for (const auto& [name, msg] : cases) {
        auto r = validate_bucket_name(name);
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error().message(), msg);
        EXPECT_EQ(r.error().variant(), CliError::Variant::ValidationError);
    }
    EXPECT_TRUE(validate_bucket_name("a-1"));
    // The client applies the same name check when it builds an endpoint, so a bad bucket gives an
    // error and no URL.
    auto c = make(profile("https://zub-cn-north.example"));
    EXPECT_FALSE(c.bucket_endpoint("Bad_Name"));
    EXPECT_FALSE(c.object_endpoint("Bad_Name", "k"));
}

TEST(EndpointTest, ControlEndpointAndAccountId) {
    // The account id becomes the first host label, and zub- turns into zub-control- behind it.
    auto p = profile("https://zub-cn-north.example");
    p.account_id = "42";
    EXPECT_EQ(*make(p).control_endpoint(), "https://42.zub-control-cn-north.example");
    // An empty id counts as no id; the host must not begin with a dot.
    p.account_id = "";
    EXPECT_EQ(*make(p).control_endpoint(), "https://zub-control-cn-north.example");
    // An id that is not one DNS label could move the request to another host.
    p.account_id = "evil.example/x";
    auto bad = make(p).control_endpoint();
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().variant(), CliError::Variant::ValidationError);
    // The profile has a region here, yet the control endpoint fails, because s3.example does not
    // have the zub- host form.
    auto s3 = make(profile("https://s3.example"));
    EXPECT_EQ(s3.control_endpoint().error().variant(), CliError::Variant::ConfigMissing);
}

TEST(EndpointTest, UserAgentAndEdition) {
    EXPECT_EQ(user_agent(endpoint_env({})), "mirel-cli/v1.0.2");
    // A name of blanks falls back to the default. A name with other characters is used untrimmed,
    // so " zub-cli " keeps both blanks.
    EXPECT_EQ(user_agent(endpoint_env({{"MIREL_USER_AGENT_NAME", "   "}})), "mirel-cli/v1.0.2");
    EXPECT_EQ(user_agent(endpoint_env({{"MIREL_USER_AGENT_NAME", " zub-cli "}})), " zub-cli /v1.0.2");
    // A line feed cannot stand in a header value, so construction fails before any request could
    // carry it.
    auto r = ZubClient::from_profile(profile("https://h"), "zub", nullptr, EditionContext::public_edition(),
                                     endpoint_env({{"MIREL_USER_AGENT_NAME", "bad\nname"}}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().variant(), CliError::Variant::Http);
    // The edition is the caller's; a variable in the environment changes nothing.
    auto pub = ZubClient::from_profile(profile("https://h"), "zub", nullptr, EditionContext::public_edition(),
                                       endpoint_env({{"MIREL_ZUB_CONFIG_BINARY", "zub"}}));
    EXPECT_FALSE(pub->internal_edition());
    auto in = ZubClient::from_profile(profile("https://h"), "zub", nullptr, EditionContext::internal_edition(),
                                      endpoint_env({{"MIREL_ZUB_CONFIG_BINARY", "qo-zub"}}));
    EXPECT_TRUE(in->internal_edition());
    EXPECT_TRUE(in->edition().fns_delete);
    EXPECT_TRUE(in->edition().hierarchical_listing);
    // Leading slashes are skipped, so "//photos/a.txt" gives photos; a path of slashes alone names
    // no bucket.
    EXPECT_EQ(*ksn_bucket_from_path("//photos/a.txt"), "photos");
    EXPECT_FALSE(ksn_bucket_from_path("/"));
}

}  // namespace
}  // namespace mirel::zub
