// One drive file down to a local path against the loopback fake: the old file
// survives every failed or corrupt download, and no temporary is left.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "core/support/crypto.hpp"
#include "fakes/filaro/filaro_fake.hpp"
#include "filaro/domain/operations.hpp"
#include "filaro/handler/item_download.hpp"
#include "support/test_support.hpp"

namespace mirel::filaro {
namespace {

namespace fs = std::filesystem;
using test::FilaroFake;
using test::FilaroFault;
using test::FilaroFaultKind;

// Members are destroyed in reverse order, so the client goes away before the fake it talks to.
// Each test gets a new fixture, and with it an untouched remote file and an empty local directory.
class ItemDownload : public ::testing::Test {
protected:
    void SetUp() override {
        fake.add_instance("i1");
        fake.add_space("i1", "s1");
        fake.put_file("i1", "s1", "dir/a.bin", body);
        FilaroClientConfig cfg;
        cfg.auth = AccessKeyAuth{{fake.options().access_key_id, fake.options().secret_access_key, std::nullopt}};
        cfg.endpoint = fake.endpoint();
        cfg.region = fake.options().region;
        // One retry means two attempts at most, which the fault count further down has to exceed.
        cfg.transport.max_retry_count = 1;
        auto c = FilaroClient::create(std::move(cfg), RequestTracker::create());
        ASSERT_TRUE(c) << c.error().display();
        // Retries run at once instead of waiting out their delay.
        c->set_sleeper([](std::chrono::milliseconds) {});
        client.emplace(std::move(*c));
    }
    // Takes the tag, size and CRC from a HEAD at the time of the call. The reference does not
    // follow later changes to the file, and one test below depends on that.
    DriveFileRef ref() {
        auto h = head_file(*client, PathRefInput{"i1", "s1", "dir/a.bin"});
        EXPECT_TRUE(h) << (h ? "" : h.error().display());
        return {"i1", "s1", "dir/a.bin", h->etag, static_cast<std::uint64_t>(h->size), h->crc64};
    }
    // Counts what lies directly in the local directory. With one destination file, anything above
    // 1 is a leftover temporary.
    std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator())); }

    // 300,004 bytes, with an ending unlike the rest so that a lost tail shows up in the
    // comparison.
    const std::string body = std::string(300'000, 'x') + "tail";
    FilaroFake fake;
    std::optional<FilaroClient> client;
    test::TempDir dir;
};

TEST_F(ItemDownload, WritesTheWholeFileAndLeavesNoTemporary) {
    // An older file is already there, so this covers replacing and not just creating.
    auto dest = dir.write("a.bin", "old");
    auto n = download_file_item(*client, ref(), dest, nullptr);
    ASSERT_TRUE(n) << n.error().message();
    EXPECT_EQ(*n, body.size());
    EXPECT_EQ(test::read_file(dest), body);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(ItemDownload, FailedOrCorruptDownloadKeepsTheOldFile) {
    struct Case {
        const char* name;
        // Not used when wrong_expectation is set; Status in the last row merely fills the field.
        FilaroFaultKind kind;
        bool wrong_expectation;  // the caller expects another CRC than the file has
    };
    // The first three rows spoil the reply to the GET. The last one leaves the transfer intact and
    // changes the CRC the caller expects.
    const Case cases[] = {{"wrong crc in reply", FilaroFaultKind::WrongCrc, false},
                          {"short body", FilaroFaultKind::ShortBody, false},
                          {"reset", FilaroFaultKind::Reset, false},
                          {"listed crc differs", FilaroFaultKind::Status, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dest = dir.write("a.bin", "old");
        auto r = ref();
        if (c.wrong_expectation) {
            // Flipping one bit is certain to give a different CRC.
            r.crc64 ^= 1;
        } else {
            FilaroFault f;
            f.kind = c.kind;
            // More than the two attempts the client may make, so a retry cannot get a good reply
            // and hide the failure.
            f.times = 10;
            f.method = "GET";
            fake.add_fault(f);
        }
        auto n = download_file_item(*client, r, dest, nullptr);
        // Repeats that were not used up would otherwise spoil the next row.
        fake.clear_faults();
        EXPECT_FALSE(n);
        EXPECT_EQ(test::read_file(dest), "old");
        EXPECT_EQ(entries(), 1u);
    }
}

// The order matters: the reference is taken first and the file replaced after it, so the reference
// holds the old tag. Taken afterwards it would match, and the download would be expected to
// succeed.
TEST_F(ItemDownload, ChangedFileIsRefusedByItsTag) {
    auto dest = dir.write("a.bin", "old");
    auto r = ref();
    fake.put_file("i1", "s1", "dir/a.bin", "new content");
    EXPECT_FALSE(download_file_item(*client, r, dest, nullptr));
    EXPECT_EQ(test::read_file(dest), "old");
}

TEST(OverwriteDecision, Table) {
    test::TempDir dir;
    auto existing = dir.write("f", "x");
    // The second entry is the modification time; utimensat takes the access time first.
    struct timespec times[2] = {{1000, 0}, {1000, 0}};  // local mtime: 1,000,000 ms
    ASSERT_EQ(::utimensat(AT_FDCWD, existing.c_str(), times, 0), 0);
    using S = cli::OverwriteStrategy;
    struct Case {
        const char* name;
        bool exists;
        S strategy;
        std::int64_t remote_ms;
        bool skip;
    };
    // A missing local file is not skipped under either strategy tried. Newer downloads only when
    // the remote time is strictly later: 1,000,001 against 1,000,000 is fetched, while an equal
    // time is skipped.
    const Case cases[] = {
        {"missing, no-clobber", false, S::NoClobber, 0, false},
        {"missing, newer", false, S::Newer, 0, false},
        {"force", true, S::Force, 0, false},
        {"no-clobber", true, S::NoClobber, 5'000'000, true},
        {"newer, remote later", true, S::Newer, 1'000'001, false},
        {"newer, same time", true, S::Newer, 1'000'000, true},
        {"newer, remote older", true, S::Newer, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name "none" is never created in the directory, so it stands for the missing file.
        auto r = skip_existing_local_file(c.exists ? existing : dir / "none", c.remote_ms, c.strategy);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, c.skip);
    }
}

}  // namespace
}  // namespace mirel::filaro
