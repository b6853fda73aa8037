#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/agent/command_inputs.hpp"
#include "support/test_support.hpp"

using namespace mirel;
using json = nlohmann::json;
using Opt = std::optional<std::string>;

namespace {

TEST(ParseObjectTargetTest, Table) {
    const struct {
        Opt uri, bucket, key;
        std::optional<ObjectTarget> ok;
        std::string error;
    } cases[] = {
        {"zub://b/a/b/c", {}, {}, ObjectTarget{"b", "a/b/c"}, ""},
        {"zub://zub://b/k", {}, {}, ObjectTarget{"b", "k"}, ""},
        {"zub://b/", {}, {}, {}, "invalid object uri 'zub://b/': expected zub://bucket/key"},
        {"zub://b", {}, {}, {}, "invalid object uri 'zub://b': expected zub://bucket/key"},
        {"b/k", {}, {}, {}, "invalid object uri 'b/k': expected zub://bucket/key"},
        {"zub://b/k", "b", {}, {}, "positional zub://bucket/key cannot be combined with --bucket or --key"},
        {{}, " b ", " k", ObjectTarget{"b", " k"}, ""},
        {{}, "b", "   ", {}, "missing object key: provide zub://bucket/key or --key"},
        {{}, {}, "k", {}, "missing object target: provide zub://bucket/key or --bucket"},
        {{}, "b/k", "k", {},
         "invalid --bucket 'b/k': expected a bucket name only; use positional zub://bucket/key for URI style"},
        {{}, "  ", "k", {}, "--bucket expects a non-empty bucket name"},
    };
    for (const auto& c : cases) {
        auto r = parse_object_target(c.uri, c.bucket, c.key);
        if (c.ok) {
            ASSERT_TRUE(r.has_value()) << r.error().message();
            EXPECT_EQ(*r, *c.ok);
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().message(), c.error);
            EXPECT_EQ(r.error().exit_code(), 6);
        }
    }
}

TEST(HandlerCommonTest, BucketNamesAndQueries) {
    EXPECT_EQ(validate_bucket_flag_target("zub://b").error().message(),
              "invalid --bucket 'zub://b': expected a bucket name only; use positional zub://bucket/key for URI style");
    EXPECT_EQ(parse_bucket_name("zub://b/k"), "b");
    EXPECT_EQ(parse_bucket_name("zub://"), "");
    EXPECT_EQ(parse_bucket_name("b/k"), "b/k");
    EXPECT_EQ(build_query({{"a", "1"}, {"b", std::nullopt}, {"a", "2"}, {"m", ""}}), (QueryMap{{"a", "2"}, {"m", ""}}));
    EXPECT_EQ(marker_query({"uploads", "acl", "uploads"}), (QueryMap{{"acl", ""}, {"uploads", ""}}));
}

TEST(HandlerCommonTest, ParseKvPairs) {
    EXPECT_EQ(parse_kv_pairs("z=1& a  =  1 &&=z&b=x=y&flag&"),
              (json{{"a", "1"}, {"b", "x=y"}, {"flag", ""}, {"z", "1"}}));
    EXPECT_EQ(parse_kv_pairs(""), json::object());
    EXPECT_EQ(parse_kv_pairs("a=1,b=2;c"), (json{{"a", "1,b=2;c"}}));
}

class InputReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir.write("doc.json", R"({"k": [1, 2]})");
        old_cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
    }
    void TearDown() override { std::filesystem::current_path(old_cwd); }
    test::TempDir dir;
    std::filesystem::path file, old_cwd;
};

TEST_F(InputReaderTest, JsonFromFileUriAtAndLiteral) {
    const json want = {{"k", {1, 2}}};
    for (const std::string& arg : {file.string(), "file://" + file.string(), "@" + file.string(), std::string("@doc.json"),
                                  std::string(R"({"k":[1,2]})")}) {
        auto r = read_json_input(arg);
        ASSERT_TRUE(r.has_value()) << arg << ": " << r.error().display();
        EXPECT_EQ(*r, want) << arg;
    }
}

TEST_F(InputReaderTest, JsonFailures) {
    auto dash = read_json_input("-");
    ASSERT_FALSE(dash.has_value());
    EXPECT_TRUE(dash.error().message().starts_with("invalid JSON input '-': ")) << dash.error().message();

    // A named file that is missing or not a regular file is an I/O error,
    // never parsed (or sent) as the text of the argument.
    for (auto* reader : {+[](std::string_view a) { return read_json_input(a).error(); },
                         +[](std::string_view a) { return read_body_input(a).error(); },
                         +[](std::string_view a) { return classify_body_input(a).error(); }}) {
        auto missing = reader("file:///no/such/file.json");
        EXPECT_EQ(missing.variant(), CliError::Variant::Io);
        EXPECT_EQ(missing.message(), "cannot read file '/no/such/file.json': No such file or directory");
        EXPECT_EQ(reader("@/no/such").variant(), CliError::Variant::Io);
        auto d = reader("file://" + dir.path().string());
        EXPECT_EQ(d.variant(), CliError::Variant::Io);
        EXPECT_EQ(d.message(), fmt::format("'{}' is not a regular file", dir.path().string()));
    }
    // A bare word that names nothing stays inline text.
    EXPECT_EQ(read_body_input("no-such-file").value(), "no-such-file");

    dir.write("bad.json", "{\"a\":");
    auto bad = read_json_input("@bad.json");
    ASSERT_FALSE(bad.has_value());
    // The argument, never the content, and a position without brackets.
    EXPECT_EQ(bad.error().message(), "invalid JSON input '@bad.json': expected value at line 1 column 6");

    auto d = read_json_input(dir.path().string());
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error().variant(), CliError::Variant::Io);

    dir.write("bin.json", "\"\xff\"");
    EXPECT_EQ(read_json_input("bin.json").error().variant(), CliError::Variant::Io);

    dir.write("null", "null");
    EXPECT_EQ(read_json_input("null").value(), json(nullptr));

    dir.write("deep.json", std::string(100000, '[') + std::string(100000, ']'));
    EXPECT_EQ(read_json_input("@deep.json").error().message(),
              "invalid JSON input '@deep.json': recursion limit exceeded at line 1 column 128");
}

struct Pipe {
    Pipe(const std::string& data) {
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        if (!data.empty() && ::write(fds[1], data.data(), data.size()) < 0) throw std::runtime_error("write");
        ::close(fds[1]);
    }
    ~Pipe() { ::close(fds[0]); }
    int fds[2];
};

TEST_F(InputReaderTest, BodyReaders) {
    dir.write("body.bin", "BODY");
    EXPECT_EQ(read_body_input("@body.bin").value(), "BODY");
    EXPECT_EQ(read_body_input("file://body.bin").value(), "BODY");
    EXPECT_EQ(read_body_input("body.bin").value(), "BODY");
    EXPECT_EQ(read_body_input("inline text").value(), "inline text");
    EXPECT_EQ(read_body_input("@").value(), "@");
    {
        Pipe p("from stdin");
        EXPECT_EQ(read_body_input("-", p.fds[0]).value(), "from stdin");
    }
    EXPECT_EQ(read_body_input(dir.path().string()).error().variant(), CliError::Variant::Io);

    auto f = classify_body_input("@body.bin");
    ASSERT_TRUE(f.has_value());
    ASSERT_TRUE(std::holds_alternative<BodyFile>(*f));
    EXPECT_EQ(std::get<BodyFile>(*f).len, 4u);
    EXPECT_EQ(std::get<BodyFile>(*f).path, "body.bin");

    auto d = classify_body_input(dir.path().string());
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(std::get<std::string>(*d), dir.path().string());
    {
        Pipe p("");
        auto e = classify_body_input("-", p.fds[0]);
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(std::get<std::string>(*e), "");
    }
    EXPECT_EQ(classify_body_input("file://missing").error().variant(), CliError::Variant::Io);
}

// Header text from the command line: every control character is refused,
// NUL included (it cannot come through argv, but can through a file or a
// JSON value); printable text, UTF-8 beyond C1 and an empty value pass.
TEST(HeaderText, ControlCharactersAreRefusedAlike) {
    const struct {
        std::string value;
        bool refused;
    } cases[] = {
        {"text/plain; charset=utf-8", false}, {"", false}, {"caf\xc3\xa9 \xe2\x82\xac", false},
        {"\xc2\xa0", false},  // NBSP is no control character
        {std::string("a\0b", 3), true}, {"a\x01", true}, {"a\rb", true}, {"a\nb", true},
        {"a\tb", true}, {"a\x1f", true}, {"a\x7f", true}, {"a\xc2\x80", true}, {"a\xc2\x9f", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(json(c.value).dump(-1, ' ', false, json::error_handler_t::replace));
        EXPECT_EQ(has_header_control_characters(c.value), c.refused);
        auto meta = check_meta_value_option(c.value);
        EXPECT_EQ(!meta, c.refused);
        if (!meta) {
            EXPECT_EQ(meta.error().message(), "invalid --meta: metadata values must not contain control characters");
            EXPECT_EQ(meta.error().variant(), CliError::Variant::ValidationError);
        }
        auto other = check_header_option("--grant-read", c.value);
        if (!other) {
            EXPECT_EQ(other.error().message(), "invalid --grant-read: header values must not contain control characters");
        }
        auto ct = check_content_type_option(c.value);
        EXPECT_EQ(!ct, c.refused || c.value.empty());
    }
    EXPECT_TRUE(check_content_type_option(std::nullopt));
}

}  // namespace
