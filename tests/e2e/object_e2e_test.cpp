// The `qo-zub object` actions run as a user would, against the loopback
// object-storage fake; plans and descriptions are checked as tables.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/zub/zub_fake.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_fixture.hpp"

using mirel::test::ProcessResult;
using mirel::test::run_process;
using mirel::test::zub_cli_argv;
using mirel::test::zub_cli_options;
using nlohmann::json;

namespace {

// Runs the command line program as a child process and judges it from two sides: its exit code and
// printed JSON, and the requests and stored objects recorded by the fake. Tests seed objects
// straight into the fake, call run() with the words after `object`, then read the answer through
// out() or the error through message(). The fake's request list grows through a test, so checks on
// a count or on the last request either clear it first or note its size. Exit code 6 goes with the
// "Validation error" messages, and several tests pair it with a request count of zero.
class ObjectE2E : public mirel::test::ZubCliTest {
protected:

    // Runs before each test, so tests can address bkt without creating it. The bucket is made on
    // the fake directly and does not count as a request, which the zero counts below rely on.
    void SetUp() override { fake.create_bucket("bkt"); }

    // Takes args by value because it puts `object` in front of them; the caller's vector, often a
    // table row that is read again for messages, stays as it was.
    ProcessResult run(std::vector<std::string> args, bool json_output = true) {
        auto o = zub_cli_options({fake.endpoint(), home.path()});
        // Standard input is set to empty text explicitly, so the child's input does not depend on
        // the terminal or pipe the tests were started from.
        o.stdin_data = std::string();
        args.insert(args.begin(), "object");
        // With json_output false an empty second argument replaces the default one of
        // zub_cli_argv. Output from such a run should not be handed to out(), which needs JSON.
        auto argv = json_output ? zub_cli_argv(std::move(args)) : zub_cli_argv(std::move(args), {});
        return run_process(argv, o);
    }
    // Parsing throws on anything that is not JSON, so callers assert the exit code first; a failed
    // run then shows its stderr instead of a parse exception.
    static json out(const ProcessResult& r) { return json::parse(r.out); }
    // The stream is a temporary that is flushed and closed at the end of its statement, so the
    // child process finds the complete content when it opens the returned path. Binary mode keeps
    // the bytes unchanged.
    std::string file(const std::string& name, const std::string& data) {
        auto p = work / name;
        std::ofstream(p, std::ios::binary) << data;
        return p.string();
    }
    // A file that cannot be opened reads as an empty string, not as an error, so compare the
    // result with non-empty content.
    static std::string slurp(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(ObjectE2E, DryRunPlansAsATable) {
    // step is the one entry expected in the plan, and warning says whether the `warnings` member
    // is present at all, not what it says.
    struct Row {
        std::vector<std::string> args;
        std::string step, risk;
        int affected;
        bool warning;
    };
    const std::vector<Row> rows = {
        {{"delete", "zub://bkt/k"}, "DELETE zub://bkt/k", "high", 1, false},
        {{"delete-tagging", "zub://bkt/k"}, "DELETE zub://bkt/k", "critical", 1, false},
        {{"get-acl", "--bucket", "bkt", "--key", "k"}, "GET zub://bkt/k", "low", 0, false},
        {{"copy", "zub://bkt/a", "not-a-uri"}, "PUT not-a-uri", "medium", 0, false},
        {{"rename", "zub://bkt/a", "zub://bkt/c"}, "PUT zub://bkt/a", "medium", 0, true},
        {{"fetch", "--bucket", "bkt", "--key", "k", "--source-url", "http://x"}, "POST zub://bkt/k", "medium", 0, true},
        {{"list", "zub://bkt//x"}, "GET zub://bkt/x", "low", 0, false},
        {{"list", "zub://bkt/"}, "GET zub://bkt", "low", 0, false},
        {{"batch-delete", "zub://bkt", "--keys", "a,b"}, "POST zub://bkt", "high", 1, true},
        {{"upload", "zub://bkt/k", "--body", "x", "--storage-class", "IA"}, "PUT zub://bkt/k", "medium", 0, true},
        {{"set-retention", "zub://bkt/k", "--mode", "COMPLIANCE", "--retain-until-date", "2030-01-01T00:00:00Z"},
         "PUT zub://bkt/k", "high", 1, true},
        {{"list-versions", "--bucket", "bkt"}, "GET zub://bkt", "low", 0, false},
    };
    for (const auto& row : rows) {
        auto args = row.args;
        args.push_back("--dry-run");
        auto r = run(args);
        ASSERT_EQ(r.exit_code, 0) << row.args[0] << ": " << r.err;
        auto d = out(r)["data"];
        EXPECT_EQ(d["action"], "qo-zub object " + row.args[0]);
        // Comparing with a whole array of one element also fails when the plan gains a second
        // step.
        EXPECT_EQ(d["plan"], json::array({row.step})) << row.args[0];
        EXPECT_EQ(d["impact"]["risk_level"], row.risk) << row.args[0];
        EXPECT_EQ(d["impact"]["affected_objects"], row.affected) << row.args[0];
        EXPECT_EQ(d["impact"]["affected_bytes"], 0);
        EXPECT_EQ(d["impact"]["estimated_duration"], "< 1s");
        EXPECT_EQ(d.contains("warnings"), row.warning) << row.args[0];
        EXPECT_FALSE(d.contains("confirm_command"));
    }
    // Checked once after the loop, so it covers every row: a dry run that sent even one request
    // would show here.
    EXPECT_EQ(fake.request_count(), 0u);
    // Neither bucket nor key is given for the link itself, and --dry-run does not excuse that: the
    // command ends with 6 instead of printing a plan.
    auto bad = run({"create-symlink", "--target-key", "t", "--dry-run"});
    EXPECT_EQ(bad.exit_code, 6);
}

TEST_F(ObjectE2E, DescriptionsAsATable) {
    // params is the exact number of described parameters, so adding or removing an option of a
    // listed action means changing its row.
    struct Row {
        std::string word, api, risk;
        std::size_t params;
        bool pipe;
    };
    const std::vector<Row> rows = {
        {"upload", "PutObject", "medium", 7, false},       {"download", "GetObject", "low", 8, true},
        {"copy", "CopyObject", "medium", 32, false},       {"delete", "DeleteObject", "high", 17, false},
        {"batch-delete", "DeleteObjects", "high", 7, false}, {"list", "ListBucket", "low", 5, true},
        {"list-versions", "ListBucketVersions", "low", 3, true}, {"stat", "GetFileStatus", "low", 3, false},
        {"status", "GetFileStatus", "low", 3, false},      {"append", "AppendObject", "medium", 25, false},
        {"seal-append", "SealAppendObject", "medium", 15, false}, {"delete-tagging", "DeleteObjectTagging", "critical", 4, true},
        {"get-symlink", "GetSymlink", "low", 3, false},    {"create-fetch-task", "PutFetchTask", "medium", 16, false},
        {"set-retention", "PutObjectRetention", "high", 7, false},
    };
    std::size_t total = 0;
    for (const auto& row : rows) {
        // Required options must be present: a line that does not parse is
        // described by the registry instead.
        std::vector<std::string> args{row.word};
        // The values are placeholders that only have to parse. set-retention gets mode m and date
        // d, and --describe still exits with 0, so their content is not checked on this path.
        if (row.word == "copy") args = {row.word, "zub://bkt/a", "zub://bkt/c"};
        if (row.word == "batch-delete") args = {row.word, "--keys", "a"};
        if (row.word == "append") args = {row.word, "--body", "x", "--offset", "0"};
        if (row.word == "create-fetch-task") args = {row.word, "--key", "k", "--source-url", "http://x"};
        if (row.word == "set-retention") args = {row.word, "--mode", "m", "--retain-until-date", "d"};
        args.push_back("--describe");
        auto r = run(args);
        ASSERT_EQ(r.exit_code, 0) << row.word << ": " << r.err;
        auto d = out(r)["data"];
        EXPECT_EQ(d["command"], "qo-zub object " + row.word);
        EXPECT_EQ(d["api"], row.api);
        EXPECT_EQ(d["risk_level"], row.risk) << row.word;
        EXPECT_EQ(d["parameters"].size(), row.params) << row.word;
        EXPECT_EQ(d["supports_pipe"], row.pipe) << row.word;
        EXPECT_EQ(d["scenario_routing"].size(), 2u);
        total += d["parameters"].size();
    }
    // The routing examples carry the name of the action they belong to; delete offers its own dry
    // run as the preview, with a sample URI in place of a real one.
    auto del = out(run({"delete", "--describe"}))["data"]["scenario_routing"];
    EXPECT_EQ(del["Preview delete"], "qo-zub object delete zub://bucket/key --dry-run");
    auto st = out(run({"stat", "--describe"}))["data"];
    EXPECT_EQ(st["scenario_routing"]["Describe Example"], "qo-zub object stat --describe");
    // With no action word the child sees just `object --describe`, which describes the group
    // instead of failing like the bare `object` further down.
    auto group = run({"--describe"});
    ASSERT_EQ(group.exit_code, 0);
    auto g = out(group)["data"];
    EXPECT_EQ(g["subcommands"].size(), 8u);
    // Index 7 is the last of the eight entries, so this pins the order of the list as well as its
    // length.
    EXPECT_EQ(g["subcommands"][7]["name"], "set-retention");
    // run() still adds `object`, so this is the group with no action. The message has to name both
    // ways out, --help and --describe.
    auto missing = run({});
    EXPECT_EQ(missing.exit_code, 6);
    EXPECT_EQ(message(missing),
              "Validation error: `qo-zub object` requires a subcommand; use `qo-zub object --help` or `qo-zub object "
              "--describe`");
}

TEST_F(ObjectE2E, UploadThenDownloadThreeWays) {
    std::string data;
    // Since 7 and 256 share no factor, the first 256 bytes take each byte value once, then the
    // pattern repeats: i = 1 gives 7 and i = 37 gives 259, which wraps to 3. Zero bytes, line ends
    // and invalid UTF-8 are therefore all in the data.
    for (int i = 0; i < 5000; ++i) data += static_cast<char>(i * 7);
    auto src = file("src.bin", data);
    // The key holds a blank and a slash, and the metadata is untidy on purpose: " k1 = v1 " must
    // lose its blanks, k2=x is plain, and "=v" has a value but no name.
    auto up = run({"upload", "zub://bkt/dir/a b.bin", "--body", src, "--meta", " k1 = v1 &k2=x&=v", "--forbid-overwrite"});
    ASSERT_EQ(up.exit_code, 0) << up.err;
    EXPECT_EQ(fake.object("bkt", "dir/a b.bin"), data);
    auto put = fake.requests().back();
    EXPECT_EQ(put.headers["x-zub-meta-k1"], "v1");
    EXPECT_EQ(put.headers["x-zub-meta-k2"], "x");
    // The nameless pair is dropped; sending it would produce a header made of the bare prefix.
    EXPECT_EQ(put.headers.count("x-zub-meta-"), 0u);
    EXPECT_EQ(put.headers["x-zub-forbid-overwrite"], "true");

    // To a file: an existing destination is replaced whole, no partial file stays.
    auto dest = work / "out.bin";
    // The old content is shorter than the download and different from it, so a destination that
    // was left alone or appended to would fail the comparison.
    std::ofstream(dest) << "old";
    auto down = run({"download", "--bucket", "bkt", "--key", "dir/a b.bin", "--body", dest.string()});
    ASSERT_EQ(down.exit_code, 0) << down.err;
    EXPECT_EQ(slurp(dest), data);
    // With the body in a file, standard output is free for the JSON result, which reports 5000
    // bytes.
    EXPECT_EQ(out(down)["data"]["bytes_written"], data.size());
    // Looks through the whole work directory, because a leftover partial file would lie beside the
    // destination under a name of its own.
    for (const auto& e : std::filesystem::directory_iterator(work.path()))
        EXPECT_EQ(e.path().filename().string().find(".zub-partial-"), std::string::npos) << e.path();

    // To standard output: only the bytes.
    auto raw = run({"download", "zub://bkt/dir/a b.bin", "--body", "-"});
    ASSERT_EQ(raw.exit_code, 0) << raw.err;
    // The output must equal the stored bytes exactly, so no JSON envelope may surround them. That
    // is why out() is not used on this result.
    EXPECT_EQ(raw.out, data);

    // Inside the result: Base64 for an octet stream, text for a textual type.
    auto inl = run({"download", "zub://bkt/dir/a b.bin"});
    ASSERT_EQ(inl.exit_code, 0) << inl.err;
    EXPECT_EQ(out(inl)["data"]["body_format"], "base64");
    fake.put_object("bkt", "t.txt", "hello");
    // The type has capitals and a charset parameter, so the choice of text has to ignore case and
    // whatever follows the semicolon. The body is the literal word hello, not a path.
    auto up2 = run({"upload", "zub://bkt/t.txt", "--body", "hello", "--content-type", "Text/Plain; charset=utf-8"});
    ASSERT_EQ(up2.exit_code, 0) << up2.err;
    auto txt = run({"download", "zub://bkt/t.txt"});
    EXPECT_EQ(out(txt)["data"]["body_format"], "text");
    EXPECT_EQ(out(txt)["data"]["body"]["raw"], "hello");

    // A destination in a missing directory fails and leaves nothing.
    auto nodir = run({"download", "zub://bkt/t.txt", "--body", (work / "nope" / "x").string()});
    EXPECT_NE(nodir.exit_code, 0);
}

TEST_F(ObjectE2E, InlineDownloadStopsAtTheInlineLimit) {
    // The object is 10,485,761 bytes long, one byte more than 10 MiB.
    fake.put_object("bkt", "big", std::string(10 * 1024 * 1024 + 1, 'x'));
    auto r = run({"download", "zub://bkt/big"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto d = out(r)["data"];
    // Leaving the body out still counts as success, so a caller has to read body_format to learn
    // that the content is not there.
    EXPECT_EQ(d["body_format"], "body_omitted");
    // The marker alone would not prove the bytes were left out; a bound of 100,000 bytes against
    // an object of over ten million does.
    EXPECT_LT(r.out.size(), 100000u);
}

TEST_F(ObjectE2E, BodyNamedAsAFileMustBeARegularFile) {
    // stored is read only where ok is true; the refused rows leave it empty.
    struct Row {
        std::string body;
        bool ok;
        std::string stored;
    };
    const std::string dir = work.path().string();
    const std::vector<Row> rows = {
        {"file://" + dir + "/missing.txt", false, ""},
        {"@" + dir + "/missing.txt", false, ""},
        {"file://" + dir, false, ""},
        {"@" + dir, false, ""},
        {dir + "/missing.txt", true, dir + "/missing.txt"},
    };
    for (const auto& row : rows) {
        // Clearing per row ties the zero count to this upload; otherwise requests from an earlier
        // row could hide or cause a failure.
        fake.clear_requests();
        auto r = run({"upload", "zub://bkt/k", "--body", row.body});
        if (!row.ok) {
            EXPECT_NE(r.exit_code, 0) << row.body;
            EXPECT_EQ(fake.request_count(), 0u) << row.body;
            EXPECT_TRUE(message(r).starts_with("IO error: ")) << row.body << r.err;
        } else {
            ASSERT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(fake.object("bkt", "k"), row.stored);
        }
    }
    // The counterpart to the refused @ rows: with a real file behind it, the file's content is
    // stored and not the text of the argument.
    auto real = file("real.txt", "content");
    ASSERT_EQ(run({"upload", "zub://bkt/k", "--body", "@" + real}).exit_code, 0);
    EXPECT_EQ(fake.object("bkt", "k"), "content");
}

TEST_F(ObjectE2E, HeaderTextAndJsonInputAreChecked) {
    fake.clear_requests();
    // The three rows put a line break in a value, in a name, and as a lone carriage return.
    // Metadata becomes request headers, where a line break would start another header.
    for (std::string meta : {"a=1\r\nx-evil: 1", "a\nb=1", "k=v\rw"}) {
        auto r = run({"upload", "zub://bkt/k", "--body", "x", "--meta", meta});
        EXPECT_EQ(r.exit_code, 6) << meta;
    }
    // Two broken JSON texts and one missing file. They need not fail in the same way, so any
    // non-zero exit code passes.
    for (std::string doc : {"{not json", "[1,", "file:///nonexistent/meta.json"}) {
        auto r = run({"set-meta", "zub://bkt/k", "--meta", doc});
        EXPECT_NE(r.exit_code, 0) << doc;
    }
    // Covers both loops: none of the six refused commands reached the fake.
    EXPECT_EQ(fake.request_count(), 0u);
    // Pairs are accepted besides JSON, and the empty pair between the two ampersands does not stop
    // the request.
    auto kv = run({"set-meta", "zub://bkt/k", "--meta", "a=1&&b=2"});
    // Must stop the test here, because back() on an empty list is undefined.
    ASSERT_FALSE(fake.requests().empty());
    auto req = fake.requests().back();
    EXPECT_EQ(req.method, "POST");
    EXPECT_NE(req.target.find("metadata"), std::string::npos);
}

TEST_F(ObjectE2E, DeletesPassTheForceGate) {
    fake.put_object("bkt", "k", "v");
    // Without --force and --confirm the command is refused, and the message spells out the exact
    // confirm text, so a user can copy it.
    auto refused = run({"delete", "zub://bkt/k"});
    EXPECT_EQ(refused.exit_code, 6);
    EXPECT_EQ(message(refused),
              "Validation error: critical delete command 'qo-zub object delete' for 'zub://bkt/k' requires --force and "
              "--confirm zub://bkt/k in non-interactive execution");
    // --force alone does not open the gate: the confirm text has to name the same object. The zero
    // count below covers both refusals.
    auto mismatch = run({"delete", "zub://bkt/k", "--force", "--confirm", "zub://bkt/other"});
    EXPECT_EQ(mismatch.exit_code, 6);
    EXPECT_EQ(fake.request_count(), 0u);
    auto ok = run({"delete", "zub://bkt/k", "--force", "--confirm", "zub://bkt/k", "--version-id", "v1"});
    ASSERT_EQ(ok.exit_code, 0) << ok.err;
    EXPECT_FALSE(fake.object("bkt", "k"));
    // The version must travel in the query; if it were dropped, the object would still vanish from
    // the fake and the check above would pass.
    EXPECT_NE(fake.requests().back().target.find("versionId=v1"), std::string::npos);

    // The comma list is trimmed and its empty parts are dropped: "a.txt, b.txt,," gives the two
    // keys a.txt and b.txt. Neither exists in the bucket, yet the batch succeeds.
    auto batch = run({"batch-delete", "zub://bkt", "--keys", "a.txt, b.txt,,", "--force", "--confirm", "zub://bkt"});
    ASSERT_EQ(batch.exit_code, 0) << batch.err;
    auto req = fake.requests().back();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.headers["content-type"], "application/json");
    // Compares the size, not the text: 59 bytes. A blank kept in front of b.txt would make it 60,
    // and an extra entry with an empty key 70.
    EXPECT_EQ(req.body_size, std::string(R"({"Objects":[{"Key":"a.txt"},{"Key":"b.txt"}],"Quiet":false})").size());
    // A leading bracket marks the value as JSON. Since it does not parse, it is refused and not
    // taken as a key named "[a".
    auto bad = run({"batch-delete", "zub://bkt", "--keys", "[a", "--force", "--confirm", "zub://bkt"});
    EXPECT_EQ(bad.exit_code, 6);
    // An empty key names no object: refused before anything is sent; a key
    // of blanks is a key.
    fake.clear_requests();
    // The three JSON shapes accepted for --keys: an array of strings, a full request document and
    // an array of objects. Unlike the comma list, JSON does not drop empty keys; one of them
    // refuses the whole batch, even beside the good key a.
    for (const char* keys : {R"(["a",""])", R"({"Objects":[{"Key":"a"},{"Key":""}],"Quiet":true})",
                             R"([{"Key":""}])"}) {
        auto empty = run({"batch-delete", "zub://bkt", "--keys", keys, "--force", "--confirm", "zub://bkt"});
        EXPECT_EQ(empty.exit_code, 6) << keys;
        EXPECT_EQ(message(empty),
                  "Validation error: qo-zub object batch-delete: --keys holds an empty key; every key must name an "
                  "object")
            << keys;
    }
    EXPECT_EQ(fake.request_count(), 0u);
    fake.put_object("bkt", "   ", "x");
    fake.put_object("bkt", "a ", "x");
    // The control object: if "a " were trimmed on its way to the request, this one would be
    // deleted instead.
    fake.put_object("bkt", "a", "x");
    // Keys from JSON are taken as written, blanks included, and the document may leave out Quiet.
    auto blank = run({"batch-delete", "zub://bkt", "--keys", R"({"Objects":[{"Key":"   "},{"Key":"a "}]})", "--force",
                      "--confirm", "zub://bkt"});
    EXPECT_EQ(blank.exit_code, 0) << blank.err;
    EXPECT_FALSE(fake.object("bkt", "   "));
    EXPECT_FALSE(fake.object("bkt", "a "));
    EXPECT_TRUE(fake.object("bkt", "a"));
}

TEST_F(ObjectE2E, CopySourceIsEncodedAndRenameStaysInItsBucket) {
    // The server library of the fake decodes header values, so the encoding
    // itself is checked in the helper's unit test.
    fake.put_object("bkt", "dir/a.txt", "data");
    auto r = run({"copy", "zub://bkt/dir/a.txt", "zub://bkt/copy.txt", "--metadata-directive", "COPY"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(fake.requests().back().headers["x-zub-copy-source"], "/bkt/dir/a.txt");
    EXPECT_EQ(fake.requests().back().headers["x-zub-metadata-directive"], "COPY");
    EXPECT_EQ(fake.object("bkt", "copy.txt"), "data");

    // The two ends name different buckets, a and c. The message quotes both, so the user sees
    // which part disagrees.
    auto across = run({"rename", "zub://a/x", "zub://c/y"});
    EXPECT_EQ(across.exit_code, 6);
    EXPECT_EQ(message(across),
              "Validation error: rename destination bucket must match source bucket: source=a, destination=c");
}

// The object an action names is made once, before the force gate, and the
// request goes to that object: a doubled scheme, a --key with a leading
// blank, and both ends of rename.
TEST_F(ObjectE2E, TheGateAndTheRequestTakeOneMadeTarget) {
    // Two objects whose keys differ by one leading blank: trimming the key would delete the wrong
    // one, and the two checks after the delete would both fail.
    fake.put_object("bkt", " k", "x");
    fake.put_object("bkt", "k", "x");
    auto del = run({"delete", "--bucket", " bkt ", "--key", " k", "--force", "--confirm", "zub://bkt/ k"});
    ASSERT_EQ(del.exit_code, 0) << del.err;
    EXPECT_FALSE(fake.object("bkt", " k"));
    EXPECT_TRUE(fake.object("bkt", "k"));

    // The number of requests so far, so that exactly one more can be required and back() is known
    // to belong to the next command.
    auto sent = fake.requests().size();
    auto tags = run({"delete-tagging", "zub://zub://bkt/k", "--force", "--confirm", "zub://bkt/k"});
    ASSERT_EQ(tags.exit_code, 0) << tags.err;
    ASSERT_EQ(fake.requests().size(), sent + 1);
    EXPECT_EQ(fake.requests().back().method, "DELETE");
    EXPECT_NE(fake.requests().back().target.find("tagging"), std::string::npos) << fake.requests().back().target;

    // Repeating the argument as typed is not enough: the confirm text is compared with the cleaned
    // form, and the message shows both.
    auto refused = run({"delete-tagging", "zub://zub://bkt/k", "--force", "--confirm", "zub://zub://bkt/k"});
    EXPECT_EQ(refused.exit_code, 6);
    EXPECT_EQ(message(refused), "Validation error: --confirm 'zub://zub://bkt/k' does not match the critical resource "
                                "'zub://bkt/k' for qo-zub object delete-tagging");

    sent = fake.requests().size();
    run({"rename", "zub://zub://bkt/a", "zub://bkt/c/d"});
    ASSERT_EQ(fake.requests().size(), sent + 1);
    const auto rename = fake.requests().back();
    EXPECT_EQ(rename.method, "PUT");
    EXPECT_NE(rename.target.find("rename"), std::string::npos) << rename.target;
    // The new name is the destination's key without its bucket, with the slash of c/d encoded as
    // %2F.
    EXPECT_NE(rename.target.find("name=c%2Fd"), std::string::npos) << rename.target;
}

TEST_F(ObjectE2E, ListingsCarryTheirPagination) {
    // Two keys lie under p/ and one does not, so a listing that ignored the prefix would return 3.
    for (auto k : {"p/1", "p/2", "q/3"}) fake.put_object("bkt", k, "x");
    auto r = run({"list", "zub://bkt/p/"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(out(r)["pagination"]["total_returned"], 2);
    auto target = fake.requests().back().target;
    // The user gave neither the list type nor a page size; both are filled in by the command.
    EXPECT_NE(target.find("list-type=2"), std::string::npos);
    EXPECT_NE(target.find("max-keys=1000"), std::string::npos);
    EXPECT_NE(target.find("prefix=p%2F"), std::string::npos) << target;

    // A canned answer with status 200, used to show a truncated page together with its markers.
    mirel::test::Fault page;
    page.kind = mirel::test::FaultKind::Body;
    page.status = 200;
    page.body =
        "<?xml version=\"1.0\"?><ListVersionsResult><Name>bkt</Name><IsTruncated>true</IsTruncated>"
        "<NextKeyMarker>p/2</NextKeyMarker><NextVersionIdMarker>v9</NextVersionIdMarker>"
        "<Version><Key>p/2</Key><VersionId>v8</VersionId><IsLatest>true</IsLatest><Size>1</Size></Version>"
        "<DeleteMarker><Key>p/1</Key><VersionId>v7</VersionId></DeleteMarker></ListVersionsResult>";
    fake.add_fault(page);
    auto v = run({"list-versions", "zub://bkt"});
    ASSERT_EQ(v.exit_code, 0) << v.err;
    // The two markers land in different fields: the key marker p/2 becomes next_token and the
    // version marker v9 becomes next_marker.
    EXPECT_EQ(out(v)["pagination"]["next_token"], "p/2");
    EXPECT_EQ(out(v)["pagination"]["next_marker"], "v9");
    // One version and one delete marker make 2, so delete markers count as returned entries.
    EXPECT_EQ(out(v)["pagination"]["total_returned"], 2);
    auto vt = fake.requests().back().target;
    // The markers came with the answer; the request for a first page must not contain any.
    EXPECT_EQ(vt.find("marker"), std::string::npos) << vt;
    // The declared options only: no page markers, no source version.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list-versions", "zub://bkt", "--key-marker", "p/1"},
          std::vector<std::string>{"list-versions", "zub://bkt", "--version-id-marker", "v6"},
          std::vector<std::string>{"copy", "zub://bkt/p/1", "zub://bkt/p/9", "--source-version-id", "v1"}}) {
        auto refused = run(args);
        EXPECT_EQ(refused.exit_code, 6) << args.back();
        // In each row the option stands just before its value, so the second to last word is the
        // one the message must name, such as --key-marker in a row of four words.
        EXPECT_NE(message(refused).find("unexpected argument '" + args[args.size() - 2] + "'"), std::string::npos)
            << message(refused);
    }

    auto head = run({"head", "zub://bkt/p/1"});
    ASSERT_EQ(head.exit_code, 0) << head.err;
    EXPECT_EQ(out(head)["data"]["status_code"], 200);
}

TEST_F(ObjectE2E, SubResourceRequestsAndTheirChecks) {
    fake.put_object("bkt", "k", "v");
    // query is a piece that must occur somewhere in the request target. A header with an empty
    // value means that it must be present, whatever it holds.
    struct Row {
        std::vector<std::string> args;
        std::string method, query;
        std::vector<std::pair<std::string, std::string>> headers;
    };
    // The retention row writes the mode in lower case with blanks around it, and the request still
    // goes out. Its content-md5 depends on the body, so only its presence is asked for.
    const std::vector<Row> rows = {
        {{"set-tagging", "zub://bkt/k", "--tags", "a=1&b=2"}, "PUT", "tagging", {{"content-type", "application/json"}}},
        {{"get-acl", "zub://bkt/k", "--version-id", "v1"}, "GET", "queryVersionID=v1", {}},
        {{"restore", "zub://bkt/k", "--days", "3"}, "POST", "restore", {{"content-type", "application/json"}}},
        {{"link", "zub://bkt/k2", "--source-key", "k", "--acl", "private"}, "PUT", "link",
         {{"x-link-target", "k"}, {"x-zub-acl", "private"}}},
        {{"create-symlink", "--bucket", "bkt", "--key", "s", "--target-key", "k"}, "PUT", "symlink",
         {{"x-symlink-target", "k"}}},
        {{"set-retention", "zub://bkt/k", "--mode", " compliance ", "--retain-until-date", "2030-01-01T00:00:00Z"},
         "PUT", "retention", {{"content-md5", ""}}},
        {{"stat", "zub://bkt/k"}, "GET", "stat", {}},
    };
    for (const auto& row : rows) {
        fake.clear_requests();
        auto r = run(row.args);
        // The exit code is not checked; the row is about the request, and stderr is printed if
        // none was sent.
        ASSERT_FALSE(fake.requests().empty()) << row.args[0] << r.err;
        auto req = fake.requests().back();
        EXPECT_EQ(req.method, row.method) << row.args[0];
        EXPECT_NE(req.target.find(row.query), std::string::npos) << row.args[0] << " " << req.target;
        for (const auto& [k, v] : row.headers) {
            ASSERT_TRUE(req.headers.count(k)) << row.args[0] << " " << k;
            if (!v.empty()) {
                EXPECT_EQ(req.headers[k], v) << row.args[0];
            }
        }
    }
    fake.clear_requests();
    // The leading brace marks the tags as JSON, so broken text is refused and not read as a pair.
    EXPECT_EQ(run({"set-tagging", "zub://bkt/k", "--tags", "{bad"}).exit_code, 6);
    // Bytes that are not UTF-8 end as an error, not an abort.
    for (std::vector<std::string> args : {std::vector<std::string>{"set-tagging", "zub://bkt/k", "--tags", "a=\xff"},
                                          {"set-time", "zub://bkt/k", "--time", "\xff"},
                                          {"set-retention", "zub://bkt/k", "--mode", "COMPLIANCE",
                                           "--retain-until-date", "\xfe"}}) {
        auto r = run(args);
        EXPECT_NE(r.exit_code, 0) << args[0];
        // By shell custom a death by signal reads as 128 plus its number, 134 for an abort. The
        // bound of 100 shuts such values out.
        EXPECT_LT(r.exit_code, 100) << args[0];
    }
    EXPECT_EQ(run({"set-retention", "zub://bkt/k", "--mode", "GOVERNANCE", "--retain-until-date", "d"})
                  .exit_code,
              6);
    // A double quote is legal in a POSIX file name, so the file can be made, but form-upload
    // refuses it with exit code 6.
    auto quoted = file("a\"b.txt", "x");
    auto form = run({"form-upload", "zub://bkt/k", "--body", quoted});
    EXPECT_EQ(form.exit_code, 6) << form.err;
    auto meta = run({"form-upload", "zub://bkt/k", "--body", file("ok.txt", "x"), "--meta", "a\r\nb=1"});
    EXPECT_EQ(meta.exit_code, 6) << meta.err;
    // The list was last cleared before the broken tags, so this covers each refused command from
    // there on.
    EXPECT_EQ(fake.request_count(), 0u);
}

// Each capability row of the object and bucket groups names the method its
// command sends and the API its --describe names.
TEST_F(ObjectE2E, CapabilityRowsNameTheRequestEachCommandSends) {
    fake.put_object("bkt", "k", "v");
    const std::string body = file("body.txt", "x");
    // Each line carries enough arguments to get as far as sending a request. Some lines build on
    // others: copy makes the k2 that delete removes, and new-bucket is created before it is
    // deleted.
    const std::vector<std::vector<std::string>> lines = {
        {"object", "upload", "zub://bkt/u", "--body", body},
        {"object", "download", "zub://bkt/k"},
        {"object", "form-upload", "zub://bkt/f", "--body", body},
        {"object", "copy", "zub://bkt/k", "zub://bkt/k2"},
        {"object", "delete", "zub://bkt/k2", "--force", "--confirm", "zub://bkt/k2"},
        {"object", "batch-delete", "zub://bkt", "--keys", "a", "--force", "--confirm", "zub://bkt"},
        {"object", "list", "zub://bkt"},
        {"object", "list-versions", "zub://bkt"},
        {"object", "head", "zub://bkt/k"},
        {"object", "stat", "zub://bkt/k"},
        {"object", "set-meta", "zub://bkt/k", "--meta", "a=1"},
        {"object", "set-time", "zub://bkt/k", "--time", "2030-01-01T00:00:00Z"},
        {"object", "set-expires", "zub://bkt/k", "--expires", "2030-01-01T00:00:00Z"},
        {"object", "append", "zub://bkt/k", "--body", body, "--offset", "0"},
        {"object", "seal-append", "zub://bkt/k"},
        {"object", "modify", "zub://bkt/k", "--body", body, "--offset", "0"},
        {"object", "rename", "zub://bkt/k", "zub://bkt/k3"},
        {"object", "restore", "zub://bkt/k"},
        {"object", "status", "zub://bkt/k"},
        {"object", "get-acl", "zub://bkt/k"},
        {"object", "set-acl", "zub://bkt/k", "--acl", "private"},
        {"object", "get-tagging", "zub://bkt/k"},
        {"object", "set-tagging", "zub://bkt/k", "--tags", "a=1"},
        {"object", "delete-tagging", "zub://bkt/k", "--force", "--confirm", "zub://bkt/k"},
        {"object", "link", "zub://bkt/k4", "--source-key", "k"},
        {"object", "get-symlink", "zub://bkt/k"},
        {"object", "create-symlink", "--bucket", "bkt", "--key", "s", "--target-key", "k"},
        {"object", "get-fetch-task", "zub://bkt"},
        {"object", "create-fetch-task", "zub://bkt", "--key", "k", "--source-url", "http://x"},
        {"object", "fetch", "zub://bkt", "--key", "k", "--source-url", "http://x"},
        {"object", "set-retention", "zub://bkt/k", "--mode", "COMPLIANCE", "--retain-until-date", "2030-01-01T00:00:00Z"},
        {"object", "get-retention", "zub://bkt/k"},
        {"bucket", "create", "zub://new-bucket"},
        {"bucket", "head", "zub://bkt"},
        {"bucket", "list"},
        {"bucket", "stat", "zub://bkt"},
        {"bucket", "info", "zub://bkt"},
        {"bucket", "location", "zub://bkt"},
        {"bucket", "delete", "zub://new-bucket", "--force", "--confirm", "zub://new-bucket"},
    };
    std::map<std::string, json> rows;
    for (auto group : {"object", "bucket"}) {
        // run_cli is used here because run() would put `object` in front, and this test also needs
        // the bucket group.
        auto caps = run_cli({"capabilities", "--view", "full", "--group", group});
        ASSERT_EQ(caps.exit_code, 0) << caps.err;
        const json listed = out(caps)["data"]["capabilities"];
        for (const auto& row : listed) rows[row["command"]] = row;
    }
    // The 39 lines, 32 for objects and 7 for buckets, are all different. With equal sizes and the
    // lookup in the loop, rows and lines match one to one, so a new capability fails here until it
    // gets a line.
    EXPECT_EQ(rows.size(), lines.size());
    for (const auto& line : lines) {
        const std::string command = "qo-zub " + line[0] + " " + line[1];
        SCOPED_TRACE(command);
        ASSERT_TRUE(rows.contains(command));
        fake.clear_requests();
        auto r = run_cli(line);
        auto sent = fake.requests();
        ASSERT_FALSE(sent.empty()) << r.err;
        // The last request is the one compared, so a command may send others before it. The exit
        // code is not looked at.
        EXPECT_EQ(rows[command]["method"], sent.back().method);
        // Only group and action are passed, without required options, and a description must still
        // come back with exit code 0.
        auto describe = run_cli({line[0], line[1], "--describe"});
        ASSERT_EQ(describe.exit_code, 0) << describe.err;
        // The row holds a list of APIs; it must have exactly one entry, equal to the name in the
        // description.
        EXPECT_EQ(rows[command]["apis"], json::array({out(describe)["data"]["api"]}));
    }
}

}  // namespace
