// rm -r of a large prefix through the built CLI against the fake (a child
// process filled with --fill-keys, 1000 folders of keys). The same run times
// the rivals: curl deleting the same keys (known in advance, so curl lists
// nothing) from one config file against a fake that skips signature checks,
// one at a time and with --parallel-max 16, and the CLI itself one delete at
// a time (--batch-concurrency 1). Sequential rows run on a tenth of the keys.
// Every row prints seconds per 100k keys, its client CPU and the fake's own
// CPU, and the ratios to the CLI's pool are printed last.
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

struct RmTimed {
    double wall = 0, client_cpu = 0, fake_cpu = 0;
    int status = -1;
    std::string out;
};

RmTimed rm_all(std::size_t keys, const std::string& concurrency) {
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
    RmTimed t;
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    t.fake_cpu = cpu_of(fake.pid) - fake0;
    t.client_cpu = r.cpu;
    t.status = r.status;
    t.out = r.out;
    std::filesystem::remove_all(home);
    return t;
}

// curl DELETEs every key of the fake's fill pattern from one config file.
RmTimed curl_all(std::size_t keys, bool parallel) {
    Fake fake(keys, {"--no-verify"});
    std::string cfg = std::filesystem::temp_directory_path() / ("rm-bench-curl-" + std::to_string(getpid()));
    {
        std::FILE* f = std::fopen(cfg.c_str(), "w");
        char key[64];
        for (std::size_t i = 0; i < keys; ++i) {
            std::snprintf(key, sizeof key, "d%04zu/k%08zu", i / 1000, i);
            std::fprintf(f, "url = \"%s/bench/%s\"\noutput = \"/dev/null\"\n", fake.endpoint.c_str(), key);
        }
        std::fclose(f);
    }
    std::vector<std::string> args{"/usr/bin/curl", "-sS", "-X", "DELETE", "-K", cfg};
    if (parallel) args.insert(args.end(), {"--parallel", "--parallel-max", "16"});
    double fake0 = cpu_of(fake.pid);
    auto t0 = std::chrono::steady_clock::now();
    auto r = run_cli(args, {});
    RmTimed t;
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    t.fake_cpu = cpu_of(fake.pid) - fake0;
    t.client_cpu = r.cpu;
    t.status = r.status;
    std::filesystem::remove(cfg);
    return t;
}

void print(const char* road, std::size_t keys, const RmTimed& t) {
    std::printf("%-14s keys=%7zu wall_s=%7.2f client_cpu_s=%6.2f fake_cpu_s=%6.2f s_per_100k=%7.2f exit=%d\n", road,
                keys, t.wall, t.client_cpu, t.fake_cpu, t.wall * 100000.0 / static_cast<double>(keys),
                WEXITSTATUS(t.status));
    std::fflush(stdout);
}

}  // namespace

int main() {
    const char* k = std::getenv("MIREL_BENCH_KEYS");
    const std::size_t keys = k ? std::strtoull(k, nullptr, 10) : 100000;
    const std::size_t rival_keys = std::max<std::size_t>(keys / 10, 1000);
    auto curl_seq = curl_all(rival_keys, false);
    print("curl-seq", rival_keys, curl_seq);
    auto curl_par = curl_all(keys, true);
    print("curl-par16", keys, curl_par);
    auto seq = rm_all(rival_keys, "1");
    print("rm-seq", rival_keys, seq);
    auto pool = rm_all(keys, "16");
    print("rm-pool16", keys, pool);
    auto summary = nlohmann::json::parse(pool.out, nullptr, false);
    if (!summary.is_discarded()) std::printf("summary %s\n", summary["data"]["summary"].dump().c_str());
    auto per_key = [](const RmTimed& t, std::size_t n) { return t.wall / static_cast<double>(n); };
    const double pool_key = per_key(pool, keys);
    auto ratio = [&](const RmTimed& t, std::size_t n) { return pool_key > 0 ? per_key(t, n) / pool_key : 0.0; };
    std::printf("speed of rm-pool16 per key: %.2fx curl-seq, %.2fx curl-par16, %.2fx rm-seq\n",
                ratio(curl_seq, rival_keys), ratio(curl_par, keys), ratio(seq, rival_keys));
    std::printf("fake cpu per 100k deletes: rm-pool16 %.2f s, curl-par16 %.2f s\n",
                pool.fake_cpu * 100000.0 / static_cast<double>(keys),
                curl_par.fake_cpu * 100000.0 / static_cast<double>(keys));
    return 0;
}
