/*
 * Fixes the JSON of dry-run results and plans: which members are written even when empty and which
 * vanish. Each test fills a record, converts it with to_value and compares the dump or the sorted
 * key list. The two top-level records differ on purpose-built points, so a rule seen on
 * DryRunResult must not be assumed for HighLevelPlan: an empty warnings list is left out of the
 * first and written as [] in the second.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/agent/describe.hpp"
#include "core/agent/dry_run.hpp"

using namespace mirel;
using nlohmann::json;

namespace {

// Copies the keys in iteration order, which is alphabetical for nlohmann's default json, so
// expected lists must be sorted.
std::vector<std::string> keys_of(const json& v) {
    std::vector<std::string> keys;
    for (auto& [k, _] : v.items()) keys.push_back(k);
    return keys;
}

TEST(DryRunTest, MinimalResultLeavesOutWarningsAndConfirm) {
    // dry_run is never set here yet comes out true. The empty plan is still written as [], so a
    // reader can rely on that key.
    DryRunResult r;
    r.action = "bucket create";
    r.impact = make_impact(0, 0, RiskLevel::Low);
    EXPECT_EQ(to_value(r).dump(),
              R"({"action":"bucket create","dry_run":true,)"
              R"("impact":{"affected_bytes":0,"affected_objects":0,"risk_level":"low"},"plan":[]})");
}

TEST(DryRunTest, FullResultKeyOrder) {
    DryRunResult r;
    r.action = "qo-zub bucket delete";
    // The first number is the object count and the second the bytes: 1 and 42 appear as
    // affected_objects and affected_bytes.
    r.impact = make_impact(1, 42, RiskLevel::Critical);
    r.impact.estimated_duration = "< 1s";
    r.impact.scanned_count = 7;
    // Setting false is different from leaving the member unset: the key appears here and is
    // missing from the minimal result.
    r.impact.preview_truncated = false;
    r.plan = {"DELETE /"};
    r.warnings = {"irreversible"};
    r.confirm_command = "qo-zub bucket delete --force";
    auto v = to_value(r);
    EXPECT_EQ(keys_of(v), (std::vector<std::string>{"action", "confirm_command", "dry_run", "impact", "plan", "warnings"}));
    EXPECT_EQ(v.at("impact").dump(),
              R"({"affected_bytes":42,"affected_objects":1,"estimated_duration":"< 1s",)"
              R"("preview_truncated":false,"risk_level":"critical","scanned_count":7})");
}

TEST(DryRunTest, NestedPlanRecords) {
    // The two records treat an absent value differently. disabled_reason stays as null, while the
    // destination of a PlanSample loses its key.
    EXPECT_EQ(to_value(ProgressPlan{true, "stderr", std::nullopt}).dump(),
              R"({"disabled_reason":null,"enabled":true,"render_to":"stderr"})");
    EXPECT_EQ(to_value(PlanSample{"copy", "a", std::nullopt}).dump(), R"({"operation":"copy","source":"a"})");
    EXPECT_EQ(to_value(PlanSample{"copy", "a", "b"}).at("destination"), "b");
    EXPECT_EQ(to_value(PlanSummary{3, 1, 2, 0, true}).dump(),
              R"({"planned":3,"to_delete":0,"to_read":1,"to_write":2,"unknown_until_discovery":true})");
    EXPECT_EQ(to_value(RequestPlanStep{"execute", "DeleteObject", true, true}).dump(),
              R"({"api":"DeleteObject","mutates":true,"phase":"execute","requires_force":true})");
}

TEST(DryRunTest, HighLevelPlanWithoutOptionals) {
    // source, destination, impact and confirm_command are unset and must be missing from the key
    // list below.
    HighLevelPlan p;
    p.command = "qo-zub ls";
    p.execution_status = "planned_not_executed";
    p.target = "zub://b/";
    auto v = to_value(p);
    EXPECT_EQ(keys_of(v), (std::vector<std::string>{"batch", "checkpoint", "command", "consistency_guards", "dry_run",
                                                    "execution_status", "filters", "list_echo", "low_level_apis",
                                                    "plan", "progress", "report", "request_plan", "samples",
                                                    "summary", "target", "warnings"}));
    // These sections are objects even when nothing was filled in, so a reader can go into them
    // without a null check.
    for (auto k : {"batch", "checkpoint", "report", "summary", "progress", "list_echo", "filters"})
        EXPECT_TRUE(v.at(k).is_object()) << k;
    EXPECT_EQ(v.at("warnings"), json::array());
    EXPECT_TRUE(v.at("progress").at("disabled_reason").is_null());
}

TEST(DryRunTest, HighLevelPlanWithOptionals) {
    HighLevelPlan p;
    p.source = "./a";
    p.destination = "zub://b/a";
    p.impact = make_impact(1, 10, RiskLevel::Medium);
    // Once filled, filters holds one entry for the one declared pair, where the plan without
    // optionals has just an object.
    p.filters = {{"declared", "see command parameters; applied during discover/plan"}};
    p.samples = {{"upload", "./a", "zub://b/a"}};
    p.confirm_command = "qo-zub cp ./a zub://b/a";
    auto v = to_value(p);
    EXPECT_EQ(v.at("impact").at("risk_level"), "medium");
    EXPECT_EQ(v.at("filters").size(), 1u);
    EXPECT_EQ(v.at("samples").size(), 1u);
    for (auto k : {"source", "destination", "confirm_command"}) EXPECT_TRUE(v.contains(k)) << k;
}

}  // namespace
