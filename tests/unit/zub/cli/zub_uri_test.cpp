#include "zub/cli/zub_uri.hpp"

#include <string>

#include <gtest/gtest.h>

#include "zub/cli/high_level_args.hpp"
#include "zub/cli/low_level_args.hpp"
#include "zub/cli/target_values.hpp"

using namespace mirel::zub::cli;

namespace {

struct Parts {
    std::string bucket;
    std::optional<std::string> key;
    bool operator==(const Parts&) const = default;
};

std::optional<Parts> split(std::string_view text, DoubledScheme d) {
    auto p = split_zub_text(text, d);
    if (!p) return std::nullopt;
    return Parts{std::string(p->bucket), p->key ? std::optional<std::string>(*p->key) : std::nullopt};
}

TEST(ZubUriTest, SplitsSchemeBucketAndKey) {
    using D = DoubledScheme;
    const struct {
        std::string_view text;
        D doubled;
        std::optional<Parts> want;
    } cases[] = {
        {"zub://b/a/b/c", D::AsOne, Parts{"b", "a/b/c"}},
        {"zub://b", D::AsOne, Parts{"b", std::nullopt}},
        {"zub://b/", D::AsOne, Parts{"b", ""}},
        {"zub://b//k", D::AsOne, Parts{"b", "/k"}},
        {"zub://", D::AsOne, Parts{"", std::nullopt}},
        {"zub:///k", D::AsOne, Parts{"", "k"}},
        {"zub://zub://b/k", D::AsOne, Parts{"b", "k"}},
        {"zub://zub://zub://b", D::AsOne, Parts{"b", std::nullopt}},
        // The value checks read a doubled scheme as written: a bucket "zub:".
        {"zub://zub://b/k", D::AsWritten, Parts{"zub:", "/b/k"}},
        {"zub://b/k", D::AsWritten, Parts{"b", "k"}},
        // Nothing is trimmed, and the scheme is lower case only.
        {" zub://b", D::AsOne, std::nullopt},
        {"ZUB://b", D::AsOne, std::nullopt},
        {"zub:/b", D::AsWritten, std::nullopt},
        {"b/k", D::AsOne, std::nullopt},
        {"", D::AsWritten, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(split(c.text, c.doubled), c.want) << c.text;
    EXPECT_TRUE(names_zub_location("zub://"));
    EXPECT_FALSE(names_zub_location("zub:/"));
}

// The parser's three bucket and listing checks keep their own messages on
// the one grammar.
TEST(ZubUriTest, ValueChecksOnTheGrammar) {
    EXPECT_EQ(parse_bucket_uri_value(" zub://b/ ").value(), "b");
    EXPECT_EQ(parse_bucket_uri_value("zub://zub://b").error(),
              "invalid bucket URI 'zub://zub://b': expected zub://bucket; pass object/prefix parameters separately");
    EXPECT_EQ(parse_bucket_uri_value("zub:///").error(),
              "invalid bucket URI 'zub:///': missing bucket name in zub://bucket");
    EXPECT_EQ(parse_object_list_uri_value(" zub://b//p ").value(), "zub://b//p");
    EXPECT_EQ(parse_object_list_uri_value("zub:///p").error(),
              "invalid object list URI 'zub:///p': missing bucket name in zub://bucket[/prefix]");
    EXPECT_EQ(parse_bucket_uri(" zub://b/ ").value(), "zub://b/");
    EXPECT_EQ(parse_bucket_uri("zub://b/k").error(), "invalid bucket URI 'zub://b/k': expected zub://bucket");
    EXPECT_EQ(parse_bucket_uri("zub://").error(), "invalid bucket URI 'zub://': missing bucket name");
    // Read as written, the bucket ends at the first slash after the first scheme, so it is zub:
    // with its colon.
    EXPECT_EQ((BucketTarget{"zub://zub://b", std::nullopt}.require().value()), "zub:");
    EXPECT_EQ((BucketTarget{"b/k", std::nullopt}.require().value()), "b");
}

}  // namespace
