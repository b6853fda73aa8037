/*
 * Serves the init, show and set subcommands of `config`: a request is described, planned or
 * carried out, in that order of precedence. The edition held by the Environment decides which
 * profile section is read or written and how commands are spelled in the replies. Set sends
 * credential keys to the credentials file and other keys to the config file, while show merges
 * both files into resolved profiles and redacts them before they are rendered. Each step hands its
 * failure back as a Result, and printing happens only in the last function, once the whole output
 * exists.
 */
#include "core/config/config_command.hpp"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "core/agent/phrase_texts.hpp"
#include "core/agent/phrases.hpp"
#include "core/agent/render.hpp"
#include "core/agent/views.hpp"
#include "core/config/fields.hpp"
#include "core/config/keys.hpp"
#include "core/config/runtime.hpp"
#include "core/config/secrets.hpp"
#include "core/config/io_errors.hpp"
#include "core/support/utf8.hpp"

namespace mirel {

namespace {

// Filled in by init for the public edition only; the internal one gets neither a region nor an
// endpoint.
constexpr std::string_view kDefaultRegion = "cn-beijing";
constexpr std::string_view kDefaultEndpoint = "zub-cn-beijing.mirelcloud.com";
// Shown in the example commands of the description; neither this value nor the next is written to
// a file here.
constexpr std::string_view kExampleControlEndpoint = "zub-control-cn-beijing.mirelcloud.com";
constexpr std::string_view kExampleKsn = "zub.storage.gateway";

// Only the public and the internal edition reach this command; any other
// namespace is served with the public edition's texts.
bool is_internal(const Environment& env) { return env.config_binary() == ConfigBinary::Zub; }
ConfigBinary edition_of(const Environment& env) { return is_internal(env) ? ConfigBinary::Zub : ConfigBinary::QoZub; }
std::string edition_word(const Environment& env) { return is_internal(env) ? "zub" : "qo-zub"; }

std::string section_text(CredentialSection s, const std::string& profile) {
    switch (s) {
        case CredentialSection::Shared: return fmt::format("[{}]", profile);
        case CredentialSection::Zub: return fmt::format("[{}.zub]", profile);
        case CredentialSection::QoZub: return fmt::format("[{}.qo-zub]", profile);
        case CredentialSection::Filaro: return fmt::format("[{}.filaro]", profile);
    }
    // Reached only by a value outside the enumerators, since each case returns.
    return {};
}

}  // namespace

// Cuts the leading "qo-" for the internal edition, so "qo-zub config init" becomes "zub config
// init". The trailing space in the match leaves a bare "qo-zub" or a command in mid-sentence
// unchanged.
std::string edition_command_text(std::string_view text, const Environment& env) {
    if (is_internal(env) && text.size() >= 7 && text.starts_with("qo-zub ")) return std::string(text.substr(3));
    return std::string(text);
}

// Names the command in the envelope. It takes the edition's fixed spelling, not the example prefix
// that the environment can replace in public_zub_command.
std::string config_subcommand_name(ConfigActionKind kind, const Environment& env) {
    switch (kind) {
        case ConfigActionKind::Init: return edition_command_text("qo-zub config init", env);
        case ConfigActionKind::Show: return edition_command_text("qo-zub config show", env);
        case ConfigActionKind::Set: return edition_command_text("qo-zub config set", env);
    }
    return {};
}

// A profile given to init itself wins over the global one, even when it is empty: the empty name
// is then refused, not replaced by args.profile.
Result<std::string> config_profile_name(const GlobalArgs& args, const std::optional<std::string>& init_profile) {
    std::string name = init_profile ? *init_profile : args.profile;
    if (name.empty()) return fail(CliError::validation("Invalid profile name: profile must not be empty"));
    return name;
}

// Judges the last segment alone, so "staging.access_key_id" and a bare "access_key_id" give the
// same answer whatever the profile or namespace before it.
bool is_credential_key(std::string_view key) {
    auto dot = key.rfind('.');
    return is_secret_key_name(dot == std::string_view::npos ? key : key.substr(dot + 1));
}

// Expects the split path with the profile first: {"dev", "access_key_id"} is the shared section,
// {"dev", "zub", "access_key_id"} the zub one. Any other length or namespace is an error. The
// field name itself is not checked here.
Result<CredentialSection> parse_credential_key_path(const std::vector<std::string>& path) {
    if (path.size() == 2) return CredentialSection::Shared;
    if (path.size() != 3) return fail(CliError::validation("invalid credential key path"));
    auto b = parse_config_binary(path[1]);
    if (b == ConfigBinary::Zub) return CredentialSection::Zub;
    if (b == ConfigBinary::QoZub) return CredentialSection::QoZub;
    if (b == ConfigBinary::Filaro) return CredentialSection::Filaro;
    return fail(CliError::validation(fmt::format("unsupported credential namespace '{}'", path[1])));
}

// Replaces whichever known lead the text has with the prefix of the running edition. Text without
// such a lead is kept whole and still gets the prefix, so callers may pass "config show" as well
// as "qo-zub config show".
std::string public_zub_command(std::string_view text, const Environment& env) {
    for (std::string_view lead : {"mirel-cli qo-zub ", "qo-zub-cli ", "qo-zub "})
        if (text.starts_with(lead)) {
            // Only the local view moves; the caller's text is untouched. One lead is removed at
            // most.
            text.remove_prefix(lead.size());
            break;
        }
    // A command shown to the user must run in the edition that showed it: the
    // internal edition's init or set writes the zub section, the public one's
    // the qo-zub section.
    std::string prefix = is_internal(env) ? env.get("MIREL_QUILLD_ZUB_EXAMPLE_PREFIX").value_or("zub")
                                          : env.get("MIREL_ZUB_EXAMPLE_PREFIX").value_or("qo-zub");
    return fmt::format("{} {}", prefix, text);
}

// ---- descriptions ----

nlohmann::json describe_config_group() {
    // The "low" risk level is shared by all three entries, set included.
    auto sub = [](const char* name, const char* desc) {
        return nlohmann::json{{"name", name}, {"risk_level", "low"}, {"description", declared(desc)}};
    };
    // Each element is a pair that starts with a string, which makes nlohmann build an object and
    // not an array. The command has the public spelling here; run_config_command overwrites it for
    // the edition.
    return nlohmann::json{{"command", "qo-zub config"},
                          {"kind", "command_group"},
                          {"layer", "meta"},
                          {"description", declared(phrase_en::configuration_management)},
                          {"supports_help", true},
                          {"supports_describe", true},
                          {"subcommands",
                           nlohmann::json::array({sub("init", "Initialize configuration"),
                                                  sub("show", "Show effective configuration"),
                                                  sub("set", "Set configuration value")})}};
}

// Examples pass through public_zub_command and are ready to show, but d.command keeps the public
// spelling until run_config_command converts it. A caller that uses this directly must do the
// same.
CommandDescription describe_config_subcommand(ConfigActionKind kind, const Environment& env) {
    CommandDescription d;
    d.layer = CommandLayer::Meta;
    d.risk_level = RiskLevel::Low;
    // Keyed by title: routes come out sorted by title, not in the order added below, and a
    // repeated title would replace the earlier command.
    std::map<std::string, std::string> routes;
    // The command may be a view of a temporary string from fmt::format; that holds because
    // public_zub_command builds its own string before the full expression ends.
    auto route = [&](std::string title, std::string_view cmd) { routes[std::move(title)] = public_zub_command(cmd, env); };
    switch (kind) {
        case ConfigActionKind::Init:
            d.command = "qo-zub config init";
            d.description = "Initialize ZUB CLI configuration with a template layered profile";
            d.supports_dry_run = true;
            route("Initialize default profile", "qo-zub config init");
            route("Initialize named profile", "qo-zub config init --profile staging");
            break;
        case ConfigActionKind::Show:
            d.command = "qo-zub config show";
            d.description = fmt::format(
                "Show the effective configuration (shared + {} override) with source section annotations and "
                "redacted secrets",
                edition_word(env));
            d.supports_pipe = true;
            route("Show as table", "qo-zub config show --output table");
            route("Show as JSON", "qo-zub config show --output json");
            break;
        case ConfigActionKind::Set:
            d.command = "qo-zub config set";
            d.supports_dry_run = true;
            d.description =
                is_internal(env)
                    ? "Set a configuration value. Bare credential keys write to the active profile's zub credentials; "
                      "explicit key formats include staging.endpoint / default.zub.ksn"
                    : "Set a configuration value. QoZub auth_mode supports aksk or unified; Unified selects the "
                      "same-name external profile and uses `qo login`. Bare credential keys write to the active "
                      "profile's qo-zub credentials; explicit key formats include staging.endpoint / "
                      "default.qo-zub.control_endpoint";
            route("Set shared region", "qo-zub config set region cn-beijing");
            route("Set active profile zub endpoint",
                  fmt::format("qo-zub config set endpoint {} --profile dev", kDefaultEndpoint));
            route("Set staging access key", "qo-zub config set staging.access_key_id AKxxx");
            route("Set active surface access key", "qo-zub config set access_key_id AKxxx");
            // The internal edition is shown the ksn key, the public one auth_mode and
            // control_endpoint, so neither is offered an example meant for the other.
            if (is_internal(env)) {
                route("Set KSN service", fmt::format("qo-zub config set ksn {}", kExampleKsn));
            } else {
                route("Select Unified authentication", "qo-zub config set auth_mode unified");
                route("Invoke with Unified authentication", "qo-zub --profile default --auth-mode unified ls");
                route("Set control endpoint", fmt::format("qo-zub config set control_endpoint {}", kExampleControlEndpoint));
            }
            break;
    }
    d.scenario_routing = std::move(routes);
    return d;
}

// ---- plans ----

Result<DryRunResult> plan_config_command(const GlobalArgs& args, const ConfigAction& action, const Environment& env) {
    // Planning saves nothing. Names and keys still go through the checks the real run uses, so a
    // bad profile or key fails here as well.
    DryRunResult r;
    r.dry_run = true;
    r.impact = make_impact(0, 0, RiskLevel::Low);
    r.impact.estimated_duration = "< 1s";
    const std::string w = edition_word(env);
    switch (action.kind) {
        case ConfigActionKind::Init: {
            auto name = config_profile_name(args, action.profile);
            if (!name) return fail(name.error());
            const auto path = config_path(args, env);
            const std::string& p = *name;
            r.action = "config init";
            r.plan.push_back(fmt::format("CREATE template config file at '{}'", path.string()));
            if (is_internal(env)) {
                r.plan.push_back(fmt::format("WRITE [{}] with AK/SK placeholders; network settings omitted", p));
                r.plan.push_back(fmt::format("CREATE [{}.{}] section", p, w));
            } else {
                r.plan.push_back(fmt::format("WRITE [{}] with default region + AK/SK placeholders", p));
                r.plan.push_back(fmt::format("WRITE [{}.{}] section with default endpoint", p, w));
                r.plan.push_back(
                    fmt::format("DERIVE [{}.{}].control_endpoint from endpoint unless explicitly configured", p, w));
            }
            // Taken from the same defaults table that show lists, so a setting newly marked for
            // init appears in this plan without a change here.
            for (auto key : init_setting_keys()) r.plan.push_back(fmt::format("WRITE [{}.{}].{} default", p, w, key));
            struct stat st{};
            // lstat does not follow links, so a link whose target is gone also counts as an
            // existing file. Any failure of the call just leaves the warning out.
            if (::lstat(path.c_str(), &st) == 0)
                r.warnings.push_back(fmt::format(
                    "Config file already exists at '{}'; existing profiles are preserved", path.string()));
            const std::string confirm = public_zub_command("qo-zub config init", env);
            // Names the profile unless it is the default one: "staging" gives the init command
            // followed by "--profile staging". The name comes from init's own option when that was
            // given.
            r.confirm_command = p == "default" ? confirm : fmt::format("{} --profile {}", confirm, p);
            return r;
        }
        case ConfigActionKind::Show:
            r.action = "config show";
            r.plan.push_back(
                fmt::format("READ config file and resolve effective profile (shared + {} override)", w));
            r.plan.push_back("Display with source section annotations; secrets redacted");
            r.confirm_command = public_zub_command("qo-zub config show", env);
            return r;
        case ConfigActionKind::Set: {
            auto path = validate_config_set_key(action.key, args.profile, env);
            if (!path) return fail(path.error());
            // An empty document that is never saved: it exists so that set_key_path can reject the
            // value before a plan is promised.
            ConfigFile scratch;
            if (auto ok = scratch.set_key_path(*path, action.value); !ok) return fail(ok.error());
            const bool secret = is_credential_key(action.key);
            // From here on only `shown` is printed, in the plan and in the confirm command, so a
            // secret appears in neither.
            const std::string shown = secret ? std::string("***REDACTED***") : action.value;
            r.action = "config set";
            if (secret) {
                // A credential key goes to the credentials file, so its plan line names that path
                // and section, unlike the plain settings below.
                auto ns = parse_credential_key_path(*path);
                if (!ns) return fail(ns.error());
                r.plan.push_back(fmt::format("SET {}.{} in '{}' = '{}'", section_text(*ns, (*path)[0]), path->back(),
                                             credentials_path(args, env).string(), shown));
                r.warnings.push_back("Secret values are encrypted with AES-256-GCM and stored as ENC:... on disk");
            } else if (path->size() == 2) {
                r.plan.push_back(fmt::format("SET [{}].{} = '{}'", (*path)[0], (*path)[1], shown));
            } else if (path->size() == 3) {
                r.plan.push_back(fmt::format("SET [{}.{}].{} = '{}'", (*path)[0], (*path)[1], (*path)[2], shown));
            } else {
                // Fallback for a path of another length: the key is shown as it was typed.
                r.plan.push_back(fmt::format("SET {} = '{}'", action.key, shown));
            }
            // A dotted key already names its profile. Only a bare key depends on the active one:
            // "endpoint" under profile "dev" ends with "--profile dev", while "staging.endpoint"
            // gets no suffix.
            const bool no_suffix = action.key.find('.') != std::string::npos || args.profile == "default";
            r.confirm_command = fmt::format("{} {} {}{}", public_zub_command("qo-zub config set", env), action.key,
                                            shown, no_suffix ? std::string() : " --profile " + args.profile);
            return r;
        }
    }
    return r;
}

// ---- init ----

Result<nlohmann::json> run_config_init(const GlobalArgs& args, const std::optional<std::string>& profile,
                                       const Environment& env) {
    auto name = config_profile_name(args, profile);
    if (!name) return fail(name.error());
    const auto path = config_path(args, env);
    auto config = ConfigFile::load(path);
    if (!config) return fail(config.error());
    const bool internal = is_internal(env);
    // Must be read before get_or_insert_profile: after that call the profile exists either way,
    // and `created` would be false even for a new one.
    const bool created = !config->profiles.contains(*name);
    Profile& p = config->get_or_insert_profile(*name);
    // Region, keys and endpoint are filled only when absent, so running init again on an edited
    // profile keeps what was set there.
    if (!internal && !p.region) p.region = std::string(kDefaultRegion);
    if (!p.access_key_id) p.access_key_id = "<YOUR_ACCESS_KEY_ID>";
    if (!p.secret_access_key) p.secret_access_key = "<YOUR_SECRET_ACCESS_KEY>";
    // A reference to the optional inside the profile, so what is filled in below reaches the saved
    // document. `p` itself points into `config`, so no profile should be inserted before the save.
    auto& section = internal ? p.zub : p.qo_zub;
    // The section must hold a value before it is dereferenced below; an existing one is kept with
    // its contents.
    if (!section) section.emplace();
    if (!internal && !section->endpoint) section->endpoint = std::string(kDefaultEndpoint);
    fields::write_init_defaults(*section);
    // The single write: an error in any earlier step leaves the file as it was.
    if (auto ok = config->save_to(path); !ok) return fail(ok.error());

    const std::string w = edition_word(env);
    // The steps above fill only the first section listed under binary_overrides; the other three
    // are given by name.
    return nlohmann::json{
        {"config_path", path.string()},
        {"profile", *name},
        {"created", created},
        {"layout", "shared_section"},
        {"binary_overrides",
         {fmt::format("[{}.{}]", *name, w), fmt::format("[{}.zubvector]", *name), fmt::format("[{}.zubtable]", *name),
          fmt::format("[{}.filaro]", *name)}},
        {"message", fmt::format("Config file written to {}. Edit it or run '{}' to fill in credentials, then verify "
                                "with '{}'.",
                                path.string(), edition_command_text("qo-zub config set <KEY> <VALUE>", env),
                                edition_command_text("qo-zub config show", env))}};
}

// ---- set ----

Result<nlohmann::json> set_credential_value(const GlobalArgs& args, std::string_view value,
                                            const std::vector<std::string>& key_path, const Environment& env) {
    // Comes before the uses of key_path[0] and key_path.back(), and gives an empty path a clearer
    // message than the length check that follows.
    if (key_path.empty()) return fail(CliError::validation("missing credential profile"));
    auto ns = parse_credential_key_path(key_path);
    if (!ns) return fail(ns.error());
    const auto cred_path = credentials_path(args, env);
    auto store = CredentialsFile::load(cred_path);
    if (!store) return fail(store.error());
    // Changes only the loaded copy. The file is rewritten by the save after it, so a refused field
    // or value leaves the stored credentials alone.
    if (auto ok = store->set_aksk(key_path[0], *ns, key_path.back(), std::string(value)); !ok) return fail(ok.error());
    if (auto ok = store->save(cred_path); !ok) return fail(ok.error());
    // The reply carries a fixed mask, never the value or its encrypted form. The config path is
    // reported too, although only the credentials file was written.
    return nlohmann::json{{"section", section_text(*ns, key_path[0])},
                          {"field", key_path.back()},
                          {"value", "ENC:****"},
                          {"encrypted", true},
                          {"config_path", config_path(args, env).string()},
                          {"credentials_path", cred_path.string()},
                          {"message", fmt::format("Saved {} to credentials", key_path.back())}};
}

Result<nlohmann::json> run_config_set(const GlobalArgs& args, std::string_view key, std::string_view value,
                                      const Environment& env) {
    // Turns the key into a full path: a bare key is placed under args.profile, and the result
    // starts with the profile name, on which the section texts below rely.
    auto key_path = validate_config_set_key(key, args.profile, env);
    if (!key_path) return fail(key_path.error());
    // Checked before any file is read or written: both documents are UTF-8,
    // and a secret is sealed as it stands.
    if (!utf8::valid(value))
        return fail(CliError::validation(fmt::format("Invalid value for '{}': the value is not valid UTF-8", key)));
    // Returns before the config file is loaded, so a credential set here is not written to it, and
    // the reply further down can show its value in clear.
    if (is_credential_key(key)) return set_credential_value(args, value, *key_path, env);
    const auto path = config_path(args, env);
    auto config = ConfigFile::load(path);
    if (!config) return fail(config.error());
    if (auto ok = config->set_key_path(*key_path, value); !ok) return fail(ok.error());
    if (auto ok = config->save_to(path); !ok) return fail(ok.error());
    // Two segments are profile and field, more also carry the namespace: "dev.endpoint" reports
    // "[dev]", and "default.zub.ksn" reports "[default.zub]".
    const auto& kp = *key_path;
    const std::string section =
        kp.size() == 2 ? fmt::format("[{}]", kp[0]) : fmt::format("[{}.{}]", kp[0], kp[1]);
    return nlohmann::json{{"section", section},
                          {"field", kp.back()},
                          {"value", value},
                          {"encrypted", false},
                          {"config_path", path.string()},
                          {"message", fmt::format("Set {}.{} = '{}'", section, kp.back(), value)}};
}

// ---- show ----

std::vector<std::string_view> init_setting_keys() {
    // Keeps the order of the table. The plan of init and the table of show both call this, so they
    // list the settings alike.
    std::vector<std::string_view> keys;
    for (const auto& d : fields::kDefaults)
        if (d.init) keys.push_back(d.key);
    return keys;
}

// Appends one row for a field that always resolves, a row for an optional field only when it holds
// a value, and nothing for a key found in neither table.
void config_show_rows(std::vector<TableRow>& rows, const ResolvedProfile& p, const std::vector<std::string_view>& keys) {
    for (auto key : keys) {
        if (const auto* b = fields::find_resolved(key)) {
            // The table entry is a variant because fields differ in type; the visitor applies the
            // member pointer it holds to this profile.
            std::visit([&](const auto& f) { config_show_row(rows, p, f.key, p.*f.resolved); }, *b);
        } else if (const auto* o = fields::find_optional_resolved(key); o && p.*o->resolved) {
            // The parentheses matter: unary * binds tighter than .*, so without them it would
            // apply to `p` and not to the optional member.
            config_show_row(rows, p, o->key, *(p.*o->resolved));
        }
    }
}

namespace {

// Only builds the error; callers decide when a configuration counts as missing and wrap this in
// fail().
CliError require_config_with_hint(const std::filesystem::path& path, const Environment& env) {
    return CliError::config_missing(fmt::format("No config file found at {}. Run '{}' to create one.", path.string(),
                                                public_zub_command("qo-zub config init", env)));
}

// One field is enough, even half of a key pair: such a profile still has something to show.
bool any_stored(const StoredAkskCredentials& s) {
    return s.access_key_id || s.secret_access_key || s.security_token;
}

// Rows follow the order of the calls below, profile by profile. The credential rows rely on the
// callers passing profiles that are already redacted.
std::string show_table(const std::vector<ResolvedProfile>& list, bool internal) {
    std::vector<TableRow> rows;
    for (const auto& p : list) {
        config_show_rows(rows, p, {"region", "endpoint"});
        if (internal) config_show_rows(rows, p, {"ksn", "idc", "cluster", "addr_family"});
        else config_show_rows(rows, p, {"control_endpoint"});
        config_show_rows(rows, p, init_setting_keys());
        config_show_rows(rows, p, {"access_key_id", "secret_access_key", "security_token"});
    }
    return render_table_text({"PROFILE", "FIELD", "VALUE", "SOURCE"}, rows);
}

}  // namespace

Result<std::vector<ResolvedProfile>> show_effective_config(const ConfigFile& config,
                                                          const std::filesystem::path& config_dir,
                                                          const std::filesystem::path& cred_path,
                                                          const CredentialsFile& credentials,
                                                          const std::string& selected, ConfigBinary edition) {
    // Names known only to the credentials file get an empty profile in the copy, so they can be
    // resolved and listed too. The untouched `config` later tells which names it really held;
    // try_emplace leaves existing profiles as they are.
    ConfigFile copy = config;
    for (const auto& name : credentials.profile_names()) copy.profiles.try_emplace(name);
    const bool internal = edition == ConfigBinary::Zub;
    const CredentialSection ns = internal ? CredentialSection::Zub : CredentialSection::QoZub;
    std::vector<ResolvedProfile> out;
    for (const auto& [name, p] : copy.profiles) {
        bool unified = false;
        // The selected profile is left out because run_config_show has already settled its mode as
        // Aksk from the arguments and environment as well, which may differ from its own
        // auth_mode. For the others only the profile's setting counts, and an invalid one fails
        // the whole listing.
        if (!internal && name != selected && p.qo_zub && p.qo_zub->auth_mode) {
            auto m = parse_zub_auth_mode(*p.qo_zub->auth_mode, "profile config");
            if (!m) return fail(m.error());
            unified = *m == AuthMode::Unified;
        }
        StoredAkskCredentials stored;
        // A Unified profile does not use stored keys, so none are looked up and `stored` stays
        // empty. For the rest, one failed lookup ends the listing instead of dropping that
        // profile.
        if (!unified) {
            auto s = credentials.resolve_aksk(name, ns, cred_path);
            if (!s) return fail(s.error());
            stored = std::move(*s);
        }
        const bool has_stored = any_stored(stored);
        // A name added from the credentials file is dropped again when nothing stored resolves for
        // this edition; otherwise it would appear as a profile of nothing but defaults.
        if (!config.profiles.contains(name) && !has_stored) continue;
        const auto& own = internal ? p.zub : p.qo_zub;
        const auto& sibling = internal ? p.qo_zub : p.zub;
        // Hides profiles meant for the other edition: with only a [dev.zub] section and no stored
        // keys, "dev" is skipped by the public show. A profile with neither section, or with both,
        // is still listed.
        if (!own && sibling && !has_stored) continue;
        // Resolves against the copy, since a name that came from the credentials file does not
        // exist in `config`.
        auto resolved = unified ? resolve_profile_without_file_credentials(copy, name, edition, config_dir)
                                : resolve_profile(copy, name, edition, config_dir);
        if (!resolved) return fail(resolved.error());
        // Stored keys go in before redacted() runs; the other order would return them in clear.
        if (!unified) resolved->apply_stored_credentials(stored);
        out.push_back(resolved->redacted());
    }
    return out;
}

Result<std::vector<ResolvedProfile>> show_unified_profile(const GlobalArgs& args, const ConfigFile& config,
                                                          const std::filesystem::path& config_dir,
                                                          ConfigBinary edition) {
    // Lists the active profile alone, unlike the Aksk path, and reads no credentials from file.
    auto r = resolve_profile_without_file_credentials(config, args.profile, edition, config_dir);
    if (!r) return fail(r.error());
    return std::vector<ResolvedProfile>{r->redacted()};
}

Result<ConfigCommandOutput> run_config_show(const GlobalArgs& args, const Environment& env) {
    // The mode is settled before any credentials are touched, because it decides whether that file
    // is needed at all.
    const auto path = config_path(args, env);
    const auto dir = config_dir_of(path);
    auto config = ConfigFile::load(path);
    if (!config) return fail(config.error());
    const ConfigBinary edition = edition_of(env);
    // Stays as it is for the internal edition, which does not consult the auth mode.
    AuthMode mode = AuthMode::Aksk;
    if (edition == ConfigBinary::QoZub) {
        auto choice = resolve_qo_zub_auth_mode(args, *config, env);
        if (!choice) return fail(choice.error());
        mode = choice->mode;
    }
    // Worked out apart from require_credentials_file so that the path can be printed under Unified
    // too, where the file is not required.
    const auto shown_cred_path = credentials_path(args, env);
    std::vector<ResolvedProfile> list;
    if (mode == AuthMode::Unified) {
        // Stored credentials cannot make up for an empty config here, as they can on the Aksk
        // path.
        if (config->profiles.empty()) return fail(require_config_with_hint(path, env));
        auto l = show_unified_profile(args, *config, dir, edition);
        if (!l) return fail(l.error());
        list = std::move(*l);
    } else {
        auto cred_path = require_credentials_file(args, env);
        if (!cred_path) return fail(cred_path.error());
        auto store = CredentialsFile::load(*cred_path);
        if (!store) return fail(store.error());
        // Profiles in either file are enough; the hint to run init appears only when both are
        // empty.
        if (config->profiles.empty() && store->profiles.empty()) return fail(require_config_with_hint(path, env));
        auto l = show_effective_config(*config, dir, *cred_path, *store, args.profile, edition);
        if (!l) return fail(l.error());
        list = std::move(*l);
    }

    ConfigCommandOutput out;
    // A table leaves the envelope unset, which is how config_command knows to print the text
    // instead.
    if (effective_output_format(args) == OutputFormat::Table) {
        out.text = fmt::format("Config file: {}\nCredentials file: {}\n\n", path.string(), shown_cred_path.string()) +
                   show_table(list, edition == ConfigBinary::Zub) + "\n";
        return out;
    }
    ConfigShowView view{path.string(), shown_cred_path.string(), {}};
    for (const auto& p : list) view.profiles.push_back(to_config_profile_view(p));
    out.envelope = Envelope::make_success(edition_command_text("qo-zub config show", env), to_value(view));
    return out;
}

// ---- the command ----

Result<ConfigCommandOutput> run_config_command(const GlobalArgs& args, const ConfigCommand& cmd,
                                               const Environment& env) {
    ConfigCommandOutput out;
    // Checked before the subcommand is required, so the group can be described on its own, and
    // before dry_run, so describing wins when both are given.
    if (args.describe) {
        if (!cmd.action) {
            auto group = describe_config_group();
            group["command"] = edition_command_text("qo-zub config", env);
            out.envelope = Envelope::make_success(edition_command_text("qo-zub config", env), std::move(group));
        } else {
            auto d = describe_config_subcommand(cmd.action->kind, env);
            d.command = edition_command_text(d.command, env);
            out.envelope = Envelope::make_success(config_subcommand_name(cmd.action->kind, env), to_value(d));
        }
        return out;
    }
    // Everything after this point dereferences the action, so its absence must end here.
    if (!cmd.action)
        return fail(CliError::validation(
            "`qo-zub config` requires a subcommand; use `qo-zub config --help` or `qo-zub config --describe`"));
    const ConfigAction& action = *cmd.action;
    // Must stay ahead of the switch: it is what keeps a dry run from reaching the code that
    // writes.
    if (args.dry_run) {
        auto plan = plan_config_command(args, action, env);
        if (!plan) return fail(plan.error());
        out.envelope = Envelope::make_success(config_subcommand_name(action.kind, env), to_value(*plan));
        return out;
    }
    switch (action.kind) {
        case ConfigActionKind::Init: {
            auto data = run_config_init(args, action.profile, env);
            if (!data) return fail(data.error());
            out.envelope = Envelope::make_success(config_subcommand_name(action.kind, env), std::move(*data));
            return out;
        }
        // Returned as it is, because show may answer with plain text and builds its own envelope
        // otherwise.
        case ConfigActionKind::Show: return run_config_show(args, env);
        case ConfigActionKind::Set: {
            auto data = run_config_set(args, action.key, action.value, env);
            if (!data) return fail(data.error());
            out.envelope = Envelope::make_success(config_subcommand_name(action.kind, env), std::move(*data));
            return out;
        }
    }
    return out;
}

Result<int> config_command(const GlobalArgs& args, const ConfigCommand& cmd) {
    Environment env = Environment::from_process();
    // Must precede run_config_command: sections, texts and command names all depend on the edition
    // read from `env`.
    env.set_config_binary(args.edition.config_binary);
    auto out = run_config_command(args, cmd, env);
    if (!out) return fail(out.error());
    // Without an envelope the answer is the table text of show. A failed print is returned as an
    // error, so 0 means the output call succeeded too.
    if (out->envelope) {
        if (auto ok = output_result(args, *out->envelope); !ok) return fail(ok.error());
    } else {
        if (auto ok = print_result_text(out->text, true); !ok) return fail(ok.error());
    }
    return 0;
}

}  // namespace mirel
