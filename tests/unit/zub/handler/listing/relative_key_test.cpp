// The one derivation of relative keys: local files below their source root,
// listed keys below their prefix, and the planned item a walked file gives.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "zub/handler/batch/items.hpp"
#include "zub/handler/listing/relative_key.hpp"

namespace mirel::zub {
namespace {

using Opt = std::optional<std::string>;
const std::string kNotBelow = "failed to derive relative path: prefix not found";

TEST(RelativeKeyTest, LocalFiles) {
    struct Case {
        std::string file, root;
        Opt segment;
        std::string want;  // the key, or the error message
    };
    const Case cases[] = {
        {"/data/a/b.txt", "/data", std::nullopt, "a/b.txt"},
        {"/data/a/b.txt", "/data", "data", "data/a/b.txt"},
        {"/data/a/b.txt", "/data/", std::nullopt, "a/b.txt"},
        {"/data/a/b.txt", "/data", "data/", "data/a/b.txt"},
        {"/data/a/b.txt", "/data", "", "a/b.txt"},
        {"src/d/f.txt", "src", std::nullopt, "d/f.txt"},
        // A backslash is a byte of a name here, and the key keeps it.
        {"/data/a\\b", "/data", std::nullopt, "a\\b"},
        {"/data/a\\\\b", "/data", std::nullopt, "a\\\\b"},
        {"/data/\\x", "/data", std::nullopt, "\\x"},
        {"/data/\\x", "/data", "top", "top/\\x"},
        {"/data/A/B.TXT", "/data", std::nullopt, "A/B.TXT"},
        // Bytes that are not UTF-8 become U+FFFD; the segment maps as the path does.
        {"/data/x\xFFy", "/data", std::nullopt, "x\xEF\xBF\xBDy"},
        {"/data/f", "/data", "s\\t", "s\\t/f"},
        // Components, not characters, decide what is below the root.
        {"/data2/x", "/data", std::nullopt, kNotBelow},
        {"/other/a", "/data", "data", kNotBelow},
        {"/data", "/data", std::nullopt, kNotBelow},
    };
    for (const auto& c : cases) {
        auto k = transfer::local_relative_key(c.file, c.root, c.segment);
        EXPECT_EQ(k ? *k : std::string(k.error().message()), c.want) << c.file << " under " << c.root;
    }
}

// The source as a user types it: the walk of every spelling of one
// directory gives the same keys (the walk of "." hands "./a.txt").
TEST(RelativeKeyTest, WalkedFilesUnderEverySpellingOfTheSource) {
    test::TempDir top;
    const auto t = top.path() / "t";
    top.write("t/a.txt", "a");
    top.write("t/sub/b.txt", "b");
    std::filesystem::create_directory_symlink(t, top.path() / "link");
    struct Case {
        std::filesystem::path cwd;
        std::string root;
    };
    const Case cases[] = {
        {t, "."},          {t, "./"},          {t / "sub", ".."},  {t / "sub", "../"},
        {top.path(), "t"}, {top.path(), "t/"}, {top.path(), "./t"}, {top.path(), t.string()},
        {top.path(), "link"}, {top.path(), "link/"},
    };
    for (const auto& c : cases) {
        test::ScopedCwd in(c.cwd);
        auto files = transfer::walk_local_files(c.root);
        ASSERT_TRUE(files) << c.root;
        std::vector<std::string> keys, dests;
        for (const auto& f : *files) {
            auto k = transfer::local_relative_key(f, c.root, "top");
            ASSERT_TRUE(k) << c.root << " " << f << ": " << k.error().message();
            keys.push_back(*k);
            auto item = zub::plan_local_file_item(c.root, f, *high_level::make_endpoint("out"), std::nullopt);
            ASSERT_TRUE(item) << c.root << " " << f;
            dests.push_back(item->destination.text());
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"top/a.txt", "top/sub/b.txt"})) << c.root;
        EXPECT_EQ(dests, (std::vector<std::string>{"out/a.txt", "out/sub/b.txt"})) << c.root;
    }
}

// An upload's name as the local names spell it (nothing joined away), and
// the check every upload road makes on it before anything is sent: a name
// no download could give back is refused, and two names that map to one key
// (bytes that are not UTF-8 both become U+FFFD) fail through the claim.
TEST(RelativeKeyTest, UploadNamesAreCheckedBeforeTheyAreSent) {
    test::TempDir t;
    const auto root = t.path() / "src";
    struct Case {
        std::string file;
        Opt segment;
        std::string name;
        std::string destination;
        bool refused;
    };
    const Case cases[] = {
        {"ok.txt", std::nullopt, "ok.txt", "zub://bkt/m/ok.txt", false},
        {"d/ok.txt", "top", "top/d/ok.txt", "zub://bkt/m/top/d/ok.txt", false},
        {" a ", std::nullopt, " a ", "zub://bkt/m/ a ", false},
        {"tab\tline\n", "top", "top/tab\tline\n", "zub://bkt/m/top/tab\tline\n", false},
        // The names as they are, byte for byte: what a download refuses is
        // refused here, before anything is sent.
        {"tb\\", std::nullopt, "tb\\", "zub://bkt/m/tb\\", true},
        {".\\x", std::nullopt, ".\\x", "zub://bkt/m/.\\x", true},
        {"a\\\\b", std::nullopt, "a\\\\b", "zub://bkt/m/a\\\\b", true},
        {"x\\/f", std::nullopt, "x\\/f", "zub://bkt/m/x\\/f", true},
        {"..\\y", std::nullopt, "..\\y", "zub://bkt/m/..\\y", true},
        {"\\lead", std::nullopt, "\\lead", "zub://bkt/m/\\lead", true},
        {"\\lead", "top", "top/\\lead", "zub://bkt/m/top/\\lead", true},
        {"ok.txt", "s\\", "s\\/ok.txt", "zub://bkt/m/s\\/ok.txt", true},
        {"a:b", std::nullopt, "a:b", "zub://bkt/m/a:b", true},
        {"C:", std::nullopt, "C:", "zub://bkt/m/C:", true},
        {"d/:x", std::nullopt, "d/:x", "zub://bkt/m/d/:x", true},
        {"x:y:z", std::nullopt, "x:y:z", "zub://bkt/m/x:y:z", true},
        {"ok.txt", "a:b", "a:b/ok.txt", "zub://bkt/m/a:b/ok.txt", true},
    };
    for (const auto& c : cases) {
        const auto file = t.write("src/" + c.file, "x");
        auto name = transfer::upload_relative_name(file, root, c.segment);
        ASSERT_TRUE(name) << c.file;
        EXPECT_EQ(*name, c.name) << c.file;
        auto item = zub::plan_local_file_item(root, file, *high_level::make_endpoint("zub://bkt/m/"), c.segment);
        ASSERT_TRUE(item) << c.file;
        EXPECT_EQ(item->relative_key, c.name) << c.file;
        EXPECT_EQ(item->destination.text(), c.destination) << c.file;
        support::DestinationClaims claims;
        auto why = zub::claim_destination(claims, *item);
        EXPECT_EQ(why.has_value(), c.refused) << c.file;
        if (why) {
            EXPECT_NE(why->message().find("is not uploaded: its remote name '" + c.name + "'"), std::string::npos)
                << why->message();
        }
        // A local destination takes the local path: nothing is refused there.
        auto local = zub::plan_local_file_item(root, file, *high_level::make_endpoint((t.path() / "out").string()), c.segment);
        ASSERT_TRUE(local) << c.file;
        EXPECT_FALSE(zub::claim_destination(claims, *local)) << c.file;
        std::filesystem::remove(file);
    }
    support::DestinationClaims claims;
    auto first = zub::plan_local_file_item(root, t.write("src/u\xFEv", "1"), *high_level::make_endpoint("zub://bkt/m"), std::nullopt);
    auto second = zub::plan_local_file_item(root, t.write("src/u\xFFv", "2"), *high_level::make_endpoint("zub://bkt/m"), std::nullopt);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->destination.text(), "zub://bkt/m/u\xEF\xBF\xBDv");
    EXPECT_EQ(second->destination.text(), first->destination.text());
    EXPECT_FALSE(zub::claim_destination(claims, *first));
    auto clash = zub::claim_destination(claims, *second);
    ASSERT_TRUE(clash);
    EXPECT_NE(clash->message().find("is already written by"), std::string::npos) << clash->message();
}

TEST(RelativeKeyTest, ListedKeys) {
    struct Case {
        std::string key, prefix;
        Opt segment;
        std::string want;
    };
    const Case cases[] = {
        {"a/b.txt", "/a/", std::nullopt, "b.txt"}, {"a/b.txt", "x/", std::nullopt, "a/b.txt"},
        {"/a", "", std::nullopt, "a"},             {"p/x", "p/", "top", "top/x"},
        {"p//x", "p/", std::nullopt, "x"},         {"p/", "p/", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(transfer::listed_relative_key(c.key, c.prefix, c.segment), c.want) << c.key;
    }
}

TEST(RelativeKeyTest, PlannedItemOfAWalkedFile) {
    test::TempDir t;
    const auto root = t.path() / "data";
    const auto file = t.write("data/a/b.txt", "12345");
    struct Case {
        std::string destination;
        Opt segment;
        std::string key, dest;  // dest empty: the error in `key`
    };
    const std::string local = (t.path() / "out").string();
    const Case cases[] = {
        {"zub://bkt", std::nullopt, "a/b.txt", "zub://bkt/a/b.txt"},
        {"zub://bkt/", std::nullopt, "a/b.txt", "zub://bkt/a/b.txt"},
        {"zub://bkt/backup", std::nullopt, "a/b.txt", "zub://bkt/backup/a/b.txt"},
        {"zub://bkt/backup/", std::nullopt, "a/b.txt", "zub://bkt/backup/a/b.txt"},
        {"zub://bkt/backup", "data", "data/a/b.txt", "zub://bkt/backup/data/a/b.txt"},
        // A local destination takes the path below the root, without the segment.
        {local, "data", "data/a/b.txt", local + "/a/b.txt"},
        {"ZUB://bkt/x", std::nullopt, "a/b.txt", "ZUB://bkt/x/a/b.txt"},
        {"zub://", std::nullopt, "invalid ZUB URI 'zub://': expected zub://bucket or zub://bucket/key", ""},
    };
    for (const auto& c : cases) {
        auto destination = high_level::make_endpoint(c.destination);
        auto item = destination ? zub::plan_local_file_item(root, file, *destination, c.segment)
                                : Result<zub::TransferItem>(fail(destination.error()));
        if (c.dest.empty()) {
            ASSERT_FALSE(item) << c.destination;
            EXPECT_EQ(item.error().message(), c.key);
            continue;
        }
        ASSERT_TRUE(item) << c.destination << ": " << item.error().message();
        EXPECT_EQ(item->relative_key, c.key) << c.destination;
        EXPECT_EQ(item->destination.text(), c.dest) << c.destination;
        EXPECT_EQ(item->source.text(), file.string());
        EXPECT_EQ(item->size, 5u);
        EXPECT_FALSE(item->etag || item->last_modified || item->crc64);
    }
    // A name holding a backslash is one name, in its key and its local path.
    auto named = zub::plan_local_file_item(root, t.write("data/a\\c", "c"), *high_level::make_endpoint(local), std::nullopt);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->relative_key, "a\\c");
    EXPECT_EQ(named->destination.text(), local + "/a\\c");
    // A file whose metadata cannot be read is planned with size 0.
    auto gone = zub::plan_local_file_item(root, root / "a/missing.txt", *high_level::make_endpoint("zub://bkt"), std::nullopt);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->size, 0u);
    EXPECT_EQ(gone->relative_key, "a/missing.txt");
}

}  // namespace
}  // namespace mirel::zub
