#include "internal/high_level.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "core/config/environment.hpp"
#include "zub/handler/high_level/entry.hpp"
#include "internal/localize.hpp"
#include "internal/overlay.hpp"
#include "internal/registry.hpp"

namespace mirel::internal {

namespace {

// The command's own row answers, never the public edition's description,
// whose options this edition does not all accept.
Result<int> describe_from_row(const GlobalArgs& g, std::string_view word) {
    const std::string command = fmt::format("zub {}", word);
    auto d = describe_internal_command(command);
    if (!d) return fail(CliError::validation(fmt::format("`{}` has no description", command)));
    nlohmann::json value = to_value(*d);
    if (g.documentation_language == std::optional<std::string>("zh")) localize_internal_output(value);
    if (auto r = output_result(g, Envelope::make_success(command, std::move(value))); !r) return fail(r.error());
    return 0;
}

}  // namespace

std::vector<std::string_view> internal_high_level_words() {
    std::vector<std::string_view> words;
    for (const auto& r : internal_registry())
        if (r.group == "high_level") words.push_back(r.name);
    return words;
}

bool is_internal_high_level_word(std::string_view word) {
    const auto* row = internal_registry_row(fmt::format("zub {}", word));
    return row && row->group == "high_level";
}

Result<zub::cli::QoZubCommand> read_internal_high_level(std::string_view word, std::shared_ptr<cli::Matches> matches) {
    if (!is_internal_high_level_word(word) || !matches)
        return fail(CliError::validation(fmt::format("`zub {}` is not a high-level command", word)));
    // The public reader: an option the edition does not declare reads as absent.
    auto cmd = zub::cli::qo_zub_command_from_word(std::string(word), std::move(matches));
    if (!cmd) return fail(CliError::validation(cmd.error().message));
    return std::move(*cmd);
}

Result<void> validate_internal_high_level_args(const zub::cli::QoZubCommand& cmd) {
    return apply_refusals(cmd, fmt::format("zub {}", cmd.word));
}

Result<int> execute_internal_high_level(GlobalArgs& g, zub::cli::QoZubCommand& cmd) {
    if (auto r = validate_internal_high_level_args(cmd); !r) return fail(r.error());
    if (g.describe) return describe_from_row(g, cmd.word);
    // The edition lists level by level and plans object deletes for the
    // length of the call. The shared code asks the context, never the
    // process environment, so the switches hold for every worker thread.
    struct EditionScope {
        GlobalArgs& g;
        EditionContext edition;
        std::map<std::string, std::string> child_env;
        ~EditionScope() {
            g.edition = edition;
            g.child_env = std::move(child_env);
        }
    } scope{g, g.edition, g.child_env};
    Environment env = Environment::from_process();
    set_run_variables(g, env,
                      {{kConfigBinaryVariable, "zub"},
                       {kForceHierarchicalListingVariable, "1"},
                       {kForceFnsDeleteVariable, "1"}});
    return zub::high_level::execute_high_level_command(g, cmd);
}

}  // namespace mirel::internal
