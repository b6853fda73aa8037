/*
 * Renders small JSON documents as json, yaml, xml, csv, table and markdown, then compares the text
 * with exact expected strings or reads it back with a parser. Many cases wrap their data with
 * envelope and pass it through render, which reports a failed render_value and hands back plain
 * text; others call lower-level helpers such as csv_quote_cell or render_markdown_value directly.
 * Expected members appear in sorted order, not in the order they are written here, because
 * nlohmann::json keeps object members in a sorted map. The cases share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <yaml-cpp/yaml.h>
#ifdef MIREL_HAVE_PUGIXML
#include <pugixml.hpp>
#endif

#include "core/agent/render.hpp"
#include "core/support/utf8.hpp"

using namespace mirel;
using nlohmann::json;

namespace {

// EXPECT_TRUE does not end the test, so a failed render is logged with its error message and
// yields an empty string. The caller's own comparison then runs against that string, and the error
// result is never dereferenced.
std::string render(const json& v, OutputFormat f, const RenderOptions& opts = {}) {
    auto r = render_value(v, f, opts);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    return r ? *r : std::string();
}

// The nulls in ec and status_code are deliberate fixture values: they make a format show how it
// writes an absent value, such as an empty element in xml. The data parameter is taken by value
// and moved in, so a caller's own object stays usable.
json envelope(json data) {
    return json{{"command", "qo-zub ls"}, {"data", std::move(data)}, {"ec", nullptr},
                {"request_id", "r1"}, {"status", "success"}, {"status_code", nullptr}, {"success", true}};
}

// ---- dispatch and json --------------------------------------------------

TEST(RenderTest, DefaultFormatFollowsTerminal) {
    // With no format requested, the boolean decides: true gives a table, false gives json. A
    // format set in GlobalArgs wins over both; yaml is used for that check because neither default
    // could produce it by chance.
    EXPECT_EQ(default_output_format(true), OutputFormat::Table);
    EXPECT_EQ(default_output_format(false), OutputFormat::Json);
    GlobalArgs g;
    g.output = OutputFormat::Yaml;
    EXPECT_EQ(effective_output_format(g), OutputFormat::Yaml);
}

TEST(RenderTest, OutputCommonWritesSelectedFormatWithColumnsAndVerbose) {
    GlobalArgs g;
    g.output = OutputFormat::Table;
    g.verbose = true;
    // The braces matter: a list made up of string-and-value pairs becomes an object, and one more
    // pair of braces makes an array holding it. So contents is an array with one record, which the
    // requested key column selects as the rows; size is dropped.
    json v = envelope({{"contents", {{{"key", "k"}, {"size", 1}}}}, {"common_prefixes", json::array()}});
    testing::internal::CaptureStdout();
    auto r = render_output_common(g, v, std::vector<std::string>{"key"});
    // The capture is ended before the ASSERT below, because a fatal failure returns at once and
    // would otherwise leave stdout redirected for later tests.
    const auto out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(out, "[success] qo-zub ls (request_id=r1)\n+-----+\n| key |\n+=====+\n| k   |\n+-----+\n");
}

TEST(RenderTest, JsonGolden) {
    // The members of data are given out of order and come back as empty, f, list, name. The
    // three-byte character must appear as itself and not as an escape, and empty containers stay
    // on one line.
    json v = envelope({{"name", "\xE6\x96\x87"}, {"empty", json::object()}, {"list", json::array()}, {"f", 0.1}});
    EXPECT_EQ(render(v, OutputFormat::Json), R"({
  "command": "qo-zub ls",
  "data": {
    "empty": {},
    "f": 0.1,
    "list": [],
    "name": "文"
  },
  "ec": null,
  "request_id": "r1",
  "status": "success",
  "status_code": null,
  "success": true
}
)");
    EXPECT_EQ(render(json::array(), OutputFormat::Json), "[]\n");
    EXPECT_EQ(render("ok", OutputFormat::Json), "\"ok\"\n");
}

// Invalid bytes have one outcome in every format: each becomes U+FFFD, in
// values and member names alike, and the document is valid UTF-8.
TEST(RenderTest, InvalidUtf8IsReplacedAlikeInEveryFormat) {
    // The value has two kinds of damage: a byte that can never occur in UTF-8, and a lead byte cut
    // off by the end of the string. The literal is split before b because b is a hex digit and
    // would otherwise be read as part of the escape.
    const json v = envelope(json::array({{{"na\xFFme", "a\xFF" "b\xC3"}}}));
    for (OutputFormat f : {OutputFormat::Json, OutputFormat::Yaml, OutputFormat::Xml, OutputFormat::Csv,
                           OutputFormat::Table, OutputFormat::Markdown}) {
        auto out = render_value(v, f);
        ASSERT_TRUE(out) << static_cast<int>(f) << ": " << out.error().message();
        EXPECT_TRUE(utf8::valid(*out)) << *out;
        EXPECT_NE(out->find("a\uFFFD" "b\uFFFD"), std::string::npos) << *out;
        // In xml a member name becomes an element name, where characters that are not allowed turn
        // into underscores. The replacement character cannot survive there, so only the value is
        // checked for that format.
        if (f != OutputFormat::Xml) {
            EXPECT_NE(out->find("na\uFFFDme"), std::string::npos) << *out;
        }
    }
    EXPECT_EQ(json::parse(*render_value(v, OutputFormat::Json))["data"][0]["na\uFFFDme"], "a\uFFFD" "b\uFFFD");
    EXPECT_EQ(YAML::Load(*render_value(v, OutputFormat::Yaml))["data"][0]["na\uFFFDme"].Scalar(), "a\uFFFD" "b\uFFFD");
}

// ---- yaml -------------------------------------------------------------------

TEST(RenderTest, YamlGoldenEndsWithEmptyLine) {
    // The strings 123 and true must be quoted so that they do not read back as a number and a
    // boolean, while the real 1 and 1.5 stay plain. The key n is quoted because YAML 1.1 readers
    // may take a bare n for false. The expected text ends with two line feeds: one closes the last
    // member, the other forms the empty line.
    json v = {{"a", 1}, {"b", {{"c", "x"}, {"d", json::array({1, "z"})}}}, {"n", nullptr},
              {"s", "123"}, {"t", "true"}, {"f", 1.5}, {"e", json::object()}};
    EXPECT_EQ(render(v, OutputFormat::Yaml), R"(a: 1
b:
  c: x
  d:
    - 1
    - z
e:
  {}
f: 1.5
"n": null
s: "123"
t: "true"
)"
                                             "\n");
}

// Every string reads back as the same string; the ones a reader would take for
// another type are quoted (tag "!" rather than the plain "?").
TEST(RenderTest, YamlStringsRoundTrip) {
    // Neighbouring cases mark the borders of the quoting rule. A colon inside a word is plain
    // (a:b), but one followed by a space or by the end of the text (a: b, x:) would start a
    // mapping. No is a YAML 1.1 boolean, and a double less-than sign is its merge key.
    const std::pair<const char*, bool> cases[] = {
        {"photos/a b.jpg", false}, {"STANDARD", false}, {"a:b", false}, {"\xE6\x96\x87", false},
        {"123", true}, {"1.5e3", true}, {"-7", true}, {".5", true}, {"true", true}, {"No", true},
        {"null", true}, {"~", true}, {"", true}, {"a: b", true}, {"- x", true}, {"#c", true},
        {"x #c", true}, {" lead", true}, {"trail ", true}, {"a\nb", true}, {"\"q\"", true},
        {"[1]", true}, {"{a}", true}, {"*ref", true}, {"&a", true}, {"!tag", true}, {"%x", true},
        {"@x", true}, {"`x", true}, {"x:", true}, {"2024-01-01T10:00:00Z", true}, {"<<", true},
        {"a\u2028b", true}, {"tab\there", true},
    };
    for (auto [text, quoted] : cases) {
        // The text is used once as a value and once as a member name, since keys need the same
        // quoting: an unquoted key could change type or break the mapping, and the lookup by text
        // below would miss it.
        const auto out = render(json{{"k", text}, {text, 1}}, OutputFormat::Yaml);
        YAML::Node doc = YAML::Load(out);
        ASSERT_TRUE(doc["k"].IsScalar()) << out;
        EXPECT_EQ(doc["k"].Scalar(), text) << out;
        EXPECT_EQ(doc["k"].Tag() == "!", quoted) << out;
        EXPECT_EQ(doc[text].as<int>(), 1) << out;
    }
}

// Characters outside YAML's printable set are escaped, so a strict reader
// takes the document; each reads back as the same text.
TEST(RenderTest, YamlEscapesCharactersOutsideThePrintableSet) {
    // The NUL case passes an explicit length, because building the string from the bare literal
    // would stop at the NUL and test nothing. The astral, nbsp and private cases lie inside the
    // printable set, so they may appear raw; they show that ordinary text still round-trips.
    const std::string cases[] = {"del\x7F", "c1\xC2\x80\xC2\x9F", "nel\xC2\x85", "nonchar\xEF\xBF\xBE\xEF\xBF\xBF",
                                 "bom\xEF\xBB\xBF", "esc\x1B[0m", std::string("nul\0", 4), "bell\x07",
                                 "astral\xF0\x9F\x98\x80", "nbsp\xC2\xA0" "x", "private\xEE\x80\x80"};
    for (const auto& text : cases) {
        const auto out = render(json{{"k", text}, {text, 1}}, OutputFormat::Yaml);
        // The loop has no increment of its own: it advances by the length of the character just
        // decoded. The fatal assertion on a zero length is therefore what keeps invalid output
        // from looping forever.
        for (std::size_t i = 0; i < out.size();) {
            char32_t c;
            const std::size_t n = utf8::decode(out, i, c);
            ASSERT_NE(n, 0u) << out;
            // This set is narrower than the one YAML defines: tab, carriage return, U+0085 and the
            // byte order mark are legal there but must be escaped here. Line feed is the one
            // control character let through, since it separates the lines of the document.
            const bool printable = c == 0x0A || (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xD7FF) ||
                                   (c >= 0xE000 && c <= 0xFFFD && c != 0xFEFF) || c >= 0x10000;
            EXPECT_TRUE(printable) << std::hex << static_cast<unsigned>(c) << " in " << out;
            i += n;
        }
        YAML::Node doc = YAML::Load(out);
        EXPECT_EQ(doc["k"].Scalar(), text) << out;
        EXPECT_EQ(doc[text].as<int>(), 1) << out;
    }
}

// ---- xml --------------------------------------------------------------------

TEST(RenderTest, XmlGoldenWithElementNames) {
    // Sorting by byte puts 2nd first, then Content Type, a&b and the CJK key. The array under 2nd
    // becomes two sibling elements with the same name, not a wrapper with children, and the
    // three-byte key collapses to a single underscore.
    json v = envelope({{"a&b", "x<y"}, {"2nd", {1, 2}}, {"Content Type", "t"}, {"\xE6\x96\x87", true}});
    EXPECT_EQ(render(v, OutputFormat::Xml),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<response><command>qo-zub ls</command><data><_nd>1</_nd><_nd>2</_nd>"
              "<Content_Type>t</Content_Type><a_b>x&lt;y</a_b><_>true</_></data><ec />"
              "<request_id>r1</request_id><status>success</status><status_code />"
              "<success>true</success></response>\n");
}

TEST(RenderTest, XmlElementNames) {
    // An unusable first character is replaced, not prefixed, so 2nd loses its digit. A hyphen is
    // refused at the start but kept later (-x against x-). Replacement works per character and not
    // per byte: the two-byte letters around t give one underscore each. Different keys can thus
    // share an element name, as a.b and a:b do.
    const std::pair<const char*, const char*> cases[] = {
        {"2nd", "_nd"}, {"content-type", "content-type"}, {"a.b", "a_b"}, {"Content Type", "Content_Type"},
        {"", "value"}, {"-x", "_x"}, {"x-", "x-"}, {"a:b", "a_b"}, {"\xC3\xA9t\xC3\xA9", "_t_"}, {"x2", "x2"},
    };
    for (auto [in, want] : cases) EXPECT_EQ(xml_element_name(in), want) << in;
    EXPECT_EQ(xml_escape("k", "&<>\"'"), "<k>&amp;&lt;&gt;&quot;&apos;</k>");
}

TEST(RenderTest, XmlArraysAndEmpties) {
    // Items repeat the member's element name, so an array with no items writes no element at all.
    // An empty object still writes an open and close pair, which lets a reader tell the two apart.
    EXPECT_EQ(render(envelope(json::array()), OutputFormat::Xml).find("<data"), std::string::npos);
    EXPECT_NE(render(envelope(json::object()), OutputFormat::Xml).find("<data></data>"), std::string::npos);
    // One root element whatever the value: an array's elements are its items.
    EXPECT_EQ(render(json::array({1, 2}), OutputFormat::Xml),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<response><item>1</item><item>2</item></response>\n");
    // An empty array at the root cannot vanish as it does under a member, because the document
    // would then have no root element. It gives an open and close pair, while null below gives the
    // self-closing form.
    EXPECT_EQ(render(json::array(), OutputFormat::Xml),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<response></response>\n");
    EXPECT_EQ(render(nullptr, OutputFormat::Xml), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<response />\n");
}

// Every xml output is a well-formed XML 1.0 document: a standard parser reads
// it, it has one root, every name is a name, and no text holds a character
// XML 1.0 forbids (the parser is lenient about the last two, so they are
// checked on what it read).
TEST(RenderTest, XmlOutputParsesWithAStandardParser) {
#ifndef MIREL_HAVE_PUGIXML
    GTEST_SKIP() << "pugixml (libpugixml-dev) is not installed";
#else
    // All 128 ASCII codes, including NUL and the other control characters. The string is valid
    // UTF-8, so what is tested is the handling of characters XML forbids, not the repair of broken
    // bytes.
    std::string every_byte;
    for (int c = 0; c < 0x80; ++c) every_byte.push_back(static_cast<char>(c));
    const json values[] = {
        envelope({{"k", every_byte}}),
        envelope({{"-lead", "x"}, {"1st", "\xC2\x85\xC2\x9F\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD"}}),
        envelope(json::array({{{"\x01name", "\x01\x02\x1f"}}})),
        json::array({"a\x01", 1, nullptr}),
        json::array(),
        json("\x01"),
        nullptr,
    };
    // The character range that XML 1.0 permits. Among the controls below 0x20 it admits tab, line
    // feed and carriage return; surrogates, U+FFFE and U+FFFF are left out.
    auto xml_char = [](char32_t c) {
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
               (c >= 0x10000 && c <= 0x10FFFF);
    };
    for (const auto& v : values) {
        const std::string out = render(v, OutputFormat::Xml);
        SCOPED_TRACE(out);
        pugi::xml_document doc;
        // parse_declaration keeps the XML declaration as a node of its own beside the root, which
        // is why the count below looks at node types. load_string reads up to the first NUL, so a
        // raw NUL in the output would cut the document short.
        const auto r = doc.load_string(out.c_str(), pugi::parse_default | pugi::parse_declaration);
        ASSERT_EQ(r.status, pugi::status_ok) << r.description();
        int roots = 0;
        for (auto n : doc.children())
            if (n.type() == pugi::node_element) ++roots;
        EXPECT_EQ(roots, 1);
        // Walks the tree with an explicit stack instead of recursion. Elements are checked by name
        // and other nodes by value; the order of visits does not matter, since each node is judged
        // by itself.
        std::vector<pugi::xml_node> todo{doc.document_element()};
        while (!todo.empty()) {
            auto n = todo.back();
            todo.pop_back();
            const std::string_view text = n.type() == pugi::node_element ? n.name() : n.value();
            if (n.type() == pugi::node_element) {
                // An empty name has no front character to read, so it is given a digit, which
                // fails the check for a valid first character.
                const char first = text.empty() ? '0' : text.front();
                EXPECT_TRUE((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_') << text;
            }
            for (std::size_t i = 0; i < text.size();) {
                char32_t c = 0;
                const std::size_t len = utf8::decode(text, i, c);
                ASSERT_GT(len, 0u) << text;
                EXPECT_TRUE(xml_char(c)) << std::hex << static_cast<unsigned>(c);
                i += len;
            }
            for (auto child : n.children()) todo.push_back(child);
        }
    }
    // What a reader gets back: controls XML cannot carry in their visible escape.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(render(envelope({{"k", "a\x01" "b\tc\x7F"}}), OutputFormat::Xml).c_str()));
    EXPECT_STREQ(doc.child("response").child("data").child("k").text().get(), "a\\u{1}b\tc\x7F");
#endif
}

// ---- table ------------------------------------------------------------------

TEST(RenderTest, TableTextLayout) {
    // A column is as wide as its longest cell plus one space on either side: field has five
    // letters, hence seven dashes. The rule under the header runs unbroken across columns, rows
    // are separated by a different rule, and the text has no final line feed.
    EXPECT_EQ(render_table_text({"field", "value"}, {{"a", "1"}, {"b", "2"}}),
              "+-------+-------+\n"
              "| field | value |\n"
              "+===============+\n"
              "| a     | 1     |\n"
              "|-------+-------|\n"
              "| b     | 2     |\n"
              "+-------+-------+");
}

TEST(RenderTest, TableGoldenCjkWidthAndMultiline) {
    // Widths are counted in terminal columns, not bytes or characters: two CJK characters take two
    // columns each, so with .txt the name is 8 wide and its border has 10 dashes. A line feed in a
    // cell makes a second physical line with the other cells blank, and a member missing from a
    // record leaves an empty cell.
    json v = envelope(json::array({{{"name", "\xE6\x96\x87\xE4\xBB\xB6.txt"}, {"size", 3}},
                                   {{"name", "a\nbc"}, {"tier", "cold"}}}));
    // The total is taken from pagination and not counted from the rows: the footer says 25
    // although two records are shown.
    v["pagination"] = {{"next_token", "abc"}, {"total_returned", 25}};
    RenderOptions opts;
    opts.verbose = true;
    EXPECT_EQ(render(v, OutputFormat::Table, opts),
              "[success] qo-zub ls (request_id=r1)\n"
              "+----------+------+------+\n"
              "| name     | size | tier |\n"
              "+========================+\n"
              "| 文件.txt | 3    |      |\n"
              "|----------+------+------|\n"
              "| a        |      | cold |\n"
              "| bc       |      |      |\n"
              "+----------+------+------+\n"
              "Total: 25 (next_token=abc)\n");
}

TEST(RenderTest, TableFieldValueView) {
    // Nested objects are flattened into dotted names (b.c), and a list of plain values is joined
    // into one cell with a comma and a space. The empty object e has no leaves to flatten, so it
    // gives no row.
    json v = envelope({{"a", 1}, {"b", {{"c", "x,y"}, {"d", json::array({1, "z"})}}}, {"e", json::object()}});
    EXPECT_EQ(render(v, OutputFormat::Table),
              "+-------+-------+\n"
              "| field | value |\n"
              "+===============+\n"
              "| a     | 1     |\n"
              "|-------+-------|\n"
              "| b.c   | x,y   |\n"
              "|-------+-------|\n"
              "| b.d   | 1, z  |\n"
              "+-------+-------+\n");
}

TEST(RenderTest, TableIndexValueAndScalarPayload) {
    // A list of plain values has no member names to use as columns, so the position, counted from
    // 0, stands beside the value. The null keeps its row, with an empty cell, so that later
    // positions do not shift.
    EXPECT_EQ(render(envelope(json::array({1, "a", nullptr})), OutputFormat::Table),
              "+-------+-------+\n| index | value |\n+===============+\n| 0     | 1     |\n"
              "|-------+-------|\n| 1     | a     |\n|-------+-------|\n| 2     |       |\n+-------+-------+\n");
    EXPECT_EQ(render(envelope("ok"), OutputFormat::Table), "+-------+\n| value |\n+=======+\n| ok    |\n+-------+\n");
}

// Pairs a pagination object with the exact text expected after the table's bottom border; an empty
// footer means that nothing follows.
struct FooterCase {
    json pagination;
    const char* footer;
};

TEST(RenderTest, TableFooter) {
    // The two halves of the footer are judged separately. A total of 0 is shown, but a negative
    // one is dropped and the token then stands alone without brackets. An empty token is left out.
    // Types count too: 3.0 is a floating-point number and 5 is not a string, so neither appears.
    const FooterCase cases[] = {
        {{{"total_returned", 0}, {"next_token", ""}}, "Total: 0\n"},
        {{{"total_returned", 25}, {"next_token", "abc"}}, "Total: 25 (next_token=abc)\n"},
        {{{"total_returned", -1}, {"next_token", "t"}}, "next_token=t\n"},
        {{{"total_returned", 3.0}, {"next_token", 5}}, ""},
        // A listing paged by marker (the drive family's) shows the marker.
        {{{"total_returned", 5}, {"next_marker", "m1"}}, "Total: 5 (next_marker=m1)\n"},
        {{{"next_marker", "m1"}}, "next_marker=m1\n"},
        {{{"total_returned", 5}, {"next_marker", ""}}, "Total: 5\n"},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        json v = envelope("x");
        v["pagination"] = c.pagination;
        const auto text = render(v, OutputFormat::Table);
        // The payload x gives a single value column, so the bottom border is a plus, seven dashes,
        // a plus and a line feed: 10 characters. Searching from the end finds the bottom border
        // and not the top one, and what follows it is the footer.
        const auto end = text.rfind("+-------+\n") + 10;
        EXPECT_EQ(text.substr(end), c.footer) << c.pagination.dump();
    }
}

// ---- row selection ------------------------------------------------------------

TEST(RenderTest, RowSelectionAndColumns) {
    // Two lists of records compete here. The requested columns settle it, because key and size
    // occur in contents; without columns neither list is picked.
    json listing = {{"contents", {{{"key", "k1"}, {"size", 1}}}}, {"common_prefixes", {{{"prefix", "p/"}}}}};
    TableColumns cols = std::vector<std::string>{"key", "size"};
    // The result is compared by address: it points into listing instead of holding a copy, so it
    // is valid only while listing exists and is not modified.
    EXPECT_EQ(select_row_array(listing, cols), &listing["contents"]);
    EXPECT_EQ(select_row_array(listing, std::nullopt), nullptr);
    EXPECT_EQ(render(envelope(listing), OutputFormat::Csv, {cols}), "key,size\nk1,1\n");
    // With no rows chosen, the object falls back to the field and value view. Lists of records
    // cannot be joined like plain values, so they are written as compact JSON, whose quotes the
    // csv quoting then doubles.
    EXPECT_EQ(render(envelope(listing), OutputFormat::Csv),
              "field,value\ncommon_prefixes,\"[{\"\"prefix\"\":\"\"p/\"\"}]\"\n"
              "contents,\"[{\"\"key\"\":\"\"k1\"\",\"\"size\"\":1}]\"\n");

    // No record has all three members, so the expected columns are the union over all records and
    // not the members of the first one.
    json rows = json::array({{{"name", "a"}, {"size", 1}}, {{"name", "b"}, {"tier", "t"}}});
    EXPECT_EQ(collect_row_columns(rows, std::nullopt), (std::vector<std::string>{"name", "size", "tier"}));
    TableColumns kn = std::vector<std::string>{"key", "name"};
    // Requested columns are kept as given even when no record has them: key stays as an empty
    // column, while size and tier are dropped because they were not asked for.
    EXPECT_EQ(render(envelope(rows), OutputFormat::Csv, {kn}), "key,name\n,a\n,b\n");
}

// The run's service request ids are a trace, never the table: a batch
// summary shows as its own fields, a listing shows its own rows, and only
// json and yaml carry the ids. Nor is any other list of plain values the
// table: an object holding one (a login's scopes) shows its fields.
TEST(RenderTest, RequestIdsAreNeverTheTable) {
    const json ids = {{"service_request_ids", {"id-1", "id-2", "id-3"}}, {"service_request_ids_omitted", 0}};
    // Works on its own copy of data, so the const fixtures can be reused with and without the ids.
    // The ids are merged into data itself, beside the command's own fields, where row selection
    // could mistake them for a listing.
    auto with_ids = [&](json data) {
        data.update(ids);
        return envelope(std::move(data));
    };
    const json summary = {{"failed", 0}, {"succeeded", 2000}, {"total_bytes_human", "10 B"}};
    const json nested = {{"status", "succeeded"}, {"summary", {{"failed", 0}, {"succeeded", 6}}}};
    const json listing = {{"matches", {{{"key", "a"}, {"size", 1}}, {{"key", "b"}, {"size", 2}}}}, {"path", "zub://b/"}};
    TableColumns kc = std::vector<std::string>{"key"};
    const json login = {{"credential_source", "oauth"}, {"expires_at", "2030-01-01T00:00:00Z"},
                        {"instance_id", "inst-1"}, {"ready", true}, {"scope", {"all"}}};
    // Two lists of plain values around one list of records. Sorted order puts names before
    // objects, so taking the first array found would choose the wrong one.
    const json tagged = {{"names", {"a", "b,c"}}, {"objects", {{{"key", "k"}}}}, {"tags", {"x"}}};
    TableColumns nk = std::vector<std::string>{"name", "key"};
    struct Case {
        const char* name;
        json value;
        OutputFormat format;
        TableColumns columns;
        std::string expected;
    };
    // The failure message carries the case name, since many cases share a format and similar text.
    // The two empty lists near the end differ in outcome: scope without requested columns is shown
    // as a field with an empty cell, while objects with a requested key column counts as a listing
    // and gives a header without rows.
    const Case cases[] = {
        {"summary csv", with_ids(summary), OutputFormat::Csv, std::nullopt,
         "field,value\nfailed,0\nsucceeded,2000\ntotal_bytes_human,10 B\n"},
        {"summary table", with_ids(summary), OutputFormat::Table, std::nullopt,
         "+-------------------+-------+\n"
         "| field             | value |\n"
         "+===========================+\n"
         "| failed            | 0     |\n"
         "|-------------------+-------|\n"
         "| succeeded         | 2000  |\n"
         "|-------------------+-------|\n"
         "| total_bytes_human | 10 B  |\n"
         "+-------------------+-------+\n"},
        {"nested summary", with_ids(nested), OutputFormat::Csv, std::nullopt,
         "field,value\nstatus,succeeded\nsummary.failed,0\nsummary.succeeded,6\n"},
        {"listing rows", with_ids(listing), OutputFormat::Csv, std::nullopt, "key,size\na,1\nb,2\n"},
        {"listing columns", with_ids(listing), OutputFormat::Csv, kc, "key\na\nb\n"},
        // After --query data the payload is the data object itself.
        {"queried data", with_ids(summary)["data"], OutputFormat::Csv, std::nullopt,
         "field,value\nfailed,0\nsucceeded,2000\ntotal_bytes_human,10 B\n"},
        // Asked for by name, the ids are the value shown.
        {"queried ids", json{"id-1", "id-2"}, OutputFormat::Csv, std::nullopt, "index,value\n0,id-1\n1,id-2\n"},
        {"login csv", envelope(login), OutputFormat::Csv, std::nullopt,
         "field,value\ncredential_source,oauth\nexpires_at,2030-01-01T00:00:00Z\ninstance_id,inst-1\nready,true\n"
         "scope,all\n"},
        {"login table", envelope({{"ready", false}, {"scope", {"read", "write"}}}), OutputFormat::Table, std::nullopt,
         "+-------+-------------+\n"
         "| field | value       |\n"
         "+=====================+\n"
         "| ready | false       |\n"
         "|-------+-------------|\n"
         "| scope | read, write |\n"
         "+-------+-------------+\n"},
        // Columns named by the command do not make a list of values the rows.
        {"values with columns", envelope(login), OutputFormat::Csv, nk,
         "field,value\ncredential_source,oauth\nexpires_at,2030-01-01T00:00:00Z\ninstance_id,inst-1\nready,true\n"
         "scope,all\n"},
        // Beside a list of values, the list of records is still the rows.
        {"records beside values", envelope(tagged), OutputFormat::Csv, nk, "name,key\n,k\n"},
        {"no data beside values", envelope({{"scope", json::array()}, {"ready", true}}), OutputFormat::Csv,
         std::nullopt, "field,value\nready,true\nscope,\n"},
        // An empty listing keeps its columns.
        {"empty listing", envelope({{"objects", json::array()}, {"tags", {"x"}}}), OutputFormat::Csv, kc, "key\n"},
    };
    for (const auto& c : cases) {
        RenderOptions opts;
        opts.columns = c.columns;
        EXPECT_EQ(render(c.value, c.format, opts), c.expected) << c.name;
    }
    // The opposite check: the last id and the omitted count must still be present in the two
    // formats that carry the whole document.
    for (auto f : {OutputFormat::Json, OutputFormat::Yaml}) {
        const auto text = render(with_ids(summary), f);
        EXPECT_NE(text.find("id-3"), std::string::npos) << text;
        EXPECT_NE(text.find("service_request_ids_omitted"), std::string::npos) << text;
    }
}

TEST(RenderTest, RawResponseBodyIsPayload) {
    // A payload with status_code, headers and body is treated as a raw response: the records in
    // body become the rows, and the status and headers are left out of the table.
    json raw = {{"status_code", 200}, {"headers", {{"etag", "e"}}}, {"body", {{{"k", "v"}}}}};
    EXPECT_EQ(render(envelope(raw), OutputFormat::Csv), "k\nv\n");
    // A null body offers nothing to unwrap, so the whole object is shown as fields, status and
    // headers included.
    raw["body"] = nullptr;
    EXPECT_EQ(render(envelope(raw), OutputFormat::Csv), "field,value\nbody,\nheaders.etag,e\nstatus_code,200\n");
}

// ---- csv ----------------------------------------------------------------------

TEST(RenderTest, CsvQuoting) {
    // A comma, a double quote or a line feed makes a cell quoted, and inner quotes are doubled. A
    // carriage return alone does not, and an empty cell stays empty instead of becoming a pair of
    // quotes.
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"}, {"a,b", "\"a,b\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""}, {"cr\ronly", "cr\ronly"}, {"", ""},
    };
    for (auto [in, want] : cases) EXPECT_EQ(csv_quote_cell(in), want) << in;
}

TEST(RenderTest, CsvGoldens) {
    json v = envelope({{"a", 1}, {"b", {{"c", "x,y"}, {"d", json::array({1, "z"})}}}});
    EXPECT_EQ(render(v, OutputFormat::Csv), "field,value\na,1\nb.c,\"x,y\"\nb.d,\"1, z\"\n");
    EXPECT_EQ(render(envelope(json::array({1, "a,b", nullptr})), OutputFormat::Csv),
              "index,value\n0,1\n1,\"a,b\"\n2,\n");
    EXPECT_EQ(render(envelope("ok"), OutputFormat::Csv), "value\nok\n");
    // Three kinds of nothing stay distinct: null is a scalar, giving a value header and one empty
    // row; an empty object gives the field and value header without rows; an empty array has no
    // columns to name, so its header is just a blank line.
    EXPECT_EQ(render(envelope(nullptr), OutputFormat::Csv), "value\n\n");
    EXPECT_EQ(render(envelope(json::object()), OutputFormat::Csv), "field,value\n");
    EXPECT_EQ(render(envelope(json::array()), OutputFormat::Csv), "\n");
    // After --query the value is no envelope any more: the payload is the value itself.
    EXPECT_EQ(render(json{{"status", 1}, {"x", 2}}, OutputFormat::Csv), "field,value\nstatus,1\nx,2\n");
}

// ---- markdown -------------------------------------------------------------------

TEST(RenderTest, MarkdownGoldenEnvelope) {
    // The sections follow a fixed order, not the sorted order of the members: data sorts before
    // request_id and status but is printed last. Field names are set as code, while the values in
    // the cells are plain.
    json v = {{"command", "stat"}, {"request_id", "r1"}, {"status", "success"}, {"data", {{"name", "a"}, {"size", 3}}}};
    EXPECT_EQ(render(v, OutputFormat::Markdown),
              "# `stat`\n\n**Status:** ✅ success\n\n**Request ID:** `r1`\n\n## Data\n\n"
              "| Field | Value |\n| --- | --- |\n| `name` | a |\n| `size` | 3 |\n\n\n");
}

TEST(RenderTest, MarkdownStatusAndSections) {
    // Error comes before Data. A null data member still gets its section, but a null pagination is
    // left out altogether. The status failed is shown as code because it has no symbol, unlike
    // success above and error below.
    json failed = {{"command", "rm"}, {"status", "failed"}, {"data", nullptr}, {"error", {{"code", "X"}}},
                   {"pagination", nullptr}};
    EXPECT_EQ(render_markdown(failed),
              "# `rm`\n\n**Status:** `failed`\n\n## Error\n\n| Field | Value |\n| --- | --- |\n| `code` | X |\n\n"
              "## Data\n\n_null_\n\n");
    // A command or status that is not a string is replaced by a fixed text instead of being
    // converted: the numbers 1 and 2 do not appear in the output. With no data member there is no
    // Data heading either.
    EXPECT_EQ(render_markdown(json{{"command", 1}, {"status", 2}}), "# `(unknown command)`\n\n**Status:** `unknown`\n\n");
    EXPECT_EQ(render_markdown(json{{"command", "c"}, {"status", "error"}, {"error", nullptr}}),
              "# `c`\n\n**Status:** ❌ error\n\n## Error\n\n_null_\n\n");
}

TEST(RenderTest, MarkdownValues) {
    // The second argument is the nesting depth, and it sets the heading level: a at depth 0 gets
    // three hashes and b, one deeper, gets four. Numbers are set as code, whereas the string x in
    // the next case is plain.
    EXPECT_EQ(render_markdown_value(json{{"a", {{"b", 1}}}}, 0), "### a\n\n#### b\n\n`1`\n\n\n");
    EXPECT_EQ(render_markdown_value(json::array({1, "x"}), 0), "- `1`\n- x\n");
    EXPECT_EQ(render_markdown_value(json::array(), 0), "_(empty list)_\n");
    EXPECT_EQ(render_markdown_value(json::object(), 0), "_(empty object)_\n");
    EXPECT_EQ(render_markdown_value("", 0), "_(empty)_\n");
    EXPECT_EQ(render_markdown_value("a\nb", 0), "```\na\nb\n```\n");
    // A list item that needs more than one line starts with a bare dash, and its content is
    // indented by two spaces, blank lines included, so that Markdown keeps it inside the item. Its
    // heading has four hashes because the item lies one level deep.
    EXPECT_EQ(render_markdown_value(json::array({{{"k", json::array({1})}}}), 0), "- \n  #### k\n  \n  - `1`\n");
    EXPECT_EQ(render_markdown_value(json::array({"a\r\nb"}), 0), "- \n  ```\n  a\n  b\n  ```\n");
}

// Text from a service cannot drive the terminal through the table or
// markdown form: control characters show as escapes, line feeds keep their
// meaning; json and yaml carry the text unchanged in their own escapes, xml
// as character references where XML allows them and as the visible escape
// where it does not.
TEST(RenderTest, TerminalFormsEscapeControlCharacters) {
    // Holds an escape sequence that sets a window title, a lone carriage return that could
    // overwrite the line, and U+009B, a one-character form of ESC followed by a bracket. The last
    // literal is split so that the digit 2 does not join the hex escape.
    const std::string hostile = "x\x1B]0;owned\x07y\rz\xC2\x9B" "2J";
    const std::string shown = "x\\u{1b}]0;owned\\u{7}y\\rz\\u{9b}2J";
    json v = envelope(json::array({{{"key\x1B[1m", hostile}, {"note", "two\r\nlines"}}}));
    // The token takes a different path to the output than the cells do, through the footer or the
    // pagination section, so it needs its own control characters for the byte check below.
    v["pagination"] = {{"next_token", "t\x1B[2J"}, {"total_returned", 1}};
    RenderOptions verbose;
    verbose.verbose = true;
    for (OutputFormat f : {OutputFormat::Table, OutputFormat::Markdown}) {
        const auto out = render(v, f, verbose);
        // Reading the bytes as unsigned lets UTF-8 bytes from 0x80 up pass, which the box's own
        // text needs. A raw U+009B would pass too, since its bytes are C2 9B; the search for shown
        // on the next line is what covers it.
        for (unsigned char c : out) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7F)) << static_cast<int>(f) << out;
        EXPECT_NE(out.find(shown), std::string::npos) << out;
        EXPECT_NE(out.find("key\\u{1b}[1m"), std::string::npos) << out;
        // Looks for a visible \r escape directly before a line feed. Together with the byte check
        // above, this means the carriage return of a CRLF pair is dropped, while the lone one in
        // hostile is shown.
        EXPECT_EQ(out.find("\\r\n"), std::string::npos) << out;
    }
    EXPECT_EQ(render_table_text({"k\x07"}, {{"a\x1B"}}), render_table_text({"k\\u{7}"}, {{"a\\u{1b}"}}));
    const auto xml = render(v, OutputFormat::Xml);
    // The carriage return is written as a character reference because an XML parser turns a raw
    // CRLF into a single line feed. ESC and BEL are forbidden in XML 1.0 even as references, so
    // they take the visible form, while U+009B may use a reference.
    EXPECT_NE(xml.find("<note>two&#x0D;\nlines</note>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("x\\u{1b}]0;owned\\u{7}y&#x0D;z&#x9B;2J"), std::string::npos) << xml;
    for (unsigned char c : xml) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7F)) << xml;
    EXPECT_EQ(json::parse(render(v, OutputFormat::Json))["data"][0]["note"], "two\r\nlines");
    EXPECT_EQ(YAML::Load(render(v, OutputFormat::Yaml))["data"][0]["note"].Scalar(), "two\r\nlines");
}

TEST(RenderTest, MarkdownTableEscaping) {
    // An unescaped vertical bar would end the cell and shift the rest of the row. The second
    // record has no n, which leaves an empty cell so that the row keeps its two columns.
    json rows = json::array({{{"k", "a|b"}, {"n", 1}}, {{"k", "c"}}});
    EXPECT_EQ(render_markdown_value(rows, 0), "| k | n |\n| --- | --- |\n| a\\|b | 1 |\n| c |  |\n");
    // Inside a cell null is empty text, unlike a null section, which prints the word in italics.
    EXPECT_EQ(markdown_cell_text(nullptr), "");
    json line = {{"s", "x\ny"}};
    EXPECT_EQ(render_markdown_value(line, 0), "| Field | Value |\n| --- | --- |\n| `s` | x\ny |\n");
}

}  // namespace
