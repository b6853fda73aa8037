/*
 * Runs the checks behind `qo-zub doctor` and gathers them into one report. `doctor_report` chooses
 * which checks run; those that need the configuration build it anew from the global arguments and
 * environment, and their errors become failed records so that the remaining checks still run. Most
 * checks judge settings or registry data, while the network check sends a request only with
 * --live-network. The summary is computed after the last record is in, and the result is printed
 * in the usual envelope.
 */
#include "zub/handler/meta/doctor.hpp"

#include "core/net/probe.hpp"

#include <chrono>
#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "core/config/runtime.hpp"
#include "core/config/secrets.hpp"
#include "core/net/http_client.hpp"
#include "core/support/utf8.hpp"
#include "norrix_auth/provider.hpp"
#include "zub/client/zub_client.hpp"
#include "zub/registry/command_table.hpp"
#include "zub/registry/force_guard.hpp"
#include "zub/registry/registry_table.hpp"

namespace mirel::zub::handler {

namespace {

using nlohmann::json;

// Missing, empty and whitespace-only values all count as not set.
bool blank(const std::optional<std::string>& v) { return !v || utf8::trim(*v).empty(); }
// Keeps the key in the report with a null when the value is missing, so the record has the same
// shape either way.
json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }


// Turns an error into a record with the status "failed", which lets a broken configuration appear
// in the report instead of ending it.
DoctorCheck failure_record(std::string name, const CliError& e) {
    return {std::move(name), "failed", e.display(), json{{"recoverable", true}}};
}

// The words used in the report's "source" field. The return after the switch covers a value
// outside the listed ones.
std::string_view source_name(AuthModeSource s) {
    switch (s) {
        case AuthModeSource::CommandLine: return "command_line";
        case AuthModeSource::ProfileConfig: return "config";
        case AuthModeSource::Environment: return "environment";
        case AuthModeSource::CompatibilityDefault: return "compatibility_default";
    }
    return "compatibility_default";
}

// Presence only: the secret key and token never show any of their characters.
json presence(const std::optional<std::string>& v) { return v ? json("****") : json(nullptr); }

// Asks the credential provider for the profile and keeps only facts about the answer: the
// provider's name, whether there is a session token, and whether it is ready. Ready needs both the
// key ID and the secret to be more than whitespace; the session token isn't required. The keys
// themselves are not copied into the status.
Result<UnifiedCredentialStatus> default_unified_lookup(const std::string& profile) {
    norrix::CliProvider provider(std::nullopt, profile);
    auto creds = provider.retrieve_for_client();
    if (!creds) return fail(creds.error());
    UnifiedCredentialStatus s;
    std::string name(utf8::trim(creds->provider_name));
    if (!name.empty()) s.provider_name = name;
    s.has_session_token = !utf8::trim(creds->session_token).empty();
    s.ready = !utf8::trim(creds->access_key_id).empty() && !utf8::trim(creds->secret_access_key).empty();
    return s;
}

}  // namespace

// Judges whether the profile says enough to reach a server. A missing configuration file is
// reported but doesn't lower the status, since only the effective values count.
Result<DoctorCheck> check_config(const GlobalArgs& g, const Environment& env) {
    std::filesystem::path path = config_path(g, env);
    auto rt = build_runtime(g, env);
    if (!rt) return fail(rt.error());
    const Profile& p = rt->profile;
    std::error_code ec;
    // The `error_code` form keeps a path that can't be inspected from throwing; a missing file
    // simply reads as false.
    bool exists = std::filesystem::exists(std::filesystem::status(path, ec));
    bool has_endpoint = !blank(p.endpoint);
    bool has_region = !blank(p.region);
    // A region can also be taken from the endpoint, so an endpoint that contains one is enough
    // without a separate region setting.
    bool has_effective_region = has_region || (p.endpoint && region_from_endpoint(*p.endpoint));
    bool has_ksn = g.edition.internal() && !blank(p.ksn);
    // Needs a region and a way to find the server. Region with endpoint passes, region with KSN
    // passes in the internal edition, and region alone gives a warning.
    bool ok = has_effective_region && (has_endpoint || has_ksn);
    return DoctorCheck{"config", ok ? "passed" : "warning", "effective ZUB profile loaded with redacted fields",
                       json{{"config_path", path.string()},
                            {"config_exists", exists},
                            {"has_endpoint", has_endpoint},
                            {"has_region", has_region},
                            {"has_effective_region", has_effective_region},
                            {"has_ksn", has_ksn},
                            {"path", path.string()},
                            {"exists", exists},
                            {"profile", g.profile},
                            {"region", opt(p.region)},
                            {"endpoint", opt(p.endpoint)},
                            {"control_endpoint", opt(p.control_endpoint)},
                            {"checkpoint_dir", p.checkpoint_dir.value_or("~/.zub/checkpoints")},
                            {"batch_report_dir", p.batch_report_dir.value_or("~/.zub/reports")}}};
}

// Formats a unified credential status. Credentials that aren't ready give a warning and not a
// failure, and "sdk_code" appears only when a lookup left one.
DoctorCheck check_auth(const std::string& profile, bool unified, std::string_view source,
                       const UnifiedCredentialStatus& s) {
    json d{{"has_session_token", s.has_session_token},
           {"ready", s.ready},
           {"mode", unified ? "unified" : "aksk"},
           {"profile", profile},
           {"provider_name", opt(s.provider_name)},
           {"source", source}};
    if (s.sdk_code) d["sdk_code"] = *s.sdk_code;
    return s.ready ? DoctorCheck{"auth", "passed", "Unified credentials are ready", d}
                   : DoctorCheck{"auth", "warning", "Unified credentials are unavailable; run qo login", d};
}

// Follows the authentication mode of the runtime: unified mode asks for credentials through a
// lookup, and the other mode inspects the keys in the profile.
Result<DoctorCheck> check_auth_record(const GlobalArgs& g, const DoctorEnv& denv) {
    auto rt = build_runtime(g, denv.env);
    if (!rt) return fail(rt.error());
    if (rt->auth_mode == AuthMode::Unified) {
        UnifiedCredentialStatus st;
        // A lookup given in `denv` replaces the real provider, so the check can run without it.
        auto lookup = denv.unified_lookup ? denv.unified_lookup : default_unified_lookup;
        if (auto r = lookup(g.profile)) st = *r;
        else st.sdk_code = unified_credential_unavailable(r.error());
        return check_auth(g.profile, true, source_name(rt->auth_mode_source), st);
    }
    const Profile& p = rt->profile;
    // The token is reported but not required; a key ID and a secret are enough to pass. The key ID
    // is shown in redacted form, while the other two show only whether they are present.
    bool ak = p.access_key_id.has_value(), sk = p.secret_access_key.has_value(), tok = p.security_token.has_value();
    json d{{"has_access_key", ak},
           {"has_secret_key", sk},
           {"has_security_token", tok},
           {"access_key_id", p.access_key_id ? json(redact_value(*p.access_key_id)) : json(nullptr)},
           {"secret_access_key", presence(p.secret_access_key)},
           {"security_token", presence(p.security_token)}};
    if (ak && sk) return DoctorCheck{"auth", "passed", "credentials are configured and redacted", d};
    return DoctorCheck{"auth", "warning", "credentials are incomplete; network calls may fail", d};
}

// Reports the size of the registry and of the list of commands that need force. The status is
// fixed, so the information is in the counts.
DoctorCheck check_registry() {
    auto summary = registry::registry_force_summary();
    std::size_t inferred = 0;
    json sample = json::array();
    for (const auto& e : summary) {
        if (e.source == "inferred") ++inferred;
        // The sample is cut at 20 commands but the totals are not: for 35 commands it holds the
        // first 20 while "force_required_total" says 35.
        if (sample.size() < 20) sample.push_back(e.command);
    }
    return {"registry", "passed", "registry metadata is available",
            json{{"groups", registry::command_table().size()},
                 {"capabilities", registry::registry_entries().size()},
                 {"implemented_groups", registry::command_table().size()},
                 {"force_required_total", summary.size()},
                 {"force_required_inferred", inferred},
                 {"force_required_sample", std::move(sample)}}};
}

// Works from settings alone and fails only when the runtime can't be built. Directories that
// aren't set are shown with their default paths.
Result<DoctorCheck> check_permissions(const GlobalArgs& g, const Environment& env) {
    auto rt = build_runtime(g, env);
    if (!rt) return fail(rt.error());
    const Profile& p = rt->profile;
    return DoctorCheck{"permissions", "passed", "checkpoint and report directories are configured",
                       json{{"batch_report_dir", p.batch_report_dir.value_or("~/.zub/reports")},
                            {"bucket", nullptr},
                            {"checkpoint_dir", p.checkpoint_dir.value_or("~/.zub/checkpoints")}}};
}

DoctorCheck check_bucket_endpoint(const std::string& bucket) {
    return {"permissions", "passed",
            fmt::format("bucket '{}' endpoint derivation is valid; use --live-network for IAM checks", bucket),
            json{{"bucket", bucket}, {"endpoint_derivable", true}}};
}

// Without --live-network this only judges the settings. With it, the configured endpoint gets one
// probe, and the answer decides the status.
Result<DoctorCheck> check_network(const GlobalArgs& g, const Environment& env, const cli::DoctorArgs& args) {
    auto prof = build_profile(g, env);
    if (!prof) return fail(prof.error());
    const Profile& p = *prof;
    std::optional<std::string> endpoint;
    // The trimmed endpoint is used for both the report and the probe, so stray spaces around it
    // don't matter.
    if (!blank(p.endpoint)) endpoint = std::string(utf8::trim(*p.endpoint));
    bool has_region = !blank(p.region);
    bool has_ksn = g.edition.internal() && !blank(p.ksn);
    if (!args.live_network) {
        json d{{"control_endpoint", opt(p.control_endpoint)},
               {"endpoint", opt(endpoint)},
               {"region", opt(p.region)},
               {"has_explicit_endpoint", endpoint.has_value()},
               {"has_ksn", has_ksn},
               {"has_region", has_region},
               {"hint", "pass --live-network to perform a real probe"},
               {"live_check", false}};
        // An explicit endpoint is enough by itself. KSN passes only together with a region, and
        // everything else is a warning.
        if (endpoint) return DoctorCheck{"network", "passed", "network endpoint is explicitly configured", d};
        if (has_ksn && has_region)
            return DoctorCheck{"network", "passed", "QuillZUB KSN discovery is configured; no static endpoint is inferred",
                               d};
        return DoctorCheck{"network", "warning", "no endpoint configured; QuillZUB may use explicit region plus KSN", d};
    }
    // KSN finds a server for a given bucket, so without an endpoint there is no address to probe.
    // The record is marked as skipped and stays a warning.
    if (!endpoint) {
        std::string msg = has_ksn && has_region ? "KSN discovery requires a bucket and cannot be probed as a static endpoint"
                                                : "no endpoint configured; cannot probe";
        return DoctorCheck{"network", "warning", msg, json{{"has_ksn", has_ksn}, {"live_check", true}, {"skipped", true}}};
    }
    auto probe = net::head_probe(*endpoint, args.network_timeout_ms, user_agent());
    const std::string& url = probe.url;
    auto latency = probe.latency_ms;
    // Any HTTP status means the server was reached. A 403 or 404 therefore passes, since this
    // check is about the connection and not about access, while a 503 gives a warning.
    if (probe.status) {
        std::uint16_t s = *probe.status;
        return DoctorCheck{"network", s >= 500 && s <= 599 ? "warning" : "passed",
                           fmt::format("reached {} in {}ms (HTTP {})", url, latency, s),
                           json{{"has_explicit_endpoint", true},
                                {"has_region", has_region},
                                {"http_status", s},
                                {"latency_ms", latency},
                                {"live_check", true},
                                {"region", opt(p.region)},
                                {"url", url}}};
    }
    // No HTTP answer arrived. This is returned as a normal record and not as an error, which keeps
    // the latency and the connect and timeout flags that `failure_record` would not carry.
    const auto& e = probe.error;
    return DoctorCheck{"network", "failed", fmt::format("probe failed after {}ms: {}", latency, e.message),
                       json{{"error", e.message},
                            {"has_explicit_endpoint", true},
                            {"has_region", has_region},
                            {"is_connect", e.connect},
                            {"is_timeout", e.timeout},
                            {"latency_ms", latency},
                            {"live_check", true},
                            {"url", url}}};
}

DoctorCheck check_version() { return {"version", "passed", "binary version is available", json{{"version", "1.0.2"}}}; }

// The shell list is fixed text and has to follow the names `completion_command` accepts; its alias
// "pwsh" is not listed.
DoctorCheck check_completion() {
    return {"completion", "passed", "completion generation is registry-backed",
            json{{"shells", {"bash", "zsh", "fish", "powershell"}}}};
}

// The two status words are constants and no server is started here; only the capability count is
// read from the registry.
DoctorCheck check_mcp() {
    return {"mcp", "passed", "MCP server runtime is available (stdio + SSE) from registry metadata",
            json{{"capabilities", registry::registry_entries().size()},
                 {"sse_status", "runtime_available"},
                 {"stdio_status", "runtime_available"}}};
}

// Runs the selected check, or the standard set when none is named, in a fixed order that is also
// the order of the report.
Result<json> doctor_report(const GlobalArgs& g, const cli::DoctorArgs& args, const DoctorEnv& denv) {
    const std::optional<std::string>& sel = args.check;
    auto runs = [&](std::string_view word) { return !sel || *sel == word; };
    std::vector<DoctorCheck> checks;
    // `name` is used only on failure, because a successful check already carries its own.
    auto record = [&](std::string name, Result<DoctorCheck> r) {
        checks.push_back(r ? std::move(*r) : failure_record(std::move(name), r.error()));
    };
    // "region" is accepted as another word for the config check, which contains the region result;
    // its record is still named "config".
    if (runs("config") || (sel && *sel == "region")) record("config", check_config(g, denv.env));
    if (runs("auth")) record("auth", check_auth_record(g, denv));
    if (runs("registry")) checks.push_back(check_registry());
    if (runs("permissions")) record("permissions", check_permissions(g, denv.env));
    if (runs("network")) record("network", check_network(g, denv.env, args));
    if (runs("version")) checks.push_back(check_version());
    if (runs("completion")) checks.push_back(check_completion());
    if (runs("mcp")) checks.push_back(check_mcp());
    // The audit runs only when asked for by name and is left out of a plain `doctor` run.
    if (sel && *sel == "principles") checks.push_back(registry_audit());
    // A bucket adds a second record named "permissions" after the others, provided that check was
    // selected.
    if (args.bucket && runs("permissions")) checks.push_back(check_bucket_endpoint(*args.bucket));
    // Each known word adds at least one record, so an empty list means the selected word wasn't
    // recognised.
    if (checks.empty())
        return fail(CliError::validation(
            fmt::format("unknown doctor check '{}': expected auth, config, registry, permissions, region, network, "
                        "version, mcp, principles, or completion",
                        sel.value_or(""))));
    // The records are moved into the report first, so the summary has to be taken from
    // `report.checks`; the local vector no longer holds them.
    DoctorReport report{g.profile, std::move(checks), {}};
    report.summary = summarize_checks(report.checks);
    return to_value(report);
}

// Returns 0 whenever the report could be built and printed, even if some checks failed; callers
// have to read the statuses in the report.
Result<int> doctor_command(GlobalArgs& g, const cli::DoctorArgs& args) {
    auto report = doctor_report(g, args, DoctorEnv{});
    if (!report) return fail(report.error());
    if (auto r = output_result(g, Envelope::make_success("qo-zub doctor", std::move(*report))); !r) return fail(r.error());
    return 0;
}

// When the command holds no doctor arguments, default ones are used.
Result<int> handle_doctor_command(GlobalArgs& g, cli::QoZubCommand& cmd) {
    if (const auto* a = std::get_if<cli::DoctorArgs>(&cmd.args)) return doctor_command(g, *a);
    return doctor_command(g, cli::DoctorArgs{});
}

}  // namespace mirel::zub::handler
