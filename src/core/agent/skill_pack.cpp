#include "core/agent/skill_pack.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <random>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/support/fd_io.hpp"
#include "core/support/protected_paths.hpp"

namespace mirel {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kIndexName = "SKILL.md";

using Fd = fdio::UniqueFd;

// Whatever is at `p` (links followed): a target that exists is never
// replaced. A path whose metadata cannot be read counts as free; writing
// there then fails on its own.
bool target_exists(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

Fd open_dir(const fs::path& p) { return Fd(::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }

// A directory made here (or already a real directory), opened without
// following a link put in its place.
Result<Fd> make_subdir(int parent, const std::string& name) {
    if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) return fail(CliError::io_errno(errno));
    struct stat st {};
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(CliError::io_errno(errno));
    if (!S_ISDIR(st.st_mode)) return fail(CliError::io_errno(ENOTDIR));
    Fd fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return fail(CliError::io_errno(errno));
    return fd;
}

// Moves without ever replacing what is at the destination.
int rename_noreplace(int dir, const std::string& from, const std::string& to) {
    if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without the flag: refuse an existing destination first.
    struct stat st {};
    if (::fstatat(dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return ::renameat(dir, from.c_str(), dir, to.c_str()) == 0 ? 0 : errno;
}

// A new file, whole or not at all: written to a private sibling, then moved
// to its name unless something took the name meanwhile.
Result<void> write_new_file(int parent, const std::string& name, std::string_view text, const fs::path& shown) {
    std::random_device rd;
    std::string tmp;
    Fd fd;
    for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
        tmp = fmt::format(".{}.tmp-{:08x}{:08x}", name, rd(), rd());
        fd = Fd(::openat(parent, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!fd && errno != EEXIST) break;
    }
    if (!fd) return fail(CliError::io_errno(errno));
    int err = 0;
    if (!fdio::write_all(fd.fd, text)) err = errno;
    else if (::fsync(fd.fd) != 0) err = errno;
    fd = Fd();
    if (err == 0) err = rename_noreplace(parent, tmp, name);
    if (err == 0) return {};
    ::unlinkat(parent, tmp.c_str(), 0);
    if (err == EEXIST || err == ENOTEMPTY)
        return fail(CliError::conflict(fmt::format("skill export target '{}' already exists", shown.string())));
    return fail(CliError::io_errno(err));
}

std::string schema_text(const json& schema) { return schema.dump(2); }

}  // namespace

std::vector<fs::path> skill_export_target_paths(const std::vector<SkillExportItem>& items, const fs::path& dir) {
    std::vector<fs::path> out{dir / kIndexName};
    for (const auto& i : items) out.push_back(i.target);
    return out;
}

json plan_skill_export(const std::vector<SkillExportItem>& items, const std::string& dir, bool zh) {
    json entries = json::array();
    json skill_paths = json::array();
    json paths = json::array({(fs::path(dir) / kIndexName).string()});
    for (const auto& i : items) {
        bool conflict = target_exists(i.target);
        entries.push_back({{"command", i.skill.command},
                           {"conflict", conflict},
                           {"domain", i.skill.domain},
                           {"path", i.target.string()},
                           {"skill", i.skill.name}});
        skill_paths.push_back(i.target.string());
        paths.push_back(i.target.string());
    }
    return json{{"dir", dir},
                {"dry_run", true},
                {"entries", std::move(entries)},
                {"format", "markdown_skill"},
                {"language", zh ? "zh" : "en"},
                {"paths", std::move(paths)},
                {"root_file", (fs::path(dir) / kIndexName).string()},
                {"selected", items.size()},
                {"skill_count", items.size()},
                {"skill_paths", std::move(skill_paths)},
                {"status", "planned_not_written"}};
}

std::string render_skill_index(const std::vector<SkillExportItem>& items, bool zh, const SkillPackTexts& texts) {
    std::string t;
    if (zh)
        t = fmt::format("# {0} Skills\n\n当用户需要操作 `{0}` 命令时使用此 Skill 包。先按领域选择，再进入对应的命令 Skill。\n\n",
                        texts.family_word);
    else
        t = fmt::format("# {0} skills\n\nUse this skill pack when the user wants to operate `{0}` commands. Select a "
                        "domain below, then use the nested command skill.\n\n",
                        texts.family_word);
    std::map<std::string, std::vector<const SkillDefinition*>> by_domain;
    for (const auto& i : items) by_domain[i.skill.domain].push_back(&i.skill);
    for (const auto& [domain, skills] : by_domain) {
        t += "## " + domain + "\n\n";
        for (const auto* s : skills) {
            std::string desc = zh && texts.zh_text ? texts.zh_text(s->description) : s->description;
            t += fmt::format("- [{}](./{}/{}/SKILL.md): `{}` - {}\n", s->name, domain, s->name, s->command, desc);
        }
        t += "\n";
    }
    return t;
}

std::string render_skill_document(const SkillDefinition& s, bool zh, const SkillPackTexts& texts) {
    std::string display = texts.display_command ? texts.display_command(s.command) : s.command;
    std::string examples;
    for (const auto& e : s.examples) examples += "- `" + e + "`\n";
    if (s.examples.empty() && texts.no_examples_line) examples = (zh ? texts.no_examples_line->second : texts.no_examples_line->first) + "\n";
    std::string t;
    t += "# " + s.name + "\n\n";
    t += zh ? fmt::format("当用户需要通过{}运行 `{}` 时使用此 Skill。\n\n", texts.cli_name_zh.value_or(texts.cli_name + " "),
                          s.command)
            : fmt::format("Use this skill when the user wants to run `{}` with the {}.\n\n", s.command, texts.cli_name);
    t += zh ? "## 说明\n\n" : "## Description\n\n";
    t += s.description + "\n\n";
    t += zh ? "## 命令\n\n" : "## Command\n\n";
    t += "`" + s.command + "`\n\n";
    t += zh ? fmt::format("风险等级：`{}`\n\n", s.risk_level) : fmt::format("Risk level: `{}`\n\n", s.risk_level);
    t += zh ? "## 输入\n\n" : "## Inputs\n\n";
    t += "```json\n" + schema_text(*s.input_schema) + "\n```\n\n";
    t += zh ? "## 示例\n\n" : "## Examples\n\n";
    t += examples + "\n";
    t += zh ? "## 执行建议\n\n" : "## Execution\n\n";
    t += zh ? fmt::format("执行会写入或删除数据的命令前，优先运行 `{0} --describe` 或 `{0} --dry-run --output json`。"
                          "破坏性命令必须包含必需的 `--force` 和精确匹配目标的 `--confirm`。\n",
                          display)
            : fmt::format("Prefer `{0} --describe` or `{0} --dry-run --output json` before executing a command that "
                          "writes or deletes data. Destructive commands must include the required `--force` and "
                          "exact `--confirm` target.\n",
                          display);
    return t;
}

Result<json> write_skill_export(const std::vector<SkillExportItem>& items, const std::string& dir_text, bool zh,
                                const SkillPackTexts& texts) {
    fs::path dir(dir_text);
    if (dir.empty()) return fail(CliError::validation("skill export directory must not be empty"));
    if (auto kept = support::check_local_path(dir); !kept) return fail(kept.error());
    // 1. Conflicts, in target order, before anything is created.
    for (const auto& target : skill_export_target_paths(items, dir))
        if (target_exists(target))
            return fail(CliError::conflict(fmt::format("skill export target '{}' already exists", target.string())));

    // 2. The directory and its missing ancestors.
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail(CliError::io_errno(ec.value()));
    Fd dfd = open_dir(dir);
    if (!dfd) return fail(CliError::io_errno(errno));

    // 3. The index, then each skill's folder and document in selection
    // order. A failure stops there and keeps what was written; no file is
    // ever replaced, and no link inside `dir` is followed.
    json files = json::array();
    if (auto r = write_new_file(dfd.fd, kIndexName, render_skill_index(items, zh, texts), dir / kIndexName); !r)
        return fail(r.error());
    files.push_back((dir / kIndexName).string());
    for (const auto& i : items) {
        auto dom = make_subdir(dfd.fd, i.skill.domain);
        if (!dom) return fail(dom.error());
        auto sd = make_subdir(dom->fd, i.skill.name);
        if (!sd) return fail(sd.error());
        SkillDefinition doc = i.skill;
        if (zh && texts.localize) doc = texts.localize(std::move(doc));
        if (auto r = write_new_file(sd->fd, kIndexName, render_skill_document(doc, zh, texts), i.target); !r)
            return fail(r.error());
        files.push_back(i.target.string());
    }
    return json{{"dir", dir_text},
                {"dry_run", false},
                {"files", files},
                {"format", "markdown_skill"},
                {"language", zh ? "zh" : "en"},
                {"root_file", (dir / kIndexName).string()},
                {"selected", files.size() - 1}};
}

}  // namespace mirel
