#pragma once
// One entry of the internal edition's bucket-to-service lookup reply: which
// service serves the bucket, where to look it up, and its relative weight.

#include <string>
#include <string_view>
#include <vector>

#include "core/support/error.hpp"

namespace mirel {

struct KsnEntry {
    std::string ksn;
    float weight = 0;
    std::string idc;
    std::string cluster;
    bool operator==(const KsnEntry&) const = default;
};

// Reads the JSON text of the `ksn` member: an array of entry objects. Unknown
// members are skipped; a member given twice is "duplicate field `{}`". The
// error is a CliError::Json with the reader's message.
Result<std::vector<KsnEntry>> deserialize_ksn_entries(std::string_view json_text);
Result<KsnEntry> deserialize_ksn_entry(std::string_view json_text);

}  // namespace mirel
