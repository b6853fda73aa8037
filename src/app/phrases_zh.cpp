// English-to-Chinese phrase table of the help texts and the longest-match
// replacement pass over a whole help text.
#include <algorithm>
#include <mutex>
#include <vector>

#include "app/help.hpp"

namespace mirel::app {

namespace {

struct Phrase {
    std::string_view en, zh;
};

constexpr Phrase kPhrases[] = {
    // Headings and the parser's own phrases.
    {"Usage:", "用法:"},
    {"Examples:", "示例:"},
    {"Language:", "语言:"},
    {"Install examples:", "安装示例:"},
    {"Supported KEY values:", "支持的 KEY 值:"},
    {"MCP usage:", "MCP 用法:"},
    {"Notes:", "备注:"},
    {"Print help (see a summary with '-h')", "显示帮助（使用 '-h' 查看摘要）"},
    {"Print help (see more with '--help')", "显示帮助（使用 '--help' 查看详情）"},
    {"Print this message or the help of the given subcommand(s)", "显示此消息或指定子命令的帮助"},
    {"Print version", "显示版本"},
    {"--language <en|zh>      Help output language, e.g. --help --language zh",
     "--language <en|zh>      帮助输出语言，例如 --help --language zh"},
    // Product and family titles.
    {"Quillon ZUB Object Storage", "Quillon ZUB 对象存储"},
    {"ZUB Object Storage", "ZUB 对象存储"},
    {"Filaro", "Filaro 文件存储"},
    {"Quillon ZUB commands (high-level + utilities)", "Quillon ZUB 命令（高阶命令与工具）"},
    {"ZUB Object Storage commands (high-level + low-level + utilities)", "ZUB 对象存储命令（高阶、低阶与工具命令）"},
    {"Filaro commands (high-level + utilities)", "Filaro 命令（高阶命令与工具）"},
    {"Agent-Native CLI for Norrix storage services", "面向 Agent 的Norrix存储服务 CLI"},
    {"Mirel CLI — agent-native command-line interface for storage tools.", "Mirel CLI — 面向 Agent 的存储工具命令行界面。"},
    {"Tip: use the dedicated zub-cli, qo-zub-cli, and qo-filaro-cli binaries for direct invocation.",
     "提示：可直接使用专用的 zub-cli、qo-zub-cli 和 qo-filaro-cli 可执行文件。"},
    // Mixed rows that clean up English plurals.
    {"生成预签名 URLs", "生成预签名 URL"},
    {"恢复归档对象s", "恢复归档对象"},
    {"多区域接入点 APIs", "多区域接入点 API"},
    {"融合接入点 APIs", "融合接入点 API"},
    // Global options.
    {"Configuration profile name", "配置 profile 名称"},
    {"Path to the config TOML file", "配置 TOML 文件路径"},
    {"Path to the config TOML file.", "配置 TOML 文件路径。"},
    {"Defaults to `$HOME/.zub/config.toml` when omitted. The parent directory is also used for the local encryption key that protects stored secrets.",
     "省略时默认为 `$HOME/.zub/config.toml`。其父目录也用于存放保护已保存密钥的本地加密密钥。"},
    {"Path to the encrypted credentials TOML file", "加密凭证 TOML 文件路径"},
    {"Path to the encrypted credentials TOML file.", "加密凭证 TOML 文件路径。"},
    {"Defaults to `credentials.toml` beside the effective config file.", "默认为有效配置文件旁的 `credentials.toml`。"},
    {"Region", "区域"},
    {"CLI flag only. Environment region variables are read by each tool's profile loader so they stay at the lowest precedence (CLI > Config > Env).",
     "仅支持 CLI 参数。环境变量中的 region 由各工具的 profile 加载器读取，因此保持最低优先级（CLI > Config > Env）。"},
    {"Custom service endpoint", "自定义服务 endpoint"},
    {"CLI flag only. Environment endpoint variables are read by each tool's profile loader so they stay at the lowest precedence.",
     "仅支持 CLI 参数。环境变量中的 endpoint 由各工具的 profile 加载器读取，因此保持最低优先级。"},
    {"Quillon ZUB KSN service name", "Quillon ZUB KSN 服务名"},
    {"Quillon ZUB KSN service name.", "KSN 服务名。"},
    {"CLI flag only. Supported by the `zub` command surface. When omitted, `--idc`, `--cluster`, and `--addr-family` do not enable KSN mode by themselves.",
     "仅 CLI 参数。仅 zub 命令支持。未设置时，`--idc`、`--cluster` 和 `--addr-family` 不会单独启用 KSN 模式。"},
    {"IDC used with KSN service discovery", "与 KSN 服务发现配合使用的 IDC"},
    {"Cluster used with KSN service discovery", "与 KSN 服务发现配合使用的集群"},
    {"Address family used with KSN service discovery: v4, v6, or dual-stack", "与 KSN 服务发现配合使用的地址族：v4、v6 或 dual-stack"},
    {"Custom control-plane endpoint", "自定义控制面 endpoint"},
    {"CLI flag only. Tool-specific control endpoint variables are read by the profile loader when that tool supports control-plane operations.",
     "仅支持 CLI 参数。当工具支持控制面操作时，工具专属 control endpoint 环境变量由 profile 加载器读取。"},
    {"Account ID for control-plane endpoints", "控制面 endpoint 使用的账号 ID"},
    {"CLI flag only. Tool-specific account ID variables are read by the profile loader when that tool supports control-plane operations.",
     "仅支持 CLI 参数。当工具支持控制面操作时，工具专属账号 ID 环境变量由 profile 加载器读取。"},
    {"Output format: json / xml / table / csv / yaml / markdown", "输出格式：json / xml / table / csv / yaml / markdown"},
    {"[G9] Markdown — emit Envelope as a human-readable Markdown report so Agents (and humans) can paste CLI responses directly into chat / docs",
     "[G9] Markdown — 将 Envelope 输出为易读的 Markdown 报告，便于 Agent（和人）直接粘贴到聊天或文档中"},
    {"JMESPath filter expression", "JMESPath 过滤表达式"},
    {"Preview the effect of the command without executing it", "只预览命令影响，不执行实际操作"},
    {"Print structured self-description of the command", "输出命令的结构化自描述"},
    {"Auto-confirm destructive prompts in an interactive shell. In pipe (non-TTY) contexts delete-class critical operations still require `--force` plus an exact `--confirm <RESOURCE>` match",
     "在交互式 shell 中自动确认破坏性提示。在管道（非 TTY）场景下，删除类高危操作仍需要 `--force` 和精确匹配的 `--confirm <RESOURCE>`。"},
    {"Confirm critical delete operations by typing the exact public resource URI (for example `zub://bucket/prefix` or `filaro://inst/space/path`). Required with `--force` in pipe (non-TTY) contexts",
     "通过输入精确的公开资源 URI 确认高危删除操作（例如 `zub://bucket/prefix` 或 `filaro://inst/space/path`）。管道（非 TTY）场景下与 `--force` 搭配时必填。"},
    {"Disable colored output", "禁用彩色输出"},
    {"Disable colored output.", "禁用彩色输出。"},
    {"`NO_COLOR` is commonly set to `1` in many environments, so this flag accepts the usual boolean spellings: `1/0/true/false/on/off`.",
     "`NO_COLOR` 在许多环境中通常设为 `1`，因此该参数接受常见布尔写法：`1/0/true/false/on/off`。"},
    {"Include extra diagnostic output where supported", "在支持的场景输出额外诊断信息"},
    {"Disable prompts and progress output", "禁用提示和进度输出"},
    {"Directory for trace diagnostics output", "trace 诊断输出目录"},
    {"Trace redaction level (strict / relaxed / off)", "Trace 脱敏级别（strict / relaxed / off）"},
    {"Authentication mode: aksk or unified", "鉴权模式：aksk 或 unified"},
    {"Authentication mode: aksk, oauth, or unified", "鉴权模式：aksk、oauth 或 unified"},
    // Command descriptions: public table.
    {"Copy local files, ZUB objects, or prefixes", "复制本地文件、ZUB 对象或前缀"},
    {"Move files or objects by copy plus source delete", "通过复制加删除源的方式移动文件或对象"},
    {"Synchronize source and destination incrementally", "增量同步源和目标"},
    {"Create a bucket", "创建 Bucket"},
    {"Remove a bucket", "删除 Bucket"},
    {"Create a folder", "创建文件夹"},
    {"Create a folder marker", "创建文件夹标记"},
    {"Delete objects or prefixes", "删除对象或前缀"},
    {"List buckets or objects", "列出 Bucket 或对象"},
    {"Show bucket or object metadata", "查看 Bucket 或对象元数据"},
    {"Calculate object size statistics for a prefix", "统计前缀下对象的大小"},
    {"Find objects by name, size, mtime, or storage class", "按名称、大小、修改时间或存储类型查找对象"},
    {"Find objects by name, size, or mtime", "按名称、大小或修改时间查找对象"},
    {"Stream object content", "流式输出对象内容"},
    {"Upload stdin to an object", "将标准输入上传为对象"},
    {"Generate presigned URL", "生成预签名 URL"},
    {"Generate a presigned URL", "生成预签名 URL"},
    {"Restore archived object", "恢复归档对象"},
    {"Bucket core APIs", "Bucket 核心 API"},
    {"Object core APIs", "对象核心 API"},
    {"Multipart upload core APIs", "分片上传核心 API"},
    {"Turbo core APIs", "Turbo 核心 API"},
    {"Bucket storage quota", "Bucket 存储配额"},
    {"Bucket policy management", "Bucket 策略管理"},
    {"Lifecycle rule management", "生命周期规则管理"},
    {"Bucket default storage class", "Bucket 默认存储类型"},
    {"CORS configuration", "CORS 配置"},
    {"Versioning configuration", "版本控制配置"},
    {"Cross-region replication", "跨区域复制"},
    {"Server-side encryption configuration", "服务端加密配置"},
    {"Custom domain binding", "自定义域名绑定"},
    {"Event notification configuration", "事件通知配置"},
    {"Static website hosting", "静态网站托管"},
    {"Mirror back-to-source rules", "镜像回源规则"},
    {"Bucket inventory configuration", "Bucket 清单配置"},
    {"Bucket tagging management", "Bucket 标签管理"},
    {"Bucket ACL management", "Bucket ACL 管理"},
    {"Bucket rename configuration", "Bucket 重命名配置"},
    {"Real-time log analysis", "实时日志分析"},
    {"Access monitoring configuration", "访问监控配置"},
    {"WORM / object lock configuration", "WORM / 对象锁配置"},
    {"Bucket trash configuration", "Bucket 回收站配置"},
    {"Requester pays configuration", "请求者付费配置"},
    {"Access log storage configuration", "访问日志存储配置"},
    {"Intelligent tiering configuration", "智能分层配置"},
    {"Transfer acceleration configuration", "传输加速配置"},
    {"CDN notification configuration", "CDN 通知配置"},
    {"HTTPS/TLS configuration", "HTTPS/TLS 配置"},
    {"Pay-by-traffic configuration", "按流量计费配置"},
    {"Max-age cache configuration", "Max-age 缓存配置"},
    {"Data redundancy transition", "数据冗余转换"},
    {"Data processing (image styles, workflows, audits)", "数据处理（图片样式、工作流、审核）"},
    {"Object set management", "对象集管理"},
    {"Accelerator management", "加速器管理"},
    {"Multi-region access point", "多区域接入点"},
    {"Access point management", "接入点管理"},
    {"Converged access point", "融合接入点"},
    {"Intelligent retrieval / dataset management", "智能检索 / 数据集管理"},
    {"Control plane operations", "控制面操作"},
    {"Discover CLI capabilities", "发现 CLI 能力"},
    {"Raw API passthrough", "原始 API 透传"},
    {"Configuration management", "配置管理"},
    {"Generate shell completion", "生成 shell 补全脚本"},
    {"Start MCP server", "启动 MCP 服务"},
    {"Start or plan MCP serving", "启动或规划 MCP 服务"},
    {"Manage/export skill metadata", "管理/导出 skill 元数据"},
    {"Environment diagnostics", "环境诊断"},
    {"Guarded API metadata and dry-run planning utility", "受保护的 API 元数据与 dry-run 规划工具"},
    {"List object prefixes or objects within a bucket", "列出 Bucket 内的对象前缀或对象"},
    // Drive registry descriptions.
    {"Copy local files, Filaro files, or folders", "复制本地文件、Filaro 文件或文件夹"},
    {"Move files or folders by copy plus source delete", "通过复制加删除源的方式移动文件或文件夹"},
    {"Create an instance or space", "创建实例或空间"},
    {"Delete an instance or space", "删除实例或空间"},
    {"Delete a file or folder", "删除文件或文件夹"},
    {"List instances, spaces, files, or folders", "列出实例、空间、文件或文件夹"},
    {"Show instance, space, file, or folder metadata", "查看实例、空间、文件或文件夹元数据"},
    {"Calculate file size statistics for a folder", "统计文件夹下文件的大小"},
    {"Find files by name, size, or mtime", "按名称、大小或修改时间查找文件"},
    {"Stream file content", "流式输出文件内容"},
    {"Upload stdin to a file", "将标准输入上传为文件"},
    {"Inspect API metadata", "查看 API 元数据"},
    {"Inspect or manage Filaro authentication", "查看或管理 Filaro 鉴权"},
    // cp / mv.
    {"Source path (local path or zub://bucket/key)", "源路径（本地路径或 zub://bucket/key）"},
    {"Destination path (local path or zub://bucket/key)", "目标路径（本地路径或 zub://bucket/key）"},
    {"Recursive copy", "递归复制"},
    {"Recursive move for directories or prefixes", "递归移动目录或前缀"},
    {"Include the source directory/prefix name under the destination prefix", "在目标前缀下包含源目录/前缀名称"},
    {"Include pattern", "包含模式"},
    {"Exclude pattern", "排除模式"},
    {"Enable checkpoint for resumable transfer", "启用断点续传检查点"},
    {"Checkpoint directory override", "覆盖检查点目录"},
    {"Content-Type for ZUB uploads/copies", "ZUB 上传/复制使用的 Content-Type"},
    {"Storage class for qo-zub uploads and ZUB-to-ZUB copies. QuillZUB zub uploads do not support creation-time override. Allowed: STANDARD, IA, ARCHIVE_FR, INTELLIGENT_TIERING, COLD_ARCHIVE, ARCHIVE, DEEP_COLD_ARCHIVE",
     "qo-zub 上传和 ZUB 间复制的存储类型。QuillZUB zub 上传不支持创建时覆盖。可选：STANDARD, IA, ARCHIVE_FR, INTELLIGENT_TIERING, COLD_ARCHIVE, ARCHIVE, DEEP_COLD_ARCHIVE"},
    {"Target object ACL for ZUB uploads/copies. Allowed: private, public-read, public-read-write, authenticated-read, bucket-owner-read, bucket-owner-full-control, bucket-owner-entrusted, default",
     "ZUB 上传/复制的目标对象 ACL。可选：private, public-read, public-read-write, authenticated-read, bucket-owner-read, bucket-owner-full-control, bucket-owner-entrusted, default"},
    {"Custom ZUB metadata as key=value#key2=value2; writes x-zub-meta-* headers", "自定义 ZUB 元数据，格式 key=value#key2=value2；写入 x-zub-meta-* 请求头"},
    {"File size threshold for checkpoint multipart/range transfer (e.g., 20MB)", "启用检查点分片/范围传输的文件大小阈值（例如 20MB）"},
    {"Maximum files/items running concurrently in batch commands", "批量命令中同时运行的最大文件/条目数"},
    {"Maximum prefixes listed concurrently when recursive listing uses delimiter=\"/\"", "递归列举使用 delimiter=\"/\" 时同时列举的最大前缀数"},
    {"Recursive listing mode: auto, flat, or hierarchical", "递归列举模式：auto、flat 或 hierarchical"},
    {"Maximum parts/ranges running concurrently for one large file", "单个大文件同时传输的最大分片/范围数"},
    {"Progress granularity: part (default) or byte", "进度粒度：part（默认）或 byte"},
    {"Destination overwrite strategy", "目标覆盖策略"},
    {"Write batch success/failure report to this path", "将批量成功/失败报告写入此路径"},
    {"Write only failed items to the batch report", "批量报告只写入失败条目"},
    {"Write planned transfer manifest to this path", "将计划传输清单写入此路径"},
    {"Do not write a planned transfer manifest", "不写入计划传输清单"},
    {"Bandwidth limit (e.g., 100MB)", "带宽限制（例如 100MB）"},
    {"Enable listing-phase echo output even when stderr is not a TTY", "即使 stderr 不是 TTY 也输出列举阶段回显"},
    {"Disable listing-phase echo output", "禁用列举阶段回显"},
    {"Enable execution progress output even when stderr is not a TTY", "即使 stderr 不是 TTY 也输出执行进度"},
    {"Disable execution progress output", "禁用执行进度输出"},
    {"Force overwrite without confirmation", "无需确认强制覆盖"},
    {"Force overwrite/delete confirmation", "强制覆盖/删除确认"},
    {"Do not overwrite existing objects (sets if-none-match: *)", "不覆盖已有对象（设置 if-none-match: *）"},
    {"Use surface defaults: zub lists with delimiter=\"/\"; qo-zub uses HNS hierarchical and FNS flat",
     "使用命令默认值：zub 以 delimiter=\"/\" 列举；qo-zub 对 HNS 分层、对 FNS 平铺"},
    {"List recursively with delimiter=\"\" where supported", "在支持时以 delimiter=\"\" 递归列举"},
    {"List recursively by prefix with delimiter=\"/\"", "按前缀以 delimiter=\"/\" 递归列举"},
    {"Count completed transfer parts", "统计已完成的传输分片"},
    {"Count transferred bytes", "统计已传输字节"},
    {"Always overwrite destination when the operation supports it", "操作支持时总是覆盖目标"},
    {"Do not overwrite existing destination", "不覆盖已存在的目标"},
    {"Overwrite only when source timestamp is newer than destination", "仅当源时间戳比目标新时覆盖"},
    // ls / du.
    {"Path to list (zub://bucket or zub://bucket/prefix/)", "要列举的路径（zub://bucket 或 zub://bucket/prefix/）"},
    {"Bucket name (alternative to positional URI)", "Bucket 名称（可替代位置参数 URI）"},
    {"Key prefix (used with --bucket)", "Key 前缀（与 --bucket 配合使用）"},
    {"Maximum buckets, objects, or prefixes to return from the current level", "当前层级返回的最大 Bucket、对象或前缀数"},
    {"Continuation token returned by a previous listing", "上一次列举返回的续传 token"},
    {"Human-readable sizes", "以易读单位显示大小"},
    {"Sort field", "排序字段"},
    {"Select columns for table/csv output (comma-separated, e.g. key,size,last_modified)", "选择 table/csv 输出的列（逗号分隔，例如 key,size,last_modified）"},
    {"Write listing manifest to this path. No manifest is written unless this is set", "将列举清单写入此路径。未设置时不写清单"},
    {"Path to measure (zub://bucket or zub://bucket/prefix/)", "要统计的路径（zub://bucket 或 zub://bucket/prefix/）"},
    {"Maximum directory depth", "最大目录深度"},
    {"Number of largest/oldest object samples to keep in --verbose diagnostics; 0 disables samples", "--verbose 诊断中保留的最大/最旧对象样本数；0 表示不保留"},
    {"Include estimated monthly storage cost by storage class", "按存储类型包含预估月度存储费用"},
    {"Override storage price, e.g. STANDARD=0.12 (CNY/GB/month)", "覆盖存储单价，例如 STANDARD=0.12（元/GB/月）"},
    {"Write traversed-object manifest to this path. No manifest is written unless this is set", "将遍历对象清单写入此路径。未设置时不写清单"},
    {"Maximum prefixes listed concurrently when the bucket is listed hierarchically", "分层列举 Bucket 时同时列举的最大前缀数"},
    // mb / rb.
    {"Bucket URI (zub://bucket)", "Bucket URI（zub://bucket）"},
    {"Region override for this request", "本次请求覆盖的区域"},
    {"Storage class. Allowed: STANDARD, IA, ARCHIVE_FR, INTELLIGENT_TIERING, COLD_ARCHIVE, ARCHIVE, DEEP_COLD_ARCHIVE",
     "存储类型。可选：STANDARD, IA, ARCHIVE_FR, INTELLIGENT_TIERING, COLD_ARCHIVE, ARCHIVE, DEEP_COLD_ARCHIVE"},
    {"Bucket ACL. Allowed: private, public-read, public-read-write, authenticated-read, bucket-owner-read, bucket-owner-full-control",
     "Bucket ACL。可选：private, public-read, public-read-write, authenticated-read, bucket-owner-read, bucket-owner-full-control"},
    {"AZ redundancy mode. Allowed: single-az, multi-az", "可用区冗余模式。可选：single-az, multi-az"},
    {"Bucket type. Allowed: fns, hns", "Bucket 类型。可选：fns, hns"},
    {"Enable bucket object lock", "启用 Bucket 对象锁"},
    {"Confirm bucket deletion", "确认删除 Bucket"},
    // api / serve / doctor.
    {"API group", "API 分组"},
    {"API action", "API 操作"},
    {"Raw request contract (inline JSON or file://path)", "原始请求契约（内联 JSON 或 file://path）"},
    {"Show API description", "显示 API 描述"},
    {"Allow non-idempotent raw API execution", "允许执行非幂等的原始 API"},
    {"Enable MCP server", "启用 MCP 服务"},
    {"Transport: stdio or sse", "传输方式：stdio 或 sse"},
    {"Port for SSE transport", "SSE 传输端口"},
    {"SSE is same-host only. After binding, it prints a fresh Bearer token once to stderr. Every HTTP request must send it in the Authorization header. The Host header must be exact loopback plus the configured port. Native clients may omit the Origin header; when present, the Origin header must be the matching HTTP loopback origin and port.",
     "SSE 仅限本机访问。绑定后会在 stderr 打印一次新的 Bearer token。每个 HTTP 请求都必须在 Authorization 请求头中携带它。Host 请求头必须是精确的回环地址加配置端口。原生客户端可以省略 Origin 请求头；若携带，则必须是匹配的 HTTP 回环来源和端口。"},
    {"Tool names come from skills, e.g. `qo_zub_ls` for `qo-zub ls` and `qo_zub_bucket_create` for `qo-zub bucket create`.",
     "工具名来自 skill，例如 `qo-zub ls` 对应 `qo_zub_ls`，`qo-zub bucket create` 对应 `qo_zub_bucket_create`。"},
    {"`tools/call` plans by default; pass argument `execute: true` to run the underlying CLI command.",
     "`tools/call` 默认只做规划；传入参数 `execute: true` 才会执行对应的 CLI 命令。"},
    {"Check a specific module: auth, config, registry, permissions, region, network, version, mcp, principles, completion",
     "检查指定模块：auth、config、registry、permissions、region、network、version、mcp、principles、completion"},
    {"Bucket name (used with --check permissions)", "Bucket 名称（与 --check permissions 配合使用）"},
    {"[G6] Probe the configured ZUB endpoint with a real HTTPS request and record latency. Off by default to keep `qo-zub doctor` fully offline-safe",
     "[G6] 以真实 HTTPS 请求探测配置的 ZUB endpoint 并记录延迟。默认关闭，使 `qo-zub doctor` 完全离线安全"},
    {"[G6] Timeout (milliseconds) for the live network probe. Only used when --live-network is set",
     "[G6] 在线网络探测的超时（毫秒）。仅在设置 --live-network 时使用"},
    // Low-level rows of this edition's first part.
    {"Bucket URI (zub://bucket)", "Bucket URI（zub://bucket）"},
    {"Bucket name (flag style)", "Bucket 名称（参数形式）"},
    {"Full intelligent tiering configuration JSON or file://path", "完整的智能分层配置 JSON 或 file://path"},
    {"Content-MD5 header; auto-computed when omitted", "Content-MD5 请求头；省略时自动计算"},
    {"Force deletion before execution", "执行前强制删除"},
    {"Get intelligent tiering configuration", "获取智能分层配置"},
    {"Set intelligent tiering configuration", "设置智能分层配置"},
    {"Get CDN notification configuration", "获取 CDN 通知配置"},
    {"Set CDN notification configuration", "设置 CDN 通知配置"},
    {"Delete CDN notification configuration", "删除 CDN 通知配置"},
    {"Get access monitor status", "获取访问监控状态"},
    {"Set access monitor status", "设置访问监控状态"},
};

const std::vector<Phrase>& sorted_phrases() {
    static std::vector<Phrase> v;
    static std::once_flag once;
    std::call_once(once, [] {
        v.assign(std::begin(kPhrases), std::end(kPhrases));
        // Duplicate English rows would make ties matter; keep the first.
        std::vector<Phrase> unique;
        for (const auto& p : v)
            if (std::none_of(unique.begin(), unique.end(), [&](const Phrase& q) { return q.en == p.en; }))
                unique.push_back(p);
        v = std::move(unique);
        std::stable_sort(v.begin(), v.end(), [](const Phrase& a, const Phrase& b) { return a.en.size() > b.en.size(); });
    });
    return v;
}

std::size_t utf8_len(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c >> 5) == 0x6) return 2;
    if ((c >> 4) == 0xE) return 3;
    if ((c >> 3) == 0x1E) return 4;
    return 1;
}

}  // namespace

std::string localize_help_zh(std::string_view text) {
    const auto& table = sorted_phrases();
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    std::size_t i = 0;
    while (i < text.size()) {
        std::string_view rest = text.substr(i);
        const Phrase* hit = nullptr;
        for (const auto& p : table)
            if (rest.starts_with(p.en)) {
                hit = &p;
                break;
            }
        if (hit) {
            out += hit->zh;
            i += hit->en.size();
            continue;
        }
        std::size_t n = std::min(utf8_len(static_cast<unsigned char>(text[i])), text.size() - i);
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace mirel::app
