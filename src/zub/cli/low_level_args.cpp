#include "zub/cli/low_level_args.hpp"

#include <fmt/format.h>

namespace mirel::zub::cli {

namespace {

using mirel::cli::ValueKind;

constexpr ArgSpec kBucketPos{.id = "bucket_pos", .value_name = "BUCKET_POS", .help = "Bucket URI (zub://bucket)"};
constexpr ArgSpec kBucketFlag{.id = "bucket_flag", .long_name = "bucket", .value_name = "BUCKET_FLAG",
                              .help = "Bucket name (flag style)"};

constexpr ArgSpec kBucketOnly[] = {kBucketPos, kBucketFlag};
constexpr ArgSpec kUri{.id = "uri", .value_name = "URI", .help = "Bucket URI (zub://bucket)"};
constexpr ArgSpec kBucketName{.id = "bucket_name", .long_name = "bucket", .value_name = "BUCKET_NAME",
                              .help = "Bucket name (flag style)"};
constexpr ArgSpec kForce{.id = "force", .long_name = "force", .kind = ValueKind::Flag,
                         .help = "Required for destructive execution"};
constexpr ArgSpec kProjectName{.id = "project_name", .long_name = "project-name", .value_name = "PROJECT_NAME",
                               .help = "Project name"};
constexpr ArgSpec kBucketType{.id = "bucket_type", .long_name = "bucket-type", .value_name = "BUCKET_TYPE",
                              .help = "Bucket type (fns or hns)"};
// The canned ACL and the six grants of bucket create.
#define MIREL_GRANT_ARGS                                                                                          \
    {.id = "acl", .long_name = "acl", .value_name = "ACL", .help = "Canned ACL"},                                 \
    {.id = "grant_full_control", .long_name = "grant-full-control", .value_name = "GRANT_FULL_CONTROL",          \
     .help = "Grant full control"},                                                                              \
    {.id = "grant_read", .long_name = "grant-read", .value_name = "GRANT_READ", .help = "Grant read"},            \
    {.id = "grant_read_non_list", .long_name = "grant-read-non-list", .value_name = "GRANT_READ_NON_LIST",       \
     .help = "Grant read without list"},                                                                         \
    {.id = "grant_read_acp", .long_name = "grant-read-acp", .value_name = "GRANT_READ_ACP",                      \
     .help = "Grant read ACP"},                                                                                  \
    {.id = "grant_write", .long_name = "grant-write", .value_name = "GRANT_WRITE", .help = "Grant write"},        \
    {.id = "grant_write_acp", .long_name = "grant-write-acp", .value_name = "GRANT_WRITE_ACP",                   \
     .help = "Grant write ACP"}

constexpr ArgSpec kBucketTargetArgs[] = {kUri, kBucketName};
constexpr ArgSpec kBucketListArgs[] = {kProjectName, kBucketType};
constexpr ArgSpec kBucketCreateArgs[] = {
    kUri,
    kBucketName,
    {.id = "region", .long_name = "region", .value_name = "REGION", .help = "Region override for this request"},
    {.id = "storage_class", .long_name = "storage-class", .value_name = "STORAGE_CLASS",
     .help = "Storage class", .default_value = "STANDARD"},
    kBucketType,
    kProjectName,
    {.id = "bucket_object_lock_enabled", .long_name = "bucket-object-lock-enabled", .kind = ValueKind::Flag,
     .help = "Enable object lock for the bucket"},
    MIREL_GRANT_ARGS,
    {.id = "az_redundancy", .long_name = "az-redundancy", .value_name = "AZ_REDUNDANCY",
     .help = "AZ redundancy (single-az or multi-az)"},
    {.id = "tagging", .long_name = "tagging", .value_name = "TAGGING", .help = "Bucket tags (k1=v1&k2=v2)"},
};
constexpr ArgSpec kBucketDeleteArgs[] = {
    kUri,
    kBucketName,
    kForce,
    {.id = "destroy", .long_name = "destroy", .kind = ValueKind::Flag, .help = "Confirm deleting the bucket"},
};
#undef MIREL_GRANT_ARGS

constexpr ArgSpec kOpen[] = {
    {.id = "args", .value_name = "ARGS", .hidden = true, .multiple = true, .allow_hyphen = true, .trailing = true},
};

// The canned ACL and the six grants of bucket create.
template <class A>
void read_grants(const Matches& m, A& a) {
    a.acl = m.value("acl");
    a.grant_full_control = m.value("grant_full_control");
    a.grant_read = m.value("grant_read");
    a.grant_read_non_list = m.value("grant_read_non_list");
    a.grant_read_acp = m.value("grant_read_acp");
    a.grant_write = m.value("grant_write");
    a.grant_write_acp = m.value("grant_write_acp");
}

}  // namespace

Result<std::string> BucketTarget::require() const {
    std::optional<std::string> from_pos;
    if (bucket_pos) {
        std::string_view v = *bucket_pos;
        if (v.starts_with("zub://")) v.remove_prefix(6);
        auto slash = v.find('/');
        from_pos = std::string(v.substr(0, slash));
    }
    if (!from_pos && !bucket_flag)
        return fail(CliError::validation("bucket name is required (provide zub://bucket or --bucket NAME)"));
    if (from_pos && bucket_flag && *from_pos != *bucket_flag)
        return fail(CliError::validation(
            fmt::format("conflicting bucket: positional '{}' vs --bucket '{}'", *from_pos, *bucket_flag)));
    return from_pos ? *from_pos : *bucket_flag;
}

BucketTarget BucketTarget::from_arg_matches(const Matches& m) { return {m.value("bucket_pos"), m.value("bucket_flag")}; }
std::span<const ArgSpec> BucketTarget::args() { return kBucketOnly; }

std::span<const ArgSpec> open_placeholder_args() { return kOpen; }

std::span<const ArgSpec> BucketTargetArgs::args() { return kBucketTargetArgs; }
BucketTargetArgs BucketTargetArgs::from_arg_matches(const Matches& m) {
    return {m.value("uri"), m.value("bucket_name")};
}

std::span<const ArgSpec> BucketListArgs::args() { return kBucketListArgs; }
BucketListArgs BucketListArgs::from_arg_matches(const Matches& m) {
    return {m.value("project_name"), m.value("bucket_type")};
}

std::span<const ArgSpec> BucketCreateArgs::args() { return kBucketCreateArgs; }
BucketCreateArgs BucketCreateArgs::from_arg_matches(const Matches& m) {
    BucketCreateArgs a;
    a.uri = m.value("uri");
    a.bucket_name = m.value("bucket_name");
    a.region = m.value("region");
    a.storage_class = m.value("storage_class").value_or("STANDARD");
    a.bucket_type = m.value("bucket_type");
    a.project_name = m.value("project_name");
    a.bucket_object_lock_enabled = m.flag("bucket_object_lock_enabled");
    read_grants(m, a);
    a.az_redundancy = m.value("az_redundancy");
    a.tagging = m.value("tagging");
    return a;
}

std::span<const ArgSpec> BucketDeleteArgs::args() { return kBucketDeleteArgs; }
BucketDeleteArgs BucketDeleteArgs::from_arg_matches(const Matches& m) {
    return {m.value("uri"), m.value("bucket_name"), m.flag("force"), m.flag("destroy")};
}

}  // namespace mirel::zub::cli
