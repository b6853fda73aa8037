#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/support/crypto.hpp"
#include "core/support/fd_io.hpp"
#include "zub/client/signer.hpp"
#include "zub/domain/executor.hpp"
#include "zub/domain/raw_response.hpp"
#include "zub/handler/high_level/support.hpp"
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

std::string label(std::string_view l) { return high_level::display_command(l); }

StreamBody empty_body() { return StreamBody{std::monostate{}, std::string(kEmptyPayloadHash)}; }

Result<bool> should_skip_download(const TransferItemContext& ctx, const fs::path& dest, const HeaderMap& head) {
    struct stat st {};
    if (::stat(dest.c_str(), &st) != 0) return false;
    switch (ctx.overwrite_strategy) {
        case cli::OverwriteStrategy::Force: return false;
        case cli::OverwriteStrategy::NoClobber: return true;
        case cli::OverwriteStrategy::Newer: break;
    }
    auto it = head.find("last-modified");
    if (it == head.end()) return false;
    auto remote = high_level::parse_listing_time(it->second);
    if (!remote) return false;
    return st.st_mtim.tv_sec >= *remote;
}

// One GET streamed into an open file, with the client's retry rules: every
// attempt starts the file afresh; the length and (when known) the CRC-64 are
// checked before the attempt counts. The CRC is computed while the bytes
// arrive, so the file is never read back. Written bytes are handed to the
// disk as they come (every few MiB, or per finished range), so the fsync
// before the rename has little left to wait for.
constexpr std::uint64_t kWritebackStep = 8u << 20;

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
    std::string name;  // for messages
    FileProgress* progress = nullptr;
    // Ranges: held around each write. Buffered writes to one file from
    // several threads queue on the file's lock in the kernel, which spins
    // while it waits; this lock lets them sleep instead.
    std::mutex* write_lock = nullptr;
};

Result<GetResult> get_into_fd(const ZubClient& client, const GetSpec& spec, int fd,
                              const std::function<Result<void>()>& restart,
                              std::optional<std::uint64_t> at = std::nullopt) {
    StrMap headers{{"if-match", spec.etag}};
    if (spec.range)
        headers["range"] = fmt::format("bytes={}-{}", spec.range->first, spec.range->first + spec.range->second - 1);
    auto req = object_request(client, "GET", spec.bucket, spec.key, {}, headers, std::nullopt);
    if (!req) return fail(req.error());
    GetResult out;
    std::uint64_t written_back = 0;
    std::optional<CliError> restart_error;
    BodyFactory per_attempt = [&]() -> Result<StreamBody> {
        out = GetResult{};
        written_back = 0;
        if (auto r = restart(); !r) return fail(r.error());
        return empty_body();
    };
    ReadOptions read;
    read.limit = kErrorBodyLimit;
    read.stream = [&](const net::ResponseHead&, std::string_view chunk) -> Result<void> {
        // Bytes past a range's end would land on the next range.
        if (at && spec.range && out.bytes + chunk.size() > spec.range->second)
            return fail(CliError::transfer_failed(
                fmt::format("range download length mismatch for '{}': expected={}, actual>{}", spec.name,
                            spec.range->second, out.bytes + chunk.size() - 1)));
        if (at) {
            std::unique_lock<std::mutex> held;
            if (spec.write_lock) held = std::unique_lock(*spec.write_lock);
            std::size_t off = 0;
            while (off < chunk.size()) {
                ssize_t w = ::pwrite(fd, chunk.data() + off, chunk.size() - off,
                                     static_cast<off_t>(*at + out.bytes + off));
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) return fail(CliError::io(IoError::from_errno(w < 0 ? errno : EIO, spec.name)));
                off += static_cast<std::size_t>(w);
            }
        } else {
            if (!fdio::write_all(fd, chunk)) return fail(CliError::io(IoError::from_errno(errno, spec.name)));
            // Hand what was written to the disk as the body arrives.
            const std::uint64_t end = out.bytes + chunk.size();
            if (end - written_back >= kWritebackStep) {
                start_writeback(fd, written_back, end - written_back);
                written_back = end;
            }
        }
        out.crc = crypto::crc64_update(out.crc, chunk.data(), chunk.size());
        out.bytes += chunk.size();
        if (spec.progress) spec.progress->inc(chunk.size());
        return {};
    };
    Consumer consumer = [&](ZubResponse&& resp) -> Result<void> {
        out.status = resp.status;
        out.headers = extract_headers(resp.headers);
        auto checked = check_response(client, std::move(resp));
        if (!checked) return fail(checked.error());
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

Result<void> mkdir_parent(const fs::path& dest) {
    if (!dest.has_parent_path() || dest.parent_path().empty()) return {};
    std::error_code ec;
    fs::create_directories(dest.parent_path(), ec);
    if (ec) return fail(CliError::io(IoError::from_errno(ec.value(), dest.parent_path().string())));
    return {};
}

Result<json> single_get(const ZubClient& client, const GetSpec& spec, const fs::path& dest,
                        std::string_view source, std::string_view destination) {
    auto tmp = TempSibling::create(dest, "zub-partial");
    if (!tmp) return fail(tmp.error());
    auto got = get_into_fd(client, spec, tmp->fd(), [&] { return tmp->reset(); });
    if (!got) return fail(got.error());  // the sibling is removed with `tmp`
    if (auto c = tmp->commit(dest); !c) return fail(c.error());
    return json{{"source", source},
                {"destination", destination},
                {"status_code", got->status},
                {"bytes_written", got->bytes},
                {"headers", got->headers}};
}

struct Range {
    std::uint64_t offset, length;
    std::uint32_t number;
};

// Removes the part files of other (stale) ranged downloads of the same
// destination; one still locked by a live run is left alone.
void remove_stale_range_siblings(const fs::path& dest, const fs::path& ours) {
    fs::path dir = dest.parent_path().empty() ? fs::path(".") : dest.parent_path();
    std::string prefix = destination_file_name(dest) + ".zub-range-";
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
        if (!lock) continue;
        std::vector<std::string> victims;
        if (DIR* d2 = ::opendir(dir.c_str())) {
            while (auto* e = ::readdir(d2)) {
                std::string n = e->d_name;
                if (n.starts_with(base) && n != base + ".lock") victims.push_back(n);
            }
            ::closedir(d2);
        }
        for (const auto& v : victims) {
            struct stat st {};
            if (::lstat((dir / v).c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink((dir / v).c_str());
        }
    }
}

// The ranged path writes every range straight into one assembly sibling at
// its offset (no second copy of the data), and notes each finished range with
// its CRC-64 in a journal beside it. A later run of the same download (same
// ETag, size and destination text) takes over the ranges the journal names,
// after checking their bytes against the noted CRC; without a CRC from the
// service nothing left by an earlier run is trusted.
Result<json> ranged_get(const TransferItemContext& ctx, const ZubClient& client, const GetSpec& base,
                        std::uint64_t size, const fs::path& dest, std::string_view source,
                        std::string_view destination) {
    const fs::path state = range_download_state_path(dest, base.etag, size);
    auto lock = FileLock::acquire(fs::path(state.string() + ".lock"));
    if (!lock) return fail(lock.error());
    const fs::path journal = state.string() + ".done";
    int fd = ::open(state.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return fail(CliError::io(IoError::from_errno(errno, state.string())));
    struct FdCloser {
        int fd;
        ~FdCloser() {
            if (fd >= 0) ::close(fd);
        }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return fail(CliError::io(IoError::from_errno(EINVAL, state.string())));
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0)
        return fail(CliError::io(IoError::from_errno(errno, state.string())));
    const std::uint64_t len = part_size_for(size);
    std::vector<Range> ranges;
    std::uint32_t n = 1;
    for (std::uint64_t off = 0; off < size; off += len, ++n) ranges.push_back({off, std::min(len, size - off), n});
    std::vector<std::optional<std::uint64_t>> crcs(ranges.size());
    if (base.expected_crc) {
        std::ifstream in(journal);
        std::uint64_t part = 0, crc = 0;
        while (in >> part >> crc) {
            if (part == 0 || part > ranges.size()) continue;
            const Range& r = ranges[part - 1];
            auto have = fd_range_crc64(fd, r.offset, r.length, state.string());
            if (have && *have == crc) crcs[part - 1] = crc;
        }
    }
    // The journal is rewritten from what was verified.
    int jfd = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (jfd < 0) return fail(CliError::io(IoError::from_errno(errno, journal.string())));
    FdCloser jcloser{jfd};
    auto note = [&](std::size_t i) -> Result<void> {
        if (!fdio::write_all(jfd, fmt::format("{} {}\n", i + 1, *crcs[i])))
            return fail(CliError::io(IoError::from_errno(errno, journal.string())));
        return {};
    };
    std::vector<std::size_t> missing;
    std::uint64_t resumed = 0;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (crcs[i]) {
            if (auto r = note(i); !r) return fail(r.error());
            resumed += ranges[i].length;
        } else {
            missing.push_back(i);
        }
    }
    if (base.progress) base.progress->set(resumed);
    const auto concurrency = static_cast<std::size_t>(std::max<std::uint64_t>(1, ctx.multipart_concurrency));
    std::mutex write_lock;
    auto ran = run_in_parallel<std::uint64_t>(
        missing.size(), concurrency,
        [&](std::size_t k) -> Result<std::uint64_t> {
            const Range& r = ranges[missing[k]];
            GetSpec spec = base;
            spec.range = {{r.offset, r.length}};
            spec.expected_crc.reset();  // a range has no CRC of its own
            spec.name = fmt::format("{}#{}", state.string(), r.number);
            spec.write_lock = &write_lock;
            auto got = get_into_fd(client, spec, fd, [] { return Result<void>{}; }, r.offset);
            if (!got) return fail(got.error());
            return got->crc;
        },
        [&](std::size_t k, std::uint64_t&& crc) -> Result<void> {
            crcs[missing[k]] = crc;
            {
                // The finished range goes to the disk while the others arrive.
                std::lock_guard held(write_lock);
                start_writeback(fd, ranges[missing[k]].offset, ranges[missing[k]].length);
            }
            return note(missing[k]);
        });
    if (!ran) return fail(ran.error());
    auto discard = [&] {
        ::unlink(state.c_str());
        ::unlink(journal.c_str());
    };
    if (base.expected_crc) {
        std::uint64_t whole = 0;
        for (std::size_t i = 0; i < ranges.size(); ++i) whole = crypto::crc64_combine(whole, *crcs[i], ranges[i].length);
        if (whole != *base.expected_crc) {
            discard();
            return fail(CliError::transfer_failed(fmt::format("download CRC64 mismatch for '{}': local={}, remote={}",
                                                              source, whole, *base.expected_crc)));
        }
    }
    if (::fsync(fd) != 0) return fail(CliError::io(IoError::from_errno(errno, state.string())));
    if (::rename(state.c_str(), dest.c_str()) != 0) return fail(CliError::io(IoError::from_errno(errno, dest.string())));
    ::unlink(journal.c_str());
    remove_stale_range_siblings(dest, state);
    return json{{"source", source},
                {"destination", destination},
                {"bytes_written", size},
                {"range_parts", ranges.size()}};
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
    auto env = Envelope::make_success(label("qo-zub cp mkdir"), json{{"source", source},
                                                                     {"destination", destination},
                                                                     {"local_action", "mkdir"},
                                                                     {"bytes_written", 0}});
    if (auto p = print_item_envelope(ctx, g, env); !p) return fail(p.error());
    return raw_response_to_json(env);
}

}  // namespace

fs::path range_download_state_path(const fs::path& destination, std::string_view etag, std::uint64_t size) {
    SipHasher13 h;
    h.write_str(etag);
    h.write_u64(size);
    h.write_str(destination.string());
    return destination.parent_path() /
           fmt::format("{}.{}-range-{}", destination_file_name(destination), "zub", hex16(h.finish()));
}


Result<TransferOutcome> download_object_to_file(const TransferItemContext& ctx, const GlobalArgs& g,
                                                const ZubClient& client, std::string_view source,
                                                std::string_view destination) {
    auto uri = high_level::parse_zub_uri(source, false);
    if (!uri) return fail(uri.error());
    if (uri->key && uri->key->ends_with('/')) return download_directory_marker(ctx, g, source, destination);
    const std::string key = uri->key.value_or("");
    auto head = execute_object_request(client, label("qo-zub cp head-source"), "HEAD", uri->bucket, key, {}, {},
                                       std::nullopt);
    if (!head) return fail(head.error());
    auto headers = reply_headers(*head);
    fs::path dest{std::string(destination)};
    auto skip = should_skip_download(ctx, dest, headers);
    if (!skip) return fail(skip.error());
    if (*skip) {
        if (auto r = item_report(ctx, "download", source, destination, "skipped"); !r) return fail(r.error());
        return skipped_outcome();
    }
    std::optional<std::uint64_t> size;
    if (auto it = headers.find("content-length"); it != headers.end()) size = parse_u64_opt(it->second);
    GetSpec spec;
    spec.bucket = uri->bucket;
    spec.key = key;
    spec.expected_size = size;
    spec.expected_crc = response_crc64(headers);
    spec.name = dest.string();
    if (auto r = mkdir_parent(dest); !r) return fail(r.error());
    auto etag = headers.find("etag");
    if (etag == headers.end())
        return fail(CliError::validation(fmt::format(
            "source '{}' HEAD response did not include ETag; cannot download with if-match guard", source)));
    spec.etag = etag->second;
    if (auto r = check_header_value("if-match", spec.etag); !r) return fail(r.error());
    const bool ranged = ctx.checkpoint && size && *size >= ctx.checkpoint_threshold && *size > 0;
    auto bar = FileProgress::start(ctx.file_progress, path_display_name(destination), size.value_or(0));
    spec.progress = &bar;
    auto data = ranged ? ranged_get(ctx, client, spec, *size, dest, source, destination)
                       : single_get(client, spec, dest, source, destination);
    bar.finish(data.has_value());
    if (!data) return fail(data.error());
    auto env = Envelope::make_success(label("qo-zub cp download"), std::move(*data));
    if (auto p = print_item_envelope(ctx, g, env); !p) return fail(p.error());
    if (auto r = item_report(ctx, ranged ? "range-download" : "download", source, destination, "succeeded"); !r)
        return fail(r.error());
    return raw_response_to_json(env);
}

}  // namespace mirel::zub::transfer
