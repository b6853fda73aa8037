// libFuzzer target for the transfer parsers of outside text (see
// scripts/fuzz-transfer-values.sh): size strings, decimal numbers, --meta
// pairs and checkpoint files. Properties: no crash, sizes fit 64 bits, a
// checkpoint that reads writes back to text that reads the same.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zub/handler/transfer/checkpoint.hpp"
#include "zub/handler/transfer/object_requests.hpp"

using namespace mirel::zub::transfer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)parse_size_string(text);
    if (auto v = parse_u64_opt(text)) {
        std::string digits = text.starts_with('+') ? text.substr(1) : text;
        if (std::strtoull(digits.c_str(), nullptr, 10) != *v) std::abort();
    }
    // No text is both a storage class and an ACL; the content-type check runs first.
    if (validate_object_headers(text, text, text, text)) std::abort();
    if (auto o = validate_object_headers(std::nullopt, std::nullopt, std::nullopt, text)) {
        for (const auto& [k, v] : o->metadata)
            if (k.empty() || k.find_first_of(" \t#=") != std::string::npos) std::abort();
    }
    if (auto c = parse_checkpoint(text)) {
        auto again = parse_checkpoint(checkpoint_text(*c));
        if (!again || checkpoint_text(*again) != checkpoint_text(*c)) std::abort();
    }
    return 0;
}

#ifndef MIREL_LIBFUZZER
// g++ has no libFuzzer: a small mutation loop over the seeds instead, run
// under ASan/UBSan for the given number of seconds.
#include <chrono>
#include <random>
#include <vector>

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    std::vector<std::string> pool = {
        "20MB", " 1 GiB ", "+18446744073709551615", "18446744073709551616", "a=1#b=2", "=#", "k=\x01", " x-zub-meta-a =1#A=2", "a=\xc2\x85", "text/plain\xc2\x9f",
        R"({"bucket":"b","key":"k","source_path":null,"file_size":1,"part_size":1,"upload_id":"u","completed_parts":[{"part_number":1,"etag":"e","crc64":null}]})",
        R"([ "b", "k", null, 1, 1, null, [] ])"};
    std::mt19937_64 rng(12345);
    const std::string alphabet = "{}[]\":,0123456789+-eE.nulltruefalse#=KMGTBib \\\x00\x01\xff\xc3\xa9";
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::uint64_t runs = 0;
    while (std::chrono::steady_clock::now() < until) {
        std::string s = pool[rng() % pool.size()];
        int edits = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < edits; ++i) {
            std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
            switch (rng() % 4) {
                case 0: s.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
                case 1: if (!s.empty() && at < s.size()) s.erase(at, 1 + rng() % 4); break;
                case 2: if (!s.empty() && at < s.size()) s[at] = static_cast<char>(rng()); break;
                default: if (!s.empty()) s.insert(at, s.substr(rng() % s.size(), 1 + rng() % 16)); break;
            }
        }
        if (s.size() > 4096) s.resize(4096);
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
        if (rng() % 64 == 0) pool.push_back(s);
        if (pool.size() > 4096) pool.erase(pool.begin() + 9, pool.begin() + 1000);
        ++runs;
    }
    std::printf("%llu inputs, no fault\n", static_cast<unsigned long long>(runs));
    return 0;
}
#endif
