/*
 * Checks how the capability listing becomes JSON and how examples are added to help text. The
 * output record serves several views, so the members a view does not fill are left out, while rows
 * and tree nodes keep a fixed set of keys and write null for what they lack. The tests build
 * records by hand and compare either the full dump or single members. The help part works on plain
 * strings and needs none of these records.
 */
#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/agent/capabilities_view.hpp"

using namespace mirel;
using nlohmann::json;

namespace {

TEST(CapabilitiesViewTest, TextViewWithoutSearch) {
    CapabilitiesOutput out;
    out.view = "text";
    out.lines = {"qo-zub cp", "qo-zub ls"};
    // The whole dump is compared, so a member that belongs to another view or to a search would
    // make this fail. The service name, tool and version come from the record's defaults.
    EXPECT_EQ(to_value(out).dump(),
              R"({"lines":["qo-zub cp","qo-zub ls"],"service_name":"zub","tool":"qo-zub","version":"1.0.2","view":"text"})");
}

TEST(CapabilitiesViewTest, FullViewCarriesOptionalMembers) {
    CapabilitiesOutput out;
    out.view = "full";
    out.uri_format = "zub://bucket/key";
    out.high_level_semantics = JsonBox(json{{"cp", "copy"}});
    out.groups = {{"bucket", "qo-zub bucket", "low_level", "bucket", "core", "Buckets", true, 5}};
    // JSON has no NaN, so a score that is not a number must come out as null.
    out.search_scores = {{"command", "qo-zub cp", std::nan(""), "command"}};
    auto v = to_value(out);
    EXPECT_EQ(v.at("uri_format"), "zub://bucket/key");
    EXPECT_EQ(v.at("high_level_semantics").dump(), R"({"cp":"copy"})");
    EXPECT_EQ(v.at("groups")[0].at("command_count"), 5);
    EXPECT_TRUE(v.at("search_scores")[0].at("score").is_null());
    EXPECT_FALSE(v.contains("capabilities"));
    EXPECT_FALSE(v.contains("commands"));
}

TEST(CapabilitiesViewTest, RowParametersAbsentVersusEmpty) {
    CapabilityRow row;
    row.command = "qo-zub cp";
    row.risk_level = "medium";
    auto v = to_value(row);
    EXPECT_FALSE(v.contains("parameters"));
    for (auto k : {"endpoint_rule", "method", "body_contract"}) EXPECT_TRUE(v.at(k).is_null()) << k;
    // The count includes the three null members but not the absent parameters.
    EXPECT_EQ(v.size(), 18u);
    // This sets the optional to an empty list, which means "known to take none" and prints as [],
    // whereas an unset optional drops the key.
    row.parameters.emplace();
    EXPECT_EQ(to_value(row).at("parameters"), json::array());
    row.parameters->push_back({"bucket", "path", true, "Bucket"});
    EXPECT_EQ(to_value(row).at("parameters").dump(),
              R"([{"description":"Bucket","location":"path","name":"bucket","required":true}])");
}

TEST(CapabilitiesViewTest, TreeNodesAndOptionRows) {
    CommandTreeNode leaf;
    leaf.name = "head";
    leaf.command = "qo-zub bucket head";
    // The first parameter has neither a long nor a short name, so both must be null. The second
    // has its short name as a single U'f' code point, which must turn into the string "f".
    leaf.parameters = {{"bucket", true, "Bucket", std::nullopt, std::nullopt, true, true},
                       {"force", false, "Force", "force", U'f', false, false}};
    CommandTreeNode group;
    group.name = "bucket";
    group.layer = "low_level";
    group.subcommands = {leaf};
    auto v = to_value(group);
    EXPECT_EQ(v.at("category"), nullptr);
    const auto& l = v.at("subcommands")[0];
    EXPECT_TRUE(l.at("layer").is_null());
    // A leaf still has a subcommands key with an empty array, so a reader can recurse without
    // checking for it.
    EXPECT_EQ(l.at("subcommands"), json::array());
    EXPECT_TRUE(l.at("parameters")[0].at("short").is_null());
    EXPECT_TRUE(l.at("parameters")[0].at("long").is_null());
    EXPECT_EQ(l.at("parameters")[1].at("short"), "f");
    EXPECT_EQ(l.at("parameters")[1].at("long"), "force");
}

TEST(CapabilitiesViewTest, ExamplesSectionInHelp) {
    // The given examples are appended after a blank line, each indented by two spaces; the command
    // name in the last argument is not used.
    EXPECT_EQ(append_examples_section("Usage: x\n", {"qo-zub cp a b", "qo-zub cp -r d zub://b/"}, "qo-zub cp"),
              "Usage: x\n\nExamples:\n  qo-zub cp a b\n  qo-zub cp -r d zub://b/\n");
    // Without examples the section is still written, with one line made from the command name and
    // --describe.
    EXPECT_EQ(append_examples_section("Usage: x\n", {}, "qo-zub bucket head"),
              "Usage: x\n\nExamples:\n  qo-zub bucket head --describe\n");
    // Text that already has an Examples section comes back unchanged, and the new example "z" is
    // dropped, so the section is not doubled.
    EXPECT_EQ(append_examples_section("Usage\nExamples:\n  y\n", {"z"}, "c"), "Usage\nExamples:\n  y\n");
}

}  // namespace
