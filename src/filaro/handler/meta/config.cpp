// `qo-filaro config init|show|set`: the drive section of config.toml, the
// three credential keys in credentials.toml, the describe record and plans.
#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/dry_run.hpp"
#include "core/agent/envelope.hpp"
#include "core/agent/output.hpp"
#include "core/agent/render.hpp"
#include "core/agent/views.hpp"
#include "core/config/fields.hpp"
#include "core/config/profile.hpp"
#include "core/config/resolve.hpp"
#include "core/config/secrets.hpp"
#include "core/support/utf8.hpp"
#include "filaro/handler/meta/describe.hpp"
#include "filaro/handler/meta/utilities.hpp"
#include "filaro/handler/shared/output.hpp"

namespace mirel::filaro {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Wraps data in a success envelope under label and emits it in the format that g asks for. A
// failed emit comes back as the command's error; otherwise the result is exit code 0. The data is
// finished by this point, so callers mask secrets before calling.
Result<int> print(const GlobalArgs& g, std::string_view label, json data) {
    if (auto r = emit_filaro_result(g, to_value(Envelope::make_success(std::string(label), std::move(data)))); !r)
        return fail(r.error());
    return 0;
}

// Gives the TOML table header that a credential lives under, for use in messages: profile "dev"
// with QoZub gives "[dev.qo-zub]", while Shared has no suffix and gives "[dev]". The text goes to
// the user and is not parsed back here.
std::string credential_section_label(const std::string& profile, CredentialSection ns) {
    switch (ns) {
    case CredentialSection::Shared: return fmt::format("[{}]", profile);
    case CredentialSection::Zub: return fmt::format("[{}.zub]", profile);
    case CredentialSection::QoZub: return fmt::format("[{}.qo-zub]", profile);
    case CredentialSection::Filaro: return fmt::format("[{}.filaro]", profile);
    }
    // Reached if ns holds a value outside the four enumerators; the section label is then empty.
    return {};
}

// Only the three names exactly as the credentials store spells them go
// there; any other spelling goes to config.toml, whose field table refuses
// a name it does not know.
bool is_credential_config_key(std::string_view key) {
    // Judges the last dotted segment, so "access_key_id" and "dev.filaro.access_key_id" are both
    // credentials. Without a dot the whole key is the segment. The comparison is case-sensitive.
    auto dot = key.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? key : key.substr(dot + 1);
    return last == "access_key_id" || last == "secret_access_key" || last == "security_token";
}

// Writes one credential to credentials.toml instead of config.toml. The key is expanded to a path,
// the path picks the credential section, and the store is loaded, changed in memory and saved.
// Each step returns on its first error, so a refused key or section leaves the file as it was.
// With profile "dev", the bare key "security_token" expands to dev, filaro, security_token.
Result<int> set_filaro_credential_key(const GlobalArgs& g, std::string_view key, std::string_view value,
                                      const Environment& env) {
    auto path = expand_config_key_path(g, key);
    if (!path) return fail(path.error());
    // front() and back() below need at least one segment; calling them on an empty vector is
    // undefined.
    if (path->empty()) return fail(CliError::validation("missing credential profile"));
    auto ns = parse_credential_key_path(*path);
    if (!ns) return fail(ns.error());
    const auto cred_path = credentials_path(g, env);
    auto store = CredentialsFile::load(cred_path);
    if (!store) return fail(store.error());
    // The first segment is the profile and the last is the field; the section between them was
    // already turned into ns.
    if (auto r = store->set_aksk(path->front(), *ns, path->back(), std::string(value)); !r) return fail(r.error());
    if (auto r = store->save(cred_path); !r) return fail(r.error());
    // The value is reported as a fixed mask whatever was entered, so neither its text nor its
    // length reaches the output. config_path is reported for reference, as config.toml is not
    // opened on this route.
    return print(g, "qo-filaro config set",
                 {{"config_path", config_path(g, env).string()},
                  {"credentials_path", cred_path.string()},
                  {"encrypted", true},
                  {"field", path->back()},
                  {"key", key},
                  {"message", fmt::format("Saved {} to credentials", path->back())},
                  {"section", credential_section_label(path->front(), *ns)},
                  {"status", "saved"},
                  {"value", "****"}});
}

// Builds the record for a value saved to config.toml. The section shown depends on the depth of
// the path: {dev, filaro, region} gives "[dev.filaro]", {dev, region} gives "[dev]", and any other
// depth shows the key as typed. The size tests come before the indexing, and an empty path falls
// back to the key for the field, so back() is not called on an empty vector.
json config_set_result(std::string_view key, std::string_view value, const std::vector<std::string>& path,
                       const fs::path& config) {
    const bool secret = is_credential_config_key(key);
    std::string section = path.size() == 3   ? fmt::format("[{}.{}]", path[0], path[1])
                          : path.size() == 2 ? fmt::format("[{}]", path[0])
                                             : std::string(key);
    return {{"config_path", config.string()},
            {"encrypted", secret},
            {"field", path.empty() ? std::string(key) : path.back()},
            {"key", key},
            {"message", fmt::format("Saved {} to config", key)},
            {"section", std::move(section)},
            {"status", "saved"},
            {"value", secret ? std::string("****") : std::string(value)}};
}

// Creates the profile and its drive section where they are missing, fills in defaults and saves.
// The two folder settings are written only when unset, so running init again keeps folders the
// user has chosen.
Result<int> run_init(const GlobalArgs& g, const ConfigAction& a, const Environment& env) {
    auto name = config_profile_name(g, a.profile);
    if (!name) return fail(name.error());
    const auto path = config_path(g, env);
    auto config = ConfigFile::load(path);
    if (!config) return fail(config.error());
    // p, and s below, refer into the loaded config, so each assignment changes the object that
    // save_to writes out.
    Profile& p = config->get_or_insert_profile(*name);
    if (!p.filaro) p.filaro.emplace();
    FilaroOverride& s = *p.filaro;
    // The drive keeps its checkpoints and reports in folders of its own.
    if (!s.checkpoint_dir) s.checkpoint_dir = "~/.zub/checkpoints/qo-filaro";
    if (!s.batch_report_dir) s.batch_report_dir = "~/.zub/reports/qo-filaro";
    // Runs after the two folders are set, so the shared defaults meet a section that already has
    // the drive's own paths. The plan for init describes this step as writing a default if
    // missing; keep the two in line.
    fields::write_init_defaults(s);
    if (auto r = config->save_to(path); !r) return fail(r.error());
    return print(g, "qo-filaro config init",
                 {{"profile", *name},
                  {"status", "initialized"},
                  {"config_path", path.string()},
                  {"message", fmt::format("Profile '{}' initialized with Filaro defaults", *name)}});
}

// A value set from the drive family. Its own section takes progress_enabled
// as exactly true or false (the other families' words, as yes or on, are
// refused here); everything else reads as in every family.
Result<void> set_drive_key_path(ConfigFile& config, const std::vector<std::string>& path, std::string_view value) {
    // The size test comes first because path[1] and path[2] exist only on a three-part path. With
    // profile "dev", setting progress_enabled to "yes" gives {dev, filaro, progress_enabled} and
    // is refused, and so is "TRUE", since the comparison is exact. The two-part path
    // dev.progress_enabled is not caught here and goes on to set_key_path.
    if (path.size() == 3 && parse_config_binary(path[1]) == ConfigBinary::Filaro && path[2] == "progress_enabled" &&
        value != "true" && value != "false")
        return fail(CliError::validation(fmt::format("invalid boolean value '{}': expected true/false", value)));
    return config.set_key_path(path, value);
}

// Checks the value, then picks the file. Credential keys leave through set_filaro_credential_key
// before config.toml is loaded; the rest are expanded, applied to the loaded config and saved.
Result<int> run_set(const GlobalArgs& g, const ConfigAction& a, const Environment& env) {
    // Tested ahead of both routes, so bytes that are not UTF-8 reach neither file nor the JSON
    // result.
    if (!utf8::valid(a.value))
        return fail(CliError::validation(fmt::format("Invalid value for '{}': the value is not valid UTF-8", a.key)));
    if (is_credential_config_key(a.key)) return set_filaro_credential_key(g, a.key, a.value, env);
    const auto path = config_path(g, env);
    auto config = ConfigFile::load(path);
    if (!config) return fail(config.error());
    auto key_path = expand_config_key_path(g, a.key);
    if (!key_path) return fail(key_path.error());
    // The change is made in memory first. An unknown key or a bad value returns here, before
    // save_to, and the file on disk stays unchanged.
    if (auto r = set_drive_key_path(*config, *key_path, a.value); !r) return fail(r.error());
    if (auto r = config->save_to(path); !r) return fail(r.error());
    return print(g, "qo-filaro config set", config_set_result(a.key, a.value, *key_path, path));
}

// Secrets as presence only (the access key id keeps its last four
// characters), tokens masked, and values the drive does not read from the
// profile's shared keys shown as unset.
ResolvedProfile redact_show_profile(ResolvedProfile p) {
    // Works on its own copy, taken by value, so the caller's profile keeps its secrets. The
    // general redaction runs first and the two tokens are then masked on top of it. A token needs
    // two tests, one for the entry and one for the value inside it; a token with no value is not
    // masked and so does not look as if it were set.
    p = p.redacted();
    for (auto* t : {&p.access_token, &p.refresh_token})
        if (*t && (*t)->value) (*t)->value = "****";
    // Assigning a fresh ResolvedText replaces value and source together, so no trace of the shared
    // setting stays in the row.
    for (ResolvedText* v : {&p.region, &p.endpoint, &p.control_endpoint, &p.access_key_id, &p.secret_access_key,
                            &p.security_token})
        if (v->source == ValueSource::Shared) *v = ResolvedText{};
    return p;
}

// Adds three groups of rows for each profile, in a fixed order: connection settings, the settings
// that init writes, then credentials and account defaults. The middle group comes from
// init_setting_keys, the same list the init plan uses, so a key added there shows up in both
// places.
std::string show_table(const std::vector<ResolvedProfile>& list) {
    std::vector<TableRow> rows;
    for (const auto& p : list) {
        config_show_rows(rows, p, {"auth_mode", "auth_endpoint", "region", "endpoint"});
        config_show_rows(rows, p, init_setting_keys());
        config_show_rows(rows, p,
                         {"access_key_id", "secret_access_key", "security_token", "access_token", "refresh_token",
                          "account_id", "default_instance", "default_space"});
    }
    return render_table_text({"PROFILE", "FIELD", "VALUE", "SOURCE"}, rows);
}

// Merges both files into one view per profile. Each profile is resolved from config, overlaid with
// its stored keys and tokens, redacted, and then rendered as a table or as an envelope. An error
// in one profile ends the whole command instead of giving a partial list.
Result<int> run_show(const GlobalArgs& g, const Environment& env) {
    const auto path = config_path(g, env);
    auto config = ConfigFile::load(path);
    if (!config) return fail(config.error());
    auto cred_path = require_credentials_file(g, env);
    if (!cred_path) return fail(cred_path.error());
    auto creds = CredentialsFile::load(*cred_path);
    if (!creds) return fail(creds.error());
    // The profiles named only in credentials.toml are added to a copy, because config must keep
    // telling which profiles config.toml really has; the test in the loop depends on that.
    // try_emplace leaves an existing profile untouched. Nothing here is saved.
    ConfigFile copy = *config;
    for (const auto& name : creds->profile_names()) copy.profiles.try_emplace(name);
    std::vector<ResolvedProfile> list;
    for (const auto& [name, profile] : copy.profiles) {
        auto view = resolve_profile(copy, name, ConfigBinary::Filaro, config_dir_of(path));
        if (!view) return fail(view.error());
        auto keys = creds->resolve_aksk(name, CredentialSection::Filaro, *cred_path);
        if (!keys) return fail(keys.error());
        auto tokens = creds->filaro_oauth(name, *cred_path);
        if (!tokens) return fail(tokens.error());
        const bool stored = keys->access_key_id || keys->secret_access_key || keys->security_token ||
                            tokens->access_token || tokens->refresh_token;
        // Drops a profile that is absent from config.toml and for which no key or token was found
        // for the drive. A profile that config.toml does name is listed even with no credentials
        // at all.
        if (!config->profiles.contains(name) && !stored) continue;
        // The overlay must come before redact_show_profile, or the stored values would enter the
        // list after the masking step.
        view->apply_stored_credentials(*keys);
        view->apply_stored_oauth_tokens(*tokens);
        // The drive takes no progress default from the profile (the terminal
        // decides), so a progress_enabled no file sets shows as unset.
        if (view->progress_enabled.source == ValueSource::Derived) view->progress_enabled = {};
        list.push_back(redact_show_profile(std::move(*view)));
    }
    // A table is printed as plain text with both file paths above it and bypasses the envelope;
    // the other formats go through print as structured data.
    if (effective_output_format(g) == OutputFormat::Table) {
        auto w = print_result_text(
            fmt::format("Config file: {}\nCredentials file: {}\n\n", path.string(), cred_path->string()) +
                show_table(list) + "\n",
            true);
        if (!w) return fail(w.error());
        return 0;
    }
    ConfigShowView view{path.string(), cred_path->string(), {}};
    for (const auto& p : list) view.profiles.push_back(to_config_profile_view(p));
    return print(g, "qo-filaro config show", to_value(view));
}

// Gives every config plan the same base: low risk, zero counts and a nominal duration. The action
// text and the plan lines are what differ.
DryRunResult config_plan(std::string action) {
    DryRunResult d;
    d.action = std::move(action);
    d.impact = make_impact(0, 0, RiskLevel::Low);
    d.impact.estimated_duration = "< 1s";
    return d;
}

// Builds the dry-run answer for the three actions without saving anything. Each case fills d and
// the label, and the shared print at the end emits them. Errors in the profile name, key or value
// are returned as errors, not as plan lines.
Result<int> plan_filaro_config(const GlobalArgs& g, const ConfigAction& a, const Environment& env) {
    DryRunResult d;
    std::string label;
    switch (a.kind) {
    case ConfigActionKind::Init: {
        auto name = config_profile_name(g, a.profile);
        if (!name) return fail(name.error());
        const auto path = config_path(g, env);
        // config_plan replaces the whole of d, so it has to run before the first plan line or
        // warning is added.
        d = config_plan("config init");
        d.plan.push_back(fmt::format("CREATE or UPDATE template config file at '{}'", path.string()));
        d.plan.push_back(fmt::format("ENSURE [{}.filaro] section exists", *name));
        for (auto k : init_setting_keys()) d.plan.push_back(fmt::format("WRITE [{}.filaro].{} default if missing", *name, k));
        // With an error_code, exists reports a failed lookup as false instead of throwing, so an
        // unreadable location merely leaves out the warning.
        std::error_code ec;
        if (fs::exists(path, ec))
            d.warnings.push_back(
                fmt::format("Config file already exists at '{}'; existing profiles are preserved", path.string()));
        d.confirm_command = fmt::format("qo-filaro-cli config init --profile {}", *name);
        label = "qo-filaro config init";
        break;
    }
    case ConfigActionKind::Show:
        d = config_plan("config show");
        d.plan.push_back("READ config file and render redacted effective profiles");
        label = "qo-filaro config show";
        break;
    case ConfigActionKind::Set: {
        auto path = expand_config_key_path(g, a.key);
        if (!path) return fail(path.error());
        // The change is tried on an empty, throwaway config, so a name or value that
        // set_drive_key_path refuses fails the dry run too, without reading or touching
        // config.toml.
        ConfigFile scratch;
        if (auto r = set_drive_key_path(scratch, *path, a.value); !r) return fail(r.error());
        const bool secret = is_credential_config_key(a.key);
        // The plan lines and the confirm command below use shown rather than a.value, which keeps
        // a secret out of both.
        const std::string shown = secret ? "****" : a.value;
        d = config_plan("config set");
        if (secret) {
            auto ns = parse_credential_key_path(*path);
            if (!ns) return fail(ns.error());
            d.plan.push_back(fmt::format("SET {}.{} in '{}' = '{}'", credential_section_label(path->front(), *ns),
                                         path->back(), credentials_path(g, env).string(), shown));
            d.warnings.push_back("Sensitive value redacted in dry-run output");
        } else if (path->size() == 3) {
            d.plan.push_back(fmt::format("SET [{}.{}].{} = '{}'", (*path)[0], (*path)[1], (*path)[2], shown));
        } else if (path->size() == 2) {
            d.plan.push_back(fmt::format("SET [{}].{} = '{}'", (*path)[0], (*path)[1], shown));
        } else {
            d.plan.push_back(fmt::format("SET {} = '{}'", a.key, shown));
        }
        d.confirm_command = fmt::format("qo-filaro-cli --profile {} config set {} {}", g.profile, a.key, shown);
        label = "qo-filaro config set";
        break;
    }
    }
    return print(g, label, to_value(d));
}

}  // namespace

// Turns a key as typed into path segments. With profile "dev", "region" becomes {dev, filaro,
// region}; "prod.zub.region" is split as it stands and does not use the current profile. Callers
// decide from the number of segments what the path means.
Result<std::vector<std::string>> expand_config_key_path(const GlobalArgs& g, std::string_view key) {
    // Applies to dotted keys too, although they carry their own profile.
    if (g.profile.empty()) return fail(CliError::validation("Invalid profile name: profile must not be empty"));
    if (key.find('.') == std::string_view::npos) return std::vector<std::string>{g.profile, "filaro", std::string(key)};
    std::vector<std::string> out;
    std::size_t i = 0;
    for (;;) {
        auto dot = key.find('.', i);
        // Empty segments are kept rather than skipped: "dev..region" gives {dev, "", region}, and
        // "dev." ends in an empty segment. Rejecting those is left to whoever uses the path.
        out.emplace_back(key.substr(i, dot == std::string_view::npos ? std::string_view::npos : dot - i));
        if (dot == std::string_view::npos) break;
        i = dot + 1;
    }
    return out;
}

// The order of the tests matters. A describe request is answered even with no subcommand, the
// missing subcommand is refused before action is dereferenced, and dry_run is tested before the
// switch that can write files.
Result<int> filaro_config(const GlobalArgs& g, const ConfigCommand& cmd, const Environment& env) {
    if (g.describe) return print(g, "qo-filaro config", describe_filaro_config());
    if (!cmd.action)
        return fail(CliError::validation("`qo-filaro config` requires a subcommand; use `qo-filaro config --help`"));
    if (g.dry_run) return plan_filaro_config(g, *cmd.action, env);
    switch (cmd.action->kind) {
    case ConfigActionKind::Init: return run_init(g, *cmd.action, env);
    case ConfigActionKind::Show: return run_show(g, env);
    case ConfigActionKind::Set: return run_set(g, *cmd.action, env);
    }
    return 0;
}

}  // namespace mirel::filaro
