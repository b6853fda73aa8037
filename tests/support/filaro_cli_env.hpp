#pragma once
// The environment of a drive CLI run against the loopback fake: a temporary
// home, no user configuration, the fake's keys, endpoint and region.

#include <filesystem>
#include <string>

#include "fakes/filaro/filaro_fake.hpp"
#include "support/test_support.hpp"

namespace mirel::test {

inline ProcessOptions filaro_cli_options(const FilaroFake& fake, const std::filesystem::path& home) {
    ProcessOptions o;
    o.env = {{"HOME", home.string()},
             {"ZUB_CONFIG_PATH", std::nullopt},
             {"ZUB_CREDENTIALS_PATH", std::nullopt},
             {"ZUB_PROFILE", std::nullopt},
             {"ZUB_OUTPUT", std::nullopt},
             {"NO_COLOR", std::nullopt},
             {"FILARO_AUTH_MODE", std::nullopt},
             {"FILARO_ACCESS_TOKEN", std::nullopt},
             {"FILARO_OAUTH_CLIENT_ID", std::nullopt},
             {"MIREL_LOG", std::nullopt},
             {"FILARO_ACCESS_KEY", fake.options().access_key_id},
             {"FILARO_SECRET_KEY", fake.options().secret_access_key},
             {"FILARO_ENDPOINT", fake.endpoint()},
             {"FILARO_REGION", fake.options().region}};
    return o;
}

}  // namespace mirel::test
