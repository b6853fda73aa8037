#pragma once
// Shared by the benchmarks: the zub fake as a child process (or one
// filled with generated keys), one CLI run with its CPU and peak RSS, and the CPU
// of a running process read from /proc.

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
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

inline double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// user+sys of a running process, from /proc.
inline double cpu_of(pid_t pid) {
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

// The zub fake as a child process started with `args` (args[0] its executable);
// its stdin pipe keeps it alive, and it names its endpoint on its first line.
struct FakeProcess {
    pid_t pid = -1;
    int in_fd = -1;
    std::string endpoint;
    explicit FakeProcess(std::vector<std::string> args) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) std::abort();
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
            std::fprintf(stderr, "cannot start %s\n", argv[0]);
            std::exit(1);
        }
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
    FakeProcess(const FakeProcess&) = delete;
    FakeProcess& operator=(const FakeProcess&) = delete;
    ~FakeProcess() {
        close(in_fd);
        int st;
        waitpid(pid, &st, 0);
    }
};

// The fake filled with `keys` generated keys.
// `extra`: more fake options, e.g. "--no-verify" for an unsigned rival.
inline std::vector<std::string> filled_fake_args(std::size_t keys, const std::vector<std::string>& extra) {
    std::vector<std::string> args{std::filesystem::absolute("zub-fake").string(),
                                  "--access-key", "AKB", "--secret-key", "skb", "--bucket", "bench",
                                  "--fill-keys", std::to_string(keys)};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

struct Fake : FakeProcess {
    explicit Fake(std::size_t keys, const std::vector<std::string>& extra = {})
        : FakeProcess(filled_fake_args(keys, extra)) {}
};

struct RunResult {
    int status = -1;
    std::string out;  // all of standard output, or its last `keep_tail` bytes
    std::size_t lines = 0;
    double cpu = 0;
    double rss_mib = 0;
};

// `keep_tail`: keep only the end of a large output. A child started by
// posix_spawn inherits this process's peak RSS as its own starting figure,
// so holding a listing of a million keys here would inflate every later row.
inline RunResult run_cli(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         std::size_t keep_tail = static_cast<std::size_t>(-1)) {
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
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) {
        for (ssize_t i = 0; i < n; ++i) r.lines += buf[i] == '\n';
        r.out.append(buf, static_cast<std::size_t>(n));
        if (r.out.size() > keep_tail + sizeof buf) r.out.erase(0, r.out.size() - keep_tail);
    }
    close(out[0]);
    rusage ru{};
    wait4(pid, &r.status, 0, &ru);
    r.cpu = seconds(ru.ru_utime) + seconds(ru.ru_stime);
    r.rss_mib = static_cast<double>(ru.ru_maxrss) / 1024.0;  // meaningful while this process stays small
    return r;
}

// One CLI run with the fake's CPU over the same span; only the end of the
// output is kept (see run_cli).
struct Timed {
    double wall = 0, cpu = 0, fake_cpu = 0, rss = 0;
    int status = -1;
    std::string out;
};

inline Timed timed(const FakeProcess& fake, const std::vector<std::string>& args, const std::vector<std::string>& env) {
    Timed t;
    const double f0 = cpu_of(fake.pid);
    const auto t0 = std::chrono::steady_clock::now();
    auto r = run_cli(args, env, 4096);
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    t.fake_cpu = cpu_of(fake.pid) - f0;
    t.cpu = r.cpu;
    t.rss = r.rss_mib;
    t.status = r.status;
    t.out = std::move(r.out);
    return t;
}

// The load average of the last 1, 5 and 15 minutes, as /proc/loadavg says.
inline std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// The run of median wall time.
inline Timed median(std::vector<Timed> v) {
    std::sort(v.begin(), v.end(), [](const Timed& a, const Timed& b) { return a.wall < b.wall; });
    return v.empty() ? Timed{} : v[v.size() / 2];
}

// A count from the environment, or `fallback`.
inline std::size_t env_count(const char* name, std::size_t fallback) {
    const char* v = std::getenv(name);
    return v ? std::strtoull(v, nullptr, 10) : fallback;
}

// One printed row of a comparison: wall, the tool's CPU, the fake's CPU
// and the tool's peak RSS.
struct Row {
    std::string work, tool;
    std::size_t items = 0;
    Timed t;
};

inline void report_row(std::vector<Row>& rows, const std::string& work, const std::string& tool, std::size_t items,
                       Timed t) {
    std::printf("%-10s %-22s items=%8zu wall_s=%8.2f cpu_s=%7.2f fake_cpu_s=%7.2f peak_rss_mib=%7.1f exit=%d\n",
                work.c_str(), tool.c_str(), items, t.wall, t.cpu, t.fake_cpu, t.rss, WEXITSTATUS(t.status));
    std::fflush(stdout);
    rows.push_back(Row{work, tool, items, std::move(t)});
}

// The path of an installed tool, empty when none.
// `files` files of `file_size` random bytes below `root`, 500 to a folder
// (d0/f0.bin, d0/f1.bin, ..., d1/f500.bin, ...), the same bytes every run.
inline void make_random_tree(const std::filesystem::path& root, std::size_t files, std::size_t file_size = 4096) {
    std::mt19937 gen(42);
    std::string block(file_size, '\0');
    for (std::size_t i = 0; i < files; ++i) {
        for (auto& c : block) c = static_cast<char>(gen());
        auto p = root / ("d" + std::to_string(i / 500)) / ("f" + std::to_string(i) + ".bin");
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << block;
    }
}

inline std::string which(const char* name) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        std::filesystem::path p = std::filesystem::path(dir) / name;
        if (access(p.c_str(), X_OK) == 0) return p.string();
    }
    return {};
}

}  // namespace bench
