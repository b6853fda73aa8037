#pragma once
// Small request helpers of the single-object transfers: the headers of an
// object's options, ETag and upload-id reading, the multipart queries and
// bodies, the copy-source header, sizes and CRC-64 headers.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/envelope.hpp"
#include "core/config/resolve.hpp"
#include "core/net/throttle.hpp"
#include "core/support/ascii.hpp"
#include "core/support/error.hpp"
#include "zub/client/zub_client.hpp"
#include "zub/handler/listing/reply_headers.hpp"
#include "zub/handler/listing/targets.hpp"

namespace mirel::zub::transfer {

using HeaderMap = std::map<std::string, std::string>;

// Request shapes follow the configured edition ("zub", also unset or an
// unknown name, is the internal one). Read afresh on every call.
bool is_internal_edition(const ZubClient& client);
// The internal edition's uploads cannot set a storage class at creation.
Result<void> refuse_internal_upload_storage_class(const EditionContext& edition, std::string_view command);

// Read by the listings and the target rules too, so they live below.
using high_level::etag_header;
using high_level::header_value;
using high_level::format_command_label;
using high_level::reply_headers;

struct ObjectOptions {
    std::optional<std::string> content_type;
    std::optional<std::string> storage_class;
    std::optional<std::string> acl;
    std::map<std::string, std::string> metadata;
};

Result<ObjectOptions> validate_object_headers(const std::optional<std::string>& content_type,
                                              const std::optional<std::string>& storage_class,
                                              const std::optional<std::string>& acl,
                                              const std::optional<std::string>& meta);
HeaderMap object_metadata_headers(const ObjectOptions& o, bool with_directive);

std::optional<std::string> extract_upload_id(const Envelope& reply);

Result<std::string> file_sha256(const std::string& path);
struct RangeDigest {
    std::string sha256;  // lower-case hex
    std::uint64_t crc64 = 0;
};
// Both digests of a byte range of a file, read once.
Result<RangeDigest> file_range_digest(const std::string& path, std::uint64_t offset, std::uint64_t length);

using ascii::parse_size_string;
using net::new_bandwidth_limiter;
// Any byte below 0x20, or 0x7F.
bool has_control_characters(std::string_view v);
// Decimal u64 with one optional leading '+'.
std::optional<std::uint64_t> parse_u64_opt(std::string_view text);
// Part size of every multipart transfer and ranged download.
std::uint64_t part_size_for(std::uint64_t size);
inline constexpr std::uint64_t kSinglePutLimit = 5368709120ull;

// The first of the CRC-64 headers that holds a decimal number.
std::optional<std::uint64_t> response_crc64(const HeaderMap& headers);

// Multipart queries (the upload-id parameter's spelling follows the edition).
std::map<std::string, std::string> upload_id_query(const ZubClient& client, std::string_view upload_id);
std::map<std::string, std::string> part_number_query(const ZubClient& client, std::string_view upload_id,
                                                     std::uint32_t part_number);
// UploadPartCopy: the part's query; the internal edition names the source
// range here ("startOffset", "partSize") instead of a range header.
std::map<std::string, std::string> upload_part_copy_query(const ZubClient& client, std::string_view upload_id,
                                                          std::uint32_t part_number, std::uint64_t offset,
                                                          std::uint64_t length);
// CopyObject: PUT in the public edition, POST with "copyobject" in the internal one.
struct CopyObjectQuery {
    std::string method;
    std::map<std::string, std::string> query;
};
CopyObjectQuery copy_object_query(const ZubClient& client);
struct CompletedPartRef {
    std::uint32_t part_number = 0;
    std::string etag;
};
struct CompleteRequest {
    std::map<std::string, std::string> query;
    HeaderMap headers;
    std::string body;
};
Result<CompleteRequest> complete_multipart_body(const ZubClient& client, std::string_view upload_id,
                                                const std::vector<CompletedPartRef>& parts);

// "x-zub-copy-source". Public edition: "/bucket/key" percent-encoded with
// "/" kept; header values reach the wire as given, so control characters are
// refused. Internal edition: the key encoded with "/" kept, then the whole
// "/bucket/key" encoded again with nothing kept.
Result<std::string> copy_source_path(CopySourceForm form, std::string_view bucket, std::string_view key);
Result<void> check_header_value(std::string_view name, std::string_view value);

struct DestinationHead {
    std::string key;
    std::uint64_t size = 0;
    std::optional<std::string> last_modified, etag, storage_class;
};
// Nothing when the object does not exist.
Result<std::optional<DestinationHead>> head_destination_object(const ZubClient& client, std::string_view bucket,
                                                               std::string_view key, std::string_view command);

}  // namespace mirel::zub::transfer
