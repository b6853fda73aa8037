/*
 * Checks the JSON that to_value makes of the configuration views: how a single field and its
 * source are spelled, which profile keys are left out or kept as null, and how profiles nest in
 * the full listing.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/agent/views.hpp"

using namespace mirel;
using nlohmann::json;

namespace {

// nlohmann::json sorts object keys, so source precedes value in the dumped text although the value
// is given first. CredentialsFile is written credentials_file, while the other sources here keep
// their enumerator names.
TEST(ViewsTest, ConfigFieldViewAndSources) {
    EXPECT_EQ(to_value(ConfigFieldView<std::string>{"cn-1", ConfigValueSource::BinaryOverride}).dump(),
              R"({"source":"BinaryOverride","value":"cn-1"})");
    EXPECT_EQ(to_value(ConfigFieldView<std::uint64_t>{std::nullopt, ConfigValueSource::Unset}).dump(),
              R"({"source":"Unset","value":null})");
    EXPECT_EQ(to_value(ConfigFieldView<bool>{true, ConfigValueSource::CredentialsFile}).dump(),
              R"({"source":"credentials_file","value":true})");
    EXPECT_EQ(to_value(ConfigValueSource::Derived), "Derived");
    EXPECT_EQ(to_value(ConfigValueSource::Shared), "Shared");
}

TEST(ViewsTest, ProfileViewOmissionMarks) {
    ConfigProfileView p;
    p.profile_name = "default";
    p.binary = "qo-zub";
    // A field that is set but holds no value keeps its key with a null value, unlike ksn, which is
    // never assigned and disappears.
    p.idc = {std::nullopt, ConfigValueSource::Shared};
    // Presence does not depend on the source: cluster is written with c1 even though its source is
    // Unset.
    p.cluster = {"c1", ConfigValueSource::Unset};
    p.max_retry_count = {3, ConfigValueSource::Shared};
    auto v = to_value(p);
    EXPECT_FALSE(v.contains("ksn"));
    EXPECT_TRUE(v.at("idc").at("value").is_null());
    EXPECT_EQ(v.at("cluster").at("value"), "c1");
    EXPECT_EQ(v.at("max_retry_count").at("value"), 3);
    for (auto k : {"auth_endpoint", "auth_mode", "access_token", "refresh_token", "account_id", "default_instance",
                   "default_space", "addr_family", "control_endpoint"})
        EXPECT_FALSE(v.contains(k)) << k;
    // None of these were assigned either, yet their keys must stay.
    for (auto k : {"region", "endpoint", "requesttimeout", "connecttimeout", "maxconnections", "access_key_id",
                   "secret_access_key", "security_token", "progress_enabled"})
        EXPECT_TRUE(v.contains(k)) << k;
    p.auth_mode = ConfigFieldView<std::string>{"aksk", ConfigValueSource::Shared};
    EXPECT_EQ(to_value(p).at("auth_mode").at("value"), "aksk");

    ConfigShowView show{"/h/.zub/config.toml", "/h/.zub/credentials.toml", {p}};
    auto sv = to_value(show);
    EXPECT_EQ(sv.at("profiles").size(), 1u);
    EXPECT_EQ(sv.at("config_path"), "/h/.zub/config.toml");
}

}  // namespace
