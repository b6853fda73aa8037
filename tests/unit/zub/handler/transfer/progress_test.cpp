// The bar and summary of a transfer command, its counting, and the units one
// file adds to a bar counted in parts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "zub/handler/transfer/progress.hpp"

namespace mirel::zub::transfer {
namespace {

TEST(BatchProgressTest, CountsBarAndSummary) {
    // Zero items: no bar even with progress on; the summary still holds.
    auto none = start_transfer_progress({.label = "qo-zub cp", .source = "s", .destination = "d", .enabled = true});
    EXPECT_FALSE(none.bar);
    EXPECT_EQ(batch_progress_summary(none),
              (nlohmann::json{{"source", "s"}, {"destination", "d"}, {"succeeded", 0}, {"failed", 0}, {"skipped", 0},
                              {"total_bytes", 0}, {"total_bytes_human", "0 B"}, {"report_path", nullptr},
                              {"manifest_path", nullptr}}));

    // Part granularity: failed and skipped items move the bar by one each.
    auto parts = start_transfer_progress({.label = "qo-zub cp", .source = "s", .destination = "d",
                                          .report_path = "r.csv", .items = 3, .units = 5, .enabled = true});
    ASSERT_TRUE(parts.bar);
    progress_item_succeeded(parts, 1536);
    progress_item_failed(parts);
    progress_item_skipped(parts);
    progress_add_bytes(parts, 100);  // bytes only move a byte bar
    EXPECT_EQ(parts.bar->position(), 2u);
    EXPECT_EQ(parts.done, 3u);
    auto sum = batch_progress_summary(parts);
    EXPECT_EQ(sum["succeeded"], 1);
    EXPECT_EQ(sum["failed"], 1);
    EXPECT_EQ(sum["skipped"], 1);
    EXPECT_EQ(sum["total_bytes_human"], "1.50 KiB");
    EXPECT_EQ(sum["report_path"], "r.csv");
    parts.bar->finish_and_clear();

    // Byte granularity: a skipped item counts its bytes only when they are added.
    auto bytes = start_transfer_progress(
        {.label = "qo-zub sync", .items = 2, .bytes = 300, .byte_granularity = true, .enabled = true});
    ASSERT_TRUE(bytes.bar);
    progress_item_skipped(bytes);
    progress_item_failed(bytes);
    EXPECT_EQ(bytes.bar->position(), 0u);
    progress_add_bytes(bytes, 200);
    EXPECT_EQ(bytes.bar->position(), 200u);
    bytes.bar->finish_and_clear();

    // Progress off: counters only.
    auto off = start_transfer_progress({.items = 4, .units = 4});
    EXPECT_FALSE(off.bar);
    progress_item_succeeded(off, 7);
    set_transfer_progress_message(off, "ignored");
    EXPECT_EQ(off.succeeded, 1u);
    EXPECT_EQ(off.bytes, 7u);
}

TEST(BatchProgressTest, FinishedItemsFillTheBar) {
    // One item of 3 parts (or 300 bytes) booked by the driver.
    struct Case {
        bool bytes;
        ItemEnd end;
        std::uint64_t position, succeeded, skipped, failed;
    };
    const Case cases[] = {
        {false, ItemEnd::Succeeded, 3, 1, 0, 0}, {false, ItemEnd::Skipped, 3, 0, 1, 0},
        {false, ItemEnd::Failed, 1, 0, 0, 1},    {true, ItemEnd::Succeeded, 300, 1, 0, 0},
        {true, ItemEnd::Skipped, 300, 0, 1, 0},  {true, ItemEnd::Failed, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.end) + (c.bytes ? 10 : 0));
        auto p = start_transfer_progress(
            {.items = 1, .units = 3, .bytes = 300, .byte_granularity = c.bytes, .enabled = true});
        ASSERT_TRUE(p.bar);
        progress_item_finished(p, c.end, 300, 3);
        EXPECT_EQ(p.bar->position(), c.position);
        EXPECT_EQ(p.done, 1u);
        EXPECT_EQ(p.succeeded, c.succeeded);
        EXPECT_EQ(p.skipped, c.skipped);
        EXPECT_EQ(p.failed, c.failed);
        p.bar->finish_and_clear();
    }
}

TEST(BatchProgressTest, HumanTotals) {
    const std::pair<std::uint64_t, std::string> cases[] = {
        {0, "0 B"},           {512, "512 B"},          {1023, "1023 B"},          {1024, "1.00 KiB"},
        {1536, "1.50 KiB"},   {1048576, "1.00 MiB"},   {20971520, "20.00 MiB"},   {1ull << 60, "1.00 EiB"},
        {~0ull, "16.00 EiB"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(total_bytes_human(n), text) << n;
}

TEST(BatchProgressTest, UnitsOfOneFile) {
    constexpr std::uint64_t GiB = 1ull << 30, MiB = 1ull << 20, kThreshold = 20 * MiB;
    struct Case {
        std::uint64_t size;
        bool bytes, checkpoint;
        std::uint64_t units;
    };
    const Case cases[] = {
        {0, true, false, 1},           {4096, true, false, 4096},      {5 * GiB, false, true, 256},
        {5 * GiB + 1, false, true, 103}, {10 * GiB, false, true, 103},  {10 * GiB - 1, false, false, 205},
        {19 * MiB, false, true, 1},    {20 * MiB, false, true, 1},     {20 * MiB + 1, false, true, 2},
        {5 * GiB, false, false, 1},    {0, false, true, 1},            {~0ull, false, false, 175921860445},
    };
    for (const auto& c : cases)
        EXPECT_EQ(progress_units_for_file(c.size, c.bytes, c.checkpoint, kThreshold), c.units) << c.size;
}

TEST(SpinnersTest, AbsentWhenOffAndDisplayNames) {
    EXPECT_FALSE(start_traverse_progress("qo-zub du", false, "zub://b/p/"));
    EXPECT_FALSE(start_item_progress("qo-zub rm", false));
    EXPECT_FALSE(start_stdin_upload_spinner("qo-zub put", false));
    finish_traverse_progress(nullptr, 3);  // nothing to end
    auto d = start_discovery_progress(false, "qo-zub cp plan", "zub://b/logs/2024/");
    EXPECT_FALSE(d.spinner);
    EXPECT_EQ(d.label, "2024");
    set_discovery_message(d, "/tmp/src");
    EXPECT_EQ(d.label, "src");
    finish_discovery_progress(d, 3, "object(s)");
    EXPECT_EQ(path_display_name("zub://b"), "b");
    EXPECT_EQ(path_display_name("/"), "/");
}

}  // namespace
}  // namespace mirel::zub::transfer
