// The drive tree walks against the fake drive: a listing whose continuation
// markers come round again, at once or after a round of pages, never lists
// the same pages for ever. The batch walk fails (its commands act on what it
// listed); find's walk ends that folder's listing. A batch's downloads go
// through its group, and only its parts and ranges are bandwidth-limited.
// The batch checkpoint's text kept between writes.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/support/record.hpp"
#include "fakes/filaro/filaro_fake.hpp"
#include "filaro/domain/upload_checkpoint.hpp"
#include "filaro/handler/batch/batch_driver.hpp"
#include "filaro/handler/listing/find.hpp"
#include "support/filaro_fake_client.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_env.hpp"

namespace mirel::filaro {
namespace {

namespace fs = std::filesystem;

using test::FilaroFake;
using test::FilaroFault;
using test::FilaroFaultKind;

FilaroFault page_reply(std::string path_contains, std::string next) {
    FilaroFault f;
    f.kind = FilaroFaultKind::Body;
    f.status = 200;
    f.method = "GET";
    f.path_contains = std::move(path_contains);
    f.body = R"({"NextMarker":")" + next + R"(","IsTruncated":true,"Files":[{"FilePath":"docs/x"}]})";
    f.times = 20;  // a walk that does not stop runs out of them and ends
    return f;
}

TEST(BatchWalk, RepeatedContinuationMarkerNeverListsForEver) {
    struct Row {
        std::vector<std::pair<std::string, std::string>> pages;  // request holding -> next marker
        std::size_t marked_requests;
    };
    const std::vector<Row> rows = {
        {{{"marker=A", "A"}, {"/files", "A"}}, 1},                     // the same marker at once
        {{{"marker=A", "B"}, {"marker=B", "A"}, {"/files", "A"}}, 2},  // a round of markers
    };
    for (const auto& r : rows) {
        for (bool batch_walk : {true, false}) {
            FilaroFake fake;
            fake.add_instance("i1");
            fake.add_space("i1", "s1");
            auto c = test::fake_filaro_client(fake);
            ASSERT_TRUE(c);
            for (const auto& [holding, next] : r.pages) fake.add_fault(page_reply(holding, next));
            std::size_t files = 0;
            auto count = [&](FileInfo&&) { ++files; };
            if (batch_walk) {
                auto walked = walk_drive_tree(*c, "i1", "s1", "docs/", 1, count, [](std::string&&) {});
                ASSERT_FALSE(walked);
                EXPECT_NE(walked.error().display().find("listing of 'docs/' did not advance"), std::string::npos)
                    << walked.error().display();
            } else {
                EXPECT_TRUE(list_folder_level(*c, {"i1", "s1", "docs/"}, "docs/", count));
            }
            std::size_t marked = 0;
            for (const auto& e : fake.journal()) marked += e.query.find("marker=") != std::string::npos;
            EXPECT_EQ(marked, r.marked_requests) << batch_walk;
            // Nothing of a failed walk reaches the command.
            EXPECT_EQ(files, batch_walk ? 0 : r.marked_requests + 1) << batch_walk;
        }
    }
}

// A listed entry with nothing but slashes below the folder being listed
// names no child folder of it (the space root at the top): the walk never
// hands it on as a folder, however the reply spells it.
TEST(BatchWalk, SlashOnlyEntriesAreNoFolders) {
    struct Row {
        std::string root;
        std::string body;
    };
    const std::vector<Row> rows = {
        {"", R"({"IsTruncated":false,"Files":[{"FilePath":"/"},{"FilePath":"a/"},{"FilePath":"f"}]})"},
        {"", R"({"IsTruncated":false,"Files":[{"FilePath":"//","FileType":"folder"},{"FilePath":"f"}],"Folders":[{"Folder":"a"}]})"},
        {"", R"({"IsTruncated":false,"Files":[{"FilePath":"f"}],"Folders":[{"Folder":"/"},{"Folder":"a/"}]})"},
        {"d/", R"({"IsTruncated":false,"Files":[{"FilePath":"d//"},{"FilePath":"d/f"}],"Folders":[{"Folder":"d/a"}]})"},
    };
    for (const auto& r : rows) {
        FilaroFake fake;
        fake.add_instance("i1");
        fake.add_space("i1", "s1");
        auto c = test::fake_filaro_client(fake);
        ASSERT_TRUE(c);
        FilaroFault page;
        page.kind = FilaroFaultKind::Body;
        page.status = 200;
        page.method = "GET";
        page.path_contains = "/files";
        page.body = r.body;
        page.times = 1;
        fake.add_fault(page);
        std::vector<std::string> files, folders;
        auto walked = walk_drive_tree(
            *c, "i1", "s1", r.root, 1, [&](FileInfo&& f) { files.push_back(f.file_path); },
            [&](std::string&& f) { folders.push_back(f); });
        ASSERT_TRUE(walked) << r.body;
        EXPECT_EQ(files, std::vector<std::string>{r.root + "f"}) << r.body;
        EXPECT_EQ(folders, std::vector<std::string>{r.root + "a"}) << r.body;
    }
}

// What lies below such an entry ("h//" under "h/") is listed and its files
// handed on, for the commands to refuse each with a row of their own; no
// folder at or below it is handed on, so no remove takes "h//" for "h". A
// service that reads "h//" as "h/" hands back what was listed already: those
// files come once.
TEST(BatchWalk, FilesBelowASlashOnlyEntryAreHandedOnItsFoldersNever) {
    for (bool normalizing : {false, true}) {
        FilaroFake fake;
        fake.add_instance("i1");
        fake.add_space("i1", "s1");
        fake.put_file("i1", "s1", "h/ok.txt", "a");
        fake.put_file("i1", "s1", "h//lead.txt", "b");
        fake.put_file("i1", "s1", "h//deeper/x", "c");
        if (normalizing) {
            FilaroFault page;
            page.kind = FilaroFaultKind::Body;
            page.status = 200;
            page.method = "GET";
            page.path_contains = "prefix=h%2F%2F";
            page.body = R"({"IsTruncated":false,"Files":[{"FilePath":"h/ok.txt"}],"Folders":[{"Folder":"h//"}]})";
            fake.add_fault(page);
        }
        auto c = test::fake_filaro_client(fake);
        ASSERT_TRUE(c);
        std::vector<std::string> files, folders;
        auto walked = walk_drive_tree(
            *c, "i1", "s1", "h/", 1, [&](FileInfo&& f) { files.push_back(f.file_path); },
            [&](std::string&& f) { folders.push_back(f); });
        ASSERT_TRUE(walked) << normalizing;
        std::sort(files.begin(), files.end());
        const std::vector<std::string> want =
            normalizing ? std::vector<std::string>{"h/ok.txt"}
                        : std::vector<std::string>{"h//deeper/x", "h//lead.txt", "h/ok.txt"};
        EXPECT_EQ(files, want);
        EXPECT_EQ(folders, std::vector<std::string>{});
        std::size_t slashy = 0;
        for (const auto& e : fake.journal()) slashy += e.query.find("prefix=h%2F%2F") != std::string::npos;
        EXPECT_GE(slashy, 1u) << normalizing;
    }
}

// A batch's downloads go through the run's group: every file is synced by
// it once and its folder by it (not once per file by each worker), and an
// item is booked only once its file is whole under its name.
TEST(BatchDownloads, PublishedByTheGroupBeforeTheyAreBooked) {
    FilaroFake fake;
    fake.add_instance("i1");
    fake.add_space("i1", "s1");
    auto c = test::fake_filaro_client(fake);
    ASSERT_TRUE(c);
    test::TempDir dir;
    constexpr std::size_t kFiles = 24;
    std::vector<BatchItem> items;
    std::vector<std::string> bodies;
    for (std::size_t i = 0; i < kFiles; ++i) {
        // Small ones go over as their bytes, the large ones as temporaries.
        bodies.push_back(std::string(i % 3 == 0 ? 70'000 + i : 10 + i, static_cast<char>('a' + i % 26)));
        const std::string path = "d/f" + std::to_string(i);
        fake.put_file("i1", "s1", path, bodies.back());
        auto h = head_file(*c, PathRefInput{"i1", "s1", path});
        ASSERT_TRUE(h);
        BatchItem item;
        item.kind = ItemKind::Download;
        item.source = "filaro://i1/s1/" + path;
        item.local = dir / ("out/sub/f" + std::to_string(i));
        item.destination = item.local.string();
        item.size = static_cast<std::uint64_t>(h->size);
        item.remote = {"i1", "s1", path, h->etag, item.size, h->crc64};
        items.push_back(std::move(item));
    }
    FilaroBatchReport report("qo-filaro cp");
    ASSERT_TRUE(report.open(std::nullopt, false));
    TransferOptions options;
    options.batch_concurrency = 4;
    BatchContext bc{*c, options, report, false, std::nullopt, std::nullopt, std::nullopt, {}, 0, {}, {}};
    std::mutex m;
    std::size_t file_syncs = 0, folder_syncs = 0;
    auto settings = download_group_settings();
    settings.sync_file = [&](int fd, const std::filesystem::path&) -> Result<void> {
        std::lock_guard l(m);
        ++file_syncs;
        EXPECT_EQ(::fdatasync(fd), 0);
        return {};
    };
    settings.sync_folder = [&](int fd, const std::filesystem::path&) -> Result<void> {
        std::lock_guard l(m);
        ++folder_syncs;
        EXPECT_EQ(::fsync(fd), 0);
        return {};
    };
    bc.group = std::make_shared<support::GroupCommit>(settings);
    std::size_t booked = 0;
    bc.on_booked = [&](BatchItem&& item, ItemStatus status) {
        EXPECT_EQ(status, ItemStatus::Done) << item.source;
        const std::size_t i = std::stoul(item.local.filename().string().substr(1));
        EXPECT_EQ(test::read_file(item.local), bodies[i]) << item.source;
        ++booked;
    };
    ASSERT_TRUE(run_planned_batch(bc, std::move(items)));
    EXPECT_EQ(booked, kFiles);
    EXPECT_EQ(report.summary.succeeded, kFiles);
    std::lock_guard l(m);
    EXPECT_EQ(file_syncs, kFiles);
    // The folder written into, and the two this run made above it, at least once each.
    EXPECT_GE(folder_syncs, 3u);
    std::size_t left = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / "out/sub")) left += e.is_regular_file();
    EXPECT_EQ(left, kFiles);  // no temporary left beside them
}

// --bandwidth-limit in a batch reaches only the items that go up in parts or
// down in ranges, each with a bucket of its own; a one-request item runs at
// full speed. A text that is no size fails those items alone, before any of
// their requests; the others never read it. Time is the client's sleeper:
// nothing really waits.
TEST(BatchItems, OnlyPartsAndRangesAreLimited) {
    FilaroFake fake;
    fake.add_instance("i1");
    fake.add_space("i1", "s1");
    auto c = test::fake_filaro_client(fake);
    ASSERT_TRUE(c);
    std::mutex m;
    std::chrono::milliseconds slept{0};
    c->set_sleeper([&](std::chrono::milliseconds d) {
        std::lock_guard l(m);
        slept += d;
    });
    test::TempDir dir;
    const std::string small(200'000, 's'), big((2u << 20) + 1, 'b');
    fake.put_file("i1", "s1", "small.bin", small);
    fake.put_file("i1", "s1", "big.bin", big);
    dir.write("up/small.bin", small);
    dir.write("up/big.bin", big);
    auto item = [&](ItemKind kind, const std::string& name, const std::string& run) {
        BatchItem it;
        it.kind = kind;
        if (kind == ItemKind::Upload) {
            it.local = dir / ("up/" + name);
            it.source = it.local.string();
            it.target = {"i1", "s1", run + "/" + name};
            it.destination = "filaro://i1/s1/" + it.target.file_path;
            it.size = std::filesystem::file_size(it.local);
        } else {
            auto h = head_file(*c, PathRefInput{"i1", "s1", name});
            EXPECT_TRUE(h);
            it.local = dir / (run + "/" + name);
            it.destination = it.local.string();
            it.source = "filaro://i1/s1/" + name;
            it.size = static_cast<std::uint64_t>(h->size);
            it.remote = {"i1", "s1", name, h->etag, it.size, h->crc64};
        }
        return it;
    };
    struct Case {
        ItemKind kind;
        std::string name;
        std::string limit;
        bool limited;      // sleeps for its bytes
        std::string error;  // the item fails with this, nothing sent for it
    };
    const std::string bad = "invalid bandwidth limit 'fast': expected <number>[B|KB|MB|GB|TB]";
    const Case cases[] = {
        {ItemKind::Upload, "small.bin", "256KB", false, ""},
        {ItemKind::Upload, "big.bin", "256KB", true, ""},
        {ItemKind::Download, "small.bin", "256KB", false, ""},
        {ItemKind::Download, "big.bin", "256KB", true, ""},
        {ItemKind::Upload, "small.bin", "fast", false, ""},
        {ItemKind::Upload, "big.bin", "fast", false, bad},
        {ItemKind::Download, "small.bin", "fast", false, ""},
        {ItemKind::Download, "big.bin", "fast", false, bad},
    };
    int n = 0;
    for (const auto& k : cases) {
        const std::string run = "run" + std::to_string(n++);
        SCOPED_TRACE(run + " " + k.name + " " + k.limit);
        FilaroBatchReport report("qo-filaro cp");
        const std::string csv = (dir / (run + ".csv")).string();
        ASSERT_TRUE(report.open(csv, false));
        TransferOptions options;
        options.batch_concurrency = 1;
        options.checkpoint_threshold = 1u << 20;
        BatchContext bc{*c, options, report, true, (dir / "ck").string(), k.limit, std::nullopt, {}, 0, {}, {}};
        slept = std::chrono::milliseconds{0};
        fake.clear_journal();
        ASSERT_TRUE(run_planned_batch(bc, {item(k.kind, k.name, run)}));
        ASSERT_TRUE(report.finalize());
        const auto rows = test::csv_rows(csv);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][4], k.error.empty() ? "succeeded" : "failed");
        if (!k.error.empty()) {
            EXPECT_NE(rows[0][5].find(k.error), std::string::npos) << rows[0][5];
            EXPECT_EQ(fake.count("POST") + fake.count("PUT") + fake.count("GET"), 0u);
        }
        std::lock_guard l(m);
        if (k.limited)
            EXPECT_GE(slept, std::chrono::seconds(6));  // 2 MiB at 256 KiB a second
        else
            EXPECT_EQ(slept, std::chrono::milliseconds{0});
    }
}

// The checkpoint text kept between writes is the record's own format: the
// record writer's text for the loaded keys, and keys added later follow in
// the order they were booked; the reader takes it back whole.
TEST(BatchCheckpointText, IsTheRecordsFormatWithKeysInBookingOrder) {
    test::TempDir dir;
    const std::vector<std::set<std::string>> loaded = {
        {}, {"upload|a|filaro://i/s/a"}, {"download|filaro://i/s/\"q\"\\|d/\u6587\n", "upload|b|c", "z|y|"}};
    for (const auto& keys : loaded) {
        SCOPED_TRACE(keys.size());
        BatchRecordText text(keys);
        EXPECT_EQ(text.document(), rec::to_json(BatchCheckpoint{keys}).dump(2));
        const fs::path file = dir / ("cp-" + std::to_string(keys.size()) + ".json");
        ASSERT_TRUE(save_batch_checkpoint(file, text, true));
        text.add("upload|later|filaro://i/s/later");
        text.add("remote-copy|a|b");
        // Put in place of the last one, which goes: nothing else stays.
        ASSERT_TRUE(save_batch_checkpoint(file, text, false));
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
        EXPECT_EQ(files, 1u);
        fs::rename(file, dir / "done.json");
        const std::string written = test::read_file(dir / "done.json");
        EXPECT_EQ(written, text.document());
        EXPECT_LT(written.find("later"), written.find("remote-copy"));
        auto back = load_batch_completed(dir / "done.json");
        ASSERT_TRUE(back) << back.error().display();
        auto want = keys;
        want.insert({"upload|later|filaro://i/s/later", "remote-copy|a|b"});
        EXPECT_EQ(*back, want);
        fs::remove(dir / "done.json");
    }
}

}  // namespace
}  // namespace mirel::filaro
