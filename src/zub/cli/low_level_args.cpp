#include "zub/cli/low_level_args.hpp"

#include <fmt/format.h>

namespace mirel::zub::cli {

namespace {

using mirel::cli::ValueKind;

constexpr ArgSpec kBucketPos{.id = "bucket_pos", .value_name = "BUCKET_POS", .help = "Bucket URI (zub://bucket)"};
constexpr ArgSpec kBucketFlag{.id = "bucket_flag", .long_name = "bucket", .value_name = "BUCKET_FLAG",
                              .help = "Bucket name (flag style)"};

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
constexpr ArgSpec kOpen[] = {
    {.id = "args", .value_name = "ARGS", .hidden = true, .multiple = true, .allow_hyphen = true, .trailing = true},
};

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

}  // namespace mirel::zub::cli
