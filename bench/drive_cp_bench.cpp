// `qo-filaro cp` of one large file up and down against curl moving the same
// bytes to and from the same drive fake, each as its own process in one run
// (the fake with --no-verify, so curl needs no signature). Prints wall time,
// throughput, the ratio to the rival, CPU seconds per GiB of the client and
// of the fake, and the client's peak RSS.
//
//   bench/drive_cp_bench.sh      (builds and runs)
//
// MIREL_BENCH_BYTES sets the file's size (default 2 GiB), MIREL_BENCH_DIR
// the directory of the local files (default the system temporary
// directory). The fake keeps the drive in memory: mind the machine's RAM.
//
// Rows: an upload (16 MiB parts, with and without --checkpoint) against
// curl -T; a download (one GET streamed to a synced temporary, renamed)
// against curl and curl + sync; the ranged download of --checkpoint against
// the plain one. The download's peak RSS must stay flat, whatever the size.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_process.hpp"

namespace {

namespace fs = std::filesystem;

bool ok(const bench::RunResult& r) { return WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0; }

// A tool's full path from PATH (the runner starts programs by path).
std::string which(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        auto end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        fs::path p = fs::path(dirs.substr(start, end - start)) / tool;
        if (::access(p.c_str(), X_OK) == 0) return p.string();
        start = end + 1;
    }
    std::fprintf(stderr, "%s not found\n", tool.c_str());
    std::exit(1);
}

}  // namespace

int main() {
    const char* b = std::getenv("MIREL_BENCH_BYTES");
    const std::uint64_t size = b ? std::strtoull(b, nullptr, 10) : 2ull << 30;
    const char* d = std::getenv("MIREL_BENCH_DIR");
    const fs::path dir = d ? fs::path(d) : fs::temp_directory_path() / "mirel-drive-cp-bench";
    fs::create_directories(dir / "home");
    const fs::path src = dir / "src.bin", dst = dir / "dst.bin";
    {
        std::ofstream out(src, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
        for (std::uint64_t done = 0; done < size; done += block.size())
            out.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), size - done)));
    }
    bench::FakeProcess fake({"./filaro-fake", "--access-key", "AKBENCH", "--secret-key", "sk-bench", "--instance",
                             "ib", "--space", "ib/sb", "--no-verify"});
    const char* path_env = std::getenv("PATH");
    const std::vector<std::string> env{"HOME=" + (dir / "home").string(),
                                       std::string("PATH=") + (path_env ? path_env : "/usr/bin:/bin"),
                                       "FILARO_ENDPOINT=" + fake.endpoint,
                                       "FILARO_REGION=cn-north",
                                       "FILARO_ACCESS_KEY=AKBENCH",
                                       "FILARO_SECRET_KEY=sk-bench"};
    const std::string cli = "./qo-filaro-cli", curl = which("curl"), sh = which("sh");
    const std::string url = fake.endpoint + "/v1/instances/ib/spaces/sb/files/obj";
    const double gib = static_cast<double>(size) / double(1ull << 30);
    std::printf("file: %.2f GiB; cpu in seconds per GiB\n", gib);
    std::printf("%-44s %8s %9s %9s %9s %9s %9s\n", "row", "wall_s", "MiB/s", "ratio", "cpu/GiB", "fake/GiB",
                "rss_MiB");
    bool all_ok = true;
    // `ratio`: this row's time over the rival's (below 1: faster).
    auto row = [&](const char* name, const std::vector<std::string>& args, double rival) {
        double f0 = bench::cpu_of(fake.pid);
        auto t0 = std::chrono::steady_clock::now();
        auto r = bench::run_cli(args, env, 4096);
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        double f1 = bench::cpu_of(fake.pid);
        if (!ok(r)) {
            all_ok = false;
            std::fprintf(stderr, "%s failed: %s\n", name, r.out.c_str());
        }
        std::printf("%-44s %8.2f %9.1f %9s %9.2f %9.2f %9.1f\n", name, wall,
                    static_cast<double>(size) / double(1 << 20) / wall,
                    rival > 0 ? (std::to_string(wall / rival).substr(0, 5) + "x").c_str() : "-", r.cpu / gib,
                    (f1 - f0) / gib, r.rss_mib);
        std::fflush(stdout);
        return wall;
    };
    auto drop = [&] {
        std::error_code ec;
        fs::remove(dst, ec);
    };
    const std::string target = "filaro://ib/sb/obj";
    // Warm the page cache and the fake once.
    bench::run_cli({curl, "-sSf", "-o", "/dev/null", "-X", "POST", "-T", src.string(), url}, env);

    std::printf("-- upload of one large file (cp: 16 MiB parts, CRC-64 checked)\n");
    double curl_up = row("curl -T (one POST)", {curl, "-sSf", "-o", "/dev/null", "-X", "POST", "-T", src.string(), url}, 0);
    row("cp upload (parts) / curl", {cli, "cp", src.string(), target, "-o", "json"}, curl_up);
    row("cp upload --checkpoint / curl",
        {cli, "cp", src.string(), target, "--checkpoint", "--multipart-concurrency", "8", "-o", "json"}, curl_up);

    std::printf("-- download of one large file (cp: durable, CRC-64 checked)\n");
    double curl_down = row("curl GET", {curl, "-sSf", "-o", dst.string(), url}, 0);
    drop();
    double curl_sync = row("curl GET + sync FILE",
                           {sh, "-c", "curl -sSf -o \"$0\" \"$1\" && sync \"$0\"", dst.string(), url}, 0);
    drop();
    double cp_down = row("cp download / curl+sync", {cli, "cp", target, dst.string(), "-o", "json"}, curl_sync);
    std::printf("%-44s %8s %9s %8.3fx\n", "cp download / curl", "", "", cp_down / curl_down);
    drop();
    row("cp download --checkpoint (ranges) / without", {cli, "cp", target, dst.string(), "--checkpoint", "-o", "json"},
        cp_down);
    const bool same = fs::file_size(dst) == size;
    std::printf("downloaded size %s\n", same ? "matches" : "DIFFERS");
    fs::remove_all(dir);
    return same && all_ok ? 0 : 1;
}
