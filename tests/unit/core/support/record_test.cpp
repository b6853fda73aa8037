/*
 * Checks how structs are written to JSON and read back from JSON or XML by way of a table for each
 * type. A record_table overload, picked by its tag argument, ties each member to an output name,
 * to the names accepted on input and to marks for absent or null values. to_json, from_json and
 * from_xml take their behaviour from those tables, so a changed mark or field order shows up here
 * as a changed text or error. Error messages are compared whole in most cases, positions included,
 * because their wording is part of what is being kept.
 */
#include "core/support/record.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace mirel::rec::testing {

// The nested record, used both as a list entry and as an optional member. Neither field is marked
// required, so an entry with just an ID or just a Name still reads.
struct Inner {
    std::string id;
    std::string name;
};

// One member for each kind of value and mark under test. The members without a default initializer
// start empty, and the numbers and the flag are zeroed here, so an input that leaves them out
// gives known values.
struct Sample {
    std::string key;
    std::optional<std::string> note;
    std::optional<std::string> skipped;
    std::uint32_t count = 0;
    std::int64_t delta = 0;
    bool flag = false;
    std::vector<Inner> items;
    std::vector<std::string> tags;
    std::map<std::string, std::string> meta;
    double score = 0;
    std::optional<Inner> owner;
};

// A small record whose optional second member may be left out of an object but must have its place
// in an array.
struct Checkpoint {
    std::string a;
    std::optional<std::string> b;
};

// The table is a function-local static: it is built on first use and the returned reference stays
// valid afterwards. Output uses the plain name, "id", while input is matched against the wire
// name, "ID".
const Table<Inner>& record_table(tag<Inner>) {
    static const Table<Inner> t{"Inner",
                                {
                                    field(&Inner::id, "id").wire({"ID"}),
                                    field(&Inner::name, "name").wire({"Name"}),
                                }};
    return t;
}

// The order of the entries matters: the array form fills the members in this order, so the second
// element lands in note. The first wire name is the one that errors quote, which is why a repeated
// "key" is reported as `Key`. Adding or removing an entry also changes the "11 elements" in the
// expected error texts.
const Table<Sample>& record_table(tag<Sample>) {
    static const Table<Sample> t{"Sample",
                                 {
                                     field(&Sample::key, "key").wire({"Key", "key"}).required(),
                                     field(&Sample::note, "note").wire({"Note"}),
                                     field(&Sample::skipped, "skipped").wire({"Skipped"}).omit_when_absent(),
                                     field(&Sample::count, "count").wire({"Count"}),
                                     field(&Sample::delta, "delta").wire({"Delta"}),
                                     field(&Sample::flag, "flag").wire({"Flag"}),
                                     field(&Sample::items, "items").wire({"Item", "Items"}),
                                     field(&Sample::tags, "tags").wire({"Tags"}).omit_when_empty(),
                                     field(&Sample::meta, "meta").wire({"Meta"}).null_as_default(),
                                     field(&Sample::score, "score").wire({"Score"}),
                                     field(&Sample::owner, "owner").wire({"Owner"}).omit_when_absent(),
                                 }};
    return t;
}

// No wire names are given, so input is matched by the plain names "a" and "b".
const Table<Checkpoint>& record_table(tag<Checkpoint>) {
    static const Table<Checkpoint> t{"Checkpoint",
                                     {
                                         field(&Checkpoint::a, "a").required(),
                                         field(&Checkpoint::b, "b").seq_required(),
                                     }};
    return t;
}

using nlohmann::json;

// Keys come out sorted, not in table order: count is written before key. JSON has no infinity, so
// the infinite score becomes null.
TEST(RecordWrite, SortedKeysMarksAndNonFinite) {
    Sample s;
    s.key = "k";
    s.score = std::numeric_limits<double>::infinity();
    s.delta = -1;
    json v = to_json(s);
    // Absent optional without a mark: null; marked: left out; empty list
    // without a mark: []; marked: left out.
    EXPECT_EQ(v.dump(), R"({"count":0,"delta":-1,"flag":false,"items":[],"key":"k","meta":{},"note":null,"score":null})");
    // Once they hold a value, the marked members are written too. The list keeps its own order, z
    // before a, while the map comes out sorted by key.
    s.owner = Inner{"1", "n"};
    s.tags = {"z", "a"};
    s.meta = {{"z", "1"}, {"a", "2"}};
    v = to_json(s);
    EXPECT_EQ(v["owner"].dump(), R"({"id":"1","name":"n"})");
    EXPECT_EQ(v["tags"].dump(), R"(["z","a"])");
    EXPECT_EQ(v["meta"].dump(), R"({"a":"2","z":"1"})");
}

// One malformed input: name becomes the suffix of the generated test, body is the JSON text and
// error is the complete expected message.
struct ErrCase {
    const char* name;
    const char* body;
    const char* error;
};

// Carries no fixture state; it only hands an ErrCase to the parameterized test.
class RecordJsonErrors : public ::testing::TestWithParam<ErrCase> {};

// Success is ruled out first, since error() is meaningful only on a failed result.
TEST_P(RecordJsonErrors, ExactText) {
    auto r = from_json<Sample>(GetParam().body);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), GetParam().error);
}

// Lines and columns count from 1, and the column tells where reading stopped. In duplicate_alias
// column 16 is the closing quote of the second key, so the repeat is caught before its value is
// read. In too_long_seq column 42 is the comma after the eleventh value. In u32_range 4294967296
// is 2^32, one past the largest u32. A null still counts as a first occurrence, so Meta after a
// null Meta is a duplicate. The names must be unique and fit a test name: letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Serde, RecordJsonErrors,
    ::testing::Values(
        ErrCase{"missing", "{}", "missing field `Key` at line 1 column 2"},
        ErrCase{"duplicate_alias", R"({"Key":"a","key":"b"})", "duplicate field `Key` at line 1 column 16"},
        ErrCase{"duplicate_after_null", R"({"Key":"a","Meta":null,"Meta":{}})", "duplicate field `Meta` at line 1 column 29"},
        ErrCase{"empty_seq", "[]", "invalid length 0, expected struct Sample with 11 elements at line 1 column 2"},
        ErrCase{"too_long_seq", R"(["a",null,null,1,2,true,[],[],{},1.5,null,1])",
                "trailing characters at line 1 column 42"},
        ErrCase{"null_record", "null", "invalid type: null, expected struct Sample at line 1 column 4"},
        ErrCase{"string_for_u32", R"({"Key":"a","Count":"3"})", "invalid type: string \"3\", expected u32 at line 1 column 22"},
        ErrCase{"u32_range", R"({"Key":"a","Count":4294967296})",
                "invalid value: integer `4294967296`, expected u32 at line 1 column 29"},
        ErrCase{"negative_u32", R"({"Key":"a","Count":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 21"},
        ErrCase{"float_u32", R"({"Key":"a","Count":1.0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 22"},
        ErrCase{"minus_zero_i64", R"({"Key":"a","Delta":-0})", "invalid type: floating point `-0.0`, expected i64 at line 1 column 21"},
        ErrCase{"i64_range", R"({"Key":"a","Delta":9223372036854775808})",
                "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 38"},
        ErrCase{"null_string", R"({"Key":null})", "invalid type: null, expected a string at line 1 column 11"},
        ErrCase{"bool_type", R"({"Key":"a","Flag":"true"})", "invalid type: string \"true\", expected a boolean at line 1 column 24"},
        ErrCase{"map_value", R"({"Key":"a","Meta":{"x":1}})", "invalid type: integer `1`, expected a string at line 1 column 24"},
        ErrCase{"map_type", R"({"Key":"a","Meta":[]})", "invalid type: sequence, expected a map at line 1 column 18"},
        ErrCase{"list_null", R"({"Key":"a","Items":null})", "invalid type: null, expected a sequence at line 1 column 23"},
        ErrCase{"trailing", R"({"Key":"a"} x)", "trailing characters at line 1 column 13"},
        ErrCase{"eof", "  ", "EOF while parsing a value at line 1 column 2"},
        ErrCase{"xml_as_json", "<a/>", "expected value at line 1 column 1"},
        ErrCase{"bracket_echo", R"({"Key":"a","Count":"[x]"})",
                "invalid type: string \"\\u{5b}x\\u{5d}\", expected u32 at line 1 column 24"},
        ErrCase{"second_line", "{\n\"Key\": 5}", "invalid type: integer `5`, expected a string at line 2 column 8"}),
    [](const auto& info) { return std::string(info.param.name); });

// An unknown key is skipped whole, however its value nests. The null for Meta is accepted because
// of its null_as_default mark, the null for Owner because the member is optional, and the absent
// Count keeps its 0.
TEST(RecordJson, MapFormSkipsUnknownAndTakesDefaults) {
    auto r = from_json<Sample>(R"({"Unknown":{"deep":[[[{"x":[1,2,{"y":null}]}]]]},"key":"k","Meta":null,"Owner":null})");
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->key, "k");
    EXPECT_FALSE(r->owner.has_value());
    EXPECT_TRUE(r->meta.empty());
    EXPECT_EQ(r->count, 0u);
}

// A short array is accepted when the members it leaves out can take defaults: two elements fill
// key and note, and the other nine stay as initialized.
TEST(RecordJson, SequenceFormAndSeqRequired) {
    auto r = from_json<Sample>(R"(["k","n"])");
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->key, "k");
    EXPECT_EQ(r->note, "n");
    // An optional without a default may be absent from the object but not
    // from the array.
    auto c = from_json<Checkpoint>(R"({"a":"x"})");
    ASSERT_TRUE(c.has_value());
    EXPECT_FALSE(c->b.has_value());
    // Column 5 is the closing bracket, where the missing second element is noticed.
    auto d = from_json<Checkpoint>(R"(["x"])");
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error(), "invalid length 1, expected struct Checkpoint with 2 elements at line 1 column 5");
    // An explicit null fills the place of b, so the length is right and b stays empty.
    auto e = from_json<Checkpoint>(R"(["x",null])");
    ASSERT_TRUE(e.has_value());
}

TEST(RecordJson, MapKeepsLastRepeatedKeyAndDecodesEscapes) {
    auto r = from_json<Sample>(R"({"Key":"a\u00e9\ud83d\ude00\n","Meta":{"a":"1","a":"2"}})");
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->key, "a\xC3\xA9\xF0\x9F\x98\x80\n");
    EXPECT_EQ(r->meta.at("a"), "2");
}

// The byte 0xff occurs nowhere in valid UTF-8. Only the reason is matched here, not the position.
TEST(RecordJson, InvalidUtf8InStringFails) {
    auto r = from_json<Sample>("{\"Key\":\"\xff\"}");
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("invalid unicode code point"), std::string::npos);
}

// The value under the unknown key X is 200 lists deep and is still skipped without an error; the
// decoded side is checked with three levels.
TEST(RecordJson, NestingLimitAppliesToDecodedListsOnly) {
    std::string deep(200, '[');
    deep += std::string(200, ']');
    auto skipped = from_json<Sample>(R"({"Key":"a","X":)" + deep + "}");
    EXPECT_TRUE(skipped.has_value());
    auto r = from_json<std::vector<std::vector<std::vector<int>>>>("[[[1]]]");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ((*r)[0][0][0], 1);
}

// The root's name and attributes are not matched against anything, and text after its closing tag
// is ignored. The Key inside Other must not count as a second Key, since Other is unknown and
// skipped with its content. Item and Items both feed the one list, each element adding one entry
// in document order. A leading plus sign is accepted, so +42 reads as 42.
TEST(RecordXml, ElementsListsAndScalars) {
    auto r = from_xml<Sample>(
        "<Root attr=\"x\"><Key>k &amp; v</Key><Item><ID>1</ID></Item><Other><Key>no</Key></Other>"
        "<Count>+42</Count><Item><Name>b</Name></Item><Flag>YES</Flag><Items><ID>3</ID></Items><Note/></Root>trailing");
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->key, "k & v");
    EXPECT_EQ(r->count, 42u);
    EXPECT_TRUE(r->flag);
    ASSERT_EQ(r->items.size(), 3u);  // entries gathered wherever they stand
    EXPECT_EQ(r->items[0].id, "1");
    EXPECT_EQ(r->items[1].name, "b");
    EXPECT_EQ(r->items[2].id, "3");
    ASSERT_TRUE(r->note.has_value());  // an empty element is a present empty text
    EXPECT_EQ(*r->note, "");
}

// The messages for missing and repeated fields match the JSON ones but carry no line and column.
// An empty Count is an error, not 0, whereas an empty Note is a valid text.
TEST(RecordXml, Errors) {
    EXPECT_EQ(from_xml<Sample>("<R><Note>x</Note></R>").error(), "missing field `Key`");
    EXPECT_EQ(from_xml<Sample>("<R><Key>a</Key><key>b</key></R>").error(), "duplicate field `Key`");
    EXPECT_FALSE(from_xml<Sample>("<R><Key>a</Key><Count></Count></R>").has_value());
    EXPECT_FALSE(from_xml<Sample>("<R><Key>a</Key><Count>-1</Count></R>").has_value());
    EXPECT_FALSE(from_xml<Sample>("<R><Key>a</Key><Flag>maybe</Flag></R>").has_value());
    // Blanks around a number or a boolean are not layout: the text is read as it stands.
    EXPECT_EQ(from_xml<Sample>("<R><Key>a</Key><Count> 1</Count></R>").error(), "invalid digit found in string");
    EXPECT_EQ(from_xml<Sample>("<R><Key>a</Key><Count>+1\n</Count></R>").error(), "invalid digit found in string");
    EXPECT_EQ(from_xml<Sample>("<R><Key>a</Key><Flag>YES </Flag></R>").error(), "Invalid boolean value 'YES '");
    // In a text member the blanks belong to the value and are kept.
    EXPECT_EQ(from_xml<Sample>("<R><Key> a </Key></R>")->key, " a ");
    // The root is never closed, so the input fails although its one required field was read.
    EXPECT_FALSE(from_xml<Sample>("<R><Key>a</Key>").has_value());
}

TEST(RecordXml, BooleanSpellings) {
    for (const char* t : {"true", "True", "TRUE", "t", "1", "yes", "Yes", "YES", "y"}) {
        auto r = from_xml<Sample>(std::string("<R><Key>a</Key><Flag>") + t + "</Flag></R>");
        ASSERT_TRUE(r.has_value()) << t;
        EXPECT_TRUE(r->flag) << t;
    }
    for (const char* t : {"false", "False", "FALSE", "f", "0", "no", "No", "NO", "n"}) {
        auto r = from_xml<Sample>(std::string("<R><Key>a</Key><Flag>") + t + "</Flag></R>");
        ASSERT_TRUE(r.has_value()) << t;
        EXPECT_FALSE(r->flag) << t;
    }
    // Letter case is not ignored as a whole: just the spellings listed above pass, so this mix
    // fails.
    EXPECT_FALSE(from_xml<Sample>("<R><Key>a</Key><Flag>tRUE</Flag></R>").has_value());
}

// Blanks before the first < are skipped by the Unicode rule, not just the ASCII one, and a text of
// blanks alone is not XML.
TEST(RecordHelpers, WhiteSpaceRuleAndExcerpt) {
    EXPECT_TRUE(starts_like_xml("\n<a/>"));
    EXPECT_TRUE(starts_like_xml("\xC2\xA0<a/>"));     // no-break space
    EXPECT_TRUE(starts_like_xml("\xE2\x80\x83<a/>"));  // em space
    EXPECT_TRUE(starts_like_xml("\x0B<a/>"));
    EXPECT_FALSE(starts_like_xml("   "));
    EXPECT_FALSE(starts_like_xml("\xE2\x80\x8B<a/>"));  // zero-width space is not White_Space
    EXPECT_FALSE(starts_like_xml("{\"a\":1}"));
    // The limit counts characters, not bytes: the two-byte é is one character, so a limit of 2
    // still leaves room for the a.
    EXPECT_EQ(first_chars("\xC3\xA9" "abc", 2), "\xC3\xA9" "a");
    EXPECT_EQ(first_chars("ab", 200), "ab");
    // A byte that is not valid UTF-8 counts as one character and comes out as U+FFFD, the bytes EF
    // BF BD.
    EXPECT_EQ(first_chars("\xFFz", 1), "\xEF\xBF\xBD");
}

}  // namespace mirel::rec::testing

namespace mirel::rec::testing {

// Covers member types that Sample lacks: an optional single character and a string_view onto fixed
// text. It is used for writing only.
struct Row {
    std::optional<char> short_flag;
    std::string_view fixed = "fixed";
    double ratio = 0;
};

// The last entry has no member behind it: its function receives the record and fills in the JSON
// value, here the length of fixed.
const Table<Row>& record_table(tag<Row>) {
    static const Table<Row> t{"Row",
                              {
                                  field(&Row::short_flag, "short"),
                                  field(&Row::fixed, "fixed"),
                                  field(&Row::ratio, "ratio"),
                                  computed<Row>("derived", [](const Row& r, nlohmann::json& out) { out = r.fixed.size(); }),
                              }};
    return t;
}

// The computed key is sorted among the others, so it comes first although the table lists it last;
// its 5 is the length of "fixed". A zero double keeps its fraction as 0.0, and NaN becomes null
// like infinity.
TEST(RecordWrite, CharFixedTextsAndComputed) {
    Row r;
    EXPECT_EQ(to_json(r).dump(), R"({"derived":5,"fixed":"fixed","ratio":0.0,"short":null})");
    r.short_flag = 'x';
    r.ratio = std::nan("");
    EXPECT_EQ(to_json(r).dump(), R"({"derived":5,"fixed":"fixed","ratio":null,"short":"x"})");
}

}  // namespace mirel::rec::testing
