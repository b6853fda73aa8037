// The high-level commands (ls, du, stat, find, cat, presign, mb, rb, mkdir and
// the dry-run plans) run as a user would against the loopback fake, with the
// gates in their fixed order and the traversal and pager refusals.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/zub/zub_fake.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_fixture.hpp"

using mirel::test::ProcessResult;
using nlohmann::json;

namespace {

namespace fs = std::filesystem;

// Fixture for the tests below. A test fills the fake's buckets, runs the real program as a child
// process, then reads its exit code, its output and the requests the fake recorded. That record
// grows until clear_requests is called, so a test that counts requests must clear it first or
// allow for the earlier ones.
class HighLevelE2E : public mirel::test::ZubCliTest {
protected:

    // With with_output false, run_cli gets an empty second argument in place of its default one.
    // Tests use this when they choose their own format or compare standard output byte for byte,
    // as for cat.
    ProcessResult run(std::vector<std::string> args, bool with_output = true) {
        return with_output ? run_cli(std::move(args)) : run_cli(std::move(args), {});
    }
    // Throws if standard output is not JSON, so check the exit code first: a failed run may have
    // printed nothing there.
    static json out(const ProcessResult& r) { return json::parse(r.out); }
    // Counts listing pages, not listings: one command that reads three pages adds three. HEAD
    // requests and object reads are left out.
    std::size_t list_requests() const {
        std::size_t n = 0;
        for (const auto& q : fake.requests())
            if (q.method == "GET" && q.target.find("list-type=2") != std::string::npos) ++n;
        return n;
    }
    // The prefix parameter of each ListObjects request, decoded and sorted;
    // "(none)" where the request carries no prefix parameter at all.
    std::vector<std::string> listed_prefixes() const {
        // Holds one entry for each request, so a folder that is listed twice, or over two pages,
        // appears twice. The result is sorted because levels listed at the same time can reach the
        // fake in varying order.
        std::vector<std::string> out;
        for (const auto& q : fake.requests()) {
            if (q.method != "GET" || q.target.find("list-type=2") == std::string::npos) continue;
            // Stays in place only if no prefix parameter is found. An empty "prefix=" clears it,
            // so the two cases remain distinct in the result.
            std::string found = "(none)";
            std::istringstream params(q.target.substr(q.target.find('?') + 1));
            for (std::string p; std::getline(params, p, '&');) {
                if (!p.starts_with("prefix=")) continue;
                found.clear();
                // Starts after the seven characters of "prefix=". In "prefix=x%2F" the escape at
                // index 8 becomes "/", and the index moves over its two digits.
                for (std::size_t i = 7; i < p.size(); ++i) {
                    // The bound makes sure both hex digits are there before they are read; a
                    // cut-off escape at the end is copied as it stands.
                    if (p[i] == '%' && i + 2 < p.size()) {
                        found += static_cast<char>(std::stoi(p.substr(i + 1, 2), nullptr, 16));
                        i += 2;
                    } else {
                        found += p[i];
                    }
                }
            }
            out.push_back(found);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Stores n empty objects numbered from zero, so fill("beta", 2500) ends at k02499. It creates
    // the bucket too.
    void fill(const std::string& bucket, int n, const std::string& prefix = "k") {
        fake.create_bucket(bucket);
        for (int i = 0; i < n; ++i) fake.put_object(bucket, fmt(prefix, i), "");
    }
    // Pads to five digits so that byte order equals number order, which the paging checks rely on.
    // From 100000 on, a sixth digit would break that: k100000 sorts before k99999.
    static std::string fmt(const std::string& prefix, int i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%05d", i);
        return prefix + buf;
    }
    // A truncated reply whose next token is `token`, for every listing request.
    void repeat_token(const std::string& token, int times = 10) {
        std::string body = "<?xml version=\"1.0\"?><ListBucketResult><IsTruncated>true</IsTruncated>"
                           "<NextContinuationToken>" + token + "</NextContinuationToken>"
                           "<Contents><Key>k</Key><Size>1</Size></Contents></ListBucketResult>";
        // The limit on repeats keeps a pager that fails to stop from looping on this reply for
        // ever; the test then fails on its request count. The match text is found in the query
        // part of the target.
        fake.add_fault({.kind = mirel::test::FaultKind::Body, .status = 200, .body = body, .times = times,
                        .method = "GET", .path_contains = "list-type"});
    }
};

TEST_F(HighLevelE2E, LsListsBucketsAndPagesOneLevel) {
    fake.create_bucket("alpha");
    fill("beta", 2500);
    fake.put_object("beta", "dir/", "");
    fake.put_object("beta", "dir/inner", "xyz");
    // Two buckets exist and one is asked for, so the result must say that it was cut short.
    auto r = run({"ls", "--max-keys", "1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(out(r)["data"]["buckets"].size(), 1u);
    EXPECT_EQ(out(r)["data"]["client_side_truncated"], true);

    fake.clear_requests();
    r = run({"ls", "zub://beta/", "--max-keys", "1500"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    json d = out(r)["data"];
    // Folders count towards the limit. The page holds "dir/", which sorts before the k keys, and
    // 1,499 objects, k00000 to k01498.
    EXPECT_EQ(d["objects"].size() + d["common_prefixes"].size(), 1500u);
    EXPECT_EQ(d["common_prefixes"], json::array({"dir/"}));
    ASSERT_TRUE(d["next_continuation_token"].is_string());
    auto reqs = fake.requests();
    ASSERT_EQ(list_requests(), 2u);
    // A request asks for at most 1,000 entries, so 1,500 is split into 1,000 and the remaining
    // 500. A second request for 1,000 would read past the limit and make the printed token skip
    // entries.
    EXPECT_NE(reqs[0].target.find("max-keys=1000"), std::string::npos);
    EXPECT_NE(reqs[1].target.find("max-keys=500"), std::string::npos);
    EXPECT_NE(reqs[1].target.find("continuation-token="), std::string::npos);

    // Resuming from the printed token reaches the rest and the folded directory.
    r = run({"ls", "zub://beta/", "--max-keys", "5000", "--continuation-token",
             d["next_continuation_token"].get<std::string>()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    d = out(r)["data"];
    // Of the 2,500 numbered objects 1,499 were already returned, which leaves 1,001, from k01499
    // to k02499. Any other count means the token repeated or lost entries.
    EXPECT_EQ(d["objects"].size(), 1001u);
    EXPECT_EQ(d["objects"].back()["key"], "k02499");
    EXPECT_TRUE(d["next_continuation_token"].is_null());

    // Column names are trimmed and blank ones dropped, so " key, ,size" selects two columns. The
    // command names its own output format, hence the false.
    r = run({"ls", "zub://beta/dir/", "--output", "csv", "--columns", " key, ,size"}, false);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "key,size");
    EXPECT_NE(r.out.find("dir/inner,3"), std::string::npos);

    r = run({"ls", "zub://beta/", "--sort", "bogus"});
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_NE(message(r).find("unsupported ls sort field 'bogus'"), std::string::npos);
}

// The fake answers every listing with the same token and claims that more follows. A pager has to
// compare the new token with the one it sent, or it would ask for ever.
TEST_F(HighLevelE2E, EveryPagerStopsOnATokenThatDoesNotAdvance) {
    fake.create_bucket("loop");
    struct Case {
        std::vector<std::string> args;
        std::string token;
    };
    const Case cases[] = {
        {{"ls", "zub://loop/", "--max-keys", "5000"}, "t1"},
        {{"du", "zub://loop"}, "t1"},
        {{"find", "zub://loop"}, "t1"},
        {{"ls", "zub://loop/", "--max-keys", "5000"}, ""},
        {{"rm", "zub://loop/p/", "--recursive", "--dry-run"}, "t1"},
    };
    for (const auto& c : cases) {
        // Removes what is left of the previous case's fault. Otherwise its unused repeats could
        // still answer with the old token.
        fake.clear_faults();
        repeat_token(c.token);
        fake.clear_requests();
        auto r = run(c.args);
        if (c.args[0] == "rm") {
            // The preview drops a failed discovery: a plan without impact.
            ASSERT_EQ(r.exit_code, 0) << r.err;
            EXPECT_FALSE(out(r)["data"].contains("impact"));
        } else {
            EXPECT_EQ(r.exit_code, 6) << c.args[0] << " " << r.err;
            // Either wording will do: if the first is found the expression yields 0, otherwise the
            // position of the second, and only npos fails.
            EXPECT_NE(message(r).find("cannot advance") == std::string::npos ? message(r).find("does not advance")
                                                                              : 0,
                      std::string::npos)
                << message(r);
        }
        // With "t1" the first reply brings the token and the second repeats it, which is the
        // earliest point where the loop shows. An empty token can be refused after one reply.
        EXPECT_LE(list_requests(), 2u) << c.args[0];
    }
}

// The two switches steer the public edition's listings and recursive
// deletes when they hold exactly "1"; the run's own namespace wins over one
// it inherited.
TEST_F(HighLevelE2E, SwitchVariablesSteerThePublicEdition) {
    fake.create_bucket("flat");
    fake.put_object("flat", "p/a", "a");
    fake.put_object("flat", "p/q/b", "b");
    // Adds the variables to a fresh copy of the options, so the settings of one case do not reach
    // the next.
    auto run_with = [&](const std::vector<std::pair<std::string, std::string>>& vars, std::vector<std::string> args) {
        auto o = cli_options();
        for (const auto& v : vars) o.env.push_back(v);
        return mirel::test::run_process(mirel::test::zub_cli_argv(std::move(args), {"--output", "json"}), o);
    };
    const std::string listing = "MIREL_ZUB_FORCE_HIERARCHICAL_LISTING", fns = "MIREL_ZUB_FORCE_FNS_DELETE";
    struct Case {
        std::vector<std::pair<std::string, std::string>> vars;
        bool level_by_level, planned_deletes;
    };
    // The third row sets both switches to words that mean yes and expects no effect, because only
    // the exact value "1" counts.
    const Case cases[] = {
        {{}, false, false},
        {{{listing, "1"}}, true, false},
        {{{listing, "true"}, {fns, "yes"}}, false, false},
        {{{fns, "1"}}, false, true},
        {{{listing, "1"}, {fns, "1"}, {"MIREL_ZUB_CONFIG_BINARY", "qo-zub"}}, true, true},
        // An inherited namespace of the internal edition changes nothing.
        {{{"MIREL_ZUB_CONFIG_BINARY", "zub"}}, false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        fake.clear_requests();
        // Each case downloads into a directory of its own, so files from an earlier case cannot
        // change what is fetched. The command asks for a flat listing, so a delimiter in a request
        // shows that the switch has overruled the option.
        auto r = run_with(c.vars, {"cp", "zub://flat/p/", "down" + std::to_string(++n), "--recursive",
                                   "--recursive-list-mode", "flat", "--no-progress"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        bool delimited = false;
        for (const auto& q : fake.requests())
            delimited |= q.method == "GET" && q.target.find("delimiter=") != std::string::npos;
        EXPECT_EQ(delimited, c.level_by_level);
        // Force and confirm are both given, so the refusal comes from the delete mode and not from
        // a gate. The message shows which delete strategy was chosen: planned deletes reject
        // bottom-up outright, the other path only for a bucket that is not HNS.
        r = run_with(c.vars, {"rm", "zub://flat/p/", "--recursive", "--recursive-delete-mode", "bottom-up",
                              "--force", "--confirm", "zub://flat/p/"});
        EXPECT_EQ(r.exit_code, 6);
        EXPECT_EQ(message(r), c.planned_deletes ? "Validation error: zub-cli recursive delete uses FNS-style planned "
                                                  "object deletes; --recursive-delete-mode bottom-up is not supported"
                                                : "Validation error: qo-zub rm --recursive-delete-mode bottom-up is "
                                                  "only supported for HNS buckets");
        // The plan states the delete guard the switch chooses.
        r = run_with(c.vars, {"rm", "zub://flat/p/", "--recursive", "--dry-run"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out.find("recursive deletes use planned object deletes") != std::string::npos, c.planned_deletes);
    }
    // The deletes were refused or only planned in every case, so both objects must remain.
    EXPECT_EQ(fake.keys("flat"), (std::vector<std::string>{"p/a", "p/q/b"}));
}

TEST_F(HighLevelE2E, DuCountsAFoldedTreeAndEscapesKeysOnStandardError) {
    fake.create_bucket("stats");
    fake.put_object("stats", "a.txt", std::string(10, 'a'));
    fake.put_object("stats", "x/1.log", std::string(2000, 'b'));
    fake.put_object("stats", "x/y/2.log", std::string(30, 'c'));
    // The sizes 10, 2,000 and 30 add up to 2,040 bytes, and 2040 / 1024 gives 1.99 KiB. The
    // directories are x and x/y. At depth 1 the deeper one folds into group x, which therefore
    // holds two objects.
    auto r = run({"du", "zub://stats", "--max-depth", "1", "--cost", "--human-readable"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    json d = out(r)["data"];
    EXPECT_EQ(d["object_count"], 3);
    EXPECT_EQ(d["total_bytes"], 2040);
    EXPECT_EQ(d["directory_count"], 2);
    EXPECT_EQ(d["human_readable"], "1.99 KiB");
    EXPECT_EQ(d["groups"]["x"]["object_count"], 2);
    EXPECT_EQ(d["cost"]["currency"], "CNY");
    EXPECT_EQ(d["storage_classes"]["STANDARD"]["bytes"], 2040);

    // Each level lists its own folder; the bucket's root goes out with no
    // prefix parameter, never an empty one.
    for (std::string root : {"zub://stats", "zub://stats/"}) {
        fake.clear_requests();
        auto c = run({"du", root});
        ASSERT_EQ(c.exit_code, 0) << c.err;
        // The exact list also proves that each level is listed once and that both spellings of the
        // root send the same requests.
        EXPECT_EQ(listed_prefixes(), (std::vector<std::string>{"(none)", "x/", "x/y/"})) << root;
    }

    // Any bound on the levels in flight gives the same totals.
    for (std::string n : {"1", "8"}) {
        auto c = run({"du", "zub://stats", "--list-concurrency", n});
        ASSERT_EQ(c.exit_code, 0) << c.err;
        EXPECT_EQ(out(c)["data"]["total_bytes"], 2040);
        EXPECT_EQ(out(c)["data"]["directory_count"], 2);
    }
    // The bucket is asked before the limit is read: a zero fails after the
    // HeadBucket, before any listing; a bucket that cannot be read fails first.
    fake.clear_requests();
    // The single HEAD shows the order: the bucket was read, then the limit was refused, and no
    // listing began.
    r = run({"du", "zub://stats", "--list-concurrency", "0"});
    EXPECT_NE(message(r).find("list_concurrency must be a positive integer"), std::string::npos);
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests()[0].method, "HEAD");
    // Both the bucket and the limit are bad here. The error must be about the bucket, with exit
    // code 4 and no word of the limit.
    r = run({"du", "zub://missing", "--list-concurrency", "0"});
    EXPECT_EQ(r.exit_code, 4) << r.err;
    EXPECT_EQ(message(r).find("list_concurrency"), std::string::npos) << message(r);

    r = run({"du", "zub://stats", "--top-k", "1001"});
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_NE(message(r).find("du --top-k must be less than or equal to 1000"), std::string::npos);

    // A level that fails names its prefix on standard error, control bytes escaped.
    fake.put_object("stats", "evil\x1b[2J/k", "");
    // The fault matches only the listing of the folder whose name starts with "evil", so the root
    // and the other levels still succeed and the failure comes from one level in the middle of the
    // scan.
    fake.add_fault({.kind = mirel::test::FaultKind::Status, .status = 403, .times = 1, .method = "GET",
                    .path_contains = "prefix=evil"});
    r = run({"du", "zub://stats"});
    EXPECT_NE(r.exit_code, 0);
    // The key holds ESC [2J, which clears the screen on many terminals. The raw ESC byte must not
    // reach standard error, while the readable part of the name must.
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("error: failed to scan zub://stats/evil"), std::string::npos) << r.err;
}

// A tree with more file types than the statistics keep: the 1,025th and
// later new types are counted under "(other)", the totals stay whole.
TEST_F(HighLevelE2E, DuCategoriesOfAHostileTreeStayBounded) {
    fake.create_bucket("hostile");
    // Each name has an extension of its own, e00000 to e01099, which makes 1,100 file types of one
    // object and one byte each.
    for (int i = 0; i < 1100; ++i) fake.put_object("hostile", fmt("t/f.e", i), "x");
    auto r = run({"--verbose", "du", "zub://hostile"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    json d = out(r)["data"];
    EXPECT_EQ(d["object_count"], 1100);
    EXPECT_EQ(d["total_bytes"], 1100);
    // The level's own "(other)" merges into the run's like any other key.
    const json& types = d["diagnostics"]["file_types"];
    // The bound is 1,024 named types plus "(other)", so at least 1100 - 1024 = 76 objects must
    // land in "(other)". Both checks are inequalities because fewer named types with a larger
    // "(other)" are also valid.
    EXPECT_LE(types.size(), 1025u);
    EXPECT_GE(types["(other)"]["object_count"], 76);
    // The sum over all types catches an object that is lost or counted twice when types are folded
    // together.
    int counted = 0;
    for (const auto& [type, c] : types.items()) counted += c["object_count"].get<int>();
    EXPECT_EQ(counted, 1100);
}

TEST_F(HighLevelE2E, StatCatPresignAndFind) {
    fake.create_bucket("objs");
    fake.put_object("objs", "docs/a.log", "0123456789");
    fake.put_object("objs", "docs/b.txt", std::string(100, 'x'));
    auto r = run({"stat", "zub://objs/"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(out(r)["data"]["bucket"], "objs");
    r = run({"stat", "zub://objs/docs/a.log", "--version-id", "v1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(out(r)["data"]["status_code"], 200);
    // The last recorded request belongs to the run just finished, so the record need not be
    // cleared for this check.
    EXPECT_NE(fake.requests().back().target.find("versionId=v1"), std::string::npos);

    r = run({"cat", "zub://objs/docs/a.log"}, false);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "0123456789");
    // Bodies stream through: nothing caps what cat can copy.
    std::string big(12 << 20, 'z');
    // One odd byte near the start of 12 MiB of equal ones makes a shifted or repeated first chunk
    // visible; equal bytes alone would hide it.
    big[7] = 'q';
    // The large object gets its own bucket because the find over "objs" below expects one match
    // above 11 bytes, and this one would be a second.
    fake.create_bucket("bigs");
    fake.put_object("bigs", "big.bin", big);
    r = run({"cat", "zub://bigs/big.bin"}, false);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Compared inside EXPECT_TRUE so that a failure does not print both bodies of 12 MiB.
    EXPECT_TRUE(r.out == big);
    r = run({"cat", "zub://objs/docs/a.log", "--range", "2-4"}, false);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The range goes out unchanged, and both ends are inclusive: 2-4 of "0123456789" is the three
    // bytes "234".
    EXPECT_EQ(fake.requests().back().headers["range"], "bytes=2-4");
    EXPECT_EQ(r.out, "234");
    fake.clear_requests();
    r = run({"cat", "zub://objs", "--range", "5-1"}, false);
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_EQ(fake.request_count(), 0u);
    r = run({"cat", "zub://objs/missing"}, false);
    EXPECT_NE(r.exit_code, 0);
    // An error must leave standard output empty, since a caller who redirects cat to a file would
    // otherwise store the error as content.
    EXPECT_TRUE(r.out.empty());

    // The method is accepted in lower case and reported in upper case. In the URL the space of the
    // key becomes %20, while its slashes stay as they are.
    r = run({"presign", "zub://objs/docs/a b.log", "--method", "put", "--expires", "60"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    json p = out(r)["data"];
    EXPECT_EQ(p["method"], "PUT");
    EXPECT_EQ(p["expires"], 60);
    EXPECT_NE(p["url"].get<std::string>().find("/objs/docs/a%20b.log?"), std::string::npos) << p["url"];
    // The method and the expiry are both wrong, and the method is reported. The next run, with a
    // valid method, shows that the expiry is checked too.
    r = run({"presign", "zub://objs/k", "--method", "POST", "--expires", "0"});
    EXPECT_NE(message(r).find("unsupported presign method 'POST'"), std::string::npos);
    r = run({"presign", "zub://objs/k", "--expires", "0"});
    EXPECT_NE(message(r).find("presign expires must be greater than 0"), std::string::npos);

    r = run({"find", "zub://objs/docs/", "--name", "*.log"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(out(r)["data"]["matches"].size(), 1u);
    EXPECT_EQ(out(r)["data"]["matches"][0]["key"], "docs/a.log");
    // The 10-byte object fails the size test and the 100-byte one passes; both were stored moments
    // ago, so the age test keeps them. The age is joined with "=" because its value starts with a
    // dash.
    r = run({"find", "zub://objs", "--size", "+11", "--mtime=-1d"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(out(r)["data"]["matches"].size(), 1u);
    EXPECT_EQ(out(r)["data"]["matches"][0]["key"], "docs/b.txt");
    EXPECT_EQ(out(r)["pagination"]["total_returned"], 1);
    fake.clear_requests();
    // The bad size is refused while the options are read, before any listing is paid for.
    r = run({"find", "zub://objs", "--size", "12x"});
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_EQ(fake.request_count(), 0u);
}

// find prints its matches page by page as the listing arrives: every match
// once and in key order, over several pages, flat and level by level (where
// objects and folders of one level interleave), and the same text as the
// result built whole (--query takes that road).
TEST_F(HighLevelE2E, FindOverPagedListingPrintsEveryMatchOnceInOrder) {
    for (bool hns : {false, true}) {
        SCOPED_TRACE(hns ? "hierarchical" : "flat");
        const std::string bucket = hns ? "find-hns" : "find-flat";
        fake.create_bucket(bucket);
        if (hns) fake.set_hierarchical(bucket);
        std::vector<std::string> expected;
        // Stores the object and records it as expected in one step, so the expectation follows the
        // data. Only names ending in ".log" count.
        auto put = [&](const std::string& key) {
            fake.put_object(bucket, key, "x");
            if (key.ends_with(".log")) expected.push_back(key);
        };
        const char* folders[] = {"p/", "p/q/r/", "p-z/", "p/0/"};
        // The first 1,050 objects go to one folder, more than a page of 1,000 holds, so that level
        // alone needs two pages. The other 150 are spread over four folders, and every third
        // object is a .txt. For example, 1051 gives p/0/n01051.log, which is expected, and 1050
        // gives p-z/n01050.txt, which is not.
        for (int i = 0; i < 1200; ++i)
            put((i < 1050 ? std::string("p/q/") : std::string(folders[i % 4])) + fmt("n", i) +
                (i % 3 == 0 ? ".txt" : ".log"));
        // "p/q.log" sorts before the folder "p/q/", "p/q0.log" after it.
        for (const char* k : {"p/q.log", "p/q0.log", "other/x.log"}) put(k);
        // It was recorded because of its ending, but it lies outside the prefix "p" that is
        // searched.
        std::erase(expected, std::string("other/x.log"));
        // Objects were stored in number order, but find must print byte order: p-z/, p/0/, p/n,
        // p/q.log, p/q/ and then p/q0.log. A walk that prints a level's objects before its folders
        // would fail on the last three.
        std::sort(expected.begin(), expected.end());
        fake.clear_requests();
        // The prefix has no slash at its end, so it covers the folder p-z/ as well as p/.
        auto r = run({"find", "zub://" + bucket + "/p", "--name", "*.log"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_GE(list_requests(), 2u);
        json got = out(r);
        std::vector<std::string> keys;
        for (const auto& m : got["data"]["matches"]) keys.push_back(m["key"]);
        // Comparing whole vectors finds a missing match, a repeated one and a wrong order at once.
        EXPECT_EQ(keys, expected);
        EXPECT_EQ(got["pagination"]["total_returned"], expected.size());
        // The query "@" selects the whole document, so the content stays the same while the result
        // is built in full before it is printed.
        auto whole = run({"find", "zub://" + bucket + "/p", "--name", "*.log", "--query", "@"});
        ASSERT_EQ(whole.exit_code, 0) << whole.err;
        // The service's request ids differ between the runs, and so does
        // their count (the two roads list differently).
        auto ids = [](const std::string& t) {
            // Drops each line that holds a request id. This works because the output is spread
            // over lines, with an id on a line apart from the matches.
            std::string out;
            std::istringstream in(t);
            for (std::string line; std::getline(in, line);)
                if (line.find("\"fake-") == std::string::npos) out += line + "\n";
            return out;
        };
        EXPECT_EQ(ids(r.out), ids(whole.out));
    }
}

// A listing that fails after several pages leaves standard output empty:
// the error envelope goes to standard error with the error's exit code,
// never after a half-printed result.
TEST_F(HighLevelE2E, FindThatFailsLatePrintsNoResult) {
    // At 1,000 keys a page this needs five pages, so the refused fourth one is neither the first
    // nor the last.
    fill("late", 4500);
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    // The name "k0" matches all 4,500 keys, so three full pages of matches are known when the
    // failure arrives. The cases cover find with a name, without one, and with a query.
    const Case cases[] = {
        {"json", {"find", "zub://late", "--name", "k0"}},
        {"json, all of it", {"find", "zub://late"}},
        {"filtered", {"find", "zub://late", "--query", "data.matches[].key"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fault is set for 100 uses and spends few of them in a case. Clearing it keeps the
        // faults from piling up.
        fake.clear_faults();
        // The fourth page (after k00999, k01999 and k02999) is refused.
        fake.add_fault({.kind = mirel::test::FaultKind::Status, .status = 403, .times = 100, .method = "GET",
                        .path_contains = "continuation-token=k02999"});
        fake.clear_requests();
        auto r = run(c.args);
        EXPECT_NE(r.exit_code, 0);
        EXPECT_TRUE(r.out.empty()) << r.out.substr(0, 200);
        // Three pages are served and the fourth is refused. The exact count also shows that the
        // 403 is not tried again.
        EXPECT_EQ(list_requests(), 4u);
        // Parsing without exceptions turns bad text into a value that is not an object, so the
        // next check fails with the text in its message instead of a throw.
        auto e = json::parse(r.err, nullptr, false);
        ASSERT_TRUE(e.is_object()) << r.err;
        EXPECT_EQ(e["success"], false);
        EXPECT_EQ(e["error"]["exit_code"], r.exit_code);
    }
    fake.clear_faults();
    // The same search without the fault returns everything, which shows that only the refused page
    // made the earlier runs fail.
    auto r = run({"find", "zub://late", "--name", "k0"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(out(r)["data"]["matches"].size(), 4500u);
}

// The steps build on each other: mb creates the bucket that mkdir needs, and the folder objects
// left by mkdir are what makes rb fail at the end.
TEST_F(HighLevelE2E, MbMkdirAndRbBehindTheirGates) {
    // The value is case-sensitive. "HNS" is refused, while "hns" below goes out in a header; no
    // storage class header is sent, as none was asked for.
    auto r = run({"mb", "zub://made", "--bucket-type", "HNS"});
    EXPECT_NE(message(r).find("invalid --bucket-type 'HNS': expected one of fns, hns"), std::string::npos);
    r = run({"mb", "zub://made", "--bucket-type", "hns"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(fake.requests().back().headers["x-zub-bucket-type"], "hns");
    EXPECT_FALSE(fake.requests().back().headers.contains("x-zub-storage-class"));

    r = run({"mkdir", "zub://made/a/b", "--parents"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Parents come first, and each folder is an object whose key ends in a slash.
    EXPECT_EQ(out(r)["data"]["created"], json::array({"zub://made/a/", "zub://made/a/b/"}));
    EXPECT_EQ(out(r)["data"]["created_count"], 2);
    EXPECT_TRUE(fake.object("made", "a/b/").has_value());
    // The key here is a single slash, which leaves no folder name.
    r = run({"mkdir", "zub://made//"});
    EXPECT_NE(message(r).find("qo-zub mkdir requires a non-empty folder key"), std::string::npos);

    fake.clear_requests();
    r = run({"rb", "zub://made"});
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_EQ(fake.request_count(), 0u);
    // Both gates are open now, so the refusal comes from the service, and the bucket must still be
    // there afterwards.
    r = run({"rb", "zub://made", "--force", "--confirm", "zub://made"});
    EXPECT_NE(r.exit_code, 0);  // not empty: the service refuses
    EXPECT_TRUE(fake.bucket_exists("made"));
}

// One row per gate situation; nothing is sent before the gates pass (a
// single move reads its source's entity tag before its option checks).
TEST_F(HighLevelE2E, GateOrderTable) {
    fake.create_bucket("gate");
    fake.put_object("gate", "a", "a");
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string expected;
        // Only the single move that has passed its gate sets this, to 1, for the read of the
        // source's entity tag.
        std::size_t sent = 0;
    };
    // Neighbouring rows add one option at a time, so each shows which check comes next. For rm the
    // order is missing --force, missing --confirm, then a --confirm that names another resource.
    // An empty profile is reported only once --dry-run has lifted the force gate. The local path
    // with ".." passes its own gate with --force and --confirm and then fails with 4, because the
    // file does not exist.
    const Case cases[] = {
        {{"rm", "zub://gate/k"}, 6, "command 'qo-zub rm' (risk=Critical) destructive command requires --force"},
        {{"rm", "zub://gate/k", "--force"}, 6,
         "critical delete command 'qo-zub rm' targeting 'zub://gate/k' requires --confirm zub://gate/k"},
        {{"rm", "zub://gate/k", "--force", "--confirm", "zub://gate/x"}, 6,
         "--confirm 'zub://gate/x' does not match the critical resource 'zub://gate/k' for qo-zub rm"},
        {{"rm", "zub://gate/k", "--describe"}, 0, ""},
        {{"ls", "--max-keys", "0", "--describe"}, 0, ""},
        {{"rm", "zub://gate/k", "--dry-run"}, 0, ""},
        {{"rm", "zub://gate/k", "--profile", ""}, 6, "destructive command requires --force"},
        {{"rm", "zub://gate/k", "--dry-run", "--profile", ""}, 6, "profile"},
        {{"rb", "zub://gate", "--force"}, 6, "requires --confirm zub://gate"},
        {{"cp", "../up.txt", "zub://gate/k"}, 6,
         "path traversal risk for '../up.txt' in qo-zub cp requires --force and --confirm ../up.txt"},
        {{"cp", "../up.txt", "zub://gate/k", "--force"}, 6,
         "path traversal risk for '../up.txt' in qo-zub cp requires --confirm ../up.txt"},
        {{"cp", "../up.txt", "zub://gate/k", "--force", "--confirm", "../up.txt"}, 4,
         "../up.txt: No such file or directory"},
        {{"mv", "zub://gate/a", "zub://gate/b"}, 6, "destructive command requires --force"},
        // In a pipe the gate comes before the option checks.
        {{"mv", "zub://gate/a", "zub://gate/b", "--report-path", "r.csv"}, 6,
         "command 'qo-zub mv' (risk=Critical) destructive command requires --force"},
        {{"rm", "zub://gate/k", "--batch-concurrency", "2"}, 6,
         "command 'qo-zub rm' (risk=Critical) destructive command requires --force"},
        {{"rm", "zub://gate/k", "--all-versions", "--force"}, 6,
         "critical delete command 'qo-zub rm' targeting 'zub://gate/k' requires --confirm zub://gate/k"},
        {{"mv", "zub://gate/a", "zub://gate/b", "--force", "--confirm", "zub://gate/a", "--report-path", "r.csv"}, 6,
         "qo-zub mv: --report-path/--report-failures-only/--manifest-path/--no-manifest/--batch-concurrency/"
         "--list-concurrency are only valid for batch mode",
         1},
        {{"ls", "--max-keys", "0"}, 6, "qo-zub ls --max-keys must be greater than 0"},
        {{"ls", "mybucket"}, 6, "invalid ZUB URI 'mybucket': expected zub://bucket/key"},
    };
    for (const auto& c : cases) {
        fake.clear_requests();
        auto r = run(c.args);
        std::string line;
        // Joins the arguments into a label, so that a failing row can be told from the others.
        for (const auto& a : c.args) line += a + " ";
        EXPECT_EQ(r.exit_code, c.exit_code) << line << r.err;
        if (!c.expected.empty()) {
            EXPECT_NE(message(r).find(c.expected), std::string::npos) << line << message(r);
        }
        // Rows with --dry-run are left out because a plan may list its target to estimate the
        // impact. The described ls is left out as well.
        if (c.args[0] != "ls" || c.exit_code != 0)
            if (std::find(c.args.begin(), c.args.end(), "--dry-run") == c.args.end()) {
                EXPECT_EQ(fake.request_count(), c.sent) << line;
            }
    }
    // Past every gate the delete is sent.
    fake.put_object("gate", "k", "v");
    // The object is created only after the table, so this delete has something to remove and the
    // last check proves that it did.
    auto r = run({"rm", "zub://gate/k", "--force", "--confirm", "zub://gate/k"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(fake.object("gate", "k"));
}

// Hostile keys never become local paths outside the destination; no option unlocks them.
TEST_F(HighLevelE2E, TraversalTable) {
    fake.create_bucket("trap");
    // The keys climb at the start, after a folder and at the end, with slashes, backslashes and a
    // mix of both. Even "a/..", which leads back to the destination itself, is refused: the rule
    // rejects the ".." part and does not work out where the path ends.
    const std::string keys[] = {"../escape.txt", "a/../../escape.txt", "..", "a/..", "..\\escape.txt",
                                "a/..\\..\\escape.txt"};
    // Each key is tried with no option and with the options that open other gates, including a
    // confirm that names the destination.
    const std::vector<std::vector<std::string>> extras = {{}, {"--force"}, {"--force", "--confirm", "out"},
                                                          {"--yes", "--force"}};
    for (const auto& key : keys) {
        for (const auto& extra : extras) {
            for (std::string word : {"cp", "mv"}) {
                std::vector<std::string> args{word, "zub://trap/" + key, "out/"};
                args.insert(args.end(), extra.begin(), extra.end());
                fake.clear_requests();
                auto r = run(args);
                EXPECT_EQ(r.exit_code, 6) << key;
                // mv without --force meets the registry guard first, which also refuses.
                if (word == "cp" || !extra.empty()) {
                    EXPECT_NE(message(r).find("path traversal refused"), std::string::npos) << key << " " << message(r);
                }
                // The bucket is empty, so looking for the key would give a different error. No
                // request shows that the key's text alone decides, for mv too, which otherwise
                // reads its source first.
                EXPECT_EQ(fake.request_count(), 0u);
            }
        }
        // The plan names the refusal too.
        auto plan = run({"cp", "zub://trap/" + key, "out/", "--dry-run"});
        // A plan reports the refusal as a warning and still succeeds, since it writes nothing.
        ASSERT_EQ(plan.exit_code, 0) << plan.err;
        EXPECT_NE(out(plan)["data"]["warnings"].dump().find("path traversal refused"), std::string::npos);
    }
    // The program runs in the work directory, so climbing out of "out/" by one step would leave
    // the file here. The second check looks one level higher.
    EXPECT_FALSE(fs::exists(work.path() / "escape.txt"));
    EXPECT_FALSE(fs::exists(work.path().parent_path() / "escape.txt"));
}

TEST_F(HighLevelE2E, LocalCopyOntoItselfIsRefusedAndTheSourceStays) {
    auto src = work.write("a.txt", "keep me");
    // A hard link has another name but is the same file, so comparing path text cannot find it;
    // the files themselves must be compared.
    fs::create_hard_link(src, work.path() / "link.txt");
    // The other two cases reach the same file by a different spelling and through its directory.
    // The mv has --force so that the same-file refusal is met and not the force gate.
    for (std::vector<std::string> args : {std::vector<std::string>{"cp", "a.txt", "./a.txt"},
                                          std::vector<std::string>{"mv", "a.txt", "link.txt", "--force"},
                                          std::vector<std::string>{"cp", "a.txt", "."}}) {
        auto r = run(args);
        EXPECT_EQ(r.exit_code, 6) << args[1];
        EXPECT_NE(message(r).find("are the same file"), std::string::npos) << message(r);
        // Opening the destination for writing could empty the source before it is read, so the
        // content is checked after each refusal.
        EXPECT_EQ(mirel::test::read_file(src), "keep me");
    }
}

TEST_F(HighLevelE2E, DryRunDiscoveryStopsAfterTheCap) {
    fill("huge", 12500);
    fake.clear_requests();
    auto r = run({"rm", "zub://huge/k", "--recursive", "--dry-run"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    json impact = out(r)["data"]["impact"];
    EXPECT_EQ(impact["affected_objects"], 10000);
    // One object beyond the cap is read to learn that more exist; that is how the plan can say it
    // was truncated.
    EXPECT_EQ(impact["scanned_count"], 10001);
    EXPECT_EQ(impact["preview_truncated"], true);
    // The estimate is 5 ms an object: 10,000 objects give 50 s, and the three objects of the
    // golden plans below give 15 ms.
    EXPECT_EQ(impact["estimated_duration"], "50.0s");
    // Ten pages of 1,000 bring exactly 10,000 keys, so the 10,001st needs an eleventh page. The
    // other two are not requested.
    EXPECT_EQ(list_requests(), 11u);  // 13 pages hold the prefix
}

TEST_F(HighLevelE2E, GoldenRmPlan) {
    fake.create_bucket("gold");
    fake.put_object("gold", "p/a", std::string(10, 'a'));
    fake.put_object("gold", "p/b", std::string(20, 'b'));
    fake.put_object("gold", "p/c", std::string(30, 'c'));
    auto r = run({"rm", "zub://gold/p/", "--recursive", "--dry-run"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    json d = out(r)["data"];
    // The whole plan is compared, so a field that is added, removed or reworded fails the test.
    // The order of keys in an object does not matter, but the order of array entries does. The
    // impact comes from listing, 10 + 20 + 30 = 60 bytes in 3 objects, while the summary counts
    // the one target given on the command line.
    const json golden = json::parse(R"({
      "batch": {"enabled": true, "records_success_failure": true, "source": "recursive"},
      "checkpoint": {"directory": "~/.zub/checkpoints/qo-zub", "enabled": false,
                     "identity": "stable_task_fingerprint", "lock": "atomic_checkpoint_lock"},
      "command": "qo-zub rm",
      "confirm_command": "rerun with --force --confirm zub://gold/p/ after reviewing dry-run plan",
      "consistency_guards": ["delete operations are planned first and require --force",
                             "HNS recursive deletes can run bottom-up or use service-side direct recursion"],
      "dry_run": true,
      "execution_status": "planned_not_executed",
      "filters": {"declared": "see command parameters; applied during discover/plan"},
      "impact": {"affected_bytes": 60, "affected_objects": 3, "estimated_duration": "15ms",
                 "preview_truncated": false, "risk_level": "critical", "scanned_count": 3},
      "list_echo": {"disabled_reason": "non_tty", "enabled": false, "render_to": "stderr"},
      "low_level_apis": ["HeadBucket", "HeadObject/ListObjects", "DeleteObject"],
      "plan": ["DISCOVER target zub://gold/p/", "BUILD deterministic execution graph",
               "EXECUTE batch from recursive with success/failure report",
               "EMIT controlled output; list echo and progress go to stderr when enabled"],
      "progress": {"disabled_reason": "non_tty", "enabled": false, "render_to": "stderr"},
      "report": {"format": "csv", "path": "~/.zub/reports/qo-zub/rm.csv"},
      "request_plan": [
        {"api": "HeadBucket", "mutates": false, "phase": "discover", "requires_force": false},
        {"api": "HeadObject/ListObjects", "mutates": false, "phase": "discover", "requires_force": false},
        {"api": "DeleteObject", "mutates": true, "phase": "execute", "requires_force": true}],
      "samples": [{"operation": "qo-zub rm", "source": "zub://gold/p/"}],
      "source": "zub://gold/p/",
      "summary": {"planned": 0, "to_delete": 1, "to_read": 0, "to_write": 0, "unknown_until_discovery": true},
      "target": "zub://gold/p/",
      "warnings": ["dry-run does not send network requests or mutate local files",
                   "real execution requires --force because this command has destructive or cost impact"]
    })");
    EXPECT_EQ(d, golden) << d.dump(2);

    // The sync plan lists its remote source for the impact.
    r = run({"sync", "zub://gold/p/", "mirror/", "--delete", "--dry-run"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    d = out(r)["data"];
    // Unlike rm, the sync plan has its checkpoint enabled and a RESUME step. The confirm text
    // names "mirror/", the destination, because that is where --delete removes files.
    const json sync_golden = json::parse(R"({
      "batch": {"enabled": true, "records_success_failure": true, "source": "recursive"},
      "checkpoint": {"directory": "~/.zub/checkpoints/qo-zub", "enabled": true,
                     "identity": "stable_task_fingerprint", "lock": "atomic_checkpoint_lock"},
      "command": "qo-zub sync",
      "confirm_command": "rerun with --force --confirm mirror/ after reviewing delete plan",
      "consistency_guards": ["plan compares size and mtime unless size-only or exact-timestamps changes strategy",
                             "transfer phase follows cp consistency guards",
                             "delete phase requires --force and records every removed item"],
      "destination": "mirror/",
      "dry_run": true,
      "execution_status": "planned_not_executed",
      "filters": {"declared": "see command parameters; applied during discover/plan"},
      "impact": {"affected_bytes": 60, "affected_objects": 3, "estimated_duration": "15ms",
                 "preview_truncated": false, "risk_level": "critical", "scanned_count": 3},
      "list_echo": {"disabled_reason": "non_tty", "enabled": false, "render_to": "stderr"},
      "low_level_apis": ["ListObjects", "HeadObject", "GetObject", "PutObject", "DeleteObject"],
      "plan": ["DISCOVER target zub://gold/p/ -> mirror/", "BUILD deterministic execution graph",
               "EXECUTE batch from recursive with success/failure report",
               "RESUME with stable task fingerprint and checkpoint lock",
               "EMIT controlled output; list echo and progress go to stderr when enabled"],
      "progress": {"disabled_reason": "non_tty", "enabled": false, "render_to": "stderr"},
      "report": {"format": "csv", "path": "~/.zub/reports/qo-zub/sync.csv"},
      "request_plan": [
        {"api": "ListObjects", "mutates": false, "phase": "discover", "requires_force": false},
        {"api": "HeadObject", "mutates": false, "phase": "discover", "requires_force": false},
        {"api": "GetObject", "mutates": true, "phase": "execute", "requires_force": true},
        {"api": "PutObject", "mutates": true, "phase": "execute", "requires_force": true},
        {"api": "DeleteObject", "mutates": true, "phase": "execute", "requires_force": true}],
      "samples": [{"destination": "mirror/", "operation": "qo-zub sync", "source": "zub://gold/p/"}],
      "source": "zub://gold/p/",
      "summary": {"planned": 0, "to_delete": 1, "to_read": 1, "to_write": 1, "unknown_until_discovery": true},
      "target": "zub://gold/p/ -> mirror/",
      "warnings": ["dry-run does not send network requests or mutate local files",
                   "real execution requires --force because this command has destructive or cost impact"]
    })");
    EXPECT_EQ(d, sync_golden) << d.dump(2);
    r = run({"sync", "./here", "./here/", "--dry-run"});
    EXPECT_EQ(r.exit_code, 0) << r.err;  // missing directory: nothing to compare yet

    // A copy plan lists nothing and states no impact.
    fake.clear_requests();
    // The cleared count and the missing impact belong together: the impact comes from listing, and
    // a copy plan sends no request.
    r = run({"cp", "zub://gold/p/a", "local.bin", "--dry-run"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(out(r)["data"].contains("impact"));
    EXPECT_EQ(fake.request_count(), 0u);
}

}  // namespace

namespace {

// put is planned and described like the other high-level commands; the plan
// sends nothing and a bad target is refused before any request.
TEST_F(HighLevelE2E, PutPlansWithoutSending) {
    fake.create_bucket("up");
    fake.clear_requests();
    auto r = run({"put", "zub://up/dir/f.gz", "--no-clobber", "--dry-run"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    json d = out(r)["data"];
    // No input is supplied to this run; the plan names standard input as the source without
    // needing its content.
    EXPECT_EQ(d["source"], "stdin");
    EXPECT_EQ(d["destination"], "zub://up/dir/f.gz");
    EXPECT_EQ(d["filters"]["declared"], "see command parameters; applied during discover/plan");
    EXPECT_FALSE(d.contains("impact"));
    EXPECT_EQ(fake.request_count(), 0u);
    // A URI without a key cannot name an object to write, so it is refused even for a plan.
    r = run({"put", "zub://up", "--dry-run"});
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_EQ(message(r), "Validation error: invalid ZUB URI 'zub://up': expected zub://bucket/key");
    r = run({"put", "zub://up/k", "--progress", "--no-progress"});
    EXPECT_EQ(r.exit_code, 6);
    // The count has not been cleared since the start of the test, so it covers all three runs,
    // including this one with its two contradictory progress options.
    EXPECT_EQ(fake.request_count(), 0u);
}

}  // namespace
