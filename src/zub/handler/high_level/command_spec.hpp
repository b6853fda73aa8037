#pragma once
// The validated facts of one high-level invocation, which the gates, the
// plan and the describe fallback read.

#include <optional>
#include <string>
#include <vector>

#include "core/agent/describe.hpp"
#include "core/agent/switch.hpp"
#include "zub/handler/listing/location.hpp"

namespace mirel::zub::high_level {

struct HighLevelCommandSpec {
    std::string command;  // "qo-zub <word>" in every edition
    std::string description;
    std::string target;
    std::optional<std::string> source;
    std::optional<std::string> destination;
    bool batch = false;
    std::string batch_source = "single";
    std::vector<std::string> consistency_guards;
    std::vector<std::string> low_level_apis;
    std::vector<CommandParameter> parameters;  // one row per option, in a fixed order
    std::optional<std::string> checkpoint_dir;
    std::optional<std::string> report_path;
    std::optional<std::string> confirm_hint;
    Switch list_echo = Switch::Off;
    Switch progress = Switch::Off;
    bool checkpoint = false;
    bool force = false;
    bool destructive = false;
    RiskLevel risk = RiskLevel::Low;
    // The targets as values, made here once from the texts as typed; the
    // command's driver takes them from here.
    std::optional<TransferEnds> ends;      // cp, mv, sync
    std::optional<ObjectLocation> object;  // the one target of the other object commands
};

}  // namespace mirel::zub::high_level
