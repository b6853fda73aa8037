#pragma once
// Drive reply records: files and folders, transfers and deletions, instances
// and spaces. Each is described once by a field table (records.cpp) and read
// with decode_reply<T>; FileInfo and FolderInfo also have an output form.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/net/http_client.hpp"
#include "core/support/record.hpp"

namespace mirel {
class RequestTracker;
}

namespace mirel::filaro {

// Response facts of a drive reply; never read from the body.
struct ResponseMeta {
    std::string request_id;
    std::map<std::string, std::string> headers;
    std::uint16_t status_code = 0;
};

// request_id from x-zqd-request-id, else x-request-id (printable, sanitised);
// headers whose values are tab/0x20..0x7E, lower-case names, last one wins.
ResponseMeta make_response_meta(std::uint16_t status, const net::HeaderList& headers);

// Records the reply's request id in the run's tracker. The process
// environment is never written here: worker threads must not call setenv;
// the run exports the last id to child processes from its main thread.
void publish_last_request_id(RequestTracker* tracker, const ResponseMeta& meta);

// ---- files and folders ----

struct FileInfo {
    std::string instance_id{};
    std::string space_id{};
    std::string file_path{};
    std::string file_type{};
    std::string storage_class{};
    std::map<std::string, std::string> meta{};
    std::uint64_t hash_crc64_ecma = 0;
    std::int64_t size = 0;
    std::string etag{};
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
};

struct FolderInfo {
    std::string folder;
    std::int64_t updated_at = 0;
};

struct ListFilesOutput {
    std::string next_marker;
    bool is_truncated = false;
    std::vector<FolderInfo> folders;
    std::vector<FileInfo> files;
    ResponseMeta response_meta;
};

struct CreateFolderOutput {
    std::string instance_id;
    std::string space_id;
    std::string folder_path;
    std::int64_t created_at = 0;
    ResponseMeta response_meta;
};

struct DeleteFolderOutput {
    std::string folder_path;
    ResponseMeta response_meta;
};

struct RenameFolderOutput {
    std::string folder_path;
    ResponseMeta response_meta;
};

struct RenameFileOutput {
    std::string file_path;
    ResponseMeta response_meta;
};

struct CopyFileOutput {
    std::string copy_to_file_path;
    std::string status;
    ResponseMeta response_meta;
};

// A listed file that stands for a folder: path ending in '/' or type
// "folder" in any letter case.
bool is_folder_entry(const FileInfo& f);

// A reply names nothing but what lies in the folder asked for: an entry
// outside `prefix`, or a folder that points elsewhere, is dropped (counted
// for the run's warning) before any command can delete, move, download or
// write it. The folder itself may come back as a folder entry; the readers
// pass over it.
void drop_listed_outside(ListFilesOutput& out, std::string_view prefix);

// ---- transfers and deletions ----

struct PutFileOutput {
    std::string instance_id;
    std::string space_id;
    std::string file_path;
    std::int64_t size = 0;
    std::string etag;
    std::map<std::string, std::string> meta;
    std::uint64_t hash_crc64_ecma = 0;
    std::string version_id;
    ResponseMeta response_meta;
};

struct CompleteMultipartUploadOutput {
    std::string instance_id;
    std::string space_id;
    std::string file_path;
    std::int64_t size = 0;
    std::string etag;
    std::map<std::string, std::string> meta;
    std::uint64_t hash_crc64_ecma = 0;
    ResponseMeta response_meta;
};

struct InitiateMultipartUploadOutput {
    std::string instance_id;
    std::string space_id;
    std::string file_path;
    std::string upload_id;
    ResponseMeta response_meta;
};

struct UploadPartOutput {
    std::string file_path;
    std::int32_t part_number = 0;
    std::string etag;
    std::uint64_t hash_crc64_ecma = 0;
    ResponseMeta response_meta;
};

struct DeleteSpaceOutput {
    bool deleted = false;
    ResponseMeta response_meta;
};

struct DeleteInstanceOutput {
    bool deleted = false;
    ResponseMeta response_meta;
};

// Empty instance, space or path take the request's; the reply header
// x-zqd-version-id (from response_meta) replaces version_id.
void complete_put_file_output(PutFileOutput& out, std::string_view instance, std::string_view space,
                              std::string_view file_path);

// ---- instances and spaces ----

struct InstanceInfo {
    std::string instance_id;
    std::string name;
    std::string display_name;
    std::string description;
    std::string status;
    std::string run_state;
    std::int64_t space_count = 0;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
};

struct SpaceInfo {
    std::string instance_id;
    std::string space_id;
    std::string name;
    std::string display_name;
    std::string description;
    std::string owner_type;
    std::string owner_id;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
};

struct ListInstancesOutput {
    std::vector<InstanceInfo> instances;
    std::string next_marker;
    bool is_truncated = false;
    ResponseMeta response_meta;
};

struct ListSpacesOutput {
    std::vector<SpaceInfo> spaces;
    std::string next_marker;
    bool is_truncated = false;
    ResponseMeta response_meta;
};

struct ListMySpacesOutput {
    std::vector<SpaceInfo> spaces;
    std::string next_marker;
    ResponseMeta response_meta;
};

struct ListMyGroupSpacesOutput {
    std::vector<SpaceInfo> spaces;
    std::optional<SpaceInfo> root_space;
    std::string next_marker;
    ResponseMeta response_meta;
};

struct GetInstanceOutput {
    InstanceInfo instance;
    ResponseMeta response_meta;
};
struct CreateInstanceOutput {
    InstanceInfo instance;
    ResponseMeta response_meta;
};
struct GetSpaceOutput {
    SpaceInfo space;
    ResponseMeta response_meta;
};
struct CreateSpaceOutput {
    SpaceInfo space;
    ResponseMeta response_meta;
};

#define MIREL_FILARO_RECORD(T) const rec::Table<T>& record_table(rec::tag<T>);
MIREL_FILARO_RECORD(FileInfo)
MIREL_FILARO_RECORD(FolderInfo)
MIREL_FILARO_RECORD(ListFilesOutput)
MIREL_FILARO_RECORD(CreateFolderOutput)
MIREL_FILARO_RECORD(DeleteFolderOutput)
MIREL_FILARO_RECORD(RenameFolderOutput)
MIREL_FILARO_RECORD(RenameFileOutput)
MIREL_FILARO_RECORD(CopyFileOutput)
MIREL_FILARO_RECORD(PutFileOutput)
MIREL_FILARO_RECORD(CompleteMultipartUploadOutput)
MIREL_FILARO_RECORD(InitiateMultipartUploadOutput)
MIREL_FILARO_RECORD(UploadPartOutput)
MIREL_FILARO_RECORD(DeleteSpaceOutput)
MIREL_FILARO_RECORD(DeleteInstanceOutput)
MIREL_FILARO_RECORD(InstanceInfo)
MIREL_FILARO_RECORD(SpaceInfo)
MIREL_FILARO_RECORD(ListInstancesOutput)
MIREL_FILARO_RECORD(ListSpacesOutput)
MIREL_FILARO_RECORD(ListMySpacesOutput)
MIREL_FILARO_RECORD(ListMyGroupSpacesOutput)
MIREL_FILARO_RECORD(GetInstanceOutput)
MIREL_FILARO_RECORD(CreateInstanceOutput)
MIREL_FILARO_RECORD(GetSpaceOutput)
MIREL_FILARO_RECORD(CreateSpaceOutput)
#undef MIREL_FILARO_RECORD

// Decodes a 2xx reply body into its record (response_meta left empty); the
// error is the JSON reader's text with its position.
template <class T>
std::expected<T, std::string> decode_reply(std::string_view body) {
    return rec::from_json<T>(body);
}

// Output forms of the listing items (all keys always written).
nlohmann::json serialize_file_info(const FileInfo& f);
nlohmann::json serialize_folder_info(const FolderInfo& f);

}  // namespace mirel::filaro
