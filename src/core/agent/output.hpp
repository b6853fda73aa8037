#pragma once
// The road from a handler's result to the bytes on standard output:
// conversion, localisation, normalisation into an envelope, the run's service
// request ids, --query, rendering, and a checked write.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/checked_write.hpp"  // the pipeline's callers write through it too
#include "core/agent/envelope.hpp"
#include "core/agent/global_args.hpp"
#include "core/agent/render.hpp"
#include "core/support/error.hpp"

namespace mirel {

// Services of higher modules that the pipeline calls. Set once at start-up,
// from the main thread, before any output; unset hooks do nothing.
struct OutputHooks {
    // Replaces English phrases in string values by Chinese ones, in place.
    std::function<void(nlohmann::json&)> localize;
    // Whether the registry knows the command label `candidate`; `first_word`
    // is the first command word, for the static command table lookup.
    std::function<bool(std::string_view candidate, std::string_view first_word)> is_known_command;
    // The declared word a command word stands for (an alias gives its word).
    std::function<std::string_view(std::string_view word)> canonical_word;
};
void set_output_hooks(OutputHooks hooks);

// The process arguments used for the label of a wrapped bare result. When
// never set, they are read from the running process.
void set_process_args(std::vector<std::string> args);
std::vector<std::string> process_args();

// "qo-zub <longest known prefix of the command words>".
// An alias among the words is named by its declared word.
std::string command_label_from_args(const std::vector<std::string>& args,
                                    const std::function<bool(std::string_view, std::string_view)>& is_known,
                                    const std::function<std::string_view(std::string_view)>& canonical_word = {});

nlohmann::json normalize_output_envelope(const GlobalArgs& global, nlohmann::json value);
Result<nlohmann::json> apply_output_query(const GlobalArgs& global, nlohmann::json value);

// Localisation, normalisation and --query: the value the renderer gets.
Result<nlohmann::json> prepare_output_value(const GlobalArgs& global, nlohmann::json value);

// The whole pipeline up to the printed text (nothing written).
Result<std::string> output_text(const GlobalArgs& global, const nlohmann::json& result,
                                const TableColumns& columns = std::nullopt);
Result<std::string> output_text(const GlobalArgs& global, const Envelope& result,
                                const TableColumns& columns = std::nullopt);
// Rvalue forms move the value tree through the pipeline instead of copying it.
Result<std::string> output_text(const GlobalArgs& global, nlohmann::json&& result,
                                const TableColumns& columns = std::nullopt);
Result<std::string> output_text(const GlobalArgs& global, Envelope&& result,
                                const TableColumns& columns = std::nullopt);

// The pipeline, writing the text to standard output. A failed write is the
// I/O error, never success.
Result<void> output_result_with_columns(const GlobalArgs& global, const nlohmann::json& result,
                                        const TableColumns& columns);
Result<void> output_result_with_columns(const GlobalArgs& global, const Envelope& result,
                                        const TableColumns& columns);
Result<void> output_result(const GlobalArgs& global, const nlohmann::json& result);
Result<void> output_result(const GlobalArgs& global, const Envelope& result);
Result<void> output_result_with_columns(const GlobalArgs& global, nlohmann::json&& result,
                                        const TableColumns& columns);
Result<void> output_result_with_columns(const GlobalArgs& global, Envelope&& result, const TableColumns& columns);
Result<void> output_result(const GlobalArgs& global, nlohmann::json&& result);
Result<void> output_result(const GlobalArgs& global, Envelope&& result);

class OutputSpool;

// A whole result printed by another road than the pipeline above: text
// rendered beforehand, or a spool of it. Like the pipeline, it counts as the
// run's printed result once every byte is written, so a Ctrl-C that came
// meanwhile leaves a whole success alone.
Result<void> print_result_text(std::string_view text, bool success);
Result<void> print_result_spool(OutputSpool& spool, bool success);

}  // namespace mirel
