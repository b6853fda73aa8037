/*
 * Builds the environment and arguments for running the command-line programs against the fakes,
 * and reads back their errors and reports. zub_cli_options first unsets what could leak in and
 * then adds the test's values; internal_cli_options starts from its result and adds the discovery
 * settings. The order of the entries matters, because overrides are applied from first to last.
 */
#include "support/zub_cli_env.hpp"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace mirel::test {

ProcessOptions zub_cli_options(const ZubCliEnv& env) {
    ProcessOptions o;
    // A name may appear again below with a value: ZUB_ENDPOINT is unset here and set later, and
    // the later entry wins.
    for (auto n : {"ZUB_PROFILE", "ZUB_OUTPUT", "ZUB_CONFIG_PATH", "ZUB_CREDENTIALS_PATH", "NO_COLOR", "MIREL_LOG",
                   "MIREL_ZUB_EXAMPLE_PREFIX", "MIREL_QUILLD_ZUB_EXAMPLE_PREFIX", "QUILL_ZUB_PROFILE", "QUILL_ZUB_OUTPUT",
                   "MIREL_ZUB_CONFIG_BINARY", "ZUB_ACCOUNT_ID", "ZUB_AUTH_MODE",
                   "ZUB_ACCESS_KEY_ID", "ZUB_SECRET_ACCESS_KEY", "ZUB_ACCESS_KEY", "ZUB_SECRET_KEY", "ZUB_REGION",
                   "ZUB_ENDPOINT", "ZUB_CONTROL_ENDPOINT", "ZUB_MAX_RETRY_COUNT",
                   "MIREL_ZUB_FORCE_HIERARCHICAL_LISTING", "MIREL_ZUB_FORCE_FNS_DELETE", "https_proxy", "http_proxy",
                   "HTTPS_PROXY", "HTTP_PROXY", "ALL_PROXY", "all_proxy"})
        o.env.emplace_back(n, std::nullopt);
    o.env.emplace_back("HOME", env.home.string());
    if (!env.endpoint.empty()) {
        o.env.emplace_back("ZUB_ENDPOINT", env.endpoint);
        o.env.emplace_back("ZUB_REGION", "cn-north");
        o.env.emplace_back("ZUB_ACCESS_KEY", kE2EAccessKey);
        o.env.emplace_back("ZUB_SECRET_KEY", kE2ESecretKey);
    }
    // Without a value the variable stays unset from the list above, and the program uses its own
    // default.
    if (env.max_retry_count) o.env.emplace_back("ZUB_MAX_RETRY_COUNT", *env.max_retry_count);
    o.cwd = env.cwd;
    return o;
}

ProcessOptions internal_cli_options(const ZubCliEnv& env, const std::string& consul_address) {
    // A copy with the endpoint cleared keeps zub_cli_options from adding the ZUB_ endpoint, region
    // and keys; home, cwd and the retry count still carry over.
    ZubCliEnv plain = env;
    plain.endpoint.clear();
    ProcessOptions o = zub_cli_options(plain);
    for (auto n : {"CONSUL_HTTP_PORT", "CONSUL_HTTP_HOST", "CONSUL_HTTP_TIMEOUT", "MY_HOST_IP", "ORVA_HOST_IP",
                   "MY_HOST_IPV6", "QUILLD_HOST_IP", "QUILLD_HOST_IPV6", "TEST_ZUBAPI_ADDR", "QUILL_ZUB_ENDPOINT",
                   "QUILL_ZUB_KSN", "QUILL_ZUB_IDC", "QUILL_ZUB_CLUSTER"})
        o.env.emplace_back(n, std::nullopt);
    o.env.emplace_back("CONSUL_HTTP_ADDR", consul_address);
    o.env.emplace_back("QUILL_ZUB_ACCESS_KEY", kE2EAccessKey);
    o.env.emplace_back("QUILL_ZUB_SECRET_KEY", kE2ESecretKey);
    o.env.emplace_back("QUILL_ZUB_REGION", "cn-north");
    if (env.max_retry_count) o.env.emplace_back("QUILL_ZUB_MAX_RETRY_COUNT", *env.max_retry_count);
    return o;
}

// With the default tail, the argument ls becomes the program's path, ls, --output, json.
std::vector<std::string> zub_cli_argv(std::vector<std::string> args, const std::vector<std::string>& tail) {
    args.insert(args.begin(), built_program("qo-zub-cli").string());
    args.insert(args.end(), tail.begin(), tail.end());
    return args;
}

std::string error_message(const ProcessResult& r) {
    // The false turns exceptions off, so text that is not JSON gives a discarded value and is
    // returned as it is.
    auto e = nlohmann::json::parse(r.err, nullptr, false);
    return e.is_discarded() ? r.err : e["error"]["message"].get<std::string>();
}

// A file that cannot be opened gives no rows and an empty header.
std::vector<std::vector<std::string>> csv_rows(const std::filesystem::path& p, std::string* header) {
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    if (header) *header = line;
    std::vector<std::vector<std::string>> out;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        // An empty field in the middle is kept, so a,,b gives three fields, but nothing is added
        // after a final comma: a,b, gives two.
        for (std::string x; std::getline(ss, x, ',');) f.push_back(x);
        out.push_back(std::move(f));
    }
    return out;
}

}  // namespace mirel::test
