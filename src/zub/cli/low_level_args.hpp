#pragma once
// Low-level argument records: the shared bucket selector and the bucket
// group. The bucket-configuration and control-plane records live in their
// own tables; verbs whose record has not landed register open placeholders.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/parser.hpp"
#include "core/agent/error.hpp"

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

// ---- bucket group ----

// head, stat, info and location: the positional URI and --bucket.
struct BucketTargetArgs {
    std::optional<std::string> uri;
    std::optional<std::string> bucket_name;
    static std::span<const ArgSpec> args();
    static BucketTargetArgs from_arg_matches(const Matches& m);
};

struct BucketListArgs {
    std::optional<std::string> project_name;
    std::optional<std::string> bucket_type;
    static std::span<const ArgSpec> args();
    static BucketListArgs from_arg_matches(const Matches& m);
};

struct BucketCreateArgs {
    std::optional<std::string> uri;
    std::optional<std::string> bucket_name;
    std::optional<std::string> region;
    std::string storage_class = "STANDARD";
    std::optional<std::string> bucket_type;
    std::optional<std::string> project_name;
    bool bucket_object_lock_enabled = false;
    std::optional<std::string> acl;
    std::optional<std::string> grant_full_control;
    std::optional<std::string> grant_read;
    std::optional<std::string> grant_read_non_list;
    std::optional<std::string> grant_read_acp;
    std::optional<std::string> grant_write;
    std::optional<std::string> grant_write_acp;
    std::optional<std::string> az_redundancy;
    std::optional<std::string> tagging;
    static std::span<const ArgSpec> args();
    static BucketCreateArgs from_arg_matches(const Matches& m);
};

struct BucketDeleteArgs {
    std::optional<std::string> uri;
    std::optional<std::string> bucket_name;
    bool force = false;
    bool destroy = false;
    static std::span<const ArgSpec> args();
    static BucketDeleteArgs from_arg_matches(const Matches& m);
};

// Rows of a verb whose record has not landed: accepts any trailing words so
// the dispatcher can answer "not available in this build".
std::span<const ArgSpec> open_placeholder_args();

}  // namespace mirel::zub::cli
