// Local names as remote names: the mapping every upload applies, and the
// names no download could give back, which no upload may send.
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/support/local_names.hpp"
#include "core/support/safe_path.hpp"
#include "support/test_support.hpp"

namespace mirel::support {
namespace {

// Each byte that is not valid UTF-8 becomes its own U+FFFD (EF BF BD) instead of one mark per bad
// run, so "x\xFE\xFFy" yields two of them. Slashes, spaces, colons and backslashes pass through
// unchanged; refusing such names is left to unreturnable_remote_name.
TEST(LocalNamesTest, MappingReplacesBadBytesAndKeepsEveryOtherByte) {
    struct Case {
        std::string local, remote;
    };
    const Case cases[] = {
        {"a/b.txt", "a/b.txt"},
        // A backslash is a byte of a name here, never a separator.
        {"tb\\", "tb\\"},
        {"a\\\\b", "a\\\\b"},
        {".\\x", ".\\x"},
        {"\\lead", "\\lead"},
        {"x\\/f", "x\\/f"},
        {" a:b ", " a:b "},
        {"x\xFFy", "x\xEF\xBF\xBDy"},
        {"x\xFE\xFFy", "x\xEF\xBF\xBD\xEF\xBF\xBDy"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // valid UTF-8 stays
        {"\xC3", "\xEF\xBF\xBD"},                    // a cut sequence
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(local_name_as_remote(c.local), c.remote) << c.local;
}

// Trailing slashes are dropped before the last component is taken, so "dir/sub//" gives "sub". The
// path is not normalized: "a/./" ends in "." and gives nothing, not "a". A final name that is not
// UTF-8 also gives nullopt, where the mapping above would have replaced its bad byte.
TEST(LocalNamesTest, FinalNameIsWhatTheSystemCallsIt) {
    struct Case {
        std::string path;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"tb\\", "tb\\"},           {"d/tb\\", "tb\\"},     {"sd\\\\x", "sd\\\\x"},
        {"a\\b/", "a\\b"},          {"dir/sub//", "sub"},   {"a:b", "a:b"},
        {"/abs/ x ", " x "},        {"x", "x"},             {"/", std::nullopt},
        {"///", std::nullopt},      {".", std::nullopt},    {"a/..", std::nullopt},
        {"a/./", std::nullopt},     {"", std::nullopt},     {"d/n\xFF", std::nullopt},
        {"\xC3\xA9/\xE2\x82\xAC", "\xE2\x82\xAC"},
    };
    for (const auto& c : cases) EXPECT_EQ(local_final_name(c.path), c.name) << c.path;
}

// Where several reasons fit, the table fixes which one wins: "a//" is reported as a folder, not
// for its empty segment, and "/x" as absolute. Colons are judged per segment: one letter before
// the first colon is a drive letter ("x:y:z", "d/C:"), while "ab:c" and ":x" only contain ':'. The
// length limit is per segment too, with 255 bytes accepted and 256 refused.
TEST(LocalNamesTest, NamesNoDownloadGivesBack) {
    // Each reason is a verb phrase because the refusal message puts it straight after the quoted
    // remote name.
    const std::string folder = "ends in '/' and would name a folder";
    const std::string segment = "contains an empty or '.' segment";
    const std::string dots = "contains a '..' segment";
    struct Case {
        std::string remote;
        std::optional<std::string> why;
    };
    const Case cases[] = {
        {"a", std::nullopt},
        {"a/b.txt", std::nullopt},
        {".hidden/..x/x..", std::nullopt},
        {"a b/ c", std::nullopt},
        {" lead and trail ", std::nullopt},
        {"tab\there/line\nfeed", std::nullopt},
        {"\xE2\x82\xAC/\xF0\x9F\x98\x80", std::nullopt},
        {"", "names no file"},
        {"tb/", folder},
        {"/", folder},
        {"a//", folder},
        {"a//b", segment},
        {"/x", "is absolute"},
        {"./x", segment},
        {"a/./x", segment},
        {"../x", dots},
        {"a/..", dots},
        {".", segment},
        {"..", dots},
        {"x//f", segment},
        {"a:b", "holds a drive letter"},
        {"x:y:z", "holds a drive letter"},
        {":x", "contains ':'"},
        {"ab:c", "contains ':'"},
        {"d/a.txt:stream", "contains ':'"},
        {"d/C:", "holds a drive letter"},
        {"C:", "holds a drive letter"},
        {"tb\\", "contains a backslash"},
        {"sd\\\\x/f", "contains a backslash"},
        {std::string("n\0l", 3), "contains a NUL byte"},
        {std::string(255, 'n'), std::nullopt},
        {"d/" + std::string(256, 'n'), "holds a name longer than a folder entry takes"},
    };
    for (const auto& c : cases) {
        auto why = unreturnable_remote_name(c.remote);
        EXPECT_EQ(why ? std::optional<std::string>(*why) : std::nullopt, c.why) << c.remote;
    }
}

// The upload's check and the download's join are one rule: every name the
// check lets through is joined under a destination as the same names, and
// every name it refuses (a folder aside) the join refuses for the same reason.
TEST(LocalNamesTest, UploadCheckAndDownloadJoinAgreeOnEveryName) {
    test::TempDir root;
    // No verdicts are listed, since only agreement between the two functions is tested; a new edge
    // case needs just its name added here.
    const std::string names[] = {
        "a",     "a/b",   " x ",  "a:b", "C:",    "c:/x", "x/C:d", "tb\\", "\\",    "..",    "...",     "a/../b",
        "./a",   "a//b",  "/a",   ".x",  "x.",    "\t",   "\x7f",  "a\nb", "a\rb",  "\xE2\x80\x8B", "",
        "d/e/f", "d/./f", "d/.:", "::",  "a: b",  "1:",   "-",     "~",    "$HOME", "*?",    "%2F",
        std::string(255, 'n'), std::string(256, 'n'), "d/" + std::string(300, '\xC3'),
    };
    for (const auto& n : names) {
        auto why = unreturnable_remote_name(n);
        auto joined = safe_local_join(root.path(), n);
        // Exactly one of the two holds a value: a reason from the check, or a path from the join.
        EXPECT_EQ(why.has_value(), !joined.has_value()) << n;
        if (why) {
            // The reason is searched for as a substring, so the join may word the rest of its
            // message freely.
            EXPECT_NE(joined.error().message().find(std::string(*why)), std::string::npos)
                << n << ": " << joined.error().message();
        } else {
            // Comparing the text byte for byte catches a join that decodes or normalizes, such as
            // one turning "%2F" into a slash. lexically_relative works on the path text alone, so
            // the joined file need not exist.
            EXPECT_EQ(joined->lexically_relative(root.path()).string(), n);
        }
    }
}

TEST(LocalNamesTest, RefusalNamesTheLocalFileAndItsRemoteName) {
    // An empty result means the upload may go ahead.
    EXPECT_FALSE(refuse_unreturnable_upload("src/ok.txt", "ok.txt"));
    auto e = refuse_unreturnable_upload("src/ab:c", "ab:c");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind(), ErrorKind::ValidationError);
    EXPECT_EQ(e->message(),
              "local name 'src/ab:c' is not uploaded: its remote name 'ab:c' contains ':', which no download could "
              "give back");
    // Control characters in a name never reach the terminal as they are.
    auto c = refuse_unreturnable_upload("src/\x1b[2J\\", "\x1b[2J\\");
    // The trailing backslash is what gets this name refused, so there is a message in which to
    // look for the escape byte.
    ASSERT_TRUE(c);
    EXPECT_EQ(c->message().find('\x1b'), std::string::npos) << c->message();
}

}  // namespace
}  // namespace mirel::support
