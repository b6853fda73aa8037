#include "core/support/safe_path.hpp"

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace mirel {
namespace {

namespace fs = std::filesystem;

TEST(SafePath, JoinsUnderRoot) {
    test::TempDir dir;
    auto r = safe_local_path(dir.path(), "docs/./a//b.txt");
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(*r, dir.path() / "docs" / "a" / "b.txt");
    auto dots = safe_local_path(dir.path(), "a..b/..c");
    ASSERT_TRUE(dots.has_value());
}

TEST(SafePath, RefusesEscapes) {
    test::TempDir dir;
    const std::string cases[] = {"../x", "a/../../x", "/etc/passwd", "a\\..\\x", "C:/x", "c:x", "a/D:/x",
                                 std::string("a\0b", 3), "", "./", "a/..", ".."};
    for (const auto& c : cases) {
        auto r = safe_local_path(dir.path(), c);
        ASSERT_FALSE(r.has_value()) << c;
        EXPECT_EQ(r.error().variant(), CliError::Variant::ValidationError);
    }
}

TEST(SafePath, RefusesSymlinkLeavingRoot) {
    test::TempDir root;
    test::TempDir outside;
    fs::create_symlink(outside.path(), root.path() / "link");
    EXPECT_FALSE(safe_local_path(root.path(), "link/file").has_value());
    fs::create_directory(root.path() / "real");
    EXPECT_TRUE(safe_local_path(root.path(), "real/file").has_value());
}

}  // namespace
}  // namespace mirel
