// rm -r of a large prefix through the built CLI against the fake (a child
// process filled with --fill-keys, 1000 folders of keys). The same run times
// the rival: the same delete issued one at a time (--batch-concurrency 1) on
// a tenth of the keys; both are printed as seconds per 100k keys with their
// ratio, beside the fake's own CPU.
//
//   ninja -C build zub-fake qo-zub-cli bench_rm_bench
//   cd build && ./bench_rm_bench            # MIREL_BENCH_KEYS=100000 (default)

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_process.hpp"

extern char** environ;

namespace {

using namespace bench;

struct Timed {
    double wall = 0, client_cpu = 0, fake_cpu = 0;
    int status = -1;
    std::string out;
};

Timed rm_all(std::size_t keys, const std::string& concurrency) {
    Fake fake(keys);
    const std::string cli = std::filesystem::absolute("qo-zub-cli").string();
    std::string home = std::filesystem::temp_directory_path() / ("rm-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    std::vector<std::string> env{"HOME=" + home, "ZUB_ENDPOINT=" + fake.endpoint, "ZUB_REGION=cn-north",
                                 "ZUB_ACCESS_KEY=AKB", "ZUB_SECRET_KEY=skb"};
    double fake0 = cpu_of(fake.pid);
    auto t0 = std::chrono::steady_clock::now();
    auto r = run_cli({cli, "rm", "zub://bench", "--recursive", "--force", "--confirm", "zub://bench",
                      "--batch-concurrency", concurrency, "--no-progress", "--no-list-echo", "--no-manifest",
                      "--report-failures-only", "--output", "json"},
                     env);
    Timed t;
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    t.fake_cpu = cpu_of(fake.pid) - fake0;
    t.client_cpu = r.cpu;
    t.status = r.status;
    t.out = r.out;
    std::filesystem::remove_all(home);
    return t;
}

void print(const char* road, std::size_t keys, const Timed& t) {
    std::printf("%-12s keys=%7zu wall_s=%7.2f client_cpu_s=%6.2f fake_cpu_s=%6.2f s_per_100k=%7.2f exit=%d\n", road,
                keys, t.wall, t.client_cpu, t.fake_cpu, t.wall * 100000.0 / static_cast<double>(keys),
                WEXITSTATUS(t.status));
    std::fflush(stdout);
}

}  // namespace

int main() {
    const char* k = std::getenv("MIREL_BENCH_KEYS");
    const std::size_t keys = k ? std::strtoull(k, nullptr, 10) : 100000;
    const std::size_t rival_keys = std::max<std::size_t>(keys / 10, 1000);
    auto seq = rm_all(rival_keys, "1");
    print("sequential", rival_keys, seq);
    auto pool = rm_all(keys, "16");
    print("pool16", keys, pool);
    auto summary = nlohmann::json::parse(pool.out, nullptr, false);
    if (!summary.is_discarded()) std::printf("summary %s\n", summary["data"]["summary"].dump().c_str());
    double a = seq.wall / static_cast<double>(rival_keys), b = pool.wall / static_cast<double>(keys);
    std::printf("ratio sequential/pool16 per key = %.2fx\n", b > 0 ? a / b : 0.0);
    return 0;
}
