/*
 * Runs the status, login and logout actions of the auth command. run_auth_command settles the
 * sign-in mode, lets one of the record builders produce JSON and returns it with a label, which
 * auth_command prints. Login checks its inputs, the endpoints and the credentials file first, then
 * asks for a device code and polls until a token, a refusal or the deadline; the token is checked
 * and saved last. Its waits go through a LoginClock, and the default one turns Ctrl-C into a
 * cancellation through a process-wide flag and pipe, so only one may be installed at a time.
 */
#include "filaro/handler/meta/auth.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>

#include <fmt/format.h>

#include "core/agent/envelope.hpp"
#include "core/agent/output.hpp"
#include "core/agent/progress.hpp"
#include "core/config/secrets.hpp"
#include "core/support/utf8.hpp"
#include "filaro/domain/errors.hpp"
#include "filaro/handler/shared/auth_mode.hpp"
#include "filaro/handler/shared/context.hpp"
#include "filaro/handler/shared/profile.hpp"

namespace mirel::filaro {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLabel = "qo-filaro auth";

// ---- Ctrl-C ----

std::atomic<bool> g_sigint{false};
// The handler writes to end 1 and wait_until polls end 0, which wakes a sleeping wait at once. -1
// means not made yet; once made, the pipe is kept for later logins.
int g_wake_pipe[2] = {-1, -1};
// The SIGINT action to put back. There is a single slot: a second install while a clock is alive
// would save on_sigint here and lose the real one.
struct sigaction g_previous {};

// Runs in signal context, so it does no more than set an atomic and call write, which is allowed
// there. The pipe does not block: when it is full the write fails, and the bytes already waiting
// wake the poll just as well.
extern "C" void on_sigint(int) {
    g_sigint.store(true);
    if (g_wake_pipe[1] >= 0) {
        char b = 1;
        ssize_t n = ::write(g_wake_pipe[1], &b, 1);
        (void)n;
    }
}

// Absent, empty and whitespace-only text all count as not given.
bool blank(const std::optional<std::string>& t) { return !t || utf8::trim(*t).empty(); }

// The order of the candidates is their priority. The winner comes back as it was written, outer
// whitespace included.
std::optional<std::string> first_non_blank(std::initializer_list<std::optional<std::string>> candidates) {
    for (const auto& c : candidates)
        if (!blank(c)) return c;
    return std::nullopt;
}

// Takes in DEL and the range 0x80 to 0x9F as well as everything up to 0x1F, and so needs decoded
// code points, not bytes.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

Result<void> oauth_mode_required(FilaroAuthMode mode, std::string_view word) {
    if (mode == FilaroAuthMode::Oauth) return {};
    return fail(CliError::validation(fmt::format(
        "auth {} requires OAuth mode; select it with --auth-mode oauth, FILARO_AUTH_MODE=oauth, or profile "
        "auth_mode=oauth",
        word)));
}

// The one word fills all three places: "login" gives the tag unified_login_managed_externally, the
// text "auth login" and the command `qo login`.
CliError unified_managed_error(const GlobalArgs& args, std::string_view what) {
    return CliError::validation(fmt::format(
        "[unified_{0}_managed_externally] Filaro Unified auth {0} for profile '{1}' is managed externally; run `qo "
        "{0}` for the same profile. This command does not modify Unified login state",
        what, args.profile));
}

// An empty optional becomes null, so its key stays in the output instead of vanishing.
nlohmann::json opt_json(const auto& v) {
    if (!v) return nullptr;
    return nlohmann::json(*v);
}

// The login writes its tokens only at the very end; a file it could not
// write would throw away the approval the user just gave.
Result<void> check_credentials_writable(const fs::path& path) {
    std::error_code ec;
    auto refuse = [&](int err) {
        return fail(CliError::permission_denied(fmt::format("credentials file {} cannot be written: {}", path.string(),
                                                            std::strerror(err))));
    };
    // A directory may well be writable, so the access test below would let it through.
    if (fs::is_directory(path, ec)) return refuse(EISDIR);
    // errno is read straight after access failed, before another call can change it.
    if (fs::exists(path, ec) && ::access(path.c_str(), W_OK) != 0) return refuse(errno);
    fs::path dir = config_dir_of(path);
    // The directories may not exist yet. The walk climbs to the nearest one that does, since the
    // missing ones would be made inside it: for "/home/u/.a/b" with only "/home/u" present,
    // "/home/u" is tested.
    while (!dir.empty() && !fs::exists(dir, ec)) {
        fs::path parent = dir.parent_path();
        // The root is its own parent; without this the loop would never end.
        if (parent == dir) break;
        dir = parent;
    }
    // A relative path can run out of parents, which leaves the current directory to test.
    if (dir.empty()) dir = ".";
    // Making an entry in a directory takes both write and search permission.
    if (::access(dir.c_str(), W_OK | X_OK) != 0) return refuse(errno);
    return {};
}

// ---- status ----

Result<nlohmann::json> status_record(const GlobalArgs& args, const FilaroAuthModeChoice& mode, AuthRuntime& rt,
                                     std::chrono::system_clock::time_point now) {
    nlohmann::json v = nlohmann::json::object();
    v["mode"] = std::string(value_name(mode.mode));
    v["source"] = std::string(auth_mode_source_name(mode.source));
    // Unified credentials come from a provider, and their failure is part of the status: the
    // record says ready false and carries the provider's error code, while the command itself
    // succeeds.
    if (mode.mode == FilaroAuthMode::Unified) {
        v["profile"] = args.profile;
        auto provider = unified_provider_for(args.profile);
        auto c = provider->credentials();
        if (c) {
            auto name = utf8::trim(c->provider_name);
            v["provider_name"] = name.empty() ? nlohmann::json(nullptr) : nlohmann::json(std::string(name));
            v["has_session_token"] = !utf8::trim(c->session_token).empty();
            // Both halves of the key are needed. A missing session token does not count against
            // readiness, as it is reported by itself.
            v["ready"] = !utf8::trim(c->access_key_id).empty() && !utf8::trim(c->secret_access_key).empty();
        } else {
            v["provider_name"] = nullptr;
            v["has_session_token"] = false;
            v["ready"] = false;
            v["sdk_code"] = unified_credential_error_code(c.error());
        }
        return v;
    }
    // Unlike the unified branch, a failure here fails the whole command.
    auto report = resolve_auth_context(args, mode.mode, rt.env, now);
    if (!report) return fail(report.error());
    v["has_access_key"] = opt_json(report->has_access_key);
    v["has_secret_key"] = opt_json(report->has_secret_key);
    v["has_security_token"] = opt_json(report->has_security_token);
    v["has_access_token"] = opt_json(report->has_access_token);
    v["has_refresh_token"] = opt_json(report->has_refresh_token);
    v["access_token_expiry"] = opt_json(report->access_token_expiry);
    v["expires_at"] = opt_json(report->expires_at);
    v["scope"] = opt_json(report->scope);
    v["instance_id"] = opt_json(report->instance_id);
    v["ready"] = report->ready;
    v["oauth_service_integration"] = report->oauth_service_integration;
    // Aksk gets a fixed word; other modes pass on the source the report names.
    v["credential_source"] = mode.mode == FilaroAuthMode::Aksk ? std::string("resolved_profile")
                                                                : report->credential_source;
    return v;
}

// ---- logout ----

Result<nlohmann::json> logout_record(const GlobalArgs& args, const FilaroAuthModeChoice& mode, AuthRuntime& rt) {
    // Mode and profile name are checked before the file is touched. What follows works on the
    // local credentials file alone and sends no request, as the scope field says.
    if (auto r = oauth_mode_required(mode.mode, "logout"); !r) return fail(r.error());
    if (auto r = check_oauth_profile_name(args); !r) return fail(r.error());
    fs::path path = credentials_path(args, rt.env);
    nlohmann::json v = {{"mode", "oauth"}, {"profile", args.profile}, {"scope", "local_credentials_file_only"}};
    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    if (args.dry_run) {
        // A dry run reads the file, so a broken one still shows up as an error, but saves nothing.
        bool would_clear = false;
        if (exists) {
            auto file = CredentialsFile::load(path);
            if (!file) return fail(file.error());
            would_clear = file->has_oauth_tokens(args.profile);
        }
        v["dry_run"] = true;
        v["would_clear"] = would_clear;
        v["credentials_written"] = false;
        v["status"] = would_clear ? "would_log_out" : "already_logged_out";
        return v;
    }
    // The answer for the two early returns below; only a completed save replaces it.
    v["status"] = "already_logged_out";
    if (!exists) return v;
    auto file = CredentialsFile::load(path);
    if (!file) return fail(file.error());
    auto stored = file->filaro_oauth(args.profile, path);
    if (!stored) return fail(stored.error());
    // Either token alone is worth removing. With neither, the file is left unwritten.
    if (!stored->access_token && !stored->refresh_token) return v;
    file->remove_oauth(args.profile);
    if (auto r = file->save(path); !r) return fail(r.error());
    v["status"] = "logged_out";
    return v;
}

// ---- login ----

CliError login_cancelled() { return CliError::auth_failed("OAuth login cancelled"); }

// Ctrl-C pressed at the terminal left its echo where the cursor was: what
// is said next starts below it.
CliError cancelled_by_ctrl_c(bool from_the_terminal) {
    if (from_the_terminal) note_ctrl_c_echo();
    return login_cancelled();
}
CliError login_expired() {
    return CliError::auth_failed("[expired_token] Device authorization expired; run auth login again");
}

Result<StoredOAuthCredentials> check_token_for_login(const GlobalArgs& args, const Environment& env,
                                                     const LoginInputs& in, std::string_view auth_endpoint,
                                                     const TokenResponse& t,
                                                     std::chrono::system_clock::time_point now) {
    // The response is checked in full before the credentials file is opened, so a bad token leaves
    // the stored ones alone.
    auto checked = check_token_response(t, in.instance_id, TokenCheckContext::Login, now);
    if (!checked) return fail(checked.error());
    StoredOAuthCredentials rec;
    rec.scope = scope_words(t.scope);
    rec.access_token = t.access_token;
    rec.refresh_token = t.refresh_token;
    // Must be set: login_record dereferences it for its answer.
    rec.expires_at = checked->expires_at;
    rec.token_type = "Bearer";
    rec.instance_id = in.instance_id;
    rec.user_id = checked->user_id;
    rec.auth_endpoint = std::string(auth_endpoint);
    fs::path path = credentials_path(args, env);
    // Loaded afresh, not kept from the check before polling, so changes another process saved
    // while the user was approving are not overwritten with older content.
    auto file = CredentialsFile::load(path);
    if (!file) return fail(file.error());
    if (auto r = file->set_oauth(args.profile, rec); !r) return fail(r.error());
    if (auto r = file->save(path); !r) return fail(r.error());
    return rec;
}

Result<nlohmann::json> login_record(const GlobalArgs& args, const FilaroAuthModeChoice& mode,
                                    const cli::LoginArgs& login, AuthRuntime& rt,
                                    std::chrono::system_clock::time_point wall_now) {
    if (auto r = oauth_mode_required(mode.mode, "login"); !r) return fail(r.error());
    // A profile the credentials file cannot hold (`schema_version`) fails
    // where the tokens are stored, after the approval.
    auto in = resolve_login_inputs(args, login, rt.env);
    if (!in) return fail(in.error());
    // Gives the client that every later request of this login uses; its endpoint is also the one
    // stored with the tokens.
    auto client = validate_auth_endpoint(in->auth_endpoint, in->transport, args.request_trace);
    if (!client) return fail(oauth_response_result(client.error()));
    if (auto r = check_login_endpoints(*client, in->resource_endpoint); !r) return fail(r.error());
    // Stops after the inputs and endpoints were checked, before the credentials file is opened,
    // Ctrl-C is taken over or anything is requested.
    if (args.dry_run)
        return nlohmann::json{{"dry_run", true},
                              {"profile", args.profile},
                              {"instance_id", in->instance_id},
                              {"device_name", in->device_name},
                              {"scope", "all"},
                              {"auth_endpoint", client->endpoint},
                              {"network_requests", 0},
                              {"credentials_written", false}};
    {
        fs::path path = credentials_path(args, rt.env);
        // Loaded only to learn that it can be read and parsed; the result is dropped, and
        // check_token_for_login loads it again.
        auto file = CredentialsFile::load(path);
        if (!file) return fail(file.error());
        if (auto r = check_credentials_writable(path); !r) return fail(r.error());
    }

    // Owns the clock made here, and its destructor gives SIGINT back on every way out. A clock
    // supplied by the runtime is only borrowed and leaves this empty.
    std::unique_ptr<SigintLoginClock> own_clock;
    LoginClock* clock = rt.login_clock;
    if (!clock) {
        auto c = SigintLoginClock::install();
        if (!c) return fail(c.error());
        own_clock = std::move(*c);
        clock = own_clock.get();
    }

    auto device = request_device_authorization(*client, in->client_id, in->instance_id, in->device_name);
    if (!device) return fail(oauth_response_result(device.error()));
    auto checked = validate_device_authorization(std::move(*device));
    if (!checked) return fail(checked.error());
    // Must come before the polling: the user cannot approve without having seen the prompt.
    print_device_prompt(*checked, rt.prompt);
    auto interval = check_poll_interval(checked->interval);
    if (!interval) return fail(interval.error());

    // The lifetime counts from here, on the login clock, so changes to the system's wall clock are
    // kept out as far as that clock allows.
    const auto start = clock->now();
    using Dur = LoginClock::Instant::duration;
    // The whole seconds left before the clock type ends. A server lifetime at or above this would
    // overflow the sum that makes the deadline; staying below it also keeps the cast to a signed
    // number in range.
    const auto max_secs = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(LoginClock::Instant::max() - start).count());
    if (checked->expires_in >= max_secs)
        return fail(CliError::validation("invalid OAuth response: Device Grant lifetime is too large"));
    const auto deadline = start + std::chrono::duration_cast<Dur>(
                                      std::chrono::seconds(static_cast<std::int64_t>(checked->expires_in)));
    PollInterval current = *interval;
    std::optional<TokenResponse> token;
    while (!token) {
        // Each round waits before it polls, the first included. The wake-up is the next poll or
        // the deadline, whichever is sooner: with a 5 second interval and 3 seconds left it is the
        // deadline, and the login then ends as expired without another poll.
        const auto now = clock->now();
        LoginClock::Instant wake = deadline;
        // The interval is compared with the time left before it is added to now, so a very long
        // one never enters the sum.
        if (now < deadline && std::chrono::duration_cast<Dur>(current) < deadline - now)
            wake = now + std::chrono::duration_cast<Dur>(current);
        // Only the clock made here listens to the terminal, so only then may a ^C echo have to be
        // stepped over.
        if (!clock->wait_until(wake)) return fail(cancelled_by_ctrl_c(own_clock != nullptr));
        if (clock->now() >= deadline) return fail(login_expired());
        auto o = poll_device_token_once(*client, checked->device_code, in->client_id, *clock, deadline);
        switch (o.kind) {
        case DevicePollKind::Token: token = std::move(o.token); break;
        case DevicePollKind::AuthorizationPending: break;
        // The slower pace holds for all later polls; a pending answer leaves it as it is.
        case DevicePollKind::SlowDown: current = slow_down_interval(current, o.server.interval); break;
        case DevicePollKind::Transient:
            // The server's retry_after goes before its interval when both are present.
            current = raise_poll_interval(current, o.server.retry_after ? o.server.retry_after : o.server.interval);
            break;
        case DevicePollKind::AccessDenied:
        case DevicePollKind::ExpiredToken:
        case DevicePollKind::Failed: return fail(oauth_authorization_error(o.server));
        case DevicePollKind::Error:
            // A timeout or failed connection says nothing about the approval, so the loop goes on
            // at the same pace. Other errors end the login. The break leaves the switch, not the
            // loop.
            if (o.error->kind == OAuthError::Kind::Http && (o.error->http.timeout || o.error->http.connect)) break;
            return fail(oauth_response_result(*o.error));
        case DevicePollKind::DeadlineReached: return fail(login_expired());
        case DevicePollKind::Cancelled: return fail(cancelled_by_ctrl_c(own_clock != nullptr));
        }
    }
    // Only here are the tokens written; every return above leaves the credentials file as it was.
    auto stored = check_token_for_login(args, rt.env, *in, client->endpoint, *token, wall_now);
    if (!stored) return fail(stored.error());
    return nlohmann::json{{"status", "logged_in"},
                          {"profile", args.profile},
                          {"instance_id", in->instance_id},
                          {"scope", stored->scope},
                          {"expires_at", *stored->expires_at},
                          {"user_id", opt_json(stored->user_id)}};
}

}  // namespace

// ---- the Ctrl-C clock ----

Result<std::unique_ptr<SigintLoginClock>> SigintLoginClock::install() {
    // A Ctrl-C from an earlier login would otherwise cancel the new one at its first wait.
    g_sigint.store(false);
    // Both ends must not block: the handler may not hang on a full pipe, and the draining read has
    // to stop at an empty one.
    if (g_wake_pipe[0] < 0 && ::pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail(CliError::io_errno(errno));
    // No SA_RESTART, so a system call that Ctrl-C interrupts can return with EINTR instead of
    // being resumed.
    struct sigaction sa {};
    sa.sa_handler = on_sigint;
    sigemptyset(&sa.sa_mask);
    if (::sigaction(SIGINT, &sa, &g_previous) != 0) return fail(CliError::io_errno(errno));
    return std::unique_ptr<SigintLoginClock>(new SigintLoginClock());
}

// Only the signal action is undone; the pipe stays open for the next install.
SigintLoginClock::~SigintLoginClock() { ::sigaction(SIGINT, &g_previous, nullptr); }

bool SigintLoginClock::cancelled() { return g_sigint.load(); }

// True once the time has come, false on Ctrl-C. The flag is tested first, so a cancellation wins
// even when the time is already up.
bool SigintLoginClock::wait_until(Instant until) {
    for (;;) {
        if (g_sigint.load()) return false;
        auto left = until - now();
        if (left <= Instant::duration::zero()) return true;
        // Rounded up: 0.4 ms cut down to 0 would make poll return at once and the loop spin. Poll
        // sleeps at most 60,000 ms, which keeps the value within int; a wait of 150 seconds is
        // slept in three parts.
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        // A signal landing between the flag test and the poll is not lost, since its byte is
        // already in the pipe and ends the poll immediately.
        pollfd p{g_wake_pipe[0], POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<long long>(ms, 60'000)));
        char buf[16];
        // Empties the pipe, because a leftover byte would end every later poll at once. The flag,
        // not the byte, carries the cancellation, so dropping the bytes loses nothing.
        while (::read(g_wake_pipe[0], buf, sizeof buf) > 0) {
        }
    }
}

// ---- inputs ----

Result<LoginInputs> resolve_login_inputs(const GlobalArgs& args, const cli::LoginArgs& login, const Environment& env) {
    auto cfg_path = require_config_file(args, env);
    if (!cfg_path) return fail(cfg_path.error());
    auto config = ConfigFile::load(*cfg_path);
    if (!config) return fail(config.error());
    const Profile* profile = nullptr;
    // An unknown profile is an error, except "default" in a file without any profiles: profile
    // then stays null, and the inputs can come only from flags and the environment.
    if (auto it = config->profiles.find(args.profile); it != config->profiles.end())
        profile = &it->second;
    else if (!(args.profile == "default" && config->profiles.empty()))
        return fail(CliError::config_missing(
            fmt::format("Profile '{}' not found in {}", args.profile, cfg_path->string())));
    // Null when either the profile or its filaro section is missing, so each use below has to test
    // it.
    const FilaroOverride* section = profile && profile->filaro ? &*profile->filaro : nullptr;
    const std::optional<std::string> none;
    LoginInputs in;
    // The flag beats the profile, and the profile beats the environment; a blank value at one
    // level falls through to the next.
    auto instance = first_non_blank({login.instance, section ? section->default_instance : none,
                                     env.get("FILARO_DEFAULT_INSTANCE")});
    if (!instance)
        return fail(CliError::config_missing(
            "[oauth_instance_required] Filaro OAuth instance is required; use --instance, profile default_instance, "
            "or FILARO_DEFAULT_INSTANCE"));
    in.instance_id = *instance;
    auto endpoint =
        first_non_blank({login.auth_endpoint, section ? section->auth_endpoint : none, env.get("FILARO_AUTH_ENDPOINT")});
    if (!endpoint)
        return fail(CliError::config_missing(
            "[oauth_auth_endpoint_required] Filaro OAuth auth endpoint is required; use --auth-endpoint, "
            "[profile.filaro].auth_endpoint, or FILARO_AUTH_ENDPOINT"));
    in.auth_endpoint = *endpoint;
    // There is always a name in the end, as the literal stands in when nothing else is set. It is
    // checked all the same, since a host name may be too long.
    in.device_name = first_non_blank({login.device_name, env.get("FILARO_DEVICE_NAME"), env.get("HOSTNAME"),
                                      env.get("COMPUTERNAME")})
                         .value_or("qo-filaro-cli");
    // The limit counts code points, not bytes: 64 two-byte characters make 128 bytes and pass.
    // Text that does not decode as UTF-8 is refused along with the rest.
    auto chars = utf8::decode_all(in.device_name);
    bool ok = chars && !chars->empty() && chars->size() <= 64;
    if (ok)
        for (char32_t c : *chars)
            if (is_control(c)) ok = false;
    if (!ok)
        return fail(CliError::validation("OAuth device name must contain 1 to 64 characters and no control characters"));
    // The one endpoint that may stay absent; check_login_endpoints receives it either way.
    in.resource_endpoint =
        first_non_blank({args.endpoint, profile && profile->filaro ? profile->filaro->endpoint : none,
                         env.get("FILARO_ENDPOINT")});
    in.transport = resolve_transport_settings(profile, section, env);
    in.client_id = oauth_client_id(env);
    return in;
}

// Tells whether an auth endpoint is configured for the profile, in its filaro section or the
// environment. An unknown profile is an error rather than false, with the same exception for
// "default" as in resolve_login_inputs.
Result<bool> find_profile_for_auth(const GlobalArgs& args, const Environment& env) {
    auto cfg_path = require_config_file(args, env);
    if (!cfg_path) return fail(cfg_path.error());
    auto config = ConfigFile::load(*cfg_path);
    if (!config) return fail(config.error());
    auto it = config->profiles.find(args.profile);
    if (it == config->profiles.end()) {
        if (args.profile == "default" && config->profiles.empty()) return !blank(env.get("FILARO_AUTH_ENDPOINT"));
        return fail(CliError::config_missing(
            fmt::format("Profile '{}' not found in {}", args.profile, cfg_path->string())));
    }
    if (it->second.filaro && !blank(it->second.filaro->auth_endpoint)) return true;
    return !blank(env.get("FILARO_AUTH_ENDPOINT"));
}

// ---- entry ----

Result<AuthOutput> run_auth_command(const GlobalArgs& args, std::optional<FilaroAuthMode> mode_flag,
                                    const cli::AuthCommand& cmd, AuthRuntime& rt) {
    // Answered before the mode is resolved, so the description needs neither a profile nor
    // credentials.
    if (args.describe) {
        std::optional<nlohmann::json> d = rt.describe ? rt.describe(kLabel) : std::nullopt;
        if (!d) return fail(CliError::validation("no metadata registered for qo-filaro auth"));
        return AuthOutput{std::string(kLabel), std::move(*d)};
    }
    auto mode = resolve_profile_auth_mode(args, mode_flag, rt.env);
    if (!mode) return fail(mode.error());
    // Empty when no action was typed, which is answered as status under the plain label.
    const auto kind = cmd.action ? std::optional<cli::AuthActionKind>(cmd.action->kind) : std::nullopt;
    // Tokens of this mode are not kept here, so login and logout are refused and only status goes
    // on.
    if (mode->mode == FilaroAuthMode::Unified) {
        if (kind == cli::AuthActionKind::Login) return fail(unified_managed_error(args, "login"));
        if (kind == cli::AuthActionKind::Logout) return fail(unified_managed_error(args, "logout"));
    }
    // Taken once, so the whole command judges expiry against the same moment; the runtime may
    // supply its own.
    const auto wall_now = rt.now ? rt.now() : std::chrono::system_clock::now();
    // Starts as an error, so a path that set nothing could not pass for a success.
    Result<nlohmann::json> data = fail(CliError::unknown("unreachable"));
    std::string label(kLabel);
    if (!kind) {
        data = status_record(args, *mode, rt, wall_now);
    } else {
        label += " " + std::string(cli::auth_action_word(*kind));
        switch (cmd.action->kind) {
        case cli::AuthActionKind::Status: data = status_record(args, *mode, rt, wall_now); break;
        case cli::AuthActionKind::Logout: data = logout_record(args, *mode, rt); break;
        case cli::AuthActionKind::Login: data = login_record(args, *mode, cmd.action->login, rt, wall_now); break;
        }
    }
    if (!data) return fail(data.error());
    return AuthOutput{std::move(label), std::move(*data)};
}

Result<int> auth_command(const GlobalArgs& args, std::optional<FilaroAuthMode> mode_flag, const cli::AuthCommand& cmd,
                         AuthRuntime& rt) {
    auto out = run_auth_command(args, mode_flag, cmd, rt);
    if (!out) return fail(out.error());
    // Printed only when the whole action succeeded; the login prompt has gone out earlier, through
    // rt.prompt.
    if (auto r = output_result(args, Envelope::make_success(out->label, std::move(out->data))); !r)
        return fail(r.error());
    return 0;
}

}  // namespace mirel::filaro
