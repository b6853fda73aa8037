#pragma once
// A curated parameter table read from its command's parser rows. A row that
// agents read (describe, capabilities, tool schemas) takes its name, location,
// requiredness and help from the option it stands for; the table keeps only
// what it says otherwise (its own wording, location or requiredness), its
// order where that is not the parser's, and the options it leaves out. An
// option declared later therefore shows in every table of its command without
// a word written there.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/introspect.hpp"
#include "cli/spec.hpp"

namespace mirel {

struct ViewRow {
    std::string_view name;                               // the option's long name, or a positional's id
    std::optional<cli::ParameterLocation> location{};    // none: the option's
    std::optional<bool> required{};                      // none: the option's
    std::string_view description{};                      // empty: the option's help
    // A row for no option of the command (a global option, a fixed fact of the
    // request, a field under a name of its own): every fact above is its own.
    bool own = false;
};

struct ParameterView {
    std::span<const ViewRow> rows{};                  // in the table's order
    std::span<const std::string_view> left_out{};    // declared options the table does not show
    // Only the listed rows (a request's main inputs). Otherwise every other
    // declared option shows as well, in the parser's words, right after the
    // row of the option declared before it.
    bool listed_only = false;
};

struct ViewedParameter {
    std::string_view name;
    cli::ParameterLocation location = cli::ParameterLocation::Flag;
    bool required = false;
    std::string_view description;
    std::string_view description_zh;     // the option's own Chinese help, where the row takes its help
    const cli::ArgSpec* arg = nullptr;   // none: a row of its own
};

// The rows of `view` over the parser rows `args`.
std::vector<ViewedParameter> viewed_parameters(const ParameterView& view, std::span<const cli::ArgSpec> args,
                                               cli::ParameterSpelling spelling = cli::ParameterSpelling::LongName);

// What is wrong with a table: a row naming no option that is not marked as
// its own, or marked so but naming one; two rows of one option; a name left
// out that is no visible option, or left out and listed; a fact said again as
// its option says it; a row that says nothing of its own and stands where its
// option would stand anyway.
std::vector<std::string> parameter_view_faults(const ParameterView& view, std::span<const cli::ArgSpec> args,
                                               cli::ParameterSpelling spelling = cli::ParameterSpelling::LongName);

}  // namespace mirel
