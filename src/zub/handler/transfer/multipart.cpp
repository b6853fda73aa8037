#include "zub/handler/transfer/multipart.hpp"

#include <algorithm>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "core/support/interrupt.hpp"
#include "zub/domain/executor.hpp"
#include "zub/handler/listing/listing.hpp"
#include "zub/handler/transfer/object_requests.hpp"

namespace mirel::zub::transfer {

Result<MultipartSession> MultipartSession::open(
    const CheckpointIdentity& id, const std::function<Result<Checkpoint>(std::optional<Checkpoint>)>& adopt) {
    auto path = checkpoint_path_for_upload(id);
    if (!path) return fail(path.error());
    auto lock = acquire_checkpoint_lock(*path);
    if (!lock) return fail(lock.error());
    auto loaded = load_checkpoint(*path);
    if (!loaded) return fail(loaded.error());
    auto cp = adopt(std::move(*loaded));
    if (!cp) return fail(cp.error());
    return MultipartSession(std::move(*path), std::move(*lock), id.bucket, id.key, std::move(*cp));
}

Result<void> MultipartSession::save() const {
    return save_checkpoint(path_, cp_);
}

Result<void> MultipartSession::resume(const ZubClient& client, const std::function<Result<std::string>()>& create) {
    if (!cp_.upload_id) {
        auto up = create();
        if (!up) return fail(up.error());
        cp_.upload_id = std::move(*up);
        cp_.completed_parts.clear();
        if (auto r = save(); !r) return r;
    }
    auto held = high_level::list_parts_paged(client, bucket_, key_, *cp_.upload_id);
    if (!held) return fail(held.error());
    std::erase_if(cp_.completed_parts, [&](const CompletedPart& p) { return !held->contains(p.part_number); });
    return save();
}

Result<std::vector<PlannedPart>> MultipartSession::missing_parts() const {
    std::set<std::uint32_t> done;
    for (const auto& p : cp_.completed_parts) done.insert(p.part_number);
    const std::uint64_t size = cp_.file_size, part_size = cp_.part_size;
    std::vector<PlannedPart> plan;
    std::uint64_t number = 1;
    for (std::uint64_t off = 0; off < size; off += part_size, ++number) {
        if (number >= std::numeric_limits<std::uint32_t>::max())
            return fail(CliError::validation(
                fmt::format("multipart upload of {} bytes needs more parts than the service allows", size)));
        if (done.contains(static_cast<std::uint32_t>(number))) continue;
        plan.push_back({off, static_cast<std::uint32_t>(number), std::min(part_size, size - off)});
    }
    return plan;
}

std::uint64_t MultipartSession::done_bytes() const {
    std::uint64_t n = 0;
    for (const auto& p : cp_.completed_parts) {
        if (p.part_number == 0) continue;
        const std::uint64_t off = cp_.part_size * (p.part_number - 1ull);
        if (off < cp_.file_size) n += std::min(cp_.part_size, cp_.file_size - off);
    }
    return n;
}

Result<void> MultipartSession::book(std::uint32_t number, std::string etag) {
    // A part's CRC-64 is not recorded: a resume trusts what the service lists.
    cp_.completed_parts.push_back(CompletedPart{number, std::move(etag), std::nullopt});
    std::stable_sort(cp_.completed_parts.begin(), cp_.completed_parts.end(),
                     [](const auto& a, const auto& b) { return a.part_number < b.part_number; });
    return save();
}

bool MultipartSession::kept() const {
    std::error_code ec;
    return std::filesystem::exists(path_, ec);
}

ResumeNote::~ResumeNote() {
    if (support::interrupted() && session.kept())
        support::note_resume_state_kept(session.record().completed_parts.size());
}

Result<Envelope> MultipartSession::complete(const ZubClient& client, std::string_view label) {
    std::vector<CompletedPartRef> refs;
    for (const auto& p : cp_.completed_parts) refs.push_back({p.part_number, p.etag});
    auto body = complete_multipart_body(client, *cp_.upload_id, refs);
    if (!body) return fail(body.error());
    auto r = execute_object_request(client, label, "POST", bucket_, key_, body->query, body->headers, body->body);
    if (!r) {
        support::note_upload_completion_failed();
        return fail(r.error());
    }
    if (auto rm = remove_file_if_exists(path_); !rm) return fail(rm.error());
    return std::move(*r);
}

}  // namespace mirel::zub::transfer
