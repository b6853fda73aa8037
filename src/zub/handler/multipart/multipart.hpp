#pragma once
// The `qo-zub multipart` group: one request per action, the two listings
// (one page each, decoded), the plans and the self-descriptions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/describe.hpp"
#include "core/agent/dry_run.hpp"
#include "core/agent/envelope.hpp"
#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"
#include "zub/cli/multipart_args.hpp"
#include "zub/client/zub_client.hpp"

namespace mirel::zub::handler::multipart {

using cli::MultipartAction;

Result<int> handle_multipart_command(GlobalArgs& g, const std::optional<MultipartAction>& action);

// "create", "upload", ..., "list-parts", "list".
std::string_view multipart_action_name(const MultipartAction& action);
// "qo-zub multipart {word}".
std::string_view multipart_command_text(const MultipartAction& action);

// Pure builders: they look only at which action it is.
nlohmann::json describe_multipart_group();
CommandDescription describe_multipart_action(const MultipartAction& action);
// The plan of one action from its arguments alone; nothing is read or sent.
Result<DryRunResult> dry_run_multipart_action(const MultipartAction& action);
// The refusals every run and plan of the action meets before the force gate.
Result<void> validate_multipart_action(const MultipartAction& action);

inline const std::vector<std::string> MULTIPART_LIST_PARTS_TABLE_COLUMNS = {"part_number", "size", "etag",
                                                                           "last_modified"};
inline const std::vector<std::string> MULTIPART_LIST_TABLE_COLUMNS = {"key", "upload_id", "initiated", "storage_class"};

// One page of ListParts / ListMultipartUploads, with the decode retry: an
// envelope of the decoded record, the reply's request id and the pagination.
Result<Envelope> list_parts(const ZubClient& client, std::string_view bucket, std::string_view key,
                            std::string_view upload_id, std::optional<std::uint32_t> part_number_marker,
                            std::optional<std::uint32_t> max_parts, bool fetch_from_kv);
Result<Envelope> list_multipart_uploads(const ZubClient& client, std::string_view bucket,
                                        const std::optional<std::string>& prefix,
                                        const std::optional<std::string>& delimiter,
                                        const std::optional<std::string>& key_marker,
                                        const std::optional<std::string>& upload_id_marker,
                                        std::optional<std::uint32_t> max_uploads,
                                        const std::optional<std::string>& encoding_type, bool fetch_from_kv);

}  // namespace mirel::zub::handler::multipart
