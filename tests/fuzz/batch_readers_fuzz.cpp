// libFuzzer target for the outside text the batch commands read (see
// scripts/fuzz-batch-readers.sh): a restore --manifest list, a report's
// ".parts" list, a ListObjects reply decoded to a page and the listing
// times. Properties: no crash, no hang, bounded memory; plain key lines read
// back as the same keys; every part name the list yields is a bare part file
// name of the base; a parsed time prints as RFC 3339 and reads back the same.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zub/handler/batch/restore.hpp"
#include "zub/handler/listing/listing.hpp"
#include "zub/handler/listing/targets.hpp"
#include "zub/handler/transfer/report.hpp"

namespace hl = mirel::zub::high_level;

namespace {

void manifest(std::string_view text) {
    auto keys = mirel::zub::batch::manifest_keys_from_text(text, "b");
    if (!keys) return;
    std::string again;
    bool plain = true;
    for (const auto& k : *keys) {
        if (k.empty() || k.find('\n') != std::string::npos) std::abort();
        if (k.starts_with("zub://") || k.find_first_of(" \t\r") != std::string::npos) plain = false;
        again += k + "\n";
    }
    if (!plain) return;
    auto back = mirel::zub::batch::manifest_keys_from_text(again, "b");
    if (!back || *back != *keys) std::abort();
}

void ledger(std::string_view text) {
    const std::filesystem::path base = "dir/report.csv";
    std::istringstream in{std::string(text)};
    std::size_t n = 0;
    bool ours = mirel::zub::transfer::read_report_ledger(base, in, [&](const std::string& name) {
        if (name.find('/') != std::string::npos || !name.starts_with("report.part-") || !name.ends_with(".csv"))
            std::abort();
        return ++n < 1000;
    });
    if (!ours && n) std::abort();
    if (ours != text.starts_with("# mirel-cli report parts")) {
        // Ours only with the marker as the whole first line.
        if (ours) std::abort();
        auto nl = text.find('\n');
        if (text.substr(0, nl) == "# mirel-cli report parts") std::abort();
    }
}

void page(std::string_view text) {
    auto v = hl::normalize_list_response(text, "ListObjects");
    if (!v) return;
    auto p = hl::read_object_page(*v);
    if (!p) return;
    if (p->truncated != p->next_token.has_value()) std::abort();
    for (const auto& o : p->objects) (void)hl::to_json(o).dump();
}

void times(std::string_view text) {
    auto t = hl::parse_listing_instant(text);
    if (!t) return;
    if (t->nanos >= 1000000000u) std::abort();
    std::time_t secs = static_cast<std::time_t>(t->seconds);
    std::tm tm{};
    if (!gmtime_r(&secs, &tm) || tm.tm_year + 1900 < 0 || tm.tm_year + 1900 > 9999) return;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    auto back = hl::parse_listing_time(buf);
    if (!back || *back != t->seconds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    manifest(text);
    ledger(text);
    page(text);
    times(text);
    return 0;
}

#ifndef MIREL_LIBFUZZER
// g++ has no libFuzzer (and clang here has no std::expected): a small
// mutation loop over each reader's seeds instead, run under ASan/UBSan.
//   batch_readers_fuzz <manifest|ledger|page|times> [seconds] [seed]
#include <chrono>
#include <map>
#include <random>
#include <vector>

int main(int argc, char** argv) {
    const std::string which = argc > 1 ? argv[1] : "manifest";
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    const std::map<std::string, std::pair<void (*)(std::string_view), std::vector<std::string>>> readers = {
        {"manifest",
         {manifest,
          {"a\nb/c\n", "zub://b/k\r\n  zub://b/ x \n\n", "zub://c/k\n", "zub://b\nzub://b/\n", "\xc3\xa9\t\n\xff",
           "k\r\r\n \t"}}},
        {"ledger",
         {ledger,
          {"# mirel-cli report parts\nreport.part-0002.csv\nreport.part-0003.csv\n",
           "# mirel-cli report parts\r\nreport.part-0002.csv\r\n", "# mirel-cli report parts\n../report.part-0002.csv\n",
           "# mirel-cli report parts\nreport.part-4294967295.csv\nreport.part-4294967296.csv\nreport.part-0001.csv",
           "# mirel-cli report parts", "report.part-0002.csv\n"}}},
        {"page",
         {page,
          {R"(<?xml version="1.0"?><ListBucketResult><IsTruncated>true</IsTruncated><NextContinuationToken>t</NextContinuationToken><Contents><Key>a</Key><Size>3</Size><ETag>"e"</ETag><LastModified>2024-01-02T03:04:05.123Z</LastModified></Contents><CommonPrefixes><Prefix>p/</Prefix></CommonPrefixes></ListBucketResult>)",
           R"({"contents":[{"key":"a","size":18446744073709551615},{"Key":7,"Size":-1}],"is_truncated":"TRUE","next_marker":5})",
           R"({"body":"{\"Contents\":{\"Key\":\"k\"},\"IsTruncated\":false}"})",
           "<a><b><c>&lt;x&gt;&amp;&#65;&#x10FFFF;</c></b><![CDATA[<d>]]></a>", "[[[[[[[[[[1]]]]]]]]]]"}}},
        {"times",
         {times,
          {"2024-01-02T03:04:05Z", " 2024-02-29t23:59:60.999999999999+14:00 ", "0000-01-01 00:00:00-23:59",
           "Tue, 02 Jan 2024 03:04:05 GMT", "2 jan 9999 23:59:59 -9999", "Sun,  31 Dec 0000 00:00:60 +0000",
           "9999-12-31T23:59:59.1z"}}},
    };
    auto it = readers.find(which);
    if (it == readers.end()) {
        std::fprintf(stderr, "unknown reader %s\n", which.c_str());
        return 2;
    }
    auto [run, pool] = it->second;
    const std::size_t seeds = pool.size();
    std::mt19937_64 rng(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 12345);
    const std::string alphabet =
        "<>/=\"&;#[]{}:,.-+ \t\r\n0123456789TZzGMTUjanKeySizprtmirel-cli.csvzub://b\\\x00\x01\xff\xc3\xa9";
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::uint64_t runs = 0;
    while (std::chrono::steady_clock::now() < until) {
        std::string s = pool[rng() % pool.size()];
        int edits = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < edits; ++i) {
            std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
            switch (rng() % 5) {
                case 0: s.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
                case 1: if (!s.empty() && at < s.size()) s.erase(at, 1 + rng() % 4); break;
                case 2: if (!s.empty() && at < s.size()) s[at] = static_cast<char>(rng()); break;
                case 3: s.insert(at, pool[rng() % seeds].substr(0, 1 + rng() % 32)); break;
                default: if (!s.empty()) s.insert(at, s.substr(rng() % s.size(), 1 + rng() % 16)); break;
            }
        }
        if (s.size() > 8192) s.resize(8192);
        run(s);
        if (rng() % 64 == 0) pool.push_back(s);
        if (pool.size() > 4096) pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(seeds), pool.begin() + 1000);
        ++runs;
    }
    std::printf("%s: %llu inputs in %d s, no fault\n", which.c_str(), static_cast<unsigned long long>(runs), seconds);
    return 0;
}
#endif
