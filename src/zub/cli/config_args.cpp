#include "zub/cli/config_args.hpp"

#include <vector>

namespace mirel::zub::cli {

namespace {

using mirel::cli::ArgSpec;
using mirel::cli::CommandSpec;

constexpr ArgSpec kInitArgs[] = {
    {.id = "profile", .long_name = "profile", .value_name = "PROFILE",
     .help = "Profile name to initialize (defaults to `default`)"},
};
constexpr ArgSpec kSetArgs[] = {
    {.id = "key", .value_name = "KEY",
     .help = "Configuration key, e.g. `region`, `endpoint`, `account_id`, or `staging.endpoint`", .required = true},
    // The main parser has already consumed any `--`, so a value such as a
    // secret starting with '-' must be accepted as it stands.
    {.id = "value", .value_name = "VALUE", .help = "Configuration value", .required = true, .allow_hyphen = true},
};

constexpr CommandSpec kActions[] = {
    {.name = "init",
     .about = "Initialize the selected profile. qo-zub writes Beijing network defaults; QuillZUB zub leaves region, "
              "endpoint, and KSN unset",
     .args = kInitArgs},
    {.name = "show", .about = "Show current configuration (redacted)"},
    {.name = "set", .about = "Set a configuration value", .args = kSetArgs},
};

constexpr CommandSpec kConfig{
    .name = "config",
    .about = "Inspect and modify ZUB CLI configuration",
    .long_about = "Inspect and modify ZUB CLI configuration stored in ~/.zub/config.toml.",
    .subcommands = kActions,
};

}  // namespace

const CommandSpec& config_command_spec() { return kConfig; }

std::span<const ArgSpec> config_action_args(std::string_view action) {
    for (const auto& a : kActions)
        if (a.name == action) return a.args;
    return {};
}

std::expected<ConfigAction, mirel::cli::ParseError> config_action_from_matches(std::string_view name,
                                                                             const mirel::cli::Matches& m) {
    ConfigAction a;
    if (name == "init") {
        a.kind = ConfigActionKind::Init;
        a.profile = m.value("profile");
    } else if (name == "show") {
        a.kind = ConfigActionKind::Show;
    } else {
        a.kind = ConfigActionKind::Set;
        auto key = mirel::cli::require_value(m, "key");
        if (!key) return std::unexpected(key.error());
        auto value = mirel::cli::require_value(m, "value");
        if (!value) return std::unexpected(value.error());
        a.key = std::move(*key);
        a.value = std::move(*value);
    }
    return a;
}

std::expected<ConfigCommand, mirel::cli::ParseError> config_command_from_matches(const mirel::cli::Matches& m) {
    ConfigCommand out;
    const auto* sub = m.subcommand();
    if (!sub) return out;
    auto a = config_action_from_matches(m.subcommand_name(), *sub);
    if (!a) return std::unexpected(a.error());
    out.action = std::move(*a);
    return out;
}

std::expected<ConfigCommand, mirel::cli::ParseError> read_config_command(std::string_view usage_name,
                                                                       std::span<const std::string> words) {
    std::vector<std::string> argv{std::string(usage_name)};
    argv.insert(argv.end(), words.begin(), words.end());
    auto m = mirel::cli::parse(kConfig, argv);
    if (!m) return std::unexpected(m.error());
    return config_command_from_matches(*m);
}

}  // namespace mirel::zub::cli
