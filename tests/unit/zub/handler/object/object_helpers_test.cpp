/*
 * Tests the small pure helpers behind the object commands: building headers, reading metadata and
 * list URIs, recognising text content, and the policy and field checks for form uploads. Most
 * tests are tables of inputs with exact results, many of them at the edges where user text could
 * change meaning inside a header, a URL or a form. The helpers share no state, so the tests can
 * run in any order.
 */
#include <chrono>

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "support/test_support.hpp"
#include "zub/handler/object/object.hpp"

namespace mirel::zub::handler::object {
namespace {

using nlohmann::json;

TEST(ObjectHelpers, CopySourceIsPercentEncodedKeepingSlashes) {
    struct Row {
        std::string bucket, key;
        std::string expected;
    };
    // Slashes stay because they separate path parts, and everything else outside the unreserved
    // set is escaped. With "?" written as %3F, a key such as "k?versionId=v" remains a key and
    // does not turn into a request for a version. Text beyond ASCII is escaped byte by byte, so
    // one Chinese character becomes three groups.
    const Row rows[] = {
        {"b", "dir/a.txt", "/b/dir/a.txt"},
        {"b", "dir/a b?.txt", "/b/dir/a%20b%3F.txt"},
        {"b", "x&y=%z#", "/b/x%26y%3D%25z%23"},
        {"b", "k?versionId=v", "/b/k%3FversionId%3Dv"},
        {"b", "\xe4\xb8\xad/\xe6\x96\x87", "/b/%E4%B8%AD/%E6%96%87"},
    };
    for (const auto& r : rows) EXPECT_EQ(copy_source_header(r.bucket, r.key), r.expected) << r.key;
}

TEST(ObjectHelpers, JsonOrPairs) {
    test::TempDir dir;
    auto doc = dir / "m.json";
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the parser reads the file.
    std::ofstream(doc) << R"({"x":1})";
    // Pairs are split at "&" and empty pieces are skipped. Each pair is split at its first "=" and
    // trimmed, so "a= 1 = 2" gives the value "1 = 2". A missing "=" means an empty value, and a
    // missing key drops the pair.
    EXPECT_EQ(*parse_json_or_kv("a=1&&b=2"), json({{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(*parse_json_or_kv("k"), json({{"k", ""}}));
    EXPECT_EQ(*parse_json_or_kv("=v"), json::object());
    EXPECT_EQ(*parse_json_or_kv("a= 1 = 2"), json({{"a", "1 = 2"}}));
    EXPECT_EQ(*parse_json_or_kv(R"(["a"])"), json::array({"a"}));
    EXPECT_EQ(*parse_json_or_kv(doc.string()), json({{"x", 1}}));
    EXPECT_EQ(*parse_json_or_kv("file://" + doc.string()), json({{"x", 1}}));
    // Text that plainly means a document or a file never becomes a pair.
    for (std::string bad : {"{not json", "  [1,", "file:///nonexistent/x.json"})
        EXPECT_FALSE(parse_json_or_kv(bad)) << bad;
}

TEST(ObjectHelpers, MetadataHeadersRefuseLineBreaksAndNul) {
    // Names and values are trimmed, "b" becomes a header with an empty value, and "=v" disappears
    // because it has no name.
    auto ok = object_write_headers(std::string("text/plain"), std::nullopt, std::string(" a = 1 &b&=v"), std::nullopt);
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, (HeaderMap{{"content-type", "text/plain"}, {"x-zub-meta-a", "1"}, {"x-zub-meta-b", ""}}));
    // The last case has no control character: a space is not allowed in a header name, so "a b" is
    // refused as well.
    for (std::string meta : {std::string("a=1\r\nx: y"), std::string("a\nb=1"), std::string("a=b\0c", 5),
                             std::string("a b=1")})
        EXPECT_FALSE(object_write_headers(std::nullopt, std::nullopt, meta, std::nullopt)) << meta;
}

TEST(ObjectHelpers, TextualContentTypes) {
    // The type is compared without regard to case, after the parameters and outer spaces are cut
    // off. "text/" alone is enough, but the application types must match a known name in full,
    // which is why "application/ld+json" is not textual below.
    for (auto t : {"text/plain", "Text/Plain; charset=UTF-8", "text/", "application/json", " application/x-yaml ;q=1",
                   "application/sql"})
        EXPECT_TRUE(is_textual_content_type(t)) << t;
    for (auto t : {"", "application/octet-stream", "image/png", "application/ld+json", ";text/plain"})
        EXPECT_FALSE(is_textual_content_type(t)) << t;
}

TEST(ObjectHelpers, ListUri) {
    EXPECT_EQ(*parse_object_list_uri(" zub://photos/2024/ "), (std::pair<std::string, std::optional<std::string>>{
                                                                  "photos", std::string("2024/")}));
    // A single slash after the bucket is a separator and leaves no prefix. Only that one is
    // removed, so "photos//a" lists under "/a".
    EXPECT_EQ(parse_object_list_uri("zub://photos/")->second, std::nullopt);
    EXPECT_EQ(parse_object_list_uri("zub://photos//a")->second, std::string("/a"));
    // The scheme must be in lower case, and the error quotes the URI as it was typed.
    EXPECT_EQ(parse_object_list_uri("ZUB://photos").error().message(),
              "invalid object list URI 'ZUB://photos': expected zub://bucket[/prefix]");
    EXPECT_EQ(parse_object_list_uri("zub:///x").error().message(),
              "invalid object list URI 'zub:///x': missing bucket name");
}

}  // namespace
}  // namespace mirel::zub::handler::object

namespace mirel::zub::handler::object {
namespace {

TEST(ObjectFormUpload, PolicyPinsKeyAndLength) {
    FormPolicyInput in;
    in.bucket = "b";
    in.key = "dir/a.txt";
    in.algorithm = "ZUB4-HMAC-SHA256";
    in.credential = "AK/20250102/r/zub/request";
    in.date = "20250102T030405Z";
    in.expiration = "2025-01-02T03:09:05.123Z";
    in.length = 42;
    auto text = form_policy_json(in);
    // Equal bounds in the length range, 42 and 42, admit a body of exactly that size. The text is
    // compared as a whole, since this is the form that gets encoded and signed.
    EXPECT_EQ(text,
              R"({"conditions":[{"bucket":"b"},{"key":"dir/a.txt"},{"x-zub-algorithm":"ZUB4-HMAC-SHA256"},)"
              R"({"x-zub-credential":"AK/20250102/r/zub/request"},{"x-zub-date":"20250102T030405Z"},)"
              R"(["content-length-range",42,42]],"expiration":"2025-01-02T03:09:05.123Z"})");
    in.meta = in.content_type = true;
    in.security_token = "tok";
    auto full = json::parse(form_policy_json(in));
    // Six conditions from above, plus one each for the metadata, the content type and the security
    // token. The token comes last, at index 8.
    EXPECT_EQ(full["conditions"].size(), 9u);
    EXPECT_EQ(full["conditions"][8], json({{"x-zub-security-token", "tok"}}));
}

TEST(ObjectFormUpload, ExpirationCarriesThreeMillisecondDigits) {
    using namespace std::chrono;
    const sys_days day = 2025y / January / 2;
    // Milliseconds always take three digits: 7 ms is written as .007 and a whole second as .000.
    // The remainder is cut and not rounded, so 999 ms and 999 us stay at .999 instead of moving
    // into the next day.
    const struct {
        system_clock::time_point at;
        const char* text;
    } rows[] = {
        {day + 3h + 9min + 5s + 123ms, "2025-01-02T03:09:05.123Z"},
        {day + 3h + 9min + 5s, "2025-01-02T03:09:05.000Z"},
        {day + 23h + 59min + 59s + 999ms + 999us, "2025-01-02T23:59:59.999Z"},
        {sys_days{1999y / December / 31} + 7ms, "1999-12-31T00:00:00.007Z"},
    };
    for (const auto& r : rows) EXPECT_EQ(form_policy_expiration(r.at), r.text);
}

TEST(ObjectFormUpload, FieldNamesAndFileNamesStayOnTheirLine) {
    // A quote would end the quoted name in the form header, and a line break would end the header
    // line itself. The string with a NUL needs its length of 3, or it would be cut to "a" and
    // pass.
    for (std::string bad : {std::string("a\"b"), std::string("a\rb"), std::string("a\nb"), std::string("a\0b", 3)}) EXPECT_FALSE(check_form_token("x", bad));
    EXPECT_TRUE(check_form_token("x", "photo 1.jpg"));
}

}  // namespace
}  // namespace mirel::zub::handler::object
