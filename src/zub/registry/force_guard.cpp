/*
 * Works out how risky a command is and stops a destructive one that was started without force.
 * effective_capability answers from an explicit registry row if there is one, and otherwise infers
 * the answer from the command words through word_rules. enforce_registry_guards and
 * registry_force_summary both build on that answer and repeat the same test, force required and
 * risk High or Critical, so a change to one must be made in the other.
 */
#include "zub/registry/force_guard.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "zub/cli/command_decl.hpp"
#include "zub/registry/capability.hpp"
#include "zub/registry/command_table.hpp"
#include "zub/registry/one_of.hpp"

namespace mirel::zub::registry {

namespace {

struct Verdict {
    bool force_required;
    RiskLevel risk;
};

// The first matching rule wins. Verbs that delete come before the group's own facts, so they stay
// Critical whatever the group declares. The verb is the part before the first hyphen:
// delete-tagging gives delete, but batch-delete gives batch and is therefore compared whole.
Verdict word_rules(std::string_view group, std::string_view action) {
    std::string_view verb = action.substr(0, action.find('-'));
    using R = RiskLevel;
    if (group == "rb" && action == "rb") return {true, R::Critical};
    if (verb == "destroy" || verb == "purge" || action == "batch-delete") return {true, R::Critical};
    if (one_of(verb, "delete", "remove", "drop", "rm")) return {true, R::Critical};
    if (verb == "abort" || verb == "disable") return {true, R::High};
    // The words whose commands need --force whatever their verb (sync, mv, rb, rm).
    const cli::CommandDecl* decl = cli::find_command_decl(group);
    const cli::GuardVerdict word = decl && decl->facts ? decl->facts->guard : cli::GuardVerdict{};
    if (word.applies && word.force_required) return {true, word.risk};
    if (one_of(verb, "create", "upload", "put", "set", "copy", "modify", "rename", "append", "fetch", "open", "close",
               "complete"))
        return {false, R::Medium};
    // A group verdict that needs no force comes after the Medium verbs, so such a verb overrides
    // the group's risk.
    if (word.applies) return {false, word.risk};
    return {false, R::Low};
}

std::vector<std::string> words_of(std::string_view s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i <= s.size()) {
        std::size_t j = s.find(' ', i);
        if (j == std::string_view::npos) j = s.size();
        if (j > i) out.emplace_back(s.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

std::string_view risk_display(RiskLevel r) { return risk_level_debug_name(r); }

}  // namespace

std::string RegistryGuardViolation::display() const {
    return fmt::format("command '{}' (risk={}) {}; {}", command, risk_display(risk), message, hint);
}

std::optional<EffectiveCapability> effective_capability(std::string_view command) {
    // The row is looked up with the text as given, before normalisation, and its supports_force
    // flag serves as force_required.
    if (const auto* e = explicit_registry_row(command))
        return EffectiveCapability{e->command, "registry", e->supports_force, e->risk_level};
    std::string norm = normalize_registry_command(command);
    auto words = words_of(norm);
    if (words.size() < 2) return std::nullopt;
    const std::string& group = words[1];
    // A top-level command is its own action: "qo-zub rm" has rm as both group and action, and so
    // matches the delete verbs. Words after the third are not looked at.
    const std::string& action = words.size() >= 3 ? words[2] : words[1];
    Verdict v = word_rules(group, action);
    return EffectiveCapability{norm, "inferred", v.force_required, v.risk};
}

std::expected<void, RegistryGuardViolation> enforce_registry_guards(std::string_view command, bool force) {
    auto cap = effective_capability(command);
    if (!cap) return {};
    // Needing force is not enough to stop a command; a Low or Medium risk lets it through.
    if (cap->force_required && !force && (cap->risk == RiskLevel::High || cap->risk == RiskLevel::Critical)) {
        RegistryGuardViolation v;
        v.command = cap->command;
        v.risk = cap->risk;
        // The message and hint keep the defaults set in the struct.
        return std::unexpected(std::move(v));
    }
    return {};
}

std::vector<EffectiveCapability> registry_force_summary() {
    std::vector<EffectiveCapability> out;
    for (const auto& n : command_tree_nodes()) {
        // Groups are skipped because only leaves can be run as commands of this list.
        if (!n.subcommands.empty()) continue;
        auto cap = effective_capability(n.command);
        if (cap && cap->force_required && (cap->risk == RiskLevel::High || cap->risk == RiskLevel::Critical))
            out.push_back(std::move(*cap));
    }
    // Sorting must come first, since unique drops only neighbouring duplicates.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.command < b.command; });
    out.erase(std::unique(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.command == b.command; }),
              out.end());
    return out;
}

}  // namespace mirel::zub::registry
