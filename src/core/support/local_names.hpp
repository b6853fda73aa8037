#pragma once
// How a local name becomes a remote name on every upload, object or drive,
// and which of those remote names no download could give back. The local
// names are outside input too: a file "tb\" would become the folder marker
// "tb/", a file ".\x" the key "./x", and both would be sent, reported as
// copied, and (by a move) deleted locally, while every download drops them.

#include <optional>
#include <string>
#include <string_view>

#include "core/support/error.hpp"

namespace mirel::support {

// `name` (a '/'-separated path below a walk's root) as a remote name: every
// byte that does not start a valid UTF-8 sequence becomes U+FFFD, and every
// backslash a "/".
std::string local_name_as_remote(std::string_view name);

// Why `remote` (made from local names) would not come back down as the file
// it was: it is empty, ends in "/" (a folder), or holds an empty, "." or ".."
// segment. Nothing when it can.
std::optional<std::string_view> unreturnable_remote_name(std::string_view remote);

// The failed row's reason for an upload of the local name `local` whose
// remote name is `remote`; nothing when the name can be sent.
std::optional<CliError> refuse_unreturnable_upload(std::string_view local, std::string_view remote);

}  // namespace mirel::support
