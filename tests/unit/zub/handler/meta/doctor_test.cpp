#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/test_support.hpp"
#include "zub/cli/low_level_groups.hpp"
#include "zub/handler/meta/doctor.hpp"
#include "zub/registry/capability.hpp"
#include "zub/registry/command_table.hpp"
#include "zub/registry/localize.hpp"
#include "zub/registry/skill_definitions.hpp"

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

// The registry's own consistency, kept by the suite rather than the doctor:
// curated examples use only flags their command declares, and a tool schema
// only arguments its command's parser accepts.
bool is_global_flag(std::string_view name) {
    for (const auto& a : GlobalArgs::option_specs()) {
        if (a.long_name == name) return true;
        for (auto al : a.aliases)
            if (al == name) return true;
    }
    // --auth-mode is declared on the family word, above this module's reach.
    return name == "help" || name == "language" || name == "help-language" || name == "auth-mode";
}

// "--flag" words of an example that its own command does not declare.
std::vector<std::string> undeclared_example_flags(const registry::RegistryEntry& e) {
    std::vector<std::string> bad;
    const auto* spec = registry::find_command_spec(e.command);
    if (!spec || !registry::has_declared_arguments(*spec)) return bad;
    for (const auto& ex : e.examples) {
        // Only the part that runs this command (before any pipe).
        std::string_view s = ex;
        s = s.substr(0, s.find(" | "));
        std::size_t i = 0;
        while ((i = s.find("--", i)) != std::string_view::npos) {
            if (i > 0 && s[i - 1] != ' ') {
                i += 2;
                continue;
            }
            std::size_t j = i + 2;
            while (j < s.size() && s[j] != ' ' && s[j] != '=') ++j;
            std::string_view flag = s.substr(i + 2, j - i - 2);
            bool declared = is_global_flag(flag);
            for (const auto& a : spec->args)
                if (a.long_name == flag) declared = true;
            if (!declared && !flag.empty()) bad.push_back(fmt::format("{}: --{}", ex, flag));
            i = j;
        }
    }
    return bad;
}

// Schema properties of one skill that its command's parser would not accept
// ("tool: name", appended to `bad`); a tool whose command declares no
// arguments yet cannot be checked and is appended to `unverified`.
void audit_skill_schema(const registry::SkillDefinition& s, std::vector<std::string>& bad,
                        std::vector<std::string>& unverified) {
    if (!s.input_schema->contains("properties")) return;
    const auto& props = (*s.input_schema)["properties"];
    const auto* spec = registry::find_command_spec(s.command);
    bool declared = spec && registry::has_declared_arguments(*spec);
    bool any = false;
    for (const auto& [name, prop] : props.items()) {
        // The tool control, never passed to the command as such.
        if (name == "execute") continue;
        any = true;
        if (!declared) continue;
        // A critical command's tool passes it on as the global --confirm.
        if (name == kConfirmToolArgument && s.risk_level == "critical") continue;
        // The tool call takes an option by its long name or its identifier.
        bool accepted = false;
        for (const auto& a : spec->args)
            if (!a.hidden && (a.long_name == name || a.id == name)) accepted = true;
        if (!accepted) bad.push_back(fmt::format("{}: {}", s.name, name));
    }
    if (!declared && any) unverified.push_back(s.name);
}

TEST(DoctorTest, SkillTextsWithoutChinesePhraseAreFound) {
    // Without the help phrase table, the declared help texts have no phrase.
    registry::set_fallback_phrase_lookup(nullptr);
    auto missing = registry::missing_skill_phrases(registry::build_skill_definitions());
    EXPECT_NE(std::find(missing.begin(), missing.end(), "Create parent folder markers as needed"), missing.end());
    // The Chinese skills keep such a text in English instead of stopping.
    bool seen = false;
    for (const auto& s : registry::localized_skill_definitions(true)) {
        if (s.name != "qo_zub_mkdir") continue;
        seen = true;
        EXPECT_EQ((*s.input_schema)["properties"]["parents"]["description"], "Create parent folder markers as needed");
    }
    EXPECT_TRUE(seen);
    // The audit of the six principles does not look at translations.
    EXPECT_EQ(registry_audit().status, "passed") << registry_audit().message;
}

TEST(DoctorTest, AuditPassesOnTheShippedRegistry) {
    auto a = registry_audit();
    EXPECT_EQ(a.name, "principles");
    EXPECT_EQ(a.status, "passed") << a.message;
    EXPECT_EQ(a.message, "six-principle invariants are upheld by the registry");
    const json& d = *a.details;
    std::vector<std::string> keys;
    for (const auto& [k, v] : d.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"capabilities", "destructive_force_violations", "missing_risk_level",
                                              "principle_keys", "skill_definitions", "skill_domains",
                                              "storageclass_alias_ok", "uncovered_skill_domains",
                                              "undiscoverable_leaf_commands", "unresolved_rows"}));
    EXPECT_EQ(d["capabilities"], 29);
    EXPECT_EQ(d["skill_definitions"], registry::build_skill_definitions().size());
    EXPECT_TRUE(d["storageclass_alias_ok"].get<bool>());
    EXPECT_EQ(d["principle_keys"], (json{"discovery", "understanding", "safe_execution", "controlled_output",
                                         "deterministic_errors", "agent_ecosystem"}));
    for (auto list : {"destructive_force_violations", "missing_risk_level", "uncovered_skill_domains",
                      "undiscoverable_leaf_commands", "unresolved_rows"})
        EXPECT_EQ(d[list], json::array()) << list;
    auto domains = d["skill_domains"].get<std::vector<std::string>>();
    EXPECT_TRUE(std::is_sorted(domains.begin(), domains.end()));
    EXPECT_EQ(std::adjacent_find(domains.begin(), domains.end()), domains.end());
}

TEST(DoctorTest, ShippedRegistryIsConsistent) {
    registry::set_fallback_phrase_lookup([](std::string_view) { return std::optional<std::string_view>("zh"); });
    auto skills = registry::build_skill_definitions();
    EXPECT_EQ(registry::missing_skill_phrases(skills), std::vector<std::string>{});
    registry::set_fallback_phrase_lookup(nullptr);
    std::vector<std::string> bad_examples;
    for (const auto& e : registry::registry_entries())
        for (auto& b : undeclared_example_flags(e)) bad_examples.push_back(std::move(b));
    EXPECT_EQ(bad_examples, std::vector<std::string>{});
    std::vector<std::string> bad_schema, unverified_schema;
    for (const auto& s : skills) audit_skill_schema(s, bad_schema, unverified_schema);
    EXPECT_EQ(bad_schema, std::vector<std::string>{});
    // Only tools whose command declares no arguments yet go unverified; the
    // four core groups declare all of theirs.
    for (const auto& name : unverified_schema) {
        for (std::string_view core : {"qo_zub_bucket_", "qo_zub_object_", "qo_zub_multipart_", "qo_zub_turbo_"})
            EXPECT_TRUE(!name.starts_with(core) || name.starts_with("qo_zub_object_set_")) << name;
        const auto* spec = registry::find_command_spec(
            "qo-zub " + name.substr(std::string("qo_zub_").size()));
        EXPECT_TRUE(!spec || !registry::has_declared_arguments(*spec)) << name;
    }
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
    for (const auto& t : unverified_schema) EXPECT_FALSE(low_level.contains(t)) << t;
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
