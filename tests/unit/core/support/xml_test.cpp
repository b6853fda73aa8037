/*
 * Runs small documents through the XML readers: conversion to JSON, a whole element tree, and a
 * streamed read that passes on the root's children. In JSON the root's name is dropped, child
 * elements become members, and a repeated name becomes an array. Errors come back as text; the
 * conversion puts a prefix before it that tells a parse error from a failed decoding. The tree is
 * the yardstick for the streamed read, and the nesting limit is checked on all three.
 */
#include "core/support/xml.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace mirel::xml {
namespace {

using nlohmann::json;

struct Case {
    // Used as the test's name suffix: letters, digits and underscores, unique in the table.
    const char* name;
    const char* xml;
    const char* json;  // nullptr: conversion fails
    // Read only when json is nullptr, so rows that convert leave it nullptr.
    const char* error_prefix;
};

class XmlToJson : public ::testing::TestWithParam<Case> {};

TEST_P(XmlToJson, Converts) {
    json out;
    auto r = to_json(GetParam().xml, out);
    if (GetParam().json) {
        ASSERT_TRUE(r.has_value()) << r.error();
        // The comparison is on the exact text, and dump writes members sorted by key, not in
        // document order: blank_only_text has Key first in the XML but K2 first in the JSON.
        EXPECT_EQ(out.dump(), GetParam().json);
    } else {
        ASSERT_FALSE(r.has_value());
        // rfind with position 0 can match only at the start, so this is a prefix test and the rest
        // of the message may vary.
        EXPECT_EQ(r.error().rfind(GetParam().error_prefix, 0), 0u) << r.error();
    }
}

// Values stay strings, even "1". Entities are decoded in text but not in CDATA, so &amp; inside
// CDATA is kept as five characters. Text beside child elements is dropped, and a prolog without an
// element converts to null instead of failing.
INSTANTIATE_TEST_SUITE_P(
    Rules, XmlToJson,
    ::testing::Values(
        Case{"decl_and_text", " <?xml version=\"1.0\"?>\n<A>x</A>", R"("x")", nullptr},
        Case{"empty_element", "<A/>", R"("")", nullptr},
        Case{"one_child", "<R><x>1</x></R>", R"({"x":"1"})", nullptr},
        Case{"repeated", "<R><x>1</x><x>2</x><x>3</x></R>", R"({"x":["1","2","3"]})", nullptr},
        Case{"mixed_keeps_children", "<R>text<x>1</x>more</R>", R"({"x":"1"})", nullptr},
        Case{"spec_example", "<R><A>1</A><B/><A>2</A></R>", R"({"A":["1","2"],"B":""})", nullptr},
        Case{"cdata_and_entities", "<R><a>&lt;&#65;&#x42;<![CDATA[<raw>&amp;]]></a></R>", R"({"a":"<AB<raw>&amp;"})",
             nullptr},
        Case{"attributes_ignored", "<R k=\"v\"><a x='1'>t</a></R>", R"({"a":"t"})", nullptr},
        Case{"comments_doctype_pi", "<!DOCTYPE r [<!ENTITY x \"y\">]><!--c--><R><?pi x?><a>1</a></R>",
             R"({"a":"1"})", nullptr},
        Case{"namespace_prefix", "<s:R xmlns:s=\"u\"><s:a>1</s:a></s:R>", R"({"s:a":"1"})", nullptr},
        // Text is kept exactly (a key may be blanks); layout between elements is not text.
        Case{"text_kept_exactly", "<R><a>  padded \n</a></R>", R"({"a":"  padded \n"})", nullptr},
        Case{"blank_only_text", "<R><Key>   </Key><K2> </K2></R>", R"({"K2":" ","Key":"   "})", nullptr},
        Case{"blank_references", "<R><a>&#x20;x</a><b> &#32; </b></R>", R"({"a":" x","b":"   "})", nullptr},
        Case{"blanks_around_cdata", "<R><a> <![CDATA[x]]> </a></R>", R"({"a":" x "})", nullptr},
        Case{"layout_between_elements", "<R>\n  <a>1</a>\n  <a> 2</a>\n</R>\n", R"({"a":["1"," 2"]})", nullptr},
        Case{"no_element", "<?xml version=\"1.0\"?>", "null", nullptr},
        Case{"mismatched_end", "<R><a>1</b></R>", nullptr, "xml parse error: "},
        Case{"stray_end", "</a>", nullptr, "xml parse error: "},
        // A reply cut off inside its root is no document.
        Case{"cut_off_root", "<R><a>1</a>", nullptr, "xml parse error: "},
        Case{"bad_entity", "<R><a>&nbsp;</a></R>", nullptr, "xml decode: "},
        Case{"bad_char_ref", "<R><a>&#0;</a></R>", nullptr, "xml decode: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XmlReader, ParseRootBuildsTree) {
    // The second top-level element neither fails the read nor shows up in the result.
    auto r = parse_root("<L><C><K>a</K></C><C><K>b</K></C>text</L><after/>");
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->name, "L");
    ASSERT_EQ(r->children.size(), 2u);
    EXPECT_EQ(r->children[1].children[0].text, "b");
    EXPECT_EQ(r->text, "text");
    // A root left open and an empty input are both errors, never a partial tree.
    EXPECT_FALSE(parse_root("<L><C>").has_value());
    EXPECT_FALSE(parse_root("").has_value());
}

// Element text is what the document holds, blanks included; only the
// layout between an element's children is dropped.
TEST(XmlReader, ElementTextIsExact) {
    auto r = parse_root("<L>\n <C><K>a </K></C>\n <C><K>   </K><V> 1 </V></C>\n tail </L>");
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_EQ(r->children.size(), 2u);
    EXPECT_EQ(r->children[0].children[0].text, "a ");
    EXPECT_EQ(r->children[1].children[0].text, "   ");
    EXPECT_EQ(r->children[1].children[1].text, " 1 ");
    // This C holds nothing but child elements, so no text remains for it.
    EXPECT_EQ(r->children[1].text, "");
    EXPECT_EQ(trim_space(" \t\r\n x y \n"), "x y");
    EXPECT_EQ(trim_space(" \n"), "");
}

// The streamed read hands over the root's children one by one, keeps none
// of them, and accepts and refuses exactly the documents parse_root does.
TEST(XmlReader, StreamRootHandsOverEachChildOnce) {
    for (std::string doc : {"<L><C><K>a</K></C><E/><C><K>b</K></C>text</L><after/>", "<L/>", "<L>t</L>", "<L><C>",
                            "", "<L><C></D></L>", "<L><C>&bad;</C></L>", "<L><C><K>x</K></C>"}) {
        auto whole = parse_root(doc);
        std::vector<Element> seen;
        // Each child arrives as an rvalue and is moved into seen, which then owns it; the returned
        // root keeps its name and text but no children.
        auto streamed = stream_root(doc, [&](Element&& child) { seen.push_back(std::move(child)); });
        ASSERT_EQ(streamed.has_value(), whole.has_value()) << doc;
        // Refused documents must give the same error text in both reads. There is no root to look
        // at then, and what seen holds is not compared.
        if (!whole) {
            EXPECT_EQ(streamed.error(), whole.error());
            continue;
        }
        EXPECT_EQ(streamed->name, whole->name);
        EXPECT_EQ(streamed->text, whole->text);
        EXPECT_TRUE(streamed->children.empty());
        ASSERT_EQ(seen.size(), whole->children.size()) << doc;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].name, whole->children[i].name);
            EXPECT_EQ(seen[i].children.size(), whole->children[i].children.size());
        }
    }
}

// Elements nest at most 128 deep (an empty element opens nothing); a deeper
// document is refused by every reader, however deep.
TEST(XmlReader, NestingIsBounded) {
    // Builds depth open elements with one empty element at the centre, so at 128 the <e/> sits
    // inside a full stack and must still be accepted.
    auto nested = [](std::size_t depth) {
        std::string doc;
        for (std::size_t i = 0; i < depth; ++i) doc += "<a>";
        doc += "<e/>";
        for (std::size_t i = 0; i < depth; ++i) doc += "</a>";
        return doc;
    };
    const struct {
        std::size_t depth;
        bool ok;
    } cases[] = {{128, true}, {129, false}, {100000, false}};
    // 129 is the first depth over the limit; 100000 shows that refusal does not depend on how much
    // deeper the document goes.
    for (auto [depth, ok] : cases) {
        const std::string doc = nested(depth);
        json out;
        auto converted = to_json(doc, out);
        auto tree = parse_root(doc);
        auto streamed = stream_root(doc, [](Element&&) {});
        ASSERT_EQ(converted.has_value(), ok) << depth;
        ASSERT_EQ(tree.has_value(), ok) << depth;
        ASSERT_EQ(streamed.has_value(), ok) << depth;
        if (ok) continue;
        // Each "<a>" takes three bytes, so 128 of them fill bytes 0 to 383 and the tag that breaks
        // the limit starts at 384.
        EXPECT_EQ(converted.error(), "xml parse error: recursion limit exceeded at byte 384");
        EXPECT_EQ(tree.error(), "recursion limit exceeded at byte 384");
    }
}

TEST(XmlReader, ErrorsCarryNoBrackets) {
    // A mismatched end, a stray end, an open CDATA section, an open comment and a malformed tag:
    // five ways to fail, none of which may put a "[" into the message.
    for (const char* bad : {"<R><a>1</b></R>", "</x>", "<R><![CDATA[x</R>", "<R><!-- x</R>", "<R <a></R>"}) {
        json out;
        auto r = to_json(bad, out);
        ASSERT_FALSE(r.has_value()) << bad;
        EXPECT_EQ(r.error().find('['), std::string::npos) << r.error();
    }
}

}  // namespace
}  // namespace mirel::xml
