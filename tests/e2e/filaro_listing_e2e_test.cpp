// Drive listing and namespace commands as a user runs them, against the
// in-process drive fake: ls of instances, spaces and folders with paging,
// --by-name, manifests, stat and cat; du; dry-run plans.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "core/config/profile.hpp"
#include "fakes/filaro/filaro_fake.hpp"
#include "filaro/handler/listing/find.hpp"
#include "filaro/handler/listing/namespace_ops.hpp"
#include "support/filaro_cli_env.hpp"
#include "support/test_support.hpp"

using mirel::test::built_program;
using mirel::test::FilaroFake;
using mirel::test::ProcessOptions;
using mirel::test::ProcessResult;
using mirel::test::read_file;
using mirel::test::run_process;
using mirel::test::TempDir;
using nlohmann::json;

namespace {

// Commands run as child processes against a fake inside the test process. A test can therefore
// change the drive between two commands and afterwards read from the journal which requests were
// sent.
class FilaroListingE2E : public ::testing::Test {
protected:
    FilaroFake fake;
    TempDir home;

    // The sizes matter to the later totals: 5 bytes in a.txt, 10 in docs/b.txt and 3 in
    // docs/c.txt, 18 in all. The folder docs is not created by a call of its own; it exists
    // through its files.
    void SetUp() override {
        fake.add_instance("inst-1", "Docs");
        fake.add_space("inst-1", "sp-1", "Team");
        fake.put_file("inst-1", "sp-1", "a.txt", "hello");
        fake.put_file("inst-1", "sp-1", "docs/b.txt", "0123456789");
        fake.put_file("inst-1", "sp-1", "docs/c.txt", "abc");
    }

    // Goes through the unified executable, so the family word is put before the arguments. The
    // temporary home is also the working directory, which keeps relative paths such as ./d away
    // from the source tree.
    ProcessResult run(std::vector<std::string> args) const {
        args.insert(args.begin(), {built_program("mirel-cli").string(), "qo-filaro"});
        ProcessOptions o = mirel::test::filaro_cli_options(fake, home.path());
        o.cwd = home.path().string();
        return run_process(args, o);
    }

    // For commands that must succeed. A failed run is recorded but does not stop the test, and
    // output that does not parse comes back as null instead of a discarded value, so that the
    // caller can still take v["data"] from it.
    json ok(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--output", "json"});
        auto r = run(args);
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        auto v = json::parse(r.out, nullptr, false);
        return v.is_discarded() ? json() : v;
    }

    // Returns the query strings of the service's GET requests in the order they were sent. The
    // path must end with the given text: "/v1/instances" matches the listing but not
    // "/v1/instances/inst-1". Requests to the authorization server are left out.
    std::vector<std::string> queries(const std::string& path_contains) const {
        std::vector<std::string> out;
        for (const auto& e : fake.journal())
            if (!e.auth_server && e.method == "GET" && e.path.find(path_contains) != std::string::npos &&
                e.path.find(path_contains) + path_contains.size() == e.path.size())
                out.push_back(e.query);
        return out;
    }
};

TEST_F(FilaroListingE2E, InstancesArePagedUpToMaxKeys) {
    // With inst-1 from SetUp this makes five instances, so a limit of 3 leaves two for the marker.
    for (int i = 2; i <= 5; ++i) fake.add_instance("inst-" + std::to_string(i));
    fake.clear_journal();
    auto v = ok({"ls", "--max-keys", "3"});
    const auto& d = v["data"];
    ASSERT_EQ(d["instances"].size(), 3u);
    EXPECT_EQ(d["scope"], "instances");
    EXPECT_EQ(d["is_truncated"], true);
    EXPECT_EQ(d["next_marker"], v["pagination"]["next_marker"]);
    EXPECT_EQ(v["pagination"]["total_returned"], 3);
    // One request with limit=3 shows that --max-keys is passed on as the page size, instead of a
    // larger page being fetched and cut.
    EXPECT_EQ(queries("/v1/instances"), std::vector<std::string>{"limit=3"});
    // The marker continues the listing to its end.
    auto rest = ok({"ls", "--marker", d["next_marker"].get<std::string>()});
    EXPECT_EQ(rest["data"]["instances"].size(), 2u);
    EXPECT_EQ(rest["data"]["is_truncated"], false);
    EXPECT_EQ(rest["data"]["next_marker"], "");
    // A finished listing may leave next_marker out of the pagination or set it to null; both are
    // accepted here, whereas the data part must hold an empty string.
    EXPECT_FALSE(rest["pagination"].contains("next_marker") && !rest["pagination"]["next_marker"].is_null());
}

TEST_F(FilaroListingE2E, SpacesOfAnInstanceAndTheirManifest) {
    fake.add_space("inst-1", "sp-2", "Other");
    // The directory "out" does not exist yet, so the command has to create it before it can write
    // the manifest.
    auto manifest = home.path() / "out" / "m.csv";
    auto v = ok({"ls", "filaro://inst-1", "--manifest-path", manifest.string()});
    const auto& d = v["data"];
    EXPECT_EQ(d["scope"], "spaces");
    EXPECT_EQ(d["instance"], "inst-1");
    ASSERT_EQ(d["spaces"].size(), 2u);
    EXPECT_EQ(d["spaces"][0]["space_id"], "sp-1");
    // The run uses the access-key mode, where the root space is not part of the answer; the OAuth
    // test further down covers the case that has it.
    EXPECT_FALSE(d.contains("root_space"));
    EXPECT_EQ(d["manifest_path"], manifest.string());
    // The manifest has the same columns for every command. A space has no destination, etag or
    // checksum, so those cells stay empty and the size is 0.
    EXPECT_EQ(read_file(manifest),
              "command,operation,source,destination,size,etag,crc64\n"
              "qo-filaro ls,list,filaro://inst-1/sp-1,,0,,\n"
              "qo-filaro ls,list,filaro://inst-1/sp-2,,0,,\n");
}

TEST_F(FilaroListingE2E, FolderLevelListsFoldersThenFilesAcrossPages) {
    fake.put_file("inst-1", "sp-1", "e.txt", "e");
    fake.clear_journal();
    // The column list is deliberately untidy: blanks around the names and empty entries, also the
    // one after the last comma, must be dropped and must not become columns.
    auto r = run({"--output", "csv", "ls", "filaro://inst-1/sp-1", "--columns", " file_path , ,is_folder,"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // By name alone docs/ would come after a.txt, so this order shows that folders are put before
    // files.
    EXPECT_EQ(r.out, "file_path,is_folder\ndocs/,true\na.txt,false\ne.txt,false\n");

    // The folder is given without its closing slash here and with it in the next call. The marker
    // of the first listing works in the second, so both spellings mean the same folder, and target
    // repeats the one that was typed.
    auto j = ok({"ls", "filaro://inst-1/sp-1/docs", "--max-keys", "1"});
    const auto& d = j["data"];
    EXPECT_EQ(d["scope"], "files");
    EXPECT_EQ(d["target"], "filaro://inst-1/sp-1/docs");
    EXPECT_FALSE(d.contains("entries"));
    ASSERT_EQ(d["files"].size(), 1u);
    EXPECT_EQ(d["files"][0]["FilePath"], "docs/b.txt");
    EXPECT_EQ(d["is_truncated"], true);
    auto next = ok({"ls", "filaro://inst-1/sp-1/docs/", "--marker", d["next_marker"].get<std::string>()});
    ASSERT_EQ(next["data"]["files"].size(), 1u);
    EXPECT_EQ(next["data"]["files"][0]["FilePath"], "docs/c.txt");
}

TEST_F(FilaroListingE2E, ByNameResolvesInstanceAndSpace) {
    auto v = ok({"ls", "--by-name", "filaro://Docs/Team"});
    EXPECT_EQ(v["data"]["target"], "filaro://inst-1/sp-1");
    // One lookup for each name. The path is compared in its encoded form, in which the colon of
    // ":getByName" is %3A.
    EXPECT_EQ(fake.count("GET", "/v1/instances%3AgetByName"), 1u);
    EXPECT_EQ(fake.count("GET", "/v1/spaces%3AgetByName"), 1u);
    // An identifier that the lookup does not know passes unchanged.
    auto s = ok({"stat", "--by-name", "--instance", "inst-1"});
    EXPECT_EQ(s["data"]["resource_type"], "instance");
    EXPECT_EQ(s["data"]["target"], "filaro://inst-1");
}

TEST_F(FilaroListingE2E, ListingErrors) {
    // These cover limits that are not positive, options that do not fit the mode or the target,
    // and targets that lack a part. The negative limit is written with an equals sign so that -5
    // is read as the option's value.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"ls", "--max-keys", "0"}, "qo-filaro ls --max-keys must be greater than 0"},
        {{"ls", "--max-keys=-5"}, "qo-filaro ls --max-keys must be greater than 0"},
        {{"ls", "--instance", "inst-1", "--owner-type", "group"}, "--owner-type is supported only in OAuth mode"},
        {{"ls", "filaro://inst-1/sp-1", "--owner-type", "user"},
         "--owner-type is valid only when listing Spaces under one Instance"},
        {{"ls", "--space", "sp-1"}, "missing --instance: required when --space is provided"},
        {{"stat"}, "qo-filaro stat requires an instance, space, file, or folder target"},
    };
    for (const auto& c : cases) {
        auto r = run(c.args);
        EXPECT_NE(r.exit_code, 0) << c.args[1];
        // A refused command prints its error on standard error and nothing on standard output, so
        // a script cannot take a partial listing for a result.
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST_F(FilaroListingE2E, StatOfEachKind) {
    auto i = ok({"stat", "filaro://inst-1"})["data"];
    EXPECT_EQ(i["resource_type"], "instance");
    EXPECT_EQ(i["name"], "Docs");
    auto s = ok({"stat", "filaro://inst-1/sp-1"})["data"];
    EXPECT_EQ(s["resource_type"], "space");
    EXPECT_EQ(s["target"], "filaro://inst-1/sp-1");
    auto f = ok({"stat", "filaro://inst-1/sp-1/docs/b.txt"})["data"];
    EXPECT_EQ(f["resource_type"], "file");
    EXPECT_EQ(f["size"], 10);
    // The expected checksum is computed from the content by the fake's own helper, so no number
    // has to be kept in step by hand.
    EXPECT_EQ(f["crc64"], mirel::test::filaro_fake_crc64("0123456789"));
    EXPECT_EQ(f["storage_class"], "STANDARD");
    // The closing slash asks for a folder. No folder object was ever created for docs, yet the
    // stat succeeds because files lie below it.
    auto d = ok({"stat", "filaro://inst-1/sp-1/docs/"})["data"];
    EXPECT_EQ(d["resource_type"], "folder");
    EXPECT_EQ(d["is_folder"], true);
    auto missing = run({"stat", "filaro://inst-1/sp-1/nope.txt"});
    EXPECT_NE(missing.exit_code, 0);
    EXPECT_TRUE(missing.out.empty());
}

TEST_F(FilaroListingE2E, CatStreamsTheFileOrARange) {
    auto whole = run({"--output", "json", "cat", "filaro://inst-1/sp-1/docs/b.txt"});
    EXPECT_EQ(whole.exit_code, 0) << whole.err;
    EXPECT_EQ(whole.out, "0123456789");  // no envelope, also with --output json
    // Both spellings must reach the service as "bytes=2-4": the bare range gets its unit, and the
    // blanks around the other are removed. Both ends are included, so "0123456789" gives the three
    // bytes "234".
    for (const std::string range : {"2-4", " bytes=2-4 "}) {
        fake.clear_journal();
        auto r = run({"cat", "filaro://inst-1/sp-1/docs/b.txt", "--range", range});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "234");
        auto j = fake.journal();
        ASSERT_FALSE(j.empty());
        // The file's read is the last request of the command, so its headers are those of the
        // journal's last entry.
        EXPECT_EQ(j.back().headers["range"], "bytes=2-4");
    }
    // An empty file is a success with no output. It must not be confused with a reply whose size
    // is unknown.
    fake.put_file("inst-1", "sp-1", "empty", "");
    auto empty = run({"cat", "filaro://inst-1/sp-1/empty"});
    EXPECT_EQ(empty.exit_code, 0) << empty.err;
    EXPECT_EQ(empty.out, "");
}

TEST_F(FilaroListingE2E, CatWithoutSizeHeadersStillPrintsTheBody) {
    // Neither x-zqd-file-size nor Content-Length: the body is read to its end.
    for (std::vector<std::string> extra : {std::vector<std::string>{}, std::vector<std::string>{"--range", "0-3"}}) {
        // The fault is added anew for each command and is limited to reads of files under docs.
        // The range 0-3 includes both ends and so gives four bytes.
        mirel::test::FilaroFault f;
        f.kind = mirel::test::FilaroFaultKind::NoSizeHeaders;
        f.method = "GET";
        f.path_contains = "/files/docs";
        fake.add_fault(f);
        std::vector<std::string> args = {"cat", "filaro://inst-1/sp-1/docs/b.txt"};
        args.insert(args.end(), extra.begin(), extra.end());
        auto r = run(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, extra.empty() ? "0123456789" : "0123");
    }
}

TEST_F(FilaroListingE2E, CatFailures) {
    mirel::test::FilaroFault f;
    // The fake sends the right bytes with a wrong checksum, so the mismatch can be known only
    // after the whole body has been read. That is why cat has already printed everything when it
    // fails.
    f.kind = mirel::test::FilaroFaultKind::WrongCrc;
    f.method = "GET";
    fake.add_fault(f);
    auto bad = run({"cat", "filaro://inst-1/sp-1/docs/b.txt"});
    // The body's own I/O error, whose kind (invalid data) gives the exit code.
    EXPECT_EQ(bad.exit_code, 6) << bad.err;
    EXPECT_EQ(bad.out, "0123456789");  // the bytes were written before the check failed
    EXPECT_NE(bad.err.find("IO error: CRC64 checksum mismatch: expected "), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("\"kind\": \"validation_error\""), std::string::npos) << bad.err;

    // With the journal emptied, the zero GET requests below prove that a space is refused as a
    // target before the service is asked.
    fake.clear_journal();
    auto space = run({"cat", "filaro://inst-1/sp-1"});
    EXPECT_NE(space.exit_code, 0);
    EXPECT_TRUE(space.out.empty());
    EXPECT_NE(space.err.find("target must be an Filaro file path"), std::string::npos) << space.err;
    EXPECT_EQ(fake.count("GET"), 0u);

    auto missing = run({"cat", "filaro://inst-1/sp-1/none"});
    EXPECT_EQ(missing.exit_code, 4) << missing.err;
    EXPECT_TRUE(missing.out.empty());

    // A range that is no header value is refused in the header check's
    // words, before any request, and is not shown back.
    for (const char* range : {"0-9\r\nX-Injected: 1", "0-\x01hidden", "0-9\x7f"}) {
        // The ranges hold a line break, a control character and DEL, none of which a header value
        // may contain. In "\x01hidden" the escape ends before the h, which is no hexadecimal
        // digit, so the word stays whole and can be searched for in the error text.
        fake.clear_journal();
        auto header = run({"cat", "--range", range, "filaro://inst-1/sp-1/docs/b.txt"});
        EXPECT_EQ(header.exit_code, 6) << header.err;
        EXPECT_TRUE(header.out.empty());
        EXPECT_NE(header.err.find("invalid range header: failed to parse header value"), std::string::npos)
            << header.err;
        EXPECT_EQ(header.err.find("Injected"), std::string::npos) << header.err;
        EXPECT_EQ(header.err.find("hidden"), std::string::npos) << header.err;
        EXPECT_EQ(fake.journal().size(), 0u);
    }
}

TEST_F(FilaroListingE2E, MkdirWithAndWithoutParents) {
    auto one = ok({"mkdir", "filaro://inst-1/sp-1/docs/new/"})["data"];
    // The folder path loses its closing slash, while the target keeps the spelling of the command
    // line.
    EXPECT_EQ(one["folder_path"], "docs/new");
    EXPECT_EQ(one["target"], "filaro://inst-1/sp-1/docs/new/");
    EXPECT_EQ(one["created_count"], 1);
    EXPECT_EQ(one["parents"], false);
    fake.clear_journal();
    // Slashes at both ends are trimmed, but the doubled one inside stays in the reported path. The
    // empty segment is skipped when folders are made, so "x//y/z" creates x, x/y and x/y/z: three
    // requests, not four.
    auto deep = ok({"mkdir", "-p", "--instance", "inst-1", "--space", "sp-1", "--folder", "/x//y/z//"})["data"];
    EXPECT_EQ(deep["folder_path"], "x//y/z");
    EXPECT_EQ(deep["created_count"], 3);
    EXPECT_EQ(fake.count("POST", "/folders"), 3u);
    // The root of a space leaves an empty folder path, and there is nothing to create.
    auto empty = run({"mkdir", "filaro://inst-1/sp-1/"});
    EXPECT_NE(empty.exit_code, 0);
    EXPECT_NE(empty.err.find("qo-filaro mkdir requires a non-empty folder path"), std::string::npos) << empty.err;
}

// Tests the splitting of a path by itself. With parents set, each non-empty segment extends the
// prefix by one slash, so "a//b" gives "a" and "a/b", and "//" gives nothing at all. Without
// parents the path is passed on whole.
TEST(FilaroMkdirPrefixes, Table) {
    struct Case {
        std::string path;
        bool parents;
        std::vector<std::string> want;
    } cases[] = {
        {"a/b/c", false, {"a/b/c"}},
        {"a/b/c", true, {"a", "a/b", "a/b/c"}},
        {"a//b", true, {"a", "a/b"}},
        {"solo", true, {"solo"}},
        {"//", true, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        // The callback's result decides whether the walk goes on, so a caller can stop at the
        // first folder that fails; here it returns true to collect them all.
        mirel::filaro::each_mkdir_prefix(c.path, c.parents, [&](const std::string& p) {
            got.push_back(p);
            return true;
        });
        EXPECT_EQ(got, c.want) << c.path;
    }
    // Stops when asked: the rest of a long path is never built.
    std::size_t calls = 0;
    // The first call makes calls 1 and returns true, the second makes it 2 and returns false. The
    // third prefix, "a/b/c", is therefore not delivered.
    mirel::filaro::each_mkdir_prefix("a/b/c", true, [&](const std::string&) { return ++calls < 2; });
    EXPECT_EQ(calls, 2u);
}

TEST_F(FilaroListingE2E, DelOfSpaceAndInstance) {
    fake.add_instance("inst-9", "Spare");
    fake.add_space("inst-9", "sp-9", "Junk");
    // The confirmation must repeat the target as it was typed, here by name, although the result
    // names the resolved identifiers.
    auto sp = ok({"del", "--by-name", "filaro://Spare/Junk", "--force", "--confirm", "filaro://Spare/Junk"})["data"];
    EXPECT_EQ(sp["deleted"], true);
    EXPECT_EQ(sp["resource_type"], "space");
    EXPECT_EQ(sp["target"], "filaro://inst-9/sp-9");
    // This order matters: an instance that still holds spaces cannot be deleted, and its one space
    // was removed by the command before.
    auto inst = ok({"del", "--instance", "inst-9", "--force", "--confirm", "filaro://inst-9"})["data"];
    EXPECT_EQ(inst["resource_type"], "instance");
    // An instance that still has spaces: the service's 409.
    auto busy = run({"del", "filaro://inst-1", "--force", "--confirm", "filaro://inst-1"});
    EXPECT_EQ(busy.exit_code, 9) << busy.err;  // conflict
    auto file = run({"del", "filaro://inst-1/sp-1/a.txt", "--force", "--confirm", "filaro://inst-1/sp-1/a.txt"});
    EXPECT_NE(file.exit_code, 0);
    EXPECT_NE(file.err.find("qo-filaro del only removes instances or spaces"), std::string::npos) << file.err;
}

// The HTTP status is 200, but the body says that nothing was deleted. The command must trust the
// body and fail, or a script would take the space for gone.
TEST_F(FilaroListingE2E, DelAnsweredWithDeletedFalseFails) {
    mirel::test::FilaroFault f;
    f.kind = mirel::test::FilaroFaultKind::Body;
    f.status = 200;
    f.body = R"({"Deleted":false})";
    f.method = "DELETE";
    fake.add_fault(f);
    auto r = run({"del", "filaro://inst-1/sp-1", "--force", "--confirm", "filaro://inst-1/sp-1"});
    EXPECT_NE(r.exit_code, 0);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find("did not delete filaro://inst-1/sp-1 (Deleted: false)"), std::string::npos) << r.err;
}

// Replies nested far past any real one: a clear error, never a crash.
TEST_F(FilaroListingE2E, DeeplyNestedRepliesFailClearly) {
    // Brackets nested 100000 deep are well-formed JSON, but a reader that recurses once per level
    // could exhaust the stack on them. Both the parsing of a good reply and the parsing of an
    // error reply are tried.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const struct {
        int status;
        std::string body;
        const char* error;
    } cases[] = {
        {200, R"({"Files":)" + deep + "}", "invalid type: sequence"},
        {400, deep, "unrecognized Filaro error response"},
    };
    for (const auto& c : cases) {
        mirel::test::FilaroFault f;
        f.kind = mirel::test::FilaroFaultKind::Body;
        f.status = c.status;
        f.body = c.body;
        f.method = "GET";
        // Enough replies for any retries, so that each attempt sees the nested body; the faults
        // are then cleared before the next case adds its own.
        f.times = 100;
        fake.add_fault(f);
        auto r = run({"ls", "filaro://inst-1/sp-1/"});
        fake.clear_faults();
        EXPECT_NE(r.exit_code, 0) << c.status;
        EXPECT_TRUE(r.out.empty()) << r.out;
        // The error text is cut to 500 characters in the failure message, in case it holds part of
        // the huge body.
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err.substr(0, 500);
    }
}

// In OAuth mode a Space needs an owner: the type defaults to user and the id to the trimmed user
// of the login, so " user-1 " becomes "user-1", while a group must be named explicitly. Without
// OAuth nothing is filled in and what was given is passed on. An owner id of blanks alone is an
// error, not a missing one.
TEST(FilaroCrtOwnerRules, Table) {
    using mirel::filaro::cli::OwnerType;
    struct Case {
        bool oauth;
        std::optional<OwnerType> type;
        std::optional<std::string> id;
        std::optional<std::string> login;
        std::optional<std::string> want_type, want_id;
        std::string error;  // empty: success
    } cases[] = {
        {true, {}, {}, "user-1", "user", "user-1", ""},
        {true, OwnerType::User, {}, " user-1 ", "user", "user-1", ""},
        {true, OwnerType::Group, {}, "user-1", {}, {}, "--owner-id is required when creating a Space with --owner-type group"},
        {true, OwnerType::Group, " g-7 ", {}, "group", "g-7", ""},
        {true, {}, "o-1", {}, "user", "o-1", ""},
        {true, {}, {}, {}, {}, {}, "[oauth_user_id_required]"},
        {true, {}, {}, "  ", {}, {}, "[oauth_user_id_required]"},
        {false, {}, {}, {}, {}, {}, ""},
        {false, OwnerType::Group, {}, {}, "group", {}, ""},
        {false, {}, "o-2", {}, {}, "o-2", ""},
        {false, {}, "   ", {}, {}, {}, "--owner-id must not be empty"},
    };
    for (const auto& c : cases) {
        mirel::filaro::cli::CreateArgs a;
        a.owner_type = c.type;
        a.owner_id = c.id;
        auto r = mirel::filaro::build_create_space_request("i", "s", a, c.oauth, c.login);
        // A row with an error text expects a failure that contains it, and skips the checks of the
        // request, which does not exist then.
        if (!c.error.empty()) {
            ASSERT_FALSE(r) << c.error;
            EXPECT_NE(r.error().message().find(c.error), std::string::npos) << r.error().message();
            continue;
        }
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(r->owner_type, c.want_type);
        EXPECT_EQ(r->owner_id, c.want_id);
    }
    mirel::filaro::cli::CreateArgs inst;
    // The mode alone selects the default service type of an instance, since the arguments are the
    // same in both calls.
    EXPECT_EQ(mirel::filaro::build_create_instance_request("n", inst, true)->service_type, "paas");
    EXPECT_EQ(mirel::filaro::build_create_instance_request("n", inst, false)->service_type, "tarnwick");
    // Without OAuth an instance takes no owner id, unlike a Space, for which the table above
    // accepts "o-2" in the same mode.
    inst.owner_id = "x";
    EXPECT_FALSE(mirel::filaro::build_create_instance_request("n", inst, false));
}

TEST_F(FilaroListingE2E, CrtInstanceAndSpaceByName) {
    auto i = ok({"crt", "filaro://fresh", "--display-name", "Fresh"})["data"];
    EXPECT_EQ(i["resource_type"], "instance");
    EXPECT_EQ(i["name"], "fresh");
    // The service chooses the identifier, so the target is built from the returned instance_id and
    // not from the name "fresh" that was typed.
    EXPECT_EQ(i["target"], "filaro://" + i["instance_id"].get<std::string>());
    // Here just the instance part is looked up by name. "reports" is the name of a space that does
    // not exist yet, so looking it up would be pointless.
    auto s = ok({"crt", "--by-name", "filaro://Docs/reports", "--index-enabled"})["data"];
    EXPECT_EQ(s["resource_type"], "space");
    EXPECT_EQ(s["instance_id"], "inst-1");
    EXPECT_EQ(s["index_enabled"], true);
    EXPECT_EQ(s["target"], "filaro://inst-1/" + s["space_id"].get<std::string>());
    auto bad = run({"crt", "filaro://fresh2", "--index-enabled"});
    EXPECT_NE(bad.exit_code, 0);
    EXPECT_NE(bad.err.find("--index-enabled is only valid when creating a space"), std::string::npos) << bad.err;
}

TEST(FilaroFindFilters, SizeMtimeAndGlob) {
    using namespace mirel::filaro;
    // A plus means at least and a minus at most, both including the limit; a bare number means
    // exactly that size. Units count in steps of 1024 in any letter case, so "2M" is 2097152. A
    // negative size is treated as 0, which is why "0" matches -3. Blanks are allowed after the
    // sign and around the unit.
    struct SizeCase {
        std::string filter;
        std::int64_t size;
        bool match;
    } sizes[] = {
        {"+1KB", 1024, true}, {"+1KB", 1023, false}, {"-1k", 1024, true}, {"-1KiB", 1025, false},
        {"0", 0, true},       {"0", -3, true},       {"2M", 2097152, true}, {"1g", 1073741823, false},
        {"10b", 10, true},    {"+1TB", 1099511627776, true}, {"5 MB", 5242880, true}, {"+ 1KB ", 1024, true},
    };
    for (const auto& c : sizes) {
        auto f = parse_size_filter(c.filter);
        ASSERT_TRUE(f) << c.filter;
        EXPECT_EQ(size_matches(*f, c.size), c.match) << c.filter << " " << c.size;
    }
    // Numbers that do not fit are errors and must not wrap round: the long row of nines exceeds 64
    // bits by itself, and 18014398509481984T is 2^54 times 2^40. A blank before the sign and a
    // fraction are refused as well. The message quotes the filter exactly as given.
    for (auto bad : {"", "+", "1PB", "x1", "99999999999999999999", "18014398509481984T", " +1KB", "+1.5MB"}) {
        auto f = parse_size_filter(bad);
        ASSERT_FALSE(f) << bad;
        EXPECT_EQ(f.error().message(),
                  std::string("invalid --size filter '") + bad + "': expected [+|-]<number>[B|KB|MB|GB|TB]");
    }
    // Times are in milliseconds. A fixed "now" of 1000 days makes the results independent of the
    // clock and leaves room to subtract the ages.
    const std::int64_t day = 86400000, now = 1000 * day;
    // The age is compared, not the date. "+7d" means at least seven days old and "-7d" at most
    // seven. A bare "7d" covers the whole seventh day: from 7 days up to, but not including, 8
    // days. A number without a unit counts seconds, so "90" matches an age of 90000 ms.
    struct MtimeCase {
        std::string filter;
        std::int64_t age;
        bool match;
    } mtimes[] = {
        {"7d", 7 * day, true},     {"7d", 8 * day - 1, true}, {"7d", 8 * day, false}, {"7d", 7 * day - 1, false},
        {"-7d", 7 * day, true},    {"-7d", 7 * day + 1, false}, {"+7d", 7 * day, true}, {"+7d", 6 * day, false},
        {"90", 90000, true},       {"+2hours", 7200000, true}, {"-30MIN", 1800001, false},
        {"+2 hours", 7200000, true}, {"- 30 min ", 1800001, false},
    };
    for (const auto& c : mtimes) {
        auto f = parse_mtime_filter(c.filter);
        ASSERT_TRUE(f) << c.filter;
        EXPECT_EQ(mtime_matches(*f, now - c.age, now), c.match) << c.filter << " " << c.age;
    }
    EXPECT_FALSE(mtime_matches(*parse_mtime_filter("+1s"), 0, now));  // no time never matches
    for (auto bad : {"7w", "", "d", "-30ms", " +1d"}) EXPECT_FALSE(parse_mtime_filter(bad)) << bad;
    // A pattern without a star is searched for anywhere in the text, whereas one with a star must
    // cover the whole text. That is why "report" finds "x/report-1.txt" and "report*" does not. A
    // star also crosses slashes. The fixed parts may not overlap: "ab*ba" needs at least four
    // characters, so "aba" fails.
    struct GlobCase {
        std::string pattern, text;
        bool match;
    } globs[] = {
        {"*", "anything", true},          {"*.pdf", "a/b/c.pdf", true},      {"report", "x/report-1.txt", true},
        {"report*", "x/report-1.txt", false}, {"report*", "report-1.txt", true}, {"a*b*c", "a-x-b-y-c", true},
        {"a*b*c", "a-c-b", false},        {"ab*ba", "aba", false},           {"*.txt", "a.txt.gz", false},
    };
    for (const auto& c : globs) EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

TEST_F(FilaroListingE2E, FindWalksTheTreeAndFilters) {
    // 2048 bytes make this the one file above the 1KB limit; the files from SetUp have 10 bytes at
    // most.
    fake.put_file("inst-1", "sp-1", "docs/deep/big.bin", std::string(2048, 'x'));
    auto manifest = home.path() / "find.csv";
    auto v = ok({"find", "filaro://inst-1/sp-1", "--size", "+1KB", "--manifest-path", manifest.string()});
    const auto& m = v["data"]["matches"];
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0]["file_path"], "docs/deep/big.bin");
    EXPECT_EQ(m[0]["is_folder"], false);
    EXPECT_EQ(v["pagination"]["total_returned"], 1);
    EXPECT_NE(read_file(manifest).find("qo-filaro find,find,filaro://inst-1/sp-1/docs/deep/big.bin,,2048,"),
              std::string::npos);
    auto txt = ok({"find", "--instance", "inst-1", "--space", "sp-1", "--folder", "docs", "--name", "*.txt"});
    EXPECT_EQ(txt["data"]["matches"].size(), 2u);
    // The files were made moments ago, so none can be ten years old. Finding nothing is still a
    // success with an empty list.
    auto none = ok({"find", "filaro://inst-1/sp-1", "--mtime", "+3650d"});
    EXPECT_EQ(none["data"]["matches"].size(), 0u);
    // Both filters are wrong, and the size filter is the one that is reported.
    auto bad = run({"find", "filaro://inst-1/sp-1", "--size", "big", "--mtime", "soon"});
    EXPECT_EQ(bad.exit_code, 6);
    EXPECT_NE(bad.err.find("invalid --size filter 'big'"), std::string::npos) << bad.err;
}

TEST_F(FilaroListingE2E, RootLsWithAStoredOAuthLogin) {
    fake.set_root_space("inst-1", "sp-root");
    fake.add_instance("inst-2");  // not the login's instance: never listed
    // The tokens come from the fake itself, so it will accept them when the command presents them.
    const auto t = fake.issue_tokens("inst-1");
    mirel::StoredOAuthCredentials r;
    r.access_token = t.access_token;
    r.refresh_token = t.refresh_token;
    // An expiry far in the future keeps the commands from refreshing the token first.
    r.expires_at = "2999-01-01T00:00:00Z";
    r.token_type = "Bearer";
    r.scope = {"all"};
    r.instance_id = "inst-1";
    r.user_id = t.user_id;
    r.auth_endpoint = fake.auth_endpoint() + "/";
    const auto path = home.path() / ".zub" / "credentials.toml";
    // No credentials file exists yet, so load must succeed on a missing path and give something
    // that can be filled and saved. The path lies in the home directory the commands are given.
    auto f = mirel::CredentialsFile::load(path);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->set_oauth("default", r));
    ASSERT_TRUE(f->save(path));

    auto root = ok({"--auth-mode", "oauth", "ls"})["data"];
    EXPECT_EQ(root["scope"], "instances");
    ASSERT_EQ(root["instances"].size(), 1u);
    EXPECT_EQ(root["instances"][0]["instance_id"], "inst-1");
    // An OAuth login belongs to one instance, so the listing is a direct read of that instance and
    // not a request for the list.
    EXPECT_EQ(fake.count("GET", "/v1/instances/inst-1"), 1u);
    // The root space comes with the group spaces, also when there are none.
    auto spaces = ok({"--auth-mode", "oauth", "ls", "filaro://inst-1", "--owner-type", "group"})["data"];
    EXPECT_EQ(spaces["spaces"].size(), 0u);
    EXPECT_EQ(spaces["root_space"]["space_id"], "sp-root");
    EXPECT_EQ(fake.count("GET", "/mygroupspaces"), 1u);
    // Without --owner-type the command lists the user's own spaces, and the root space is left
    // out.
    auto mine = ok({"--auth-mode", "oauth", "ls", "filaro://inst-1"})["data"];
    EXPECT_FALSE(mine.contains("root_space"));
}

// A folder with more file types (and, without --max-depth, more directory
// keys) than the statistics keep: later new keys go to "(other)".
TEST_F(FilaroListingE2E, DuCategoriesOfAHostileTreeStayBounded) {
    // Starting at 10000 gives every file an extension of its own with the same length, so there
    // are 1100 distinct types. One byte per file makes the total size equal to the number of
    // files.
    for (int i = 0; i < 1100; ++i) fake.put_file("inst-1", "sp-1", "h/f.e" + std::to_string(10000 + i), "x");
    auto d = ok({"--verbose", "du", "filaro://inst-1/sp-1/h/"})["data"];
    EXPECT_EQ(d["files"], 1100);
    EXPECT_EQ(d["total_bytes"], 1100);
    for (const char* map : {"file_types", "directories"}) {
        const json& m = d["diagnostics"][map];
        // The bound is 1024 keys of their own plus "(other)". Of 1100 files with distinct keys at
        // least 1100 - 1024 = 76 must therefore be counted under "(other)".
        EXPECT_LE(m.size(), 1025u) << map;
        EXPECT_GE(m["(other)"]["file_count"], 76) << map;
        // The counts must still add up to 1100: a file whose key came too late is moved to
        // "(other)" and is not lost.
        int counted = 0;
        for (const auto& [key, c] : m.items()) counted += c["file_count"].get<int>();
        EXPECT_EQ(counted, 1100) << map;
    }
}

TEST_F(FilaroListingE2E, DuWalksEveryFolderAcrossPages) {
    fake.put_file("inst-1", "sp-1", "docs/deep/big.bin", std::string(2048, 'x'));
    // One file more than 1000, so that this folder needs a second page. Numbering from 1000 keeps
    // the names equally long, and the files are empty so that they add nothing to the byte totals.
    for (int i = 0; i < 1001; ++i) fake.put_file("inst-1", "sp-1", "many/f" + std::to_string(1000 + i) + ".log", "");
    fake.clear_journal();
    const auto manifest = home.path() / "du.csv";
    auto v = ok({"--verbose", "du", "filaro://inst-1/sp-1", "--list-concurrency", "1", "--max-depth", "1",
                 "--human-readable", "--top-k", "2", "--manifest-path", manifest.string()});
    const auto& d = v["data"];
    // Three files from SetUp, big.bin and the 1001 logs make 1005. The bytes are 5 + 10 + 3 + 2048
    // = 2066, and 2066 / 1024 rounds to 2.02 KiB.
    EXPECT_EQ(d["files"], 1005);
    EXPECT_EQ(d["folders"], 3);  // docs, docs/deep, many
    EXPECT_EQ(d["total_bytes"], 2066);
    EXPECT_EQ(d["total_size"], 2066);
    EXPECT_EQ(d["human_readable"], "2.02 KiB");
    EXPECT_EQ(d["target"], "filaro://inst-1/sp-1");
    // Counts files and folders together: 1005 + 3.
    EXPECT_EQ(v["pagination"]["total_returned"], 1008);
    // At depth 1 everything below docs, also docs/deep, is added to "docs": 10 + 3 + 2048 = 2061
    // bytes in three files. A file directly in the space gets a group under its own name.
    EXPECT_EQ(d["groups"], json::parse(R"({"a.txt":{"bytes":5,"file_count":1},"docs":{"bytes":2061,"file_count":3},
                                           "many":{"bytes":0,"file_count":1001}})"));
    EXPECT_EQ(d["storage_classes"], json::parse(R"({"STANDARD":{"bytes":2066,"file_count":1005}})"));
    const auto& diag = d["diagnostics"];
    EXPECT_EQ(diag["size_histogram"]["1K-1M"]["file_count"], 1);
    EXPECT_EQ(diag["largest_files"].size(), 2u);
    EXPECT_EQ(diag["largest_files"][0]["file_path"], "docs/deep/big.bin");
    EXPECT_EQ(diag["traversal"]["prefix_concurrency"], 1);
    EXPECT_FALSE(d.contains("cost"));
    // Every folder once; the folder of 1001 files over two pages.
    EXPECT_EQ(fake.count("GET", "/files"), 5u);
    const auto text = read_file(manifest);
    EXPECT_NE(text.find("qo-filaro du,du,filaro://inst-1/sp-1/docs/deep/big.bin,,2048,"), std::string::npos);
    // A header line and one line for each of the 1005 files; folders get no line.
    EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), 1006u);

    // The same files counted from docs down: three files and the one folder deep, as the starting
    // folder is not counted. --cost adds its own block but none of the optional ones asserted
    // absent below.
    auto plain = ok({"du", "--instance", "inst-1", "--space", "sp-1", "--folder", "docs", "--cost"})["data"];
    EXPECT_EQ(plain["files"], 3);
    EXPECT_EQ(plain["folders"], 1);
    EXPECT_FALSE(plain.contains("groups") || plain.contains("diagnostics") || plain.contains("manifest_path"));
    EXPECT_EQ(plain["cost"]["by_storage_class"]["STANDARD"]["bytes"], 2061);
    EXPECT_EQ(plain["cost"]["savings_opportunities"], json::array());
    auto by_name = ok({"du", "--by-name", "filaro://Docs/Team/docs/deep"})["data"];
    EXPECT_EQ(by_name["target"], "filaro://inst-1/sp-1/docs/deep");
    EXPECT_EQ(by_name["files"], 1);
    // A folder that does not exist is reported as empty, with zero files, and not as an error.
    auto empty = ok({"du", "filaro://inst-1/sp-1/nothing/"})["data"];
    EXPECT_EQ(empty["files"], 0);
    EXPECT_EQ(empty["storage_classes"], json::object());
}

TEST_F(FilaroListingE2E, DuTraversalSpinnerGoesToStandardErrorOnly) {
    struct Case {
        std::vector<std::string> args;
        bool shown;
    };
    // Either option alone turns the spinner on, even when standard error is no terminal, and
    // --no-progress does not silence --list-echo. --quiet overrides both.
    const std::vector<Case> cases = {
        {{"du", "--progress", "filaro://inst-1/sp-1/docs/"}, true},
        {{"du", "--list-echo", "--no-progress", "filaro://inst-1/sp-1/docs/"}, true},
        {{"du", "filaro://inst-1/sp-1/docs/"}, false},  // not a terminal
        {{"--quiet", "du", "--progress", "--list-echo", "filaro://inst-1/sp-1/docs/"}, false},
    };
    for (const auto& c : cases) {
        auto args = c.args;
        args.insert(args.begin(), {"--output", "json"});
        auto r = run(args);
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        // The output must parse in every case: one spinner character on standard output would
        // break the JSON for its reader.
        auto v = json::parse(r.out, nullptr, false);
        ASSERT_FALSE(v.is_discarded()) << r.out;
        EXPECT_TRUE(v["data"]["files"].is_number()) << r.out;
        EXPECT_EQ(r.err.find("qo-filaro du") != std::string::npos &&
                      r.err.find("traversing filaro://inst-1/sp-1/docs/") != std::string::npos,
                  c.shown)
            << r.err;
    }
}

TEST_F(FilaroListingE2E, DuFailures) {
    fake.clear_journal();
    auto top = run({"du", "filaro://inst-1/sp-1", "--top-k", "1001"});
    EXPECT_EQ(top.exit_code, 6);
    EXPECT_NE(top.err.find("du --top-k must be less than or equal to 1000"), std::string::npos) << top.err;
    auto price = run({"du", "filaro://inst-1/sp-1", "--cost", "--storage-price", "STANDARD"});
    EXPECT_NE(price.err.find("--storage-price expects CLASS=PRICE, got 'STANDARD'"), std::string::npos);
    auto conc = run({"du", "filaro://inst-1/sp-1", "--list-concurrency", "0"});
    EXPECT_NE(conc.err.find("list_concurrency must be a positive integer"), std::string::npos) << conc.err;
    // Covers the three refused commands above together: each was stopped by its arguments before
    // any listing was requested.
    EXPECT_EQ(fake.count("GET"), 0u);
    // One folder failing fails the whole run, with nothing printed or written.
    mirel::test::FilaroFault f;
    f.status = 403;
    f.method = "GET";
    // The text matches the listing of the folder docs but not that of the space's root, so the
    // walk has already begun when it fails. Totals without docs would be wrong but look complete,
    // hence nothing may be printed.
    f.path_contains = "prefix=docs";
    fake.add_fault(f);
    const auto manifest = home.path() / "never.csv";
    auto r = run({"du", "filaro://inst-1/sp-1", "--manifest-path", manifest.string()});
    EXPECT_NE(r.exit_code, 0);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_FALSE(std::filesystem::exists(manifest));

    // A reply whose marker never moves ends the folder's listing, never loops.
    fake.clear_faults();
    mirel::test::FilaroFault stuck;
    stuck.kind = mirel::test::FilaroFaultKind::Body;
    stuck.status = 200;
    // Every reply claims that more follows and names the same marker "m". The first request has no
    // marker, the second sends "m" and receives "m" again, and there the listing must end. That
    // makes the two requests expected below.
    stuck.body = R"({"Files":[],"Folders":[],"IsTruncated":true,"NextMarker":"m"})";
    stuck.method = "GET";
    stuck.path_contains = "/files";
    stuck.times = 100;
    fake.add_fault(stuck);
    for (const std::string cmd : {"du", "find"}) {
        fake.clear_journal();
        auto v = ok({cmd, "filaro://inst-1/sp-1"});
        EXPECT_EQ(v["pagination"]["total_returned"], 0) << cmd;
        EXPECT_EQ(fake.count("GET", "/files"), 2u) << cmd;
    }
}

// Whole plans, key for key: a copy, a recursive delete with its impact and
// a deleting sync.
TEST_F(FilaroListingE2E, GoldenDryRunPlans) {
    // docs now holds 10 + 3 + 4 = 17 bytes in three files and one subfolder. The recursive rm
    // counts the subfolder as an object and arrives at 4, while the deleting sync counts the files
    // alone and arrives at 3. The expected durations are 5 ms per object.
    fake.put_file("inst-1", "sp-1", "docs/sub/d.txt", "1234");
    // The parts that the plans share. A case's golden text is laid over them and wins where both
    // set a key, as the rm case does with its checkpoint directory.
    const json common = json::parse(R"({
        "consistency_guards": {"side_effect_free": true},
        "dry_run": true, "execution_status": "planned_not_executed",
        "checkpoint": {"directory": "~/.zub/checkpoints/qo-filaro", "identity": "stable_task_fingerprint"},
        "list_echo": {"disabled_reason": "non_tty", "enabled": false, "render_to": "stderr"},
        "progress": {"disabled_reason": "non_tty", "enabled": false, "mode": "batch-summary", "render_to": "stderr"}})");
    struct Case {
        std::vector<std::string> args;
        std::string golden;  // merged over `common`
    } cases[] = {
        {{"cp", "./a.txt", "filaro://inst-1/sp-1/docs/"}, R"({
            "checkpoint": {"enabled": false, "scope": "disabled"},
            "command": "qo-filaro cp",
            "consistency_guards": {"force_required_for_destructive": false},
            "description": "Copy ./a.txt -> filaro://inst-1/sp-1/docs/a.txt",
            "report": {"enabled": false, "format": "csv", "path": null},
            "request_plan": ["put_file/get_file/copy_file", "multipart upload when --checkpoint or file > 64MiB",
                             "range get_file when resuming downloads", "list_files when --recursive",
                             "abort_multipart_upload for non-checkpoint multipart upload failures"],
            "summary": {"destructive": false, "mutates": true, "recursive": false, "requires_force": false}})"},
        {{"rm", "filaro://inst-1/sp-1/docs", "--recursive", "--report-path", "~/r.csv", "--include-uploads",
          "--checkpoint-dir", "cp"},
         R"({
            "checkpoint": {"directory": "cp", "enabled": true, "scope": "rm_include_uploads"},
            "command": "qo-filaro rm",
            "consistency_guards": {"force_required_for_destructive": true},
            "description": "Delete filaro://inst-1/sp-1/docs",
            "impact": {"affected_bytes": 17, "affected_objects": 4, "estimated_duration": "20ms",
                       "preview_truncated": false, "risk_level": "critical", "scanned_count": 4},
            "report": {"enabled": true, "format": "csv", "path": "~/r.csv"},
            "request_plan": ["list_files", "delete_file leaf entries", "delete_folder bottom-up",
                             "abort_multipart_upload for matching checkpointed uploads"],
            "summary": {"destructive": true, "mutates": true, "recursive": true,
                        "recursive_delete_mode": "bottom-up", "requires_force": true}})"},
        {{"sync", "./dir", "filaro://inst-1/sp-1/docs/", "--delete"}, R"({
            "checkpoint": {"enabled": false, "scope": "not_enabled_for_sync"},
            "command": "qo-filaro sync",
            "consistency_guards": {"force_required_for_destructive": true},
            "description": "Sync ./dir -> filaro://inst-1/sp-1/docs/",
            "impact": {"affected_bytes": 17, "affected_objects": 3, "estimated_duration": "15ms",
                       "preview_truncated": false, "risk_level": "critical", "scanned_count": 3},
            "report": {"enabled": false, "format": "csv", "path": null},
            "request_plan": ["list_files", "put_file/get_file/copy_file", "delete_file/delete_folder when --delete"],
            "summary": {"destructive": true, "mutates": true, "recursive": true, "requires_force": true}})"},
    };
    for (const auto& c : cases) {
        fake.clear_journal();
        auto args = c.args;
        args.push_back("--dry-run");
        auto v = ok(args);
        json want = common;
        // The second argument makes update merge nested objects instead of replacing them. Without
        // it a golden "checkpoint" that holds enabled and scope would drop the directory taken
        // from common.
        want.update(json::parse(c.golden), true);
        // The request ids of the estimate's reads are the output's, not the plan's.
        v["data"].erase("service_request_ids");
        v["data"].erase("service_request_ids_omitted");
        EXPECT_EQ(v["data"], want) << c.args[0] << "\n" << v["data"].dump(2);
        EXPECT_EQ(v["command"], "qo-filaro " + c.args[0]);
        // Only reads reach the service.
        EXPECT_EQ(fake.count("") - fake.count("GET") - fake.count("HEAD"), 0u);
    }
    // Two of the plans describe deletions that include this file, so it must still be there
    // afterwards.
    EXPECT_TRUE(fake.file("inst-1", "sp-1", "docs/b.txt").has_value());
}

// The crt plan of an OAuth user Space names its owner from the login as
// stored: no client is built, nothing refreshed, nothing sent.
TEST_F(FilaroListingE2E, CrtDryRunReadsTheLoginUserWithoutAClient) {
    const auto creds = home.path() / ".zub" / "credentials.toml";
    // An expired Access Token; `refreshable` keeps its Refresh Token.
    auto store = [&](std::optional<std::string> user_id, bool refreshable) {
        auto t = fake.issue_tokens("inst-1");
        mirel::StoredOAuthCredentials r;
        r.access_token = t.access_token;
        if (refreshable) r.refresh_token = t.refresh_token;
        // A date in the past: building a client would have to refresh this token or fail. A plan
        // that succeeds with it shows that neither was attempted.
        r.expires_at = "2000-01-01T00:00:00Z";
        r.token_type = "Bearer";
        r.instance_id = "inst-1";
        r.user_id = std::move(user_id);
        r.auth_endpoint = fake.auth_endpoint() + "/";
        // The assertions return from the lambda alone. If storing fails, the test goes on and the
        // later checks of the case report it too.
        auto f = mirel::CredentialsFile::load(creds);
        ASSERT_TRUE(f);
        ASSERT_TRUE(f->set_oauth("default", r));
        ASSERT_TRUE(f->save(creds));
    };
    const std::string space = "filaro://inst-1/pl5";
    // Named explicitly with --credentials-path, a missing file is an error of its own with exit 3.
    // When the default file is missing, the login is reported as missing with exit 2.
    const std::string missing = (home.path() / "nope.toml").string();
    const std::string kNoUser = "OAuth Space creation requires --owner-id or qo-filaro auth login";
    struct Case {
        // The outer optional says whether a credentials file is written, the inner one whether it
        // has a user_id. A file without a user_id and one with blanks alone lead to the same
        // error, while " u-7 " counts as a user.
        std::optional<std::optional<std::string>> stored;  // the stored user_id; none: no credentials file
        bool refreshable;
        std::vector<std::string> args;
        int exit_code;
        std::string text;  // the description, or text the error holds
    } cases[] = {
        {std::nullopt, false, {"crt", space}, 2, "environment Access Token is missing; run qo-filaro auth login"},
        {std::optional<std::string>(" u-7 "), true, {"crt", space}, 0, "Create space filaro://inst-1/pl5"},
        {std::optional<std::string>("u-7"), false, {"crt", space}, 0, "Create space filaro://inst-1/pl5"},
        {std::optional<std::string>("  "), true, {"crt", space}, 6, kNoUser},
        {std::optional<std::string>(), true, {"crt", space}, 6, kNoUser},
        {std::nullopt, false, {"--credentials-path", missing, "crt", space}, 3,
         "No credentials file found at " + missing},
        // No login is needed: nothing is read.
        {std::nullopt, false, {"crt", space, "--owner-id", "u-9"}, 0, "Create space filaro://inst-1/pl5"},
        {std::nullopt, false, {"--credentials-path", missing, "crt", "filaro://new-inst"}, 0,
         "Create instance filaro://new-inst"},
        // The request's own faults come first.
        {std::nullopt, false, {"crt", space, "--service-type", "saas"}, 6, "--service-type is valid only"},
        {std::nullopt, false, {"crt", space, "--owner-type", "group"}, 6, "--owner-id is required when creating"},
    };
    for (const auto& c : cases) {
        // Removes the file of the case before, so that a case without a stored login really starts
        // without one.
        std::filesystem::remove(creds);
        if (c.stored) store(*c.stored, c.refreshable);
        // The bytes are kept to show afterwards that the plan did not rewrite the file, for
        // instance with a refreshed token.
        const std::string before = c.stored ? read_file(creds) : "";
        fake.clear_journal();
        std::vector<std::string> args{"--output", "json", "--auth-mode", "oauth"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("--dry-run");
        auto r = run(args);
        // c is a reference into the array, so the difference of the addresses is the index of the
        // case. It identifies rows whose arguments are the same.
        const std::string label = "case " + std::to_string(&c - cases);
        EXPECT_EQ(r.exit_code, c.exit_code) << label << r.out << r.err;
        if (c.exit_code == 0) {
            auto v = json::parse(r.out, nullptr, false);
            EXPECT_EQ(v["data"]["description"], c.text) << label;
            EXPECT_EQ(v["data"]["execution_status"], "planned_not_executed");
        } else {
            EXPECT_NE(r.err.find(c.text), std::string::npos) << label << r.err;
        }
        EXPECT_TRUE(fake.journal().empty()) << label << " sent " << fake.journal().size();
        if (c.stored) {
            EXPECT_EQ(read_file(creds), before) << label;
        }
    }
    // The expired token was never refreshed.
    EXPECT_EQ(fake.refresh_calls(), 0u);
}

TEST_F(FilaroListingE2E, DryRunPlanDetails) {
    // rm of one file: one HEAD counts that file.
    fake.clear_journal();
    auto one = ok({"rm", "filaro://inst-1/sp-1/docs/b.txt", "--dry-run"})["data"];
    EXPECT_EQ(one["impact"], json::parse(R"({"affected_bytes": 10, "affected_objects": 1, "estimated_duration": "5ms",
                                             "preview_truncated": false, "risk_level": "critical", "scanned_count": 1})"));
    EXPECT_EQ(one["request_plan"], json::array({"delete_file/delete_folder"}));
    // One HEAD is enough for a single file, as its size and existence are all the estimate needs;
    // no folder is listed.
    EXPECT_EQ(fake.count("HEAD"), 1u);
    auto direct = ok({"rm", "filaro://inst-1/sp-1/docs/", "--recursive", "--recursive-delete-mode", "direct",
                      "--include-uploads", "--dry-run"})["data"];
    // In direct mode the service removes the folder in one call, so the plan has neither the
    // listing nor the deletion from the bottom up that the default mode shows.
    EXPECT_EQ(direct["request_plan"],
              json::array({"delete_folder direct", "abort_multipart_upload for matching checkpointed uploads"}));
    EXPECT_EQ(direct["checkpoint"]["enabled"], true);
    EXPECT_EQ(direct["checkpoint"]["scope"], "rm_include_uploads");
    EXPECT_EQ(direct["summary"]["recursive_delete_mode"], "direct");

    // Each row checks one value of a plan, found by its JSON pointer. Many targets use an instance
    // "i" that the fake does not have, which shows that those plans do not depend on the target
    // existing. In the last rows the estimates count real content: 18 bytes is the whole space,
    // and 4 objects are its three files and the folder docs.
    struct Case {
        std::vector<std::string> args;
        std::string pointer, want;
    } cases[] = {
        {{"cp", "./a.txt", "filaro://i/s/docs", "--checkpoint"}, "/checkpoint/scope", "\"multipart_upload\""},
        {{"cp", "./a.txt", "filaro://i/s/docs", "--checkpoint"}, "/description", "\"Copy ./a.txt -> filaro://i/s/docs\""},
        {{"cp", "./d", "filaro://i/s/x/", "--recursive", "--checkpoint"}, "/checkpoint/scope", "\"recursive_item_manifest\""},
        {{"cp", "filaro://i/s/a.bin", "./a.bin", "--checkpoint"}, "/checkpoint/scope", "\"range_download\""},
        {{"sync", "./d", "filaro://i/s/d/"}, "/summary/destructive", "false"},
        {{"mkdir", "--instance", "i", "--space", "s", "--folder", "x/y"}, "/description", "\"Create folder x/y\""},
        {{"mkdir", "--instance", "i", "--space", "s", "--folder", "x/y", "-p"}, "/request_plan/0",
         "\"create_folder for each parent prefix\""},
        {{"crt", "filaro://inst-1/new"}, "/description", "\"Create space filaro://inst-1/new\""},
        {{"del", "filaro://inst-1/sp-1"}, "/summary/requires_force", "true"},
        {{"find", "filaro://i/s", "--no-progress"}, "/list_echo/disabled_reason", "\"no_list_echo\""},
        {{"find", "filaro://i/s"}, "/progress/disabled_reason", "\"not_applicable\""},
        {{"du", "filaro://i/s", "--progress"}, "/list_echo/enabled", "true"},
        {{"-q", "rm", "filaro://i/s/f", "--progress", "--list-echo"}, "/progress/disabled_reason", "\"quiet\""},
        {{"-q", "rm", "filaro://i/s/f", "--progress", "--list-echo"}, "/list_echo/disabled_reason", "\"quiet\""},
        {{"stat", "filaro://i/s"}, "/summary/mutates", "false"},
        {{"cat", "filaro://i/s/f"}, "/list_echo/disabled_reason", "\"not_applicable\""},
        {{"ls"}, "/request_plan/0",
         "\"get_instance/get_space/list_instances/list_spaces/list_my_spaces/list_my_group_spaces/list_files\""},
        {{"put", "filaro://i/s/up.bin"}, "/description", "\"Upload stdin -> filaro://i/s/up.bin\""},
        {{"sync", "filaro://inst-1/sp-1/", "./d", "--delete"}, "/impact", "null"},
        // The estimate counts under the very target the plan made: from the
        // options, or a space root.
        {{"rm", "--instance", "inst-1", "--space", "sp-1", "--folder", "docs", "--recursive"},
         "/impact/affected_objects", "2"},
        {{"rm", "--instance", "inst-1", "--space", "sp-1", "--file", "docs/b.txt"}, "/impact/affected_bytes", "10"},
        {{"rm", "filaro://inst-1/sp-1", "--recursive"}, "/impact/affected_objects", "4"},
        {{"sync", "./d", "filaro://inst-1/sp-1", "--delete"}, "/impact/affected_bytes", "18"},
    };
    for (const auto& c : cases) {
        auto args = c.args;
        args.push_back("--dry-run");
        auto v = ok(args)["data"];
        const json::json_pointer p(c.pointer);
        // A missing key is read as null. The sync down to a local directory uses this to state
        // that its plan has no impact, although --delete was given.
        EXPECT_EQ(v.contains(p) ? v[p] : json(nullptr), json::parse(c.want)) << c.args[0] << " " << c.pointer;
    }
    // A dry run checks its arguments as a real run does. A plan for a target that the run would
    // refuse would promise something that cannot happen.
    struct Bad {
        std::vector<std::string> args;
        std::string message;
    } bad[] = {
        {{"put", "filaro://i/s/"}, "target must be an Filaro file path"},
        {{"ls", "--max-keys", "0"}, "qo-filaro ls --max-keys must be greater than 0"},
        {{"rm", "filaro://i/s"}, "qo-filaro rm requires a file or folder target"},
        // A plan only for targets a run would take: refused as the run refuses them.
        {{"sync", "./d", "filaro://inst-1", "--delete"}, "invalid Filaro URI 'filaro://inst-1'"},
        {{"mkdir"}, "qo-filaro mkdir requires filaro://instance/space/folder"},
        {{"stat", "filaro://"}, "invalid Filaro URI 'filaro://': missing instance"},
        {{"du", "filaro://inst-1"}, "invalid Filaro URI 'filaro://inst-1'"},
        {{"cat", "filaro://i/s/"}, "target must be an Filaro file path"},
    };
    for (const auto& b : bad) {
        auto args = b.args;
        args.push_back("--dry-run");
        auto r = run(args);
        EXPECT_NE(r.exit_code, 0) << b.args[0];
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
    }
    // A listing that fails leaves the plan without its impact, never failed.
    mirel::test::FilaroFault f;
    // The estimate is extra information gathered by reading, so a refused listing must cost the
    // plan its impact block and nothing else; ok() still demands exit code 0.
    f.status = 403;
    f.method = "GET";
    f.path_contains = "/files";
    fake.add_fault(f);
    auto failed = ok({"rm", "filaro://inst-1/sp-1/docs/", "--recursive", "--dry-run"})["data"];
    EXPECT_FALSE(failed.contains("impact"));
}

}  // namespace
