#pragma once
// The internal edition as an overlay of the public command declarations: for
// each of its words, only what it says or accepts differently. Its parser
// rows, help, refusals and registry rows read the public declaration through
// this overlay, so a public option reaches `zub` unless the overlay drops it.

#include <span>
#include <string>
#include <string_view>

#include "cli/spec.hpp"
#include "core/support/error.hpp"

namespace mirel::zub::cli {
struct QoZubCommand;
}

namespace mirel::internal {

using Texts = std::span<const std::string_view>;

// An option of the public declaration that reads differently here.
struct OptionPatch {
    std::string_view id;
    std::string_view help{};     // empty: the public help
    std::string_view help_zh{};  // with `help`
    cli::ValueCheck check = nullptr;  // none: the public check
};

// An option the parser takes but the edition refuses before anything runs.
// `{command}` in the message stands for the command path, `{value}` for the
// refused value.
struct Refusal {
    Texts options;               // ids
    Texts values{};              // the refused values; empty: any value
    bool when_absent = false;    // refused when none of `options` has a value
    std::string_view message{};
};
using Refusals = std::span<const Refusal>;

struct CommandOverlay {
    std::string_view about{};             // the tree's one-line help; empty: the registry description
    Texts dropped{};                      // public option ids this edition does not declare
    std::span<const OptionPatch> patches{};
    Refusals refusals{};                  // in the order they are judged; the first one wins
    // The examples: the edition's own text, else the public ones, under this
    // edition's names where `own_names` (qo-zub-cli becomes zub-cli).
    std::string_view after_help{};
    bool own_names = false;
    std::string_view long_about{};        // kept only where given
    const cli::CommandSpec& (*own_spec)() = nullptr;  // a command the edition declares itself
};

// The parser declaration of the internal command `word` (one of the 19),
// the public declaration with the overlay applied.
const cli::CommandSpec& internal_command_spec(std::string_view word);
// The 19 declarations in the order of the registry.
std::span<const cli::CommandSpec> internal_command_specs();

// The refusals of the command under `path` ("zub cp") against its own matches.
Result<void> apply_refusals(const zub::cli::QoZubCommand& cmd, std::string_view path);

}  // namespace mirel::internal
