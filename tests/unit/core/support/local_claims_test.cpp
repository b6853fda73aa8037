#include "core/support/local_claims.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace mirel::support {
namespace {

namespace fs = std::filesystem;

// Every spelling of one file is one claim; the refusal names the first owner.
TEST(LocalClaims, OneFileHowEverSpelled) {
    test::TempDir top;
    fs::create_directories(top.path() / "t" / "a");
    fs::create_directory_symlink(top.path() / "t", top.path() / "link");
    test::ScopedCwd in(top.path());
    const std::string spellings[] = {"t/a/x",     "./t/a/x",   "t//a/x",    "t/a/../a/x",
                                     "link/a/x",  "t/./a/x",   (top.path() / "t/a/x").string(),
                                     (top.path() / "link/a/x").string()};
    for (const auto& first : spellings) {
        LocalClaims claims;
        ASSERT_TRUE(claims.claim(first, "zub://b/one")) << first;
        for (const auto& again : spellings) {
            auto r = claims.claim(again, "zub://b/two");
            ASSERT_FALSE(r) << first << " then " << again;
            EXPECT_EQ(r.error().variant(), CliError::Variant::Conflict);
            EXPECT_NE(r.error().message().find("'zub://b/one'"), std::string::npos) << r.error().message();
        }
        // Other files stay free, and the refused owner took nothing.
        EXPECT_TRUE(claims.claim("t/a/y", "zub://b/three"));
        EXPECT_TRUE(claims.claim("t/a/x2", "zub://b/four"));
        EXPECT_TRUE(claims.claim("t/x", "zub://b/five"));
    }
}

// The file need not exist yet, nor its folders; a control byte in a name is
// shown escaped.
TEST(LocalClaims, MissingFoldersAndHostileNames) {
    test::TempDir top;
    test::ScopedCwd in(top.path());
    LocalClaims claims;
    ASSERT_TRUE(claims.claim("new/deep/x", "zub://b/p/x"));
    auto r = claims.claim("./new/deep/x", "zub://b/p//x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "local destination './new/deep/x' is already written by 'zub://b/p/x' in this run");
    ASSERT_TRUE(claims.claim("new/e\x1b[2Jx", "zub://b/p/e\x1b[2Jx"));
    auto e = claims.claim("new/e\x1b[2Jx", "zub://b/q");
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message().find('\x1b'), std::string::npos) << e.error().message();
}

}  // namespace
}  // namespace mirel::support
