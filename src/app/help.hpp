#pragma once
// Help requests: language, argument shaping, English help per family and the
// Chinese help.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/family.hpp"
#include "cli/parser.hpp"
#include "core/agent/phrases.hpp"

namespace mirel::app {

enum class HelpLanguage { En, Zh };
enum class HelpFamily { Internal, Public, Drive };

std::optional<HelpLanguage> parse_help_language(std::string_view text);
std::optional<HelpLanguage> help_language_from_args(const Args& args);
Args strip_language_args(const Args& args);
Args help_subcommand_to_flag(const Args& args);
Args reorder_help_args(const Args& args);
bool is_family_top_help(const Args& args, std::string_view word);
std::string family_command_label(const Args& args, HelpFamily family);
std::string command_path_from_args(const Args& args);
// True when the request was answered; may end the process (language error).
bool handle_help_request(const Args& args);

// English help of a parsed command, rewritten for the family of `args`.
std::string rewrite_help_for_family(const Args& args, const cli::ParseError& err);
std::string remove_option_lines(std::string_view text, std::initializer_list<std::string_view> words);
void print_family_help(const Args& args, const cli::ParseError& err);

std::string public_family_help_text(std::string_view global_options_block);
std::string public_global_options_block();
void print_zub_help();
std::string internal_help_text();
std::string filaro_help_text();

// Example prefixes, read at each use.
std::string internal_example_prefix();
std::string public_example_prefix();   // help default "qo-zub-cli"
std::string filaro_example_prefix();

// Chinese help.
// Declared texts read their Chinese by their row (or the Chinese the
// declaration carries itself); the replacement pass covers the rest.
std::string localize_help_zh(std::string_view text);
// The rows help reads.
const PhraseIndex& help_phrase_index();
// The Chinese of a declared text: its own, else its row's; the text itself
// when it has neither.
std::string_view declared_text_zh(std::string_view text, std::string_view own_zh);
// What keeps the declared texts under `root` (abouts, option and value helps,
// long abouts and helps, after-helps that say more than examples)
// from their one translation: a text that carries no Chinese of its own and
// was not taken from a row of `rows`, a text with its own Chinese typed again
// beside a row of the same English, and an English text that meets two
// Chinese texts (two declarations, or a declaration and a row).
std::vector<std::string> declared_text_faults(const cli::CommandSpec& root, const PhraseIndex& rows);
// The Chinese phrase of exactly this English help text, if the table has one.
std::optional<std::string_view> help_phrase_zh(std::string_view en);
std::string unified_help_text_zh();
std::string public_help_text_zh();
std::string internal_help_text_zh();
std::string filaro_help_text_zh();
// Prints one Chinese help text or ends the process.
void render_help_zh(const Args& args);
std::string add_description_heading_zh(std::string text);
std::string apply_heading_pairs_zh(std::string text);

}  // namespace mirel::app
