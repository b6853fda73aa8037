// `qo-filaro api GROUP ACTION`: describes itself or plans; it never sends.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/envelope.hpp"
#include "core/agent/phrases.hpp"
#include "core/support/fd_io.hpp"
#include "core/support/json_depth.hpp"
#include "core/support/protected_paths.hpp"
#include "core/support/utf8.hpp"
#include "filaro/handler/meta/utilities.hpp"
#include "filaro/handler/shared/output.hpp"

namespace mirel::filaro {

namespace {

constexpr std::string_view kFilePrefix = "file://";
constexpr std::string_view kMode = "guarded_utility_passthrough";

// 64 shifted left by 20 is 67,108,864 bytes, or 64 MiB; a file of exactly that size still passes.
constexpr std::uint64_t kMaxRequestBytes = 64ull << 20;

// A regular file of bounded size only: a device or a pipe named here could
// feed the reader forever.
Result<std::string> read_request_file(const std::string& path) {
    // Checked before the open, so a refused path is not opened at all.
    if (auto kept = support::check_local_path(path); !kept) return fail(kept.error());
    // Without O_NONBLOCK, opening a named pipe that has no writer would hang here, before the file
    // type could be looked at.
    fdio::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return fail(CliError::io(IoError::from_errno(errno, path)));
    struct stat st {};
    // Asks the open descriptor, not the path, so the type and size belong to the very file that is
    // read below even if the path is replaced meanwhile.
    if (::fstat(fd.fd, &st) != 0) return fail(CliError::io(IoError::from_errno(errno, path)));
    // Given its own errno, so a directory reads as the system's usual message and not as "not a
    // regular file".
    if (S_ISDIR(st.st_mode)) return fail(CliError::io(IoError::from_errno(EISDIR, path)));
    if (!S_ISREG(st.st_mode))
        return fail(CliError::validation(fmt::format("--request file '{}' is not a regular file", path)));
    // Tested before reading, so an oversized file is never loaded into memory.
    if (static_cast<std::uint64_t>(st.st_size) > kMaxRequestBytes)
        return fail(CliError::validation(fmt::format("--request file '{}' is larger than 64 MiB", path)));
    auto text = fdio::read_all(fd.fd);
    if (!text) return fail(CliError::io(IoError::from_errno(text.error(), path)));
    // Invalid UTF-8 is reported as a fault of the file, with its path, before the JSON parser sees
    // the text.
    if (!utf8::valid(*text)) return fail(CliError::io(IoError::from_errno(EILSEQ, path)));
    return std::move(*text);
}

}  // namespace

Result<nlohmann::json> read_filaro_api_request(const std::optional<std::string>& request) {
    // A missing --request is a JSON null in the plan, not an error.
    if (!request) return nlohmann::json(nullptr);
    std::string text = *request;
    // The request is the file the text names (after an optional file://),
    // else the text itself: a file:// that names nothing fails as JSON.
    const std::string path = std::string_view(text).starts_with(kFilePrefix) ? text.substr(kFilePrefix.size()) : text;
    // Any failure of stat leaves the text to be parsed as JSON: {"a":1} usually names no file and
    // is taken as the request. A directory does pass stat, and read_request_file then refuses it.
    struct stat st {};
    // No file name holds a NUL byte; stat() would read only up to it.
    if (!path.empty() && path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0) {
        auto content = read_request_file(path);
        if (!content) return fail(content.error());
        text = std::move(*content);
    }
    // Runs before the parse, so text nested too deeply is refused without building its tree.
    if (auto deep = check_json_depth(text))
        return fail(CliError::validation(fmt::format("invalid --request JSON: {}", *deep)));
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        // The parser's own words, without the library's "[json.exception...]" tag.
        std::string_view why = e.what();
        // For "[json.exception.parse_error.101] parse error at ..." the cut falls after "] ", and
        // the message starts at "parse error". Text without the closing part stays whole.
        if (why.starts_with("[json.exception"))
            if (auto close = why.find("] "); close != std::string_view::npos) why.remove_prefix(close + 2);
        return fail(CliError::validation(fmt::format("invalid --request JSON: {}", why)));
    }
}

// --describe answers first and never looks at --request. Otherwise the request is read before the
// --dry-run test, so a malformed request reports its own error even when --dry-run is missing.
Result<int> filaro_api(const GlobalArgs& g, const cli::ApiArgs& a) {
    const std::string label = fmt::format("qo-filaro api {} {}", a.group, a.action);
    const bool zh = g.documentation_language == std::optional<std::string>("zh");
    if (a.describe) {
        DeclaredChinese chinese(zh, filaro_declared_zh);
        // May be null; the capability then shrinks to the command and its mode.
        const auto* row = filaro_command_registry("qo-filaro api");
        nlohmann::json d = {
            {"command", label},
            {"description",
             zh ? fmt::format("受保护的 Filaro 工具 API 规划：{}.{}；暂不支持直接执行原始 API", a.group, a.action)
                : fmt::format("Guarded Filaro utility API planning for {}.{}; direct raw execution is not implemented "
                              "yet",
                              a.group, a.action)},
            {"service", "zqd"},
            {"capability", row ? capability_row_json(*row)
                               : nlohmann::json{{"command", "qo-filaro api"}, {"mode", kMode}}},
            {"mode", kMode},
            {"layer", "meta"},
            {"raw_api_execution_implemented", false},
            {"supports_dry_run", true},
            {"supports_force", false}};
        // Has to run on the finished record, before it is moved into the envelope.
        if (zh) localize_filaro_output(d);
        auto r = emit_filaro_result(g, to_value(Envelope::make_success(label, std::move(d))));
        if (!r) return fail(r.error());
        return 0;
    }
    auto request = read_filaro_api_request(a.request);
    if (!request) return fail(request.error());
    // Reached with a valid request; without --dry-run the command ends in this error, as it has
    // nothing to execute.
    if (!g.dry_run)
        return fail(CliError::validation("Filaro raw API execution is not implemented yet; use --dry-run to inspect the "
                                         "planned request or --describe for metadata"));
    nlohmann::json plan = {
        {"group", a.group},
        {"action", a.action},
        {"request", std::move(*request)},
        {"status", "planned_not_executed"},
        {"mode", kMode},
        {"raw_api_execution_implemented", false},
        {"message", "Filaro raw API execution is not implemented; this utility returns dry-run metadata only"}};
    // Same order as for --describe: translate first, then hand the plan over.
    if (zh) localize_filaro_output(plan);
    auto r = emit_filaro_result(g, to_value(Envelope::make_success(label, std::move(plan))));
    if (!r) return fail(r.error());
    return 0;
}

}  // namespace mirel::filaro
