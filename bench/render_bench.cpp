// Rendering cost of a listing envelope in the six output formats, with and
// without a --query, for 10k, 100k and 1M objects.
//
// Counters per run:
//   tree_MB      heap held by the value tree itself (built once, outside timing)
//   extra_MB     peak heap allocated during one render beyond what was live before
//                (query result + output text + scratch): the renderer's own cost
//   out_MB       size of the rendered text
//   extra/out    extra_MB / out_MB; about 1 means the renderer holds nothing but the text
//   hwm_MB       process peak RSS (VmHWM) reached during the run, reset before it
//   faults       minor page faults per iteration (first touch of fresh memory)
//   ns/obj       wall time per listed object
//
// MIREL_BENCH_WARM=1 keeps freed memory in the heap and renders once before
// timing, so the figures leave out first-touch page faults of the output text.

// The replaced global operator new/delete pair malloc and free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "core/agent/render.hpp"

#if __has_include("core/support/jmespath.hpp")
#include "core/support/jmespath.hpp"
#define MIREL_BENCH_HAVE_JMESPATH 1
#endif

// ---- heap accounting ---------------------------------------------------------

namespace {
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void note_alloc(void* p) {
    if (!p) return;
    const long long now = g_live.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed) +
                          static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}
void note_free(void* p) {
    if (p) g_live.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
}
}  // namespace

void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    note_alloc(p);
    return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept {
    note_free(p);
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using nlohmann::json;
using mirel::OutputFormat;

constexpr double kMB = 1024.0 * 1024.0;

long long proc_status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::atoll(line.c_str() + n + 1);
    return -1;
}

long minor_faults() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_minflt;
}

bool warm_mode() {
    static const bool warm = [] {
        const char* v = std::getenv("MIREL_BENCH_WARM");
        if (!v || std::string(v) != "1") return false;
        mallopt(M_MMAP_MAX, 0);                   // large blocks from the heap...
        mallopt(M_TRIM_THRESHOLD, INT_MAX);       // ...which is kept (2 GiB trim threshold)
        return true;
    }();
    return warm;
}

void reset_hwm() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

struct Listing {
    json tree;
    long long tree_bytes = 0;
};

// A listing envelope as `ls` prints it: data.contents holds the objects.
const Listing& listing(std::size_t n) {
    warm_mode();
    static std::map<std::size_t, std::unique_ptr<Listing>> cache;
    auto& slot = cache[n];
    if (slot) return *slot;
    cache.clear();  // keep one tree alive at a time
    auto& fresh = cache[n];
    fresh = std::make_unique<Listing>();
    const long long before = g_live.load();
    json contents = json::array();
    contents.get_ref<json::array_t&>().reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        char key[64], etag[40], date[32];
        std::snprintf(key, sizeof key, "photos/2024/%02zu/IMG_%07zu.jpg", i % 12 + 1, i);
        std::snprintf(etag, sizeof etag, "\"%016zx%016zx\"", i * 2654435761u, i);
        std::snprintf(date, sizeof date, "2024-%02zu-%02zuT10:%02zu:00Z", i % 12 + 1, i % 28 + 1, i % 60);
        contents.push_back({{"key", key},
                            {"size", static_cast<std::uint64_t>((i * 7919) % 5000)},
                            {"last_modified", date},
                            {"etag", etag},
                            {"storage_class", i % 5 == 0 ? "ARCHIVE" : "STANDARD"}});
    }
    fresh->tree = {{"command", "qo-zub ls"},
                   {"data",
                    {{"bucket", "bench"},
                     {"common_prefixes", json::array()},
                     {"contents", std::move(contents)},
                     {"is_truncated", false},
                     {"prefix", ""}}},
                   {"ec", nullptr},
                   {"pagination", {{"next_token", ""}, {"total_returned", n}}},
                   {"request_id", "01HZX3Q9V6P4N8M2K7J5H3G1F0"},
                   {"status", "success"},
                   {"status_code", 200},
                   {"success", true}};
    fresh->tree_bytes = g_live.load() - before;
    return *fresh;
}

const mirel::TableColumns& listing_columns() {
    static const mirel::TableColumns cols =
        std::vector<std::string>{"key", "size", "last_modified", "etag", "storage_class"};
    return cols;
}

void report(benchmark::State& state, const Listing& l, std::size_t n, long long extra, std::size_t out_bytes,
            long faults, long long elapsed_ns) {
    state.counters["faults"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
    state.counters["tree_MB"] = static_cast<double>(l.tree_bytes) / kMB;
    state.counters["extra_MB"] = static_cast<double>(extra) / kMB;
    state.counters["out_MB"] = static_cast<double>(out_bytes) / kMB;
    state.counters["extra/out"] = out_bytes ? static_cast<double>(extra) / static_cast<double>(out_bytes) : 0.0;
    state.counters["hwm_MB"] = static_cast<double>(proc_status_kb("VmHWM:")) / 1024.0;
    state.counters["ns/obj"] =
        static_cast<double>(elapsed_ns) / (static_cast<double>(n) * static_cast<double>(state.iterations()));
}

// Runs `step` once per iteration; reports time, peak extra memory and faults.
template <class Step>
void measure(benchmark::State& state, const Listing& l, std::size_t n, Step step) {
    reset_hwm();
    long long extra = 0;
    std::size_t out_bytes = 0;
    const long faults0 = minor_faults();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const long long base = g_live.load();
        g_peak.store(base);
        std::expected<std::string, std::string> text = step();
        if (!text) {
            state.SkipWithError(text.error().c_str());
            return;
        }
        extra = std::max(extra, g_peak.load() - base);
        out_bytes = text->size();
        benchmark::DoNotOptimize(text->data());
    }
    report(state, l, n, extra, out_bytes, minor_faults() - faults0,
           std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
}

std::expected<std::string, std::string> render(const nlohmann::json& v, OutputFormat format,
                                               const mirel::RenderOptions& opts) {
    auto text = mirel::render_value(v, format, opts);
    if (!text) return std::unexpected(text.error().message());
    return std::move(*text);
}

void BM_Render(benchmark::State& state, OutputFormat format) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const Listing& l = listing(n);
    mirel::RenderOptions opts;
    opts.columns = listing_columns();
    if (warm_mode()) benchmark::DoNotOptimize(mirel::render_value(l.tree, format, opts));
    measure(state, l, n, [&] { return render(l.tree, format, opts); });
}

#ifdef MIREL_BENCH_HAVE_JMESPATH
// --query data.contents[?size > `100`].key, then the renderer.
void BM_RenderQuery(benchmark::State& state, OutputFormat format) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const Listing& l = listing(n);
    auto expr = mirel::jmespath::compile("data.contents[?size > `100`].key");
    if (!expr) {
        state.SkipWithError(expr.error().message.c_str());
        return;
    }
    mirel::RenderOptions opts;
    opts.columns = listing_columns();
    if (warm_mode()) {
        auto warm = mirel::jmespath::evaluate(*expr, l.tree);
        if (warm) benchmark::DoNotOptimize(mirel::render_value(*warm, format, opts));
    }
    measure(state, l, n, [&]() -> std::expected<std::string, std::string> {
        auto selected = mirel::jmespath::evaluate(*expr, l.tree);
        if (!selected) return std::unexpected(selected.error().message);
        return render(*selected, format, opts);
    });
}
#endif

const std::pair<const char*, OutputFormat> kFormats[] = {
    {"json", OutputFormat::Json}, {"yaml", OutputFormat::Yaml},   {"xml", OutputFormat::Xml},
    {"table", OutputFormat::Table}, {"csv", OutputFormat::Csv}, {"markdown", OutputFormat::Markdown},
};

const bool registered = [] {
    // All formats per size, so each tree is built once.
    for (long n : {10'000L, 100'000L, 1'000'000L}) {
        for (auto [name, format] : kFormats)
            benchmark::RegisterBenchmark((std::string("render/") + name).c_str(), BM_Render, format)
                ->Arg(n)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
#ifdef MIREL_BENCH_HAVE_JMESPATH
        for (auto [name, format] : kFormats)
            benchmark::RegisterBenchmark((std::string("query+render/") + name).c_str(), BM_RenderQuery, format)
                ->Arg(n)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
#endif
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
