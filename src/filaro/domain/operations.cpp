/*
 * Turns calls on the drive's HTTP API into requests and their replies into typed outputs. Ids and
 * paths that become part of a URL path are checked before the request goes out; then execute sends
 * it with a handler that decides how the reply is read: JSON, headers only, raw, or streamed to a
 * consumer. Upload bodies are read whole into memory and compared with their expected length
 * before sending, while downloads flow piece by piece into a DownloadConsumer such as
 * RangePartWriter. A multipart upload is tied together by its upload id: initiate, send parts,
 * then complete or abort. The item functions near the end wrap single operations for transfer work
 * and turn drive errors into CLI errors.
 */
#include "filaro/domain/operations.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "core/support/crypto.hpp"
#include "core/support/fd_io.hpp"
#include "core/support/protected_paths.hpp"

namespace mirel::filaro {

namespace {

constexpr std::string_view kJson = "application/json";
constexpr std::string_view kOctets = "application/octet-stream";

DriveResult<void> check_instance(std::string_view instance) { return check_target_text("instance id", instance, false); }

// The instance is checked before the space, so when both are bad the instance error is the one
// returned.
DriveResult<void> check_space(std::string_view instance, std::string_view space) {
    if (auto r = check_instance(instance); !r) return r;
    return check_target_text("space id", space, false);
}

// Extends the chain to instance, space, then path, stopping at the first failure. Callers pass
// "file path" or "folder path" as `what`, so the check knows which kind of path it was given.
DriveResult<void> check_path(std::string_view instance, std::string_view space, std::string_view what,
                             std::string_view path) {
    if (auto r = check_space(instance, space); !r) return r;
    return check_target_text(what, path, true);
}

// The path is joined as given, slashes included, and the suffix follows it with no separator.
// Instance i1, space s1, path a/b.txt and suffix :copy give
// /v1/instances/i1/spaces/s1/files/a/b.txt:copy.
std::string files_path(std::string_view i, std::string_view s, std::string_view p, std::string_view suffix = {}) {
    return fmt::format("/v1/instances/{}/spaces/{}/files/{}{}", i, s, p, suffix);
}

DriveRequest make(std::string method, std::string path) {
    DriveRequest r;
    r.method = std::move(method);
    r.path = std::move(path);
    return r;
}

// An empty list becomes nullopt, so a request without parameters has no query set at all rather
// than an empty one.
std::optional<QueryPairs> nonempty(QueryPairs q) {
    if (q.empty()) return std::nullopt;
    return q;
}

// T picks the decoder through JsonHandler<T>. The handler and the request live only for this call;
// execute borrows both, and the decoded value is what leaves.
template <class T>
DriveResult<T> send_json(const FilaroClient& c, DriveRequest req) {
    JsonHandler<T> h;
    return execute(c, req, h);
}

// Takes the serializer's result as it is, failure included, so callers can nest the serialize call
// in the argument list. A body that could not be serialized returns its own error here and nothing
// is sent.
template <class T>
DriveResult<T> send_json_body(const FilaroClient& c, DriveRequest req, DriveResult<std::string> body) {
    if (!body) return drive_fail(std::move(body.error()));
    req.body = std::move(*body);
    req.content_type = std::string(kJson);
    return send_json<T>(c, std::move(req));
}

// Fills only the fields the reply left empty, from the values the request was made with. A value
// the server did send is kept, even when it differs from the request.
void fill_location(std::string& instance, std::string& space, std::string& path, std::string_view i,
                   std::string_view s, std::string_view p) {
    if (instance.empty()) instance = std::string(i);
    if (space.empty()) space = std::string(s);
    if (path.empty()) path = std::string(p);
}

}  // namespace

// ---- upload bodies ----

std::optional<std::uint64_t> upload_body_length(const UploadBody& body) {
    // A size that cannot be read is not an error at this point: nullopt means "unknown", which
    // switches off the length comparison in read_upload_body. A file that is really missing or
    // unreadable is then reported by that function when it opens it.
    if (auto* b = std::get_if<std::string>(&body)) return b->size();
    std::error_code ec;
    auto n = std::filesystem::file_size(std::get<UploadBodyFile>(body).path, ec);
    if (ec) return std::nullopt;
    return n;
}

// Takes the body by value so that an in-memory string can be moved out instead of copied. Without
// an expected length any size is accepted; with one, the bytes must match exactly, so 8 bytes
// against an expected 10 is a client error.
DriveResult<std::string> read_upload_body(UploadBody body, std::optional<std::uint64_t> expected) {
    std::string bytes;
    if (auto* b = std::get_if<std::string>(&body)) {
        bytes = std::move(*b);
    } else {
        const auto& path = std::get<UploadBodyFile>(body).path;
        // Two different failures are told apart: an error from open_local_read itself is passed on
        // as a CLI error, while a result without a usable descriptor is reported from errno. That
        // errno must be read before any other call can change it.
        auto fd = support::open_local_read(path);
        if (!fd) return drive_fail(FilaroError::cli(fd.error()));
        if (!*fd) return drive_fail(FilaroError::body_io(IoError::from_errno(errno)));
        auto r = fdio::read_all(fd->fd);
        // The file can be closed before the result is looked at because the error code is held in
        // r, not in errno, so closing cannot overwrite it.
        fd->reset();
        if (!r) return drive_fail(FilaroError::body_io(IoError::from_errno(r.error())));
        bytes = std::move(*r);
    }
    if (expected && *expected != bytes.size())
        return drive_fail(FilaroError::client(
            fmt::format("body length mismatch: expected {} bytes, got {} bytes", *expected, bytes.size())));
    return bytes;
}

// ---- instances ----

DriveResult<ListInstancesOutput> list_instances(const FilaroClient& c, const PagingInput& in) {
    auto req = make("GET", "/v1/instances");
    req.query = nonempty(paging_query(in.limit, in.marker));
    return send_json<ListInstancesOutput>(c, std::move(req));
}

DriveResult<CreateInstanceOutput> create_instance(const FilaroClient& c, const CreateInstanceInput& in) {
    return send_json_body<CreateInstanceOutput>(c, make("POST", "/v1/instances"), serialize_create_instance_body(in));
}

DriveResult<GetInstanceOutput> get_instance(const FilaroClient& c, std::string_view instance_id) {
    if (auto r = check_instance(instance_id); !r) return drive_fail(std::move(r.error()));
    auto out = send_json<GetInstanceOutput>(c, make("GET", fmt::format("/v1/instances/{}", instance_id)));
    // A decoded reply may leave out the id. The caller's own id is filled in, so a successful
    // result carries the id that was asked for.
    if (out && out->instance.instance_id.empty()) out->instance.instance_id = std::string(instance_id);
    return out;
}

DriveResult<GetInstanceOutput> get_instance_by_name(const FilaroClient& c, std::string_view name) {
    // The name travels as a query value and not as part of the URL path, so it gets no
    // check_instance; being non-empty is the only rule here.
    if (name.empty()) return drive_fail(FilaroError::client("Name is required"));
    auto req = make("GET", "/v1/instances:getByName");
    req.query = QueryPairs{{"name", std::string(name)}};
    return send_json<GetInstanceOutput>(c, std::move(req));
}

DriveResult<DeleteInstanceOutput> delete_instance(const FilaroClient& c, std::string_view instance_id) {
    if (auto r = check_instance(instance_id); !r) return drive_fail(std::move(r.error()));
    return send_json<DeleteInstanceOutput>(c, make("DELETE", fmt::format("/v1/instances/{}", instance_id)));
}

// ---- spaces ----

namespace {
// Shared by the three space listings, which differ only in the last URL segment and the output
// type. `leaf` goes into the URL unchecked, so pass fixed literals as the callers below do.
template <class T>
DriveResult<T> list_space_kind(const FilaroClient& c, std::string_view instance_id, std::string_view leaf,
                               const PagingInput& in) {
    if (auto r = check_instance(instance_id); !r) return drive_fail(std::move(r.error()));
    auto req = make("GET", fmt::format("/v1/instances/{}/{}", instance_id, leaf));
    req.query = nonempty(paging_query(in.limit, in.marker));
    return send_json<T>(c, std::move(req));
}
}  // namespace

DriveResult<ListSpacesOutput> list_spaces(const FilaroClient& c, std::string_view instance_id, const PagingInput& in) {
    return list_space_kind<ListSpacesOutput>(c, instance_id, "spaces", in);
}

DriveResult<ListMySpacesOutput> list_my_spaces(const FilaroClient& c, std::string_view instance_id,
                                               const PagingInput& in) {
    return list_space_kind<ListMySpacesOutput>(c, instance_id, "myspaces", in);
}

DriveResult<ListMyGroupSpacesOutput> list_my_group_spaces(const FilaroClient& c, std::string_view instance_id,
                                                          const PagingInput& in) {
    return list_space_kind<ListMyGroupSpacesOutput>(c, instance_id, "mygroupspaces", in);
}

DriveResult<CreateSpaceOutput> create_space(const FilaroClient& c, const CreateSpaceInput& in) {
    if (auto r = check_instance(in.instance_id); !r) return drive_fail(std::move(r.error()));
    return send_json_body<CreateSpaceOutput>(c, make("POST", fmt::format("/v1/instances/{}/spaces", in.instance_id)),
                                             serialize_create_space_body(in));
}

// Creates a space owned by the logged-in user. It works only with OAuth, because the owner's id
// comes from the token source; other authentication is refused before any request.
DriveResult<CreateSpaceOutput> create_space_with_owner_defaults(const FilaroClient& c, const CreateSpaceInput& in) {
    auto* oauth = std::get_if<OAuthAuth>(&c.auth());
    if (!oauth) return drive_fail(FilaroError::client("OAuth Space owner defaults require OAuth authentication"));
    if (auto r = check_instance(in.instance_id); !r) return drive_fail(std::move(r.error()));
    // The same identity check every attempt makes: a usable token first,
    // then the user it belongs to.
    if (auto t = oauth->source->access_token(in.instance_id); !t) return drive_fail(FilaroError::cli(t.error()));
    auto user = oauth->source->user_id();
    if (!user) return drive_fail(FilaroError::cli(user.error()));
    // Getting no user id is not a failure of the source, so it arrives as an empty optional. It
    // must be caught here, since the owner id below is dereferenced without another test.
    if (!*user)
        return drive_fail(FilaroError::cli(CliError::validation(
            "[oauth_user_id_required] OAuth Space creation requires --owner-id or qo-filaro auth login --instance "
            "<instance_id> to load the selected user's ID")));
    // Works on a copy, so the caller's input stays unchanged. Both owner fields are overwritten,
    // which means an owner already set in `in` has no effect on this path.
    CreateSpaceInput body = in;
    body.owner_type = "user";
    body.owner_id = **user;
    return send_json_body<CreateSpaceOutput>(c, make("POST", fmt::format("/v1/instances/{}/spaces", in.instance_id)),
                                             serialize_create_space_body(body));
}

DriveResult<GetSpaceOutput> get_space(const FilaroClient& c, const SpaceRefInput& in) {
    if (auto r = check_space(in.instance_id, in.space_id); !r) return drive_fail(std::move(r.error()));
    return send_json<GetSpaceOutput>(c,
                                     make("GET", fmt::format("/v1/instances/{}/spaces/{}", in.instance_id, in.space_id)));
}

DriveResult<GetSpaceOutput> get_space_by_name(const FilaroClient& c, const GetSpaceByNameInput& in) {
    if (in.space_name.empty()) return drive_fail(FilaroError::client("SpaceName is required"));
    // Comparing the two empty() results is true when both are given and when neither is, which are
    // the two refused cases. With only the instance id set it compares false with true and the
    // call goes on.
    if (in.instance_id.empty() == in.instance_name.empty())
        return drive_fail(FilaroError::client("exactly one of InstanceID or InstanceName is required"));
    auto req = make("GET", "/v1/spaces:getByName");
    QueryPairs q{{"spaceName", in.space_name}};
    if (!in.instance_id.empty())
        q.emplace_back("instanceId", in.instance_id);
    else
        q.emplace_back("instanceName", in.instance_name);
    req.query = std::move(q);
    return send_json<GetSpaceOutput>(c, std::move(req));
}

DriveResult<DeleteSpaceOutput> delete_space(const FilaroClient& c, const SpaceRefInput& in) {
    if (auto r = check_space(in.instance_id, in.space_id); !r) return drive_fail(std::move(r.error()));
    return send_json<DeleteSpaceOutput>(
        c, make("DELETE", fmt::format("/v1/instances/{}/spaces/{}", in.instance_id, in.space_id)));
}

// ---- files and folders ----

DriveResult<ListFilesOutput> list_files(const FilaroClient& c, const ListFilesInput& in) {
    if (auto r = check_space(in.instance_id, in.space_id); !r) return drive_fail(std::move(r.error()));
    auto req = make("GET", fmt::format("/v1/instances/{}/spaces/{}/files", in.instance_id, in.space_id));
    QueryPairs q = paging_query(in.limit, in.marker);
    // Prefix and delimiter are sent whenever they are present, even as empty strings; only an
    // absent optional leaves the parameter out.
    if (in.prefix) q.emplace_back("prefix", *in.prefix);
    if (in.delimiter) q.emplace_back("delimiter", *in.delimiter);
    req.query = nonempty(std::move(q));
    auto out = send_json<ListFilesOutput>(c, std::move(req));
    // Runs only on a decoded reply and only when a prefix was asked for; a listing without a
    // prefix is returned as it came.
    if (out && in.prefix) drop_listed_outside(*out, *in.prefix);
    return out;
}

namespace {

// The limit is charged once, before the send, so its wait never counts
// against the request's time-out; a small piece at a time, each told to
// `on_sent`, so a bar moves meanwhile. What no limit paced is told as it
// goes out (the returned hook for the request); a resend counts nothing again.
std::function<void(std::uint64_t)> metered_body(const FilaroClient& c, std::uint64_t size,
                                                const std::shared_ptr<TokenBucket>& limiter,
                                                std::function<void(std::uint64_t)> on_sent) {
    const net::BodyMeter meter(size, limiter, c.sleeper(), std::move(on_sent));
    auto hook = meter.hook();
    if (hook && limiter) hook(size);
    return hook;
}

}  // namespace

// Takes the input by value because the body and the on_sent callback are moved out of it. The
// location fields stay in `in` and are still used after the send to complete the output.
DriveResult<PutFileOutput> put_file(const FilaroClient& c, PutFileInput in) {
    if (auto r = check_path(in.instance_id, in.space_id, "file path", in.file_path); !r)
        return drive_fail(std::move(r.error()));
    // A length given by the caller wins over the measured one. Either way it is fixed before the
    // body is read, so a file that grows or shrinks in between fails the comparison in
    // read_upload_body instead of being sent with a wrong length.
    auto length = in.content_length ? in.content_length : upload_body_length(in.body);
    auto bytes = read_upload_body(std::move(in.body), length);
    if (!bytes) return drive_fail(std::move(bytes.error()));
    auto req = make("POST", files_path(in.instance_id, in.space_id, in.file_path));
    // Bandwidth is charged only once the body has been read and its length has passed, so an
    // unreadable file uses up none of the limit. This must also stay above the move of *bytes,
    // after which its size could no longer be relied on.
    req.on_body_sent = metered_body(c, bytes->size(), in.bandwidth_limiter, std::move(in.on_sent));
    // Three states: absent sends no parameter and leaves the choice to the server, while true and
    // false are each sent explicitly.
    if (in.auto_index) req.query = QueryPairs{{"autoIndex", *in.auto_index ? "true" : "false"}};
    if (in.meta)
        for (const auto& [k, v] : *in.meta)
            if (auto r = meta_request_headers(req.headers, k, v); !r) return drive_fail(std::move(r.error()));
    req.content_type = in.content_type ? *in.content_type : std::string(kOctets);
    req.content_length = length;
    req.body = std::move(*bytes);
    auto out = send_json<PutFileOutput>(c, std::move(req));
    if (out) complete_put_file_output(*out, in.instance_id, in.space_id, in.file_path);
    return out;
}

// The content goes to `consumer` through the handler while execute runs; the return value holds
// only what the headers say. The consumer must therefore outlive the call, and a failure can come
// after it has already received part of the data.
DriveResult<FileHeaderInfo> get_file(const FilaroClient& c, const GetFileInput& in, DownloadConsumer& consumer) {
    if (auto r = check_path(in.instance_id, in.space_id, "file path", in.file_path); !r)
        return drive_fail(std::move(r.error()));
    auto headers = download_request_headers(in.range, in.if_match);
    if (!headers) return drive_fail(std::move(headers.error()));
    auto req = make("GET", files_path(in.instance_id, in.space_id, in.file_path));
    req.headers = std::move(*headers);
    DownloadHandler h(consumer);
    return execute(c, req, h);
}

DriveResult<HeadFileOutput> head_file(const FilaroClient& c, const PathRefInput& in) {
    if (auto r = check_path(in.instance_id, in.space_id, "file path", in.path); !r)
        return drive_fail(std::move(r.error()));
    RawHandler h;
    auto reply = execute(c, make("HEAD", files_path(in.instance_id, in.space_id, in.path)), h);
    if (!reply) return drive_fail(std::move(reply.error()));
    // The raw handler hands back the reply without a verdict on its status, so it has to be judged
    // here before any header is used. A HEAD reply has no body, so an error can be described only
    // from status and headers.
    if (auto e = error_for_reply(c, reply->status, reply->headers, {}, reply->secrets)) return drive_fail(std::move(*e));
    const auto& hd = reply->headers;
    HeadFileOutput out;
    out.response_meta = publish_reply_meta(c, reply->status, hd);
    out.content_type = header_string(hd, "content-type");
    out.etag = header_string(hd, "x-zqd-file-etag");
    out.file_type = header_string(hd, "x-zqd-file-type");
    out.storage_class = header_string(hd, "x-zqd-file-storage-class");
    out.meta = reply_user_metadata(hd);
    // A reply without a usable size header gives 0, so a size of 0 alone does not prove that the
    // file is empty.
    out.size = file_size_header(hd).value_or(0);
    out.crc64 = header_u64(hd, "x-zqd-file-hash-crc64-ecma");
    out.created_at = header_i64(hd, "x-zqd-file-created-at");
    out.updated_at = header_i64(hd, "x-zqd-file-updated-at");
    // Either of two headers can mark a folder, and only the exact text "true" counts. If both are
    // missing the entry is treated as a file.
    out.is_folder = header_string(hd, "x-zqd-is-folder") == "true" || header_string(hd, "x-zqd-file-is-folder") == "true";
    return out;
}

DriveResult<DeleteFileOutput> delete_file(const FilaroClient& c, const DeleteFileInput& in) {
    auto req = make("DELETE", files_path(in.instance_id, in.space_id, in.file_path));
    if (in.if_match) {
        // The value is checked before it becomes a header. When both the if-match value and the
        // path are bad, the header error is the one returned.
        if (!valid_header_value(*in.if_match))
            return drive_fail(FilaroError::client(fmt::format("invalid if-match header: {}", kHeaderValueReason)));
        req.headers.emplace_back("If-Match", *in.if_match);
    }
    if (auto r = check_path(in.instance_id, in.space_id, "file path", in.file_path); !r)
        return drive_fail(std::move(r.error()));
    EmptyHandler h;
    auto meta = execute(c, req, h);
    if (!meta) return drive_fail(std::move(meta.error()));
    DeleteFileOutput out;
    out.response_meta = std::move(*meta);
    const auto& m = out.response_meta.headers;
    // A delete answers through headers, not a body. When a header is missing, its output field
    // keeps its default value.
    if (auto it = m.find("x-zqd-version-id"); it != m.end()) out.version_id = it->second;
    if (auto it = m.find("x-zqd-delete-marker"); it != m.end()) out.delete_marker = it->second == "true";
    return out;
}

DriveResult<RenameFileOutput> rename_file(const FilaroClient& c, const RenameFileInput& in) {
    if (auto r = check_path(in.instance_id, in.space_id, "file path", in.file_path); !r)
        return drive_fail(std::move(r.error()));
    return send_json_body<RenameFileOutput>(c, make("POST", files_path(in.instance_id, in.space_id, in.file_path, ":rename")),
                                            serialize_rename_file_body(in));
}

DriveResult<CopyFileOutput> copy_file(const FilaroClient& c, const CopyFileInput& in) {
    auto req = make("POST", files_path(in.instance_id, in.space_id, in.file_path, ":copy"));
    if (in.copy_source_if_match) {
        if (!valid_header_value(*in.copy_source_if_match))
            return drive_fail(
                FilaroError::client(fmt::format("invalid copy-source-if-match header: {}", kHeaderValueReason)));
        req.headers.emplace_back("x-zqd-copy-source-if-match", *in.copy_source_if_match);
    }
    if (auto r = check_path(in.instance_id, in.space_id, "file path", in.file_path); !r)
        return drive_fail(std::move(r.error()));
    // The body is serialized only after the header value and the path have passed, so their errors
    // come before a serialization error.
    return send_json_body<CopyFileOutput>(c, std::move(req), serialize_copy_file_body(in));
}

DriveResult<CreateFolderOutput> create_folder(const FilaroClient& c, const CreateFolderInput& in) {
    if (auto r = check_space(in.instance_id, in.space_id); !r) return drive_fail(std::move(r.error()));
    return send_json_body<CreateFolderOutput>(
        c, make("POST", fmt::format("/v1/instances/{}/spaces/{}/folders", in.instance_id, in.space_id)),
        serialize_create_folder_body(in));
}

DriveResult<RenameFolderOutput> rename_folder(const FilaroClient& c, const RenameFolderInput& in) {
    if (auto r = check_path(in.instance_id, in.space_id, "folder path", in.folder_path); !r)
        return drive_fail(std::move(r.error()));
    return send_json_body<RenameFolderOutput>(
        c, make("POST", fmt::format("/v1/instances/{}/spaces/{}/folders/{}", in.instance_id, in.space_id, in.folder_path)),
        serialize_rename_folder_body(in));
}

DriveResult<DeleteFolderOutput> delete_folder(const FilaroClient& c, const PathRefInput& in) {
    if (auto r = check_path(in.instance_id, in.space_id, "folder path", in.path); !r)
        return drive_fail(std::move(r.error()));
    return send_json<DeleteFolderOutput>(
        c, make("DELETE", fmt::format("/v1/instances/{}/spaces/{}/folders/{}", in.instance_id, in.space_id, in.path)));
}

// ---- multipart ----

DriveResult<InitiateMultipartUploadOutput> initiate_multipart_upload(const FilaroClient& c,
                                                                     const InitiateMultipartUploadInput& in) {
    if (auto r = check_path(in.instance_id, in.space_id, "file path", in.file_path); !r)
        return drive_fail(std::move(r.error()));
    auto out = send_json_body<InitiateMultipartUploadOutput>(
        c, make("POST", files_path(in.instance_id, in.space_id, in.file_path, ":initiateMultipart")),
        serialize_initiate_multipart_body(in));
    if (out) fill_location(out->instance_id, out->space_id, out->file_path, in.instance_id, in.space_id, in.file_path);
    return out;
}

// Sends one part under an upload id already obtained. The body follows the same steps as in
// put_file: length, read, charge the limiter, then move the bytes into the request.
DriveResult<UploadPartOutput> upload_part(const FilaroClient& c, UploadPartInput in,
                                          const std::shared_ptr<TokenBucket>& limiter,
                                          std::function<void(std::uint64_t)> on_sent) {
    if (auto r = check_path(in.instance_id, in.space_id, "file path", in.file_path); !r)
        return drive_fail(std::move(r.error()));
    auto length = in.content_length ? in.content_length : upload_body_length(in.body);
    auto bytes = read_upload_body(std::move(in.body), length);
    if (!bytes) return drive_fail(std::move(bytes.error()));
    auto req = make("PUT", files_path(in.instance_id, in.space_id, in.file_path, ":uploadPart"));
    req.on_body_sent = metered_body(c, bytes->size(), limiter, std::move(on_sent));
    req.query = QueryPairs{{"uploadId", in.upload_id}, {"partNumber", std::to_string(in.part_number)}};
    req.content_type = std::string(kOctets);
    req.content_length = length;
    req.body = std::move(*bytes);
    return send_json<UploadPartOutput>(c, std::move(req));
}

DriveResult<CompleteMultipartUploadOutput> complete_multipart_upload(const FilaroClient& c,
                                                                     const CompleteMultipartUploadInput& in) {
    if (auto r = check_path(in.instance_id, in.space_id, "file path", in.file_path); !r)
        return drive_fail(std::move(r.error()));
    auto out = send_json_body<CompleteMultipartUploadOutput>(
        c, make("POST", files_path(in.instance_id, in.space_id, in.file_path, ":completeMultipart")),
        serialize_complete_multipart_body(in));
    if (out) fill_location(out->instance_id, out->space_id, out->file_path, in.instance_id, in.space_id, in.file_path);
    return out;
}

// Returns a CLI error instead of a drive error, converting both the check failure and the request
// failure. The reply's headers are dropped, since callers learn only whether the abort succeeded.
Result<void> abort_multipart_upload(const FilaroClient& c, std::string_view instance_id, std::string_view space_id,
                                    std::string_view file_path, std::string_view upload_id) {
    if (auto r = check_path(instance_id, space_id, "file path", file_path); !r)
        return fail(filaro_error_to_cli_error(r.error()));
    auto req = make("DELETE", files_path(instance_id, space_id, file_path, ":abortMultipart"));
    req.query = QueryPairs{{"uploadId", std::string(upload_id)}};
    EmptyHandler h;
    auto meta = execute(c, req, h);
    if (!meta) return fail(filaro_error_to_cli_error(meta.error()));
    return {};
}

// ---- items ----

Result<PartUploadResult> upload_part_item(const FilaroClient& c, const PartUploadTask& task) {
    auto opened = support::open_local_read(task.source);
    if (!opened) return fail(opened.error());
    if (!*opened) return fail(CliError::io_errno(errno));
    const int fd = opened->fd;
    std::string buf;
    // The reservation is capped at 16 MiB; a larger part still works, the buffer just grows as
    // data is appended.
    buf.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(task.size, 16'777'216)));
    std::uint64_t pos = task.offset;
    std::uint64_t left = task.size;
    char chunk[256 * 1024];
    while (left > 0) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof chunk));
        // pread takes an explicit offset, so the loop relies on pos alone and not on the
        // descriptor's file position. A read may return less than asked, and pos and left move by
        // what really came. A part of 600,000 bytes read in full chunks takes 262,144, 262,144 and
        // 75,712.
        ssize_t n = ::pread(fd, chunk, want, static_cast<off_t>(pos));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(CliError::io_errno(errno));
        if (n == 0) break;  // file shorter than planned: the length check below refuses it
        buf.append(chunk, static_cast<std::size_t>(n));
        pos += static_cast<std::uint64_t>(n);
        left -= static_cast<std::uint64_t>(n);
    }
    opened->reset();
    // The checksum must be taken before buf is moved into the upload input, which leaves nothing
    // dependable to compute it from.
    std::uint64_t local = crypto::crc64(buf);
    // The last value is the planned size, not the number of bytes read. If the file ended early,
    // upload_part finds the two different and refuses the part before sending it.
    UploadPartInput in{std::string(task.instance_id),
                       std::string(task.space_id),
                       std::string(task.file_path),
                       std::string(task.upload_id),
                       task.part_number,
                       std::move(buf),
                       task.size};
    auto out = upload_part(c, std::move(in), task.limiter, task.on_sent);
    if (!out) return fail(filaro_error_to_cli_error(out.error()));
    // A remote checksum of 0 is taken as "none given" and skips the comparison. Any other value
    // must equal the local one, or the part counts as failed although the server accepted it.
    if (out->hash_crc64_ecma != 0 && out->hash_crc64_ecma != local)
        return fail(CliError::transfer_failed(fmt::format("CRC64 mismatch for part {}: local={}, remote={}",
                                                          task.part_number, local, out->hash_crc64_ecma)));
    return PartUploadResult{std::move(out->etag), task.part_number, task.size};
}

// HTTP byte ranges include their last byte, hence the minus one: start 100 and length 50 give
// bytes=100-149. The length must be at least 1 and start + length must not overflow;
// range_get_item checks both before calling.
std::string range_header_value(std::uint64_t start, std::uint64_t length) {
    return fmt::format("bytes={}-{}", start, start + length - 1);
}

RangePartWriter::RangePartWriter(std::filesystem::path part_file, std::uint64_t expected,
                                 std::shared_ptr<TokenBucket> limiter, net::Sleeper sleeper)
    : path_(std::move(part_file)), expected_(expected), limiter_(std::move(limiter)), sleeper_(std::move(sleeper)) {}

// Closes the file when a download stops before end() was reached; after a normal end() there is
// nothing left to close.
RangePartWriter::~RangePartWriter() { close_fd(); }

// Resetting fd_ to -1 makes repeated calls harmless, which begin(), end() and the destructor
// depend on. Without it a second call could close a descriptor number that had since been reused.
void RangePartWriter::close_fd() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Can be called again on the same writer: the old descriptor is closed, the count returns to zero
// and O_TRUNC empties the file. Bytes from an earlier start are therefore neither kept nor
// counted.
DriveResult<void> RangePartWriter::begin(const FileHeaderInfo&) {
    close_fd();
    written_ = 0;
    if (auto kept = support::check_local_path(path_); !kept) return drive_fail(FilaroError::cli(kept.error()));
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) return drive_fail(FilaroError::cli(CliError::io_errno(errno)));
    return {};
}

DriveResult<void> RangePartWriter::chunk(std::string_view data) {
    // The wait comes before the write, so the pace holds back the data itself. written_ grows only
    // after the whole piece has been written, which keeps it usable for the length check in end().
    throttle_bandwidth(limiter_, data.size(), sleeper_);
    if (!fdio::write_all(fd_, data)) return drive_fail(FilaroError::cli(CliError::io_errno(errno)));
    written_ += data.size();
    return {};
}

DriveResult<void> RangePartWriter::end() {
    int rc = ::fsync(fd_);
    // errno is saved at once because close_fd() may change it before the error is built.
    int err = errno;
    close_fd();
    if (rc != 0) return drive_fail(FilaroError::cli(CliError::io_errno(err)));
    // Catches a body that ended early or ran over although every write worked: 400 bytes against
    // an expected 1000 is a failed transfer. A failed fsync is reported first.
    if (written_ != expected_)
        return drive_fail(FilaroError::cli(CliError::transfer_failed(fmt::format(
            "range download length mismatch for '{}': expected={}, actual={}", path_.string(), expected_, written_))));
    return {};
}

Result<std::uint64_t> range_get_item(const FilaroClient& c, const RangeTask& task) {
    // Refuses an empty range and one whose start + length would pass UINT64_MAX. Testing by
    // subtraction avoids the overflow itself: start UINT64_MAX with length 1 is refused, since it
    // is greater than UINT64_MAX - 1.
    if (task.length == 0 || task.start > UINT64_MAX - task.length)
        return fail(CliError::validation(fmt::format("invalid byte range: start {} length {}", task.start, task.length)));
    auto in = GetFileInput::make(task.instance_id, task.space_id, task.file_path);
    in.range = range_header_value(task.start, task.length);
    // Ties the range to the version the etag names, so ranges fetched separately are not put
    // together from different versions of the file.
    in.if_match = std::string(task.etag);
    // Checked before any request is made. A refused path also returns before the clean-up below,
    // so a file there is never removed.
    if (auto kept = support::check_local_path(task.part_file); !kept) return fail(kept.error());
    RangePartWriter writer(task.part_file, task.length, task.limiter, c.sleeper());
    auto r = get_file(c, in, writer);
    if (!r) {
        std::error_code ec;
        // Deletes the partial file so that it cannot be taken for a finished range. A failed
        // removal is ignored on purpose: the download error is the one worth reporting.
        std::filesystem::remove(task.part_file, ec);
        return fail(filaro_error_to_cli_error(r.error()));
    }
    return writer.written();
}

// Does not return early on failure: the result carries the item's texts, key and progress either
// way, so the caller can match it to its item. The outcome starts as success and is replaced only
// when the copy fails.
CopyItemResult copy_file_item(const FilaroClient& c, CopyItem item) {
    CopyFileInput in{item.instance_id, item.space_id,       item.file_path, item.dest_space_id,
                     item.dest_path,   item.source_etag, false};
    CopyItemResult out{std::move(item.source_text), std::move(item.dest_text), std::move(item.item_key), item.progress,
                       {}};
    auto r = copy_file(c, in);
    if (!r) out.outcome = fail(filaro_error_to_cli_error(r.error()));
    return out;
}

// Separates three answers from a real failure: no OAuth in use, a known instance, and OAuth
// without a usable instance. An empty stored id counts as Unknown, so Known comes with a non-empty
// id.
DriveResult<BoundInstance> bound_oauth_instance(const FilaroClient& c) {
    auto* oauth = std::get_if<OAuthAuth>(&c.auth());
    if (!oauth) return BoundInstance{BoundInstanceKind::NotOAuth, {}};
    auto b = oauth->source->bound_instance();
    if (!b) return drive_fail(FilaroError::cli(b.error()));
    if (*b && !(*b)->empty()) return BoundInstance{BoundInstanceKind::Known, **b};
    return BoundInstance{BoundInstanceKind::Unknown, {}};
}

}  // namespace mirel::filaro
