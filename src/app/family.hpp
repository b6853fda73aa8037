#pragma once
// Command families, program-name selection, argument rewriting, invocation
// variables and the small argument-list helpers of the unified run.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"

namespace mirel {
struct FilaroOverride;
}

namespace mirel::app {

using Args = std::vector<std::string>;

enum class CommandFamily : std::uint8_t { Unified = 0, Public = 1, Internal = 2, Drive = 3 };

// Stem of a program path: last component without its last extension
// ("/x/qo-zub-cli.exe" -> "qo-zub-cli"); "mirel-cli" when there is none.
std::string program_stem(std::string_view path);
// Exact stem match; anything else selects `fallback`.
CommandFamily family_from_stem(std::string_view stem, CommandFamily fallback);
// Family word inserted for a stem of the table ("zub", "qo-zub", "qo-filaro").
std::optional<std::string_view> family_word_for_stem(std::string_view stem);

// Sets the four MIREL_* invocation variables of the family. Main thread only,
// before any worker thread starts.
void set_invocation_env(CommandFamily f);

// A lone "-V" or "--version": prints "<name> 1.0.2" and answers true.
bool print_version_if_requested(const Args& args, std::string_view display_name);

// Writes help or version text to standard output; a failed write ends the
// process with the I/O error's exit code, never with success.
void emit_stdout_or_exit(std::string_view text);
// "mirel-cli", the family word ("quilld-zub" is written "zub"), then args[1..].
Args rewrite_argv_for_family(Args args, std::string_view family_word);
// Step 4 of the run: a known stem becomes the unified form, else unchanged.
Args unified_form(const Args& args);

// Scoped change of one environment variable, restored (or removed) at end.
class EnvOverride {
public:
    static EnvOverride alias(std::string target, const std::string& source);
    static EnvOverride set(std::string name, const std::string& value);
    EnvOverride(EnvOverride&& o) noexcept;
    EnvOverride& operator=(EnvOverride&&) = delete;
    EnvOverride(const EnvOverride&) = delete;
    ~EnvOverride();

private:
    EnvOverride(std::string name, std::optional<std::string> saved) : name_(std::move(name)), saved_(std::move(saved)) {}
    std::string name_;
    std::optional<std::string> saved_;
    bool active_ = true;
};

std::optional<std::string> env_text(const char* name);

bool argv_has_internal_family(const Args& args);
bool argv_has_public_family(const Args& args);
bool argv_has_filaro_family(const Args& args);
bool argv_contains_word(const Args& args, std::string_view word);
// Index of the family word in its position: the first word after the program
// name that is not an option or a global option's value.
std::optional<std::string> positional_family_word(const Args& args);

// Global options that consume the following word.
bool option_takes_value(std::string_view word);

Result<void> reject_internal_only_flags(const GlobalArgs& g, std::string_view family);
Result<void> reject_public_only_flags(const GlobalArgs& g, std::string_view family);
// Lenient reader of the global options straight from the argument list.
GlobalArgs global_args_from_argv(const Args& args);

// Small helpers other families call.
bool find_word_ignore_case(const std::vector<std::pair<std::string, std::string>>& headers);
std::optional<std::uint64_t> parse_u64_opt(const std::optional<std::string>& text);
Result<std::string> missing_target_part_error(const std::optional<std::string>& folder);
Result<std::string> missing_etag_error(const std::optional<std::string>& etag, std::string_view source);
std::vector<std::string> abort_uploads_plan_text(std::vector<std::string> steps);
std::optional<std::string> help_language_option_text(std::optional<std::string_view> lang);
std::string filaro_help_prefix(std::string_view example);
// The profile's drive section, created empty when absent; an existing one is kept.
FilaroOverride& reset_filaro_dispatch_state(std::optional<FilaroOverride>& section);

}  // namespace mirel::app
