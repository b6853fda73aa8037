#pragma once
// Request bodies of the drive API (compact JSON, members in a fixed order)
// and the three form bodies of its OAuth server, with the operation input
// records they are written from; also the OAuth server's error body.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/record.hpp"
#include "filaro/domain/errors.hpp"

namespace mirel::filaro {

using MetaMap = std::map<std::string, std::string>;

struct CopyFileInput {
    std::string instance_id;
    std::string space_id;
    std::string file_path;
    std::string copy_to_space_id;
    std::string copy_to_path;
    std::optional<std::string> copy_source_if_match;
    bool auto_rename = false;
};

struct RenameFileInput {
    std::string instance_id;
    std::string space_id;
    std::string file_path;
    std::string new_file_path;
    bool forbid_overwrite = false;
};

struct RenameFolderInput {
    std::string instance_id;
    std::string space_id;
    std::string folder_path;
    std::string new_folder_path;
    bool forbid_overwrite = false;
};

struct CreateFolderInput {
    std::string instance_id;
    std::string space_id;
    std::string folder_path;
};

struct CreateSpaceInput {
    std::string instance_id;
    std::string space_name;
    std::optional<std::string> display_name;
    bool index_enabled = false;
    std::optional<std::string> description;
    std::optional<MetaMap> meta;
    std::optional<std::string> owner_type;
    std::optional<std::string> owner_id;
};

struct CreateInstanceInput {
    std::string name;
    std::optional<std::string> display_name;
    std::string description;
    MetaMap meta;
    std::optional<std::string> service_type;  // "saas", "paas" or "tarnwick"
};

struct CompletedPartEntry {
    std::int32_t part_number = 0;
    std::string etag;
};

struct CompleteMultipartUploadInput {
    std::string instance_id;
    std::string space_id;
    std::string file_path;
    std::string upload_id;
    std::vector<CompletedPartEntry> parts;
};

struct InitiateMultipartUploadInput {
    std::string instance_id;
    std::string space_id;
    std::string file_path;
    std::optional<std::string> content_type;
    std::optional<MetaMap> meta;
};

// Each writer gives the compact JSON text; a text that is not valid UTF-8
// fails with the JSON error.
DriveResult<std::string> serialize_copy_file_body(const CopyFileInput& in);
DriveResult<std::string> serialize_rename_file_body(const RenameFileInput& in);
DriveResult<std::string> serialize_rename_folder_body(const RenameFolderInput& in);
DriveResult<std::string> serialize_create_folder_body(const CreateFolderInput& in);
DriveResult<std::string> serialize_create_space_body(const CreateSpaceInput& in);
DriveResult<std::string> serialize_create_instance_body(const CreateInstanceInput& in);
DriveResult<std::string> serialize_complete_multipart_body(const CompleteMultipartUploadInput& in);
DriveResult<std::string> serialize_initiate_multipart_body(const InitiateMultipartUploadInput& in);

// OAuth form bodies (application/x-www-form-urlencoded, pairs in order).
std::string device_token_form(std::string_view device_code, std::string_view client_id);
std::string refresh_token_form(std::string_view refresh_token, std::string_view client_id);
std::string device_authorization_form(std::string_view client_id, std::string_view instance_id,
                                      std::string_view device_name);

// The OAuth server's error body: "error", "request_id", "interval".
struct OAuthErrorBody {
    std::string error;
    std::optional<std::string> request_id;
    std::optional<std::uint64_t> interval;
};
const rec::Table<OAuthErrorBody>& record_table(rec::tag<OAuthErrorBody>);
std::optional<OAuthErrorBody> read_oauth_error_body(std::string_view body);

}  // namespace mirel::filaro
