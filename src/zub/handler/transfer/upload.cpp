#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "core/net/throttle.hpp"
#include "core/support/crypto.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/fd_io.hpp"
#include "zub/domain/executor.hpp"
#include "zub/handler/listing/listing.hpp"
#include "zub/handler/listing/targets.hpp"
#include "zub/handler/transfer/checkpoint.hpp"
#include "zub/handler/transfer/local_files.hpp"
#include "zub/handler/transfer/multipart.hpp"
#include "core/support/bounded_pool.hpp"
#include "core/support/protected_paths.hpp"
#include "zub/handler/transfer/progress.hpp"
#include "zub/handler/transfer/transfer.hpp"

namespace mirel::zub::transfer {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::string label(const ZubClient& client, std::string_view l) { return high_level::display_command(client.edition(), l); }

// Skip decision of the overwrite strategy against the destination object.
Result<bool> should_skip_upload(const TransferItemContext& ctx, const ZubClient& client, std::string_view bucket,
                                std::string_view key, const struct stat& st) {
    if (ctx.overwrite_strategy == cli::OverwriteStrategy::Force) return false;
    auto head = head_destination_object(client, bucket, key, label(client, "qo-zub cp head-destination"));
    if (!head) return fail(head.error());
    if (!*head) return false;
    if (ctx.overwrite_strategy == cli::OverwriteStrategy::NoClobber) return true;
    if (!(*head)->last_modified) return false;
    auto remote = high_level::parse_listing_time(*(*head)->last_modified);
    if (!remote) return false;
    // Local strictly later (by any fraction of a second) uploads.
    if (st.st_mtim.tv_sec > *remote) return false;
    if (st.st_mtim.tv_sec == *remote && st.st_mtim.tv_nsec > 0) return false;
    return true;
}

struct FinishedPart {
    std::uint32_t part_number = 0;
    std::string etag;
    std::uint64_t length = 0;
    std::uint64_t crc64 = 0;  // of the bytes the signed hash covered
};

Result<FinishedPart> upload_one_part(const ZubClient& client, const std::string& source, std::string_view bucket,
                                     std::string_view key, const std::string& upload_id, std::uint32_t number,
                                     std::uint64_t offset, std::uint64_t length,
                                     std::function<void(std::uint64_t)> on_sent) {
    auto digest = file_range_digest(source, offset, length);
    if (!digest) return fail(digest.error());
    ReplayableObjectRequest req{label(client, "qo-zub cp multipart upload-part"),
                                "PUT",
                                std::string(bucket),
                                std::string(key),
                                part_number_query(client, upload_id, number),
                                {{"content-length", std::to_string(length)}},
                                digest->sha256,
                                std::move(on_sent)};
    auto r = execute_object_replayable_streaming_request(client, req, file_range_body_factory(source, offset, length));
    if (!r) return fail(r.error());
    auto etag = etag_header(reply_headers(*r));
    if (!etag) return fail(CliError::validation("UploadPart response missing ETag"));
    return FinishedPart{number, *etag, length, digest->crc64};
}

Result<std::string> create_upload(const TransferItemContext& ctx, const ZubClient& client, std::string_view bucket,
                                  std::string_view key) {
    auto headers = object_metadata_headers(ctx.object_options, false);
    if (ctx.overwrite_strategy == cli::OverwriteStrategy::NoClobber) headers["if-none-match"] = "*";
    auto r = execute_object_request(client, label(client, "qo-zub cp multipart create"), "POST", bucket, key,
                                    {{"uploads", ""}}, headers, std::nullopt);
    if (!r) {
        support::note_upload_begin_failed();
        return fail(r.error());
    }
    auto id = extract_upload_id(*r);
    if (!id) return fail(CliError::validation("CreateMultipartUpload response did not include UploadId"));
    return *id;
}

// CRC-64 of the whole file from its parts': those this run sent bring the
// CRC-64 of the bytes they were sent with, a resumed part (the checkpoint
// records none) is read from the file as it is now, so a file edited since
// the part went up never passes for the object the service joined.
Result<std::uint64_t> combined_crc64(const Checkpoint& cp, const std::map<std::uint32_t, std::uint64_t>& sent,
                                     const std::string& source) {
    std::optional<fdio::UniqueFd> in;
    std::uint64_t crc = 0;
    for (const auto& p : cp.completed_parts) {
        const std::uint64_t off = cp.part_size * (p.part_number - 1ull);
        const std::uint64_t len = std::min(cp.part_size, cp.file_size - off);
        std::uint64_t part = 0;
        if (auto it = sent.find(p.part_number); it != sent.end()) {
            part = it->second;
        } else {
            if (!in) {
                auto opened = support::open_local_read(source);
                if (!opened) return fail(opened.error());
                if (!*opened) return fail(CliError::io(IoError::from_errno(errno, source)));
                in = std::move(*opened);
            }
            auto read = fd_range_crc64(in->fd, off, len, source);
            if (!read) return fail(read.error());
            part = *read;
        }
        crc = crypto::crc64_combine(crc, part, len);
    }
    return crc;
}

}  // namespace

Result<TransferOutcome> upload_file_object(const TransferItemContext& ctx, const GlobalArgs& g,
                                           const ZubClient& client, std::string_view source_text,
                                           const high_level::ObjectLocation& location) {
    if (auto r = high_level::require_key(location); !r) return fail(r.error());
    const high_level::ObjectLocation* uri = &location;
    const std::string_view destination = location.text;
    const std::string& bucket = uri->bucket;
    const std::string key = uri->key.value_or("");
    const std::string source(source_text);
    // Before any request: a served call reads regular files only.
    if (auto r = support::check_local_read(source); !r) return fail(r.error());
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0) return fail(CliError::io(IoError::from_errno(errno, source)));
    // A folder without --recursive is the user's slip, not a fault of the disk.
    if (S_ISDIR(st.st_mode))
        return fail(CliError::validation(
            fmt::format("local source '{}' is a folder; add --recursive to upload a folder and everything below it",
                        source)));
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);

    auto skip = should_skip_upload(ctx, client, bucket, key, st);
    if (!skip) return fail(skip.error());
    if (*skip) {
        if (auto r = item_report(ctx, "upload", source, destination, "skipped"); !r) return fail(r.error());
        return skipped_outcome();
    }

    // Parts only beyond what one PUT may carry, or with `--checkpoint` from
    // the threshold up; every multipart upload is recorded for a later run.
    // An empty file has no part to complete an upload with: always one PUT.
    const bool multipart = size > 0 && (size > kSinglePutLimit || (ctx.checkpoint && size >= ctx.checkpoint_threshold));
    if (!multipart) {
        auto hash = file_sha256(source);
        if (!hash) return fail(hash.error());
        auto headers = object_metadata_headers(ctx.object_options, false);
        headers["content-length"] = std::to_string(size);
        if (ctx.overwrite_strategy == cli::OverwriteStrategy::NoClobber) headers["if-none-match"] = "*";
        auto bar = FileProgress::start(ctx.file_progress, path_display_name(source), size, ctx.item_share);
        // The bar moves as the body goes out, not only once it is answered.
        const net::BodyMeter sent(size, {}, {}, bar.counter());
        ReplayableObjectRequest req{label(client, "qo-zub cp upload"), "PUT", bucket, key, {}, headers, *hash,
                                    sent.hook()};
        auto r = execute_object_replayable_streaming_request(client, req, file_range_body_factory(source, 0, size));
        if (!r) {
            bar.finish(false);
            return fail(r.error());
        }
        bar.finish(true);
        if (auto p = print_item_envelope(ctx, g, *r); !p) return fail(p.error());
        if (auto rep = item_report(ctx, "upload", source, destination, "succeeded"); !rep) return fail(rep.error());
        return raw_response_to_json(*r);
    }

    const std::uint64_t part_size = part_size_for(size);
    auto adopt = [&](std::optional<Checkpoint> loaded) {
        return checkpoint_or_new(std::move(loaded), bucket, key, source, size, part_size);
    };
    auto session = [&]() -> Result<MultipartSession> {
        auto mtime = file_mtime_nanos(st);
        if (!mtime) return fail(mtime.error());
        CheckpointIdentity id{checkpoint_dir_for(ctx.checkpoint_dir, ctx.profile_checkpoint_dir,
                                                 is_internal_edition(client)),
                              is_internal_edition(client),
                              source,
                              bucket,
                              key,
                              size,
                              *mtime,
                              part_size,
                              task_fingerprint(ctx.object_options),
                              g.profile,
                              client.endpoint_or_placeholder()};
        return MultipartSession::open(id, adopt);
    }();
    if (!session) return fail(session.error());
    const ResumeNote note{*session};
    if (auto r = session->resume(client, [&] { return create_upload(ctx, client, bucket, key); }); !r)
        return fail(r.error());
    auto plan = session->missing_parts();
    if (!plan) return fail(plan.error());
    const std::string upload_id = session->upload_id();
    auto bar = FileProgress::start(ctx.file_progress, path_display_name(source), size, ctx.item_share);
    bar.set(session->done_bytes(), session->record().completed_parts.size());
    // The refill form of the shared pool: parts start in part-number order,
    // each finished part is booked in the checkpoint as it comes back, also
    // those still in flight when another part failed, so a later run resumes
    // with the missing parts only.
    struct PartOutcome {
        std::size_t index;
        Result<FinishedPart> result;
    };
    // Each part moves the bar as its body goes out; a booked part tops its
    // share up to its length.
    std::vector<net::BodyMeter> sent;
    sent.reserve(plan->size());
    for (const PlannedPart& p : *plan) sent.emplace_back(p.length, nullptr, nullptr, bar.counter());
    std::size_t next_part = 0;
    std::optional<CliError> part_error;
    std::map<std::uint32_t, std::uint64_t> sent_crcs;  // of the parts this run sent
    auto ran = support::run_bounded<std::size_t, PartOutcome>(
        // Each part in flight is a thread; more than 64 would not upload faster.
        static_cast<std::size_t>(std::clamp<std::uint64_t>(ctx.multipart_concurrency, 1, 64)), std::stop_token{},
        [&]() -> std::optional<std::size_t> {
            if (part_error || next_part >= plan->size()) return std::nullopt;
            return next_part++;
        },
        [&](std::size_t&& i) {
            const PlannedPart& p = (*plan)[i];
            return PartOutcome{i, upload_one_part(client, source, bucket, key, upload_id, p.number, p.offset,
                                                  p.length, sent[i].hook())};
        },
        [&](PartOutcome&& o) -> Result<void> {
            if (!o.result) {
                if (!part_error) part_error = o.result.error();
                return {};
            }
            const FinishedPart& p = *o.result;
            if (auto r = session->book(p.part_number, p.etag); !r) return r;
            sent_crcs[p.part_number] = p.crc64;
            sent[o.index].finish();
            bar.part_finished();
            print_progress_done_line(ctx.file_progress && !bar.drawn(), "upload-part",
                                     fmt::format("zub://{}/{}#{}", bucket, key, p.part_number));
            return {};
        });
    if (part_error || !ran) bar.finish(false);
    if (part_error) return fail(*part_error);
    if (!ran) return fail(ran.error());

    auto r = session->complete(client, label(client, "qo-zub cp multipart complete"));
    if (!r) return fail(r.error());
    // The object the service put together must hold the file's bytes.
    auto remote = response_crc64(reply_headers(*r));
    auto local = remote ? combined_crc64(session->record(), sent_crcs, source) : Result<std::uint64_t>(0);
    if (!local) {
        bar.finish(false);
        return fail(local.error());
    }
    if (remote && *local != *remote) {
        bar.finish(false);
        return fail(CliError::transfer_failed(
            fmt::format("uploaded object CRC64 mismatch for '{}': local={}, remote={}; the object at zub://{}/{} "
                        "does not match the local file",
                        source, *local, *remote, bucket, key)));
    }
    // The bar ends on its own line before the result is printed.
    bar.finish(true);
    if (auto p = print_item_envelope(ctx, g, *r); !p) return fail(p.error());
    if (auto rep = item_report(ctx, "multipart-upload", source, fmt::format("zub://{}/{}", bucket, key), "succeeded");
        !rep)
        return fail(rep.error());
    return raw_response_to_json(*r);
}

}  // namespace mirel::zub::transfer
