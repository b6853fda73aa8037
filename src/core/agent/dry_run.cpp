/*
 * Gives each dry-run record its JSON form. Every record type has a `record_table` overload that
 * pairs its members with JSON keys and says which may be left out, and a `to_value` overload that
 * passes the record to `rec::to_json`. The empty `rec::tag<T>` argument exists only to select the
 * table by type, so no record is needed to ask for one. The tables are built on first use and then
 * shared by reference, while the records themselves stay plain data.
 */
#include "core/agent/dry_run.hpp"

#include <nlohmann/json.hpp>

#include "core/agent/describe.hpp"

namespace mirel {

using nlohmann::json;

// Fills only the three members that are always written. The duration, scanned count and truncation
// flag stay unset, so their keys are missing from the JSON until a caller assigns them on the
// returned value.
Impact make_impact(std::uint64_t affected_objects, std::uint64_t affected_bytes, RiskLevel risk) {
    Impact i;
    i.affected_objects = affected_objects;
    i.affected_bytes = affected_bytes;
    // The name is stored as an owned string, so the record carries text rather than the enum and
    // needs no conversion when written.
    i.risk_level = std::string(risk_level_name(risk));
    return i;
}

// The first three keys are always present, so zero objects and zero bytes appear as 0. The last
// three are optionals: an unset `preview_truncated` has no key, whereas one set to false is
// written as false.
const rec::Table<Impact>& record_table(rec::tag<Impact>) {
    using R = Impact;
    // A function-local static is initialised once, even when several threads make the first call
    // together, and lives until the program ends. That is what makes returning a reference valid;
    // the other tables here rely on the same rule.
    static const rec::Table<R> t{"Impact",
                                 {
                                     rec::field(&R::affected_objects, "affected_objects"),
                                     rec::field(&R::affected_bytes, "affected_bytes"),
                                     rec::field(&R::risk_level, "risk_level"),
                                     rec::field(&R::estimated_duration, "estimated_duration").omit_when_absent(),
                                     rec::field(&R::scanned_count, "scanned_count").omit_when_absent(),
                                     rec::field(&R::preview_truncated, "preview_truncated").omit_when_absent(),
                                 }};
    return t;
}

// `warnings` disappears when the list is empty, but `plan` is written even then, so a reader can
// rely on finding `plan` and must allow for missing `warnings`. `impact` is a plain member here
// and is always written, with an empty risk text if nobody filled it.
const rec::Table<DryRunResult>& record_table(rec::tag<DryRunResult>) {
    using R = DryRunResult;
    static const rec::Table<R> t{"DryRunResult",
                                 {
                                     rec::field(&R::action, "action"),
                                     rec::field(&R::dry_run, "dry_run"),
                                     rec::field(&R::impact, "impact"),
                                     rec::field(&R::plan, "plan"),
                                     rec::field(&R::warnings, "warnings").omit_when_empty(),
                                     rec::field(&R::confirm_command, "confirm_command").omit_when_absent(),
                                 }};
    return t;
}

// No field is omitted when checkpoints are off: `enabled` is false and the three texts are still
// written, empty unless the caller set them. Readers should test `enabled` rather than look for
// missing keys.
const rec::Table<CheckpointPlan>& record_table(rec::tag<CheckpointPlan>) {
    using R = CheckpointPlan;
    static const rec::Table<R> t{"CheckpointPlan",
                                 {
                                     rec::field(&R::enabled, "enabled"),
                                     rec::field(&R::directory, "directory"),
                                     rec::field(&R::identity, "identity"),
                                     rec::field(&R::lock, "lock"),
                                 }};
    return t;
}

// Like the checkpoint record, a disabled batch keeps its full shape, with both flags false and an
// empty `source` by default.
const rec::Table<BatchPlan>& record_table(rec::tag<BatchPlan>) {
    using R = BatchPlan;
    static const rec::Table<R> t{"BatchPlan",
                                 {
                                     rec::field(&R::enabled, "enabled"),
                                     rec::field(&R::source, "source"),
                                     rec::field(&R::records_success_failure, "records_success_failure"),
                                 }};
    return t;
}

const rec::Table<ReportPlan>& record_table(rec::tag<ReportPlan>) {
    using R = ReportPlan;
    static const rec::Table<R> t{"ReportPlan",
                                 {
                                     rec::field(&R::path, "path"),
                                     rec::field(&R::format, "format"),
                                 }};
    return t;
}

// The counts are plain integers that default to 0, so a 0 alone does not tell "nothing to do" from
// "not yet known". `unknown_until_discovery` is always written beside them to carry that
// difference.
const rec::Table<PlanSummary>& record_table(rec::tag<PlanSummary>) {
    using R = PlanSummary;
    static const rec::Table<R> t{"PlanSummary",
                                 {
                                     rec::field(&R::planned, "planned"),
                                     rec::field(&R::to_read, "to_read"),
                                     rec::field(&R::to_write, "to_write"),
                                     rec::field(&R::to_delete, "to_delete"),
                                     rec::field(&R::unknown_until_discovery, "unknown_until_discovery"),
                                 }};
    return t;
}

// `disabled_reason` is optional but has no `omit_when_absent()`, so its key stays and holds null
// when there is no reason. Adding the omission would change the output for readers that expect the
// key.
const rec::Table<ProgressPlan>& record_table(rec::tag<ProgressPlan>) {
    using R = ProgressPlan;
    static const rec::Table<R> t{"ProgressPlan",
                                 {
                                     rec::field(&R::enabled, "enabled"),
                                     rec::field(&R::render_to, "render_to"),
                                     rec::field(&R::disabled_reason, "disabled_reason"),
                                 }};
    return t;
}

const rec::Table<RequestPlanStep>& record_table(rec::tag<RequestPlanStep>) {
    using R = RequestPlanStep;
    static const rec::Table<R> t{"RequestPlanStep",
                                 {
                                     rec::field(&R::phase, "phase"),
                                     rec::field(&R::api, "api"),
                                     rec::field(&R::mutates, "mutates"),
                                     rec::field(&R::requires_force, "requires_force"),
                                 }};
    return t;
}

// Here an absent `destination` removes the key, unlike the null used for `disabled_reason`, so a
// sample that involves one location has just `operation` and `source`.
const rec::Table<PlanSample>& record_table(rec::tag<PlanSample>) {
    using R = PlanSample;
    static const rec::Table<R> t{"PlanSample",
                                 {
                                     rec::field(&R::operation, "operation"),
                                     rec::field(&R::source, "source"),
                                     rec::field(&R::destination, "destination").omit_when_absent(),
                                 }};
    return t;
}

// The nested records are written through their own tables, so a key renamed in one of those also
// changes this output. `list_echo` and `progress` share the `ProgressPlan` type and therefore the
// same shape. `warnings` is kept even when empty, in contrast to `DryRunResult`; only `source`,
// `destination`, `impact` and `confirm_command` can be missing.
const rec::Table<HighLevelPlan>& record_table(rec::tag<HighLevelPlan>) {
    using R = HighLevelPlan;
    static const rec::Table<R> t{"HighLevelPlan",
                                 {
                                     rec::field(&R::command, "command"),
                                     rec::field(&R::dry_run, "dry_run"),
                                     rec::field(&R::execution_status, "execution_status"),
                                     rec::field(&R::target, "target"),
                                     rec::field(&R::source, "source").omit_when_absent(),
                                     rec::field(&R::destination, "destination").omit_when_absent(),
                                     rec::field(&R::batch, "batch"),
                                     rec::field(&R::list_echo, "list_echo"),
                                     rec::field(&R::progress, "progress"),
                                     rec::field(&R::checkpoint, "checkpoint"),
                                     rec::field(&R::report, "report"),
                                     rec::field(&R::summary, "summary"),
                                     rec::field(&R::impact, "impact").omit_when_absent(),
                                     rec::field(&R::filters, "filters"),
                                     rec::field(&R::request_plan, "request_plan"),
                                     rec::field(&R::samples, "samples"),
                                     rec::field(&R::consistency_guards, "consistency_guards"),
                                     rec::field(&R::low_level_apis, "low_level_apis"),
                                     rec::field(&R::plan, "plan"),
                                     rec::field(&R::warnings, "warnings"),
                                     rec::field(&R::confirm_command, "confirm_command").omit_when_absent(),
                                 }};
    return t;
}

// The result is a plain `nlohmann::json`, whose objects sort their keys, so the order of fields in
// a table does not show in it: `affected_bytes` comes before `affected_objects` although the table
// lists them the other way round.
json to_value(const Impact& v) { return rec::to_json(v); }
json to_value(const DryRunResult& v) { return rec::to_json(v); }
json to_value(const CheckpointPlan& v) { return rec::to_json(v); }
json to_value(const BatchPlan& v) { return rec::to_json(v); }
json to_value(const ReportPlan& v) { return rec::to_json(v); }
json to_value(const PlanSummary& v) { return rec::to_json(v); }
json to_value(const ProgressPlan& v) { return rec::to_json(v); }
json to_value(const RequestPlanStep& v) { return rec::to_json(v); }
json to_value(const PlanSample& v) { return rec::to_json(v); }
json to_value(const HighLevelPlan& v) { return rec::to_json(v); }

}  // namespace mirel
