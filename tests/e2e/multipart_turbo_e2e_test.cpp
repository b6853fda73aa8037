// The `qo-zub multipart` and `qo-zub turbo` groups run as a user would,
// against the loopback object-storage fake.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/test_support.hpp"
#include "support/zub_cli_fixture.hpp"

using mirel::test::Fault;
using mirel::test::FaultKind;
using mirel::test::ProcessResult;
using mirel::test::run_process;
using mirel::test::zub_cli_argv;
using mirel::test::zub_cli_options;
using nlohmann::json;

namespace {

// The default-constructed second iterator marks end of stream, so the whole file is read byte for
// byte. A file that cannot be opened yields an empty string, which makes json::parse throw in
// GoldenDescriptions.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Fixture for both command groups. Each test starts the real command through run, then checks two
// sides: the process result (exit code, JSON on stdout, error text) and what the fake recorded or
// stored. An exit code alone would not show how often a request was sent.
class MultipartTurboE2E : public mirel::test::ZubCliTest {
protected:
    void SetUp() override { fake.create_bucket("bkt"); }

    // Retries default to "0" so that one command sends a request at most once and request counts
    // stay exact. Tests about retrying pass "3", which allows four sends: the first and three
    // more.
    ProcessResult run(std::vector<std::string> args, std::optional<std::string> retries = "0",
                      std::string stdin_data = {}) {
        auto o = zub_cli_options({.endpoint = fake.endpoint(), .home = home.path(), .max_retry_count = retries});
        o.stdin_data = std::move(stdin_data);
        return run_process(zub_cli_argv(std::move(args)), o);
    }
    static json out(const ProcessResult& r) { return json::parse(r.out); }
    // The unnamed stream is destroyed at the end of its statement, which flushes and closes the
    // file before the path is handed to a child process. Reusing a name overwrites the earlier
    // content.
    std::string file(const std::string& name, const std::string& data) {
        auto p = work / name;
        std::ofstream(p, std::ios::binary) << data;
        return p.string();
    }
    // The id is picked out of the raw output by pattern. Failures use EXPECT because ASSERT needs
    // a function returning void; without a match the result is an empty string. The command itself
    // reaches the fake, so tests that count all requests must clear the log afterwards.
    std::string create_upload(const std::string& key) {
        auto r = run({"multipart", "create", "zub://bkt/" + key});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::smatch m;
        EXPECT_TRUE(std::regex_search(r.out, m, std::regex("upload-[0-9]+"))) << r.out;
        return m.str();
    }
    // Counts attempts, not commands, since each retry is recorded as its own request. The fragment
    // is a plain substring of path and query, so parameter order matters, and "partNumber=1" would
    // also match part 10.
    std::size_t sent(const std::string& method, const std::string& fragment) const {
        std::size_t n = 0;
        for (const auto& q : fake.requests())
            if (q.method == method && q.target.find(fragment) != std::string::npos) ++n;
        return n;
    }
};

// Parts from a file survive a 503 and a dropped reply (each retry sends the
// whole file again), list-parts pages by its marker, complete joins the parts.
TEST_F(MultipartTurboE2E, UploadListPartsAndComplete) {
    const std::string id = create_upload("big");
    const std::string one(5000, 'a');
    // Two faults cost two attempts, one refused with a status and one broken in transfer. The
    // third succeeds, within the four that a retry count of 3 allows, hence the three PUTs
    // expected below.
    fake.add_fault({.kind = FaultKind::Status, .status = 503, .method = "PUT", .path_contains = "partNumber=1"});
    fake.add_fault({.kind = FaultKind::DropMidBody, .method = "PUT", .path_contains = "partNumber=1"});
    auto up = run({"multipart", "upload", "zub://bkt/big", "--upload-id", id, "--part-number", "1", "--body",
                   "file://" + file("p1", one)},
                  "3");
    ASSERT_EQ(up.exit_code, 0) << up.err;
    EXPECT_EQ(sent("PUT", "partNumber=1"), 3u);
    // Only part 1 has been uploaded so far, so every PUT must carry 5000 bytes. A retry that went
    // on from the file's current read position would send fewer. Keep this loop ahead of parts 2
    // and 3, whose bodies are 5 bytes long.
    for (const auto& q : fake.requests())
        if (q.method == "PUT") {
            EXPECT_EQ(q.body_size, one.size());
        }
    for (const char* n : {"2", "3"}) {
        auto r = run({"multipart", "upload", "--bucket", "bkt", "--key", "big", "--upload-id", id, "--part-number", n,
                      "--body", std::string("part") + n});
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }

    std::vector<int> seen;
    std::optional<std::string> marker;
    // Three parts at one per page need three passes. The bound of five ends the test if the marker
    // never runs out, and the comparison of seen then fails on the repeated parts.
    for (int page = 0; page < 5; ++page) {
        std::vector<std::string> args{"multipart", "list-parts", "zub://bkt/big", "--upload-id", id, "--max-parts", "1"};
        // The first page is asked for without a marker; later ones pass on the previous page's
        // next_token.
        if (marker) args.insert(args.end(), {"--part-number-marker", *marker});
        auto r = run(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        auto e = out(r);
        // total_returned counts the parts on this page, so it is 1 each time and not 3.
        EXPECT_EQ(e["pagination"]["total_returned"], 1);
        EXPECT_TRUE(e["request_id"].get<std::string>().starts_with("fake-"));
        for (const auto& p : e["data"]["parts"]) seen.push_back(p["part_number"].get<int>());
        if (!e["pagination"].contains("next_token")) break;
        marker = e["pagination"]["next_token"].get<std::string>();
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));

    // The ETags are made up rather than taken from the uploads, so this step checks the joining of
    // parts and not ETag matching.
    auto done = run({"multipart", "complete", "zub://bkt/big", "--upload-id", id, "--parts",
                     R"([{"PartNumber":1,"ETag":"a"},{"PartNumber":2,"ETag":"b"},{"PartNumber":3,"ETag":"c"}])"});
    ASSERT_EQ(done.exit_code, 0) << done.err;
    // The joined object is 5010 bytes: 5000 of 'a', then "part2" and "part3" in part order.
    EXPECT_EQ(fake.object("bkt", "big"), one + "part2part3");
}

// With uploads on a, b and c and a page size of 2, the first page holds a and b and its token is
// the last key, "b". The second call resumes after it and returns c alone, with no further token.
TEST_F(MultipartTurboE2E, ListUploadsPagesByKeyMarker) {
    for (const char* k : {"a", "b", "c"}) create_upload(k);
    auto first = run({"multipart", "list", "zub://bkt", "--max-uploads", "2"});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    auto e = out(first);
    EXPECT_EQ(e["data"]["uploads"].size(), 2u);
    EXPECT_EQ(e["pagination"]["next_token"], "b");
    EXPECT_EQ(e["pagination"]["total_returned"], 2);
    // next_token carries only the key, so the upload id marker has to be taken from the data of
    // the first page.
    auto rest = out(run({"multipart", "list", "--bucket", "bkt", "--key-marker", "b", "--upload-id-marker",
                         e["data"]["next_upload_id_marker"].get<std::string>()}));
    ASSERT_EQ(rest["data"]["uploads"].size(), 1u);
    EXPECT_EQ(rest["data"]["uploads"][0]["key"], "c");
    EXPECT_FALSE(rest["pagination"].contains("next_token"));
    // Only the first command set a page size, so exactly one request may carry it.
    EXPECT_EQ(sent("GET", "max-uploads=2"), 1u);
}

// A 2xx reply that cannot be decoded is retried like a broken transfer; the
// last decode error is reported when no attempt is left.
TEST_F(MultipartTurboE2E, UndecodableListingIsRetried) {
    // bad_replies is how many replies the fake spoils, sends how many requests must result, and ok
    // whether the command succeeds in the end.
    struct Case {
        std::string retries;
        int bad_replies;
        std::size_t sends;
        bool ok;
    };
    const std::string id = create_upload("k");
    // With no retries, one bad reply is final. With 3 retries and 9 bad replies, all 4 attempts
    // fail. With 3 retries and 2 bad replies, the third request gets a good listing.
    for (const auto& c : std::vector<Case>{{"0", 1, 1, false}, {"3", 9, 4, false}, {"3", 2, 3, true}}) {
        // The second case uses up only 4 of its 9 faults; the 5 left over would spoil the third
        // case if they were not cleared. The request log is cleared so that sends counts this case
        // alone.
        fake.clear_faults();
        fake.clear_requests();
        // The status is 200, so only decoding can fail: MaxParts is not a number and the root
        // element is never closed.
        fake.add_fault({.kind = FaultKind::Body, .status = 200, .body = "<ListPartsResult><MaxParts>many</MaxParts>",
                        .times = c.bad_replies, .method = "GET"});
        auto r = run({"multipart", "list-parts", "zub://bkt/k", "--upload-id", id}, c.retries);
        EXPECT_EQ(r.exit_code == 0, c.ok) << c.retries << r.err;
        EXPECT_EQ(sent("GET", "uploadId="), c.sends) << c.retries;
        if (!c.ok) {
            EXPECT_NE(message(r).find("Failed to parse ListParts response"), std::string::npos) << message(r);
        }
    }
}

// Refusals before anything is sent: bodies naming missing files, header
// values with line breaks, an abort without an upload id, list without key.
TEST_F(MultipartTurboE2E, RefusalsSendNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Each message is a fragment to be found in the reported error. The empty-id aborts are tried
    // with --force and with --dry-run, so neither flag may get past that check. The directory case
    // names a path that exists but is no regular file. The upper bound for part numbers is the
    // largest unsigned 32-bit value.
    const std::vector<Case> cases = {
        {{"multipart", "upload", "zub://bkt/k", "--upload-id", "u", "--part-number", "1", "--body",
          "file://" + (work / "missing").string()},
         "missing"},
        {{"multipart", "upload", "zub://bkt/k", "--upload-id", "u", "--part-number", "1", "--body",
          "file://" + work.path().string()},
         "is not a regular file"},
        {{"turbo", "append", "zub://bkt/k", "--body", "file://" + (work / "missing").string()}, "missing"},
        {{"turbo", "append", "zub://bkt/k", "--body", "x", "--turbo-token", "t\r\nx-evil: 1"}, "header"},
        {{"multipart", "copy", "zub://bkt/k", "--upload-id", "u", "--part-number", "1", "--copy-source", "/b/k\nx"},
         "header"},
        {{"multipart", "abort", "zub://bkt/k", "--upload-id", "", "--force"},
         "--upload-id must not be empty for `qo-zub multipart abort`"},
        {{"multipart", "abort", "zub://bkt/k", "--upload-id", "", "--dry-run"},
         "--upload-id must not be empty for `qo-zub multipart abort`"},
        // An empty upload id would address the object itself.
        {{"multipart", "upload", "zub://bkt/k", "--upload-id", "", "--part-number", "1", "--body", "x"},
         "--upload-id must not be empty for `qo-zub multipart upload`"},
        {{"multipart", "copy", "zub://bkt/k", "--upload-id", "", "--part-number", "1", "--copy-source", "/b/k"},
         "--upload-id must not be empty for `qo-zub multipart copy`"},
        {{"multipart", "complete", "zub://bkt/k", "--upload-id", "", "--parts", "1:e"},
         "--upload-id must not be empty for `qo-zub multipart complete`"},
        {{"multipart", "list-parts", "zub://bkt/k", "--upload-id", ""},
         "--upload-id must not be empty for `qo-zub multipart list-parts`"},
        {{"turbo", "list"}, "`--key` is required for turbo list"},
        {{"multipart", "list", "--dry-run"}, "bucket name is required (provide zub://bucket or --bucket NAME)"},
        {{"turbo", "--dry-run"}, "`qo-zub turbo` requires a subcommand"},
        // A narrower number is read signed, then held to its own range.
        {{"turbo", "open", "zub://bkt/k", "--mode=-1"}, "-1 is not in 0..=1"},
        {{"multipart", "upload", "zub://bkt/k", "--upload-id", "u", "--part-number=-1", "--body", "x"},
         "-1 is not in 0..=4294967295"},
    };
    // Failure output names the case by args[1], so every row needs at least two arguments.
    for (const auto& c : cases) {
        auto r = run(c.args);
        EXPECT_NE(r.exit_code, 0) << c.args[1];
        EXPECT_NE(message(r).find(c.message), std::string::npos) << c.args[1] << ": " << message(r);
    }
    // One check covers all the cases, because this test uses a made-up upload id and never calls
    // create_upload, which would itself send a request.
    EXPECT_EQ(fake.request_count(), 0u);
}

// Here stdin is not a terminal, so no question can be put to the user. Only --force lets the abort
// through; --yes or a matching --confirm is not enough on its own.
TEST_F(MultipartTurboE2E, AbortGatesWithoutATerminal) {
    struct Case {
        std::vector<std::string> flags;
        bool sent;
    };
    const std::vector<Case> cases = {
        {{}, false},
        {{"--yes"}, false},
        {{"--confirm", "zub://bkt/k"}, false},
        {{"--force"}, true},
        {{"--force", "--confirm", "zub://bkt/k"}, true},
    };
    for (const auto& c : cases) {
        // A case that succeeds uses up its upload, so each one gets a fresh id. The log is cleared
        // after the creation and before the abort.
        const std::string id = create_upload("k");
        fake.clear_requests();
        std::vector<std::string> args{"multipart", "abort", "zub://bkt/k", "--upload-id", id};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        auto r = run(args);
        EXPECT_EQ(r.exit_code == 0, c.sent) << r.err;
        // The exit code alone is not enough: a refused abort must also have sent no DELETE.
        EXPECT_EQ(sent("DELETE", "uploadId=" + id), c.sent ? 1u : 0u);
        if (!c.sent) {
            EXPECT_EQ(message(r),
                      "Validation error: qo-zub multipart abort requires --force (or run in an interactive terminal)");
        }
    }
}

// At a terminal the abort asks, unless --force or --yes answers for the user.
TEST_F(MultipartTurboE2E, AbortGatesAtATerminal) {
    struct Case {
        std::vector<std::string> flags;
        std::string answer;  // empty: no question expected
        bool sent;
    };
    // --yes suffices here, although the same flag is refused when there is no terminal. A typed
    // "no" ends in a non-zero exit and no DELETE.
    const std::vector<Case> cases = {
        {{}, "yes", true}, {{}, "no", false}, {{"--yes"}, "", true}, {{"--force"}, "", true}};
    // Builds the child's environment by hand, since run_process is not used here: this process's
    // variables first, then the fixture's settings laid over them. The map keeps one value per
    // name, so the fixture's value wins.
    std::map<std::string, std::string> env_map;
    for (char** e = environ; *e; ++e) {
        // Splits at the first '=' only, because a value may contain more of them.
        std::string kv(*e);
        if (auto eq = kv.find('='); eq != std::string::npos) env_map[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : zub_cli_options({.endpoint = fake.endpoint(), .home = home.path()}).env) {
        if (v) {
            env_map[k] = *v;
        } else {
            // An entry without a value means the variable must be unset, so that one inherited
            // from the developer's shell cannot reach the child.
            env_map.erase(k);
        }
    }
    // envp points into these strings for every case, so the vector must not change once the loop
    // has started.
    std::vector<std::string> env_strings;
    for (const auto& [k, v] : env_map) env_strings.push_back(k + "=" + v);
    for (const auto& c : cases) {
        const std::string id = create_upload("k");
        fake.clear_requests();
        std::vector<std::string> args = zub_cli_argv({"multipart", "abort", "zub://bkt/k", "--upload-id", id}, {});
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        // Everything the child needs is built before the fork: the test
        // process runs the fake's threads, so the child must not allocate.
        std::vector<char*> argv;
        // The pointers refer to the buffers in args, so all flags must be added before this; a
        // later insertion could move the strings and leave argv dangling.
        for (auto& a : args) argv.push_back(a.data());
        // execve finds the end of both arrays by their null pointer.
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env_strings) envp.push_back(e.data());
        envp.push_back(nullptr);
        int master = -1;
        // forkpty gives the child a pseudo-terminal as stdin, stdout and stderr, so the command
        // sees an interactive user. The parent reads the screen and types through master.
        pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        // execve returns only on failure. _exit then leaves without running the exit handlers or
        // flushing the buffers copied from the test process, and 127 shows up as a failed command.
        if (pid == 0) {
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        std::string seen;
        bool asked = false;
        // Collects output until the child is gone. On Linux, reading the master after the other
        // side has closed gives an error rather than end of file, so n <= 0 is the normal way out.
        // The 60 seconds apply to each wait, not to the whole run.
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 60000) <= 0) break;
            char buf[512];
            auto n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            seen.append(buf, static_cast<std::size_t>(n));
            // The whole text so far is searched because the prompt may arrive split over several
            // reads. It stays in seen, so without the asked flag the answer would be typed again
            // after every later read.
            if (!asked && seen.find("Type 'yes' to proceed: ") != std::string::npos) {
                asked = true;
                // The newline hands the line over to the reader. Where no question is expected, an
                // unexpected one still gets an empty line, so the command can go on and the check
                // on asked fails.
                std::string line = c.answer + "\n";
                ASSERT_EQ(::write(master, line.data(), line.size()), static_cast<ssize_t>(line.size()));
            }
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(master);
        EXPECT_EQ(asked, !c.answer.empty()) << seen;
        EXPECT_EQ(WEXITSTATUS(status) == 0, c.sent) << seen;
        EXPECT_EQ(sent("DELETE", "uploadId=" + id), c.sent ? 1u : 0u) << seen;
        if (asked) {
            // The question must name both the command and its target, so the user can see what is
            // about to be destroyed.
            EXPECT_NE(seen.find("destructive command 'qo-zub multipart abort' targeting 'zub://bkt/k'"),
                      std::string::npos)
                << seen;
        }
    }
}

// A session: open hands out the token, appends from a file and from text go
// through it, a 503 resends the whole file, a dropped reply to the
// non-idempotent append is reported, never sent twice.
TEST_F(MultipartTurboE2E, TurboSession) {
    auto open = run({"turbo", "open", "--bucket", "bkt", "--key", "log"});
    ASSERT_EQ(open.exit_code, 0) << open.err;
    // The token comes from the reply headers shown in the output. Each later append and the close
    // must present it.
    const std::string token = out(open)["data"]["headers"]["x-zub-turbo-token"];
    ASSERT_FALSE(token.empty());
    const std::string chunk(3000, 'z');
    const std::string path = file("chunk", chunk);

    // A 503 may be retried even for an append, since the refused request added nothing. The second
    // send must again carry all 3000 bytes.
    fake.add_fault({.kind = FaultKind::Status, .status = 503, .method = "POST", .path_contains = "appendturbo"});
    auto a1 = run({"turbo", "append", "zub://bkt/log", "--turbo-token", token, "--body", path}, "3");
    ASSERT_EQ(a1.exit_code, 0) << a1.err;
    std::size_t appends = 0;
    for (const auto& q : fake.requests())
        if (q.target.find("appendturbo") != std::string::npos) {
            ++appends;
            EXPECT_EQ(q.body_size, chunk.size());
            EXPECT_EQ(q.headers.at("content-type"), "application/octet-stream");
            EXPECT_EQ(q.headers.at("content-length"), std::to_string(chunk.size()));
        }
    EXPECT_EQ(appends, 2u);

    fake.clear_requests();
    // Here the append takes effect but its reply is lost. Three retries are allowed, yet the
    // command must fail after one send, because a second could add the chunk twice.
    fake.add_fault({.kind = FaultKind::DropMidBody, .method = "POST", .path_contains = "appendturbo"});
    auto a2 = run({"turbo", "append", "zub://bkt/log", "--turbo-token", token, "--body", path}, "3");
    EXPECT_NE(a2.exit_code, 0);
    EXPECT_EQ(sent("POST", "appendturbo"), 1u);
    auto a3 = run({"turbo", "append", "zub://bkt/log", "--turbo-token", token, "--body", "+tail"});
    ASSERT_EQ(a3.exit_code, 0) << a3.err;
    // The second chunk is from the append whose reply was dropped: 3000 + 3000 + 5 bytes. A resend
    // would show up here as a third chunk.
    EXPECT_EQ(fake.object("bkt", "log"), chunk + chunk + "+tail");

    auto wrong = run({"turbo", "append", "zub://bkt/log", "--turbo-token", "nope", "--body", "x"});
    EXPECT_NE(wrong.exit_code, 0);
    auto list = run({"turbo", "list", "zub://bkt", "--key", "log", "--max-keys", "100", "--marker", "m"});
    ASSERT_EQ(list.exit_code, 0) << list.err;
    // The query is matched as one string, so the test also fixes the parameter order and the
    // trailing '=' of a parameter without a value.
    EXPECT_EQ(sent("GET", "listopenedturbo=&marker=m&max-keys=100"), 1u);
    auto close = run({"turbo", "close", "zub://bkt/log", "--turbo-token", token});
    ASSERT_EQ(close.exit_code, 0) << close.err;
    // mode=1 goes out although no option asked for it; RequestsAsATable expects mode=0 from an
    // open.
    EXPECT_EQ(sent("POST", "closeturbo=&mode=1"), 1u);
    // Once closed, the session no longer accepts appends, even with the token that was valid
    // before.
    auto after = run({"turbo", "append", "zub://bkt/log", "--turbo-token", token, "--body", "x"});
    EXPECT_NE(after.exit_code, 0);
}

// Each dry run must succeed and print its plan without contacting the fake. The upload ids are
// made up, and the abort needs neither --force nor a terminal.
TEST_F(MultipartTurboE2E, PlansAsATable) {
    // step is the single request the plan lists; an empty warning means that none is expected.
    struct Row {
        std::vector<std::string> args;
        std::string step, risk;
        int affected;
        std::string warning;
    };
    const std::string mp = "Request body is omitted from dry-run output; validate your part list/body before execution.";
    const std::string tb = "Turbo request body is omitted from dry-run output; validate payload before execution.";
    // Input is not checked here: a parts list that is not JSON still gets a plan and only a
    // warning. Likewise turbo list is planned without the key that a real run requires.
    const std::vector<Row> rows = {
        {{"multipart", "create", "zub://bkt/dir/k"}, "POST zub://bkt/dir/k", "medium", 0, ""},
        {{"multipart", "upload", "zub://bkt/k", "--upload-id", "u", "--part-number", "1", "--body", "-"},
         "PUT zub://bkt/k", "medium", 0, mp},
        {{"multipart", "complete", "zub://bkt/k", "--upload-id", "u", "--parts", "not json"}, "POST zub://bkt/k",
         "medium", 0, mp},
        {{"multipart", "abort", "--bucket", "bkt", "--key", "k", "--upload-id", "u"}, "DELETE zub://bkt/k", "high", 1,
         ""},
        {{"multipart", "list", "zub://bkt"}, "GET zub://bkt", "low", 0, ""},
        {{"turbo", "open", "zub://bkt/k"}, "POST zub://bkt/k", "medium", 1, tb},
        {{"turbo", "append", "zub://bkt/k", "--body", "-"}, "POST zub://bkt/k", "medium", 1, tb},
        {{"turbo", "list", "--bucket", "bkt"}, "GET zub://bkt/", "low", 1, ""},
    };
    for (const auto& row : rows) {
        auto args = row.args;
        args.push_back("--dry-run");
        auto r = run(args, "0", "stdin must stay unread");
        ASSERT_EQ(r.exit_code, 0) << row.args[1] << ": " << r.err;
        auto d = out(r)["data"];
        EXPECT_EQ(d["action"], "qo-zub " + row.args[0] + " " + row.args[1]);
        EXPECT_EQ(d["plan"], json::array({row.step})) << row.args[1];
        EXPECT_EQ(d["impact"]["risk_level"], row.risk) << row.args[1];
        EXPECT_EQ(d["impact"]["affected_objects"], row.affected) << row.args[1];
        // An output without a warnings field is treated like one with an empty list.
        EXPECT_EQ(d.value("warnings", json::array()), row.warning.empty() ? json::array() : json::array({row.warning}));
    }
    EXPECT_EQ(fake.request_count(), 0u);
}

// Golden records: the describe output of a few actions and groups.
TEST_F(MultipartTurboE2E, GoldenDescriptions) {
    struct Case {
        std::vector<std::string> args;
        std::string golden;
    };
    // Describing an action does not need its usual arguments: abort is given no key, and close
    // neither key nor token.
    const std::vector<Case> cases = {
        {{"multipart", "--describe"}, "multipart_group.json"},
        {{"multipart", "abort", "--upload-id", "u", "--describe"}, "multipart_abort.json"},
        {{"multipart", "list", "--describe"}, "multipart_list.json"},
        {{"turbo", "--describe"}, "turbo_group.json"},
        {{"turbo", "close", "--describe"}, "turbo_close.json"},
    };
    for (const auto& c : cases) {
        auto r = run(c.args);
        ASSERT_EQ(r.exit_code, 0) << c.golden << r.err;
        auto got = out(r);
        // The id is removed before comparing, so the golden files must not contain one.
        got.erase("request_id");
        // Both sides are compared as parsed JSON, so key order and whitespace in the golden file
        // do not matter. On a mismatch the actual output is printed in full, indented.
        EXPECT_EQ(got, json::parse(read_file(std::string(MIREL_TEST_DATA_DIR) + "/describe/" + c.golden)))
            << c.golden << "\n"
            << got.dump(2);
    }
}

// The request each action sends, as a table of method, query and headers.
TEST_F(MultipartTurboE2E, RequestsAsATable) {
    // absent lists header names that must not be sent, such as one spelled like the option ("acl",
    // "grant-read") or one for an option that was not given.
    struct Row {
        std::vector<std::string> args;
        std::string method, target;
        std::map<std::string, std::string> headers;  // expected values
        std::vector<std::string> absent;
    };
    // The copy row puts this id in its arguments and its expected target, so the upload must exist
    // before the table is built. The source object is stored for the same row.
    const std::string id = create_upload("k");
    fake.put_object("bkt", "src", "0123456789");
    // The list row tells unset from zero: an empty prefix is left out of the query, while a
    // max-uploads of 0 is still sent.
    const std::vector<Row> rows = {
        {{"multipart", "create", "zub://bkt/n", "--forbid-overwrite", "--acl", "private", "--tagging", "a=1&b=2"},
         "POST",
         "/bkt/n?uploads=",
         {{"x-forbid-overwrite", "true"}, {"x-zub-acl", "private"}, {"x-tagging", "a=1&b=2"}},
         {"acl"}},
        {{"multipart", "copy", "zub://bkt/k", "--upload-id", id, "--part-number", "4", "--copy-source", "bkt/src",
          "--copy-source-part-number", "3"},
         "PUT",
         "/bkt/k?partNumber=4&uploadId=" + id,
         {{"x-zub-copy-source", "bkt/src"}, {"x-zub-copy-source-part-number", "3"}},
         {"x-zub-copy-source-range"}},
        {{"multipart", "list", "zub://bkt", "--prefix", "", "--max-uploads", "0"},
         "GET",
         "/bkt?max-uploads=0&uploads=",
         {},
         {}},
        {{"turbo", "open", "--bucket", "bkt", "--key", "t", "--grant-read", "id=1"},
         "POST",
         "/bkt/t?mode=0&openturbo=",
         {{"x-zub-grant-read", "id=1"}},
         {"x-zub-turbo-token", "grant-read"}},
    };
    for (const auto& row : rows) {
        // Clearing the log for each row makes reqs[0] this row's request; the first pass also
        // drops the one from create_upload.
        fake.clear_requests();
        auto r = run(row.args);
        EXPECT_EQ(r.exit_code, 0) << row.args[1] << r.err;
        auto reqs = fake.requests();
        // Must stop the test on failure, because reqs[0] is read right after it.
        ASSERT_EQ(reqs.size(), 1u) << row.args[1];
        EXPECT_EQ(reqs[0].method, row.method);
        EXPECT_EQ(reqs[0].target, row.target);
        for (const auto& [k, v] : row.headers) {
            // Indexing adds an empty entry for a missing header, so the test reports a mismatch
            // instead of throwing. That changes only the local copy, but a name listed in both
            // headers and absent would then count as present.
            EXPECT_EQ(reqs[0].headers[k], v) << row.args[1] << " " << k;
        }
        for (const auto& k : row.absent) {
            EXPECT_FALSE(reqs[0].headers.count(k)) << row.args[1] << " " << k;
        }
    }
}

}  // namespace
