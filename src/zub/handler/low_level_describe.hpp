#pragma once
// The one description builder of the low-level groups (bucket, object,
// multipart, turbo): an action's record from its row, its parameter list and
// its examples, and a group's record from its rows.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/describe.hpp"
#include "core/agent/dry_run.hpp"
#include "core/support/error.hpp"

namespace mirel::zub::handler {

// What a low-level action says of itself.
struct LowLevelActionText {
    std::string_view command;  // "qo-zub multipart create"
    std::string_view api, description;
    RiskLevel risk = RiskLevel::Low;
    bool pipe = false;
};

// An action's parameter rows, appended in order.
struct ParameterList {
    std::vector<CommandParameter> p;
    ParameterList& bucket(std::string_view desc = "Bucket name");
    ParameterList& object(std::string_view desc = "Object key");
    ParameterList& target() { return bucket().object(); }  // bucket and object path rows
    ParameterList& marker(std::string_view name);          // required query "Fixed marker query"
    ParameterList& q(std::string_view name, std::string_view desc, bool required = false);
    ParameterList& h(std::string_view name, std::string_view desc, bool required = false);
    ParameterList& b(std::string_view name, std::string_view desc, bool required = false);
    ParameterList& force(std::string_view desc);  // the "force" flag row
    // x-zub-acl and the six x-zub-grant-* header rows.
    ParameterList& acl();
    // A group's own recurring rows, kept in the chain.
    template <class F>
    ParameterList& then(F rows) {
        return rows(*this);
    }
};

// The record of one action; without examples, the "--help" and "--describe" pair.
CommandDescription describe_low_level_action(const LowLevelActionText& text, std::vector<CommandParameter> parameters,
                                             std::map<std::string, std::string> examples = {});

// One entry of a group's "subcommands" list; `description` (with the
// declaration's own Chinese, when it has one) is written only when given.
struct LowLevelGroupEntry {
    std::string_view name, api;
    RiskLevel risk = RiskLevel::Low;
    std::string_view description{}, description_zh{};
};
// The record of the group `word`, its text its command declaration's.
nlohmann::json describe_low_level_group(std::string_view word, std::span<const LowLevelGroupEntry> entries);

// The one-step plan of a low-level request: "{method} {target}", an estimate
// of "< 1s", and the body warning when given.
DryRunResult low_level_plan(std::string action, std::string_view method, std::string_view target, RiskLevel risk,
                            std::uint64_t affected_objects, std::string_view warning = {});

// "zub://{bucket}/{key}" of an object target, or its resolution error.
Result<std::string> object_target_preview(const std::optional<std::string>& uri,
                                          const std::optional<std::string>& bucket,
                                          const std::optional<std::string>& key);

// The last word of a command text: "abort" of "qo-zub multipart abort".
std::string_view action_word(std::string_view command);

// The plan target of a parsed action: the object target of a record that
// names one (uri, --bucket, --key); any other record goes to `bucket_target`.
template <class Action, class BucketTargetOf>
Result<std::string> action_plan_target(const Action& action, BucketTargetOf bucket_target) {
    return std::visit(
        [&](const auto& a) -> Result<std::string> {
            if constexpr (requires { a.uri; }) {
                return object_target_preview(a.uri, a.bucket, a.key);
            } else {
                return bucket_target(a);
            }
        },
        action);
}

}  // namespace mirel::zub::handler
