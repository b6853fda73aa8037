#include "core/config/transfer_options.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "core/config/fields.hpp"
#include "core/support/ascii.hpp"

namespace mirel {

namespace {

std::string trim_lower(std::string_view s) {
    auto ws = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!s.empty() && ws(s.front())) s.remove_prefix(1);
    while (!s.empty() && ws(s.back())) s.remove_suffix(1);
    return ascii::lower(s);
}

Result<std::size_t> positive(std::string_view name, std::optional<std::uint64_t> flag,
                             std::optional<std::uint64_t> profile, std::uint64_t fallback) {
    std::uint64_t v = flag ? *flag : profile.value_or(fallback);
    if (v == 0) return fail(CliError::validation(fmt::format("{} must be a positive integer", name)));
    // Beyond the word size only means "no limit"; a plain cast could wrap a
    // large count to 0 on a 32-bit platform.
    return static_cast<std::size_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::size_t>::max()));
}

Result<std::uint64_t> size_setting(std::string_view name, const std::optional<std::string>& flag,
                                   const std::optional<std::string>& profile) {
    std::string text = flag ? *flag : profile.value_or("20MB");
    auto v = ascii::parse_size_string(text);
    if (!v)
        return fail(CliError::validation(fmt::format("invalid {} '{}': expected <number>[B|KB|MB|GB|TB]", name, text)));
    return *v;
}

}  // namespace

Result<OverwriteStrategy> resolve_overwrite_strategy(std::optional<OverwriteStrategy> flag, bool force,
                                                     bool no_clobber, const std::optional<std::string>& profile) {
    if (force && no_clobber) return fail(CliError::validation("--force and --no-clobber cannot be used together"));
    if (flag) return *flag;
    if (force) return OverwriteStrategy::Force;
    if (no_clobber) return OverwriteStrategy::NoClobber;
    std::string t = trim_lower(profile.value_or("force"));
    if (t == "force" || t == "overwrite") return OverwriteStrategy::Force;
    if (t == "no-clobber" || t == "no_clobber" || t == "skip-existing" || t == "skip_existing")
        return OverwriteStrategy::NoClobber;
    if (t == "newer" || t == "if-newer" || t == "if_newer") return OverwriteStrategy::Newer;
    return fail(CliError::validation(
        fmt::format("invalid overwrite_strategy '{}': expected force, no-clobber, or newer", t)));
}

Result<ProgressGranularity> resolve_progress_granularity(std::optional<ProgressGranularity> flag,
                                                         const std::optional<std::string>& profile) {
    if (flag) return *flag;
    std::string t = trim_lower(profile.value_or("part"));
    if (t == "part" || t == "parts") return ProgressGranularity::Part;
    if (t == "byte" || t == "bytes") return ProgressGranularity::Byte;
    return fail(CliError::validation(fmt::format("invalid progress_granularity '{}': expected part or byte", t)));
}

Result<TransferOptions> resolve_transfer_options(const Profile& p, const TransferOptionFlags& f) {
    TransferOptions o;
    auto th = size_setting("checkpoint_threshold", f.checkpoint_threshold, p.checkpoint_threshold);
    if (!th) return fail(th.error());
    o.checkpoint_threshold = *th;
    auto bc = positive("batch_concurrency", f.batch_concurrency, p.batch_concurrency, 16);
    if (!bc) return fail(bc.error());
    o.batch_concurrency = *bc;
    auto lc = positive("list_concurrency", f.list_concurrency, p.list_concurrency, 4);
    if (!lc) return fail(lc.error());
    o.list_concurrency = *lc;
    auto mc = positive("multipart_concurrency", f.multipart_concurrency, p.multipart_concurrency, 4);
    if (!mc) return fail(mc.error());
    o.multipart_concurrency = *mc;
    auto pg = resolve_progress_granularity(f.progress_granularity, p.progress_granularity);
    if (!pg) return fail(pg.error());
    o.progress_granularity = *pg;
    auto os = resolve_overwrite_strategy(f.overwrite_strategy, f.force, f.no_clobber, p.overwrite_strategy);
    if (!os) return fail(os.error());
    o.overwrite_strategy = *os;
    return o;
}

Result<std::size_t> resolve_batch_concurrency(const Profile& profile, std::optional<std::uint64_t> flag) {
    return positive("batch_concurrency", flag, profile.batch_concurrency, 16);
}

Result<std::size_t> resolve_list_concurrency(const Profile& profile, std::optional<std::uint64_t> flag) {
    return positive("list_concurrency", flag, profile.list_concurrency, 4);
}

Result<std::uint64_t> resolve_multipart_threshold(const Profile& profile, const std::optional<std::string>& flag) {
    auto v = size_setting("multipart_threshold", flag, profile.checkpoint_threshold);
    if (!v) return fail(v.error());
    if (*v == 0 || *v > std::numeric_limits<std::size_t>::max())
        return fail(CliError::validation("multipart_threshold must be a positive size that fits this platform"));
    return *v;
}

Result<void> check_batch_report_format(const Profile& profile) {
    constexpr std::string_view supported = [] {
        for (const auto& d : fields::kDefaults)
            if (d.key == "batch_report_format") return std::get<std::string_view>(d.value);
        return std::string_view{};
    }();
    static_assert(!supported.empty(), "batch_report_format has a built-in default");
    if (profile.batch_report_format && *profile.batch_report_format != supported)
        return fail(CliError::validation(fmt::format("unsupported batch_report_format '{}': only {} is supported",
                                                     *profile.batch_report_format, supported)));
    return {};
}

Result<void> reject_batch_options_for_single(std::string_view label, const std::optional<std::string>& report_path,
                                             bool report_failures_only, const std::optional<std::string>& manifest_path,
                                             bool no_manifest, std::optional<std::uint64_t> batch_concurrency,
                                             std::optional<std::uint64_t> list_concurrency) {
    if (report_path || report_failures_only || manifest_path || no_manifest || batch_concurrency || list_concurrency)
        return fail(CliError::validation(fmt::format("{}: --report-path/--report-failures-only/--manifest-path/"
                                                     "--no-manifest/--batch-concurrency/--list-concurrency are only "
                                                     "valid for batch mode",
                                                     label)));
    return {};
}

}  // namespace mirel
