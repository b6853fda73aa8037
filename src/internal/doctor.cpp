/*
 * Builds the doctor report from six checks: config, auth, registry, network, mcp and completion.
 * The handler reads the process environment once and hands it to the report builder, which runs
 * the checks the topic selects, in a fixed order, and summarizes them. The config, auth and
 * network checks each resolve the profile for themselves, and an error from one becomes a failed
 * entry while the rest still run. The other three need no profile and cannot return an error. Only
 * the network check can send a request, and only with both an endpoint and the live flag.
 */
#include "internal/doctor.hpp"

#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "core/config/resolve.hpp"
#include "core/config/runtime.hpp"
#include "core/config/secrets.hpp"
#include "core/net/probe.hpp"
#include "core/net/user_agent.hpp"
#include "core/support/utf8.hpp"
#include "internal/registry.hpp"

namespace mirel::internal {

namespace {

using nlohmann::json;

// An unset value becomes an explicit null, so the key stays in the report and readers can tell it
// is unset.
json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

constexpr const char* kEndpointHint = "endpoint mode is active; KSN is used only when endpoint is absent";

}  // namespace

// No topic selects every check. `endpoint` is a second name for the network check, so asking for
// either runs the same one.
bool doctor_topic_selects(const std::optional<std::string>& topic, std::string_view name) {
    return !topic || *topic == name || (*topic == "endpoint" && name == "network");
}

// Blank text counts as absent: `"  "` gives false just as an unset value does.
bool has_non_blank_text(const std::optional<std::string>& text) { return text && !utf8::trim(*text).empty(); }

// Works on a copy of the arguments, so clearing the discovery options does not disturb the
// caller's. An endpoint given on the command line is not cleared and still takes part.
Result<Profile> resolve_internal_doctor_profile(const GlobalArgs& g, const Environment& env) {
    GlobalArgs args = g;
    // Discovery settings reach the doctor from the files and the environment only.
    args.ksn.reset();
    args.idc.reset();
    args.cluster.reset();
    args.addr_family.reset();
    // Must be set before the profile is built, since the copied arguments are how the edition
    // reaches `build_profile`.
    args.edition = EditionContext::internal_edition();
    return build_profile(args, env);
}

Result<DoctorCheck> check_internal_config(const GlobalArgs& g, const Environment& env) {
    std::filesystem::path path = config_path(g, env);
    auto prof = resolve_internal_doctor_profile(g, env);
    if (!prof) return fail(prof.error());
    const Profile& p = *prof;
    std::error_code ec;
    // Looks at the link itself, so a config path that is a dangling symlink is still reported as
    // existing. The error code overload keeps an unreadable path from throwing; it simply reads as
    // not existing.
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(path, ec));
    const bool has_endpoint = p.endpoint.has_value();
    const bool has_region = p.region.has_value();
    const bool has_ksn = has_non_blank_text(p.ksn);
    // An endpoint is enough by itself, whereas KSN also needs a region. With no endpoint, a KSN of
    // `"  "` and a region set, `has_ksn` is false and the check ends as a warning.
    const bool ok = has_endpoint || (has_ksn && has_region);
    return DoctorCheck{"config", ok ? "passed" : "warning",
                       "zub-cli configuration is read from the zub profile namespace and QUILL_ZUB_* environment "
                       "variables",
                       json{{"addr_family", opt(p.addr_family)},
                            {"cluster", opt(p.cluster)},
                            {"config_exists", exists},
                            {"config_path", path.string()},
                            {"endpoint", opt(p.endpoint)},
                            {"env_prefix", "QUILL_ZUB"},
                            {"has_endpoint", has_endpoint},
                            {"has_ksn", has_ksn},
                            {"has_region", has_region},
                            {"idc", opt(p.idc)},
                            {"ksn", opt(p.ksn)},
                            {"profile", g.profile},
                            {"region", opt(p.region)},
                            {"section", fmt::format("{}.zub", g.profile)}}};
}

Result<DoctorCheck> check_internal_auth(const GlobalArgs& g, const Environment& env) {
    auto prof = resolve_internal_doctor_profile(g, env);
    if (!prof) return fail(prof.error());
    const Profile& p = *prof;
    // Tests whether a value is set, not whether it has any text or is accepted by a server.
    const bool ak = p.access_key_id.has_value(), sk = p.secret_access_key.has_value(),
               tok = p.security_token.has_value();
    // The key id shows its last four characters; the secret and token only their presence.
    json d{{"access_key_id", ak ? json(redact_value(*p.access_key_id)) : json(nullptr)},
           {"env_prefix", "QUILL_ZUB"},
           {"has_access_key", ak},
           {"has_secret_key", sk},
           {"has_security_token", tok},
           {"secret_access_key", sk ? json(redact_secret(*p.secret_access_key)) : json(nullptr)},
           {"security_token", tok ? json(redact_secret(*p.security_token)) : json(nullptr)}};
    // The token is optional: its absence shows in the details but does not lower the status. Key
    // id and secret must both be there, so one without the other is a warning.
    if (ak && sk) return DoctorCheck{"auth", "passed", "zub-cli credentials are configured", std::move(d)};
    return DoctorCheck{"auth", "warning", "zub-cli credentials are incomplete (check QUILL_ZUB_* or [profile.zub])",
                       std::move(d)};
}

// The status is fixed and only the count is computed, from the rows of the edition's registry.
DoctorCheck check_internal_registry() {
    return {"registry", "passed", "zub-cli registry exposes high-level commands and utilities only",
            json{{"capabilities", internal_registry().size()}, {"layers", {"high_level", "utilities"}}}};
}

// The statuses are constants: no transport is started and no port is opened to produce them.
DoctorCheck check_internal_mcp() {
    return {"mcp", "passed", "MCP runtime is available for stdio and SSE transports",
            json{{"capabilities", internal_registry().size()},
                 {"default_bind", "127.0.0.1"},
                 {"runtime", "available"},
                 {"sse_status", "available"},
                 {"stdio_status", "available"}}};
}

DoctorCheck check_internal_completion() {
    return {"completion", "passed", "completion generation is registry-backed",
            json{{"shells", {"bash", "zsh", "fish", "powershell"}}}};
}

// Has two shapes of result. With an endpoint and the live flag it sends a probe and judges the
// answer; otherwise it judges the configuration alone, trying endpoint, KSN with region, KSN
// without region, and nothing, in that order. A missing setting is a warning; `failed` is kept for
// a probe that got no HTTP answer.
Result<DoctorCheck> check_internal_network(const GlobalArgs& g, const zub::cli::DoctorArgs& args,
                                           const Environment& env) {
    auto prof = resolve_internal_doctor_profile(g, env);
    if (!prof) return fail(prof.error());
    const Profile& p = *prof;
    const bool has_ksn = has_non_blank_text(p.ksn);
    const bool has_region = p.region.has_value();
    // The live flag without an endpoint falls through to the offline part, because there is no
    // address to probe.
    if (p.endpoint && args.live_network) {
        auto probe = net::head_probe(*p.endpoint, args.network_timeout_ms, user_agent());
        json d{{"endpoint", *p.endpoint},
               {"endpoint_cli_override", opt(g.endpoint)},
               {"endpoint_mode_only", true},
               {"has_explicit_endpoint", true},
               {"has_region", has_region},
               {"ksn_supported", false},
               {"latency_ms", probe.latency_ms},
               {"live_check", true},
               {"region", opt(p.region)},
               {"url", probe.url}};
        // Having a status means the server answered, which is what is being tested. A 403 or 404
        // therefore passes, and a status from 500 to 599, such as 503, gives a warning.
        if (probe.status) {
            const std::uint16_t s = *probe.status;
            d["http_status"] = s;
            return DoctorCheck{"network", s >= 500 && s <= 599 ? "warning" : "passed",
                               fmt::format("reached {} in {}ms (HTTP {})", probe.url, probe.latency_ms, s),
                               std::move(d)};
        }
        // No status was received, so the error fields say whether connecting failed or time ran
        // out.
        d["error"] = probe.error.message;
        d["is_connect"] = probe.error.connect;
        d["is_timeout"] = probe.error.timeout;
        return DoctorCheck{"network", "failed",
                           fmt::format("probe failed after {}ms: {}", probe.latency_ms, probe.error.message),
                           std::move(d)};
    }
    json d{{"addr_family", opt(p.addr_family)},
           {"cluster", opt(p.cluster)},
           {"endpoint", opt(p.endpoint)},
           {"endpoint_cli_override", opt(g.endpoint)},
           {"endpoint_mode_active", p.endpoint.has_value()},
           {"has_explicit_endpoint", p.endpoint.has_value()},
           {"has_ksn", has_ksn},
           {"has_region", has_region},
           {"idc", opt(p.idc)},
           {"ksn", opt(p.ksn)},
           {"ksn_supported", true},
           {"live_check", false},
           {"region", opt(p.region)}};
    // An endpoint wins over KSN, so the region is not required for a pass here; it still appears
    // in the details.
    if (p.endpoint) {
        d["hint"] = kEndpointHint;
        return DoctorCheck{"network", "passed",
                           has_ksn ? "zub-cli endpoint is configured; endpoint mode takes precedence over KSN"
                                   : "zub-cli endpoint is configured",
                           std::move(d)};
    }
    // Replaces the false set above with what the user asked for. A live request without an
    // endpoint thus shows `live_check` true next to `skipped` true: asked for, but not sent.
    d["live_check"] = args.live_network;
    d["skipped"] = true;
    if (has_ksn && has_region) {
        d["hint"] = "run a bucket command with --ksn or configure [profile.zub].ksn to validate service discovery";
        return DoctorCheck{"network", "passed",
                           "zub-cli will use KSN service discovery; live endpoint probe is skipped without --endpoint",
                           std::move(d)};
    }
    // The case with a region has already returned, so only the region is missing here and the hint
    // can name it alone.
    if (has_ksn) {
        d["hint"] = "configure region via --region, QUILL_ZUB_REGION, or [profile].region";
        return DoctorCheck{"network", "warning",
                           "zub-cli KSN service discovery is configured, but region is required for signing",
                           std::move(d)};
    }
    // Neither an endpoint nor a non-blank KSN is left at this point. A region may be set, but it
    // gives no address to reach.
    d["hint"] =
        "configure endpoint via --endpoint/QUILL_ZUB_ENDPOINT/[profile.zub].endpoint or KSN via "
        "--ksn/QUILL_ZUB_KSN/[profile.zub].ksn";
    return DoctorCheck{"network", "warning",
                       "zub-cli requires either an endpoint or KSN service discovery for network access",
                       std::move(d)};
}

Result<json> internal_doctor_report(const GlobalArgs& g, const zub::cli::DoctorArgs& args, const Environment& env) {
    const auto& topic = args.check;
    std::vector<DoctorCheck> checks;
    // Turns an error into a failed entry under the given name instead of ending the report. An
    // unusable profile can therefore show up under config, auth and network alike.
    auto record = [&](const char* name, Result<DoctorCheck> r) {
        checks.push_back(r ? std::move(*r) : failed_doctor_check_from_error(name, r.error()));
    };
    if (doctor_topic_selects(topic, "config")) record("config", check_internal_config(g, env));
    if (doctor_topic_selects(topic, "auth")) record("auth", check_internal_auth(g, env));
    if (doctor_topic_selects(topic, "registry")) checks.push_back(check_internal_registry());
    if (doctor_topic_selects(topic, "network")) record("network", check_internal_network(g, args, env));
    if (doctor_topic_selects(topic, "mcp")) checks.push_back(check_internal_mcp());
    if (doctor_topic_selects(topic, "completion")) checks.push_back(check_internal_completion());
    // Without a topic all six checks run, so an empty list means the topic matched no name. This
    // is the one error the report builder itself returns.
    if (checks.empty())
        return fail(CliError::validation(fmt::format(
            "unknown doctor check '{}': expected auth, config, registry, network, endpoint, mcp, or completion",
            topic.value_or(""))));
    DoctorReport report{g.profile, std::move(checks), {}};
    // Summarized from the report's own list, because `checks` was moved into it on the line before
    // and can no longer be relied on.
    report.summary = summarize_checks(report.checks);
    return to_value(report);
}

// Returns 0 once the report is written, even if some checks failed; callers have to read the
// statuses in the output.
Result<int> handle_internal_doctor(GlobalArgs& g, const zub::cli::DoctorArgs& args) {
    auto report = internal_doctor_report(g, args, Environment::from_process());
    if (!report) return fail(report.error());
    if (auto r = output_result(g, Envelope::make_success("zub doctor", std::move(*report))); !r) return fail(r.error());
    return 0;
}

}  // namespace mirel::internal
