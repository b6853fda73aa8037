#include "internal/localize.hpp"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

namespace mirel::internal {

namespace {

using SV = std::string_view;

constexpr std::pair<SV, SV> kPhrases[] = {
    {"API metadata action name", "API 元数据 action 名称"},
    {"API metadata group name", "API 元数据 group 名称"},
    {"Abort incomplete multipart uploads matching the prefix", "中止与前缀匹配的未完成分片上传"},
    {"Allow overwrite/delete operations without interactive confirmation", "允许无需交互确认执行覆盖/删除操作"},
    {"Bucket name when URI style is not used", "未使用 URI 形式时的 Bucket 名称"},
    {"Bandwidth limit (e.g., 100MB)", "带宽限制（例如 100MB）"},
    {"Byte range", "字节范围"},
    {"Comma-separated output columns", "逗号分隔的输出列"},
    {"Compare by size only", "仅按大小比较"},
    {"Content-Type for uploaded or copied objects", "上传或复制对象的 Content-Type"},
    {"Continuation token returned by a previous listing", "上一次列举返回的 continuation token"},
    {"Create parent folder markers as needed", "按需创建父文件夹标记"},
    {"Custom ZUB metadata as key=value pairs", "key=value 对形式的自定义 ZUB 元数据"},
    {"Delete every object version and delete marker", "删除每个对象版本和删除标记"},
    {"Delete extraneous destination objects", "删除目标端多余对象"},
    {"Destination overwrite strategy", "目标覆盖策略"},
    {"Directory for transfer checkpoint state", "传输 checkpoint 状态目录"},
    {"Disable execution progress output", "禁用执行进度输出"},
    {"Disable listing-phase echo output", "禁用列举阶段回显输出"},
    {"Disable planned manifest output", "禁用计划 manifest 输出"},
    {"Enable execution progress output on stderr", "在 stderr 启用执行进度输出"},
    {"Enable listing-phase echo output on stderr", "在 stderr 启用列举阶段回显输出"},
    {"Enable resumable transfer or recursive item checkpointing", "启用可恢复传输或递归项目 checkpoint"},
    {"Exact target confirmation for non-interactive destructive commands", "非交互破坏性命令的精确目标确认"},
    {"Exclude pattern", "排除匹配模式"},
    {"Fail when the destination already exists", "目标已存在时失败"},
    {"File size threshold for checkpoint multipart/range transfer", "触发 checkpoint 分片/范围传输的文件大小阈值"},
    {"HTTP method: GET or PUT", "HTTP method：GET 或 PUT"},
    {"Include estimated monthly storage cost", "包含预估月度存储费用"},
    {"Include pattern", "包含匹配模式"},
    {"Include the source directory or prefix name under the destination prefix", "在目标前缀下包含源目录或前缀名称"},
    {"Local path or zub://bucket/key destination", "本地路径或 zub://bucket/key 目标"},
    {"Local path or zub://bucket/key source", "本地路径或 zub://bucket/key 源"},
    {"MCP transport: stdio or sse", "MCP transport：stdio 或 sse"},
    {"Maximum buckets, objects, or prefixes to return", "最多返回的 Bucket、对象或前缀数量"},
    {"Maximum directory depth", "最大目录深度"},
    {"Maximum files/items running concurrently in batch commands", "批量命令中并发运行的最大文件/项目数"},
    {"Maximum parts/ranges running concurrently for one large file", "单个大文件并发运行的最大分片/范围数"},
    {"Maximum prefixes listed concurrently in recursive batch commands", "递归批量命令中并发列举的最大前缀数"},
    {"Modification time filter", "修改时间过滤条件"},
    {"Name pattern", "名称匹配模式"},
    {"Number of largest/oldest object samples to keep in verbose diagnostics; 0 disables samples",
     "详细诊断中保留的最大/最旧对象样本数；0 表示禁用样本"},
    {"Object key or prefix when URI style is not used", "未使用 URI 形式时的对象 key 或前缀"},
    {"Object version ID", "对象版本 ID"},
    {"Optional dry-run request JSON or file://path", "可选的 dry-run 请求 JSON 或 file://path"},
    {"Optional zub://bucket/key or zub://bucket/prefix target", "可选的 zub://bucket/key 或 zub://bucket/prefix 目标"},
    {"Override storage price as CLASS=PRICE", "以 CLASS=PRICE 覆盖存储价格"},
    {"Progress granularity: part or byte", "进度粒度：part 或 byte"},
    {"Recursive listing mode; zub accepts hierarchical listing semantics", "递归列举模式；zub 使用分层列举语义"},
    {"Render human-readable sizes", "渲染易读大小"},
    {"SSE listen port", "SSE 监听端口"},
    {"Shell type: bash, zsh, fish, or powershell", "Shell 类型：bash、zsh、fish 或 powershell"},
    {"Size filter", "大小过滤条件"},
    {"Sort field", "排序字段"},
    {"Start the MCP server instead of returning registry metadata", "启动 MCP 服务，而不是返回 registry 元数据"},
    {"Stdin size threshold for switching to multipart upload", "切换为分片上传的 stdin 大小阈值"},
    {"Target object ACL", "目标对象 ACL"},
    {"Traverse prefixes recursively with delimiter=\"/\"", "使用 delimiter=\"/\" 递归遍历前缀"},
    {"URL expiration time in seconds", "URL 过期秒数"},
    {"Use exact timestamps for comparison", "使用精确时间戳比较"},
    {"Write batch success/failure report to this path", "将批量成功/失败报告写入此路径"},
    {"Write only failed items to the batch report", "批量报告中仅写入失败项目"},
    {"Write planned operation manifest to this path", "将计划操作 manifest 写入此路径"},
    {"Quillon ZUB CLI high-level object storage workflows and utilities", "Quillon ZUB CLI 高层对象存储工作流和实用工具"},
    {"Copy local files, ZUB objects, or prefixes", "复制本地文件、ZUB 对象或前缀"},
    {"Move files or objects by copy plus source delete", "通过复制并删除源文件/对象来移动"},
    {"Synchronize source and destination incrementally", "增量同步源和目标"},
    {"Create a folder marker", "创建文件夹标记"},
    {"Delete objects or prefixes", "删除对象或前缀"},
    {"List object prefixes or objects within a bucket", "列出 Bucket 内的对象前缀或对象"},
    {"Show bucket or object metadata", "查看 Bucket 或对象元数据"},
    {"Calculate size statistics for a prefix", "统计前缀大小"},
    {"Find objects by filters", "按过滤条件查找对象"},
    {"Stream object content", "流式输出对象内容"},
    {"Upload stdin to an object", "将 stdin 上传为对象"},
    {"Generate presigned URL", "生成预签名 URL"},
    {"Discover CLI capabilities", "发现 CLI 能力"},
    {"Guarded API metadata and dry-run planning utility", "受保护的 API 元数据与 dry-run 规划工具"},
    {"Configuration management", "配置管理"},
    {"Generate shell completion", "生成 shell 补全"},
    {"Start or plan MCP serving", "启动或规划 MCP 服务"},
    {"List ZUB skill metadata or export Markdown SKILL.md files", "列出 ZUB Skill 元数据或导出 Markdown SKILL.md 文件"},
    {"Environment diagnostics", "环境诊断"},
    {"High-level object and bucket workflows", "高层对象和 Bucket 工作流"},
    {"Discovery, configuration, diagnostics, completion, skill, API passthrough, and serve utilities",
     "发现、配置、诊断、补全、Skill、API passthrough 和服务实用工具"},
    {"All object/prefix listing scenarios use delimiter=\"/\".", "所有对象/前缀列举场景都使用 delimiter=\"/\"。"},
    {"Recursive deletes use planned object deletes; bottom-up directory delete ordering is not required.",
     "递归删除使用计划对象删除；无需按自底向上的目录顺序删除。"},
    {"Execute the CLI command; false returns a plan only", "执行 CLI 命令；false 仅返回计划"},
    {"Pass global --dry-run to the CLI command", "将全局 --dry-run 传递给 CLI 命令"},
    {"Pass global --describe to the CLI command", "将全局 --describe 传递给 CLI 命令"},
    {"Configuration profile name", "配置 profile 名称"},
    {"Output format, defaults to json", "输出格式，默认为 json"},
    {"Optional global region override", "可选的全局 region 覆盖"},
    {"Optional global endpoint override", "可选的全局 endpoint 覆盖"},
    {"Include extra diagnostic output where supported", "在支持时包含额外诊断输出"},
    {"Disable prompts and progress output", "禁用提示和进度输出"},
};
static_assert(std::size(kPhrases) == 96);

constexpr SV kNeverKeys[] = {"id",      "api",        "uri",        "code",       "enum",        "mode",   "name",
                             "path",    "type",       "group",      "layer",      "method",      "command", "service",
                             "examples", "risk_level", "uri_format", "wraps_apis", "api_actions", "low_level_apis"};

LocalizeMode child_mode(LocalizeMode mode, const std::string& key, const nlohmann::json& value) {
    if (mode == LocalizeMode::MapOfNames) return LocalizeMode::DescriptionsOnly;
    if (mode == LocalizeMode::Never) return LocalizeMode::Never;
    if (key == "description" && value.is_string()) return LocalizeMode::ThisString;
    if (key == "properties" && value.is_object()) return LocalizeMode::MapOfNames;
    if (key == "scenario_routing" || key == "high_level_semantics") return LocalizeMode::AllStrings;
    if (std::find(std::begin(kNeverKeys), std::end(kNeverKeys), key) != std::end(kNeverKeys)) return LocalizeMode::Never;
    if (mode == LocalizeMode::AllStrings && value.is_string()) return LocalizeMode::ThisString;
    return mode;
}

}  // namespace

std::optional<std::string_view> internal_zh_phrase(std::string_view en) {
    for (const auto& [e, z] : kPhrases)
        if (e == en) return z;
    return std::nullopt;
}

std::string internal_zh_text(std::string_view en) {
    // The registry's descriptions all have a phrase; anything else stays English.
    return std::string(internal_zh_phrase(en).value_or(en));
}

void localize_internal_json(nlohmann::json& value, LocalizeMode mode) {
    if (value.is_string()) {
        if (mode != LocalizeMode::ThisString) return;
        if (auto z = internal_zh_phrase(value.get_ref<const std::string&>())) value = std::string(*z);
        return;
    }
    if (value.is_array()) {
        for (auto& e : value) localize_internal_json(e, mode);
        return;
    }
    if (!value.is_object()) return;
    for (auto it = value.begin(); it != value.end(); ++it) localize_internal_json(*it, child_mode(mode, it.key(), *it));
}

void localize_internal_output(nlohmann::json& value) { localize_internal_json(value, LocalizeMode::DescriptionsOnly); }

nlohmann::json localized_input_schema(const nlohmann::json& schema, bool zh) {
    nlohmann::json copy = schema;
    if (zh) localize_internal_json(copy, LocalizeMode::DescriptionsOnly);
    return copy;
}

}  // namespace mirel::internal
