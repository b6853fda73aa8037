#pragma once
// The resumable part of a multipart upload or copy: its checkpoint, held
// under the lock, the upload it names, the parts still to send, and the
// completion. What fills a part is the caller's.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/envelope.hpp"
#include "core/support/error.hpp"
#include "zub/client/zub_client.hpp"
#include "zub/handler/transfer/checkpoint.hpp"

namespace mirel::zub::transfer {

struct PlannedPart {
    std::uint64_t offset = 0;
    std::uint32_t number = 0;  // from 1
    std::uint64_t length = 0;
};

class MultipartSession {
public:
    // Locks and loads the checkpoint of `id`; `adopt` turns what was loaded
    // (nothing for a first run) into the record, refusing one of another
    // transfer.
    static Result<MultipartSession> open(const CheckpointIdentity& id,
                                         const std::function<Result<Checkpoint>(std::optional<Checkpoint>)>& adopt);

    // Makes the record name an upload (`create` starts one when it names
    // none), then keeps only the parts the service lists for it. An upload
    // the service no longer knows fails here with the listing's error, and
    // the record stays as it was: every later run fails the same way until
    // the checkpoint is removed.
    Result<void> resume(const ZubClient& client, const std::function<Result<std::string>()>& create);

    // Every part not yet done, in part-number order.
    Result<std::vector<PlannedPart>> missing_parts() const;
    // Bytes covered by the parts already done.
    std::uint64_t done_bytes() const;
    // Books a finished part (the list stays in part-number order) and saves.
    Result<void> book(std::uint32_t number, std::string etag);

    // Completes the upload from the booked parts; the checkpoint is removed
    // once the service has answered.
    Result<Envelope> complete(const ZubClient& client, std::string_view label);

    const Checkpoint& record() const { return cp_; }
    const std::string& upload_id() const { return *cp_.upload_id; }
    // Whether a checkpoint file is on disk for a later run to resume from.
    bool kept() const;

private:
    MultipartSession(std::filesystem::path path, CheckpointLock lock, std::string bucket, std::string key,
                     Checkpoint cp)
        : path_(std::move(path)), lock_(std::move(lock)), bucket_(std::move(bucket)), key_(std::move(key)),
          cp_(std::move(cp)) {}
    Result<void> save() const;
    std::filesystem::path path_;
    std::optional<CheckpointLock> lock_;
    // The destination's: what a loaded record names is not compared.
    std::string bucket_, key_;
    Checkpoint cp_;
};

// Held over a transfer's session: a run that ends with the checkpoint still
// on disk tells the closing line of an interrupted run that it resumes.
struct ResumeNote {
    const MultipartSession& session;
    ~ResumeNote();
};

}  // namespace mirel::zub::transfer
