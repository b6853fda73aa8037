#pragma once
// The unified command line: `mirel-cli` with the global options and the three
// family words, parsing into `Cli`, and the usage-error path.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/family.hpp"
#include "cli/parser.hpp"
#include "core/agent/global_args.hpp"
#include "filaro/cli/command_tree.hpp"
#include "zub/cli/command_tree.hpp"

namespace mirel::app {

struct RegistryRow {
    std::string_view command;   // "zub cp", "qo-filaro auth"
    std::string_view category;  // "high_level" / "utilities"
    std::string_view description;
};
// Curated rows used by the top-level helps and the root describes.
std::span<const RegistryRow> internal_registry_rows();
std::span<const RegistryRow> filaro_registry_rows();
const RegistryRow* internal_registry_row(std::string_view command);
const RegistryRow* filaro_registry_row(std::string_view command);

// The root declaration (built once; immutable).
const cli::CommandSpec& unified_command();

struct Cli {
    GlobalArgs global;
    CommandFamily family = CommandFamily::Public;
    std::optional<std::string> auth_mode;             // the family word's --auth-mode (public and drive)
    std::optional<zub::cli::QoZubCommand> public_cmd;  // public family
    std::string label;                                // internal / drive command label
    std::shared_ptr<cli::Matches> command_matches;    // internal / drive command's own matches
    std::shared_ptr<const filaro::cli::FilaroCommand> drive_cmd;  // drive family: the command read
};

// A help request's help reads its declared texts through `declared` when set.
std::expected<Cli, cli::ParseError> parse_unified_cli(const Args& args, cli::DeclaredText declared = nullptr);

// Writes the usage-error envelope for `family_word` on standard error.
void render_usage_error_envelope(const Args& args, std::string_view family_word, const cli::ParseError& err);
std::string usage_error_envelope_text(const Args& args, std::string_view family_word, const cli::ParseError& err);

}  // namespace mirel::app
