#pragma once
// How a local name becomes a remote name on every upload, object or drive,
// and which of those remote names no download could give back. The local
// names are outside input too: a file "a:b" or "tb\" would be sent, reported
// as copied, and (by a move) deleted locally, while every download refuses
// the name it was stored under.

#include <optional>
#include <string>
#include <string_view>

#include "core/support/error.hpp"

namespace mirel::support {

// `name` (a '/'-separated path below a walk's root) as a remote name: every
// byte that does not start a valid UTF-8 sequence becomes U+FFFD; nothing
// else changes. Only '/' separates names here: a backslash is a byte of a
// file name like any other.
std::string local_name_as_remote(std::string_view name);

// The final name of the local path `path` as the system reads it (trailing
// '/' ignored, only '/' separating); nothing for a root, ".", "..", an empty
// name or one that is not valid UTF-8.
std::optional<std::string> local_final_name(std::string_view path);

// Why `remote` (made from local names) would not come back down as the file
// it was: it ends in "/" (a folder), or the rule every download applies to a
// remote name (remote_name_refusal) refuses it. Nothing when it can.
std::optional<std::string_view> unreturnable_remote_name(std::string_view remote);

// The failed row's reason for an upload of the local name `local` whose
// remote name is `remote`; nothing when the name can be sent.
std::optional<CliError> refuse_unreturnable_upload(std::string_view local, std::string_view remote);

// The same reason for a refusal `why` found by a family's own download rule.
CliError unreturnable_upload_error(std::string_view local, std::string_view remote, std::string_view why);

}  // namespace mirel::support
