// The listing layer: tolerant reply reading, the pagers' refusal of
// continuation markers that do not advance, and the version, upload and part
// pagers against the loopback fake.
#include "zub/handler/listing/listing.hpp"

#include <algorithm>
#include <utility>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/support/outside_entries.hpp"
#include "fakes/zub/zub_fake.hpp"
#include "support/test_support.hpp"
#include "support/zub_fake_client.hpp"

namespace mirel::zub::high_level {
namespace {

using nlohmann::json;
using test::FaultKind;

// Every test gets a fresh fixture and with it its own fake, so buckets, queued replies and
// recorded requests do not carry over. The edition variable is set while the fixture is built,
// before any test body makes a client.
class ListingTest : public ::testing::Test {
protected:
    ZubClient client() { return test::fake_zub_client(fake.endpoint(), 0); }
    // Queues a canned page for GET requests; other methods still reach the fake's normal handling.
    // Replies queued with times 1 are served in the order they were added, which is how the tests
    // below script a first and a second page. The default of 10 repeats one page, so a pager that
    // fails to stop sees the same marker again.
    void reply(const std::string& body, int times = 10, const std::string& path = "") {
        fake.add_fault({.kind = FaultKind::Body, .status = 200, .body = body, .times = times, .method = "GET",
                        .path_contains = path});
    }
    test::ZubFake fake;
    test::EnvGuard edition{"MIREL_ZUB_CONFIG_BINARY", "qo-zub"};
};

TEST(ListReplies, NormaliseXmlJsonAndWrappers) {
    // Blanks before the first tag are allowed, and element names become snake case: IsTruncated is
    // read as is_truncated.
    auto x = normalize_list_response(
        "  <ListBucketResult><IsTruncated>TRUE</IsTruncated><Contents><Key>a</Key><Size>123</Size></Contents>"
        "</ListBucketResult>",
        "ListObjects");
    ASSERT_TRUE(x) << x.error().message();
    EXPECT_EQ(json_bool_field(*x, {"is_truncated"}), true);
    // A single Contents element still gives a list of one, so callers need no special case for it.
    auto items = json_array_items(*x, {"contents"});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(read_listed_object(*items[0])->size, 123u);

    // The Result and Data wrappers are taken off, so the contents are found at the top. A size
    // given as the text "+7" reads as 7.
    auto wrapped = normalize_list_response(R"({"Result":{"Data":{"Contents":[{"Key":"k","Size":"+7"}]}}})", "ListObjects");
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(read_listed_object(*json_array_items(*wrapped, {"contents"})[0])->size, 7u);
    // Here the JSON body is a string holding XML, which is parsed in its turn.
    auto embedded = normalize_list_response(R"({"body":"<R><IsTruncated>false</IsTruncated></R>"})", "ListObjects");
    ASSERT_TRUE(embedded);
    EXPECT_EQ(json_bool_field(*embedded, {"is_truncated"}), false);

    // Neither JSON nor XML, an element never closed, and 100000 open brackets. Each must give a
    // validation error that begins with the operation's name, which is why the label is passed in.
    for (std::string bad : {std::string("not json"), std::string("<unclosed"), std::string(100000, '[')}) {
        auto r = normalize_list_response(bad, "ListObjects");
        ASSERT_FALSE(r) << bad.substr(0, 20);
        EXPECT_EQ(r.error().variant(), CliError::Variant::ValidationError);
        EXPECT_TRUE(r.error().message().starts_with("ListObjects response")) << r.error().message();
    }
}

TEST(ListReplies, DeeplyNestedRepliesAreRefusedNotFollowed) {
    // All three bodies are well formed, so only the depth limit can refuse them. Without it, a
    // parser that calls itself once per level could use up the stack and end the process.
    const std::size_t depth = 200000;
    std::string arrays = std::string(depth, '[') + std::string(depth, ']');
    std::string objects;
    for (std::size_t i = 0; i < depth; ++i) objects += "{\"a\":";
    objects += "1" + std::string(depth, '}');
    std::string xml;
    for (std::size_t i = 0; i < depth; ++i) xml += "<a>";
    for (std::size_t i = 0; i < depth; ++i) xml += "</a>";
    for (const auto& body : {arrays, objects, xml}) {
        auto r = normalize_list_response(body, "ListObjects");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().variant(), CliError::Variant::ValidationError);
        EXPECT_NE(r.error().message().find("ListObjects response"), std::string::npos) << r.error().message();
        EXPECT_NE(r.error().message().find("recursion limit exceeded at "), std::string::npos) << r.error().message();
    }
}

TEST(ListReplies, FieldReadersTable) {
    // The reader tries several names for the size and skips values it cannot use: -1 is negative,
    // "12x" has trailing text, and "+42" is taken. A numeric key is turned into the text "5".
    json item = json::parse(R"({"key":5,"size":-1,"Size":"12x","content_length":"+42","etag":"\"e\""})");
    auto o = read_listed_object(item);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->key, "5");
    EXPECT_EQ(o->size, 42u);
    EXPECT_EQ(o->etag, "\"e\"");
    // An entry without a key is no object, whatever else it holds.
    EXPECT_FALSE(read_listed_object(json::parse(R"({"size":1})")));
    // 4294967296 is 2^32, one more than the type holds. The value is passed over, not cut down to
    // 0, and the next name supplies 7.
    EXPECT_EQ(json_u32_field(json::parse(R"({"a":4294967296,"b":"+7"})"), {"a", "b"}), 7u);
    EXPECT_EQ(json_bool_field(json::parse(R"({"a":"yes","b":1})"), {"a", "b"}), std::nullopt);
    EXPECT_EQ(common_prefix_string(json::parse(R"({"prefix":"p/"})")), "p/");
    // Unlike a key, a prefix that is a number is not turned into text.
    EXPECT_EQ(common_prefix_string(json::parse(R"({"Prefix":3})")), std::nullopt);
}

// The tolerant reader gives every name of an XML or JSON page back exactly
// (references resolved, nothing trimmed); numbers, booleans and the values
// that name nothing ignore the blanks around them.
TEST(ListReplies, NamesComeBackExactly) {
    // Each pair is the text as it stands in the XML and the name expected from it. They differ
    // only for "&#x20;x", where the reference becomes a real blank that must also survive.
    for (auto [xml, name] : std::initializer_list<std::pair<std::string, std::string>>{
             {"a ", "a "}, {"   ", "   "}, {" lead", " lead"}, {"&#x20;x", " x"}, {"\tt\n", "\tt\n"}, {"o/a /", "o/a /"}}) {
        SCOPED_TRACE(name);
        // The same text is used as token, key and prefix, while size, ETag, date and class carry
        // blanks that must go. Both rules are thus tested within one page, along with blanks
        // between the elements.
        auto page = normalize_list_response(
            "<ListBucketResult>\n <IsTruncated>\n true </IsTruncated><NextContinuationToken>" + xml +
                "</NextContinuationToken>\n <Contents>\n  <Key>" + xml + "</Key>\n  <Size> 12 </Size><ETag> \"e\" "
                "</ETag><LastModified> 2024-05-01T10:00:00Z </LastModified><StorageClass> COLD </StorageClass>\n "
                "</Contents>\n <CommonPrefixes><Prefix>" + xml + "</Prefix></CommonPrefixes>\n</ListBucketResult>",
            "ListObjects");
        ASSERT_TRUE(page) << page.error().message();
        auto objects = read_object_page(*page);
        ASSERT_TRUE(objects) << objects.error().message();
        ASSERT_EQ(objects->objects.size(), 1u);
        EXPECT_EQ(objects->objects[0].key, name);
        EXPECT_EQ(objects->objects[0].size, 12u);
        EXPECT_EQ(objects->objects[0].etag, "\"e\"");
        EXPECT_EQ(objects->objects[0].last_modified, "2024-05-01T10:00:00Z");
        EXPECT_EQ(objects->objects[0].storage_class, "COLD");
        EXPECT_EQ(objects->prefixes, std::vector<std::string>{name});
        EXPECT_TRUE(objects->truncated);
        // A trimmed token would ask the service for a different place, and keys could be skipped
        // or listed twice.
        EXPECT_EQ(objects->next_token, name);

        auto versions = normalize_list_response("<R><Version><Key>" + xml + "</Key><VersionId>" + xml +
                                                    "</VersionId></Version><DeleteMarker><Key>" + xml +
                                                    "</Key><VersionId>v</VersionId></DeleteMarker></R>",
                                                "ListObjectVersions");
        ASSERT_TRUE(versions);
        std::vector<std::pair<std::string, std::string>> out;
        read_version_entries(*versions, out);
        // The extra parentheses around the list keep the macro from splitting it at its commas.
        EXPECT_EQ(out, (decltype(out){{name, name}, {name, "v"}}));

        // A JSON page is taken as it is.
        json j = {{"Contents", json::array({{{"Key", name}, {"Size", 1}}})}, {"IsTruncated", false}};
        // The JSON page is built from the resolved name, not from the XML text, since JSON knows
        // no such references.
        auto from_json = read_object_page(*normalize_list_response(j.dump(), "ListObjects"));
        ASSERT_TRUE(from_json);
        EXPECT_EQ(from_json->objects.at(0).key, name);
    }
}

// XML replies name each version and delete marker in the singular.
TEST(ListReplies, VersionEntriesSingularAndPlural) {
    // Repeated elements become one list, and a lone element has to work as well, as the second
    // reply shows. Versions come out before delete markers, each in the order of the reply.
    auto xml = normalize_list_response(
        "<ListVersionsResult><Version><Key>a</Key><VersionId>v1</VersionId></Version>"
        "<Version><Key>a</Key><VersionId>v2</VersionId></Version>"
        "<DeleteMarker><Key>b</Key><VersionId>d1</VersionId></DeleteMarker></ListVersionsResult>",
        "ListObjectVersions");
    ASSERT_TRUE(xml);
    std::vector<std::pair<std::string, std::string>> out;
    read_version_entries(*xml, out);
    EXPECT_EQ(out, (decltype(out){{"a", "v1"}, {"a", "v2"}, {"b", "d1"}}));
    auto one = normalize_list_response(
        "<ListVersionsResult><DeleteMarker><Key>c</Key><VersionId>d</VersionId></DeleteMarker></ListVersionsResult>",
        "ListObjectVersions");
    // Emptied before each read, so that the check below speaks for this reply alone.
    out.clear();
    read_version_entries(*one, out);
    EXPECT_EQ(out.size(), 1u);
    // DeleteMarkers is a bare object here and not an array; it is read as a list of one.
    auto plural = normalize_list_response(
        R"({"Versions":[{"Key":"x","VersionId":"1"}],"DeleteMarkers":{"Key":"y","VersionId":"2"}})",
        "ListObjectVersions");
    out.clear();
    read_version_entries(*plural, out);
    EXPECT_EQ(out, (decltype(out){{"x", "1"}, {"y", "2"}}));
}

// Mutated replies through the normaliser and every field reader: errors are
// fine, crashes are not. Run by hand under the sanitizers
// (--gtest_also_run_disabled_tests; MIREL_FUZZ_ITERATIONS sets the count).
TEST(ListReplies, DISABLED_FuzzReplies) {
    const std::string seeds[] = {
        "<ListBucketResult><IsTruncated>true</IsTruncated><NextContinuationToken>t</NextContinuationToken>"
        "<Contents><Key>a</Key><Size>1</Size></Contents><CommonPrefixes><Prefix>p/</Prefix></CommonPrefixes>"
        "</ListBucketResult>",
        R"({"result":{"contents":[{"key":"a","size":"12"}],"is_truncated":"TRUE","next_marker":7}})",
        "<ListVersionsResult><Version><Key>a</Key><VersionId>1</VersionId></Version><DeleteMarker><Key>b</Key>"
        "</DeleteMarker></ListVersionsResult>",
        R"({"body":"<R><Upload><Key>k</Key><UploadId>u</UploadId></Upload></R>"})"};
    // Text that is not a number makes atol return 0, and the test then passes without trying a
    // single input.
    const char* n = std::getenv("MIREL_FUZZ_ITERATIONS");
    const long iterations = n ? std::atol(n) : 20000;
    // The start value is fixed, so a crash comes back at the same iteration in the next run. It
    // must not be zero: shifts and exclusive-ors would then yield zero for ever.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return state;
    };
    // Sized by the array: the NUL byte belongs to the alphabet.
    static constexpr char kAlphabet[] = "<>/\"{}[]:,\\ \x00\x01\x7f\xff\xc3" "aZ9-+.eE&;#";
    // The explicit length matters, because building the string from the pointer alone would stop
    // at the NUL. The literal is split after \xc3 so that the following "a" is not read as another
    // hexadecimal digit.
    const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
    for (long i = 0; i < iterations; ++i) {
        std::string s = seeds[next() % std::size(seeds)];
        // Counts down from 0 to 7 inclusive, so each input gets one to eight changes. An erase can
        // empty the string, and the check on empty() keeps the remainder below from dividing by
        // zero.
        for (int m = static_cast<int>(next() % 8); m >= 0 && !s.empty(); --m) {
            std::size_t at = next() % s.size();
            // Overwrites one byte, deletes up to 15, copies up to 31 from elsewhere in the string,
            // or inserts one byte up to 63 times. The copies are what repeat and nest tags, which
            // random bytes seldom do.
            switch (next() % 4) {
                case 0: s[at] = alphabet[next() % alphabet.size()]; break;
                case 1: s.erase(at, next() % 16); break;
                case 2: s.insert(at, s.substr(next() % s.size(), next() % 32)); break;
                default: s.insert(at, std::string(next() % 64, alphabet[next() % alphabet.size()]));
            }
        }
        auto v = normalize_list_response(s, "ListObjects");
        if (!v) continue;
        // The items are pointers into the parsed reply, so it has to stay alive and unchanged
        // while they are read.
        for (const json* item : json_array_items(*v, {"contents", "objects", "uploads", "upload"})) {
            (void)read_listed_object(*item);
            (void)json_u32_field(*item, {"part_number", "size"});
        }
        for (const json* item : json_array_items(*v, {"common_prefixes", "common_prefix"})) (void)common_prefix_string(*item);
        std::vector<std::pair<std::string, std::string>> out;
        read_version_entries(*v, out);
        (void)json_bool_field(*v, {"is_truncated"});
        (void)json_string_field(*v, {"next_continuation_token", "next_marker"});
    }
}

// The arguments are the operation, the page number, the marker just used and the one offered next.
// An equal or empty marker is refused because it would fetch the same page again. The last line
// advances properly and still fails, since the page limit ends a listing whose markers keep
// changing without end.
TEST(ListReplies, PageAdvanceCheck) {
    EXPECT_TRUE(check_page_advance("ListObjects", 1, std::nullopt, "t1"));
    EXPECT_TRUE(check_page_advance("ListObjects", 2, std::string("t1"), "t2"));
    EXPECT_FALSE(check_page_advance("ListObjects", 2, std::string("t1"), "t1"));
    EXPECT_FALSE(check_page_advance("ListObjects", 1, std::nullopt, ""));
    EXPECT_FALSE(check_page_advance("ListObjects", kMaxListPages, std::string("a"), "b"));
}

TEST_F(ListingTest, FlatAndHierarchicalListingsAgree) {
    fake.create_bucket("bkt");
    for (auto k : {"a.txt", "x/1", "x/y/2", "x/y/3", "z"}) fake.put_object("bkt", k, "12");
    auto c = client();
    DiscoveryProgress progress;
    // With no prefix the whole bucket is listed in one flat run; the second call walks it level by
    // level. The two must agree on keys and on their order, as callers may get either.
    auto flat = list_objects_paged(4, false, c, "bkt", std::nullopt, &progress);
    ASSERT_TRUE(flat) << flat.error().message();
    DiscoveryProgress levels;
    auto walk = list_objects_paged(0, true, c, "bkt", std::nullopt, &levels);
    ASSERT_TRUE(walk) << walk.error().message();
    ASSERT_EQ(flat->size(), 5u);
    ASSERT_EQ(walk->size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ((*flat)[i].key, (*walk)[i].key);
    EXPECT_EQ(progress.objects_listed, 5u);
    // The levels scanned are the root, x/ and x/y/, which makes three. Only the latter two were
    // found as prefixes, since the root is where the walk starts.
    EXPECT_EQ(levels.prefixes_scanned, 3u);
    EXPECT_EQ(levels.prefixes_found, 2u);
    auto keys = list_prefix_objects(1, false, c, "bkt", std::string("x/"));
    ASSERT_TRUE(keys);
    EXPECT_EQ(*keys, (std::vector<std::string>{"x/1", "x/y/2", "x/y/3"}));
}

// A flat listing whose first page shows large folders lists the level and
// each folder side by side; small folders keep the one flat listing. Either
// way every key comes once, in order, as the level walk finds them.
TEST_F(ListingTest, FlatListingOfLargeFoldersListsThemSideBySide) {
    // The last field says whether a listing of the level itself is expected.
    struct Case {
        std::string bucket;
        int folders, per_folder;
        bool split;
    };
    auto c = client();
    // Both buckets hold more than one page of 1000 keys, 3300 and 1200. What differs is the first
    // page: one folder of 1100 keys is enough to fill it in the first bucket, while in the second
    // it shows many folders of 4.
    for (const Case& k : {Case{"big-folders", 3, 1100, true}, Case{"small-folders", 300, 4, false}}) {
        SCOPED_TRACE(k.bucket);
        fake.create_bucket(k.bucket);
        // Starting at 100 and 1000 gives all numbers the same width, so the order of the names is
        // also the order of the numbers.
        for (int f = 0; f < k.folders; ++f)
            for (int i = 0; i < k.per_folder; ++i)
                fake.put_object(k.bucket, "p/f" + std::to_string(100 + f) + "/k" + std::to_string(1000 + i), "");
        // Four keys that make joining the parts harder: a plain object before the folders,
        // "p/f100.txt", which sorts just before "p/f100/" because a dot is smaller than a slash, a
        // folder's own marker, and a key two levels down.
        for (auto key : {"p/a", "p/f100.txt", "p/f101/", "p/z/deep/er"}) fake.put_object(k.bucket, key, "");
        // Forget the uploads, so that only the requests of the flat listing are counted.
        fake.clear_requests();
        auto flat = list_objects_paged(4, false, c, k.bucket, std::string("p/"));
        ASSERT_TRUE(flat) << flat.error().message();
        std::size_t by_level = 0;
        for (const auto& q : fake.requests()) by_level += q.target.find("delimiter=") != std::string::npos;
        // Splitting costs one request with a delimiter, for the level; the folders themselves are
        // then listed without one. Zero such requests shows that the small folders stayed in the
        // single flat listing.
        EXPECT_EQ(by_level, k.split ? 1u : 0u);
        auto walk = list_objects_paged(4, true, c, k.bucket, std::string("p/"));
        ASSERT_TRUE(walk);
        // The 4 are the extra keys. Checking the size before comparing keys also keeps the index
        // below within both lists.
        ASSERT_EQ(flat->size(), static_cast<std::size_t>(k.folders * k.per_folder + 4));
        ASSERT_EQ(flat->size(), walk->size());
        for (std::size_t i = 0; i < flat->size(); ++i) ASSERT_EQ((*flat)[i].key, (*walk)[i].key) << i;
    }
}

// Keys with blanks at either end, blanks only, and folders named so, come
// back from every pager of the fake's listings as they were stored.
TEST_F(ListingTest, PagersGiveBackKeysWithBlanks) {
    fake.create_bucket("bkt");
    // "a " and "a" differ only in the blank, so trimming would turn them into one key. "o/a " is
    // an object and "o/a /" a folder beside it.
    const std::vector<std::string> keys{"   ", " lead", "a ", "a", "o/   ", "o/a ", "o/a /x"};
    for (const auto& k : keys) fake.put_object("bkt", k, "1");
    auto c = client();
    for (bool hierarchical : {false, true}) {
        SCOPED_TRACE(hierarchical);
        auto listed = list_prefix_objects(2, hierarchical, c, "bkt", std::nullopt);
        ASSERT_TRUE(listed) << listed.error().message();
        auto want = keys;
        // Listings come in byte order, so the expected keys are sorted the same way.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(*listed, want);
    }
    auto level = list_ls_level(c, "bkt", std::string("o/"), 100, std::nullopt);
    ASSERT_TRUE(level) << level.error().message();
    // One level under "o/" has two objects and one folder. The key "o/a /x" is represented by its
    // prefix and must not be listed itself.
    ASSERT_EQ(level->objects.size(), 2u);
    EXPECT_EQ(level->objects[0].key, "o/   ");
    EXPECT_EQ(level->objects[1].key, "o/a ");
    EXPECT_EQ(level->prefixes, std::vector<std::string>{"o/a /"});
    auto versions = list_object_versions_paged(c, "bkt", std::string("o/"), std::nullopt);
    ASSERT_TRUE(versions) << versions.error().message();
    ASSERT_EQ(versions->entries.size(), 3u);
    EXPECT_EQ(versions->entries[0].first, "o/   ");
    EXPECT_EQ(versions->entries[1].first, "o/a ");
}

TEST_F(ListingTest, LsLevelBudgetAndResumption) {
    fake.create_bucket("bkt");
    // Five-digit numbers keep the keys in counting order.
    for (int i = 0; i < 1200; ++i) fake.put_object("bkt", "f" + std::to_string(10000 + i), "");
    auto c = client();
    // A budget of 1100 needs two requests, 1000 keys and then 100. The token returned has to
    // continue right after the last key handed out, not after a full page.
    auto first = list_ls_level(c, "bkt", std::nullopt, 1100, std::nullopt);
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(first->objects.size(), 1100u);
    ASSERT_TRUE(first->next_token);
    auto rest = list_ls_level(c, "bkt", std::nullopt, 5000, first->next_token);
    ASSERT_TRUE(rest);
    // 1200 - 1100 leaves exactly 100, which shows that nothing is lost or repeated at the join.
    // The end of the listing is told by the missing token.
    EXPECT_EQ(rest->objects.size(), 100u);
    EXPECT_FALSE(rest->next_token);
    // The arguments are the number already listed and the limit. Past the limit the answer is 0,
    // not a negative number wrapped into a huge one, and a single page never asks for more than
    // 1000.
    EXPECT_EQ(clamp_listing_page(1500, 1000), 0u);
    EXPECT_EQ(clamp_listing_page(0, 5000), 1000u);
}

TEST_F(ListingTest, ObjectPagersRefuseStuckTokens) {
    fake.create_bucket("bkt");
    auto c = client();
    reply("<R><IsTruncated>true</IsTruncated><NextMarker>same</NextMarker></R>");
    auto r = list_objects_paged(1, false, c, "bkt", std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message().find("does not advance"), std::string::npos);
    // The first request receives the marker and the second uses it and gets it again. The pager
    // must stop there, so a third request would mean it was still going round.
    EXPECT_EQ(fake.request_count(), 2u);
    fake.clear_faults();
    // Truncated but with no marker: there are more keys and no way to reach them. Returning what
    // was read would pass off part of the bucket as the whole.
    reply("<R><IsTruncated>true</IsTruncated></R>");
    r = list_objects_paged(1, false, c, "bkt", std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "truncated ListObjects JSON response is missing a continuation token");
}

TEST_F(ListingTest, VersionPagerFollowsAndRefusesMarkers) {
    fake.create_bucket("bkt");
    auto c = client();
    // The first page brings "b" and the second "a" and "c", out of order on purpose. The result is
    // sorted by the pager, with delete markers among the versions.
    reply("<ListVersionsResult><IsTruncated>true</IsTruncated><NextKeyMarker>b</NextKeyMarker>"
          "<Version><Key>b</Key><VersionId>2</VersionId></Version></ListVersionsResult>",
          1);
    reply("<ListVersionsResult><IsTruncated>false</IsTruncated>"
          "<Version><Key>a</Key><VersionId>1</VersionId></Version>"
          "<DeleteMarker><Key>c</Key><VersionId>3</VersionId></DeleteMarker></ListVersionsResult>",
          1);
    auto v = list_object_versions_paged(c, "bkt", std::string(""), std::nullopt);
    ASSERT_TRUE(v) << v.error().message();
    EXPECT_EQ(v->entries, (decltype(v->entries){{"a", "1"}, {"b", "2"}, {"c", "3"}}));
    // A key marker alone is enough to continue; the version marker may be absent.
    EXPECT_NE(fake.requests()[1].target.find("key-marker=b"), std::string::npos);

    fake.clear_faults();
    // Key and version marker both repeat, so the position does not move. The first page is
    // accepted, because it has no earlier marker to be compared with.
    reply("<ListVersionsResult><IsTruncated>true</IsTruncated><NextKeyMarker>b</NextKeyMarker>"
          "<NextVersionIdMarker>2</NextVersionIdMarker></ListVersionsResult>");
    v = list_object_versions_paged(c, "bkt", std::nullopt, std::nullopt);
    ASSERT_FALSE(v);
    EXPECT_NE(v.error().message().find("does not advance"), std::string::npos);
    fake.clear_faults();
    reply("<ListVersionsResult><IsTruncated>true</IsTruncated></ListVersionsResult>");
    v = list_object_versions_paged(c, "bkt", std::nullopt, std::nullopt);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().message(), "truncated ListObjectVersions response is missing pagination markers");
}

TEST_F(ListingTest, UploadPagerNeedsAMarkerToContinue) {
    fake.create_bucket("bkt");
    auto c = client();
    reply("<ListMultipartUploadsResult><IsTruncated>true</IsTruncated><NextKeyMarker>k</NextKeyMarker>"
          "<Upload><Key>k</Key><UploadId>u1</UploadId></Upload></ListMultipartUploadsResult>",
          1);
    // The spelling UploadID is read as well as UploadId. An upload with an empty key is left out,
    // so two remain of the three in both pages.
    reply("<ListMultipartUploadsResult><IsTruncated>false</IsTruncated>"
          "<Upload><Key>m</Key><UploadID>u2</UploadID></Upload>"
          "<Upload><Key></Key><UploadId>u3</UploadId></Upload></ListMultipartUploadsResult>",
          1);
    auto u = list_multipart_uploads_paged(c, "bkt", std::nullopt);
    ASSERT_TRUE(u) << u.error().message();
    ASSERT_EQ(u->size(), 2u);
    EXPECT_EQ((*u)[1].upload_id, "u2");
    EXPECT_NE(fake.requests()[1].target.find("key-marker=k"), std::string::npos);
    // The first page gave no upload marker, so the parameter is left out of the request altogether
    // and not sent empty.
    EXPECT_EQ(fake.requests()[1].target.find("upload-id-marker"), std::string::npos);

    // Truncated without a marker: an error, never a silent last page.
    fake.clear_faults();
    reply("<ListMultipartUploadsResult><IsTruncated>true</IsTruncated>"
          "<Upload><Key>k</Key><UploadId>u1</UploadId></Upload></ListMultipartUploadsResult>");
    u = list_multipart_uploads_paged(c, "bkt", std::nullopt);
    ASSERT_FALSE(u);
    EXPECT_NE(u.error().message().find("missing the next key marker"), std::string::npos);
    fake.clear_faults();
    reply("<ListMultipartUploadsResult><IsTruncated>true</IsTruncated><NextKeyMarker>k</NextKeyMarker>"
          "<NextUploadIdMarker>u</NextUploadIdMarker></ListMultipartUploadsResult>");
    u = list_multipart_uploads_paged(c, "bkt", std::nullopt);
    ASSERT_FALSE(u);
    EXPECT_NE(u.error().message().find("does not advance"), std::string::npos);
}

// What a reply names outside the prefix asked for never leaves a pager, in
// JSON as in XML, and each one dropped is counted for the run's warning.
TEST_F(ListingTest, PagersDropWhatLiesOutsideTheirPrefix) {
    fake.create_bucket("bkt");
    auto c = client();
    // One page serves all three pagers, and each reads its own lists from it. "p" is shorter than
    // the prefix "p/" and "pz" shares only its first letter, so a loose comparison would let them
    // through.
    const std::string page =
        R"({"IsTruncated":false,"Contents":[{"Key":"p/a"},{"Key":"p"},{"Key":"pz"},{"Key":"q/victim"}],)"
        R"("CommonPrefixes":[{"Prefix":"p/d/"},{"Prefix":"q/"}],)"
        R"("Versions":[{"Key":"p/a","VersionId":"v1"},{"Key":"q/victim","VersionId":"v2"}],)"
        R"("DeleteMarkers":[{"Key":"pz","VersionId":"v3"}],)"
        R"("Uploads":[{"Key":"p/u","UploadId":"u1"},{"Key":"q/u","UploadId":"u2"}]})";
    // The counter keeps running across calls and tests, so only differences mean anything. Each
    // call of the lambda moves the mark forward and must therefore follow exactly one listing.
    std::uint64_t seen = support::outside_entries();
    auto dropped = [&] {
        const std::uint64_t now = support::outside_entries();
        return now - std::exchange(seen, now);
    };
    reply(page, 1);
    auto objects = fetch_object_page(c, "bkt", std::string("p/"), std::string("/"), std::nullopt, 1000);
    ASSERT_TRUE(objects) << objects.error().message();
    ASSERT_EQ(objects->objects.size(), 1u);
    EXPECT_EQ(objects->objects[0].key, "p/a");
    EXPECT_EQ(objects->prefixes, std::vector<std::string>{"p/d/"});
    // Three objects (p, pz and q/victim) and the folder q/.
    EXPECT_EQ(dropped(), 4u);
    reply(page, 1);
    auto versions = list_object_versions_paged(c, "bkt", std::string("p/"), std::nullopt);
    ASSERT_TRUE(versions) << versions.error().message();
    EXPECT_EQ(versions->entries, (std::vector<std::pair<std::string, std::string>>{{"p/a", "v1"}}));
    EXPECT_EQ(versions->prefixes, std::vector<std::string>{"p/d/"});
    // One version, one delete marker and again the folder q/; common prefixes are filtered for
    // this pager too.
    EXPECT_EQ(dropped(), 3u);
    reply(page, 1);
    auto uploads = list_multipart_uploads_paged(c, "bkt", std::string("p/"));
    ASSERT_TRUE(uploads) << uploads.error().message();
    ASSERT_EQ(uploads->size(), 1u);
    EXPECT_EQ((*uploads)[0].key, "p/u");
    // Only q/u, because this pager does not count the lists meant for the others.
    EXPECT_EQ(dropped(), 1u);
    // Without a prefix nothing lies outside.
    reply(page, 1);
    objects = fetch_object_page(c, "bkt", std::nullopt, std::nullopt, std::nullopt, 1000);
    ASSERT_TRUE(objects);
    EXPECT_EQ(objects->objects.size(), 4u);
    EXPECT_EQ(dropped(), 0u);
}

TEST_F(ListingTest, AbortOfAStandardInputUploadNamesItsEdition) {
    fake.create_bucket("bkt");
    auto c = client();
    // The abort fails, yet the request must have been sent, as the two checks below confirm. A
    // DELETE is not caught by replies queued for GET.
    EXPECT_FALSE(abort_put_multipart(c, "bkt", "k", "nope"));  // the fake knows no such upload
    EXPECT_EQ(fake.requests().back().method, "DELETE");
    EXPECT_NE(fake.requests().back().target.find("uploadId=nope"), std::string::npos);
    EXPECT_EQ(upload_id_param_name(c), "uploadId");
    // The parameter's spelling follows the client's edition at the time of the call: "uploadId"
    // before the change, "uploadID" after it.
    c.set_edition(EditionContext::internal_edition());
    EXPECT_EQ(upload_id_param_name(c), "uploadID");
}

TEST_F(ListingTest, PartPagerCollectsNumbersAndStopsOnARepeatedMarker) {
    fake.create_bucket("bkt");
    auto c = client();
    reply("<ListPartsResult><IsTruncated>true</IsTruncated><NextPartNumberMarker>2</NextPartNumberMarker>"
          "<Part><PartNumber>1</PartNumber></Part><Part><PartNumber>2</PartNumber></Part></ListPartsResult>",
          1);
    // The part number "x" cannot be read and is skipped without failing the page.
    reply("<ListPartsResult><IsTruncated>false</IsTruncated><Part><PartNumber>3</PartNumber></Part>"
          "<Part><PartNumber>x</PartNumber></Part></ListPartsResult>",
          1);
    auto p = list_parts_paged(c, "bkt", "obj", "up-1");
    ASSERT_TRUE(p) << p.error().message();
    // The parts of both pages are gathered in a set, so they come out in order and a number
    // reported twice would count once.
    EXPECT_EQ(*p, (std::set<std::uint32_t>{1, 2, 3}));
    EXPECT_NE(fake.requests()[0].target.find("uploadId=up-1"), std::string::npos);
    EXPECT_NE(fake.requests()[1].target.find("part-number-marker=2"), std::string::npos);
    fake.clear_faults();
    // The marker 2 is accepted once and refused when it comes back, the same rule as for keys,
    // applied to numbers.
    reply("<ListPartsResult><IsTruncated>true</IsTruncated><NextPartNumberMarker>2</NextPartNumberMarker>"
          "</ListPartsResult>");
    p = list_parts_paged(c, "bkt", "obj", "up-1");
    ASSERT_FALSE(p);
    EXPECT_NE(p.error().message().find("does not advance"), std::string::npos);
}

}  // namespace
}  // namespace mirel::zub::high_level

namespace mirel::zub::high_level {
namespace {

// A key is service text: its line feed must not start a forged line on stderr.
TEST_F(ListingTest, ScanFailureLineEscapesKeysAndServiceText) {
    EXPECT_EQ(scan_failure_line("b", "a\nerror: forged/", "bad\x1b[2J"),
              "error: failed to scan zub://b/a\\nerror: forged/: bad\\u{1b}[2J\n");
    fake.create_bucket("bkt");
    auto c = client();
    // Every GET is refused with 403, so the scan of the prefix is sure to fail and to write its
    // line.
    fake.add_fault({.kind = FaultKind::Status, .status = 403, .times = 10, .method = "GET"});
    ::testing::internal::CaptureStderr();
    // The failure is both returned and written to stderr, where the capture started above collects
    // it.
    auto r = list_prefix_level(c, "bkt", "p\r\nx/");
    // Taken before the checks: an ASSERT that fails leaves the test at once, and the capture would
    // otherwise still be open.
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(r);
    EXPECT_EQ(err.find('\r'), std::string::npos) << err;
    // Exactly one line feed, the one that ends the line. A second would mean that the one inside
    // the key had got through.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(err.starts_with("error: failed to scan zub://bkt/p")) << err;
}

}  // namespace
}  // namespace mirel::zub::high_level
