#pragma once
// The registry's pre-flight check of destructive commands: called after
// --describe and --dry-run are answered and before any profile, credential or
// client work, so a missing --force is never hidden behind a config error.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/describe.hpp"

namespace mirel::zub::registry {

struct EffectiveCapability {
    std::string command;
    std::string source;  // "registry" or "inferred"
    bool force_required = false;
    RiskLevel risk = RiskLevel::Low;
};

struct RegistryGuardViolation {
    std::string command;
    std::string message = "destructive command requires --force before execution";
    std::string hint = "rerun with --force after reviewing impact";
    RiskLevel risk = RiskLevel::High;

    // "command 'qo-zub rm' (risk=Critical) destructive command requires --force
    // before execution; rerun with --force after reviewing impact"
    std::string display() const;
};

std::optional<EffectiveCapability> effective_capability(std::string_view command);

// `force` folds in everything that lets the run go on: --force given, the user
// can still be asked, or this invocation is not destructive.
std::expected<void, RegistryGuardViolation> enforce_registry_guards(std::string_view command, bool force);

// Every leaf the guard would stop without --force, sorted by command, once each.
std::vector<EffectiveCapability> registry_force_summary();

}  // namespace mirel::zub::registry
