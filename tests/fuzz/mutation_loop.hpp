#pragma once
// The mutation loop of the g++ fuzz targets (g++ has no libFuzzer, and clang
// here has no std::expected): a fixed number of mutants of a reader's seeds,
// from a fixed seed, so a failing run repeats exactly. Besides byte edits it
// splices seeds and repeats a slice many times, which is how over-long
// numbers, deep nesting and long texts come about.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzz {

// The input being run, shown when a property fails.
inline std::string& current() {
    static std::string input;
    return input;
}

// A failed property: the input (C-escaped) and what failed, then abort.
inline void require(bool ok, const char* what) {
    if (ok) return;
    std::string shown;
    for (unsigned char c : current()) {
        char buf[8];
        if (c == '\\' || c == '"') shown += '\\', shown += static_cast<char>(c);
        else if (c < 0x20 || c >= 0x7f) std::snprintf(buf, sizeof buf, "\\x%02x", c), shown += buf;
        else shown += static_cast<char>(c);
        if (shown.size() > 2000) {
            shown += "...";
            break;
        }
    }
    std::fprintf(stderr, "property failed: %s\ninput (%zu bytes): \"%s\"\n", what, current().size(), shown.c_str());
    std::abort();
}

// The fields of an input that carries several texts.
inline std::vector<std::string> split(std::string_view text, char sep) {
    std::vector<std::string> out;
    for (;;) {
        auto at = text.find(sep);
        out.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos) return out;
        text.remove_prefix(at + 1);
    }
}

inline bool has_control(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

struct Reader {
    std::function<void(std::string_view)> run;
    std::vector<std::string> seeds;
};

// argv: <reader> [inputs] [seed]. Every seed is run once as it is, then the
// mutants; prints the count on success (a fault aborts under the sanitizers).
inline int run_readers(int argc, char** argv, const std::map<std::string, Reader>& readers,
                       std::string_view alphabet, std::size_t max_size = 65536) {
    const std::string which = argc > 1 ? argv[1] : "";
    auto it = readers.find(which);
    if (it == readers.end()) {
        std::fprintf(stderr, "usage: %s <reader> [inputs] [seed]; readers:", argc > 0 ? argv[0] : "fuzz");
        for (const auto& [name, r] : readers) std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    const std::uint64_t inputs = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100000;
    std::mt19937_64 rng(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 12345);
    // An exception out of a reader is a fault like any other.
    auto run = [&reader = it->second.run](const std::string& s) {
        try {
            reader(s);
        } catch (const std::exception& e) {
            require(false, e.what());
        }
    };
    std::vector<std::string> pool = it->second.seeds;
    const std::size_t seeds = pool.size();
    for (const auto& s : pool) {
        current() = s;
        run(s);
    }
    for (std::uint64_t n = 0; n < inputs; ++n) {
        std::string s = pool[rng() % pool.size()];
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < edits; ++i) {
            const std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
            switch (rng() % 7) {
                case 0: s.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
                case 1: if (at < s.size()) s.erase(at, 1 + rng() % 4); break;
                case 2: if (at < s.size()) s[at] = static_cast<char>(rng()); break;
                case 3: s.insert(at, pool[rng() % seeds].substr(0, 1 + rng() % 32)); break;
                case 4: if (!s.empty()) s.insert(at, s.substr(rng() % s.size(), 1 + rng() % 16)); break;
                case 5: {
                    // A slice repeated: long digit runs, deep brackets, long names.
                    if (s.empty()) break;
                    std::string slice = s.substr(rng() % s.size(), 1 + rng() % 3);
                    std::size_t times = std::size_t{1} << (rng() % 14);
                    std::string run_of;
                    for (std::size_t k = 0; k < times && run_of.size() < max_size; ++k) run_of += slice;
                    s.insert(at, run_of);
                    break;
                }
                default: {
                    // This input's head on another input's tail.
                    const std::string& other = pool[rng() % pool.size()];
                    s = s.substr(0, at) + other.substr(other.empty() ? 0 : rng() % other.size());
                    break;
                }
            }
        }
        if (s.size() > max_size) s.resize(max_size);
        current() = s;
        run(s);
        if (rng() % 64 == 0) pool.push_back(std::move(s));
        if (pool.size() > 4096) pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(seeds), pool.begin() + 1000);
    }
    std::printf("%s: %llu inputs, no fault\n", which.c_str(), static_cast<unsigned long long>(inputs + seeds));
    return 0;
}

}  // namespace fuzz
