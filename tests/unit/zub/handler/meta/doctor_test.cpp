#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/test_support.hpp"
#include "zub/handler/meta/doctor.hpp"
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
    EXPECT_NE(a.message.find("P6: skill texts missing Chinese phrases: [\"Bandwidth limit"), std::string::npos) << a.message;
    EXPECT_FALSE((*a.details)["missing_zh_phrases"].empty());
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
    auto domains = d["skill_domains"].get<std::vector<std::string>>();
    EXPECT_TRUE(std::is_sorted(domains.begin(), domains.end()));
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
