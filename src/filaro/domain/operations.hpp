#pragma once
// The drive API operations (instances, spaces, files, folders, multipart
// uploads) and the per-item units of the transfers (one part, one range, one
// copied file). Every operation describes its request once and runs it
// through execute() with the handler of its reply.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "filaro/domain/bodies.hpp"
#include "filaro/domain/client.hpp"
#include "filaro/domain/pipeline.hpp"
#include "filaro/domain/records.hpp"

namespace mirel::filaro {

// ---- input records ----

struct ListFilesInput {
    std::string instance_id;
    std::string space_id;
    std::optional<std::string> prefix;
    std::optional<std::string> delimiter;
    std::optional<std::string> marker;
    std::optional<std::int32_t> limit;
    static ListFilesInput make(std::string_view instance, std::string_view space) {
        return {std::string(instance), std::string(space), {}, {}, {}, {}};
    }
};

struct PagingInput {
    std::optional<std::int32_t> limit;
    std::optional<std::string> marker;
};

struct GetFileInput {
    std::string instance_id;
    std::string space_id;
    std::string file_path;
    std::optional<std::string> range;
    std::optional<std::string> if_match;
    static GetFileInput make(std::string_view i, std::string_view s, std::string_view p) {
        return {std::string(i), std::string(s), std::string(p), {}, {}};
    }
};

struct DeleteFileInput {
    std::string instance_id;
    std::string space_id;
    std::string file_path;
    std::optional<std::string> if_match;
    static DeleteFileInput make(std::string i, std::string s, std::string p) {
        return {std::move(i), std::move(s), std::move(p), {}};
    }
};

struct GetSpaceByNameInput {
    std::string instance_id;
    std::string instance_name;
    std::string space_name;
    static GetSpaceByNameInput by_instance_id(std::string_view instance, std::string_view space_name) {
        return {std::string(instance), {}, std::string(space_name)};
    }
};

struct SpaceRefInput {
    std::string instance_id;
    std::string space_id;
};

struct PathRefInput {
    std::string instance_id;
    std::string space_id;
    std::string path;
};

// Bytes already in memory, or a local file read whole before sending.
struct UploadBodyFile {
    std::filesystem::path path;
};
using UploadBody = std::variant<std::string, UploadBodyFile>;

struct PutFileInput {
    std::string instance_id;
    std::string space_id;
    std::string file_path;
    UploadBody body;
    std::optional<std::uint64_t> content_length;
    std::optional<std::string> content_type;
    std::optional<MetaMap> meta;
    std::shared_ptr<TokenBucket> bandwidth_limiter;
    std::optional<bool> auto_index;
    // Optional: told each further count of body bytes, as the limiter lets
    // them pass or, without one, as they go out.
    std::function<void(std::uint64_t)> on_sent{};
};

struct UploadPartInput {
    std::string instance_id;
    std::string space_id;
    std::string file_path;
    std::string upload_id;
    std::int32_t part_number = 0;
    UploadBody body;
    std::optional<std::uint64_t> content_length;
};

struct DeleteFileOutput {
    ResponseMeta response_meta;
    std::string version_id;
    bool delete_marker = false;
};

struct HeadFileOutput {
    ResponseMeta response_meta;
    std::string content_type;
    std::string etag;
    std::string file_type;
    std::string storage_class;
    std::map<std::string, std::string> meta;
    std::int64_t size = 0;
    std::uint64_t crc64 = 0;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
    bool is_folder = false;
};

// ---- upload bodies ----

std::optional<std::uint64_t> upload_body_length(const UploadBody& body);
// The whole body; a length that differs from the announced one is refused.
DriveResult<std::string> read_upload_body(UploadBody body, std::optional<std::uint64_t> expected);

// ---- instances ----
DriveResult<ListInstancesOutput> list_instances(const FilaroClient& c, const PagingInput& in);
DriveResult<CreateInstanceOutput> create_instance(const FilaroClient& c, const CreateInstanceInput& in);
DriveResult<GetInstanceOutput> get_instance(const FilaroClient& c, std::string_view instance_id);
DriveResult<GetInstanceOutput> get_instance_by_name(const FilaroClient& c, std::string_view name);
DriveResult<DeleteInstanceOutput> delete_instance(const FilaroClient& c, std::string_view instance_id);

// ---- spaces ----
DriveResult<ListSpacesOutput> list_spaces(const FilaroClient& c, std::string_view instance_id, const PagingInput& in);
DriveResult<ListMySpacesOutput> list_my_spaces(const FilaroClient& c, std::string_view instance_id,
                                               const PagingInput& in);
DriveResult<ListMyGroupSpacesOutput> list_my_group_spaces(const FilaroClient& c, std::string_view instance_id,
                                                          const PagingInput& in);
DriveResult<CreateSpaceOutput> create_space(const FilaroClient& c, const CreateSpaceInput& in);
// Owner: the signed-in OAuth user, whatever the input says.
DriveResult<CreateSpaceOutput> create_space_with_owner_defaults(const FilaroClient& c, const CreateSpaceInput& in);
DriveResult<GetSpaceOutput> get_space(const FilaroClient& c, const SpaceRefInput& in);
DriveResult<GetSpaceOutput> get_space_by_name(const FilaroClient& c, const GetSpaceByNameInput& in);
DriveResult<DeleteSpaceOutput> delete_space(const FilaroClient& c, const SpaceRefInput& in);

// ---- files and folders ----
// Without what the reply names outside `prefix` (counted for the run's warning).
DriveResult<ListFilesOutput> list_files(const FilaroClient& c, const ListFilesInput& in);
DriveResult<PutFileOutput> put_file(const FilaroClient& c, PutFileInput in);
// Streams the body of the file (or of its range) into the consumer.
DriveResult<FileHeaderInfo> get_file(const FilaroClient& c, const GetFileInput& in, DownloadConsumer& consumer);
DriveResult<HeadFileOutput> head_file(const FilaroClient& c, const PathRefInput& in);
DriveResult<DeleteFileOutput> delete_file(const FilaroClient& c, const DeleteFileInput& in);
DriveResult<RenameFileOutput> rename_file(const FilaroClient& c, const RenameFileInput& in);
DriveResult<CopyFileOutput> copy_file(const FilaroClient& c, const CopyFileInput& in);
DriveResult<CreateFolderOutput> create_folder(const FilaroClient& c, const CreateFolderInput& in);
DriveResult<RenameFolderOutput> rename_folder(const FilaroClient& c, const RenameFolderInput& in);
DriveResult<DeleteFolderOutput> delete_folder(const FilaroClient& c, const PathRefInput& in);

// ---- multipart ----
DriveResult<InitiateMultipartUploadOutput> initiate_multipart_upload(const FilaroClient& c,
                                                                     const InitiateMultipartUploadInput& in);
// The limiter is charged once for the part's bytes, before the send, in
// small pieces; `on_sent` (optional) is told each further count of them,
// paced or, without a limiter, as they go out.
DriveResult<UploadPartOutput> upload_part(const FilaroClient& c, UploadPartInput in,
                                          const std::shared_ptr<TokenBucket>& limiter,
                                          std::function<void(std::uint64_t)> on_sent = {});
DriveResult<CompleteMultipartUploadOutput> complete_multipart_upload(const FilaroClient& c,
                                                                     const CompleteMultipartUploadInput& in);
// DELETE …:abortMultipart?uploadId=…
Result<void> abort_multipart_upload(const FilaroClient& c, std::string_view instance_id, std::string_view space_id,
                                    std::string_view file_path, std::string_view upload_id);

// ---- transfer items ----

struct PartUploadResult {
    std::string etag;
    std::int32_t part_number = 0;
    std::uint64_t size = 0;
};

struct PartUploadTask {
    std::string_view instance_id;
    std::string_view space_id;
    std::string_view file_path;
    std::filesystem::path source;
    std::string_view upload_id;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::int32_t part_number = 0;
    std::shared_ptr<TokenBucket> limiter;
    // Optional: told each further count of the part's bytes (see upload_part).
    std::function<void(std::uint64_t)> on_sent{};
};

// Reads the range, computes its CRC-64, uploads it and compares the part's
// CRC-64 that the service reports (0 means none).
Result<PartUploadResult> upload_part_item(const FilaroClient& c, const PartUploadTask& task);

struct RangeTask {
    std::string_view instance_id;
    std::string_view space_id;
    std::string_view file_path;
    std::string_view etag;
    std::uint64_t start = 0;
    std::uint64_t length = 1;
    std::filesystem::path part_file;
    std::shared_ptr<TokenBucket> limiter;
};

// "bytes={start}-{start+length-1}".
std::string range_header_value(std::uint64_t start, std::uint64_t length);

// One range under If-Match into its part file; exactly `length` bytes or the
// error (the part file is then removed).
Result<std::uint64_t> range_get_item(const FilaroClient& c, const RangeTask& task);

struct CopyItem {
    std::string instance_id;
    std::string space_id;
    std::string file_path;
    std::string dest_space_id;
    std::string dest_path;
    std::string source_etag;
    std::string source_text;
    std::string dest_text;
    std::string item_key;
    std::uint64_t progress = 0;
};

struct CopyItemResult {
    std::string source_text;
    std::string dest_text;
    std::string item_key;
    std::uint64_t progress = 0;
    Result<void> outcome;
};

CopyItemResult copy_file_item(const FilaroClient& c, CopyItem item);

// The body consumer of one range: writes the part file (created afresh on
// every attempt), each chunk charged to the limiter first, and checks the
// byte count at the end.
class RangePartWriter : public DownloadConsumer {
public:
    RangePartWriter(std::filesystem::path part_file, std::uint64_t expected, std::shared_ptr<TokenBucket> limiter,
                    net::Sleeper sleeper);
    ~RangePartWriter() override;
    DriveResult<void> begin(const FileHeaderInfo& info) override;
    DriveResult<void> chunk(std::string_view data) override;
    DriveResult<void> end() override;
    std::uint64_t written() const { return written_; }

private:
    void close_fd();
    std::filesystem::path path_;
    std::uint64_t expected_;
    std::shared_ptr<TokenBucket> limiter_;
    net::Sleeper sleeper_;
    int fd_ = -1;
    std::uint64_t written_ = 0;
};

// ---- OAuth listing ----

enum class BoundInstanceKind { NotOAuth, Unknown, Known };
struct BoundInstance {
    BoundInstanceKind kind = BoundInstanceKind::NotOAuth;
    std::string instance_id;
};
DriveResult<BoundInstance> bound_oauth_instance(const FilaroClient& c);

}  // namespace mirel::filaro
