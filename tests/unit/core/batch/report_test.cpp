// The one batch report under a face of its own: how every outcome is booked
// (counters and rows, failures-only), the face's numbering and refusal, a
// write that fails, and the booking of one finished item (bar and warning).

#include "core/batch/report.hpp"

#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "refused_connection.hpp"

#include "core/agent/progress.hpp"
#include "core/batch/book.hpp"
#include "core/net/unreachable.hpp"
#include "core/support/interrupt.hpp"
#include "support/test_support.hpp"

namespace mirel::batch {
namespace {

// A face of seven columns: its own number (ten times the order), the row's
// words, the error's kind and what the row says.
class TinyFace final : public ReportFace {
public:
    std::string refused_operation = "refuse-me";
    const ProgressBar* bar = nullptr;
    mutable std::vector<std::uint64_t> bar_at_rows;
    std::vector<std::string> finished;  // the trouble text of each finish ("" for none)

    std::vector<std::string> columns() const override { return {"n", "op", "source", "to", "status", "kind", "says"}; }
    std::expected<std::uint64_t, std::string> number(const Row& row, std::uint64_t in_order) override {
        if (row.operation == refused_operation) return std::unexpected("refused " + std::string(row.source));
        return in_order * 10;
    }
    std::vector<std::string> cells(const Row& row, std::uint64_t number) const override {
        if (bar) bar_at_rows.push_back(bar->position());
        return {std::to_string(number),
                std::string(row.operation),
                std::string(row.source),
                std::string(row.destination.value_or("-")),
                std::string(status_word(row.status)),
                row.error ? std::string(row.error->kind_name()) : "",
                row.note ? std::string(*row.note) : row.error ? row.error->message() : ""};
    }
    Result<void> finish(const Trouble* trouble) override {
        finished.push_back(trouble ? trouble->text : "");
        if (trouble) return fail(CliError::transfer_failed("the end: " + trouble->text));
        return {};
    }
};

struct Fixture {
    TinyFace* face;
    Report report;
    explicit Fixture(std::unique_ptr<TinyFace> f = std::make_unique<TinyFace>())
        : face(f.get()), report(std::move(f)) {}
};

constexpr std::string_view kHeader = "n,op,source,to,status,kind,says\n";

CliError cancelled() { return CliError::http(HttpError::interrupted()); }


// Each outcome alone, with and without failures-only: its counter, and its
// row (kept under failures-only only when it failed or nobody knows).
TEST(BatchReportTest, EveryOutcomeIsBookedAlike) {
    struct Case {
        std::string name;
        std::function<void(Report&)> book;
        Counts want;
        std::string row;  // after the face's number
        bool kept_when_failures_only;
    };
    const std::vector<Case> cases = {
        {"succeeded", [](Report& r) { r.record_succeeded("upload", "a", "b"); }, {.succeeded = 1},
         "upload,a,b,succeeded,,", false},
        {"skipped", [](Report& r) { r.record_skipped("delete", "a"); }, {.skipped = 1}, "delete,a,-,skipped,,", false},
        {"failed", [](Report& r) { r.record_failed("upload", "a", "b", CliError::transfer_failed("cut")); },
         {.failed = 1}, "upload,a,b,failed,transfer_failed,cut", true},
        {"failed-text", [](Report& r) { r.record_failed_text("copy", "a", "b", "no space"); }, {.failed = 1},
         "copy,a,b,failed,,no space", true},
        {"cancelled-download", [](Report& r) { r.record_failed("download", "a", "b", cancelled()); }, {.skipped = 1},
         "download,a,b,skipped,,interrupted in flight: the download was cancelled and nothing was written", false},
        {"cancelled-other", [](Report& r) { r.record_failed("delete", "a", std::nullopt, cancelled()); },
         {.unknown = 1},
         "delete,a,-,unknown,http_error,interrupted in flight: the request was cancelled; whether the service carried it "
         "out is unknown",
         true},
        {"not-started", [](Report& r) { r.record_not_started("upload", "a", "b"); }, {.skipped = 1},
         "upload,a,b,skipped,,not started: the run stopped before this item began", false},
    };
    test::TempDir dir;
    for (const auto& c : cases)
        for (bool failures_only : {false, true}) {
            SCOPED_TRACE(c.name + (failures_only ? " failures-only" : ""));
            const auto path = dir / (c.name + (failures_only ? "-f.csv" : ".csv"));
            Fixture f;
            ASSERT_TRUE(f.report.open(path.string(), failures_only));
            c.book(f.report);
            ASSERT_TRUE(f.report.finalize());
            const Counts& got = f.report.summary;
            EXPECT_EQ(got.succeeded, c.want.succeeded);
            EXPECT_EQ(got.failed, c.want.failed);
            EXPECT_EQ(got.skipped, c.want.skipped);
            EXPECT_EQ(got.unknown, c.want.unknown);
            EXPECT_EQ(got.booked, 1u);
            const bool kept = !failures_only || c.kept_when_failures_only;
            EXPECT_EQ(test::read_file(path), std::string(kHeader) + (kept ? "10," + c.row + "\n" : ""));
        }
}

// Every row takes its number in booking order, also one failures-only leaves
// out; without a path only the counters run and the face has nothing to finish.
TEST(BatchReportTest, RowsAreNumberedAsBookedAndCountedWithoutAFile) {
    test::TempDir dir;
    Fixture f;
    ASSERT_TRUE(f.report.open((dir / "r.csv").string(), true));
    f.report.record_succeeded("upload", "a", "b");
    f.report.record_failed("upload", "c", "d", CliError::validation("bad"));
    f.report.record_not_run("upload", "e", "f");  // no Ctrl-C here: skipped
    f.report.record_failed_text("upload", "g", "h", "gone");
    ASSERT_TRUE(f.report.finalize());
    EXPECT_EQ(test::read_file(dir / "r.csv"), std::string(kHeader) +
                                                  "20,upload,c,d,failed,validation_error,bad\n"
                                                  "40,upload,g,h,failed,,gone\n");
    EXPECT_EQ(f.report.summary.skipped, 1u);
    EXPECT_EQ(f.report.summary.booked, 4u);
    EXPECT_STREQ(run_status(f.report.summary), "partial_failure");
    EXPECT_STREQ(run_status(Counts{.succeeded = 3, .skipped = 1, .unknown = 1}), "succeeded");

    Fixture bare;
    ASSERT_TRUE(bare.report.open(std::nullopt, false));
    bare.report.record_succeeded("upload", "a", "b");
    bare.report.record_failed("upload", "refuse-me", "x", CliError::validation("bad"));
    EXPECT_TRUE(bare.report.healthy());
    EXPECT_TRUE(bare.report.finalize());
    EXPECT_EQ(bare.report.summary.booked, 2u);
    EXPECT_EQ(bare.report.summary.failed, 1u);
    EXPECT_TRUE(bare.face->finished.empty());
}

// A row the face refuses is counted but not written, makes the report
// unhealthy and fails the run at its end; the rows after it are still
// written, and the face finishes once.
TEST(BatchReportTest, ARefusedRowFailsTheRun) {
    test::TempDir dir;
    Fixture f;
    ASSERT_TRUE(f.report.open((dir / "r.csv").string(), false));
    f.report.record_succeeded("upload", "a", "b");
    EXPECT_TRUE(f.report.healthy());
    f.report.record_succeeded("refuse-me", "x", "y");
    f.report.record_skipped("refuse-me", "z", "y");
    f.report.record_skipped("upload", "c", "d");
    EXPECT_FALSE(f.report.healthy());
    ASSERT_TRUE(f.report.trouble());
    EXPECT_EQ(f.report.trouble()->text, "refused x");
    EXPECT_FALSE(f.report.trouble()->error);
    auto end = f.report.finalize();
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error().message(), "the end: refused x");
    EXPECT_EQ(f.report.summary.succeeded, 2u);
    EXPECT_EQ(f.report.summary.skipped, 2u);
    EXPECT_EQ(test::read_file(dir / "r.csv"),
              std::string(kHeader) + "10,upload,a,b,succeeded,,\n40,upload,c,d,skipped,,\n");
    EXPECT_TRUE(f.report.finalize());  // the file is closed: nothing more to check
    EXPECT_EQ(f.face->finished, std::vector<std::string>{"refused x"});
}

// After Ctrl-C a step that does not run was never started, and the run says
// it was interrupted whatever its counts. Ctrl-C stays for the process, so
// the child of a death test takes it.
TEST(BatchReportDeathTest, AfterCtrlCStepsAreNotStartedAndTheRunIsInterrupted) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::TempDir dir;
    const auto path = dir / "r.csv";
    EXPECT_EXIT(
        {
            support::request_interrupt();
            Fixture f;
            bool ok = static_cast<bool>(f.report.open(path.string(), false));
            f.report.record_not_run("delete-source", "a");
            ok = ok && static_cast<bool>(f.report.finalize());
            ok = ok && std::string(run_status(f.report.summary)) == "interrupted" &&
                 test::read_file(path) == std::string(kHeader) +
                                              "10,delete-source,a,-,skipped,,not started: the run stopped before "
                                              "this item began\n";
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The file may not grow past its header: the gathered row cannot be written.
class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        old_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit cap = saved_;
        cap.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &cap) == 0;
    }
    ~FileSizeCap() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, old_);
    }
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    sighandler_t old_ = SIG_DFL;
    bool ok_ = false;
};

TEST(BatchReportTest, AFailedWriteMakesTheReportUnhealthyAndFailsFinalize) {
    test::TempDir dir;
    const auto path = dir / "r.csv";
    Fixture f;
    ASSERT_TRUE(f.report.open(path.string(), false));
    f.report.record_succeeded("upload", "a", "b");
    {
        FileSizeCap cap(kHeader.size());
        if (!cap.ok()) GTEST_SKIP() << "cannot cap the file size";
        EXPECT_FALSE(f.report.healthy());
    }
    ASSERT_TRUE(f.report.trouble());
    ASSERT_TRUE(f.report.trouble()->error);  // the write's own error is kept
    EXPECT_EQ(f.report.trouble()->text, f.report.trouble()->error->display());
    // It stays unhealthy, and the end of the run fails on that first error.
    f.report.record_succeeded("upload", "c", "d");
    EXPECT_FALSE(f.report.healthy());
    auto end = f.report.finalize();
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error().message(), "the end: " + f.report.trouble()->text);
    EXPECT_EQ(f.face->finished.size(), 1u);
    EXPECT_EQ(f.report.summary.succeeded, 2u);
}

// One finished item: the counter and row of its outcome, and a warning line
// (control characters escaped) only for a failure that nothing else tells.
TEST(BookItemTest, WarningsOnlyForFailuresNothingElseTells) {
    net::UnreachableLatch latch;
    const CliError down = testing_errors::refused_connection();
    latch.note(&down);
    ASSERT_TRUE(latch.tripped());
    const WarnLine warn = [](const ItemEnd& end, const CliError& e) {
        return "warn: " + std::string(end.operation) + " " + std::string(end.source) + ": " + e.message();
    };
    const CliError broken = CliError::transfer_failed("broken");
    const CliError stopped = cancelled();
    struct Case {
        std::string name;
        ItemEnd end;
        Telling telling;
        std::string want_stderr;
        std::uint64_t want_failed, want_skipped, want_succeeded, want_unknown;
    };
    const std::vector<Case> cases = {
        {"succeeded", {"upload", "a", "b"}, {.warn = warn}, "", 0, 0, 1, 0},
        {"skipped", {"upload", "a", "b", nullptr, true}, {.warn = warn}, "", 0, 1, 0, 0},
        {"failed", {"delete", "a\nb", std::nullopt, &broken}, {.warn = warn}, "warn: delete a\\nb: broken\n", 1, 0, 0,
         0},
        {"failed-unwarned", {"delete", "a", std::nullopt, &broken}, {}, "", 1, 0, 0, 0},
        {"cancelled", {"delete", "a", std::nullopt, &stopped}, {.warn = warn}, "", 0, 0, 0, 1},
        {"told-by-latch", {"upload", "a", "b", &down}, {.reach = &latch, .warn = warn}, "", 1, 0, 0, 0},
        {"latch-other-error", {"upload", "a", "b", &broken}, {.reach = &latch, .warn = warn},
         "warn: upload a: broken\n", 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_TRUE(f.report.open(std::nullopt, false));
        testing::internal::CaptureStderr();
        book_item(f.report, c.end, c.telling);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.want_stderr);
        EXPECT_EQ(f.report.summary.failed, c.want_failed);
        EXPECT_EQ(f.report.summary.skipped, c.want_skipped);
        EXPECT_EQ(f.report.summary.succeeded, c.want_succeeded);
        EXPECT_EQ(f.report.summary.unknown, c.want_unknown);
    }
}

// The bar advances before the row by default, after it when asked.
TEST(BookItemTest, TheBarAdvancesOncePerItemBeforeOrAfterItsRow) {
    const ProgressOutput saved = progress_output();
    set_progress_output({.terminal = false, .color = false});
    test::TempDir dir;
    {
        ProgressBar bar("{pos}/{len}", "{pos}", "", 1000);
        auto face = std::make_unique<TinyFace>();
        face->bar = &bar;
        Fixture f(std::move(face));
        ASSERT_TRUE(f.report.open((dir / "r.csv").string(), false));
        const CliError broken = CliError::transfer_failed("broken");
        book_item(f.report, {"upload", "a", "b"}, {.bar = &bar});
        book_item(f.report, {"upload", "c", "d", &broken}, {.bar = &bar});
        book_item(f.report, {"delete-source", "e", std::nullopt, nullptr, true}, {.bar = &bar, .bar_after = true});
        book_item(f.report, {"delete-source", "f"}, {});
        EXPECT_EQ(bar.position(), 3u);
        EXPECT_EQ(f.face->bar_at_rows, (std::vector<std::uint64_t>{1, 2, 2, 3}));
        EXPECT_TRUE(f.report.finalize());
        bar.finish_and_clear();
    }
    set_progress_output(saved);
}

}  // namespace
}  // namespace mirel::batch
