// A drive upload of many small files with and without --checkpoint: what
// keeping the batch checkpoint costs. The record is rewritten as the items
// succeed, so a killed run sends again only what was in flight; this shows
// the price of that beside the same run without a checkpoint. The runs
// alternate, each into a folder of its own on the fake; medians are reported.
//
//   ninja -C build filaro-fake qo-filaro-cli bench_drive_batch_checkpoint_bench
//   cd build && ./bench_drive_batch_checkpoint_bench
//
// MIREL_BENCH_FILES (20000), MIREL_BENCH_RUNS (3), MIREL_BENCH_DIR (where the
// tree and the checkpoints go; the build folder by default),
// MIREL_BENCH_CLI (the qo-filaro-cli to run; ./qo-filaro-cli by default).

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_process.hpp"

namespace {

using namespace bench;
namespace fs = std::filesystem;

// `files` files of 64 bytes in folders of 500.
void make_tree(const fs::path& root, std::size_t files) {
    const std::string body(64, 'x');
    for (std::size_t i = 0; i < files; ++i) {
        const fs::path dir = root / ("d" + std::to_string(i / 500));
        if (i % 500 == 0) fs::create_directories(dir);
        std::ofstream(dir / ("file-with-a-longer-name-" + std::to_string(i) + ".txt")) << body;
    }
}

}  // namespace

int main() {
    const std::size_t files = env_count("MIREL_BENCH_FILES", 20000);
    const std::size_t runs = std::max<std::size_t>(1, env_count("MIREL_BENCH_RUNS", 3));
    const char* dir = std::getenv("MIREL_BENCH_DIR");
    const char* cli = std::getenv("MIREL_BENCH_CLI");
    const fs::path base = fs::absolute(dir ? fs::path(dir) : fs::current_path()) /
                          ("drive-checkpoint-bench-" + std::to_string(getpid()));
    const fs::path home = base / "home";
    fs::create_directories(home);
    make_tree(base / "tree", files);
    const std::string tree = (base / "tree").string();

    FakeProcess drive({fs::absolute("filaro-fake").string(), "--instance", "b1", "--space", "b1/s1"});
    const std::vector<std::string> env = {"HOME=" + home.string(), "FILARO_ENDPOINT=" + drive.endpoint,
                                          "FILARO_REGION=cn-north", "FILARO_ACCESS_KEY=AKFILARO",
                                          "FILARO_SECRET_KEY=filaro-fake-secret", "PATH=/usr/bin:/bin"};
    const std::string drive_cli = fs::absolute(cli ? fs::path(cli) : fs::path("qo-filaro-cli")).string();
    const std::vector<std::string> quiet = {"--batch-concurrency", "16", "--no-progress", "--report-failures-only",
                                            "--output", "json"};

    std::size_t folder = 0;
    std::vector<Timed> plain, kept;
    auto run = [&](bool checkpoint, std::vector<Timed>& into) {
        const std::string n = std::to_string(folder++);
        std::vector<std::string> args = {drive_cli, "cp", "--recursive", tree, "filaro://b1/s1/up-" + n};
        args.insert(args.end(), quiet.begin(), quiet.end());
        const fs::path checkpoints = base / ("checkpoints-" + n);
        if (checkpoint) {
            args.push_back("--checkpoint");
            args.push_back("--checkpoint-dir");
            args.push_back(checkpoints.string());
        }
        const std::string load = load_average();
        into.push_back(timed(drive, args, env));
        const Timed& t = into.back();
        std::uintmax_t record = 0;
        std::error_code ec;
        for (auto it = fs::directory_iterator(checkpoints, ec); !ec && it != fs::directory_iterator(); ++it)
            record += it->file_size();
        std::printf("run %-13s wall_s=%6.2f cpu_s=%6.2f fake_cpu_s=%6.2f record_bytes=%ju exit=%d load %s\n",
                    checkpoint ? "checkpoint" : "no-checkpoint", t.wall, t.cpu, t.fake_cpu, record,
                    WEXITSTATUS(t.status), load.c_str());
        std::fflush(stdout);
    };
    for (std::size_t i = 0; i < runs; ++i) {
        // Rotating which goes first.
        if (i % 2 == 0) {
            run(false, plain);
            run(true, kept);
        } else {
            run(true, kept);
            run(false, plain);
        }
    }
    const Timed p = median(plain), k = median(kept);
    std::printf("median  no-checkpoint wall_s=%6.2f cpu_s=%6.2f\n", p.wall, p.cpu);
    std::printf("median  checkpoint    wall_s=%6.2f cpu_s=%6.2f\n", k.wall, k.cpu);
    std::printf("ratio checkpoint/no-checkpoint = %.2fx wall, %.2fx cpu\n", p.wall > 0 ? k.wall / p.wall : 0.0,
                p.cpu > 0 ? k.cpu / p.cpu : 0.0);
    fs::remove_all(base);
    return 0;
}
