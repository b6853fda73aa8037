/*
 * Checks the sentence that offers a sync command to copy what is still missing, or says why no
 * sync would do. Both tests build GivenOption entries, each an ArgSpec pointer with its values,
 * hand them to sync_resume together with the sync's own specs, and turn the result into text with
 * sync_resume_hint. The first compares whole sentences for chosen options. The second splits the
 * offered command back into words, so quoting is judged by what a shell would read and not by its
 * spelling.
 */
#include "core/agent/sync_resume.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/spec.hpp"
#include "core/agent/global_args.hpp"
#include "support/shell_words.hpp"

namespace {

using mirel::GivenOption;
using mirel::cli::ArgSpec;
using mirel::cli::Rerun;
using mirel::cli::ValueKind;

// A copy and the sync that picks it up, as a family declares them: the
// sync's --force means something else, and it takes no --sign-with.
constexpr ArgSpec kCp[] = {
    {.id = "source"},
    {.id = "destination"},
    {.id = "recursive", .long_name = "recursive", .kind = ValueKind::Flag, .rerun = Rerun::Omit},
    {.id = "include_parent", .long_name = "include-parent", .kind = ValueKind::Flag},
    {.id = "include", .long_name = "include"},
    {.id = "acl", .long_name = "acl"},
    {.id = "meta", .long_name = "meta", .multiple = true},
    {.id = "report_path", .long_name = "report-path", .rerun = Rerun::Omit},
    {.id = "batch_concurrency", .long_name = "batch-concurrency", .kind = ValueKind::U64, .rerun = Rerun::Omit},
    {.id = "overwrite_strategy", .long_name = "overwrite-strategy", .kind = ValueKind::Enum},
    {.id = "force", .long_name = "force", .kind = ValueKind::Flag, .rerun_as = "overwrite-strategy=force"},
    {.id = "no_clobber", .long_name = "no-clobber", .kind = ValueKind::Flag, .rerun_as = "overwrite-strategy=no-clobber"},
    {.id = "sign_with", .long_name = "sign-with"},
    {.id = "size_cap", .long_name = "size-cap", .kind = ValueKind::Flag},
};
// Sharing a name with kCp is not enough for an option to carry over. size_cap is a flag there and
// takes a value here, so a given --size-cap is reported as one the sync does not take.
constexpr ArgSpec kSync[] = {
    {.id = "source"},
    {.id = "destination"},
    {.id = "force", .long_name = "force", .kind = ValueKind::Flag},
    {.id = "include_parent", .long_name = "include-parent", .kind = ValueKind::Flag},
    {.id = "include", .long_name = "include"},
    {.id = "acl", .long_name = "acl"},
    {.id = "meta", .long_name = "meta", .multiple = true},
    {.id = "report_path", .long_name = "report-path", .rerun = Rerun::Omit},
    {.id = "overwrite_strategy", .long_name = "overwrite-strategy", .kind = ValueKind::Enum},
    {.id = "size_cap", .long_name = "size-cap"},  // takes a value here
};
// Being global, it joins the first pass over the given options. Rerun::Secret makes the hint name
// --token without showing its value.
constexpr ArgSpec kToken{.id = "token", .long_name = "token", .global = true, .rerun = Rerun::Secret};

// The result is stored in a GivenOption and read after this returns, so it has to point into
// tables that outlive the call; hence the loops bind by reference.
const ArgSpec* row(std::string_view id) {
    for (const auto& a : mirel::GlobalArgs::option_specs())
        if (a.id == id) return &a;
    for (const auto& a : kCp)
        if (a.id == id) return &a;
    if (id == kToken.id) return &kToken;
    // ADD_FAILURE marks the test failed but does not leave the function, so a null return must
    // follow. The first test skips such a row.
    ADD_FAILURE() << "no row " << id;
    return nullptr;
}

struct Case {
    std::string name;
    // Ids use underscores, unlike the option names in the hint. An empty list is a flag; several
    // values are one option repeated, so meta with a=1 and b=2 becomes --meta a=1 --meta b=2.
    std::vector<std::pair<std::string, std::vector<std::string>>> given;  // id, values
    std::string hint;
};

TEST(SyncResumeTest, RepeatsWhatChoosesTheServiceAndWhatIsWrittenOnly) {
    const std::string tail = " copies what is still missing";
    const std::vector<Case> cases = {
        {"nothing given", {}, "`fam sync src zub://b/p/`" + tail},
        {"reporting and speed only",
         {{"output", {"json"}}, {"query", {"data"}}, {"quiet", {}}, {"verbose", {}}, {"no_color", {}},
          {"report_path", {"/r.csv"}}, {"batch_concurrency", {"4"}}, {"recursive", {}}},
         "`fam sync src zub://b/p/`" + tail},
        {"the globals that choose the service",
         {{"profile", {"p2"}}, {"endpoint", {"http://127.0.0.1:9501"}}, {"control_endpoint", {"http://c"}},
          {"region", {"r1"}}, {"config_path", {"/c.toml"}}, {"credentials_path", {"/k.toml"}},
          {"ksn", {"k.s"}}, {"idc", {"lf"}}, {"cluster", {"c1"}}, {"addr_family", {"v6"}},
          {"account_id", {"a1"}}},
         "`fam sync src zub://b/p/ --profile p2 --endpoint http://127.0.0.1:9501 --control-endpoint http://c "
         "--region r1 --config-path /c.toml --credentials-path /k.toml --ksn k.s --idc lf --cluster c1 "
         "--addr-family v6 --account-id a1`" + tail},
        {"each write option, in the order given",
         {{"endpoint", {"http://e"}}, {"include_parent", {}}, {"include", {"*.log"}}, {"acl", {"private"}},
          {"meta", {"a=1", "b=2"}}, {"overwrite_strategy", {"newer"}}},
         "`fam sync src zub://b/p/ --endpoint http://e --include-parent --include '*.log' --acl private --meta a=1 "
         "--meta b=2 --overwrite-strategy newer`" + tail},
        {"--force in the sync's words", {{"force", {}}}, "`fam sync src zub://b/p/ --overwrite-strategy force`" + tail},
        {"--no-clobber in the sync's words", {{"no_clobber", {}}},
         "`fam sync src zub://b/p/ --overwrite-strategy no-clobber`" + tail},
        {"the strategy itself wins over --force", {{"overwrite_strategy", {"newer"}}, {"force", {}}},
         "`fam sync src zub://b/p/ --overwrite-strategy newer`" + tail},
        {"an option the sync does not take", {{"acl", {"private"}}, {"sign_with", {"k"}}},
         "fam sync takes no --sign-with, so it would not write the rest as this run did"},
        {"an option the sync takes otherwise", {{"size_cap", {}}, {"sign_with", {"k"}}},
         "fam sync takes no --size-cap or --sign-with, so it would not write the rest as this run did"},
        {"a secret", {{"endpoint", {"http://e"}}, {"token", {"s3cr3t"}}},
         "`fam sync src zub://b/p/ --endpoint http://e` copies what is still missing, given --token again (a secret "
         "is not repeated here)"},
        {"a password in a URL", {{"endpoint", {"https://u:pw@e:9/x"}}, {"control_endpoint", {"https://u@c"}}},
         "`fam sync src zub://b/p/ --control-endpoint https://u@c` copies what is still missing, given --endpoint "
         "again (a secret is not repeated here)"},
        {"hostile values",
         {{"acl", {"it's"}}, {"meta", {"k=a b$c\"d"}}, {"include", {"-x"}}, {"endpoint", {""}},
          {"region", {"r\n1"}}},
         "`fam sync src zub://b/p/ --endpoint= --region $'r\\n1' --acl 'it'\\''s' --meta 'k=a b$c\"d' "
         "--include=-x`" + tail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two passes put the globals first and keep the given order within each group. In the
        // hostile case acl, meta and include are listed before endpoint and region, yet the
        // expected command starts with --endpoint= and --region.
        std::vector<GivenOption> given;
        // Globals first, as the command line is read.
        for (bool global : {true, false})
            for (const auto& [id, values] : c.given)
                if (const ArgSpec* a = row(id); a && a->global == global) given.push_back({a, values});
        // Only the sync's table is passed; what the copy declared travels in the ArgSpec pointers
        // inside given.
        auto r = mirel::sync_resume("fam sync", kSync, "src", "zub://b/p/", given);
        EXPECT_EQ(mirel::support::sync_resume_hint(r), c.hint);
    }
}

// What the line offers, split as a shell splits it, is the words the sync
// is meant to get, whatever the ends and the values hold.
TEST(SyncResumeTest, TheOfferedCommandSplitsBackIntoTheSameWords) {
    // Every string serves both as path end and as option value, which makes 16 * 16 = 256
    // commands.
    const std::vector<std::string> hostile = {"plain", "my dir", "it's", "a\"b", "$HOME", "`id`", "a\nb", "tab\there",
                                              "-starts", "--endpoint", "", "*", "~user", "中文", "\x1b[2J", "x\\y"};
    for (const auto& end : hostile) {
        for (const auto& value : hostile) {
            SCOPED_TRACE(end + " / " + value);
            std::vector<GivenOption> given = {{row("endpoint"), {value}}, {row("acl"), {value}}};
            auto r = mirel::sync_resume("fam sync", kSync, end, "zub://b/" + end, given);
            const std::string hint = mirel::support::sync_resume_hint(r);
            constexpr std::string_view kTail = "` copies what is still missing";
            // The substr below subtracts the tail's length from the hint's, so both ends must be
            // known to match first.
            ASSERT_TRUE(hint.starts_with("`") && hint.ends_with(kTail)) << hint;
            // A line break in a value has to be written as an escape, as in $'r\n1', so that the
            // hint stays on one line.
            EXPECT_EQ(hint.find('\n'), std::string::npos);
            const auto words = mirel::test::shell_words(hint.substr(1, hint.size() - 1 - kTail.size()));
            ASSERT_TRUE(words) << hint;
            // Words as the parser reads them: "--x=v" is "--x" and "v".
            std::vector<std::string> want = {"fam", "sync"};
            auto option = [&](const std::string& name) {
                // An empty value or one with a leading dash stays joined to its option: -starts
                // gives the single word --acl=-starts, while my dir gives --acl and then my dir.
                // Standing alone, -starts could be read as an option.
                if (value.empty() || value.starts_with('-')) want.push_back(name + "=" + value);
                else {
                    want.push_back(name);
                    want.push_back(value);
                }
            };
            const bool dashed = end.starts_with('-');
            if (!dashed) want.insert(want.end(), {end, "zub://b/" + end});
            option("--endpoint");
            option("--acl");
            if (dashed) want.insert(want.end(), {"--", end, "zub://b/" + end});
            EXPECT_EQ(*words, want) << hint;
        }
    }
}

}  // namespace
