// Declarations of the eight control-plane groups: the shared option rows of
// GenericArgs and one word list per group.
#include "zub/cli/control_plane_args.hpp"

#include "zub/cli/low_level_groups.hpp"

namespace mirel::zub::cli {

namespace {

// One ident supplies both the member pointer and the id, so a row cannot read one field under
// another's id. OPT(job_id, "job-id", "JOB_ID", ...) becomes &GenericArgs::job_id, "job_id",
// "job-id", "JOB_ID" and the two help texts: the id keeps the underscore, the flag takes the
// hyphen. Renaming a member renames its id as well, while the flag is a separate literal and stays
// what users type.
#define OPT(ident, flag, vname, en, zh) Field<GenericArgs>{&GenericArgs::ident, #ident, flag, vname, {en, zh}}
// The 23 rows pair one to one with the members of GenericArgs: twenty optional strings, the query
// and header lists, and the force flag. Every verb of the eight groups points at this one table,
// so a row added here reaches all of them. The table does not record which verb makes use of which
// option; --job-id, for example, is declared for the ap verbs too.
constexpr Field<GenericArgs> kGeneric[] = {
    OPT(name, "name", "NAME", "Resource identifier (bucket name, access point name, etc.)",
        "资源标识（Bucket 名称、接入点名称等）"),
    OPT(bucket, "bucket", "BUCKET", "Bucket name", "Bucket 名称"),
    OPT(id, "id", "ID", "Resource ID", "资源 ID"),
    OPT(style_name, "style-name", "STYLE_NAME", "Image style name (styleName query)",
        "图片样式名称（`styleName` 查询参数）"),
    OPT(job_id, "job-id", "JOB_ID", "Job ID (jobID path/query)", "任务 ID（`jobID` 路径/查询参数）"),
    OPT(job_type, "job-type", "JOB_TYPE", "Data processing job type (job_type query)",
        "数据处理任务类型（`job_type` 查询参数）"),
    OPT(alias, "alias", "ALIAS", "MRAP alias", "MRAP 别名"),
    OPT(accelerator, "accelerator", "ACCELERATOR", "Accelerator ID or name used in path parameters",
        "路径参数中使用的 Accelerator ID 或名称"),
    OPT(accelerator_id, "accelerator-id", "ACCELERATOR_ID", "Accelerator ID used by accelerator APIs",
        "Accelerator API 使用的 Accelerator ID"),
    OPT(bucket_name, "bucket-name", "BUCKET_NAME", "Bucket name path parameter for control-plane binding APIs",
        "控制面绑定 API 的 Bucket 名称路径参数"),
    OPT(domain, "domain", "DOMAIN", "Custom endpoint domain", "自定义 endpoint 域名"),
    OPT(az, "az", "AZ", "Availability zone", "可用区"),
    OPT(region, "region", "REGION", "Region query parameter", "区域查询参数"),
    OPT(resource_krn, "resource-krn", "RESOURCE_KRN", "Resource KRN path parameter", "资源 KRN 路径参数"),
    OPT(tag_keys, "tag-keys", "TAG_KEYS", "Tag keys query parameter (comma-separated or JSON array)",
        "标签键查询参数（逗号分隔或 JSON 数组）"),
    OPT(tag, "tag", "TAG", "Data-process template tag query parameter", "数据处理模板 tag 查询参数"),
    OPT(object_set_name, "object-set-name", "OBJECT_SET_NAME", "Object set name encoded as query key",
        "作为查询键编码的对象集名称"),
    OPT(object, "object", "OBJECT", "Object key path parameter", "对象 Key 路径参数"),
    OPT(config, "config", "CONFIG", "Configuration (JSON or file://path)", "配置（JSON 或 file://path）"),
    OPT(content_md5, "content-md5", "CONTENT_MD5", "Content-MD5 request header for JSON body",
        "JSON 请求体的 Content-MD5 请求头"),
    OPT(query, "query", "QUERY", "Extra query parameter, repeatable, in k=v form", "额外查询参数，可重复，k=v 形式"),
    OPT(header, "header", "HEADER", "Extra request header, repeatable, in k=v form", "额外请求头，可重复，k=v 形式"),
    OPT(force, "force", "FORCE", "Confirm destructive Advanced operation before execution",
        "执行前确认破坏性的高级操作"),
};
#undef OPT

// Each verb row differs only in its word and its two help texts; the record name and the
// declaration are fixed here. The record name is spelled as text, so renaming the struct
// GenericArgs does not carry over to it. kGeneric goes in as a template argument, which works
// because it is a constexpr table at namespace scope.
#define VERB(word, en, zh) VerbRow{word, {en, zh}, "GenericArgs", decl_of<kGeneric>}

// Some words here are close to each other but name different things: create-audit-job starts a
// job, while create-audit and create-increment-audit store configurations. Jobs of the four kinds
// (audit, doc, file, media) each have their own create word but share get-job and list-jobs.
constexpr VerbRow kDataProcess[] = {
    VERB("delete-image-style", "Delete an image style", "删除图片样式"),
    VERB("get-image-style", "Get an image style", "获取图片样式"),
    VERB("list-image-styles", "List all image styles", "列出所有图片样式"),
    VERB("list-image-style-brief-infos", "List image style brief infos", "列出图片样式摘要信息"),
    VERB("list-image-style-contents", "List image style contents", "列出图片样式内容"),
    VERB("set-image-style", "Set an image style", "设置图片样式"),
    VERB("set-image-protect-rule", "Set image protect rule", "设置图片保护规则"),
    VERB("get-image-protect-rule", "Get image protect rule", "获取图片保护规则"),
    VERB("set-image-style-separator", "Set image style separator", "设置图片样式分隔符"),
    VERB("get-image-style-separator", "Get image style separator", "获取图片样式分隔符"),
    VERB("set-private-m3u8-rule", "Set private M3U8 rule", "设置私有 M3U8 规则"),
    VERB("get-private-m3u8-rule", "Get private M3U8 rule", "获取私有 M3U8 规则"),
    VERB("set-blind-watermark-rule", "Set blind watermark rule", "设置盲水印规则"),
    VERB("get-blind-watermark-rule", "Get blind watermark rule", "获取盲水印规则"),
    VERB("delete-workflow", "Delete a workflow", "删除工作流"),
    VERB("get-workflow", "Get a workflow", "获取工作流"),
    VERB("set-workflow", "Set a workflow", "设置工作流"),
    VERB("get-workflow-execution", "Get a workflow execution", "获取工作流执行记录"),
    VERB("list-workflow-executions", "List workflow executions", "列出工作流执行记录"),
    VERB("delete-template", "Delete a template", "删除模板"),
    VERB("get-template", "Get a template", "获取模板"),
    VERB("set-template", "Set a template", "设置模板"),
    VERB("create-audit-job", "Create an audit job", "创建审计任务"),
    VERB("create-doc-job", "Create a document processing job", "创建文档处理任务"),
    VERB("create-file-job", "Create a file processing job", "创建文件处理任务"),
    VERB("create-media-job", "Create a media processing job", "创建媒体处理任务"),
    VERB("get-job", "Get a job", "获取任务"),
    VERB("list-jobs", "List jobs", "列出任务"),
    VERB("delete-increment-audit", "Delete an increment audit configuration", "删除增量审计配置"),
    VERB("get-audit", "Get an audit configuration", "获取审计配置"),
    VERB("get-increment-audit", "Get an increment audit configuration", "获取增量审计配置"),
    VERB("list-audits", "List audit configurations", "列出审计配置"),
    VERB("list-increment-audits", "List increment audit configurations", "列出增量审计配置"),
    VERB("create-increment-audit", "Create an increment audit configuration", "创建增量审计配置"),
    VERB("create-audit", "Create an audit configuration", "创建审计配置"),
};
// The by-tag forms are words of their own, not an option on the plain verb. Lifecycle has six
// words: delete, get and set, each plain and by tag. Quota has five, where delete exists in the
// by-tag form alone. Plain words such as get and list recur in other groups, so a verb is
// identified by its group and word together.
constexpr VerbRow kObjectSet[] = {
    VERB("delete", "Delete an object set", "删除对象集"),
    VERB("delete-lifecycle", "Delete object set lifecycle configuration", "删除对象集生命周期配置"),
    VERB("delete-lifecycle-by-tag", "Delete object set lifecycle by tag", "按 tag 删除对象集生命周期"),
    VERB("delete-quota-by-tag", "Delete object set quota by tag", "按 tag 删除对象集配额"),
    VERB("get-global", "Get global object set configuration", "获取全局对象集配置"),
    VERB("get", "Get an object set", "获取对象集"),
    VERB("get-endpoint", "Get object set endpoint", "获取对象集 endpoint"),
    VERB("get-lifecycle", "Get object set lifecycle configuration", "获取对象集生命周期配置"),
    VERB("get-lifecycle-by-tag", "Get object set lifecycle by tag", "按 tag 获取对象集生命周期"),
    VERB("get-quota", "Get object set quota", "获取对象集配额"),
    VERB("get-quota-by-tag", "Get object set quota by tag", "按 tag 获取对象集配额"),
    VERB("get-storage", "Get object set storage info", "获取对象集存储信息"),
    VERB("get-tagging", "Get object set tagging", "获取对象集 tag"),
    VERB("list", "List object sets", "列出对象集"),
    VERB("set-global", "Set global object set configuration", "设置全局对象集配置"),
    VERB("set", "Set an object set", "设置对象集"),
    VERB("set-lifecycle", "Set object set lifecycle configuration", "设置对象集生命周期配置"),
    VERB("set-lifecycle-by-tag", "Set object set lifecycle by tag", "按 tag 设置对象集生命周期"),
    VERB("set-quota", "Set object set quota", "设置对象集配额"),
    VERB("set-quota-by-tag", "Set object set quota by tag", "按 tag 设置对象集配额"),
    VERB("set-tagging", "Set object set tagging", "设置对象集 tag"),
};
// The words are what users type, and so part of the command line: list-binded-aps and
// list-binded-buckets must keep that spelling even though their help says "bound". Evict and
// prefetch jobs have parallel sets of create, get, list and delete words; only prefetch has a
// further list, list-prefetch-records.
constexpr VerbRow kAccelerator[] = {
    VERB("delete", "Delete an accelerator", "删除 Accelerator"),
    VERB("delete-evict-job", "Delete an evict job", "删除驱逐任务"),
    VERB("delete-prefetch-job", "Delete a prefetch job", "删除预取任务"),
    VERB("unbind-bucket", "Unbind a bucket from an accelerator", "解除 Bucket 与 Accelerator 的绑定"),
    VERB("get", "Get accelerator details", "获取 Accelerator 详情"),
    VERB("get-evict-job", "Get an evict job", "获取驱逐任务"),
    VERB("get-prefetch-job", "Get a prefetch job", "获取预取任务"),
    VERB("get-bandwidth", "Get accelerator bandwidth", "获取 Accelerator 带宽"),
    VERB("get-capacity", "Get accelerator capacity", "获取 Accelerator 容量"),
    VERB("list", "List accelerators", "列出 Accelerator"),
    VERB("list-evict-jobs", "List evict jobs", "列出驱逐任务"),
    VERB("list-prefetch-jobs", "List prefetch jobs", "列出预取任务"),
    VERB("list-prefetch-records", "List prefetch records", "列出预取记录"),
    VERB("list-az", "List availability zones", "列出可用区"),
    VERB("list-for-bucket", "List accelerators for a bucket", "列出 Bucket 的 Accelerator"),
    VERB("list-binded-aps", "List bound access points", "列出已绑定的接入点"),
    VERB("list-binded-buckets", "List bound buckets", "列出已绑定的 Bucket"),
    VERB("create", "Create an accelerator", "创建 Accelerator"),
    VERB("create-evict-job", "Create an evict job", "创建驱逐任务"),
    VERB("create-prefetch-job", "Create a prefetch job", "创建预取任务"),
    VERB("bind-bucket", "Bind a bucket to an accelerator", "将 Bucket 绑定到 Accelerator"),
};
// An accelerator is bound to an MRAP from this group, as it is to an access point from ap, while
// the accelerator group binds buckets. The relation can be listed both ways: list-accelerators
// starts from the MRAP, list-mraps-for-accelerator from the accelerator.
constexpr VerbRow kMrap[] = {
    VERB("delete", "Delete an MRAP", "删除 MRAP"),
    VERB("delete-mirror", "Delete MRAP mirror configuration", "删除 MRAP 镜像配置"),
    VERB("delete-policy", "Delete MRAP policy", "删除 MRAP 策略"),
    VERB("unbind-accelerator", "Unbind accelerator from MRAP", "解除 Accelerator 与 MRAP 的绑定"),
    VERB("bind-accelerator", "Bind accelerator to MRAP", "将 Accelerator 绑定到 MRAP"),
    VERB("get", "Get MRAP details", "获取 MRAP 详情"),
    VERB("get-mirror", "Get MRAP mirror configuration", "获取 MRAP 镜像配置"),
    VERB("get-policy", "Get MRAP policy", "获取 MRAP 策略"),
    VERB("get-routes", "Get MRAP routes", "获取 MRAP 路由"),
    VERB("list-accelerators", "List accelerators for MRAP", "列出 MRAP 的 Accelerator"),
    VERB("list-mraps-for-accelerator", "List MRAPs for an accelerator", "列出 Accelerator 的 MRAP"),
    VERB("list", "List all MRAPs", "列出所有 MRAP"),
    VERB("create-routes", "Create MRAP routes", "创建 MRAP 路由"),
    VERB("create", "Create an MRAP", "创建 MRAP"),
    VERB("set-mirror", "Set MRAP mirror configuration", "设置 MRAP 镜像配置"),
    VERB("set-policy", "Set MRAP policy", "设置 MRAP 策略"),
};
// All ten words also occur in kMrap with their own help texts, so code that looks up a verb by its
// word alone would confuse the two groups.
constexpr VerbRow kAp[] = {
    VERB("delete", "Delete an access point", "删除接入点"),
    VERB("delete-policy", "Delete access point policy", "删除接入点策略"),
    VERB("unbind-accelerator", "Unbind accelerator from access point", "解除 Accelerator 与接入点的绑定"),
    VERB("bind-accelerator", "Bind accelerator to access point", "将 Accelerator 绑定到接入点"),
    VERB("get", "Get access point details", "获取接入点详情"),
    VERB("get-policy", "Get access point policy", "获取接入点策略"),
    VERB("list", "List access points", "列出接入点"),
    VERB("list-accelerators", "List accelerators for access point", "列出接入点的 Accelerator"),
    VERB("create", "Create an access point", "创建接入点"),
    VERB("set-policy", "Set access point policy", "设置接入点策略"),
};
// The custom endpoint and its token are handled by separate words: create and delete for the
// endpoint, create and get for the token. create-object-set belongs to this group and is a
// different row from the verbs of the object-set group.
constexpr VerbRow kCap[] = {
    VERB("delete", "Delete a cross-account access point", "删除跨账号接入点"),
    VERB("delete-custom-endpoint", "Delete custom endpoint for CAP", "删除 CAP 的自定义 endpoint"),
    VERB("get", "Get cross-account access point details", "获取跨账号接入点详情"),
    VERB("get-custom-endpoint-token", "Get custom endpoint token", "获取自定义 endpoint token"),
    VERB("list", "List cross-account access points", "列出跨账号接入点"),
    VERB("create", "Create a cross-account access point", "创建跨账号接入点"),
    VERB("create-custom-endpoint", "Create custom endpoint for CAP", "创建 CAP 的自定义 endpoint"),
    VERB("create-custom-endpoint-token", "Create custom endpoint token", "创建自定义 endpoint token"),
    VERB("create-object-set", "Create object set for CAP", "创建 CAP 的对象集"),
};
// The verb query and the generic option --query are unrelated, and both can stand on one command
// line: dataset query --query k=v runs the verb and adds one extra request parameter. Bindings
// have their own create, get, list and delete words beside those of the dataset itself.
constexpr VerbRow kDataset[] = {
    VERB("delete", "Delete a dataset", "删除数据集"),
    VERB("delete-binding", "Delete a dataset binding", "删除数据集绑定"),
    VERB("get", "Get dataset details", "获取数据集详情"),
    VERB("get-binding", "Get a dataset binding", "获取数据集绑定"),
    VERB("list-bindings", "List dataset bindings", "列出数据集绑定"),
    VERB("list", "List datasets", "列出数据集"),
    VERB("list-templates", "List dataset templates", "列出数据集模板"),
    VERB("create", "Create a dataset", "创建数据集"),
    VERB("create-binding", "Create a dataset binding", "创建数据集绑定"),
    VERB("query", "Query a dataset", "查询数据集"),
    VERB("update", "Update a dataset", "更新数据集"),
};
// This group covers several resources (URL cache, subscriptions, batch jobs, lens, QoS policy,
// resource tags), so each word carries the name of its resource and there is no bare get or list.
// The priority and the status of a batch job are set by two separate verbs.
constexpr VerbRow kControl[] = {
    VERB("create-url-cache", "Create URL cache purge/prefetch", "创建 URL 缓存刷新/预热"),
    VERB("delete-url-cache", "Delete URL cache", "删除 URL 缓存"),
    VERB("delete-subscribe", "Delete event subscription", "删除事件订阅"),
    VERB("get-subscribe", "Get event subscription", "获取事件订阅"),
    VERB("set-subscribe", "Set event subscription", "设置事件订阅"),
    VERB("delete-batch-job", "Delete a batch job", "删除批量任务"),
    VERB("get-batch-job", "Get a batch job", "获取批量任务"),
    VERB("list-batch-jobs", "List batch jobs", "列出批量任务"),
    VERB("create-batch-job", "Create a batch job", "创建批量任务"),
    VERB("set-batch-job-priority", "Set batch job priority", "设置批量任务优先级"),
    VERB("set-batch-job-status", "Set batch job status", "设置批量任务状态"),
    VERB("delete-lens", "Delete a lens configuration", "删除存储洞察配置"),
    VERB("get-lens", "Get a lens configuration", "获取存储洞察配置"),
    VERB("list-lens", "List lens configurations", "列出存储洞察配置"),
    VERB("set-lens", "Set a lens configuration", "设置存储洞察配置"),
    VERB("delete-qos-policy", "Delete QoS policy", "删除服务质量策略"),
    VERB("get-qos-policy", "Get QoS policy", "获取服务质量策略"),
    VERB("set-qos-policy", "Set QoS policy", "设置服务质量策略"),
    VERB("list-resource-tags", "List resource tags", "列出资源标签"),
    VERB("set-resource-tag", "Set a resource tag", "设置资源标签"),
    VERB("delete-resource-tag", "Delete a resource tag", "删除资源标签"),
};
#undef VERB

// What a delete's --confirm repeats: the resource the request removes, not
// whichever of --bucket, --name or --id happens to be given.
constexpr std::string_view kConfirmNote =
    "Deletes:\n"
    "  --confirm repeats what is removed: zub:// and the request path for control-plane\n"
    "  rows (zub://accesspoint/NAME, zub://jobs/JOB_ID, zub://mrap?name=NAME), and\n"
    "  zub://BUCKET for rows on a bucket.";
constexpr std::string_view kConfirmNoteZh =
    "删除:\n"
    "  --confirm 须重复被删除的资源：控制面行为 zub:// 加请求路径\n"
    "  （zub://accesspoint/NAME、zub://jobs/JOB_ID、zub://mrap?name=NAME），\n"
    "  Bucket 上的行为 zub://BUCKET。";

// Ties each group word to the name of its command type, its verb table and the confirm notes. A
// verb table has no effect until a row here refers to it, so a new group needs both. The rows
// carry the same pair of notes, so a rule that holds for one group only would need a text of its
// own.
constexpr LowLevelGroup kGroups[] = {
    {"data-process", "DataProcessCommand", kDataProcess, kConfirmNote, kConfirmNoteZh},
    {"object-set", "ObjectSetCommand", kObjectSet, kConfirmNote, kConfirmNoteZh},
    {"accelerator", "AcceleratorCommand", kAccelerator, kConfirmNote, kConfirmNoteZh},
    {"mrap", "MrapCommand", kMrap, kConfirmNote, kConfirmNoteZh},
    {"ap", "ApCommand", kAp, kConfirmNote, kConfirmNoteZh},
    {"cap", "CapCommand", kCap, kConfirmNote, kConfirmNoteZh},
    {"dataset", "DatasetCommand", kDataset, kConfirmNote, kConfirmNoteZh},
    {"control", "ControlCommand", kControl, kConfirmNote, kConfirmNoteZh},
};

}  // namespace

// The way out of the unnamed namespace for the tables above. The span refers to a constexpr array
// with static storage, so callers may keep it, and the verb rows it leads to, for the whole run.
std::span<const LowLevelGroup> control_plane_groups() { return kGroups; }

// Works for every verb of the eight groups, since they share one record. No check is made here
// that a verb received the options its request needs; an option left out is simply an empty
// member.
std::expected<GenericArgs, ParseError> GenericArgs::from_arg_matches(const Matches& m) {
    // Reading goes through the same table that declares the options, so a new option takes one
    // member in GenericArgs and one OPT row, with no separate line of reading code to forget.
    return read_fields(m, fields_span(kGeneric));
}

}  // namespace mirel::zub::cli
