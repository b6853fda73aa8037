#pragma once
// Object-storage reply records: the four listing replies (XML or JSON with the
// same names), the bucket list and location replies, and the results the
// bucket head, create and delete operations build from reply headers. Each is
// described once by a field table (records.cpp); read them with the decoders
// below and write them with rec::to_json.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/net/http_client.hpp"
#include "core/support/error.hpp"
#include "core/support/record.hpp"

namespace mirel::zub {

// ---- listings ----

struct ObjectOwner {
    std::string id;
    std::string display_name;
};

struct CommonPrefix {
    std::string prefix;
};

struct ObjectInfo {
    std::string key;
    std::string last_modified;
    std::string etag;
    std::uint64_t size = 0;
    std::string storage_class;
    std::optional<std::string> hash_crc64ecma;
    std::optional<std::string> object_type;
    std::optional<ObjectOwner> owner;
};

struct ListObjectsResponse {
    std::string name;
    std::string prefix;
    std::string delimiter;
    std::uint32_t max_keys = 0;
    std::uint32_t key_count = 0;
    bool is_truncated = false;
    std::optional<std::string> continuation_token;
    std::optional<std::string> next_continuation_token;
    std::optional<std::string> encoding_type;
    std::vector<ObjectInfo> contents;
    std::vector<CommonPrefix> common_prefixes;
};

struct ObjectVersion {
    std::string key;
    std::string version_id;
    bool is_latest = false;
    std::string last_modified;
    std::string etag;
    std::uint64_t size = 0;
    std::string storage_class;
    std::optional<std::string> hash_crc64ecma;
};

struct DeleteMarker {
    std::string key;
    std::string version_id;
    bool is_latest = false;
    std::string last_modified;
};

struct ListVersionsResponse {
    std::string name;
    std::string prefix;
    std::string delimiter;
    std::uint32_t max_keys = 0;
    bool is_truncated = false;
    std::optional<std::string> key_marker;
    std::optional<std::string> version_id_marker;
    std::optional<std::string> next_key_marker;
    std::optional<std::string> next_version_id_marker;
    std::optional<std::string> encoding_type;
    std::vector<ObjectVersion> versions;
    std::vector<DeleteMarker> delete_markers;
    std::vector<CommonPrefix> common_prefixes;
};

struct MultipartUploadInfo {
    std::string key;
    std::string upload_id;
    std::string initiated;
    std::string storage_class;
    std::optional<ObjectOwner> owner;
    std::optional<ObjectOwner> initiator;
};

struct ListMultipartUploadsResponse {
    std::string bucket;
    std::string prefix;
    std::string delimiter;
    std::uint32_t max_uploads = 0;
    bool is_truncated = false;
    std::optional<std::string> key_marker;
    std::optional<std::string> upload_id_marker;
    std::optional<std::string> next_key_marker;
    std::optional<std::string> next_upload_id_marker;
    std::optional<std::string> encoding_type;
    std::vector<MultipartUploadInfo> uploads;
    std::vector<CommonPrefix> common_prefixes;
};

struct PartInfo {
    std::uint32_t part_number = 0;
    std::string last_modified;
    std::string etag;
    std::uint64_t size = 0;
};

struct ListPartsResponse {
    std::string bucket;
    std::string key;
    std::string upload_id;
    std::string storage_class;
    std::uint32_t max_parts = 0;
    bool is_truncated = false;
    std::optional<std::uint32_t> part_number_marker;
    std::optional<std::uint32_t> next_part_number_marker;
    std::vector<PartInfo> parts;
    std::optional<ObjectOwner> owner;
};

const rec::Table<ObjectOwner>& record_table(rec::tag<ObjectOwner>);
const rec::Table<CommonPrefix>& record_table(rec::tag<CommonPrefix>);
const rec::Table<ObjectInfo>& record_table(rec::tag<ObjectInfo>);
const rec::Table<ListObjectsResponse>& record_table(rec::tag<ListObjectsResponse>);
const rec::Table<ObjectVersion>& record_table(rec::tag<ObjectVersion>);
const rec::Table<DeleteMarker>& record_table(rec::tag<DeleteMarker>);
const rec::Table<ListVersionsResponse>& record_table(rec::tag<ListVersionsResponse>);
const rec::Table<MultipartUploadInfo>& record_table(rec::tag<MultipartUploadInfo>);
const rec::Table<ListMultipartUploadsResponse>& record_table(rec::tag<ListMultipartUploadsResponse>);
const rec::Table<PartInfo>& record_table(rec::tag<PartInfo>);
const rec::Table<ListPartsResponse>& record_table(rec::tag<ListPartsResponse>);

// Listing decoders: a body whose first non-white character (Unicode
// White_Space) is '<' goes to the XML reader, any other to the JSON reader.
// Failure: CliError::unknown("Failed to parse {op} response: {xml|json}: {reader
// text} -- body: {first 200 characters}").
Result<ListObjectsResponse> parse_list_objects_response(std::string_view body, std::string_view operation);
Result<ListVersionsResponse> parse_list_versions_response(std::string_view body, std::string_view operation);
Result<ListMultipartUploadsResponse> parse_list_multipart_uploads_response(std::string_view body,
                                                                          std::string_view operation);
Result<ListPartsResponse> parse_list_parts_response(std::string_view body, std::string_view operation);

// The listing failure message, for callers that decode on their own.
std::string listing_parse_message(std::string_view operation, std::string_view detail, std::string_view body);

// ---- buckets ----

struct BucketOwner {
    std::string id;
};

struct BucketInfo {
    std::string name;
    std::string location;
    std::string creation_date;
    std::string extranet_endpoint;
    std::string intranet_endpoint;
    std::optional<std::string> project_name;
    std::optional<std::string> bucket_type;
};

struct ListBucketsResponse {
    std::vector<BucketInfo> buckets;
    BucketOwner owner;
};

// Output keeps the capitalised wire names.
struct GetBucketLocationResponse {
    std::string region;
    std::string extranet_endpoint;
    std::string intranet_endpoint;
};

struct HeadBucketOutput {
    std::string bucket;
    std::string region;
    std::string storage_class = "STANDARD";
    std::optional<std::string> az_redundancy;
    std::optional<std::string> bucket_type;
    std::optional<std::string> project_name;
};

struct CreateBucketOutput {
    std::string bucket;
    std::string location;
};

struct DeleteBucketOutput {
    std::string bucket;
    std::string message = "Bucket deleted successfully";
};

const rec::Table<BucketOwner>& record_table(rec::tag<BucketOwner>);
const rec::Table<BucketInfo>& record_table(rec::tag<BucketInfo>);
const rec::Table<ListBucketsResponse>& record_table(rec::tag<ListBucketsResponse>);
const rec::Table<GetBucketLocationResponse>& record_table(rec::tag<GetBucketLocationResponse>);
const rec::Table<HeadBucketOutput>& record_table(rec::tag<HeadBucketOutput>);
const rec::Table<CreateBucketOutput>& record_table(rec::tag<CreateBucketOutput>);
const rec::Table<DeleteBucketOutput>& record_table(rec::tag<DeleteBucketOutput>);

// JSON only; the error is the reader's text with its position.
std::expected<ListBucketsResponse, std::string> decode_list_buckets(std::string_view body);
std::expected<GetBucketLocationResponse, std::string> decode_bucket_location(std::string_view body);
// "Failed to parse ListBuckets response: {} -- body: {first 200 characters}"
std::string list_buckets_parse_message(std::string_view reader_message, std::string_view body);
// "Failed to parse GetBucketLocation response: {}"
std::string bucket_location_parse_message(std::string_view reader_message);

// Built from reply headers: each member from the first of its two header
// names whose value is non-empty and printable (tab, 0x20..0x7E).
HeadBucketOutput head_bucket_output(std::string_view bucket, const net::HeaderList& headers);
CreateBucketOutput create_bucket_output(std::string_view bucket, const net::HeaderList& headers);
DeleteBucketOutput delete_bucket_output(std::string_view bucket);
// A bucket type of "hns" in any letter case.
bool is_hns_bucket(const HeadBucketOutput& head);

}  // namespace mirel::zub
