// Chinese texts of the drive family's agent-facing phrases, and the
// localisation rules that use them. Lookups are exact; a phrase without a row
// stays English (the registry audit lists such phrases).
#include <algorithm>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "filaro/handler/meta/utilities.hpp"

namespace mirel::filaro {

namespace {

// Turns English phrases into Chinese ones inside a JSON tree, in place, by looking up the strings
// that hold prose. The walk carries a context down the tree: each key picks the context of its
// value, and only the context that marks text leads to a table lookup. A second path gathers texts
// from the registry and the skill definitions, runs the same lookup over them and returns the ones
// without a row. The two paths share only the constant table, so neither has to run before the
// other and nothing is kept between calls.
struct Phrase {
    // The rows fill these by position, English first. Both fields have the same type, so a swapped
    // pair still compiles but can no longer be found by its English text. The views point at
    // string literals, which live as long as the program, so a row owns no memory.
    std::string_view en, zh;
};

// The key is the whole English text, byte for byte, including a final full stop and the space at a
// seam where a long literal is split over two source lines. Changing the wording at its source
// therefore needs the same change here. Near twins need rows of their own: "Directory reserved for
// transfer checkpoint state" does not serve "Directory for transfer checkpoint state". Flags such
// as --force and URI forms stay verbatim in the Chinese. The Chinese must reach the JSON library
// as UTF-8, since its default dump throws on invalid bytes.
constexpr Phrase kPhrases[] = {
    // registry descriptions
    {"Copy local files, Filaro files, or folders", "复制本地文件、Filaro 文件或文件夹"},
    {"Move files or folders by same-space rename or copy plus source delete",
     "通过同一 Space 内重命名，或复制后删除源来移动文件或文件夹"},
    {"Synchronize source and destination incrementally", "增量同步源和目标"},
    {"Create an instance or space", "创建 Instance 或 Space"},
    {"Delete an instance or space", "删除 Instance 或 Space"},
    {"Delete a file, folder, or recursively clear a space", "删除文件、文件夹，或递归清空 Space"},
    {"List instances, spaces, or files by target depth", "按目标层级列出 Instance、Space 或文件"},
    {"Show file or folder metadata", "显示文件或文件夹元数据"},
    {"Calculate file size statistics for a folder", "统计文件夹的文件大小"},
    {"Find files by name, size, or mtime", "按名称、大小或修改时间查找文件"},
    {"Stream file content", "流式输出文件内容"},
    {"Upload stdin to a file", "将标准输入上传为文件"},
    {"Create a folder", "创建文件夹"},
    {"Discover CLI capabilities", "发现 CLI 能力"},
    {"Inspect API metadata; execution is unimplemented", "查看 API 元数据；暂不支持执行"},
    {"Manage Filaro CLI configuration", "管理 Filaro CLI 配置"},
    {"Generate shell completion scripts and installation snippets for qo-filaro-cli / qo-filaro",
     "为 qo-filaro-cli / qo-filaro 生成 shell 补全脚本和安装片段"},
    {"Start registry-backed MCP server over stdio or local HTTP/SSE",
     "通过 stdio 或本地 HTTP/SSE 启动基于 registry 的 MCP 服务"},
    {"List Filaro skill metadata or export Markdown SKILL.md files for external Agents and adapters",
     "列出 Filaro Skill 元数据，或为外部 Agent 和适配器导出 Markdown SKILL.md 文件"},
    {"Environment diagnostics", "环境诊断"},
    {"Inspect authentication status or manage OAuth. Unified uses the same-name external profile, ignores local AK/SK "
     "and OAuth credentials, and delegates login/logout to `qo login` / `qo logout`",
     "查看认证状态或管理 OAuth。Unified 使用同名外部 profile，忽略本地 AK/SK 和 OAuth 凭证，并将登录/登出交给 `qo login` "
     "/ `qo logout`"},
    // parameter descriptions
    {"Treat Filaro instance/space target segments as names and resolve them to IDs",
     "将 Filaro instance/space 目标段视为名称并解析为 ID"},
    {"Local path or filaro://instance/space/path source", "本地路径或 filaro://instance/space/path 源"},
    {"Local path or filaro://instance/space/path destination", "本地路径或 filaro://instance/space/path 目标"},
    {"Include the source directory or prefix name under the destination path", "在目标路径下包含源目录或前缀名称"},
    {"File size threshold for checkpoint multipart/range transfer", "断点分片/分段传输的文件大小阈值"},
    {"Maximum files/items running concurrently in batch execution", "批量执行中同时运行的最大文件/条目数"},
    {"Maximum folder prefixes listed concurrently in recursive batch commands", "递归批量命令中同时列举的最大文件夹前缀数"},
    {"Maximum parts/ranges running concurrently for one large file", "单个大文件同时运行的最大分片/分段数"},
    {"Progress granularity: part or byte", "进度粒度：part 或 byte"},
    {"Destination overwrite strategy", "目标覆盖策略"},
    {"Write success/failure report CSV base path", "写入成功/失败报告 CSV 的基础路径"},
    {"Write only failed items to the batch report", "批量报告中只写入失败条目"},
    {"Write planned transfer manifest CSV base path", "写入计划传输 manifest CSV 的基础路径"},
    {"Disable planned manifest output", "禁用计划 manifest 输出"},
    {"Bandwidth limit (e.g., 100MB)", "带宽限制（例如 100MB）"},
    {"Enable listing-phase echo output on stderr", "在 stderr 上启用列举阶段回显"},
    {"Disable listing-phase echo output on stderr", "在 stderr 上禁用列举阶段回显"},
    {"Enable execution progress output on stderr", "在 stderr 上启用执行进度输出"},
    {"Disable execution progress output on stderr", "在 stderr 上禁用执行进度输出"},
    {"Allow overwrite/delete operations without interactive confirmation", "允许无需交互确认的覆盖/删除操作"},
    {"Required safety gate for destructive deletion; non-interactive critical execution also requires global --confirm "
     "<target>",
     "破坏性删除必需的安全开关；非交互的高危执行还需要全局 --confirm <target>"},
    {"Directory reserved for transfer checkpoint state", "为传输 checkpoint 状态保留的目录"},
    {"Filaro instance identifier", "Filaro Instance 标识"},
    {"Filaro space identifier", "Filaro Space 标识"},
    {"Folder path inside the space", "Space 内的文件夹路径"},
    {"File name inside the folder", "文件夹内的文件名"},
    {"Optional filaro://instance/space/folder target", "可选的 filaro://instance/space/folder 目标"},
    {"Enable traversal echo output", "启用遍历回显"},
    {"Disable traversal echo output", "禁用遍历回显"},
    {"Legacy alias to enable traversal echo when list echo flags are absent", "未给出列举回显开关时启用遍历回显的旧别名"},
    {"Legacy alias to disable traversal echo when list echo flags are absent", "未给出列举回显开关时禁用遍历回显的旧别名"},
    {"Traverse folders recursively", "递归遍历文件夹"},
    {"Include only paths matching this pattern during recursive transfers", "递归传输时只包含匹配此模式的路径"},
    {"Exclude paths matching this pattern during recursive transfers", "递归传输时排除匹配此模式的路径"},
    {"Enable resumable upload/download or recursive item checkpointing", "启用可续传的上传/下载或递归条目 checkpoint"},
    {"Directory for transfer checkpoint state", "传输 checkpoint 状态目录"},
    {"Fail when the destination already exists", "目标已存在时失败"},
    {"Include only paths matching this pattern during recursive moves", "递归移动时只包含匹配此模式的路径"},
    {"Exclude paths matching this pattern during recursive moves", "递归移动时排除匹配此模式的路径"},
    {"Delete extraneous destination files/folders", "删除目标中多余的文件/文件夹"},
    {"Required safety gate when --delete is enabled", "启用 --delete 时必需的安全开关"},
    {"Compare by size only", "仅按大小比较"},
    {"Use exact timestamps for comparison", "使用精确时间戳比较"},
    {"Include only paths matching this pattern", "只包含匹配此模式的路径"},
    {"Exclude paths matching this pattern", "排除匹配此模式的路径"},
    {"filaro://instance-name or filaro://instance-id/space-name target",
     "filaro://instance-name 或 filaro://instance-id/space-name 目标"},
    {"Instance name to create, or existing instance ID when --space is set",
     "要创建的 Instance 名称；设置 --space 时为已有 Instance ID"},
    {"Space name to create under --instance", "在 --instance 下要创建的 Space 名称"},
    {"Display name for the created instance or space", "所创建 Instance 或 Space 的显示名称"},
    {"Description for the created instance or space", "所创建 Instance 或 Space 的描述"},
    {"Enable search indexing for a newly-created space", "为新建 Space 启用搜索索引"},
    {"Instance service type: saas, paas, or tarnwick; default is tarnwick for AK/SK and paas for OAuth",
     "Instance 服务类型：saas、paas 或 tarnwick；AK/SK 默认为 tarnwick，OAuth 默认为 paas"},
    {"Space owner type: user or group; OAuth defaults to user and group requires --owner-id",
     "Space 所有者类型：user 或 group；OAuth 默认为 user，group 需要 --owner-id"},
    {"Space owner identifier; OAuth user ownership defaults to the logged-in user_id, while OAuth group ownership "
     "requires this option",
     "Space 所有者标识；OAuth 用户所有权默认为已登录的 user_id，OAuth 组所有权必须提供此选项"},
    {"filaro://instance-id or filaro://instance-id/space-id target",
     "filaro://instance-id 或 filaro://instance-id/space-id 目标"},
    {"Instance ID to delete, or containing instance ID when --space is set",
     "要删除的 Instance ID；设置 --space 时为所属 Instance ID"},
    {"Space ID to delete under --instance", "在 --instance 下要删除的 Space ID"},
    {"filaro://instance/space/folder[/file] target", "filaro://instance/space/folder[/file] 目标"},
    {"Delete folders recursively when supported", "在支持时递归删除文件夹"},
    {"Recursive folder delete strategy: bottom-up or direct", "递归删除文件夹的策略：bottom-up 或 direct"},
    {"Also abort incomplete multipart uploads recorded in Filaro checkpoints matching the target",
     "同时中止与目标匹配、记录在 Filaro checkpoint 中的未完成分片上传"},
    {"Checkpoint directory to scan when include-uploads is enabled", "启用 include-uploads 时扫描的 checkpoint 目录"},
    {"Write planned delete manifest CSV base path", "写入计划删除 manifest CSV 的基础路径"},
    {"Maximum files/items running concurrently in this batch delete", "本次批量删除中同时运行的最大文件/条目数"},
    {"Maximum folder prefixes listed concurrently in recursive batch deletes", "递归批量删除中同时列举的最大文件夹前缀数"},
    {"Include only paths matching this pattern during bottom-up recursive deletes",
     "bottom-up 递归删除时只包含匹配此模式的路径"},
    {"Exclude paths matching this pattern during bottom-up recursive deletes", "bottom-up 递归删除时排除匹配此模式的路径"},
    {"Optional filaro://instance[/space[/folder]] target", "可选的 filaro://instance[/space[/folder]] 目标"},
    {"List spaces under this instance when space is omitted", "省略 space 时列出此 Instance 下的 Space"},
    {"List files under this space when provided", "提供时列出此 Space 下的文件"},
    {"Folder prefix for file listing", "文件列举的文件夹前缀"},
    {"Maximum entries to return from the current directory level", "当前目录层级返回的最大条目数"},
    {"Pagination marker returned by a previous listing", "上一次列举返回的分页标记"},
    {"OAuth Space collection: user (default) or group", "OAuth Space 集合：user（默认）或 group"},
    {"Render human-readable sizes", "以易读格式显示大小"},
    {"Sort field", "排序字段"},
    {"Comma-separated table/csv columns", "以逗号分隔的 table/csv 列"},
    {"Optionally write listing manifest CSV base path", "可选：写入列举 manifest CSV 的基础路径"},
    {"Render human-readable total size", "以易读格式显示总大小"},
    {"Maximum directory aggregation depth", "目录汇总的最大深度"},
    {"Number of largest and oldest file samples to keep in verbose diagnostics; 0 disables samples",
     "详细诊断中保留的最大和最旧文件样本数；0 表示不保留样本"},
    {"Include estimated monthly storage cost by storage class", "包含按存储类型估算的每月存储费用"},
    {"Override storage price as CLASS=PRICE in CNY/GB/month", "以 CLASS=PRICE 覆盖存储单价（元/GB/月）"},
    {"Optionally write traversed-file manifest CSV base path", "可选：写入已遍历文件 manifest CSV 的基础路径"},
    {"Maximum folder prefixes listed concurrently while measuring recursively", "递归统计时同时列举的最大文件夹前缀数"},
    {"Name glob or substring", "名称通配符或子串"},
    {"Size predicate such as +100MB or -1GB", "大小条件，例如 +100MB 或 -1GB"},
    {"Relative modified time predicate such as -7d", "相对修改时间条件，例如 -7d"},
    {"Optionally write matched-file manifest CSV base path", "可选：写入匹配文件 manifest CSV 的基础路径"},
    {"Filaro destination URI: filaro://instance/space/path", "Filaro 目标 URI：filaro://instance/space/path"},
    {"Content-Type for uploaded stdin", "上传标准输入的 Content-Type"},
    {"Stdin size threshold for multipart upload; defaults to shared checkpoint_threshold",
     "标准输入使用分片上传的大小阈值；默认为共享的 checkpoint_threshold"},
    {"Fail when the destination file already exists", "目标文件已存在时失败"},
    {"Create parent folders as needed", "按需创建父文件夹"},
    {"ZQD API group", "ZQD API 分组"},
    {"ZQD API action", "ZQD API 动作"},
    {"JSON request body or file:// path", "JSON 请求体或 file:// 路径"},
    {"Reserved for future Filaro raw API execution; currently unimplemented", "为将来的 Filaro 原始 API 执行保留；当前未实现"},
    {"Shell name: bash, zsh, fish, or powershell", "Shell 名称：bash、zsh、fish 或 powershell"},
    {"Enable the long-running MCP runtime", "启用长期运行的 MCP 运行时"},
    {"MCP transport: stdio or sse", "MCP 传输方式：stdio 或 sse"},
    {"SSE port; runtime binds 127.0.0.1:<port>", "SSE 端口；运行时绑定 127.0.0.1:<port>"},
    {"Per-invocation override: --auth-mode <MODE>; supported values are aksk, oauth, or unified. FILARO_AUTH_MODE "
     "supplies the environment value",
     "单次调用覆盖：--auth-mode <MODE>；支持 aksk、oauth 或 unified。FILARO_AUTH_MODE 提供环境变量值"},
    {"Authentication action: status (default), login, or logout", "认证动作：status（默认）、login 或 logout"},
    {"OAuth login Instance; required unless the selected profile or FILARO_DEFAULT_INSTANCE supplies it",
     "OAuth 登录的 Instance；除非所选 profile 或 FILARO_DEFAULT_INSTANCE 提供，否则必填"},
    {"OAuth Authorization Server for login; required unless the selected profile or FILARO_AUTH_ENDPOINT supplies it",
     "登录用的 OAuth 授权服务器；除非所选 profile 或 FILARO_AUTH_ENDPOINT 提供，否则必填"},
    {"Human-readable device name shown during OAuth authorization", "OAuth 授权时显示的易读设备名称"},
    {"Config subcommand: init, show, or set", "配置子命令：init、show 或 set"},
    {"Configuration key for set, such as region or prod.filaro.endpoint", "set 的配置键，例如 region 或 prod.filaro.endpoint"},
    {"Value for set", "set 的值"},
    {"Skill subcommand: list or export", "Skill 子命令：list 或 export"},
    // fixed tool arguments
    {"Execute the CLI command; false returns a plan only", "执行 CLI 命令；false 时仅返回计划"},
    {"Pass global --dry-run to the CLI command", "向 CLI 命令传递全局 --dry-run"},
    {"Pass global --describe to the CLI command", "向 CLI 命令传递全局 --describe"},
    {"Configuration profile name", "配置 profile 名称"},
    {"Output format, defaults to json", "输出格式，默认为 json"},
    {"Optional global region override", "可选的全局 region 覆盖"},
    {"Optional global endpoint override", "可选的全局 endpoint 覆盖"},
    {"Include extra diagnostic output where supported", "在支持时包含额外诊断输出"},
    {"Disable prompts and progress output", "禁用提示和进度输出"},
    // describe, skill and utility texts
    {"Move files or folders by copy plus source delete", "通过复制后删除源来移动文件或文件夹"},
    {"Show instance, space, file, or folder metadata", "显示 Instance、Space、文件或文件夹元数据"},
    {"Unified uses the same-name external profile, ignores local AK/SK and OAuth credentials, and delegates "
     "login/logout to `qo login` / `qo logout`",
     "Unified 使用同名外部 profile，忽略本地 AK/SK 和 OAuth 凭证，并将登录/登出交给 `qo login` / `qo logout`"},
    {"Quote paths and JSON/JMESPath expressions that contain shell metacharacters.",
     "包含 shell 元字符的路径和 JSON/JMESPath 表达式需要加引号。"},
    {"The command returns an Envelope; extract payload fields from data.*.", "命令返回 Envelope；请从 data.* 提取负载字段。"},
    {"Generate shell completion scripts and installation snippets for Filaro CLI names.",
     "为 Filaro CLI 名称生成 shell 补全脚本和安装片段。"},
    {"Start the registry-backed Filaro MCP server.", "启动基于 registry 的 Filaro MCP 服务。"},
    {"List Filaro skill metadata from the live registry.", "从 live registry 列出 Filaro Skill 元数据。"},
    {"Export Filaro Markdown SKILL.md files for external consumers.", "为外部使用方导出 Filaro Markdown SKILL.md 文件。"},
    {"Documentation language for generated skill metadata: en (default) or zh",
     "生成的 Skill 元数据的文档语言：en（默认）或 zh"},
    {"Optional skill name, command path, or business domain filter", "可选的 Skill 名称、命令路径或业务域过滤器"},
    {"Output directory for exported Markdown skill files", "导出 Markdown Skill 文件的输出目录"},
    {"Documentation language for generated SKILL.md files: en (default) or zh",
     "生成的 SKILL.md 文件的文档语言：en（默认）或 zh"},
    {"accept filaro://instance/space/path URI or --instance/--space/--folder/--file flags; --by-name resolves "
     "instance/space names to IDs before execution",
     "接受 filaro://instance/space/path URI 或 --instance/--space/--folder/--file 参数；--by-name 会在执行前将 "
     "instance/space 名称解析为 ID"},
    {"returns a deterministic plan without mutating local files or Filaro resources",
     "返回确定性的计划，不修改本地文件或 Filaro 资源"},
    {"success and failure paths use Envelope plus --query and multi-format rendering",
     "成功和失败路径都使用 Envelope，并支持 --query 和多格式渲染"},
    {"execution stderr; auto-enabled on TTY, disabled by --no-progress or --quiet, forced by --progress",
     "执行进度输出到 stderr；TTY 下自动启用，--no-progress 或 --quiet 禁用，--progress 强制启用"},
    {"listing stderr; auto-enabled on TTY, disabled by --no-list-echo or --quiet, forced by --list-echo",
     "列举回显输出到 stderr；TTY 下自动启用，--no-list-echo 或 --quiet 禁用，--list-echo 强制启用"},
    {"stable task fingerprint plus atomic lock when the command supports checkpoint state",
     "命令支持 checkpoint 状态时使用稳定的任务指纹和原子锁"},
    {"Filaro Low-Level CLI is not implemented; High-Level commands wrap ZQD API actions directly",
     "Filaro Low-Level CLI 未实现；High-Level 命令直接封装 ZQD API 动作"},
    {"Quote Filaro paths that contain spaces or shell metacharacters: qo-filaro cp 'filaro://inst/space/path with "
     "space.txt' ./out.txt",
     "包含空格或 shell 元字符的 Filaro 路径需要加引号：qo-filaro cp 'filaro://inst/space/path with space.txt' "
     "./out.txt"},
    {"JMESPath literals inside --query use backticks; keep the expression inside single quotes in POSIX shells.",
     "--query 中的 JMESPath 字面量使用反引号；在 POSIX shell 中请将表达式放在单引号内。"},
    {"Use --output json when piping Filaro output into jq or another parser.",
     "将 Filaro 输出通过管道传给 jq 或其他解析器时使用 --output json。"},
    {"the command returns an Envelope; install by extracting data.script, then source bash output, add ~/.zfunc to zsh "
     "fpath and run compinit, write fish output under ~/.config/fish/completions, or append PowerShell output to "
     "$PROFILE",
     "命令返回 Envelope；安装时提取 data.script，然后 source bash 输出，将 ~/.zfunc 加入 zsh fpath 并运行 compinit，将 "
     "fish 输出写入 ~/.config/fish/completions，或将 PowerShell 输出追加到 $PROFILE"},
    {"generated scripts register qo-filaro-cli and qo-filaro", "生成的脚本注册 qo-filaro-cli 和 qo-filaro"},
    {"Instance: AK/SK defaults --service-type to tarnwick and OAuth defaults it to paas. Space: OAuth user Space "
     "ownership defaults to the logged-in user_id; --owner-type group requires --owner-id.",
     "Instance：AK/SK 默认 --service-type 为 tarnwick，OAuth 默认为 paas。Space：OAuth 用户 Space 的所有者默认为已登录的 "
     "user_id；--owner-type group 需要 --owner-id。"},
    {"critical delete paths require --force and, in non-interactive shells, exact --confirm "
     "<deleted-source-or-target>",
     "高危删除路径需要 --force，在非交互 shell 中还需要精确的 --confirm <deleted-source-or-target>"},
    {"AK/SK no target -> list_instances collection; OAuth no target -> the credentials-bound single Instance, missing "
     "binding -> oauth_instance_required, and OAuth root rejects --marker; AK/SK instance target -> list_spaces; OAuth "
     "instance target -> list_my_spaces and --owner-type group -> list_my_group_spaces; instance/space[/folder] target "
     "-> list_files",
     "AK/SK 无目标 -> list_instances 集合；OAuth 无目标 -> 凭证绑定的单个 Instance，缺少绑定 -> "
     "oauth_instance_required，OAuth 根列举不支持 --marker；AK/SK Instance 目标 -> list_spaces；OAuth Instance 目标 -> "
     "list_my_spaces，--owner-type group -> list_my_group_spaces；instance/space[/folder] 目标 -> list_files"},
    {"instance listing returns data.instances; space listing returns data.spaces; JSON file listing returns raw "
     "data.files/data.folders; table/csv render a synthesized typed row view",
     "Instance 列举返回 data.instances；Space 列举返回 data.spaces；JSON 文件列举返回原始 data.files/data.folders；"
     "table/csv 渲染合成的类型化行视图"},
    {"reads stdin and writes it to exactly one Filaro file target; pipe-friendly for cat | gzip | put",
     "读取标准输入并写入唯一一个 Filaro 文件目标；适合 cat | gzip | put 管道"},
    {"stdin input at or above --multipart-threshold uses initiate_multipart_upload + upload_part + "
     "complete_multipart_upload; failures abort_multipart_upload",
     "标准输入达到 --multipart-threshold 时使用 initiate_multipart_upload + upload_part + "
     "complete_multipart_upload；失败时 abort_multipart_upload"},
    {"rm accepts file/folder targets only; use qo-filaro del for instance or space deletion",
     "rm 只接受文件/文件夹目标；删除 Instance 或 Space 请使用 qo-filaro del"},
    {"bottom-up mode lists children then deletes files before folders; direct mode asks the service to delete the "
     "folder target",
     "bottom-up 模式先列出子项，再先删文件后删文件夹；direct 模式请求服务直接删除文件夹目标"},
    {"sync --delete is critical: interactive shells may confirm or use --force; non-interactive shells require --force "
     "plus exact --confirm <destination>",
     "sync --delete 属于高危操作：交互 shell 可确认或使用 --force；非交互 shell 需要 --force 和精确的 --confirm "
     "<destination>"},
    {"stdio uses stdin/stdout and opens no TCP listener; sse starts a local HTTP/SSE listener of the MCP server on "
     "127.0.0.1:<port>",
     "stdio 使用标准输入/输出，不打开 TCP 监听；sse 在 127.0.0.1:<port> 上启动 MCP 服务的本地 HTTP/SSE 监听"},
    {"MCP tools are rebuilt from the in-process skill registry; exported Markdown skill files are not read by serve",
     "MCP 工具由进程内 Skill registry 重建；serve 不读取导出的 Markdown Skill 文件"},
    {"tools/call plans by default; include execute=true to run the underlying CLI command",
     "tools/call 默认只做计划；包含 execute=true 才运行底层 CLI 命令"},
    {"Markdown SKILL.md pack with root index plus per-domain command skills", "包含根索引和按域命令 Skill 的 Markdown SKILL.md 包"},
    {"external Agent catalogs, prompt context, documentation generators, adapters, and MCP tool advertisement",
     "外部 Agent 目录、prompt 上下文、文档生成器、适配器和 MCP 工具发布"},
    {"serve uses the same live registry data but does not read the exported Markdown skill directory",
     "serve 使用同一份 live registry 数据，但不读取导出的 Markdown Skill 目录"},
    {"Filaro CLI high-level file operations and agent utilities", "Filaro CLI 高层文件操作和 Agent 工具"},
    {"File management operations with filaro:// URI and flag targets", "使用 filaro:// URI 和参数目标的文件管理操作"},
    {"Discovery, configuration, diagnostics, completion, skill, API passthrough, and MCP utilities",
     "发现、配置、诊断、补全、Skill、API 透传和 MCP 工具"},
    {"Guarded Filaro utility API planning; direct raw execution is not implemented yet",
     "受保护的 Filaro 工具 API 规划；暂不支持直接执行原始 API"},
    {"Configuration management", "配置管理"},
    {"Initialize configuration", "初始化配置"},
    {"Show effective configuration", "显示生效的配置"},
    {"Set configuration value", "设置配置值"},
    {"Derived from the live Filaro CLI capability registry.", "源自 live Filaro CLI capability registry。"},
    {"Portable Markdown skill pack for external agents, documentation generators, prompts, or adapters. The built-in "
     "MCP server rebuilds tools from the in-process registry instead of reading exported files.",
     "供外部 Agent、文档生成器、prompt 或适配器使用的 portable Markdown Skill 包。内置 MCP 服务从进程内 registry "
     "重建工具，不读取导出文件。"},
    {"tools/call returns a plan by default; include argument execute=true to run the underlying CLI command.",
     "tools/call 默认返回计划；包含参数 execute=true 才运行底层 CLI 命令。"},
};

// Says how a value is to be treated, given the keys above it. General looks for keys that
// introduce prose; Text marks a string to look up; TextList and Scenario treat the strings below
// them as prose unless a key rules them out; Usage admits a few named keys; Skip leaves the whole
// subtree alone. Text is handed only to strings, so containers arrive with one of the others.
enum class Ctx { General, Text, TextList, Scenario, Usage, Skip };

// Tells whether a key holds something programs match on rather than prose. The caller turns a hit
// into Skip, which covers the full value, so even a description nested below such a key stays as
// it is. The guard matters most inside TextList and Scenario: under scenario_routing, "command":
// "Sort field" is kept, while the same string under an unlisted key becomes "排序字段".
bool is_identifier_key(std::string_view k) {
    // The comparison is exact and case-sensitive, with no prefix or suffix matching: "command" is
    // listed, but a key such as "command_path" would not be caught. Adding a key here freezes its
    // value in every context, not just in the one that prompted the addition.
    for (std::string_view id : {"id", "api", "uri", "code", "enum", "name", "path", "type", "method", "command",
                                "examples"})
        if (k == id) return true;
    // An unlisted key is not yet prose; the caller still decides that from the current context and
    // its own key names.
    return false;
}

// Walks one value depth first and replaces strings where they stand. Keys, array lengths and
// non-string leaves are never touched, so paths into the result such as data.files still resolve.
// For {"name": "Sort field", "description": "Sort field", "notes": ["Sort field", 3]} in General,
// name is kept, description and the first note become "排序字段", and 3 stays a number. The recursion
// is as deep as the JSON is nested.
void node(nlohmann::json& v, Ctx ctx) {
    if (v.is_string()) {
        // A matching phrase outside Text is left alone, because the same words may be data there.
        // The Chinese text is copied out of the table, not out of the value being overwritten, so
        // the reference used for the lookup can go stale harmlessly. A second pass changes nothing
        // more, as the Chinese texts are not keys of the table.
        if (ctx == Ctx::Text)
            if (auto zh = filaro_zh_phrase(v.get_ref<const std::string&>())) v = std::string(*zh);
        // Ends the string case whether or not it was replaced; a lookup that fails is no error.
        return;
    }
    // Array elements have no key, so their context comes from the array's own.
    if (v.is_array()) {
        // Taken by reference, since the recursion writes the translation into the element itself;
        // a copy would lose it.
        for (auto& e : v) {
            // In TextList and Scenario a string element becomes Text, while a nested array or
            // object keeps the list's context so that prose further down is still found. Skip must
            // be passed on, or descriptions inside an identifier's array would be translated.
            // Everything else restarts as General: strings in an ordinary array are kept, but
            // objects in it are searched by key. This also applies to an array under "usage",
            // whose objects no longer follow the Usage rules.
            Ctx c = ctx == Ctx::TextList || ctx == Ctx::Scenario ? (e.is_string() ? Ctx::Text : ctx)
                    : ctx == Ctx::Skip                           ? Ctx::Skip
                                                                 : Ctx::General;
            node(e, c);
        }
        return;
    }
    // Numbers, booleans and null end here in every context, so a list that mixes them with phrases
    // is fine.
    if (!v.is_object()) return;
    // Only the mapped values are assigned during the loop, and no key is added or removed, so the
    // iterator stays valid while the recursion changes what lies below it.
    for (auto it = v.begin(); it != v.end(); ++it) {
        const std::string& k = it.key();
        auto& m = it.value();
        // The fallback for a key no rule names: its string is kept, but an object or array below
        // it is still searched, which is how prose deep inside a payload is reached.
        Ctx c = Ctx::General;
        // The first rule that fits wins, so the order matters. Skip comes first, or a description
        // below an identifier would be translated. The description rule precedes the Usage rule,
        // so usage.description is translated although Usage skips unnamed keys. It asks for a
        // string because "description" can also name an object, which is then searched like any
        // other value. The context rules precede the key names at the end, so "notes" inside
        // "usage" is skipped, and inside Scenario "mode_resolution" is skipped with its whole
        // subtree.
        if (ctx == Ctx::Skip) c = Ctx::Skip;
        else if (k == "description" && m.is_string()) c = Ctx::Text;
        else if (is_identifier_key(k)) c = Ctx::Skip;
        else if (ctx == Ctx::TextList) c = m.is_string() ? Ctx::Text : Ctx::TextList;
        else if (ctx == Ctx::Scenario) c = k == "mode_resolution" ? Ctx::Skip : m.is_string() ? Ctx::Text : Ctx::Scenario;
        else if (ctx == Ctx::Usage)
            c = (k == "exported_file_use" || k == "default_mcp_call" || k == "source") && m.is_string() ? Ctx::Text
                                                                                                          : Ctx::Skip;
        else if (k == "notes" || k == "guidance" || k == "recovery" || k == "shell_quoting_tips")
            c = m.is_string() ? Ctx::Text : Ctx::TextList;
        else if (k == "usage") c = Ctx::Usage;
        else if (k == "scenario_routing") c = Ctx::Scenario;
        // The context was settled from the key and the kind of value together; the recursive call
        // sees only the value and cannot recover the key, so a rule that depends on the key has to
        // be applied above.
        node(m, c);
    }
}

}  // namespace

// Scans the table from the top and returns the Chinese text of the first equal row, so of two rows
// with the same English the later one would never be used. The result views the table and not the
// argument, so it stays valid after the caller's string is changed or freed. There is no trimming
// or case folding: "sort field" does not find "Sort field".
std::optional<std::string_view> filaro_zh_phrase(std::string_view en) {
    // Lengths are compared first, in bytes, so most rows drop out without a look at their
    // characters: "Sort field" has 10 bytes and is compared in full only with rows of 10. The cost
    // grows with the number of rows, for every string looked up.
    for (const auto& p : kPhrases)
        if (p.en.size() == en.size() && p.en == en) return p.zh;
    // An absent result is distinct from an empty translation, and callers rely on it to keep the
    // English text or to report it.
    return std::nullopt;
}

// Starts in General, so a bare string at the root is never translated; prose is recognised only
// below a key that marks it. The argument itself is changed, so a caller that still needs the
// English has to copy it beforehand.
void localize_filaro_output(nlohmann::json& value) { node(value, Ctx::General); }

// Collects registry and parameter descriptions, the descriptions in each tool's input schema and
// three usage texts per skill, then keeps those the lookup does not find. An empty result covers
// just these sources: strings under notes, guidance, recovery, shell_quoting_tips or
// scenario_routing are translated by the walk but not gathered here, so a missing row for one of
// them does not show up.
std::vector<std::string> filaro_untranslated_phrases() {
    // Holds owned copies, because the schema texts come from a local that is gone after each
    // registry row, and because the strings are later moved into the result.
    std::vector<std::string> texts;
    for (const auto& r : filaro_registry()) {
        texts.emplace_back(r.description);
        for (const auto& p : r.parameters) texts.emplace_back(p.description);
        // Kept in a named variable because items() below only refers to the JSON it iterates; it
        // has to outlive the loop. The schema is read in addition to the parameters so that
        // properties which are not registry parameters are checked too.
        const auto schema = filaro_tool_input_schema(r);
        // The schema is const, and the library's const operator[] does not insert or check a
        // missing key, so "properties" and a "description" in each property are preconditions. A
        // description that is not a string makes the conversion throw instead of being passed
        // over.
        for (const auto& [name, prop] : schema["properties"].items()) texts.push_back(prop["description"]);
    }
    // These are the same three fields that the walk admits by name in the Usage context. A usage
    // field added to one place needs adding to the other, or it is either reported but never
    // translated, or translated but never checked.
    for (const auto& s : filaro_skill_definitions()) {
        texts.push_back(s.skill.usage.source);
        texts.push_back(s.skill.usage.exported_file_use);
        texts.push_back(s.skill.usage.default_mcp_call);
    }
    // Filled in order of first appearance, so registry texts come before skill texts and the order
    // is stable as long as the sources are.
    std::vector<std::string> missing;
    // A text is added only if it has no row and is not listed yet, so a phrase shared by several
    // commands, or by a parameter and its schema property, shows up once. The lookup runs first,
    // so translated texts never reach the search through the result. Moving from the element is
    // fine because the tests are done by then and the collected list is not read again.
    for (auto& t : texts)
        if (!filaro_zh_phrase(t) && std::find(missing.begin(), missing.end(), t) == missing.end())
            missing.push_back(std::move(t));
    return missing;
}

}  // namespace mirel::filaro
