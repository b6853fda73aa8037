/*
 * Produces capability rows from two sources: the hand-kept registry entries and, where those have
 * none, the leaves of the command tree. A single lookup tries the registry first and infers a row
 * from the tree only on a miss. The full list does the same in bulk, remembering the commands
 * already covered so that no leaf repeats one. Returned entry pointers refer into the registry
 * table, whereas rows are independent copies. A separate lookup maps a command's table category to
 * a skill domain.
 */
#include "zub/registry/capability.hpp"

#include <set>

#include "zub/registry/command_table.hpp"
#include "zub/registry/inference.hpp"

namespace mirel::zub::registry {

namespace {

// Matches the whole string only: "storgeclass" and "qo-zub storgeclass" are corrected, but "qo-zub
// storgeclass get" is not. Longer commands get the same correction in normalize_registry_command.
std::string alias_key(std::string_view s) {
    if (s == "qo-zub storgeclass") return "qo-zub storageclass";
    if (s == "storgeclass") return "storageclass";
    return std::string(s);
}

// Counts words from zero and returns a view into s: word 1 of "qo-zub  cp x" is "cp". With too few
// words the result is empty.
std::string_view nth_word(std::string_view s, std::size_t n) {
    std::size_t i = 0, k = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
        std::size_t j = i;
        while (j < s.size() && !(s[j] == ' ' || s[j] == '\t' || s[j] == '\n' || s[j] == '\r')) ++j;
        // After trailing blanks there is no word left and j equals i; without this test an empty
        // word would be counted.
        if (j > i) {
            if (k == n) return s.substr(i, j - i);
            ++k;
        }
        i = j;
    }
    return {};
}

}  // namespace

const RegistryEntry* explicit_registry_row(std::string_view command) {
    std::string norm = normalize_registry_command(command);
    std::string key = alias_key(norm);
    // Both tests run on each entry, so the first entry that matches by full command or by group
    // wins. A bare "cp" finds the first entry of group "cp", which makes the table order matter.
    for (const auto& e : registry_entries())
        if (e.command == norm || e.group == key) return &e;
    return nullptr;
}

CapabilityRow capability_row_from_registry(const RegistryEntry& e, bool include_parameters) {
    CapabilityRow r;
    r.command = e.command;
    r.group = e.group;
    r.layer = std::string(command_layer_name(e.layer));
    r.description = e.description;
    r.risk_level = std::string(risk_level_name(e.risk_level));
    // Derived from the risk level rather than stored, so the two cannot disagree.
    r.destructive = is_destructive(e.risk_level);
    r.apis = e.apis;
    r.endpoint_rule = e.endpoint_kind;
    r.method = e.method;
    r.supports_describe = e.supports_describe;
    r.supports_dry_run = e.supports_dry_run;
    r.supports_force = e.supports_force;
    r.supports_pipe = e.supports_pipe;
    r.supports_output_formats = output_formats();
    // Without the flag the field keeps its default; with it, a command without parameters gets an
    // empty list.
    if (include_parameters) {
        std::vector<CapabilityParameter> ps;
        for (const auto& p : e.parameters)
            ps.push_back({p.name, std::string(parameter_location_name(p.location)), p.required, p.description});
        r.parameters = std::move(ps);
    }
    r.body_contract = e.body_contract;
    r.consistency_guards = e.consistency_guards;
    // The examples are rewritten at each call, so they follow the prefix setting in force at that
    // moment.
    for (const auto& ex : e.examples) r.examples.push_back(public_zub_example(ex));
    r.related_commands = e.related_commands;
    return r;
}

std::optional<CapabilityRow> capability_row_for_command(std::string_view command, bool include_parameters) {
    if (const auto* e = explicit_registry_row(command)) return capability_row_from_registry(*e, include_parameters);
    auto node = find_command_tree_entry(command);
    // Reached only when the registry has no match. A node with subcommands is a group, and no row
    // is inferred for it.
    if (!node || !node->subcommands.empty()) return std::nullopt;
    return infer_capability_row(*node, include_parameters);
}

// ("storgeclass", "get") looks for "qo-zub storageclass get". The exact search covers the whole
// table before the fallback starts, so a real command called "info" is preferred to the first
// entry of its group.
const RegistryEntry* explicit_row_alias_lookup(std::string_view group, std::string_view action) {
    std::string g = alias_key(group);
    std::string full = "qo-zub " + g + " " + std::string(action);
    for (const auto& e : registry_entries())
        if (e.command == full) return &e;
    if (action == "info" || action == "describe" || action == "metadata")
        for (const auto& e : registry_entries())
            if (e.group == g) return &e;
    return nullptr;
}

std::vector<CapabilityRow> collect_capability_rows(std::span<const RegistryEntry* const> entries,
                                                   std::span<const CommandTreeNode> nodes, bool include_parameters) {
    std::vector<CapabilityRow> rows;
    // Holds the command texts as the registry spells them. A leaf is skipped on an exact match
    // only, so an entry spelled differently from the tree would leave two rows for one command.
    std::set<std::string> curated;
    for (const auto* e : entries) {
        rows.push_back(capability_row_from_registry(*e, include_parameters));
        curated.insert(e->command);
    }
    for (const auto& n : nodes) {
        if (!n.subcommands.empty() || curated.contains(n.command)) continue;
        // Inference may yield nothing, and such a leaf is left out without an error.
        if (auto r = infer_capability_row(n, include_parameters)) rows.push_back(std::move(*r));
    }
    return rows;
}

std::vector<const RegistryEntry*> registry_entry_refs() {
    std::vector<const RegistryEntry*> refs;
    for (const auto& e : registry_entries()) refs.push_back(&e);
    return refs;
}

std::vector<CapabilityRow> all_capability_rows(bool include_parameters) {
    auto refs = registry_entry_refs();
    std::vector<CommandTreeNode> leaves;
    // command_tree_nodes returns fresh copies, and the loop keeps that temporary alive, so moving
    // nodes out of it leaves the cached tree untouched.
    for (auto& n : command_tree_nodes())
        if (n.subcommands.empty()) leaves.push_back(std::move(n));
    return collect_capability_rows(refs, leaves, include_parameters);
}

std::string skill_domain_for_command(std::string_view command) {
    // "qo-zub cp" is looked up by its second word, "cp". A one-word command has no second word and
    // is looked up as a whole.
    std::string_view word = nth_word(command, 1);
    if (word.empty()) word = command;
    std::string w = alias_key(word);
    const CommandTreeEntry* row = command_tree_entry(w);
    // Unknown words get the shared domain, as do categories that no test below names.
    if (!row) return "zub-shared";
    std::string_view cat = row->category;
    if (cat == "core") return "zub-bucket";
    if (cat == "control" || cat == "advanced") return "zub-control";
    if (cat == "utilities") return (w == "doctor" || w == "capabilities") ? "zub-admin" : "zub-shared";
    if (cat == "high_level") return "zub-transfer";
    if (cat == "bucket_config") return "zub-bucket-config";
    return "zub-shared";
}

}  // namespace mirel::zub::registry
