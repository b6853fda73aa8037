/*
 * Uploads standard input to one drive file. The input's length is not known beforehand, so
 * put_to_target reads a first chunk of up to the threshold and lets its length choose between
 * put_single and put_multipart. That chunk is handed on to the chosen path, because a pipe cannot
 * be read twice. Both paths compare a locally computed CRC-64 with the service's before they print
 * a result, and a multipart upload that fails while sending or completing is aborted on the
 * service.
 */
#include "filaro/handler/transfer/transfer_put.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/command_inputs.hpp"
#include "core/agent/progress.hpp"
#include "core/agent/progress_handles.hpp"
#include "core/support/crypto.hpp"
#include "core/support/interrupt.hpp"
#include "filaro/domain/errors.hpp"
#include "filaro/domain/operations.hpp"
#include "filaro/handler/listing/listing.hpp"
#include "filaro/handler/shared/output.hpp"
#include "filaro/handler/shared/target.hpp"
#include "filaro/handler/transfer/item_upload.hpp"
#include "filaro/handler/transfer/transfer_options.hpp"

namespace mirel::filaro {

using nlohmann::json;

// One read may return less than was asked for, so reading goes on until the limit is reached. A
// result shorter than the limit therefore means that the input has ended, and put_to_target relies
// on this. With a limit of 100000 the first read asks for 65536 bytes and, if that is filled, the
// next for 34464.
Result<std::string> read_stdin_chunk(int fd, std::uint64_t limit) {
    constexpr std::size_t kStep = 64 * 1024;
    std::string out;
    if (limit == 0) return out;
    // At most one step is reserved, so a large limit costs no memory until the data really
    // arrives.
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limit, kStep)));
    std::vector<char> buf(kStep);
    while (out.size() < limit) {
        auto want = static_cast<std::size_t>(std::min<std::uint64_t>(limit - out.size(), kStep));
        const long n = support::read_unless_interrupted(fd, buf.data(), want);
        // Cancellation is told apart from other read errors, so that Ctrl-C ends with the
        // interruption error and not with a plain I/O error.
        if (n < 0 && errno == ECANCELED) return fail(support::interrupted_error());
        if (n < 0) return fail(CliError::io_errno(errno));
        if (n == 0) break;
        out.append(buf.data(), static_cast<std::size_t>(n));
    }
    return out;
}

namespace {

Result<int> put_single(const GlobalArgs& g, const FilaroClient& c, const cli::PutArgs& a, const FilaroTarget& t,
                       std::string bytes) {
    // The length and the checksum have to be taken before the bytes are moved into the request.
    const std::uint64_t n = bytes.size();
    const std::uint64_t local = crypto::crc64(bytes);
    PutFileInput in{t.instance, t.space, t.path, std::move(bytes), n, a.content_type, {}, nullptr, {}};
    auto put = put_file(c, std::move(in));
    if (!put) return fail(filaro_error_to_cli_error(put.error()));
    if (auto r = check_crc64(put->hash_crc64_ecma, local, "stdin upload"); !r) return fail(r.error());
    json v = {{"bytes", n},
              {"crc64", put->hash_crc64_ecma},
              {"destination", format_filaro_uri(t)},
              {"etag", put->etag},
              {"operation", "stdin-upload"},
              {"request_id", put->response_meta.request_id},
              {"size", put->size},
              {"status", "succeeded"}};
    if (auto r = emit_filaro_success(g, "qo-filaro put", std::move(v)); !r) return fail(r.error());
    return 0;
}

// What the completion and the final check need: the parts in sending order, and a byte count and
// CRC-64 that run over the whole input.
struct StdinParts {
    std::vector<CompletedPartEntry> parts;
    std::uint64_t bytes = 0;
    std::uint64_t crc = 0;
};

// Sends standard input as parts of the first chunk's length, one at a time,
// each checked against the part CRC-64 the service reports.
Result<StdinParts> send_stdin_parts(const FilaroClient& c, const FilaroTarget& t, const std::string& upload_id,
                                    std::string first, ProgressBar* bar) {
    StdinParts out;
    // Taken before first is moved away, and kept for the whole upload. With a first chunk of 8
    // bytes and an input of 20, the parts are 8, 8 and 4, and the next read is empty.
    const std::uint64_t part_size = first.size();
    std::optional<std::string> pending(std::move(first));
    std::int32_t number = 1;
    while (true) {
        std::string chunk;
        if (pending) {
            chunk = std::move(*pending);
            pending.reset();
        } else {
            auto next = read_stdin_chunk(STDIN_FILENO, part_size);
            if (!next) return fail(next.error());
            chunk = std::move(*next);
        }
        // The only successful way out. An input of 16 bytes in chunks of 8 ends here after two
        // parts, so no empty part is sent.
        if (chunk.empty()) return out;
        // The whole input's checksum is carried from chunk to chunk, while the part's own is
        // computed afresh for the check below. Both, like the length, must be taken before the
        // chunk is moved into the request.
        out.crc = crypto::crc64_update(out.crc, chunk.data(), chunk.size());
        out.bytes += chunk.size();
        const std::uint64_t local = crypto::crc64(chunk);
        const std::uint64_t len = chunk.size();
        UploadPartInput in{t.instance, t.space, t.path, upload_id, number, std::move(chunk), len};
        auto sent = upload_part(c, std::move(in), nullptr);
        if (!sent) return fail(filaro_error_to_cli_error(sent.error()));
        if (auto r = check_crc64(sent->hash_crc64_ecma, local, "stdin upload part"); !r) return fail(r.error());
        out.parts.push_back({number, sent->etag});
        if (bar) bar->inc(len);
        // Tested before the increment, because overflowing a signed integer is undefined
        // behaviour. The error makes put_multipart abort the upload.
        if (number == std::numeric_limits<std::int32_t>::max())
            return fail(CliError::validation("stdin multipart upload has too many parts"));
        ++number;
    }
}

// From the moment the upload is begun until it is completed it stands open on the service, so each
// failure in between goes through abort.
Result<int> put_multipart(const GlobalArgs& g, const FilaroClient& c, const cli::PutArgs& a, const FilaroTarget& t,
                          std::string first, bool show_progress) {
    auto init = initiate_multipart_upload(c, {t.instance, t.space, t.path, a.content_type, {}});
    // There is no upload id yet, so there is nothing to abort.
    if (!init) {
        support::note_upload_begin_failed();
        return fail(filaro_error_to_cli_error(init.error()));
    }
    const std::string upload_id = init->upload_id;
    auto bar = start_stdin_upload_spinner("qo-filaro put", show_progress);
    // The spinner goes first: what the abort says is not drawn over.
    auto abort = [&] {
        bar.reset();
        abort_upload_on_service(c, {t.instance, t.space, t.path}, upload_id);
    };
    auto sent = send_stdin_parts(c, t, upload_id, std::move(first), bar.get());
    if (!sent) {
        abort();
        return fail(sent.error());
    }
    // The pointer is tested because there may be no spinner; send_stdin_parts does the same.
    if (bar) bar->finish_and_clear();
    auto done = complete_multipart_upload(c, {t.instance, t.space, t.path, upload_id, sent->parts});
    if (!done) {
        support::note_upload_completion_failed();
        abort();
        return fail(filaro_error_to_cli_error(done.error()));
    }
    // The upload is complete now: a mismatch is reported, not undone.
    if (auto r = check_crc64(done->hash_crc64_ecma, sent->crc, "stdin multipart upload"); !r) return fail(r.error());
    json v = {{"bytes", sent->bytes},
              {"crc64", done->hash_crc64_ecma},
              {"destination", format_filaro_uri(t)},
              {"etag", done->etag},
              {"operation", "stdin-multipart-upload"},
              {"parts", sent->parts.size()},
              {"request_id", done->response_meta.request_id},
              {"size", done->size},
              {"status", "succeeded"},
              {"upload_id", upload_id}};
    if (auto r = emit_filaro_success(g, "qo-filaro put", std::move(v)); !r) return fail(r.error());
    return 0;
}

Result<int> put_to_target(const GlobalArgs& g, FilaroCommandContext& ctx, const cli::PutArgs& a,
                          const FilaroTarget& t) {
    const FilaroClient& c = ctx.client;
    // A successful head request means the file exists, which is the conflict. Only a not-found
    // answer lets the upload go on: any other failure does not prove that the path is free, so it
    // is returned. Standard input has not been read at this point.
    if (a.no_clobber) {
        auto head = head_file(c, PathRefInput{t.instance, t.space, t.path});
        if (head) return fail(CliError::conflict(fmt::format("destination already exists: {}", format_filaro_uri(t))));
        auto e = filaro_error_to_cli_error(head.error());
        if (e.kind() != ErrorKind::ResourceNotFound) return fail(std::move(e));
    }
    auto threshold = resolve_multipart_threshold(ctx.profile, a.multipart_threshold);
    if (!threshold) return fail(threshold.error());
    const bool show_progress =
        should_show_progress(g, ctx.profile.progress_enabled, a.progress, stderr_is_terminal());
    auto first = read_stdin_chunk(STDIN_FILENO, *threshold);
    if (!first) return fail(first.error());
    // With a threshold of 8, an input of 7 bytes goes in one request, while exactly 8 bytes go as
    // a multipart upload of one part, since a full chunk does not show whether more follows.
    if (first->size() < *threshold) return put_single(g, c, a, t, std::move(*first));
    return put_multipart(g, c, a, t, std::move(*first), show_progress);
}

}  // namespace

Result<int> filaro_put(const GlobalArgs& g, FilaroCommandContext& ctx, const cli::FilaroCommand& cmd) {
    const auto& a = std::get<cli::PutArgs>(cmd);
    const FilaroClient& c = ctx.client;
    auto target = made_target<FilaroTarget>(ctx.target);
    if (!target) return fail(target.error());
    // Checked before names are resolved, so a content type that is refused costs no request and no
    // input.
    if (auto r = check_content_type_option(a.content_type); !r) return fail(r.error());
    if (a.by_name) {
        if (auto r = resolve_target_names(c, *target); !r) return fail(r.error());
    }
    // From here on Ctrl-C cancels the requests and the upload is given up on
    // the service instead of being left there unnamed.
    (void)support::interrupt_token();
    auto done = put_to_target(g, ctx, a, *target);
    // The note is written only for a failure, and names the target as it stands after name
    // resolution.
    if (!done && support::interrupted())
        support::note_interrupted_transfer("upload", "standard input", format_filaro_uri(*target));
    return done;
}

}  // namespace mirel::filaro
