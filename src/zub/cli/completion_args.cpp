/*
 * Declares the single required argument of the completion command with its help text, and turns a
 * parse back into a CompletionArgs. The declaration and the reader meet only through the id
 * "shell", so a rename must change both.
 */
#include "zub/cli/completion_args.hpp"
#include "zub/cli/phrase_texts.hpp"

namespace mirel::zub::cli {

namespace {

constexpr mirel::cli::ArgSpec kCompletionArgs[] = {
    {.id = "shell", .value_name = "SHELL", .help = phrase_en::shell_type, .required = true},
};

// The install lines extract `.data.script` from the JSON output, so they depend on that field
// keeping its name and place.
constexpr std::string_view kCompletionAfterHelp =
    "Examples:\n"
    "  qo-zub-cli completion bash\n"
    "  qo-zub-cli completion zsh\n"
    "  qo-zub-cli completion fish\n"
    "\n"
    "Install examples:\n"
    "  qo-zub-cli completion bash --output json | jq -r '.data.script' > ~/.qo-zub-completion.bash\n"
    "  echo 'source ~/.qo-zub-completion.bash' >> ~/.bashrc\n"
    "  mkdir -p ~/.zfunc\n"
    "  qo-zub-cli completion zsh --output json | jq -r '.data.script' > ~/.zfunc/_qo-zub\n"
    "  echo 'fpath=(~/.zfunc $fpath); autoload -Uz compinit && compinit' >> ~/.zshrc\n"
    "  mkdir -p ~/.config/fish/completions && qo-zub-cli completion fish --output json | jq -r '.data.script' > "
    "~/.config/fish/completions/qo-zub.fish\n"
    "  qo-zub-cli completion powershell --output json | jq -r '.data.script' >> $PROFILE";

}  // namespace

std::span<const mirel::cli::ArgSpec> CompletionArgs::args() { return kCompletionArgs; }
std::string_view CompletionArgs::after_help() { return kCompletionAfterHelp; }

// Fails only when require_value finds no shell; an unsupported name such as "foo" still yields a
// record.
std::expected<CompletionArgs, mirel::cli::ParseError> CompletionArgs::from_arg_matches(const mirel::cli::Matches& m) {
    auto v = mirel::cli::require_value(m, "shell");
    if (!v) return std::unexpected(v.error());
    return CompletionArgs{std::move(*v)};
}

}  // namespace mirel::zub::cli
