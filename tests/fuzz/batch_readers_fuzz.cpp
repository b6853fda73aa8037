// libFuzzer target for the outside text the batch commands read (see
// scripts/fuzz-batch-readers.sh): a restore --manifest list, a report's
// ".parts" list, a ListObjects reply decoded to a page, the listing times,
// the targets a command is typed with (two texts split at '\x1e': the
// makers of one end, the low-level object maker among them, and the
// source/destination check of cp, mv and sync), and the pages of objects,
// versions and uploads kept to the prefix asked for (the prefix, '\x1e',
// then the reply; a prefix of '\x1f' alone: none asked).
// Properties: no crash, no hang, bounded memory; plain key lines read back as
// the same keys; every part name the list yields is a bare part file name of
// the base; a parsed time prints as RFC 3339 and reads back the same; a made
// location has a bucket, keeps its text, and spelled from its parts reads
// back as the same parts; no entry outside the prefix survives a page, every
// entry inside it does, in its order, and each one dropped is counted.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/support/outside_entries.hpp"
#include "zub/handler/listing/location.hpp"

#include "zub/handler/batch/restore.hpp"
#include "zub/handler/listing/listing.hpp"
#include "zub/handler/listing/targets.hpp"
#include "zub/handler/transfer/report.hpp"

namespace hl = mirel::zub::high_level;

namespace {

void manifest(std::string_view text) {
    auto keys = mirel::zub::manifest_keys_from_text(text, "b");
    if (!keys) return;
    std::string again;
    bool plain = true;
    for (const auto& k : *keys) {
        if (k.empty() || k.find('\n') != std::string::npos) std::abort();
        if (k.starts_with("zub://") || k.find_first_of(" \t\r") != std::string::npos) plain = false;
        again += k + "\n";
    }
    if (!plain) return;
    auto back = mirel::zub::manifest_keys_from_text(again, "b");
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

// A location made from text: a bucket without "/", a key never empty, and
// the same parts when spelled from them and read again.
void check_location(const hl::ObjectLocation& o, std::string_view text) {
    if (o.bucket.empty() || o.bucket.find('/') != std::string::npos) std::abort();
    if (o.key && o.key->empty()) std::abort();
    if (o.text != text || !o.text.starts_with("zub://")) std::abort();
    const hl::ObjectLocation made = hl::object_location(o.bucket, o.key);
    auto back = hl::parse_zub_uri(made.text, true);
    if (!back || back->bucket != o.bucket || back->key != o.key || back->text != made.text) std::abort();
}

// One end as make_endpoint and parse_zub_uri make it.
void one_end(std::string_view text) {
    auto e = hl::make_endpoint(text);
    const bool object = text.starts_with("zub://");
    auto loose = hl::parse_zub_uri(text, true);
    auto strict = hl::parse_zub_uri(text, false);
    // The low-level groups' maker reads the same grammar: it takes exactly
    // what the strict reading takes, as the same bucket and key.
    auto low = mirel::zub::parse_object_target(std::string(text), std::nullopt, std::nullopt);
    if (bool(low) != bool(strict)) std::abort();
    if (low && (low->bucket != strict->bucket || low->key != strict->key)) std::abort();
    // A key-less location passes only the loose reading; anything strict passes loose too.
    if (strict && (!loose || !strict->key)) std::abort();
    if (loose && strict && (loose->bucket != strict->bucket || loose->key != strict->key)) std::abort();
    if (!object) {
        if (!e || e->is_object() || e->text() != text || loose || strict) std::abort();
        return;
    }
    if (bool(e) != bool(loose)) std::abort();
    if (!e) return;
    const hl::ObjectLocation* o = e->object();
    if (!o || o->bucket != loose->bucket || o->key != loose->key) std::abort();
    check_location(*o, text);
    if (bool(hl::require_key(*o)) != bool(strict)) std::abort();
}

void endpoints(std::string_view text) {
    auto sep = text.find('\x1e');
    std::string_view source = text.substr(0, sep);
    std::string_view destination = sep == std::string_view::npos ? std::string_view{} : text.substr(sep + 1);
    one_end(source);
    one_end(destination);
    for (bool bucket_only : {false, true}) {
        auto ends = hl::check_transfer_endpoints(source, destination, bucket_only);
        if (!ends) continue;
        if (source == destination || ends->single_destination) std::abort();
        if (ends->source.text() != source || ends->destination.text() != destination) std::abort();
        if (ends->source.is_object() != source.starts_with("zub://")) std::abort();
        if (ends->destination.is_object() != destination.starts_with("zub://")) std::abort();
        if (const hl::ObjectLocation* o = ends->source.object()) {
            check_location(*o, source);
            if (!bucket_only && !o->key) std::abort();
        }
        if (const hl::ObjectLocation* o = ends->destination.object()) check_location(*o, destination);
    }
}

// The entries of `all` under `prefix`, in order: what the filter must keep.
template <class T, class Key>
std::vector<T> inside(const std::vector<T>& all, const std::optional<std::string>& prefix, Key key) {
    std::vector<T> out;
    for (const auto& e : all)
        if (!prefix || std::string_view(key(e)).starts_with(*prefix)) out.push_back(e);
    return out;
}

void prefix(std::string_view text) {
    const auto sep = text.find('\x1e');
    if (sep == std::string_view::npos) return;
    std::optional<std::string> asked;
    if (text.substr(0, sep) != "\x1f") asked = std::string(text.substr(0, sep));
    auto v = hl::normalize_list_response(text.substr(sep + 1), "ListObjects");
    if (!v) return;
    auto counted = [](std::uint64_t before, std::size_t all, std::size_t kept) {
        return mirel::support::outside_entries() - before == all - kept;
    };
    if (auto p = hl::read_object_page(*v)) {
        const hl::ObjectPage all = *p;
        const std::uint64_t before = mirel::support::outside_entries();
        hl::drop_outside_prefix(*p, asked);
        const auto objects = inside(all.objects, asked, [](const hl::ListedObject& o) { return o.key; });
        const auto prefixes = inside(all.prefixes, asked, [](const std::string& s) { return s; });
        if (p->objects.size() != objects.size() || p->prefixes != prefixes) std::abort();
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (p->objects[i].key != objects[i].key || p->objects[i].size != objects[i].size) std::abort();
        if (!counted(before, all.objects.size() + all.prefixes.size(), objects.size() + prefixes.size()))
            std::abort();
        if (p->truncated != all.truncated || p->next_token != all.next_token) std::abort();
    }
    {
        hl::VersionListing all, kept;
        hl::read_version_page(*v, std::nullopt, all);
        const std::uint64_t before = mirel::support::outside_entries();
        hl::read_version_page(*v, asked, kept);
        using Entry = std::pair<std::string, std::string>;
        if (kept.entries != inside(all.entries, asked, [](const Entry& e) { return e.first; })) std::abort();
        if (kept.prefixes != inside(all.prefixes, asked, [](const std::string& s) { return s; })) std::abort();
        if (!counted(before, all.entries.size() + all.prefixes.size(), kept.entries.size() + kept.prefixes.size()))
            std::abort();
    }
    {
        std::vector<hl::UploadEntry> all, kept;
        hl::read_upload_page(*v, std::nullopt, all);
        const std::uint64_t before = mirel::support::outside_entries();
        hl::read_upload_page(*v, asked, kept);
        const auto want = inside(all, asked, [](const hl::UploadEntry& u) { return u.key; });
        if (kept.size() != want.size()) std::abort();
        for (std::size_t i = 0; i < want.size(); ++i)
            if (kept[i].key != want[i].key || kept[i].upload_id != want[i].upload_id || kept[i].key.empty() ||
                kept[i].upload_id.empty())
                std::abort();
        if (!counted(before, all.size(), kept.size())) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    manifest(text);
    ledger(text);
    page(text);
    times(text);
    endpoints(text);
    prefix(text);
    return 0;
}

#ifndef MIREL_LIBFUZZER
// g++ has no libFuzzer (and clang here has no std::expected): a small
// mutation loop over each reader's seeds instead, run under ASan/UBSan.
//   batch_readers_fuzz <manifest|ledger|page|times|endpoints|prefix> [seconds] [seed]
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
        {"endpoints",
         {endpoints,
          {"zub://b/k\x1e./out/", "./f.txt\x1ezub://b", "zub://b\x1ezub://c/d/", "zub://zub://b/k/\x1ezub://b/k/",
           "zub://\x1ezub:///k", "ZUB://b/k\x1ezub:/x", " \x1e\t", "zub://b//\x1e..", "a\x1e" "a",
           "zub://b/\xc3\xa9\x00k\x1e\xff"}}},
        {"prefix",
         {prefix,
          {"docs/\x1e<ListBucketResult><Contents><Key>docs/a</Key><Size>1</Size></Contents><Contents><Key>doc</Key>"
           "</Contents><Contents><Key>docs</Key></Contents><Contents><Key> docs/b</Key></Contents><CommonPrefixes>"
           "<Prefix>docs/x/</Prefix></CommonPrefixes><CommonPrefixes><Prefix>other/</Prefix></CommonPrefixes>"
           "</ListBucketResult>",
           "p\x1e<ListVersionsResult><Version><Key>p1</Key><VersionId>v</VersionId></Version><DeleteMarker><Key>q"
           "</Key><VersionId>w</VersionId></DeleteMarker><Version><Key>p</Key><VersionId></VersionId></Version>"
           "</ListVersionsResult>",
           "a/\x1e{\"uploads\":[{\"key\":\"a/x\",\"upload_id\":\"1\"},{\"Key\":\"b\",\"UploadId\":\"2\"},"
           "{\"key\":\"a/\",\"upload_id\":\"\"}],\"versions\":[{\"key\":\"a/1\",\"version_id\":\"v\"}]}",
           "\x1f\x1e{\"contents\":[{\"key\":\"x\"}],\"common_prefixes\":[\"y/\",{\"prefix\":\"z/\"}]}",
           "\x1e{\"body\":\"{\\\"Contents\\\":{\\\"Key\\\":\\\"k\\\"},\\\"IsTruncated\\\":true,"
           "\\\"NextContinuationToken\\\":\\\"t\\\"}\"}",
           "\xc3\x1e<a><Contents><Key>\xc3\xa9</Key></Contents><Contents><Key>\xc3</Key></Contents>"
           "<Upload><Key>\xc3\xa9/</Key><UploadId>u</UploadId></Upload></a>"}}},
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
        "<>/=\"&;#[]{}:,.-+ \t\r\n0123456789TZzGMTUjanKeySizprtmirel-cli.csvzub://b\x1e\\\x00\x01\xff\xc3\xa9";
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
