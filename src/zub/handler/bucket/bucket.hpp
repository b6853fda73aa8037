#pragma once
// The `qo-zub bucket` group: create, head, delete, list, stat, info, location.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "cli/parser.hpp"
#include "core/agent/describe.hpp"
#include "core/agent/dry_run.hpp"
#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"

namespace mirel::zub::handler {

// The parsed action: its word and the verb's own matches.
struct BucketActionInput {
    std::string word;  // "create", "head", ...
    const mirel::cli::Matches* matches = nullptr;
};

Result<int> handle_bucket_command(GlobalArgs& g, const std::optional<BucketActionInput>& action);

nlohmann::json describe_bucket_group();
CommandDescription describe_bucket_action(std::string_view word);
// The action's plan; validation errors of create and list.
Result<DryRunResult> bucket_dry_run(const GlobalArgs& g, const BucketActionInput& action);

// The positional URI first, else --bucket; the bare bucket name.
Result<std::string> parse_bucket_arg(const std::optional<std::string>& uri, const std::optional<std::string>& flag);

}  // namespace mirel::zub::handler
