// Self-descriptions and plans of the turbo actions.

#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zub/handler/low_level_describe.hpp"
#include "zub/handler/turbo/turbo.hpp"

namespace mirel::zub::handler::turbo {

namespace {

using RL = RiskLevel;

// One row per action, in the order of the action's alternatives.
struct ActionRow {
    std::string_view command, api, description;
    RL risk;
    // Shown in the plan only; the handler names its method again in each request, so the two must
    // be changed together.
    std::string_view method;
    bool body_warning;
};
// action.index() picks the row: 0 open, 1 append, 2 list, 3 close. The switch in parameters_of
// relies on the same numbering.
constexpr ActionRow kActions[] = {
    {"qo-zub turbo open", "OpenTurbo", "Open a turbo write session", RL::Medium, "POST", true},
    {"qo-zub turbo append", "AppendTurbo", "Append data through turbo", RL::Medium, "POST", true},
    {"qo-zub turbo list", "ListOpenedTurbo", "List opened turbo sessions", RL::Low, "GET", false},
    {"qo-zub turbo close", "CloseTurbo", "Close a turbo write session", RL::Medium, "POST", true},
};
// Catches a missing or extra row, but not two swapped rows: those would still compile and give an
// action the wrong name, risk and method.
static_assert(std::size(kActions) == std::variant_size_v<TurboAction>);

constexpr std::string_view kBodyWarning =
    "Turbo request body is omitted from dry-run output; validate payload before execution.";


// Takes and returns the list by reference, which lets then(guard) sit in the middle of a call
// chain.
ParameterList& guard(ParameterList& P) {
    return P.h("x-traffic-limit", "Traffic limit").h("if-match-guard-object", "Guard object match condition");
}

// Reads the action's index and none of its values, so a description is the same whatever arguments
// were given.
std::vector<CommandParameter> parameters_of(const TurboAction& action) {
    ParameterList P;
    P.target();
    // The cases follow the order of the variant's alternatives. The default serves close, the last
    // one, and would also take an alternative added later, so a new action needs its own case here
    // besides its row in kActions.
    switch (action.index()) {
        case 0:
            P.h("Content-Type", "Content type")
                .h("Content-MD5", "Content-MD5 checksum")
                .h("x-hash-crc64ecma", "CRC64 checksum")
                .then(guard)
                .q("mode", "Open mode: 0=create open, 1=write open", true)
                .acl();
            break;
        case 1:
            P.b("body", "Append payload", true)
                .h("x-zub-turbo-token", "Turbo session token")
                .h("Content-MD5", "Content-MD5 checksum")
                .h("x-hash-crc64ecma", "CRC64 checksum")
                .then(guard)
                .acl();
            break;
        // List takes neither the guard headers nor the ACL ones; its handler sends no headers of
        // its own.
        case 2:
            P.marker("listopenedturbo")
                .q("marker", "Pagination marker")
                .q("max-keys", "Maximum keys per response")
                .q("prefix", "Prefix filter")
                .q("encoding-type", "Encoding type");
            break;
        default: P.then(guard).h("x-zub-turbo-token", "Turbo session token").acl(); break;
    }
    // P.p is a member of a local, which a plain return would copy; the explicit move avoids that.
    return std::move(P.p);
}

Result<std::string> plan_target(const TurboAction& action) {
    return action_plan_target(action, [](const auto& a) -> Result<std::string> {
        auto b = a.bucket.require();
        if (!b) return fail(b.error());
        return fmt::format("zub://{}/{}", *b, a.key.value_or(""));
    });
}

}  // namespace

// The view points at a string literal in kActions, so it stays valid after the action is gone.
std::string_view turbo_command_text(const TurboAction& action) { return kActions[action.index()].command; }

nlohmann::json describe_turbo_group() {
    std::vector<LowLevelGroupEntry> entries;
    for (const auto& r : kActions) entries.push_back({action_word(r.command), r.api, r.risk});
    return describe_low_level_group("turbo", entries);
}

CommandDescription describe_turbo_action(const TurboAction& action) {
    const ActionRow& r = kActions[action.index()];
    return describe_low_level_action({r.command, r.api, r.description, r.risk}, parameters_of(action));
}

Result<DryRunResult> dry_run_turbo_action(const TurboAction& action) {
    const ActionRow& r = kActions[action.index()];
    auto target = plan_target(action);
    if (!target) return fail(target.error());
    // The list row has body_warning false and passes an empty view; the other three pass the
    // warning text.
    return low_level_plan(std::string(r.command), r.method, *target, r.risk, 1,
                          r.body_warning ? kBodyWarning : std::string_view{});
}

}  // namespace mirel::zub::handler::turbo
