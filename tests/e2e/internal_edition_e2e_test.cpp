// zub-cli against the loopback fakes: endpoints come from service-name
// discovery (the Consul fake answers the agent lookup and the naming
// service's ksn_info), the object store checks the edition's version-1
// signature, and inherited MIREL_ZUB_* variables never change the edition's
// own behaviour.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/consul/consul_fake.hpp"
#include "fakes/zub/zub_fake.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_env.hpp"

using mirel::test::ProcessOptions;
using mirel::test::ProcessResult;
using mirel::test::run_process;
using nlohmann::json;

namespace {

class InternalEditionE2E : public ::testing::Test {
protected:
    mirel::test::ZubFake fake{mirel::test::ZubFakeOptions{.access_key_id = mirel::test::kE2EAccessKey,
                                                          .secret_access_key = mirel::test::kE2ESecretKey}};
    mirel::test::ConsulFake consul;
    mirel::test::TempDir home;
    mirel::test::TempDir work;

    void SetUp() override {
        // The agent names the naming service (on the Consul fake itself),
        // which names the store's service; the store's service is the fake.
        consul.set_lookup("zub.access.qnr.service.lf",
                          {200, "[{\"Host\":\"127.0.0.1\",\"Port\":" + std::to_string(consul.port()) + "}]"});
        consul.set_ksn_info("bkt", {200, R"({"ksn_info":{"ksn":[{"ksn":"morvane.zub.zubapi","idc":"lf"}],"update_time":1}})"});
        consul.set_lookup("morvane.zub.zubapi.service.lf",
                          {200, "[{\"Host\":\"127.0.0.1\",\"Port\":" + std::to_string(fake.port()) + "}]"});
        fake.create_bucket("bkt");
    }

    ProcessOptions options() const {
        return mirel::test::internal_cli_options({"", home.path(), work.path()}, consul.address());
    }

    ProcessResult run(std::vector<std::string> args, ProcessOptions o) const {
        std::vector<std::string> argv{mirel::test::built_program("zub-cli").string(), "--ksn", "morvane.zub.zubapi",
                                      "--idc", "lf"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.insert(argv.end(), {"--output", "json"});
        return run_process(argv, o);
    }
    ProcessResult run(std::vector<std::string> args) const { return run(std::move(args), options()); }

    // Every request the store saw was signed with the version-1 header.
    void expect_version_one_signatures() const {
        for (const auto& r : fake.requests()) {
            EXPECT_TRUE(r.headers.contains("x-zub-signature")) << r.method << " " << r.target;
        }
    }
};

// The QUILL_ZUB_ key variables only fill in what the profile leaves unset:
// keys stored in the profile sign the requests whatever the variables hold.
TEST_F(InternalEditionE2E, StoredKeysWinOverTheKeyVariables) {
    auto o = options();
    for (auto& [name, value] : o.env)
        if (name == "QUILL_ZUB_SECRET_KEY") value = "wrong";
    auto refused = run({"ls", "zub://bkt/"}, o);
    EXPECT_NE(refused.exit_code, 0) << "the variable is read when the profile has no key: " << refused.out;
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"access_key_id", mirel::test::kE2EAccessKey},
                                     {"secret_access_key", mirel::test::kE2ESecretKey}}) {
        auto set = run_process({mirel::test::built_program("zub-cli").string(), "config", "set", key, value}, o);
        ASSERT_EQ(set.exit_code, 0) << set.out << set.err;
    }
    auto listed = run({"ls", "zub://bkt/"}, o);
    EXPECT_EQ(listed.exit_code, 0) << listed.out << listed.err;
}

TEST_F(InternalEditionE2E, CopyListAndRecursiveRemoveThroughDiscovery) {
    work.write("a.txt", "hello");
    auto cp = run({"cp", "./a.txt", "zub://bkt/tree/a.txt"});
    ASSERT_EQ(cp.exit_code, 0) << cp.err;
    EXPECT_TRUE(json::parse(cp.out)["command"].get<std::string>().starts_with("zub cp")) << cp.out;
    EXPECT_EQ(fake.object("bkt", "tree/a.txt"), "hello");
    fake.put_object("bkt", "tree/sub/b.txt", "b");
    fake.put_object("bkt", "tree/sub/deep/c.txt", "c");

    auto ls = run({"ls", "zub://bkt/tree/"});
    ASSERT_EQ(ls.exit_code, 0) << ls.err;
    const std::string listed = ls.out;
    EXPECT_NE(listed.find("tree/a.txt"), std::string::npos) << listed;
    EXPECT_NE(listed.find("tree/sub/"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("deep/c.txt"), std::string::npos) << listed;

    fake.clear_requests();
    auto rm = run({"rm", "zub://bkt/tree/", "--recursive", "--force", "--confirm", "zub://bkt/tree/"});
    ASSERT_EQ(rm.exit_code, 0) << rm.err;
    EXPECT_TRUE(fake.keys("bkt").empty());
    // Listed prefix by prefix with delimiter "/", deleted object by object.
    std::size_t listings = 0, deletes = 0;
    for (const auto& r : fake.requests()) {
        if (r.method == "GET") {
            ++listings;
            EXPECT_NE(r.target.find("delimiter=/"), std::string::npos) << r.target;
        }
        if (r.method == "DELETE") ++deletes;
        EXPECT_EQ(r.target.find("recursive"), std::string::npos) << r.target;
        EXPECT_NE(r.method, "POST") << r.target;
    }
    EXPECT_GE(listings, 3u);
    EXPECT_EQ(deletes, 3u);
    expect_version_one_signatures();
    // The store's address came from the agent, asked for the named service.
    bool asked = false;
    for (const auto& t : consul.lookups()) asked = asked || t.find("name=morvane.zub.zubapi.service.lf") != std::string::npos;
    EXPECT_TRUE(asked);
}

// Keys with blanks at either end, or of blanks only, come back from the
// edition's listings exactly, download under their own names, and a
// recursive remove of the whole bucket deletes each of them, never the
// bucket.
TEST_F(InternalEditionE2E, KeysWithBlanksRoundTripAndNoBucketDelete) {
    const std::vector<std::string> keys{"   ", "t/a ", "t/   ", "t/ lead", "t/a"};
    for (const auto& k : keys) fake.put_object("bkt", k, "<" + k + ">");
    auto ls = run({"ls", "zub://bkt/t/"});
    ASSERT_EQ(ls.exit_code, 0) << ls.err;
    const json listed = json::parse(ls.out)["data"]["objects"];
    std::vector<std::string> got;
    for (const auto& o : listed) got.push_back(o["key"].get<std::string>());
    EXPECT_EQ(got, (std::vector<std::string>{"t/   ", "t/ lead", "t/a", "t/a "})) << ls.out;
    auto cp = run({"cp", "zub://bkt/t/", "down", "--recursive"});
    ASSERT_EQ(cp.exit_code, 0) << cp.out << cp.err;
    for (const auto& name : {"   ", "a ", " lead", "a"})
        EXPECT_EQ(mirel::test::read_file(work.path() / "down" / name), std::string("<t/") + name + ">") << name;

    fake.clear_requests();
    auto rm = run({"rm", "zub://bkt/", "--recursive", "--force", "--confirm", "zub://bkt/", "--report-path", "r.csv"});
    ASSERT_EQ(rm.exit_code, 0) << rm.out << rm.err;
    EXPECT_TRUE(fake.keys("bkt").empty());
    EXPECT_TRUE(fake.bucket_exists("bkt"));
    for (const auto& r : fake.requests())
        if (r.method == "DELETE") {
            EXPECT_NE(r.target.substr(0, r.target.find('?')), "/bkt/") << r.target;
        }
    std::set<std::string> rows;
    for (const auto& f : mirel::test::csv_rows(work.path() / "r.csv")) {
        EXPECT_EQ(f.at(4), "succeeded") << f.at(2);
        rows.insert(f.at(2));
    }
    std::set<std::string> want;
    for (const auto& k : keys) want.insert("zub://bkt/" + k);
    EXPECT_EQ(rows, want);
}

TEST_F(InternalEditionE2E, LeftoverSwitchVariablesChangeNothing) {
    fake.put_object("bkt", "p/x", "x");
    fake.put_object("bkt", "p/q/y", "y");
    auto o = options();
    // The edition sets its namespace and both switches for the command, so
    // what the run inherited changes nothing.
    for (auto [k, v] : {std::pair{"MIREL_ZUB_CONFIG_BINARY", "qo-zub"}, {"MIREL_ZUB_FORCE_HIERARCHICAL_LISTING", "0"},
                        {"MIREL_ZUB_FORCE_FNS_DELETE", "0"}})
        o.env.emplace_back(k, v);
    auto rm = run({"rm", "zub://bkt/p/", "--recursive", "--force", "--confirm", "zub://bkt/p/"}, o);
    ASSERT_EQ(rm.exit_code, 0) << rm.err;
    EXPECT_TRUE(fake.keys("bkt").empty());
    for (const auto& r : fake.requests()) {
        if (r.method == "GET") {
            EXPECT_NE(r.target.find("delimiter=/"), std::string::npos) << r.target;
        }
    }
    expect_version_one_signatures();
}

TEST_F(InternalEditionE2E, ZeroLimitsAreRefusedOnEveryRoad) {
    work.write("src/d/f", "f");
    fake.put_object("bkt", "x/f", "f");
    const std::vector<std::string> roads[] = {
        {"cp", "--recursive", "src", "zub://bkt/y/"},
        {"cp", "--recursive", "zub://bkt/x/", "out"},
        {"cp", "--recursive", "zub://bkt/x/", "zub://bkt/y/"},
        {"cp", "--recursive", "src", "out"},
        {"mv", "--recursive", "src", "zub://bkt/y/", "--force", "--confirm", "src"},
        {"mv", "--recursive", "zub://bkt/x/", "out", "--force", "--confirm", "zub://bkt/x/"},
        {"mv", "--recursive", "zub://bkt/x/", "zub://bkt/y/", "--force", "--confirm", "zub://bkt/x/"},
        {"mv", "--recursive", "src", "out", "--force", "--confirm", "src"},
        {"sync", "src", "zub://bkt/y/"},
        {"sync", "zub://bkt/x/", "out"},
        {"sync", "zub://bkt/x/", "zub://bkt/y/"},
        {"sync", "src", "out"},
        {"rm", "--recursive", "zub://bkt/x/", "--force", "--confirm", "zub://bkt/x/"},
    };
    for (auto [flag, field] : {std::pair{"--batch-concurrency", "batch"}, {"--list-concurrency", "list"}}) {
        for (auto args : roads) {
            fake.clear_requests();
            args.insert(args.end(), {flag, "0"});
            auto r = run(args);
            const std::string name = std::string(field) + "_concurrency must be a positive integer";
            EXPECT_EQ(r.exit_code, 6) << args[0] << " " << args[2] << " " << flag << r.err;
            EXPECT_NE(mirel::test::error_message(r).find(name), std::string::npos) << mirel::test::error_message(r);
            for (const auto& q : fake.requests()) {
                EXPECT_EQ(q.method, "HEAD") << q.target;
            }
        }
    }
    auto du = run({"du", "zub://bkt/x/", "--list-concurrency", "0"});
    EXPECT_EQ(du.exit_code, 6);
    EXPECT_EQ(mirel::test::error_message(du), "Validation error: list_concurrency must be a positive integer");
    EXPECT_EQ(fake.object("bkt", "x/f"), "f");
    EXPECT_FALSE(std::filesystem::exists(work / "out"));
    EXPECT_TRUE(std::filesystem::exists(work / "src/d/f"));
}

// Both editions derive the same keys from the same tree: below the source,
// under its own name with --include-parent; a name holding a backslash (one
// name here, which no download takes) fails its row in both alike.
TEST_F(InternalEditionE2E, BothEditionsDeriveTheSameKeys) {
    work.write("data/a/b.txt", "b");
    work.write("data/a\\c", "c");
    const std::vector<std::string> args{"cp", "--recursive", "--include-parent", "data"};
    auto internal = args, public_ = args;
    internal.push_back("zub://bkt/internal");
    auto in = run(internal);
    const std::string refused = "local name 'data/a\\c' is not uploaded: its remote name 'data/a\\c' contains a backslash";
    ASSERT_EQ(in.exit_code, 1) << in.err;
    EXPECT_NE(in.err.find(refused), std::string::npos) << in.err;
    public_.insert(public_.begin(), mirel::test::built_program("qo-zub-cli").string());
    public_.insert(public_.end(), {"zub://bkt/public/", "--output", "json"});
    auto pub = run_process(public_, mirel::test::zub_cli_options({fake.endpoint(), home.path(), work.path()}));
    ASSERT_EQ(pub.exit_code, 1) << pub.err;
    EXPECT_NE(pub.err.find(refused), std::string::npos) << pub.err;
    EXPECT_EQ(fake.keys("bkt"), (std::vector<std::string>{"internal/data/a/b.txt", "public/data/a/b.txt"}));

    // A local sync writes below the destination without the segment, and
    // keeps what it writes: run twice, only the file without a source goes.
    for (const char* program : {"zub-cli", "qo-zub-cli"}) {
        std::filesystem::remove_all(work / "mirror");
        work.write("mirror/extra.txt", "x");
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<std::string> sync{mirel::test::built_program(program).string(), "sync", "--include-parent",
                                          "--delete", "--force", "--confirm", "mirror", "data", "mirror",
                                          "--output", "json"};
            auto r = run_process(sync, std::string(program) == "zub-cli"
                                           ? options()
                                           : mirel::test::zub_cli_options({fake.endpoint(), home.path(), work.path()}));
            ASSERT_EQ(r.exit_code, 0) << program << r.err;
            EXPECT_EQ(mirel::test::read_file(work / "mirror/a/b.txt"), "b") << program << pass;
            EXPECT_EQ(mirel::test::read_file(work / "mirror/a\\c"), "c") << program << pass;
            EXPECT_FALSE(std::filesystem::exists(work / "mirror/a/c")) << program;
            EXPECT_FALSE(std::filesystem::exists(work / "mirror/extra.txt")) << program;
        }
    }
}

// The edition's runs never take their own report or manifest as an item: a
// streamed upload leaves both out, and a sync --delete whose destination
// holds them (an earlier run's files at the same paths) keeps them.
TEST_F(InternalEditionE2E, ARunsOwnFilesAreNeverItsItems) {
    fake.put_object("bkt", "bd/a.txt", "remote a");
    struct Case {
        std::vector<std::string> args;
        std::string prefix;          // the prefix the run fills, if any
        std::set<std::string> keys;  // under it afterwards
        std::set<std::string> left;  // in rp afterwards
    };
    const Case cases[] = {
        {{"cp", "--recursive", "--no-manifest", "rp", "zub://bkt/cs/", "--report-path", "rp/report.csv"},
         "cs/", {"cs/old.txt"}, {"old.txt", "report.csv"}},
        {{"sync", "zub://bkt/bd/", "rp", "--delete", "--force", "--confirm", "rp", "--report-path", "rp/report.csv",
          "--manifest-path", "rp/manifest.csv"},
         "", {}, {"a.txt", "manifest.csv", "report.csv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        std::filesystem::remove_all(work / "rp");
        work.write("rp/old.txt", "old");
        work.write("rp/report.csv", "stale\n");
        if (c.args.front() == "sync") work.write("rp/manifest.csv", "stale\n");
        auto r = run(c.args);
        ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
        std::set<std::string> keys, left;
        for (const auto& k : fake.keys("bkt"))
            if (!c.prefix.empty() && k.starts_with(c.prefix)) keys.insert(k);
        for (const auto& e : std::filesystem::recursive_directory_iterator(work / "rp"))
            if (e.is_regular_file()) left.insert(e.path().filename().string());
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(left, c.left);
        const auto rows = mirel::test::csv_rows(work / "rp/report.csv");
        EXPECT_FALSE(rows.empty());
        for (const auto& row : rows) EXPECT_EQ(row.at(2).find("report.csv"), std::string::npos) << row.at(2);
    }
}

// The edition's refusals come before describe and dry run: nothing is asked
// of discovery and nothing is sent.
TEST_F(InternalEditionE2E, RefusalsComeFirst) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--describe", "ls"}, "zub-cli ls only supports object listing; provide zub://bucket/prefix or --bucket BUCKET"},
        {{"--dry-run", "put", "zub://bkt/k", "--storage-class", "IA"}, "zub put does not support --storage-class"},
        {{"cp", "--recursive", "zub://bkt/x/", "out", "--recursive-list-mode", "flat", "--dry-run"},
         "zub-cli recursive listing only supports delimiter=\"/\"; --recursive-list-mode flat is not supported"},
    };
    for (const auto& c : cases) {
        auto r = run(c.args);
        EXPECT_EQ(r.exit_code, 6) << c.message;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(mirel::test::error_message(r), "Validation error: " + c.message);
    }
    EXPECT_EQ(fake.request_count(), 0u);
    EXPECT_TRUE(consul.requests().empty());
}

}  // namespace
