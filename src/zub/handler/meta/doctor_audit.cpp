// The `principles` check: the registry against its six agent-facing principles.
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zub/handler/meta/doctor.hpp"
#include "zub/registry/capability.hpp"
#include "zub/registry/command_table.hpp"
#include "zub/registry/skill_definitions.hpp"

namespace mirel::zub::handler {

namespace {

using nlohmann::json;

// Quoting goes through JSON's dump, so quotes and control characters in a name come out escaped.
// {"qo-zub ls", "qo-zub rm"} gives ["qo-zub ls", "qo-zub rm"], and an empty list gives [].
std::string bracketed(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += json(items[i]).dump();
    }
    return out + "]";
}

}  // namespace

// Collects offenders per principle first and words them afterwards, so one run reports all
// violations it finds instead of stopping at the first. A violation changes only the record's
// status and message; there is no error return.
DoctorCheck registry_audit() {
    std::vector<CommandTreeNode> leaves;
    for (auto& n : registry::command_tree_nodes())
        if (n.subcommands.empty()) leaves.push_back(std::move(n));
    const auto& entries = registry::registry_entries();
    auto skills = registry::build_skill_definitions();

    std::vector<std::string> p1, p2, p3, p4;
    // Leaves not yet implemented are skipped here and in the domain pass below, so a planned
    // command needs no registry row.
    for (const auto& n : leaves)
        if (n.implemented && !registry::capability_row_for_command(n.command, true)) p1.push_back(n.command);
    for (const auto& e : entries) {
        // The two tests are independent: one entry can land in both p3 and p4.
        if (registry::is_destructive(e.risk_level) && !e.supports_force) p3.push_back(e.command);
        if (!registry::capability_row_for_command(e.command, false)) p4.push_back(e.command);
    }
    bool alias_ok = registry::explicit_registry_row("qo-zub storgeclass") != nullptr ||
                    registry::command_tree_entry("storageclass") != nullptr;
    // Sets drop duplicates and sort, which keeps the order of the reported domains the same from
    // run to run.
    std::set<std::string> skill_domains, command_domains;
    std::vector<std::string> no_domain;
    for (const auto& s : skills) {
        skill_domains.insert(s.domain);
        if (s.domain.empty()) no_domain.push_back(s.command);
    }
    for (const auto& n : leaves)
        if (n.implemented) command_domains.insert(registry::skill_domain_for_command(n.command));
    // Checked in one direction only: a command domain without a skill is reported, a skill domain
    // without a command is not.
    std::vector<std::string> uncovered;
    for (const auto& d : command_domains)
        if (!skill_domains.contains(d)) uncovered.push_back(d);
    std::vector<std::string> v;
    if (!p1.empty()) v.push_back("P1: implemented leaf commands missing registry rows: " + bracketed(p1));
    if (!p2.empty()) v.push_back("P2: capabilities missing risk_level: " + bracketed(p2));
    if (!p3.empty()) v.push_back("P3: destructive commands missing --force: " + bracketed(p3));
    if (!p4.empty()) v.push_back("P4: capability rows unresolved: " + bracketed(p4));
    if (!alias_ok) v.push_back("P5: storgeclass \u2192 storageclass alias is broken");
    // Compares totals, not names: 40 skills against 42 entries is a violation, while 42 against 42
    // passes whichever commands they cover.
    if (skills.size() < entries.size())
        v.push_back(fmt::format("P6: skill_count={} < curated_capabilities={}", skills.size(), entries.size()));
    if (!no_domain.empty()) v.push_back("P6: skill definitions missing domain: " + bracketed(no_domain));
    if (!uncovered.empty()) v.push_back("P6: command domains missing skill coverage: " + bracketed(uncovered));

    std::string joined;
    for (const auto& t : v) joined += (joined.empty() ? "" : "; ") + t;
    // Built for both outcomes, so a passing record carries the same keys with empty lists. The
    // braces become a JSON object because each element is a pair that starts with a string; an
    // element of another shape would turn the whole value into an array.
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
                 {"storageclass_alias_ok", alias_ok}};
    if (v.empty()) return {"principles", "passed", "six-principle invariants are upheld by the registry", details};
    return {"principles", "failed", "six-principle violations: " + joined, details};
}

}  // namespace mirel::zub::handler
