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
