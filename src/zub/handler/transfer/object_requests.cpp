#include "zub/handler/transfer/object_requests.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/redact.hpp"
#include "core/config/resolve.hpp"
#include "core/support/ascii.hpp"
#include "core/support/crypto.hpp"
#include "core/support/percent.hpp"
#include "core/support/protected_paths.hpp"
#include "zub/domain/executor.hpp"
#include "zub/handler/listing/listing.hpp"

namespace mirel::zub::transfer {

namespace {

using nlohmann::json;

std::optional<std::string> find_upload_id_nested(const json& v) {
    if (v.is_array()) {
        for (const auto& e : v)
            if (auto r = find_upload_id_nested(e)) return r;
    } else if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (ascii::iequals(it.key(), "upload_id") && it->is_string()) return it->get<std::string>();
            if (auto r = find_upload_id_nested(*it)) return r;
        }
    }
    return std::nullopt;
}

// SHA-256 and CRC-64 in one read of the range.
Result<RangeDigest> hash_range(const std::string& path, std::uint64_t offset, std::optional<std::uint64_t> length) {
    auto opened = support::open_local_read(path);
    if (!opened) return fail(opened.error());
    int fd = std::exchange(opened->fd, -1);
    if (fd < 0) return fail(CliError::io(IoError::from_errno(errno, path)));
    crypto::Sha256 h;
    std::uint64_t crc = 0;
    std::vector<char> buf(1 << 20);
    std::uint64_t left = length.value_or(std::numeric_limits<std::uint64_t>::max());
    std::uint64_t pos = offset;
    while (left > 0) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buf.size()));
        ssize_t n = ::pread(fd, buf.data(), want, static_cast<off_t>(pos));
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            return fail(CliError::io(IoError::from_errno(e, path)));
        }
        if (n == 0) break;
        h.update(buf.data(), static_cast<std::size_t>(n));
        crc = crypto::crc64_update(crc, buf.data(), static_cast<std::size_t>(n));
        pos += static_cast<std::uint64_t>(n);
        left -= static_cast<std::uint64_t>(n);
    }
    ::close(fd);
    if (length && left != 0)
        return fail(CliError::io(IoError{IoKind::UnexpectedEof, fmt::format("{}: file shorter than expected", path)}));
    return RangeDigest{h.finish_hex(), crc};
}

}  // namespace

bool is_internal_edition(const ZubClient& client) { return client.edition().internal(); }

Result<void> refuse_internal_upload_storage_class(const EditionContext& edition, std::string_view command) {
    if (!edition.internal()) return {};
    return fail(CliError::validation(fmt::format(
        "{}: QuillZUB upload does not support --storage-class; PutObject/CreateMultipartUpload ignores "
        "x-zub-storage-class for object creation. Remove --storage-class or use a bucket default/lifecycle policy "
        "instead.",
        command)));
}

HeaderMap object_metadata_headers(const ObjectOptions& o, bool with_directive) {
    HeaderMap h;
    if (o.content_type) h["content-type"] = *o.content_type;
    if (o.storage_class) h["x-zub-storage-class"] = *o.storage_class;
    if (o.acl) h["x-zub-acl"] = *o.acl;
    if (with_directive && (o.content_type || o.storage_class || o.acl || !o.metadata.empty()))
        h["x-zub-metadata-directive"] = "REPLACE_NEW";
    for (const auto& [k, v] : o.metadata) h["x-zub-meta-" + k] = v;
    return h;
}

std::optional<std::string> extract_upload_id(const Envelope& reply) {
    const json& d = *reply.data;
    if (!d.is_object()) return std::nullopt;
    auto bit = d.find("body");
    if (bit == d.end() || bit->is_null()) return std::nullopt;
    const json& body = *bit;
    if (body.is_object())
        for (const char* k : {"upload_id", "UploadId", "uploadId", "uploadID"}) {
            auto it = body.find(k);
            if (it == body.end()) continue;
            if (it->is_string()) return it->get<std::string>();
            if (it->is_number_unsigned()) return std::to_string(it->get<std::uint64_t>());
            if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return std::to_string(it->get<std::int64_t>());
        }
    return find_upload_id_nested(body);
}

Result<std::string> file_sha256(const std::string& path) {
    auto d = hash_range(path, 0, std::nullopt);
    if (!d) return fail(d.error());
    return std::move(d->sha256);
}

Result<RangeDigest> file_range_digest(const std::string& path, std::uint64_t offset, std::uint64_t length) {
    return hash_range(path, offset, length);
}

std::uint64_t part_size_for(std::uint64_t size) {
    if (size <= kSinglePutLimit) return 20971520ull;
    if (size < 10737418240ull) return 52428800ull;
    return 104857600ull;
}

namespace {
constexpr std::string_view kCrcHeaders[] = {"x-zub-hash-crc64ecma", "x-hash-crc64ecma", "x-zub-crc64"};
}  // namespace

std::optional<std::uint64_t> response_crc64(const HeaderMap& headers) {
    for (std::string_view name : kCrcHeaders) {
        auto it = headers.find(std::string(name));
        if (it == headers.end()) continue;
        if (auto v = parse_u64_opt(it->second)) return v;
    }
    return std::nullopt;
}

std::map<std::string, std::string> upload_id_query(const ZubClient& client, std::string_view upload_id) {
    return {{std::string(high_level::upload_id_param_name(client)), std::string(upload_id)}};
}

std::map<std::string, std::string> part_number_query(const ZubClient& client, std::string_view upload_id,
                                                     std::uint32_t part_number) {
    auto q = upload_id_query(client, upload_id);
    q["partNumber"] = std::to_string(part_number);
    return q;
}

std::map<std::string, std::string> upload_part_copy_query(const ZubClient& client, std::string_view upload_id,
                                                          std::uint32_t part_number, std::uint64_t offset,
                                                          std::uint64_t length) {
    auto q = part_number_query(client, upload_id, part_number);
    if (is_internal_edition(client)) {
        q["startOffset"] = std::to_string(offset);
        q["partSize"] = std::to_string(length);
    }
    return q;
}

CopyObjectQuery copy_object_query(const ZubClient& client) {
    if (client.edition().copy_source == CopySourceForm::Internal) return {"POST", {{"copyobject", ""}}};
    return {"PUT", {}};
}

Result<CompleteRequest> complete_multipart_body(const ZubClient& client, std::string_view upload_id,
                                                const std::vector<CompletedPartRef>& parts) {
    if (parts.empty()) return fail(CliError::validation("CompleteMultipartUpload requires at least one part"));
    CompleteRequest r;
    r.query = upload_id_query(client, upload_id);
    if (is_internal_edition(client)) {
        std::string list;
        for (const auto& p : parts) {
            if (!list.empty()) list += ',';
            list += p.etag.empty() ? std::to_string(p.part_number) : fmt::format("{}:{}", p.part_number, p.etag);
        }
        r.body = list;
    } else {
        json arr = json::array();
        for (const auto& p : parts) arr.push_back(json{{"ETag", p.etag}, {"PartNumber", p.part_number}});
        r.body = json{{"Parts", arr}}.dump();
        r.headers["content-type"] = "application/json";
    }
    return r;
}

Result<void> check_header_value(std::string_view name, std::string_view value) {
    if (has_control_characters(value))
        return fail(CliError::validation(
            fmt::format("header {} must not contain control characters", name)));
    return {};
}

Result<std::string> copy_source_path(CopySourceForm form, std::string_view bucket, std::string_view key) {
    if (form == CopySourceForm::Internal)
        return uri::percent_encode(fmt::format("/{}/{}", bucket, uri::percent_encode(key, "/")));
    std::string v = "/" + uri::percent_encode(bucket) + "/" + uri::percent_encode(key, "/");
    if (auto r = check_header_value("x-zub-copy-source", std::string(bucket) + std::string(key)); !r)
        return fail(r.error());
    return v;
}

Result<std::optional<DestinationHead>> head_destination_object(const ZubClient& client, std::string_view bucket,
                                                               std::string_view key, std::string_view command) {
    auto r = execute_object_request(client, command, "HEAD", bucket, key, {}, {}, std::nullopt);
    if (!r) {
        if (r.error().variant() == CliError::Variant::ResourceNotFound) return std::optional<DestinationHead>{};
        return fail(r.error());
    }
    auto h = reply_headers(*r);
    DestinationHead d;
    d.key = std::string(key);
    if (auto it = h.find("content-length"); it != h.end()) d.size = parse_u64_opt(it->second).value_or(0);
    if (auto it = h.find("last-modified"); it != h.end()) d.last_modified = it->second;
    if (auto it = h.find("etag"); it != h.end()) d.etag = it->second;
    if (auto it = h.find("x-zub-storage-class"); it != h.end()) d.storage_class = it->second;
    return std::optional<DestinationHead>{std::move(d)};
}

}  // namespace mirel::zub::transfer
