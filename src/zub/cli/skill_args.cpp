/*
 * Declares the `skill` command as constant tables and turns a parse of it into a SkillCommand. The
 * tables nest from arguments to verbs to the group, and skill_command_spec hands out the finished
 * one. read_skill_command picks a reader by the chosen word and passes it the subcommand's own
 * matches, not those of the group. The ids and words of the tables appear again as string literals
 * in the readers, so both have to change together.
 */
#include "zub/cli/skill_args.hpp"
#include "core/agent/help_notes.hpp"
#include "core/agent/phrase_texts.hpp"
#include "zub/cli/phrase_texts.hpp"

namespace mirel::zub::cli {

namespace {

using mirel::cli::ArgSpec;
using mirel::cli::CommandSpec;
using mirel::cli::ErrorKind;
using mirel::cli::ParseError;
using mirel::cli::ValueKind;
using mirel::cli::Paragraphs;

// Shared by both verbs, so that read_language can serve either of them under one id.
constexpr ArgSpec kLanguage{.id = "language", .long_name = "language", .value_name = "LANGUAGE",
                            .kind = ValueKind::Enum, .help = phrase_en::documentation_language_en_zh,
                            .default_value = "en", .values = kDocLanguages};
constexpr ArgSpec kList[] = {kLanguage};
// `name` is not marked required and has no default, so it may be absent from a parse. The default
// of `dir` is the same text as the initial value in SkillExportArgs; change the two together.
constexpr ArgSpec kExport[] = {
    {.id = "name", .long_name = "name", .value_name = "NAME"},
    {.id = "dir", .long_name = "dir", .value_name = "DIR", .help = phrase_en::output_directory,
     .default_value = "./qo-zub-skills"},
    kLanguage,
};
constexpr std::string_view kListAliases[] = {"ls"};

constexpr CommandSpec kVerbs[] = {
    {.name = "list", .about = phrase_en::list_all_built_skills, .args = kList, .aliases = kListAliases},
    {.name = "export", .about = phrase_en::export_skills_local_directory, .args = kExport},
};

// One array serves both help languages; only the note placed after it differs.
constexpr char kSkillAfterHelpExamples[] =
    "Examples:\n"
    "  qo-zub-cli skill list\n"
    "  qo-zub-cli skill list --language zh\n"
    "  qo-zub-cli skill export\n"
    "  qo-zub-cli skill export --name cp --dir ./qo-zub-skills\n"
    "  qo-zub-cli skill export --language zh --dir ./qo-zub-skills-zh\n"
    "  qo-zub-cli skill export --name \"qo-zub bucket create\" --dir ./qo-zub-skills";
constexpr Paragraphs kSkillAfterHelp{kSkillAfterHelpExamples, help_notes::kSkillExport};
constexpr Paragraphs kSkillAfterHelpZh{kSkillAfterHelpExamples, help_notes::kSkillExportZh};

constexpr CommandSpec kSkill{
    .name = "skill",
    // The about line is the command tree's.
    .after_help = kSkillAfterHelp,
    .after_help_zh = kSkillAfterHelpZh,
    .subcommands = kVerbs,
    .group_id = "SkillCommand",
    .subcommand_required = true,
    .arg_required_else_help = true,
};

std::expected<DocLanguage, ParseError> read_language(const mirel::cli::Matches& m) {
    auto v = mirel::cli::require_value(m, "language");
    if (!v) return std::unexpected(v.error());
    // The declaration only lets "en" and "zh" through.
    return parse_doc_language(*v).value_or(DocLanguage::En);
}

}  // namespace

const CommandSpec& skill_command_spec() { return kSkill; }

std::expected<SkillListArgs, ParseError> read_skill_list_args(const mirel::cli::Matches& m) {
    auto lang = read_language(m);
    if (!lang) return std::unexpected(lang.error());
    return SkillListArgs{*lang};
}

std::expected<SkillExportArgs, ParseError> read_skill_export_args(const mirel::cli::Matches& m) {
    SkillExportArgs a;
    // An absent name is passed on as an empty optional, while a missing `dir` or language ends the
    // reading with an error.
    a.name = m.value("name");
    auto dir = mirel::cli::require_value(m, "dir");
    if (!dir) return std::unexpected(dir.error());
    a.dir = std::move(*dir);
    auto lang = read_language(m);
    if (!lang) return std::unexpected(lang.error());
    a.language = *lang;
    return a;
}

std::expected<SkillCommand, ParseError> read_skill_command(const mirel::cli::Matches& m) {
    const auto* sub = m.subcommand();
    if (!sub)
        return std::unexpected(
            ParseError::plain(ErrorKind::MissingSubcommand, "a subcommand is required but one was not provided"));
    const std::string& name = m.subcommand_name();
    if (name == "list") {
        auto a = read_skill_list_args(*sub);
        if (!a) return std::unexpected(a.error());
        // The type of the argument selects the variant's alternative: SkillListArgs here,
        // SkillExportArgs in the branch below.
        return SkillCommand{*a};
    }
    if (name == "export") {
        auto a = read_skill_export_args(*sub);
        if (!a) return std::unexpected(a.error());
        return SkillCommand{std::move(*a)};
    }
    // A verb added to kVerbs needs a branch of its own above, or it ends here as unrecognized.
    return std::unexpected(
        ParseError::plain(ErrorKind::InvalidSubcommand, "the subcommand '" + name + "' wasn't recognized"));
}

}  // namespace mirel::zub::cli
