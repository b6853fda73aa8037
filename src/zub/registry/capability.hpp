#pragma once
// Capability rows: one answer per public command to "what is it, how risky,
// which APIs, which parameters, how is it used". Curated rows first, then
// rows inferred for every other leaf of the live command tree.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/capabilities_view.hpp"
#include "zub/registry/registry_table.hpp"

namespace mirel::zub::registry {

// The row of one command; none for an unknown command or a group.
std::optional<CapabilityRow> capability_row_for_command(std::string_view command, bool include_parameters);

// The curated entry of a command or of a bare group word ("cp", "config").
const RegistryEntry* explicit_registry_row(std::string_view command);
CapabilityRow capability_row_from_registry(const RegistryEntry& entry, bool include_parameters);
// The curated entry that `qo-zub api GROUP ACTION` names (info/describe/metadata
// stand for the group's first entry).
const RegistryEntry* explicit_row_alias_lookup(std::string_view group, std::string_view action);

// Curated rows of `entries` in order, then an inferred row for every leaf
// node whose command is not among them.
std::vector<CapabilityRow> collect_capability_rows(std::span<const RegistryEntry* const> entries,
                                                   std::span<const CommandTreeNode> nodes, bool include_parameters);
// All 29 curated entries and every leaf of the live tree.
std::vector<CapabilityRow> all_capability_rows(bool include_parameters);
std::vector<const RegistryEntry*> registry_entry_refs();

// "zub-transfer", "zub-bucket", "zub-bucket-config", "zub-control",
// "zub-admin" or "zub-shared".
std::string skill_domain_for_command(std::string_view command);

}  // namespace mirel::zub::registry
