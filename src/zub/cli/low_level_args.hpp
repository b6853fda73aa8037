#pragma once
// Low-level argument records declared with the first high-level part: the
// shared bucket selector, intelligent-tiering get/set, cdn-notification
// delete. Other groups register their verbs as open placeholders until their
// own records land.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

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
};

struct IntelligentTieringGetArgs {
    BucketTarget bucket;
    static std::span<const ArgSpec> args();
    static std::expected<IntelligentTieringGetArgs, ParseError> from_arg_matches(const Matches& m);
};

struct IntelligentTieringSetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    std::optional<std::string> status;       // field-level values: no command-line option
    std::optional<std::string> access_tier;
    std::optional<std::uint32_t> days;
    std::optional<std::string> content_md5;
    static std::span<const ArgSpec> args();
    static std::expected<IntelligentTieringSetArgs, ParseError> from_arg_matches(const Matches& m);
};

struct CdnNotificationDeleteArgs {
    BucketTarget bucket;
    bool force = false;
    static std::span<const ArgSpec> args();
    static std::expected<CdnNotificationDeleteArgs, ParseError> from_arg_matches(const Matches& m);
};

// Rows of a verb whose record has not landed: accepts any trailing words so
// the dispatcher can answer "not available in this build".
std::span<const ArgSpec> open_placeholder_args();

}  // namespace mirel::zub::cli
