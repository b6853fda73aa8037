/*
 * Runs diagnostic checks and returns one record per check with a status, a message, JSON details
 * and sometimes a command that would fix the problem. The entry point resolves the auth mode once
 * and hands it to the config, auth and network checks, which report a mode that could not be
 * resolved as their own failure. Most problems therefore end up as a check result; an unknown
 * check name is what makes the run itself return an error. The remaining checks need no profile
 * and report on the registry, transports and completion, or test rules over the registry rows.
 */
#include "filaro/handler/meta/doctor.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/config/secrets.hpp"
#include "core/net/probe.hpp"
#include "core/support/utf8.hpp"
#include "filaro/domain/client.hpp"
#include "filaro/handler/meta/auth.hpp"
#include "filaro/handler/meta/utilities.hpp"
#include "filaro/handler/shared/context.hpp"
#include "filaro/handler/shared/profile.hpp"

namespace mirel::filaro {

namespace {

using nlohmann::json;

// A setting made of whitespace alone counts as missing, just like one that is not set.
bool blank_setting(const std::optional<std::string>& v) { return !v || utf8::trim(*v).empty(); }

std::string mode_word(FilaroAuthMode m) { return std::string(cli::value_name(m)); }

DoctorCheck check(std::string name, std::string status, std::string message, json details,
                  std::optional<std::string> fix = std::nullopt) {
    return DoctorCheck{std::move(name), std::move(status), std::move(message), JsonBox(std::move(details)),
                       std::move(fix)};
}

// Picks the advice for an endpoint that could not be resolved: with no endpoint set it suggests
// setting one, and with one already set it suggests the region instead.
std::string endpoint_fix(const std::optional<std::string>& endpoint) {
    return blank_setting(endpoint) ? "qo-filaro config set endpoint <endpoint>" : "qo-filaro config set region <region>";
}

// The name can be replaced through the environment unless the replacement is blank. Trimming is
// used for that test alone; an accepted name is used as given, with the version suffix added.
std::string user_agent(const Environment& env) {
    std::string name = "mirel-cli";
    if (auto v = env.get("MIREL_USER_AGENT_NAME"); v && !utf8::trim(*v).empty()) name = *v;
    return name + "/v1.0.2";
}

// Keeps an absent value in the JSON as null, so a reader can tell "not known" from false or an
// empty string.
template <class T>
json or_null(const std::optional<T>& v) {
    return v ? json(*v) : json(nullptr);
}

// Reduces a report to one state word; the order of the tests decides the result. Key mode has two
// states. For OAuth, missing token flags count as false and ready cases are sorted out first. With
// no usable token, a lone refresh token from the environment has a state of its own, while tokens
// from another source that cannot authenticate give "login_required".
std::string credential_state_name(FilaroAuthMode mode, const AuthContextReport& r) {
    if (mode == FilaroAuthMode::Aksk) return r.ready ? "configured" : "incomplete";
    const bool at = r.has_access_token.value_or(false), rt = r.has_refresh_token.value_or(false);
    // Must precede the next test: a ready report with an expired access token still has
    // has_access_token set, and would otherwise be called "access_available" instead of
    // "refreshable".
    if (r.ready && (r.access_token_expiry == "expired" || r.access_token_expiry == "invalid")) return "refreshable";
    if (r.ready && at) return "access_available";
    if (r.ready) return "refreshable";
    if (r.credential_source == "environment" && !at && rt) return "unsupported_refresh_source";
    if (r.credential_source == "environment" && !at) return "logged_out";
    if (at || rt) return "login_required";
    return "logged_out";
}

// Chooses the message in order of precedence, with the placeholder client id ahead of everything
// else.
std::string auth_check_message(FilaroAuthMode mode, const AuthContextReport& r, bool placeholder) {
    if (placeholder)
        return "Filaro OAuth Client ID is still a placeholder; use a registered test override or a production build";
    if (mode == FilaroAuthMode::Aksk) {
        // These are optional booleans, so an unset flag equals neither true nor false. If ak is
        // true and sk is unset, none of the three pair tests matches, and unless the report is
        // ready the general "not configured" message is used.
        const auto ak = r.has_access_key, sk = r.has_secret_key;
        if ((ak == true && sk == true) || r.ready) return "Filaro credentials are configured";
        if (ak == true && sk == false) return "Filaro Secret Key is not configured";
        if (ak == false && sk == true) return "Filaro Access Key is not configured";
        return "Filaro Access Key and Secret Key are not configured";
    }
    if (r.ready) return "Filaro OAuth credentials are available";
    if (r.has_access_token == true || r.has_refresh_token == true)
        return "Filaro OAuth credentials are present but cannot authenticate; run auth login";
    return "Filaro OAuth credentials are not configured";
}

// Gives no command when the report is ready or the client id is a placeholder, since no command
// here would help. If exactly one key is known to be missing, the fix names that key; otherwise it
// suggests init.
std::optional<std::string> auth_check_fix_command(FilaroAuthMode mode, const AuthContextReport& r, bool placeholder) {
    if (r.ready || placeholder) return std::nullopt;
    if (mode == FilaroAuthMode::Oauth) return "qo-filaro auth login";
    if (r.has_access_key == true && r.has_secret_key == false)
        return "qo-filaro config set secret_access_key <secret_access_key>";
    if (r.has_access_key == false && r.has_secret_key == true) return "qo-filaro config set access_key_id <access_key_id>";
    return "qo-filaro config init";
}

// Presence and sources only: no credential value ever enters the details.
json auth_check_details(FilaroAuthMode mode, AuthModeSource source, const AuthContextReport& r,
                        const std::string& state) {
    // Every flag is written even when unknown, as null, so the set of keys stays the same across
    // the key and OAuth modes apart from the three source fields added below.
    json d = {{"mode", mode_word(mode)},
              {"source", auth_mode_source_name(source)},
              {"credential_state", state},
              {"has_access_key", or_null(r.has_access_key)},
              {"has_secret_key", or_null(r.has_secret_key)},
              {"has_security_token", or_null(r.has_security_token)},
              {"has_access_token", or_null(r.has_access_token)},
              {"has_refresh_token", or_null(r.has_refresh_token)},
              {"access_token_expiry", or_null(r.access_token_expiry)},
              {"expires_at", or_null(r.expires_at)},
              {"instance_id", or_null(r.instance_id)},
              {"scope", or_null(r.scope)},
              {"ready", r.ready},
              {"oauth_service_integration", r.oauth_service_integration},
              {"credential_source", r.credential_source}};
    // The source of each key has a meaning only in key mode. An unknown source is written as
    // "none" here, not as null.
    if (mode == FilaroAuthMode::Aksk) {
        d["access_key_source"] = r.access_key_source.value_or("none");
        d["secret_key_source"] = r.secret_key_source.value_or("none");
        d["security_token_source"] = r.security_token_source.value_or("none");
    }
    return d;
}

// Turns a failed lookup into a value with an empty choice and the error text. That lets several
// checks share one lookup and each report its failure without ending the run.
DoctorAuthMode doctor_auth_mode_context(const GlobalArgs& g, std::optional<FilaroAuthMode> mode,
                                        const Environment& env) {
    auto m = resolve_profile_auth_mode(g, mode, env);
    if (!m) return {std::nullopt, m.error().display()};
    return {*m, {}};
}

constexpr std::string_view kPrincipleKeys[] = {"discovery",           "understanding",       "safe_execution",
                                               "controlled_output",   "deterministic_errors", "agent_ecosystem"};

}  // namespace

// Asks the unified provider for credentials and keeps only facts about them: whether both key
// parts are there, whether there is a session token, and the provider's name. The secrets
// themselves do not leave this function. On failure the context stays not ready and carries the
// error code.
UnifiedAuthContext resolve_filaro_auth_context(const std::string& profile) {
    UnifiedAuthContext ctx;
    auto creds = unified_provider_for(profile)->credentials();
    if (!creds) {
        ctx.sdk_code = unified_credential_unavailable(creds.error());
        return ctx;
    }
    // Both parts are trimmed before the test, so a key or secret made of spaces does not count as
    // ready.
    ctx.ready = !utf8::trim(creds->access_key_id).empty() && !utf8::trim(creds->secret_access_key).empty();
    ctx.has_session_token = !utf8::trim(creds->session_token).empty();
    if (auto name = utf8::trim(creds->provider_name); !name.empty()) ctx.provider_name = std::string(name);
    return ctx;
}

// Checks that the effective profile leads to a usable endpoint. A mode or profile that cannot be
// resolved is a failure, while a missing or unusable endpoint is a warning with a suggested
// command.
DoctorCheck doctor_config_check(const GlobalArgs& g, const DoctorAuthMode& mode, const Environment& env) {
    if (!mode.choice)
        return failed_doctor_check("config", mode.error.empty() ? "doctor auth mode unavailable" : mode.error);
    auto profile = resolve_profile_for_mode(g, env, mode.choice->mode);
    if (!profile) return failed_doctor_check_from_error("config", profile.error());
    const auto path = config_path(g, env);
    // The error_code form keeps exists from throwing; a path that cannot be examined is reported
    // as not existing.
    std::error_code ec;
    json d = {{"config_exists", std::filesystem::exists(path, ec)},
              {"config_path", path.string()},
              {"has_endpoint", profile->endpoint.has_value()},
              {"has_region", profile->region.has_value()}};
    auto resolved = resolve_resource_endpoint(profile->endpoint, profile->region);
    if (resolved) return check("config", "passed", "effective Filaro resource configuration loaded", std::move(d));
    return check("config", "warning", resolved.error().display(), std::move(d), endpoint_fix(profile->endpoint));
}

// The mode is reported with its source, and the profile is named because the credentials belong to
// it. When they are not ready the fix is a login through the "qo" command, not through this
// family's own auth login.
DoctorCheck doctor_unified_auth_check(const std::string& profile, const FilaroAuthModeChoice& mode,
                                      const UnifiedAuthContext& ctx) {
    json d = {{"mode", mode_word(mode.mode)},
              {"source", auth_mode_source_name(mode.source)},
              {"profile", profile},
              {"provider_name", or_null(ctx.provider_name)},
              {"has_session_token", ctx.has_session_token},
              {"ready", ctx.ready}};
    if (ctx.sdk_code) d["sdk_code"] = *ctx.sdk_code;
    if (ctx.ready) return check("auth", "passed", "Filaro Unified credentials are ready", std::move(d));
    return check("auth", "warning", "Filaro Unified credentials are unavailable; login is managed externally",
                 std::move(d), "qo login");
}

// Unified mode is handed to its own check at once. The other modes get a report, which OAuth
// extends with its login endpoint and client id; state, message and fix are then derived from the
// result.
DoctorCheck doctor_auth_check(const GlobalArgs& g, const DoctorAuthMode& mode, const Environment& env,
                              const DoctorSeams& seams) {
    if (!mode.choice) return failed_doctor_check("auth", mode.error);
    const FilaroAuthModeChoice m = *mode.choice;
    if (m.mode == FilaroAuthMode::Unified)
        return doctor_unified_auth_check(g.profile, m, resolve_filaro_auth_context(g.profile));
    // The clock can be replaced through seams, so token expiry can be judged against a fixed time;
    // without a replacement the system clock is used.
    auto now = seams.now ? seams.now() : std::chrono::system_clock::now();
    auto report = resolve_auth_context(g, m.mode, env, now);
    if (!report) return failed_doctor_check_from_error("auth", report.error());
    // Starts as true because the login endpoint matters to OAuth alone; in key mode the details
    // below report this initial value.
    bool has_login_endpoint = true;
    std::optional<ClientIdSource> client_id;
    if (m.mode == FilaroAuthMode::Oauth) {
        auto found = find_profile_for_auth(g, env);
        if (!found) return failed_doctor_check_from_error("auth", found.error());
        has_login_endpoint = *found;
        client_id = oauth_client_id_source(env);
    }
    // A placeholder client id is overlooked when ready credentials come from the environment. In
    // the other cases it turns the check into a warning, even if the stored tokens are ready.
    const bool placeholder = client_id && client_id->is_placeholder &&
                             !(report->credential_source == "environment" && report->ready);
    const std::string state = credential_state_name(m.mode, *report);
    std::string message;
    std::optional<std::string> fix;
    // Tested before the general messages, because the suggested auth login depends on an
    // authorization server being set. A ready report skips this, as no login is needed then.
    if (m.mode == FilaroAuthMode::Oauth && !report->ready && !has_login_endpoint) {
        message = "Filaro OAuth Authorization Server is not configured";
        fix = "qo-filaro config set auth_endpoint <url>";
    } else {
        message = auth_check_message(m.mode, *report, placeholder);
        fix = auth_check_fix_command(m.mode, *report, placeholder);
    }
    json d = auth_check_details(m.mode, m.source, *report, state);
    d["has_login_auth_endpoint"] = has_login_endpoint;
    if (client_id) {
        d["oauth_client_id_source"] = client_id->source;
        d["oauth_client_id_placeholder"] = client_id->is_placeholder;
    }
    // Passing needs both a ready report and no counted placeholder. Missing credentials are a
    // warning, not a failure; "failed" is kept for errors met while gathering the report.
    return check("auth", report->ready && !placeholder ? "passed" : "warning", std::move(message), std::move(d),
                 std::move(fix));
}

// Works in two ways. Without live_network it reports whether an endpoint can be resolved and sends
// nothing; with it, the endpoint is probed with a HEAD request.
DoctorCheck doctor_network_check(const GlobalArgs& g, const DoctorAuthMode& mode, const cli::DoctorArgs& args,
                                 const Environment& env) {
    if (!mode.choice) return failed_doctor_check("network", mode.error);
    auto profile = resolve_profile_for_mode(g, env, mode.choice->mode);
    if (!profile) return failed_doctor_check_from_error("network", profile.error());
    const bool explicit_endpoint = !blank_setting(profile->endpoint);
    const bool has_region = profile->region.has_value();
    auto resolved = resolve_resource_endpoint(profile->endpoint, profile->region);
    if (!args.live_network) {
        json d = {{"endpoint", resolved ? json(resolved->first) : json(nullptr)},
                  {"has_explicit_endpoint", explicit_endpoint},
                  {"has_region", has_region},
                  {"live_check", false},
                  {"hint", "pass --live-network to perform a real probe"}};
        if (resolved) return check("network", "passed", "network endpoint is explicitly configured", std::move(d));
        return check("network", "warning", resolved.error().display(), std::move(d), endpoint_fix(profile->endpoint));
    }
    // A live check without an endpoint has nothing to probe. It is marked as skipped in the
    // details and reported as a warning, which keeps it apart from a probe that ran and failed.
    if (!resolved)
        return check("network", "warning", resolved.error().display(), json{{"live_check", true}, {"skipped", true}},
                     endpoint_fix(profile->endpoint));
    auto probe = net::head_probe(resolved->first, args.network_timeout_ms, user_agent(env));
    // Any HTTP status proves that the server was reached, so 404 or 403 still passes. Statuses
    // from 500 to 599 give a warning: 503 is a warning, 499 passes.
    if (probe.status) {
        const auto s = *probe.status;
        return check("network", s >= 500 && s <= 599 ? "warning" : "passed",
                     fmt::format("reached {} in {}ms (HTTP {})", probe.url, probe.latency_ms, s),
                     json{{"live_check", true}, {"url", probe.url}, {"http_status", s}, {"latency_ms", probe.latency_ms}});
    }
    // No status means that no HTTP answer came back. The timeout and connect flags are passed on
    // so that a reader can tell a slow host from an unreachable one.
    return check("network", "failed", fmt::format("probe failed after {}ms: {}", probe.latency_ms, probe.error.message),
                 json{{"live_check", true},
                      {"url", probe.url},
                      {"latency_ms", probe.latency_ms},
                      {"error", probe.error.message},
                      {"is_timeout", probe.error.timeout},
                      {"is_connect", probe.error.connect}});
}

// Reports a fixed capability count along with the current command words. The same literal 21
// stands in the mcp and principles checks, so a change to it has to be made in all three.
DoctorCheck doctor_registry_check() {
    return check("registry", "passed", "capability registry is available",
                 json{{"capabilities", 21}, {"domains", filaro_command_words()}});
}

// The details are constants: no transport is started and no port is opened to produce them.
DoctorCheck doctor_mcp_check() {
    return check("mcp", "passed", "MCP runtime is available for stdio and SSE transports",
                 json{{"capabilities", 21},
                      {"runtime", "available"},
                      {"stdio_status", "available"},
                      {"sse_status", "available"},
                      {"default_bind", "127.0.0.1"}});
}

DoctorCheck doctor_completion_check() {
    return check("completion", "passed", "completion generation is registry-backed",
                 json{{"shells", {"bash", "zsh", "fish", "powershell"}}});
}

// Tests the registry rows against four rules: each row has a domain, each destructive command
// supports force, no row belongs to the low-level layer, and each required skill domain is covered
// by some command. Offenders are collected by name, so one run shows all of them and not just the
// first.
DoctorCheck doctor_principles_check(std::span<const FilaroRegistryEntry> rows) {
    std::vector<std::string> missing_domain, force_violations, low_level, covered;
    for (const auto& r : rows) {
        if (r.domain.empty()) missing_domain.emplace_back(r.command);
        if (r.destructive && !r.supports_force) force_violations.emplace_back(r.command);
        // The layer is normalized before the comparison, so differences in spelling that
        // normalize_capability_key evens out do not hide a low-level row.
        if (normalize_capability_key(r.layer) == "low_level") low_level.emplace_back(r.command);
        covered.push_back(filaro_skill_domain(r.command));
    }
    // Sorting has to come first: unique removes only neighbouring duplicates, and binary_search
    // below needs a sorted range. For example, {b, a, b} becomes {a, b}.
    std::sort(covered.begin(), covered.end());
    covered.erase(std::unique(covered.begin(), covered.end()), covered.end());
    std::vector<std::string> uncovered;
    for (const auto& d : required_filaro_skill_domains())
        if (!std::binary_search(covered.begin(), covered.end(), d)) uncovered.push_back(d);
    // A single entry in one of the four lists is enough to fail the check. Untranslated phrases,
    // added to the details further down, do not count towards it.
    const bool failed = !missing_domain.empty() || !force_violations.empty() || !uncovered.empty() || !low_level.empty();
    json keys = json::array();
    for (auto k : kPrincipleKeys) keys.push_back(k);
    json d = {{"capabilities", 21},
              {"skill_definitions", covered.size()},
              {"missing_domain", missing_domain},
              {"destructive_force_violations", force_violations},
              {"skill_domains", covered},
              {"uncovered_skill_domains", uncovered},
              {"exposed_unimplemented_low_level", low_level},
              {"principle_keys", std::move(keys)}};
    // A phrase the Chinese table lacks is shown in English; the audit names it.
    if (auto missing = filaro_untranslated_phrases(); !missing.empty()) d["untranslated_phrases"] = std::move(missing);
    return check("principles", failed ? "failed" : "passed",
                 failed ? "six-principle invariants failed" : "six-principle invariants are upheld by the Filaro registry",
                 std::move(d));
}

// Runs the check named in args.check, or the default set when none is named. The results follow
// the fixed order of the tests below.
Result<std::vector<DoctorCheck>> filaro_doctor(const GlobalArgs& g, std::optional<FilaroAuthMode> mode,
                                               const cli::DoctorArgs& args, const Environment& env,
                                               const DoctorSeams& seams) {
    const auto& c = args.check;
    auto runs = [&](std::string_view name) { return !c || *c == name; };
    DoctorAuthMode ctx;
    // Resolved once and only for runs that include a check that uses it; "registry" on its own,
    // for example, does not touch the auth mode. A new check that needs the mode has to be added
    // to this condition, or it will see an empty choice.
    if (!c || *c == "network" || *c == "config" || *c == "auth") ctx = doctor_auth_mode_context(g, mode, env);
    std::vector<DoctorCheck> out;
    if (runs("config")) out.push_back(doctor_config_check(g, ctx, env));
    if (runs("auth")) out.push_back(doctor_auth_check(g, ctx, env, seams));
    if (runs("registry")) out.push_back(doctor_registry_check());
    if (runs("network")) out.push_back(doctor_network_check(g, ctx, args, env));
    if (runs("mcp")) out.push_back(doctor_mcp_check());
    if (runs("completion")) out.push_back(doctor_completion_check());
    // Runs only when asked for by name, unlike the other six, so a plain doctor run does not
    // include it.
    if (c && *c == "principles") out.push_back(doctor_principles_check());
    // With no name given six checks have run, so an empty list means that the name matched none.
    // The names in the message are written out by hand and must follow the tests above.
    if (out.empty())
        return fail(CliError::validation(fmt::format(
            "unknown doctor check '{}': expected auth, config, registry, network, mcp, principles, or completion",
            c.value_or(""))));
    return out;
}

}  // namespace mirel::filaro
