// cp --recursive of many small files through the built CLI against the fake
// (a child process), beside the rival in the same run: a sequential loop of
// curl processes doing the same uploads through presigned URLs. The fake's
// own request ceiling is measured with wrk when it is installed. Each road
// prints wall time, client CPU and the fake's CPU; ratios per file follow.
//
//   ninja -C build zub-fake qo-zub-cli bench_cpr_bench
//   cd build && ./bench_cpr_bench     # MIREL_BENCH_FILES=10000, MIREL_BENCH_RIVAL_FILES=1000

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_process.hpp"

namespace {

using namespace bench;
namespace fs = std::filesystem;

struct CprTimed {
    double wall = 0, client_cpu = 0, fake_cpu = 0;
    int failures = 0;
};

std::vector<std::string> cli_env(const Fake& fake, const std::string& home) {
    return {"HOME=" + home, "ZUB_ENDPOINT=" + fake.endpoint, "ZUB_REGION=cn-north", "ZUB_ACCESS_KEY=AKB",
            "ZUB_SECRET_KEY=skb", "PATH=/usr/bin:/bin"};
}

fs::path make_tree(const fs::path& root, std::size_t files) {
    std::mt19937 gen(42);
    std::string block(4096, '\0');
    for (std::size_t i = 0; i < files; ++i) {
        for (auto& c : block) c = static_cast<char>(gen());
        fs::path p = root / ("d" + std::to_string(i / 500)) / ("f" + std::to_string(i) + ".bin");
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << block;
    }
    return root;
}

std::string presign(const std::string& cli, const std::vector<std::string>& env, const std::string& uri,
                    const std::string& method) {
    auto r = run_cli({cli, "presign", uri, "--method", method, "--output", "json"}, env);
    auto j = nlohmann::json::parse(r.out, nullptr, false);
    if (j.is_discarded() || !j["data"].contains("url")) return {};
    return j["data"]["url"].get<std::string>();
}

void print(const char* road, std::size_t files, const CprTimed& t) {
    std::printf("%-16s files=%6zu wall_s=%7.2f client_cpu_s=%6.2f fake_cpu_s=%6.2f ms_per_file=%6.3f failures=%d\n",
                road, files, t.wall, t.client_cpu, t.fake_cpu, t.wall * 1000.0 / static_cast<double>(files),
                t.failures);
    std::fflush(stdout);
}

}  // namespace

int main() {
    const char* f = std::getenv("MIREL_BENCH_FILES");
    const char* rf = std::getenv("MIREL_BENCH_RIVAL_FILES");
    const std::size_t files = f ? std::strtoull(f, nullptr, 10) : 10000;
    const std::size_t rival_files = std::min<std::size_t>(rf ? std::strtoull(rf, nullptr, 10) : 1000, files);
    const std::string cli = fs::absolute("qo-zub-cli").string();
    fs::path base = fs::temp_directory_path() / ("cpr-bench-" + std::to_string(getpid()));
    fs::path home = base / "home";
    fs::create_directories(home);
    fs::path tree = make_tree(base / "tree", files);

    Fake fake(0);
    const auto env = cli_env(fake, home.string());

    // The CLI: the whole tree, 16 files in flight.
    CprTimed ours;
    {
        double fake0 = cpu_of(fake.pid);
        auto t0 = std::chrono::steady_clock::now();
        auto r = run_cli({cli, "cp", "--recursive", tree.string(), "zub://bench/ours/", "--batch-concurrency", "16",
                          "--no-progress", "--no-manifest", "--report-failures-only", "--output", "json"},
                         env);
        ours.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ours.fake_cpu = cpu_of(fake.pid) - fake0;
        ours.client_cpu = r.cpu;
        auto j = nlohmann::json::parse(r.out, nullptr, false);
        ours.failures = j.is_discarded() ? -1 : j["data"]["failed"].get<int>();
        if (!j.is_discarded() && j["data"]["succeeded"].get<std::size_t>() != files) ours.failures = -1;
    }
    print("cp-r-pool16", files, ours);

    // The rival: one curl process per file, one after another.
    const std::string curl = which("curl");
    CprTimed rival;
    if (curl.empty()) {
        std::printf("curl not installed: rival skipped\n");
    } else {
        std::vector<std::pair<std::string, std::string>> jobs;
        for (std::size_t i = 0; i < rival_files; ++i) {
            std::string rel = "d" + std::to_string(i / 500) + "/f" + std::to_string(i) + ".bin";
            jobs.emplace_back((tree / rel).string(), presign(cli, env, "zub://bench/rival/" + rel, "PUT"));
        }
        double fake0 = cpu_of(fake.pid);
        auto t0 = std::chrono::steady_clock::now();
        for (const auto& [file, url] : jobs) {
            auto r = run_cli({curl, "-s", "-f", "-o", "/dev/null", "-H", "Expect:", "-T", file, url}, env);
            rival.client_cpu += r.cpu;
            if (url.empty() || !WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0) ++rival.failures;
        }
        rival.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        rival.fake_cpu = cpu_of(fake.pid) - fake0;
        print("curl-sequential", rival_files, rival);
        double a = rival.wall / static_cast<double>(rival_files), b = ours.wall / static_cast<double>(files);
        std::printf("ratio curl-sequential/cp-r-pool16 per file = %.2fx\n", b > 0 ? a / b : 0.0);
    }

    // The fake's own ceiling: small GETs with 16 connections.
    const std::string wrk = which("wrk");
    if (wrk.empty()) {
        std::printf("wrk not installed: the fake's request ceiling is not measured (apt-get install wrk)\n");
    } else {
        std::string url = presign(cli, env, "zub://bench/ours/d0/f0.bin", "GET");
        auto rps_of = [](const std::string& out) {
            auto p = out.find("Requests/sec:");
            return p == std::string::npos ? 0.0 : std::strtod(out.c_str() + p + 13, nullptr);
        };
        // As many connections as the fake has serving threads: more would wait
        // on kept-alive connections and measure the wait, not the server. Both
        // connection styles are shown: a kept-alive rate far below the closed
        // one means replies stall on small writes (Nagle, delayed ACK).
        double fake0 = cpu_of(fake.pid);
        auto closed = run_cli({wrk, "-t", "2", "-c", "8", "-d", "5s", "-H", "Connection: close", url}, env);
        double fake_cpu = cpu_of(fake.pid) - fake0;
        auto kept = run_cli({wrk, "-t", "2", "-c", "8", "-d", "3s", url}, env);
        double rps = rps_of(closed.out);
        std::printf("wrk-ceiling      requests_per_s=%9.1f fake_cpu_s=%6.2f (5 s, 8 connections, 4 KiB GET, "
                    "Connection: close); kept-alive requests_per_s=%.1f\n",
                    rps, fake_cpu, rps_of(kept.out));
        if (rps > 0) {
            double ours_rps = static_cast<double>(files) / ours.wall;
            std::printf("cp-r-pool16 uploads_per_s=%.1f = %.0f%% of the fake's GET ceiling\n", ours_rps,
                        100.0 * ours_rps / rps);
        }
    }
    fs::remove_all(base);
    return 0;
}
