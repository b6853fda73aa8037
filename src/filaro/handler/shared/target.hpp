#pragma once
// Drive targets: the `filaro://instance/space/path` grammar, the target
// options (--instance/--space/--folder/--file), the classified target of the
// listing and delete commands, and the checks the dispatcher runs on a
// command's target before anything reads the profile or the network.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"
#include "filaro/cli/command_tree.hpp"

namespace mirel::filaro {

inline constexpr std::string_view kFilaroScheme = "filaro://";

// Instance, space (empty for an instance-only target) and the path inside the
// space (empty for its root; a trailing "/" marks a folder). Texts as typed.
struct FilaroTarget {
    std::string instance;
    std::string space;
    std::string path;
    bool operator==(const FilaroTarget&) const = default;
};

// A local path, as typed.
struct LocalPath {
    std::string text;
    bool operator==(const LocalPath&) const = default;
};

// A drive location with the text it was made from: requests use the parts,
// messages quote the text as typed (after --by-name, the URI of the ids).
struct DriveLocation {
    FilaroTarget target;
    std::string text;
    bool operator==(const DriveLocation&) const = default;
};

// One end of a transfer, made once at the command's entry.
struct Endpoint {
    std::variant<LocalPath, DriveLocation> value;
    bool is_drive() const { return std::holds_alternative<DriveLocation>(value); }
    const DriveLocation* drive() const { return std::get_if<DriveLocation>(&value); }
    const std::string& text() const;
};

struct TransferEnds {
    Endpoint source;
    Endpoint destination;
};

// `allow_instance_only` admits "filaro://inst" and "filaro://inst/". A target
// with a "." or ".." segment or a control character is refused, and so is an
// empty space followed by more text ("filaro://I//S").
Result<FilaroTarget> parse_filaro_uri(std::string_view text, bool allow_instance_only);

// The positional URI wins; else --instance and --space with the path made of
// --folder and --file.
Result<FilaroTarget> resolve_target_arguments(const std::optional<std::string>& uri,
                                              const std::optional<std::string>& instance,
                                              const std::optional<std::string>& space,
                                              const std::optional<std::string>& folder,
                                              const std::optional<std::string>& file);

// Text after the last "/" of a file path; none for a folder or a space root.
std::optional<std::string> target_file_name(const FilaroTarget& t);

enum class TargetKind : std::uint8_t { None, Instance, Space, Path };
struct FilaroResourceTarget {
    TargetKind kind = TargetKind::None;
    FilaroTarget target;
};

// The general resolution; with `allow_empty` no target at all gives None.
Result<FilaroResourceTarget> resolve_filaro_target(const std::optional<std::string>& uri,
                                                   const std::optional<std::string>& instance,
                                                   const std::optional<std::string>& space,
                                                   const std::optional<std::string>& folder,
                                                   const std::optional<std::string>& file, bool allow_empty);

// "filaro://i", "filaro://i/s" or "filaro://i/s/path".
std::string format_filaro_uri(const FilaroTarget& t);
// The same for a classified target ("filaro://" for none).
std::string format_target_uri(const FilaroResourceTarget& t);

// A non-empty path that does not end with "/", else
// "target must be an Filaro file path: {uri}".
Result<FilaroTarget> require_file_target(FilaroTarget t);

Result<FilaroTarget> validate_rm_target(const cli::RmArgs& args);
Result<FilaroResourceTarget> validate_del_target(const cli::DeleteArgs& args);
// The single-file target of `put`.
Result<FilaroTarget> build_filaro_target(const cli::TargetOptions& args);
// A drive location from parts (identifiers a lookup gave, say), checked as a
// parsed one is; its text is the URI of the parts.
Result<DriveLocation> drive_location_of(FilaroTarget t);

// Whether a text names a drive location: it begins with "filaro://".
bool is_drive_text(std::string_view text);
// One end from its text: a drive location when the text names one (it must
// parse), else a local path.
Result<Endpoint> make_endpoint(std::string_view text);

// The two ends of cp, mv or sync from their texts: a text that begins with
// "filaro://" is a drive location and must parse (the source first); at least
// one end is one, else "{label} requires at least one endpoint to be ...".
Result<TransferEnds> make_transfer_ends(std::string_view label, std::string_view source, std::string_view destination);

struct CrtTarget {
    bool new_space = false;  // else a new instance
    std::string instance;
    std::string space;
};
Result<CrtTarget> parse_crt_target(const cli::CreateArgs& args);

// The target of mkdir: a folder given by --folder ends with "/".
Result<FilaroTarget> make_mkdir_target(const cli::MkdirArgs& args);

// What the dispatcher's check made of a command's target, handed to the
// command: the two ends of cp, mv and sync; the classified target of stat and
// del; the drive location of du, find, cat, put, mkdir and rm; the instance or
// space of crt. ls makes its own, after its profile is read.
using CommandTarget = std::variant<std::monostate, TransferEnds, FilaroResourceTarget, FilaroTarget, CrtTarget>;

// The dispatcher's per-command target check before the gates and the router.
Result<CommandTarget> validate_command_target(const cli::FilaroCommand& cmd);

// The target the check made, for a command of the kind that has a `T`.
template <class T>
Result<T> made_target(const CommandTarget& made) {
    if (const auto* t = std::get_if<T>(&made)) return *t;
    return fail(CliError::unknown("the command's target was not made at its entry"));
}

// ---- preconditions of single-file copies, moves and deletes ----

// The destination file path of a drive-to-drive copy.
Result<std::string> check_copy_endpoints(const FilaroTarget& destination, const FilaroTarget& source);
// The destination the cp and mv plans show, from the made ends: the file a
// single copy to the drive writes, else the destination as typed.
Result<std::string> plan_endpoint_paths(const TransferEnds& ends, bool recursive);
Result<std::string> validate_mv_recursive_source(const FilaroTarget& source);
Result<void> require_recursive_for_directory(const DriveLocation& source, bool is_directory, bool recursive);
// The local file to write for a download of `source` to `local`.
Result<std::string> local_download_destination(const LocalPath& local, const FilaroTarget& source);
Result<void> reject_filters_for_direct_delete(const cli::RmArgs& args);

}  // namespace mirel::filaro
