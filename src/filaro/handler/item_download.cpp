/*
 * Fetches one drive file into a temporary sibling of its destination and puts it in place only
 * once it has arrived whole. download_file_item creates the sibling, hands get_file a writer over
 * it and commits last, so a failed transfer leaves an existing destination as it was. The writer's
 * counters belong to one attempt and are judged when the body ends. The remaining functions serve
 * the decision before a download: whether the local copy makes it unnecessary, by overwrite
 * strategy and modification time in milliseconds.
 */
#include "filaro/handler/item_download.hpp"

#include <sys/stat.h>

#include <limits>

#include <fmt/format.h>

#include "core/support/crypto.hpp"
#include "core/support/fd_io.hpp"
#include "core/support/local_files.hpp"
#include "filaro/domain/errors.hpp"
#include "filaro/domain/operations.hpp"

namespace mirel::filaro {

namespace fs = std::filesystem;

namespace {

// Writes every attempt of the GET into the same temporary sibling, emptied
// when an attempt starts, and checks length and CRC-64 at the end.
class SiblingWriter : public DownloadConsumer {
public:
    SiblingWriter(support::TempSibling& tmp, const DriveFileRef& src, std::shared_ptr<net::TokenBucket> limiter,
                  net::Sleeper sleeper, std::string shown)
        : tmp_(tmp), src_(src), limiter_(std::move(limiter)), sleeper_(std::move(sleeper)), shown_(std::move(shown)) {}

    DriveResult<void> begin(const FileHeaderInfo&) override {
        // The counters restart together with the file. Otherwise a 100-byte file cut off at 40
        // bytes and sent again would count 140 and fail the length check.
        written_ = 0;
        crc_ = 0;
        if (auto r = tmp_.reset(); !r) return drive_fail(FilaroError::cli(r.error()));
        return {};
    }
    DriveResult<void> chunk(std::string_view data) override {
        net::throttle_bandwidth(limiter_, data.size(), sleeper_);
        if (!fdio::write_all(tmp_.fd(), data)) return drive_fail(FilaroError::cli(CliError::io_errno(errno)));
        crc_ = crypto::crc64_update(crc_, data.data(), data.size());
        written_ += data.size();
        return {};
    }
    DriveResult<void> end() override {
        // The expected size comes from the caller's reference, so a body that ends early fails
        // even if the transfer itself reported no error.
        if (written_ != src_.size)
            return drive_fail(FilaroError::cli(CliError::transfer_failed(fmt::format(
                "download length mismatch for '{}': expected={}, actual={}", shown_, src_.size, written_))));
        // A CRC-64 of 0 in the reference means no checksum to compare; the length alone then
        // decides.
        if (src_.crc64 != 0 && crc_ != src_.crc64)
            return drive_fail(FilaroError::cli(CliError::transfer_failed(
                fmt::format("CRC64 mismatch for '{}': local={}, remote={}", shown_, crc_, src_.crc64))));
        return {};
    }
    std::uint64_t written() const { return written_; }

private:
    // Borrowed, like the source below: both must outlive the writer.
    support::TempSibling& tmp_;
    const DriveFileRef& src_;
    std::shared_ptr<net::TokenBucket> limiter_;
    net::Sleeper sleeper_;
    std::string shown_;
    std::uint64_t written_ = 0;
    std::uint64_t crc_ = 0;
};

}  // namespace

Result<std::uint64_t> download_file_item(const FilaroClient& c, const DriveFileRef& src, const fs::path& destination,
                                         const std::shared_ptr<net::TokenBucket>& limiter) {
    auto tmp = support::TempSibling::create(destination, "filaro");
    if (!tmp) return fail(tmp.error());
    SiblingWriter writer(*tmp, src, limiter, c.sleeper(), destination.string());
    auto in = GetFileInput::make(src.instance, src.space, src.path);
    // With an etag the GET is conditional on the version the reference describes, the one whose
    // size and CRC-64 are checked.
    if (!src.etag.empty()) in.if_match = src.etag;
    auto r = get_file(c, in, writer);
    if (!r) return fail(filaro_error_to_cli_error(r.error()));
    // The writer checked what arrived; only now does the old file go.
    if (auto done = tmp->commit(destination); !done) return fail(done.error());
    return writer.written();
}

Result<std::int64_t> local_file_mtime_ms(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail(CliError::io_errno(errno));
    if (st.st_mtim.tv_sec < 0)
        return fail(CliError::validation(fmt::format("invalid file mtime: {}", path.string())));
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    auto sec = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    if (sec > kMax / 1000) return kMax;
    // Nanoseconds are cut to whole milliseconds: 1700000000 s and 250999999 ns give 1700000000250.
    return sec * 1000 + st.st_mtim.tv_nsec / 1'000'000;
}

Result<bool> skip_existing_local_file(const fs::path& destination, std::int64_t remote_updated_ms,
                                      cli::OverwriteStrategy strategy) {
    std::error_code ec;
    // A destination that cannot be examined counts as absent, so the answer is not to skip.
    if (!fs::exists(destination, ec) || ec) return false;
    switch (strategy) {
        case cli::OverwriteStrategy::Force: return false;
        case cli::OverwriteStrategy::NoClobber: return true;
        case cli::OverwriteStrategy::Newer: break;
    }
    auto local = local_file_mtime_ms(destination);
    if (!local) return fail(local.error());
    // A tie counts as up to date: local 2000 against remote 2000 skips, against remote 2001
    // downloads.
    return *local >= remote_updated_ms;
}

}  // namespace mirel::filaro
