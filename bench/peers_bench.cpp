// The batch and listing rows beside the tools a user would pick instead, all
// in one run against the fake (child processes with --no-verify, since the
// peers sign for another service; object bytes in /dev/shm when it has
// room):
//
//   cp_up      cp --recursive of FILES x 4 KiB up      rclone copy, aws s3 cp --recursive, curl (16 in flight)
//   cp_down    cp --recursive of DOWN_FILES x 4 KiB    rclone copy (no fsync), the same rclone run then an
//              down to the local disk (durable)        fsync of each file (the same guarantee as ours)
//   sync_same  sync of that unchanged tree             rclone sync --size-only, aws s3 sync --size-only
//   find       find over KEYS keys (peak RSS)          rclone ls, aws s3 ls --recursive
//   du         du over KEYS keys                       rclone size, aws s3 ls --recursive --summarize
//   rm         rm --recursive of RM_KEYS keys          rclone delete, aws s3 rm --recursive, curl (16 in flight)
//
// Every row prints wall seconds, the tool's CPU, the fake's CPU over the same
// span and the tool's peak RSS; each peer row its time per item relative to
// ours (above 1: the peer is slower). The AWS CLI runs on a tenth of the
// items (it takes minutes otherwise); compare it per item. The download and
// unchanged-sync rows run RUNS times in rotating order (the load average
// printed before each run) and report the medians.
//
//   bench/run_peers.sh          # installs rclone and awscli, builds, runs
//   MIREL_BENCH_FILES=10000 MIREL_BENCH_KEYS=1000000 MIREL_BENCH_RM_KEYS=100000
//   MIREL_BENCH_DOWN_FILES=5000 MIREL_BENCH_RUNS=3 (defaults)
//   MIREL_BENCH_BASELINE_CLI=/path/to/qo-zub-cli: cp_down and sync_same run
//   this build of the program too, in the same rotation (a before-and-after
//   in one run)

#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_process.hpp"

namespace {

using namespace bench;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// MIREL_BENCH_ONLY=find,du runs only those works (all when unset).
bool want(const char* work) {
    const char* only = std::getenv("MIREL_BENCH_ONLY");
    if (!only) return true;
    std::string list = std::string(",") + only + ",";
    return list.find(std::string(",") + work + ",") != std::string::npos;
}

std::vector<std::string> fake_extra() {
    std::vector<std::string> extra{"--no-verify"};
    struct statvfs st{};
    if (statvfs("/dev/shm", &st) == 0 && st.f_bavail * st.f_frsize > (2ull << 30))
        extra.insert(extra.end(), {"--storage-dir", "/dev/shm"});
    return extra;
}

std::vector<Row> rows;

void report(const std::string& work, const std::string& tool, std::size_t items, Timed t) {
    report_row(rows, work, tool, items, std::move(t));
}

// Time per item of each peer over ours, per work.
void ratios() {
    std::printf("\nper item, relative to this project (above 1: the peer is slower)\n");
    for (const auto& ours : rows) {
        if (ours.tool != "qo-zub") continue;
        const double mine = ours.t.wall / static_cast<double>(std::max<std::size_t>(ours.items, 1));
        for (const auto& r : rows)
            if (r.work == ours.work && r.tool != "qo-zub" && mine > 0)
                std::printf("  %-10s %-22s %6.2fx\n", r.work.c_str(), r.tool.c_str(),
                            r.t.wall / static_cast<double>(std::max<std::size_t>(r.items, 1)) / mine);
    }
}

void make_tree(const fs::path& root, std::size_t files) {
    const std::string block(4096, 'x');
    for (std::size_t i = 0; i < files; ++i) {
        fs::path p = root / ("d" + std::to_string(i / 1000)) / ("f" + std::to_string(i) + ".bin");
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << block;
    }
}

struct Tools {
    fs::path home;
    std::string cli, rclone, aws, curl;

    std::vector<std::string> cli_env(const FakeProcess& f) const {
        return {"HOME=" + home.string(), "ZUB_ENDPOINT=" + f.endpoint, "ZUB_REGION=cn-north", "ZUB_ACCESS_KEY=AKB",
                "ZUB_SECRET_KEY=skb", "MIREL_ZUB_CONFIG_BINARY=qo-zub"};
    }
    // rclone's S3 remote "zub" from the environment: list version 2 and
    // path-style requests; the bucket is never created or probed.
    std::vector<std::string> rclone_env(const FakeProcess& f) const {
        return {"HOME=" + home.string(),
                "RCLONE_CONFIG_ZUB_TYPE=s3",
                "RCLONE_CONFIG_ZUB_PROVIDER=Other",
                "RCLONE_CONFIG_ZUB_ENDPOINT=" + f.endpoint,
                "RCLONE_CONFIG_ZUB_REGION=cn-north",
                "RCLONE_CONFIG_ZUB_ACCESS_KEY_ID=AKB",
                "RCLONE_CONFIG_ZUB_SECRET_ACCESS_KEY=skb",
                "RCLONE_CONFIG_ZUB_LIST_VERSION=2",
                "RCLONE_CONFIG_ZUB_FORCE_PATH_STYLE=true",
                "RCLONE_CONFIG_ZUB_NO_CHECK_BUCKET=true"};
    }
    std::vector<std::string> rclone_args(std::vector<std::string> a) const {
        a.insert(a.begin(), rclone);
        // The fake's ETag looks like an MD5 and is not one.
        for (const char* f : {"--ignore-checksum", "--transfers", "16", "--checkers", "16", "--retries", "1"})
            a.push_back(f);
        return a;
    }
    std::vector<std::string> aws_env() const {
        return {"HOME=" + home.string(), "AWS_ACCESS_KEY_ID=AKB", "AWS_SECRET_ACCESS_KEY=skb",
                "AWS_DEFAULT_REGION=cn-north", "AWS_CONFIG_FILE=" + (home / "aws.config").string(),
                "PATH=/usr/bin:/bin"};
    }
    std::vector<std::string> aws_args(const FakeProcess& f, std::vector<std::string> a) const {
        const bool writes = a.size() > 1 && a[1] != "ls";
        const bool copies = a.size() > 1 && (a[1] == "cp" || a[1] == "sync");
        a.insert(a.begin(), {aws, "--endpoint-url", f.endpoint});
        if (writes) a.push_back("--only-show-errors");
        if (copies) a.push_back("--no-progress");
        return a;
    }
};

// A curl config that sends every file (or deletes every key) at 16 in flight.
Timed curl_batch(const Tools& t, const FakeProcess& fake, const std::vector<std::string>& lines, bool del) {
    fs::path cfg = t.home / "curl.cfg";
    {
        std::ofstream out(cfg);
        for (const auto& l : lines) out << l;
    }
    std::vector<std::string> args{t.curl, "-sS", "--parallel", "--parallel-max", "16", "-K", cfg.string()};
    if (del) args.insert(args.begin() + 1, {"-X", "DELETE"});
    return timed(fake, args, {"HOME=" + t.home.string()});
}

// The one-minute load average, printed beside each run of a noisy row.
std::string one_minute_load() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

std::size_t count_files(const fs::path& root) {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        n += it->is_regular_file(ec);
    return n;
}

std::string fill_key(std::size_t i) {
    char key[64];
    std::snprintf(key, sizeof key, "d%04zu/k%08zu", i / 1000, i);
    return key;
}

}  // namespace

int main() {
    const std::size_t files = env_count("MIREL_BENCH_FILES", 10000);
    const std::size_t keys = env_count("MIREL_BENCH_KEYS", 1000000);
    const std::size_t rm_keys = env_count("MIREL_BENCH_RM_KEYS", 100000);
    Tools t;
    t.home = fs::temp_directory_path() / ("peers-bench-" + std::to_string(getpid()));
    fs::create_directories(t.home);
    std::ofstream(t.home / "aws.config") << "[default]\ns3 =\n  addressing_style = path\n";
    t.cli = fs::absolute("qo-zub-cli").string();
    t.rclone = which("rclone");
    t.aws = which("aws");
    t.curl = which("curl");
    if (t.rclone.empty()) std::printf("rclone missing: its rows are skipped (bench/run_peers.sh installs it)\n");
    if (t.aws.empty()) std::printf("aws missing: its rows are skipped (bench/run_peers.sh installs it)\n");
    const auto extra = fake_extra();
    const std::size_t runs = std::max<std::size_t>(env_count("MIREL_BENCH_RUNS", 3), 1);
    const char* baseline_cli = std::getenv("MIREL_BENCH_BASELINE_CLI");
    const fs::path src = t.home / "src";
    make_tree(src, files);
    const std::size_t aws_files = std::max<std::size_t>(files / 10, 100);
    const fs::path aws_src = t.home / "aws-src";
    make_tree(aws_src, aws_files);

    // ---- cp -r up, then the unchanged sync over what it wrote ----
    if (want("cp_up") || want("sync_same")) {
        FakeProcess fake(filled_fake_args(0, extra));
        auto ours = timed(fake,
                          {t.cli, "cp", src.string(), "zub://bench/up/", "--recursive", "--batch-concurrency", "16",
                           "--no-progress", "--no-list-echo", "--no-manifest", "--report-failures-only", "--output",
                           "json"},
                          t.cli_env(fake));
        report("cp_up", "qo-zub", files, ours);
        if (!t.rclone.empty())
            report("cp_up", "rclone copy", files,
                   timed(fake, t.rclone_args({"copy", src.string(), "zub:bench/rclone/"}), t.rclone_env(fake)));
        if (!t.aws.empty())
            report("cp_up", "aws s3 cp (1/10)", aws_files,
                   timed(fake, t.aws_args(fake, {"s3", "cp", aws_src.string(), "s3://bench/aws/", "--recursive"}),
                         t.aws_env()));
        if (!t.curl.empty()) {
            std::vector<std::string> lines;
            for (std::size_t i = 0; i < files; ++i) {
                std::string rel = "d" + std::to_string(i / 1000) + "/f" + std::to_string(i) + ".bin";
                lines.push_back("upload-file = \"" + (src / rel).string() + "\"\nurl = \"" + fake.endpoint +
                                "/bench/curl/" + rel + "\"\noutput = \"/dev/null\"\n");
            }
            report("cp_up", "curl (16 in flight)", files, curl_batch(t, fake, lines, false));
        }

        // Every tool syncs the same tree onto the same prefix: nothing to
        // copy. A short row: each runs `runs` times in turn, medians count.
        std::vector<std::function<void()>> turns;
        std::vector<Timed> ours_sync, baseline_sync, rclone_sync;
        for (const char* cli : {t.cli.c_str(), baseline_cli}) {
            if (!cli) continue;
            auto& into = cli == baseline_cli ? baseline_sync : ours_sync;
            turns.push_back([&, cli = std::string(cli)] {
                into.push_back(timed(fake,
                                     {cli, "sync", src.string(), "zub://bench/up/", "--batch-concurrency", "16",
                                      "--no-progress", "--no-list-echo", "--no-manifest", "--report-failures-only",
                                      "--output", "json"},
                                     t.cli_env(fake)));
            });
        }
        if (!t.rclone.empty())
            turns.push_back([&] {
                rclone_sync.push_back(timed(fake, t.rclone_args({"sync", src.string(), "zub:bench/up", "--size-only"}),
                                            t.rclone_env(fake)));
            });
        for (std::size_t i = 0; i < runs; ++i) {
            std::printf("sync_same run %zu, load %s\n", i + 1, one_minute_load().c_str());
            for (std::size_t k = 0; k < turns.size(); ++k) turns[(i + k) % turns.size()]();
        }
        report("sync_same", "qo-zub", files, median(ours_sync));
        if (baseline_cli) report("sync_same", "qo-zub baseline", files, median(baseline_sync));
        if (!t.rclone.empty()) report("sync_same", "rclone sync --size-only", files, median(rclone_sync));
        if (!t.aws.empty())
            report("sync_same", "aws s3 sync --size-only", files,
                   timed(fake,
                         t.aws_args(fake, {"s3", "sync", src.string(), "s3://bench/up/", "--size-only"}),
                         t.aws_env()));
    }

    // ---- cp -r down: durable (ours) against rclone without and with an fsync of each file ----
    if (want("cp_down")) {
        const std::size_t down_files = env_count("MIREL_BENCH_DOWN_FILES", 5000);
        const fs::path down_src = t.home / "down-src";
        make_tree(down_src, down_files);
        FakeProcess fake(filled_fake_args(0, extra));
        auto put = timed(fake,
                         {t.cli, "cp", down_src.string(), "zub://bench/src/", "--recursive", "--batch-concurrency",
                          "16", "--no-progress", "--no-list-echo", "--no-manifest", "--report-failures-only",
                          "--output", "json"},
                         t.cli_env(fake));
        // The local disk (not a memory file system): the fsyncs are the point.
        // Every run writes a folder of its own and nothing is deleted until
        // the end: ext4 without a journal passes over inodes freed in the last
        // minutes one by one, so a run right after deleting the previous
        // one's 5,000 files measures that scan (and doubles the CPU).
        fs::path dst;
        std::size_t folder = 0;
        const std::string find = which("find"), sync = which("sync");
        std::vector<Timed> ours, baseline, plain, durable;
        auto fresh = [&] {
            dst = t.home / ("down-" + std::to_string(folder++));
            ::sync();  // the last run's writes leave the disk first
        };
        auto check = [&](const char* tool, const Timed& r) {
            const std::size_t got = count_files(dst);
            if (WEXITSTATUS(r.status) != 0 || got != down_files)
                std::printf("cp_down: %s exit %d, %zu of %zu files\n", tool, WEXITSTATUS(r.status), got,
                            down_files);
        };
        auto run_cli = [&](const std::string& cli, const char* name, std::vector<Timed>& into) {
            fresh();
            std::printf("cp_down run: %s, load %s\n", name, one_minute_load().c_str());
            into.push_back(timed(fake,
                                 {cli, "cp", "--recursive", "zub://bench/src/", dst.string() + "/",
                                  "--batch-concurrency", "16", "--no-progress", "--no-list-echo", "--no-manifest",
                                  "--report-failures-only", "--output", "json"},
                                 t.cli_env(fake)));
            check(name, into.back());
        };
        auto run_ours = [&] {
            run_cli(t.cli, "qo-zub", ours);
            if (baseline_cli) run_cli(baseline_cli, "qo-zub baseline", baseline);
        };
        // One rclone run, then an fsync of each file it wrote: the first
        // part alone is the row without the fsync.
        auto run_rclone = [&] {
            fresh();
            std::printf("cp_down run: rclone, load %s\n", one_minute_load().c_str());
            Timed r = timed(fake, t.rclone_args({"copy", "zub:bench/src", dst.string()}), t.rclone_env(fake));
            check("rclone", r);
            plain.push_back(r);
            Timed f = timed(fake, {find, dst.string(), "-type", "f", "-exec", sync, "--", "{}", "+"}, {});
            r.wall += f.wall;
            r.cpu += f.cpu;
            r.fake_cpu += f.fake_cpu;
            r.status = r.status ? r.status : f.status;
            durable.push_back(r);
        };
        if (WEXITSTATUS(put.status) != 0) {
            std::printf("cp_down: the upload of the source objects failed (exit %d)\n", WEXITSTATUS(put.status));
        } else {
            for (std::size_t i = 0; i < runs; ++i) {
                if (t.rclone.empty() || i % 2 == 0) {
                    run_ours();
                    if (!t.rclone.empty()) run_rclone();
                } else {
                    run_rclone();
                    run_ours();
                }
                std::printf("cp_down run %zu: qo-zub %.2f s (cpu %.2f s)", i + 1, ours.back().wall, ours.back().cpu);
                if (baseline_cli)
                    std::printf(", baseline %.2f s (cpu %.2f s)", baseline.back().wall, baseline.back().cpu);
                if (!t.rclone.empty())
                    std::printf(", rclone %.2f s (cpu %.2f s), then fsync each %.2f s (cpu %.2f s)",
                                plain.back().wall, plain.back().cpu, durable.back().wall, durable.back().cpu);
                std::printf("\n");
            }
            report("cp_down", "qo-zub", down_files, median(ours));
            if (baseline_cli) report("cp_down", "qo-zub baseline", down_files, median(baseline));
            if (!t.rclone.empty()) {
                report("cp_down", "rclone copy (no fsync)", down_files, median(plain));
                report("cp_down", "rclone + fsync each", down_files, median(durable));
                const double mine = median(ours).cpu;
                if (mine > 0)
                    std::printf("cp_down cpu, peer over ours: rclone %.2fx, rclone + fsync each %.2fx\n",
                                median(plain).cpu / mine, median(durable).cpu / mine);
                if (mine > 0 && baseline_cli)
                    std::printf("cp_down cpu, baseline over ours: %.2fx\n", median(baseline).cpu / mine);
            }
        }
        for (std::size_t i = 0; i < folder; ++i) fs::remove_all(t.home / ("down-" + std::to_string(i)));
        fs::remove_all(down_src);
    }

    // ---- find and du over a large bucket ----
    if (want("find") || want("du")) {
        FakeProcess fake(filled_fake_args(keys, extra));
        auto ours = timed(fake, {t.cli, "find", "zub://bench", "--name", "k0", "--no-progress", "--output", "json"},
                          t.cli_env(fake));
        if (ours.out.find("\"total_returned\": " + std::to_string(keys) + "\n") == std::string::npos)
            std::printf("find: unexpected result (exit %d)\n", WEXITSTATUS(ours.status));
        report("find", "qo-zub", keys, ours);
        if (!t.rclone.empty())
            report("find", "rclone ls", keys, timed(fake, t.rclone_args({"ls", "zub:bench"}), t.rclone_env(fake)));
        report("du", "qo-zub", keys, timed(fake, {t.cli, "du", "zub://bench", "--output", "json"}, t.cli_env(fake)));
        if (!t.rclone.empty())
            report("du", "rclone size", keys, timed(fake, t.rclone_args({"size", "zub:bench"}), t.rclone_env(fake)));
    }
    if (!t.aws.empty() && (want("find") || want("du"))) {
        const std::size_t aws_keys = std::max<std::size_t>(keys / 10, 1000);
        FakeProcess fake(filled_fake_args(aws_keys, extra));
        report("find", "aws s3 ls (1/10)", aws_keys,
               timed(fake, t.aws_args(fake, {"s3", "ls", "s3://bench", "--recursive"}), t.aws_env()));
        report("du", "aws s3 ls --summarize (1/10)", aws_keys,
               timed(fake, t.aws_args(fake, {"s3", "ls", "s3://bench", "--recursive", "--summarize"}), t.aws_env()));
    }

    // ---- rm --recursive: a fresh bucket for every tool ----
    if (want("rm")) {
        FakeProcess fake(filled_fake_args(rm_keys, extra));
        report("rm", "qo-zub", rm_keys,
               timed(fake,
                     {t.cli, "rm", "zub://bench", "--recursive", "--force", "--confirm", "zub://bench",
                      "--batch-concurrency", "16", "--no-progress", "--no-list-echo", "--no-manifest",
                      "--report-failures-only", "--output", "json"},
                     t.cli_env(fake)));
    }
    if (!t.rclone.empty() && want("rm")) {
        FakeProcess fake(filled_fake_args(rm_keys, extra));
        report("rm", "rclone delete", rm_keys,
               timed(fake, t.rclone_args({"delete", "zub:bench"}), t.rclone_env(fake)));
    }
    if (!t.aws.empty() && want("rm")) {
        const std::size_t aws_keys = std::max<std::size_t>(rm_keys / 10, 1000);
        FakeProcess fake(filled_fake_args(aws_keys, extra));
        report("rm", "aws s3 rm (1/10)", aws_keys,
               timed(fake, t.aws_args(fake, {"s3", "rm", "s3://bench", "--recursive"}), t.aws_env()));
    }
    if (!t.curl.empty() && want("rm")) {
        FakeProcess fake(filled_fake_args(rm_keys, extra));
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < rm_keys; ++i)
            lines.push_back("url = \"" + fake.endpoint + "/bench/" + fill_key(i) + "\"\noutput = \"/dev/null\"\n");
        report("rm", "curl (16, keys known)", rm_keys, curl_batch(t, fake, lines, true));
    }
    ratios();
    std::error_code ec;
    fs::remove_all(t.home, ec);
    return 0;
}
