#pragma once
// `qo-filaro auth`: `status` (also the bare command), `login` by OAuth
// device authorization, and `logout`, which only clears the local record.

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/agent/global_args.hpp"
#include "core/config/environment.hpp"
#include "core/support/error.hpp"
#include "filaro/cli/args.hpp"
#include "filaro/domain/client.hpp"
#include "filaro/domain/oauth.hpp"

namespace mirel::filaro {

using cli::FilaroAuthMode;

struct LoginInputs {
    TransportSettings transport;
    std::string client_id;
    std::string instance_id;
    std::string device_name;
    std::optional<std::string> resource_endpoint;
    std::string auth_endpoint;
};

Result<LoginInputs> resolve_login_inputs(const GlobalArgs& args, const cli::LoginArgs& login, const Environment& env);

// The clock, waits and Ctrl-C of a real login: SIGINT is caught while it
// lives (the previous disposition comes back afterwards).
class SigintLoginClock final : public LoginClock {
public:
    static Result<std::unique_ptr<SigintLoginClock>> install();
    ~SigintLoginClock() override;
    Instant now() override { return std::chrono::steady_clock::now(); }
    bool wait_until(Instant until) override;
    bool cancelled() override;

private:
    SigintLoginClock() = default;
};

// What a run of the command needs from outside; tests replace the parts.
struct AuthRuntime {
    Environment env;
    std::function<std::chrono::system_clock::time_point()> now;  // empty: the system clock
    LoginClock* login_clock = nullptr;                              // null: SigintLoginClock
    std::FILE* prompt = stderr;
    std::function<std::optional<nlohmann::json>(std::string_view label)> describe;
};

struct AuthOutput {
    std::string label;
    nlohmann::json data;
};

// Whether an OAuth auth endpoint is configured for the selected profile (its
// `filaro` section, else FILARO_AUTH_ENDPOINT); reads the config file only.
Result<bool> find_profile_for_auth(const GlobalArgs& args, const Environment& env);

// Everything but the printing.
Result<AuthOutput> run_auth_command(const GlobalArgs& args, std::optional<FilaroAuthMode> mode_flag,
                                    const cli::AuthCommand& cmd, AuthRuntime& rt);
// Prints the one success envelope.
Result<int> auth_command(const GlobalArgs& args, std::optional<FilaroAuthMode> mode_flag, const cli::AuthCommand& cmd,
                         AuthRuntime& rt);

}  // namespace mirel::filaro
