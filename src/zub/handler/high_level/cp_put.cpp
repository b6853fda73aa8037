/*
 * Carries out cp and the upload of standard input for put. A recursive cp is handed to the batch
 * code, while a single one runs through one item transfer whose outcome becomes the printed
 * envelope. For put, the first chunk read decides between one PUT request and a multipart upload
 * of create, parts and complete, and a failure once the upload id is known aborts that upload. The
 * destination text that the upload step fills in tells its caller whether an interrupted run has
 * an upload to name.
 */
#include "zub/handler/high_level/cp_put.hpp"

#include "core/agent/progress.hpp"

#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "core/config/transfer_options.hpp"
#include "core/support/crypto.hpp"
#include "core/support/interrupt.hpp"
#include "zub/client/signer.hpp"
#include "zub/domain/executor.hpp"
#include "zub/handler/batch/cp.hpp"
#include "zub/handler/batch/requests.hpp"
#include "zub/handler/listing/listing.hpp"
#include "zub/handler/listing/targets.hpp"
#include "zub/handler/transfer/checkpoint.hpp"
#include "zub/handler/transfer/progress.hpp"
#include "zub/handler/transfer/report.hpp"
#include "zub/handler/transfer/transfer.hpp"

namespace mirel::zub::transfer {

namespace {

using nlohmann::json;

// Builds the result data both upload paths of put print. An etag or checksum the reply lacks stays
// null rather than being left out. The reply's data is dereferenced, so it must be present.
json single_transfer_result(std::string_view op, std::string_view destination, std::uint64_t bytes,
                            const Envelope& reply) {
    auto h = reply_headers(reply);
    json etag = nullptr, crc = nullptr;
    if (auto it = h.find("etag"); it != h.end()) etag = it->second;
    else if (auto it2 = h.find("x-zub-etag"); it2 != h.end()) etag = it2->second;
    // The names are tried in this order and the first one present wins.
    for (const char* n : {"x-zub-hash-crc64ecma", "x-hash-crc64ecma", "x-zub-crc64"})
        if (auto it = h.find(n); it != h.end()) {
            crc = it->second;
            break;
        }
    return json{{"operation", op}, {"destination", destination}, {"bytes", bytes}, {"etag", etag},
                {"crc64", crc},     {"status", "succeeded"},     {"response", *reply.data}};
}

}  // namespace

Result<int> handle_cp(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient* client, const cli::CpArgs& a,
                      const high_level::TransferEnds& ends) {
    const Profile& pr = runtime.profile;
    // A copy between regions is refused before anything else is sent, for a
    // single object and a whole prefix alike.
    if (client)
        if (auto r = check_remote_copy_region(*client, ends.source, ends.destination); !r) return fail(r.error());
    // Recursive copies leave here, before the check below that turns down batch options for a
    // single copy.
    if (a.recursive) {
        auto options = resolve_transfer_options(pr, transfer_option_flags(a));
        if (!options) return fail(options.error());
        return zub::handle_cp_recursive(g, runtime, client, a, ends, *options);
    }
    if (auto r = reject_batch_options_for_single("qo-zub cp", a.report_path, a.report_failures_only, a.manifest_path,
                                                 a.no_manifest, a.batch_concurrency, a.list_concurrency);
        !r)
        return fail(r.error());
    auto options = resolve_transfer_options(pr, transfer_option_flags(a));
    if (!options) return fail(options.error());
    const bool progress = mirel::should_show_progress(g, pr.progress_enabled, a.progress, stderr_is_terminal());
    auto ctx = item_context(pr, a, *options, a.checkpoint, progress, ItemRun::Single);
    if (!ctx) return fail(ctx.error());
    // The transfer and the report use this resolved destination, while the source is reported as
    // typed. The pointer taken next refers into the resolved value, which must therefore outlive
    // it.
    auto resolved = resolve_cp_destination(ends.source, ends.destination);
    if (!resolved) return fail(resolved.error());
    const std::string* dest = &resolved->text();
    // False only when both ends are local.
    const bool any_remote = ends.source.is_object() || resolved->is_object();
    // A transfer reports as the command; a local copy prints its own envelope.
    ctx->quiet_item_output = any_remote;
    auto out = transfer_one_item(*ctx, g, client, ends.source, *resolved);
    if (!out) {
        // An interruption is noted with both ends of the copy, but the transfer's own error is
        // still what the command returns.
        if (support::interrupted())
            support::note_interrupted_transfer(transfer_operation_name(ends.source, *resolved), a.source, *dest);
        return fail(out.error());
    }
    // A local copy printed its own result, and prints nothing when skipped.
    if (!any_remote) return 0;
    json data = {{"destination", *dest},
                 {"operation", transfer_operation_name(ends.source, *resolved)},
                 {"source", a.source},
                 {"status", out->skipped ? "skipped" : "succeeded"}};
    // The response member is added only when the transfer gave data, so a null one is left out of
    // the envelope.
    if (!out->data->is_null()) data["response"] = *out->data;
    auto env = Envelope::make_success(high_level::display_command(g.edition, "qo-zub cp"), std::move(data));
    env.status_code = out->status_code;
    env.ec = out->ec;
    if (out->request_id) env = std::move(env).with_request_id(*out->request_id);
    if (auto p = output_result(g, std::move(env)); !p) return fail(p.error());
    return 0;
}

namespace {

// Leaves dest_text empty until the options have been validated. A failure before that point
// therefore gives the caller no destination to report as interrupted.
Result<int> put_from_stdin(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient& client, const cli::PutArgs& put,
                           const high_level::ObjectLocation& target, std::string& dest_text) {
    const auto* a = &put;
    const high_level::ObjectLocation* uri = &target;
    const std::string key = uri->key.value_or("");
    // This one value is both the limit for a single PUT and the size asked of each read, so it
    // also sets the part size.
    auto threshold = resolve_multipart_threshold(runtime.profile, a->multipart_threshold);
    if (!threshold) return fail(threshold.error());
    auto opts = validate_object_headers(a->content_type, a->storage_class, a->acl, a->meta);
    if (!opts) return fail(opts.error());
    if (a->storage_class)
        if (auto r = refuse_internal_upload_storage_class(g.edition, "qo-zub put"); !r) return fail(r.error());
    dest_text = fmt::format("zub://{}/{}", uri->bucket, key);
    // From here on Ctrl-C cancels the requests and the upload is given up on
    // the service instead of being left there unnamed.
    (void)support::interrupt_token();
    const std::string cmd = high_level::display_command(g.edition, "qo-zub put");
    // The spinner counts the bytes of standard input the service has taken.
    auto spinner = start_stdin_upload_spinner(
        "qo-zub put", should_show_progress(g, runtime.profile.progress_enabled, a->progress,
                                           stderr_is_terminal()));
    auto chunk = zub::read_stdin_chunk(STDIN_FILENO, *threshold);
    if (!chunk) return fail(chunk.error());
    // These headers go on the single PUT or on the multipart create request. The part requests
    // send only their content-length.
    auto base_headers = object_metadata_headers(*opts, false);
    if (a->no_clobber) base_headers["if-none-match"] = "*";
    // Both upload paths end here. The spinner is finished before the result is printed so that the
    // two do not mix on a terminal.
    auto emit = [&](json data, const Envelope& reply) -> Result<int> {
        if (spinner) spinner->finish();
        auto env = Envelope::make_success(cmd, std::move(data));
        if (reply.request_id) env = std::move(env).with_request_id(*reply.request_id);
        if (auto p = output_result(g, env); !p) return fail(p.error());
        return 0;
    };
    // A first chunk below the threshold is taken as the whole input, which relies on a short read
    // meaning end of input. With a threshold of 8 MiB, 5 MiB goes out as one PUT, while exactly 8
    // MiB takes the multipart path with one part.
    if (chunk->size() < *threshold) {
        auto headers = base_headers;
        headers["content-length"] = std::to_string(chunk->size());
        // The size is kept because the chunk is moved into the request below and can't be asked
        // for it afterwards.
        const std::uint64_t n = chunk->size();
        auto r = execute_object_request(client, cmd, "PUT", uri->bucket, key, {}, headers, std::move(*chunk));
        if (!r) return fail(r.error());
        if (spinner) spinner->inc(n);
        return emit(single_transfer_result("stdin-upload", dest_text, n, *r), *r);
    }
    auto created = execute_object_request(client, high_level::display_command(g.edition, "qo-zub put multipart create"), "POST",
                                          uri->bucket, key, {{"uploads", ""}}, base_headers, std::nullopt);
    // No upload id is known yet, so this returns directly instead of going through the abort step.
    if (!created) {
        support::note_upload_begin_failed();
        return fail(created.error());
    }
    auto upload_id = extract_upload_id(*created);
    if (!upload_id) return fail(CliError::validation("CreateMultipartUpload response did not include UploadId"));
    // Failures in sending parts or completing return through this, so that the service is asked to
    // drop the parts it holds. The error passed in is returned, whatever becomes of the clean-up.
    auto abort = [&](CliError e) -> Result<int> {
        // The spinner goes first: what the abort says is not drawn over.
        spinner.reset();
        support::clean_up_on_service("aborting", fmt::format("multipart upload {} of {}", *upload_id, dest_text),
                                     [&] { return high_level::abort_put_multipart(client, uri->bucket, key, *upload_id); });
        return fail(std::move(e));
    };
    std::vector<CompletedPartRef> parts;
    std::uint64_t total = 0;
    std::uint32_t number = 1;
    // The first pass sends the chunk already read above, and an empty read ends the loop. With a
    // threshold of 8 MiB, 20 MiB of input becomes parts 1, 2 and 3 of 8, 8 and 4 MiB.
    while (!chunk->empty()) {
        const std::uint64_t n = chunk->size();
        auto r = execute_object_request(client, high_level::display_command(g.edition, "qo-zub put multipart upload-part"), "PUT",
                                        uri->bucket, key, part_number_query(client, *upload_id, number),
                                        {{"content-length", std::to_string(n)}}, std::move(*chunk));
        if (!r) return abort(r.error());
        auto etag = etag_header(reply_headers(*r));
        if (!etag) return abort(CliError::validation("UploadPart response missing ETag"));
        // A part is listed only once its ETag is known, and the number rises with it, so the list
        // handed to the completion step is in ascending order from 1.
        parts.push_back({number++, *etag});
        total += n;
        if (spinner) spinner->inc(n);
        // The next chunk replaces the one just sent, so this loop holds one part at a time rather
        // than the whole input.
        chunk = zub::read_stdin_chunk(STDIN_FILENO, *threshold);
        if (!chunk) return abort(chunk.error());
    }
    auto body = complete_multipart_body(client, *upload_id, parts);
    if (!body) return abort(body.error());
    auto done = execute_object_request(client, high_level::display_command(g.edition, "qo-zub put multipart complete"), "POST",
                                       uri->bucket, key, body->query, body->headers, body->body);
    // The failed completion is noted before the abort runs, as the abort step returns straight out
    // of the function.
    if (!done) {
        support::note_upload_completion_failed();
        return abort(done.error());
    }
    json data = single_transfer_result("stdin-multipart-upload", dest_text, total, *done);
    data["parts"] = parts.size();
    data["upload_id"] = *upload_id;
    // The object is complete by now, so an error while printing is returned without aborting the
    // upload.
    return emit(std::move(data), *done);
}

}  // namespace

// Wraps the upload so that one check covers its many early returns. An interruption is noted only
// if the upload failed and had reached the point of naming its destination, and the result is
// passed on unchanged.
Result<int> handle_put(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient& client, const cli::PutArgs& put,
                       const high_level::ObjectLocation& target) {
    std::string dest_text;
    auto done = put_from_stdin(g, runtime, client, put, target, dest_text);
    if (!done && support::interrupted() && !dest_text.empty())
        support::note_interrupted_transfer("upload", "standard input", dest_text);
    return done;
}

}  // namespace mirel::zub::transfer
