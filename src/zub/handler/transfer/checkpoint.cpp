#include "zub/handler/transfer/checkpoint.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/support/fd_io.hpp"
#include "core/support/utf8.hpp"
#include "zub/handler/transfer/siphash.hpp"

namespace mirel::zub::transfer {

namespace fs = std::filesystem;

const rec::Table<CompletedPart>& record_table(rec::tag<CompletedPart>) {
    static const rec::Table<CompletedPart> t{"CompletedPart",
                                             {
                                                 rec::field(&CompletedPart::part_number, "part_number").required(),
                                                 rec::field(&CompletedPart::etag, "etag").required(),
                                                 rec::field(&CompletedPart::crc64, "crc64"),
                                             }};
    return t;
}

const rec::Table<Checkpoint>& record_table(rec::tag<Checkpoint>) {
    static const rec::Table<Checkpoint> t{"Checkpoint",
                                          {
                                              rec::field(&Checkpoint::bucket, "bucket").required(),
                                              rec::field(&Checkpoint::key, "key").required(),
                                              rec::field(&Checkpoint::source_path, "source_path"),
                                              rec::field(&Checkpoint::file_size, "file_size").required(),
                                              rec::field(&Checkpoint::part_size, "part_size").required(),
                                              rec::field(&Checkpoint::upload_id, "upload_id"),
                                              rec::field(&Checkpoint::completed_parts, "completed_parts").required(),
                                          }};
    return t;
}

std::string checkpoint_text(const Checkpoint& c) {
    using oj = nlohmann::ordered_json;
    oj parts = oj::array();
    for (const auto& p : c.completed_parts) {
        oj e;
        e["part_number"] = p.part_number;
        e["etag"] = p.etag;
        e["crc64"] = p.crc64 ? oj(*p.crc64) : oj(nullptr);
        parts.push_back(std::move(e));
    }
    oj j;
    j["bucket"] = c.bucket;
    j["key"] = c.key;
    j["source_path"] = c.source_path ? oj(*c.source_path) : oj(nullptr);
    j["file_size"] = c.file_size;
    j["part_size"] = c.part_size;
    j["upload_id"] = c.upload_id ? oj(*c.upload_id) : oj(nullptr);
    j["completed_parts"] = std::move(parts);
    return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<Checkpoint> parse_checkpoint(std::string_view text) {
    auto r = rec::from_json<Checkpoint>(text);
    if (!r) return fail(CliError::json(r.error()));
    return std::move(*r);
}

bool checkpoint_matches(const Checkpoint& c, std::string_view bucket, std::string_view key,
                        std::string_view source_path, std::uint64_t file_size, std::uint64_t part_size) {
    return c.bucket == bucket && c.key == key && c.source_path && *c.source_path == source_path &&
           c.file_size == file_size && c.part_size == part_size;
}

Result<Checkpoint> checkpoint_or_new(std::optional<Checkpoint> loaded, std::string_view bucket, std::string_view key,
                                     std::string_view source_path, std::uint64_t file_size,
                                     std::uint64_t part_size) {
    if (!loaded)
        return Checkpoint{std::string(bucket), std::string(key), std::string(source_path), file_size, part_size,
                          std::nullopt, {}};
    if (!checkpoint_matches(*loaded, bucket, key, source_path, file_size, part_size))
        return fail(CliError::validation(
            "checkpoint metadata does not match the local file; remove the checkpoint to restart"));
    return std::move(*loaded);
}

std::string task_fingerprint(const ObjectOptions& o) {
    SipHasher13 h;
    for (const auto* v : {&o.content_type, &o.storage_class, &o.acl}) {
        h.write_u64(*v ? 1 : 0);
        if (*v) h.write_str(**v);
    }
    h.write_u64(o.metadata.size());
    for (const auto& [k, v] : o.metadata) {
        h.write_str(k);
        h.write_str(v);
    }
    return hex16(h.finish());
}

Result<unsigned __int128> file_mtime_nanos(const struct stat& st) {
    if (st.st_mtim.tv_sec < 0)
        return fail(CliError::validation(
            fmt::format("invalid file mtime: modification time {} is before the Unix epoch", st.st_mtim.tv_sec)));
    return static_cast<unsigned __int128>(st.st_mtim.tv_sec) * 1000000000u +
           static_cast<unsigned __int128>(st.st_mtim.tv_nsec);
}

std::string edition_word(bool internal_edition) { return internal_edition ? "zub" : "qo-zub"; }

fs::path expand_home(std::string_view path) {
    if (path.size() > 1 && path.starts_with("~/")) {
        if (const char* home = std::getenv("HOME")) return fs::path(home) / std::string(path.substr(2));
    }
    return fs::path(std::string(path));
}

std::string edition_scoped_dir(std::string_view dir, bool internal_edition) {
    return fmt::format("{}/{}", dir, edition_word(internal_edition));
}

Result<fs::path> checkpoint_path_for_upload(const CheckpointIdentity& id) {
    SipHasher13 h;
    h.write_str(edition_word(id.internal_edition));
    h.write_str(id.source_identity);
    h.write_str(id.bucket);
    h.write_str(id.key);
    h.write_u64(id.size);
    h.write_u128(id.version_stamp);
    h.write_u64(id.part_size);
    h.write_str(id.options_fingerprint);
    h.write_str(id.profile);
    h.write_str(id.endpoint);
    std::string dir = id.dir ? *id.dir : edition_scoped_dir("~/.zub/checkpoints", id.internal_edition);
    fs::path d = expand_home(dir);
    std::error_code ec;
    fs::create_directories(d, ec);
    if (ec) return fail(CliError::io(IoError::from_errno(ec.value(), d.string())));
    return d / ("cp-upload-" + hex16(h.finish()) + ".json");
}

fs::path lock_path_for(const fs::path& checkpoint_path) { return fs::path(checkpoint_path.string() + ".lock"); }

Result<FileLock> FileLock::acquire(const fs::path& lock_path) {
    // Lock, then check the path still names the locked file: a run that
    // released it in between has unlinked it, and we must lock the new one.
    for (int tries = 0; tries < 16; ++tries) {
        bool created = false;
        int fd = ::open(lock_path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            created = fd >= 0;
            if (fd < 0 && errno == EEXIST) continue;
        }
        if (fd < 0) return fail(CliError::io(IoError::from_errno(errno, lock_path.string())));
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int e = errno;
            ::close(fd);
            if (e == EWOULDBLOCK) return fail(CliError::conflict(fmt::format("checkpoint is locked: {}", lock_path.string())));
            return fail(CliError::io(IoError::from_errno(e, lock_path.string())));
        }
        struct stat a {}, b {};
        if (::fstat(fd, &a) != 0 || ::stat(lock_path.c_str(), &b) != 0 || a.st_ino != b.st_ino || a.st_dev != b.st_dev) {
            ::close(fd);
            continue;
        }
        std::string text = fmt::format("pid={}\n", ::getpid());
        if (::ftruncate(fd, 0) != 0 || !fdio::write_all(fd, text)) {
            int e = errno;
            if (created) ::unlink(lock_path.c_str());
            ::close(fd);
            return fail(CliError::io(IoError::from_errno(e, lock_path.string())));
        }
        return FileLock(lock_path, fd);
    }
    return fail(CliError::conflict(fmt::format("checkpoint is locked: {}", lock_path.string())));
}

FileLock::FileLock(FileLock&& o) noexcept : path_(std::move(o.path_)), fd_(o.fd_) { o.fd_ = -1; }

FileLock& FileLock::operator=(FileLock&& o) noexcept {
    if (this != &o) {
        this->~FileLock();
        path_ = std::move(o.path_);
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

FileLock::~FileLock() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());  // while still holding it; a failure is ignored
    ::close(fd_);
    fd_ = -1;
}

Result<FileLock> acquire_checkpoint_lock(const fs::path& checkpoint_path) {
    return FileLock::acquire(lock_path_for(checkpoint_path));
}

Result<std::optional<Checkpoint>> load_checkpoint(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::optional<Checkpoint>{};
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(CliError::io(IoError::from_errno(errno, path.string())));
    auto text = fdio::read_all(fd);
    ::close(fd);
    if (!text) return fail(CliError::io(IoError::from_errno(text.error(), path.string())));
    if (!utf8::valid(*text))
        return fail(CliError::io(IoError{IoKind::InvalidData, "stream did not contain valid UTF-8"}));
    auto c = parse_checkpoint(*text);
    if (!c) return fail(c.error());
    return std::optional<Checkpoint>{std::move(*c)};
}

Result<void> save_checkpoint(const fs::path& path, const Checkpoint& c, bool sync) {
    std::error_code ec;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
        if (ec) return fail(CliError::io(IoError::from_errno(ec.value(), path.parent_path().string())));
    }
    fs::path tmp = path.string() + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail(CliError::io(IoError::from_errno(errno, tmp.string())));
    bool ok = fdio::write_all(fd, checkpoint_text(c)) && (!sync || ::fsync(fd) == 0);
    int e = errno;
    ::close(fd);
    if (!ok) return fail(CliError::io(IoError::from_errno(e, tmp.string())));
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(CliError::io(IoError::from_errno(errno, path.string())));
    return {};
}

Result<void> remove_file_if_exists(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    if (::unlink(path.c_str()) != 0) return fail(CliError::io(IoError::from_errno(errno, path.string())));
    return {};
}

}  // namespace mirel::zub::transfer
