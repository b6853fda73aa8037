// The drive family's tree walks over a large space, in one run beside their
// rivals: the drive fake as a child process (filled with --fill, 1,000 empty
// files to a folder, --no-verify so that curl is served too):
//
//   find  find matching nothing (the walk alone)     rivals: curl, qo-zub find
//   du    du over the whole space                   rivals: curl, qo-zub du
//
// curl fetches exactly the listing pages the walk needs (the folders known
// ahead, 4 in flight, as du lists), so it is the floor of the HTTP work;
// qo-zub runs the same command over the same tree on the object-storage fake.
// Each size runs at a quarter of KEYS and at KEYS: time per item stays level
// when time grows linearly, and the client's peak RSS stays flat.
//
//   ninja -C build filaro-fake zub-fake mirel-cli bench_filaro_scan_bench
//   cd build && ./bench_filaro_scan_bench        # MIREL_BENCH_KEYS=1000000 (default)
//
// Rows: wall seconds, client CPU, the fake's CPU over the same span, client
// peak RSS in MiB; then every rival's time per item relative to ours and the
// growth from the small size to the large one.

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

std::vector<Row> rows;

void report(const std::string& work, const std::string& tool, std::size_t items, Timed t) {
    report_row(rows, work, tool, items, std::move(t));
}

double per_item(const Row& r) { return r.t.wall / static_cast<double>(std::max<std::size_t>(r.items, 1)); }

// The root listing and one page of each folder of 1,000 files.
Timed curl_pages(const std::string& curl, const FakeProcess& fake, std::size_t keys, const fs::path& home) {
    const fs::path cfg = home / "curl.cfg";
    {
        std::ofstream out(cfg);
        const std::string base = fake.endpoint + "/v1/instances/inst/spaces/sp/files?limit=1000&delimiter=%2F";
        out << "url = \"" << base << "\"\noutput = \"/dev/null\"\n";
        char prefix[32];
        for (std::size_t d = 0; d * 1000 < keys; ++d) {
            std::snprintf(prefix, sizeof prefix, "d%04zu%%2F", d);
            out << "url = \"" << base << "&prefix=" << prefix << "\"\noutput = \"/dev/null\"\n";
        }
    }
    return timed(fake, {curl, "-sS", "--parallel", "--parallel-max", "4", "-K", cfg.string()}, {"HOME=" + home.string()});
}

}  // namespace

int main() {
    const char* v = std::getenv("MIREL_BENCH_KEYS");
    const std::size_t keys = v ? std::strtoull(v, nullptr, 10) : 1000000;
    const fs::path home = fs::temp_directory_path() / ("filaro-scan-bench-" + std::to_string(getpid()));
    fs::create_directories(home);
    const std::string cli = fs::absolute("mirel-cli").string();
    const std::string curl = which("curl");
    if (curl.empty()) std::printf("curl missing: its rows are skipped\n");

    for (const std::size_t n : {std::max<std::size_t>(keys / 4, 1000), keys}) {
        {
            FakeProcess drive({fs::absolute("filaro-fake").string(), "--access-key", "AKB", "--secret-key", "skb",
                               "--no-verify", "--fill", "inst/sp/" + std::to_string(n)});
            const std::vector<std::string> env{"HOME=" + home.string(), "FILARO_ENDPOINT=" + drive.endpoint,
                                               "FILARO_REGION=cn-north", "FILARO_ACCESS_KEY=AKB",
                                               "FILARO_SECRET_KEY=skb"};
            report("find", "qo-filaro", n,
                   timed(drive,
                         {cli, "qo-filaro", "find", "filaro://inst/sp", "--name", "no-such-file", "--no-progress",
                          "--output", "json"},
                         env));
            auto du = timed(drive, {cli, "qo-filaro", "du", "filaro://inst/sp", "--no-progress", "--output", "json"}, env);
            if (du.out.find("\"files\": " + std::to_string(n) + ",") == std::string::npos)
                std::printf("du: unexpected result (exit %d)\n", WEXITSTATUS(du.status));
            report("du", "qo-filaro", n, std::move(du));
            if (!curl.empty()) {
                auto c = curl_pages(curl, drive, n, home);
                report("find", "curl pages", n, c);
                report("du", "curl pages", n, std::move(c));
            }
        }
        Fake bucket(n);
        const std::vector<std::string> zenv{"HOME=" + home.string(), "ZUB_ENDPOINT=" + bucket.endpoint,
                                            "ZUB_REGION=cn-north", "ZUB_ACCESS_KEY=AKB", "ZUB_SECRET_KEY=skb",
                                            "MIREL_ZUB_CONFIG_BINARY=qo-zub"};
        report("find", "qo-zub", n,
               timed(bucket,
                     {cli, "qo-zub", "find", "zub://bench", "--name", "no-such-key", "--no-progress", "--output",
                      "json"},
                     zenv));
        report("du", "qo-zub", n,
               timed(bucket, {cli, "qo-zub", "du", "zub://bench", "--no-progress", "--output", "json"}, zenv));
    }

    std::printf("\nper item, relative to qo-filaro at %zu items (above 1: the rival is slower)\n", keys);
    for (const auto& ours : rows) {
        if (ours.tool != "qo-filaro" || ours.items != keys) continue;
        for (const auto& r : rows)
            if (r.work == ours.work && r.items == keys && r.tool != "qo-filaro")
                std::printf("  %-5s %-14s %6.2fx\n", r.work.c_str(), r.tool.c_str(), per_item(r) / per_item(ours));
    }
    std::printf("\ngrowth from the small size to %zu items (time per item ratio; peak RSS ratio)\n", keys);
    for (const auto& big : rows) {
        if (big.items != keys) continue;
        for (const auto& small : rows)
            if (small.work == big.work && small.tool == big.tool && small.items < big.items)
                std::printf("  %-5s %-14s time/item %5.2fx  rss %5.2fx\n", big.work.c_str(), big.tool.c_str(),
                            per_item(big) / per_item(small), big.t.rss / std::max(small.t.rss, 0.1));
    }
    fs::remove_all(home);
    return 0;
}
