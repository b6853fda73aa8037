/*
 * Derives checkpoint file names by hashing what identifies a transfer, so that a repeated command
 * finds the file of its earlier run. The values written to the hash and their order make up the
 * name: changing either leaves existing checkpoints unfound. Each kind of task starts its hash
 * with its own label and has its own file prefix.
 */
#include "filaro/handler/transfer/checkpoint_names.hpp"

#include "core/support/private_file.hpp"
#include "core/support/siphash.hpp"
#include "core/support/utf8.hpp"

namespace mirel::filaro {

namespace fs = std::filesystem;

namespace {

// The leading 1 or 0 tells an absent filter from an empty one, which would otherwise add no
// distinct mark of absence.
void write_optional(support::SipHasher13& h, const std::optional<std::string>& v) {
    h.write_u64(v ? 1 : 0);
    if (v) h.write_str(*v);
}

}  // namespace

fs::path checkpoint_folder(const std::optional<std::string>& dir) {
    const std::string_view d = dir ? std::string_view(*dir) : kDefaultCheckpointDir;
    return support::expand_tilde(d);
}

std::optional<fs::path> cp_checkpoint_path(const cli::CpArgs& a, const TransferEnds& ends) {
    if (!a.checkpoint) return std::nullopt;
    support::SipHasher13 h;
    h.write_str("qo-filaro cp");
    h.write_str(ends.source.text());
    h.write_str(ends.destination.text());
    write_optional(h, a.include);
    write_optional(h, a.exclude);
    const unsigned char flag = a.recursive ? 1 : 0;
    // The same ends copied with and without recursion get separate checkpoints.
    h.write(&flag, 1);
    return checkpoint_folder(a.checkpoint_dir) / ("cp-" + support::hex16(h.finish()) + ".json");
}

std::optional<fs::path> batch_file_checkpoint_path(bool enabled, const std::optional<std::string>& dir,
                                                   const fs::path& source, std::string_view instance,
                                                   std::string_view space, std::string_view file_path) {
    if (!enabled) return std::nullopt;
    support::SipHasher13 h;
    h.write_str("qo-filaro cp batch file");
    // Path bytes need not be UTF-8, so they are made valid text before hashing.
    h.write_str(utf8::lossy(source.string()));
    h.write_str(instance);
    h.write_str(space);
    h.write_str(file_path);
    return checkpoint_folder(dir) / ("cp-file-" + support::hex16(h.finish()) + ".json");
}

}  // namespace mirel::filaro
