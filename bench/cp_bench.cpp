// `qo-zub cp` against its rivals moving the same bytes to and from the same
// fake, each as its own process in one run: curl through presigned URLs
// (alone, and followed by `sync` for a durable download) and rclone (not
// syncing). Prints wall time, throughput, the ratio to the rival, and CPU
// seconds per GiB of the client and of the fake.
//
//   bench/cp_bench.sh            (installs rclone if missing, builds, runs)
//
// MIREL_BENCH_BYTES sets the large object's size (default 2 GiB),
// MIREL_BENCH_FILES the number of 4 KiB objects of the small-file rows
// (default 10,000), MIREL_BENCH_DIR the directory of the local files
// (default the system temporary directory). The fake runs with --no-verify:
// rclone signs for another service.
//
// Rows: the single roads (one PUT, one GET, durable) against curl -T and
// curl + sync; the parallel roads (--checkpoint: parts up, ranges down)
// against rclone; the small objects downloaded with `cp --recursive` against
// `rclone copy --transfers 16`.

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
#include <string_view>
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
    // An inherited CA bundle setting breaks rclone against a plain-HTTP fake.
    for (char** p = environ; *p; ++p)
        if (!std::string_view(*p).starts_with("AWS_CA_BUNDLE=")) envs.emplace_back(*p);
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
                                  "bench", "--no-verify"};
    if (!storage_dir.empty()) {
        args.push_back("--storage-dir");
        args.push_back(storage_dir);
    }
    return bench::FakeProcess(std::move(args));
}

bool have(const char* tool) {
    std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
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
    const char* nf = std::getenv("MIREL_BENCH_FILES");
    const int files = nf ? std::atoi(nf) : 10000;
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
    std::vector<std::string> env{"HOME=" + home.string(),
                                 "ZUB_ENDPOINT=" + fake.endpoint,
                                 "ZUB_REGION=cn-north",
                                 "ZUB_ACCESS_KEY=AKBENCH",
                                 "ZUB_SECRET_KEY=sk-bench",
                                 "MIREL_ZUB_CONFIG_BINARY=qo-zub",
                                 // rclone's remote "zb:" on the same fake.
                                 "RCLONE_CONFIG_ZB_TYPE=s3",
                                 "RCLONE_CONFIG_ZB_PROVIDER=Other",
                                 "RCLONE_CONFIG_ZB_ENDPOINT=" + fake.endpoint,
                                 "RCLONE_CONFIG_ZB_REGION=cn-north",
                                 "RCLONE_CONFIG_ZB_ACCESS_KEY_ID=AKBENCH",
                                 "RCLONE_CONFIG_ZB_SECRET_ACCESS_KEY=sk-bench",
                                 "RCLONE_CONFIG_ZB_LIST_VERSION=2",
                                 "RCLONE_CONFIG_ZB_FORCE_PATH_STYLE=true"};
    const bool rclone = have("rclone");
    const std::string cli = "./qo-zub-cli";
    const double gib = static_cast<double>(size) / double(1ull << 30);
    std::printf("object: %.2f GiB; cpu in seconds per GiB; fake storage: %s; rclone: %s\n", gib,
                storage.empty() ? "temporary directory" : storage.c_str(), rclone ? "yes" : "not installed");
    std::printf("%-40s %8s %9s %9s %9s %9s\n", "row", "wall_s", "MiB/s", "ratio", "cpu/GiB", "fake/GiB");
    bool all_ok = true;
    // `ratio`: this row's time over the rival's (below 1: faster).
    auto row = [&](const char* name, const std::vector<std::string>& args, double rival_wall, double* wall_out,
                   std::uint64_t bytes) {
        const double g = static_cast<double>(bytes) / double(1ull << 30);
        double f0 = bench::cpu_of(fake.pid);
        std::string out;
        Usage u = run(args, env, {}, &out);
        double f1 = bench::cpu_of(fake.pid);
        bool ok = WIFEXITED(u.status) && WEXITSTATUS(u.status) == 0;
        if (!ok) {
            all_ok = false;
            std::fprintf(stderr, "%s failed: %s\n", name, out.substr(0, 2000).c_str());
        }
        double mib = static_cast<double>(bytes) / double(1 << 20) / u.wall;
        std::printf("%-40s %8.2f %9.1f %9s %9.2f %9.2f\n", name, u.wall, mib,
                    rival_wall > 0 ? (std::to_string(u.wall / rival_wall).substr(0, 5) + "x").c_str() : "-",
                    u.cpu / g, (f1 - f0) / g);
        std::fflush(stdout);
        if (wall_out) *wall_out = u.wall;
        return out;
    };
    auto presign = [&](const std::string& key, const char* method) {
        std::string out;
        run({cli, "presign", "zub://bench/" + key, "--method", method, "-o", "json"}, env, {}, &out);
        return json_string_member(out, "url");
    };
    auto drop = [&](const fs::path& p) {
        std::error_code ec;
        fs::remove_all(p, ec);
    };
    // Warm the page cache and the fake once.
    run({"curl", "-sSf", "-o", "/dev/null", "-T", src.string(), presign("obj", "PUT")}, env);

    std::printf("-- upload of one large file\n");
    double curl_up = 0;
    row("curl -T (presigned PUT)", {"curl", "-sSf", "-o", "/dev/null", "-T", src.string(), presign("obj", "PUT")}, 0,
        &curl_up, size);
    row("cp upload (one PUT) / curl", {cli, "cp", src.string(), "zub://bench/obj", "-o", "json"}, curl_up, nullptr,
        size);
    double rclone_up = 0;
    if (rclone)
        row("rclone copyto up (4 streams)",
            {"rclone", "copyto", src.string(), "zb:bench/obj", "--ignore-checksum", "--s3-upload-concurrency", "4"}, 0,
            &rclone_up, size);
    row(rclone ? "cp upload --checkpoint (parts) / rclone" : "cp upload --checkpoint (parts) / curl",
        {cli, "cp", src.string(), "zub://bench/obj", "--checkpoint", "--multipart-concurrency", "8", "-o", "json"},
        rclone ? rclone_up : curl_up, nullptr, size);

    std::printf("-- download of one large object (cp: durable, CRC-64 checked)\n");
    fs::path dst = dir / "dst.bin";
    double curl_down = 0, curl_durable = 0, rclone_down = 0, cp_down = 0;
    row("curl GET (presigned, one stream)", {"curl", "-sSf", "-o", dst.string(), presign("obj", "GET")}, 0,
        &curl_down, size);
    drop(dst);
    row("curl GET + sync FILE",
        {"sh", "-c", "curl -sSf -o \"$0\" \"$1\" && sync \"$0\"", dst.string(), presign("obj", "GET")}, 0,
        &curl_durable, size);
    drop(dst);
    if (rclone) {
        row("rclone copyto (4 streams, no fsync)",
            {"rclone", "copyto", "zb:bench/obj", dst.string(), "--ignore-checksum", "--multi-thread-streams", "4"}, 0,
            &rclone_down, size);
        drop(dst);
    }
    row("cp download (one GET) / curl+sync", {cli, "cp", "zub://bench/obj", dst.string(), "-o", "json"}, curl_durable,
        &cp_down, size);
    drop(dst);
    row(rclone ? "cp download --checkpoint (ranges) / rclone" : "cp download --checkpoint (ranges) / one GET",
        {cli, "cp", "zub://bench/obj", dst.string(), "--checkpoint", "-o", "json"}, rclone ? rclone_down : cp_down,
        nullptr, size);
    bool same = fs::file_size(dst) == size;
    std::printf("downloaded size %s\n", same ? "matches" : "DIFFERS");
    drop(dst);

    std::printf("-- %d objects of 4 KiB downloaded (cp durable, group-committed; rclone not syncing)\n", files);
    fs::path small = dir / "small";
    fs::create_directories(small);
    {
        std::string body(4096, 'x');
        for (int i = 0; i < files; ++i) {
            body[0] = static_cast<char>('a' + i % 26);
            std::ofstream(small / ("f" + std::to_string(i)), std::ios::binary) << body;
        }
    }
    const std::uint64_t small_bytes = 4096ull * static_cast<std::uint64_t>(files);
    row("cp -r up (16 in flight)",
        {cli, "cp", "--recursive", small.string(), "zub://bench/small/", "--batch-concurrency", "16", "--no-manifest",
         "--no-progress", "-o", "json"},
        0, nullptr, small_bytes);
    fs::path down = dir / "down";
    double rclone_small = 0;
    if (rclone) {
        row("rclone copy --transfers 16",
            {"rclone", "copy", "zb:bench/small", down.string(), "--transfers", "16", "--checkers", "16",
             "--ignore-checksum"},
            0, &rclone_small, small_bytes);
        drop(down);
    }
    row("cp -r down (16 in flight) / rclone",
        {cli, "cp", "--recursive", "zub://bench/small/", down.string() + "/", "--batch-concurrency", "16",
         "--no-manifest", "--no-progress", "-o", "json"},
        rclone_small, nullptr, small_bytes);
    std::size_t got = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(down)) ++got;
    std::printf("downloaded files: %zu of %d\n", got, files);
    fs::remove_all(dir);
    return same && all_ok && got == static_cast<std::size_t>(files) ? 0 : 1;
}
