#pragma once
// Where batch reports and manifests may be written: a directory is made and
// probed with a small file; when permission is denied, a per-user fallback
// under the temporary directory is used instead.

#include <string>
#include <string_view>

#include "core/agent/error.hpp"

namespace mirel {

// Creates the directory and a probe file "<probe_prefix><pid>" in it (removed
// again); the errno of the first failure, 0 on success.
int ensure_dir_writable(const std::string& dir, std::string_view probe_prefix);
// "<base>/mirel-cli-<uid>/reports", created 0700 and refused when it is a
// link or belongs to someone else.
Result<std::string> per_user_fallback_dir(const std::string& base, std::string_view probe_prefix);
// The directory itself when it can be written; on permission denied the
// fallback under "/private/tmp" (when it exists) or the temporary directory.
Result<std::string> writable_report_dir(const std::string& dir, std::string_view probe_prefix);

}  // namespace mirel
