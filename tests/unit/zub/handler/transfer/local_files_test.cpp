// Local temporary files of the single-object transfers: siblings that never
// follow links, range file names, group commits and destination names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/support/crypto.hpp"
#include "support/test_support.hpp"
#include "zub/client/raw_response.hpp"
#include "zub/handler/transfer/checkpoint.hpp"
#include "zub/handler/transfer/local_files.hpp"
#include "zub/handler/transfer/object_requests.hpp"
#include "zub/handler/transfer/siphash.hpp"
#include "zub/handler/transfer/transfer.hpp"

namespace mirel::zub::transfer {
namespace {

namespace fs = std::filesystem;

TEST(LocalFilesTest, TemporarySiblingsNeverFollowLinksAndVanishUnlessCommitted) {
    test::TempDir dir;
    fs::path dest = dir / "data.bin";
    {
        auto t = TempSibling::create(dest, "zub-partial");
        ASSERT_TRUE(t);
        EXPECT_EQ(t->path().parent_path(), dir.path());
        EXPECT_TRUE(t->path().filename().string().starts_with("data.bin.zub-partial-"));
        ASSERT_TRUE(fs::exists(t->path()));
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));  // dropped: removed
    dir.write("data.bin", "old");
    auto t = TempSibling::create(dest, "zub-partial");
    ASSERT_TRUE(t);
    ASSERT_EQ(::write(t->fd(), "new", 3), 3);
    ASSERT_TRUE(t->commit(dest));
    std::ifstream in(dest);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    auto crc = file_crc64(dest);
    ASSERT_TRUE(crc);
    EXPECT_EQ(*crc, crypto::crc64("new"));
}

TEST(LocalFilesTest, RangeFileNames) {
    auto a = range_download_state_path("dir/data.bin", "\"e\"", 10);
    EXPECT_TRUE(a.filename().string().starts_with("data.bin.zub-range-"));
    EXPECT_EQ(a.filename().string().size(), std::string("data.bin.zub-range-").size() + 16);
    EXPECT_NE(range_download_state_path("./data.bin", "\"e\"", 10).filename(),
              range_download_state_path("data.bin", "\"e\"", 10).filename());
    EXPECT_EQ(range_download_state_path("", "e", 1).filename().string().substr(0, 18), "download.zub-range");
}

// The stem of a ranged download's part files: a later run finds them by
// name. SipHash-1-3 (keys zero) of the ETag's bytes, 0xFF, the size as 8
// bytes little-endian, the destination's text, 0xFF; part n adds
// ".range-n", and beside a name of the longest length the last part and a
// temporary of it still fit.
TEST(LocalFilesTest, RangeStateNames) {
    SipHasher13 by_hand;
    const std::string bytes = std::string("x") + '\xff' + std::string("\x0a\0\0\0\0\0\0\0", 8) + "out/a.bin" + '\xff';
    by_hand.write(bytes.data(), bytes.size());
    EXPECT_EQ(range_download_state_path("out/a.bin", "x", 10), fs::path("out") / ("a.bin.zub-range-" + hex16(by_hand.finish())));
    const fs::path stem = range_download_state_path("out/a.bin", "x", 10);
    EXPECT_EQ(zub_range_part_path(stem, 10), fs::path("out") / (stem.filename().string() + ".range-10"));
    const fs::path longest = range_download_state_path(std::string(251, 'n') + ".bin", "x", 1);
    EXPECT_LE(zub_range_part_path(longest, 4294967295u).filename().string().size() +
                  support::temporary_suffix_bytes("zub-partial"),
              support::kMaxFileNameBytes);
    // Same ETag, size and destination text: the same name; any change: another.
    const fs::path a = range_download_state_path("out/a.bin", "x", 10);
    EXPECT_EQ(a, range_download_state_path("out/a.bin", "x", 10));
    for (const auto& other : {range_download_state_path("out/a.bin", "y", 10),
                              range_download_state_path("out/a.bin", "x", 11),
                              range_download_state_path("out/b.bin", "x", 10),
                              range_download_state_path("./out/a.bin", "x", 10)})
        EXPECT_NE(a.filename(), other.filename()) << other;
    EXPECT_EQ(a.parent_path(), fs::path("out"));
    // No final component, or one that is not UTF-8: the base name "download".
    for (const fs::path& d : {fs::path(""), fs::path("dir/"), fs::path("dir/\xff\xfe")})
        EXPECT_TRUE(range_download_state_path(d, "x", 10).filename().string().starts_with("download.zub-range-")) << d;
}

// Files committed together from many threads all end up renamed, whole;
// one that cannot be renamed fails alone.
TEST(LocalFilesTest, GroupCommitRenamesEveryFileOfEveryGroup) {
    test::TempDir dir;
    GroupCommit group;
    constexpr int kFiles = 40;
    std::vector<Result<void>> results(kFiles);
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < kFiles; ++i)
            threads.emplace_back([&, i] {
                // File 7's destination is a directory: its rename fails.
                fs::path dest = dir / fmt::format("f{}", i);
                if (i == 7) fs::create_directories(dest / "busy");
                auto t = group.create_temporary(dest);
                if (!t) {
                    results[i] = fail(t.error());
                    return;
                }
                std::string body = fmt::format("content {}", i);
                if (::write(t->fd(), body.data(), body.size()) != static_cast<ssize_t>(body.size())) return;
                results[i] = group.commit(*t, dest);
            });
    }
    for (int i = 0; i < kFiles; ++i) {
        if (i == 7) {
            EXPECT_FALSE(results[i]);
            continue;
        }
        ASSERT_TRUE(results[i]) << i << results[i].error().display();
        std::ifstream in(dir / fmt::format("f{}", i));
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text, fmt::format("content {}", i));
    }
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find("zub-partial"), std::string::npos) << e.path();
}

TEST(ResolveDestinationTest, DirectoriesTakeTheSourceName) {
    test::TempDir dir;
    EXPECT_EQ(resolve_cp_destination(*high_level::make_endpoint("zub://b/a/x.txt"), *high_level::make_endpoint(dir.path().string()))->text(), (dir / "x.txt").string());
    EXPECT_EQ(resolve_cp_destination(*high_level::make_endpoint("./local/f.txt"), *high_level::make_endpoint("zub://b/p/"))->text(), "zub://b/p/f.txt");
    EXPECT_EQ(resolve_cp_destination(*high_level::make_endpoint("zub://b/k"), *high_level::make_endpoint("zub://c/k2"))->text(), "zub://c/k2");
    auto same = resolve_cp_destination(*high_level::make_endpoint("zub://b/k"), *high_level::make_endpoint("zub://b/k"));
    ASSERT_FALSE(same);
    EXPECT_EQ(same.error().message(), "source and destination resolve to the same ZUB object");
    auto escape = resolve_cp_destination(*high_level::make_endpoint("zub://b/.."), *high_level::make_endpoint(dir.path().string() + "/"));
    EXPECT_FALSE(escape);
}

}  // namespace
}  // namespace mirel::zub::transfer
