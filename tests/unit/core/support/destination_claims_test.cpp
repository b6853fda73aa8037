#include "core/support/destination_claims.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace mirel::support {
namespace {

namespace fs = std::filesystem;

// Every spelling of one file is one claim; the refusal names the first owner.
TEST(DestinationClaims, OneFileHowEverSpelled) {
    test::TempDir top;
    fs::create_directories(top.path() / "t" / "a");
    fs::create_directory_symlink(top.path() / "t", top.path() / "link");
    test::ScopedCwd in(top.path());
    const std::string spellings[] = {"t/a/x",     "./t/a/x",   "t//a/x",    "t/a/../a/x",
                                     "link/a/x",  "t/./a/x",   (top.path() / "t/a/x").string(),
                                     (top.path() / "link/a/x").string()};
    for (const auto& first : spellings) {
        DestinationClaims claims;
        ASSERT_TRUE(claims.claim_local(first, "zub://b/one")) << first;
        for (const auto& again : spellings) {
            auto r = claims.claim_local(again, "zub://b/two");
            ASSERT_FALSE(r) << first << " then " << again;
            EXPECT_EQ(r.error().variant(), CliError::Variant::Conflict);
            EXPECT_NE(r.error().message().find("'zub://b/one'"), std::string::npos) << r.error().message();
        }
        // Other files stay free, and the refused owner took nothing.
        EXPECT_TRUE(claims.claim_local("t/a/y", "zub://b/three"));
        EXPECT_TRUE(claims.claim_local("t/a/x2", "zub://b/four"));
        EXPECT_TRUE(claims.claim_local("t/x", "zub://b/five"));
    }
}

// The file need not exist yet, nor its folders; a control byte in a name is
// shown escaped.
TEST(DestinationClaims, MissingFoldersAndHostileNames) {
    test::TempDir top;
    test::ScopedCwd in(top.path());
    DestinationClaims claims;
    ASSERT_TRUE(claims.claim_local("new/deep/x", "zub://b/p/x"));
    auto r = claims.claim_local("./new/deep/x", "zub://b/p//x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "local destination './new/deep/x' is already written by 'zub://b/p/x' in this run");
    ASSERT_TRUE(claims.claim_local("new/e\x1b[2Jx", "zub://b/p/e\x1b[2Jx"));
    auto e = claims.claim_local("new/e\x1b[2Jx", "zub://b/q");
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message().find('\x1b'), std::string::npos) << e.error().message();
}

}  // namespace
}  // namespace mirel::support

namespace mirel::support {
namespace {

// Remote names: one name is one claim, whichever direction the first owner
// came from, and local files never collide with remote names.
TEST(DestinationClaims, RemoteNamesAsTheyAre) {
    struct Row {
        std::string first, again;
        bool clash;
    };
    const Row rows[] = {
        {"zub://b/m/a/b", "zub://b/m/a/b", true},
        {"filaro://i/s/a/b", "filaro://i/s/a/b", true},
        {"zub://b/m/a/b", "zub://b/m/a//b", false},   // an empty segment is a key of its own
        {"zub://b/m/a/b", "zub://b/m/A/b", false},    // keys are case-sensitive
        {"zub://b/m/a/b", "zub://c/m/a/b", false},    // another bucket
        {"zub://b/m/a/b", "zub://b/m/a/b/", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first + " then " + row.again);
        DestinationClaims claims;
        ASSERT_TRUE(claims.claim_remote(row.first, "src/a\\b"));
        auto r = claims.claim_remote(row.again, "src/a/b");
        EXPECT_EQ(!r, row.clash);
        if (!r) {
            EXPECT_EQ(r.error().variant(), CliError::Variant::Conflict);
            EXPECT_EQ(r.error().message(),
                      "remote destination '" + row.again + "' is already written by 'src/a\\b' in this run");
        }
    }
    DestinationClaims claims;
    ASSERT_TRUE(claims.claim_remote("zub://b/x", "one"));
    EXPECT_TRUE(claims.claim_local("zub://b/x", "zub://b/y"));
    ASSERT_TRUE(claims.claim_remote("zub://b/\x1b[2Jx", "e\x1b[2Jx"));
    auto e = claims.claim_remote("zub://b/\x1b[2Jx", "f");
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message().find('\x1b'), std::string::npos) << e.error().message();
}

}  // namespace
}  // namespace mirel::support
