// The `principles` check: the registry against its agent-facing invariants.
// Beyond the six principles it lists skill texts without a Chinese phrase and
// curated examples that use a flag their command does not declare.
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli/spec.hpp"
#include "core/agent/global_args.hpp"
#include "zub/handler/meta/doctor.hpp"
#include "zub/registry/capability.hpp"
#include "zub/registry/command_table.hpp"
#include "zub/registry/localize.hpp"
#include "zub/registry/skill_definitions.hpp"

namespace mirel::zub::handler {

namespace {

using nlohmann::json;

std::string bracketed(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += json(items[i]).dump();
    }
    return out + "]";
}

bool is_global_flag(std::string_view name) {
    for (const auto& a : GlobalArgs::option_specs()) {
        if (a.long_name == name) return true;
        for (auto al : a.aliases)
            if (al == name) return true;
    }
    // --auth-mode is declared on the family word, above this module's reach.
    return name == "help" || name == "language" || name == "help-language" || name == "auth-mode";
}

// "--flag" words of an example that its own command does not declare.
std::vector<std::string> undeclared_example_flags(const registry::RegistryEntry& e) {
    std::vector<std::string> bad;
    const auto* spec = registry::find_command_spec(e.command);
    if (!spec || !registry::has_declared_arguments(*spec)) return bad;
    for (const auto& ex : e.examples) {
        // Only the part that runs this command (before any pipe).
        std::string_view s = ex;
        s = s.substr(0, s.find(" | "));
        std::size_t i = 0;
        while ((i = s.find("--", i)) != std::string_view::npos) {
            if (i > 0 && s[i - 1] != ' ') {
                i += 2;
                continue;
            }
            std::size_t j = i + 2;
            while (j < s.size() && s[j] != ' ' && s[j] != '=') ++j;
            std::string_view flag = s.substr(i + 2, j - i - 2);
            bool declared = is_global_flag(flag);
            for (const auto& a : spec->args)
                if (a.long_name == flag) declared = true;
            if (!declared && !flag.empty()) bad.push_back(fmt::format("{}: --{}", ex, flag));
            i = j;
        }
    }
    return bad;
}

}  // namespace

void audit_skill_schema(const registry::SkillDefinition& s, std::vector<std::string>& bad,
                        std::vector<std::string>& unverified) {
    if (!s.input_schema->contains("properties")) return;
    const auto& props = (*s.input_schema)["properties"];
    const auto* spec = registry::find_command_spec(s.command);
    bool declared = spec && registry::has_declared_arguments(*spec);
    bool any = false;
    for (const auto& [name, prop] : props.items()) {
        // The tool control, never passed to the command as such.
        if (name == "execute") continue;
        any = true;
        if (!declared) continue;
        // A critical command's tool passes it on as the global --confirm.
        if (name == kConfirmToolArgument && s.risk_level == "critical") continue;
        // The tool call takes an option by its long name or its identifier.
        bool accepted = false;
        for (const auto& a : spec->args)
            if (!a.hidden && (a.long_name == name || a.id == name)) accepted = true;
        if (!accepted) bad.push_back(fmt::format("{}: {}", s.name, name));
    }
    if (!declared && any) unverified.push_back(s.name);
}

DoctorCheck registry_audit() {
    std::vector<CommandTreeNode> leaves;
    for (auto& n : registry::command_tree_nodes())
        if (n.subcommands.empty()) leaves.push_back(std::move(n));
    const auto& entries = registry::registry_entries();
    auto skills = registry::build_skill_definitions();

    std::vector<std::string> p1, p2, p3, p4;
    for (const auto& n : leaves)
        if (n.implemented && !registry::capability_row_for_command(n.command, true)) p1.push_back(n.command);
    for (const auto& e : entries) {
        if (registry::is_destructive(e.risk_level) && !e.supports_force) p3.push_back(e.command);
        if (!registry::capability_row_for_command(e.command, false)) p4.push_back(e.command);
    }
    bool alias_ok = registry::explicit_registry_row("qo-zub storgeclass") != nullptr ||
                    registry::command_tree_entry("storageclass") != nullptr;
    std::set<std::string> skill_domains, command_domains;
    std::vector<std::string> no_domain;
    for (const auto& s : skills) {
        skill_domains.insert(s.domain);
        if (s.domain.empty()) no_domain.push_back(s.command);
    }
    for (const auto& n : leaves)
        if (n.implemented) command_domains.insert(registry::skill_domain_for_command(n.command));
    std::vector<std::string> uncovered;
    for (const auto& d : command_domains)
        if (!skill_domains.contains(d)) uncovered.push_back(d);
    std::vector<std::string> missing_zh = registry::missing_skill_phrases(skills);
    std::vector<std::string> bad_examples;
    for (const auto& e : entries)
        for (auto& b : undeclared_example_flags(e)) bad_examples.push_back(std::move(b));

    std::vector<std::string> bad_schema, unverified_schema;
    for (const auto& s : skills) audit_skill_schema(s, bad_schema, unverified_schema);

    std::vector<std::string> v;
    if (!p1.empty()) v.push_back("P1: implemented leaf commands missing registry rows: " + bracketed(p1));
    if (!p2.empty()) v.push_back("P2: capabilities missing risk_level: " + bracketed(p2));
    if (!p3.empty()) v.push_back("P3: destructive commands missing --force: " + bracketed(p3));
    if (!p4.empty()) v.push_back("P4: capability rows unresolved: " + bracketed(p4));
    if (!alias_ok) v.push_back("P5: storgeclass \u2192 storageclass alias is broken");
    if (skills.size() < entries.size())
        v.push_back(fmt::format("P6: skill_count={} < curated_capabilities={}", skills.size(), entries.size()));
    if (!no_domain.empty()) v.push_back("P6: skill definitions missing domain: " + bracketed(no_domain));
    if (!uncovered.empty()) v.push_back("P6: command domains missing skill coverage: " + bracketed(uncovered));
    if (!bad_examples.empty()) v.push_back("P2: examples use undeclared flags: " + bracketed(bad_examples));
    if (!bad_schema.empty()) v.push_back("P2: tool schemas advertise undeclared arguments: " + bracketed(bad_schema));
    if (!missing_zh.empty()) v.push_back("P6: skill texts missing Chinese phrases: " + bracketed(missing_zh));

    std::string joined;
    for (const auto& t : v) joined += (joined.empty() ? "" : "; ") + t;
    json details{{"capabilities", entries.size()},
                 {"destructive_force_violations", p3},
                 {"missing_risk_level", p2},
                 {"undiscoverable_leaf_commands", p1},
                 {"unresolved_rows", p4},
                 {"uncovered_skill_domains", uncovered},
                 {"principle_keys",
                  {"discovery", "understanding", "safe_execution", "controlled_output", "deterministic_errors",
                   "agent_ecosystem"}},
                 {"skill_definitions", skills.size()},
                 {"skill_domains", std::vector<std::string>(skill_domains.begin(), skill_domains.end())},
                 {"storageclass_alias_ok", alias_ok},
                 {"missing_zh_phrases", missing_zh},
                 {"undeclared_example_flags", bad_examples},
                 {"undeclared_schema_arguments", bad_schema},
                 {"unverified_schema_tools", unverified_schema}};
    if (v.empty()) return {"principles", "passed", "six-principle invariants are upheld by the registry", details};
    return {"principles", "failed", "six-principle violations: " + joined, details};
}

}  // namespace mirel::zub::handler
