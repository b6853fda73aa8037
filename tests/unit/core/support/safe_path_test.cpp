#include "core/support/safe_path.hpp"

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace mirel {
namespace {

namespace fs = std::filesystem;

std::string debug_case(const std::string& s) {
    std::string out;
    for (unsigned char c : s) out += c < 0x20 ? '?' : static_cast<char>(c);
    return out;
}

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


// Hostile keys for the strict join: each is refused; the plain ones join.
TEST(SafePath, StrictJoinTable) {
    test::TempDir dir;
    struct Case {
        std::string key;
        bool ok;
    };
    const Case cases[] = {
        {"docs/a.txt", true},        {"a..b/..c", true},          {"x/y/z", true},
        {"../x", false},             {"a/../../x", false},        {"..", false},
        {"a/..", false},             {"./a", false},              {"a/./b", false},
        {".", false},                {"a//b", false},             {"a/", false},
        {"", false},                 {"/etc/passwd", false},      {"//server/share", false},
        {"C:/x", false},             {"c:x", false},              {"a/D:/x", false},
        {"a:b", false},              {"a/file:stream", false},    {"a\\..\\x", false},
        {"..\\x", false},            {"\\\\server\\share", false}, {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        auto r = safe_local_join(dir.path(), c.key);
        EXPECT_EQ(r.has_value(), c.ok) << debug_case(c.key);
        if (!r) {
            EXPECT_EQ(r.error().variant(), CliError::Variant::ValidationError);
        } else {
            EXPECT_TRUE(r->string().starts_with(dir.path().string()));
        }
    }
}

TEST(SafePath, StrictJoinRefusesSymlinkOut) {
    test::TempDir root;
    test::TempDir outside;
    fs::create_symlink(outside.path(), root.path() / "link");
    EXPECT_FALSE(safe_local_join(root.path(), "link/file").has_value());
    // A name whose links cannot be followed (too long to resolve) is refused:
    // the folders above it would be made through the link.
    const std::string too_long(300, 'g');
    for (const auto& key : {"link/" + too_long, "link/a/" + too_long})
        EXPECT_FALSE(safe_local_join(root.path(), key).has_value()) << key.substr(0, 8);
}

TEST(SafePath, SameFileByDeviceAndInode) {
    test::TempDir dir;
    auto a = dir.path() / "a.txt";
    dir.write("a.txt", "data");
    fs::create_hard_link(a, dir.path() / "hard");
    fs::create_symlink(a, dir.path() / "soft");
    EXPECT_FALSE(refuse_copy_onto_itself(a, dir.path() / "a.txt").has_value());
    EXPECT_FALSE(refuse_copy_onto_itself(a, dir.path() / "." / "a.txt").has_value());
    EXPECT_FALSE(refuse_copy_onto_itself(a, dir.path() / "hard").has_value());
    EXPECT_FALSE(refuse_copy_onto_itself(a, dir.path() / "soft").has_value());
    EXPECT_TRUE(refuse_copy_onto_itself(a, dir.path() / "b.txt").has_value());  // missing: not the same
    dir.write("c.txt", "data");
    EXPECT_TRUE(refuse_copy_onto_itself(a, dir.path() / "c.txt").has_value());
}

}  // namespace
}  // namespace mirel
