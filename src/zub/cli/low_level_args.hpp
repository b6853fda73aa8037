#pragma once
// Low-level argument records: the shared bucket selector. The groups' records
// live in their own tables; verbs whose record has not landed register open
// placeholders.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/parser.hpp"
#include "core/support/error.hpp"

namespace mirel::zub::cli {

using mirel::cli::ArgSpec;
using mirel::cli::Matches;
using mirel::cli::ParseError;

struct BucketTarget {
    std::optional<std::string> bucket_pos;
    std::optional<std::string> bucket_flag;

    // Bucket name from either form; validation errors when absent or conflicting.
    Result<std::string> require() const;
    static BucketTarget from_arg_matches(const Matches& m);
    // The positional zub://bucket and --bucket, as every structure that
    // takes the bucket target registers them.
    static std::span<const ArgSpec> args();
};

// Rows of a verb whose record has not landed: accepts any trailing words so
// the dispatcher can answer "not available in this build".
std::span<const ArgSpec> open_placeholder_args();

}  // namespace mirel::zub::cli
