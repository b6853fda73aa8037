// The closing line of an interrupted recursive copy names the sync that
// copies what is still missing. Run as printed (split as a shell splits it),
// that sync goes to the service the copy went to, chosen the way the copy
// chose it, not to the one the environment names, and writes the rest with
// the copy's settings. The fake holds one upload until the run has ended, so
// nothing depends on timing.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/consul/consul_fake.hpp"
#include "fakes/filaro/filaro_fake.hpp"
#include "fakes/zub/zub_fake.hpp"
#include "support/filaro_cli_env.hpp"
#include "support/interrupt_support.hpp"
#include "support/shell_words.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_env.hpp"

namespace resume_line_e2e {

namespace fs = std::filesystem;
using mirel::test::ProcessOptions;
using mirel::test::run_process;
using mirel::test::TempDir;

constexpr const char* kGate = "resume";
constexpr const char* kLineHead =
    "warn: interrupted; the requests in flight were cancelled, nothing new was started; `";
constexpr const char* kLineTail = "` copies what is still missing";
// Shell-hostile on purpose: a blank, a quote and a dollar sign.
constexpr const char* kContentType = "text/x-a b$c'd";

std::vector<std::string> line_list(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// What each family's test needs from its fake.
struct ResumeFamily {
    std::string name{};
    std::string program{};     // the executable
    std::string sync_word{};   // how the line names the program
    std::string root{};        // the destination folder's URI
    std::string upload{};      // the method an upload uses
    std::vector<std::string> selector{};  // the options that choose the service
    std::vector<std::string> writes{};    // the write options given to cp
    std::string carried{};     // what the line carries of them, quoted
    std::function<ProcessOptions(const fs::path& home)> options{};
    std::function<void(const std::string& path)> hold{};  // the upload of `path` waits at the gate
    std::function<bool()> held{};
    std::function<void()> reset{};
    std::function<void(const std::string& name, std::string data)> put{};
    std::function<std::optional<std::string>(const std::string& name)> get{};
    // The uploads the service saw, each by the headers it came with.
    std::function<std::map<std::string, std::map<std::string, std::string>>()> uploads{};
    std::function<std::size_t()> wrong_requests{};  // what reached the service the environment names
};

struct ResumeFakes {
    mirel::test::ZubFake zub{mirel::test::ZubFakeOptions{.access_key_id = mirel::test::kE2EAccessKey,
                                                         .secret_access_key = mirel::test::kE2ESecretKey}};
    mirel::test::ZubFake wrong_zub{mirel::test::ZubFakeOptions{.access_key_id = mirel::test::kE2EAccessKey,
                                                               .secret_access_key = mirel::test::kE2ESecretKey}};
    mirel::test::FilaroFake drive;
    mirel::test::FilaroFake wrong_drive;
    mirel::test::ConsulFake consul;

    ResumeFakes() {
        zub.create_bucket("bkt");
        wrong_zub.create_bucket("bkt");
        for (auto* d : {&drive, &wrong_drive}) {
            d->add_instance("i");
            d->add_space("i", "s");
        }
        consul.set_lookup("zub.access.qnr.service.lf",
                          {200, "[{\"Host\":\"127.0.0.1\",\"Port\":" + std::to_string(consul.port()) + "}]"});
        consul.set_ksn_info("bkt",
                            {200, R"({"ksn_info":{"ksn":[{"ksn":"morvane.zub.zubapi","idc":"lf"}],"update_time":1}})"});
        consul.set_lookup("morvane.zub.zubapi.service.lf",
                          {200, "[{\"Host\":\"127.0.0.1\",\"Port\":" + std::to_string(zub.port()) + "}]"});
    }
};

std::vector<ResumeFamily> families(ResumeFakes& f) {
    auto zub_hold = [&f](const std::string& path) {
        f.zub.add_fault(mirel::test::Fault{
            .kind = mirel::test::FaultKind::Hold, .times = 1000, .method = "PUT", .path_contains = path, .gate = kGate});
    };
    auto zub_uploads = [&f] {
        std::map<std::string, std::map<std::string, std::string>> out;
        for (const auto& q : f.zub.requests())
            if (q.method == "PUT") out[q.target.substr(0, q.target.find('?'))] = q.headers;
        return out;
    };
    auto zub_reset = [&f] {
        f.zub.clear_faults();
        f.zub.clear_requests();
    };
    const std::string zub_writes_line = std::string("--content-type 'text/x-a b$c'\\''d' --acl private") +
                                        " --overwrite-strategy no-clobber";
    const std::vector<std::string> zub_writes = {"--acl", "private", "--content-type", kContentType, "--no-clobber"};
    std::vector<ResumeFamily> out;
    // Both object editions upload to the same fake the same way.
    const ResumeFamily zub_common{
        .root = "zub://bkt/up/",
        .upload = "PUT",
        .writes = zub_writes,
        .hold = zub_hold,
        .held = [&f] { return f.zub.wait_held(kGate, 1); },
        .reset = zub_reset,
        .put = [&f](const std::string& n, std::string d) { f.zub.put_object("bkt", "up/" + n, std::move(d)); },
        .get = [&f](const std::string& n) { return f.zub.object("bkt", "up/" + n); },
        .uploads = zub_uploads,
        .wrong_requests = [&f] { return f.wrong_zub.requests().size(); },
    };
    ResumeFamily pub = zub_common;
    pub.name = "qo-zub";
    pub.program = "qo-zub-cli";
    pub.sync_word = "qo-zub";
    pub.selector = {"--endpoint", f.zub.endpoint()};
    pub.carried = "--endpoint " + f.zub.endpoint() + " " + zub_writes_line;
    // The environment names another service holding the same bucket.
    pub.options = [&f](const fs::path& home) { return mirel::test::zub_cli_options({f.wrong_zub.endpoint(), home}); };
    out.push_back(std::move(pub));
    ResumeFamily internal = zub_common;
    internal.name = "zub (internal)";
    internal.program = "zub-cli";
    internal.sync_word = "zub";
    internal.selector = {"--ksn", "morvane.zub.zubapi", "--idc", "lf"};
    internal.carried = "--ksn morvane.zub.zubapi --idc lf " + zub_writes_line;
    // Without the selector the edition finds no service at all.
    internal.options = [&f](const fs::path& home) {
        return mirel::test::internal_cli_options({"", home, std::nullopt}, f.consul.address());
    };
    out.push_back(std::move(internal));
    out.push_back(ResumeFamily{
        .name = "qo-filaro",
        .program = "qo-filaro-cli",
        .sync_word = "qo-filaro",
        .root = "filaro://i/s/up/",
        .upload = "POST",
        .selector = {"--endpoint", f.drive.endpoint()},
        .writes = {"--no-clobber"},
        .carried = "--endpoint " + f.drive.endpoint() + " --overwrite-strategy no-clobber",
        .options = [&f](const fs::path& home) { return mirel::test::filaro_cli_options(f.wrong_drive, home); },
        .hold =
            [&f](const std::string& path) {
                mirel::test::FilaroFault fault;
                fault.kind = mirel::test::FilaroFaultKind::Hold;
                fault.times = 1000;
                fault.method = "POST";
                fault.path_contains = path;
                fault.gate = kGate;
                f.drive.add_fault(fault);
            },
        .held = [&f] { return f.drive.wait_held(kGate, 1); },
        .reset =
            [&f] {
                f.drive.clear_faults();
                f.drive.clear_journal();
            },
        .put = [&f](const std::string& n, std::string d) { f.drive.put_file("i", "s", "up/" + n, std::move(d)); },
        .get = [&f](const std::string& n) { return f.drive.file("i", "s", "up/" + n); },
        .uploads =
            [&f] {
                std::map<std::string, std::map<std::string, std::string>> out;
                for (const auto& e : f.drive.journal())
                    if (!e.auth_server && e.method == "POST") out[e.path + "?" + e.query] = e.headers;
                return out;
            },
        .wrong_requests =
            [&f] {
                std::size_t n = 0;
                for (const auto& e : f.wrong_drive.journal()) n += !e.auth_server;
                return n;
            },
    });
    return out;
}

std::string program_of(const std::string& word, const std::vector<ResumeFamily>& all) {
    for (const auto& fam : all)
        if (fam.sync_word == word) return mirel::test::built_program(fam.program).string();
    return word;
}

TEST(ResumeLineE2E, TheSyncALineOffersGoesToTheSameServiceAndWritesTheSameWay) {
    for (std::size_t which = 0; which < 3; ++which) {
        // Fresh fakes for each family: nothing an earlier run wrote is there.
        ResumeFakes fakes;
        const auto all = families(fakes);
        const ResumeFamily& fam = all[which];
        SCOPED_TRACE(fam.name);
        TempDir home, work;
        std::map<std::string, std::string> content;
        for (int i = 0; i < 5; ++i) {
            const std::string name = "f" + std::to_string(i);
            content[name] = std::string(1000 + 100 * i, static_cast<char>('a' + i));
            work.write("src/" + name, content[name]);
        }
        // Already there: a run that must not overwrite leaves it alone.
        fam.reset();
        fam.put("f3", "old");
        const std::string source = (work.path() / "src").string();

        // cp --recursive with the upload of f1 held; Ctrl-C once it waits.
        std::vector<std::string> argv{mirel::test::built_program(fam.program).string()};
        argv.insert(argv.end(), fam.selector.begin(), fam.selector.end());
        argv.insert(argv.end(), {"--output", "json", "cp", source, fam.root, "--recursive", "--batch-concurrency", "1"});
        argv.insert(argv.end(), fam.writes.begin(), fam.writes.end());
        fam.hold("f1");
        auto o = fam.options(home.path());
        std::jthread signaller;
        o.on_start = [&](int pid) {
            signaller = std::jthread([&fam, pid](std::stop_token st) {
                if (fam.held()) mirel::test::interrupt_and_wait_for_stop(pid, st);
            });
        };
        auto r = run_process(argv, o);
        signaller = {};
        ASSERT_EQ(r.exit_code, 130) << r.err;
        const auto said = line_list(r.err);
        ASSERT_EQ(said.size(), 1u) << r.err;
        const std::string line = said[0];
        EXPECT_EQ(line, kLineHead + fam.sync_word + " sync " + source + " " + fam.root + " " + fam.carried + kLineTail);

        // The offered command, as a shell hands it to the program.
        ASSERT_TRUE(line.starts_with(kLineHead) && line.ends_with(kLineTail)) << line;
        const std::string command = line.substr(std::string_view(kLineHead).size(),
                                                line.size() - std::string_view(kLineHead).size() -
                                                    std::string_view(kLineTail).size());
        auto words = mirel::test::shell_words(command);
        ASSERT_TRUE(words && !words->empty()) << command;
        (*words)[0] = program_of((*words)[0], all);
        fam.reset();
        auto resumed = run_process(*words, fam.options(home.path()));
        EXPECT_EQ(resumed.exit_code, 0) << resumed.out << resumed.err;

        // Every file is there; the one that was already there is untouched.
        for (const auto& [name, bytes] : content) {
            if (name == "f3") {
                EXPECT_EQ(fam.get(name), std::optional<std::string>("old"));
            } else {
                EXPECT_TRUE(fam.get(name) == bytes) << name;
            }
        }
        // The rest went to this service, with the copy's settings.
        const auto uploads = fam.uploads();
        EXPECT_FALSE(uploads.empty());
        for (const auto& [target, headers] : uploads) {
            EXPECT_EQ(target.find("f3"), std::string::npos) << target;
            if (fam.upload != "PUT") continue;
            auto header = [&](const char* n) {
                auto it = headers.find(n);
                return it == headers.end() ? std::string("<none>") : it->second;
            };
            EXPECT_EQ(header("x-zub-acl"), "private") << target;
            EXPECT_EQ(header("content-type"), kContentType) << target;
        }
        EXPECT_EQ(fam.wrong_requests(), 0u);
    }
}

}  // namespace resume_line_e2e
