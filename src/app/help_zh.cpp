// Chinese help: hand-written top levels, translated command helps.
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "core/support/replace.hpp"
#include "app/help.hpp"
#include "app/unified_cli.hpp"
#include "core/agent/output.hpp"
#include "zub/cli/command_tree.hpp"

namespace mirel::app {

namespace {

using support::replace_all;

void global_options_zh(std::string& t) {
    t += "常用选项:\n"
         "  -P, --profile <PROFILE>     配置 profile 名称\n"
         "  -r, --region <REGION>       区域\n"
         "  -e, --endpoint <ENDPOINT>   自定义 endpoint\n"
         "  -o, --output <FORMAT>       输出格式：json/table/csv/yaml/markdown\n"
         "      --query <QUERY>         JMESPath 过滤表达式\n"
         "      --dry-run               只预览计划，不执行变更\n"
         "      --describe              输出结构化命令描述\n"
         "  -h, --help                  显示帮助\n"
         "  -V, --version               显示版本\n"
         "\n";
}

void language_block(std::string& t) {
    t += "语言:\n  --language <en|zh>      帮助输出语言，例如 --help --language zh\n\n";
}

void target_block(std::string& t) {
    t += "ZUB 目标语法:\n  URI:     zub://<bucket>/<key>\n  Flags:   --bucket <BUCKET> --key <KEY> / --prefix "
         "<PREFIX>\n\n";
}

void group_rows(std::string& t, std::string_view heading, std::span<const RegistryRow> rows, std::string_view cat,
                std::string_view alt, std::size_t drop) {
    t += std::string(heading) + ":\n";
    for (const auto& r : rows)
        if (r.category == cat || r.category == alt)
            t += fmt::format("  {:<22} {}\n", r.command.substr(drop), declared_text_zh(r.description, {}));
    t += "\n";
}

void out_zh(const std::string& s) { emit_stdout_or_exit(s); }

[[noreturn]] void exit_unknown_command_zh(const std::string& path) {
    write_stderr_text(fmt::format("未知命令：{}\n", path));
    std::fputs("请运行根命令的 `--help --language zh` 查看可用命令。\n", stderr);
    std::exit(6);
}

}  // namespace

std::string internal_help_text_zh() {
    std::string p = internal_example_prefix();
    std::string t = "ZUB CLI - 面向 Agent\n\n";
    t += fmt::format("用法:\n  {} <命令> [选项]\n\n", p);
    group_rows(t, "高阶命令", internal_registry_rows(), "high_level", "high_level", 4);
    group_rows(t, "能力 / 工具", internal_registry_rows(), "utilities", "utilities", 4);
    target_block(t);
    global_options_zh(t);
    t += "Quillon ZUB KSN 选项:\n"
         "      --ksn <KSN>             KSN 服务名（通过 QNR 服务发现访问）\n"
         "      --idc <IDC>             与 --ksn 配合使用的 IDC\n"
         "      --cluster <CLUSTER>     与 --ksn 配合使用的集群\n"
         "      --addr-family <VALUE>   与 --ksn 配合使用的地址族：v4、v6 或 dual-stack\n\n";
    language_block(t);
    t += "示例:\n";
    t += fmt::format("  {} ls zub://mybucket/\n", p);
    t += fmt::format("  {} cp ./a.txt zub://mybucket/docs/a.txt\n", p);
    t += fmt::format("  {} capabilities --view full\n\n", p);
    t += fmt::format("查看命令详情：{} <命令> --help --language zh\n", p);
    return localize_help_zh(t);
}

std::string public_help_text_zh() {
    std::string p = public_example_prefix();
    std::string t = "ZUB 对象存储 CLI - 面向 Agent\n\n";
    t += fmt::format("用法:\n  {} <命令> [选项]\n", p);
    t += p == "qo-zub-cli" ? "  mirel-cli qo-zub <命令> [选项]\n\n" : "  qo-zub-cli <命令> [选项]\n\n";
    using zub::cli::CommandCategory;
    const std::pair<const char*, CommandCategory> groups[] = {
        {"高阶命令", CommandCategory::HighLevel},
        {"低阶 API - 核心", CommandCategory::Core},
        {"低阶 API - Bucket 配置", CommandCategory::BucketConfig},
        {"低阶 API - 高级能力", CommandCategory::Advanced},
        {"能力 / 工具", CommandCategory::Utilities},
    };
    for (const auto& [heading, cat] : groups) {
        t += std::string(heading) + ":\n";
        for (const auto& r : zub::cli::public_command_rows())
            if (r.category == cat) t += fmt::format("  {:<26} {}\n", r.word, declared_text_zh(r.about, r.about_zh));
        t += "\n";
    }
    target_block(t);
    global_options_zh(t);
    t += "统一登录鉴权:\n  --auth-mode <MODE>          aksk 或 unified\n  环境变量: ZUB_AUTH_MODE\n";
    t += fmt::format("  {} --profile default --auth-mode unified ls\n", p);
    t += fmt::format("  {} config set auth_mode unified\n", p);
    t += "  使用同名外部 profile；登录由 `qo login` 管理\n\n";
    language_block(t);
    t += "示例:\n";
    t += fmt::format("  {} mb zub://mybucket\n", p);
    t += fmt::format("  {} ls zub://mybucket/\n", p);
    t += fmt::format("  {} cp ./a.txt zub://mybucket/docs/a.txt\n", p);
    t += fmt::format("  {} rm zub://mybucket/docs/a.txt --force --confirm zub://mybucket/docs/a.txt\n\n", p);
    t += fmt::format("查看命令详情：{} <命令> --help --language zh\n", p);
    return localize_help_zh(t);
}

std::string filaro_help_text_zh() {
    std::string p = filaro_example_prefix();
    std::string t = "Filaro CLI - 面向 Agent\n\n";
    t += fmt::format("用法:\n  {} <命令> [选项]\n\n", p);
    group_rows(t, "高阶命令", filaro_registry_rows(), "high_level", "High-Level", 10);
    group_rows(t, "能力 / 工具", filaro_registry_rows(), "utilities", "Capabilities / Utilities", 10);
    t += "Filaro 目标语法:\n  URI:     filaro://<instance>/<space>/<folder>/<file>\n"
         "  Flags:   --instance <ID> --space <ID> --folder <PATH> --file <NAME>\n"
         "  Names:   使用 --by-name 时按名称解析 instance/space\n\n";
    global_options_zh(t);
    t += "统一登录鉴权:\n  --auth-mode <MODE>          aksk、oauth 或 unified\n  环境变量: FILARO_AUTH_MODE\n";
    t += fmt::format("  {} --profile default --auth-mode unified ls\n", p);
    t += fmt::format("  {} config set auth_mode unified\n", p);
    t += "  使用同名外部 profile；登录/登出由 `qo login` / `qo logout` 管理\n\n";
    language_block(t);
    t += "示例:\n";
    t += fmt::format("  {} crt filaro://inst-1/space-1\n", p);
    t += fmt::format("  {} ls filaro://inst-1/space-1/docs/\n", p);
    t += fmt::format("  {} cp ./a.txt filaro://inst-1/space-1/docs/a.txt\n\n", p);
    t += fmt::format("查看命令详情：{} <命令> --help --language zh\n", p);
    return localize_help_zh(t);
}

std::string unified_help_text_zh() {
    std::string t = "Norrix存储统一 CLI - 面向 Agent\n\n";
    t += "用法:\n  mirel-cli zub <命令> [选项]\n  mirel-cli qo-zub <命令> [选项]\n  mirel-cli qo-filaro <命令> [选项]\n\n";
    t += "工具:\n";
    t += fmt::format("  {:<23}{}\n", "zub", "Quillon ZUB 高阶对象存储命令");
    t += fmt::format("  {:<23}{}\n", "qo-zub", "Norrix ZUB 高阶、低阶与工具命令");
    t += fmt::format("  {:<23}{}\n", "qo-filaro", "Filaro 文件管理与工具命令");
    t += "\n";
    global_options_zh(t);
    language_block(t);
    return localize_help_zh(t);
}

std::string apply_heading_pairs_zh(std::string t) {
    static constexpr std::pair<std::string_view, std::string_view> kPairs[] = {
        {"Usage:", "用法:"},
        {"Arguments:", "参数:"},
        {"Options:", "选项:"},
        {"Commands:", "命令:"},
        {"Language:", "语言:"},
        {"Examples:", "示例:"},
        {"Install examples:", "安装示例:"},
        {"Supported KEY values:", "支持的 KEY 值:"},
        {"MCP usage:", "MCP 用法:"},
        {"Notes:", "备注:"},
        {"Possible values:", "可选值:"},
        {"Print help (see a summary with '-h')", "显示帮助（使用 '-h' 查看摘要）"},
        {"Print help (see more with '--help')", "显示帮助（使用 '--help' 查看详情）"},
        {"Print this message or the help of the given subcommand(s)", "显示此消息或指定子命令的帮助"},
        {"Help output language, e.g. --help --language zh", "帮助输出语言，例如 --help --language zh"},
        {"Help output language, e.g. --help --help-language zh", "帮助输出语言，例如 --help --help-language zh"},
        {"Print help", "显示帮助"},
        {"Print version", "显示版本"},
        {"[default:", "[默认:"},
        {"[env:", "[环境变量:"},
        {"[possible values:", "[可选值:"},
    };
    for (const auto& [en, zh] : kPairs) replace_all(t, en, zh);
    return t;
}

std::string add_description_heading_zh(std::string t) {
    auto pos = t.find("\n\n");
    if (pos == std::string::npos) return t;
    std::string head = t.substr(0, pos), tail = t.substr(pos + 2);
    for (auto h : {"用法:", "参数:", "选项:", "命令:", "示例:"})
        if (head == h) return t;
    return fmt::format("说明:\n  {}\n\n{}", head, tail);
}

void render_help_zh(const Args& a) {
    Args s = strip_language_args(a);
    if (is_family_top_help(s, "zub")) return out_zh(internal_help_text_zh());
    if (is_family_top_help(s, "qo-zub")) return out_zh(public_help_text_zh());
    if (is_family_top_help(s, "qo-filaro")) return out_zh(filaro_help_text_zh());
    if (s.size() >= 2 && (argv_has_internal_family(s) || argv_has_public_family(s) || argv_has_filaro_family(s))) {
        auto parsed = parse_unified_cli(s, declared_text_zh);
        if (parsed) return;
        const auto& err = parsed.error();
        using K = cli::ErrorKind;
        if (err.kind == K::DisplayHelp) {
            // Declared texts are already Chinese here, each by its row; a
            // replacement pass over the page would also rewrite the English
            // inside examples and the Chinese texts themselves.
            std::string t = add_description_heading_zh(apply_heading_pairs_zh(rewrite_help_for_family(s, err)));
            return out_zh(t);
        }
        if (err.kind == K::UnknownArgument || err.kind == K::InvalidSubcommand)
            exit_unknown_command_zh(command_path_from_args(s));
        if (err.kind == K::DisplayVersion) {
            out_zh(err.rendered);
            std::exit(0);
        }
        write_stderr_text(err.rendered);
        std::exit(2);
    }
    bool only_help = true;
    for (std::size_t i = 1; i < s.size(); ++i) only_help = only_help && (s[i] == "-h" || s[i] == "--help");
    if (only_help) return out_zh(unified_help_text_zh());
    exit_unknown_command_zh(command_path_from_args(s));
}

}  // namespace mirel::app
