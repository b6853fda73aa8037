/*
 * Tests the export of skills as a folder of Markdown files: one index at the top and one SKILL.md
 * for each selected skill below its domain folder. Each test selects skills, then plans or writes
 * them into a temporary directory and compares the resulting tree. Together they fix the order of
 * work: conflicts are looked for before the first write, then the index is written, then the
 * skills one by one. A conflict therefore leaves the tree untouched, while a later I/O error
 * leaves behind what was already written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include <nlohmann/json.hpp>

#include "support/test_support.hpp"
#include "zub/handler/meta/skill_export.hpp"

namespace mirel::zub::handler {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Everything under `root`, as relative paths (links not followed).
std::set<std::string> tree_of(const fs::path& root) {
    std::set<std::string> out;
    // Looks at the path itself without following a link. A missing root gives an empty set,
    // because the iterator below would throw on it.
    if (!fs::exists(fs::symlink_status(root))) return out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        out.insert(it->path().lexically_relative(root).string());
    // Folders are listed as well as files, and the set is sorted, so two trees can be compared
    // whatever order the directory is read in.
    return out;
}

// Each test gets its own instance and with it a fresh temporary directory. The export goes into
// "pack" below it, which the fixture only names and does not create, so tests can check whether
// the code under test created it. The guard keeps an example prefix from the caller's environment
// out of the generated text.
class SkillExportTest : public ::testing::Test {
protected:
    test::TempDir tmp;
    test::EnvGuard prefix{"MIREL_ZUB_EXAMPLE_PREFIX", std::nullopt};
    std::string dir() const { return (tmp.path() / "pack").string(); }
    // Returns a value, so it cannot use ASSERT: a failed selection is recorded and the test goes
    // on with an empty list.
    std::vector<SkillExportItem> select(const char* name) {
        auto items = select_skills(std::string(name), dir());
        EXPECT_TRUE(items);
        return items ? *items : std::vector<SkillExportItem>{};
    }
};

TEST_F(SkillExportTest, Selection) {
    // The command text and the tool name both find the same single skill. Its target is built from
    // the export directory, the domain folder, the skill name and "SKILL.md".
    EXPECT_EQ(select("qo-zub ls").size(), 1u);
    EXPECT_EQ(select("qo_zub_ls").size(), 1u);
    EXPECT_EQ(select("qo_zub_ls")[0].target, fs::path(dir()) / "zub-transfer" / "qo_zub_ls" / "SKILL.md");
    auto all = select_skills(std::nullopt, dir());
    EXPECT_EQ(select("").size(), all->size());  // the empty text ends every command
    auto none = select_skills(std::string("no-such-skill"), dir());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "no skill matches 'no-such-skill'");
}

TEST_F(SkillExportTest, DryRunTouchesNothing) {
    auto items = select("qo-zub ls");
    json plan = plan_skill_export(items, dir(), false);
    EXPECT_EQ(plan["status"], "planned_not_written");
    EXPECT_FALSE(plan["entries"][0]["conflict"].get<bool>());
    // One path for the index and one for the selected skill.
    EXPECT_EQ(plan["paths"].size(), 2u);
    // Planning must not even create the export directory.
    EXPECT_FALSE(fs::exists(dir()));
}

TEST_F(SkillExportTest, WritesPackThenRefusesToOverwrite) {
    auto items = select("qo-zub ls");
    auto r = write_skill_export(items, dir(), false);
    ASSERT_TRUE(r) << r.error().message();
    // "selected" counts skills only, while "files" also lists the index, which comes first.
    EXPECT_EQ((*r)["selected"], 1);
    EXPECT_EQ((*r)["files"][0], (fs::path(dir()) / "SKILL.md").string());
    EXPECT_EQ(tree_of(dir()), (std::set<std::string>{"SKILL.md", "zub-transfer", "zub-transfer/qo_zub_ls",
                                                       "zub-transfer/qo_zub_ls/SKILL.md"}));
    std::string doc = test::read_file(fs::path(dir()) / "zub-transfer/qo_zub_ls/SKILL.md");
    EXPECT_TRUE(doc.starts_with("# qo_zub_ls\n\nUse this skill when the user wants to run `qo-zub ls`"));
    EXPECT_NE(doc.find("Risk level: `low`"), std::string::npos);
    std::string index = test::read_file(fs::path(dir()) / "SKILL.md");
    EXPECT_NE(index.find("- [qo_zub_ls](./zub-transfer/qo_zub_ls/SKILL.md): `qo-zub ls` - List buckets or objects."),
              std::string::npos);

    // The same items that planned without conflict before the write now report one, because the
    // plan looks at the disk each time.
    json plan = plan_skill_export(items, dir(), false);
    EXPECT_TRUE(plan["entries"][0]["conflict"].get<bool>());
    auto again = write_skill_export(items, dir(), false);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().variant(), CliError::Variant::Conflict);
    // Both files exist by now, and the error names the index.
    EXPECT_EQ(again.error().message(),
              "skill export target '" + (fs::path(dir()) / "SKILL.md").string() + "' already exists");
    EXPECT_EQ(test::read_file(fs::path(dir()) / "SKILL.md"), index);
    // Two files and two folders make four entries, so a leftover temporary file would show up in
    // this count.
    EXPECT_EQ(tree_of(dir()).size(), 4u);  // no staging left behind
}

// Here the skill file exists but the index does not. The unchanged tree shows that all targets are
// checked before the index is written; otherwise a new SKILL.md would appear at the top.
TEST_F(SkillExportTest, ExistingSkillFileStopsEverything) {
    fs::create_directories(fs::path(dir()) / "zub-transfer/qo_zub_ls");
    // Paths given to tmp.write start at the temporary directory, so "pack/" is the same folder as
    // dir().
    tmp.write("pack/zub-transfer/qo_zub_ls/SKILL.md", "mine");
    auto before = tree_of(dir());
    auto r = write_skill_export(select("qo-zub ls"), dir(), false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().variant(), CliError::Variant::Conflict);
    EXPECT_EQ(tree_of(dir()), before);
    EXPECT_EQ(test::read_file(fs::path(dir()) / "zub-transfer/qo_zub_ls/SKILL.md"), "mine");
}

TEST_F(SkillExportTest, NeverFollowsLinksOutOfTheDirectory) {
    fs::path outside = tmp.path() / "outside";
    fs::create_directories(outside);
    fs::create_directories(dir());
    // A domain folder that is a link to somewhere else: its skill file is not
    // there, so nothing conflicts; writing stops at the link after the index.
    fs::create_directory_symlink(outside, fs::path(dir()) / "zub-transfer");
    EXPECT_FALSE(plan_skill_export(select("qo-zub ls"), dir(), false)["entries"][0]["conflict"].get<bool>());
    auto r = write_skill_export(select("qo-zub ls"), dir(), false);
    ASSERT_FALSE(r);
    // An I/O error and not a conflict: the check found no existing file, and the link was only met
    // while writing.
    EXPECT_EQ(r.error().variant(), CliError::Variant::Io);
    EXPECT_TRUE(fs::is_empty(outside));
    // The index was written before the link stopped the export, and it stays.
    EXPECT_EQ(tree_of(dir()), (std::set<std::string>{"SKILL.md", "zub-transfer"}));

    // A dangling link where the index goes: no metadata, no conflict, and
    // the write refuses to go through it.
    fs::remove_all(dir());
    fs::create_directories(dir());
    fs::create_symlink(outside / "index.md", fs::path(dir()) / "SKILL.md");
    auto r2 = write_skill_export(select("qo-zub ls"), dir(), false);
    ASSERT_FALSE(r2);
    // Asks about the path itself, so even a new link at that place would be noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "index.md")));
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_EQ(tree_of(dir()), (std::set<std::string>{"SKILL.md"}));
}

// The plan's conflict flag: whatever can be read at the skill's path
// (links followed); a path that cannot be queried is no conflict.
TEST_F(SkillExportTest, PlanFlagsWhatItsMetadataQueryFinds) {
    // The folder of the skill, not its file. The rows differ in what they put at, above or inside
    // it.
    const fs::path skill = fs::path(dir()) / "zub-transfer/qo_zub_ls";
    fs::path outside = tmp.path() / "outside.md";
    tmp.write("outside.md", "x");
    struct Case {
        const char* what;
        std::function<void()> make;
        bool conflict;
    } cases[] = {
        {"nothing there", [] {}, false},
        {"the domain folder only", [&] { fs::create_directories(skill.parent_path()); }, false},
        {"a file", [&] { tmp.write("pack/zub-transfer/qo_zub_ls/SKILL.md", "mine"); }, true},
        {"a folder", [&] { fs::create_directories(skill / "SKILL.md"); }, true},
        {"a link to a file", [&] { fs::create_directories(skill); fs::create_symlink(outside, skill / "SKILL.md"); }, true},
        {"a dangling link", [&] { fs::create_directories(skill); fs::create_symlink(tmp.path() / "none", skill / "SKILL.md"); }, false},
        // The domain is a file: the query fails with "not a directory".
        {"a file for the domain", [&] { tmp.write("pack/zub-transfer", "f"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from an empty export directory, so nothing made by the row before can
        // cause a conflict.
        fs::remove_all(dir());
        fs::create_directories(dir());
        c.make();
        auto before = tree_of(dir());
        json plan = plan_skill_export(select("qo-zub ls"), dir(), false);
        EXPECT_EQ(plan["entries"][0]["conflict"].get<bool>(), c.conflict);
        // Planning is read-only whatever it finds, including links and files in odd places.
        EXPECT_EQ(tree_of(dir()), before);
        auto r = write_skill_export(select("qo-zub ls"), dir(), false);
        // Only the conflict rows predict the write. Without a conflict it may still fail, for
        // instance on the dangling link or on the file standing where the domain folder goes, so
        // nothing is asserted then.
        if (c.conflict) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().variant(), CliError::Variant::Conflict);
            EXPECT_EQ(tree_of(dir()), before);
        }
    }
}

// The index is written first and each skill after it: a skill that cannot
// be written stops the export there, and what was written stays.
TEST_F(SkillExportTest, WritesTheIndexFirstAndKeepsWhatWasWritten) {
    auto all = select_skills(std::nullopt, dir()).value();
    // The third skill is the blocked one, so at least a fourth is needed for the check that
    // nothing after it was written.
    ASSERT_GT(all.size(), 3u);
    // A file where the third skill's folder goes.
    const auto& third = all[2];
    // Two levels up from SKILL.md is the domain folder. It must exist so that a plain file can
    // take the name of the skill folder inside it.
    fs::create_directories(third.target.parent_path().parent_path());
    tmp.write(third.target.parent_path().lexically_relative(tmp.path()).string(), "in the way");
    auto r = write_skill_export(all, dir(), false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().variant(), CliError::Variant::Io);
    EXPECT_TRUE(fs::exists(fs::path(dir()) / "SKILL.md"));
    EXPECT_TRUE(fs::exists(all[0].target));
    EXPECT_TRUE(fs::exists(all[1].target));
    // Starts after the blocked skill: the export stops at the first error and does not move on to
    // the rest.
    for (std::size_t i = 3; i < all.size(); ++i) EXPECT_FALSE(fs::exists(all[i].target)) << all[i].target;
    // A failed write must not leave its temporary file behind, even though the finished files
    // stay.
    for (const auto& e : fs::recursive_directory_iterator(dir()))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

TEST_F(SkillExportTest, MergesIntoExistingFoldersWithoutTouchingThem) {
    fs::create_directories(fs::path(dir()) / "zub-transfer/keep");
    tmp.write("pack/zub-transfer/keep/notes.md", "keep");
    fs::create_directories(fs::path(dir()) / "zub-transfer/qo_zub_cp");  // empty skill folder already there
    // Existing folders are no conflict, only existing target files are. The empty qo_zub_cp folder
    // is therefore filled, and the unrelated notes remain.
    auto r = write_skill_export(select_skills(std::nullopt, dir()).value(), dir(), false);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(test::read_file(fs::path(dir()) / "zub-transfer/keep/notes.md"), "keep");
    EXPECT_TRUE(fs::exists(fs::path(dir()) / "zub-transfer/qo_zub_cp/SKILL.md"));
    // One file for each selected skill, plus the index.
    EXPECT_EQ((*r)["files"].size(), (*r)["selected"].get<std::size_t>() + 1);
    for (const auto& e : fs::recursive_directory_iterator(dir()))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

TEST_F(SkillExportTest, ChineseHeadingsKeepNamesAndCommands) {
    // The last argument selects Chinese. Headings and descriptions change, while the command, the
    // risk value and the title of the index keep their form.
    auto r = write_skill_export(select("qo-zub ls"), dir(), true);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["language"], "zh");
    std::string doc = test::read_file(fs::path(dir()) / "zub-transfer/qo_zub_ls/SKILL.md");
    EXPECT_NE(doc.find("## 说明\n\n列出 Bucket 或对象。"), std::string::npos);
    EXPECT_NE(doc.find("`qo-zub ls`"), std::string::npos);
    EXPECT_NE(doc.find("风险等级：`low`"), std::string::npos);
    EXPECT_TRUE(test::read_file(fs::path(dir()) / "SKILL.md").starts_with("# qo-zub Skills\n"));
}

}  // namespace
}  // namespace mirel::zub::handler
