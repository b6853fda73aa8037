/*
 * Merges command-line flags, profile values and built-in defaults into checked transfer settings,
 * with the flag winning over the profile and the profile over the default. Small helpers each
 * settle one kind of setting, and the public resolvers combine them, stopping at the first error.
 * A move reuses the copy resolver by filling in copy arguments, so both commands share the same
 * parsing and limits. No state is kept between calls.
 */
#include "filaro/handler/transfer_options.hpp"

#include <limits>

#include <fmt/format.h>

#include "core/support/ascii.hpp"

namespace mirel::filaro {

namespace {

// Makes profile text forgiving about case and outer whitespace: `" Skip-Existing\n"` becomes
// `"skip-existing"`. The whitespace set is spelled out, so the result does not depend on the
// locale.
std::string stripped_lower(std::string_view s) {
    auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && ws(s.front())) s.remove_prefix(1);
    while (!s.empty() && ws(s.back())) s.remove_suffix(1);
    return ascii::lower(s);
}

Result<std::uint64_t> size_setting(std::string_view name, const std::string& text) {
    auto v = ascii::parse_size_string(text);
    if (!v)
        return fail(CliError::validation(
            fmt::format("invalid {} '{}': expected <number>[B|KB|MB|GB|TB]", name, text)));
    return *v;
}

// A flag of 0 is an error even when the profile holds a usable value: flag 0 with profile 8 fails,
// while no flag with profile 8 gives 8.
Result<std::size_t> positive(std::string_view name, std::optional<std::uint64_t> flag,
                             const std::optional<std::uint64_t>& profile, std::size_t fallback) {
    std::uint64_t v = flag ? *flag : profile ? *profile : fallback;
    if (v == 0) return fail(CliError::validation(fmt::format("{} must be a positive integer", name)));
    // Beyond the word size only means "no limit"; keep the largest the platform holds.
    return static_cast<std::size_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::size_t>::max()));
}

Result<cli::ProgressGranularity> granularity(const Profile& p, std::optional<cli::ProgressGranularity> flag) {
    // The flag is already a typed value, so when it is present a misspelled profile setting is
    // never looked at.
    if (flag) return *flag;
    auto t = stripped_lower(p.progress_granularity.value_or("part"));
    if (t == "part" || t == "parts") return cli::ProgressGranularity::Part;
    if (t == "byte" || t == "bytes") return cli::ProgressGranularity::Byte;
    return fail(CliError::validation(fmt::format("invalid progress_granularity '{}': expected part or byte", t)));
}

Result<cli::OverwriteStrategy> overwrite(const Profile& p, std::optional<cli::OverwriteStrategy> flag, bool force,
                                         bool no_clobber) {
    // Tested before anything else, so the pair is refused even when an explicit strategy would
    // have settled the matter.
    if (force && no_clobber)
        return fail(CliError::validation("--force and --no-clobber cannot be used together"));
    // An explicit strategy outranks the two shorthand switches: strategy `newer` together with
    // `--force` yields `newer`.
    if (flag) return *flag;
    if (force) return cli::OverwriteStrategy::Force;
    if (no_clobber) return cli::OverwriteStrategy::NoClobber;
    // Reached only without any overwrite flag. An unset profile means `force`, so existing files
    // are replaced by default.
    auto t = stripped_lower(p.overwrite_strategy.value_or("force"));
    if (t == "force" || t == "overwrite") return cli::OverwriteStrategy::Force;
    if (t == "no-clobber" || t == "no_clobber" || t == "skip-existing" || t == "skip_existing")
        return cli::OverwriteStrategy::NoClobber;
    if (t == "newer" || t == "if-newer" || t == "if_newer") return cli::OverwriteStrategy::Newer;
    return fail(CliError::validation(
        fmt::format("invalid overwrite_strategy '{}': expected force, no-clobber, or newer", t)));
}

}  // namespace

// Checks every setting, including ones the calling command may not use, so an invalid
// `list_concurrency` in the profile also stops a single-file copy.
Result<FilaroTransferOptions> resolve_filaro_transfer_options(const Profile& p, const cli::CpArgs& a) {
    FilaroTransferOptions o;
    auto threshold = size_setting("checkpoint_threshold",
                                  a.checkpoint_threshold ? *a.checkpoint_threshold
                                                         : p.checkpoint_threshold.value_or("20MB"));
    if (!threshold) return fail(threshold.error());
    o.checkpoint_threshold = *threshold;
    // The fallbacks 16 and 4 also appear in the standalone resolvers below and in the record's
    // member defaults; change them together.
    auto batch = positive("batch_concurrency", a.batch_concurrency, p.batch_concurrency, 16);
    if (!batch) return fail(batch.error());
    auto list = positive("list_concurrency", a.list_concurrency, p.list_concurrency, 4);
    if (!list) return fail(list.error());
    auto parts = positive("multipart_concurrency", a.multipart_concurrency, p.multipart_concurrency, 4);
    if (!parts) return fail(parts.error());
    auto g = granularity(p, a.progress_granularity);
    if (!g) return fail(g.error());
    auto w = overwrite(p, a.overwrite_strategy, a.force, a.no_clobber);
    if (!w) return fail(w.error());
    o.batch_concurrency = *batch;
    o.list_concurrency = *list;
    o.multipart_concurrency = *parts;
    o.progress_granularity = *g;
    o.overwrite = *w;
    return o;
}

// Translates move arguments into copy arguments; whatever is not assigned here keeps the default
// of `CpArgs`.
Result<FilaroTransferOptions> resolve_mv_transfer_options(const Profile& p, const cli::MvArgs& m) {
    cli::CpArgs a;
    a.checkpoint_threshold = m.checkpoint_threshold;
    a.batch_concurrency = m.batch_concurrency;
    a.list_concurrency = m.list_concurrency;
    a.multipart_concurrency = m.multipart_concurrency;
    a.progress_granularity = m.progress_granularity;
    // Passed as if it were an explicit flag, which returns before the profile's
    // `overwrite_strategy` is parsed. A profile set to `newer`, or to an unknown word, therefore
    // has no effect on a move.
    a.overwrite_strategy = cli::OverwriteStrategy::Force;
    a.force = m.force;
    return resolve_filaro_transfer_options(p, a);
}

Result<std::size_t> resolve_filaro_batch_concurrency(const Profile& p, std::optional<std::uint64_t> flag) {
    return positive("batch_concurrency", flag, p.batch_concurrency, 16);
}

Result<std::size_t> resolve_filaro_list_concurrency(const Profile& p, std::optional<std::uint64_t> flag) {
    return positive("list_concurrency", flag, p.list_concurrency, 4);
}

// The flag has its own name, but without it the value comes from the profile's
// `checkpoint_threshold`, so that one setting steers both limits. An error still names
// `multipart_threshold`.
Result<std::uint64_t> resolve_multipart_threshold(const Profile& p, const std::optional<std::string>& flag) {
    auto v = size_setting("multipart_threshold", flag ? *flag : p.checkpoint_threshold.value_or("20MB"));
    if (!v) return fail(v.error());
    // Zero is refused here, though the checkpoint threshold above accepts it. The upper bound
    // matters where `size_t` is narrower than 64 bits: on a 32-bit platform 4 GiB is one byte too
    // many.
    if (*v == 0 || *v > std::numeric_limits<std::size_t>::max())
        return fail(CliError::validation("multipart_threshold must be a positive size that fits this platform"));
    return *v;
}

Result<void> reject_batch_only_options(std::string_view label, const std::optional<std::string>& report_path,
                                       bool report_failures_only, const std::optional<std::string>& manifest_path,
                                       bool no_manifest, std::optional<std::uint64_t> batch_concurrency,
                                       std::optional<std::uint64_t> list_concurrency) {
    // Presence is what counts, not the value: `--batch-concurrency 16` is refused although 16 is
    // the default. A value set in the profile does not reach this test.
    if (report_path || report_failures_only || manifest_path || no_manifest || batch_concurrency || list_concurrency)
        return fail(CliError::validation(fmt::format(
            "{}: --report-path/--report-failures-only/--manifest-path/--no-manifest/--batch-concurrency/"
            "--list-concurrency are only valid for batch mode",
            label)));
    return {};
}

// Takes the text by value so a non-empty argument can be moved out instead of copied.
std::string string_or_default(std::string value, std::string_view fallback) {
    return value.empty() ? std::string(fallback) : std::move(value);
}

}  // namespace mirel::filaro
