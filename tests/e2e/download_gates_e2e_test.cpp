// The local destination checks of a download: the overwrite policy against
// the object's Last-Modified, and a folder marker that becomes a directory;
// what a single copy that the policy skips prints on each road.
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/zub/zub_fake.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_fixture.hpp"

namespace {

using mirel::test::ProcessResult;
using mirel::test::run_process;
using mirel::test::zub_cli_argv;
using mirel::test::zub_cli_options;
using nlohmann::json;
namespace fs = std::filesystem;

// Each test starts from a bucket holding one ordinary object and one empty object whose key ends
// in a slash, the folder marker. The tests then run the command line as a separate process against
// the fake, and judge it by exit code, printed JSON and what is left on disk.
class DownloadGatesE2E : public mirel::test::ZubCliTest {
protected:

    void SetUp() override {
        fake.create_bucket("bkt");
        fake.put_object("bkt", "k.txt", "remote");
        fake.put_object("bkt", "dir/", "");
    }
    // The work directory is passed as the process's working directory, so relative arguments such
    // as a.txt name the same files the tests write through work.
    ProcessResult run(std::vector<std::string> args) {
        return run_process(zub_cli_argv(std::move(args)),
                           zub_cli_options({fake.endpoint(), home.path(), work.path(), std::nullopt}));
    }
    // A file that cannot be opened reads as an empty string, so the expected contents in these
    // tests are non-empty text.
    static std::string read(const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Sets access and modification time alike, in whole seconds. A failed assertion returns from
    // this helper only; the calling test is marked failed but runs on.
    static void set_mtime(const fs::path& p, time_t seconds) {
        timeval tv[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimes(p.c_str(), tv), 0);
    }
};

TEST_F(DownloadGatesE2E, OverwritePolicyDecidesWhetherAnExistingFileIsReplaced) {
    struct Case {
        std::vector<std::string> flags;
        time_t local_mtime;
        bool replaced;
    };
    // The local times are picked so that age alone would give the opposite result in the first two
    // rows: force replaces a file dated 2100, and no-clobber keeps one dated 1970.
    const Case cases[] = {
        {{}, 4102444800, true},                                          // force (default)
        {{"--no-clobber"}, 0, false},
        {{"--overwrite-strategy", "newer"}, 4102444800, false},          // local file from 2100 is newer
        {{"--overwrite-strategy", "newer"}, 86400, true},                // local file from 1970 is older
    };
    for (const auto& c : cases) {
        const fs::path local = work / "k.txt";
        { std::ofstream(local) << "local"; }
        // The stream above is closed by its own block first; a write flushed after this call would
        // put the current time back on the file.
        set_mtime(local, c.local_mtime);
        std::vector<std::string> args{"cp", "zub://bkt/k.txt", local.string()};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        auto r = run(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(read(local), c.replaced ? "remote" : "local") << (c.flags.empty() ? "force" : c.flags.back());
        // One result, the command's own, whether the file was fetched or kept.
        auto out = json::parse(r.out, nullptr, false);
        // Parsing runs with exceptions off, so bad output gives a discarded value, and the test
        // stops here before indexing it.
        ASSERT_FALSE(out.is_discarded()) << r.out;
        EXPECT_EQ(out["command"], "qo-zub cp");
        EXPECT_EQ(out["data"]["operation"], "download");
        EXPECT_EQ(out["data"]["status"], c.replaced ? "succeeded" : "skipped");
        EXPECT_EQ(out["data"]["destination"], local.string());
        EXPECT_EQ(out["data"].contains("response"), c.replaced) << r.out;
    }
}

// A skipped copy between two local paths prints nothing (the local copy
// prints its own result, and none when skipped); one that involves the
// service still prints the command's result, saying "skipped".
TEST_F(DownloadGatesE2E, ASkippedSingleCopyPrintsWhatItsRoadSays) {
    // Gives the service-side copy a source other than its destination, k.txt.
    fake.put_object("bkt", "other.txt", "other");
    struct Case {
        std::vector<std::string> args;
        const char* operation;  // none: nothing printed
        time_t source_mtime = 0;
    };
    const Case cases[] = {
        {{"cp", "--no-clobber", "a.txt", "b.txt"}, nullptr},
        {{"cp", "--overwrite-strategy", "no-clobber", "a.txt", "b.txt"}, nullptr},
        {{"cp", "--overwrite-strategy", "newer", "a.txt", "b.txt"}, nullptr, 86400},
        {{"cp", "--no-clobber", "a.txt", "zub://bkt/k.txt"}, "upload"},
        {{"cp", "--no-clobber", "zub://bkt/other.txt", "zub://bkt/k.txt"}, "copy"},
    };
    for (const auto& c : cases) {
        // Third from the end is the policy word in both spellings: "--no-clobber" in a four-word
        // row, "newer" in a five-word one.
        SCOPED_TRACE(c.args[c.args.size() - 3] + " " + c.args.back());
        { std::ofstream(work / "a.txt") << "new"; }
        { std::ofstream(work / "b.txt") << "old"; }
        // Zero stands for "not set" and becomes 2100, so a no-clobber skip cannot come from an
        // older source. The newer row uses 86400, a source from 1970 against a b.txt written
        // moments ago, so age causes that skip.
        set_mtime(work / "a.txt", c.source_mtime ? c.source_mtime : 4102444800);
        auto r = run(c.args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(read(work / "b.txt"), "old");
        // Only SetUp writes k.txt, so this also shows that no earlier row changed it.
        EXPECT_EQ(*fake.object("bkt", "k.txt"), "remote");
        if (!c.operation) {
            EXPECT_EQ(r.out, "");
            continue;
        }
        auto out = json::parse(r.out, nullptr, false);
        ASSERT_FALSE(out.is_discarded()) << r.out;
        EXPECT_EQ(out["command"], "qo-zub cp");
        EXPECT_EQ(out["data"]["operation"], c.operation);
        EXPECT_EQ(out["data"]["status"], "skipped");
    }
}

TEST_F(DownloadGatesE2E, FolderMarkerBecomesADirectoryNeverReplacesAFile) {
    auto made = run({"cp", "zub://bkt/dir/", (work / "made").string()});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    EXPECT_TRUE(fs::is_directory(work / "made"));
    auto out = json::parse(made.out, nullptr, false);
    EXPECT_EQ(out["data"]["response"]["local_action"], "mkdir");
    EXPECT_EQ(out["data"]["response"]["bytes_written"], 0);
    // The destination is now an existing directory, which counts as success, so the same command
    // can be repeated.
    auto again = run({"cp", "zub://bkt/dir/", (work / "made").string()});
    EXPECT_EQ(again.exit_code, 0) << again.err;
    { std::ofstream(work / "file") << "keep"; }
    // A regular file in the marker's place must give an error and keep its contents, though no
    // overwrite flag is passed and the default policy replaces files for ordinary objects.
    auto clash = run({"cp", "zub://bkt/dir/", (work / "file").string()});
    EXPECT_EQ(clash.exit_code, 9) << clash.err;
    EXPECT_NE(clash.err.find("exists and is not a directory"), std::string::npos) << clash.err;
    EXPECT_EQ(read(work / "file"), "keep");
}

}  // namespace
