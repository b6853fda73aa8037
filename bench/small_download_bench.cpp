// A recursive download of many small files, durable, in both families in one
// run: `qo-zub cp --recursive` from the object fake and `qo-filaro cp
// --recursive` from the drive fake, the same tree (2,000 files of 4 KiB in
// four folders) on the same disk. The runs alternate, each into a folder of
// its own (nothing is deleted until the end, so no run pays for the inodes
// the previous one freed), with a `sync` before each; medians are reported
// with the drive's time per file over the object family's.
//
//   ninja -C build zub-fake filaro-fake qo-zub-cli qo-filaro-cli bench_small_download_bench
//   cd build && ./bench_small_download_bench
//
// MIREL_BENCH_FILES (2000), MIREL_BENCH_RUNS (3), MIREL_BENCH_DIR (where the
// downloads go; the build folder by default, a disk rather than /tmp's
// memory on some machines).

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_process.hpp"

namespace {

using namespace bench;
namespace fs = std::filesystem;


std::size_t count_files(const fs::path& root) {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        n += it->is_regular_file() ? 1 : 0;
    return n;
}

}  // namespace

int main() {
    const std::size_t files = env_count("MIREL_BENCH_FILES", 2000);
    const std::size_t runs = std::max<std::size_t>(1, env_count("MIREL_BENCH_RUNS", 3));
    const char* dir = std::getenv("MIREL_BENCH_DIR");
    const fs::path base = fs::absolute(dir ? fs::path(dir) : fs::current_path()) /
                          ("small-download-bench-" + std::to_string(getpid()));
    const fs::path home = base / "home";
    fs::create_directories(home);
    make_random_tree(base / "tree", files);
    const std::string tree = (base / "tree").string();

    FakeProcess zub(filled_fake_args(0, {}));
    FakeProcess drive({fs::absolute("filaro-fake").string(), "--instance", "b1", "--space", "b1/s1"});
    const std::vector<std::string> zub_env = {"HOME=" + home.string(), "ZUB_ENDPOINT=" + zub.endpoint,
                                              "ZUB_REGION=cn-north", "ZUB_ACCESS_KEY=AKB", "ZUB_SECRET_KEY=skb",
                                              "PATH=/usr/bin:/bin"};
    const std::vector<std::string> drive_env = {"HOME=" + home.string(), "FILARO_ENDPOINT=" + drive.endpoint,
                                                "FILARO_REGION=cn-north", "FILARO_ACCESS_KEY=AKFILARO",
                                                "FILARO_SECRET_KEY=filaro-fake-secret", "PATH=/usr/bin:/bin"};
    const std::string zub_cli = fs::absolute("qo-zub-cli").string();
    const std::string drive_cli = fs::absolute("qo-filaro-cli").string();
    const std::vector<std::string> quiet = {"--batch-concurrency", "16", "--no-progress", "--no-manifest",
                                            "--report-failures-only", "--output", "json"};
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& more) {
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };

    // The sources, uploaded once (not measured).
    auto up_zub = timed(zub, with({zub_cli, "cp", "--recursive", tree, "zub://bench/src/"}, quiet), zub_env);
    auto up_drive = timed(drive, with({drive_cli, "cp", "--recursive", tree, "filaro://b1/s1/src"}, quiet), drive_env);
    if (WEXITSTATUS(up_zub.status) != 0 || WEXITSTATUS(up_drive.status) != 0) {
        std::printf("the upload of the sources failed (object exit %d, drive exit %d)\n", WEXITSTATUS(up_zub.status),
                    WEXITSTATUS(up_drive.status));
        fs::remove_all(base);
        return 1;
    }

    std::size_t folder = 0;
    std::vector<Timed> object_runs, drive_runs;
    auto run = [&](const char* name, const FakeProcess& fake, std::vector<std::string> args,
                   const std::vector<std::string>& env, std::vector<Timed>& into) {
        const fs::path dst = base / ("down-" + std::to_string(folder++));
        args.push_back(dst.string() + "/");
        ::sync();  // the last run's writes leave the disk first
        const std::string load = load_average();
        into.push_back(timed(fake, with(std::move(args), quiet), env));
        const Timed& t = into.back();
        const std::size_t got = count_files(dst);
        std::printf("run %-7s wall_s=%6.2f cpu_s=%6.2f fake_cpu_s=%6.2f files=%zu exit=%d load %s\n", name, t.wall,
                    t.cpu, t.fake_cpu, got, WEXITSTATUS(t.status), load.c_str());
        std::fflush(stdout);
        if (got != files || WEXITSTATUS(t.status) != 0) std::printf("  %s: %zu of %zu files\n", name, got, files);
    };
    for (std::size_t i = 0; i < runs; ++i) {
        // Rotating which goes first, so neither always follows the other's writes.
        auto object = [&] { run("object", zub, {zub_cli, "cp", "--recursive", "zub://bench/src/"}, zub_env, object_runs); };
        auto driven = [&] {
            run("drive", drive, {drive_cli, "cp", "--recursive", "filaro://b1/s1/src/"}, drive_env, drive_runs);
        };
        if (i % 2 == 0) {
            object();
            driven();
        } else {
            driven();
            object();
        }
    }
    const Timed o = median(object_runs), d = median(drive_runs);
    const double n = static_cast<double>(files);
    std::printf("median  object wall_s=%6.2f cpu_s=%6.2f ms_per_file=%6.3f\n", o.wall, o.cpu, o.wall * 1000 / n);
    std::printf("median  drive  wall_s=%6.2f cpu_s=%6.2f ms_per_file=%6.3f\n", d.wall, d.cpu, d.wall * 1000 / n);
    std::printf("ratio drive/object per file = %.2fx wall, %.2fx cpu (goal: at most 1.5x wall)\n",
                o.wall > 0 ? d.wall / o.wall : 0.0, o.cpu > 0 ? d.cpu / o.cpu : 0.0);
    fs::remove_all(base);
    return 0;
}
