// Listing entries and their summary, the single-reply readers (status code,
// ETag, Last-Modified), the find filters and the listing-mode switches.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/test_support.hpp"
#include "zub/handler/listing/listing.hpp"
#include "zub/handler/listing/relative_key.hpp"

namespace mirel::zub::high_level {
namespace {

using nlohmann::json;
using Opt = std::optional<std::string>;

TEST(ListingEntriesTest, EntriesOfEachKindAndTheirSummary) {
    // Each row is prefix, key and expected result. A leading slash is ignored on prefix and key
    // alike, a prefix that does not match leaves the key whole, and a prefix without its final
    // slash also takes away the separator, so "a/b" under "a" is "b".
    const std::tuple<Opt, std::string, std::string> relative[] = {
        {"/a/", "a/b.txt", "b.txt"}, {"x/", "a/b.txt", "a/b.txt"}, {std::nullopt, "/a", "a"}, {"a", "a/b", "b"}};
    for (const auto& [prefix, key, rel] : relative) {
        // The key comes first in the call and the prefix second, the other way round from the
        // table.
        EXPECT_EQ(transfer::listed_relative_key(key, prefix.value_or("")), rel) << key;
    }

    // Filled by position: key, modification time, ETag, storage class, size. Changing the order of
    // the fields would silently move these strings into each other's place.
    ListedObject o{"logs/a.gz", "2024-01-02T03:04:05Z", "\"e\"", "COLD", 42};
    auto obj = object_listing_entry("b", Opt{"logs/"}, o);
    EXPECT_EQ(obj.source, "zub://b/logs/a.gz");
    EXPECT_EQ(obj.relative_key, "a.gz");
    // The quotes of the ETag are kept here, while entry_etag, tested below, takes them off.
    // Comparing the two directly would never match.
    EXPECT_EQ(obj.etag, "\"e\"");
    EXPECT_EQ(obj.storage_class, "COLD");
    EXPECT_EQ(obj.item_type, "object");
    EXPECT_EQ(obj.size, 42u);
    // A version entry is built from a key and a version ID alone, so its size stays 0 and it adds
    // nothing to the bytes of a summary.
    auto ver = version_listing_entry("b", Opt{"logs/"}, "logs/a b", "v 1&x");
    EXPECT_EQ(ver.source, "zub://b/logs/a b?versionId=v 1&x");  // as they are, not escaped
    EXPECT_EQ(ver.relative_key, "a b");
    EXPECT_EQ(ver.version_id, "v 1&x");
    EXPECT_EQ(ver.item_type, "version");
    EXPECT_EQ(ver.size, 0u);
    auto bucket = bucket_listing_entry("b", Opt{"2020-01-01"});
    EXPECT_EQ(bucket.source, "zub://b");
    EXPECT_EQ(bucket.relative_key, "b");
    EXPECT_EQ(bucket.last_modified, "2020-01-01");
    // The prefix "/p/" still matches "p/x", by the same rule as in the table above. Only the key
    // is known, so there is no ETag.
    auto key = key_listing_entry("b", Opt{"/p/"}, "p/x");
    EXPECT_EQ(key.relative_key, "x");
    EXPECT_FALSE(key.etag);

    // The entry is relabelled by hand, because the summary goes by item_type and not by the slash
    // at the end of the key.
    auto dir = key_listing_entry("b", std::nullopt, "d/");
    dir.item_type = "directory";
    // The object is passed twice, so bytes are 2 * 42 = 84 and nothing is merged. The bucket entry
    // counts only in the total, which is why 3 objects and 1 directory stand against a total of 5.
    auto s = summarize_list_items({obj, ver, bucket, dir, obj});
    EXPECT_EQ(s.total, 5u);
    EXPECT_EQ(s.objects, 3u);  // objects and versions
    EXPECT_EQ(s.directories, 1u);
    EXPECT_EQ(s.bytes, 84u);
    EXPECT_EQ(s.entries.size(), 5u);
}

TEST(ListingEntriesTest, ReplyReaders) {
    EXPECT_EQ(status_code_field(json{{"status_code", 204}}), 204);
    // 65536 is one more than 16 bits hold and -1 is below zero. A number in quotes is not
    // converted, and a null document has no field to read.
    for (auto bad : {json{{"status_code", 65536}}, json{{"status_code", -1}}, json{{"status_code", "200"}}, json{}})
        EXPECT_FALSE(status_code_field(bad)) << bad;
    EXPECT_EQ(json_bool_field(json{{"a", "TRUE"}}, {"a"}), true);
    EXPECT_EQ(json_bool_field(json{{"a", "False"}}, {"a"}), false);
    // Text is compared without regard to case but is not trimmed, so a leading blank leaves the
    // field unread.
    EXPECT_EQ(json_bool_field(json{{"a", " true"}}, {"a"}), std::nullopt);
    // The number 1 is not a boolean. The reader goes on to the next name in place of giving up at
    // the first one present.
    EXPECT_EQ(json_bool_field(json{{"is_truncated", 1}, {"IsTruncated", true}}, {"is_truncated", "IsTruncated"}), true);

    auto reply = [](json data) { return Envelope::make_success("t", std::move(data)); };
    auto quoted = reply(json{{"headers", {{"etag", "\"abc\""}}}});
    EXPECT_EQ(entry_etag(&quoted), "abc");
    // With no ETag in the headers the body is searched, nested objects included. The spelling
    // "etag" wins over "ETag", although the latter sorts first in the object.
    auto body = reply(json{{"headers", json::object()}, {"body", {{"nested", {{"ETag", "x"}, {"etag", "y"}}}}}});
    EXPECT_EQ(entry_etag(&body), "y");
    // The search also goes into arrays and knows the spelling "e_tag".
    auto e_tag = reply(json{{"body", json::array({json{{"e_tag", "z"}}})}});
    EXPECT_EQ(entry_etag(&e_tag), "z");
    EXPECT_FALSE(entry_etag(nullptr));

    // Blanks around the date are ignored. 1704164645 is 3 h 4 min 5 s, or 11045 seconds, after
    // midnight UTC of 2 January 2024.
    auto http_date = reply(json{{"headers", {{"last-modified", " Tue, 02 Jan 2024 03:04:05 GMT "}}}});
    auto t = response_last_modified(&http_date);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->seconds, 1704164645);
    // The fraction .25 is kept as 250000000 nanoseconds. Both replies name the same second, so the
    // comparison below is decided by the nanoseconds alone.
    auto fraction = reply(json{{"headers", {{"last-modified", "2024-01-02T03:04:05.25Z"}}}});
    auto f = response_last_modified(&fraction);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->nanos, 250000000u);
    EXPECT_LT(*t, *f);
    // A date that cannot be read gives no value, the same as no reply at all. Callers cannot tell
    // the two apart.
    auto junk = reply(json{{"headers", {{"last-modified", "yesterday"}}}});
    EXPECT_FALSE(response_last_modified(&junk));
    EXPECT_FALSE(response_last_modified(nullptr));
}

TEST(ListingEntriesTest, FindFilters) {
    // The two objects share key and size. The second lacks a date and a storage class, so any row
    // where the results differ shows how a filter treats a missing field.
    ListedObject o{"logs/app.log", "2024-01-02T03:04:05Z", std::nullopt, "STANDARD", 100};
    ListedObject undated{"logs/app.log", std::nullopt, std::nullopt, std::nullopt, 100};
    const auto cutoff = *parse_listing_time("2024-01-03T00:00:00Z");
    struct Case {
        Opt name, storage;
        std::optional<SizeFilter> size;
        std::optional<TimeFilter> mtime;
        // The result wanted for the full object, then for the one without date and class.
        bool dated, undated_match;
    };
    // A filter on a field the object lacks does not match, and no STANDARD class is assumed for
    // it. Size limits include their own value. The object is 75355 seconds older than the cutoff:
    // '+' takes it as older, '-' refuses it, and sign 0 accepts it with a unit of 86400 seconds.
    const Case cases[] = {
        {"*.log", std::nullopt, std::nullopt, std::nullopt, true, true},
        {"app", std::nullopt, std::nullopt, std::nullopt, true, true},
        {"*.txt", std::nullopt, std::nullopt, std::nullopt, false, false},
        {std::nullopt, "standard", std::nullopt, std::nullopt, false, false},  // case counts
        {std::nullopt, "STANDARD", std::nullopt, std::nullopt, true, false},
        {std::nullopt, std::nullopt, SizeFilter{SizeRelation::AtLeast, 100}, std::nullopt, true, true},
        {std::nullopt, std::nullopt, SizeFilter{SizeRelation::AtMost, 99}, std::nullopt, false, false},
        {std::nullopt, std::nullopt, std::nullopt, TimeFilter{'+', cutoff, 86400}, true, false},
        {std::nullopt, std::nullopt, std::nullopt, TimeFilter{'-', cutoff, 86400}, false, false},
        {std::nullopt, std::nullopt, std::nullopt, TimeFilter{0, cutoff, 86400}, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_object_matches(o, c.name, c.storage, c.size, c.mtime), c.dated) << c.name.value_or("-");
        EXPECT_EQ(find_object_matches(undated, c.name, c.storage, c.size, c.mtime), c.undated_match)
            << c.name.value_or("-");
    }
}

TEST(ListingEntriesTest, ListingModeSwitches) {
    EditionContext forced = EditionContext::public_edition();
    forced.hierarchical_listing = true;
    const EditionContext pub = EditionContext::public_edition();
    struct Case {
        EditionContext edition;
        bool hns;
        std::optional<ListMode> mode;
        bool hierarchical;
    };
    // The edition decides first: where it demands a level walk, even an explicit Flat does not
    // stop it. In the public edition Flat holds even when the hns flag is set, Auto follows that
    // flag, and no mode without the flag means a flat listing.
    const Case cases[] = {
        {forced, false, ListMode::Flat, true},
        {pub, true, ListMode::Flat, false},
        {EditionContext{}, false, ListMode::Flat, true},  // the zub namespace walks level by level
        {EditionContext::internal_edition(), false, ListMode::Flat, true},
        {pub, false, ListMode::Hierarchical, true},
        {pub, true, ListMode::Auto, true},
        {pub, false, std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(force_hierarchical_listing(c.edition, c.hns, c.mode), c.hierarchical)
            << c.edition.hierarchical_listing << " " << static_cast<int>(c.edition.config_binary);
    // The run reads the variables into the context; the listing asks only the context.
    test::EnvGuard f("MIREL_ZUB_FORCE_HIERARCHICAL_LISTING", "1");
    // The variable is set now, yet the result stays flat, because the context was built without
    // it.
    EXPECT_FALSE(force_hierarchical_listing(pub, false, ListMode::Flat));
    const EditionContext filaro{ConfigBinary::Filaro, false, false, CopySourceForm::Public};
    // For this edition the variable takes effect only when the second argument is true, while the
    // public edition follows it even with false.
    EXPECT_FALSE(hierarchical_listing_env(filaro, false));
    EXPECT_TRUE(hierarchical_listing_env(filaro, true));
    EXPECT_TRUE(hierarchical_listing_env(pub, false));
}

}  // namespace
}  // namespace mirel::zub::high_level
