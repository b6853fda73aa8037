/*
 * Accepts a bucket as a positional URI or as --bucket and reduces the two to one name. args()
 * registers both forms, from_arg_matches() copies what was typed into a BucketTarget, and
 * require() then settles on a single name or returns a validation error. A separate catch-all row
 * serves verbs that have no argument record.
 */
#include "zub/cli/low_level_args.hpp"

#include <fmt/format.h>

#include "zub/cli/phrase_texts.hpp"
#include "zub/cli/target_values.hpp"
#include "zub/cli/zub_uri.hpp"

namespace mirel::zub::cli {

namespace {


// The bucket selector: checked and reduced to the bare name while parsing.
constexpr ArgSpec kBucketPos{.id = "bucket_pos", .value_name = "URI", .help = phrase_en::bucket_uri_zub_bucket,
                             .help_zh = "Bucket URI（zub://bucket）", .check = parse_bucket_uri_value};
// The id differs from the long name because from_arg_matches() looks up each form by its id.
constexpr ArgSpec kBucketFlag{.id = "bucket_flag", .long_name = "bucket", .value_name = "BUCKET",
                              .help = "Bucket name (flag style)", .help_zh = "Bucket 名称（参数形式）",
                              .check = parse_bucket_flag_value};

constexpr ArgSpec kBucketOnly[] = {kBucketPos, kBucketFlag};

constexpr ArgSpec kOpen[] = {
    {.id = "args", .value_name = "ARGS", .hidden = true, .multiple = true, .allow_hyphen = true, .trailing = true},
};

}  // namespace

Result<std::string> BucketTarget::require() const {
    std::optional<std::string> from_pos;
    if (bucket_pos) {
        // The parser's check leaves the bare name; a URI set by hand reads the same.
        const std::string_view v = *bucket_pos;
        // If the split yields nothing, the text before the first '/' is taken: "logs/a" gives
        // "logs". Without a slash, find() returns npos and the whole text is kept.
        const auto parts = split_zub_text(v, DoubledScheme::AsWritten);
        from_pos = std::string(parts ? parts->bucket : v.substr(0, v.find('/')));
    }
    // Past this test at least one form is set, which the dereferences below depend on.
    if (!from_pos && !bucket_flag)
        return fail(CliError::validation("bucket name is required (provide zub://bucket or --bucket NAME)"));
    // Giving the same name in both forms is accepted.
    if (from_pos && bucket_flag && *from_pos != *bucket_flag)
        return fail(CliError::validation(
            fmt::format("conflicting bucket: positional '{}' vs --bucket '{}'", *from_pos, *bucket_flag)));
    return from_pos ? *from_pos : *bucket_flag;
}

BucketTarget BucketTarget::from_arg_matches(const Matches& m) { return {m.value("bucket_pos"), m.value("bucket_flag")}; }
std::span<const ArgSpec> BucketTarget::args() { return kBucketOnly; }

std::span<const ArgSpec> open_placeholder_args() { return kOpen; }

}  // namespace mirel::zub::cli
