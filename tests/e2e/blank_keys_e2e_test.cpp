// Keys with blanks at either end, or made of blanks only, against the
// loopback fake: every road that reads a listing gives back the names the
// bucket holds, byte for byte, and every delete road deletes exactly the keys
// it listed, never the bucket itself, with a row for each key that says what
// happened to that key.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/zub/zub_fake.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_fixture.hpp"

using mirel::test::ProcessResult;
using mirel::test::read_file;
using nlohmann::json;

namespace {

namespace fs = std::filesystem;

// The names stored under the prefix "m/", as the service holds them.
const std::vector<std::string> kNames{"   ", " lead", "a ", "a", "d /x ", "d /   ", "tab\t"};

// Every relative file name below `root`, with its content.
std::map<std::string, std::string> local_tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[fs::relative(e.path(), root).generic_string()] = read_file(e.path());
    return out;
}

std::string path_of(const std::string& target) { return target.substr(0, target.find('?')); }

class BlankKeysE2E : public mirel::test::ZubCliTest {
protected:
    ProcessResult run(std::vector<std::string> args) { return run_cli(std::move(args)); }

    void store_names(const std::string& bucket, const std::string& prefix) {
        for (const auto& n : kNames) fake.put_object(bucket, prefix + n, "<" + n + ">");
    }

    // source -> status of a report's rows.
    static std::map<std::string, std::string> report_rows(const fs::path& p) {
        std::map<std::string, std::string> out;
        for (const auto& f : mirel::test::csv_rows(p)) EXPECT_TRUE(out.emplace(f.at(2), f.at(4)).second) << f.at(2);
        return out;
    }

    // No request the fake saw addressed the bucket itself with DELETE.
    void expect_no_bucket_delete(const std::string& bucket) {
        for (const auto& q : fake.requests())
            if (q.method == "DELETE") {
                EXPECT_NE(path_of(q.target), "/" + bucket + "/") << q.target;
                EXPECT_NE(path_of(q.target), "/" + bucket) << q.target;
            }
    }
};

TEST_F(BlankKeysE2E, ListingRoadsGiveBackTheStoredNames) {
    fake.create_bucket("bkt");
    store_names("bkt", "m/");
    std::set<std::string> want;
    for (const auto& n : kNames) want.insert("m/" + n);

    // ls: the level, with the folder "m/d /" as a prefix.
    auto ls = run({"ls", "zub://bkt/m/"});
    ASSERT_EQ(ls.exit_code, 0) << ls.err;
    std::set<std::string> level;
    const json ls_data = json::parse(ls.out)["data"];
    for (const auto& e : ls_data["objects"]) level.insert(e["key"].get<std::string>());
    EXPECT_EQ(level, (std::set<std::string>{"m/   ", "m/ lead", "m/a ", "m/a", "m/tab\t"})) << ls.out;
    EXPECT_NE(ls.out.find("\"m/d /\""), std::string::npos) << ls.out;

    // find and du see every key and every byte.
    auto find = run({"find", "zub://bkt/m/"});
    ASSERT_EQ(find.exit_code, 0) << find.err;
    for (const auto& k : want) EXPECT_NE(find.out.find(json(k).dump()), std::string::npos) << k << find.out;
    auto du = run({"du", "zub://bkt/m/"});
    ASSERT_EQ(du.exit_code, 0) << du.err;
    std::uint64_t bytes = 0;
    for (const auto& n : kNames) bytes += n.size() + 2;
    EXPECT_NE(du.out.find(std::to_string(bytes)), std::string::npos) << du.out;

    // The low-level listings.
    auto list = run({"object", "list", "--bucket", "bkt", "--prefix", "m/"});
    ASSERT_EQ(list.exit_code, 0) << list.err;
    std::set<std::string> listed;
    const json body = json::parse(list.out)["data"];
    for (const auto& e : body["contents"]) listed.insert(e["key"].get<std::string>());
    EXPECT_EQ(listed, want) << list.out;
    auto versions = run({"object", "list-versions", "--bucket", "bkt", "--prefix", "m/"});
    ASSERT_EQ(versions.exit_code, 0) << versions.err;
    for (const auto& k : want) EXPECT_NE(versions.out.find(json(k).dump()), std::string::npos) << k;

    // A recursive download writes each name as it is, with its own bytes.
    auto cp = run({"cp", "zub://bkt/m/", "back", "--recursive"});
    ASSERT_EQ(cp.exit_code, 0) << cp.out << cp.err;
    std::map<std::string, std::string> expected;
    for (const auto& n : kNames) expected[n] = "<" + n + ">";
    EXPECT_EQ(local_tree(work.path() / "back"), expected);

    // A sync from the bucket has nothing left to do once it ran.
    auto sync = run({"sync", "zub://bkt/m/", "mirror"});
    ASSERT_EQ(sync.exit_code, 0) << sync.out << sync.err;
    EXPECT_EQ(local_tree(work.path() / "mirror"), expected);
    fake.clear_requests();
    sync = run({"sync", "zub://bkt/m/", "mirror"});
    ASSERT_EQ(sync.exit_code, 0) << sync.err;
    for (const auto& q : fake.requests())
        if (q.method == "GET") {
            EXPECT_FALSE(path_of(q.target).starts_with("/bkt/m/")) << q.target;
        }
}

// A sync up compares against the names the bucket holds: a second run sends
// nothing, and `a` is not taken for `a `.
TEST_F(BlankKeysE2E, SyncUpComparesTheExactNames) {
    fake.create_bucket("bkt");
    work.write("src/a ", "1");
    work.write("src/   ", "22");
    work.write("src/ok", "333");
    auto first = run({"sync", "src", "zub://bkt/p/"});
    ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
    EXPECT_EQ(fake.keys("bkt"), (std::vector<std::string>{"p/   ", "p/a ", "p/ok"}));
    fake.clear_requests();
    auto again = run({"sync", "src", "zub://bkt/p/"});
    ASSERT_EQ(again.exit_code, 0) << again.err;
    for (const auto& q : fake.requests()) EXPECT_NE(q.method, "PUT") << q.target;

    // A local `a` of the same size as the stored `a ` is its own file.
    work.write("src/a", "9");
    auto size_only = run({"sync", "src", "zub://bkt/p/", "--size-only"});
    ASSERT_EQ(size_only.exit_code, 0) << size_only.err;
    EXPECT_EQ(fake.object("bkt", "p/a"), "9");
    EXPECT_EQ(fake.object("bkt", "p/a "), "1");

    // --delete removes only what the folder lacks, under its exact name.
    fs::remove(work.path() / "src" / "   ");
    fake.put_object("bkt", "p/ok ", "x");
    auto pruned = run({"sync", "src", "zub://bkt/p/", "--delete", "--force", "--confirm", "zub://bkt/p/"});
    ASSERT_EQ(pruned.exit_code, 0) << pruned.out << pruned.err;
    EXPECT_EQ(fake.keys("bkt"), (std::vector<std::string>{"p/a", "p/a ", "p/ok"}));
    expect_no_bucket_delete("bkt");

    // And the other way: local files the prefix lacks go, the rest stay.
    work.write("down/a ", "1");
    work.write("down/   ", "stale");
    auto down = run({"sync", "zub://bkt/p/", "down", "--delete", "--force", "--confirm", "down"});
    ASSERT_EQ(down.exit_code, 0) << down.out << down.err;
    EXPECT_EQ(local_tree(work.path() / "down"),
              (std::map<std::string, std::string>{{"a", "9"}, {"a ", "1"}, {"ok", "333"}}));
}

// Every recursive delete of the bucket's root or of a prefix deletes the
// listed keys exactly: no DeleteBucket, a "succeeded" row only for a key
// that is gone, and the bucket stays.
TEST_F(BlankKeysE2E, RecursiveRemoveDeletesTheListedKeysNotTheBucket) {
    struct Case {
        std::string name;
        std::vector<std::string> extra;
        bool hns = false;
        std::string prefix = "";
    };
    const Case cases[] = {
        {"listed", {}},
        {"streamed", {"--no-manifest"}},
        {"levels", {"--recursive-list-mode", "hierarchical"}},
        {"versions", {"--all-versions"}},
        {"bottom-up", {}, true},
        {"under-prefix", {}, false, "o/"},
        {"under-prefix-streamed", {"--no-manifest"}, false, "o/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bucket = "b-" + c.name;
        fake.create_bucket(bucket);
        if (c.hns) fake.set_hierarchical(bucket);
        const std::vector<std::string> keys{"   ", "o/a ", "o/   ", "o/ok"};
        for (const auto& k : keys) fake.put_object(bucket, k, "x");
        fake.clear_requests();
        const std::string target = "zub://" + bucket + "/" + c.prefix;
        const fs::path report = work.path() / (c.name + ".csv");
        std::vector<std::string> args{"rm", target, "--recursive", "--force", "--confirm", target, "--report-path",
                                      report.string(), "--no-progress"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto r = run(args);
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        expect_no_bucket_delete(bucket);
        EXPECT_TRUE(fake.bucket_exists(bucket));
        auto rows = report_rows(report);
        for (const auto& k : keys) {
            const bool inside = k.starts_with(c.prefix);
            const std::string source = "zub://" + bucket + "/" + k;
            auto row = rows.find(source);
            if (c.name == "versions" && row == rows.end()) row = rows.find(source + "?versionId=null");
            if (!inside) {
                EXPECT_EQ(row, rows.end()) << source;
                EXPECT_TRUE(fake.object(bucket, k)) << k;
                continue;
            }
            ASSERT_NE(row, rows.end()) << source << " " << read_file(report);
            EXPECT_EQ(row->second, "succeeded") << source;
            EXPECT_FALSE(fake.object(bucket, k)) << k;
        }
    }
}

// The other delete roads: a recursive move deletes each source it copied
// under its exact name, and the uploads under a prefix with a blank in
// their key are aborted under that key.
TEST_F(BlankKeysE2E, MoveAndUploadAbortUseTheExactKeys) {
    fake.create_bucket("bkt");
    // A server-side copy refuses a control character in its source.
    std::vector<std::string> names;
    for (const auto& n : kNames)
        if (n.find('\t') == std::string::npos) names.push_back(n);
    for (const auto& n : names) fake.put_object("bkt", "m/" + n, "<" + n + ">");
    auto mv = run({"mv", "zub://bkt/m/", "zub://bkt/n/", "--recursive", "--force", "--confirm", "zub://bkt/m/"});
    ASSERT_EQ(mv.exit_code, 0) << mv.out << mv.err;
    std::vector<std::string> moved;
    for (const auto& n : names) moved.push_back("n/" + n);
    std::sort(moved.begin(), moved.end());
    EXPECT_EQ(fake.keys("bkt"), moved);
    for (const auto& n : names) EXPECT_EQ(fake.object("bkt", "n/" + n), "<" + n + ">") << n;
    // Moved down, each file keeps its name and each key goes.
    auto down = run({"mv", "zub://bkt/n/", "down", "--recursive", "--force", "--confirm", "zub://bkt/n/"});
    ASSERT_EQ(down.exit_code, 0) << down.out << down.err;
    std::map<std::string, std::string> files;
    for (const auto& n : names) files[n] = "<" + n + ">";
    EXPECT_EQ(local_tree(work.path() / "down"), files);
    EXPECT_TRUE(fake.keys("bkt").empty());

    ASSERT_EQ(run({"multipart", "create", "zub://bkt/u/a "}).exit_code, 0);
    ASSERT_EQ(run({"multipart", "create", "zub://bkt/u/a"}).exit_code, 0);
    auto listed = run({"multipart", "list", "zub://bkt"});
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    std::set<std::string> upload_keys;
    const json uploads = json::parse(listed.out)["data"]["uploads"];
    for (const auto& u : uploads) upload_keys.insert(u["key"].get<std::string>());
    EXPECT_EQ(upload_keys, (std::set<std::string>{"u/a ", "u/a"}));
    fake.put_object("bkt", "u/a ", "x");
    auto rm = run({"rm", "zub://bkt/u/", "--recursive", "--include-uploads", "--force", "--confirm", "zub://bkt/u/",
                   "--report-path", "u.csv", "--no-progress"});
    ASSERT_EQ(rm.exit_code, 0) << rm.out << rm.err;
    auto rows = report_rows(work.path() / "u.csv");
    EXPECT_EQ(rows["zub://bkt/u/a "], "succeeded");
    EXPECT_EQ(rows["zub://bkt/u/a ?uploadId=upload-1"], "succeeded");
    EXPECT_EQ(rows["zub://bkt/u/a?uploadId=upload-2"], "succeeded");
    EXPECT_TRUE(json::parse(run({"multipart", "list", "zub://bkt"}).out)["data"]["uploads"].empty());
}

// A recursive restore asks for each listed key under its own name.
TEST_F(BlankKeysE2E, RestoreAsksForTheExactKeys) {
    fake.create_bucket("bkt");
    store_names("bkt", "m/");
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--no-manifest"}}) {
        fake.clear_requests();
        std::vector<std::string> args{"restore", "zub://bkt/m/", "--recursive", "--force", "--report-path", "r.csv",
                                      "--no-progress"};
        args.insert(args.end(), extra.begin(), extra.end());
        auto r = run(args);
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        auto rows = report_rows(work.path() / "r.csv");
        ASSERT_EQ(rows.size(), kNames.size()) << read_file(work.path() / "r.csv");
        for (const auto& n : kNames) EXPECT_EQ(rows["zub://bkt/m/" + n], "succeeded") << n;
        std::size_t restores = 0;
        for (const auto& q : fake.requests()) restores += q.method == "POST";
        EXPECT_EQ(restores, kNames.size());
    }
}

// A delete that names no object is never sent, whatever road asks for it:
// a listing that reports an empty key books that key as failed, and the
// keys beside it are deleted as usual.
TEST_F(BlankKeysE2E, AnEmptyKeyIsNeverADeleteTarget) {
    for (const std::string mode : {"--no-manifest", "--manifest-path"}) {
        SCOPED_TRACE(mode);
        fake.create_bucket("bkt");
        fake.put_object("bkt", "", "x");
        fake.put_object("bkt", " ", "y");
        fake.clear_requests();
        std::vector<std::string> args{"rm", "zub://bkt/", "--recursive", "--force", "--confirm", "zub://bkt/",
                                      "--report-path", "e.csv", "--no-progress", mode};
        if (mode == "--manifest-path") args.push_back("m.csv");
        auto r = run(args);
        EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
        expect_no_bucket_delete("bkt");
        EXPECT_TRUE(fake.bucket_exists("bkt"));
        EXPECT_EQ(fake.keys("bkt"), std::vector<std::string>{""});
        auto rows = report_rows(work.path() / "e.csv");
        EXPECT_EQ(rows["zub://bkt/"], "failed");
        EXPECT_EQ(rows["zub://bkt/ "], "succeeded");
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"object", "delete", "--bucket", "bkt", "--key", "", "--force", "--confirm", "zub://bkt/"},
          {"rm", "zub://bkt/", "--force", "--confirm", "zub://bkt/"},
          {"object", "delete", "zub://bkt/", "--force", "--confirm", "zub://bkt/"}}) {
        auto single = run(args);
        EXPECT_NE(single.exit_code, 0) << args[0] << " " << args[1] << single.out;
    }
    expect_no_bucket_delete("bkt");
    EXPECT_TRUE(fake.bucket_exists("bkt"));
}

}  // namespace
