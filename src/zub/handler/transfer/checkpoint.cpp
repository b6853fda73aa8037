/*
 * Keeps the progress record of a resumable transfer on disk: it converts the record to and from
 * JSON, names its file and decides whether a loaded one still fits. The folder from
 * checkpoint_dir_for goes, with the rest of the transfer's identity, into
 * checkpoint_path_for_upload, and the path that comes back serves load_checkpoint and
 * save_checkpoint. Because the identity is hashed into the name, a changed source or changed
 * options lead to another file instead of a stale record. checkpoint_text and the two field tables
 * describe one format and have to change together.
 */
#include "zub/handler/transfer/checkpoint.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/support/fd_io.hpp"
#include "core/support/private_file.hpp"
#include "core/support/protected_paths.hpp"
#include "core/support/utf8.hpp"
#include "zub/handler/transfer/siphash.hpp"

namespace mirel::zub::transfer {

namespace fs = std::filesystem;

// The names here must equal the keys checkpoint_text writes, or saved parts could not be read
// back. The static table is built once, on first use, and that initialisation is thread-safe.
const rec::Table<CompletedPart>& record_table(rec::tag<CompletedPart>) {
    static const rec::Table<CompletedPart> t{"CompletedPart",
                                             {
                                                 rec::field(&CompletedPart::part_number, "part_number").required(),
                                                 rec::field(&CompletedPart::etag, "etag").required(),
                                                 rec::field(&CompletedPart::crc64, "crc64"),
                                             }};
    return t;
}

// upload_id is not required because a fresh record has none until the upload has been created.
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

// An ordered JSON type is used because the plain one would sort the keys alphabetically.
std::string checkpoint_text(const Checkpoint& c) {
    using oj = nlohmann::ordered_json;
    oj parts = oj::array();
    for (const auto& p : c.completed_parts) {
        oj e;
        e["part_number"] = p.part_number;
        e["etag"] = p.etag;
        // A missing checksum is written as null, so each part entry has the same three keys.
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
    // A path can hold bytes that are not UTF-8, and the default handler would throw on them. With
    // replace they become the replacement character and the record is still written.
    return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<Checkpoint> parse_checkpoint(std::string_view text) {
    auto r = rec::from_json<Checkpoint>(text);
    if (!r) return fail(CliError::json(r.error()));
    return std::move(*r);
}

Result<Checkpoint> checkpoint_or_new(std::optional<Checkpoint> loaded, std::string_view bucket, std::string_view key,
                                     std::string_view source_path, std::uint64_t file_size,
                                     std::uint64_t part_size) {
    // A new record has neither an upload id nor parts, which marks the upload as not yet begun.
    if (!loaded)
        return Checkpoint{std::string(bucket), std::string(key), std::string(source_path), file_size, part_size,
                          std::nullopt, {}};
    // Part boundaries follow from these two sizes, so part numbers booked under other sizes would
    // stand for different byte ranges.
    if (loaded->file_size != file_size || loaded->part_size != part_size)
        return fail(CliError::validation(
            "checkpoint metadata does not match the local file; remove the checkpoint to restart"));
    return std::move(*loaded);
}

std::string task_fingerprint(const ObjectOptions& o) {
    SipHasher13 h;
    for (const auto* v : {&o.content_type, &o.storage_class, &o.acl}) {
        // The presence flag keeps an absent option apart from an empty one, and tells which option
        // a value belongs to: only a storage class "x" hashes as 0, 1, "x", 0, only an acl "x" as
        // 0, 0, 1, "x".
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
    // A negative time would wrap to a huge number in the unsigned cast below.
    if (st.st_mtim.tv_sec < 0)
        return fail(CliError::validation(
            fmt::format("invalid file mtime: modification time {} is before the Unix epoch", st.st_mtim.tv_sec)));
    // Widening comes before the multiplication so that large second counts cannot overflow 64
    // bits. Second 1 with 500000000 nanoseconds gives 1500000000.
    return static_cast<unsigned __int128>(st.st_mtim.tv_sec) * 1000000000u +
           static_cast<unsigned __int128>(st.st_mtim.tv_nsec);
}

std::string edition_word(bool internal_edition) { return internal_edition ? "zub" : "qo-zub"; }

std::string edition_scoped_dir(std::string_view dir, std::string_view builtin_default, bool internal_edition) {
    // "~/" is the home folder and "/" the root: trimmed further they would
    // name a folder "~" in the working folder, or the working folder itself.
    while (dir.size() > 1 && dir.back() == '/' && dir != "~/") dir.remove_suffix(1);
    // The comparison follows the trimming, so the default written with a trailing "/" still counts
    // as the default and gets its subdirectory.
    if (dir != builtin_default) return std::string(dir);
    return fmt::format("{}/{}", builtin_default, edition_word(internal_edition));
}

std::string checkpoint_dir_for(const std::optional<std::string>& flag, const std::optional<std::string>& profile,
                               bool internal_edition) {
    // The flag skips the edition step even when it names the default folder: that text stays as it
    // is here, while the same text from the profile gains "/zub" or "/qo-zub".
    if (flag) return *flag;
    return edition_scoped_dir(profile.value_or(std::string(kDefaultCheckpointDir)), kDefaultCheckpointDir,
                              internal_edition);
}

Result<fs::path> checkpoint_path_for_upload(const CheckpointIdentity& id) {
    // The values and their order decide the file name, so changing either one makes existing
    // checkpoints unfindable. The folder itself is not hashed.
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
    fs::path d = expand_home(id.dir);
    std::error_code ec;
    // Asking for the path also creates the folder; one that already exists is no error.
    fs::create_directories(d, ec);
    if (ec) return fail(CliError::io(IoError::from_errno(ec.value(), d.string())));
    return d / ("cp-upload-" + hex16(h.finish()) + ".json");
}

Result<std::optional<Checkpoint>> load_checkpoint(const fs::path& path) {
    struct stat st {};
    // No file to look at means no checkpoint, returned as an empty success so that the caller
    // starts afresh.
    if (::stat(path.c_str(), &st) != 0) return std::optional<Checkpoint>{};
    auto fd = support::open_local_read(path);
    if (!fd) return fail(fd.error());
    if (!*fd) return fail(CliError::io(IoError::from_errno(errno, path.string())));
    auto text = fdio::read_all(fd->fd);
    fd->reset();
    if (!text) return fail(CliError::io(IoError::from_errno(text.error(), path.string())));
    // Checked ahead of parsing, so damaged bytes are reported as invalid file data and not as a
    // JSON error.
    if (!utf8::valid(*text))
        return fail(CliError::io(IoError{IoKind::InvalidData, "stream did not contain valid UTF-8"}));
    auto c = parse_checkpoint(*text);
    if (!c) return fail(c.error());
    return std::optional<Checkpoint>{std::move(*c)};
}

Result<void> save_checkpoint(const fs::path& path, const Checkpoint& c, bool sync) {
    return support::write_file_replacing(path, checkpoint_text(c), sync);
}

}  // namespace mirel::zub::transfer
