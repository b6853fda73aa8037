// norrix-fake: the credential-service fake as a process, for end-to-end runs
// and demos. Accepted secrets come from the environment:
//   NORRIX_FAKE_STS_KEY=AK:SECRET   NORRIX_FAKE_OIDC_TOKEN=...
//   NORRIX_FAKE_SSO_CLIENT=ID:SECRET NORRIX_FAKE_SSO_REFRESH=...
//   NORRIX_FAKE_CONSOLE_REFRESH=...  NORRIX_FAKE_IMDS_ROLE=...
// Prints the base URL, then serves until standard input closes.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "fakes/norrix/norrix_fake.hpp"

namespace {
const char* env(const char* name) { return std::getenv(name); }

bool split(const char* v, std::string& a, std::string& b) {
    if (!v) return false;
    std::string s(v);
    auto c = s.find(':');
    if (c == std::string::npos) return false;
    a = s.substr(0, c);
    b = s.substr(c + 1);
    return true;
}
}  // namespace

int main() {
    mirel::fake::NorrixFake fake;
    std::string a, b;
    if (split(env("NORRIX_FAKE_STS_KEY"), a, b)) fake.add_sts_key(a, b);
    if (split(env("NORRIX_FAKE_SSO_CLIENT"), a, b)) fake.set_sso_client(a, b);
    if (auto v = env("NORRIX_FAKE_OIDC_TOKEN")) fake.set_oidc_token(v);
    if (auto v = env("NORRIX_FAKE_SSO_REFRESH")) fake.add_sso_refresh_token(v);
    if (auto v = env("NORRIX_FAKE_CONSOLE_REFRESH")) fake.add_console_refresh_token(v);
    if (auto v = env("NORRIX_FAKE_IMDS_ROLE")) fake.set_imds_role(v);
    std::cout << fake.base_url() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
