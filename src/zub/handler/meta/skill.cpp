/*
 * Runs the skill subcommands and registers the registry-backed handlers. The dispatcher's entry
 * point picks list or export by action, reads the typed arguments and calls the matching function.
 * Both look at the describe flag first, then gather their data in the chosen language and print it
 * through one shared success envelope.
 */
#include "zub/handler/meta/skill.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/envelope.hpp"
#include "core/agent/output.hpp"
#include "zub/handler/meta/capabilities.hpp"
#include "zub/handler/meta/doctor.hpp"
#include "zub/handler/meta/skill_export.hpp"
#include "zub/registry/describe_metadata.hpp"
#include "zub/registry/localize.hpp"

namespace mirel::zub::handler {

namespace {

using nlohmann::json;

// Yields exit code 0 once the output is written; a failed write is the only error.
Result<int> print(GlobalArgs& g, const std::string& command, json data) {
    if (auto r = output_result(g, Envelope::make_success(command, std::move(data))); !r) return fail(r.error());
    return 0;
}

Result<int> describe(GlobalArgs& g, const std::string& command, bool zh) {
    // A named local, so it lives until the function returns and spans both the metadata lookup and
    // the conversion to JSON. As an unnamed temporary it would be gone before either ran.
    DeclaredChinese chinese(zh, registry::registry_declared_zh);
    auto d = registry::describe_command_metadata(command);
    if (!d) return fail(CliError::validation(fmt::format("no metadata registered for {}", command)));
    json v = to_value(*d);
    if (zh) registry::localize_output(v);
    return print(g, command, std::move(v));
}

}  // namespace

Result<int> skill_list(GlobalArgs& g, const cli::SkillListArgs& args) {
    bool zh = args.language == cli::DocLanguage::Zh;
    if (g.describe) return describe(g, "qo-zub skill list", zh);
    json skills = json::array();
    DeclaredChinese chinese(zh, registry::registry_declared_zh);
    for (const auto& s : registry::localized_skill_definitions(zh)) skills.push_back(to_value(s));
    return print(g, "qo-zub skill list", json{{"language", zh ? "zh" : "en"}, {"skills", std::move(skills)}});
}

Result<int> skill_export(GlobalArgs& g, const cli::SkillExportArgs& args) {
    bool zh = args.language == cli::DocLanguage::Zh;
    // Describe wins over dry_run and over the selector: a name that matches nothing is not even
    // looked up.
    if (g.describe) return describe(g, "qo-zub skill export", zh);
    DeclaredChinese chinese(zh, registry::registry_declared_zh);
    // Selection comes before the dry-run branch, so a plan fails on the same unknown name as a
    // real export.
    auto items = select_skills(args.name, args.dir);
    if (!items) return fail(items.error());
    if (g.dry_run) return print(g, "qo-zub skill export", plan_skill_export(*items, args.dir, zh));
    auto result = write_skill_export(*items, args.dir, zh);
    if (!result) return fail(result.error());
    return print(g, "qo-zub skill export", std::move(*result));
}

Result<int> handle_skill_command(GlobalArgs& g, cli::QoZubCommand& cmd) {
    // Static, so the reference below can bind to it when the command carries no matches; the
    // readers then see an empty set of options.
    static const mirel::cli::Matches kEmpty;
    const mirel::cli::Matches& m = cmd.matches ? *cmd.matches : kEmpty;
    if (cmd.action == "list") {
        auto a = cli::read_skill_list_args(m);
        if (!a) return fail(CliError::validation(a.error().message));
        return skill_list(g, *a);
    }
    if (cmd.action == "export") {
        auto a = cli::read_skill_export_args(m);
        if (!a) return fail(CliError::validation(a.error().message));
        return skill_export(g, *a);
    }
    // Reached for a missing action as well as an unknown one.
    return fail(CliError::validation("`qo-zub skill` requires a subcommand; use `qo-zub skill --help` or `qo-zub skill --describe`"));
}

void register_registry_handlers(PublicRegistrar reg, PhraseLookup help_phrases) {
    // A null lookup leaves whatever fallback is already set in place.
    if (help_phrases) registry::set_fallback_phrase_lookup(help_phrases);
    reg("qo-zub skill", handle_skill_command);
    reg("qo-zub doctor", handle_doctor_command);
    reg("qo-zub capabilities", handle_capabilities_command);
}

}  // namespace mirel::zub::handler
