// Ctrl-C during a batch: the items in flight finish and are booked, nothing
// new starts, every planned item has its row and the run ends with 130.
// The fake holds the items in flight at a gate until the program has taken
// the signal, so no test depends on how fast either side runs.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/zub/zub_fake.hpp"
#include "support/interrupt_support.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_env.hpp"

namespace {

using mirel::test::Fault;
using mirel::test::FaultKind;
using mirel::test::run_process;
using mirel::test::TempDir;
using mirel::test::zub_cli_argv;
using mirel::test::zub_cli_options;
using nlohmann::json;

// Once `in_flight` requests wait at the gate: SIGINT, then (once the program
// has requested its stop) the gate opens and the held items finish. Nothing
// new can have started in between: every slot was held.
std::jthread interrupt_when_held(mirel::test::ZubFake& fake, int pid, std::size_t in_flight) {
    return std::jthread([&fake, pid, in_flight](std::stop_token st) {
        if (fake.wait_held("ctrl-c", in_flight)) {
            mirel::test::interrupt_and_wait_for_stop(pid, st);
        }
        fake.open_gate("ctrl-c");
    });
}

std::vector<std::vector<std::string>> report_rows(const std::filesystem::path& p) {
    return mirel::test::csv_rows(p);
}

TEST(InterruptE2E, SigintMidStreamedRmBooksWhatWasSent) {
    mirel::test::ZubFake fake{mirel::test::ZubFakeOptions{.access_key_id = "AKE2E", .secret_access_key = "sk-e2e"}};
    TempDir home, work;
    fake.create_bucket("bkt");
    for (int i = 0; i < 40; ++i) fake.put_object("bkt", "logs/k" + std::to_string(i), "v");
    fake.add_fault(Fault{.kind = FaultKind::Hold, .times = 1000, .method = "DELETE", .gate = "ctrl-c"});
    auto o = zub_cli_options({fake.endpoint(), home.path(), work.path(), std::nullopt});
    std::jthread signaller;
    o.on_start = [&](int pid) { signaller = interrupt_when_held(fake, pid, 2); };
    auto report = work / "report.csv";
    auto r = run_process(zub_cli_argv({"rm", "zub://bkt/logs/", "--recursive", "--force", "--confirm", "zub://bkt/logs/",
                                       "--batch-concurrency", "2", "--report-path", report.string(), "--no-manifest"}),
                         o);
    signaller = {};
    EXPECT_EQ(r.exit_code, 130) << r.err;
    EXPECT_NE(r.err.find("warn: interrupted"), std::string::npos) << r.err;
    auto out = json::parse(r.out, nullptr, false);
    ASSERT_FALSE(out.is_discarded()) << r.out;
    // Items never started: the run must not claim success.
    EXPECT_EQ(out["data"]["status"], "interrupted") << r.out;
    const auto& summary = out["data"]["summary"];
    std::size_t deletes = 0;
    for (const auto& q : fake.requests()) deletes += q.method == "DELETE";
    EXPECT_GE(deletes, 2u);
    EXPECT_LT(deletes, 40u);
    EXPECT_EQ(summary["succeeded"].get<std::size_t>() + summary["failed"].get<std::size_t>(), deletes);
    // The streamed road plans as it lists, so only the items handed out count.
    EXPECT_EQ(summary["planned"].get<std::size_t>(), deletes);
    EXPECT_EQ(report_rows(report).size(), deletes);
    int left = 0;
    for (int i = 0; i < 40; ++i) left += fake.object("bkt", "logs/k" + std::to_string(i)).has_value();
    EXPECT_EQ(static_cast<std::size_t>(left), 40 - deletes);
}

// Planned uploads from a local directory: every file has its row, those sent
// "succeeded", the rest "skipped"; never the missing-rows error of a broken
// report.
TEST(InterruptE2E, SigintMidUploadFromLocalDirectoryBooksEveryPlannedItem) {
    struct Case {
        std::string name;
        std::vector<std::string> args;  // before the report options
        std::string operation;          // of a copy row
    };
    const std::vector<Case> cases = {
        {"cp -r", {"cp", "--recursive"}, "upload"},
        {"sync", {"sync"}, "sync-copy"},
    };
    constexpr int kFiles = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mirel::test::ZubFake fake{
            mirel::test::ZubFakeOptions{.access_key_id = "AKE2E", .secret_access_key = "sk-e2e"}};
        TempDir home, work, src;
        fake.create_bucket("bkt");
        for (int i = 0; i < kFiles; ++i) src.write("f" + std::to_string(100 + i), "data");
        fake.add_fault(Fault{.kind = FaultKind::Hold, .times = 1000, .method = "PUT", .gate = "ctrl-c"});
        auto o = zub_cli_options({fake.endpoint(), home.path(), work.path(), std::nullopt});
        std::jthread signaller;
        o.on_start = [&](int pid) { signaller = interrupt_when_held(fake, pid, 2); };
        auto report = work / "report.csv";
        auto manifest = work / "manifest.csv";
        auto args = c.args;
        for (std::string a : {src.path().string(), std::string("zub://bkt/up/"), std::string("--batch-concurrency"),
                              std::string("2"), std::string("--report-path"), report.string(),
                              std::string("--manifest-path"), manifest.string(), std::string("--no-progress")})
            args.push_back(a);
        auto r = run_process(zub_cli_argv(args), o);
        signaller = {};
        EXPECT_EQ(r.exit_code, 130) << r.err;
        EXPECT_NE(r.err.find("warn: interrupted"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("missing"), std::string::npos) << r.err;
        auto out = json::parse(r.out, nullptr, false);
        ASSERT_FALSE(out.is_discarded()) << r.out << r.err;
        EXPECT_EQ(out["data"]["status"], "interrupted") << r.out;
        std::size_t puts = 0;
        for (const auto& q : fake.requests()) puts += q.method == "PUT";
        EXPECT_GE(puts, 2u);
        EXPECT_LT(puts, static_cast<std::size_t>(kFiles));
        std::map<std::string, std::size_t> by_status;
        auto rows = report_rows(report);
        for (const auto& row : rows) {
            ASSERT_GE(row.size(), 5u);
            EXPECT_EQ(row[1], c.operation);
            ++by_status[row[4]];
        }
        EXPECT_EQ(rows.size(), static_cast<std::size_t>(kFiles));
        EXPECT_EQ(by_status["succeeded"], puts);
        EXPECT_EQ(by_status["skipped"], kFiles - puts);
        EXPECT_EQ(fake.keys("bkt").size(), puts);
    }
}

}  // namespace
