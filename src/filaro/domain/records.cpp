/*
 * Holds the JSON layout of the drive service's records and the small steps that complete or trim
 * them once decoded. Each record_table overload is picked by its tag type and ties the members of
 * one record to their keys, with nested records described by their own overload. No table has a
 * row for response_meta: JsonHandler attaches it after decoding, from the status and headers
 * rather than the body. Completing an upload result reads that meta, so it has to come after the
 * attachment. Trimming a listing works on the decoded entries alone.
 */
#include "filaro/domain/records.hpp"

#include <nlohmann/json.hpp>

#include "core/agent/request_tracker.hpp"
#include "core/support/ascii.hpp"
#include "core/support/outside_entries.hpp"

namespace mirel::filaro {

// Header names are stored in lower case, so lookups in the resulting map must use lower-case keys.
// The function cannot fail: a header it does not accept is left out, and a reply without a usable
// id gives an empty request_id.
ResponseMeta make_response_meta(std::uint16_t status, const net::HeaderList& headers) {
    ResponseMeta m;
    m.status_code = status;
    for (const auto& [name, value] : headers) {
        // A refused value drops that one header and leaves the rest of the reply's metadata
        // intact.
        if (!is_visible_ascii_header_value(value)) continue;
        // Assignment lets a repeated header replace the earlier one, whatever its case: "ETag: a"
        // followed by "etag: b" leaves a single entry, "etag" with "b".
        m.headers[ascii::lower(name)] = value;
    }
    // The order is the preference: x-request-id counts when x-zqd-request-id is absent, is not
    // visible ASCII or is rejected by sanitize_request_id. For example, with a rejected first
    // header and "r1" in the second, the id is what sanitizing "r1" yields.
    for (std::string_view h : {"x-zqd-request-id", "x-request-id"}) {
        auto v = net::find_header(headers, h);
        if (!v || !is_visible_ascii_header_value(*v)) continue;
        if (auto id = sanitize_request_id(*v)) {
            m.request_id = std::move(*id);
            // Stops at the first usable id; without this the second header would overwrite the
            // preferred one.
            break;
        }
    }
    return m;
}

// Passes the outcome of a reply to the tracker, if there is one; a null tracker makes this a
// no-op.
void publish_last_request_id(RequestTracker* tracker, const ResponseMeta& meta) {
    if (!tracker) return;
    // Just the 2xx range counts as success: 204 gives true, while 304 and 404 give false. This
    // agrees with the pipeline, where a 3xx is an error because redirects are not followed.
    bool ok = meta.status_code >= 200 && meta.status_code < 300;
    // An empty id is recorded as "no id" rather than as an empty text, and the call is still made
    // so that the tracker learns of the reply and its outcome.
    if (meta.request_id.empty())
        tracker->record(std::nullopt, ok);
    else
        tracker->record(meta.request_id, ok);
}

// Either sign is enough: a path ending in a slash, or the type "folder" in any letter case. So
// "a/b/" is a folder even with a blank type, and "a/b" is one if its type is "Folder".
bool is_folder_entry(const FileInfo& f) {
    // The emptiness test must come first, since back() on an empty string is undefined behaviour.
    if (!f.file_path.empty() && f.file_path.back() == '/') return true;
    return ascii::iequals(f.file_type, "folder");
}

// Restricts a listing to the entries that lie under the prefix, changing out in place. The
// comparison is plain text, not by path segment: the prefix "docs" also admits "docs2/a", whereas
// "docs/" does not. An empty prefix admits every entry, because every string starts with the empty
// one.
void drop_listed_outside(ListFilesOutput& out, std::string_view prefix) {
    auto itself = [&](std::string_view name) {
        // True when the name is the prefix without its final slash, that is, the listed folder
        // itself. For the prefix "docs/" (5 characters), "docs" passes as 4 + 1 = 5 and the texts
        // agree; "doc" fails on length, and "docs/" is already covered by the starts_with test
        // beside each use. An empty prefix never matches here, since size() + 1 is at least 1.
        return name.size() + 1 == prefix.size() && prefix.starts_with(name) && prefix.ends_with('/');
    };
    // The listed folder may appear among the files without its slash, so it is accepted there if
    // it is marked as a folder. A plain file named "docs" is not under "docs/" and does not
    // qualify.
    support::drop_outside(out.files, [&](const FileInfo& f) {
        return f.file_path.starts_with(prefix) || (is_folder_entry(f) && itself(f.file_path));
    });
    // Entries of this list are folders by definition, so the slashless form needs no further type
    // check.
    support::drop_outside(out.folders,
                          [&](const FolderInfo& f) { return f.folder.starts_with(prefix) || itself(f.folder); });
}

// Fills the gaps in an upload result with what the caller asked for. Values the service did send
// are kept, so the arguments serve as fallbacks and never override the reply.
void complete_put_file_output(PutFileOutput& out, std::string_view instance, std::string_view space,
                              std::string_view file_path) {
    if (out.instance_id.empty()) out.instance_id = std::string(instance);
    if (out.space_id.empty()) out.space_id = std::string(space);
    if (out.file_path.empty()) out.file_path = std::string(file_path);
    // Unlike the three fields above, the header wins over a version id decoded from the body. The
    // key is lower case because make_response_meta stores names that way; if the header is
    // missing, the decoded value stays.
    if (auto it = out.response_meta.headers.find("x-zqd-version-id"); it != out.response_meta.headers.end())
        out.version_id = it->second;
}

// ---- tables ----

const rec::Table<FileInfo>& record_table(rec::tag<FileInfo>) {
    using R = FileInfo;
    // Built on the first call and shared from then on; initialization of a function-local static
    // is thread-safe, and the returned reference stays valid for later callers. The same pattern
    // holds for every table below. The wire lists name the key spellings in use for one member, so
    // a new spelling belongs in the list, not in a second row.
    static const rec::Table<R> t{
        "FileInfo",
        {
            rec::field(&R::instance_id, "InstanceID").wire({"InstanceID", "InstanceId", "instanceId", "instance_id"}),
            rec::field(&R::space_id, "SpaceID").wire({"SpaceID", "SpaceId", "spaceId", "space_id"}),
            rec::field(&R::file_path, "FilePath").wire({"FilePath", "Path", "filePath", "file_path", "path"}),
            rec::field(&R::file_type, "FileType").wire({"FileType", "Type", "fileType", "file_type", "type"}),
            rec::field(&R::storage_class, "StorageClass").wire({"StorageClass", "storageClass", "storage_class"}),
            rec::field(&R::meta, "Meta").null_as_default(),
            rec::field(&R::hash_crc64_ecma, "HashCrc64Ecma")
                .wire({"HashCrc64Ecma", "HashCRC64ECMA", "hashCRC64ECMA", "hashCrc64Ecma", "hash_crc64_ecma"}),
            rec::field(&R::size, "Size")
                .wire({"Size", "ContentLength", "FileSize", "contentLength", "content_length", "fileSize", "file_size",
                       "size"}),
            rec::field(&R::etag, "Etag").wire({"Etag", "ETag", "etag"}),
            rec::field(&R::created_at, "CreatedAt").wire({"CreatedAt", "createdAt", "created_at"}),
            rec::field(&R::updated_at, "UpdatedAt").wire({"UpdatedAt", "updatedAt", "updated_at"}),
        }};
    return t;
}

const rec::Table<FolderInfo>& record_table(rec::tag<FolderInfo>) {
    using R = FolderInfo;
    // The folder's path may also arrive under the file path spellings, which lets an entry shaped
    // like a file record fill this member.
    static const rec::Table<R> t{
        "FolderInfo",
        {
            rec::field(&R::folder, "Folder").wire({"Folder", "FilePath", "filePath", "file_path", "folder"}),
            rec::field(&R::updated_at, "UpdatedAt").wire({"UpdatedAt", "updatedAt", "updated_at"}),
        }};
    return t;
}

const rec::Table<ListFilesOutput>& record_table(rec::tag<ListFilesOutput>) {
    using R = ListFilesOutput;
    // The entries of Folders and Files are decoded by the FolderInfo and FileInfo tables, so their
    // key spellings are maintained there.
    static const rec::Table<R> t{"ListFilesOutput",
                                 {
                                     rec::field(&R::next_marker, "NextMarker").wire({"NextMarker", "nextMarker", "next_marker"}),
                                     rec::field(&R::is_truncated, "IsTruncated").wire({"IsTruncated", "isTruncated", "is_truncated"}),
                                     rec::field(&R::folders, "Folders").wire({"Folders", "folders"}),
                                     rec::field(&R::files, "Files").wire({"Files", "files"}),
                                 }};
    return t;
}

const rec::Table<CreateFolderOutput>& record_table(rec::tag<CreateFolderOutput>) {
    using R = CreateFolderOutput;
    static const rec::Table<R> t{"CreateFolderOutput",
                                 {
                                     rec::field(&R::instance_id, "InstanceID"),
                                     rec::field(&R::space_id, "SpaceID"),
                                     rec::field(&R::folder_path, "FolderPath"),
                                     rec::field(&R::created_at, "CreatedAt"),
                                 }};
    return t;
}

const rec::Table<DeleteFolderOutput>& record_table(rec::tag<DeleteFolderOutput>) {
    static const rec::Table<DeleteFolderOutput> t{"DeleteFolderOutput",
                                                  {rec::field(&DeleteFolderOutput::folder_path, "FolderPath")}};
    return t;
}

const rec::Table<RenameFolderOutput>& record_table(rec::tag<RenameFolderOutput>) {
    static const rec::Table<RenameFolderOutput> t{"RenameFolderOutput",
                                                  {rec::field(&RenameFolderOutput::folder_path, "FolderPath")}};
    return t;
}

const rec::Table<RenameFileOutput>& record_table(rec::tag<RenameFileOutput>) {
    static const rec::Table<RenameFileOutput> t{"RenameFileOutput",
                                                {rec::field(&RenameFileOutput::file_path, "FilePath")}};
    return t;
}

const rec::Table<CopyFileOutput>& record_table(rec::tag<CopyFileOutput>) {
    static const rec::Table<CopyFileOutput> t{"CopyFileOutput",
                                              {
                                                  rec::field(&CopyFileOutput::copy_to_file_path, "CopyToFilePath"),
                                                  rec::field(&CopyFileOutput::status, "Status"),
                                              }};
    return t;
}

const rec::Table<PutFileOutput>& record_table(rec::tag<PutFileOutput>) {
    using R = PutFileOutput;
    // InstanceID, SpaceID and FilePath are not required here, as complete_put_file_output supplies
    // them when they are blank. VersionId can likewise be replaced from a response header.
    static const rec::Table<R> t{"PutFileOutput",
                                 {
                                     rec::field(&R::instance_id, "InstanceID"),
                                     rec::field(&R::space_id, "SpaceID"),
                                     rec::field(&R::file_path, "FilePath"),
                                     rec::field(&R::size, "Size"),
                                     rec::field(&R::etag, "Etag"),
                                     rec::field(&R::meta, "Meta").null_as_default(),
                                     rec::field(&R::hash_crc64_ecma, "HashCrc64Ecma"),
                                     rec::field(&R::version_id, "VersionId"),
                                 }};
    return t;
}

const rec::Table<CompleteMultipartUploadOutput>& record_table(rec::tag<CompleteMultipartUploadOutput>) {
    using R = CompleteMultipartUploadOutput;
    static const rec::Table<R> t{"CompleteMultipartUploadOutput",
                                 {
                                     rec::field(&R::instance_id, "InstanceID"),
                                     rec::field(&R::space_id, "SpaceID"),
                                     rec::field(&R::file_path, "FilePath"),
                                     rec::field(&R::size, "Size"),
                                     rec::field(&R::etag, "Etag"),
                                     rec::field(&R::meta, "Meta").null_as_default(),
                                     rec::field(&R::hash_crc64_ecma, "HashCrc64Ecma"),
                                 }};
    return t;
}

const rec::Table<InitiateMultipartUploadOutput>& record_table(rec::tag<InitiateMultipartUploadOutput>) {
    using R = InitiateMultipartUploadOutput;
    // A reply without UploadId fails to decode, and JsonHandler returns that as an error, so
    // callers do not continue with an upload they cannot name.
    static const rec::Table<R> t{"InitiateMultipartUploadOutput",
                                 {
                                     rec::field(&R::instance_id, "InstanceID"),
                                     rec::field(&R::space_id, "SpaceID"),
                                     rec::field(&R::file_path, "FilePath"),
                                     rec::field(&R::upload_id, "UploadId").required(),
                                 }};
    return t;
}

const rec::Table<UploadPartOutput>& record_table(rec::tag<UploadPartOutput>) {
    using R = UploadPartOutput;
    // PartNumber and ETag must both be present for a part to count as uploaded. The key here is
    // "ETag", while the PutFileOutput and CompleteMultipartUploadOutput tables use "Etag"; no
    // other spelling is listed in any of the three, so the rows are not interchangeable.
    static const rec::Table<R> t{"UploadPartOutput",
                                 {
                                     rec::field(&R::file_path, "FilePath"),
                                     rec::field(&R::part_number, "PartNumber").required(),
                                     rec::field(&R::etag, "ETag").required(),
                                     rec::field(&R::hash_crc64_ecma, "HashCrc64Ecma"),
                                 }};
    return t;
}

const rec::Table<DeleteSpaceOutput>& record_table(rec::tag<DeleteSpaceOutput>) {
    static const rec::Table<DeleteSpaceOutput> t{"DeleteSpaceOutput", {rec::field(&DeleteSpaceOutput::deleted, "Deleted")}};
    return t;
}

const rec::Table<DeleteInstanceOutput>& record_table(rec::tag<DeleteInstanceOutput>) {
    static const rec::Table<DeleteInstanceOutput> t{"DeleteInstanceOutput",
                                                    {rec::field(&DeleteInstanceOutput::deleted, "Deleted")}};
    return t;
}

const rec::Table<InstanceInfo>& record_table(rec::tag<InstanceInfo>) {
    using R = InstanceInfo;
    // No row is required, so an instance with few keys still decodes and the absent members keep
    // their defaults.
    static const rec::Table<R> t{"InstanceInfo",
                                 {
                                     rec::field(&R::instance_id, "InstanceID"),
                                     rec::field(&R::name, "Name"),
                                     rec::field(&R::display_name, "DisplayName"),
                                     rec::field(&R::description, "Description"),
                                     rec::field(&R::status, "Status"),
                                     rec::field(&R::run_state, "RunState"),
                                     rec::field(&R::space_count, "SpaceCount"),
                                     rec::field(&R::created_at, "CreatedAt"),
                                     rec::field(&R::updated_at, "UpdatedAt"),
                                 }};
    return t;
}

const rec::Table<SpaceInfo>& record_table(rec::tag<SpaceInfo>) {
    using R = SpaceInfo;
    static const rec::Table<R> t{"SpaceInfo",
                                 {
                                     rec::field(&R::instance_id, "InstanceID"),
                                     rec::field(&R::space_id, "SpaceID"),
                                     rec::field(&R::name, "Name"),
                                     rec::field(&R::display_name, "DisplayName"),
                                     rec::field(&R::description, "Description"),
                                     rec::field(&R::owner_type, "OwnerType"),
                                     rec::field(&R::owner_id, "OwnerId"),
                                     rec::field(&R::created_at, "CreatedAt"),
                                     rec::field(&R::updated_at, "UpdatedAt"),
                                 }};
    return t;
}

const rec::Table<ListInstancesOutput>& record_table(rec::tag<ListInstancesOutput>) {
    using R = ListInstancesOutput;
    static const rec::Table<R> t{"ListInstancesOutput",
                                 {
                                     rec::field(&R::instances, "Instances"),
                                     rec::field(&R::next_marker, "NextMarker"),
                                     rec::field(&R::is_truncated, "IsTruncated"),
                                 }};
    return t;
}

const rec::Table<ListSpacesOutput>& record_table(rec::tag<ListSpacesOutput>) {
    using R = ListSpacesOutput;
    static const rec::Table<R> t{"ListSpacesOutput",
                                 {
                                     rec::field(&R::spaces, "Spaces"),
                                     rec::field(&R::next_marker, "NextMarker"),
                                     rec::field(&R::is_truncated, "IsTruncated"),
                                 }};
    return t;
}

const rec::Table<ListMySpacesOutput>& record_table(rec::tag<ListMySpacesOutput>) {
    using R = ListMySpacesOutput;
    // There is no IsTruncated row, unlike in ListSpacesOutput, so the marker is the sole paging
    // information in this record.
    static const rec::Table<R> t{"ListMySpacesOutput",
                                 {
                                     rec::field(&R::spaces, "Spaces"),
                                     rec::field(&R::next_marker, "NextMarker"),
                                 }};
    return t;
}

const rec::Table<ListMyGroupSpacesOutput>& record_table(rec::tag<ListMyGroupSpacesOutput>) {
    using R = ListMyGroupSpacesOutput;
    static const rec::Table<R> t{"ListMyGroupSpacesOutput",
                                 {
                                     rec::field(&R::spaces, "Spaces"),
                                     rec::field(&R::root_space, "RootSpace"),
                                     rec::field(&R::next_marker, "NextMarker"),
                                 }};
    return t;
}

const rec::Table<GetInstanceOutput>& record_table(rec::tag<GetInstanceOutput>) {
    // The record sits inside an "Instance" object that must be present: the body {} is an error
    // instead of a blank instance. The requirement covers the wrapper alone, as the InstanceInfo
    // table demands nothing of the content. The three tables after this one follow the same rule
    // with "Instance" or "Space".
    static const rec::Table<GetInstanceOutput> t{"GetInstanceOutput",
                                                 {rec::field(&GetInstanceOutput::instance, "Instance").required()}};
    return t;
}

const rec::Table<CreateInstanceOutput>& record_table(rec::tag<CreateInstanceOutput>) {
    static const rec::Table<CreateInstanceOutput> t{"CreateInstanceOutput",
                                                    {rec::field(&CreateInstanceOutput::instance, "Instance").required()}};
    return t;
}

const rec::Table<GetSpaceOutput>& record_table(rec::tag<GetSpaceOutput>) {
    static const rec::Table<GetSpaceOutput> t{"GetSpaceOutput",
                                              {rec::field(&GetSpaceOutput::space, "Space").required()}};
    return t;
}

const rec::Table<CreateSpaceOutput>& record_table(rec::tag<CreateSpaceOutput>) {
    static const rec::Table<CreateSpaceOutput> t{"CreateSpaceOutput",
                                                 {rec::field(&CreateSpaceOutput::space, "Space").required()}};
    return t;
}

// Gives callers the JSON form of a single entry without exposing the table machinery to them;
// response metadata is not part of it, as the tables have no row for it.
nlohmann::json serialize_file_info(const FileInfo& f) { return rec::to_json(f); }
nlohmann::json serialize_folder_info(const FolderInfo& f) { return rec::to_json(f); }

}  // namespace mirel::filaro
