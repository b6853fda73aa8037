// `qo-zub object download`: to a file through a private temporary sibling,
// to standard output, or inside the result up to the inline limit.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "core/agent/checked_write.hpp"
#include "core/agent/envelope.hpp"
#include "core/agent/command_inputs.hpp"
#include "core/agent/output.hpp"
#include "core/support/crypto.hpp"
#include "core/support/fd_io.hpp"
#include "core/support/local_files.hpp"
#include "core/support/protected_paths.hpp"
#include "core/support/utf8.hpp"
#include "zub/domain/executor.hpp"
#include "zub/handler/group_front.hpp"
#include "zub/handler/listing/location.hpp"
#include "zub/handler/object/object.hpp"

namespace mirel::zub::handler::object {

namespace {

using mirel::cli::Matches;
using nlohmann::json;

constexpr std::string_view kCommand = "qo-zub object download";

// Owns the descriptor and the name of the partial file, so every early return closes and removes
// it. An fd of -1 and an empty path mean there is nothing left to release. Pass it by reference: a
// copy would close and unlink a second time.
struct TempFile {
    int fd = -1;
    std::filesystem::path path;
    ~TempFile() {
        if (fd >= 0) ::close(fd);
        if (!path.empty()) ::unlink(path.c_str());
    }
};

// A sibling of the destination that nobody else can have prepared: created
// exclusively, never through a symbolic link, with a random suffix.
Result<void> create_partial(const std::filesystem::path& dest, TempFile& out) {
    // The destination is checked before anything is created beside it, so a refused path leaves no
    // partial file behind.
    if (auto kept = support::check_local_path(dest); !kept) return kept;
    for (int tries = 0; tries < 8; ++tries) {
        // The same directory normally means the same filesystem, which the final rename needs. For
        // a bare name such as "out.bin" the parent is empty and the result stays relative to the
        // working directory.
        auto p = dest.parent_path() / support::temporary_name(dest, "zub-partial");
        // Mode 0600 keeps the partial file private to its owner. The finished download keeps that
        // mode, because rename moves the file as it is.
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            out.fd = fd;
            out.path = std::move(p);
            return {};
        }
        // Only a name collision is worth another random suffix. Other errors, such as a missing
        // directory, would repeat, so they are returned at once.
        if (errno != EEXIST) return fail(CliError::io_errno(errno));
    }
    return fail(CliError::io_errno(EEXIST));
}

// What one attempt leaves behind once its response has been consumed. The body keeps its default
// value when --body was given, because the bytes then go through the stream callback.
struct Attempt {
    std::string request_id;
    std::uint16_t status = 0;
    std::map<std::string, std::string> headers;
    InlineBody body;
};

}  // namespace

Result<void> handle_download(const GlobalArgs& g, const ZubClient& c, const Matches& m) {
    auto t = parse_object_target(m.value("uri"), m.value("bucket"), m.value("key"));
    if (!t) return fail(t.error());
    HeaderMap h;
    insert_optional_header(h, "range", m.value("range"));
    insert_optional_header(h, "If-Modified-Since", m.value("if_modified_since"));
    insert_optional_header(h, "If-Unmodified-Since", m.value("if_unmodified_since"));
    insert_optional_header(h, "If-Match", m.value("if_match"));
    insert_optional_header(h, "If-None-Match", m.value("if_none_match"));
    if (auto n = optional_u64(m, "traffic_limit")) h["x-traffic-limit"] = std::to_string(*n);
    insert_optional_header(h, "X-Replicated-From", m.value("replicated_from"));
    insert_optional_header(h, "X-From-Modular", m.value("from_modular"));
    if (auto ok = check_request_headers(h); !ok) return fail(ok.error());
    QueryMap q;
    insert_optional_header(q, "versionId", m.value("version_id"));
    insert_optional_header(q, "response-content-type", m.value("response_content_type"));
    insert_optional_header(q, "response-content-disposition", m.value("response_content_disposition"));
    insert_optional_header(q, "response-cache-control", m.value("response_cache_control"));
    insert_optional_header(q, "response-expires", m.value("response_expires"));
    if (auto n = optional_u64(m, "part_number")) q["partNumber"] = std::to_string(*n);

    auto req = object_request(c, "GET", t->bucket, t->key, std::move(q), std::move(h), std::nullopt);
    if (!req) return fail(req.error());
    // Selects one of three routes: absent keeps the body for the result, "-" streams to standard
    // output, and any other value names a file.
    const auto body = m.value("body");

    // Attempts of the streamed paths start here: the file begins afresh, and
    // bytes already on standard output are never sent twice.
    TempFile tmp;
    // Bytes written by the current attempt. It guards against repeating output on standard output
    // and becomes the size reported for a file.
    std::uint64_t written = 0;
    // Only the exact text "-" means standard output; a file of that name can be given as "./-".
    const bool to_stdout = body && *body == "-";
    int out_fd = 1;
    if (body && !to_stdout) {
        // A device or a pipe named as the file would be replaced by the rename.
        if (auto ok = support::refuse_special_destination(*body); !ok) return fail(ok.error());
        if (auto ok = create_partial(std::filesystem::path(*body), tmp); !ok) return fail(ok.error());
        out_fd = tmp.fd;
    }
    // A GET sends no payload, so each attempt carries the hash of zero bytes, computed once here.
    const std::string empty_hash = crypto::sha256_hex("");
    // Prepares the destination for an attempt and supplies its empty request body. It holds
    // references to tmp and written, so it must be used before this function returns.
    BodyFactory per_attempt = [&]() -> Result<StreamBody> {
        // If 4096 bytes went out before a break, a further attempt fails here and reports 4096. A
        // break before the first byte leaves written at 0, and the attempt may go ahead.
        if (to_stdout && written > 0)
            return fail(CliError::transfer_failed(fmt::format(
                "download to standard output was interrupted after {} bytes and is not repeated", written)));
        if (tmp.fd >= 0) {
            // Both calls are needed. Truncation does not move the file offset, so after 1000 bytes
            // of a failed attempt the next write would land at offset 1000 and leave a hole of
            // zeros before it.
            if (::ftruncate(tmp.fd, 0) != 0 || ::lseek(tmp.fd, 0, SEEK_SET) != 0)
                return fail(CliError::io_errno(errno));
            // Without this reset the reported size would add up the bytes of failed attempts.
            written = 0;
        }
        return StreamBody{std::monostate{}, empty_hash};
    };
    ReadOptions read = raw_read_options();
    if (body)
        read.stream = [&](const net::ResponseHead&, std::string_view chunk) -> Result<void> {
            if (to_stdout) {
                // A reader that closed standard output ends the command with this I/O error.
                if (auto w = write_body_output(out_fd, chunk); !w) return fail(w.error());
            } else if (!fdio::write_all(out_fd, chunk)) {
                return fail(CliError::io_errno(errno));
            }
            // Counted only after the whole chunk was written; a failed write has already returned.
            written += chunk.size();
            return {};
        };
    // Turns a response into an Attempt. The request id and status are read first because
    // check_response takes the response by move.
    std::function<Result<Attempt>(ZubResponse&&)> consumer = [&](ZubResponse&& resp) -> Result<Attempt> {
        Attempt a;
        a.request_id = extract_request_id(resp.headers);
        a.status = resp.status;
        auto checked = check_response(c, std::move(resp));
        if (!checked) return fail(checked.error());
        a.headers = extract_headers(checked->headers);
        if (!body) a.body = std::move(checked->body);
        return a;
    };
    auto r = send_and_consume<Attempt>(c, *req, read, consumer, per_attempt);
    if (!r) return fail(r.error());
    // Standard output has carried the object's bytes, so no result envelope is produced on this
    // route.
    if (to_stdout) return {};
    if (body) {
        // The data is flushed before the file gets its final name, so the rename does not publish
        // contents that are still waiting to reach the disk.
        if (::fsync(tmp.fd) != 0 || ::close(tmp.fd) != 0) {
            tmp.fd = -1;
            return fail(CliError::io_errno(errno));
        }
        // The descriptor is closed; clearing it stops the destructor from closing a number that
        // may have been reused.
        tmp.fd = -1;
        // The checks made before the transfer are repeated, because the destination may have
        // changed while the bytes were arriving.
        if (auto kept = support::check_local_path(*body); !kept) return fail(kept.error());
        if (auto ok = support::refuse_special_destination(*body); !ok) return fail(ok.error());
        // An existing file is replaced in one step, so readers see the old contents or the
        // complete new ones. On failure tmp.path is still set and the destructor removes the
        // partial file.
        if (::rename(tmp.path.c_str(), body->c_str()) != 0) return fail(CliError::io_errno(errno));
        // Gives up ownership, so the destructor has no name left to unlink.
        tmp.path.clear();
        DownloadResult data{t->bucket, t->key, *body, written, r->headers};
        return output_result(g, Envelope::make_success(std::string(kCommand), to_value(data))
                                    .with_request_id(std::move(r->request_id)));
    }
    // In the result: within the inline limit as text or Base64, beyond it the
    // raw reply's omitted-body note.
    RawResponseData data;
    if (r->body.state != InlineBody::State::Complete) {
        data = make_raw_response_data(r->status, {}, r->body);
        data.headers = r->headers;
    } else {
        data.status_code = r->status;
        data.headers = r->headers;
        // The map lookup is case-sensitive and relies on header names being in lower case. A
        // missing type is treated as an empty string.
        auto ct = r->headers.find("content-type");
        std::string_view type = ct == r->headers.end() ? std::string_view{} : std::string_view(ct->second);
        // Both tests must pass. A text/plain body containing the byte 0xFF goes out as Base64,
        // since JSON strings must be valid Unicode and the JSON library throws when it serializes
        // invalid UTF-8.
        if (is_textual_content_type(type) && utf8::valid(r->body.bytes)) {
            data.body_format = "text";
            data.body = json{{"raw", r->body.bytes}};
        } else {
            data.body_format = "base64";
            data.body = json{{"base64", crypto::base64_encode(r->body.bytes)}};
        }
    }
    return output_result(
        g, Envelope::make_success(std::string(kCommand), to_value(data)).with_request_id(std::move(r->request_id)));
}

}  // namespace mirel::zub::handler::object
