#pragma once
// Arguments of the `config` group (init, show, set), shared by both editions'
// command trees, and the readers that turn its parse into a ConfigCommand.
// `init` has its own --profile, which takes precedence over the global one.

#include <expected>
#include <string_view>

#include "cli/parser.hpp"
#include "cli/spec.hpp"
#include "core/agent/config_args.hpp"

namespace mirel::zub::cli {

// The `config` command with its three subcommands; a tree takes it as it
// stands and sets its own about line.
const mirel::cli::CommandSpec& config_command_spec();

// The action `name` from its own matches; another name is the parser's
// invalid-subcommand error.
std::expected<mirel::ConfigAction, mirel::cli::ParseError> config_action_from_matches(std::string_view name,
                                                                                    const mirel::cli::Matches& m);
// The whole command from the matches of `config` (no subcommand: no action).
std::expected<mirel::ConfigCommand, mirel::cli::ParseError> config_command_from_matches(const mirel::cli::Matches& m);

// The paragraphs of the config options' long help that every edition shows
// alike; each edition adds its own sections' paragraphs.
namespace config_help {
inline constexpr char kProfileName[] = "Profile name to initialize (defaults to `default`).";
inline constexpr char kProfileNameZh[] = "要初始化的 profile 名称（默认为 `default`）。";
inline constexpr char kKeyToSet[] = "Configuration key to set.";
inline constexpr char kKeyToSetZh[] = "要设置的配置键。";
inline constexpr char kCommonKeys[] =
    "Common keys include:\n"
    "  - region\n"
    "  - endpoint\n"
    "  - ksn / idc / cluster / addr_family (zub only)\n"
    "  - control_endpoint (qo-zub only)\n"
    "  - account_id\n"
    "  - access_key_id\n"
    "  - secret_access_key\n"
    "  - max_retry_count\n"
    "  - requesttimeout\n"
    "  - connecttimeout\n"
    "  - maxconnections";
inline constexpr char kCommonKeysZh[] =
    "常用键包括：\n"
    "  - region\n"
    "  - endpoint\n"
    "  - ksn / idc / cluster / addr_family（仅 zub）\n"
    "  - control_endpoint（仅 qo-zub）\n"
    "  - account_id\n"
    "  - access_key_id\n"
    "  - secret_access_key\n"
    "  - max_retry_count\n"
    "  - requesttimeout\n"
    "  - connecttimeout\n"
    "  - maxconnections";
}  // namespace config_help

}  // namespace mirel::zub::cli
