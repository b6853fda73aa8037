// The deletes of a recursive rm against the loopback fake: folders after
// what lies below them, rows for filtered keys, and a report that breaks in
// the middle of a run stopping every further delete.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/zub/zub_fake.hpp"
#include "support/test_support.hpp"
#include "support/zub_fake_client.hpp"
#include "zub/handler/batch/rm.hpp"

namespace mirel::zub {
namespace {

namespace fs = std::filesystem;

class RmFakeTest : public ::testing::Test {
protected:
    void SetUp() override { fake.create_bucket("bkt"); }
    ZubClient client() { return test::fake_zub_client(fake.endpoint(), 0); }
    std::vector<std::string> deleted_keys() {
        std::vector<std::string> out;
        for (const auto& r : fake.requests())
            if (r.method == "DELETE") out.push_back(r.target.substr(r.target.find("/bkt/") + 5));
        return out;
    }
    std::vector<std::string> rows(const fs::path& p) {
        std::ifstream in(p);
        std::vector<std::string> out;
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) out.push_back(line);
        return out;
    }

    test::EnvGuard edition{"MIREL_ZUB_CONFIG_BINARY", "qo-zub"};
    test::ZubFake fake;
    test::TempDir dir;
};

TEST_F(RmFakeTest, BottomUpDeletesFoldersAfterTheirContentsDeepestFirst) {
    for (std::string_view k : {"a/b/c.txt", "a/x", "a/b/", "a/", "a/skip.log"})
        fake.put_object("bkt", std::string(k), k.ends_with('/') ? "" : "x");
    auto c = client();
    BatchReport report;
    const auto path = dir / "r.csv";
    ASSERT_TRUE(report.open(path.string(), "qo-zub rm", false));
    cli::RmArgs args;
    args.exclude = "*.log";
    RmDeleteRun run{c, "bkt", 4, report};
    rm_recursive_process_page(run, args, {"a/b/c.txt", "a/x", "a/b/", "a/skip.log", "a/"}, true, true);
    ASSERT_TRUE(report.finalize());
    auto order = deleted_keys();
    ASSERT_EQ(order.size(), 4u);
    std::sort(order.begin(), order.begin() + 2);
    EXPECT_EQ(order, (std::vector<std::string>{"a/b/c.txt", "a/x", "a/b/", "a/"}));
    EXPECT_EQ(report.summary.planned, 5u);
    EXPECT_EQ(report.summary.succeeded, 4u);
    EXPECT_EQ(report.summary.skipped, 1u);
    EXPECT_TRUE(fake.object("bkt", "a/skip.log"));
    auto lines = rows(path);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "qo-zub rm,delete,zub://bkt/a/skip.log,,skipped,,,,false,2,1");
}

// Once a row cannot be written no further delete starts; every delete that
// was sent has been booked, and the keys never sent are still there.
TEST_F(RmFakeTest, BrokenReportStopsFurtherDeletes) {
    std::vector<std::string> keys;
    for (int i = 0; i < 8; ++i) {
        keys.push_back("k" + std::to_string(i));
        fake.put_object("bkt", keys.back(), "x");
    }
    auto c = client();
    // A plan that knows only the first key: the second row breaks the report.
    auto plan = transfer::make_manifest_plan({transfer::ManifestAction{.operation = "delete", .source = "zub://bkt/k0"}});
    BatchReport report;
    ASSERT_TRUE(report.open((dir / "r.csv").string(), "qo-zub rm", false, &plan));
    cli::RmArgs args;
    RmDeleteRun run{c, "bkt", 1, report};
    rm_recursive_process_page(run, args, keys, false, true);
    auto r = report.finalize();
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().display().find("failed to stream transfer report"), std::string::npos);
    EXPECT_EQ(deleted_keys(), (std::vector<std::string>{"k0", "k1"}));
    EXPECT_EQ(report.summary.succeeded, 2u);
    for (int i = 2; i < 8; ++i) EXPECT_TRUE(fake.object("bkt", keys[i])) << i;
}

// Failed deletes are outcomes, not errors: each gets its row and the run goes on.
TEST_F(RmFakeTest, FailedDeletesAreRowsAndTheRunGoesOn) {
    for (int i = 0; i < 10; ++i) fake.put_object("bkt", "d/" + std::to_string(i), "x");
    fake.add_fault(test::Fault{.kind = test::FaultKind::Status, .status = 503, .times = 3, .method = "DELETE"});
    auto c = client();
    BatchReport report;
    const auto path = dir / "r.csv";
    ASSERT_TRUE(report.open(path.string(), "qo-zub rm", false));
    cli::RmArgs args;
    RmDeleteRun run{c, "bkt", 3, report};
    std::vector<std::string> keys;
    for (int i = 0; i < 10; ++i) keys.push_back("d/" + std::to_string(i));
    rm_recursive_process_page(run, args, keys, false, true);
    ASSERT_TRUE(report.finalize());
    EXPECT_EQ(report.summary.failed, 3u);
    EXPECT_EQ(report.summary.succeeded, 7u);
    auto lines = rows(path);
    ASSERT_EQ(lines.size(), 10u);
    for (const auto& l : lines) {
        auto key = l.substr(l.find("zub://bkt/") + 10);
        key = key.substr(0, key.find(','));
        EXPECT_EQ(l.find(",failed,") != std::string::npos, fake.object("bkt", key).has_value()) << l;
    }
}

}  // namespace
}  // namespace mirel::zub
