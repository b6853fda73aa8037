// Ctrl-C as a terminal sends it, while the fake holds a request at a gate:
// the first SIGINT cancels what is in flight, the run removes its
// temporaries and locks, keeps a checkpoint for a later run, books a batch's
// items and prints its summary, and ends with one line and exit code 130.
// The gate stays shut until the run has ended: a run that waited for the
// held reply fails here (by the runner's time limit) instead of passing by
// luck, and nothing the held request would do has happened when the test
// looks.
#include <fcntl.h>
#include <signal.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/consul/consul_fake.hpp"
#include "fakes/filaro/filaro_fake.hpp"
#include "fakes/zub/zub_fake.hpp"
#include "support/filaro_cli_env.hpp"
#include "support/interrupt_support.hpp"
#include "support/loopback_server.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_env.hpp"

namespace {

namespace fs = std::filesystem;
using mirel::test::Fault;
using mirel::test::FaultKind;
using mirel::test::ProcessOptions;
using mirel::test::ProcessResult;
using mirel::test::run_process;
using mirel::test::TempDir;
using nlohmann::json;

constexpr const char* kGate = "ctrl-c";
constexpr const char* kBatchLine = "warn: interrupted; the requests in flight were cancelled, nothing new was started";

// Requests of `method` whose path (and query) holds `path` and whose Range
// header holds `range` (empty: any).
struct Match {
    std::string method, path, range;
    bool whole = false;  // a GET held before its reply, not halfway through its body
    bool carried_out = false;  // held once the service carried it out, before its reply
};

bool has(std::string_view text, std::string_view part) { return part.empty() || text.find(part) != text.npos; }

// Journal entries that match: `target` gives an entry's path and query, or
// nothing for one that never counts.
template <class Entries, class Target>
std::size_t count_matching(const Entries& entries, const Match& m, Target target) {
    std::size_t n = 0;
    for (const auto& e : entries) {
        auto at = target(e);
        auto range = e.headers.find("range");
        n += at && e.method == m.method && has(*at, m.path) &&
             (m.range.empty() || (range != e.headers.end() && has(range->second, m.range)));
    }
    return n;
}

// One fake seen the same way for either family.
class Service {
public:
    virtual ~Service() = default;
    virtual std::vector<std::string> argv(std::vector<std::string> args) const = 0;
    virtual ProcessOptions options(const fs::path& home) const = 0;
    virtual std::string uri(const std::string& name) const = 0;
    virtual void put(const std::string& name, std::string data) = 0;
    virtual std::optional<std::string> get(const std::string& name) const = 0;
    // Matching requests wait at the gate; a GET halfway through its body.
    virtual void hold(const Match& m) = 0;
    virtual bool wait_held(std::size_t n) const = 0;
    // Faults and the journal cleared; what is held stays held.
    virtual void reset() = 0;
    virtual std::size_t count(const Match& m) const = 0;
    virtual fs::path checkpoint_dir(const fs::path& home) const = 0;
    // A file a stopped ranged download leaves for the next run.
    virtual bool resume_file(const std::string& name) const = 0;
    // Report columns: status, error text.
    virtual std::size_t message_column() const = 0;
    // Matching requests wait at `gate`, which is never opened either.
    virtual void hold_at(const Match& m, const std::string& gate) = 0;
    // Blocks until `n` requests have reached `gate` (a safety net ends it).
    virtual bool reached(const std::string& gate, std::size_t n) const = 0;
    // Whether `n` requests have reached `gate`, without waiting.
    virtual bool has_reached(const std::string& gate, std::size_t n) const = 0;
    // The upload id the first part request that the service saw named.
    virtual std::string upload_id() const = 0;
};

std::string upload_id_in(std::string_view target) {
    auto at = target.find("uploadId=");
    if (at == target.npos) return "";
    target.remove_prefix(at + 9);
    return std::string(target.substr(0, target.find('&')));
}

class ZubService : public Service {
public:
    ZubService() { fake.create_bucket("bkt"); }
    std::vector<std::string> argv(std::vector<std::string> args) const override {
        return mirel::test::zub_cli_argv(std::move(args));
    }
    ProcessOptions options(const fs::path& home) const override {
        return mirel::test::zub_cli_options({fake.endpoint(), home, std::nullopt});
    }
    std::string uri(const std::string& name) const override { return "zub://bkt/" + name; }
    void put(const std::string& name, std::string data) override { fake.put_object("bkt", name, std::move(data)); }
    std::optional<std::string> get(const std::string& name) const override { return fake.object("bkt", name); }
    void hold(const Match& m) override {
        fake.add_fault(Fault{.kind = m.carried_out                  ? FaultKind::HoldReply
                                     : m.method == "GET" && !m.whole ? FaultKind::StallMidBody
                                                                     : FaultKind::Hold,
                             .times = 1000,
                             .method = m.method,
                             .path_contains = m.path,
                             .range_contains = m.range,
                             .gate = kGate});
    }
    bool wait_held(std::size_t n) const override { return fake.wait_held(kGate, n); }
    void reset() override {
        fake.clear_faults();
        fake.clear_requests();
    }
    std::size_t count(const Match& m) const override {
        return count_matching(fake.requests(), m, [](const auto& q) { return std::optional<std::string>(q.target); });
    }
    fs::path checkpoint_dir(const fs::path& home) const override { return home / ".zub/checkpoints/qo-zub"; }
    bool resume_file(const std::string& name) const override {
        return std::regex_match(name, std::regex(R"(big\.bin\.zub-range-[0-9a-f]{16}\.range-[0-9]+)"));
    }
    std::size_t message_column() const override { return 7; }
    void hold_at(const Match& m, const std::string& gate) override {
        fake.add_fault(Fault{.kind = FaultKind::Hold, .times = 1000, .method = m.method, .path_contains = m.path,
                             .gate = gate});
    }
    bool reached(const std::string& gate, std::size_t n) const override { return fake.wait_held(gate, n); }
    bool has_reached(const std::string& gate, std::size_t n) const override { return fake.held_at(gate) >= n; }
    std::string upload_id() const override {
        for (const auto& q : fake.requests())
            if (q.method == "PUT" && has(q.target, "partNumber=")) return upload_id_in(q.target);
        return "";
    }

    mirel::test::ZubFake fake{mirel::test::ZubFakeOptions{.access_key_id = mirel::test::kE2EAccessKey,
                                                          .secret_access_key = mirel::test::kE2ESecretKey}};
};

class DriveService : public Service {
public:
    DriveService() {
        fake.add_instance("i");
        fake.add_space("i", "s");
    }
    std::vector<std::string> argv(std::vector<std::string> args) const override {
        args.insert(args.begin(), {mirel::test::built_program("qo-filaro-cli").string(), "--output", "json"});
        return args;
    }
    ProcessOptions options(const fs::path& home) const override { return mirel::test::filaro_cli_options(fake, home); }
    std::string uri(const std::string& name) const override { return "filaro://i/s/" + name; }
    void put(const std::string& name, std::string data) override { fake.put_file("i", "s", name, std::move(data)); }
    std::optional<std::string> get(const std::string& name) const override { return fake.file("i", "s", name); }
    void hold(const Match& m) override {
        mirel::test::FilaroFault f;
        f.kind = m.carried_out                  ? mirel::test::FilaroFaultKind::HoldReply
                 : m.method == "GET" && !m.whole ? mirel::test::FilaroFaultKind::ShortBody
                                                 : mirel::test::FilaroFaultKind::Hold;
        f.keep = -1;
        f.times = 1000;
        f.method = m.method;
        f.path_contains = m.path;
        f.range_contains = m.range;
        f.gate = kGate;
        fake.add_fault(f);
    }
    bool wait_held(std::size_t n) const override { return fake.wait_held(kGate, n); }
    void reset() override {
        fake.clear_faults();
        fake.clear_journal();
    }
    std::size_t count(const Match& m) const override {
        return count_matching(fake.journal(), m, [](const auto& e) {
            return e.auth_server ? std::nullopt : std::optional<std::string>(e.path + "?" + e.query);
        });
    }
    fs::path checkpoint_dir(const fs::path& home) const override { return home / ".zub/checkpoints/qo-filaro"; }
    bool resume_file(const std::string& name) const override {
        return std::regex_match(name, std::regex(R"(big\.bin\.filaro-range-[0-9a-f]{16}\.part-[0-9]+)"));
    }
    std::size_t message_column() const override { return 5; }
    void hold_at(const Match& m, const std::string& gate) override {
        mirel::test::FilaroFault f;
        f.kind = mirel::test::FilaroFaultKind::Hold;
        f.times = 1000;
        f.method = m.method;
        f.path_contains = m.path;
        f.gate = gate;
        fake.add_fault(f);
    }
    bool reached(const std::string& gate, std::size_t n) const override { return fake.wait_held(gate, n); }
    bool has_reached(const std::string& gate, std::size_t n) const override {
        return fake.wait_held(gate, n, std::chrono::seconds(0));
    }
    std::string upload_id() const override {
        for (const auto& e : fake.journal())
            if (e.method == "PUT" && has(e.query, "partNumber=")) return upload_id_in(e.query);
        return "";
    }

    mirel::test::FilaroFake fake;
};

std::unique_ptr<Service> service(bool drive) {
    if (drive) return std::make_unique<DriveService>();
    return std::make_unique<ZubService>();
}

// Once `n` requests wait at the gate: SIGINT, as a terminal sends it, and
// back once the program has taken it. The gate is never opened here.
std::function<void(int)> interrupt_when_held(const Service& svc, std::size_t n, std::jthread& signaller) {
    return [&svc, n, &signaller](int pid) {
        signaller = std::jthread([&svc, n, pid](std::stop_token st) {
            if (svc.wait_held(n)) mirel::test::interrupt_and_wait_for_stop(pid, st);
        });
    };
}

// Ctrl-C once a request is held; with a `gate`, Ctrl-C again once the
// clean-up that follows reaches it.
std::function<void(int)> interrupt_when_held_then_at_gate(const Service& svc, std::string gate,
                                                          std::jthread& signaller) {
    return [&svc, gate = std::move(gate), &signaller](int pid) {
        signaller = std::jthread([&svc, gate, pid](std::stop_token st) {
            if (!svc.wait_held(1)) return;
            mirel::test::interrupt_and_wait_for_stop(pid, st);
            if (gate.empty() || !svc.reached(gate, 1)) return;
            mirel::test::interrupt_and_wait_for_stop(pid, st);
        });
    };
}

// Runs `args` with requests matching `held` held at the gate; Ctrl-C once
// `in_flight` of them wait there.
ProcessResult run_interrupted(Service& svc, const fs::path& home, const std::vector<std::string>& args,
                              const Match& held, std::size_t in_flight = 1) {
    svc.hold(held);
    auto o = svc.options(home);
    std::jthread signaller;
    o.on_start = interrupt_when_held(svc, in_flight, signaller);
    return run_process(svc.argv(args), o);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::size_t ending_with(const std::vector<std::string>& names, std::string_view tail) {
    return std::count_if(names.begin(), names.end(), [&](const std::string& n) { return n.ends_with(tail); });
}

// Bytes no two offsets of which agree on a period short enough to hide a
// range written at the wrong place.
std::string pattern(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 4099 + seed) & 0xff);
    return s;
}

constexpr std::size_t kSmall = 256 * 1024;
constexpr std::size_t kTwoZubParts = 20 * 1024 * 1024 + 64 * 1024;
constexpr std::size_t kTwoDriveParts = 16 * 1024 * 1024 + 64 * 1024;

// How the bytes go: `cp` of a file, or `put` of standard input that is a
// file, or a pipe whose writer has sent one part and not finished.
enum class Road { Cp, PutFile, PutPipe };

// The command of an upload of `source` to `destination` by `road`, with
// `flags`; `o` gets the standard input `put` reads (`piped` for a pipe).
std::vector<std::string> upload_args(Road road, const std::string& source, const std::string& destination,
                                     const std::vector<std::string>& flags, ProcessOptions& o,
                                     const std::string& piped = {}) {
    std::vector<std::string> args{"cp", source, destination};
    if (road == Road::PutFile) o.stdin_file = source;
    if (road == Road::PutPipe) {
        o.stdin_data = piped;
        o.keep_stdin_open = true;
    }
    if (road != Road::Cp) args = {"put", destination};
    args.insert(args.end(), flags.begin(), flags.end());
    return args;
}

struct SingleCase {
    std::string name;
    bool drive;
    bool down;
    std::size_t size;
    std::vector<std::string> flags;
    Match held;               // PutPipe: not held, Ctrl-C once it was answered
    bool kept;                // a checkpoint stays for the next run
    Match finished = {};      // kept: what the stopped run completed, never asked again (none: no part was)
    Match cleanup = {};       // sent after Ctrl-C all the same, once, when named
    Road road = Road::Cp;
};

// How the closing line of a stopped single transfer ends.
constexpr const char* kNothingKept = "nothing of it was kept";
constexpr const char* kCheckpointKept = "its checkpoint was kept: the same command with --checkpoint resumes it";
constexpr const char* kCheckpointKeptNoPart =
    "its checkpoint was kept, but no part was finished yet: the same command with --checkpoint sends every part again";
constexpr const char* kWriteUnknown =
    "the request in flight was cancelled: whether the service carried it out is unknown";
constexpr const char* kUploadUnnamed =
    "the request that begins its multipart upload was cancelled in flight: the service may hold an upload of it "
    "that no reply named";

constexpr const char* kCleaning = "warn: cleaning up after Ctrl-C: aborting multipart upload ";

// Ctrl-C once a request matching `m` was answered, as far as the journal
// tells (the drive journals a request once it is done, the object fake as it
// arrives: then the reply may still be on its way, which is stopped alike).
std::function<void(int)> interrupt_when_seen(const Service& svc, const Match& m, std::jthread& signaller) {
    return [&svc, m, &signaller](int pid) {
        signaller = std::jthread([&svc, m, pid](std::stop_token st) {
            while (!st.stop_requested() && svc.count(m) == 0) std::this_thread::yield();
            if (!st.stop_requested()) mirel::test::interrupt_and_wait_for_stop(pid, st);
        });
    };
}

// A single transfer stops on the first Ctrl-C wherever it waits: no
// temporary or lock is left, a checkpoint is kept where one exists and the
// next run resumes from it byte-exact; one line says what stopped.
TEST(InterruptE2E, FirstCtrlCStopsASingleTransferAndCleansUp) {
    const std::vector<std::string> zub_parts = {"--checkpoint", "--multipart-concurrency", "1"};
    const std::vector<std::string> drive_parts = {"--checkpoint", "--checkpoint-threshold", "1MB",
                                                  "--multipart-concurrency", "1"};
    constexpr std::size_t kPart = 64 * 1024;
    const std::vector<std::string> put_parts = {"--multipart-threshold", "64KB"};
    const std::vector<SingleCase> cases = {
        {"object download, one GET", false, true, kSmall, {}, {"GET", "big.bin", ""}, false},
        {"object download, from the threshold without --checkpoint, one GET", false, true, kSmall,
         {"--checkpoint-threshold", "64KB"}, {"GET", "big.bin", ""}, false},
        {"object download, ranges, none finished", false, true, kSmall,
         {"--checkpoint", "--checkpoint-threshold", "64KB"}, {"GET", "big.bin", "bytes=0-"}, false},
        {"object download, ranges kept", false, true, kTwoZubParts, zub_parts, {"GET", "big.bin", "bytes=20971520-"},
         true, {"GET", "big.bin", "bytes=0-"}},
        {"object upload, one PUT", false, false, kSmall, {}, {"PUT", "big.bin", ""}, false},
        {"object upload, from the threshold without --checkpoint, one PUT", false, false, kSmall,
         {"--checkpoint-threshold", "64KB"}, {"PUT", "big.bin", ""}, false},
        {"object upload, parts kept", false, false, kTwoZubParts, zub_parts, {"PUT", "partNumber=2", ""}, true,
         {"PUT", "partNumber=1", ""}},
        {"object upload, parts begun, none finished", false, false, kTwoZubParts, zub_parts,
         {"PUT", "partNumber=1", ""}, true},
        {"drive download, one GET", true, true, kSmall, {}, {"GET", "big.bin", ""}, false},
        {"drive download, ranges kept", true, true, kTwoDriveParts, drive_parts,
         {"GET", "big.bin", "bytes=16777216-"}, true, {"GET", "big.bin", "bytes=0-"}},
        {"drive upload, one request", true, false, kSmall, {}, {"POST", "big.bin", ""}, false},
        {"drive upload, parts kept", true, false, kTwoDriveParts, drive_parts, {"PUT", "partNumber=2", ""}, true,
         {"PUT", "partNumber=1", ""}},
        {"drive upload, parts begun, none finished", true, false, kTwoDriveParts, drive_parts,
         {"PUT", "partNumber=1", ""}, true},
        {"object put from a file, parts given up", false, false, kSmall, put_parts, {"PUT", "partNumber=2", ""},
         false, {}, {"DELETE", "uploadId", ""}, Road::PutFile},
        {"object put from a pipe still open, parts given up", false, false, kPart, put_parts,
         {"PUT", "partNumber=1", ""}, false, {}, {"DELETE", "uploadId", ""}, Road::PutPipe},
        {"drive put from a file, parts given up", true, false, kSmall, put_parts, {"PUT", "partNumber=2", ""}, false,
         {}, {"DELETE", "abortMultipart", ""}, Road::PutFile},
        {"drive put from a pipe still open, parts given up", true, false, kPart, put_parts,
         {"PUT", "partNumber=1", ""}, false, {}, {"DELETE", "abortMultipart", ""}, Road::PutPipe},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto svc = service(c.drive);
        TempDir home, work;
        const std::string data = pattern(c.size, static_cast<unsigned>(c.size));
        const fs::path local_dir = work / "dl";
        fs::create_directories(local_dir);
        std::string source, destination;
        if (c.down) {
            svc->put("big.bin", data);
            source = svc->uri("big.bin");
            destination = (local_dir / "big.bin").string();
        } else {
            source = work.write("src/big.bin", data).string();
            destination = svc->uri("big.bin");
        }
        auto o = svc->options(home.path());
        const auto args = upload_args(c.road, source, destination, c.flags, o, data);
        if (c.road != Road::Cp) source = "standard input";
        std::jthread signaller;
        if (c.road == Road::PutPipe) {
            o.on_start = interrupt_when_seen(*svc, c.held, signaller);
        } else {
            svc->hold(c.held);
            o.on_start = interrupt_when_held(*svc, 1, signaller);
        }
        auto r = run_process(svc->argv(args), o);
        signaller = {};

        EXPECT_EQ(r.exit_code, 130) << r.err;
        EXPECT_EQ(r.out, "");
        auto said = lines(r.err);
        ASSERT_EQ(said.size(), c.cleanup.method.empty() ? 1u : 2u) << r.err;
        if (!c.cleanup.method.empty()) {
            EXPECT_EQ(said[0], kCleaning + svc->upload_id() + " of " + destination);
            EXPECT_FALSE(svc->upload_id().empty());
        }
        const std::string& last = said.back();
        EXPECT_TRUE(last.starts_with("warn: interrupted; ")) << last;
        EXPECT_TRUE(has(last, source) && has(last, destination) && has(last, " stopped; ")) << last;
        // A download or an upload given up on the service kept nothing; a
        // single upload request cut in flight may have been carried out.
        const bool cut_write = !c.down && c.cleanup.method.empty() && !c.kept;
        const char* kept = c.finished.method.empty() ? kCheckpointKeptNoPart : kCheckpointKept;
        EXPECT_TRUE(last.ends_with(c.kept ? kept : cut_write ? kWriteUnknown : kNothingKept)) << last;
        auto left = names_in(local_dir);
        for (const auto& n : left) {
            EXPECT_TRUE(c.kept && svc->resume_file(n)) << n;
        }
        if (c.kept && c.down) {
            EXPECT_FALSE(left.empty());
        }
        auto checkpoints = names_in(svc->checkpoint_dir(home.path()));
        EXPECT_EQ(ending_with(checkpoints, ".lock"), 0u);
        EXPECT_EQ(ending_with(checkpoints, ".json") > 0, c.kept && !c.down);
        if (!c.down) {
            EXPECT_FALSE(svc->get("big.bin"));
        }
        if (!c.cleanup.method.empty()) {
            EXPECT_EQ(svc->count(c.cleanup), 1u);
        }
        if (!c.kept) continue;

        // The same command again: only what the stopped run had not finished
        // (every part, when it finished none).
        svc->reset();
        auto again = run_process(svc->argv(args), svc->options(home.path()));
        ASSERT_EQ(again.exit_code, 0) << again.err;
        EXPECT_TRUE((c.down ? mirel::test::read_file(destination) : svc->get("big.bin").value_or("")) == data);
        EXPECT_EQ(svc->count(c.finished), 0u);
        EXPECT_EQ(svc->count(c.held), 1u);
        if (c.finished.method.empty()) {
            EXPECT_EQ(svc->count({"PUT", "partNumber=", ""}), 2u);
        }
        EXPECT_EQ(names_in(local_dir), c.down ? std::vector<std::string>{"big.bin"} : std::vector<std::string>{});
        checkpoints = names_in(svc->checkpoint_dir(home.path()));
        EXPECT_EQ(ending_with(checkpoints, ".lock") + ending_with(checkpoints, ".json"), 0u);
    }
}

struct WriteCase {
    std::string name;
    bool drive;
    std::vector<std::string> args;  // "S" a local file of kSmall bytes, "R" a remote copy of it, "D" the destination
    bool from_stdin;                // the file is standard input
    Match held;
    const char* ending;
};

// Ctrl-C while the service holds the reply to a request that writes: the
// service may still carry it out (the old object replaced, an upload begun),
// so the closing line says the outcome is unknown, or that an upload may
// exist that no reply named; never that nothing was kept. The run itself
// touched nothing else: the old object is still there while the gate is shut.
TEST(InterruptE2E, CtrlCWhileAWriteIsInFlightSaysItsOutcomeIsUnknown) {
    const std::vector<std::string> parts = {"--multipart-threshold", "64KB"};
    std::vector<WriteCase> cases;
    for (bool drive : {false, true}) {
        const std::string family = drive ? "drive " : "object ";
        // The drive uploads one request with POST, the object service with PUT.
        const Match single{drive ? "POST" : "PUT", "big.bin", ""};
        const Match begin = drive ? Match{"POST", "initiateMultipart", ""} : Match{"POST", "uploads", ""};
        cases.push_back({family + "cp, one request", drive, {"cp", "S", "D"}, false, single, kWriteUnknown});
        cases.push_back({family + "put, one request", drive, {"put", "D"}, true, single, kWriteUnknown});
        cases.push_back({family + "put, parts begun", drive, {"put", "D", parts[0], parts[1]}, true, begin,
                         kUploadUnnamed});
    }
    cases.push_back({"object cp, parts begun", false, {"cp", "S", "D", "--checkpoint", "--checkpoint-threshold", "64KB"},
                     false, {"POST", "uploads", ""}, kUploadUnnamed});
    cases.push_back({"object cp between objects", false, {"cp", "R", "D"}, false, {"PUT", "big.bin", ""},
                     kWriteUnknown});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto svc = service(c.drive);
        TempDir home, work;
        const std::string data = pattern(kSmall, 3);
        const std::string file = work.write("src/big.bin", data).string();
        svc->put("big.bin", "old");
        svc->put("from.bin", data);
        const std::string destination = svc->uri("big.bin");
        std::string source = c.from_stdin ? "standard input" : file;
        std::vector<std::string> args;
        for (const auto& a : c.args) {
            if (a == "S") args.push_back(file);
            else if (a == "R") args.push_back(source = svc->uri("from.bin"));
            else args.push_back(a == "D" ? destination : a);
        }
        svc->hold(c.held);
        auto o = svc->options(home.path());
        if (c.from_stdin) o.stdin_file = file;
        std::jthread signaller;
        o.on_start = interrupt_when_held(*svc, 1, signaller);
        auto r = run_process(svc->argv(args), o);
        signaller = {};

        EXPECT_EQ(r.exit_code, 130) << r.err;
        EXPECT_EQ(r.out, "");
        const std::string operation = c.args[1] == "R" ? "copy" : "upload";
        EXPECT_EQ(lines(r.err), std::vector<std::string>{"warn: interrupted; " + operation + " of " + source + " to " +
                                                         destination + " stopped; " + c.ending});
        EXPECT_EQ(svc->get("big.bin"), std::optional<std::string>("old"));
        EXPECT_EQ(svc->count({"DELETE", "", ""}), 0u);
    }
}

struct CleanupCase {
    std::string name;
    bool drive;
    Road road;  // Cp or PutFile
    std::size_t size;
    std::vector<std::string> flags;
    bool second_ctrl_c;  // else the abort is never answered
};

// The service holds the abort that follows Ctrl-C and never answers it: the
// run sends it once, says what it cleans up, gives up after a few seconds
// (or at a second Ctrl-C) and names the upload it leaves on the service;
// never silent, never stuck.
TEST(InterruptE2E, CleanUpAfterCtrlCIsOneShortRequestThatNamesWhatItLeaves) {
    const std::vector<std::string> put = {"--multipart-threshold", "64KB"};
    // Above the drive's single-request limit, so parts without a checkpoint.
    constexpr std::size_t kDriveMultipart = (64u << 20) + 64 * 1024;
    const std::vector<CleanupCase> cases = {
        {"object put, abort unanswered", false, Road::PutFile, kSmall, put, false},
        {"object put, second Ctrl-C", false, Road::PutFile, kSmall, put, true},
        {"drive put, abort unanswered", true, Road::PutFile, kSmall, put, false},
        {"drive put, second Ctrl-C", true, Road::PutFile, kSmall, put, true},
        {"drive cp, abort unanswered", true, Road::Cp, kDriveMultipart, {"--multipart-concurrency", "1"}, false},
    };
    const std::string kCleanupGate = "clean-up";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto svc = service(c.drive);
        TempDir home, work;
        const std::string source = work.write("src/big.bin", pattern(c.size, 7)).string();
        const std::string destination = svc->uri("big.bin");
        auto o = svc->options(home.path());
        const auto args = upload_args(c.road, source, destination, c.flags, o);
        // The drive journals only what it answered, and the upload id comes
        // from part 1.
        svc->hold({"PUT", "partNumber=2", ""});
        svc->hold_at({"DELETE", c.drive ? "abortMultipart" : "uploadId", ""}, kCleanupGate);
        std::jthread signaller;
        o.on_start = interrupt_when_held_then_at_gate(*svc, c.second_ctrl_c ? kCleanupGate : "", signaller);
        auto r = run_process(svc->argv(args), o);
        signaller = {};

        EXPECT_EQ(r.signal, 0) << r.err;
        EXPECT_EQ(r.exit_code, 130) << r.err;
        EXPECT_EQ(r.out, "");
        const std::string id = svc->upload_id();
        EXPECT_FALSE(id.empty());
        const std::string upload = "multipart upload " + id + " of " + destination;
        const std::string why = c.second_ctrl_c ? "cancelled by a second Ctrl-C" : "no answer within 5 s";
        const std::vector<std::string> expected = {
            kCleaning + id + " of " + destination,
            "warn: clean-up failed (" + why + "): " + upload + " is left on the service; remove it later",
            "warn: interrupted; upload of " + (c.road == Road::PutFile ? std::string("standard input") : source) +
                " to " + destination + " stopped; what it left on the service is named above",
        };
        EXPECT_EQ(lines(r.err), expected);
        // One abort, never tried again.
        EXPECT_TRUE(svc->has_reached(kCleanupGate, 1));
        EXPECT_FALSE(svc->has_reached(kCleanupGate, 2));
        EXPECT_FALSE(svc->get("big.bin"));
    }
}

// How the closing line ends when Ctrl-C cut the request that completes a
// multipart upload.
constexpr const char* kCompletionGone =
    "the request that completes its multipart upload was cancelled in flight and the service no longer holds the "
    "upload: it completed the object, or nothing of it is left";
constexpr const char* kCompletionMaybeLeft =
    "the request that completes its multipart upload was cancelled in flight: the service may have completed the "
    "object; what it may have left on the service is named above";
constexpr const char* kCompletionKept =
    "the request that completes its multipart upload was cancelled in flight: the service may have completed the "
    "object; if it did not, the same command with --checkpoint resumes it from the checkpoint that was kept";

struct CompletionCase {
    std::string name;
    bool drive;
    Road road;  // Cp or PutFile
    std::size_t size;
    std::vector<std::string> flags;
    bool carried_out;    // the service completed the object before the reply was held
    bool second_ctrl_c;  // the abort is held and a second Ctrl-C gives it up
    const char* ending;
};

// Ctrl-C while the service holds the reply to the request that completes a
// multipart upload: the service may have written the object. An abort that
// finds no upload means it did (or nothing is left): never "left on the
// service". A checkpoint is kept only as a maybe, and the next run, whose
// recorded upload the service no longer knows, uploads anew and leaves no
// checkpoint behind.
TEST(InterruptE2E, CtrlCWhileAMultipartUploadCompletesNeverClaimsTheUploadIsLeft) {
    const std::vector<std::string> put = {"--multipart-threshold", "64KB"};
    constexpr std::size_t kDriveMultipart = (64u << 20) + 64 * 1024;
    const std::vector<std::string> zub_checkpoint = {"--checkpoint", "--checkpoint-threshold", "64KB"};
    const std::vector<std::string> drive_checkpoint = {"--checkpoint", "--checkpoint-threshold", "1MB",
                                                       "--multipart-concurrency", "1"};
    const std::vector<CompletionCase> cases = {
        {"object put, completed", false, Road::PutFile, kSmall, put, true, false, kCompletionGone},
        {"object put, not completed", false, Road::PutFile, kSmall, put, false, false, kNothingKept},
        {"object put, completed, abort given up", false, Road::PutFile, kSmall, put, true, true,
         kCompletionMaybeLeft},
        {"object cp with a checkpoint, completed", false, Road::Cp, kSmall, zub_checkpoint, true, false,
         kCompletionKept},
        {"drive put, completed", true, Road::PutFile, kSmall, put, true, false, kCompletionGone},
        {"drive put, not completed", true, Road::PutFile, kSmall, put, false, false, kNothingKept},
        {"drive put, completed, abort given up", true, Road::PutFile, kSmall, put, true, true, kCompletionMaybeLeft},
        {"drive cp, completed", true, Road::Cp, kDriveMultipart, {"--multipart-concurrency", "1"}, true, false,
         kCompletionGone},
        {"drive cp with a checkpoint, completed", true, Road::Cp, kTwoDriveParts, drive_checkpoint, true, false,
         kCompletionKept},
    };
    const std::string kCleanupGate = "clean-up";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto svc = service(c.drive);
        TempDir home, work;
        const std::string data = pattern(c.size, 11);
        const std::string source = work.write("src/big.bin", data).string();
        const std::string destination = svc->uri("big.bin");
        auto o = svc->options(home.path());
        const auto args = upload_args(c.road, source, destination, c.flags, o);
        const bool checkpoint = c.ending == kCompletionKept;
        const Match abort{"DELETE", c.drive ? "abortMultipart" : "uploadId", ""};
        svc->hold({"POST", c.drive ? "completeMultipart" : "uploadId", "", false, c.carried_out});
        if (c.second_ctrl_c) svc->hold_at(abort, kCleanupGate);
        std::jthread signaller;
        o.on_start = interrupt_when_held_then_at_gate(*svc, c.second_ctrl_c ? kCleanupGate : "", signaller);
        auto r = run_process(svc->argv(args), o);
        signaller = {};

        EXPECT_EQ(r.signal, 0) << r.err;
        EXPECT_EQ(r.exit_code, 130) << r.err;
        EXPECT_EQ(r.out, "");
        const std::string id = svc->upload_id();
        EXPECT_FALSE(id.empty());
        const std::string upload = "multipart upload " + id + " of " + destination;
        std::vector<std::string> expected;
        if (!checkpoint) expected.push_back(kCleaning + id + " of " + destination);
        if (c.second_ctrl_c)
            expected.push_back("warn: clean-up failed (cancelled by a second Ctrl-C): " + upload +
                               " may be left on the service, unless its cancelled completion went through; remove it "
                               "later if so");
        expected.push_back("warn: interrupted; upload of " +
                           (c.road == Road::PutFile ? std::string("standard input") : source) + " to " + destination +
                           " stopped; " + c.ending);
        EXPECT_EQ(lines(r.err), expected);
        EXPECT_EQ(r.err.find("is left on the service"), std::string::npos) << r.err;
        // The abort went out once after Ctrl-C, unless a checkpoint keeps
        // the upload for the next run.
        if (c.second_ctrl_c) {
            EXPECT_FALSE(svc->has_reached(kCleanupGate, 2));
        } else {
            EXPECT_EQ(svc->count(abort), checkpoint ? 0u : 1u);
        }
        // What the held completion did is on the service.
        EXPECT_EQ(svc->get("big.bin").has_value(), c.carried_out);
        if (c.carried_out) {
            EXPECT_TRUE(svc->get("big.bin") == data);
        }
        auto checkpoints = names_in(svc->checkpoint_dir(home.path()));
        EXPECT_EQ(ending_with(checkpoints, ".lock"), 0u);
        EXPECT_EQ(ending_with(checkpoints, ".json") > 0, checkpoint);
        if (!checkpoint) continue;

        // The same command again: the recorded upload is gone (the cut
        // completion went through), and the checkpoint is taken as it
        // stands, so the run fails with the service's not-found and keeps
        // it; once it is removed, the command uploads anew and its success
        // leaves no checkpoint behind.
        svc->reset();
        auto again = run_process(svc->argv(args), svc->options(home.path()));
        EXPECT_EQ(again.exit_code, 4) << again.err;
        checkpoints = names_in(svc->checkpoint_dir(home.path()));
        EXPECT_EQ(ending_with(checkpoints, ".lock"), 0u);
        ASSERT_EQ(ending_with(checkpoints, ".json"), 1u);
        for (const auto& n : checkpoints) fs::remove(svc->checkpoint_dir(home.path()) / n);
        auto fresh = run_process(svc->argv(args), svc->options(home.path()));
        ASSERT_EQ(fresh.exit_code, 0) << fresh.err;
        EXPECT_TRUE(svc->get("big.bin") == data);
        checkpoints = names_in(svc->checkpoint_dir(home.path()));
        EXPECT_EQ(ending_with(checkpoints, ".lock") + ending_with(checkpoints, ".json"), 0u) << fmt::format("{}", checkpoints);
    }
}

struct SingleRequestCase {
    std::string name;
    bool drive;
    std::vector<std::string> args;  // "U:name" the URI of name, "L" a local file
    Match held;
    std::string ending;  // after "stopped; "
    std::string what;    // "U:" / "L" as in args
};

// Ctrl-C while the service holds the one request that deletes, renames or
// removes a move's source: the closing line names what stopped and says the
// outcome is unknown (a move: that its copy is complete and whether its
// source was removed is unknown). The held request has done nothing yet.
TEST(InterruptE2E, CtrlCWhileASingleDeleteOrRenameIsInFlightNamesItAndSaysItsOutcomeIsUnknown) {
    const std::string unknown = kWriteUnknown;
    const std::string source_unknown =
        "the request that removes its source was cancelled in flight: whether the source was removed is unknown";
    const std::vector<SingleRequestCase> cases = {
        {"object rm", false, {"rm", "U:big.bin", "--force", "--confirm", "U:big.bin"}, {"DELETE", "big.bin", ""},
         unknown, "delete of U:big.bin"},
        {"object mv down", false, {"mv", "U:big.bin", "L", "--force", "--confirm", "U:big.bin"}, {"DELETE", "big.bin", ""},
         "the local copy is complete; " + source_unknown, "move of U:big.bin to L"},
        {"object mv between objects", false, {"mv", "U:big.bin", "U:moved.bin", "--force", "--confirm", "U:big.bin"}, {"DELETE", "big.bin", ""},
         "the copy is complete; " + source_unknown, "move of U:big.bin to U:moved.bin"},
        {"object rb", false, {"rb", "zub://bkt", "--force", "--confirm", "zub://bkt"}, {"DELETE", "", ""}, unknown,
         "delete of zub://bkt"},
        {"drive del of a space", true, {"del", "filaro://i/t", "--force", "--confirm", "filaro://i/t"},
         {"DELETE", "", ""}, unknown, "delete of filaro://i/t"},
        {"drive rm", true, {"rm", "U:big.bin", "--force", "--confirm", "U:big.bin"}, {"DELETE", "big.bin", ""},
         unknown, "delete of U:big.bin"},
        {"drive mv down", true, {"mv", "U:big.bin", "L", "--force", "--confirm", "U:big.bin"}, {"DELETE", "big.bin", ""},
         "the local copy is complete; " + source_unknown, "move of U:big.bin to L"},
        {"drive rename in one space", true, {"mv", "U:big.bin", "U:moved.bin", "--force", "--confirm", "U:big.bin"},
         {"POST", "rename", ""}, unknown,
         "rename of U:big.bin to U:moved.bin"},
        {"drive folder rename in one space", true,
         {"mv", "U:dir/", "U:new/", "--recursive", "--force", "--confirm", "U:dir/"}, {"POST", "folders/dir", ""},
         unknown, "rename of U:dir to U:new"},
        {"drive mv across spaces", true, {"mv", "U:big.bin", "filaro://i/t/big.bin", "--force", "--confirm", "U:big.bin"},
         {"DELETE", "s/", ""},
         "the copy is complete; " + source_unknown, "move of U:big.bin to filaro://i/t/big.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto svc = service(c.drive);
        if (c.drive) static_cast<DriveService&>(*svc).fake.add_space("i", "t");
        TempDir home, work;
        const std::string data = pattern(kSmall, 5);
        svc->put("big.bin", data);
        svc->put("dir/f", data);
        const std::string local = (work / "big.bin").string();
        auto expand = [&](const std::string& text) {
            std::string out;
            for (std::size_t i = 0; i < text.size();) {
                if (text.compare(i, 2, "U:") == 0) {
                    auto end = text.find(' ', i);
                    if (end == std::string::npos) end = text.size();
                    out += svc->uri(text.substr(i + 2, end - i - 2));
                    i = end;
                } else if (text[i] == 'L' && (i + 1 == text.size() || text[i + 1] == ' ') &&
                           (i == 0 || text[i - 1] == ' ')) {
                    out += local;
                    ++i;
                } else {
                    out += text[i++];
                }
            }
            return out;
        };
        std::vector<std::string> args;
        for (const auto& a : c.args) args.push_back(expand(a));
        auto r = run_interrupted(*svc, home.path(), args, c.held);

        EXPECT_EQ(r.signal, 0) << r.err;
        EXPECT_EQ(r.exit_code, 130) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(lines(r.err),
                  std::vector<std::string>{"warn: interrupted; " + expand(c.what) + " stopped; " + c.ending});
        // The held request did nothing; a move's copy is complete.
        EXPECT_TRUE(svc->get("big.bin") == data);
        if (c.what.ends_with(" to L")) {
            EXPECT_TRUE(mirel::test::read_file(local) == data);
        }
    }
}

enum class Way { Down, Up, Across, Remove };

struct BatchCase {
    std::string name;
    bool drive;
    Way way;
    bool streamed;
};

// What a report row says of an item Ctrl-C kept from its end.
constexpr const char* kNotStarted = "not started: the run stopped before this item began";
constexpr const char* kOutcomeUnknown =
    "interrupted in flight: the request was cancelled; whether the service carried it out is unknown";
constexpr const char* kNothingWritten = "interrupted in flight: the download was cancelled and nothing was written";

// The closing line of a recursive copy that Ctrl-C stopped: it names the
// sync that copies what is still missing (a file's checkpoint resumes that
// file alone). `args` are the copy's: cp SOURCE DESTINATION ...
std::string batch_line_of_copy(bool drive, const std::vector<std::string>& args) {
    for (const auto& a : {args[1], args[2]})
        EXPECT_EQ(a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_@%+=:,./-"),
                  std::string::npos)
            << "a path the shell needs quoted: " << a;
    return std::string(kBatchLine) + "; `" + (drive ? "qo-filaro" : "qo-zub") + " sync " + args[1] + " " + args[2] +
           "` copies what is still missing";
}

// A recursive copy or delete with one request held: the first Ctrl-C cancels
// it, nothing new starts, the summary is printed and counts only what was
// done. Every planned item has exactly one row: the held one says its outcome
// is unknown (a download, that nothing was written), the rest that they never
// started; one line on standard error says the run was interrupted.
TEST(InterruptE2E, FirstCtrlCCancelsABatchItemInFlightAndPrintsTheSummary) {
    std::vector<BatchCase> cases;
    const std::pair<Way, const char*> ways[] = {
        {Way::Down, " download"}, {Way::Up, " upload"}, {Way::Across, " copy"}, {Way::Remove, " rm -r"}};
    for (bool drive : {false, true})
        for (const auto& [way, word] : ways)
            for (bool streamed : {false, true})
                cases.push_back({std::string(drive ? "drive" : "object") + word + (streamed ? ", streamed" : ", planned"),
                                 drive, way, streamed});
    constexpr int kItems = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto svc = service(c.drive);
        TempDir home, work;
        std::map<std::string, std::string> content;
        for (int i = 0; i < kItems; ++i) {
            const std::string name = "f" + std::to_string(i);
            content[name] = pattern(1000 + 100 * i, i);
            if (c.way == Way::Up) work.write("src/" + name, content[name]);
            else svc->put("tree/" + name, content[name]);
        }
        const fs::path local_dir = work / "dl";
        const fs::path report = work / "report.csv";
        const bool down = c.way == Way::Down;
        const bool remove = c.way == Way::Remove;
        std::vector<std::string> args;
        if (remove)
            args = {"rm", svc->uri("tree/"), "--recursive", "--force", "--confirm", svc->uri("tree/")};
        else
            args = {"cp", c.way == Way::Up ? (work / "src").string() : svc->uri("tree/"),
                    down ? local_dir.string() + "/" : svc->uri("up/"), "--recursive"};
        for (std::string a : {std::string("--batch-concurrency"), std::string("1"), std::string("--report-path"),
                              report.string()})
            args.push_back(a);
        if (c.streamed) args.push_back("--no-manifest");
        // The drive uploads and copies with POST, the object service with PUT.
        const std::string method = remove ? "DELETE" : down ? "GET" : c.drive ? "POST" : "PUT";
        auto r = run_interrupted(*svc, home.path(), args, {method, "f2", ""});

        EXPECT_EQ(r.exit_code, 130) << r.err;
        EXPECT_EQ(lines(r.err), std::vector<std::string>{remove ? kBatchLine : batch_line_of_copy(c.drive, args)})
            << r.err;
        auto out = json::parse(r.out, nullptr, false);
        ASSERT_TRUE(out.is_object()) << r.out << r.err;
        EXPECT_EQ(out["data"]["status"], "interrupted") << r.out;
        // The top of the envelope agrees with exit code 130.
        EXPECT_EQ(out["success"], false) << r.out;
        EXPECT_EQ(out["status"], "failed") << r.out;

        std::set<std::string> succeeded, named;
        std::map<std::string, std::size_t> by_status;
        std::size_t rows = 0;
        std::uint64_t moved = 0;
        for (const auto& row : mirel::test::csv_rows(report)) {
            ASSERT_GE(row.size(), 5u);
            ++rows;
            // A row without an error ends with an empty field the split drops.
            const std::string message = row.size() > svc->message_column() ? row[svc->message_column()] : "";
            const std::string name = fs::path(row[2]).filename().string();
            EXPECT_TRUE(named.insert(row[2]).second) << "two rows for " << row[2];
            ++by_status[row[4]];
            if (row[4] == "succeeded") {
                succeeded.insert(name);
                moved += content[name].size();
            } else if (name == "f2") {
                EXPECT_EQ(row[4], down ? "skipped" : "unknown");
                EXPECT_EQ(message, down ? kNothingWritten : kOutcomeUnknown);
            } else {
                EXPECT_EQ(row[4], "skipped") << name;
                EXPECT_EQ(message, kNotStarted) << name;
            }
        }
        EXPECT_EQ(by_status["failed"], 0u);
        EXPECT_TRUE(named.contains(svc->uri("tree/f2")) || named.contains(svc->uri("up/f2")) ||
                    named.contains((work / "src/f2").string()))
            << "the held item has no row";
        EXPECT_EQ(succeeded, (std::set<std::string>{"f0", "f1"}));
        // The items after the held one, queued or not yet handed out, never
        // started: no request of theirs reached the service.
        for (const char* later : {"f3", "f4"}) {
            EXPECT_EQ(svc->count(Match{method, later, ""}), 0u) << later;
        }
        // Planned: every item (and a drive rm's own folder) has its row.
        if (!c.streamed) {
            EXPECT_EQ(rows, static_cast<std::size_t>(kItems) + (remove && c.drive ? 1 : 0));
        }
        const json& counts = c.drive || remove ? out["data"]["summary"] : out["data"];
        EXPECT_EQ(counts["succeeded"], succeeded.size()) << r.out;
        EXPECT_EQ(counts["skipped"], by_status["skipped"]) << r.out;
        EXPECT_EQ(counts["failed"], 0) << r.out;
        EXPECT_EQ(counts.value("unknown", 0), by_status["unknown"]) << r.out;
        if (c.drive) {
            EXPECT_EQ(counts["total"], rows) << r.out;
        } else if (remove) {
            EXPECT_EQ(counts["planned"], rows) << r.out;
        }
        // The counts add up to the rows.
        EXPECT_EQ(counts["succeeded"].get<std::size_t>() + counts["skipped"].get<std::size_t>() +
                      counts["failed"].get<std::size_t>() + counts.value("unknown", std::size_t{0}),
                  rows)
            << r.out;
        if (!c.drive && !remove && !c.streamed) {
            EXPECT_EQ(out["data"]["total_bytes"], moved) << r.out;
        }
        // What moved is whole; nothing half-written or stopped is left.
        if (down) {
            auto left = names_in(local_dir);
            EXPECT_EQ(std::set<std::string>(left.begin(), left.end()), succeeded);
            for (const auto& n : left) {
                EXPECT_TRUE(mirel::test::read_file(local_dir / n) == content[n]) << n;
            }
        } else if (remove) {
            for (const auto& [name, bytes] : content)
                EXPECT_EQ(svc->get("tree/" + name).has_value(), !succeeded.contains(name)) << name;
        } else {
            for (const auto& [name, bytes] : content)
                EXPECT_EQ(svc->get("up/" + name) == bytes, succeeded.contains(name)) << name;
        }
    }
}

// Ctrl-C while a command still lists, or while cat streams: the command
// stops as every other does, with the one closing line and exit code 130;
// nothing was acted on, and a cut cat's output is a true prefix of the file.
TEST(InterruptE2E, CtrlCWhileListingOrStreamingSaysSoInOneLine) {
    struct Case {
        std::string name;
        bool drive;
        std::vector<std::string> args;  // "T" stands for the tree's URI, "D" for a local directory
        bool cat = false;
    };
    std::vector<Case> cases;
    for (bool drive : {false, true}) {
        const std::string family = drive ? "drive " : "object ";
        cases.push_back({family + "find", drive, {"find", "T"}});
        cases.push_back({family + "du", drive, {"du", "T"}});
        cases.push_back({family + "cat", drive, {"cat"}, true});
        for (bool streamed : {false, true}) {
            std::vector<std::string> tail;
            if (streamed) tail.push_back("--no-manifest");
            const std::string road = streamed ? ", streamed" : ", planned";
            std::vector<std::string> rm{"rm", "T", "--recursive", "--force", "--confirm", "T"};
            rm.insert(rm.end(), tail.begin(), tail.end());
            cases.push_back({family + "rm -r" + road, drive, rm});
            std::vector<std::string> cp{"cp", "T", "D", "--recursive"};
            cp.insert(cp.end(), tail.begin(), tail.end());
            cases.push_back({family + "cp -r" + road, drive, cp});
        }
    }
    // The drive's own record of what is done resumes it.
    cases.push_back({"drive cp -r with its checkpoint", true, {"cp", "T", "D", "--recursive", "--checkpoint"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto svc = service(c.drive);
        TempDir home, work;
        const std::string data = pattern(kSmall, 7);
        for (int i = 0; i < 3; ++i) svc->put("tree/f" + std::to_string(i), "v");
        svc->put("big.bin", data);
        const fs::path local_dir = work / "dl";
        std::vector<std::string> args;
        for (const auto& a : c.args) args.push_back(a == "T" ? svc->uri("tree/") : a == "D" ? local_dir.string() + "/" : a);
        if (c.cat) args.push_back(svc->uri("big.bin"));
        const Match held = c.cat ? Match{"GET", "big.bin", ""}
                                 : c.drive ? Match{"GET", "/files?", "", true} : Match{"GET", "list-type", "", true};
        auto r = run_interrupted(*svc, home.path(), args, held);

        EXPECT_EQ(r.exit_code, 130) << r.err;
        const std::string line =
            args[0] != "cp" ? std::string(kBatchLine)
            : args.back() == "--checkpoint"
                ? std::string(kBatchLine) +
                      "; the checkpoint records what was done: the same command with --checkpoint resumes it"
                : batch_line_of_copy(c.drive, args);
        EXPECT_EQ(lines(r.err), std::vector<std::string>{line}) << r.err;
        if (c.cat) {
            EXPECT_LT(r.out.size(), data.size());
            EXPECT_TRUE(data.compare(0, r.out.size(), r.out) == 0);
        }
        // Nothing was acted on.
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(svc->get("tree/f" + std::to_string(i))) << i;
        EXPECT_TRUE(names_in(local_dir).empty());
    }
}

// rm -r with deletes held, listed first or streamed: they are cancelled and
// say their outcome is unknown, nothing was deleted while the gate was shut,
// one line tells the interruption (none per cancelled delete), and the rows
// add up to the planned count: a listed key never started says so.
TEST(InterruptE2E, SigintMidRmBooksEveryPlannedKey) {
    for (bool streamed : {true, false}) {
        SCOPED_TRACE(streamed ? "streamed" : "listed");
        ZubService svc;
        auto& fake = svc.fake;
        TempDir home, work;
        for (int i = 0; i < 40; ++i) fake.put_object("bkt", "logs/k" + std::to_string(i), "v");
        auto report = work / "report.csv";
        std::vector<std::string> args{"rm", "zub://bkt/logs/", "--recursive", "--force", "--confirm",
                                      "zub://bkt/logs/", "--batch-concurrency", "2", "--report-path", report.string()};
        if (streamed) args.push_back("--no-manifest");
        auto r = run_interrupted(svc, home.path(), args, {"DELETE", "", ""}, 2);
        EXPECT_EQ(r.exit_code, 130) << r.err;
        EXPECT_EQ(lines(r.err), std::vector<std::string>{kBatchLine}) << r.err;
        auto out = json::parse(r.out, nullptr, false);
        ASSERT_FALSE(out.is_discarded()) << r.out;
        // Items never started: the run must not claim success.
        EXPECT_EQ(out["data"]["status"], "interrupted") << r.out;
        const auto& summary = out["data"]["summary"];
        const std::size_t deletes = svc.count({"DELETE", "", ""});
        EXPECT_GE(deletes, 2u);
        EXPECT_LT(deletes, 40u);
        std::map<std::string, std::size_t> by_status;
        const auto rows = mirel::test::csv_rows(report);
        for (const auto& row : rows) {
            ASSERT_GE(row.size(), 5u);
            ++by_status[row[4]];
            const std::string message = row.size() > 7 ? row[7] : "";
            if (row[4] == "unknown") {
                EXPECT_EQ(message, kOutcomeUnknown);
            }
            if (row[4] == "skipped") {
                EXPECT_EQ(message, kNotStarted);
            }
        }
        EXPECT_EQ(by_status["failed"], 0u);
        EXPECT_EQ(by_status["unknown"], 2u);  // the two held
        EXPECT_EQ(summary["failed"], 0) << r.out;
        EXPECT_EQ(summary["unknown"], 2) << r.out;
        EXPECT_EQ(summary["succeeded"].get<std::size_t>() + summary["unknown"].get<std::size_t>(), deletes);
        EXPECT_EQ(summary["skipped"], by_status["skipped"]) << r.out;
        EXPECT_EQ(summary["succeeded"], by_status["succeeded"]) << r.out;
        // Listed first, every key was planned; streamed, only those handed out.
        EXPECT_EQ(summary["planned"].get<std::size_t>(), streamed ? deletes : 40u);
        EXPECT_EQ(rows.size(), summary["planned"].get<std::size_t>());
        int left = 0;
        for (int i = 0; i < 40; ++i) left += fake.object("bkt", "logs/k" + std::to_string(i)).has_value();
        EXPECT_EQ(static_cast<std::size_t>(left), 40 - summary["succeeded"].get<std::size_t>());
    }
}

// rm -r --include-uploads over 20,000 pending uploads, Ctrl-C while the
// fifth abort is held: the four before it are done, the held one is cut in
// flight (its outcome unknown), and every abort never sent says it was not
// started; the service still holds every upload but the four.
TEST(InterruptE2E, CtrlCAmidTheUploadAbortsBooksWhatWasNeverSent) {
    constexpr std::size_t kUploads = 20000;
    constexpr std::size_t kDone = 4;
    auto key = [](std::size_t i) { return fmt::format("up/u{:05}", i); };
    for (bool drive : {false, true}) {
        SCOPED_TRACE(drive ? "drive" : "object");
        auto svc = service(drive);
        TempDir home, work;
        std::function<std::size_t()> open_uploads;
        if (drive) {
            auto& fake = static_cast<DriveService&>(*svc).fake;
            const fs::path dir = svc->checkpoint_dir(home.path());
            fs::create_directories(dir);
            for (std::size_t i = 0; i < kUploads; ++i) {
                const json cp = {{"instance", "i"},    {"space", "s"},         {"file_path", key(i)},
                                 {"source_path", "/x"}, {"file_size", 1},      {"part_size", 16777216},
                                 {"upload_id", fake.open_upload("i", "s", key(i))},
                                 {"completed_parts", json::array()}};
                std::ofstream(dir / fmt::format("u{:05}.json", i)) << cp.dump();
            }
            open_uploads = [&fake] { return fake.open_uploads(); };
        } else {
            auto& fake = static_cast<ZubService&>(*svc).fake;
            for (std::size_t i = 0; i < kUploads; ++i) fake.open_upload("bkt", key(i));
            open_uploads = [&fake] { return fake.open_uploads("bkt"); };
        }
        const fs::path report = work / "report.csv";
        const std::string target = svc->uri("up/");
        auto r = run_interrupted(*svc, home.path(),
                                 {"rm", target, "--recursive", "--include-uploads", "--force", "--confirm", target,
                                  "--report-path", report.string()},
                                 {"DELETE", key(kDone), ""});

        EXPECT_EQ(r.exit_code, 130) << r.err;
        EXPECT_EQ(lines(r.err), std::vector<std::string>{kBatchLine}) << r.err;
        auto out = json::parse(r.out, nullptr, false);
        ASSERT_TRUE(out.is_object()) << r.out;
        EXPECT_EQ(out["data"]["status"], "interrupted") << r.out;
        std::map<std::string, std::size_t> aborts;
        for (const auto& row : mirel::test::csv_rows(report)) {
            ASSERT_GE(row.size(), 5u);
            if (row[1] != "abort-upload") continue;
            const std::string message = row.size() > svc->message_column() ? row[svc->message_column()] : "";
            ++aborts[row[4] + (message.empty() ? "" : ": " + message)];
        }
        EXPECT_EQ(aborts, (std::map<std::string, std::size_t>{
                              {"succeeded", kDone},
                              {std::string("unknown: ") + kOutcomeUnknown, 1},
                              {std::string("skipped: ") + kNotStarted, kUploads - kDone - 1}}));
        // Nothing after the held abort was sent (the drive journals a request
        // once it is answered, the object fake as it arrives).
        EXPECT_EQ(svc->count({"DELETE", drive ? "abortMultipart" : "uploadId=", ""}), kDone + (drive ? 0 : 1));
        EXPECT_EQ(open_uploads(), kUploads - kDone);
    }
}

// Planned uploads from a local directory: every file has its row, those sent
// "succeeded", the ones cancelled in flight "unknown", the rest "skipped" as
// never started; never the missing-rows error of a broken report.
TEST(InterruptE2E, SigintMidUploadFromLocalDirectoryBooksEveryPlannedItem) {
    struct Case {
        std::string name;
        std::vector<std::string> args;  // before the report options
        std::string operation;          // of a copy row
    };
    const std::vector<Case> cases = {
        {"cp -r", {"cp", "--recursive"}, "upload"},
        {"sync", {"sync"}, "sync-copy"},
    };
    constexpr int kFiles = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZubService svc;
        TempDir home, work, src;
        for (int i = 0; i < kFiles; ++i) src.write("f" + std::to_string(100 + i), "data");
        auto report = work / "report.csv";
        auto manifest = work / "manifest.csv";
        auto args = c.args;
        for (std::string a : {src.path().string(), std::string("zub://bkt/up/"), std::string("--batch-concurrency"),
                              std::string("2"), std::string("--report-path"), report.string(),
                              std::string("--manifest-path"), manifest.string(), std::string("--no-progress")})
            args.push_back(a);
        auto r = run_interrupted(svc, home.path(), args, {"PUT", "", ""}, 2);
        EXPECT_EQ(r.exit_code, 130) << r.err;
        const std::string line = c.name == "cp -r" ? batch_line_of_copy(false, {"cp", src.path().string(), "zub://bkt/up/"})
                                                    : std::string(kBatchLine);
        EXPECT_EQ(lines(r.err), std::vector<std::string>{line}) << r.err;
        auto out = json::parse(r.out, nullptr, false);
        ASSERT_FALSE(out.is_discarded()) << r.out << r.err;
        EXPECT_EQ(out["data"]["status"], "interrupted") << r.out;
        EXPECT_EQ(out["success"], false) << r.out;
        const std::size_t puts = svc.count({"PUT", "", ""});
        EXPECT_GE(puts, 2u);
        EXPECT_LT(puts, static_cast<std::size_t>(kFiles));
        std::map<std::string, std::size_t> by_status;
        auto rows = mirel::test::csv_rows(report);
        for (const auto& row : rows) {
            ASSERT_GE(row.size(), 5u);
            EXPECT_EQ(row[1], c.operation);
            ++by_status[row[4]];
        }
        EXPECT_EQ(rows.size(), static_cast<std::size_t>(kFiles));
        EXPECT_EQ(by_status["failed"], 0u);
        EXPECT_EQ(by_status["unknown"], 2u);  // the two held
        EXPECT_EQ(by_status["succeeded"] + by_status["unknown"], puts);
        EXPECT_EQ(by_status["skipped"], kFiles - puts);
        EXPECT_EQ(svc.fake.keys("bkt").size(), by_status["succeeded"]);
        // The summary counts every row, the unknown ones too.
        const json& counts = out["data"];
        if (c.name == "cp -r") {
            EXPECT_EQ(counts["succeeded"], by_status["succeeded"]) << r.out;
        }
        EXPECT_EQ(counts["skipped"], by_status["skipped"]) << r.out;
        EXPECT_EQ(counts.value("unknown", std::size_t{0}), by_status["unknown"]) << r.out;
        if (c.name == "cp -r") {
            EXPECT_EQ(out["data"]["total_bytes"], 4 * by_status["succeeded"]) << r.out;
        }
    }
}

// A file whose next open for reading waits until the test lets it go: the
// test holds a write lease on it, and a reader's open waits for the lease to
// be given up. No request is involved, so a local-to-local run can be held at
// a known item.
class HeldFile {
public:
    explicit HeldFile(const fs::path& path) {
        // The lease break is polled, not signalled: no owner takes its SIGIO
        // (one would cut this process's own waits short), and a stray one
        // is caught.
        struct sigaction quiet {};
        quiet.sa_handler = [](int) {};
        quiet.sa_flags = SA_RESTART;
        ::sigaction(SIGIO, &quiet, &before_);
        fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        held_ = fd_ >= 0 && ::fcntl(fd_, F_SETLEASE, F_WRLCK) == 0 && ::fcntl(fd_, F_SETOWN, 0) == 0;
    }
    ~HeldFile() {
        release();
        ::sigaction(SIGIO, &before_, nullptr);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool held() const { return held_; }
    // Returns once another open of the file waits on the lease, or `pid`
    // ended, or `st` was requested; true in the first case.
    bool wait_for_reader(int pid, std::stop_token st) const {
        while (!st.stop_requested() && !mirel::test::process_ended(pid)) {
            if (::fcntl(fd_, F_GETLEASE) != F_WRLCK) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    void release() {
        if (fd_ < 0) return;
        ::fcntl(fd_, F_SETLEASE, F_UNLCK);
        ::close(fd_);
        fd_ = -1;
    }

private:
    struct sigaction before_ {};
    int fd_ = -1;
    bool held_ = false;
};

// A local directory copied, synced or moved into another: Ctrl-C while one
// file's copy waits to open it. Nothing new starts, the held file ends its
// copy, the files after it keep a row saying they never started, a move
// removes no source, the summary is printed, one line says the run was
// interrupted and the exit code is 130.
TEST(InterruptE2E, CtrlCStopsALocalToLocalBatchAtTheFileItHolds) {
    struct Case {
        std::string name;
        std::vector<std::string> args;  // before SOURCE DESTINATION
        std::string operation;          // of a copy row
        bool move;
    };
    const std::vector<Case> cases = {
        {"cp -r", {"cp", "--recursive"}, "local-copy", false},
        {"sync", {"sync"}, "sync-copy", false},
        {"mv -r", {"mv", "--recursive", "--force"}, "copy", true},
    };
    constexpr int kFiles = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZubService svc;
        TempDir home, work;
        std::map<std::string, std::string> content;
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "f" + std::to_string(i);
            content[name] = pattern(1000 + 100 * i, i);
            work.write("src/" + name, content[name]);
        }
        const fs::path src = work / "src", dst = work / "dst", report = work / "report.csv";
        auto args = c.args;
        for (std::string a : {src.string(), dst.string() + "/", std::string("--report-path"), report.string(),
                              std::string("--no-progress")})
            args.push_back(a);
        if (c.move) {
            args.push_back("--confirm");
            args.push_back(src.string());
        }
        HeldFile f2(src / "f2");
        if (!f2.held()) GTEST_SKIP() << "this file system grants no file lease";
        auto o = svc.options(home.path());
        std::jthread signaller;
        o.on_start = [&](int pid) {
            signaller = std::jthread([&f2, pid](std::stop_token st) {
                if (!f2.wait_for_reader(pid, st)) return;
                mirel::test::interrupt_and_wait_for_stop(pid, st);
                f2.release();
            });
        };
        auto r = run_process(svc.argv(args), o);
        signaller = {};
        f2.release();

        EXPECT_EQ(r.exit_code, 130) << r.err;
        EXPECT_EQ(lines(r.err), std::vector<std::string>{kBatchLine}) << r.err;
        auto out = json::parse(r.out, nullptr, false);
        ASSERT_TRUE(out.is_object()) << r.out << r.err;
        EXPECT_EQ(out["data"]["status"], "interrupted") << r.out;
        EXPECT_EQ(out["success"], false) << r.out;

        std::map<std::string, std::string> copy_status, copy_message;
        std::size_t deletes_not_started = 0;
        for (const auto& row : mirel::test::csv_rows(report)) {
            ASSERT_GE(row.size(), 5u);
            const std::string message = row.size() > svc.message_column() ? row[svc.message_column()] : "";
            const std::string name = fs::path(row[2]).filename().string();
            if (row[1] == "delete-source") {
                EXPECT_EQ(row[4], "skipped") << name;
                EXPECT_EQ(message, kNotStarted) << name;
                ++deletes_not_started;
                continue;
            }
            EXPECT_EQ(row[1], c.operation) << name;
            EXPECT_TRUE(copy_status.emplace(name, row[4]).second) << "two rows for " << name;
            copy_message[name] = message;
        }
        EXPECT_EQ(deletes_not_started, c.move ? static_cast<std::size_t>(kFiles) : 0u);
        for (const char* done : {"f0", "f1", "f2"}) {
            EXPECT_EQ(copy_status[done], "succeeded") << done;
            EXPECT_TRUE(mirel::test::read_file(dst / done) == content[done]) << done;
        }
        for (const char* later : {"f3", "f4"}) {
            EXPECT_EQ(copy_status[later], "skipped") << later;
            EXPECT_EQ(copy_message[later], kNotStarted) << later;
            EXPECT_FALSE(fs::exists(dst / later)) << later;
        }
        EXPECT_EQ(copy_status.size(), static_cast<std::size_t>(kFiles));
        // The sources are all still there: a stopped move removes nothing.
        for (const auto& [name, bytes] : content) EXPECT_TRUE(mirel::test::read_file(src / name) == bytes) << name;
        EXPECT_EQ(names_in(dst), (std::vector<std::string>{"f0", "f1", "f2"}));
    }
}

// Standard output that takes nothing until the test reads it: a FIFO whose
// buffer is filled first, so the program's first write to it waits there.
class HeldStdout {
public:
    explicit HeldStdout(const fs::path& dir) : path_(dir / "stdout") {
        if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
        // Reader and writer both: the program's open never waits for a reader.
        fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) throw std::runtime_error("open fifo");
        const char byte = 'x';
        while (::write(fd_, &byte, 1) == 1) ++filled_;
    }
    ~HeldStdout() { ::close(fd_); }
    HeldStdout(const HeldStdout&) = delete;
    HeldStdout& operator=(const HeldStdout&) = delete;
    const fs::path& path() const { return path_; }
    // Everything the program wrote, read until it ended.
    std::string drain(int pid) {
        std::string all;
        char buf[65536];
        for (;;) {
            const bool over = mirel::test::process_ended(pid);
            for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) all.append(buf, static_cast<std::size_t>(n));
            if (over) break;
            std::this_thread::yield();
        }
        return all.size() >= filled_ ? all.substr(filled_) : std::string();
    }

private:
    fs::path path_;
    int fd_ = -1;
    std::size_t filled_ = 0;
};

// Ctrl-C once the transfer is done and its result is being printed: the
// result is final, so the run ends as a success (exit code 0, its one
// envelope) and says nothing of an interruption. Standard output is held
// while the envelope is written; SIGINT comes while the write waits.
TEST(InterruptE2E, CtrlCOnceTheResultIsFinalLeavesTheResultAlone) {
    struct Case {
        std::string name;
        bool drive;
        std::vector<std::string> args;  // "S" a local file, "R" a remote object, "D" a local directory
        bool from_stdin = false;
    };
    std::vector<Case> cases;
    for (bool drive : {false, true}) {
        const std::string family = drive ? "drive " : "object ";
        cases.push_back({family + "cp up", drive, {"cp", "S", "R"}});
        cases.push_back({family + "cp down", drive, {"cp", "R", "D"}});
        cases.push_back({family + "put", drive, {"put", "R"}, true});
        cases.push_back({family + "cp -r up", drive, {"cp", "T", "Rdir", "--recursive"}});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto svc = service(c.drive);
        TempDir home, work;
        const std::string data = pattern(kSmall, 5);
        const std::string file = work.write("src/big.bin", data).string();
        svc->put("big.bin", data);
        fs::create_directories(work / "dl");
        std::vector<std::string> args;
        for (const auto& a : c.args) {
            if (a == "S") args.push_back(file);
            else if (a == "R") args.push_back(svc->uri(c.args[1] == "R" ? "big.bin" : "new.bin"));
            else if (a == "Rdir") args.push_back(svc->uri("up/"));
            else if (a == "T") args.push_back((work / "src").string());
            else if (a == "D") args.push_back((work / "dl").string() + "/");
            else args.push_back(a);
        }
        HeldStdout out(work.path());
        auto o = svc->options(home.path());
        o.stdout_file = out.path();
        if (c.from_stdin) o.stdin_file = file;
        std::string printed;
        bool held = false;
        std::jthread signaller;
        o.on_start = [&](int pid) {
            signaller = std::jthread([&, pid](std::stop_token st) {
                held = mirel::test::wait_for_wait_channel(pid, "pipe_write", st);
                if (held) mirel::test::interrupt_and_wait_for_stop(pid, st);
                printed = out.drain(pid);
            });
        };
        auto r = run_process(svc->argv(args), o);
        signaller = {};

        EXPECT_TRUE(held) << "the result was never held on its way out";
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err.find("interrupted"), std::string::npos) << r.err;
        auto envelope = json::parse(printed, nullptr, false);
        ASSERT_TRUE(envelope.is_object()) << printed;
        EXPECT_EQ(envelope["success"], true) << printed;
        EXPECT_NE(envelope["data"]["status"], "interrupted") << printed;
    }
}

// Ctrl-C while a listing's or a download's whole result is being written,
// whatever road it takes to standard output (an envelope built whole, rows
// spooled as the pages came, a table, an object's bytes), in every family
// and both object editions: the run gives the result or the interruption,
// never both. The result is complete before it is written, so it stands:
// exit code 0 and nothing said of an interruption. Standard output is held
// and SIGINT comes while the write waits there.
TEST(InterruptE2E, CtrlCWhileAWholeResultIsWrittenGivesTheResultAlone) {
    ZubService object;
    DriveService drive;
    mirel::test::ConsulFake consul;
    consul.set_lookup("zub.access.qnr.service.lf",
                      {200, "[{\"Host\":\"127.0.0.1\",\"Port\":" + std::to_string(consul.port()) + "}]"});
    consul.set_ksn_info("bkt", {200, R"({"ksn_info":{"ksn":[{"ksn":"morvane.zub.zubapi","idc":"lf"}],"update_time":1}})"});
    consul.set_lookup("morvane.zub.zubapi.service.lf",
                      {200, "[{\"Host\":\"127.0.0.1\",\"Port\":" + std::to_string(object.fake.port()) + "}]"});
    const std::string body = pattern(4096, 7);
    for (const char* name : {"d/a.txt", "d/b.txt", "d/c.txt"}) {
        object.put(name, body);
        drive.put(name, body);
    }
    enum class Edition { Public, Internal, Drive };
    struct Command {
        std::string word;
        std::vector<std::string> args;  // after the target
        std::string target;             // "D": the folder, "F": one file, "": none
        std::string json_shows, table_shows;  // what the whole result holds
    };
    const std::vector<Command> commands = {
        {"find", {}, "D", "c.txt", "c.txt"},
        {"find", {"--name", "*.txt"}, "D", "c.txt", "c.txt"},
        {"ls", {}, "D", "c.txt", "c.txt"},
        {"du", {}, "D", "", ""},
        {"cat", {}, "F", "", ""},
        // Its table is text of its own, not a rendered envelope.
        {"config", {"show"}, "", "", "Config file:"},
    };
    for (Edition edition : {Edition::Public, Edition::Internal, Edition::Drive}) {
        for (const auto& c : commands) {
            for (std::string format : {"json", "table"}) {
                if (c.word == "cat" && format == "table") continue;  // the bytes themselves
                const std::string family = edition == Edition::Public ? "qo-zub-cli"
                                           : edition == Edition::Internal ? "zub-cli"
                                                                          : "qo-filaro-cli";
                SCOPED_TRACE(family + " " + c.word + " " + fmt::format("{}", fmt::join(c.args, " ")) + " -o " +
                             format);
                TempDir home, work;
                const std::string root = edition == Edition::Drive ? "filaro://i/s/" : "zub://bkt/";
                std::vector<std::string> argv{mirel::test::built_program(family).string()};
                if (edition == Edition::Internal) argv.insert(argv.end(), {"--ksn", "morvane.zub.zubapi", "--idc", "lf"});
                argv.insert(argv.end(), {"--output", format, c.word});
                if (!c.target.empty()) argv.push_back(root + (c.target == "D" ? "d/" : "d/a.txt"));
                argv.insert(argv.end(), c.args.begin(), c.args.end());
                auto o = edition == Edition::Public     ? object.options(home.path())
                         : edition == Edition::Internal ? mirel::test::internal_cli_options(
                                                              {"", home.path(), work.path(), std::nullopt}, consul.address())
                                                        : drive.options(home.path());
                if (c.word == "config") {
                    // A profile on file to show.
                    auto set = run_process({argv[0], "config", "set", "region", "cn-north"}, o);
                    ASSERT_EQ(set.exit_code, 0) << set.err;
                }
                HeldStdout out(work.path());
                o.stdout_file = out.path();
                std::string printed;
                bool held = false;
                std::jthread signaller;
                o.on_start = [&](int pid) {
                    signaller = std::jthread([&, pid](std::stop_token st) {
                        held = mirel::test::wait_for_wait_channel(pid, "pipe_write", st);
                        if (held) mirel::test::interrupt_and_wait_for_stop(pid, st);
                        printed = out.drain(pid);
                    });
                };
                auto r = run_process(argv, o);
                signaller = {};

                EXPECT_TRUE(held) << "the result was never held on its way out: " << r.err;
                if (!held) continue;
                EXPECT_EQ(r.signal, 0) << r.err;
                if (c.word == "cat") {
                    // Bytes stream out as they come: a run cut while they
                    // did claims nothing of them, and says it was cut.
                    EXPECT_TRUE(printed == body || body.starts_with(printed)) << printed.size();
                    if (r.exit_code == 0) {
                        EXPECT_EQ(printed, body);
                        EXPECT_EQ(r.err.find("interrupted"), std::string::npos) << r.err;
                    } else {
                        EXPECT_EQ(r.exit_code, 130) << r.err;
                        EXPECT_EQ(lines(r.err), std::vector<std::string>{kBatchLine}) << r.err;
                    }
                    continue;
                }
                EXPECT_EQ(r.exit_code, 0) << r.err;
                EXPECT_EQ(r.err.find("interrupted"), std::string::npos) << r.err;
                if (format == "json") {
                    auto envelope = json::parse(printed, nullptr, false);
                    ASSERT_TRUE(envelope.is_object()) << printed;
                    EXPECT_EQ(envelope["success"], true) << printed;
                    EXPECT_NE(printed.find(c.json_shows), std::string::npos) << printed;
                } else {
                    EXPECT_TRUE(printed.ends_with("\n")) << printed;
                    EXPECT_NE(printed.find(c.table_shows), std::string::npos) << printed;
                }
            }
        }
    }
}

// Ctrl-C while any command waits for the service: every command of every
// family ends with the same one line on standard error and exit code 130,
// whatever it was doing (listing, a metadata request, a bucket or folder
// being made, a low-level call). Every request is held at the gate.
TEST(InterruptE2E, CtrlCEndsEveryCommandWithTheOneLine) {
    struct Case {
        bool drive;
        std::vector<std::string> args;  // "U:name" stands for the URI of name
        bool deletes = false;           // the held request deletes big.bin: the line names it
    };
    const std::vector<Case> cases = {
        {false, {"ls"}},
        {false, {"ls", "U:"}},
        {false, {"ls", "U:tree/"}},
        {false, {"stat", "U:big.bin"}},
        {false, {"stat", "zub://bkt"}},
        {false, {"find", "U:tree/"}},
        {false, {"du", "U:tree/"}},
        {false, {"cat", "U:big.bin"}},
        {false, {"mkdir", "U:dir/"}},
        {false, {"mb", "zub://other"}},
        {false, {"rm", "U:big.bin", "--force", "--confirm", "U:big.bin"}, true},
        {false, {"restore", "U:big.bin"}},
        {false, {"bucket", "list"}},
        {false, {"object", "head", "--bucket", "bkt", "--key", "big.bin"}},
        {false, {"object", "list", "--bucket", "bkt"}},
        {false, {"doctor", "--live-network"}},
        {true, {"ls"}},
        {true, {"ls", "filaro://i"}},
        {true, {"ls", "U:tree/"}},
        {true, {"stat", "U:big.bin"}},
        {true, {"stat", "filaro://i/s"}},
        {true, {"find", "U:tree/"}},
        {true, {"du", "U:tree/"}},
        {true, {"cat", "U:big.bin"}},
        {true, {"mkdir", "U:dir/"}},
        {true, {"rm", "U:big.bin", "--force", "--confirm", "U:big.bin"}, true},
        {true, {"doctor", "--check", "network", "--live-network"}},
    };
    for (const auto& c : cases) {
        auto svc = service(c.drive);
        std::vector<std::string> args;
        for (const auto& a : c.args) args.push_back(a.starts_with("U:") ? svc->uri(a.substr(2)) : a);
        std::string name = c.drive ? "drive" : "object";
        for (const auto& a : args) name += " " + a;
        SCOPED_TRACE(name);
        TempDir home;
        svc->put("big.bin", "v");
        svc->put("tree/f0", "v");
        auto r = run_interrupted(*svc, home.path(), args, {"", "", "", true});

        EXPECT_EQ(r.signal, 0) << r.err;
        EXPECT_EQ(r.exit_code, 130) << r.err;
        const std::string line = c.deletes ? "warn: interrupted; delete of " + svc->uri("big.bin") + " stopped; " +
                                                 kWriteUnknown
                                           : kBatchLine;
        EXPECT_EQ(lines(r.err), std::vector<std::string>{line}) << r.err;
    }
}

// A loopback server that accepts connections and never answers.
class SilentServer {
public:
    SilentServer() {
        fd_ = mirel::test::listen_loopback(port_);
        if (fd_ < 0) throw std::runtime_error("silent server");
    }
    ~SilentServer() { ::close(fd_); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    // Blocks until a client connected (its request then waits), or `st`.
    bool wait_connected(std::stop_token st) const {
        while (!st.stop_requested()) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) return true;
        }
        return false;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// zub-cli while service-name discovery has not answered: Ctrl-C ends it
// with the same one line.
TEST(InterruptE2E, CtrlCWhileDiscoveryWaitsEndsWithTheOneLine) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"ls", "zub://bkt/"}, std::vector<std::string>{"stat", "zub://bkt/k"}}) {
        SCOPED_TRACE(args[0]);
        SilentServer consul;
        TempDir home, work;
        auto o = mirel::test::internal_cli_options({"", home.path(), work.path(), std::nullopt}, consul.address());
        std::jthread signaller;
        o.on_start = [&](int pid) {
            signaller = std::jthread([&consul, pid](std::stop_token st) {
                if (consul.wait_connected(st)) mirel::test::interrupt_and_wait_for_stop(pid, st);
            });
        };
        std::vector<std::string> argv{mirel::test::built_program("zub-cli").string(), "--ksn", "morvane.zub.zubapi",
                                      "--idc", "lf"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.insert(argv.end(), {"--output", "json"});
        auto r = run_process(argv, o);
        signaller = {};

        EXPECT_EQ(r.signal, 0) << r.err;
        EXPECT_EQ(r.exit_code, 130) << r.err;
        EXPECT_EQ(lines(r.err), std::vector<std::string>{kBatchLine}) << r.err;
    }
}

// Many files at the default concurrency, the held ones among those that
// went well: the summary counts every row of the report, the ones whose
// outcome is unknown too.
TEST(InterruptE2E, SummaryOfAStoppedUploadCountsEveryRow) {
    ZubService svc;
    TempDir home, work, src;
    constexpr int kFiles = 400;
    for (int i = 0; i < kFiles; ++i) src.write("f" + std::to_string(i), "data");
    const auto report = work / "report.csv";
    std::vector<std::string> args{"cp", src.path().string(), "zub://bkt/up/", "--recursive", "--report-path",
                                  report.string()};
    auto r = run_interrupted(svc, home.path(), args, {"PUT", "up/f3", ""}, 16);
    EXPECT_EQ(r.exit_code, 130) << r.err;
    auto out = json::parse(r.out, nullptr, false);
    ASSERT_TRUE(out.is_object()) << r.out << r.err;
    std::map<std::string, std::size_t> by_status;
    const auto rows = mirel::test::csv_rows(report);
    for (const auto& row : rows) {
        ASSERT_GE(row.size(), 5u);
        ++by_status[row[4]];
    }
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(kFiles));
    EXPECT_EQ(by_status["unknown"], 16u);
    const json& data = out["data"];
    for (const char* status : {"succeeded", "skipped", "failed", "unknown"}) {
        EXPECT_EQ(data.value(status, std::size_t{0}), by_status[status]) << status << " " << r.out;
    }
}

}  // namespace
