#pragma once
// Notes that the help of more than one family prints alike, in both
// languages, so each is written once.

namespace mirel::help_notes {

// clang-format off
inline constexpr char kStdinUpload[] =
    "Stdin input is uploaded after EOF: press Ctrl+D on Unix/macOS, or Ctrl+Z then Enter on Windows. Ctrl+C "
    "cancels the command.";
inline constexpr char kStdinUploadZh[] =
    "标准输入会在 EOF 后上传：Unix/macOS 按 Ctrl+D，Windows 按 Ctrl+Z 后回车。Ctrl+C 会取消命令。";

inline constexpr char kSkillExport[] =
    "Notes:\n"
    "  Export writes dir/SKILL.md plus dir/{domain}/{skill_name}/SKILL.md and refuses to overwrite existing files.\n"
    "  Use --language zh to generate Chinese Markdown skill docs.\n"
    "  Use --dry-run to preview target paths and conflicts without creating files.";
inline constexpr char kSkillExportZh[] =
    "备注:\n"
    "  导出会写入 dir/SKILL.md 以及 dir/{domain}/{skill_name}/SKILL.md，并拒绝覆盖已有文件。\n"
    "  使用 --language zh 生成中文 Markdown skill 文档。\n"
    "  使用 --dry-run 预览目标路径和冲突，不创建任何文件。";
// clang-format on

}  // namespace mirel::help_notes
