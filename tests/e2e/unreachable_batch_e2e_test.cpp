// A batch against an endpoint nothing listens on, from the start or once the
// service went away in the middle of the run: the items not yet started fail
// unsent with that reason, one line on standard error says so, and the rows
// and the summary still add up. A reachable service answering 503 keeps its
// retries.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/filaro/filaro_fake.hpp"
#include "fakes/zub/zub_fake.hpp"
#include "support/csv_cells.hpp"
#include "support/filaro_cli_env.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_env.hpp"

namespace mirel::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kFiles = 50;
// Items in flight at once: at most these are ever sent.
constexpr int kInFlight = 4;

// A loopback port held bound but not listening for as long as the test
// runs: connecting is refused, and no other process (a fake of a test
// running beside this one) can take the port meanwhile.
class RefusingEndpoint {
public:
    RefusingEndpoint() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_GE(fd_, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len), 0);
        url_ = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    }
    // The port a stopped fake listened on, taken over at once.
    explicit RefusingEndpoint(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_GE(fd_, 0);
        // The stopped server's closed connections wait out their time on the
        // port; the server's own socket options let this one share it.
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        // The stopped server lets its listening socket go a moment later.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool bound = false;
        while (!(bound = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) &&
               std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(bound) << port;
        url_ = "http://127.0.0.1:" + std::to_string(port);
    }
    ~RefusingEndpoint() { ::close(fd_); }
    RefusingEndpoint(const RefusingEndpoint&) = delete;
    RefusingEndpoint& operator=(const RefusingEndpoint&) = delete;
    const std::string& url() const { return url_; }

private:
    int fd_ = -1;
    std::string url_;
};

void unset_proxies(ProcessOptions& o) {
    for (auto n : {"https_proxy", "http_proxy", "HTTPS_PROXY", "HTTP_PROXY", "ALL_PROXY", "all_proxy", "NO_PROXY",
                   "no_proxy"})
        o.env.emplace_back(n, std::nullopt);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

json data_of(const ProcessResult& r) {
    auto j = json::parse(r.out, nullptr, false);
    return j.is_object() && j.contains("data") ? j["data"] : json();
}

struct Rows {
    std::size_t total = 0, failed = 0, not_started = 0;
};

// Both families' reports: command, operation, source, destination, status,
// then the error's cells.
Rows read_rows(const fs::path& report) {
    std::ifstream in(report);
    std::string line;
    std::getline(in, line);
    Rows out;
    while (std::getline(in, line)) {
        auto cells = split_csv(line);
        EXPECT_GE(cells.size(), 6u) << line;
        if (cells.size() < 6) continue;
        // A move's sources stay: their rows are skipped deletes.
        if (cells[1] == "delete-source") {
            EXPECT_EQ(cells[4], "skipped") << line;
            continue;
        }
        ++out.total;
        out.failed += cells[4] == "failed";
        if (line.find("not started") != std::string::npos) {
            ++out.not_started;
            EXPECT_NE(line.find("cannot be reached (connection refused)"), std::string::npos) << line;
        }
    }
    return out;
}

// Every item has its failed row, at most the items in flight were sent, and
// one line tells how many were never started.
void expect_stopped_early(const ProcessResult& r, const fs::path& report, const std::string& endpoint,
                          std::size_t summary_failed) {
    EXPECT_EQ(r.exit_code, 1) << r.err << r.out;
    const Rows rows = read_rows(report);
    EXPECT_EQ(rows.total, static_cast<std::size_t>(kFiles));
    EXPECT_EQ(rows.failed, static_cast<std::size_t>(kFiles));
    EXPECT_EQ(summary_failed, static_cast<std::size_t>(kFiles)) << r.out;
    EXPECT_GE(rows.not_started, static_cast<std::size_t>(kFiles - kInFlight));
    const auto err = lines_of(r.err);
    ASSERT_EQ(err.size(), 1u) << r.err;
    EXPECT_EQ(err[0], "error: " + endpoint + " cannot be reached (connection refused); " +
                          std::to_string(rows.not_started) + " item(s) not started");
}

class UnreachableBatchE2E : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < kFiles; ++i) work.write("src/d" + std::to_string(i % 5) + "/f" + std::to_string(i), "x");
    }
    TempDir home;
    TempDir work;
};

TEST_F(UnreachableBatchE2E, ObjectUploadsStopStartingOnceTheEndpointRefuses) {
    const RefusingEndpoint refusing;
    const std::string& endpoint = refusing.url();
    // The retries each request is given stay as they are.
    auto options = zub_cli_options({endpoint, home.path(), work.path(), std::nullopt});
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"streamed", {"cp", "--recursive", "src", "zub://bkt/up/", "--no-manifest"}},
        {"planned", {"cp", "--recursive", "src", "zub://bkt/up/", "--manifest-path", "m.csv"}},
        {"move",
         {"mv", "--force", "--confirm", "src", "--recursive", "src", "zub://bkt/moved/", "--manifest-path", "mv.csv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path report = work.path() / (std::string(c.name) + ".csv");
        auto args = c.args;
        args.insert(args.end(), {"--batch-concurrency", std::to_string(kInFlight), "--report-path", report.string()});
        auto r = run_process(zub_cli_argv(args), options);
        expect_stopped_early(r, report, endpoint, data_of(r)["failed"].get<std::size_t>());
        EXPECT_EQ(data_of(r)["succeeded"], 0);
        EXPECT_TRUE(fs::exists(work.path() / "src/d0/f0"));
    }
}

TEST_F(UnreachableBatchE2E, DriveUploadsStopStartingOnceTheEndpointRefuses) {
    FilaroFake fake;
    const RefusingEndpoint refusing;
    const std::string& endpoint = refusing.url();
    auto options = filaro_cli_options(fake, home.path());
    for (auto& [name, value] : options.env)
        if (name == "FILARO_ENDPOINT") value = endpoint;
    unset_proxies(options);
    options.cwd = work.path();
    const fs::path report = work.path() / "drive.csv";
    auto r = run_process({built_program("qo-filaro-cli").string(), "--output", "json", "cp", "--recursive", "src",
                          "filaro://i1/s1/up", "--batch-concurrency", std::to_string(kInFlight), "--report-path",
                          report.string()},
                         options);
    expect_stopped_early(r, report, endpoint, data_of(r)["summary"]["failed"].get<std::size_t>());
}

// Stops `stop` once `reached` says the run got far enough, and holds the
// port it freed, refusing, for the rest of the test.
class KillMidRun {
public:
    KillMidRun(std::function<bool()> reached, std::function<void()> stop, int port)
        : thread_([this, reached = std::move(reached), stop = std::move(stop), port] {
              (void)reached();
              stop();
              refusing_.emplace(port);
          }) {}
    void join() { thread_.join(); }

private:
    std::optional<RefusingEndpoint> refusing_;
    std::thread thread_;
};

// The items whose requests the fake holds until it stops (f4, f40 to f49):
// once every worker waits on one, the items before them are done and the
// ones after them not started, whatever the timing.
constexpr const char* kHeldItems = "f4";
constexpr const char* kGate = "mid-run";

// After some items succeeded the service goes away: the run stops starting
// items, books the rest as not started and tells it in one line; only the
// items in flight may warn on their own.
void expect_stopped_mid_run(const ProcessResult& r, const fs::path& report, const std::string& endpoint,
                            const json& summary) {
    EXPECT_EQ(r.exit_code, 1) << r.err << r.out;
    const Rows rows = read_rows(report);
    EXPECT_EQ(rows.total, static_cast<std::size_t>(kFiles)) << r.err;
    // sync counts what it wrote by direction.
    const char* done = summary.contains("uploaded") ? "uploaded" : "succeeded";
    ASSERT_TRUE(summary.contains(done)) << r.out;
    EXPECT_GE(summary[done].get<std::uint64_t>(), 1u) << summary;
    EXPECT_GT(rows.not_started, 0u) << r.err;
    const auto err = lines_of(r.err);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), "error: " + endpoint + " cannot be reached (connection refused); " +
                              std::to_string(rows.not_started) + " item(s) not started");
    EXPECT_LE(err.size(), static_cast<std::size_t>(kInFlight) + 1) << r.err;
}

TEST_F(UnreachableBatchE2E, ObjectBatchesStopStartingOnceTheServiceGoesAway) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* counted;  // the method whose requests are the items
        bool download = false;
    };
    const Case cases[] = {
        {"cp up", {"cp", "--recursive", "src", "zub://bkt/up/"}, "PUT"},
        {"mv up", {"mv", "--force", "--confirm", "src", "--recursive", "src", "zub://bkt/moved/"}, "PUT"},
        {"sync up", {"sync", "src", "zub://bkt/synced/"}, "PUT"},
        {"cp down", {"cp", "--recursive", "zub://bkt/src/", "down"}, "GET", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZubFake fake{ZubFakeOptions{.access_key_id = kE2EAccessKey, .secret_access_key = kE2ESecretKey}};
        fake.create_bucket("bkt");
        if (c.download)
            for (int i = 0; i < kFiles; ++i)
                fake.put_object("bkt", "src/d" + std::to_string(i % 5) + "/f" + std::to_string(i), "x");
        // The default retries: each item in flight keeps its own.
        auto options = zub_cli_options({fake.endpoint(), home.path(), work.path(), std::nullopt});
        const std::string endpoint = fake.endpoint();
        const fs::path report = work.path() / (std::string(c.name) + ".csv");
        auto args = c.args;
        args.insert(args.end(), {"--batch-concurrency", std::to_string(kInFlight), "--report-path", report.string()});
        fake.add_fault(Fault{.kind = FaultKind::Hold, .times = 1000, .method = c.counted, .path_contains = kHeldItems,
                             .gate = kGate});
        KillMidRun kill([&] { return fake.wait_held(kGate, kInFlight); }, [&] { fake.stop(); }, fake.port());
        auto r = run_process(zub_cli_argv(args), options);
        kill.join();
        expect_stopped_mid_run(r, report, endpoint, data_of(r));
        EXPECT_TRUE(c.download || fs::exists(work.path() / "src/d0/f0"));
    }
}

TEST_F(UnreachableBatchE2E, DriveUploadsStopStartingOnceTheServiceGoesAway) {
    FilaroFake fake;
    fake.add_instance("i1");
    fake.add_space("i1", "s1");
    auto options = filaro_cli_options(fake, home.path());
    unset_proxies(options);
    options.cwd = work.path();
    const std::string endpoint = fake.endpoint();
    const fs::path report = work.path() / "drive-gone.csv";
    FilaroFault held;
    held.kind = FilaroFaultKind::Hold;
    held.times = 1000;
    held.method = "POST";
    held.path_contains = kHeldItems;
    held.gate = kGate;
    fake.add_fault(held);
    KillMidRun kill([&] { return fake.wait_held(kGate, kInFlight); }, [&] { fake.stop(); }, fake.port());
    auto r = run_process({built_program("qo-filaro-cli").string(), "--output", "json", "cp", "--recursive", "src",
                          "filaro://i1/s1/up", "--batch-concurrency", std::to_string(kInFlight), "--report-path",
                          report.string()},
                         options);
    kill.join();
    expect_stopped_mid_run(r, report, endpoint, data_of(r)["summary"]);
}

// The upload aborts of rm --include-uploads stop as every batch does once
// the service went away while the fifth was held: the rest fail unsent, and
// one line says how many were not started.
TEST_F(UnreachableBatchE2E, UploadAbortsStopStartingOnceTheServiceGoesAway) {
    auto key = [](int i) { return "up/u" + std::to_string(10000 + i); };
    for (const bool drive : {false, true}) {
        SCOPED_TRACE(drive ? "drive" : "object");
        const fs::path report = work.path() / (drive ? "drive-aborts.csv" : "aborts.csv");
        std::optional<ZubFake> zub;
        std::optional<FilaroFake> filaro;
        ProcessOptions options;
        std::vector<std::string> argv;
        std::function<bool()> held;
        std::function<void()> stop;
        int port = 0;
        if (drive) {
            filaro.emplace();
            const fs::path dir = home.path() / ".zub/checkpoints/qo-filaro";
            fs::create_directories(dir);
            for (int i = 0; i < kFiles; ++i) {
                const json cp = {{"instance", "i1"},   {"space", "s1"},    {"file_path", key(i)},
                                 {"source_path", "/x"}, {"file_size", 1},  {"part_size", 16777216},
                                 {"upload_id", filaro->open_upload("i1", "s1", key(i))},
                                 {"completed_parts", json::array()}};
                std::ofstream(dir / (std::to_string(10000 + i) + ".json")) << cp.dump();
            }
            FilaroFault f;
            f.kind = FilaroFaultKind::Hold;
            f.times = 1000;
            f.method = "DELETE";
            f.path_contains = key(4);
            f.gate = kGate;
            filaro->add_fault(f);
            options = filaro_cli_options(*filaro, home.path());
            unset_proxies(options);
            argv = {built_program("qo-filaro-cli").string(), "--output", "json", "rm", "filaro://i1/s1/up/",
                    "--recursive", "--include-uploads", "--force", "--confirm", "filaro://i1/s1/up/", "--report-path",
                    report.string()};
            held = [&] { return filaro->wait_held(kGate, 1); };
            stop = [&] { filaro->stop(); };
            port = filaro->port();
        } else {
            zub.emplace(ZubFakeOptions{.access_key_id = kE2EAccessKey, .secret_access_key = kE2ESecretKey});
            zub->create_bucket("bkt");
            for (int i = 0; i < kFiles; ++i) zub->open_upload("bkt", key(i));
            zub->add_fault(
                Fault{.kind = FaultKind::Hold, .times = 1000, .method = "DELETE", .path_contains = key(4), .gate = kGate});
            options = zub_cli_options({zub->endpoint(), home.path(), work.path(), std::nullopt});
            argv = zub_cli_argv({"rm", "zub://bkt/up/", "--recursive", "--include-uploads", "--force", "--confirm",
                                 "zub://bkt/up/", "--report-path", report.string()});
            held = [&] { return zub->wait_held(kGate, 1); };
            stop = [&] { zub->stop(); };
            port = zub->port();
        }
        const std::string endpoint = "http://127.0.0.1:" + std::to_string(port);
        KillMidRun kill(held, stop, port);
        auto r = run_process(argv, options);
        kill.join();
        EXPECT_EQ(r.exit_code, 1) << r.err << r.out;
        std::size_t aborts = 0, succeeded = 0, not_started = 0;
        std::ifstream in(report);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            auto cells = split_csv(line);
            ASSERT_GE(cells.size(), 5u) << line;
            if (cells[1] != "abort-upload") continue;
            ++aborts;
            succeeded += cells[4] == "succeeded";
            if (line.find("not started") != std::string::npos) {
                ++not_started;
                EXPECT_EQ(cells[4], "failed") << line;
                EXPECT_NE(line.find("cannot be reached (connection refused)"), std::string::npos) << line;
            }
        }
        EXPECT_EQ(aborts, static_cast<std::size_t>(kFiles));
        // What went before the held abort; the service may still answer a
        // few while it stops.
        EXPECT_GE(succeeded, 4u);
        EXPECT_GT(not_started, 0u);
        const auto err = lines_of(r.err);
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.back(), "error: " + endpoint + " cannot be reached (connection refused); " +
                                  std::to_string(not_started) + " item(s) not started");
    }
}

// A service that answers, if only with 503 at first, is no unreachable one:
// every upload keeps its retries and gets through.
TEST_F(UnreachableBatchE2E, ReachableServiceAnswering503KeepsItsRetries) {
    ZubFake fake{ZubFakeOptions{.access_key_id = kE2EAccessKey, .secret_access_key = kE2ESecretKey}};
    fake.create_bucket("bkt");
    Fault busy;
    busy.kind = FaultKind::Status;
    busy.status = 503;
    busy.retry_after = "0";
    busy.method = "PUT";
    busy.times = 3;  // within one item's budget of four sends
    fake.add_fault(busy);
    auto options = zub_cli_options({fake.endpoint(), home.path(), work.path(), std::nullopt});
    const fs::path report = work.path() / "busy.csv";
    auto r = run_process(zub_cli_argv({"cp", "--recursive", "src", "zub://bkt/up/", "--no-manifest",
                                       "--batch-concurrency", "1", "--report-path", report.string()}),
                         options);
    EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
    EXPECT_EQ(data_of(r)["succeeded"], kFiles);
    EXPECT_EQ(r.err.find("cannot be reached"), std::string::npos) << r.err;
    EXPECT_TRUE(fake.object("bkt", "up/d0/f0"));
}

}  // namespace
}  // namespace mirel::test
