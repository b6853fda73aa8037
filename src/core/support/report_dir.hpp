#pragma once
// Where batch reports and manifests go: a directory made writable by a
// probe, with a private per-user fallback when the usual one is refused.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/support/error.hpp"

namespace mirel::support {

// The directory ("~/" expanded) once a probe file could be created in it; on
// permission denied a per-user fallback under the temporary directory,
// created 0700 and refused when it is a link or belongs to someone else.
Result<std::string> writable_report_dir(const std::string& dir, std::string_view probe_prefix = ".zub-write-probe-");
Result<std::string> per_user_fallback_dir(const std::string& base, std::string_view probe_prefix = ".zub-write-probe-");

// The stem of a report file name: the command label without the family
// word ("qo-zub ", "qo-filaro "), spaces as "-": "qo-zub cp" -> "cp".
std::string report_file_stem(std::string_view label, std::string_view family_word);

// Unix time in milliseconds, for report file names.
std::int64_t report_time_ms();

}  // namespace mirel::support
