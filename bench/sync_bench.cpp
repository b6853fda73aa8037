// sync of a directory of small files up to the fake (a child process), at
// batch concurrency 16, beside two rivals in the same run: a sequential loop
// of curl processes, one PUT each (a tenth of the files), and the fake's own
// request ceiling for 4 KiB PUTs measured with wrk (skipped with a message
// when wrk is absent). A second sync with nothing to do shows the cost of the
// comparison alone. The fake's CPU is printed beside each.
//
//   ninja -C build zub-fake qo-zub-cli bench_sync_bench
//   cd build && ./bench_sync_bench          # MIREL_BENCH_FILES=10000 (default), 4 KiB each

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_process.hpp"

namespace {

using namespace bench;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFileSize = 4096;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

bool have(const char* tool) {
    std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

void line(const char* road, std::size_t files, double wall, double client_cpu, double fake_cpu) {
    std::printf("%-16s files=%6zu wall_s=%7.2f client_cpu_s=%6.2f fake_cpu_s=%6.2f ms_per_file=%6.3f\n", road, files,
                wall, client_cpu, fake_cpu, wall * 1000.0 / static_cast<double>(std::max<std::size_t>(files, 1)));
    std::fflush(stdout);
}

}  // namespace

int main() {
    const char* n = std::getenv("MIREL_BENCH_FILES");
    const std::size_t files = n ? std::strtoull(n, nullptr, 10) : 10000;
    const std::size_t rival_files = std::max<std::size_t>(files / 10, 100);
    const fs::path root = fs::temp_directory_path() / ("sync-bench-" + std::to_string(getpid()));
    const fs::path src = root / "src", home = root / "home";
    fs::create_directories(home);
    const std::string body(kFileSize, 'x');
    for (std::size_t i = 0; i < files; ++i) {
        fs::path p = src / ("d" + std::to_string(i / 1000)) / ("f" + std::to_string(i) + ".bin");
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << body;
    }

    Fake fake(0, {"--no-verify"});
    const std::string cli = fs::absolute("qo-zub-cli").string();
    std::vector<std::string> env{"HOME=" + home.string(), "ZUB_ENDPOINT=" + fake.endpoint, "ZUB_REGION=cn-north",
                                 "ZUB_ACCESS_KEY=AKB", "ZUB_SECRET_KEY=skb"};
    auto sync = [&](const char* road) {
        double f0 = cpu_of(fake.pid);
        auto t0 = Clock::now();
        auto r = run_cli({cli, "sync", src.string(), "zub://bench/up/", "--batch-concurrency", "16", "--no-progress",
                          "--no-list-echo", "--no-manifest", "--report-failures-only", "--output", "json"},
                         env);
        double wall = since(t0);
        line(road, files, wall, r.cpu, cpu_of(fake.pid) - f0);
        auto j = nlohmann::json::parse(r.out, nullptr, false);
        if (!j.is_discarded()) {
            auto d = j["data"];
            for (auto k : {"report_path", "service_request_ids", "service_request_ids_omitted", "source"}) d.erase(k);
            std::printf("  summary %s exit=%d\n", d.dump().c_str(), WEXITSTATUS(r.status));
        }
        return wall;
    };
    const double sync_wall = sync("sync_pool16");
    sync("sync_unchanged");

    // The rival: one curl process per file, one after another.
    double curl_wall = 0;
    if (have("curl")) {
        double f0 = cpu_of(fake.pid);
        double cpu = 0;
        auto t0 = Clock::now();
        for (std::size_t i = 0; i < rival_files; ++i) {
            fs::path p = src / ("d" + std::to_string(i / 1000)) / ("f" + std::to_string(i) + ".bin");
            auto r = run_cli({"/usr/bin/env", "curl", "-s", "-o", "/dev/null", "-T", p.string(),
                              fake.endpoint + "/bench/curl/f" + std::to_string(i) + ".bin"},
                             {"PATH=/usr/bin:/bin"});
            cpu += r.cpu;
        }
        curl_wall = since(t0);
        line("curl_sequential", rival_files, curl_wall, cpu, cpu_of(fake.pid) - f0);
    } else {
        std::printf("curl_sequential  skipped: curl is not installed\n");
    }

    // The fake's ceiling: 4 KiB PUTs from wrk on 16 connections for 5 s.
    double ceiling_rps = 0;
    if (have("wrk")) {
        fs::path lua = root / "put.lua";
        std::ofstream(lua) << "wrk.method = \"PUT\"\nwrk.body = string.rep(\"x\", " << kFileSize
                           << ")\nwrk.headers[\"Content-Type\"] = \"application/octet-stream\"\n";
        double f0 = cpu_of(fake.pid);
        auto r = run_cli({"/usr/bin/env", "wrk", "-t4", "-c16", "-d5s", "-s", lua.string(),
                          fake.endpoint + "/bench/wrk/object"},
                         {"PATH=/usr/bin:/bin"});
        double fake_cpu = cpu_of(fake.pid) - f0;
        auto at = r.out.find("Requests/sec:");
        if (at != std::string::npos) ceiling_rps = std::strtod(r.out.c_str() + at + 13, nullptr);
        std::printf("wrk_ceiling      put_4KiB_per_s=%9.0f fake_cpu_s=%6.2f (5 s, 16 connections)\n", ceiling_rps,
                    fake_cpu);
    } else {
        std::printf("wrk_ceiling      skipped: wrk is not installed (apt-get install -y wrk)\n");
    }

    if (curl_wall > 0)
        std::printf("ratio curl_sequential/sync per file = %.2fx\n",
                    (curl_wall / static_cast<double>(rival_files)) / (sync_wall / static_cast<double>(files)));
    if (ceiling_rps > 0)
        std::printf("ratio sync/fake ceiling = %.2fx (ceiling would take %.2f s for %zu PUTs)\n",
                    sync_wall / (static_cast<double>(files) / ceiling_rps), static_cast<double>(files) / ceiling_rps,
                    files);
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
