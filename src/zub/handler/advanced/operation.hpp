#pragma once
// Control-plane ("advanced") operations: a static spec per action (method,
// path template, query items, body flag, endpoint kind) completed from the
// shared GenericArgs into one request, then described, planned, guarded and
// sent to the bucket endpoint or the control endpoint by one runner.

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/describe.hpp"
#include "core/agent/dry_run.hpp"
#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"
#include "zub/cli/control_plane_args.hpp"
#include "zub/handler/group_front.hpp"

namespace mirel::zub::handler::advanced {

using StrMap = std::map<std::string, std::string>;

enum class EndpointKind { DataPlane, ControlPlane };

enum class Source {
    Name, Bucket, Id, StyleName, JobId, Alias, Accelerator, AcceleratorId, BucketName, Domain, Az, Region,
    ResourceKrn, TagKeys, Tag, ObjectSetName, Object
};

struct QuerySpec {
    enum class Kind { Flag, Param, Key } kind = Kind::Flag;
    std::string_view name{};
    Source source = Source::Name;
};

struct AdvancedSpec {
    std::string_view command;
    std::string_view api;
    EndpointKind endpoint = EndpointKind::ControlPlane;
    std::string_view method;
    std::string_view path;
    std::vector<QuerySpec> query;
    bool has_body = false;
    std::string_view description() const { return api; }
};

struct AdvancedOperation {
    AdvancedSpec spec;
    std::string path;       // the template filled with the values as given (describe and plan)
    std::string sent_path;  // the same with each value encoded once as one segment: sent and signed
    std::optional<std::string> bucket;
    StrMap query;
    StrMap headers;
    std::optional<std::string> body;
    std::vector<CommandParameter> parameters;
    bool destructive = false;
    bool force = false;
    std::string target;
};

using cli::GenericArgs;

// The text of one source, or "missing required {name}".
Result<std::string> source_value(Source s, const GenericArgs& a, const std::optional<std::string>& region_fallback);
struct FilledPath {
    std::string text;  // values as given
    std::string sent;  // values percent-encoded ("/" included), so each stays one segment
};
// The template with its placeholders filled in one pass over the template, so
// a value is never filled again; empty, ".", ".." and values with control
// characters are refused.
Result<FilledPath> fill_path(std::string_view path, const GenericArgs& a,
                             const std::optional<std::string>& region_fallback);
Result<void> append_kv_pairs(StrMap& target, const std::vector<std::string>& pairs, std::string_view flag);
std::vector<CommandParameter> parameters(const AdvancedSpec& spec);
// The --config body after the API's own rule.
Result<std::string> advanced_body(const AdvancedSpec& spec, const GenericArgs& a,
                                  const std::optional<std::string>& region_fallback, std::string_view source);
// Headers the request signer owns; --header may not set them.
bool is_signer_owned_header(std::string_view name);
// What a delete confirms: the sent path on the control plane (with the
// values of identifying query items), the bucket on the data plane.
std::string operation_target(const AdvancedOperation& op);
Result<AdvancedOperation> build_operation(const AdvancedSpec& spec, const GenericArgs& a,
                                          const std::optional<std::string>& region_fallback);

RiskLevel operation_risk(const AdvancedOperation& op);
CommandDescription describe_action(const AdvancedOperation& op);
DryRunResult dry_run(const AdvancedOperation& op);

// The eight groups: word, describe action list and specs; the describe text
// is the word's command declaration's. The group's words are its one word
// list in the command-line rows (cli::find_low_level_group); a verb outside it
// is never built.
struct GroupRow {
    std::string_view word;
    std::vector<SubcommandText> actions;
    std::vector<AdvancedSpec> specs;  // in the order of `actions`
};
const std::vector<GroupRow>& group_rows();
const GroupRow* find_group(std::string_view word);
// The group's bare `--describe` record.
nlohmann::json describe_group(const GroupRow& row);
// The spec of `verb` in `group`, or "not available in this build".
Result<AdvancedOperation> group_operation(const GroupRow& group, std::string_view verb, const GenericArgs& a,
                                          const std::optional<std::string>& region_fallback);

struct ActionInput {
    std::string verb;
    GenericArgs args;
};
Result<int> handle_advanced_command(GlobalArgs& g, std::string_view word, const std::optional<ActionInput>& action);

}  // namespace mirel::zub::handler::advanced
