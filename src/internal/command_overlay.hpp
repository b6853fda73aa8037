#pragma once
// What the internal edition says or accepts differently from a public command
// declaration: the rows its registry points at, read by the overlay.

#include <span>
#include <string_view>

#include "cli/spec.hpp"

namespace mirel::internal {

using Texts = std::span<const std::string_view>;

// An option of the public declaration that reads differently here.
struct OptionPatch {
    std::string_view id;
    std::string_view help{};     // empty: the public help
    std::string_view help_zh{};  // with `help`
    std::string_view long_help{};     // empty: the public long help
    std::string_view long_help_zh{};  // with `long_help`
    cli::ValueCheck check = nullptr;  // none: the public check
    // The JSON type agents are shown for the value here where it is not the
    // public row's (this edition's tools take the count as text); empty: as there.
    std::string_view json_type{};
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
    std::string_view after_help_zh{};
    bool own_names = false;
    std::string_view long_about{};        // kept only where given
    std::string_view long_about_zh{};
    // A command the edition declares itself; `patches` reach its subcommands' options.
    const cli::CommandSpec& (*own_spec)() = nullptr;
};

}  // namespace mirel::internal
