/*
 * Decodes listing replies into records and checks both the records and the JSON written from them.
 * A body that begins with markup goes to an XML reader, other bodies to a JSON reader; both fill
 * the same records but differ on repeated, null and numeric members. A failed listing gives an
 * Unknown error made of the operation name, the reader, the reason and an excerpt of the body.
 * Bucket listings and locations accept JSON alone, and the remaining bucket results are built from
 * headers.
 */
#include "zub/domain/records.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace mirel::zub {
namespace {

using nlohmann::json;

// Gathers the awkward inputs in one reply: a default namespace, entries split by another element,
// two spellings of Contents and ETag, an empty token, an unknown nested element, and sizes at the
// top of the range and with a plus sign.
constexpr const char* kListXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<ListBucketResult xmlns="http://zub.example/doc">
  <Name>photos</Name>
  <Prefix>2024/</Prefix>
  <MaxKeys>1000</MaxKeys>
  <KeyCount>3</KeyCount>
  <IsTruncated>True</IsTruncated>
  <NextContinuationToken></NextContinuationToken>
  <Contents>
    <Key>2024/a.jpg</Key>
    <LastModified>2024-05-01T10:00:00.000Z</LastModified>
    <ETag>&quot;9b2cf535f27731c974343645a3985328&quot;</ETag>
    <Size>18446744073709551615</Size>
    <StorageClass>STANDARD</StorageClass>
    <Owner><ID>42</ID></Owner>
  </Contents>
  <CommonPrefixes><Prefix>2024/raw/</Prefix></CommonPrefixes>
  <Contents>
    <Key>2024/b.jpg</Key>
    <etag>"e2"</etag>
    <Size>+7</Size>
    <HashCrc64ecma>12345</HashCrc64ecma>
    <Unknown><Deep>1</Deep></Unknown>
  </Contents>
  <contents><Key></Key></contents>
</ListBucketResult>)";

TEST(ListObjects, XmlReply) {
    auto r = parse_list_objects_response(kListXml, "ListObjectsV2");
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->name, "photos");
    EXPECT_EQ(r->max_keys, 1000u);
    // The document says True with a capital, which is accepted. Other mixed spellings such as tRUE
    // are refused in the failure table below.
    EXPECT_TRUE(r->is_truncated);
    // An empty element gives an engaged empty string, a missing one gives nullopt. The output
    // below keeps the two apart.
    ASSERT_TRUE(r->next_continuation_token.has_value());
    EXPECT_EQ(*r->next_continuation_token, "");
    EXPECT_FALSE(r->continuation_token.has_value());
    // Entries are gathered wherever they stand, across both spellings.
    ASSERT_EQ(r->contents.size(), 3u);
    EXPECT_EQ(r->contents[0].etag, "\"9b2cf535f27731c974343645a3985328\"");
    // 2^64 - 1 is the largest value a 64-bit unsigned size can hold; reading it through a signed
    // or floating type would change it.
    EXPECT_EQ(r->contents[0].size, 18446744073709551615ull);
    ASSERT_TRUE(r->contents[0].owner.has_value());
    EXPECT_EQ(r->contents[0].owner->id, "42");
    // The owner element is present without a DisplayName, so the record exists and that member
    // takes the empty default.
    EXPECT_EQ(r->contents[0].owner->display_name, "");
    EXPECT_EQ(r->contents[1].etag, "\"e2\"");
    EXPECT_EQ(r->contents[1].size, 7u);
    // The third entry comes from the lower-case contents element. Its Key is present but empty,
    // which is allowed; an entry without a Key is an error.
    EXPECT_EQ(r->contents[2].key, "");
    ASSERT_EQ(r->common_prefixes.size(), 1u);

    json v = rec::to_json(*r);
    // An engaged empty token is written as "", while the unset continuation token is left out of
    // the object.
    EXPECT_EQ(v["next_continuation_token"], "");
    EXPECT_FALSE(v.contains("continuation_token"));
    EXPECT_FALSE(v["contents"][1].contains("owner"));
    EXPECT_EQ(v["contents"][1]["hash_crc64ecma"], "12345");
    EXPECT_EQ(v["contents"][0]["owner"].dump(), R"({"display_name":"","id":"42"})");
}

TEST(ListObjects, JsonNameOnlyOutputMembers) {
    // Name is the sole required member, so the smallest valid reply shows which members are
    // written by default. Optional members are absent from the list below.
    auto r = parse_list_objects_response(R"({"Name":"b"})", "ListObjectsV2");
    ASSERT_TRUE(r.has_value());
    json v = rec::to_json(*r);
    std::vector<std::string> keys;
    for (auto& [k, _] : v.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"common_prefixes", "contents", "delimiter", "is_truncated", "key_count",
                                              "max_keys", "name", "prefix"}));
    // A JSON array fills the record by position. The first element is Name, and the members after
    // the end of the array take their defaults.
    auto seq = parse_list_objects_response(R"(["only-name"])", "ListObjectsV2");
    ASSERT_TRUE(seq.has_value());
    EXPECT_EQ(seq->name, "only-name");
}

// The message is compared as a whole, so the reader, the position and the excerpt are all part of
// the contract.
struct Fail {
    const char* name;
    const char* body;
    const char* message;
};

class ListObjectsFailures : public ::testing::TestWithParam<Fail> {};

TEST_P(ListObjectsFailures, Message) {
    auto r = parse_list_objects_response(GetParam().body, "ListObjectsV2");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().variant(), CliError::Variant::Unknown);
    EXPECT_EQ(r.error().message(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListObjectsFailures,
    ::testing::Values(
        Fail{"empty", "", "Failed to parse ListObjectsV2 response: json: EOF while parsing a value at line 1 column 0 -- body: "},
        Fail{"white", " \n", "Failed to parse ListObjectsV2 response: json: EOF while parsing a value at line 2 column 0 -- body:  \n"},
        Fail{"missing_key", "<R><Name>b</Name><Contents><Size>1</Size></Contents></R>",
             "Failed to parse ListObjectsV2 response: xml: missing field `Key` -- body: <R><Name>b</Name><Contents><Size>1</Size></Contents></R>"},
        Fail{"missing_prefix", "<R><Name>b</Name><CommonPrefixes/></R>",
             "Failed to parse ListObjectsV2 response: xml: missing field `Prefix` -- body: <R><Name>b</Name><CommonPrefixes/></R>"},
        Fail{"dup_etag", "<R><Name>b</Name><Contents><Key>k</Key><ETag>1</ETag><etag>2</etag></Contents></R>",
             "Failed to parse ListObjectsV2 response: xml: duplicate field `ETag` -- body: <R><Name>b</Name><Contents><Key>k</Key><ETag>1</ETag><etag>2</etag></Contents></R>"},
        Fail{"lower_name", R"({"name":"b"})",
             "Failed to parse ListObjectsV2 response: json: missing field `Name` at line 1 column 12 -- body: {\"name\":\"b\"}"},
        Fail{"dup_contents", R"({"Name":"b","Contents":[],"contents":[]})",
             "Failed to parse ListObjectsV2 response: json: duplicate field `Contents` at line 1 column 36 -- body: {\"Name\":\"b\",\"Contents\":[],\"contents\":[]}"},
        Fail{"bool_mixed_case", "<R><Name>b</Name><IsTruncated>tRUE</IsTruncated></R>",
             "Failed to parse ListObjectsV2 response: xml: Invalid boolean value 'tRUE' -- body: <R><Name>b</Name><IsTruncated>tRUE</IsTruncated></R>"},
        Fail{"bool_empty", "<R><Name>b</Name><IsTruncated/></R>",
             "Failed to parse ListObjectsV2 response: xml: Invalid boolean value '' -- body: <R><Name>b</Name><IsTruncated/></R>"},
        Fail{"declaration_only", "<?xml version=\"1.0\"?>",
             "Failed to parse ListObjectsV2 response: xml: Unexpected `Event::Eof` -- body: <?xml version=\"1.0\"?>"},
        Fail{"empty_seq", "[]",
             "Failed to parse ListObjectsV2 response: json: invalid length 0, expected struct ListObjectsResponse with 11 elements at line 1 column 2 -- body: []"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ListObjects, XmlValueRules) {
    // Wraps the fragment in a reply that is otherwise valid, so a failure comes from the fragment
    // itself.
    auto bad = [](const std::string& inner) {
        return !parse_list_objects_response("<R><Name>b</Name>" + inner + "</R>", "op").has_value();
    };
    EXPECT_TRUE(bad("<IsTruncated></IsTruncated>"));
    EXPECT_TRUE(bad("<IsTruncated>on</IsTruncated>"));
    // Sizes are unsigned, so a minus sign is refused; an empty size is an error too and does not
    // count as zero.
    EXPECT_TRUE(bad("<Contents><Key>k</Key><Size>-1</Size></Contents>"));
    EXPECT_TRUE(bad("<Contents><Key>k</Key><Size></Size></Contents>"));
    // 4294967296 is 2^32, one more than a 32-bit unsigned value can hold. It is refused and does
    // not wrap to zero.
    EXPECT_TRUE(bad("<MaxKeys>4294967296</MaxKeys>"));
    EXPECT_FALSE(bad("<IsTruncated>1</IsTruncated>"));
    EXPECT_TRUE(bad("<Name>c</Name>"));  // a scalar given twice
    // No-break space before the root still selects the XML reader.
    EXPECT_TRUE(parse_list_objects_response("\xC2\xA0<X><Name>b</Name></X>", "op").has_value());
}

TEST(ListObjects, JsonValueRules) {
    auto ok = [](const char* body) { return parse_list_objects_response(body, "op").has_value(); };
    // A number in quotes is a string in JSON and is refused, although the XML reader takes its
    // numbers from text.
    EXPECT_FALSE(ok(R"({"Name":"b","MaxKeys":"5"})"));
    // Null is allowed where a member is optional and leaves it unset.
    EXPECT_TRUE(ok(R"({"Name":"b","ContinuationToken":null,"Contents":[{"Key":"k","Owner":null}]})"));
    // A list is not optional: null is refused, and so is a lone object in place of an array on the
    // next line.
    EXPECT_FALSE(ok(R"({"Name":"b","Contents":null})"));
    EXPECT_FALSE(ok(R"({"Name":"b","Contents":{"Key":"k"}})"));
    // An empty array is an owner read by position with no members given. The record is engaged
    // with defaults, unlike the null owner above.
    auto owner = parse_list_objects_response(R"({"Name":"b","Contents":[{"Key":"k","Owner":[]}]})", "op");
    ASSERT_TRUE(owner.has_value());
    EXPECT_TRUE(owner->contents[0].owner.has_value());
}

// Every text of a listing comes back exactly as the XML gives it (references
// resolved, nothing trimmed), in every reply: names, dates, tags and classes.
struct NameCase {
    const char* name;
    const char* xml;   // as written inside the element
    const char* text;  // the name it stands for
};

// The rows are instantiated further down, after the test of numbers and booleans.
class ListingNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ListingNames, AreTakenExactly) {
    // The text is inserted without escaping, so each row must be valid inside an XML element; the
    // expected value is what remains after references are resolved.
    const std::string x = GetParam().xml;
    const std::string want = GetParam().text;
    // The line feeds and indents between elements are on purpose: white space there must be
    // ignored, while the same characters inside a text element must survive. Numbers and booleans
    // get fixed values, because the blanks in the rows would make them invalid.
    auto objects = parse_list_objects_response(
        "<ListBucketResult>\n <Name>b</Name>\n <Prefix>" + x + "</Prefix><Delimiter>" + x +
            "</Delimiter><MaxKeys>9</MaxKeys><IsTruncated>true</IsTruncated><EncodingType>" + x +
            "</EncodingType><ContinuationToken>" + x +
            "</ContinuationToken><NextContinuationToken>" + x + "</NextContinuationToken>\n <Contents>\n  <Key>" + x +
            "</Key>\n  <LastModified>" + x + "</LastModified><ETag>" + x + "</ETag><Size>+7</Size><StorageClass>" +
            x + "</StorageClass><HashCrc64ecma>" + x + "</HashCrc64ecma><ObjectType>" + x +
            "</ObjectType><Owner><ID>" + x + "</ID><DisplayName>" + x +
            "</DisplayName></Owner>\n </Contents>\n <CommonPrefixes><Prefix>" + x +
            "</Prefix></CommonPrefixes>\n</ListBucketResult>",
        "ListObjectsV2");
    ASSERT_TRUE(objects.has_value()) << objects.error().message();
    EXPECT_EQ(objects->prefix, want);
    EXPECT_EQ(objects->delimiter, want);
    // Comparing an optional with a string is false when it is unset, so this also proves that the
    // token was present.
    EXPECT_EQ(objects->continuation_token, want);
    EXPECT_EQ(objects->next_continuation_token, want);
    // The size is asserted before the element is used, so a lost entry ends the test instead of
    // reading past the vector.
    ASSERT_EQ(objects->contents.size(), 1u);
    EXPECT_EQ(objects->contents[0].key, want);
    ASSERT_EQ(objects->common_prefixes.size(), 1u);
    EXPECT_EQ(objects->common_prefixes[0].prefix, want);
    EXPECT_EQ(objects->max_keys, 9u);
    EXPECT_TRUE(objects->is_truncated);
    EXPECT_EQ(objects->contents[0].size, 7u);
    EXPECT_EQ(objects->encoding_type, want);
    EXPECT_EQ(objects->contents[0].last_modified, want);
    EXPECT_EQ(objects->contents[0].etag, want);
    EXPECT_EQ(objects->contents[0].storage_class, want);
    EXPECT_EQ(objects->contents[0].hash_crc64ecma, want);
    EXPECT_EQ(objects->contents[0].object_type, want);
    ASSERT_TRUE(objects->contents[0].owner.has_value());
    EXPECT_EQ(objects->contents[0].owner->id, want);
    EXPECT_EQ(objects->contents[0].owner->display_name, want);

    // Versions and delete markers stand side by side in the reply and go into separate lists.
    // Their markers and ids follow the same rule of exact text as the keys.
    auto versions = parse_list_versions_response(
        "<R><Name>b</Name><KeyMarker>" + x + "</KeyMarker><VersionIdMarker>" + x + "</VersionIdMarker><NextKeyMarker>" +
            x + "</NextKeyMarker><NextVersionIdMarker>" + x + "</NextVersionIdMarker>\n<Version><Key>" + x +
            "</Key><VersionId>" + x + "</VersionId><IsLatest>1</IsLatest><LastModified>" + x +
            "</LastModified><ETag>" + x + "</ETag><StorageClass>" + x + "</StorageClass></Version>\n<DeleteMarker><Key>" +
            x + "</Key><VersionId>" + x + "</VersionId><LastModified>" + x + "</LastModified></DeleteMarker></R>",
        "ListObjectVersions");
    ASSERT_TRUE(versions.has_value()) << versions.error().message();
    EXPECT_EQ(versions->key_marker, want);
    EXPECT_EQ(versions->version_id_marker, want);
    EXPECT_EQ(versions->next_key_marker, want);
    EXPECT_EQ(versions->next_version_id_marker, want);
    ASSERT_EQ(versions->versions.size(), 1u);
    EXPECT_EQ(versions->versions[0].key, want);
    EXPECT_EQ(versions->versions[0].version_id, want);
    // IsLatest was given as 1, so the digit form is covered alongside the word form used for
    // IsTruncated.
    EXPECT_TRUE(versions->versions[0].is_latest);
    EXPECT_EQ(versions->versions[0].last_modified, want);
    EXPECT_EQ(versions->versions[0].etag, want);
    EXPECT_EQ(versions->versions[0].storage_class, want);
    ASSERT_EQ(versions->delete_markers.size(), 1u);
    EXPECT_EQ(versions->delete_markers[0].key, want);
    EXPECT_EQ(versions->delete_markers[0].version_id, want);
    EXPECT_EQ(versions->delete_markers[0].last_modified, want);

    // An upload reply is identified by Bucket instead of Name. Its key and upload markers are used
    // to fetch the next page, so a trimmed blank would resume at another place.
    auto uploads = parse_list_multipart_uploads_response(
        "<R><Bucket>b</Bucket><Prefix>" + x + "</Prefix><KeyMarker>" + x + "</KeyMarker><UploadIdMarker>" + x +
            "</UploadIdMarker><NextKeyMarker>" + x + "</NextKeyMarker><NextUploadIdMarker>" + x +
            "</NextUploadIdMarker><EncodingType>" + x + "</EncodingType><Upload><Key>" + x + "</Key><UploadId>" + x +
            "</UploadId><Initiated>" + x + "</Initiated><StorageClass>" + x + "</StorageClass></Upload></R>",
        "ListMultipartUploads");
    ASSERT_TRUE(uploads.has_value()) << uploads.error().message();
    EXPECT_EQ(uploads->prefix, want);
    EXPECT_EQ(uploads->key_marker, want);
    EXPECT_EQ(uploads->upload_id_marker, want);
    EXPECT_EQ(uploads->next_key_marker, want);
    EXPECT_EQ(uploads->next_upload_id_marker, want);
    ASSERT_EQ(uploads->uploads.size(), 1u);
    EXPECT_EQ(uploads->uploads[0].key, want);
    EXPECT_EQ(uploads->uploads[0].upload_id, want);
    EXPECT_EQ(uploads->encoding_type, want);
    EXPECT_EQ(uploads->uploads[0].initiated, want);
    EXPECT_EQ(uploads->uploads[0].storage_class, want);

    // Key and UploadId belong to the reply as a whole here, not to each entry; a part has its
    // number, date and tag.
    auto parts = parse_list_parts_response("<R><Bucket>b</Bucket><Key>" + x + "</Key><UploadId>" + x +
                                               "</UploadId><StorageClass>" + x +
                                               "</StorageClass><NextPartNumberMarker>3</NextPartNumberMarker>"
                                               "<Part><PartNumber>2</PartNumber><LastModified>" + x +
                                               "</LastModified><ETag>" + x + "</ETag></Part></R>",
                                           "ListParts");
    ASSERT_TRUE(parts.has_value()) << parts.error().message();
    EXPECT_EQ(parts->key, want);
    EXPECT_EQ(parts->upload_id, want);
    // The marker is numeric in this listing, and comparing the optional with 3 shows both that it
    // is set and what it holds.
    EXPECT_EQ(parts->next_part_number_marker, 3u);
    ASSERT_EQ(parts->parts.size(), 1u);
    EXPECT_EQ(parts->parts[0].part_number, 2u);
    EXPECT_EQ(parts->storage_class, want);
    EXPECT_EQ(parts->parts[0].last_modified, want);
    EXPECT_EQ(parts->parts[0].etag, want);
}

// A number or a boolean is its text exactly: blanks around it make it
// something else, in every listing and every numeric or boolean member.
TEST(ListingValues, NumbersAndBooleansWithBlanksAreRefused) {
    // The error text of a reply, empty when it decodes.
    using Parse = std::string (*)(const std::string&);
    // Static, so the lambdas below can use it without capturing it. That matters because only a
    // lambda without captures converts to the function pointer type Parse.
    static constexpr auto err = [](const auto& r) { return r ? std::string() : r.error().message(); };
    const Parse objects = [](const std::string& b) { return err(parse_list_objects_response(b, "op")); };
    const Parse versions = [](const std::string& b) { return err(parse_list_versions_response(b, "op")); };
    const Parse uploads = [](const std::string& b) { return err(parse_list_multipart_uploads_response(b, "op")); };
    const Parse parts = [](const std::string& b) { return err(parse_list_parts_response(b, "op")); };
    // Left open on purpose: it has the three members a part listing requires, and each row adds
    // the member under test and the closing tag.
    const std::string part_reply = "<R><Bucket>b</Bucket><Key>k</Key><UploadId>u</UploadId>";
    // The flag says whether the member is a boolean, which selects both the values to try and the
    // error text to expect.
    const struct {
        Parse parse;
        std::string body;  // {} stands for the value
        bool flag;
    } cases[] = {
        {objects, "<R><Name>b</Name><MaxKeys>{}</MaxKeys></R>", false},
        {objects, "<R><Name>b</Name><KeyCount>{}</KeyCount></R>", false},
        {objects, "<R><Name>b</Name><IsTruncated>{}</IsTruncated></R>", true},
        {objects, "<R><Name>b</Name><Contents><Key>k</Key><Size>{}</Size></Contents></R>", false},
        {versions, "<R><Name>b</Name><MaxKeys>{}</MaxKeys></R>", false},
        {versions, "<R><Name>b</Name><Version><Key>k</Key><Size>{}</Size></Version></R>", false},
        {versions, "<R><Name>b</Name><Version><Key>k</Key><IsLatest>{}</IsLatest></Version></R>", true},
        {versions, "<R><Name>b</Name><DeleteMarker><Key>k</Key><IsLatest>{}</IsLatest></DeleteMarker></R>", true},
        {uploads, "<R><Bucket>b</Bucket><MaxUploads>{}</MaxUploads></R>", false},
        {uploads, "<R><Bucket>b</Bucket><IsTruncated>{}</IsTruncated></R>", true},
        {parts, part_reply + "<MaxParts>{}</MaxParts></R>", false},
        {parts, part_reply + "<IsTruncated>{}</IsTruncated></R>", true},
        {parts, part_reply + "<PartNumberMarker>{}</PartNumberMarker></R>", false},
        {parts, part_reply + "<NextPartNumberMarker>{}</NextPartNumberMarker></R>", false},
        {parts, part_reply + "<Part><PartNumber>{}</PartNumber></Part></R>", false},
        {parts, part_reply + "<Part><PartNumber>1</PartNumber><Size>{}</Size></Part></R>", false},
    };
    // Takes the body by value, so the table row stays unchanged for the next value. The body must
    // contain {}: replace throws when given the position of a failed search.
    auto fill = [](std::string body, const std::string& v) { return body.replace(body.find("{}"), 2, v); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The good values prove that the row itself decodes, so a later refusal is due to the
        // blanks. The letter n is accepted as a boolean, while the word on is not.
        const std::vector<const char*> good = c.flag ? std::vector<const char*>{"true", "1", "n"}
                                                     : std::vector<const char*>{"7", "+7"};
        // The blank is tried before, after and on both sides, since a reader might trim just one
        // end. The tab row combines white space with an otherwise valid plus sign.
        const std::vector<const char*> bad = c.flag ? std::vector<const char*>{" true", "true ", "\n1\n"}
                                                    : std::vector<const char*>{" 7", "7 ", "\n7\n", "\t+7"};
        for (const char* v : good) EXPECT_EQ(c.parse(fill(c.body, v)), "") << v;
        for (const char* v : bad) {
            const std::string e = c.parse(fill(c.body, v));
            // The reason is searched for inside the message, which also holds the operation and
            // the excerpt. Checking the reason keeps a failure of another kind from passing as the
            // right one.
            EXPECT_NE(e.find(c.flag ? "xml: Invalid boolean value '" : "xml: invalid digit found in string"),
                      std::string::npos)
                << v << ": " << e;
        }
    }
}

// Blanks are tried as plain characters, as references and inside CDATA, because a reader could
// handle each form separately. In " &amp; &#10;" the result is a blank, an ampersand, a blank and
// a line feed; trimming after resolving would lose the last two characters. The row of blanks
// alone must not turn into an empty text.
INSTANTIATE_TEST_SUITE_P(Keys, ListingNames,
                         ::testing::Values(NameCase{"trailing_blank", "a ", "a "},
                                           NameCase{"blanks_only", "   ", "   "},
                                           NameCase{"leading_blank", " lead", " lead"},
                                           NameCase{"tabs_and_line_feed", "\tt\n", "\tt\n"},
                                           NameCase{"char_reference", "&#x20;x", " x"},
                                           NameCase{"entities_and_blanks", " &amp; &#10;", " & \n"},
                                           NameCase{"folder_with_blank", "o/a /", "o/a /"},
                                           NameCase{"cdata", "<![CDATA[ c ]]>", " c "}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ListObjects, ExcerptIsFirst200Characters) {
    // The body is longer than the excerpt, so 200 of its 300 characters must remain. The separator
    // " -- body: " is 10 characters long, hence the offset below.
    std::string body(300, 'x');
    auto r = parse_list_objects_response(body, "ListObjectsV2");
    ASSERT_FALSE(r.has_value());
    auto msg = r.error().message();
    EXPECT_EQ(msg.substr(msg.find(" -- body: ") + 10), std::string(200, 'x'));
    // Characters, not bytes.
    std::string wide;
    // Each of the 250 characters takes two bytes. Cutting after 200 characters leaves 400 bytes; a
    // cut by bytes would leave 200.
    for (int i = 0; i < 250; ++i) wide += "\xC3\xA9";
    auto w = parse_list_objects_response(wide, "op");
    auto wm = w.error().message();
    EXPECT_EQ(wm.substr(wm.find(" -- body: ") + 10).size(), 400u);
}

TEST(ListVersions, XmlAndJson) {
    // A delete marker stands between the two versions, so the versions have to be gathered across
    // it and still keep their order.
    auto r = parse_list_versions_response(
        "<ListVersionsResult><Name>b</Name><Version><Key>a</Key><VersionId>v1</VersionId><IsLatest>true</IsLatest>"
        "</Version><DeleteMarker><Key>d</Key></DeleteMarker><Version><Key>a</Key><IsLatest>0</IsLatest></Version>"
        "<NextVersionIdMarker/></ListVersionsResult>",
        "ListObjectVersions");
    ASSERT_TRUE(r.has_value()) << r.error().message();
    ASSERT_EQ(r->versions.size(), 2u);
    EXPECT_TRUE(r->versions[0].is_latest);
    ASSERT_EQ(r->delete_markers.size(), 1u);
    // The marker has just a Key. The other members are written with their defaults, false and
    // empty strings, and not left out.
    EXPECT_EQ(rec::to_json(r->delete_markers[0]).dump(),
              R"({"is_latest":false,"key":"d","last_modified":"","version_id":""})");
    // An empty element sets the optional marker to an empty text, so it appears in the output.
    EXPECT_EQ(rec::to_json(*r)["next_version_id_marker"], "");

    // Versions is accepted as another name for a single entry, not as a wrapper around entries.
    // The inner Version is therefore no list item, and the outer entry is found to lack its Key.
    auto wrapped = parse_list_versions_response("<R><Name>b</Name><Versions><Version><Key>a</Key></Version></Versions></R>", "op");
    ASSERT_FALSE(wrapped.has_value());
    EXPECT_NE(wrapped.error().message().find("missing field `Key`"), std::string::npos);

    // In JSON the two spellings name one member, so giving both is a duplicate even when both
    // lists are empty. The XML reader instead adds up repeated entries.
    auto dup = parse_list_versions_response(R"({"Name":"b","Version":[],"Versions":[]})", "op");
    ASSERT_FALSE(dup.has_value());
    EXPECT_NE(dup.error().message().find("duplicate field `Versions`"), std::string::npos);
    // An array without elements cannot supply the required first member. The message names the
    // record and its full length.
    auto empty = parse_list_versions_response("[]", "op");
    EXPECT_NE(empty.error().message().find("struct ListVersionsResponse with 13 elements"), std::string::npos);
    EXPECT_TRUE(parse_list_versions_response(R"({"Name":"b","KeyMarker":null})", "op").has_value());
}

TEST(ListMultipartUploads, Shapes) {
    // The reply starts with a line feed and has a prefix entry between uploads. Neither may
    // disturb the choice of reader or the order, so k3 is still the third upload.
    auto r = parse_list_multipart_uploads_response(
        "\n<ListMultipartUploadsResult><Bucket>b</Bucket><Upload><Key>k1</Key><UploadId>u1</UploadId>"
        "<Initiator><ID>i</ID><DisplayName>n</DisplayName></Initiator></Upload><Upload><Key>k2</Key>"
        "<UploadId>u2</UploadId></Upload><CommonPrefixes><Prefix>p/</Prefix></CommonPrefixes>"
        "<Upload><Key>k3</Key><UploadId>u3</UploadId></Upload><NextKeyMarker></NextKeyMarker>"
        "</ListMultipartUploadsResult>",
        "ListMultipartUploads");
    ASSERT_TRUE(r.has_value()) << r.error().message();
    ASSERT_EQ(r->uploads.size(), 3u);
    EXPECT_EQ(r->uploads[2].upload_id, "u3");
    EXPECT_EQ(r->uploads[0].initiator->display_name, "n");

    // The lower-case list name is accepted, while the members inside keep their exact names. The
    // output leaves out the absent initiator but writes the empty date and class.
    auto j = parse_list_multipart_uploads_response(R"({"Bucket":"b","uploads":[{"Key":"k","UploadId":"u"}]})", "op");
    ASSERT_TRUE(j.has_value());
    EXPECT_EQ(rec::to_json(j->uploads[0]).dump(), R"({"initiated":"","key":"k","storage_class":"","upload_id":"u"})");
    // An upload needs its UploadId as well as its Key, since one key can have several uploads in
    // progress.
    auto missing = parse_list_multipart_uploads_response(R"({"Bucket":"b","Uploads":[{"Key":"k"}]})", "op");
    EXPECT_NE(missing.error().message().find("missing field `UploadId`"), std::string::npos);
    auto seq = parse_list_multipart_uploads_response("[]", "op");
    EXPECT_NE(seq.error().message().find("struct ListMultipartUploadsResponse with 12 elements"), std::string::npos);
    // An empty element is fine for a text such as NextKeyMarker above, but an empty number is
    // refused.
    EXPECT_FALSE(parse_list_multipart_uploads_response("<R><Bucket>b</Bucket><MaxUploads/></R>", "op").has_value());
}

TEST(ListParts, Shapes) {
    // The parts come as 1, 3, 2 and stay in that order: the second record has number 3, so a
    // caller that needs them sorted has to sort them.
    auto r = parse_list_parts_response(
        "<ListPartsResult><Bucket>b</Bucket><Key>k</Key><UploadId>u</UploadId><Initiator><ID>x</ID></Initiator>"
        "<Part><PartNumber>1</PartNumber><ETag>\"a\"</ETag><Size>5368709120</Size></Part>"
        "<Part><PartNumber>3</PartNumber></Part><Part><PartNumber>2</PartNumber></Part></ListPartsResult>",
        "ListParts");
    ASSERT_TRUE(r.has_value()) << r.error().message();
    ASSERT_EQ(r->parts.size(), 3u);
    EXPECT_EQ(r->parts[1].part_number, 3u);
    json v = rec::to_json(*r);
    // 5368709120 is 5 * 1024^3 and does not fit in 32 bits, so the size has to stay 64 bits wide
    // up to the output.
    EXPECT_EQ(v["parts"][0]["size"], 5368709120ull);
    EXPECT_FALSE(v.contains("next_part_number_marker"));

    // An empty numeric marker is an error and not an unset one. JSON has null for unset, which is
    // checked at the end of this test.
    auto empty_marker = parse_list_parts_response(
        "<R><Bucket>b</Bucket><Key>k</Key><UploadId>u</UploadId><NextPartNumberMarker/></R>", "ListParts");
    EXPECT_FALSE(empty_marker.has_value());
    // The lower-case parts is accepted as the list, but part_number is not a spelling of
    // PartNumber, so the entry counts as lacking its number.
    auto no_number = parse_list_parts_response(
        R"({"Bucket":"b","Key":"k","UploadId":"u","parts":[{"part_number":1,"etag":"e"}]})", "ListParts");
    EXPECT_NE(no_number.error().message().find("missing field `PartNumber`"), std::string::npos);
    auto no_upload = parse_list_parts_response(R"({"Bucket":"b","Key":"k","Parts":[{"PartNumber":1}]})", "ListParts");
    EXPECT_NE(no_upload.error().message().find("missing field `UploadId`"), std::string::npos);
    // Two elements fill Bucket and Key by position. The third member, UploadId, is required, so
    // the error reports the length 2 that was found.
    auto short_seq = parse_list_parts_response(R"(["b","k"])", "ListParts");
    EXPECT_NE(short_seq.error().message().find("invalid length 2, expected struct ListPartsResponse with 10 elements"),
              std::string::npos);
    auto null_marker = parse_list_parts_response(R"({"Bucket":"b","Key":"k","UploadId":"u","PartNumberMarker":null})", "op");
    ASSERT_TRUE(null_marker.has_value());
    EXPECT_FALSE(null_marker->part_number_marker.has_value());
}

TEST(Buckets, ListAndLocation) {
    // This decoder returns the bare reason as its error, without operation or excerpt. The
    // creation date is passed through unchecked, a null project name is left out, and absent
    // endpoints are written as empty strings.
    auto r = decode_list_buckets(
        R"({"Buckets":[{"Name":"a","Location":"r1","CreationDate":"not a date","ProjectName":null,"BucketType":"HNS"}],"Owner":{"ID":"9"}})");
    ASSERT_TRUE(r.has_value()) << r.error();
    json v = rec::to_json(*r);
    EXPECT_EQ(v.dump(),
              R"({"buckets":[{"bucket_type":"HNS","creation_date":"not a date","extranet_endpoint":"","intranet_endpoint":"","location":"r1","name":"a"}],"owner":{"id":"9"}})");
    // Buckets may be empty, but Owner has to be there. Column 14 is the closing brace of the whole
    // text; on the next line column 24 is the closing brace of the inner owner object.
    EXPECT_EQ(decode_list_buckets(R"({"Buckets":[]})").error(), "missing field `Owner` at line 1 column 14");
    EXPECT_EQ(decode_list_buckets(R"({"Buckets":[],"Owner":{}})").error(), "missing field `ID` at line 1 column 24");
    // Entry members need their exact names. The first 20 characters are precisely the text up to
    // the closing backquote, so the position is left out of the comparison.
    EXPECT_EQ(decode_list_buckets(R"({"Buckets":[{"name":"a","location":"r","creationdate":"d"}],"Owner":{"ID":"1"}})")
                  .error()
                  .substr(0, 20),
              "missing field `Name`");
    // No XML reader stands behind this decoder, so markup fails as JSON at its first character.
    EXPECT_EQ(decode_list_buckets("<ListAllMyBucketsResult/>").error(), "expected value at line 1 column 1");
    // Adds the operation and the body to the bare reason, giving the form that the other listings
    // produce themselves.
    EXPECT_EQ(list_buckets_parse_message("expected value at line 1 column 1", "<x/>"),
              "Failed to parse ListBuckets response: expected value at line 1 column 1 -- body: <x/>");

    auto loc = decode_bucket_location(R"({"Region":"r","ExtranetEndpoint":"e"})");
    ASSERT_FALSE(loc.has_value());
    // All three members are required; the last one is missed at the closing brace, column 37.
    EXPECT_EQ(loc.error(), "missing field `IntranetEndpoint` at line 1 column 37");
    auto good = decode_bucket_location(R"({"Region":"r","ExtranetEndpoint":"e","IntranetEndpoint":"i"})");
    ASSERT_TRUE(good.has_value());
    // A location is written with the service's own member names, unlike the snake case of the
    // bucket listing.
    EXPECT_EQ(rec::to_json(*good).dump(), R"({"ExtranetEndpoint":"e","IntranetEndpoint":"i","Region":"r"})");
}

TEST(Buckets, HeaderBuiltResults) {
    // The empty x-storage-class must not hide the filled x-zub-storage-class behind it. The
    // project name has bytes outside ASCII, so it is treated as absent.
    net::HeaderList h{{"x-storage-class", ""}, {"x-zub-storage-class", "IA"}, {"x-bucket-type", "hns"},
                      {"x-zub-bucket-region", "r2"}, {"x-project-name", "caf\xC3\xA9"}};
    auto head = head_bucket_output("b", h);
    EXPECT_EQ(head.storage_class, "IA");
    EXPECT_EQ(head.region, "r2");
    EXPECT_FALSE(head.project_name.has_value());
    // The type is given here in small letters and still counts as HNS.
    EXPECT_TRUE(is_hns_bucket(head));
    EXPECT_EQ(rec::to_json(head).dump(),
              R"({"bucket":"b","bucket_type":"hns","region":"r2","storage_class":"IA"})");
    // Without a class header the result is STANDARD, not an empty text.
    EXPECT_EQ(head_bucket_output("b", {}).storage_class, "STANDARD");
    // When both headers have a value, the one without the zub part wins, so A is taken over B.
    EXPECT_EQ(head_bucket_output("b", {{"x-storage-class", "A"}, {"x-zub-storage-class", "B"}}).storage_class, "A");
    // A missing location is still written as an empty member, unlike the optional members of the
    // head result.
    EXPECT_EQ(rec::to_json(create_bucket_output("b", {})).dump(), R"({"bucket":"b","location":""})");
    EXPECT_EQ(rec::to_json(delete_bucket_output("b")).dump(), R"({"bucket":"b","message":"Bucket deleted successfully"})");
}

}  // namespace
}  // namespace mirel::zub
