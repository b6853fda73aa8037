#pragma once
// Small requests the batch and transfer commands share: a file as a streamed
// body, a bounded chunk of standard input, one page of a prefix listing and
// the delete guarded by If-Match.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/envelope.hpp"
#include "core/net/http_client.hpp"
#include "core/support/error.hpp"
#include "zub/client/zub_client.hpp"
#include "zub/handler/listing/listing.hpp"

namespace mirel::zub {

struct TransferItem;

// The whole file, read from its first byte whenever the body is sent; only
// the open can fail here.
Result<net::RequestBody> file_stream_body(const std::string& path);

// Reads from `fd` until `limit` bytes are held or input ends; never consumes
// more than `limit` bytes.
Result<std::string> read_stdin_chunk(int fd, std::uint64_t limit);

struct ObjectListPage {
    std::vector<high_level::ListedObject> objects;
    std::vector<std::string> common_prefixes;
    std::optional<std::string> next_continuation_token;  // present exactly when truncated
    std::optional<std::string> request_id;
    bool is_truncated = false;
};
// One ListObjects (v2) page of at most 1000 keys; an unreadable reply is
// retried within the client's budget.
Result<ObjectListPage> list_objects_page(const ZubClient& client, std::string_view bucket,
                                         const std::optional<std::string>& prefix,
                                         const std::optional<std::string>& delimiter,
                                         const std::optional<std::string>& continuation_token);

// DELETE of one object; with `if_match` (also an empty one) the service
// deletes only while the object still carries that ETag (412: conflict).
Result<Envelope> delete_object_if_match(const ZubClient& client, std::string_view command, std::string_view bucket,
                                        std::string_view key, const std::optional<std::string>& if_match);

// Removes the source of a moved item: a local file, or the object on the
// condition that it still carries the ETag it was listed with.
Result<void> mv_delete_source(const ZubClient* client, const TransferItem& item);

}  // namespace mirel::zub
