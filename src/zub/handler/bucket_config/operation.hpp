#pragma once
// Bucket-configuration operations: one request against one sub-resource of
// one bucket, built from a parsed action, then described, planned, guarded
// and sent by one runner shared by every group.

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "cli/parser.hpp"
#include "core/agent/describe.hpp"
#include "core/agent/dry_run.hpp"
#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"
#include "zub/cli/low_level_args.hpp"
#include "zub/handler/group_front.hpp"

namespace mirel::zub::handler::bucket_config {

using StrMap = std::map<std::string, std::string>;

struct BucketConfigOperation {
    std::string command;
    std::string api;
    std::string description;
    std::string method;
    std::string bucket;
    StrMap query;
    StrMap headers;
    std::optional<std::string> body;
    RiskLevel risk = RiskLevel::Low;
    std::vector<CommandParameter> parameters;
    bool supports_pipe = false;
    bool destructive = false;
    bool force = false;
    // "key=value" of the query values that name what inside the bucket is
    // addressed (an inventory id, a domain, a task id): shown in the
    // confirmation prompt; the confirmation target stays the bucket.
    std::vector<std::string> identity;
};

struct OpSpec {
    std::string_view command, api, description, method;
    RiskLevel risk = RiskLevel::Low;
    bool destructive = false;
};

// The record; a body without an exact "content-type" header gains
// "content-type: application/json".
BucketConfigOperation op_with_headers(const OpSpec& spec, std::string bucket, StrMap query, StrMap headers,
                                      std::optional<std::string> body, std::vector<CommandParameter> parameters,
                                      bool force);
StrMap query_flag(std::string_view key);

// Base64 of the body's MD5 digest.
std::string content_md5_base64(std::string_view body);
// The --config JSON (inline or a file) written again compactly, keys sorted.
Result<std::string> json_bytes_from_input(std::string_view input);
// "{command} requires --config JSON body" when absent.
Result<std::string> required_config_body(const std::optional<std::string>& config, std::string_view command);

// The parsed action of a group: its verb and that verb's own matches.
struct ActionInput {
    std::string verb;
    const mirel::cli::Matches* matches = nullptr;
};

// The action's record (a structure of zub/cli/bucket_config_args.hpp); a
// reader error, which a parsed command line never gives, is a validation error.
template <class T>
Result<T> read_args(const ActionInput& a) {
    auto r = T::from_arg_matches(*a.matches);
    if (!r) return fail(CliError::validation(r.error().message));
    return std::move(*r);
}
using Builder = std::function<Result<BucketConfigOperation>(const ActionInput&)>;

// ---- the operation table: one row per subcommand word of the 29 groups ----

// The option values a row reads, taken from the verb's own record.
struct ActionValues {
    cli::BucketTarget bucket;
    std::optional<std::string> config, content_md5;
    bool force = false;
    std::optional<std::string> id, domain, task_id, continuation_token, rule_id, storage_class;
};
using ValuesReader = Result<ActionValues> (*)(const ActionInput&);

enum class BodyKind { None, Config };  // Config: the --config document, re-serialised
enum class Md5Policy { None, GivenOnly, Auto };  // Auto: --content-md5, else the body's digest
enum class CheckOrder { BucketFirst, BodyFirst };  // which error wins when both are wrong
enum class MissingConfig { RequiresConfig, PayloadMode, UseServiceTopic };
// Where a query or header value comes from; Flag is the empty value.
enum class ValueFrom { Flag, Id, Domain, TaskId, ContinuationToken, RuleId, StorageClass };

struct QueryPart {
    std::string_view key{};
    ValueFrom from = ValueFrom::Flag;
};
struct ParamRow {
    std::string_view name;
    ParameterLocation location;
    bool required;
    std::string_view description;
};

struct OpRow;
// Rewrites the parsed --config value before it is written; may add query entries.
using BodyHook = Result<void> (*)(nlohmann::json& value, StrMap& query);
// Builds the whole operation (acl set, whose mode decides headers or body).
using BuildHook = Result<BucketConfigOperation> (*)(const OpRow& row, const ActionInput& a);

struct OpRow {
    // "qo-zub {group} {verb}", written whole so the capability scan finds it.
    std::string_view command{}, api{}, description{}, method{};
    QueryPart subresource{};
    std::vector<QueryPart> extra_query{};
    BodyKind body = BodyKind::None;
    Md5Policy md5 = Md5Policy::None;
    CheckOrder order = CheckOrder::BucketFirst;
    RiskLevel risk = RiskLevel::Low;
    std::vector<ParamRow> params{};  // after the leading `bucket` row
    ValuesReader read = nullptr;
    MissingConfig missing = MissingConfig::RequiresConfig;
    QueryPart header{};  // a header filled from an option (storageclass set)
    BodyHook body_hook = nullptr;
    BuildHook build = nullptr;

    std::string_view group() const;
    std::string_view verb() const;
    bool destructive() const { return method == "DELETE"; }
};
const std::vector<OpRow>& op_rows();
const OpRow* find_row(std::string_view group, std::string_view verb);
Result<BucketConfigOperation> build_operation(const OpRow& row, const ActionInput& a);
// The operation of a row as the generic columns make it, from given values.
Result<BucketConfigOperation> build_from_values(const OpRow& row, const ActionValues& v);

template <class R>
Result<ActionValues> values_of(const ActionInput& a) {
    auto r = read_args<R>(a);
    if (!r) return fail(r.error());
    ActionValues v;
    v.bucket = r->bucket;
    if constexpr (requires { r->config; }) v.config = r->config;
    if constexpr (requires { r->content_md5; }) v.content_md5 = r->content_md5;
    if constexpr (requires { r->force; }) v.force = r->force;
    if constexpr (requires { r->id; }) v.id = r->id;
    if constexpr (requires { r->domain; }) v.domain = r->domain;
    if constexpr (requires { r->task_id; }) v.task_id = r->task_id;
    if constexpr (requires { r->continuation_token; }) v.continuation_token = r->continuation_token;
    if constexpr (requires { r->rule_id; }) v.rule_id = r->rule_id;
    if constexpr (requires { r->storage_class; }) v.storage_class = r->storage_class;
    return v;
}

// Payload rules of the set actions that reshape their document.
Result<nlohmann::json> normalize_trash_payload(nlohmann::json value);
Result<nlohmann::json> normalize_cdn_notification_value(nlohmann::json value);
// Removes `field` and returns its text when it was a string not blank after trimming.
std::optional<std::string> take_optional_string(nlohmann::json& obj, std::string_view field);
// The hooks of the rows: trash and CDN-notification payload rules, acl set.
Result<void> trash_body_hook(nlohmann::json& value, StrMap& query);
Result<void> cdn_body_hook(nlohmann::json& value, StrMap& query);
Result<BucketConfigOperation> acl_set_operation(const OpRow& row, const ActionInput& a);
// Moves a string `TargetRedundancy` out of an object into the query.
Result<void> take_target_redundancy(nlohmann::json& value, StrMap& query);
// "{command} requires `{field}` to be one of: Enabled, Disabled".
Result<std::string> normalize_enum_value(std::string_view command, std::string_view field, std::string_view value);
// "qo-zub {group} set requires either a full JSON payload or field-level schema flags".
CliError payload_mode_error(std::string_view group);

CommandDescription describe_action(const BucketConfigOperation& op);
DryRunResult dry_run(const BucketConfigOperation& op);

Result<int> handle_group(GlobalArgs& g, const std::optional<ActionInput>& action, std::string_view group,
                         nlohmann::json group_description, const Builder& builder);

// The 29 groups: word ("cors") and describe subcommand list; the describe
// text is the word's command declaration's. Their operations are rows of
// op_rows(). The group's words are its one word list in the command-line rows
// (cli::find_low_level_group).
struct GroupRow {
    std::string_view word;
    std::vector<SubcommandText> subcommands;
};
const std::vector<GroupRow>& group_rows();
const GroupRow* find_group(std::string_view word);
// The group's bare `--describe` record.
nlohmann::json describe_group(const GroupRow& row);

// Entry of every group: `qo-zub <word> [verb]`.
Result<int> handle_bucket_config_command(GlobalArgs& g, std::string_view word, const std::optional<ActionInput>& action);

}  // namespace mirel::zub::handler::bucket_config
