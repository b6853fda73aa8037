// One drive file down to a local path against the loopback fake: the old file
// survives every failed or corrupt download, and no temporary is left.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <mutex>
#include <vector>
#include <optional>

#include <fmt/format.h>

#include "core/net/throttle.hpp"
#include "core/support/crypto.hpp"
#include "core/support/local_files.hpp"
#include "core/support/siphash.hpp"
#include "fakes/filaro/filaro_fake.hpp"
#include "filaro/domain/operations.hpp"
#include "filaro/domain/upload_checkpoint.hpp"
#include "filaro/handler/transfer/item_download.hpp"
#include "filaro/handler/transfer/item_upload.hpp"
#include "support/filaro_fake_client.hpp"
#include "support/test_support.hpp"

namespace mirel::filaro {
namespace {

namespace fs = std::filesystem;
using test::FilaroFake;
using test::FilaroFault;
using test::FilaroFaultKind;

class ItemDownload : public ::testing::Test {
protected:
    // The file must be on the fake before a test calls ref(), which asks for its tag, size and
    // checksum.
    void SetUp() override {
        fake.add_instance("i1");
        fake.add_space("i1", "s1");
        fake.put_file("i1", "s1", "dir/a.bin", body);
        client = test::fake_filaro_client(fake, 1);
        ASSERT_TRUE(client);
    }
    // The reference is a snapshot taken by a HEAD request. A test that changes the file afterwards
    // holds an outdated tag, and that is how the changed-file test gets its refusal.
    DriveFileRef ref() {
        auto h = head_file(*client, PathRefInput{"i1", "s1", "dir/a.bin"});
        EXPECT_TRUE(h) << (h ? "" : h.error().display());
        return {"i1", "s1", "dir/a.bin", h->etag, static_cast<std::uint64_t>(h->size), h->crc64};
    }
    // Makes the next GETs of the file go wrong in `kind`'s way, or the
    // caller expect another CRC than the file has.
    void spoil(DriveFileRef& r, FilaroFaultKind kind, bool wrong_expectation, const std::string& reply) {
        // Flipping the lowest bit is enough for a mismatch. No fault is added on this road, so the
        // reply itself is correct, and `kind` and `reply` are ignored.
        if (wrong_expectation) {
            r.crc64 ^= 1;
            return;
        }
        FilaroFault f;
        f.kind = kind;
        // Ten uses outlast the refetches these tests expect (two GETs at most), so a retry cannot
        // slip through to a good reply.
        f.times = 10;
        f.method = "GET";
        // The reply carries status 200, so the client sees a success and has to find the fault in
        // the body itself.
        if (kind == FilaroFaultKind::Body) {
            f.status = 200;
            f.body = reply;
        }
        fake.add_fault(f);
    }
    // Counts the direct entries of the destination folder. Temporaries and range parts lie beside
    // the destination, so a leftover raises the count above one.
    std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator())); }

    // 300,000 bytes and "tail" make 300,004.
    const std::string body = std::string(300'000, 'x') + "tail";
    // Members are destroyed in reverse order, so the client goes before the fake it talks to; keep
    // this order.
    FilaroFake fake;
    std::optional<FilaroClient> client;
    test::TempDir dir;
};

TEST_F(ItemDownload, WritesTheWholeFileAndLeavesNoTemporary) {
    // An old file is put in place first, so the test covers replacing a file and not just creating
    // one.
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
        FilaroFaultKind kind;
        bool wrong_expectation;  // the caller expects another CRC than the file has
        std::string body = {};   // a Body fault's reply (status 200)
        std::string message = {};  // the error's start, when checked
    };
    // In the "listed crc differs" row the fault kind is a filler: spoil() returns before it looks
    // at it. The doubled body is 600,008 bytes against the 300,004 listed.
    const Case cases[] = {{"wrong crc in reply", FilaroFaultKind::WrongCrc, false},
                          {"short body", FilaroFaultKind::ShortBody, false},
                          {"reset", FilaroFaultKind::Reset, false},
                          {"listed crc differs", FilaroFaultKind::Status, true},
                          // Cut off as it runs past the listed length, with the count that had come.
                          {"reply longer than listed", FilaroFaultKind::Body, false, body + body,
                           fmt::format("download length mismatch for '{}': expected={}, actual=",
                                       (dir / "a.bin").string(), body.size())}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dest = dir.write("a.bin", "old");
        auto r = ref();
        spoil(r, c.kind, c.wrong_expectation, c.body);
        auto n = download_file_item(*client, r, dest, nullptr);
        // Unused repeats of a fault would carry over into the next case and mix with its own
        // fault.
        fake.clear_faults();
        ASSERT_FALSE(n);
        if (!c.message.empty()) {
            // The message is checked in two parts: a fixed start with the path and the expected
            // length, then a count that depends on how the data came in.
            const std::string m = n.error().message();
            ASSERT_TRUE(m.starts_with(c.message)) << m;
            const std::string count = m.substr(c.message.size());
            ASSERT_TRUE(!count.empty() && count.find_first_not_of("0123456789") == std::string::npos) << m;
            // The exact count varies with the size of the chunks read, so it is bounded: more than
            // the 300,004 listed and at most the 600,008 sent.
            EXPECT_GT(std::stoull(count), body.size()) << m;
            EXPECT_LE(std::stoull(count), c.body.size()) << m;
        }
        EXPECT_EQ(test::read_file(dest), "old");
        EXPECT_EQ(entries(), 1u);
    }
}

// A body that arrived whole but failed its checks is fetched again only
// when the caller asks for it; a body cut short is fetched again either way.
TEST_F(ItemDownload, BadBodyIsFetchedAgainOnlyWhenAsked) {
    // The defaults describe a body that arrived whole but wrong: two GETs when refetching is asked
    // for, one when it is not. The short body overrides the second number with 2, because a broken
    // transfer is retried in both modes.
    struct Case {
        const char* name;
        FilaroFaultKind kind;
        bool wrong_expectation = false;
        std::string body = {};
        std::size_t gets_when_refetched = 2;
        std::size_t gets_when_failing = 1;
    };
    const Case cases[] = {
        {"wrong crc in reply", FilaroFaultKind::WrongCrc},
        {"listed crc differs", FilaroFaultKind::Status, true},
        {"reply longer than listed", FilaroFaultKind::Body, false, body + body},
        {"body cut short", FilaroFaultKind::ShortBody, false, {}, 2, 2},
    };
    for (const auto& c : cases) {
        for (BadBody mode : {BadBody::Refetch, BadBody::Fail}) {
            SCOPED_TRACE(std::string(c.name) + (mode == BadBody::Fail ? " / fail" : " / refetch"));
            auto dest = dir.write("a.bin", "old");
            auto r = ref();
            spoil(r, c.kind, c.wrong_expectation, c.body);
            // The journal is emptied for each mode, so the count below covers this one download
            // and not the passes before it.
            fake.clear_journal();
            auto n = download_file_item(*client, r, dest, nullptr, nullptr, mode);
            fake.clear_faults();
            ASSERT_FALSE(n);
            EXPECT_EQ(fake.count("GET"), mode == BadBody::Fail ? c.gets_when_failing : c.gets_when_refetched);
            EXPECT_EQ(test::read_file(dest), "old");
            EXPECT_EQ(entries(), 1u);
        }
    }
}

TEST_F(ItemDownload, ChangedFileIsRefusedByItsTag) {
    auto dest = dir.write("a.bin", "old");
    // The order matters: the reference is taken first and the file replaced after it, so the
    // request carries the old tag.
    auto r = ref();
    fake.put_file("i1", "s1", "dir/a.bin", "new content");
    EXPECT_FALSE(download_file_item(*client, r, dest, nullptr));
    EXPECT_EQ(test::read_file(dest), "old");
}

// A batch's download through its group: the small file handed over as its
// bytes and the large one as a written temporary both end as the whole
// file, synced once by the group, with `done` told; a failed or corrupt one
// fails as the single download does, word for word, keeps the old file,
// leaves no temporary and never reaches the group.
TEST_F(ItemDownload, GroupDownloadPublishesOrFailsAsTheSingleOne) {
    const std::string small = "small body";
    fake.put_file("i1", "s1", "dir/s.bin", small);
    for (const char* name : {"a.bin", "s.bin"}) {
        SCOPED_TRACE(name);
        // The shared ref() is tied to dir/a.bin, so the reference for the file of this pass is
        // built here.
        auto h = head_file(*client, PathRefInput{"i1", "s1", std::string("dir/") + name});
        ASSERT_TRUE(h);
        const DriveFileRef good{"i1", "s1", std::string("dir/") + name, h->etag, static_cast<std::uint64_t>(h->size),
                                h->crc64};
        // Guards both the sync counter and the list of results, as the group may call the hook and
        // the callback from a thread other than this one.
        std::mutex m;
        std::size_t file_syncs = 0;
        auto settings = download_group_settings();
        // The hook stands in for the group's own sync step, so it has to sync the descriptor
        // itself as well as count the call.
        settings.sync_file = [&](int fd, const fs::path&) -> Result<void> {
            std::lock_guard l(m);
            ++file_syncs;
            EXPECT_EQ(::fdatasync(fd), 0);
            return {};
        };
        // Declared outside the group's scope because the callback writes to it until the group has
        // ended.
        std::vector<Result<void>> told;
        {
            support::GroupCommit group(settings);
            auto dest = dir.write(name, "old");
            auto sent = download_file_into_group(*client, good, dest, nullptr, group, [&](Result<void> r) {
                std::lock_guard l(m);
                told.push_back(std::move(r));
            });
            ASSERT_TRUE(sent) << sent.error().display();
            // Nothing spoilt reaches the group: each fails before it.
            for (auto kind : {FilaroFaultKind::WrongCrc, FilaroFaultKind::ShortBody}) {
                DriveFileRef r = good;
                FilaroFault f;
                f.kind = kind;
                f.times = 10;
                f.method = "GET";
                fake.add_fault(f);
                // The spoilt downloads get a target of their own, so they cannot disturb the good
                // file that the group may still be holding.
                const auto other = dir.write(std::string("other-") + name, "old");
                auto single = download_file_item(*client, r, other, nullptr);
                // Both calls use the same reference and the same destination, so even an error
                // that names the path can be compared word for word. The callback fails the test
                // if it runs at all, because a failed GET is reported by the return value alone.
                auto grouped = download_file_into_group(*client, r, other, nullptr, group,
                                                        [&](Result<void>) { ADD_FAILURE() << "a failed GET was told"; });
                fake.clear_faults();
                ASSERT_FALSE(single);
                ASSERT_FALSE(grouped);
                EXPECT_EQ(grouped.error().display(), single.error().display());
                EXPECT_EQ(test::read_file(other), "old");
            }
        }  // the group publishes what it holds before it ends
        // Read after the group's scope has closed, when the good download has been published. One
        // entry means that the spoilt ones were not reported through the callback.
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(told[0]) << told[0].error().display();
        // One sync for this pass: the good file's. The failed grouped downloads add none, as they
        // stop before the group.
        EXPECT_EQ(file_syncs, 1u);
        EXPECT_EQ(test::read_file(dir / name), std::string(name) == "a.bin" ? body : small);
        EXPECT_EQ(entries(), 2u);  // the file and the spoilt ones' untouched target
        // Both files are removed so that the next name starts from an empty folder and the count
        // of 2 holds again.
        fs::remove(dir / name);
        fs::remove(dir / (std::string("other-") + name));
    }
}

// The stem hashes the file's tag, its size and the destination as given:
// SipHash-1-3 (keys zero) of the tag's bytes, 0xFF, the size as 8 bytes
// little-endian, the destination's text, 0xFF. The file's drive URI takes
// no part, so the same file listed under another name keeps its parts.
TEST(RangeStaging, NamesFollowTheTaskAndStayBesideTheDestination) {
    const fs::path dest = "/d/report.bin";
    const auto base = range_staging_base(dest, "\"e1\"", 100);
    const std::string name = base.filename().string();
    EXPECT_EQ(base.parent_path(), "/d");
    support::SipHasher13 by_hand;
    // The length 8 is given because a plain literal would end at its first zero byte. 0x64 is 100,
    // the size, with its lowest byte first. The tag is hashed with its quotes.
    const std::string bytes = std::string("\"e1\"") + '\xff' + std::string("\x64\0\0\0\0\0\0\0", 8) + "/d/report.bin" + '\xff';
    by_hand.write(bytes.data(), bytes.size());
    EXPECT_EQ(name, "report.bin.filaro-range-" + support::hex16(by_hand.finish()));
    EXPECT_EQ(range_part_path(base, 3), fs::path("/d") / (name + ".part-3"));
    // A later run finds the parts of an earlier one by working out this name again, so the same
    // input must give the same name.
    EXPECT_EQ(base, range_staging_base(dest, "\"e1\"", 100));  // stable
    struct Case {
        const char* name;
        fs::path dest;
        const char* etag;
        std::uint64_t size;
    };
    // Each row changes one input of the base call. The last one names the same file by another
    // spelling and still gets another name, because the path is hashed as text and not normalised.
    const Case changed[] = {{"tag", dest, "\"e2\"", 100},
                            {"size", dest, "\"e1\"", 101},
                            {"destination", "/e/report.bin", "\"e1\"", 100},
                            {"destination spelt otherwise", "/d/./report.bin", "\"e1\"", 100}};
    for (const auto& c : changed) {
        SCOPED_TRACE(c.name);
        // Only the file names are compared. For "/e/report.bin" the folders differ anyway and the
        // visible name is the same, so the difference has to come from the hash.
        EXPECT_NE(range_staging_base(c.dest, c.etag, c.size).filename(), base.filename());
    }
    // The byte 0xFF cannot occur in UTF-8 text; for such a name the staging files use "download"
    // in place of the destination's own name.
    EXPECT_TRUE(range_staging_base("/d/\xff.bin", "", 1).filename().string().starts_with("download.filaro-range-"));
    // Beside a name of the longest length, the last part's name and a
    // temporary of it still fit in a folder entry.
    const auto longest = range_staging_base("/d/" + std::string(251, 'n') + ".bin", "\"e1\"", 1);
    // The worst case is 251 letters and ".bin", 255 bytes, with the largest 32-bit part number,
    // which has ten digits. The staging name has to shorten the original to leave room for its
    // suffixes.
    EXPECT_LE(range_part_path(longest, 4294967295u).filename().string().size() +
                  support::temporary_suffix_bytes("filaro"),
              support::kMaxFileNameBytes);
}

class RangedDownloadItem : public ItemDownload {
protected:
    void SetUp() override {
        // The base set-up comes first: it creates the instance, the space and the client used
        // below.
        ItemDownload::SetUp();
        // Two whole ranges and five bytes.
        big.resize(2 * kDrivePartSize + 5);
        // The pattern makes misplaced ranges visible. The term i * 13 repeats after 256 bytes, so
        // by itself it would give both 16 MiB ranges the same content. The term i / 1000 shifts
        // the second by 16,777 or 16,778, which is 137 or 138 modulo 256, so each byte differs
        // from its counterpart in the first.
        for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 13 + i / 1000);
        fake.put_file("i1", "s1", "big.bin", big);
        auto h = head_file(*client, PathRefInput{"i1", "s1", "big.bin"});
        ASSERT_TRUE(h);
        src = {"i1", "s1", "big.bin", h->etag, big.size(), h->crc64};
        dest = dir.write("big.bin", "old");
    }
    // With the default of one range at a time the order is fixed, which the resume test needs:
    // part 1 is complete before the second range fails.
    Result<RangedDownload> run(std::size_t concurrency = 1) {
        return ranged_download_item(*client, src, dest, concurrency, nullptr);
    }
    // Counts just the GETs with a range header, so the HEAD request of the set-up and plain
    // downloads do not matter.
    std::size_t range_gets() const {
        std::size_t n = 0;
        for (const auto& e : fake.journal())
            if (e.method == "GET" && e.headers.count("range")) ++n;
        return n;
    }
    // `range` is matched as a piece of the range header: "bytes=16777216-" picks the second range,
    // since that is where it starts, and leaves the others alone.
    void fail_range(const char* range, FilaroFaultKind kind, int times) {
        FilaroFault f;
        f.kind = kind;
        f.method = "GET";
        f.range_contains = range;
        f.times = times;
        f.keep = 1000;
        fake.add_fault(f);
    }

    std::string big;
    DriveFileRef src;
    fs::path dest;
};

TEST_F(RangedDownloadItem, FetchesJoinsAndLeavesOnlyTheFile) {
    auto r = run(4);
    ASSERT_TRUE(r) << r.error().message();
    // 33,554,437 bytes split at 16,777,216 give two full parts and one of 5 bytes.
    EXPECT_EQ(r->parts, 3u);
    EXPECT_EQ(r->reused, 0u);
    // Compared inside EXPECT_TRUE so that a failure does not print two strings of 32 MiB.
    EXPECT_TRUE(test::read_file(dest) == big);
    EXPECT_EQ(range_gets(), 3u);
    EXPECT_EQ(entries(), 1u);
    bool last_range = false;
    // Range ends are inclusive: the last range starts at 2 * 16,777,216 = 33,554,432 and ends at
    // size - 1 = 33,554,436, which is 5 bytes.
    for (const auto& e : fake.journal())
        if (e.headers.count("range") && e.headers.at("range") == "bytes=33554432-33554436") last_range = true;
    EXPECT_TRUE(last_range);
}

TEST_F(RangedDownloadItem, ResetInsideARangeIsRetried) {
    fail_range("bytes=16777216-", FilaroFaultKind::ShortBody, 1);
    auto r = run();
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_TRUE(test::read_file(dest) == big);
    EXPECT_EQ(range_gets(), 4u);  // the cut range once more
    EXPECT_EQ(entries(), 1u);
}

TEST_F(RangedDownloadItem, FailedRunKeepsTheOldFileAndTheNextRunResumes) {
    // The fault lasts for ten requests, so retries within the first run cannot get past it.
    fail_range("bytes=16777216-", FilaroFaultKind::Status, 10);
    auto failed = run();
    ASSERT_FALSE(failed);
    EXPECT_EQ(test::read_file(dest), "old");
    // The base is worked out from the same destination, tag and size as the run uses, which leads
    // to the parts it left behind.
    const auto base = range_staging_base(dest, src.etag, big.size());
    // Parts are numbered from 1. The first is there at its full length; the second, whose request
    // failed, has left no file under its name that a resume could mistake for a finished part.
    EXPECT_EQ(fs::file_size(range_part_path(base, 1)), kDrivePartSize);
    EXPECT_FALSE(fs::exists(range_part_path(base, 2)));

    fake.clear_faults();
    // Emptied so that the count below covers the second run alone: three parts less the one reused
    // gives two GETs.
    fake.clear_journal();
    auto r = run();
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->reused, 1u);
    EXPECT_EQ(range_gets(), 2u);  // part 1 came from the first run
    EXPECT_TRUE(test::read_file(dest) == big);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(RangedDownloadItem, WrongChecksumKeepsTheOldFileAndDropsTheParts) {
    // The ranges themselves arrive intact, so it is the check of the whole file that fails. The
    // parts go this time, unlike after a failed request: reusing them would lead to the same
    // mismatch on the next run.
    src.crc64 ^= 1;
    auto r = run(4);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message().find("CRC64 mismatch"), std::string::npos);
    EXPECT_EQ(test::read_file(dest), "old");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(RangedDownloadItem, SizeBeyondTheDiskFailsBeforeAnyRequest) {
    // 2^62 bytes is 4 EiB, more than the disk can hold, so the run must stop at the space check
    // before it sends a request or creates a part.
    src.size = 1ull << 62;  // as a hostile reply could claim
    fake.clear_journal();
    auto r = run(4);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message().find("not enough space"), std::string::npos) << r.error().message();
    EXPECT_EQ(range_gets(), 0u);
    EXPECT_EQ(entries(), 1u);
}

// One bucket paces every road of a drive transfer. Time is the bucket's
// clock, moved only by the client's sleeps.
TEST_F(RangedDownloadItem, EveryRoadIsPacedByTheCommandsBucket) {
    enum class Road { Get, Ranges, Put, Parts };
    struct Case {
        const char* name;
        Road road;
        std::uint64_t size;
        std::uint64_t rate;
    };
    const std::string small(300'000, 's');
    // The least waiting follows from size and rate: 33,554,437 bytes at 8 MiB per second take
    // 4,000 ms, and 300,000 bytes at 100,000 per second take 3,000 ms.
    const Case cases[] = {{"single get", Road::Get, big.size(), 8 << 20},
                          {"ranges", Road::Ranges, big.size(), 8 << 20},
                          {"single put", Road::Put, small.size(), 100'000},
                          {"parts", Road::Parts, big.size(), 8 << 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The ranges and parts roads run with a concurrency of 2, so the clock and the sleeper may
        // be called at the same time.
        std::mutex mu;
        auto now = net::TokenBucket::Clock::now();
        std::chrono::milliseconds slept{0};
        auto bucket = net::TokenBucket::create(c.rate, [&] {
            std::lock_guard l(mu);
            return now;
        });
        // The sleeper refers to variables of this pass, so each pass must install its own before
        // it transfers anything. It moves the bucket's clock by the time slept, so the bucket
        // refills without any real waiting.
        client->set_sleeper([&](std::chrono::milliseconds d) {
            std::lock_guard l(mu);
            slept += d;
            now += d;
        });
        bool ok = false;
        switch (c.road) {
            case Road::Get: ok = download_file_item(*client, src, dest, bucket).has_value(); break;
            case Road::Ranges:
                ok = ranged_download_item(*client, src, dest, 2, bucket).has_value();
                break;
            case Road::Put:
                ok = upload_single_item(*client, {"i1", "s1", "small"}, dir.write("small", small), small.size(), bucket)
                         .has_value();
                break;
            case Road::Parts:
                // This road uploads `dest`, which holds the full content because the download
                // cases before it replaced "old". The row therefore has to stay after them in the
                // table.
                ok = multipart_upload_item(*client, {"i1", "s1", "up"}, dest, big.size(), 2, std::nullopt, bucket)
                         .has_value();
                break;
        }
        ASSERT_TRUE(ok);
        // A lower bound with 2% of slack: 3,920 ms for the large file and 2,940 ms for the small
        // one. A road that went round the bucket would have slept far less.
        EXPECT_GE(slept, std::chrono::milliseconds(c.size * 1000 / c.rate) * 98 / 100);
    }
}

TEST(OverwriteDecision, Table) {
    test::TempDir dir;
    auto existing = dir.write("f", "x");
    // The first entry is the access time, the second the modification time that is compared with
    // the remote one. 1,000 seconds are 1,000,000 ms.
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
    // A missing file is not skipped under either strategy tried. Under Newer the remote time must
    // be strictly later than the local 1,000,000 ms: 1,000,001 downloads, while an equal time
    // skips.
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
        auto r = skip_existing_local_file(c.exists ? existing : dir / "none", c.remote_ms, c.strategy);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, c.skip);
    }
}

TEST(AnnouncedFileSize, NegativeIsRefusedNeverEmpty) {
    // Zero is a valid size and must stay apart from a refusal. A negative one must not be cast: -1
    // as an unsigned 64-bit number would be 18,446,744,073,709,551,615.
    const std::pair<std::int64_t, std::optional<std::uint64_t>> rows[] = {
        {0, 0u}, {5, 5u}, {INT64_MAX, static_cast<std::uint64_t>(INT64_MAX)}, {-1, std::nullopt}, {INT64_MIN, std::nullopt}};
    for (const auto& [size, want] : rows) {
        auto r = announced_file_size(size, "filaro://i/s/a");
        ASSERT_EQ(r.has_value(), want.has_value()) << size;
        if (want) EXPECT_EQ(*r, *want);
        else EXPECT_EQ(r.error().message(), fmt::format("invalid negative content length for 'filaro://i/s/a': {}", size));
    }
}

}  // namespace
}  // namespace mirel::filaro
