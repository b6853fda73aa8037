// Local names as remote names: the mapping every upload applies, and the
// names no download could give back, which no upload may send.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/support/local_names.hpp"

namespace mirel::support {
namespace {

TEST(LocalNamesTest, MappingReplacesBadBytesAndSplitsAtBackslashes) {
    struct Case {
        std::string local, remote;
    };
    const Case cases[] = {
        {"a/b.txt", "a/b.txt"},
        {"tb\\", "tb/"},
        {"a\\\\b", "a//b"},
        {".\\x", "./x"},
        {"\\lead", "/lead"},
        {"x\\/f", "x//f"},
        {"x\xFFy", "x\xEF\xBF\xBDy"},
        {"x\xFE\xFFy", "x\xEF\xBF\xBD\xEF\xBF\xBDy"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // valid UTF-8 stays
        {"\xC3", "\xEF\xBF\xBD"},                    // a cut sequence
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(local_name_as_remote(c.local), c.remote) << c.local;
}

TEST(LocalNamesTest, NamesNoDownloadGivesBack) {
    const std::string folder = "ends in '/' and would name a folder";
    const std::string segment = "holds an empty, '.' or '..' segment";
    struct Case {
        std::string remote;
        std::optional<std::string> why;
    };
    const Case cases[] = {
        {"a", std::nullopt},
        {"a/b.txt", std::nullopt},
        {".hidden/..x/x..", std::nullopt},
        {"a b/ c", std::nullopt},
        {"", "is empty"},
        {"tb/", folder},
        {"/", folder},
        {"a//", folder},
        {"a//b", segment},
        {"/x", segment},
        {"./x", segment},
        {"a/./x", segment},
        {"../x", segment},
        {"a/..", segment},
        {".", segment},
        {"..", segment},
        {"x//f", segment},
    };
    for (const auto& c : cases) {
        auto why = unreturnable_remote_name(c.remote);
        EXPECT_EQ(why ? std::optional<std::string>(*why) : std::nullopt, c.why) << c.remote;
    }
}

TEST(LocalNamesTest, RefusalNamesTheLocalFileAndItsRemoteName) {
    EXPECT_FALSE(refuse_unreturnable_upload("src/ok.txt", "ok.txt"));
    auto e = refuse_unreturnable_upload("src/tb\\", "tb/");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind(), ErrorKind::ValidationError);
    EXPECT_EQ(e->message(),
              "local name 'src/tb\\' is not uploaded: its remote name 'tb/' ends in '/' and would name a folder, "
              "which no download could give back");
    // Control characters in a name never reach the terminal as they are.
    auto c = refuse_unreturnable_upload("src/\x1b[2J\\", "\x1b[2J/");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->message().find('\x1b'), std::string::npos) << c->message();
}

}  // namespace
}  // namespace mirel::support
