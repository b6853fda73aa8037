// The local names of the drive's single-file transfers: a file's own name
// taken up into a folder, a drive name taken down into a directory.
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "filaro/handler/shared/target.hpp"
#include "support/test_support.hpp"

namespace mirel::filaro {
namespace {

// Down into a directory a drive name passes the rule of every download, as
// the names of a recursive download do.
TEST(DriveTargetNames, ADownloadIntoADirectoryTakesNoNameADownloadRefuses) {
    test::TempDir dir;
    const std::string out = dir.path().string() + "/";
    struct Case {
        std::string path;
        std::optional<std::string> refusal;  // what the error says; none: out + the name
    };
    const Case cases[] = {
        {"d/ a ", std::nullopt},
        {"\xC3\xA9t\xC3\xA9", std::nullopt},
        {"d/..x", std::nullopt},
        {"d/a:b", "holds a drive letter"},
        {"ab:c", "contains ':'"},
        {"tb\\", "contains a backslash"},
        {"d/..", "contains a '..' segment"},
    };
    for (const auto& c : cases) {
        auto d = local_download_destination(LocalPath{out}, FilaroTarget{"i", "s", c.path});
        if (!c.refusal) {
            ASSERT_TRUE(d) << c.path << ": " << d.error().message();
            EXPECT_EQ(*d, out + c.path.substr(c.path.rfind('/') + 1)) << c.path;
        } else {
            ASSERT_FALSE(d) << c.path;
            EXPECT_NE(d.error().message().find(*c.refusal), std::string::npos) << d.error().message();
        }
    }
    // A file typed whole is the user's name.
    EXPECT_EQ(local_download_destination(LocalPath{out + "x:y"}, FilaroTarget{"i", "s", "ab:c"}).value(), out + "x:y");
}

}  // namespace
}  // namespace mirel::filaro
