#pragma once

#include <chrono>
// The `qo-zub object` group: one dispatcher, one handler per action, the
// dry-run plans and the self-descriptions.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/parser.hpp"
#include "core/agent/describe.hpp"
#include "core/agent/dry_run.hpp"
#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"
#include "zub/client/zub_client.hpp"
#include "zub/handler/listing/location.hpp"

namespace mirel::zub::handler::object {

// The two objects of `object rename`.
struct RenameEnds {
    ObjectTarget source;
    ObjectTarget destination;
};

// The parsed action: its word and the verb's own matches. Its targets are
// made from the matches once, where first needed: the force check before the
// client and the action after it take the same value.
struct ObjectAction {
    std::string word;
    const mirel::cli::Matches* matches = nullptr;
    // The object of the positional URI or --bucket and --key.
    const Result<ObjectTarget>& target() const;
    // Both ends of `rename`, in one bucket.
    const Result<RenameEnds>& rename_ends() const;

    mutable std::optional<Result<ObjectTarget>> made_target{};
    mutable std::optional<Result<RenameEnds>> made_rename_ends{};
};

Result<int> handle_object_command(GlobalArgs& g, const std::optional<ObjectAction>& action);

// Pure builders: they read only the action word.
CommandDescription describe_object_action(std::string_view word);
nlohmann::json describe_object_group();
// The plan of one action, from its parsed arguments alone.
Result<DryRunResult> dry_run_object_action(const ObjectAction& action);

// ---- shared helpers ----
using HeaderMap = std::map<std::string, std::string>;
HeaderMap json_headers();
// A JSON document (inline or named by file:// / @ / an existing path), else
// key=value pairs. Input that plainly means JSON or a file (starts with '{',
// '[' or "file://") and fails to parse or read is an error instead.
Result<nlohmann::json> parse_json_or_kv(std::string_view text);
// Metadata keys and values must be legal header text.
Result<HeaderMap> object_write_headers(const std::optional<std::string>& content_type,
                                       const std::optional<std::string>& storage_class,
                                       const std::optional<std::string>& meta,
                                       const std::optional<std::string>& net_speed_test);
// x-zub-copy-source: "/bucket/key" percent-encoded keeping '/'.
std::string copy_source_header(std::string_view bucket, std::string_view key);
// The list target rules of `object list`.
struct ListTarget {
    std::string bucket;
    std::optional<std::string> prefix;
};
Result<ListTarget> object_list_target(const mirel::cli::Matches& m);
Result<std::pair<std::string, std::optional<std::string>>> parse_object_list_uri(std::string_view value);
bool is_textual_content_type(std::string_view content_type);

// Action handlers: each prints its one result or returns an error.
Result<void> run_object_action(const GlobalArgs& g, const ZubClient& client, const ObjectAction& action);

}  // namespace mirel::zub::handler::object

namespace mirel::zub::handler::object {

// The POST policy of a form upload: it pins the exact key and the exact body
// length, plus the signer's fields and one starts-with condition per given
// optional field. Compact JSON, members in name order.
struct FormPolicyInput {
    std::string bucket, key, algorithm, credential, date, expiration;
    std::uint64_t length = 0;
    bool content_type = false, storage_class = false, meta = false;
    std::optional<std::string> security_token;
};
std::string form_policy_json(const FormPolicyInput& in);
// The policy's expiration: UTC with exactly three millisecond digits, "Z".
std::string form_policy_expiration(std::chrono::system_clock::time_point at);
// Form field names and the file name are written between double quotes on
// a header line: quotes and line breaks are refused.
Result<void> check_form_token(std::string_view what, std::string_view value);
Result<void> handle_form_upload(const GlobalArgs& g, const ZubClient& c, const mirel::cli::Matches& m);

}  // namespace mirel::zub::handler::object
