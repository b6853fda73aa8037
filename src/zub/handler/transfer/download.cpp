#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/net/throttle.hpp"
#include "core/support/crypto.hpp"
#include "core/support/fd_io.hpp"
#include "core/support/group_bodies.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/protected_paths.hpp"
#include "core/support/range_parts.hpp"
#include "zub/client/signer.hpp"
#include "zub/domain/executor.hpp"
#include "zub/client/raw_response.hpp"
#include "zub/handler/listing/listing.hpp"
#include "zub/handler/listing/targets.hpp"
#include "zub/handler/transfer/checkpoint.hpp"
#include "zub/handler/transfer/local_files.hpp"
#include "zub/handler/transfer/parallel.hpp"
#include "zub/handler/transfer/progress.hpp"
#include "zub/handler/transfer/siphash.hpp"
#include "zub/handler/transfer/transfer.hpp"

namespace mirel::zub::transfer {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::string label(const ZubClient& client, std::string_view l) { return high_level::display_command(client.edition(), l); }

StreamBody empty_body() { return StreamBody{std::monostate{}, std::string(kEmptyPayloadHash)}; }

Result<bool> should_skip_download(const TransferItemContext& ctx, const fs::path& dest, const HeaderMap& head) {
    // Whatever is there is overwritten: nothing to look at.
    if (ctx.overwrite_strategy == cli::OverwriteStrategy::Force) return false;
    struct stat st {};
    if (::stat(dest.c_str(), &st) != 0) return false;
    switch (ctx.overwrite_strategy) {
        case cli::OverwriteStrategy::Force: return false;
        case cli::OverwriteStrategy::NoClobber: return true;
        case cli::OverwriteStrategy::Newer: break;
    }
    auto it = head.find("last-modified");
    if (it == head.end()) return false;
    auto remote = high_level::parse_listing_instant(it->second);
    if (!remote) return false;
    // To the nanosecond: a file written within the service's second is not newer.
    return high_level::ListingInstant{st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec)} >= *remote;
}

// One GET streamed into an open file at a given place, with the client's retry
// rules: every attempt starts its bytes afresh; the length and (when known)
// the CRC-64 are checked before the attempt counts. The CRC is computed while
// the bytes arrive, so the file is never read back. Bytes are gathered into
// large positional writes and handed to the disk as they come, so the sync
// before the rename has little left to wait for.
constexpr std::size_t kWriteStep = 1u << 20;
constexpr std::uint64_t kWritebackStep = 8u << 20;
using support::kGroupHeldBodyLimit;

// Where a GET's body goes; `restart` drops what an attempt brought.
class BodySink {
public:
    virtual ~BodySink() = default;
    virtual void restart() = 0;
    virtual Result<void> add(std::string_view chunk) = 0;
    // Everything has arrived.
    virtual Result<void> finish() = 0;
};

// Body bytes gathered into writes of at least kWriteStep at their place.
class PlacedWriter final : public BodySink {
public:
    // `expected`: the bytes to come, when known; a small body gets a buffer
    // its size, not one of a whole write step.
    PlacedWriter(int fd, std::uint64_t offset, const std::string& name, std::optional<std::uint64_t> expected)
        : fd_(fd), offset_(offset), name_(name) {
        buf_.reserve(expected && *expected < kWriteStep ? static_cast<std::size_t>(*expected)
                                                       : kWriteStep + (64u << 10));
    }
    void restart() override {
        buf_.clear();
        done_ = written_back_ = 0;
    }
    Result<void> add(std::string_view chunk) override {
        buf_.append(chunk);
        if (buf_.size() >= kWriteStep) return flush();
        return {};
    }
    Result<void> finish() override {
        if (auto r = flush(); !r) return r;
        writeback();
        return {};
    }
    Result<void> flush() {
        if (buf_.empty()) return {};
        if (auto r = pwrite_all(fd_, buf_, offset_ + done_, name_); !r) return r;
        done_ += buf_.size();
        buf_.clear();
        if (done_ - written_back_ >= kWritebackStep) writeback();
        return {};
    }
    // Starts writing out whatever was written since the last start.
    void writeback() {
        start_writeback(fd_, offset_ + written_back_, done_ - written_back_);
        written_back_ = done_;
    }

private:
    int fd_;
    std::uint64_t offset_;
    const std::string& name_;
    std::string buf_;
    std::uint64_t done_ = 0, written_back_ = 0;
};

// A small body kept whole in memory, never past its expected length: a reply
// that runs on is cut off at the chunk that passes it, and the error counts
// the bytes that had come by then.
class HeldBody final : public BodySink {
public:
    explicit HeldBody(std::uint64_t expected) : expected_(expected) {
        bytes_.reserve(static_cast<std::size_t>(expected));
    }
    void restart() override { bytes_.clear(); }
    Result<void> add(std::string_view chunk) override {
        if (bytes_.size() + chunk.size() > expected_)
            return fail(CliError::transfer_failed(fmt::format("download length mismatch: expected={}, actual={}",
                                                              expected_, bytes_.size() + chunk.size())));
        bytes_.append(chunk);
        return {};
    }
    Result<void> finish() override { return {}; }
    std::string take() { return std::move(bytes_); }

private:
    std::uint64_t expected_;
    std::string bytes_;
};

struct GetResult {
    std::uint64_t bytes = 0;
    std::uint64_t crc = 0;
    std::uint16_t status = 0;
    std::map<std::string, std::string> headers;
};

struct GetSpec {
    std::string bucket, key, etag;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> range;  // offset, length
    std::optional<std::uint64_t> expected_size;
    std::optional<std::uint64_t> expected_crc;
    bool keep_headers = true;     // the reply's headers are shown in the result
    std::string name;  // for messages
    FileProgress* progress = nullptr;
};

// `restart` runs before every attempt after the first (the whole-object GET
// empties its file there; a range simply writes its place again).
Result<GetResult> get_into(const ZubClient& client, const GetSpec& spec, BodySink& writer,
                           const std::function<Result<void>()>& restart) {
    StrMap headers{{"if-match", spec.etag}};
    if (spec.range)
        headers["range"] = fmt::format("bytes={}-{}", spec.range->first, spec.range->first + spec.range->second - 1);
    auto req = object_request(client, "GET", spec.bucket, spec.key, {}, headers, std::nullopt);
    if (!req) return fail(req.error());
    GetResult out;
    // A retried attempt starts again from its first byte: the bar moves on
    // only past the furthest byte any attempt reached.
    const auto counted =
        net::BodyMeter(spec.range ? spec.range->second
                                  : spec.expected_size.value_or(std::numeric_limits<std::uint64_t>::max()),
                       {}, {}, spec.progress ? spec.progress->counter() : nullptr)
            .hook();
    bool first_attempt = true;
    BodyFactory per_attempt = [&]() -> Result<StreamBody> {
        out = GetResult{};
        writer.restart();
        // The first attempt finds its place as it was handed over.
        if (!std::exchange(first_attempt, false))
            if (auto r = restart(); !r) return fail(r.error());
        return empty_body();
    };
    ReadOptions read;
    read.limit = kErrorBodyLimit;
    read.stream = [&](const net::ResponseHead&, std::string_view chunk) -> Result<void> {
        // A range reply running past its end is cut off early rather than
        // writing over the next range; the attempt is retried like a short one.
        if (spec.range && out.bytes + chunk.size() > spec.range->second)
            return fail(CliError::transfer_failed(
                fmt::format("range download length mismatch for '{}': expected={}, actual={}", spec.name,
                            spec.range->second, out.bytes + chunk.size())));
        if (auto r = writer.add(chunk); !r) return r;
        out.crc = crypto::crc64_update(out.crc, chunk.data(), chunk.size());
        out.bytes += chunk.size();
        if (counted) counted(out.bytes);
        return {};
    };
    Consumer consumer = [&](ZubResponse&& resp) -> Result<void> {
        out.status = resp.status;
        if (spec.keep_headers) out.headers = extract_headers(resp.headers);
        auto checked = check_response(client, std::move(resp));
        if (!checked) return fail(checked.error());
        if (auto r = writer.finish(); !r) return r;
        if (spec.range && out.bytes != spec.range->second)
            return fail(CliError::transfer_failed(fmt::format("range download length mismatch for '{}': expected={}, actual={}",
                                                              spec.name, spec.range->second, out.bytes)));
        if (!spec.range && spec.expected_size && out.bytes != *spec.expected_size)
            return fail(CliError::transfer_failed(
                fmt::format("download length mismatch: expected={}, actual={}", *spec.expected_size, out.bytes)));
        if (spec.expected_crc && out.crc != *spec.expected_crc)
            return fail(CliError::transfer_failed(
                fmt::format("download CRC64 mismatch: local={}, remote={}", out.crc, *spec.expected_crc)));
        return {};
    };
    auto r = send_with_retry_and_consume(client, *req, read, consumer, per_attempt);
    if (!r) return fail(r.error());
    return out;
}

// The body goes to the start of `fd` (a whole object's temporary, or a
// range's own part file).
Result<GetResult> get_into_fd(const ZubClient& client, const GetSpec& spec, int fd,
                              const std::function<Result<void>()>& restart) {
    PlacedWriter writer(fd, 0, spec.name,
                        spec.range ? std::optional<std::uint64_t>(spec.range->second) : spec.expected_size);
    return get_into(client, spec, writer, restart);
}

Result<void> mkdir_parent(const fs::path& dest) {
    if (!dest.has_parent_path() || dest.parent_path().empty()) return {};
    std::error_code ec;
    fs::create_directories(dest.parent_path(), ec);
    if (ec) return fail(CliError::io(IoError::from_errno(ec.value(), dest.parent_path().string())));
    return {};
}

json single_get_data(std::string_view source, std::string_view destination, const GetResult& got) {
    return json{{"source", source},
                {"destination", destination},
                {"status_code", got.status},
                {"bytes_written", got.bytes},
                {"headers", got.headers}};
}

struct Fetched {
    TempSibling tmp;
    GetResult got;
};

// One GET into a new temporary sibling of `dest`, checked, not yet published.
Result<Fetched> fetch_into_temporary(const ZubClient& client, const GetSpec& spec, const fs::path& dest,
                                     GroupCommit* group) {
    // A batch's group makes, checks and sweeps the folder when it first
    // writes there.
    if (!group) remove_orphaned_partials(dest);
    auto tmp = group ? group->create_temporary(dest) : TempSibling::create(dest, "zub-partial");
    if (!tmp) return fail(tmp.error());
    auto got = get_into_fd(client, spec, tmp->fd(), [&] { return tmp->reset(); });
    if (!got) return fail(got.error());  // the sibling is removed with `tmp`
    return Fetched{std::move(*tmp), std::move(*got)};
}

Result<GetResult> single_get(const ZubClient& client, const GetSpec& spec, const fs::path& dest, GroupCommit* group) {
    auto f = fetch_into_temporary(client, spec, dest, group);
    if (!f) return fail(f.error());
    auto committed = group ? group->commit(f->tmp, dest) : f->tmp.commit(dest);
    if (!committed) return fail(committed.error());
    return std::move(f->got);
}

// Regular files named `base` or beginning with it (parts and records left by
// older runs of a download), except the held lock.
void remove_range_files(const fs::path& dir, const std::string& base) {
    std::vector<std::string> victims;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (auto* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n.starts_with(base) && n != base + ".lock") victims.push_back(n);
        }
        ::closedir(d);
    }
    for (const auto& v : victims) {
        struct stat st {};
        if (::lstat((dir / v).c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink((dir / v).c_str());
    }
}

fs::path dir_of(const fs::path& dest) { return dest.parent_path().empty() ? fs::path(".") : dest.parent_path(); }

// The start of a ranged download's file names: the destination's name, cut
// where ".<scheme>-range-<16 hex>", a part's ".range-<number>" and the part's
// temporary would not fit after it.
std::string range_stem(const fs::path& dest, std::string_view scheme) {
    const std::size_t own = 1 + scheme.size() + std::string_view("-range-").size() + 16 +
                            std::string_view(".range-").size() + 10;
    return support::fitted_stem(destination_file_name(dest), own + support::temporary_suffix_bytes("zub-partial"));
}

// Removes the files of other (stale) ranged downloads of the same
// destination; those of one still locked by a live run are left alone.
void remove_stale_range_siblings(const fs::path& dest, const fs::path& ours) {
    const fs::path dir = dir_of(dest);
    std::string prefix = range_stem(dest, "zub") + ".zub-range-";
    std::set<std::string> bases;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (auto* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (!n.starts_with(prefix) || n.size() < prefix.size() + 16) continue;
        std::string base = n.substr(0, prefix.size() + 16);
        if (base != ours.filename().string()) bases.insert(base);
    }
    ::closedir(d);
    for (const auto& base : bases) {
        auto lock = FileLock::acquire(dir / (base + ".lock"));
        if (lock) remove_range_files(dir, base);
    }
}

std::vector<RangePart> plan_ranges(std::uint64_t size) {
    const std::uint64_t len = part_size_for(size);
    std::vector<RangePart> parts;
    std::uint32_t n = 1;
    for (std::uint64_t off = 0; off < size; off += len, ++n) parts.push_back({off, n, std::min(len, size - off)});
    return parts;
}

// The ranged road: `--checkpoint` and a known size from the threshold up.
bool takes_ranges(const TransferItemContext& ctx, std::uint64_t size) {
    return ctx.checkpoint && size > 0 && size >= ctx.checkpoint_threshold;
}

// One range into a temporary, given its part file's name once its length
// checked; the value is the range's CRC-64, computed as the bytes arrived.
Result<std::uint64_t> fetch_range_part(const ZubClient& client, const GetSpec& base, const RangePart& r,
                                       const fs::path& part) {
    auto tmp = TempSibling::create(part, "zub-partial");
    if (!tmp) return fail(tmp.error());
    GetSpec spec = base;
    spec.range = {{r.offset, r.length}};
    spec.expected_crc.reset();  // a range has no CRC of its own
    spec.name = part.string();
    auto got = get_into_fd(client, spec, tmp->fd(), [&] { return tmp->reset(); });
    if (!got) return fail(got.error());  // the temporary goes with `tmp`
    if (auto done = support::publish_range_part(*tmp, part, r.length); !done) return fail(done.error());
    return got->crc;
}

// A large object in concurrent byte ranges, each into a part file of its
// own beside the destination, named from the object's ETag, its size and the
// destination (range_download_state_path), so a later run of the same
// download fetches only the ranges whose part files are missing or of
// another length. When every range is there the parts are joined into a
// temporary sibling with their CRC-64s combined and compared with the
// service's; one fsync and the rename publish it, and the parts go.
Result<json> ranged_get(const TransferItemContext& ctx, const ZubClient& client, const GetSpec& base,
                        std::uint64_t size, const fs::path& dest, std::string_view source,
                        std::string_view destination) {
    if (auto kept = support::check_local_path(dest); !kept) return fail(kept.error());
    if (auto r = support::check_room_for_download(dest, size); !r) return fail(r.error());
    const fs::path stem = range_download_state_path(dest, base.etag, size);
    // Held over the part files: two runs of one download never share them.
    auto lock = support::lock_range_parts(stem);
    if (!lock) return fail(lock.error());
    support::remove_orphaned_partials_in(dir_of(dest));
    const auto parts = plan_ranges(size);
    std::vector<fs::path> files;
    std::vector<support::RangeSpan> spans;
    std::vector<std::size_t> missing;
    std::uint64_t present = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        files.push_back(zub_range_part_path(stem, parts[i].number));
        spans.push_back({parts[i].offset, parts[i].length});
        if (support::range_part_complete(files.back(), parts[i].length)) present += parts[i].length;
        else missing.push_back(i);
    }
    if (base.progress) base.progress->set(present, parts.size() - missing.size());
    const auto concurrency = static_cast<std::size_t>(std::clamp<std::uint64_t>(ctx.multipart_concurrency, 1, 64));
    std::vector<std::optional<std::uint64_t>> crcs(parts.size());
    auto ran = run_in_parallel<std::uint64_t>(
        missing.size(), concurrency,
        [&](std::size_t k) { return fetch_range_part(client, base, parts[missing[k]], files[missing[k]]); },
        [&](std::size_t k, std::uint64_t&& crc) -> Result<void> {
            crcs[missing[k]] = crc;
            if (base.progress) base.progress->part_finished();
            return {};
        });
    if (!ran) {
        // The finished parts stay for a later run, which the closing line
        // of an interrupted run tells.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < parts.size(); ++i) kept += support::range_part_complete(files[i], parts[i].length);
        if (kept > 0 && support::interrupted()) support::note_resume_state_kept(kept);
        return fail(ran.error());
    }
    auto joined = support::join_range_parts(files, spans, std::move(crcs), dest, "zub-partial");
    if (!joined) return fail(joined.error());
    if (base.expected_crc && joined->crc64 != *base.expected_crc) {
        // Every part passed its length check, not the whole file's checksum:
        // none can be trusted by a later run.
        if (auto r = support::remove_range_parts(files); !r) return fail(r.error());
        return fail(CliError::transfer_failed(fmt::format("download CRC64 mismatch for '{}': local={}, remote={}",
                                                          source, joined->crc64, *base.expected_crc)));
    }
    if (auto r = joined->file.commit(dest); !r) return fail(r.error());
    if (auto r = support::remove_range_parts(files); !r) return fail(r.error());
    // What older runs and older builds left of this download, and of
    // downloads of other versions of the object to the same destination.
    remove_range_files(dir_of(dest), stem.filename().string());
    remove_stale_range_siblings(dest, stem);
    return json{{"source", source},
                {"destination", destination},
                {"bytes_written", size},
                {"range_parts", parts.size()}};
}

Result<TransferOutcome> download_directory_marker(const TransferItemContext& ctx, const GlobalArgs& g,
                                                  std::string_view source, std::string_view destination) {
    fs::path dest{std::string(destination)};
    std::error_code ec;
    if (fs::exists(dest, ec) && !fs::is_directory(dest, ec))
        return fail(CliError::conflict(
            fmt::format("local destination '{}' exists and is not a directory", destination)));
    fs::create_directories(dest, ec);
    if (ec) return fail(CliError::io(IoError::from_errno(ec.value(), dest.string())));
    auto env = Envelope::make_success(high_level::display_command(g.edition, "qo-zub cp mkdir"), json{{"source", source},
                                                                     {"destination", destination},
                                                                     {"local_action", "mkdir"},
                                                                     {"bytes_written", 0}});
    if (auto p = print_item_envelope(ctx, g, env); !p) return fail(p.error());
    if (auto r = item_report(ctx, "download", source, destination, "succeeded"); !r) return fail(r.error());
    return raw_response_to_json(env);
}

}  // namespace

fs::path zub_range_part_path(const fs::path& base, std::uint32_t part_number) {
    return base.parent_path() / fmt::format("{}.range-{}", destination_file_name(base), part_number);
}

fs::path range_download_state_path(const fs::path& destination, std::string_view etag, std::uint64_t size,
                                   std::string_view scheme) {
    SipHasher13 h;
    h.write_str(etag);
    h.write_u64(size);
    h.write_str(destination.string());
    return destination.parent_path() /
           fmt::format("{}.{}-range-{}", range_stem(destination, scheme), scheme, hex16(h.finish()));
}

Result<TransferOutcome> download_object_to_file(const TransferItemContext& ctx, const GlobalArgs& g,
                                                const ZubClient& client, const high_level::ObjectLocation& location,
                                                std::string_view destination, const LaterOutcome* later) {
    if (auto r = high_level::require_key(location); !r) return fail(r.error());
    const high_level::ObjectLocation* uri = &location;
    const std::string_view source = location.text;
    if (uri->key && uri->key->ends_with('/')) return download_directory_marker(ctx, g, source, destination);
    const std::string key = uri->key.value_or("");
    // Every download asks about the object first, whatever a listing told:
    // its ETag guards every GET, its size and CRC-64 check the bytes.
    auto head = execute_object_request(client, label(client, "qo-zub cp head-source"), "HEAD", uri->bucket, key, {}, {},
                                       std::nullopt);
    if (!head) return fail(head.error());
    const HeaderMap headers = reply_headers(*head);
    fs::path dest{std::string(destination)};
    auto skip = should_skip_download(ctx, dest, headers);
    if (!skip) return fail(skip.error());
    if (*skip) {
        if (auto r = item_report(ctx, "download", source, destination, "skipped"); !r) return fail(r.error());
        return skipped_outcome();
    }
    // Before any byte is fetched: a device or a pipe is never replaced.
    if (auto r = support::refuse_special_destination(dest); !r) return fail(r.error());
    std::optional<std::uint64_t> size;
    if (auto it = headers.find("content-length"); it != headers.end()) size = parse_u64_opt(it->second);
    GetSpec spec;
    spec.bucket = uri->bucket;
    spec.key = key;
    spec.expected_size = size;
    spec.expected_crc = response_crc64(headers);
    spec.name = dest.string();
    const bool ranged = size && takes_ranges(ctx, *size);
    // A batch's group makes the folder of a small download itself.
    if (!ctx.group_commit || ranged)
        if (auto r = mkdir_parent(dest); !r) return fail(r.error());
    auto etag = headers.find("etag");
    if (etag == headers.end())
        return fail(CliError::validation(fmt::format(
            "source '{}' HEAD response did not include ETag; cannot download with if-match guard", source)));
    spec.etag = etag->second;
    if (auto r = check_header_value("if-match", spec.etag); !r) return fail(r.error());
    // A batch that books only the outcome builds no result for the item.
    const bool bare = ctx.bare_outcome && ctx.quiet_item_output && !g.verbose &&
                      !(ctx.report_path && !ctx.suppress_item_report);
    spec.keep_headers = !bare;
    auto bar = FileProgress::start(ctx.file_progress, path_display_name(destination), size.value_or(0), ctx.item_share);
    spec.progress = &bar;
    if (bare && later && ctx.group_commit && !ranged && !ctx.file_progress) {
        // Published by the group; the worker goes on with its next item.
        auto finish = [finish = *later](Result<void> r) {
            finish(r ? Result<TransferOutcome>(TransferOutcome{}) : fail(r.error()));
        };
        if (size && *size <= kGroupHeldBodyLimit) {
            // Small enough to hand over whole: the group writes it.
            HeldBody body(*size);
            auto got = get_into(client, spec, body, [] { return Result<void>{}; });
            if (!got) return fail(got.error());
            ctx.group_commit->submit_content(body.take(), std::move(dest), std::move(finish));
        } else {
            auto f = fetch_into_temporary(client, spec, dest, ctx.group_commit.get());
            if (!f) return fail(f.error());
            ctx.group_commit->submit(std::move(f->tmp), std::move(dest), std::move(finish));
        }
        TransferOutcome pending;
        pending.pending = true;
        return pending;
    }
    Result<json> data = json();
    if (ranged) {
        data = ranged_get(ctx, client, spec, *size, dest, source, destination);
    } else if (auto got = single_get(client, spec, dest, ctx.group_commit.get()); !got) {
        data = fail(got.error());
    } else if (!bare) {
        data = single_get_data(source, destination, *got);
    }
    bar.finish(data.has_value());
    if (!data) return fail(data.error());
    if (bare) return TransferOutcome{};
    auto env = Envelope::make_success(label(client, "qo-zub cp download"), std::move(*data));
    if (auto p = print_item_envelope(ctx, g, env); !p) return fail(p.error());
    if (auto r = item_report(ctx, ranged ? "range-download" : "download", source, destination, "succeeded");
        !r)
        return fail(r.error());
    return raw_response_to_json(env);
}

}  // namespace mirel::zub::transfer
