/*
 * Copies one remote object to another with server-side requests, so the content does not pass
 * through this process. copy_object first rules out a copy onto itself and a region mismatch, then
 * reads the source's headers, whose size, ETag and time steer what follows. After the overwrite
 * strategy has had its say, a small object takes one copy request. A larger one goes through a
 * MultipartSession: open or resume the checkpoint, plan the missing parts, copy them in parallel,
 * book each one, then complete. Both ways tie their copy requests to the ETag seen at the start,
 * so a source replaced midway is not mixed into the result.
 */
#include <algorithm>
#include <limits>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/support/interrupt.hpp"
#include "zub/domain/bucket_ops.hpp"
#include "zub/domain/executor.hpp"
#include "zub/handler/listing/listing.hpp"
#include "zub/handler/listing/targets.hpp"
#include "zub/handler/transfer/checkpoint.hpp"
#include "zub/handler/transfer/multipart.hpp"
#include "zub/handler/transfer/parallel.hpp"
#include "zub/handler/transfer/progress.hpp"
#include "zub/handler/transfer/siphash.hpp"
#include "zub/handler/transfer/transfer.hpp"

namespace mirel::zub::transfer {

namespace {

std::string label(const ZubClient& client, std::string_view l) { return high_level::display_command(client.edition(), l); }

// What a worker hands to the booking step. Workers return this value and leave the changes to the
// session to that step.
struct CopiedPart {
    std::uint32_t number = 0;
    std::string etag;
};

// Serves as the version stamp of a remote source, in the place where a local file would use its
// modification time. A missing last-modified hashes like an empty one.
std::uint64_t copy_task_fingerprint(std::string_view source, std::string_view etag,
                                    const std::optional<std::string>& last_modified) {
    SipHasher13 h;
    h.write_str(source);
    h.write_str(etag);
    h.write_str(last_modified.value_or(""));
    return h.finish();
}

// Gives an empty string when the reply holds no string under "Region".
std::string location_region(const Envelope& e) {
    const auto& d = *e.data;
    if (d.is_object())
        if (auto it = d.find("Region"); it != d.end() && it->is_string()) return it->get<std::string>();
    return {};
}

}  // namespace

Result<void> ensure_same_region_copy(const ZubClient& client, std::string_view source_bucket,
                                     std::string_view destination_bucket) {
    // One bucket is in one region, so this case is settled without the two location requests.
    if (source_bucket == destination_bucket) return {};
    auto s = get_bucket_location(client, source_bucket);
    if (!s) return fail(s.error());
    auto d = get_bucket_location(client, destination_bucket);
    if (!d) return fail(d.error());
    const std::string sr = location_region(*s), dr = location_region(*d);
    if (sr == dr) return {};
    return fail(CliError::validation(fmt::format(
        "qo-zub cp remote copy only supports buckets in the same region: source bucket '{}' is '{}', destination "
        "bucket '{}' is '{}'; automatic cross-region dual-client streaming is not supported, use explicit "
        "download+upload or cat|put instead",
        source_bucket, sr, destination_bucket, dr)));
}

// With a local end there are no two regions to compare, so the check passes. copy_object makes the
// same comparison for its item unless ctx.regions_checked is set.
Result<void> check_remote_copy_region(const ZubClient& client, const high_level::Endpoint& source,
                                      const high_level::Endpoint& destination) {
    const high_level::ObjectLocation *s = source.object(), *d = destination.object();
    if (!s || !d) return {};
    return ensure_same_region_copy(client, s->bucket, d->bucket);
}

Result<TransferOutcome> copy_object(const TransferItemContext& ctx, const GlobalArgs& g, const ZubClient& client,
                                    const high_level::ObjectLocation& source_location,
                                    const high_level::ObjectLocation& destination_location) {
    if (auto r = high_level::require_key(source_location); !r) return fail(r.error());
    if (auto r = high_level::require_key(destination_location); !r) return fail(r.error());
    const high_level::ObjectLocation *src = &source_location, *dst = &destination_location;
    const std::string_view source = source_location.text, destination = destination_location.text;
    const std::string skey = src->key.value_or(""), dkey = dst->key.value_or("");
    // Bucket and key are compared, not the URI texts, so two spellings of one object are caught as
    // well.
    if (src->bucket == dst->bucket && skey == dkey)
        return fail(CliError::validation("source and destination resolve to the same ZUB object"));
    if (!ctx.regions_checked)
        if (auto region = ensure_same_region_copy(client, src->bucket, dst->bucket); !region)
            return fail(region.error());
    auto head = execute_object_request(client, label(client, "qo-zub cp head-source"), "HEAD", src->bucket, skey, {}, {},
                                       std::nullopt);
    if (!head) return fail(head.error());
    auto sh = reply_headers(*head);
    std::uint64_t size = 0;
    // A length that is missing or cannot be read counts as 0, which selects the single request
    // further down.
    if (auto it = sh.find("content-length"); it != sh.end()) size = parse_u64_opt(it->second).value_or(0);
    auto skip = [&]() -> Result<TransferOutcome> {
        if (auto r = item_report(ctx, "copy", source, destination, "skipped"); !r) return fail(r.error());
        return skipped_outcome();
    };
    // Force needs no knowledge of the destination and saves this HEAD request.
    if (ctx.overwrite_strategy != cli::OverwriteStrategy::Force) {
        auto d = head_destination_object(client, dst->bucket, dkey, label(client, "qo-zub cp head-destination"));
        if (!d) return fail(d.error());
        if (*d) {
            // NoClobber is settled by existence alone. The remaining strategy goes on to compare
            // times.
            if (ctx.overwrite_strategy == cli::OverwriteStrategy::NoClobber) return skip();
            auto it = sh.find("last-modified");
            auto remote_src = it == sh.end() ? std::nullopt : high_level::parse_listing_time(it->second);
            auto remote_dst = (*d)->last_modified ? high_level::parse_listing_time(*(*d)->last_modified) : std::nullopt;
            // Skipping needs both times: equal times skip, a source one second newer is copied,
            // and a time that is absent or unreadable leads to a copy.
            if (remote_src && remote_dst && *remote_src <= *remote_dst) return skip();
        }
    }
    auto copy_source = copy_source_path(client.edition().copy_source, src->bucket, skey);
    if (!copy_source) return fail(copy_source.error());
    auto etag_it = sh.find("etag");
    // The ETag is the guard on the copy requests below, so without one the copy stops before
    // anything is written.
    if (etag_it == sh.end())
        return fail(CliError::validation(fmt::format(
            "source '{}' HEAD response did not include ETag; cannot copy with copy-source-if-match guard", source)));
    const std::string etag = etag_it->second;
    // The ETag came from a reply and is about to go into request headers, so it is checked as a
    // header value first.
    if (auto r = check_header_value("x-zub-copy-source-if-match", etag); !r) return fail(r.error());
    auto object_headers = object_metadata_headers(ctx.object_options, true);

    // A size equal to the limit still takes the single request. The last condition matters for a
    // threshold of 0: an empty object has no bytes to split into parts and must not go multipart.
    const bool multipart = size > kSinglePutLimit || (ctx.checkpoint && size >= ctx.checkpoint_threshold && size > 0);
    if (!multipart) {
        auto headers = object_headers;
        headers["x-zub-copy-source"] = *copy_source;
        headers["x-zub-copy-source-if-match"] = etag;
        // The destination was absent at the HEAD above but may have appeared since; this condition
        // makes the server refuse to overwrite it.
        if (ctx.overwrite_strategy == cli::OverwriteStrategy::NoClobber) headers["If-None-Match"] = "*";
        const auto how = copy_object_query(client);
        auto r = execute_object_request(client, label(client, "qo-zub cp copy"), how.method, dst->bucket, dkey, how.query,
                                        headers, std::nullopt);
        if (!r) return fail(r.error());
        if (auto p = print_item_envelope(ctx, g, *r); !p) return fail(p.error());
        if (auto rep = item_report(ctx, "copy", source, destination, "succeeded"); !rep) return fail(rep.error());
        return raw_response_to_json(*r);
    }

    const std::uint64_t part_size = part_size_for(size);
    std::optional<std::string> last_modified;
    if (auto it = sh.find("last-modified"); it != sh.end()) last_modified = it->second;
    // The values are given by position and must follow the member order of CheckpointIdentity. The
    // ETag is part of the source identity, so a replaced source gets a new checkpoint file instead
    // of resuming the old one.
    CheckpointIdentity id{checkpoint_dir_for(ctx.checkpoint_dir, ctx.profile_checkpoint_dir, is_internal_edition(client)),
                          is_internal_edition(client),
                          fmt::format("copy:{}:{}", source, etag),
                          dst->bucket,
                          dkey,
                          size,
                          copy_task_fingerprint(source, etag, last_modified),
                          part_size,
                          task_fingerprint(ctx.object_options),
                          g.profile,
                          client.endpoint_or_placeholder()};
    // The callback turns what was loaded, if anything, into the record to work with. Unlike
    // checkpoint_or_new it also compares bucket and key; a mismatch is an error and the old record
    // is not silently dropped.
    auto session = MultipartSession::open(id, [&](std::optional<Checkpoint> loaded) -> Result<Checkpoint> {
        if (!loaded) return Checkpoint{dst->bucket, dkey, std::string(source), size, part_size, std::nullopt, {}};
        if (loaded->bucket != dst->bucket || loaded->key != dkey || loaded->file_size != size ||
            loaded->part_size != part_size)
            return fail(CliError::validation(
                "checkpoint metadata does not match this remote copy; remove the checkpoint to restart"));
        return std::move(*loaded);
    });
    if (!session) return fail(session.error());
    const ResumeNote note{*session};
    // Handed to resume as the way to begin an upload. Metadata and the NoClobber condition belong
    // on this request, because the part requests below send only copy-source headers.
    auto create = [&]() -> Result<std::string> {
        auto headers = object_headers;
        if (ctx.overwrite_strategy == cli::OverwriteStrategy::NoClobber) headers["if-none-match"] = "*";
        auto r = execute_object_request(client, label(client, "qo-zub cp multipart-copy create"), "POST", dst->bucket, dkey,
                                        {{"uploads", ""}}, headers, std::nullopt);
        if (!r) {
            support::note_upload_begin_failed();
            return fail(r.error());
        }
        // A successful reply without an id is still a failure, since the part requests cannot name
        // their upload.
        auto up = extract_upload_id(*r);
        if (!up) return fail(CliError::validation("CreateMultipartUpload response did not include UploadId"));
        return *up;
    };
    if (auto r = session->resume(client, create); !r) return fail(r.error());
    // Asked for after resume, so the plan leaves out what the resumed record already holds.
    auto plan = session->missing_parts();
    if (!plan) return fail(plan.error());
    auto bar = FileProgress::start(ctx.file_progress, path_display_name(source), size, ctx.item_share);
    // Starting from the bytes already booked lets a resumed copy continue the bar instead of
    // beginning at zero.
    bar.set(session->done_bytes(), session->record().completed_parts.size());
    // A copy taken before the workers start, so they need not read the session while parts are
    // being booked into it.
    const std::string upload_id = session->upload_id();
    // A concurrency of 0 is raised to 1, so at least one worker is asked for.
    auto ran = run_in_parallel<CopiedPart>(
        plan->size(), static_cast<std::size_t>(std::max<std::uint64_t>(1, ctx.multipart_concurrency)),
        [&](std::size_t i) -> Result<CopiedPart> {
            const PlannedPart& p = (*plan)[i];
            StrMap headers{{"x-zub-copy-source", *copy_source}, {"x-zub-copy-source-if-match", etag}};
            // Offset and length are passed here for both editions; only the range header below
            // depends on the edition.
            auto query = upload_part_copy_query(client, upload_id, p.number, p.offset, p.length);
            // The range includes its last byte, hence the minus one: offset 100 with length 50
            // gives "bytes=100-149".
            if (!is_internal_edition(client))
                headers["x-zub-copy-source-range"] = fmt::format("bytes={}-{}", p.offset, p.offset + p.length - 1);
            auto r = execute_object_request(client, label(client, "qo-zub cp multipart upload-part-copy"), "PUT", dst->bucket,
                                            dkey, query, headers, std::nullopt);
            if (!r) return fail(r.error());
            auto e = etag_header(reply_headers(*r));
            // Without an ETag header the body is searched. If it has both spellings, "e_tag" wins
            // because it is read last. Surrounding quotes are stripped, so "\"abc\"" becomes
            // "abc".
            if (!e) {
                const auto& d = *r->data;
                if (d.is_object() && d.contains("body") && d["body"].is_object())
                    for (const char* k : {"etag", "e_tag"})
                        if (d["body"].contains(k) && d["body"][k].is_string()) e = d["body"][k].get<std::string>();
                if (e) {
                    while (!e->empty() && e->front() == '"') e->erase(0, 1);
                    while (!e->empty() && e->back() == '"') e->pop_back();
                }
            }
            if (!e) return fail(CliError::validation("UploadPartCopy response missing ETag"));
            return CopiedPart{p.number, *e};
        },
        [&](std::size_t, CopiedPart&& p) -> Result<void> {
            // The part is booked before the bar moves, so progress never shows a part whose
            // booking failed.
            if (auto saved = session->book(p.number, p.etag); !saved) return saved;
            // Part numbers start at 1, and the last part may be short. With size 250 and part size
            // 100, part 3 starts at 200 and adds min(100, 50) = 50 bytes.
            const std::uint64_t off = part_size * (p.number - 1ull);
            bar.inc(std::min(part_size, size - off));
            bar.part_finished();
            // Plain lines stand in for the bar when progress is wanted but no bar is drawn.
            print_progress_done_line(ctx.file_progress && !bar.drawn(), "copy-part",
                                     fmt::format("zub://{}/{}#{}", dst->bucket, dkey, p.number));
            return {};
        });
    // Completion is reached only when the parallel run succeeded; after an error the booked parts
    // remain in the record for a later resume.
    if (!ran) return fail(ran.error());
    auto r = session->complete(client, label(client, "qo-zub cp multipart-copy complete"));
    if (!r) return fail(r.error());
    // The bar ends on its own line before the result is printed.
    bar.finish(true);
    if (auto p = print_item_envelope(ctx, g, *r); !p) return fail(p.error());
    if (auto rep = item_report(ctx, "multipart-copy", source, fmt::format("zub://{}/{}", dst->bucket, dkey),
                               "succeeded");
        !rep)
        return fail(rep.error());
    return raw_response_to_json(*r);
}

}  // namespace mirel::zub::transfer
