/*
 * Runs the capabilities command with different views, groups, searches and layers, and checks both
 * the returned structure and its JSON form. A small helper builds the arguments, so each test
 * names only what it changes. The group is resolved before the view, and a search ranks commands
 * by score. The scoring functions behind that ranking are then tested directly with known values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "zub/handler/meta/capabilities.hpp"

namespace mirel::zub::handler {
namespace {

using nlohmann::json;

cli::CapabilitiesArgs args(std::string view = "groups", std::optional<std::string> group = std::nullopt,
                           std::optional<std::string> search = std::nullopt,
                           std::optional<std::string> layer = std::nullopt) {
    return {std::move(view), std::move(group), std::move(search), std::move(layer)};
}

TEST(CapabilitiesTest, DefaultGroupsView) {
    auto out = capabilities_command(args());
    ASSERT_TRUE(out);
    json v = to_value(*out);
    EXPECT_EQ(v["view"], "groups");
    EXPECT_EQ(v["groups"].size(), 63u);
    EXPECT_EQ(v["uri_format"], "zub://bucket/key");
    EXPECT_TRUE(v.contains("high_level_semantics"));
    // Fields that do not belong to the view are left out of the JSON, not written as empty arrays.
    for (auto k : {"capabilities", "commands", "lines", "search_scores"}) EXPECT_FALSE(v.contains(k)) << k;
    EXPECT_EQ(v["groups"][0]["command_count"], 1);  // cp
}

TEST(CapabilitiesTest, ViewsGroupsAndLayers) {
    EXPECT_EQ(capabilities_command(args("tree"))->view, "compact");
    auto bad = capabilities_command(args("Text"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "unsupported capabilities view 'Text': expected groups, text, compact, or full");
    // The group error wins over the view error.
    auto both = capabilities_command(args("Text", "nope"));
    EXPECT_EQ(both.error().message(),
              "unknown capabilities group 'nope': use `qo-zub capabilities --view groups` to list valid groups");
    // The group name is misspelt on purpose: a near match still resolves to storageclass.
    auto sc = capabilities_command(args("compact", "storgeclass"));
    ASSERT_TRUE(sc);
    ASSERT_EQ(sc->capabilities.size(), 1u);
    EXPECT_EQ(sc->capabilities[0].command, "qo-zub storageclass set");
    auto cp = capabilities_command(args("text", "qo-zub cp"));
    ASSERT_TRUE(cp);
    EXPECT_EQ(to_value(*cp).size(), 4u);  // tool, version, service_name, view
    auto layer = capabilities_command(args("compact", std::nullopt, std::nullopt, "no-such-layer"));
    // An unknown layer filters everything out and still succeeds, unlike an unknown group.
    EXPECT_TRUE(layer->capabilities.empty());
    auto text = capabilities_command(args("text"));
    std::set<std::string> commands;
    // The text before the tab is the command, and a failed insert means that it was listed twice.
    for (const auto& l : text->lines) EXPECT_TRUE(commands.insert(l.substr(0, l.find('\t'))).second) << l;
}

TEST(CapabilitiesTest, SearchWithChineseSynonyms) {
    auto out = capabilities_command(args("groups", std::nullopt, "加密"));
    ASSERT_TRUE(out);
    ASSERT_FALSE(out->search_scores.empty());
    EXPECT_EQ(out->search_scores[0].command, "qo-zub encryption");
    EXPECT_EQ(out->search_scores[0].score, 1.0);
    EXPECT_FALSE(out->capabilities.empty());  // groups view carries hits when searching
    for (std::size_t i = 1; i < out->search_scores.size(); ++i)
        EXPECT_GE(out->search_scores[i - 1].score, out->search_scores[i].score);
}

TEST(CapabilitiesTest, Scores) {
    EXPECT_EQ(score_fields({{"name", "Cors"}}, "cors")->first, 1.0);
    auto longer = score_fields({{"description", "cors0123456789abcdef"}}, "cors");
    EXPECT_DOUBLE_EQ(longer->first, 0.975);
    EXPECT_EQ(longer->second, "description");
    EXPECT_FALSE(score_fields({{"name", "xyz"}}, "cors"));
    EXPECT_FALSE(score_fields({{"name", ""}}, "cors"));
    // Earlier field wins a tie.
    EXPECT_EQ(score_fields({{"a", "cors"}, {"b", "cors"}}, "CORS")->second, "a");
    // Six matches and one transposition give (1 + 1 + 5/6) / 3 = 0.9444; the shared prefix "mar"
    // adds 3 * 0.1 * 0.0556, making 0.9611.
    EXPECT_NEAR(jaro_winkler("martha", "marhta"), 0.9611, 1e-4);
    // Lengths and prefixes count characters, not UTF-8 bytes: four against two, as in "abcd" and
    // "ab". Counting bytes would lengthen the shared prefix and raise the score.
    EXPECT_NEAR(jaro_winkler("复制对象", "复制"), jaro_winkler("abcd", "ab"), 1e-12);
}

}  // namespace
}  // namespace mirel::zub::handler
