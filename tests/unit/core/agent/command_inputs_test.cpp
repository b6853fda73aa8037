#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/agent/command_inputs.hpp"
#include "support/test_support.hpp"

using namespace mirel;
using json = nlohmann::json;

namespace {

TEST(HandlerCommonTest, Queries) {
    // An entry without a value is dropped, but an empty value is kept, so b vanishes and m stays.
    // When a name repeats, the later value wins, so a is "2".
    EXPECT_EQ(build_query({{"a", "1"}, {"b", std::nullopt}, {"a", "2"}, {"m", ""}}), (QueryMap{{"a", "2"}, {"m", ""}}));
    // Markers are names with empty values, and a repeated marker collapses into one.
    EXPECT_EQ(marker_query({"uploads", "acl", "uploads"}), (QueryMap{{"acl", ""}, {"uploads", ""}}));
}

TEST(HandlerCommonTest, ParseKvPairs) {
    // Pieces are split at "&", and then each at its first "=", so "b=x=y" gives b the value "x=y".
    // Spaces around name and value are trimmed, as in " a  =  1 ". Empty pieces and the nameless
    // "=z" are skipped, and "flag" without "=" gets an empty value.
    EXPECT_EQ(parse_kv_pairs("z=1& a  =  1 &&=z&b=x=y&flag&"),
              (json{{"a", "1"}, {"b", "x=y"}, {"flag", ""}, {"z", "1"}}));
    EXPECT_EQ(parse_kv_pairs(""), json::object());
    // The comma and the semicolon do not separate pairs, so all of it after the first "=" is one
    // value.
    EXPECT_EQ(parse_kv_pairs("a=1,b=2;c"), (json{{"a", "1,b=2;c"}}));
}

// Each test starts inside a fresh temporary directory that holds doc.json. The current directory
// belongs to the whole process, so it has to be put back afterwards.
class InputReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir.write("doc.json", R"({"k": [1, 2]})");
        old_cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
    }
    // Runs before the members are destroyed, so the process has left the directory by the time dir
    // goes away.
    void TearDown() override { std::filesystem::current_path(old_cwd); }
    test::TempDir dir;
    std::filesystem::path file, old_cwd;
};

TEST_F(InputReaderTest, JsonFromFileUriAtAndLiteral) {
    const json want = {{"k", {1, 2}}};
    // Five ways to pass the same document: a plain path, a file URI, "@" with an absolute and a
    // relative path, and the JSON text itself.
    for (const std::string& arg : {file.string(), "file://" + file.string(), "@" + file.string(), std::string("@doc.json"),
                                  std::string(R"({"k":[1,2]})")}) {
        auto r = read_json_input(arg);
        ASSERT_TRUE(r.has_value()) << arg << ": " << r.error().display();
        EXPECT_EQ(*r, want) << arg;
    }
}

// The JSON reader: a name of nothing is text and fails as JSON (a
// validation error naming the argument), a named entry that cannot be read
// is an I/O error, anything else is the document.
TEST_F(InputReaderTest, JsonReaderTable) {
    dir.write("bad.json", "{\"a\":");
    // The byte 0xff cannot occur in valid UTF-8, so this file fails while it is read, before any
    // JSON parsing.
    dir.write("bin.json", "\"\xff\"");
    dir.write("null", "null");
    // The nesting is far deeper than the parser allows; the expected error at column 128 shows
    // that it stops early and does not recurse through all 100000 levels.
    dir.write("deep.json", std::string(100000, '[') + std::string(100000, ']'));
    const std::string d = dir.path().string();
    const json doc = {{"k", {1, 2}}};
    const struct {
        std::string arg;
        std::optional<json> value;
        CliError::Variant variant = CliError::Variant::ValidationError;
        std::string message;  // the whole message, or its start when it ends in "..."
        int exit_code = 6;
    } cases[] = {
        {"file://nope.json", {}, CliError::Variant::ValidationError,
         "invalid JSON input 'file://nope.json': expected value at line 1 column 2"},
        {"file://" + d + "/nope.json", {}, CliError::Variant::ValidationError,
         "invalid JSON input 'file://" + d + "/nope.json': expected value at line 1 column 2"},
        {"@nope.json", {}, CliError::Variant::ValidationError,
         "invalid JSON input '@nope.json': expected value at line 1 column 1"},
        {"file://", {}, CliError::Variant::ValidationError, "invalid JSON input 'file://': ..."},
        {"-", {}, CliError::Variant::ValidationError, "invalid JSON input '-': ..."},
        {"file://doc.json", doc, {}, "", 0},
        {"@doc.json", doc, {}, "", 0},
        {"doc.json", doc, {}, "", 0},
        {file.string(), doc, {}, "", 0},
        {R"({"k":[1,2]})", doc, {}, "", 0},
        {"null", json(nullptr), {}, "", 0},  // the file named null
        {"{\"a\":", {}, CliError::Variant::ValidationError,
         "invalid JSON input '{\"a\":': expected value at line 1 column 6"},
        // The argument in the message, never the file's content.
        {"file://bad.json", {}, CliError::Variant::ValidationError,
         "invalid JSON input 'file://bad.json': expected value at line 1 column 6"},
        {"@deep.json", {}, CliError::Variant::ValidationError,
         "invalid JSON input '@deep.json': recursion limit exceeded at line 1 column 128"},
        {"file://" + d, {}, CliError::Variant::Io, "file '" + d + "': Is a directory (os error 21)", 1},
        {d, {}, CliError::Variant::Io, "file '" + d + "': Is a directory (os error 21)", 1},
        // A device could be read forever.
        {"/dev/zero", {}, CliError::Variant::Io, "file '/dev/zero' is not a regular file"},
        {"bin.json", {}, CliError::Variant::Io, "file 'bin.json': stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        auto r = read_json_input(c.arg);
        if (c.value) {
            ASSERT_TRUE(r.has_value()) << r.error().display();
            EXPECT_EQ(*r, *c.value);
            continue;
        }
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().variant(), c.variant);
        EXPECT_EQ(r.error().exit_code(), c.exit_code);
        // A trailing "..." means that only the start is compared: its three characters are cut
        // off, and the message must begin with the rest.
        if (c.message.ends_with("..."))
            EXPECT_TRUE(r.error().message().starts_with(c.message.substr(0, c.message.size() - 3))) << r.error().message();
        else
            EXPECT_EQ(r.error().message(), c.message);
    }
}

// Without the "@" form only "file://" names a file; a read error names the option.
TEST_F(InputReaderTest, JsonDocumentTextForms) {
    // The file doc.json exists, yet with AtNamesFile::No the word is returned as it stands.
    EXPECT_EQ(read_json_document_text("@doc.json", "--request file", AtNamesFile::No).value(), "@doc.json");
    EXPECT_EQ(read_json_document_text("file://doc.json", "--request file", AtNamesFile::No).value(), R"({"k": [1, 2]})");
    // A missing file is no error at this stage: the word comes back as text, and it is left to a
    // later JSON parse to refuse it.
    EXPECT_EQ(read_json_document_text("file://nope", "--request file").value(), "file://nope");
    // The length of 10 counts the 8 letters of doc.json, the NUL and the x. A path cut off at the
    // NUL would open the existing doc.json, so the whole word must be treated as text.
    EXPECT_EQ(read_json_document_text(std::string("doc.json\0x", 10)).value(), std::string("doc.json\0x", 10));
    EXPECT_EQ(read_json_document_text("/dev/null", "--request file").error().message(),
              "--request file '/dev/null' is not a regular file");
}

// A body that names a file must name one: taking the name as the body would
// store it in place of the data. A bare word that names nothing is the body.
TEST_F(InputReaderTest, BodyReaderTable) {
    const std::string d = dir.path().string();
    const struct {
        std::string arg;
        int exit_code;
        std::string message;
    } cases[] = {
        {"file://nope", 4, "cannot read file 'nope': No such file or directory"},
        {"file:///no/such/file.json", 4, "cannot read file '/no/such/file.json': No such file or directory"},
        {"@nope", 4, "cannot read file 'nope': No such file or directory"},
        {"file://" + d, 6, "'" + d + "' is not a regular file"},
        {"@" + d, 6, "'" + d + "' is not a regular file"},
    };
    // The two readers return different types on success, so each lambda hands back just the error.
    // The unary plus turns both lambdas into plain function pointers, which gives the list a
    // single element type.
    for (auto* reader : {+[](std::string_view a) { return read_body_input(a).error(); },
                         +[](std::string_view a) { return classify_body_input(a).error(); }}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.arg);
            auto e = reader(c.arg);
            EXPECT_EQ(e.variant(), CliError::Variant::Io);
            EXPECT_EQ(e.exit_code(), c.exit_code);
            EXPECT_EQ(e.message(), c.message);
        }
    }
    EXPECT_EQ(read_body_input("no-such-file").value(), "no-such-file");
    EXPECT_EQ(std::get<std::string>(classify_body_input("no-such-file").value()), "no-such-file");
}

// Stands in for standard input. The data is written before anyone reads, so it must fit into the
// pipe's buffer, or the constructor would block. The write end is then closed, so that a reader
// sees the end of input after the data.
struct Pipe {
    Pipe(const std::string& data) {
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        if (!data.empty() && ::write(fds[1], data.data(), data.size()) < 0) throw std::runtime_error("write");
        ::close(fds[1]);
    }
    // Closes the read end, so a reader that is given fds[0] must leave it open.
    ~Pipe() { ::close(fds[0]); }
    int fds[2];
};

TEST_F(InputReaderTest, BodyReaders) {
    dir.write("body.bin", "BODY");
    EXPECT_EQ(read_body_input("@body.bin").value(), "BODY");
    EXPECT_EQ(read_body_input("file://body.bin").value(), "BODY");
    EXPECT_EQ(read_body_input("body.bin").value(), "BODY");
    EXPECT_EQ(read_body_input("inline text").value(), "inline text");
    // A lone "@" names no file, so it is the body itself.
    EXPECT_EQ(read_body_input("@").value(), "@");
    {
        Pipe p("from stdin");
        EXPECT_EQ(read_body_input("-", p.fds[0]).value(), "from stdin");
    }
    // A bare directory name is an error for this reader, but the classifier below returns the same
    // word as text.
    EXPECT_EQ(read_body_input(dir.path().string()).error().variant(), CliError::Variant::Io);

    auto f = classify_body_input("@body.bin");
    ASSERT_TRUE(f.has_value());
    ASSERT_TRUE(std::holds_alternative<BodyFile>(*f));
    // The classifier reports a file by path and length and does not hand over its content; "BODY"
    // has 4 bytes.
    EXPECT_EQ(std::get<BodyFile>(*f).len, 4u);
    EXPECT_EQ(std::get<BodyFile>(*f).path, "body.bin");

    auto d = classify_body_input(dir.path().string());
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(std::get<std::string>(*d), dir.path().string());
    {
        Pipe p("");
        auto e = classify_body_input("-", p.fds[0]);
        ASSERT_TRUE(e.has_value());
        // Empty standard input is a valid, empty body and not an error.
        EXPECT_EQ(std::get<std::string>(*e), "");
    }
    EXPECT_EQ(classify_body_input("file://missing").error().variant(), CliError::Variant::Io);
}

// Header text from the command line: every control character is refused,
// NUL included (it cannot come through argv, but can through a file or a
// JSON value); printable text, UTF-8 beyond C1 and an empty value pass.
TEST(HeaderText, ControlCharactersAreRefusedAlike) {
    // The two-byte rows test the edges of the C1 range: C2 80 is U+0080 and C2 9F is U+009F, both
    // refused, while C2 A0 is U+00A0, just past the end. The value with a NUL needs its explicit
    // length, or the string would end after "a".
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
        // The dump escapes control characters, so a failing row can be read in the test output.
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
        // The content type follows the same rule, but it also refuses an empty value, which
        // metadata accepts.
        EXPECT_EQ(!ct, c.refused || c.value.empty());
    }
    // An option that was not given passes, unlike one given with an empty value.
    EXPECT_TRUE(check_content_type_option(std::nullopt));
}

}  // namespace
