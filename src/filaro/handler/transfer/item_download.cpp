/*
 * Downloads drive files to local paths so that an existing destination is replaced only after the
 * new content has passed its checks. A single GET streams through SiblingWriter into a temporary
 * beside the destination, or through a commit group that publishes later. Large files go by
 * ranges: each range becomes a part file under a name derived from the source and destination, a
 * later run reuses the complete ones, and the joined result is checked and committed. The
 * temporaries share one tag, by which leftovers are swept, and the last functions decide whether
 * an existing local file is kept.
 */
#include "filaro/handler/transfer/item_download.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/support/crypto.hpp"
#include "core/support/fd_io.hpp"
#include "core/support/group_bodies.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/local_files.hpp"
#include "core/support/parallel.hpp"
#include "core/support/private_file.hpp"
#include "core/support/protected_paths.hpp"
#include "core/support/range_parts.hpp"
#include "core/support/siphash.hpp"
#include "core/support/utf8.hpp"
#include "filaro/domain/errors.hpp"
#include "filaro/domain/operations.hpp"
#include "filaro/domain/upload_checkpoint.hpp"
#include "filaro/handler/transfer/parts.hpp"

namespace mirel::filaro {

namespace fs = std::filesystem;

namespace {

// The tag of our temporaries; a killed run's are found by it and removed.
constexpr std::string_view kTempTag = "filaro";

// Writes every attempt of a GET into the same temporary sibling (or, for a
// small file a batch's group writes, into memory), emptied when an attempt
// starts, and checks the length (and the CRC-64 when one is expected) at the
// end.
class SiblingWriter : public DownloadConsumer {
public:
    // Writes to a file. The expected CRC may be 0, which turns the checksum test off.
    SiblingWriter(support::TempSibling& tmp, std::uint64_t expected, std::uint64_t crc64,
                  std::shared_ptr<net::TokenBucket> limiter, net::Sleeper sleeper, std::string shown,
                  std::string_view what, FileProgress* progress = nullptr, BadBody bad_body = BadBody::Refetch)
        : SiblingWriter(&tmp, nullptr, expected, crc64, std::move(limiter), std::move(sleeper), std::move(shown), what,
                        progress, bad_body) {}
    // Writes to the caller's string, with no progress bar and with a bad body always open to
    // refetching.
    SiblingWriter(std::string& held, std::uint64_t expected, std::uint64_t crc64,
                  std::shared_ptr<net::TokenBucket> limiter, net::Sleeper sleeper, std::string shown,
                  std::string_view what)
        : SiblingWriter(nullptr, &held, expected, crc64, std::move(limiter), std::move(sleeper), std::move(shown), what,
                        nullptr, BadBody::Refetch) {}

    // Runs at the start of every attempt. The counters and the stored bytes must be cleared
    // together: otherwise a retry would append to the failed attempt's bytes and its length and
    // CRC would be wrong.
    DriveResult<void> begin(const FileHeaderInfo&) override {
        written_ = 0;
        crc_ = 0;
        if (held_) {
            held_->clear();
            return {};
        }
        if (auto r = tmp_->reset(); !r) return drive_fail(FilaroError::cli(r.error()));
        return {};
    }
    // The min() keeps the unsigned subtraction from wrapping. With 100 bytes expected and 90
    // written, 10 are left, so a chunk of 20 is refused before any of it is stored, and the
    // message gives actual=110.
    DriveResult<void> chunk(std::string_view data) override {
        // A reply running past its length is cut off at once rather than
        // written out; the attempt is retried like a short one.
        if (data.size() > expected_ - std::min(written_, expected_))
            return drive_fail(FilaroError::cli(CliError::transfer_failed(
                fmt::format("{} length mismatch for '{}': expected={}, actual={}", what_, shown_, expected_,
                            written_ + data.size()))));
        net::throttle_bandwidth(limiter_, data.size(), sleeper_);
        if (held_) held_->append(data);
        else if (!fdio::write_all(tmp_->fd(), data)) return drive_fail(FilaroError::cli(CliError::io_errno(errno)));
        crc_ = crypto::crc64_update(crc_, data.data(), data.size());
        written_ += data.size();
        // A retried GET starts again from 0; the bar moves on once it passes
        // the furthest byte an attempt reached, and those bytes make its rate.
        if (counted_) counted_(written_);
        return {};
    }
    // Since chunk() refuses an overrun, the length test here catches bodies that stopped short.
    // The length is tested before the CRC, so a truncated body is reported as such and not as a
    // checksum mismatch.
    DriveResult<void> end() override {
        if (written_ != expected_)
            return drive_fail(FilaroError::cli(CliError::transfer_failed(fmt::format(
                "{} length mismatch for '{}': expected={}, actual={}", what_, shown_, expected_, written_))));
        if (expected_crc_ != 0 && crc_ != expected_crc_)
            return drive_fail(FilaroError::cli(CliError::transfer_failed(
                fmt::format("CRC64 mismatch for '{}': local={}, remote={}", shown_, crc_, expected_crc_))));
        return {};
    }
    bool refetch_bad_body() const override { return bad_body_ == BadBody::Refetch; }
    std::uint64_t written() const { return written_; }
    std::uint64_t crc64() const { return crc_; }

private:
    // Both public constructors end here, each passing null for the destination it does not use.
    SiblingWriter(support::TempSibling* tmp, std::string* held, std::uint64_t expected, std::uint64_t crc64,
                  std::shared_ptr<net::TokenBucket> limiter, net::Sleeper sleeper, std::string shown,
                  std::string_view what, FileProgress* progress, BadBody bad_body)
        : tmp_(tmp),
          held_(held),
          expected_(expected),
          expected_crc_(crc64),
          limiter_(std::move(limiter)),
          sleeper_(std::move(sleeper)),
          shown_(std::move(shown)),
          what_(what),
          counted_(net::BodyMeter(expected, {}, {}, progress ? progress->counter() : nullptr).hook()),
          bad_body_(bad_body) {}

    // Exactly one of tmp_ and held_ is set. Neither is owned, so the temporary or string must
    // outlive the writer.
    support::TempSibling* tmp_;
    std::string* held_;
    std::uint64_t expected_;
    // 0 means that no checksum is known and end() compares the length alone.
    std::uint64_t expected_crc_;
    std::shared_ptr<net::TokenBucket> limiter_;
    net::Sleeper sleeper_;
    std::string shown_;
    // A view, not a copy: the text passed in must outlive the writer, as the string literals used
    // here do.
    std::string_view what_;
    std::function<void(std::uint64_t)> counted_;
    BadBody bad_body_;
    std::uint64_t written_ = 0;
    std::uint64_t crc_ = 0;
};

// Fetches one range into a temporary and gives it its part file's name
// once its length checked; the value is the range's CRC-64.
Result<std::uint64_t> fetch_range(const FilaroClient& c, const DriveFileRef& src, const PlannedPart& r,
                                  const fs::path& part, const std::shared_ptr<net::TokenBucket>& limiter,
                                  FileProgress* progress) {
    // The temporary is named after the part, not the destination, so that parallel ranges do not
    // write to the same file.
    auto tmp = support::TempSibling::create(part, kTempTag);
    if (!tmp) return fail(tmp.error());
    // A range has no checksum of its own to compare with, hence the 0. The writer still computes
    // one, which is returned for the check of the joined file.
    SiblingWriter writer(*tmp, r.length, 0, limiter, c.sleeper(), part.string(), "range download", progress);
    auto in = GetFileInput::make(src.instance, src.space, src.path);
    in.range = range_header_value(r.offset, r.length);
    // If the file changes on the drive between two ranges, the condition makes the request fail,
    // so parts of two versions are not mixed.
    if (!src.etag.empty()) in.if_match = src.etag;
    auto got = get_file(c, in, writer);
    if (!got) return fail(filaro_error_to_cli_error(got.error()));
    if (auto done = support::publish_range_part(*tmp, part, r.length); !done) return fail(done.error());
    return writer.crc64();
}

}  // namespace

// The sign is tested before the cast because -1 would turn into 18446744073709551615 and pass for
// an enormous file.
Result<std::uint64_t> announced_file_size(std::int64_t size, std::string_view source) {
    if (size < 0)
        return fail(CliError::transfer_failed(fmt::format("invalid negative content length for '{}': {}", source, size)));
    return static_cast<std::uint64_t>(size);
}

Result<std::uint64_t> download_file_item(const FilaroClient& c, const DriveFileRef& src, const fs::path& destination,
                                         const std::shared_ptr<net::TokenBucket>& limiter, FileProgress* progress,
                                         BadBody bad_body) {
    // Refused before a temporary is created or a request is sent.
    if (auto r = support::refuse_special_destination(destination); !r) return fail(r.error());
    auto tmp = support::TempSibling::create(destination, kTempTag);
    if (!tmp) return fail(tmp.error());
    SiblingWriter writer(*tmp, src.size, src.crc64, limiter, c.sleeper(), destination.string(), "download",
                         progress, bad_body);
    auto in = GetFileInput::make(src.instance, src.space, src.path);
    if (!src.etag.empty()) in.if_match = src.etag;
    auto r = get_file(c, in, writer);
    if (!r) return fail(filaro_error_to_cli_error(r.error()));
    // The writer checked what arrived; only now does the old file go.
    if (auto done = tmp->commit(destination); !done) return fail(done.error());
    // Equal to src.size by now, since the writer fails on any other length.
    return writer.written();
}

// The group's temporaries carry the same tag as those made here, so the stale-file sweep finds
// both kinds.
support::GroupCommit::Settings download_group_settings() {
    support::GroupCommit::Settings settings;
    settings.tag = std::string(kTempTag);
    return settings;
}

// Success means that the content was fetched, checked and handed to the group, not that the
// destination exists yet; the outcome of publishing belongs to `done`. An error returned from here
// comes before the handover, so `done` has not been passed on and the caller must deal with the
// failure itself.
Result<void> download_file_into_group(const FilaroClient& c, const DriveFileRef& src, const fs::path& destination,
                                      const std::shared_ptr<net::TokenBucket>& limiter, support::GroupCommit& group,
                                      support::GroupCommit::Done done) {
    if (auto r = support::refuse_special_destination(destination); !r) return fail(r.error());
    auto in = GetFileInput::make(src.instance, src.space, src.path);
    if (!src.etag.empty()) in.if_match = src.etag;
    // Small bodies stay in memory and need no temporary from this function. The limit also bounds
    // the reserve() below, whatever size the source announces; a file exactly at the limit is
    // still held.
    if (src.size <= support::kGroupHeldBodyLimit) {
        std::string held;
        held.reserve(static_cast<std::size_t>(src.size));
        SiblingWriter writer(held, src.size, src.crc64, limiter, c.sleeper(), destination.string(), "download");
        auto r = get_file(c, in, writer);
        if (!r) return fail(filaro_error_to_cli_error(r.error()));
        group.submit_content(std::move(held), destination, std::move(done));
        return {};
    }
    // The group creates the temporary because it also takes it over in submit().
    auto tmp = group.create_temporary(destination);
    if (!tmp) return fail(tmp.error());
    SiblingWriter writer(*tmp, src.size, src.crc64, limiter, c.sleeper(), destination.string(), "download");
    auto r = get_file(c, in, writer);
    if (!r) return fail(filaro_error_to_cli_error(r.error()));
    // The writer checked what arrived; the old file goes when the group publishes.
    group.submit(std::move(*tmp), destination, std::move(done));
    return {};
}

void remove_stale_download_temporaries(const fs::path& destination) {
    support::remove_orphaned_partials(destination, kTempTag);
}

void remove_stale_download_temporaries_in(const fs::path& directory) {
    // The parent of a bare name such as "a.txt" is an empty path, which stands for the current
    // folder.
    support::remove_orphaned_partials_in(directory.empty() ? fs::path(".") : directory, kTempTag);
}

// The name depends on the etag, the size and the destination, so a source whose etag or size has
// changed gets a new base and parts of the old version are not picked up. The same three values
// must give the same name in every run, or resuming finds nothing.
fs::path range_staging_base(const fs::path& destination, std::string_view etag, std::uint64_t size) {
    support::SipHasher13 h;
    h.write_str(etag);
    h.write_u64(size);
    h.write_str(utf8::lossy(destination.string()));
    // The name is cut where ".filaro-range-<16 hex>", a part's
    // ".part-<number>" and a temporary of the part would not fit after it.
    const std::size_t room = std::string_view(".filaro-range-").size() + 16 + std::string_view(".part-").size() + 10 +
                             support::temporary_suffix_bytes(kTempTag);
    // The fixed pieces take 14 + 16 + 6 + 10 = 46 bytes plus the temporary's suffix. The 10 is the
    // number of digits in 4294967295, the largest 32-bit part number.
    const std::string stem = support::fitted_stem(support::destination_file_name(destination), room);
    return destination.parent_path() / fmt::format("{}.filaro-range-{}", stem, support::hex16(h.finish()));
}

// Base "/d/a.filaro-range-<hash>" and part 3 give "/d/a.filaro-range-<hash>.part-3", in the
// destination's own folder.
fs::path range_part_path(const fs::path& staging_base, std::uint32_t part_number) {
    return staging_base.parent_path() / fmt::format("{}.part-{}", staging_base.filename().string(), part_number);
}

// Works in the order lock, plan, fetch what is missing, join, check, commit, clean up. A failed
// fetch leaves complete parts on disk for the next run, while a checksum mismatch removes them.
Result<RangedDownload> ranged_download_item(const FilaroClient& c, const DriveFileRef& src,
                                            const fs::path& destination, std::size_t concurrency,
                                            const std::shared_ptr<net::TokenBucket>& limiter,
                                            FileProgress* progress) {
    if (auto r = support::refuse_special_destination(destination); !r) return fail(r.error());
    if (auto r = support::check_room_for_download(destination, src.size); !r) return fail(r.error());
    const fs::path base = range_staging_base(destination, src.etag, src.size);
    // Taken before any part is looked at and held until return, since two runs for the same
    // destination and source would use the same part names.
    auto lock = support::lock_range_parts(base);
    if (!lock) return fail(lock.error());
    const auto ranges = plan_parts(src.size, kDrivePartSize);
    std::vector<fs::path> parts;
    std::vector<support::RangeSpan> spans;
    std::vector<std::size_t> todo;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        parts.push_back(range_part_path(base, static_cast<std::uint32_t>(ranges[i].part_number)));
        spans.push_back({ranges[i].offset, ranges[i].length});
        if (!support::range_part_complete(parts.back(), ranges[i].length)) todo.push_back(i);
    }
    remove_stale_download_temporaries_in(destination.parent_path());
    // In that example the last value is 5 - 3 = 2, the number of parts reused from an earlier run.
    RangedDownload out{src.size, ranges.size(), ranges.size() - todo.size()};
    // A reused part keeps an empty entry, as its bytes did not pass through a writer in this run.
    std::vector<std::optional<std::uint64_t>> crcs(ranges.size());
    if (progress) {
        std::uint64_t left = 0;
        for (std::size_t i : todo) left += ranges[i].length;
        // The bar starts at what is already on disk: with 100 bytes in all and 60 left to fetch,
        // it starts at 40.
        progress->set(src.size - left);
    }
    // Each range moves the bar as its bytes arrive.
    auto task = [&](std::size_t k) {
        return fetch_range(c, src, ranges[todo[k]], parts[todo[k]], limiter, progress);
    };
    auto fetched = [&](std::size_t k, std::uint64_t&& crc) -> Result<void> {
        crcs[todo[k]] = crc;
        return {};
    };
    // A concurrency of 0 is raised to 1 so that there is a worker to run the jobs.
    if (auto r = support::run_in_parallel<std::uint64_t>(todo.size(), std::max<std::size_t>(concurrency, 1), task,
                                                         fetched);
        !r) {
        // The finished parts stay for a later run, which the closing line
        // of an interrupted run tells.
        std::size_t kept = 0;
        // Counted from the disk again, which takes in both the reused parts and those finished
        // before this run stopped.
        for (std::size_t i = 0; i < ranges.size(); ++i) kept += support::range_part_complete(parts[i], ranges[i].length);
        if (kept > 0 && support::interrupted()) support::note_resume_state_kept(kept);
        return fail(r.error());
    }
    auto joined = support::join_range_parts(parts, spans, std::move(crcs), destination, kTempTag);
    if (!joined) return fail(joined.error());
    // This is the first test of the content against the source's checksum, and the destination is
    // still untouched. A source checksum of 0 means there is none to compare.
    if (src.crc64 != 0 && joined->crc64 != src.crc64) {
        // The parts passed their length checks but not the whole file's
        // checksum: none of them can be trusted by a later run.
        if (auto r = support::remove_range_parts(parts); !r) return fail(r.error());
        return fail(CliError::transfer_failed(fmt::format("CRC64 mismatch for '{}': local={}, remote={}",
                                                          destination.string(), joined->crc64, src.crc64)));
    }
    // The parts go only after the commit has succeeded; in the other order a failed commit would
    // cost the whole download.
    if (auto r = joined->file.commit(destination); !r) return fail(r.error());
    if (auto r = support::remove_range_parts(parts); !r) return fail(r.error());
    return out;  // the lock's file goes with the lock
}

// Milliseconds are cut, not rounded: 5 s and 1,999,999 ns give 5001. Times before 1970 are an
// error, and seconds above a thousandth of the 64-bit maximum give that maximum without being
// multiplied.
Result<std::int64_t> local_file_mtime_ms(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail(CliError::io_errno(errno));
    if (st.st_mtim.tv_sec < 0)
        return fail(CliError::validation("invalid file mtime: second time provided was later than self"));
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    auto sec = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    if (sec > kMax / 1000) return kMax;
    return sec * 1000 + st.st_mtim.tv_nsec / 1'000'000;
}

// True means that the download is to be skipped. A missing destination, or one whose existence
// cannot be determined, gives false under every strategy.
Result<bool> skip_existing_local_file(const fs::path& destination, std::int64_t remote_updated_ms,
                                      cli::OverwriteStrategy strategy) {
    std::error_code ec;
    if (!fs::exists(destination, ec) || ec) return false;
    switch (strategy) {
        case cli::OverwriteStrategy::Force: return false;
        case cli::OverwriteStrategy::NoClobber: return true;
        // Only this strategy needs the file's time, so an unreadable time cannot fail the other
        // two.
        case cli::OverwriteStrategy::Newer: break;
    }
    auto local = local_file_mtime_ms(destination);
    if (!local) return fail(local.error());
    // Equal times count as up to date: with a remote time of 5000, a local 5000 is skipped and a
    // local 4999 is fetched again.
    return *local >= remote_updated_ms;
}

}  // namespace mirel::filaro
