/*
 * Pins the JSON produced for command descriptions, parameters and their enums, mostly by comparing
 * exact dumps, so that key names, nulls and left-out members are all fixed. Several tests start
 * from minimal() and fill in optional members to see which keys appear. nlohmann's default json
 * sorts object keys, so the expected texts are alphabetical whatever the assignment order. The
 * last part registers the local record Probe and sends it through the same kind of field table in
 * both directions.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/agent/describe.hpp"

using namespace mirel;
using nlohmann::json;

namespace {

// Sets just the members that have no absent state, apart from supports_pipe, which stays at its
// default and is written as false. Tests add one group of optionals to this base, so an extra key
// in the result comes from what they set.
CommandDescription minimal() {
    CommandDescription d;
    d.command = "qo-zub bucket head";
    d.layer = CommandLayer::LowLevel;
    d.description = "Check a bucket";
    d.risk_level = RiskLevel::Low;
    d.supports_dry_run = true;
    return d;
}

TEST(DescribeTest, MinimalDescriptionHasSixKeysAndNoNull) {
    EXPECT_EQ(command_description_to_value(minimal()).dump(),
              R"({"command":"qo-zub bucket head","description":"Check a bucket","layer":"low_level",)"
              R"("risk_level":"low","supports_dry_run":true,"supports_pipe":false})");
}

TEST(DescribeTest, PresentButEmptyCollectionsAreWritten) {
    // emplace() makes each optional present with an empty value. Absent means no key at all, as
    // the minimal dump shows, while present and empty must still be written, as [] or {}.
    auto d = minimal();
    d.parameters.emplace();
    d.scenario_routing.emplace();
    d.related_commands.emplace();
    auto v = serialize_command_description(d);
    EXPECT_EQ(v.at("parameters"), json::array());
    EXPECT_EQ(v.at("scenario_routing"), json::object());
    EXPECT_EQ(v.at("related_commands").dump(), "{}");
}

TEST(DescribeTest, FullDescriptionKeyOrderAndScenarioOrder) {
    auto d = minimal();
    d.api = "HeadBucket";
    d.parameters = std::vector{parameter("bucket", ParameterLocation::Path, true, "Bucket name")};
    // English is listed first here, but std::map orders by key, so "Describe Example" comes out
    // ahead of it.
    d.scenario_routing = std::map<std::string, std::string>{{"English Example", "e"}, {"Describe Example", "d"}};
    // The second member is absent and its key is dropped inside the nested object too, leaving
    // high_level alone.
    d.related_commands = RelatedCommands{"qo-zub ls", std::nullopt};
    // An empty but present list still counts among the fourteen keys expected below.
    d.low_level_apis = std::vector<std::string>{};
    d.output_filter_examples = std::vector<std::string>{"x"};
    d.shell_quoting_tips = std::vector<std::string>{"y"};
    d.wraps_apis = std::vector<std::string>{"HeadBucket"};
    auto v = serialize_command_description(d);
    std::vector<std::string> keys;
    for (auto& [k, _] : v.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"api", "command", "description", "layer", "low_level_apis",
                                              "output_filter_examples", "parameters", "related_commands",
                                              "risk_level", "scenario_routing", "shell_quoting_tips",
                                              "supports_dry_run", "supports_pipe", "wraps_apis"}));
    EXPECT_EQ(v.at("scenario_routing").dump(), R"({"Describe Example":"d","English Example":"e"})");
    EXPECT_EQ(v.at("related_commands").dump(), R"({"high_level":"qo-zub ls"})");
}

TEST(DescribeTest, ParameterSchemaIsCopiedUnchanged) {
    auto p = parameter("versionId", ParameterLocation::Query, false, "Version");
    EXPECT_EQ(serialize_command_parameter(p).dump(),
              R"({"description":"Version","location":"query","name":"versionId","required":false})");
    // Sorting applies to object keys only: enum moves ahead of type, while the array keeps "b"
    // before "a", since element order is part of a schema's content.
    p.schema = JsonBox(json{{"type", "string"}, {"enum", {"b", "a"}}});
    EXPECT_EQ(serialize_command_parameter(p).at("schema").dump(), R"({"enum":["b","a"],"type":"string"})");
}

TEST(DescribeTest, EnumNamesAndOrder) {
    // Code may compare risk levels with < and >, so the enumerators have to stay in ascending
    // order; inserting a new level at the end would break that if it ranks lower than Critical.
    EXPECT_LT(RiskLevel::Low, RiskLevel::Medium);
    EXPECT_GT(RiskLevel::High, RiskLevel::Medium);
    EXPECT_LT(RiskLevel::High, RiskLevel::Critical);
    const std::pair<RiskLevel, const char*> risks[] = {
        {RiskLevel::Low, "low"}, {RiskLevel::Medium, "medium"}, {RiskLevel::High, "high"}, {RiskLevel::Critical, "critical"}};
    // Each name is checked in both directions, so writing and parsing cannot drift apart.
    for (auto [r, name] : risks) {
        EXPECT_EQ(to_value(r), name);
        EXPECT_EQ(parse_risk_level(name), r);
    }
    // Parsing is case-sensitive: "high" is accepted above, "High" yields nullopt. The capitalised
    // form belongs to the debug name.
    EXPECT_EQ(parse_risk_level("High"), std::nullopt);
    EXPECT_EQ(risk_level_debug_name(RiskLevel::Critical), "Critical");
    EXPECT_EQ(command_layer_to_value(CommandLayer::HighLevel), "high_level");
    EXPECT_EQ(command_layer_to_value(CommandLayer::Meta), "meta");
    EXPECT_EQ(to_value(ParameterLocation::Flag), "flag");
    // The variant carries the type's name and the enumerator's number next to the text, so
    // reordering ParameterLocation would change this result as well.
    EXPECT_EQ(serialize_parameter_location(ParameterLocation::Header), (UnitVariant{"ParameterLocation", 2, "header"}));
    // The second flag alone gives Medium, and adding the first raises it to High.
    EXPECT_EQ(operation_risk(true, true), RiskLevel::High);
    EXPECT_EQ(operation_risk(false, true), RiskLevel::Medium);
    EXPECT_EQ(operation_risk(false, false), RiskLevel::Low);
}

TEST(DescribeTest, TableParametersKeepOrder) {
    std::vector<TableParameter> ps = {{"source", "Source path", true}, {"dest", "Destination", false}};
    EXPECT_EQ(table_parameters_to_value(ps).dump(),
              R"([{"description":"Source path","name":"source","required":true},)"
              R"({"description":"Destination","name":"dest","required":false}])");
}

TEST(DescribeTest, BuilderConventions) {
    auto sc = help_and_describe_scenarios("qo-zub multipart list");
    EXPECT_EQ(sc.at("English Example"), "qo-zub multipart list --help");
    // The scenarios sit in a sorted map, so the first entry is the describe one although help is
    // looked up first above.
    EXPECT_EQ(sc.begin()->first, "Describe Example");
    EXPECT_EQ(output_filter_examples_for("qo-zub cors get")[1], "qo-zub cors get --query 'data'");

    std::vector<CommandParameter> ps = {parameter("bucket", ParameterLocation::Path, true, "b"),
                                        parameter("rules", ParameterLocation::Body, true, "r"),
                                        parameter("x-zub-acl", ParameterLocation::Header, false, "h")};
    // Three go in and three come out, but not the same three: the body parameter "rules" is
    // dropped and a generic "config(body)" is appended after the header, which moves up to index
    // 1.
    auto out = bucket_config_parameters(ps, true);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1].name, "x-zub-acl");
    EXPECT_EQ(out[2].name, "config(body)");
    EXPECT_EQ(out[2].location, ParameterLocation::Body);
    // With an entry already named "config(body)" the list holds four. That entry survives with its
    // own description "own", and no second generic one is added, so the size is three again.
    ps.push_back(parameter("config(body)", ParameterLocation::Body, true, "own"));
    out = bucket_config_parameters(ps, true);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2].description, "own");
    EXPECT_EQ(bucket_config_parameters(ps, false).size(), 3u);

    // The request is a string that itself holds JSON, not a nested object. The number 12 becomes
    // "12 bytes", so the body's size is shown and not its content.
    auto adv = advanced_scenario_routing({"ControlPlane", "PUT", "/ap/x", {{"b", "1"}}, {"x-zub-a"}, 12});
    EXPECT_EQ(adv.at("endpoint_kind"), "ControlPlane");
    EXPECT_EQ(adv.at("request"), R"({"body":"12 bytes","headers":["x-zub-a"],"method":"PUT","path":"/ap/x","query":{"b":"1"}})");
    // The byte 0xFF cannot occur in UTF-8, and nlohmann's dump throws on such text by default, so
    // this also checks that building the request copes with it. A missing body size is written as
    // null.
    adv = advanced_scenario_routing({"DataPlane", "GET", "/\xff", {}, {}, std::nullopt});
    EXPECT_NE(adv.at("request").find(R"("body":null)"), std::string::npos);
}

// Member kinds this module adds to the record framework.
struct Probe {
    // Without omit_when_absent() in the table, an absent value is written as null; blob below has
    // the mark and loses its key instead.
    std::optional<char32_t> ch;
    std::optional<JsonBox> blob;
    double score = 0;
};

// The tag argument carries the record type, so overload resolution picks the table for Probe. The
// static local is built once, on first use, and the returned reference stays valid afterwards.
const rec::Table<Probe>& record_table(rec::tag<Probe>) {
    static const rec::Table<Probe> t{"Probe",
                                     {
                                         rec::field(&Probe::ch, "ch"),
                                         rec::field(&Probe::blob, "blob").omit_when_absent(),
                                         rec::field(&Probe::score, "score"),
                                     }};
    return t;
}

TEST(FieldEncodingTest, CharactersBoxesAndNonFiniteNumbers) {
    // JSON has no infinity, so the score is written as null, which looks the same as an absent ch.
    EXPECT_EQ(rec::to_json(Probe{std::nullopt, std::nullopt, std::numeric_limits<double>::infinity()}).dump(),
              R"({"ch":null,"score":null})");
    // One code point, U+00E9, becomes a one-character string, which takes two bytes in UTF-8.
    EXPECT_EQ(rec::to_json(Probe{U'\u00e9', JsonBox(json{{"b", 1}, {"a", 2}}), 1.5}).dump(),
              R"({"blob":{"a":2,"b":1},"ch":"é","score":1.5})");
    // The integer 2 is accepted for a double, and blob takes an array as readily as the object
    // written above.
    auto back = rec::from_json<Probe>(R"({"ch":"é","blob":[1],"score":2})");
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->ch, U'\u00e9');
    EXPECT_EQ(back->blob->get(), json::array({1}));
    EXPECT_FALSE(rec::from_json<Probe>(R"({"ch":"ab"})"));
}

}  // namespace
