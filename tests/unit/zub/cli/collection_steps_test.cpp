#include <gtest/gtest.h>

#include "zub/cli/collection_steps.hpp"

using namespace mirel::zub::cli;

namespace {

struct Node {
    std::string name;
    std::vector<Node> subcommands;
};
struct Skill {
    std::string name, command;
};

TEST(CollectionStepsTest, LeafFilter) {
    std::vector<Node> all_parents{{"a", {{"x", {}}}}, {"b", {{"y", {}}}}};
    EXPECT_TRUE(leaf_nodes(all_parents).empty());
    auto leaves = leaf_nodes(std::vector<Node>{{"a", {}}, {"b", {{"y", {}}}}, {"c", {}}});
    ASSERT_EQ(leaves.size(), 2u);
    EXPECT_EQ(leaves[1].name, "c");
}

TEST(CollectionStepsTest, NamePatternsAndIncludeExclude) {
    struct Case {
        std::string name, pattern;
        bool match;
    };
    const Case cases[] = {
        {"dir/a.log", "*.log", true}, {"a.log.gz", "*.log", false}, {"a.log", "a?log", true},
        {"abc", "a*", true},          {"a", "a*", true},            {"dir/x", "dir", true},
        {"x", "", true},              {"ab", "a?c", false},          {"a/b/c.txt", "a*c.txt", true},
    };
    for (const auto& c : cases) EXPECT_EQ(matches_name_pattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
    std::vector<std::string> keys{"a.log", "b.txt", "c.log"};
    auto id = [](const std::string& s) -> std::string_view { return s; };
    EXPECT_TRUE(filter_include_exclude(keys, std::string("*.log"), std::string("*.log"), id).empty());
    EXPECT_EQ(filter_include_exclude(keys, std::nullopt, std::nullopt, id), keys);
    EXPECT_EQ(filter_include_exclude(keys, std::string(".log"), std::string("c"), id), (std::vector<std::string>{"a.log"}));
}

TEST(CollectionStepsTest, FolderSeparation) {
    std::vector<std::string> rows{"p/", "p/a//", "p/a/", "/", "p/b.txt", "p/c/"};
    std::set<std::string> collected{"p/c/"};
    std::vector<std::string> folders;
    auto id = [](const std::string& s) -> std::string_view { return s; };
    auto kept = separate_folder_markers(rows, std::string("p/"), collected, folders, id);
    EXPECT_EQ(kept, (std::vector<std::string>{"/", "p/b.txt"}));
    EXPECT_EQ(folders, (std::vector<std::string>{"p/a/"}));
    EXPECT_TRUE(collected.count("p/a/"));
}

TEST(CollectionStepsTest, SkillNameFilter) {
    std::vector<Skill> skills{{"qo_zub_ls", "qo-zub ls"}, {"qo_zub_cp", "qo-zub cp"}, {"x", "qo-zub tools"}};
    EXPECT_EQ(filter_skills_by_name(skills, std::nullopt).size(), 3u);
    auto ls = filter_skills_by_name(skills, std::string("ls"));
    ASSERT_EQ(ls.size(), 2u);
    EXPECT_EQ(ls[0].name, "qo_zub_ls");
    EXPECT_EQ(filter_skills_by_name(skills, std::string("qo_zub_cp")).size(), 1u);
    EXPECT_TRUE(filter_skills_by_name(skills, std::string("LS")).empty());
}

}  // namespace
