// The drive batch report: counters and rows, failures-only files, the
// summary, report and manifest names, and the one-file refusal.

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "filaro/handler/batch/batch_commands.hpp"
#include "filaro/handler/batch/batch_plan.hpp"
#include "filaro/handler/listing/listing.hpp"
#include "filaro/handler/transfer/batch_report.hpp"
#include "filaro/handler/transfer/checkpoint_names.hpp"
#include "support/test_support.hpp"

namespace mirel::filaro {
namespace {

// A single transfer's one-row report: written only with a path, and under
// failures-only only for a failed row.
TEST(FilaroBatchReportTest, SingleTransferRow) {
    struct Case {
        std::string name;
        bool with_path;
        bool failures_only;
        std::string_view status;
        std::optional<std::string> want;  // the row after the header; none: no file
    };
    const std::vector<Case> cases = {
        {"no-path", false, false, "succeeded", std::nullopt},
        {"ok", true, false, "succeeded", "qo-filaro cp,upload,a.txt,filaro://i/s/a,succeeded,\n"},
        {"skip", true, false, "skipped", "qo-filaro cp,upload,a.txt,filaro://i/s/a,skipped,\n"},
        {"fail", true, false, "failed", "qo-filaro cp,upload,a.txt,filaro://i/s/a,failed,disk full\n"},
        {"only-failures-ok", true, true, "succeeded", std::nullopt},
        {"only-failures-fail", true, true, "failed", "qo-filaro cp,upload,a.txt,filaro://i/s/a,failed,disk full\n"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = (dir / (c.name + ".csv")).string();
        // Even the no-path case builds a file name, so the check below can show that nothing was
        // created there when no path was handed over.
        const std::optional<std::string> given = c.with_path ? std::optional(path) : std::nullopt;
        // Each case passes "disk full" as the error, yet the expected succeeded and skipped rows
        // end with an empty error column: the text is written for a failed status and dropped for
        // the others.
        ASSERT_TRUE(finish_single_transfer({"qo-filaro cp", "upload", c.status, "a.txt", "filaro://i/s/a", "disk full"},
                                           given, c.failures_only));
        // A filtered-out row must not leave a header-only file behind: "only-failures-ok" has a
        // path and still expects no file.
        if (!c.want) {
            EXPECT_FALSE(std::filesystem::exists(path));
        } else {
            EXPECT_EQ(test::read_file(path), "command,operation,source,destination,status,error\n" + *c.want);
        }
    }
}

TEST(FilaroBatchReportTest, RowsCountersAndFailuresOnly) {
    test::TempDir dir;
    // Both passes record the same seven-argument story of six items, so any difference between the
    // two files comes from the filter alone.
    for (bool failures_only : {false, true}) {
        const auto path = (dir / (failures_only ? "f.csv" : "all.csv")).string();
        FilaroBatchReport r("qo-filaro cp");
        ASSERT_TRUE(r.open(path, failures_only));
        // The comma in the source forces quotes around that field; without them the row would read
        // as seven columns instead of six.
        r.record_succeeded("upload", "a,b.txt", "filaro://i/s/a");
        r.record_skipped("upload", "c.txt", "filaro://i/s/c");
        r.record_failed("download", "filaro://i/s/d", "d", CliError::validation("bad \"name\""));
        // Ctrl-C: a cancelled upload may have landed, a cancelled download
        // wrote nothing, and what never started says so.
        const CliError cancelled = CliError::http(HttpError::interrupted());
        // The same cancellation error is recorded twice, and the operation decides the outcome:
        // the upload becomes unknown, the download becomes skipped.
        r.record_failed("upload", "e.txt", "filaro://i/s/e", cancelled);
        r.record_failed("download", "filaro://i/s/f", "f", cancelled);
        r.record_not_started("upload", "g.txt", "filaro://i/s/g");
        EXPECT_TRUE(r.healthy());
        ASSERT_TRUE(r.finalize());
        // The counts do not depend on the filter: a,b.txt succeeded; c.txt, the cancelled download
        // and g.txt are the three skipped; d failed; e.txt is unknown; 1 + 3 + 1 + 1 = 6. A
        // failures-only file therefore holds fewer rows than the total says.
        EXPECT_EQ(r.summary_json().dump(), R"({"failed":1,"skipped":3,"succeeded":1,"total":6,"unknown":1})");
        // Quotes inside a field are doubled and the whole field is quoted, so the message bad
        // "name" comes back intact from a CSV reader.
        const std::string want_failed =
            "qo-filaro cp,download,filaro://i/s/d,d,failed,\"Validation error: bad \"\"name\"\"\"\n";
        const std::string want_unknown =
            "qo-filaro cp,upload,e.txt,filaro://i/s/e,unknown,interrupted in flight: the request was cancelled; "
            "whether the service carried it out is unknown\n";
        const std::string header = "command,operation,source,destination,status,error\n";
        // Unknown passes the failures-only filter along with failed, since such an item still
        // needs looking into; a cancelled download and an item not started count as skipped and
        // are left out.
        if (failures_only) {
            EXPECT_EQ(test::read_file(path), header + want_failed + want_unknown);
        } else {
            EXPECT_EQ(test::read_file(path),
                      header +
                          "qo-filaro cp,upload,\"a,b.txt\",filaro://i/s/a,succeeded,\n"
                          "qo-filaro cp,upload,c.txt,filaro://i/s/c,skipped,\n" +
                          want_failed + want_unknown +
                          "qo-filaro cp,download,filaro://i/s/f,f,skipped,interrupted in flight: the download was "
                          "cancelled and nothing was written\n"
                          "qo-filaro cp,upload,g.txt,filaro://i/s/g,skipped,not started: the run stopped before this "
                          "item began\n");
        }
    }
}

TEST(FilaroBatchReportTest, ManifestAndPaths) {
    FilaroBatchReport r("qo-filaro mv");
    // Extending with an empty list must not bring a manifest into being, so a caller can pass on
    // whatever it gathered without checking it first.
    r.extend_manifest({});
    EXPECT_FALSE(r.manifest());
    r.set_manifest({{"upload", "a", std::string("filaro://i/s/a"), 5, std::nullopt, std::nullopt}});
    // The second entry has no destination and names the same source. Entries are counted per
    // operation, not per file: two entries of 5 bytes give a count of 2 and a total of 10.
    r.extend_manifest({{"delete-source", "a", std::nullopt, 5, std::nullopt, std::nullopt}});
    ASSERT_TRUE(r.manifest());
    EXPECT_EQ(r.manifest()->count, 2u);
    EXPECT_EQ(r.manifest()->total_bytes, 10u);

    // The slug leaves out the program's name and joins the words that remain with hyphens.
    EXPECT_EQ(filaro_command_slug("qo-filaro sync"), "sync");
    EXPECT_EQ(filaro_command_slug("qo-filaro cp remote"), "cp-remote");
    Profile p;
    // The format is compared with its case, so upper-case "CSV" is refused and the message quotes
    // it as it was typed.
    p.batch_report_format = "CSV";
    auto refused = resolve_batch_report_path(p, std::nullopt, "qo-filaro rm");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "unsupported batch_report_format 'CSV': only csv is supported");
    // A path given by the caller is returned even though the profile still holds the refused
    // format; the format matters here when the name has to be made from the profile.
    EXPECT_EQ(resolve_batch_report_path(p, std::string("given.csv"), "qo-filaro rm").value(), "given.csv");
    // With the flag set the call succeeds but yields no path, even for a name given outright; with
    // the flag off, as in the tilde test below, the name is kept.
    EXPECT_FALSE(resolve_filaro_manifest_path(p, std::string("m.csv"), true, "qo-filaro rm").value());
    // One name for both outputs is an error, as the report and the manifest would otherwise write
    // over each other.
    EXPECT_FALSE(resolve_batch_paths(p, std::string("same.csv"), std::string("same.csv"), false, "qo-filaro cp"));
}

// Every local path the drive commands expand: "~" alone is the home
// folder, "~/x" is under it, "~user/x" and a tilde inside a path stay as
// typed.
TEST(FilaroBatchReportTest, EveryExpandedPathTakesALoneTilde) {
    namespace fs = std::filesystem;
    test::TempDir home;
    // HOME points at a temporary folder, so the expected paths are known and nothing lands in the
    // real home.
    test::EnvGuard guard("HOME", home.path().string());
    const std::string h = home.path().string();
    struct Case {
        std::string text;
        std::string want;
    };
    const Case cases[] = {
        {"~", h},
        {"~/", h + "/"},
        {"~/r.csv", h + "/r.csv"},
        {"~user/r.csv", "~user/r.csv"},
        {"a~", "a~"},
        {"x/~", "x/~"},
    };
    Profile p;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The same text goes through four separate entry points, so one that expands the tilde by
        // a rule of its own shows up here.
        EXPECT_EQ(resolve_batch_report_path(p, c.text, "qo-filaro cp").value(), c.want);
        EXPECT_EQ(resolve_filaro_manifest_path(p, c.text, false, "qo-filaro cp").value(), c.want);
        EXPECT_EQ(expand_optional_filaro_path(c.text), c.want);
        EXPECT_EQ(checkpoint_folder(c.text), fs::path(c.want));
    }
    EXPECT_EQ(checkpoint_folder(std::nullopt), home.path() / ".zub/checkpoints/qo-filaro");

    // The report folder of the profile: "~" and "~/" (trailing slashes go
    // first) are the home folder, never a folder named "~" here.
    test::TempDir work;
    // The working folder is an empty temporary one: a "~" that was taken literally would turn up
    // as a folder here, where the loop looks for it.
    test::ScopedCwd cwd(work.path());
    for (const char* dir : {"~", "~/", "~//"}) {
        SCOPED_TRACE(dir);
        p.batch_report_dir = dir;
        auto path = resolve_batch_report_path(p, std::nullopt, "qo-filaro sync");
        ASSERT_TRUE(path) << path.error().message();
        // The report name is generated, so the check is on its folder alone: it must lie directly
        // in the home folder.
        EXPECT_EQ(fs::path(*path).parent_path(), home.path());
        EXPECT_FALSE(fs::exists(work.path() / "~"));
    }

    // The checkpoint folders --include-uploads scans: "~" is the home folder.
    p.checkpoint_dir = "~";
    // Both folders are expected in the list: the one given in the call is scanned in addition to
    // the profile's, not instead of it.
    const auto dirs = include_uploads_checkpoint_dirs(p, std::string("~/cps"));
    EXPECT_NE(std::find(dirs.begin(), dirs.end(), home.path()), dirs.end());
    EXPECT_NE(std::find(dirs.begin(), dirs.end(), home.path() / "cps"), dirs.end());
    for (const auto& d : dirs) EXPECT_NE(d.string().front(), '~') << d;
}

}  // namespace
}  // namespace mirel::filaro
