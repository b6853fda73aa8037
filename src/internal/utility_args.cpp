#include "internal/utility_args.hpp"

#include "core/agent/help_notes.hpp"
#include "core/agent/phrase_texts.hpp"
#include "zub/cli/completion_args.hpp"
#include "zub/cli/high_level_args.hpp"
#include "zub/cli/phrase_texts.hpp"
#include "zub/cli/value_enums.hpp"

namespace mirel::internal {

namespace {

using cli::ArgSpec;
using cli::CommandSpec;
using cli::ValueKind;
using cli::Paragraphs;

constexpr ArgSpec kLanguage{.id = "language", .long_name = "language", .value_name = "LANGUAGE",
                            .kind = ValueKind::Enum, .help = phrase_en::documentation_language_en_zh,
                            .default_value = "en", .values = zub::cli::kDocLanguages};
constexpr ArgSpec kList[] = {kLanguage};
constexpr ArgSpec kExport[] = {
    {.id = "name", .long_name = "name", .value_name = "NAME"},
    {.id = "dir", .long_name = "dir", .value_name = "DIR", .help = phrase_en::output_directory, .default_value = "./zub-skills"},
    kLanguage,
};
constexpr std::string_view kListAliases[] = {"ls"};
constexpr CommandSpec kSkillVerbs[] = {
    {.name = "list", .about = phrase_en::list_all_built_skills, .args = kList, .aliases = kListAliases,
     .group_id = "List"},
    {.name = "export", .about = phrase_en::export_skills_markdown_skill_md, .args = kExport,
     .group_id = "Export"},
};

constexpr char kSkillAfterHelpExamples[] =
    "Examples:\n"
    "  zub-cli skill list\n"
    "  zub-cli skill list --language zh\n"
    "  zub-cli skill export --name zub_ls --dir ./zub-skills\n"
    "  zub-cli skill export --language zh --dir ./zub-skills-zh\n"
    "  zub-cli skill export --dir ./zub-skills --dry-run --output json";
constexpr Paragraphs kSkillAfterHelp{kSkillAfterHelpExamples, help_notes::kSkillExport};
constexpr Paragraphs kSkillAfterHelpZh{kSkillAfterHelpExamples, help_notes::kSkillExportZh};

constexpr CommandSpec kSkill{
    .name = "skill",
    .after_help = kSkillAfterHelp,
    .after_help_zh = kSkillAfterHelpZh,
    .subcommands = kSkillVerbs,
    .group_id = "SkillCommand",
    .subcommand_required = true,
    .arg_required_else_help = true,
};

}  // namespace

std::expected<ServeArgs, cli::ParseError> ServeArgs::from_arg_matches(const cli::Matches& m) {
    // Same ids as the public edition's structure; its reader serves both.
    auto a = zub::cli::ServeArgs::from_arg_matches(m);
    if (!a) return std::unexpected(a.error());
    return ServeArgs{a->mcp, std::move(a->transport), a->port};
}

std::expected<CompletionArgs, cli::ParseError> CompletionArgs::from_arg_matches(const cli::Matches& m) {
    auto a = zub::cli::CompletionArgs::from_arg_matches(m);
    if (!a) return std::unexpected(a.error());
    return CompletionArgs{std::move(a->shell)};
}

const CommandSpec& skill_command_spec() { return kSkill; }

std::expected<SkillCommand, cli::ParseError> skill_command_from_arg_matches(const cli::Matches& m) {
    return zub::cli::read_skill_command(m);
}

}  // namespace mirel::internal
