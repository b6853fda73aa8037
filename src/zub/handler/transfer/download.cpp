#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/support/crypto.hpp"
#include "core/support/fd_io.hpp"
#include "zub/client/signer.hpp"
#include "zub/domain/executor.hpp"
#include "zub/domain/raw_response.hpp"
#include "zub/handler/high_level/listing.hpp"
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

std::string label(const ZubClient& client, std::string_view l) { return high_level::display_command(client.edition(), l); }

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
    auto remote = high_level::parse_listing_instant(it->second);
    if (!remote) return false;
    // To the nanosecond: a file written within the service's second is not newer.
    return high_level::ListingInstant{st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec)} >= *remote;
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
};

Result<GetResult> get_into_fd(const ZubClient& client, const GetSpec& spec, int fd,
                              const std::function<Result<void>()>& restart) {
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
        // A range reply running past its end is cut off early rather than
        // filling the disk; the attempt is retried like a short one.
        if (spec.range && out.bytes + chunk.size() > spec.range->second)
            return fail(CliError::transfer_failed(
                fmt::format("range download length mismatch for '{}': expected={}, actual>{}", spec.name,
                            spec.range->second, out.bytes + chunk.size() - 1)));
        if (!fdio::write_all(fd, chunk)) return fail(CliError::io(IoError::from_errno(errno, spec.name)));
        // Hand what was written to the disk as the body arrives. Not for a
        // range: its part file is joined and deleted, so writing it out would
        // only double the disk traffic.
        const std::uint64_t end = out.bytes + chunk.size();
        if (!spec.range && end - written_back >= kWritebackStep) {
            start_writeback(fd, written_back, end - written_back);
            written_back = end;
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

// Opens (creating or emptying) a part file for one range; never through a
// symbolic link, and only a regular file.
Result<int> open_part_file(const fs::path& p) {
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return fail(CliError::io(IoError::from_errno(errno, p.string())));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(CliError::io(IoError::from_errno(EINVAL, p.string())));
    }
    return fd;
}

// Appends one part file to the open assembly file at `at`, then starts its
// writeback so the fsync before the rename has little left to wait for.
Result<void> append_range_part(int out, std::uint64_t& at, const fs::path& assembly, const RangePart& part) {
    const fs::path p = zub_range_part_path(assembly, part.number);
    int in = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return fail(CliError::io(IoError::from_errno(errno, p.string())));
    struct stat st {};
    Result<void> done;
    if (::fstat(in, &st) != 0) {
        done = fail(CliError::io(IoError::from_errno(errno, p.string())));
    } else {
        const auto n = static_cast<std::uint64_t>(st.st_size);
        done = copy_range(in, 0, out, at, n, assembly.string());
        if (done) start_writeback(out, at, n);
        at += n;
    }
    ::close(in);
    return done;
}

// A part left by an earlier run counts as present when it is a regular file
// of exactly the range's length.
bool part_present(const fs::path& p, std::uint64_t length) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == length;
}

// The ranged path: every range is fetched into a part file of its own beside
// the destination, the parts are joined into the assembly sibling, checked
// against the service's CRC-64 and renamed over the destination. A later run
// of the same download (same ETag, size and destination text) takes over the
// parts already present, but only when the service reports a CRC-64 that will
// check them; without one nothing left by an earlier run is trusted.
Result<json> ranged_get(const TransferItemContext& ctx, const ZubClient& client, const GetSpec& base,
                        std::uint64_t size, const fs::path& dest, std::string_view source,
                        std::string_view destination) {
    const fs::path state = range_download_state_path(dest, base.etag, size);
    // Held over the parts too: two runs of one download never share them.
    auto lock = FileLock::acquire(fs::path(state.string() + ".lock"));
    if (!lock) return fail(lock.error());
    const std::uint64_t len = part_size_for(size);
    std::vector<RangePart> parts;
    std::uint32_t n = 1;
    for (std::uint64_t off = 0; off < size; off += len, ++n) parts.push_back({off, n, std::min(len, size - off)});
    // CRC-64 of every part, filled as parts are resumed or fetched.
    std::vector<std::optional<std::uint64_t>> crcs(parts.size());
    std::vector<std::size_t> missing;
    std::vector<char> complete(parts.size(), 0);
    std::uint64_t resumed = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const fs::path p = zub_range_part_path(state, parts[i].number);
        if (base.expected_crc && part_present(p, parts[i].length)) {
            resumed += parts[i].length;
            complete[i] = 1;
        } else {
            missing.push_back(i);
        }
    }
    if (base.progress) base.progress->set(resumed);
    // The parts are joined in order as soon as every earlier one is complete,
    // so joining and writing the assembly out overlap the fetching of later
    // ranges instead of following it.
    int out = ::open(state.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) return fail(CliError::io(IoError::from_errno(errno, state.string())));
    struct OutCloser {
        int fd;
        ~OutCloser() {
            if (fd >= 0) ::close(fd);
        }
    } out_closer{out};
    std::size_t joined = 0;
    std::uint64_t joined_at = 0;
    auto join_ready = [&]() -> Result<void> {
        for (; joined < parts.size() && complete[joined]; ++joined)
            if (auto r = append_range_part(out, joined_at, state, parts[joined]); !r) return fail(r.error());
        return {};
    };
    if (auto r = join_ready(); !r) return fail(r.error());
    const auto concurrency = static_cast<std::size_t>(std::max<std::uint64_t>(1, ctx.multipart_concurrency));
    auto ran = run_in_parallel<std::uint64_t>(
        missing.size(), concurrency,
        [&](std::size_t k) -> Result<std::uint64_t> {
            const RangePart& r = parts[missing[k]];
            const fs::path p = zub_range_part_path(state, r.number);
            auto fd = open_part_file(p);
            if (!fd) return fail(fd.error());
            GetSpec spec = base;
            spec.range = {{r.offset, r.length}};
            spec.expected_crc.reset();  // a range has no CRC of its own
            spec.name = p.string();
            auto got = get_into_fd(client, spec, *fd, [&]() -> Result<void> {
                if (::ftruncate(*fd, 0) != 0 || ::lseek(*fd, 0, SEEK_SET) < 0)
                    return fail(CliError::io(IoError::from_errno(errno, p.string())));
                return {};
            });
            ::close(*fd);
            if (!got) {
                ::unlink(p.c_str());  // a failed range leaves no part behind
                return fail(got.error());
            }
            return got->crc;
        },
        [&](std::size_t k, std::uint64_t&& crc) -> Result<void> {
            crcs[missing[k]] = crc;
            complete[missing[k]] = 1;
            return join_ready();
        });
    if (!ran) return fail(ran.error());
    if (auto r = join_ready(); !r) return fail(r.error());
    if (base.expected_crc) {
        // The fetched parts were summed as they arrived; a resumed part is
        // read once. Together they give the assembly's CRC-64.
        std::uint64_t whole = 0;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (!crcs[i]) {
                const fs::path p = zub_range_part_path(state, parts[i].number);
                int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
                if (fd < 0) return fail(CliError::io(IoError::from_errno(errno, p.string())));
                auto c = fd_range_crc64(fd, 0, parts[i].length, p.string());
                ::close(fd);
                if (!c) return fail(c.error());
                crcs[i] = *c;
            }
            whole = crypto::crc64_combine(whole, *crcs[i], parts[i].length);
        }
        if (whole != *base.expected_crc) {
            if (auto r = remove_range_parts(state, parts); !r) return fail(r.error());
            ::unlink(state.c_str());
            return fail(CliError::transfer_failed(fmt::format("download CRC64 mismatch for '{}': local={}, remote={}",
                                                              source, whole, *base.expected_crc)));
        }
    }
    if (::fsync(out) != 0) return fail(CliError::io(IoError::from_errno(errno, state.string())));
    const int closed = ::close(std::exchange(out_closer.fd, -1));
    if (closed != 0) return fail(CliError::io(IoError::from_errno(errno, state.string())));
    if (::rename(state.c_str(), dest.c_str()) != 0) return fail(CliError::io(IoError::from_errno(errno, dest.string())));
    if (auto r = remove_range_parts(state, parts); !r) return fail(r.error());
    remove_stale_range_siblings(dest, state);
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

fs::path range_download_state_path(const fs::path& destination, std::string_view etag, std::uint64_t size,
                                   std::string_view scheme) {
    SipHasher13 h;
    h.write_str(etag);
    h.write_u64(size);
    h.write_str(destination.string());
    return destination.parent_path() /
           fmt::format("{}.{}-range-{}", destination_file_name(destination), scheme, hex16(h.finish()));
}

fs::path zub_range_part_path(const fs::path& base, std::uint32_t number) {
    return base.parent_path() / fmt::format("{}.range-{}", destination_file_name(base), number);
}

Result<void> concat_range_parts(const fs::path& assembly, const std::vector<RangePart>& parts) {
    int out = ::open(assembly.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) return fail(CliError::io(IoError::from_errno(errno, assembly.string())));
    std::uint64_t at = 0;
    Result<void> done;
    for (const auto& part : parts)
        if (done = append_range_part(out, at, assembly, part); !done) break;
    if (::close(out) != 0 && done) done = fail(CliError::io(IoError::from_errno(errno, assembly.string())));
    return done;
}

Result<void> remove_range_parts(const fs::path& assembly, const std::vector<RangePart>& parts) {
    for (const auto& part : parts) {
        const fs::path p = zub_range_part_path(assembly, part.number);
        if (::unlink(p.c_str()) != 0 && errno != ENOENT)
            return fail(CliError::io(IoError::from_errno(errno, p.string())));
    }
    return {};
}


Result<TransferOutcome> download_object_to_file(const TransferItemContext& ctx, const GlobalArgs& g,
                                                const ZubClient& client, std::string_view source,
                                                std::string_view destination) {
    auto uri = high_level::parse_zub_uri(source, false);
    if (!uri) return fail(uri.error());
    if (uri->key && uri->key->ends_with('/')) return download_directory_marker(ctx, g, source, destination);
    const std::string key = uri->key.value_or("");
    auto head = execute_object_request(client, label(client, "qo-zub cp head-source"), "HEAD", uri->bucket, key, {}, {},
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
    auto env = Envelope::make_success(label(client, "qo-zub cp download"), std::move(*data));
    if (auto p = print_item_envelope(ctx, g, env); !p) return fail(p.error());
    if (auto r = item_report(ctx, ranged ? "range-download" : "download", source, destination, "succeeded"); !r)
        return fail(r.error());
    return raw_response_to_json(env);
}

}  // namespace mirel::zub::transfer
