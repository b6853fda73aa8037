#pragma once
// Plans printed by `--dry-run`: DryRunResult for the low-level and config
// commands, HighLevelPlan (with its nested plan records) for the high-level
// object-storage commands. Plain data with a JSON form only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/support/record.hpp"

namespace mirel {

enum class RiskLevel;

struct Impact {
    std::uint64_t affected_objects = 0;
    std::uint64_t affected_bytes = 0;
    std::string risk_level;                          // a RiskLevel written name
    std::optional<std::string> estimated_duration;  // left out when absent
    std::optional<std::uint64_t> scanned_count;     // left out when absent
    std::optional<bool> preview_truncated;          // left out when absent
};

// An Impact whose risk text is the written name of `risk`.
Impact make_impact(std::uint64_t affected_objects, std::uint64_t affected_bytes, RiskLevel risk);

struct DryRunResult {
    std::string action;
    bool dry_run = true;
    Impact impact;
    std::vector<std::string> plan;                // always written
    std::vector<std::string> warnings;            // left out when empty
    std::optional<std::string> confirm_command;  // left out when absent
};

struct CheckpointPlan {
    bool enabled = false;
    std::string directory;
    std::string identity;
    std::string lock;
};

struct BatchPlan {
    bool enabled = false;
    std::string source;
    bool records_success_failure = false;
};

struct ReportPlan {
    std::string path;
    std::string format;
};

struct PlanSummary {
    std::uint64_t planned = 0;
    std::uint64_t to_read = 0;
    std::uint64_t to_write = 0;
    std::uint64_t to_delete = 0;
    bool unknown_until_discovery = false;
};

struct ProgressPlan {
    bool enabled = false;
    std::string render_to{};
    std::optional<std::string> disabled_reason{};  // null when absent
};

struct RequestPlanStep {
    std::string phase;
    std::string api;
    bool mutates = false;
    bool requires_force = false;
};

struct PlanSample {
    std::string operation;
    std::string source;
    std::optional<std::string> destination;  // left out when absent
};

struct HighLevelPlan {
    std::string command;
    bool dry_run = true;
    std::string execution_status;
    std::string target;
    std::optional<std::string> source;       // left out when absent
    std::optional<std::string> destination;  // left out when absent
    BatchPlan batch;
    ProgressPlan list_echo;
    ProgressPlan progress;
    CheckpointPlan checkpoint;
    ReportPlan report;
    PlanSummary summary;
    std::optional<Impact> impact;  // left out when absent
    std::map<std::string, std::string> filters;
    std::vector<RequestPlanStep> request_plan;
    std::vector<PlanSample> samples;
    std::vector<std::string> consistency_guards;
    std::vector<std::string> low_level_apis;
    std::vector<std::string> plan;
    std::vector<std::string> warnings;           // always written, also when empty
    std::optional<std::string> confirm_command;  // left out when absent
};

const rec::Table<Impact>& record_table(rec::tag<Impact>);
const rec::Table<DryRunResult>& record_table(rec::tag<DryRunResult>);
const rec::Table<CheckpointPlan>& record_table(rec::tag<CheckpointPlan>);
const rec::Table<BatchPlan>& record_table(rec::tag<BatchPlan>);
const rec::Table<ReportPlan>& record_table(rec::tag<ReportPlan>);
const rec::Table<PlanSummary>& record_table(rec::tag<PlanSummary>);
const rec::Table<ProgressPlan>& record_table(rec::tag<ProgressPlan>);
const rec::Table<RequestPlanStep>& record_table(rec::tag<RequestPlanStep>);
const rec::Table<PlanSample>& record_table(rec::tag<PlanSample>);
const rec::Table<HighLevelPlan>& record_table(rec::tag<HighLevelPlan>);

nlohmann::json to_value(const Impact& v);
nlohmann::json to_value(const DryRunResult& v);
nlohmann::json to_value(const CheckpointPlan& v);
nlohmann::json to_value(const BatchPlan& v);
nlohmann::json to_value(const ReportPlan& v);
nlohmann::json to_value(const PlanSummary& v);
nlohmann::json to_value(const ProgressPlan& v);
nlohmann::json to_value(const RequestPlanStep& v);
nlohmann::json to_value(const PlanSample& v);
nlohmann::json to_value(const HighLevelPlan& v);

}  // namespace mirel
