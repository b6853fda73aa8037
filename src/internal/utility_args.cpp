#include "internal/utility_args.hpp"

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
constexpr char kSkillAfterHelpProse[] =
    "Notes:\n"
    "  Export writes dir/SKILL.md plus dir/{domain}/{skill_name}/SKILL.md and refuses to overwrite existing files.\n"
    "  Use --language zh to generate Chinese Markdown skill docs.\n"
    "  Use --dry-run to preview target paths and conflicts without creating files.";
constexpr char kSkillAfterHelpProseZh[] =
    "备注:\n"
    "  导出会写入 dir/SKILL.md 以及 dir/{domain}/{skill_name}/SKILL.md，并拒绝覆盖已有文件。\n"
    "  使用 --language zh 生成中文 Markdown skill 文档。\n"
    "  使用 --dry-run 预览目标路径和冲突，不创建任何文件。";
constexpr Paragraphs kSkillAfterHelp{kSkillAfterHelpExamples, kSkillAfterHelpProse};
constexpr Paragraphs kSkillAfterHelpZh{kSkillAfterHelpExamples, kSkillAfterHelpProseZh};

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
