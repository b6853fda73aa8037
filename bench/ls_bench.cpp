// Listing a large bucket through the built CLI against the fake (a child
// process filled with --fill-keys). Two roads:
//
//   du  one run over the whole bucket (1000 folders of keys): pages are folded
//       into the statistics as they arrive, so the client's peak RSS should
//       not grow with the key count;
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

extern char** environ;

namespace {

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// user+sys of a running process, from /proc.
double cpu_of(pid_t pid) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return 0;
    char buf[4096];
    std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* p = std::strrchr(buf, ')');
    if (!p) return 0;
    unsigned long ut = 0, st = 0;
    std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &ut, &st);
    return static_cast<double>(ut + st) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Fake {
    pid_t pid = -1;
    int in_fd = -1;
    std::string endpoint;
    explicit Fake(std::size_t keys) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) std::abort();
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::string exe = std::filesystem::absolute("zub-fake").string();
        std::vector<std::string> args{exe, "--access-key", "AKB", "--secret-key", "skb", "--bucket", "bench",
                                      "--fill-keys", std::to_string(keys)};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ) != 0) std::abort();
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        in_fd = in[1];
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        if (!line.starts_with("ENDPOINT=")) std::abort();
        endpoint = line.substr(9);
    }
    ~Fake() {
        close(in_fd);
        int st;
        waitpid(pid, &st, 0);
    }
};

struct RunResult {
    int status = -1;
    std::string out;
    double cpu = 0;
    double rss_mib = 0;
};

RunResult run_cli(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int out[2];
    if (pipe(out) != 0) std::abort();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", 0x1 /*O_WRONLY*/, 0);
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) std::abort();
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    RunResult r;
    char buf[65536];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    rusage ru{};
    wait4(pid, &r.status, 0, &ru);
    r.cpu = seconds(ru.ru_utime) + seconds(ru.ru_stime);
    r.rss_mib = static_cast<double>(ru.ru_maxrss) / 1024.0;  // this process stays small
    return r;
}

struct Row {
    double wall = 0, client_cpu = 0, fake_cpu = 0, rss = 0;
    std::size_t runs = 0;
};

void print(const char* road, std::size_t keys, const Row& r) {
    std::printf("%-3s keys=%8zu runs=%5zu wall_s=%8.2f client_cpu_s=%8.2f fake_cpu_s=%8.2f peak_rss_mib=%7.1f "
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

        Row du;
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

        Row ls;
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
