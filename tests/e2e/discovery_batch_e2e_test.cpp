// zub-cli batches whose service name finds no instance: the agent answers []
// or 503 for it. The batch looks the name up for the items in flight only,
// starts no other item, tells it in one line and uploads nothing; the
// commands that list first stop at the listing with the lookup's own words.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/consul/consul_fake.hpp"
#include "fakes/zub/zub_fake.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_env.hpp"

namespace mirel::test {
namespace discovery_batch_e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 50;
constexpr int kInFlight = 4;
const std::string kService = "morvane.zub.zubapi.service.lf";

std::vector<std::string> stderr_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

struct NoInstance {
    const char* name;
    FakeReply reply;
    const char* words;  // the lookup's own failure
};

const NoInstance kNoInstance[] = {
    {"empty answer", {200, "[]"}, "Transfer failed: No available addresses from KSN resolver"},
    {"agent 503", {503, "busy"}, "Transfer failed: Consul lookup returned status 503 Service Unavailable"},
};

class DiscoveryBatchE2E : public ::testing::Test {
protected:
    ZubFake fake{ZubFakeOptions{.access_key_id = kE2EAccessKey, .secret_access_key = kE2ESecretKey}};
    ConsulFake consul;
    TempDir home;
    TempDir work;

    void SetUp() override {
        fake.create_bucket("bkt");
        fake.put_object("bkt", "x/f", "f");
        for (int i = 0; i < kFiles; ++i) work.write("src/d" + std::to_string(i % 5) + "/f" + std::to_string(i), "x");
    }

    // The store's own service name gives `reply`; the naming service has no
    // instance, so the configured ksn is the target.
    ProcessResult run(std::vector<std::string> args) const {
        std::vector<std::string> argv{built_program("zub-cli").string(), "--ksn", "morvane.zub.zubapi", "--idc", "lf"};
        argv.insert(argv.end(), args.begin(), args.end());
        // The retries each request is given stay as they are.
        return run_process(argv, internal_cli_options({"", home.path(), work.path(), std::nullopt}, consul.address()));
    }

    std::size_t service_lookups() const {
        std::size_t n = 0;
        for (const auto& t : consul.lookups()) n += t.find("name=" + kService) != std::string::npos;
        return n;
    }

    void expect_nothing_written() const {
        for (const auto& r : fake.requests()) EXPECT_TRUE(r.method == "GET" || r.method == "HEAD") << r.target;
        EXPECT_EQ(fake.keys("bkt"), std::vector<std::string>{"x/f"});
        EXPECT_TRUE(fs::exists(work.path() / "src/d0/f0"));
    }
};

TEST_F(DiscoveryBatchE2E, UploadsStopStartingOnceTheServiceNameFindsNoInstance) {
    const std::vector<std::string> roads[] = {
        {"cp", "--recursive", "src", "zub://bkt/up/", "--no-manifest"},
        {"cp", "--recursive", "src", "zub://bkt/up/", "--manifest-path", "m.csv"},
        {"mv", "--recursive", "src", "zub://bkt/moved/", "--force", "--confirm", "src", "--manifest-path", "mv.csv"},
    };
    for (const auto& c : kNoInstance) {
        consul.set_lookup(kService, c.reply);
        for (const auto& road : roads) {
            SCOPED_TRACE(std::string(c.name) + ": " + road[0] + " " + road.back());
            const std::size_t before = service_lookups();
            const fs::path report = work.path() / "report.csv";
            auto args = road;
            args.insert(args.end(),
                        {"--batch-concurrency", std::to_string(kInFlight), "--report-path", report.string()});
            auto r = run(args);
            EXPECT_EQ(r.exit_code, 1) << r.err << r.out;
            // Only the items in flight asked for the name.
            EXPECT_GE(service_lookups() - before, 1u);
            EXPECT_LE(service_lookups() - before, static_cast<std::size_t>(kInFlight));
            std::ifstream in(report);
            std::string line;
            std::getline(in, line);
            std::size_t rows = 0, not_started = 0, own_words = 0;
            while (std::getline(in, line)) {
                if (line.find("delete-source") != std::string::npos) continue;
                ++rows;
                EXPECT_NE(line.find("failed"), std::string::npos) << line;
                not_started += line.find("not started: service " + kService +
                                         " cannot be reached (name not resolved)") != std::string::npos;
                own_words += line.find(std::string(c.words).substr(std::string("Transfer failed: ").size())) !=
                             std::string::npos;
            }
            EXPECT_EQ(rows, static_cast<std::size_t>(kFiles));
            EXPECT_GE(not_started, static_cast<std::size_t>(kFiles - kInFlight));
            EXPECT_EQ(not_started + own_words, static_cast<std::size_t>(kFiles));
            const auto err = stderr_lines(r.err);
            ASSERT_EQ(err.size(), 1u) << r.err;
            EXPECT_EQ(err[0], "error: service " + kService + " cannot be reached (name not resolved); " +
                                  std::to_string(not_started) + " item(s) not started");
            expect_nothing_written();
        }
    }
}

// The commands that list before they start an item stop at that listing,
// with the lookup's own words and its exit code.
TEST_F(DiscoveryBatchE2E, ListingFirstCommandsStopAtTheListing) {
    const std::vector<std::string> roads[] = {
        {"sync", "src", "zub://bkt/up/"},
        {"cp", "--recursive", "zub://bkt/x/", "out"},
        {"rm", "--recursive", "zub://bkt/x/", "--force", "--confirm", "zub://bkt/x/"},
        {"ls", "zub://bkt/x/"},
    };
    for (const auto& c : kNoInstance) {
        consul.set_lookup(kService, c.reply);
        for (const auto& road : roads) {
            SCOPED_TRACE(std::string(c.name) + ": " + road[0] + " " + road[1]);
            const std::size_t before = service_lookups();
            auto r = run(road);
            EXPECT_EQ(r.exit_code, 8) << r.err << r.out;
            EXPECT_LE(service_lookups() - before, static_cast<std::size_t>(kInFlight));
            EXPECT_EQ(error_message(r), c.words) << r.err;
            expect_nothing_written();
            EXPECT_FALSE(fs::exists(work.path() / "out/f"));
        }
    }
}

}  // namespace
}  // namespace discovery_batch_e2e
}  // namespace mirel::test
