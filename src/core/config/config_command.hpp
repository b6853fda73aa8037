#pragma once
// The `config` command of the two object-storage editions: init, show, set,
// with their --describe answers and --dry-run plans. The functions return the
// data to print, so tests run them without the dispatcher; config_command
// prints it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/config_args.hpp"
#include "core/agent/describe.hpp"
#include "core/agent/dry_run.hpp"
#include "core/agent/envelope.hpp"
#include "core/agent/global_args.hpp"
#include "core/agent/render.hpp"
#include "core/config/environment.hpp"
#include "core/config/resolve.hpp"
#include "core/support/error.hpp"

namespace mirel {

// What the command prints: an envelope through the output pipeline, or
// (config show as a table) ready text.
struct ConfigCommandOutput {
    std::optional<Envelope> envelope;
    std::string text;
};

// ---- names and routing ----
// Under the internal edition "qo-zub config init" becomes "zub config init".
std::string edition_command_text(std::string_view text, const Environment& env);
std::string config_subcommand_name(ConfigActionKind kind, const Environment& env);
Result<std::string> config_profile_name(const GlobalArgs& args, const std::optional<std::string>& init_profile);
bool is_credential_key(std::string_view key);
Result<CredentialSection> parse_credential_key_path(const std::vector<std::string>& path);
// Example command text for the running family (MIREL_ZUB_EXAMPLE_PREFIX).
std::string public_zub_command(std::string_view text, const Environment& env);

// ---- descriptions and plans ----
nlohmann::json describe_config_group();
CommandDescription describe_config_subcommand(ConfigActionKind kind, const Environment& env);
Result<DryRunResult> plan_config_command(const GlobalArgs& args, const ConfigAction& action, const Environment& env);

// ---- actions (the data of the success envelope) ----
Result<nlohmann::json> run_config_init(const GlobalArgs& args, const std::optional<std::string>& profile,
                                       const Environment& env);
Result<nlohmann::json> run_config_set(const GlobalArgs& args, std::string_view key, std::string_view value,
                                      const Environment& env);
Result<nlohmann::json> set_credential_value(const GlobalArgs& args, std::string_view value,
                                            const std::vector<std::string>& key_path, const Environment& env);
// The listed profiles of `config show`, resolved and redacted.
Result<std::vector<ResolvedProfile>> show_effective_config(const ConfigFile& config,
                                                          const std::filesystem::path& config_dir,
                                                          const std::filesystem::path& credentials_path,
                                                          const CredentialsFile& credentials,
                                                          const std::string& selected, ConfigBinary edition);
Result<std::vector<ResolvedProfile>> show_unified_profile(const GlobalArgs& args, const ConfigFile& config,
                                                          const std::filesystem::path& config_dir,
                                                          ConfigBinary edition);
Result<ConfigCommandOutput> run_config_show(const GlobalArgs& args, const Environment& env);

// One PROFILE, FIELD, VALUE, SOURCE row of `config show` as a table: "-" for
// an unset value, true/false for a flag, numbers in decimal.
template <class T>
std::string config_show_cell(const std::optional<T>& v) {
    if (!v) return "-";
    if constexpr (std::is_same_v<T, bool>) return *v ? "true" : "false";
    else if constexpr (std::is_same_v<T, std::string>) return *v;
    else return std::to_string(*v);
}
template <class T>
void config_show_row(std::vector<TableRow>& rows, const ResolvedProfile& p, std::string_view field,
                     const ResolvedValue<T>& v) {
    rows.push_back(
        {p.profile_name, std::string(field), config_show_cell(v.value), source_label(v.source, p.profile_name, p.binary)});
}

// Rows of the named settings in this order (a key of the fields table); a
// setting the profile's family does not have gives no row.
void config_show_rows(std::vector<TableRow>& rows, const ResolvedProfile& p, const std::vector<std::string_view>& keys);
// The settings `config init` writes, which `config show` lists between the
// addresses and the credentials, in that order.
std::vector<std::string_view> init_setting_keys();

// The whole command: gates (--describe, missing action, --dry-run), then the
// action. Nothing is printed.
Result<ConfigCommandOutput> run_config_command(const GlobalArgs& args, const ConfigCommand& cmd,
                                               const Environment& env);
// Runs and prints; the exit code is 0 on success.
Result<int> config_command(const GlobalArgs& args, const ConfigCommand& cmd);

}  // namespace mirel
