#include "internal/high_level.hpp"

#include <algorithm>
#include <concepts>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "zub/handler/high_level/entry.hpp"
#include "internal/localize.hpp"
#include "internal/registry.hpp"
#include "internal/rm_args.hpp"

namespace mirel::internal {

namespace {

using zub::cli::RecursiveListMode;

template <class A>
const std::optional<std::string>* storage_class_of(const A& a) {
    if constexpr (requires { requires std::same_as<decltype(a.storage_class), std::optional<std::string>>; })
        return &a.storage_class;
    else
        return nullptr;
}

template <class A>
const std::optional<RecursiveListMode>* list_mode_of(const A& a) {
    if constexpr (requires { requires std::same_as<decltype(a.recursive_list_mode), std::optional<RecursiveListMode>>; })
        return &a.recursive_list_mode;
    else
        return nullptr;
}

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

bool is_internal_high_level_word(std::string_view word) {
    return std::ranges::find(kInternalHighLevelWords, word) != std::end(kInternalHighLevelWords);
}

Result<zub::cli::QoZubCommand> read_internal_high_level(std::string_view word, std::shared_ptr<cli::Matches> matches) {
    if (!is_internal_high_level_word(word) || !matches)
        return fail(CliError::validation(fmt::format("`zub {}` is not a high-level command", word)));
    if (word == "rm") {
        auto own = RmArgs::from_arg_matches(*matches);
        if (!own) return fail(CliError::validation(own.error().message));
        zub::cli::QoZubCommand cmd;
        for (std::size_t i = 0; i < zub::cli::public_command_rows().size(); ++i)
            if (zub::cli::public_command_rows()[i].word == word) cmd.index = i;
        cmd.word = "rm";
        cmd.args = own->to_shared();
        cmd.matches = std::move(matches);
        return cmd;
    }
    auto cmd = zub::cli::qo_zub_command_from_word(std::string(word), std::move(matches));
    if (!cmd) return fail(CliError::validation(cmd.error().message));
    return std::move(*cmd);
}

Result<void> validate_internal_high_level_args(const zub::cli::QoZubCommand& cmd) {
    const std::string& w = cmd.word;
    if (const auto* ls = std::get_if<zub::cli::LsArgs>(&cmd.args); ls && w == "ls" && !ls->path && !ls->bucket)
        return fail(CliError::validation(
            "zub-cli ls only supports object listing; provide zub://bucket/prefix or --bucket BUCKET"));
    const bool storage_class_refused = w == "cp" || w == "mv" || w == "sync" || w == "find" || w == "put";
    const bool list_mode_refused = w == "cp" || w == "mv" || w == "sync" || w == "rm";
    std::optional<std::string> refusal;
    std::visit(
        [&](const auto& a) {
            if (refusal) return;
            if (storage_class_refused)
                if (const auto* sc = storage_class_of(a); sc && *sc) {
                    refusal = fmt::format("zub {} does not support --storage-class", w);
                    return;
                }
            if (list_mode_refused)
                if (const auto* m = list_mode_of(a); m && *m && **m != RecursiveListMode::Hierarchical)
                    refusal = fmt::format(
                        "zub-cli recursive listing only supports delimiter=\"/\"; --recursive-list-mode {} is not "
                        "supported",
                        **m == RecursiveListMode::Flat ? "flat" : "auto");
        },
        cmd.args);
    if (refusal) return fail(CliError::validation(*refusal));
    return {};
}

Result<int> execute_internal_high_level(GlobalArgs& g, zub::cli::QoZubCommand& cmd) {
    if (auto r = validate_internal_high_level_args(cmd); !r) return fail(r.error());
    if (g.describe) return describe_from_row(g, cmd.word);
    // The shared code asks the context, never the environment, so the
    // switches hold for every worker thread and end with the call.
    struct EditionScope {
        GlobalArgs& g;
        EditionContext saved;
        ~EditionScope() { g.edition = saved; }
    } scope{g, g.edition};
    g.edition = EditionContext::internal_edition();
    return zub::high_level::execute_high_level_command(g, cmd);
}

}  // namespace mirel::internal
