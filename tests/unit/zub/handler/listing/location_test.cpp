/*
 * These tests pin how a positional object URI and the bucket and key flags resolve to one target,
 * down to the exact error text for each refused combination. A second test covers the bucket-name
 * helpers on their own.
 */
#include <gtest/gtest.h>

#include "zub/handler/listing/location.hpp"

using namespace mirel;
using namespace mirel::zub;
using Opt = std::optional<std::string>;

namespace {

TEST(ParseObjectTargetTest, Table) {
    // An empty `ok` marks a refusal, and only then is `error` compared. An absent option differs
    // from a blank one: no bucket gives "missing object target", while "  " gives "expects a
    // non-empty bucket name". Blanks around a bucket are dropped, but a key keeps its own, so " b
    // " with " k" gives "b" and " k".
    const struct {
        Opt uri, bucket, key;
        std::optional<ObjectTarget> ok;
        std::string error;
    } cases[] = {
        {"zub://b/a/b/c", {}, {}, ObjectTarget{"b", "a/b/c"}, ""},
        {"zub://zub://b/k", {}, {}, ObjectTarget{"b", "k"}, ""},
        {"zub://b/", {}, {}, {}, "invalid object uri 'zub://b/': expected zub://bucket/key"},
        {"zub://b", {}, {}, {}, "invalid object uri 'zub://b': expected zub://bucket/key"},
        {"b/k", {}, {}, {}, "invalid object uri 'b/k': expected zub://bucket/key"},
        {"zub://b/k", "b", {}, {}, "positional zub://bucket/key cannot be combined with --bucket or --key"},
        {{}, " b ", " k", ObjectTarget{"b", " k"}, ""},
        {{}, "b", "   ", {}, "missing object key: provide zub://bucket/key or --key"},
        {{}, {}, "k", {}, "missing object target: provide zub://bucket/key or --bucket"},
        {{}, "b/k", "k", {},
         "invalid --bucket 'b/k': expected a bucket name only; use positional zub://bucket/key for URI style"},
        {{}, "  ", "k", {}, "--bucket expects a non-empty bucket name"},
    };
    for (const auto& c : cases) {
        auto r = parse_object_target(c.uri, c.bucket, c.key);
        if (c.ok) {
            ASSERT_TRUE(r.has_value()) << r.error().message();
            EXPECT_EQ(*r, *c.ok);
        } else {
            // Stops the test here, because error() may only be read from a result that holds no
            // value.
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().message(), c.error);
            EXPECT_EQ(r.error().exit_code(), 6);
        }
    }
}

TEST(HandlerCommonTest, BucketNames) {
    EXPECT_EQ(validate_bucket_flag_target("zub://b").error().message(),
              "invalid --bucket 'zub://b': expected a bucket name only; use positional zub://bucket/key for URI style");
    // Parsing cuts at the first slash only after the scheme; "b/k" without one comes back whole.
    EXPECT_EQ(parse_bucket_name("zub://b/k"), "b");
    EXPECT_EQ(parse_bucket_name("zub://"), "");
    EXPECT_EQ(parse_bucket_name("b/k"), "b/k");
}

}  // namespace
