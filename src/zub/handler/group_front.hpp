#pragma once
// What the public-edition group handlers share: the runtime's client, the
// registry lookups they consult (wired at start-up), the leaf command path of
// the running invocation, and the output step after a change was made.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/command_inputs.hpp"
#include "core/agent/describe.hpp"
#include "core/agent/dry_run.hpp"
#include "core/agent/envelope.hpp"
#include "core/agent/global_args.hpp"
#include "core/config/runtime.hpp"
#include "core/support/error.hpp"
#include "zub/client/zub_client.hpp"

namespace mirel::zub::handler {

// The command registry as the handlers see it. Every slot may be empty, which
// reads as "the registry knows nothing".
struct RegistryLookups {
    // capability_row_for_command (without parameters) or find_command_tree_entry.
    std::function<bool(std::string_view path)> knows_command{};
    std::function<std::optional<CommandDescription>(std::string_view path)> describe_command_metadata{};
    // The violating command when the row is destructive, high or critical and force is false.
    std::function<std::optional<std::string>(std::string_view command, bool force)> registry_guard{};
    // The registry half of `qo-zub api` describe: for (group as given, action,
    // composed command) the members command, layer, capability_row and either
    // capability or command_metadata, plus "mode_kind" = "capability" or
    // "command"; none when neither the curated rows nor the tree know it, or
    // a validation error.
    std::function<Result<std::optional<nlohmann::json>>(std::string_view group, std::string_view action,
                                                        std::string_view command)>
        api_lookup{};
};
void set_registry_lookups(RegistryLookups lookups);
const RegistryLookups& registry_lookups();
std::optional<CommandDescription> describe_command_metadata(std::string_view path);

// "`{group}` requires a subcommand; use `{group} --help` or `{group} --describe`".
CliError missing_subcommand(std::string_view group);

// One subcommand of a group's `--describe` record: without a text of its
// own it shows its verb's about, as the group's word list declares it; a
// text of its own differs from that about on purpose.
struct SubcommandText {
    std::string_view name, description{};
};
// The bare `--describe` record of a bucket-configuration or control-plane
// group `word`: its text and its subcommands [{name, description}] in list
// order, each text declared (in Chinese inside a Chinese output).
nlohmann::json describe_verb_group(std::string_view word, const std::vector<SubcommandText>& subcommands);
// The bare `--describe` text of the group `word`: its command declaration's.
std::string group_describe_text(std::string_view word);

// The leaf command path named on the process command line: the longest run
// of words after the program (qo-zub/qo-zub-cli) or after "qo-zub", up to the
// first option, that the registry knows; else `group`.
std::string current_leaf_command_path(std::string_view group, const std::vector<std::string>& argv);
std::string current_leaf_command_path(std::string_view group);

// `--describe` of a group's action: the built action's description, else the
// registry's metadata of the leaf named on the command line, else the build error.
Result<int> output_action_description(const GlobalArgs& g, std::string_view group,
                                      const Result<CommandDescription>& built);

// A client of the runtime for `profile` (its own when absent), sharing the
// run's request tracker; unified mode signs with the unified-login provider.
Result<ZubClient> runtime_client(const ZubRuntime& runtime, const GlobalArgs& g, std::string_view service,
                                 const Profile* profile = nullptr);

// The runtime of the run and its own client for the service section "zub".
Result<ZubClient> zub_client_for(const GlobalArgs& g);

// Prints the result of a request that changed something on the service. The
// expression was checked before the request; should evaluating it still fail,
// the change is not reported as a failure: the unfiltered result is printed
// and the query problem goes to standard error.
Result<void> output_change_result(const GlobalArgs& g, const Envelope& e);

// The send path's own header check (token names; no CR, LF or NUL in
// values), run before anything is built, as a validation error.
Result<void> check_request_headers(const std::map<std::string, std::string>& headers);

// Prints the result of a request sent with `method`: as output_change_result
// when the method changes service state (anything but GET, HEAD, OPTIONS).
Result<void> output_request_result(const GlobalArgs& g, std::string_view method, const Envelope& e);

// The gates of a low-level group before any profile work: --describe (the
// action's record, or the group's without an action), the missing action,
// then --dry-run (the plan, or its error). A value is the command's answer;
// none lets the command run.
struct LowLevelFront {
    std::string_view group;              // "qo-zub multipart"
    std::optional<std::string> command;  // the action's command text; none without an action
    std::function<CommandDescription()> describe_action;
    std::function<nlohmann::json()> describe_group;
    std::function<Result<DryRunResult>()> plan;
};
std::optional<Result<int>> answer_low_level_front(const GlobalArgs& g, const LowLevelFront& front);

// The front of a group whose parsed action feeds pure builders.
template <class Action>
LowLevelFront action_front(std::string_view group, const std::optional<Action>& action,
                           std::string_view (*command_text)(const Action&),
                           CommandDescription (*describe_action)(const Action&), nlohmann::json (*describe_group)(),
                           Result<DryRunResult> (*plan)(const Action&)) {
    LowLevelFront f{group, std::nullopt, nullptr, describe_group, nullptr};
    if (!action) return f;
    f.command = std::string(command_text(*action));
    f.describe_action = [&a = *action, describe_action] { return describe_action(a); };
    f.plan = [&a = *action, plan] { return plan(a); };
    return f;
}

// Standard input and standard error are terminals and --quiet is off.
bool can_prompt(const GlobalArgs& g);

// The command the registry guard stops (a destructive, high or critical row
// without force). Without the registry's rows the caller's `destructive`
// decides.
std::optional<std::string> registry_guard_violation(std::string_view command, bool destructive, bool force);

// A number as the decimal text a header or query value takes.
template <class N>
std::optional<std::string> decimal_text(const std::optional<N>& n) {
    if (!n) return std::nullopt;
    return std::to_string(*n);
}

// Inserts (replacing) `name` with the value when there is one.
void insert_optional_header(std::map<std::string, std::string>& map, const std::string& name,
                     const std::optional<std::string>& value);

// x-zub-acl and the six x-zub-grant-* headers from the record's fields of
// those names, each when given.
template <class Args>
void insert_acl_headers(std::map<std::string, std::string>& h, const Args& a) {
    insert_optional_header(h, "x-zub-acl", a.acl);
    insert_optional_header(h, "x-zub-grant-full-control", a.grant_full_control);
    insert_optional_header(h, "x-zub-grant-read", a.grant_read);
    insert_optional_header(h, "x-zub-grant-read-non-list", a.grant_read_non_list);
    insert_optional_header(h, "x-zub-grant-read-acp", a.grant_read_acp);
    insert_optional_header(h, "x-zub-grant-write", a.grant_write);
    insert_optional_header(h, "x-zub-grant-write-acp", a.grant_write_acp);
}

// Prints a request's reply as output_request_result does, or passes its error on.
Result<void> print_request_reply(const GlobalArgs& g, std::string_view method, const Result<Envelope>& reply);

// Checks the headers, sends one object request with an optional in-memory
// body and prints the reply.
Result<void> send_object_and_print(const GlobalArgs& g, const ZubClient& client, std::string_view command,
                                   std::string_view method, std::string_view bucket, std::string_view key,
                                   std::map<std::string, std::string> query, std::map<std::string, std::string> headers,
                                   std::optional<std::string> body = std::nullopt);

// Sends one object request whose body came from classify_body_input: bytes
// as they are, or a file streamed with its SHA-256 as the payload hash and
// its length in content-length. `replayable` opens the file again for every
// attempt, so a retry resends it whole; otherwise the stream goes out once.
// The headers pass check_request_headers first.
Result<Envelope> send_object_body(const ZubClient& client, std::string_view command, std::string_view method,
                                  std::string_view bucket, std::string_view key, std::map<std::string, std::string> query,
                                  std::map<std::string, std::string> headers, const BodyInput& body, bool replayable);

}  // namespace mirel::zub::handler
