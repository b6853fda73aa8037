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
#include "core/agent/error.hpp"
#include "core/agent/global_args.hpp"
#include "zub/handler/common.hpp"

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

nlohmann::json describe_group(std::string_view group, std::string_view description,
                              const std::vector<SubcommandText>& subcommands);
CommandDescription describe_action(const BucketConfigOperation& op);
DryRunResult dry_run(const BucketConfigOperation& op);

Result<int> handle_group(GlobalArgs& g, const std::optional<ActionInput>& action, std::string_view group,
                         nlohmann::json group_description, const Builder& builder);

// The 29 groups: word ("cors"), describe text, describe subcommand list and
// builder. The group's words are its one word list in the command-line rows
// (cli::find_low_level_group); the runner refuses a verb outside it.
struct GroupRow {
    std::string_view word;
    std::string_view description;
    std::vector<SubcommandText> subcommands;
    Builder builder;  // empty: no operation of the group is built yet
};
const std::vector<GroupRow>& group_rows();
const GroupRow* find_group(std::string_view word);

// Entry of every group: `qo-zub <word> [verb]`.
Result<int> handle_bucket_config_command(GlobalArgs& g, std::string_view word, const std::optional<ActionInput>& action);

}  // namespace mirel::zub::handler::bucket_config
