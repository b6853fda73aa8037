// Text a user gives that goes out in a request header: a control character
// in it is refused the same way on every road, before any request is sent.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/filaro/filaro_fake.hpp"
#include "support/filaro_cli_env.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_fixture.hpp"

namespace {

using mirel::test::ProcessResult;

// Road checks match the end of the message, so text the program puts in front of it is accepted,
// but nothing may follow it, such as an echo of the refused value.
constexpr const char* kMetaError = "invalid --meta: metadata values must not contain control characters";
constexpr const char* kContentTypeError =
    "invalid --content-type: header values must be non-empty and must not contain control characters";

// What each hostile value is called in a trace, and the value.
struct Hostile {
    const char* name;
    std::string text;
};
// The CR LF entry carries a complete header line, which would become a header of its own if the
// break got through. The last entry is U+0085 in UTF-8: neither of its bytes is below 0x20 or
// equal to 0x7f, so a byte-wise check for ASCII controls would miss it.
const Hostile kHostile[] = {{"SOH", "\x01"}, {"CR", "\r"}, {"LF", "\n"},   {"CR LF", "\r\nX-Injected: 1"},
                            {"TAB", "\t"},   {"DEL", "\x7f"}, {"C1 NEL", "\xc2\x85"}};

// One road: the arguments with "{}" where the hostile text goes, and the
// message it must end with.
struct Road {
    std::vector<std::string> args;
    std::string expected;
    // Left empty, the run keeps the standard input that cli_options gives it.
    std::string input{};  // standard input
};

// Replaces the first "{}" of each argument and copies arguments without one unchanged. For
// example, "a=1{}z" with CR becomes a=1, CR, z, so the control character sits inside the value,
// where trimming the ends cannot remove it.
std::vector<std::string> with(const std::vector<std::string>& args, const std::string& hostile) {
    std::vector<std::string> out;
    for (const auto& a : args) {
        std::string s = a;
        if (auto at = s.find("{}"); at != std::string::npos) s.replace(at, 2, hostile);
        out.push_back(std::move(s));
    }
    return out;
}

class HeaderTextE2E : public mirel::test::ZubCliTest {};

TEST_F(HeaderTextE2E, ObjectStorageRoadsRefuseControlCharactersBeforeSending) {
    fake.create_bucket("b");
    // The files named on the command lines really exist, so a run cannot fail on a missing body
    // and hide the header check.
    const auto file = work.write("f.txt", "data").string();
    work.write("dir/a.txt", "a");
    const Road roads[] = {
        // --meta, wherever it becomes x-zub-meta-* headers.
        {{"object", "upload", "zub://b/k", "--body", file, "--meta", "a=1{}z"}, kMetaError},
        {{"object", "form-upload", "zub://b/k", "--body", file, "--meta", "a=1{}z"}, kMetaError},
        {{"cp", file, "zub://b/k", "--meta", "a=1{}z"}, kMetaError},
        {{"mv", file, "zub://b/k", "--meta", "a=1{}z", "--force", "--confirm", file}, kMetaError},
        {{"sync", (work / "dir").string(), "zub://b/p/", "--meta", "a=1{}z"}, kMetaError},
        {{"put", "zub://b/k", "--meta", "a=1{}z"}, kMetaError, "stdin"},
        // --content-type.
        {{"object", "upload", "zub://b/k", "--body", file, "--content-type", "text/{}plain"}, kContentTypeError},
        {{"object", "append", "zub://b/k", "--body", file, "--offset", "0", "--content-type", "text/{}plain"},
         kContentTypeError},
        {{"object", "form-upload", "zub://b/k", "--body", file, "--content-type", "text/{}plain"}, kContentTypeError},
        {{"turbo", "open", "zub://b/k", "--content-type", "text/{}plain"}, kContentTypeError},
        {{"cp", file, "zub://b/k", "--content-type", "text/{}plain"}, kContentTypeError},
        {{"put", "zub://b/k", "--content-type", "text/{}plain"}, kContentTypeError, "stdin"},
        // Other header options of the object, multipart and bucket commands.
        {{"object", "copy", "zub://b/src", "zub://b/k", "--if-match", "e{}tag"},
         "builder error: invalid header value for if-match"},
        {{"multipart", "create", "zub://b/k", "--tagging", "a={}b"},
         "builder error: invalid header value for x-tagging"},
        {{"object", "form-upload", "zub://b/k", "--body", file, "--storage-class", "STANDARD{}"},
         "invalid --storage-class: header values must not contain control characters"},
        {{"bucket", "create", "zub://nb", "--grant-read", "id={}1"},
         "invalid --grant-read: header values must not contain control characters"},
        {{"acl", "set", "zub://b", "--grant-read", "id={}1"},
         "builder error: invalid header value for x-zub-grant-read"},
    };
    for (const auto& road : roads) {
        for (const auto& h : kHostile) {
            const auto args = with(road.args, h.text);
            // The trace takes the first two arguments, so a road needs at least two of them.
            SCOPED_TRACE(road.args[0] + " " + road.args[1] + " / " + h.name);
            // All runs share one fake. Without this reset the count below would include requests
            // of earlier rows.
            fake.clear_requests();
            // The options are built anew for each run, so the standard input of a put row does not
            // carry over to the next row.
            auto o = cli_options();
            if (!road.input.empty()) o.stdin_data = road.input;
            auto r = mirel::test::run_process(mirel::test::zub_cli_argv(args), o);
            EXPECT_EQ(r.exit_code, 6) << r.err;
            EXPECT_TRUE(message(r).ends_with(road.expected)) << message(r);
            EXPECT_EQ(fake.request_count(), 0u);
            EXPECT_EQ(r.out, "");
        }
    }
}

// The drive program must end with the same message as the object storage commands. This test
// builds its own fake, with the instance and space in place, so the target itself gives no cause
// for failure.
TEST(DriveHeaderTextE2E, PutRefusesAControlCharacterInItsContentType) {
    mirel::test::FilaroFake fake;
    fake.add_instance("i1");
    fake.add_space("i1", "s1");
    mirel::test::TempDir dir;
    for (const auto& h : kHostile) {
        SCOPED_TRACE(h.name);
        fake.clear_journal();
        auto o = mirel::test::filaro_cli_options(fake, dir.path());
        o.stdin_data = "data";
        // Here the hostile text ends the value. A TAB gives "text/" plus trailing white space,
        // which must be refused and not trimmed away.
        auto r = mirel::test::run_process({mirel::test::built_program("qo-filaro-cli").string(), "--output", "json",
                                           "put", "filaro://i1/s1/f.txt", "--content-type", "text/" + h.text},
                                          o);
        EXPECT_EQ(r.exit_code, 6) << r.err;
        EXPECT_TRUE(mirel::test::error_message(r).ends_with(kContentTypeError)) << mirel::test::error_message(r);
        EXPECT_TRUE(fake.journal().empty());
        // Checks the stored state as well as the journal: the body on standard input must not have
        // become a file.
        EXPECT_FALSE(fake.file("i1", "s1", "f.txt"));
    }
}

}  // namespace
