// `qo-filaro api GROUP ACTION`: describes itself or plans; it never sends.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/command_inputs.hpp"
#include "core/agent/envelope.hpp"
#include "core/agent/phrases.hpp"
#include "filaro/handler/meta/utilities.hpp"
#include "filaro/handler/shared/output.hpp"

namespace mirel::filaro {

namespace {

constexpr std::string_view kMode = "guarded_utility_passthrough";

}  // namespace

Result<nlohmann::json> read_filaro_api_request(const std::optional<std::string>& request) {
    if (!request) return nlohmann::json(nullptr);
    // The request is the file the text names (after an optional file://),
    // else the text itself: a file:// that names nothing fails as JSON.
    auto text = read_json_document_text(*request, "--request file", AtNamesFile::No);
    if (!text) return fail(text.error());
    auto v = parse_json_text(*text);
    if (!v) return fail(CliError::validation(fmt::format("invalid --request JSON: {}", v.error().message())));
    return v;
}

Result<int> filaro_api(const GlobalArgs& g, const cli::ApiArgs& a) {
    const std::string label = fmt::format("qo-filaro api {} {}", a.group, a.action);
    const bool zh = g.documentation_language == std::optional<std::string>("zh");
    if (a.describe) {
        DeclaredChinese chinese(zh, filaro_declared_zh);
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
        if (zh) localize_filaro_output(d);
        auto r = emit_filaro_result(g, to_value(Envelope::make_success(label, std::move(d))));
        if (!r) return fail(r.error());
        return 0;
    }
    auto request = read_filaro_api_request(a.request);
    if (!request) return fail(request.error());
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
    if (zh) localize_filaro_output(plan);
    auto r = emit_filaro_result(g, to_value(Envelope::make_success(label, std::move(plan))));
    if (!r) return fail(r.error());
    return 0;
}

}  // namespace mirel::filaro
