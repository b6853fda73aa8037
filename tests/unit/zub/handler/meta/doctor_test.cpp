#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "support/test_support.hpp"
#include "zub/cli/low_level_groups.hpp"
#include "zub/handler/meta/doctor.hpp"
#include "zub/registry/capability.hpp"
#include "zub/registry/command_table.hpp"
#include "zub/registry/localize.hpp"

namespace mirel::zub::handler {
namespace {

using nlohmann::json;

TEST(DoctorTest, UnifiedErrorCodes) {
    struct Case {
        const char* message;
        const char* code;
    } cases[] = {
        {"[CliConfigNoProfiles] no profiles", "CliConfigNoProfiles"},
        {"[UnifiedCredentialJoin] unified login credential task failed", "UnifiedCredentialJoin"},
        {"no brackets", "UnifiedCredentialUnavailable"},
        {"[] empty", "UnifiedCredentialUnavailable"},
        {"[with space] x", "UnifiedCredentialUnavailable"},
        {"[open only", "UnifiedCredentialUnavailable"},
        {"[aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa] long", "UnifiedCredentialUnavailable"},
    };
    for (const auto& c : cases) EXPECT_EQ(unified_credential_unavailable(CliError::auth_failed(c.message)), c.code);
}

TEST(DoctorTest, StaticChecks) {
    auto reg = check_registry();
    const json& d = *reg.details;
    EXPECT_EQ(d["groups"], 63);
    EXPECT_EQ(d["capabilities"], 29);
    EXPECT_LE(d["force_required_sample"].size(), 20u);
    EXPECT_GE(d["force_required_total"].get<int>(), d["force_required_inferred"].get<int>());
    EXPECT_EQ(check_bucket_endpoint("mybucket").message,
              "bucket 'mybucket' endpoint derivation is valid; use --live-network for IAM checks");
    EXPECT_EQ(to_value(check_version())["details"]["version"], "1.0.2");
}

TEST(DoctorTest, AuditReportsMissingChinesePhrases) {
    // Without the help phrase table, the declared help texts have no phrase:
    // the audit names them instead of failing the run.
    registry::set_fallback_phrase_lookup(nullptr);
    auto a = registry_audit();
    EXPECT_EQ(a.status, "failed");
    EXPECT_NE(a.message.find("P6: skill texts missing Chinese phrases: [\"Create parent folder markers as needed"),
              std::string::npos)
        << a.message;
    EXPECT_FALSE((*a.details)["missing_zh_phrases"].empty());
    // The Chinese skills keep such a text in English instead of stopping.
    bool seen = false;
    for (const auto& s : registry::localized_skill_definitions(true)) {
        if (s.name != "qo_zub_mkdir") continue;
        seen = true;
        EXPECT_EQ((*s.input_schema)["properties"]["parents"]["description"], "Create parent folder markers as needed");
    }
    EXPECT_TRUE(seen);
}

TEST(DoctorTest, AuditPassesOnTheShippedRegistry) {
    registry::set_fallback_phrase_lookup([](std::string_view) { return std::optional<std::string_view>("zh"); });
    auto a = registry_audit();
    registry::set_fallback_phrase_lookup(nullptr);
    EXPECT_EQ(a.status, "passed") << a.message;
    const json& d = *a.details;
    EXPECT_EQ(d["capabilities"], 29);
    EXPECT_TRUE(d["storageclass_alias_ok"].get<bool>());
    EXPECT_EQ(d["principle_keys"].size(), 6u);
    EXPECT_EQ(d["missing_zh_phrases"], json::array());
    EXPECT_EQ(d["undeclared_example_flags"], json::array());
    EXPECT_EQ(d["undeclared_schema_arguments"], json::array());
    // Only tools whose command declares no arguments yet go unverified; the
    // four core groups declare all of theirs.
    for (const auto& t : d["unverified_schema_tools"]) {
        auto name = t.get<std::string>();
        for (std::string_view core : {"qo_zub_bucket_", "qo_zub_object_", "qo_zub_multipart_", "qo_zub_turbo_"})
            EXPECT_TRUE(!name.starts_with(core) || name.starts_with("qo_zub_object_set_")) << name;
        const auto* spec = registry::find_command_spec(
            "qo-zub " + name.substr(std::string("qo_zub_").size()));
        EXPECT_TRUE(!spec || !registry::has_declared_arguments(*spec)) << name;
    }
    auto domains = d["skill_domains"].get<std::vector<std::string>>();
    EXPECT_TRUE(std::is_sorted(domains.begin(), domains.end()));
    // Every bucket-configuration and control-plane word declares its
    // arguments, so none of their tools goes unverified.
    std::set<std::string> low_level;
    for (auto groups : {cli::bucket_config_groups(), cli::control_plane_groups()})
        for (const auto& g : groups)
            for (const auto& v : g.verbs) {
                std::string name = "qo_zub_" + std::string(g.word) + "_" + std::string(v.word);
                std::replace(name.begin(), name.end(), '-', '_');
                low_level.insert(name);
            }
    EXPECT_EQ(low_level.size(), 221u);
    for (const auto& t : d["unverified_schema_tools"]) EXPECT_FALSE(low_level.contains(t.get<std::string>())) << t;
}

TEST(DoctorTest, AuditFindsSchemaArgumentsTheCommandRejects) {
    auto doctor = registry::skill_definition(*registry::capability_row_for_command("qo-zub doctor", true));
    auto& props = (*doctor.input_schema)["properties"];
    struct Case {
        const char* name;
        json prop;
        bool bad;
    } cases[] = {
        {"check", {{"type", "string"}, {"location", "flag"}}, false},
        {"content-type", {{"type", "string"}, {"location", "flag"}}, true},  // not declared
        // The tool takes an option by its name wherever the row locates it.
        {"check", {{"type", "string"}, {"location", "path"}}, false},
        // Only a critical command's tool takes `confirm`.
        {"confirm", {{"type", "string"}, {"location", "flag"}}, true},
    };
    for (const auto& c : cases) {
        auto skill = doctor;
        (*skill.input_schema)["properties"] = json{{c.name, c.prop}, {"execute", props["execute"]}};
        std::vector<std::string> bad, unverified;
        audit_skill_schema(skill, bad, unverified);
        EXPECT_EQ(bad.size(), c.bad ? 1u : 0u) << c.name;
        EXPECT_TRUE(unverified.empty());
    }
    // A command that declares no arguments cannot be checked: reported apart.
    CapabilityRow row;
    row.command = "qo-zub mkdir";
    row.risk_level = "low";
    row.parameters = std::vector<CapabilityParameter>{{.name = "uri", .location = "path"}};
    auto mkdir = registry::skill_definition(row);
    if (const auto* spec = registry::find_command_spec(row.command); spec && registry::has_declared_arguments(*spec))
        GTEST_SKIP() << "mkdir declares its arguments";
    std::vector<std::string> bad, unverified;
    audit_skill_schema(mkdir, bad, unverified);
    EXPECT_TRUE(bad.empty());
    EXPECT_EQ(unverified, std::vector<std::string>{"qo_zub_mkdir"});
}

TEST(DoctorTest, UnifiedAuthRecord) {
    UnifiedCredentialStatus s;
    s.sdk_code = "UnifiedCredentialJoin";
    auto r = check_auth("default", true, "environment", s);
    EXPECT_EQ(r.status, "warning");
    EXPECT_EQ(r.message, "Unified credentials are unavailable; run qo login");
    EXPECT_EQ((*r.details)["sdk_code"], "UnifiedCredentialJoin");
    s = UnifiedCredentialStatus{.provider_name = "sso", .has_session_token = true, .ready = true};
    auto ok = check_auth("default", true, "config", s);
    EXPECT_EQ(ok.status, "passed");
    EXPECT_FALSE(ok.details->contains("sdk_code"));
}

}  // namespace
}  // namespace mirel::zub::handler
