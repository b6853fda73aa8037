/*
 * Runs the JMESPath engine against a set of JSON case files and a table of extra expressions, then
 * probes reuse, long chains, deep nesting and error reporting. Each compliance case goes through
 * compile and then evaluate, and may fail at either stage; the table calls search, which takes the
 * expression text and the data together. Errors are compared by kind, and their text is also held
 * to a rule about which characters it may contain. The case files are read from the folder given
 * by MIREL_TEST_DATA_DIR.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/support/jmespath.hpp"

namespace jp = mirel::jmespath;
using nlohmann::json;

namespace {

// Messages must describe a bracket in words rather than print it, so an error that quoted the
// user's expression verbatim would fail here as soon as that expression held one.
void expect_clean_message(const jp::Error& e) {
    EXPECT_FALSE(e.message.empty());
    EXPECT_EQ(e.message.find('['), std::string::npos) << e.message;
    EXPECT_EQ(e.message.find(']'), std::string::npos) << e.message;
    EXPECT_EQ(e.message.find("(RequestId:"), std::string::npos) << e.message;
}

// The ASSERT macros return from this helper only, so a failed case does not stop the caller's loop
// over the remaining ones.
void check_case(const json& given, const json& c) {
    const std::string expr = c.at("expression").get<std::string>();
    auto compiled = jp::compile(expr);
    // Tests for the key and not its value, because null is a legitimate expected result.
    if (c.contains("result")) {
        ASSERT_TRUE(compiled) << compiled.error().message;
        auto got = jp::evaluate(*compiled, given);
        ASSERT_TRUE(got) << got.error().message;
        EXPECT_EQ(*got, c.at("result")) << got->dump();
        return;
    }
    const std::string want = c.at("error").get<std::string>();
    // Holds the error of whichever stage failed first; evaluation is tried only on an expression
    // that compiled. If both succeed it stays empty, and the ASSERT below stops before it is
    // dereferenced.
    std::optional<jp::Error> err;
    if (!compiled) {
        err = compiled.error();
    } else if (auto got = jp::evaluate(*compiled, given); !got) {
        err = got.error();
    }
    ASSERT_TRUE(err) << "expected error " << want;
    EXPECT_EQ(jp::error_kind_name(err->kind), want) << err->message;
    expect_clean_message(*err);
}

// Runs one compliance file; returns how many cases were checked.
int run_compliance_file(const std::string& name) {
    std::ifstream in(std::string(MIREL_TEST_DATA_DIR) + "/jmespath/" + name);
    // EXPECT is used because ASSERT needs a function returning void; the explicit return then
    // keeps the parser away from an unreadable stream.
    EXPECT_TRUE(in) << name;
    if (!in) return 0;
    const json suites = json::parse(in);
    int ran = 0;
    for (const auto& suite : suites) {
        for (const auto& c : suite.at("cases")) {
            if (!c.contains("result") && !c.contains("error")) continue;  // timing-only cases
            SCOPED_TRACE(name + ": " + c.at("expression").get<std::string>());
            // Counted before the check, so a failing case still counts as run.
            ++ran;
            check_case(suite.at("given"), c);
        }
    }
    return ran;
}

TEST(JmespathCompliance, EveryCaseWithResultOrErrorPasses) {
    int total = 0;
    for (const char* file : {"basic.json", "benchmarks.json", "boolean.json", "current.json", "escape.json", "filters.json",
                             "functions.json", "identifiers.json", "indices.json", "literal.json", "multiselect.json",
                             "pipe.json", "slice.json", "syntax.json", "unicode.json", "wildcard.json"}) {
        total += run_compliance_file(file);
    }
    std::printf("jmespath compliance: %d cases run\n", total);
    // A floor on the count, so that cases dropped from the files or skipped by the loop cannot
    // pass unnoticed.
    EXPECT_GE(total, 890);
}

// The expression is plain JMESPath, while data and want are JSON texts parsed by the test, which
// is why strings there carry a second layer of quotes.
struct Extra {
    const char* expr;
    const char* data;
    const char* want;
};

class JmespathExtra : public ::testing::TestWithParam<Extra> {};

TEST_P(JmespathExtra, Evaluates) {
    const Extra& e = GetParam();
    auto got = jp::search(e.expr, json::parse(e.data));
    ASSERT_TRUE(got) << e.expr << ": " << got.error().message;
    // The json type compares numbers by value across integer and floating types, so this does not
    // prove which of them the engine returned.
    EXPECT_EQ(*got, json::parse(e.want)) << e.expr << " gave " << got->dump();
}

// Some rows worked through: [5:1:-2] takes indexes 5 and 3 and stops before 1. The huge negative
// step starts at index 2 and must end there without overflowing. The string of three code points
// takes seven bytes in UTF-8. In the to_number row only the last three strings convert; the others
// become null, which the projection drops.
INSTANTIATE_TEST_SUITE_P(
    Cases, JmespathExtra,
    ::testing::Values(
        // Integer sums that overflow fall back to floating point instead of wrapping.
        Extra{"sum(@)", "[9223372036854775807, 1]", "9223372036854775808.0"},
        Extra{"abs(@)", "-9223372036854775808", "9223372036854775808.0"},
        // Large unsigned and negative integers order correctly.
        Extra{"@[?@ > `-1`]", "[18446744073709551615, -5]", "[18446744073709551615]"},
        Extra{"max(@)", "[18446744073709551615, -5, 1.5]", "18446744073709551615"},
        Extra{"@[0] == @[1]", "[[18446744073709551615], [-1]]", "false"},
        // Code points, not bytes.
        Extra{"length(@)", "\"a\\u00e9\\ud834\\udd1e\"", "3"},
        Extra{"reverse(@)", "\"a\\u00e9\\ud834\\udd1e\"", "\"\\ud834\\udd1e\\u00e9a\""},
        Extra{"to_string(@)", "{\"b\": [1, 2.5], \"a\": \"x\"}", "\"{\\\"a\\\":\\\"x\\\",\\\"b\\\":[1,2.5]}\""},
        Extra{"foo[?bar == `1`] | length(@)", "{\"foo\": [{\"bar\": 1}, {\"bar\": 1.0}, {\"bar\": 2}]}", "2"},
        Extra{"merge(a, b).x.y", "{\"a\": {\"x\": {\"y\": 1}}, \"b\": {\"z\": 2}}", "1"},
        Extra{"[5:1:-2]", "[0, 1, 2, 3, 4, 5, 6]", "[5, 3]"},
        Extra{"[::-9223372036854775807]", "[0, 1, 2]", "[2]"},
        // The right side of a sub-expression sees a null left side too.
        Extra{"nope.type(@)", "{}", "\"null\""},
        Extra{"nope.not_null(@, 'x')", "{}", "\"x\""},
        Extra{"nope.[@]", "{}", "null"},
        Extra{"a[*].b.type(@)", "{\"a\": [{\"b\": 1}, {}]}", "[\"number\", \"null\"]"},
        Extra{"a[*].b", "{\"a\": [{\"b\": 1}, {}]}", "[1]"},
        // to_number takes exactly a JSON number.
        Extra{"[' 1', '1 ', '+1', '01', '.5', '1.', '0x1', '1e', '', '-0', '1.5e+2', '-2E-1'][].to_number(@)",
              "{}", "[-0, 150.0, -0.2]"}));

TEST(Jmespath, NullLeftSideStillChecksFunctionArguments) {
    // The missing key yields null, which is still passed to length, so the result is a type error
    // and not a quiet null.
    auto r = jp::search("nope.length(@)", json::object());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, jp::ErrorKind::InvalidType);
}

TEST(Jmespath, FlatChainsAreNotNesting) {
    // Thousands of steps, pipes, index steps or alternatives compile and
    // evaluate without recursing once per step.
    std::string steps = "a", pipes = "a", indexes = "a", ors = "x";
    for (int i = 0; i < 2000; ++i) {
        steps += ".a";
        pipes += " | a";
        indexes += "[0]";
        ors += " || x";
    }
    json deep = "leaf";
    // 2001 wrappers match the 2001 names in steps and pipes, so both end exactly on the leaf.
    // Moving the value avoids copying the whole nest on every turn.
    for (int i = 0; i < 2001; ++i) deep = json{{"a", std::move(deep)}};
    EXPECT_EQ(jp::search(steps, deep).value(), "leaf");
    EXPECT_EQ(jp::search(pipes, deep).value(), "leaf");
    // The first two index steps reach the object, the third finds no array and gives null, and
    // null then carries through the rest of the chain. The two-step expression at the end of the
    // test shows that the same data does hold a 1.
    EXPECT_EQ(jp::search(indexes + ".b", json{{"a", json::array({json::array({json{{"b", 1}}})})}}).value(), nullptr);
    EXPECT_EQ(jp::search(ors + " || `7`", json::object()).value(), 7);
    EXPECT_EQ(jp::search("a[0][0].b", json{{"a", json::array({json::array({json{{"b", 1}}})})}}).value(), 1);
}

TEST(Jmespath, CompiledExpressionIsReusable) {
    auto expr = jp::compile("items[?size > `10`].name | sort(@)");
    ASSERT_TRUE(expr);
    auto a = jp::evaluate(*expr, json::parse(R"({"items": [{"name": "b", "size": 11}, {"name": "a", "size": 12}]})"));
    auto b = jp::evaluate(*expr, json::parse(R"({"items": [{"name": "c", "size": 1}]})"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, json::parse(R"(["a", "b"])"));
    // The only item has size 1 and is filtered out, so sort receives an empty array; nothing of
    // the first evaluation may show up here.
    EXPECT_EQ(*b, json::array());
}

TEST(Jmespath, SyntaxErrorsNameThePositionWithoutBrackets) {
    // Most of these inputs contain a bracket or the request id marker, in a literal, a quoted name
    // or a raw string, so a message that echoed its input would be caught.
    for (const char* expr : {"[", "foo[?a==`[1`]", "foo]", "foo.\"a[b]\"(1)", "'(RequestId: x' | [", "a ="}) {
        auto r = jp::compile(expr);
        ASSERT_FALSE(r) << expr;
        EXPECT_EQ(r.error().kind, jp::ErrorKind::Syntax) << expr;
        EXPECT_NE(r.error().message.find("position"), std::string::npos) << r.error().message;
        expect_clean_message(r.error());
    }
    // Positions count from zero: the three letters occupy 0 to 2 and the bracket is at 3.
    EXPECT_EQ(jp::compile("foo]").error().message, "syntax error at position 3: unexpected closing bracket");
}

TEST(Jmespath, AbsurdNestingIsASyntaxErrorNotACrash) {
    const std::string parens(5000, '(');
    std::string calls = "a";
    for (int i = 0; i < 5000; ++i) calls = "abs(" + calls + ")";
    std::string projections = "a";
    // Chained projections count as nesting, unlike the plain [0] steps that the flat chain test
    // accepts by the thousand.
    for (int i = 0; i < 5000; ++i) projections += "[*]";
    const std::string lists(5000, '[');
    const std::string nots(5000, '!');
    // The depth here lies within a JSON literal, so the limit has to cover the literal's content
    // as well as the expression grammar.
    const std::string literal = "`" + std::string(5000, '[') + std::string(5000, ']') + "`";
    for (const std::string& expr : {parens + "a", calls, projections, lists + "a", nots + "a", literal}) {
        auto r = jp::compile(expr);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, jp::ErrorKind::Syntax);
    }
    // Ordinary depth still works.
    std::string ok = "a";
    for (int i = 0; i < 100; ++i) ok = "(" + ok + ")";
    EXPECT_TRUE(jp::compile(ok + ".b | c || d"));
}

TEST(Jmespath, RuntimeErrorsCarryTheirKind) {
    // The argument's type is checked at evaluation, whereas an unknown function, a wrong argument
    // count and a zero slice step are already refused by compile, without any data.
    auto r = jp::search("length(`true`)", json::object());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, jp::ErrorKind::InvalidType);
    EXPECT_EQ(r.error().message, "invalid type for function length: expected string, array or object, got boolean");
    EXPECT_EQ(jp::compile("nope(@)").error().kind, jp::ErrorKind::UnknownFunction);
    EXPECT_EQ(jp::compile("abs(@, @)").error().kind, jp::ErrorKind::InvalidArity);
    EXPECT_EQ(jp::compile("[::0]").error().kind, jp::ErrorKind::InvalidValue);
}

}  // namespace
