/*
 * Takes command lines through the stages of the internal high-level commands: parse the words,
 * take the subcommand, read it into typed arguments, then validate or execute. A tree built once
 * from the high-level specs serves each parse. The stages must run in that order, since each one
 * consumes what the one before produced. The tests differ in where they stop: some expect the
 * parser to refuse, some expect validation to refuse, and others inspect the typed arguments or
 * the declarations. The last one executes a command that fails and checks the caller's state
 * afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/parser.hpp"
#include "zub/cli/command_tree.hpp"
#include "internal/high_level.hpp"
#include "internal/overlay.hpp"

using namespace mirel;

namespace {

// The high-level part of the internal tree: the shared declarations under
// the edition's overlay.
const cli::CommandSpec& high_level_tree() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. The list of subcommands is stored beside the root in the same object, so anything in
    // the root that refers to its elements stays valid too; moving a vector out of the lambda does
    // not move its elements.
    static const auto tree = [] {
        struct Tree {
            std::vector<cli::CommandSpec> subs;
            cli::CommandSpec root;
        } t;
        for (const auto& spec : internal::internal_command_specs()) {
            // Words outside the high-level group are left out, so this tree refuses them as
            // unknown subcommands.
            if (!internal::is_internal_high_level_word(spec.name)) continue;
            t.subs.push_back(spec);
        }
        // With subcommand_required set, a parse that succeeds has a subcommand to take, which is
        // what lets the tests dereference it unchecked.
        t.root = cli::CommandSpec{.name = "zub", .subcommands = t.subs, .subcommand_required = true};
        return t;
    }();
    return tree.root;
}

std::expected<cli::Matches, cli::ParseError> parse(std::vector<std::string> words) {
    // The parser expects the program name first, so callers pass only the words after it.
    words.insert(words.begin(), "zub");
    return cli::parse(high_level_tree(), words);
}

// The refusal of one command line after the family word ("" when it passes).
std::string refusal(std::vector<std::string> words) {
    // The "parse: " and "read: " prefixes mark the stage that failed. Only a validation message
    // comes back bare, so an expected text without a prefix also proves that the first two stages
    // accepted the words.
    auto m = parse(std::move(words));
    if (!m) return "parse: " + m.error().message;
    auto sub = m->take_subcommand();
    auto cmd = internal::read_internal_high_level(sub->first, std::move(sub->second));
    if (!cmd) return "read: " + cmd.error().message();
    auto r = internal::validate_internal_high_level_args(*cmd);
    return r ? std::string() : r.error().message();
}

TEST(InternalHighLevelTest, Refusals) {
    const std::string listing = "zub-cli ls only supports object listing; provide zub://bucket/prefix or --bucket BUCKET";
    const std::string mode = "zub-cli recursive listing only supports delimiter=\"/\"; --recursive-list-mode {} is not supported";
    // Fills the "{}" in the shared text by replacing its two characters with the mode, so
    // mode_of("flat") ends in "--recursive-list-mode flat is not supported".
    auto mode_of = [&](std::string_view m) {
        std::string s = mode;
        s.replace(s.find("{}"), 2, m);
        return s;
    };
    struct Case {
        std::vector<std::string> words;
        std::string want;
    };
    const Case cases[] = {
        {{"ls"}, listing},
        {{"ls", "--human-readable"}, listing},
        {{"ls", "--bucket", "b"}, ""},
        {{"ls", "zub://b/p/"}, ""},
        {{"put", "zub://b/k", "--storage-class", "IA"}, "zub put does not support --storage-class"},
        {{"find", "zub://b/", "--storage-class", "STANDARD"}, "zub find does not support --storage-class"},
        {{"cp", "a", "zub://b/k", "--storage-class", "IA"}, "zub cp does not support --storage-class"},
        {{"mv", "zub://b/k", "zub://b/j", "--storage-class", "IA"}, "zub mv does not support --storage-class"},
        // The storage class is refused before the listing mode of the same command.
        {{"sync", "d", "zub://b/p/", "--storage-class", "IA", "--recursive-list-mode", "flat"},
         "zub sync does not support --storage-class"},
        {{"cp", "zub://b/p/", "d", "--recursive", "--recursive-list-mode", "flat"}, mode_of("flat")},
        {{"mv", "zub://b/p/", "d", "--recursive", "--recursive-list-mode", "auto"}, mode_of("auto")},
        {{"cp", "zub://b/p/", "d", "--recursive", "--recursive-list-mode", "hierarchical"}, ""},
        {{"rm", "zub://b/p/", "--recursive", "--recursive-list-mode", "auto"}, mode_of("auto")},
        {{"rm", "zub://b/p/", "--recursive", "--recursive-list-mode", "hierarchical"}, ""},
        {{"rm", "zub://b/p/", "--recursive"}, ""},
        {{"stat", "zub://b/k", "--version-id", "v"}, ""},
        {{"du", "zub://b/"}, ""},
        {{"mkdir", "zub://b/f/", "--parents"}, ""},
        {{"cat", "zub://b/k"}, ""},
        {{"presign", "zub://b/k"}, ""},
    };
    for (const auto& c : cases) {
        // refusal() takes its words by value, so c.words is still whole when the label is printed.
        EXPECT_EQ(refusal(c.words), c.want) << c.words[0] << " " << c.words.size();
    }
}

// Stops after the parser, so these rows cover only what the declarations enforce: conflicts,
// required companions and value checks.
TEST(InternalHighLevelTest, RmRelations) {
    struct Case {
        std::vector<std::string> words;
        bool parses;
        std::string_view names;  // a text the usage error names
    };
    // A bare rm parses, so a missing target is not the parser's concern. The manifest pair is
    // tried in both orders, and the text looked for is the option written last.
    // 18446744073709551616 is 2^64, one more than an unsigned 64-bit number can hold. Mode names
    // match by exact case, so FLAT is refused.
    const Case cases[] = {
        {{"rm"}, true, ""},
        {{"rm", "--bucket", "b", "--key", "k"}, true, ""},
        {{"rm", "zub://b/k", "--bucket", "b"}, false, "--bucket"},
        {{"rm", "--key", "k", "zub://b/k"}, false, "--key"},
        {{"rm", "zub://b/p/", "--recursive-list-mode", "flat"}, false, "--recursive"},
        {{"rm", "zub://b/p/", "--recursive", "--recursive-list-mode", "FLAT"}, false, "FLAT"},
        {{"rm", "zub://b/p/", "--recursive-delete-mode", "direct"}, false, "--recursive-delete-mode"},
        {{"rm", "--list-echo", "--no-list-echo"}, false, "--no-list-echo"},
        {{"rm", "--no-progress", "--progress"}, false, "--progress"},
        {{"rm", "--manifest-path", "m.csv", "--no-manifest"}, false, "--no-manifest"},
        {{"rm", "--no-manifest", "--manifest-path", "m.csv"}, false, "--manifest-path"},
        {{"rm", "--batch-concurrency", "-1"}, false, "--batch-concurrency"},
        {{"rm", "--batch-concurrency", "1.5"}, false, "1.5"},
        {{"rm", "--batch-concurrency", "18446744073709551616"}, false, "18446744073709551616"},
        {{"rm", "--force=yes"}, false, "--force"},
    };
    for (const auto& c : cases) {
        auto m = parse(c.words);
        EXPECT_EQ(m.has_value(), c.parses) << c.words.back();
        // Only a refused line has an error to read. The search is for a part of the rendered text,
        // so its wording may change as long as the option or value is still named.
        if (!m) {
            EXPECT_NE(m.error().rendered.find(c.names), std::string::npos) << m.error().rendered;
        }
    }
}

TEST(InternalHighLevelTest, RmReadsEveryFieldAndHandsNoStrategyOn) {
    // Sets each kind of option at once, with two edge values among the numbers: "+8" must read as
    // 8, and "0" must be kept as a given zero.
    auto m = parse({"rm", "zub://b/p/", "--recursive", "--force", "--all-versions", "--include-uploads",
                    "--report-path", "r.csv", "--report-failures-only", "--manifest-path", "m.csv",
                    "--batch-concurrency", "+8", "--list-concurrency", "0", "--recursive-list-mode", "flat",
                    "--include", "*.txt", "--exclude", "*.tmp", "--list-echo", "--no-progress"});
    ASSERT_TRUE(m) << m.error().rendered;
    auto sub = m->take_subcommand();
    auto cmd = internal::read_internal_high_level(sub->first, std::move(sub->second));
    ASSERT_TRUE(cmd);
    const auto& s = std::get<zub::cli::RmArgs>(cmd->args);
    EXPECT_EQ(s.path, "zub://b/p/");
    // The target came as a path, and it is not split into bucket and key at this stage.
    EXPECT_FALSE(s.bucket || s.key);
    EXPECT_TRUE(s.recursive && s.force && s.all_versions && s.include_uploads && s.report_failures_only);
    EXPECT_EQ(s.report_path, "r.csv");
    EXPECT_EQ(s.manifest_path, "m.csv");
    EXPECT_FALSE(s.no_manifest);
    EXPECT_EQ(s.batch_concurrency, 8u);
    EXPECT_EQ(s.list_concurrency, 0u);
    EXPECT_EQ(s.recursive_list_mode, zub::cli::RecursiveListMode::Flat);
    EXPECT_EQ(s.include, "*.txt");
    EXPECT_EQ(s.exclude, "*.tmp");
    // Each pair of opposite flags folds into one Switch: --list-echo gives On, and --no-progress
    // gives Off.
    EXPECT_EQ(s.list_echo, Switch::On);
    EXPECT_EQ(s.progress, Switch::Off);
    // The shared argument type has this field, but this edition's parser does not declare the
    // option, so it must arrive unset.
    EXPECT_FALSE(s.recursive_delete_mode);

    // The bare command shows that options left out stay unset. That keeps an absent number apart
    // from the explicit 0 read above.
    auto bare = parse({"rm"});
    ASSERT_TRUE(bare);
    auto bare_sub = bare->take_subcommand();
    auto empty_cmd = internal::read_internal_high_level(bare_sub->first, std::move(bare_sub->second));
    ASSERT_TRUE(empty_cmd);
    // get_if returns null for the wrong alternative, so the assertion fails cleanly where std::get
    // would throw.
    const auto* empty = std::get_if<zub::cli::RmArgs>(&empty_cmd->args);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->path || empty->batch_concurrency || empty->recursive_list_mode || empty->recursive);
}

TEST(InternalHighLevelTest, RmDeclarations) {
    std::vector<std::string_view> ids;
    const cli::CommandSpec& rm = internal::internal_command_spec("rm");
    for (const auto& a : rm.args) {
        ids.push_back(a.id);
        // The help for this option is the edition's own wording, so it is pinned here apart from
        // the ids.
        if (a.id == "all_versions") {
            EXPECT_EQ(a.help, "Delete every object version and delete marker");
        }
    }
    // Order counts as well as content. Adding, dropping or moving an rm option means changing this
    // list, and recursive_delete_mode must not appear in it.
    const std::vector<std::string_view> want = {
        "path",          "bucket",      "key",          "recursive",          "force",
        "all_versions",  "include_uploads", "report_path", "report_failures_only", "manifest_path",
        "no_manifest",   "batch_concurrency", "list_concurrency", "recursive_list_mode", "include",
        "exclude",       "list_echo",   "no_list_echo", "progress",           "no_progress"};
    EXPECT_EQ(ids, want);
    EXPECT_EQ(rm.after_help,
              "Examples:\n"
              "  zub-cli rm zub://mybucket/file.txt --force --confirm zub://mybucket/file.txt\n"
              "  zub-cli rm zub://mybucket/prefix/ --recursive --force --confirm zub://mybucket/prefix/\n"
              "  zub-cli rm zub://mybucket/prefix/ --recursive --all-versions --force --confirm zub://mybucket/prefix/");
}

TEST(InternalHighLevelTest, CallerContextComesBackAfterAFailure) {
    GlobalArgs g;
    g.edition = EditionContext::public_edition();
    // stat without a target still parses and reads, so the failure expected below comes from the
    // execute call itself.
    auto m = parse({"stat"});
    ASSERT_TRUE(m);
    auto sub = m->take_subcommand();
    auto cmd = internal::read_internal_high_level(sub->first, std::move(sub->second));
    ASSERT_TRUE(cmd);
    EXPECT_FALSE(internal::execute_internal_high_level(g, *cmd));
    // The edition set before the call must still be in g after the failed call, so an early return
    // may not leave a different one behind.
    EXPECT_EQ(g.edition, EditionContext::public_edition());
}

}  // namespace
