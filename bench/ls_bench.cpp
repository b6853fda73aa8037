// Listing a large bucket through the built CLI against the fake (a child
// process filled with --fill-keys). Two roads:
//
//   du  one run over the whole bucket (1000 folders of keys): pages are folded
//       into the statistics as they arrive, so the client's peak RSS should
//       not grow with the key count;
//   find one run matching every key: each page is printed as it arrives, so
//       its peak RSS should not grow either;
//   ls  every folder listed page by page, each run resuming from the printed
//       continuation token (ls lists one level and prints one envelope, so a
//       run holds one page).
//
//   ninja -C build zub-fake mirel-cli bench_ls_bench
//   cd build && ./bench_ls_bench            # MIREL_BENCH_KEYS=1000000 (default)
//
// Rows per key count: wall seconds, client CPU (the CLI runs), fake CPU (the
// fake process while they ran), client peak RSS in MiB, and seconds per 100k
// keys, which stays level when time grows linearly.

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

struct Sample {
    double wall = 0, client_cpu = 0, fake_cpu = 0, rss = 0;
    std::size_t runs = 0;
};

void print(const char* road, std::size_t keys, const Sample& r) {
    std::printf("%-4s keys=%8zu runs=%5zu wall_s=%8.2f client_cpu_s=%8.2f fake_cpu_s=%8.2f peak_rss_mib=%7.1f "
                "s_per_100k=%6.2f\n",
                road, keys, r.runs, r.wall, r.client_cpu, r.fake_cpu, r.rss, r.wall * 100000.0 / keys);
    std::fflush(stdout);
}

}  // namespace

int main() {
    const char* k = std::getenv("MIREL_BENCH_KEYS");
    const std::size_t max_keys = k ? std::strtoull(k, nullptr, 10) : 1000000;
    const std::string cli = std::filesystem::absolute("qo-zub-cli").string();
    std::vector<std::size_t> sizes;
    for (std::size_t n : {max_keys / 10, max_keys / 3, max_keys})
        if (n >= 1000) sizes.push_back(n);

    for (std::size_t n : sizes) {
        Fake fake(n);
        std::vector<std::string> env{"HOME=/tmp", "ZUB_ENDPOINT=" + fake.endpoint, "ZUB_REGION=cn-north",
                                     "ZUB_ACCESS_KEY=AKB", "ZUB_SECRET_KEY=skb", "MIREL_ZUB_CONFIG_BINARY=qo-zub"};

        Sample du;
        double f0 = cpu_of(fake.pid);
        auto t0 = std::chrono::steady_clock::now();
        auto r = run_cli({cli, "du", "zub://bench", "--output", "json"}, env);
        du.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        du.fake_cpu = cpu_of(fake.pid) - f0;
        du.client_cpu = r.cpu;
        du.rss = r.rss_mib;
        du.runs = 1;
        auto d = nlohmann::json::parse(r.out, nullptr, false);
        if (r.status != 0 || d.is_discarded() || d["data"]["object_count"] != n) {
            std::fprintf(stderr, "du failed (status %d)\n", r.status);
            return 1;
        }
        print("du", n, du);

        // find prints its matches page by page: peak RSS stays level as n grows.
        Sample find;
        f0 = cpu_of(fake.pid);
        t0 = std::chrono::steady_clock::now();
        r = run_cli({cli, "find", "zub://bench", "--name", "k0", "--no-progress", "--output", "json"}, env, 4096);
        find.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        find.fake_cpu = cpu_of(fake.pid) - f0;
        find.client_cpu = r.cpu;
        find.rss = r.rss_mib;
        find.runs = 1;
        if (r.status != 0 || r.out.find("\"total_returned\": " + std::to_string(n) + "\n") == std::string::npos) {
            std::fprintf(stderr, "find failed (status %d)\n", r.status);
            return 1;
        }
        print("find", n, find);

        Sample ls;
        f0 = cpu_of(fake.pid);
        t0 = std::chrono::steady_clock::now();
        std::size_t seen = 0;
        char target[64];
        for (std::size_t folder = 0; folder * 1000 < n; ++folder) {
            std::snprintf(target, sizeof target, "zub://bench/d%04zu/", folder);
            std::string token;
            do {
                std::vector<std::string> args{cli, "ls", target, "--max-keys", "1000", "--output", "json"};
                if (!token.empty()) args.insert(args.end(), {"--continuation-token", token});
                auto one = run_cli(args, env);
                auto j = nlohmann::json::parse(one.out, nullptr, false);
                if (one.status != 0 || j.is_discarded()) {
                    std::fprintf(stderr, "ls failed (status %d)\n", one.status);
                    return 1;
                }
                seen += j["data"]["objects"].size();
                const auto& next = j["data"]["next_continuation_token"];
                token = next.is_string() ? next.get<std::string>() : "";
                ls.client_cpu += one.cpu;
                ls.rss = std::max(ls.rss, one.rss_mib);
                ++ls.runs;
            } while (!token.empty());
        }
        ls.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ls.fake_cpu = cpu_of(fake.pid) - f0;
        if (seen != n) {
            std::fprintf(stderr, "ls saw %zu of %zu keys\n", seen, n);
            return 1;
        }
        print("ls", n, ls);
    }
    return 0;
}
