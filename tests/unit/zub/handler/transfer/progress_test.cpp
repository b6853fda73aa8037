// The bar and summary of a transfer command, its counting, and the units one
// file adds to a bar counted in parts.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/net/throttle.hpp"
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

// A clock the test moves by hand (the bar's tick reads it too).
std::atomic<std::chrono::steady_clock::time_point> g_now{};
std::chrono::steady_clock::time_point fake_now() { return g_now.load(); }

// What an 80-column terminal shows of the last draw: the text after the
// last line clearing.
std::string last_drawn(const std::string& written) {
    const std::string clear = "\r\x1b[2K";
    auto at = written.rfind(clear);
    return at == std::string::npos ? written : written.substr(at + clear.size());
}

using std::chrono::milliseconds;

// A batch bar at an 80-column terminal, its clock the test's: each step is
// done, then the bar is read as its next redraw shows it.
class BatchBarAtATerminal : public testing::Test {
protected:
    struct Step {
        const char* name;
        milliseconds at;  // since the bar started: when the bar is drawn, just after the step
        std::function<void()> act;
        std::string shown;  // after the bar
    };
    void SetUp() override {
        ::setenv("COLUMNS", "80", 1);
        set_progress_output({true, false});
        set_progress_clock(fake_now);
        g_now = start_;
    }
    void TearDown() override {
        set_progress_clock(nullptr);
        set_progress_output(saved_);
        ::unsetenv("COLUMNS");
    }
    void read_steps(BatchProgress& p, const std::vector<Step>& steps) {
        ASSERT_TRUE(p.bar);
        for (const auto& s : steps) {
            SCOPED_TRACE(s.name);
            testing::internal::CaptureStderr();
            // A drawn bar is redrawn at most every 50 ms unless it moved a
            // hundredth: the step comes a little before its draw.
            g_now = start_ + s.at - milliseconds(100);
            s.act();
            g_now = start_ + s.at;
            p.bar->inc(0);
            const std::string line = last_drawn(testing::internal::GetCapturedStderr());
            EXPECT_LT(line.size(), 80u) << line;
            ASSERT_NE(line.find("] "), std::string::npos) << line;
            EXPECT_EQ(line.substr(line.find("] ") + 2), s.shown);
        }
        testing::internal::CaptureStderr();
        p.bar->finish_and_clear();
        (void)testing::internal::GetCapturedStderr();
    }
    const ProgressOutput saved_ = progress_output();
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
};

// Counted in bytes, with rate and estimate made from the byte counts at the
// fake clock's times: the items' bytes count as they move (a resent body no
// further than the most any attempt reached), bytes a resumed item had done
// show at once with no rate made of them, a finished item adds only what it
// had not shown, and a failed one keeps what moved.
TEST_F(BatchBarAtATerminal, BytesCountAsTheyMove) {
    constexpr std::uint64_t KiB = 1024, MiB = 1024 * KiB;
    // Three items: 16 bytes, 4 MiB and 2 MiB (1 MiB of it done by an earlier run).
    auto shared = std::make_shared<BatchBar>(true);
    auto p = start_transfer_progress({.label = "qo-zub cp",
                                      .items = 3,
                                      .bytes = 16 + 6 * MiB,
                                      .byte_granularity = true,
                                      .enabled = true,
                                      .batch_bar = shared});
    auto big_share = shared->item();
    auto big = FileProgress::start(false, "big", 4 * MiB, big_share);
    std::function<void(std::uint64_t)> attempt;
    auto resumed = FileProgress::start(false, "res", 2 * MiB, shared->item());
    read_steps(p, {
        {"the small item booked, its transfer showed nothing", milliseconds(1000),
         [&] { progress_item_finished(p, ItemEnd::Succeeded, 16, 16); }, "16 B/6.00 MiB (16 B/s, ETA 109h 13m) 1/3"},
        {"the large item's body is 1 MiB out", milliseconds(2000),
         [&] {
             attempt = net::BodyMeter(4 * MiB, {}, {}, big.counter()).hook();
             attempt(1 * MiB);
         },
         "1.00 MiB/6.00 MiB (512.01 KiB/s, ETA 9s) 1/3"},
        {"it is sent again from its start: no further yet", milliseconds(4000), [&] { attempt(512 * KiB); },
         "1.00 MiB/6.00 MiB (256.00 KiB/s, ETA 19s) 1/3"},
        {"the resend goes past the first attempt, to its end", milliseconds(5000), [&] { attempt(4 * MiB); },
         "4.00 MiB/6.00 MiB (819.20 KiB/s, ETA 2s) 1/3"},
        {"the large item booked: nothing added", milliseconds(6000),
         [&] {
             big.finish(true);
             progress_item_finished(p, ItemEnd::Succeeded, 4 * MiB, 4 * MiB, big_share->shown());
         },
         "4.00 MiB/6.00 MiB (682.67 KiB/s, ETA 2s) 2/3"},
        {"the resumed item shows what it had done, with no rate of it", milliseconds(6500),
         [&] { resumed.set(1 * MiB, 1); }, "5.00 MiB/6.00 MiB (630.16 KiB/s, ETA 1s) 2/3"},
        {"the resumed item moves 512 KiB; a finished part adds no byte", milliseconds(7000),
         [&] {
             resumed.inc(512 * KiB);
             resumed.part_finished();
         },
         "5.50 MiB/6.00 MiB (658.29 KiB/s, ETA 0s) 2/3"},
        {"the resumed item fails: what moved stays", milliseconds(8000),
         [&] {
             resumed.finish(false);
             progress_item_finished(p, ItemEnd::Failed, 2 * MiB, 2 * MiB);
         },
         "5.50 MiB/6.00 MiB (576.00 KiB/s, ETA 0s) 3/3"},
    });
}

// Counted in parts: each finished part counts as it is acknowledged, bytes
// move nothing, parts a resumed item had done show with no rate made of
// them, and a finished item adds only the parts it had not shown.
TEST_F(BatchBarAtATerminal, PartsCountAsTheyFinish) {
    // Three items: one single request, three parts, and three parts of which
    // an earlier run finished one.
    auto shared = std::make_shared<BatchBar>(false);
    auto p = start_transfer_progress(
        {.label = "qo-zub cp", .items = 3, .units = 7, .bytes = 1 << 30, .enabled = true, .batch_bar = shared});
    auto big_share = shared->item();
    auto big = FileProgress::start(false, "big", 60 << 20, big_share);
    auto resumed = FileProgress::start(false, "res", 60 << 20, shared->item());
    read_steps(p, {
        {"the single item booked", milliseconds(1000), [&] { progress_item_finished(p, ItemEnd::Succeeded, 5, 1); },
         "1/7 parts (1.00/s, ETA 6s) 1/3"},
        {"a part's bytes move nothing; its acknowledgement does", milliseconds(2000),
         [&] {
             big.inc(20 << 20);
             big.part_finished();
         },
         "2/7 parts (1.00/s, ETA 5s) 1/3"},
        {"two more parts", milliseconds(4000),
         [&] {
             big.part_finished();
             big.part_finished();
         },
         "4/7 parts (1.00/s, ETA 3s) 1/3"},
        {"the item booked: nothing added", milliseconds(5000),
         [&] { progress_item_finished(p, ItemEnd::Succeeded, 60 << 20, 3, big_share->shown()); },
         "4/7 parts (0.80/s, ETA 3s) 2/3"},
        {"the resumed item shows its finished part, with no rate of it", milliseconds(5500),
         [&] { resumed.set(20 << 20, 1); }, "5/7 parts (0.73/s, ETA 2s) 2/3"},
        {"the resumed item finishes the rest", milliseconds(6000),
         [&] {
             resumed.part_finished();
             resumed.part_finished();
             progress_item_finished(p, ItemEnd::Succeeded, 60 << 20, 3, 3);
         },
         "7/7 parts (1.00/s, ETA 0s) 3/3"},
    });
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
