#include "zub/cli/low_level_args.hpp"

#include <fmt/format.h>

#include "zub/cli/target_values.hpp"

namespace mirel::zub::cli {

namespace {

using mirel::cli::ValueKind;

// The bucket selector: checked and reduced to the bare name while parsing.
constexpr ArgSpec kBucketPos{.id = "bucket_pos", .value_name = "URI", .help = "Bucket URI (zub://bucket)",
                             .help_zh = "Bucket URI（zub://bucket）", .check = parse_bucket_uri_value};
constexpr ArgSpec kBucketFlag{.id = "bucket_flag", .long_name = "bucket", .value_name = "BUCKET",
                              .help = "Bucket name (flag style)", .help_zh = "Bucket 名称（参数形式）",
                              .check = parse_bucket_flag_value};

constexpr ArgSpec kBucketOnly[] = {kBucketPos, kBucketFlag};
constexpr ArgSpec kItSet[] = {
    kBucketPos,
    kBucketFlag,
    {.id = "config", .long_name = "config", .value_name = "CONFIG",
     .help = "Full intelligent tiering configuration JSON or file://path"},
    {.id = "content_md5", .long_name = "content-md5", .value_name = "CONTENT_MD5",
     .help = "Content-MD5 header; auto-computed when omitted"},
};
constexpr ArgSpec kCdnDelete[] = {
    kBucketPos,
    kBucketFlag,
    {.id = "force", .long_name = "force", .value_name = "FORCE", .kind = ValueKind::Flag,
     .help = "Force deletion before execution"},
};
constexpr ArgSpec kForce{.id = "force", .long_name = "force", .kind = ValueKind::Flag,
                         .help = "Required for destructive execution"};
constexpr ArgSpec kConfig{.id = "config", .long_name = "config", .value_name = "CONFIG",
                          .help = "Full request body JSON, or a path to a JSON file (file://path)"};
constexpr ArgSpec kContentMd5{.id = "content_md5", .long_name = "content-md5", .value_name = "CONTENT_MD5",
                              .help = "Content-MD5 header"};
// The canned ACL and the six grants of acl set.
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

constexpr ArgSpec kBucketForce[] = {kBucketPos, kBucketFlag, kForce};
constexpr ArgSpec kConfigBody[] = {kBucketPos, kBucketFlag, kConfig};
constexpr ArgSpec kConfigMd5Body[] = {kBucketPos, kBucketFlag, kConfig, kContentMd5};
constexpr ArgSpec kAclSet[] = {kBucketPos, kBucketFlag, kConfig, MIREL_GRANT_ARGS, kForce};
#undef MIREL_GRANT_ARGS

#define MIREL_OPT(ident, flag, vname, text) \
    ArgSpec { .id = #ident, .long_name = flag, .value_name = vname, .help = text }
constexpr ArgSpec kGeneric[] = {
    MIREL_OPT(name, "name", "NAME", "Resource name"),
    MIREL_OPT(bucket, "bucket", "BUCKET", "Bucket name"),
    MIREL_OPT(id, "id", "ID", "Resource id"),
    MIREL_OPT(style_name, "style-name", "STYLE_NAME", "Image style name"),
    MIREL_OPT(job_id, "job-id", "JOB_ID", "Job id"),
    MIREL_OPT(job_type, "job-type", "JOB_TYPE", "Job type"),
    MIREL_OPT(alias, "alias", "ALIAS", "Alias"),
    MIREL_OPT(accelerator, "accelerator", "ACCELERATOR", "Accelerator name"),
    MIREL_OPT(accelerator_id, "accelerator-id", "ACCELERATOR_ID", "Accelerator id"),
    MIREL_OPT(bucket_name, "bucket-name", "BUCKET_NAME", "Bucket name as a path parameter"),
    MIREL_OPT(domain, "domain", "DOMAIN", "Domain"),
    MIREL_OPT(az, "az", "AZ", "Availability zone"),
    MIREL_OPT(region, "region", "REGION", "Region"),
    MIREL_OPT(resource_krn, "resource-krn", "RESOURCE_KRN", "Resource KRN"),
    MIREL_OPT(tag_keys, "tag-keys", "TAG_KEYS", "Tag keys"),
    MIREL_OPT(tag, "tag", "TAG", "Tag"),
    MIREL_OPT(object_set_name, "object-set-name", "OBJECT_SET_NAME", "Object set name"),
    MIREL_OPT(object, "object", "OBJECT", "Object key"),
    MIREL_OPT(config, "config", "CONFIG", "JSON body: inline JSON, a file path, or - for standard input"),
    MIREL_OPT(content_md5, "content-md5", "CONTENT_MD5", "Content-MD5 header"),
    {.id = "query", .long_name = "query", .value_name = "QUERY", .help = "Extra query parameter k=v (repeatable)",
     .multiple = true},
    {.id = "header", .long_name = "header", .value_name = "HEADER", .help = "Extra header k=v (repeatable)",
     .multiple = true},
    kForce,
};
#undef MIREL_OPT

constexpr ArgSpec kOpen[] = {
    {.id = "args", .value_name = "ARGS", .hidden = true, .multiple = true, .allow_hyphen = true, .trailing = true},
};

// The canned ACL and the six grants of acl set.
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

std::span<const ArgSpec> IntelligentTieringGetArgs::args() { return kBucketOnly; }
std::expected<IntelligentTieringGetArgs, ParseError> IntelligentTieringGetArgs::from_arg_matches(const Matches& m) {
    return IntelligentTieringGetArgs{BucketTarget::from_arg_matches(m)};
}

std::span<const ArgSpec> IntelligentTieringSetArgs::args() { return kItSet; }
std::expected<IntelligentTieringSetArgs, ParseError> IntelligentTieringSetArgs::from_arg_matches(const Matches& m) {
    IntelligentTieringSetArgs a;
    a.bucket = BucketTarget::from_arg_matches(m);
    a.config = m.value("config");
    a.content_md5 = m.value("content_md5");
    return a;
}

std::span<const ArgSpec> CdnNotificationDeleteArgs::args() { return kCdnDelete; }
std::expected<CdnNotificationDeleteArgs, ParseError> CdnNotificationDeleteArgs::from_arg_matches(const Matches& m) {
    return CdnNotificationDeleteArgs{BucketTarget::from_arg_matches(m), m.flag("force")};
}

std::span<const ArgSpec> open_placeholder_args() { return kOpen; }

std::span<const ArgSpec> BucketTarget::args() { return kBucketOnly; }

std::span<const ArgSpec> BucketOnlyArgs::args() { return kBucketOnly; }
BucketOnlyArgs BucketOnlyArgs::from_arg_matches(const Matches& m) { return {BucketTarget::from_arg_matches(m)}; }

std::span<const ArgSpec> BucketForceArgs::args() { return kBucketForce; }
BucketForceArgs BucketForceArgs::from_arg_matches(const Matches& m) {
    return {BucketTarget::from_arg_matches(m), m.flag("force")};
}

std::span<const ArgSpec> ConfigBodyArgs::args() { return kConfigBody; }
ConfigBodyArgs ConfigBodyArgs::from_arg_matches(const Matches& m) {
    return {BucketTarget::from_arg_matches(m), m.value("config")};
}

std::span<const ArgSpec> ConfigMd5BodyArgs::args() { return kConfigMd5Body; }
ConfigMd5BodyArgs ConfigMd5BodyArgs::from_arg_matches(const Matches& m) {
    return {BucketTarget::from_arg_matches(m), m.value("config"), m.value("content_md5")};
}

std::span<const ArgSpec> AclSetArgs::args() { return kAclSet; }
AclSetArgs AclSetArgs::from_arg_matches(const Matches& m) {
    AclSetArgs a;
    a.bucket = BucketTarget::from_arg_matches(m);
    a.config = m.value("config");
    read_grants(m, a);
    a.force = m.flag("force");
    return a;
}

std::span<const ArgSpec> GenericArgs::args() { return kGeneric; }
GenericArgs GenericArgs::from_arg_matches(const Matches& m) {
    GenericArgs a;
    a.name = m.value("name");
    a.bucket = m.value("bucket");
    a.id = m.value("id");
    a.style_name = m.value("style_name");
    a.job_id = m.value("job_id");
    a.job_type = m.value("job_type");
    a.alias = m.value("alias");
    a.accelerator = m.value("accelerator");
    a.accelerator_id = m.value("accelerator_id");
    a.bucket_name = m.value("bucket_name");
    a.domain = m.value("domain");
    a.az = m.value("az");
    a.region = m.value("region");
    a.resource_krn = m.value("resource_krn");
    a.tag_keys = m.value("tag_keys");
    a.tag = m.value("tag");
    a.object_set_name = m.value("object_set_name");
    a.object = m.value("object");
    a.config = m.value("config");
    a.content_md5 = m.value("content_md5");
    a.query = m.values("query");
    a.header = m.values("header");
    a.force = m.flag("force");
    return a;
}

}  // namespace mirel::zub::cli
