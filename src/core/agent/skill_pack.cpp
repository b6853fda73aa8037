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

enum class EntryState { Absent, Exists, ThroughLink };

// Looks at dir/comps[0]/.../comps[n-1] without following any link below dir.
EntryState probe(int dirfd, const std::vector<std::string>& comps) {
    if (dirfd < 0) return EntryState::Absent;
    Fd owned;
    int cur = dirfd;
    for (std::size_t i = 0; i < comps.size(); ++i) {
        struct stat st {};
        if (::fstatat(cur, comps[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? EntryState::Absent : EntryState::Exists;
        if (i + 1 == comps.size()) return EntryState::Exists;
        if (S_ISLNK(st.st_mode)) return EntryState::ThroughLink;
        if (!S_ISDIR(st.st_mode)) return EntryState::Exists;
        Fd next(::openat(cur, comps[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return EntryState::Exists;
        owned = std::move(next);
        cur = owned.fd;
    }
    return EntryState::Exists;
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

Result<void> write_new_file(int parent, const std::string& name, std::string_view text) {
    Fd fd(::openat(parent, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) return fail(CliError::io_errno(errno));
    if (!fdio::write_all(fd.fd, text)) return fail(CliError::io_errno(errno));
    if (::fsync(fd.fd) != 0) return fail(CliError::io_errno(errno));
    return {};
}

// Moves without ever replacing what is at the destination.
int rename_noreplace(int from_dir, const std::string& from, int to_dir, const std::string& to) {
    if (::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without the flag: refuse an existing destination first.
    struct stat st {};
    if (::fstatat(to_dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return ::renameat(from_dir, from.c_str(), to_dir, to.c_str()) == 0 ? 0 : errno;
}

std::string staging_name(std::string_view family_word) {
    std::random_device rd;
    return fmt::format(".{}-skills.tmp-{:08x}{:08x}", family_word, rd(), rd());
}

std::string schema_text(const json& schema) { return schema.dump(2); }

struct Move {
    int from_dir, to_dir;
    std::string from, to;
};

}  // namespace

std::vector<fs::path> skill_export_target_paths(const std::vector<SkillExportItem>& items, const fs::path& dir) {
    std::vector<fs::path> out{dir / kIndexName};
    for (const auto& i : items) out.push_back(i.target);
    return out;
}

json plan_skill_export(const std::vector<SkillExportItem>& items, const std::string& dir, bool zh) {
    Fd dfd = open_dir(dir);
    json entries = json::array();
    json skill_paths = json::array();
    json paths = json::array({(fs::path(dir) / kIndexName).string()});
    for (const auto& i : items) {
        bool conflict = probe(dfd.fd, {i.skill.domain, i.skill.name, kIndexName}) != EntryState::Absent;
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
    // 1. Conflicts, before anything is created.
    {
        Fd dfd = open_dir(dir);
        if (!dfd) {
            std::error_code ec;
            if (fs::exists(fs::symlink_status(dir, ec)) && !fs::is_directory(dir, ec))
                return fail(CliError::conflict(fmt::format("skill export target '{}' already exists", dir_text)));
        }
        auto check = [&](const fs::path& shown, std::vector<std::string> comps) -> Result<void> {
            switch (probe(dfd.fd, comps)) {
                case EntryState::Absent: return {};
                case EntryState::Exists:
                    return fail(CliError::conflict(fmt::format("skill export target '{}' already exists", shown.string())));
                case EntryState::ThroughLink:
                    return fail(CliError::conflict(
                        fmt::format("skill export target '{}' lies behind a symbolic link", shown.string())));
            }
            return {};
        };
        if (auto r = check(dir / kIndexName, {kIndexName}); !r) return fail(r.error());
        for (const auto& i : items)
            if (auto r = check(i.target, {i.skill.domain, i.skill.name, kIndexName}); !r) return fail(r.error());
    }

    // 2. The output directory and its missing ancestors, remembered for cleanup.
    std::vector<fs::path> created;
    {
        std::vector<fs::path> missing;
        for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
            std::error_code ec;
            if (fs::exists(fs::symlink_status(p, ec))) break;
            missing.push_back(p);
            if (p == p.parent_path()) break;
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            if (::mkdir(it->c_str(), 0755) != 0 && errno != EEXIST) {
                int err = errno;
                for (auto c = created.rbegin(); c != created.rend(); ++c) ::rmdir(c->c_str());
                return fail(CliError::io_errno(err));
            }
            created.push_back(*it);
        }
    }
    auto undo_created = [&] {
        for (auto c = created.rbegin(); c != created.rend(); ++c) ::rmdir(c->c_str());
    };
    Fd dfd = open_dir(dir);
    if (!dfd) {
        int err = errno;
        undo_created();
        return fail(CliError::io_errno(err));
    }

    // 3. The whole pack in a private staging directory inside `dir`.
    std::string stage;
    for (int attempt = 0; attempt < 16; ++attempt) {
        stage = staging_name(texts.family_word);
        if (::mkdirat(dfd.fd, stage.c_str(), 0700) == 0) break;
        if (errno != EEXIST || attempt == 15) {
            int err = errno;
            undo_created();
            return fail(CliError::io_errno(err));
        }
    }
    auto remove_stage = [&] {
        std::error_code ec;
        fs::remove_all(dir / stage, ec);
    };
    Fd sfd(::openat(dfd.fd, stage.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    auto abort_with = [&](CliError e) -> Result<json> {
        remove_stage();
        undo_created();
        return fail(std::move(e));
    };
    if (!sfd) return abort_with(CliError::io_errno(errno));

    std::map<std::string, Fd> staged_domains;
    std::vector<std::string> domain_order;
    if (auto r = write_new_file(sfd.fd, kIndexName, render_skill_index(items, zh, texts)); !r) return abort_with(r.error());
    for (const auto& i : items) {
        auto& dom = staged_domains[i.skill.domain];
        if (!dom) {
            auto d = make_subdir(sfd.fd, i.skill.domain);
            if (!d) return abort_with(d.error());
            dom = std::move(*d);
            domain_order.push_back(i.skill.domain);
        }
        auto sd = make_subdir(dom.fd, i.skill.name);
        if (!sd) return abort_with(sd.error());
        SkillDefinition doc = i.skill;
        if (zh && texts.localize) doc = texts.localize(std::move(doc));
        if (auto r = write_new_file(sd->fd, kIndexName, render_skill_document(doc, zh, texts)); !r)
            return abort_with(r.error());
    }
    if (::fsync(sfd.fd) != 0) return abort_with(CliError::io_errno(errno));

    // 4. Into place, never replacing: whole domain folders where `dir` has
    // none, else skill folders (or their file) one by one; the index last.
    std::vector<Move> done;
    std::vector<Fd> target_domains;
    auto rollback = [&] {
        for (auto m = done.rbegin(); m != done.rend(); ++m) ::renameat(m->to_dir, m->to.c_str(), m->from_dir, m->from.c_str());
    };
    auto move = [&](int from_dir, const std::string& from, int to_dir, const std::string& to,
                    const fs::path& shown) -> Result<void> {
        int err = rename_noreplace(from_dir, from, to_dir, to);
        if (err == EEXIST || err == ENOTEMPTY)
            return fail(CliError::conflict(fmt::format("skill export target '{}' already exists", shown.string())));
        if (err != 0) return fail(CliError::io_errno(err));
        done.push_back({from_dir, to_dir, from, to});
        return {};
    };
    auto fail_move = [&](CliError e) -> Result<json> {
        rollback();
        return abort_with(std::move(e));
    };
    for (const auto& domain : domain_order) {
        EntryState st = probe(dfd.fd, {domain});
        if (st == EntryState::Absent) {
            if (auto r = move(sfd.fd, domain, dfd.fd, domain, dir / domain); !r) return fail_move(r.error());
            continue;
        }
        struct stat sb {};
        if (::fstatat(dfd.fd, domain.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(sb.st_mode))
            return fail_move(CliError::conflict(
                fmt::format("skill export target '{}' is not a directory", (dir / domain).string())));
        Fd tdom(::openat(dfd.fd, domain.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!tdom) return fail_move(CliError::io_errno(errno));
        int from_dom = staged_domains[domain].fd;
        for (const auto& i : items) {
            if (i.skill.domain != domain) continue;
            const std::string& name = i.skill.name;
            if (probe(tdom.fd, {name}) == EntryState::Absent) {
                if (auto r = move(from_dom, name, tdom.fd, name, dir / domain / name); !r) return fail_move(r.error());
                continue;
            }
            if (::fstatat(tdom.fd, name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(sb.st_mode))
                return fail_move(CliError::conflict(
                    fmt::format("skill export target '{}' is not a directory", (dir / domain / name).string())));
            Fd tname(::openat(tdom.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            Fd sname(::openat(from_dom, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!tname || !sname) return fail_move(CliError::io_errno(errno));
            if (auto r = move(sname.fd, kIndexName, tname.fd, kIndexName, i.target); !r) return fail_move(r.error());
            target_domains.push_back(std::move(tname));
            target_domains.push_back(std::move(sname));
        }
        target_domains.push_back(std::move(tdom));
    }
    if (auto r = move(sfd.fd, kIndexName, dfd.fd, kIndexName, dir / kIndexName); !r) return fail_move(r.error());
    ::fsync(dfd.fd);
    remove_stage();

    json files = json::array({(dir / kIndexName).string()});
    for (const auto& i : items) files.push_back(i.target.string());
    return json{{"dir", dir_text},
                {"dry_run", false},
                {"files", files},
                {"format", "markdown_skill"},
                {"language", zh ? "zh" : "en"},
                {"root_file", (dir / kIndexName).string()},
                {"selected", files.size() - 1}};
}

}  // namespace mirel
