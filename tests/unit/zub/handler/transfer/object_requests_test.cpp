// The request helpers of the single-object transfers: headers of the
// options, validation, ETag, upload id and CRC headers, sizes, copy sources.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/support/crypto.hpp"
#include "support/test_support.hpp"
#include "zub/client/raw_response.hpp"
#include "zub/handler/transfer/checkpoint.hpp"
#include "zub/handler/transfer/local_files.hpp"
#include "zub/handler/transfer/object_requests.hpp"
#include "zub/handler/transfer/siphash.hpp"
#include "zub/handler/transfer/transfer.hpp"

namespace mirel::zub::transfer {
namespace {

namespace fs = std::filesystem;

// The four fields of ObjectOptions are filled by position: content type, storage class, ACL, then
// the metadata map. An empty brace leaves that option out of the headers.
TEST(ObjectRequestsTest, HeadersOfOptions) {
    ObjectOptions meta_only{{}, {}, {}, {{"b", "2"}, {"a", "1"}}};
    auto with = object_metadata_headers(meta_only, true);
    EXPECT_EQ(with.at("x-zub-metadata-directive"), "REPLACE_NEW");
    EXPECT_EQ(with.at("x-zub-meta-a"), "1");
    // Two metadata headers plus the directive make three; the unset options add no empty entries.
    EXPECT_EQ(with.size(), 3u);
    EXPECT_FALSE(object_metadata_headers(meta_only, false).contains("x-zub-metadata-directive"));
    // The directive is asked for here too, but with no option set there is nothing to replace, so
    // not even the directive appears.
    EXPECT_TRUE(object_metadata_headers({}, true).empty());
    ObjectOptions all{"text/plain", "IA", "private", {}};
    auto h = object_metadata_headers(all, false);
    EXPECT_EQ(h.at("content-type"), "text/plain");
    EXPECT_EQ(h.at("x-zub-storage-class"), "IA");
    EXPECT_EQ(h.at("x-zub-acl"), "private");
}

TEST(ObjectRequestsTest, MetadataKeysAreTrimmedAndLoseTheirPrefix) {
    // "#" separates the pairs and the first "=" of a pair ends its key. So " x-zub-meta-Team =a b"
    // gives Team with "a b" after trimming and dropping the prefix, "k=1=2" keeps "1=2" as its
    // value, and "e=" is a valid empty value.
    auto r = validate_object_headers({}, {}, {}, std::string(" x-zub-meta-Team =a b#k=1=2#e="));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->metadata, (std::map<std::string, std::string>{{"Team", "a b"}, {"e", ""}, {"k", "1=2"}}));
}

TEST(ObjectRequestsTest, ValidationOfOptions) {
    using O = std::optional<std::string>;
    // An empty optional means the option was not given, which is valid; an empty string means it
    // was given without content, which the content type and the storage class refuse.
    struct Case {
        O ct, sc, acl, meta;
        const char* error;  // nullptr: valid
    };
    // Keys are compared after their prefix is gone and without regard to case, so
    // "x-zub-meta-a=1#a=2" and "a=1#A=2" are both duplicates, and the message names the later
    // spelling. Control characters include the two-byte UTF-8 ones U+0085 and U+009F. A trailing
    // "#" leaves an empty last pair, which is an error, while a wholly blank text gets a message
    // of its own.
    const Case cases[] = {
        {"text/plain", "STANDARD", "private", "a=1#b=2", nullptr},
        {"bad\nvalue", {}, {}, {}, "invalid --content-type: header values must be non-empty and must not contain control characters"},
        {"", {}, {}, {}, "invalid --content-type: header values must be non-empty and must not contain control characters"},
        {{}, "GOLD", {}, {}, "invalid --storage-class 'GOLD': expected one of STANDARD, IA, ARCHIVE_FR, INTELLIGENT_TIERING, COLD_ARCHIVE, ARCHIVE, DEEP_COLD_ARCHIVE"},
        {{}, {}, "Private", {}, nullptr},
        {{}, {}, {}, "novalue", "invalid --meta pair 'novalue': expected key=value"},
        {{}, {}, {}, "=v", "invalid --meta: metadata key must not be empty"},
        {{}, {}, {}, "a b=v", "invalid --meta key 'a b': metadata keys must be valid HTTP token characters"},
        {{}, {}, {}, "a=\x01", "invalid --meta: metadata values must not contain control characters"},
        {{}, {}, {}, "a=1#a=2", "invalid --meta: duplicate metadata key 'a'"},
        {{}, {}, {}, "a=1#A=2", "invalid --meta: duplicate metadata key 'A'"},
        {"text/plain\xc2\x85", {}, {}, {},
         "invalid --content-type: header values must be non-empty and must not contain control characters"},
        {"text/\xc3\xa9t\xc3\xa9", {}, {}, {}, nullptr},  // letters beyond ASCII are not controls
        {{}, "", {}, {}, "invalid --storage-class '': expected one of STANDARD, IA, ARCHIVE_FR, INTELLIGENT_TIERING, COLD_ARCHIVE, ARCHIVE, DEEP_COLD_ARCHIVE"},
        {{}, {}, "PRIVATE", {}, "invalid --acl 'PRIVATE': expected one of private, public-read, public-read-write, authenticated-read, bucket-owner-read, bucket-owner-full-control, bucket-owner-entrusted, default"},
        {{}, {}, {}, " \t ", "invalid --meta: expected key=value pairs separated by '#'"},
        {{}, {}, {}, "a=1#b=", nullptr},
        {{}, {}, {}, " a =1=2", nullptr},
        {{}, {}, {}, "a=1#", "invalid --meta pair '': expected key=value"},
        {{}, {}, {}, "x-zub-meta-a=1#a=2", "invalid --meta: duplicate metadata key 'a'"},
        {{}, {}, {}, "x-zub-meta-=1", "invalid --meta: metadata key must not be empty"},
        {{}, {}, {}, "a=\xc2\x9f", "invalid --meta: metadata values must not contain control characters"},
    };
    for (const auto& c : cases) {
        auto r = validate_object_headers(c.ct, c.sc, c.acl, c.meta);
        // The "Private" row carries a null error although it must be refused, so it is kept out of
        // the valid rows here and only its failure is checked, not its message. Rows without an
        // ACL compare unequal to "Private" and pass this test.
        if (c.error == nullptr && c.acl != O("Private")) {
            EXPECT_TRUE(r) << r.error().message();
        } else if (c.acl == O("Private")) {
            ASSERT_FALSE(r);  // exact match only
        } else {
            ASSERT_FALSE(r) << c.error;
            EXPECT_EQ(r.error().message(), c.error);
        }
    }
}

TEST(ObjectRequestsTest, EtagUploadIdAndCrcHeaders) {
    // Both layers of quotes go, not just the outer pair.
    EXPECT_EQ(etag_header({{"etag", "\"\"abc\"\""}}), "abc");
    EXPECT_EQ(etag_header({{"x-zub-etag", "x"}}), "x");
    EXPECT_EQ(etag_header({{"ETag", "\"c\""}}), "c");
    EXPECT_FALSE(etag_header({}));
    // Wraps a body the way a successful reply holds it, beside the status code, so that each case
    // below differs only in where and how the id is stored.
    auto env = [](nlohmann::json body) {
        return Envelope::make_success("t", nlohmann::json{{"status_code", 200}, {"body", std::move(body)}});
    };
    EXPECT_EQ(extract_upload_id(env({{"UploadId", "u1"}})), "u1");
    // A numeric id is turned into its decimal text.
    EXPECT_EQ(extract_upload_id(env({{"upload_id", 7}})), "7");
    // The id is also found below the top level, here two objects down.
    EXPECT_EQ(extract_upload_id(env({{"initiate", {{"x", {{"upload_id", "deep"}}}}}})), "deep");
    EXPECT_FALSE(extract_upload_id(Envelope::make_success("t", nlohmann::json{{"status_code", 200}})));
    // A header whose value is no number does not end the search: "abc" is passed over and the next
    // name gives 42, its plus sign accepted.
    EXPECT_EQ(response_crc64({{"x-zub-hash-crc64ecma", "abc"}, {"x-hash-crc64ecma", "+42"}}), 42u);
    // The value exceeds 18446744073709551615, the largest 64-bit number, so there is no CRC rather
    // than a wrapped one.
    EXPECT_FALSE(response_crc64({{"x-zub-crc64", "99999999999999999999999"}}));
}

TEST(ObjectRequestsTest, SizesAndPartSizes) {
    // Units are powers of 1024 with or without the "i": 20MB is 20 * 1048576 = 20971520. Spaces
    // around the number and the unit are allowed, fractions are not. 16777216TB is 2^24 * 2^40 =
    // 2^64, one more than 64 bits hold, so it gives no size instead of 0.
    const std::pair<const char*, std::optional<std::uint64_t>> sizes[] = {
        {"20MB", 20971520},   {" 1 GiB ", 1073741824}, {"512", 512}, {"3k", 3072}, {"1.5MB", std::nullopt},
        {"MB", std::nullopt}, {"16777216TB", std::nullopt}, {"7 XB", std::nullopt}};
    for (auto [text, want] : sizes) EXPECT_EQ(parse_size_string(text), want) << text;
    // The two limits fall on different sides: exactly 5 GiB still gets 20 MiB parts and one byte
    // more gets 50 MiB, but exactly 10 GiB already gets 100 MiB parts.
    EXPECT_EQ(part_size_for(5368709120ull), 20971520u);
    EXPECT_EQ(part_size_for(5368709121ull), 52428800u);
    EXPECT_EQ(part_size_for(10737418239ull), 52428800u);
    EXPECT_EQ(part_size_for(10737418240ull), 104857600u);
}

TEST(ObjectRequestsTest, CopySourceIsEncodedAndControlCharactersRefused) {
    // Slashes stay as separators, while the space, the plus sign and both UTF-8 bytes of the
    // letter ü are percent-encoded.
    EXPECT_EQ(*copy_source_path(CopySourceForm::Public, "bkt", "a dir/ü+x.txt"), "/bkt/a%20dir/%C3%BC%2Bx.txt");
    // The public form refuses a key with control characters instead of encoding it; the internal
    // form, tested below, encodes a line feed.
    auto bad = copy_source_path(CopySourceForm::Public, "bkt", "a\r\nx-evil: 1");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().variant(), CliError::Variant::ValidationError);
}

// Request parts that differ between the editions, decided by the client's
// edition; a variable of the old switch's name changes nothing.
TEST(ObjectRequestsTest, EditionSwitchedRequestParts) {
    Profile p;
    p.endpoint = "http://127.0.0.1:9";
    p.region = "r";
    p.access_key_id = "ak";
    p.secret_access_key = "sk";
    // One client serves all rows. The calls below only build queries, headers and bodies, so
    // nothing has to listen at the endpoint.
    auto client = ZubClient::create(p, "zub", false, nullptr, nullptr,
                                    [](std::string_view) -> std::optional<std::string> { return std::nullopt; });
    ASSERT_TRUE(client);
    using Q = std::map<std::string, std::string>;
    struct Row {
        EditionContext edition;
        std::optional<std::string> variable;
        bool internal;
    };
    // The internal edition comes twice, with and without a value for the variable, and must give
    // the same results both times.
    for (const Row& row : {Row{EditionContext::public_edition(), "zub", false},
                           Row{EditionContext::internal_edition(), "qo-zub", true},
                           Row{EditionContext::internal_edition(), std::nullopt, true}}) {
        test::EnvGuard edition{"MIREL_ZUB_CONFIG_BINARY", row.variable};
        // This has to come before the checks: the helpers read the edition from the client, which
        // would otherwise still have that of the previous row.
        client->set_edition(row.edition);
        SCOPED_TRACE(row.internal);
        // The two names differ only in the case of the last letter, and query names are compared
        // exactly.
        const std::string id = row.internal ? "uploadID" : "uploadId";
        EXPECT_EQ(is_internal_edition(*client), row.internal);
        EXPECT_EQ(upload_id_query(*client, "u1"), (Q{{id, "u1"}}));
        EXPECT_EQ(part_number_query(*client, "u1", 7), (Q{{id, "u1"}, {"partNumber", "7"}}));
        Q copy_part{{id, "u"}, {"partNumber", "2"}};
        // Part 2 starts right after one part of 20971520 bytes, so its offset equals the part
        // size.
        if (row.internal) copy_part.insert({{"partSize", "20971520"}, {"startOffset", "20971520"}});
        EXPECT_EQ(upload_part_copy_query(*client, "u", 2, 20971520, 20971520), copy_part);
        auto copy = copy_object_query(*client);
        EXPECT_EQ(copy.method, row.internal ? "POST" : "PUT");
        EXPECT_EQ(copy.query, row.internal ? (Q{{"copyobject", ""}}) : Q{});
        // Internal: the key encoded with "/" kept, then everything once more.
        EXPECT_EQ(*copy_source_path(row.edition.copy_source, "b", "a b/c"), row.internal ? "%2Fb%2Fa%2520b%2Fc" : "/b/a%20b/c");
        // Unreserved characters pass through both encodings unchanged, so only the slashes differ
        // between the editions here.
        EXPECT_EQ(*copy_source_path(row.edition.copy_source, "b", "Az09-._~"), row.internal ? "%2Fb%2FAz09-._~" : "/b/Az09-._~");
        if (row.internal) {
            // The line feed becomes %0A in the first pass, and its percent sign becomes %25 in the
            // second, giving %250A.
            EXPECT_EQ(*copy_source_path(row.edition.copy_source, "b", "x\ny"), "%2Fb%2Fx%250Ay");
        }
        // Part 2 has an empty ETag to show how each edition writes it: the internal list drops the
        // colon and leaves "2", the JSON keeps an empty string.
        auto done = complete_multipart_body(*client, "u", {{1, "e1"}, {2, ""}});
        ASSERT_TRUE(done);
        EXPECT_EQ(done->query, (Q{{id, "u"}}));
        if (row.internal) {
            EXPECT_EQ(done->body, "1:e1,2");
            EXPECT_TRUE(done->headers.empty());
        } else {
            // The body is compared as text, so the key order and the absence of spaces count too.
            EXPECT_EQ(done->body, R"({"Parts":[{"ETag":"e1","PartNumber":1},{"ETag":"","PartNumber":2}]})");
            EXPECT_EQ(done->headers, (Q{{"content-type", "application/json"}}));
        }
        // An empty part list is an error in both editions, not an empty body.
        auto none = complete_multipart_body(*client, "u", {});
        ASSERT_FALSE(none);
        EXPECT_EQ(none.error().message(), "CompleteMultipartUpload requires at least one part");
    }
    // Only the Zub edition rewrites a label, and only when "qo-zub" is a whole first word with
    // something after it: "qo-zubx cp" and the bare "qo-zub" stay as they are.
    const std::tuple<ConfigBinary, const char*, const char*> labels[] = {
        {ConfigBinary::Zub, "qo-zub cp", "zub cp"},
        {ConfigBinary::Zub, "qo-zub rm abort-upload", "zub rm abort-upload"},
        {ConfigBinary::Zub, "qo-zubx cp", "qo-zubx cp"},
        {ConfigBinary::Zub, "qo-zub", "qo-zub"},
        {ConfigBinary::QoZub, "qo-zub cp", "qo-zub cp"},
        {ConfigBinary::Filaro, "qo-zub rm", "qo-zub rm"}};
    for (auto [edition, label, want] : labels) EXPECT_EQ(format_command_label(edition, label), want) << label;
}

}  // namespace
}  // namespace mirel::zub::transfer
