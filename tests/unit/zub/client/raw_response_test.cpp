/*
 * Shapes a raw reply for output and checks each stage: headers are filtered and redacted, and the
 * body is classified as json, xml, binary or text, with keys of structured bodies rewritten in
 * snake case. Bodies arrive as an InlineBody, built by hand or gathered in chunks by a collector
 * that refuses data past a limit. A body cut off there is replaced by a note on why it was left
 * out. XML detection and key conversion are also tested alone, since classification rests on them.
 */
#include "zub/client/raw_response.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/agent/agent_records.hpp"

namespace mirel::zub {
namespace {

using nlohmann::json;

// The state keeps its default, which is treated as a body that can be shown. With no headers
// given, the format has to come from the bytes alone.
RawResponseData classify(const std::string& body) {
    InlineBody b;
    b.bytes = body;
    return make_raw_response_data(200, {}, b);
}

// The body is a std::string because one row holds a NUL byte, which a plain C string would end at.
struct Case {
    const char* name;
    std::string body;
    const char* format;  // nullptr: no format and no body
    const char* value;   // the body value's dump
};

class RawBody : public ::testing::TestWithParam<Case> {};

TEST_P(RawBody, Classifies) {
    auto r = classify(GetParam().body);
    // An empty body leaves both members unset. That differs from the JSON text null, which gives
    // an engaged body whose dump is "null".
    if (!GetParam().format) {
        EXPECT_FALSE(r.body_format.has_value());
        EXPECT_FALSE(r.body.has_value());
        return;
    }
    ASSERT_TRUE(r.body_format.has_value());
    EXPECT_EQ(*r.body_format, GetParam().format);
    ASSERT_TRUE(r.body.has_value());
    // Comparing the dump also pins the value types: the XML text false must stay the string
    // "false" and not become a boolean.
    EXPECT_EQ(r.body->get().dump(), GetParam().value);
}

// The rows fix the fallbacks. An XML root with text alone becomes a string, and repeated elements
// become an array. Markup that does not parse is kept as raw text, and a vertical tab does not
// count as leading white space. Bytes that are not text are reduced to their count, so ff fe 00 01
// gives 4.
INSTANTIATE_TEST_SUITE_P(
    Rows, RawBody,
    ::testing::Values(
        Case{"empty", "", nullptr, nullptr},
        Case{"json_null", "null", "json", "null"},
        Case{"json_snake", R"({"A":1,"NextContinuationToken":"t"})", "json", R"({"a":1,"next_continuation_token":"t"})"},
        Case{"xml_text", " \n<?xml version=\"1.0\"?><A>x</A>", "xml", R"("x")"},
        Case{"xml_listing", "<ListBucketResult><IsTruncated>false</IsTruncated><Contents><Key>a</Key></Contents>"
                            "<Contents><Key>b</Key></Contents></ListBucketResult>",
             "xml", R"({"contents":[{"key":"a"},{"key":"b"}],"is_truncated":"false"})"},
        Case{"vertical_tab", "\x0B<A>x</A>", "text", R"({"raw":"\u000b<A>x</A>"})"},
        Case{"mismatched", "<A><B></A>", "text", R"({"raw":"<A><B></A>"})"},
        // Cut off inside the root: the raw text is kept, not a null body.
        Case{"cut_off_root", "<Root><Child>1</Child>", "text", R"({"raw":"<Root><Child>1</Child>"})"},
        Case{"binary", std::string("\xff\xfe\x00\x01", 4), "binary", R"({"bytes":4})"},
        Case{"plain", "hello", "text", R"({"raw":"hello"})"}),
    [](const auto& info) { return std::string(info.param.name); });

// A body nested past the readers' bound is shown as the text it is.
TEST(RawResponse, DeeplyNestedBodiesAreText) {
    // Both bodies are well formed, so the nesting bound is the sole reason for them to end up as
    // text.
    const std::size_t depth = 100000;
    std::string xml;
    for (std::size_t i = 0; i < depth; ++i) xml += "<a>";
    for (std::size_t i = 0; i < depth; ++i) xml += "</a>";
    for (const std::string& body : {std::string(depth, '[') + std::string(depth, ']'), xml}) {
        auto r = classify(body);
        ASSERT_TRUE(r.body_format.has_value());
        EXPECT_EQ(*r.body_format, "text");
        EXPECT_EQ(r.body->get().at("raw"), body);
    }
}

TEST(RawResponse, InlineLimit) {
    InlineBodyCollector exact;
    // The limit is inclusive: limit - 1 bytes plus one more byte still make a complete body.
    EXPECT_TRUE(exact.accept(std::string(kRawInlineLimit - 1, 'a')));
    EXPECT_TRUE(exact.accept("b"));
    auto whole = exact.take();
    EXPECT_EQ(whole.state, InlineBody::State::Complete);
    EXPECT_EQ(make_raw_response_data(200, {}, whole).body_format, "text");

    InlineBodyCollector over;
    EXPECT_TRUE(over.accept(std::string(1000, 'a')));
    // A chunk that would cross the limit is refused as a whole. The count therefore stays at the
    // 1000 bytes accepted before it, with no part of the second chunk added.
    EXPECT_FALSE(over.accept(std::string(kRawInlineLimit, 'a')));
    auto cut = over.take();
    auto r = make_raw_response_data(200, {}, cut);
    EXPECT_EQ(r.body_format, "body_omitted");
    EXPECT_EQ(r.body->get().dump(),
              R"({"bytes_read":1000,"limit_bytes":10485760,"reason":"response body exceeds raw API inline output limit; use a streaming command for object data"})");

    // 10485760 is 10 * 1024 * 1024. An announced length equal to it passes, and one byte more is
    // over.
    EXPECT_TRUE(announced_over_inline_limit({{"content-length", "10485761"}}));
    EXPECT_FALSE(announced_over_inline_limit({{"content-length", "10485760"}}));
    InlineBody not_read;
    // Nothing was read in this state, so the note carries no bytes_read, not even a zero.
    not_read.state = InlineBody::State::NotRead;
    EXPECT_FALSE(make_raw_response_data(200, {}, not_read).body->get().contains("bytes_read"));
}

TEST(RawResponse, HeadersAndRequestId) {
    // Each entry tests one rule: a credential is redacted, a value outside ASCII is dropped, the
    // last of two equal names wins, and the blanks around the request id are trimmed. The turbo
    // token is kept in full.
    net::HeaderList h{{"authorization", "ZUB4 secret"},
                      {"x-meta", "caf\xC3\xA9"},
                      {"content-type", "a"},
                      {"content-type", "b"},
                      {"x-zub-turbo-token", "keep"},
                      {"x-zub-request-id", "  rid-1 \t"}};
    auto headers = extract_headers(h);
    EXPECT_EQ(headers.at("authorization"), "***REDACTED***");
    EXPECT_FALSE(headers.contains("x-meta"));
    EXPECT_EQ(headers.at("content-type"), "b");
    EXPECT_EQ(headers.at("x-zub-turbo-token"), "keep");
    EXPECT_EQ(extract_request_id(h), "rid-1");
    // An id of 257 characters is discarded, not shortened, and the result is the same empty string
    // as for a missing header.
    EXPECT_EQ(extract_request_id({{"x-zub-request-id", std::string(257, 'a')}}), "");
    EXPECT_EQ(extract_request_id({}), "");

    InlineBody b;
    b.bytes = "{}";
    // JSON object keys are sorted, so the list below is a complete member check: the request id in
    // the headers adds no member of its own.
    json out = to_value(make_raw_response_data(201, h, b));
    std::vector<std::string> keys;
    for (auto& [k, _] : out.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"body", "body_format", "headers", "status_code"}));
}

TEST(RawResponse, LooksLikeXml) {
    EXPECT_TRUE(looks_like_xml("\f\r\n\t <a"));
    EXPECT_TRUE(looks_like_xml("<!DOCTYPE x>"));
    EXPECT_TRUE(looks_like_xml("<?xml"));
    // A "<" is not enough: a letter, "!" or "?" has to follow, so "<1" is not taken for XML.
    EXPECT_FALSE(looks_like_xml("<"));
    EXPECT_FALSE(looks_like_xml("<1"));
    EXPECT_FALSE(looks_like_xml("\x0B<a>"));
    EXPECT_FALSE(looks_like_xml("   "));
}

TEST(RawResponse, SnakeCase) {
    // In a run of capitals the break falls before the last one if a small letter follows, so URLs
    // becomes ur_ls, while ID has no break. A capital after a digit starts a word, as in
    // crc64_ecma. Separators between words collapse into one underscore, but existing double
    // underscores stay.
    const std::pair<const char*, const char*> cases[] = {
        {"ETag", "e_tag"},          {"ID", "id"},
        {"DisplayName", "display_name"}, {"NextContinuationToken", "next_continuation_token"},
        {"HashCrc64ecma", "hash_crc64ecma"}, {"Crc64ECMA", "crc64_ecma"},
        {"IsTruncated", "is_truncated"}, {"Content-Type", "content_type"},
        {"URLs", "ur_ls"},          {"already_snake", "already_snake"},
        {"a__b", "a__b"},           {"a - b", "a_b"},
        {"-a", "_a"},               {"\xC3\x89tat", "\xC3\xA9tat"},
    };
    for (auto [in, want] : cases) EXPECT_EQ(snake_case_key(in), want) << in;
    // "a-b" and "a b" both convert to a_b. In key order the blank sorts before the dash, and the
    // value of the later key, 1, is the one that stays.
    json clash = json::parse(R"({"a-b":1,"a b":2,"X":[{"Y":1}]})");
    EXPECT_EQ(snake_case_json_keys(clash).dump(), R"({"a_b":1,"x":[{"y":1}]})");
    // Taken by value, the same; names repeated down a listing convert alike.
    EXPECT_EQ(snake_case_json_keys(json(clash)).dump(), R"({"a_b":1,"x":[{"y":1}]})");
    // Key and ETag recur in the second entry, and Owner adds another level, so names are converted
    // at each depth and not just at the top.
    json page = json::parse(R"({"Contents":[{"Key":"a","ETag":"x"},{"Key":"b","ETag":"y","Owner":{"ID":"o"}}]})");
    EXPECT_EQ(snake_case_json_keys(std::move(page)).dump(),
              R"({"contents":[{"e_tag":"x","key":"a"},{"e_tag":"y","key":"b","owner":{"id":"o"}}]})");
}

}  // namespace
}  // namespace mirel::zub
