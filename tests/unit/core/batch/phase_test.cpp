// A later phase of a batch and the deletes of a tree: what closes a phase
// before it starts, what stops it once started (a lost row, Ctrl-C, a
// service that cannot be reached), every item of it booked exactly once, and
// folders that go only after what lay below them.

#include "core/batch/phase.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "refused_connection.hpp"

#include "core/batch/tree.hpp"
#include "core/support/interrupt.hpp"
#include "support/test_support.hpp"

namespace mirel::batch {
namespace {

// Rows by source: "<operation> <status>[ <note>]". A row whose source is
// `lost` cannot be written, which breaks the report.
class Rows final : public ReportFace {
public:
    std::string lost = "never";
    std::map<std::string, std::string>* out;
    explicit Rows(std::map<std::string, std::string>* o) : out(o) {}
    std::vector<std::string> columns() const override { return {"row"}; }
    std::expected<std::uint64_t, std::string> number(const Row& row, std::uint64_t in_order) override {
        if (row.source == lost) return std::unexpected("lost " + lost);
        std::string says = std::string(row.operation) + " " + std::string(status_word(row.status));
        if (row.note) says += " " + std::string(*row.note);
        EXPECT_TRUE(out->emplace(std::string(row.source), says).second) << "two rows for " << row.source;
        return in_order;
    }
    std::vector<std::string> cells(const Row& row, std::uint64_t) const override { return {std::string(row.source)}; }
    Result<void> finish(const Trouble*) override { return {}; }
};

struct PhaseRun {
    test::TempDir dir;
    std::map<std::string, std::string> rows;
    Rows* face;
    Report report;
    PhaseRun() : face(nullptr), report(make()) {}
    Result<void> open() { return report.open((dir / "report.csv").string(), false); }
    std::unique_ptr<ReportFace> make() {
        auto f = std::make_unique<Rows>(&rows);
        face = f.get();
        return f;
    }
};


// Items are sources; a task fails the ones in `failing` and records what ran.
struct Deletes {
    std::set<std::string> failing;
    std::mutex mu;
    std::vector<std::string> ran;
    std::vector<std::string> passed;
    Phase<std::string, Result<void>> phase(Report& report, Gate gate = Gate::Clean) {
        Phase<std::string, Result<void>> ph;
        ph.gate = gate;
        ph.limit = 1;
        ph.name = [](const std::string& s) { return ItemName{"delete", s}; };
        ph.task = [this](const std::string& s) -> Result<void> {
            std::lock_guard l(mu);
            ran.push_back(s);
            if (failing.contains(s)) return fail(CliError::conflict("busy " + s));
            return {};
        };
        ph.book = [&report](std::string&& s, Result<void>&& r) {
            if (r) report.record_succeeded("delete", s);
            else report.record_failed("delete", s, std::nullopt, r.error());
        };
        ph.passed = [this](const std::string& s) { passed.push_back(s); };
        return ph;
    }
};

// A failure before the phase closes only a phase that needs a clean run; a
// lost row closes every phase. A closed phase sends nothing and books each
// item, and `runs` keeps an item of an open phase from running.
TEST(PhaseTest, TheGateDecidesWhetherAPhaseStartsAndEveryItemHasItsRow) {
    struct Case {
        const char* name;
        bool failed_before, lost_before;
        Gate gate;
        bool opens;
    };
    const Case cases[] = {
        {"clean run, clean gate", false, false, Gate::Clean, true},
        {"a failure, clean gate", true, false, Gate::Clean, false},
        {"a failure, unbroken gate", true, false, Gate::Unbroken, true},
        {"a lost row, unbroken gate", false, true, Gate::Unbroken, false},
        {"a lost row, clean gate", false, true, Gate::Clean, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhaseRun run;
        ASSERT_TRUE(run.open());
        if (c.failed_before) run.report.record_failed_text("copy", "before", std::nullopt, "no");
        if (c.lost_before) {
            run.face->lost = "before";
            run.report.record_succeeded("copy", "before");
        }
        Deletes d;
        auto ph = d.phase(run.report, c.gate);
        ph.runs = [](const std::string& s) { return s != "kept"; };
        EXPECT_EQ(run_phase(run.report, ph, {"a", "kept", "b"}), c.opens);
        EXPECT_EQ(d.ran, (c.opens ? std::vector<std::string>{"a", "b"} : std::vector<std::string>{}));
        EXPECT_EQ(run.rows["kept"], "delete skipped");
        EXPECT_EQ(run.rows["a"], c.opens ? "delete succeeded" : "delete skipped");
        EXPECT_EQ(d.passed, (c.opens ? std::vector<std::string>{"kept"} : std::vector<std::string>{"a", "kept", "b"}));
        EXPECT_TRUE(phase_open(run.report, Gate::Unbroken) != c.lost_before);
    }
}

// A row that cannot be written stops the phase: what was sent is booked,
// nothing more is sent, and the rest still count as not run.
TEST(PhaseTest, ALostRowStopsThePhase) {
    PhaseRun run;
    ASSERT_TRUE(run.open());
    run.face->lost = "b";
    Deletes d;
    EXPECT_TRUE(run_phase(run.report, d.phase(run.report), {"a", "b", "c", "d"}));
    EXPECT_EQ(d.ran, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(run.rows["c"], "delete skipped");
    EXPECT_EQ(run.report.summary.booked, 4u);
}

// Once an item finds the service unreachable, the rest fail unsent with that
// reason, counted as not started.
TEST(PhaseTest, AnUnreachableServiceStopsThePhaseAsEveryBatch) {
    PhaseRun run;
    ASSERT_TRUE(run.open());
    net::UnreachableLatch reach;
    Deletes d;
    auto ph = d.phase(run.report, Gate::Unbroken);
    ph.reach = &reach;
    ph.unsent = [](CliError&& e) -> Result<void> { return fail(std::move(e)); };
    ph.failure = [](const Result<void>& r) { return r ? nullptr : &r.error(); };
    ph.task = [&d](const std::string& s) -> Result<void> {
        d.ran.push_back(s);
        if (s == "b") return fail(testing_errors::refused_connection());
        return {};
    };
    testing::internal::CaptureStderr();
    EXPECT_TRUE(run_phase(run.report, ph, {"a", "b", "c", "d"}));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(d.ran, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(run.rows["c"], "delete failed");
    EXPECT_EQ(run.report.summary.failed, 3u);
    EXPECT_NE(err.find("cannot be reached (connection refused); 2 item(s) not started"), std::string::npos) << err;
}

// Ctrl-C inside a phase: the item in flight is booked, none starts after
// it, and every item of a phase that comes later says it was not started.
bool rows_after_ctrl_c() {
    PhaseRun run;
    if (!run.open()) return false;
    Deletes d;
    auto ph = d.phase(run.report, Gate::Unbroken);
    ph.task = [&d](const std::string& s) -> Result<void> {
        d.ran.push_back(s);
        if (s == "b") support::request_interrupt();
        return {};
    };
    if (!run_phase(run.report, ph, {"a", "b", "c"})) return false;
    if (run_phase(run.report, d.phase(run.report, Gate::Unbroken), {"later"})) return false;
    const std::string not_started = "delete skipped not started: the run stopped before this item began";
    return d.ran == std::vector<std::string>{"a", "b"} && run.rows["b"] == "delete succeeded" &&
           run.rows["c"] == not_started && run.rows["later"] == not_started;
}

// Ctrl-C stays for the process, so the child of a death test takes it.
TEST(PhaseDeathTest, AfterCtrlCNothingStartsAndEveryItemSaysSo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(rows_after_ctrl_c() ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(TreeTest, DepthOrderAndTheFoldersAboveWhatStays) {
    EXPECT_EQ(path_depth("a/b/"), 2u);
    EXPECT_EQ(path_depth("a//b"), 2u);
    EXPECT_EQ(path_depth("/"), 0u);
    EXPECT_EQ(path_depth(""), 0u);
    std::vector<std::string> keys{"a/", "a/b/c", "a/b/", "z", "a/bb", "a//b"};
    std::sort(keys.begin(), keys.end(), [](const std::string& x, const std::string& y) { return deepest_first(x, y); });
    EXPECT_EQ(keys, (std::vector<std::string>{"a/b/c", "a//b", "a/b/", "a/bb", "a/", "z"}));

    FolderGuard guard;
    guard.keep("d/sub/keep.log");
    EXPECT_TRUE(guard.kept("d/sub"));
    EXPECT_TRUE(guard.kept("d/"));
    EXPECT_FALSE(guard.kept("d/other"));
    EXPECT_FALSE(guard.kept("d/su"));
    guard.keep("e//x/./y");
    EXPECT_TRUE(guard.kept("e//x"));
    EXPECT_TRUE(guard.kept("e"));
    EXPECT_FALSE(guard.kept("e/x"));
    EXPECT_FALSE(guard.kept(""));
    guard.keep("m/");
    EXPECT_TRUE(guard.kept("m"));
    // A path of many segments keeps its folders without holding a copy of
    // each of them.
    std::string deep;
    for (int i = 0; i < 30000; ++i) deep += "f/";
    guard.keep(deep + "leaf");
    EXPECT_TRUE(guard.kept(deep.substr(0, 20001)));
    EXPECT_FALSE(guard.kept(deep + "other"));
}

// Files first, then the folders a level at a time, deepest first; a folder
// above a failure, above something that did not run or above what was kept
// before stays, with a row saying it was skipped. Without keeping, every
// folder is attempted after what lay below it.
TEST(TreeTest, FoldersGoDeepestFirstAndOnlyWhenNothingBelowThemStays) {
    const std::vector<std::string> items = {"t/", "t/a/", "t/a/x", "t/b/", "t/b/y", "t/b/c/", "t/k/", "t/z"};
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "keeping" : "attempting every folder");
        PhaseRun run;
        ASSERT_TRUE(run.open());
        Deletes d;
        d.failing = {"t/b/c/"};
        TreeDelete<std::string, Result<void>> t;
        t.phase = d.phase(run.report, Gate::Unbroken);
        t.phase.runs = [](const std::string& s) { return s != "t/z"; };
        t.path = [](const std::string& s) -> std::string_view { return s; };
        t.folder = [](const std::string& s) { return s.ends_with('/'); };
        t.went = [](const Result<void>& r) { return r.has_value(); };
        t.keep_above_failures = keep;
        FolderGuard guard;
        guard.keep("t/k/kept.log");
        EXPECT_TRUE(delete_tree(run.report, t, items, guard));
        // t/z does not run: t/ stays either way; t/k/ holds what was kept.
        const std::vector<std::string> kept_ran = {"t/a/x", "t/b/y", "t/b/c/", "t/a/"};
        const std::vector<std::string> all_ran = {"t/a/x", "t/b/y", "t/b/c/", "t/a/", "t/b/"};
        EXPECT_EQ(d.ran, keep ? kept_ran : all_ran);
        EXPECT_EQ(run.rows["t/b/"], keep ? "delete skipped" : "delete succeeded");
        EXPECT_EQ(run.rows["t/k/"], "delete skipped");
        EXPECT_EQ(run.rows["t/"], "delete skipped");
        EXPECT_EQ(run.rows["t/b/c/"], "delete failed");
        EXPECT_EQ(run.rows.size(), items.size());
    }
    // Closed by a failure before it: nothing runs, every item has its row.
    PhaseRun run;
    ASSERT_TRUE(run.open());
    run.report.record_failed_text("copy", "before", std::nullopt, "no");
    Deletes d;
    TreeDelete<std::string, Result<void>> t;
    t.phase = d.phase(run.report, Gate::Clean);
    t.path = [](const std::string& s) -> std::string_view { return s; };
    t.folder = [](const std::string& s) { return s.ends_with('/'); };
    t.went = [](const Result<void>& r) { return r.has_value(); };
    FolderGuard guard;
    EXPECT_FALSE(delete_tree(run.report, t, items, guard));
    EXPECT_TRUE(d.ran.empty());
    EXPECT_EQ(run.rows.size(), items.size() + 1);
}

}  // namespace
}  // namespace mirel::batch
