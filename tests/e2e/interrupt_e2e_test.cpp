// Ctrl-C during a batch: the items in flight finish and are booked, nothing
// new starts, the report is complete for what ran and the run ends with 130.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/zub/zub_fake.hpp"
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

TEST(InterruptE2E, SigintMidBatchDrainsInFlightItemsAndFinalizesTheReport) {
    mirel::test::ZubFake fake{mirel::test::ZubFakeOptions{.access_key_id = "AKE2E", .secret_access_key = "sk-e2e"}};
    TempDir home, work;
    fake.create_bucket("bkt");
    for (int i = 0; i < 40; ++i) fake.put_object("bkt", "logs/k" + std::to_string(i), "v");
    // Every delete is held a little, so two are in flight when the signal comes.
    fake.add_fault(Fault{.kind = FaultKind::Slow, .delay = std::chrono::milliseconds(150), .times = 1000,
                         .method = "DELETE"});
    auto o = zub_cli_options({fake.endpoint(), home.path(), work.path(), std::nullopt});
    o.timeout_seconds = 60;
    std::jthread signaller;
    o.on_start = [&](int pid) {
        signaller = std::jthread([&fake, pid](std::stop_token st) {
            // Signal once the first delete has reached the fake: the pool is running.
            while (!st.stop_requested()) {
                for (const auto& r : fake.requests())
                    if (r.method == "DELETE") {
                        ::kill(pid, SIGINT);
                        return;
                    }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    };
    auto report = work / "report.csv";
    auto r = run_process(zub_cli_argv({"rm", "zub://bkt/logs/", "--recursive", "--force", "--confirm", "zub://bkt/logs/",
                                       "--batch-concurrency", "2", "--report-path", report.string(), "--no-manifest"}),
                         o);
    signaller = {};
    EXPECT_EQ(r.exit_code, 130) << r.err;
    EXPECT_NE(r.err.find("warn: interrupted"), std::string::npos) << r.err;
    // The summary was printed, and it books exactly what was sent.
    auto out = json::parse(r.out, nullptr, false);
    ASSERT_FALSE(out.is_discarded()) << r.out;
    // Items never started: the run must not claim success.
    EXPECT_EQ(out["data"]["status"], "interrupted") << r.out;
    const auto& summary = out["data"]["summary"];
    std::size_t deletes = 0;
    for (const auto& q : fake.requests()) deletes += q.method == "DELETE";
    EXPECT_GE(deletes, 1u);
    EXPECT_LT(deletes, 40u);
    EXPECT_EQ(summary["succeeded"].get<std::size_t>() + summary["failed"].get<std::size_t>(), deletes);
    // The streamed road plans as it lists, so only the items handed out count.
    EXPECT_EQ(summary["planned"].get<std::size_t>(), deletes);
    std::ifstream in(report);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.size(), deletes + 1);  // the header and one row per delete sent
    int left = 0;
    for (int i = 0; i < 40; ++i) left += fake.object("bkt", "logs/k" + std::to_string(i)).has_value();
    EXPECT_EQ(static_cast<std::size_t>(left), 40 - deletes);
}

}  // namespace
