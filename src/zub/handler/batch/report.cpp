#include "zub/handler/batch/report.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "core/agent/output.hpp"
#include "core/support/utf8.hpp"
#include "zub/handler/high_level/manifest.hpp"
#include "zub/handler/high_level/support.hpp"
#include "zub/handler/transfer/object_requests.hpp"

namespace mirel::zub::batch {
namespace fs = std::filesystem;

namespace {

std::string expand_home(const std::string& p) {
    if (p.starts_with("~/"))
        if (const char* home = std::getenv("HOME")) return std::string(home) + p.substr(1);
    return p;
}

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Create the directory and a probe file in it; the errno of the first failure.
int ensure_dir_writable(const std::string& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return ec.value();
    std::string probe = fmt::format("{}/.zub-write-probe-{}", dir, ::getpid());
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    ::close(fd);
    ::unlink(probe.c_str());
    return 0;
}

Result<std::string> report_dir(const Profile& profile) {
    std::string dir = profile.batch_report_dir.value_or("~/.zub/reports");
    while (dir.size() > 1 && dir.ends_with('/')) dir.pop_back();
    if (dir == "~/.zub/reports") dir += transfer::is_internal_edition() ? "/zub" : "/qo-zub";
    return writable_report_dir(dir);
}

}  // namespace

Result<std::string> per_user_fallback_dir(const std::string& base) {
    // One directory per user, private, never through a link another user
    // could have planted at a predictable name.
    std::string parent = fmt::format("{}/mirel-cli-{}", base, ::getuid());
    for (const std::string& d : {parent, parent + "/reports"}) {
        if (::mkdir(d.c_str(), 0700) != 0 && errno != EEXIST) return fail(CliError::io_errno(errno));
        struct stat st{};
        if (::lstat(d.c_str(), &st) != 0) return fail(CliError::io_errno(errno));
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
            return fail(CliError::permission_denied(
                fmt::format("report fallback directory '{}' is not a private directory of this user", d)));
    }
    std::string dir = parent + "/reports";
    if (int e = ensure_dir_writable(dir); e != 0) return fail(CliError::io_errno(e));
    return dir;
}

Result<std::string> writable_report_dir(const std::string& dir_text) {
    std::string dir = expand_home(dir_text);
    int e = ensure_dir_writable(dir);
    if (e == 0) return dir;
    if (e != EACCES && e != EPERM) return fail(CliError::io_errno(e));
    std::error_code ec;
    std::string base = fs::exists("/private/tmp", ec) ? "/private/tmp" : fs::temp_directory_path(ec).string();
    if (base.empty()) base = "/tmp";
    return per_user_fallback_dir(base);
}

Result<std::string> resolve_report_path(const Profile& profile, const std::optional<std::string>& given,
                                        std::string_view label) {
    if (given) return expand_home(*given);
    if (profile.batch_report_format && *profile.batch_report_format != "csv")
        return fail(CliError::validation(fmt::format("unsupported batch_report_format '{}': only csv is supported",
                                                     *profile.batch_report_format)));
    auto dir = report_dir(profile);
    if (!dir) return fail(dir.error());
    return fmt::format("{}/{}-{}-{}.csv", *dir, transfer::report_file_stem(label), ::getpid(), now_ms());
}

Result<std::optional<std::string>> resolve_manifest_path(const Profile& profile,
                                                         const std::optional<std::string>& given, bool no_manifest,
                                                         std::string_view label) {
    if (no_manifest) return std::optional<std::string>{};
    if (given) return std::optional<std::string>(expand_home(*given));
    auto dir = report_dir(profile);
    if (!dir) return fail(dir.error());
    return std::optional<std::string>(fmt::format("{}/{}-manifest-{}-{}.csv", *dir, transfer::report_file_stem(label), ::getpid(), now_ms()));
}

Result<void> BatchReport::open(const std::optional<std::string>& path, std::string_view label, bool failures_only) {
    std::optional<fs::path> p;
    if (path) p = fs::path(*path);
    auto r = transfer::BatchReport::open(p, std::string(label), failures_only, std::nullopt);
    if (!r) return fail(r.error());
    inner_.emplace(std::move(*r));
    return {};
}

void BatchReport::record_succeeded(std::string_view operation, std::string_view source) {
    ++summary.succeeded;
    if (inner_) inner_->record_succeeded(std::string(operation), std::string(source), std::nullopt);
}

void BatchReport::record_skipped(std::string_view operation, std::string_view source) {
    ++summary.skipped;
    if (inner_) inner_->record_skipped(std::string(operation), std::string(source), std::nullopt);
}

void BatchReport::record_failed(std::string_view operation, std::string_view source, const CliError& error) {
    ++summary.failed;
    if (inner_) inner_->record_failed(std::string(operation), std::string(source), std::nullopt, error);
    // Keys may carry line feeds or escape sequences: the whole line is escaped.
    write_stderr_text(utf8::escape_controls(fmt::format("warn: {} {} failed: {}", operation, source, error.display())) +
                      "\n");
}

Result<void> BatchReport::finalize() {
    std::optional<std::string> err;
    if (inner_) err = inner_->first_error();
    inner_.reset();  // closes the file
    if (err) return fail(CliError::unknown(fmt::format("failed to stream transfer report: {}", *err)));
    return {};
}

nlohmann::json summary_json(const PlanSummary& s) {
    return {{"failed", s.failed}, {"planned", s.planned}, {"skipped", s.skipped}, {"succeeded", s.succeeded}};
}

namespace {

Result<std::size_t> resolve_limit(std::optional<std::uint64_t> given, std::optional<std::uint64_t> profile,
                                  std::string_view flag, std::size_t def) {
    auto v = given ? given : profile;
    if (!v) return def;
    if (*v == 0) return fail(CliError::validation(fmt::format("{} must be greater than 0, got '0'", flag)));
    return static_cast<std::size_t>(*v);
}

}  // namespace

Result<BatchStart> start_batch(const GlobalArgs& g, const Profile& profile, std::string_view label,
                               const std::string& target, const BatchOptions& o) {
    BatchStart b;
    auto report_path = resolve_report_path(profile, o.report_path, label);
    if (!report_path) return fail(report_path.error());
    b.report_path = std::move(*report_path);
    auto manifest_path = resolve_manifest_path(profile, o.manifest_path, o.no_manifest, label);
    if (!manifest_path) return fail(manifest_path.error());
    b.manifest_path = std::move(*manifest_path);
    auto limit = resolve_limit(o.batch_concurrency, profile.batch_concurrency, "--batch-concurrency", 16);
    if (!limit) return fail(limit.error());
    b.limit = *limit;
    auto list_limit = resolve_limit(o.list_concurrency, profile.list_concurrency, "--list-concurrency", 4);
    if (!list_limit) return fail(list_limit.error());
    b.list_limit = *list_limit;
    auto uri = high_level::parse_zub_uri(target, true);
    if (!uri) return fail(uri.error());
    b.uri = std::move(*uri);
    if (b.uri.key) {
        std::string p = *b.uri.key;
        while (p.starts_with('/')) p.erase(0, 1);
        if (!p.empty()) b.prefix = p.ends_with('/') ? p : p + "/";
    }
    const bool tty = stderr_is_terminal();
    b.show_bar = should_show_progress(g, profile.progress_enabled, o.progress, o.no_progress, tty);
    if (list_echo_enabled(g, o.list_echo, o.no_list_echo, tty)) {
        b.spinner = std::make_unique<ProgressBar>("{prefix} {spinner} scanning {msg} ({elapsed})", "{spinner} {msg}",
                                                  std::string(label), 0);
        b.spinner->set_message(progress_item_text(target));
    }
    return b;
}

}  // namespace mirel::zub::batch
