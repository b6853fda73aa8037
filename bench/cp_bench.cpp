// `qo-zub cp` of one large object against curl moving the same bytes to the
// same fake through presigned URLs, each as its own process in one run.
// Prints wall time, throughput, the ratio to curl, and CPU seconds per GiB of
// the sender (the cp or curl process) and of the fake.
//
//   ninja -C build mirel-cli zub-fake bench_cp_bench
//   cd build && ./bench_cp_bench
//
// MIREL_BENCH_BYTES sets the object size (default 2 GiB), MIREL_BENCH_DIR the
// directory of the local files (default the system temporary directory).
// Rows: upload as one PUT (cp), upload in parallel parts (cp --checkpoint),
// curl -T; download as one GET (cp), ranged in parallel with the CRC-64
// check (cp --checkpoint), curl single stream.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_process.hpp"

namespace {

namespace fs = std::filesystem;

struct Usage {
    double wall = 0, cpu = 0;
    int status = -1;
};

Usage run(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& in_file = {},
          std::string* out = nullptr) {
    std::vector<std::string> envs;
    for (char** p = environ; *p; ++p) envs.emplace_back(*p);
    for (const auto& e : env) envs.push_back(e);
    std::vector<char*> a, e;
    std::vector<std::string> av = args;
    for (auto& s : av) a.push_back(s.data());
    a.push_back(nullptr);
    for (auto& s : envs) e.push_back(s.data());
    e.push_back(nullptr);
    char tmpl[] = "/tmp/cp-bench-out-XXXXXX";
    int ofd = mkstemp(tmpl);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, in_file.empty() ? "/dev/null" : in_file.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, ofd, 1);
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), e.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", a[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&fa);
    Usage u;
    rusage ru{};
    wait4(pid, &u.status, 0, &ru);
    u.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    u.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
            static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    if (out) {
        std::ifstream in(tmpl);
        *out = std::string((std::istreambuf_iterator<char>(in)), {});
    }
    ::close(ofd);
    ::unlink(tmpl);
    return u;
}

bench::FakeProcess start_fake(const std::string& storage_dir) {
    std::vector<std::string> args{"./zub-fake", "--access-key", "AKBENCH", "--secret-key", "sk-bench", "--bucket",
                                  "bench", "--no-payload-hash"};
    if (!storage_dir.empty()) {
        args.push_back("--storage-dir");
        args.push_back(storage_dir);
    }
    return bench::FakeProcess(std::move(args));
}

std::string json_string_member(const std::string& text, const std::string& name) {
    auto k = text.find("\"" + name + "\"");
    if (k == std::string::npos) return {};
    auto q1 = text.find('"', text.find(':', k) + 1);
    auto q2 = text.find('"', q1 + 1);
    return text.substr(q1 + 1, q2 - q1 - 1);
}

}  // namespace

int main() {
    const char* b = std::getenv("MIREL_BENCH_BYTES");
    const std::uint64_t size = b ? std::strtoull(b, nullptr, 10) : 2ull << 30;
    const char* d = std::getenv("MIREL_BENCH_DIR");
    fs::path dir = d ? fs::path(d) : fs::temp_directory_path() / "mirel-cp-bench";
    fs::create_directories(dir);
    fs::path src = dir / "src.bin", home = dir / "home";
    fs::create_directories(home);
    {
        std::ofstream out(src, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
        for (std::uint64_t done = 0; done < size; done += block.size())
            out.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), size - done)));
    }
    // The fake keeps object bytes on a memory file system when there is room:
    // buffered writes to a disk file system cost more CPU than the whole
    // receive, and the fake is not what is measured. Every upload row writes
    // the same key, so one object (and one set of parts) is held at a time.
    std::string storage;
    struct statvfs vfs {};
    if (::statvfs("/dev/shm", &vfs) == 0 &&
        static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize >= 4 * size + (1ull << 30))
        storage = "/dev/shm";
    bench::FakeProcess fake = start_fake(storage);
    std::vector<std::string> env{"HOME=" + home.string(),        "ZUB_ENDPOINT=" + fake.endpoint,
                                 "ZUB_REGION=cn-north",          "ZUB_ACCESS_KEY=AKBENCH",
                                 "ZUB_SECRET_KEY=sk-bench",      "MIREL_ZUB_CONFIG_BINARY=qo-zub"};
    const std::string cli = "./qo-zub-cli";
    const double gib = static_cast<double>(size) / double(1ull << 30);
    std::printf("object: %.2f GiB; cpu in seconds per GiB; fake storage: %s\n", gib,
                storage.empty() ? "temporary directory" : storage.c_str());
    std::printf("%-34s %8s %9s %8s %9s %9s\n", "row", "wall_s", "MiB/s", "vs_curl", "cpu/GiB", "fake/GiB");
    auto row = [&](const char* name, const std::vector<std::string>& args, double curl_wall, double* wall_out,
                   const std::string& in_file = {}) {
        double f0 = bench::cpu_of(fake.pid);
        std::string out;
        Usage u = run(args, env, in_file, &out);
        double f1 = bench::cpu_of(fake.pid);
        bool ok = WIFEXITED(u.status) && WEXITSTATUS(u.status) == 0;
        if (!ok) std::fprintf(stderr, "%s failed: %s\n", name, out.c_str());
        double mib = static_cast<double>(size) / double(1 << 20) / u.wall;
        std::printf("%-34s %8.2f %9.1f %8s %9.2f %9.2f\n", name, u.wall, mib,
                    curl_wall > 0 ? (std::to_string(curl_wall / u.wall).substr(0, 5) + "x").c_str() : "-",
                    u.cpu / gib, (f1 - f0) / gib);
        if (wall_out) *wall_out = u.wall;
        return out;
    };
    auto presign = [&](const std::string& key, const char* method) {
        std::string out;
        run({cli, "presign", "zub://bench/" + key, "--method", method, "-o", "json"}, env, {}, &out);
        return json_string_member(out, "url");
    };
    // Warm the page cache and the fake once.
    run({"curl", "-sSf", "-o", "/dev/null", "-T", src.string(), presign("obj", "PUT")}, env);

    double curl_up = 0, curl_down = 0;
    row("curl -T (presigned PUT)", {"curl", "-sSf", "-o", "/dev/null", "-T", src.string(), presign("obj", "PUT")}, 0,
        &curl_up);
    row("cp upload (one PUT)", {cli, "cp", src.string(), "zub://bench/obj", "-o", "json"}, curl_up, nullptr);
    row("cp upload --checkpoint (parts)",
        {cli, "cp", src.string(), "zub://bench/obj", "--checkpoint", "--multipart-concurrency", "8", "-o", "json"},
        curl_up, nullptr);
    fs::path dst = dir / "dst.bin";
    row("curl GET (presigned, one stream)", {"curl", "-sSf", "-o", dst.string(), presign("obj", "GET")}, 0,
        &curl_down);
    fs::remove(dst);
    // cp syncs the file before it renames it into place; curl does not, so
    // this row is the rival for a download that survives a power cut.
    double curl_durable = 0;
    row("curl GET + fsync (sync FILE)",
        {"sh", "-c", "curl -sSf -o \"$0\" \"$1\" && sync \"$0\"", dst.string(), presign("obj", "GET")}, 0,
        &curl_durable);
    fs::remove(dst);
    row("cp download (one GET, CRC)", {cli, "cp", "zub://bench/obj", dst.string(), "-o", "json"}, curl_down, nullptr);
    fs::remove(dst);
    row("cp download --checkpoint (ranges)",
        {cli, "cp", "zub://bench/obj", dst.string(), "--checkpoint", "--multipart-concurrency", "8", "-o", "json"},
        curl_down, nullptr);
    std::printf("download rows against the synced curl: multiply vs_curl by %.2f\n", curl_durable / curl_down);
    bool same = fs::file_size(dst) == size;
    std::printf("downloaded size %s\n", same ? "matches" : "DIFFERS");
    fs::remove_all(dir);
    return same ? 0 : 1;
}
