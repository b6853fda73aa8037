// Signed PUT and GET of one large object through the client against the
// loopback fake, beside curl moving the same bytes to a second fake that does
// not check signatures (curl cannot sign). Both run in the same process run,
// so the rows compare directly: look at bytes_per_second and cpu_s.
//
//   ninja -C build zub-fake bench_zub_transfer_bench
//   cd build && ./bench_zub_transfer_bench
//
// MIREL_BENCH_BYTES sets the object size (default 1 GiB; the fake keeps
// objects in files in a temporary directory). MIREL_ZUB_FAKE names the
// fake's executable (default ./zub-fake). Each fake gets two untimed uploads
// first (see warm_up).
//
// Counters, per transfer: cpu_s is the transferring side's user+sys time
// (this process for the client, the curl process for curl); fake_cpu_s is
// the serving fake's; both again per GiB, and fake/sender_cpu their ratio.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/support/crypto.hpp"
#include "zub/client/send.hpp"
#include "zub/domain/executor.hpp"
#include "bench_process.hpp"

namespace {

using namespace mirel;
using namespace mirel::zub;

std::uint64_t bench_bytes() {
    const char* v = std::getenv("MIREL_BENCH_BYTES");
    return v ? std::strtoull(v, nullptr, 10) : 1ull << 30;
}

// `verify`: whether the fake checks signatures (curl cannot sign).
bench::FakeProcess start_fake(bool verify) {
    const char* exe = std::getenv("MIREL_ZUB_FAKE");
    std::vector<std::string> args{exe ? exe : "./zub-fake", "--bucket", "bench"};
    if (!verify) args.push_back("--no-verify");
    return bench::FakeProcess(std::move(args));
}

struct Setup {
    std::string file;
    std::string hash;
    std::uint64_t size;
    bench::FakeProcess signed_fake = start_fake(true);
    bench::FakeProcess plain_fake = start_fake(false);
    ZubClient client;

    static Setup& get() {
        static Setup s;
        static bool warm = (s.warm_up(), true);
        (void)warm;
        return s;
    }
    bool client_put();
    bool curl_put();
    ~Setup() { std::filesystem::remove(file); }

private:
    void warm_up();
    Setup() : size(bench_bytes()), client(make_client()) {
        file = (std::filesystem::temp_directory_path() / "mirel-bench-object.bin").string();
        std::ofstream out(file, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
        for (std::uint64_t done = 0; done < size; done += block.size())
            out.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), size - done)));
        out.close();
        // The payload hash is computed once per file, as the uploads do.
        crypto::Sha256 sha;
        std::ifstream in(file, std::ios::binary);
        while (in) {
            in.read(block.data(), static_cast<std::streamsize>(block.size()));
            sha.update(block.data(), static_cast<std::size_t>(in.gcount()));
        }
        hash = sha.finish_hex();
    }
    ZubClient make_client() {
        Profile p;
        p.endpoint = signed_fake.endpoint;
        p.region = "cn-north";
        p.access_key_id = "AKFAKE";
        p.secret_access_key = "fake-secret";
        return std::move(*ZubClient::create(p, "zub", false, nullptr, nullptr));
    }
};

double cpu_seconds(int who) {
    rusage ru{};
    getrusage(who, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

bool run_curl(std::vector<std::string> args) {
    pid_t pid;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) std::abort();
    int st;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// Per-transfer CPU counters around a timed loop.
struct CpuMeter {
    int who;
    pid_t fake;
    double self0, fake0;
    CpuMeter(int who, pid_t fake) : who(who), fake(fake), self0(cpu_seconds(who)), fake0(bench::cpu_of(fake)) {}
    void report(benchmark::State& state, std::uint64_t size) const {
        double n = static_cast<double>(state.iterations());
        double gib = static_cast<double>(size) / (1ull << 30);
        double self = (cpu_seconds(who) - self0) / n;
        double served = (bench::cpu_of(fake) - fake0) / n;
        state.counters["cpu_s"] = self;
        state.counters["fake_cpu_s"] = served;
        // Per GiB moved, and the fake's share next to the sender's: the fake
        // should stay well below, or it is what the row measures.
        state.counters["cpu_s/GiB"] = self / gib;
        state.counters["fake_cpu_s/GiB"] = served / gib;
        state.counters["fake/sender_cpu"] = self > 0 ? served / self : 0;
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    }
};

bool Setup::client_put() {
    ReplayableObjectRequest req{"bench", "PUT", "bench", "obj", {}, {}, hash};
    return execute_object_replayable_streaming_request(client, req, file_range_body_factory(file, 0, {})).has_value();
}

bool Setup::curl_put() {
    return run_curl({"curl", "-sSf", "-o", "/dev/null", "-T", file, plain_fake.endpoint + "/bench/obj"});
}

// Two untimed uploads to each fake leave it holding the object and a spare
// file of the same size, which the timed uploads then overwrite: the rows
// measure the transfer, not this machine's cost of first touching fresh
// memory for the fake's page cache.
void Setup::warm_up() {
    for (int i = 0; i < 2; ++i)
        if (!client_put() || !curl_put()) {
            std::fprintf(stderr, "warm-up upload failed\n");
            std::exit(1);
        }
}

void BM_client_put(benchmark::State& state) {
    auto& s = Setup::get();
    CpuMeter cpu(RUSAGE_SELF, s.signed_fake.pid);
    for (auto _ : state) {
        ReplayableObjectRequest req{"bench", "PUT", "bench", "obj", {}, {}, s.hash};
        auto r = execute_object_replayable_streaming_request(s.client, req, file_range_body_factory(s.file, 0, {}));
        if (!r) state.SkipWithError(r.error().display().c_str());
    }
    cpu.report(state, s.size);
}

void BM_client_get(benchmark::State& state) {
    auto& s = Setup::get();
    CpuMeter cpu(RUSAGE_SELF, s.signed_fake.pid);
    for (auto _ : state) {
        std::uint64_t got = 0;
        ReadOptions read{kDecodeBodyLimit, [&](const net::ResponseHead&, std::string_view chunk) -> Result<void> {
                             got += chunk.size();
                             return {};
                         }};
        auto r = send_object_request(s.client, "GET", "bench", "obj", {}, {}, std::nullopt, read);
        if (!r || got != s.size) state.SkipWithError("download failed (run the PUT row first)");
    }
    cpu.report(state, s.size);
}

// RUSAGE_CHILDREN counts waited-for children only: the curl runs, not the
// fakes, which live on.
void BM_curl_put(benchmark::State& state) {
    auto& s = Setup::get();
    CpuMeter cpu(RUSAGE_CHILDREN, s.plain_fake.pid);
    for (auto _ : state)
        if (!s.curl_put()) state.SkipWithError("curl upload failed");
    cpu.report(state, s.size);
}

void BM_curl_get(benchmark::State& state) {
    auto& s = Setup::get();
    CpuMeter cpu(RUSAGE_CHILDREN, s.plain_fake.pid);
    for (auto _ : state)
        if (!run_curl({"curl", "-sSf", "-o", "/dev/null", s.plain_fake.endpoint + "/bench/obj"}))
            state.SkipWithError("curl download failed (run the PUT row first)");
    cpu.report(state, s.size);
}

BENCHMARK(BM_client_put)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_curl_put)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_client_get)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_curl_get)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
