// cp --recursive of many small files into the drive fake (a child process)
// at 16 items in flight, beside the fake's own request ceiling for the same
// 4 KiB uploads measured with wrk in the same run (skipped with a message
// when wrk is absent). Prints wall time, client CPU and the fake's CPU, and
// the ratio to the ceiling.
//
//   ninja -C build filaro-fake qo-filaro-cli bench_filaro_cpr_bench
//   cd build && ./bench_filaro_cpr_bench     # MIREL_BENCH_FILES=10000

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

constexpr std::size_t kFileSize = 4096;


bool have(const char* name) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
        if (access((fs::path(dir) / name).c_str(), X_OK) == 0) return true;
    return false;
}

}  // namespace

int main() {
    const char* f = std::getenv("MIREL_BENCH_FILES");
    const std::size_t files = f ? std::strtoull(f, nullptr, 10) : 10000;
    const fs::path root = fs::temp_directory_path() / ("filaro-cpr-bench-" + std::to_string(getpid()));
    const fs::path home = root / "home";
    fs::create_directories(home);
    make_random_tree(root / "tree", files);

    // Unsigned requests pass, so wrk can reach the same route; the CLI signs anyway.
    FakeProcess fake({fs::absolute("filaro-fake").string(), "--no-verify", "--instance", "b1", "--space", "b1/s1"});
    const std::vector<std::string> env = {"HOME=" + home.string(), "FILARO_ENDPOINT=" + fake.endpoint,
                                          "FILARO_REGION=cn-north", "FILARO_ACCESS_KEY=AKFILARO",
                                          "FILARO_SECRET_KEY=filaro-fake-secret", "PATH=/usr/bin:/bin"};

    double f0 = cpu_of(fake.pid);
    auto t0 = std::chrono::steady_clock::now();
    auto r = run_cli({fs::absolute("qo-filaro-cli").string(), "--output", "json", "cp", "--recursive",
                      (root / "tree").string(), "filaro://b1/s1/ours", "--batch-concurrency", "16", "--no-manifest",
                      "--report-failures-only", "--report-path", (root / "report.csv").string()},
                     env);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double fake_cpu = cpu_of(fake.pid) - f0;
    auto j = nlohmann::json::parse(r.out, nullptr, false);
    long succeeded = -1;
    if (!j.is_discarded() && j.contains("data") && j["data"].contains("summary"))
        succeeded = j["data"]["summary"]["succeeded"].get<long>();
    std::printf("cp_r_pool16      files=%6zu wall_s=%7.2f client_cpu_s=%6.2f fake_cpu_s=%6.2f succeeded=%ld "
                "uploads_per_s=%.0f\n",
                files, wall, r.cpu, fake_cpu, succeeded, static_cast<double>(files) / wall);

    if (have("wrk")) {
        fs::path lua = root / "post.lua";
        std::ofstream(lua) << "wrk.method = \"POST\"\nwrk.body = string.rep(\"x\", " << kFileSize
                           << ")\nwrk.headers[\"Content-Type\"] = \"application/octet-stream\"\n";
        double w0 = cpu_of(fake.pid);
        auto w = run_cli({"/usr/bin/env", "wrk", "-t4", "-c16", "-d5s", "-s", lua.string(),
                          fake.endpoint + "/v1/instances/b1/spaces/s1/files/wrk/object"},
                         {"PATH=/usr/bin:/bin"});
        double wrk_cpu = cpu_of(fake.pid) - w0;
        double rps = 0;
        if (auto at = w.out.find("Requests/sec:"); at != std::string::npos)
            rps = std::strtod(w.out.c_str() + at + 13, nullptr);
        std::printf("wrk_ceiling      post_4KiB_per_s=%9.0f fake_cpu_s=%6.2f (5 s, 16 connections)\n", rps, wrk_cpu);
        if (rps > 0)
            std::printf("ratio cp_r/fake ceiling = %.2fx (the ceiling would take %.2f s for %zu uploads)\n",
                        wall / (static_cast<double>(files) / rps), static_cast<double>(files) / rps, files);
    } else {
        std::printf("wrk_ceiling      skipped: wrk is not installed (apt-get install -y wrk)\n");
    }
    fs::remove_all(root);
    return 0;
}
