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

// ---- bucket-configuration actions ----

// get and list actions: the bucket target only.
struct BucketOnlyArgs {
    BucketTarget bucket;
    static std::span<const ArgSpec> args();
    static BucketOnlyArgs from_arg_matches(const Matches& m);
};

// delete actions.
struct BucketForceArgs {
    BucketTarget bucket;
    bool force = false;
    static std::span<const ArgSpec> args();
    static BucketForceArgs from_arg_matches(const Matches& m);
};

// set actions whose body is the whole --config document.
struct ConfigBodyArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    static std::span<const ArgSpec> args();
    static ConfigBodyArgs from_arg_matches(const Matches& m);
};

// set actions that also take --content-md5.
struct ConfigMd5BodyArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    std::optional<std::string> content_md5;
    static std::span<const ArgSpec> args();
    static ConfigMd5BodyArgs from_arg_matches(const Matches& m);
};

struct AclSetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    std::optional<std::string> acl;
    std::optional<std::string> grant_full_control;
    std::optional<std::string> grant_read;
    std::optional<std::string> grant_read_non_list;
    std::optional<std::string> grant_read_acp;
    std::optional<std::string> grant_write;
    std::optional<std::string> grant_write_acp;
    // A high-risk change: passes the same force gate as deletes.
    bool force = false;
    static std::span<const ArgSpec> args();
    static AclSetArgs from_arg_matches(const Matches& m);
};

// ---- control-plane actions: every action takes the same options ----

struct GenericArgs {
    std::optional<std::string> name, bucket, id, style_name, job_id, job_type, alias, accelerator, accelerator_id,
        bucket_name, domain, az, region, resource_krn, tag_keys, tag, object_set_name, object, config, content_md5;
    std::vector<std::string> query;
    std::vector<std::string> header;
    bool force = false;
    static std::span<const ArgSpec> args();
    static GenericArgs from_arg_matches(const Matches& m);
};

// Rows of a verb whose record has not landed: accepts any trailing words so
// the dispatcher can answer "not available in this build".
std::span<const ArgSpec> open_placeholder_args();

}  // namespace mirel::zub::cli
