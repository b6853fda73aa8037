// Records, subcommand table and group help of `qo-zub object`.
#include "zub/cli/object_args.hpp"

#include "zub/cli/core_rows.hpp"
#include "zub/cli/target_values.hpp"

namespace mirel::zub::cli {

namespace {

constexpr SubcommandRow kTable[] = {
    {"Upload", "upload", "Upload a single object (PutObject, <=5GB)", "上传单个对象（最大 5GB）"},
    {"Download", "download", "Download a single object (GetObject)", "下载单个对象"},
    {"FormUpload", "form-upload", "Upload object via form (PostObject)", "通过表单上传对象"},
    {"Copy", "copy", "Copy an object (server-side CopyObject)", "在服务端复制对象"},
    {"Delete", "delete", "Delete a single object", "删除单个对象"},
    {"BatchDelete", "batch-delete", "Batch delete objects (DeleteMultiObjects)", "批量删除对象"},
    {"List", "list", "List objects (ListObjectsV2)", "列出对象（第 2 版 list 接口）"},
    {"ListVersions", "list-versions", "List object versions", "列出对象版本"},
    {"Head", "head", "Get object metadata (HeadObject)", "获取对象元数据（仅请求头）"},
    {"Stat", "stat", "Get object stat information", "获取对象状态信息"},
    {"SetMeta", "set-meta", "Set object metadata", "设置对象元数据"},
    {"SetTime", "set-time", "Set object time attributes", "设置对象时间属性"},
    {"SetExpires", "set-expires", "Set object expiration time", "设置对象过期时间"},
    {"Append", "append", "Append data to an appendable object", "向可追加对象追加数据"},
    {"SealAppend", "seal-append", "Seal an appendable object (make it immutable)", "封存可追加对象（使其不可变）"},
    {"Modify", "modify", "Modify an object in-place", "原地修改对象"},
    {"Rename", "rename", "Rename an object", "重命名对象"},
    {"Restore", "restore", "Restore an archived object", "恢复归档对象"},
    {"Status", "status", "Get object processing status", "获取对象处理状态"},
    {"GetAcl", "get-acl", "Get object ACL", "获取对象 ACL"},
    {"SetAcl", "set-acl", "Set object ACL", "设置对象 ACL"},
    {"GetTagging", "get-tagging", "Get object tagging", "获取对象标签"},
    {"SetTagging", "set-tagging", "Set object tagging", "设置对象标签"},
    {"DeleteTagging", "delete-tagging", "Delete object tagging", "删除对象标签"},
    {"Link", "link", "Create a hard link to an object", "为对象创建硬链接"},
    {"GetSymlink", "get-symlink", "Get symlink target", "获取软链接目标"},
    {"CreateSymlink", "create-symlink", "Create a symbolic link", "创建软链接"},
    {"GetFetchTask", "get-fetch-task", "Get async fetch task status", "获取异步抓取任务状态"},
    {"CreateFetchTask", "create-fetch-task", "Create an async fetch task", "创建异步抓取任务"},
    {"Fetch", "fetch", "Fetch an external object synchronously", "同步抓取外部对象"},
    {"SetRetention", "set-retention", "Set object retention policy", "设置对象保留策略"},
    {"GetRetention", "get-retention", "Get object retention policy", "获取对象保留策略"},
};

constexpr std::string_view kAfterHelp =
    "Examples:\n"
    "  qo-zub-cli object upload --bucket mybucket --key hello.txt --body file://hello.txt\n"
    "  qo-zub-cli object download --bucket mybucket --key hello.txt --body ./hello.txt\n"
    "  qo-zub-cli object head --bucket mybucket --key hello.txt\n"
    "  qo-zub-cli object delete zub://mybucket/hello.txt --force --confirm zub://mybucket/hello.txt\n"
    "  qo-zub-cli object list --bucket mybucket --prefix logs/\n"
    "  qo-zub-cli object copy zub://mybucket/src.txt zub://mybucket/dest.txt";

// The list URI names bucket and prefix at once.
constexpr std::string_view kConfListUri[] = {"bucket", "prefix"};

}  // namespace

std::span<const Row<ObjectUploadArgs>> ObjectUploadArgs::rows() {
    using R = ObjectUploadArgs;
    static constexpr Row<R> k[] = {
        Row<R>{.id = "uri",
               .field = &R::uri,
               .help = "Object path (zub://bucket/key or --bucket + --key)",
               .help_zh = "对象路径（zub://bucket/key 或 --bucket + --key）",
               .positional = true},
        Row<R>{.id = "bucket", .field = &R::bucket, .help = "Bucket name", .help_zh = "Bucket 名称"},
        Row<R>{.id = "key", .field = &R::key, .help = "Object key", .help_zh = "对象键"},
        Row<R>{.id = "body",
               .field = &R::body,
               .help = "File to upload (or - for stdin)",
               .help_zh = "要上传的文件（- 表示 stdin）"},
        Row<R>{.id = "content_type", .field = &R::content_type, .help = "Content type", .help_zh = "内容类型"},
        Row<R>{
            .id = "storage_class",
            .field = &R::storage_class,
            .help =
                "Storage class for qo-zub uploads; QuillZUB zub object upload does not support creation-time override",
            .help_zh = "qo-zub 上传使用的存储类型；QuillZUB zub object upload 不支持创建时覆盖"},
        Row<R>{.id = "meta",
               .field = &R::meta,
               .help = "Custom metadata (key1=val1&key2=val2)",
               .help_zh = "自定义元数据（key1=val1&key2=val2）"},
        Row<R>{.id = "net_speed_test",
               .field = &R::net_speed_test,
               .help = "Net speed test marker header (X-Zub-Net-Speed-Test)",
               .help_zh = "网络测速标记请求头（x-zub-net-speed-test）"},
        Row<R>{.id = "acl", .field = &R::acl, .help = "ACL value (x-zub-acl)", .help_zh = "ACL 值（x-zub-acl）"},
        Row<R>{.id = "grant_full_control",
               .field = &R::grant_full_control,
               .help = "Grant full control",
               .help_zh = "授予完全控制权限"},
        Row<R>{.id = "grant_read", .field = &R::grant_read, .help = "Grant read", .help_zh = "授予读权限"},
        Row<R>{.id = "grant_read_non_list",
               .field = &R::grant_read_non_list,
               .help = "Grant read without list",
               .help_zh = "授予不含列举的读权限"},
        Row<R>{.id = "grant_read_acp",
               .field = &R::grant_read_acp,
               .help = "Grant read ACP",
               .help_zh = "授予读 ACP 权限"},
        Row<R>{.id = "grant_write", .field = &R::grant_write, .help = "Grant write", .help_zh = "授予写权限"},
        Row<R>{.id = "grant_write_acp",
               .field = &R::grant_write_acp,
               .help = "Grant write ACP",
               .help_zh = "授予写 ACP 权限"},
        Row<R>{.id = "tagging",
               .field = &R::tagging,
               .help = "Object tagging (key1=value1&key2=value2)",
               .help_zh = "对象标签（key1=value1&key2=value2）"},
        Row<R>{.id = "object_lock_mode",
               .field = &R::object_lock_mode,
               .help = "Object lock mode (x-object-lock-mode)",
               .help_zh = "对象锁模式（x-object-lock-mode）"},
        Row<R>{.id = "object_lock_retain_until_date",
               .field = &R::object_lock_retain_until_date,
               .help = "Object lock retain until date (x-object-lock-retain-until-date)",
               .help_zh = "对象锁保留截止日期（x-object-lock-retain-until-date）"},
        Row<R>{.id = "if_none_match",
               .field = &R::if_none_match,
               .help = "Prevent overwrite if object exists (if-none-match: *)",
               .help_zh = "对象已存在时禁止覆盖（if-none-match: *）"},
        Row<R>{.id = "forbid_overwrite",
               .field = &R::forbid_overwrite,
               .help = "Forbid overwrite (x-zub-forbid-overwrite)",
               .help_zh = "禁止覆盖（x-zub-forbid-overwrite）"},
        Row<R>{.id = "content_md5",
               .field = &R::content_md5,
               .help = "Content-MD5 for integrity check",
               .help_zh = "用于完整性校验的 Content-MD5"},
        Row<R>{.id = "traffic_limit",
               .field = &R::traffic_limit,
               .help = "Traffic limit in bps (x-traffic-limit)",
               .help_zh = "流量限制，单位比特每秒"},
        Row<R>{.id = "persistent_headers",
               .field = &R::persistent_headers,
               .help = "Persistent custom response headers (x-persistent-headers)",
               .help_zh = "持久化自定义响应头（x-persistent-headers）"},
        Row<R>{.id = "etag_pattern",
               .field = &R::etag_pattern,
               .help = "ETag pattern hint (x-etag-pattern)",
               .help_zh = "ETAG 模式提示（x-etag-pattern）"},
    };
    return k;
}

std::span<const Row<ObjectDownloadArgs>> ObjectDownloadArgs::rows() {
    using R = ObjectDownloadArgs;
    static constexpr Row<R> k[] = {
        Row<R>{.id = "uri",
               .field = &R::uri,
               .help = "Object path (zub://bucket/key or --bucket + --key)",
               .help_zh = "对象路径（zub://bucket/key 或 --bucket + --key）",
               .positional = true},
        Row<R>{.id = "bucket", .field = &R::bucket, .help = "Bucket name", .help_zh = "Bucket 名称"},
        Row<R>{.id = "key", .field = &R::key, .help = "Object key", .help_zh = "对象键"},
        Row<R>{.id = "body",
               .field = &R::body,
               .help = "Output file (or - for stdout)",
               .help_zh = "输出文件（- 表示 stdout）"},
        Row<R>{.id = "version_id", .field = &R::version_id, .help = "Version ID", .help_zh = "版本 ID"},
        Row<R>{.id = "range",
               .field = &R::range,
               .help = "Range header (bytes=start-end)",
               .help_zh = "范围请求头（bytes=start-end）"},
        Row<R>{.id = "if_modified_since",
               .field = &R::if_modified_since,
               .help = "If-Modified-Since header",
               .help_zh = "修改时间晚于条件请求头"},
        Row<R>{.id = "if_unmodified_since",
               .field = &R::if_unmodified_since,
               .help = "If-Unmodified-Since header",
               .help_zh = "修改时间不晚于条件请求头"},
        Row<R>{.id = "if_match",
               .field = &R::if_match,
               .help = "If-Match (ETag condition)",
               .help_zh = "ETAG 匹配条件"},
        Row<R>{.id = "if_none_match",
               .field = &R::if_none_match,
               .help = "If-None-Match (ETag condition)",
               .help_zh = "ETAG 不匹配条件"},
        Row<R>{.id = "traffic_limit",
               .field = &R::traffic_limit,
               .help = "Traffic limit in bps (x-traffic-limit)",
               .help_zh = "流量限制，单位比特每秒"},
        Row<R>{.id = "response_content_type",
               .field = &R::response_content_type,
               .help = "Override response Content-Type",
               .help_zh = "覆盖响应的 Content-Type"},
        Row<R>{.id = "response_content_disposition",
               .field = &R::response_content_disposition,
               .help = "Override response Content-Disposition",
               .help_zh = "覆盖响应的内容处置头"},
        Row<R>{.id = "response_cache_control",
               .field = &R::response_cache_control,
               .help = "Override response Cache-Control",
               .help_zh = "覆盖响应的缓存控制头"},
        Row<R>{.id = "response_expires",
               .field = &R::response_expires,
               .help = "Override response Expires",
               .help_zh = "覆盖响应的过期时间头"},
        Row<R>{.id = "part_number",
               .field = &R::part_number,
               .help = "Read specific part number of multipart upload",
               .help_zh = "读取分片上传的指定分片号"},
        Row<R>{.id = "replicated_from",
               .field = &R::replicated_from,
               .help = "X-Replicated-From header",
               .help_zh = "复制来源请求头"},
        Row<R>{.id = "from_modular",
               .field = &R::from_modular,
               .help = "X-From-Modular header",
               .help_zh = "来源模块请求头"},
    };
    return k;
}

std::span<const Row<ObjectFormUploadArgs>> ObjectFormUploadArgs::rows() {
    using R = ObjectFormUploadArgs;
    static constexpr Row<R> k[] = {
        Row<R>{.id = "uri",
               .field = &R::uri,
               .help = "Object path (zub://bucket/key or --bucket + --key)",
               .help_zh = "对象路径（zub://bucket/key 或 --bucket + --key）",
               .positional = true},
        Row<R>{.id = "bucket", .field = &R::bucket, .help = "Bucket name", .help_zh = "Bucket 名称"},
        Row<R>{.id = "key", .field = &R::key, .help = "Object key", .help_zh = "对象键"},
        Row<R>{.id = "body", .field = &R::body, .help = "File to upload", .help_zh = "要上传的文件"},
        Row<R>{.id = "content_type", .field = &R::content_type, .help = "Content type", .help_zh = "内容类型"},
        Row<R>{.id = "storage_class", .field = &R::storage_class, .help = "Storage class", .help_zh = "存储类型"},
        Row<R>{.id = "meta",
               .field = &R::meta,
               .help = "Custom metadata (key1=val1&key2=val2)",
               .help_zh = "自定义元数据（key1=val1&key2=val2）"},
    };
    return k;
}

std::span<const Row<ObjectCopyArgs>> ObjectCopyArgs::rows() {
    using R = ObjectCopyArgs;
    static constexpr Row<R> k[] = {
        Row<R>{.id = "source",
               .field = &R::source,
               .help = "Source (zub://src-bucket/src-key)",
               .help_zh = "源对象（zub://src-bucket/src-key）",
               .positional = true},
        Row<R>{.id = "destination",
               .field = &R::destination,
               .help = "Destination (zub://dst-bucket/dst-key)",
               .help_zh = "目标对象（zub://dst-bucket/dst-key）",
               .positional = true},
        Row<R>{.id = "range", .field = &R::range, .help = "Source byte range", .help_zh = "源对象字节范围"},
        Row<R>{.id = "copy_source_if_modified_since",
               .field = &R::copy_source_if_modified_since,
               .help = "Source modified-since condition",
               .help_zh = "源对象修改时间晚于条件"},
        Row<R>{.id = "copy_source_if_unmodified_since",
               .field = &R::copy_source_if_unmodified_since,
               .help = "Source unmodified-since condition",
               .help_zh = "源对象修改时间不晚于条件"},
        Row<R>{
            .id = "etag_pattern", .field = &R::etag_pattern, .help = "ETag pattern hint", .help_zh = "ETAG 模式提示"},
        Row<R>{.id = "metadata_directive",
               .field = &R::metadata_directive,
               .help = "Metadata directive",
               .help_zh = "元数据指令"},
        Row<R>{.id = "tagging_directive",
               .field = &R::tagging_directive,
               .help = "Tagging directive",
               .help_zh = "标签指令"},
        Row<R>{.id = "unique_tag",
               .field = &R::unique_tag,
               .help = "Unique tag (x-unique-tag)",
               .help_zh = "唯一标签（x-unique-tag）"},
        Row<R>{.id = "copy_source_last_modified",
               .field = &R::copy_source_last_modified,
               .help = "Copy source last modified (x-zub-copy-source-last-modified)",
               .help_zh = "复制源最后修改时间（x-zub-copy-source-last-modified）"},
        Row<R>{.id = "data_id", .field = &R::data_id, .help = "Data ID (x-data-id)", .help_zh = "数据 ID（x-data-id）"},
        Row<R>{.id = "finger_print",
               .field = &R::finger_print,
               .help = "Fingerprint (x-finger-print)",
               .help_zh = "指纹（x-finger-print）"},
        Row<R>{.id = "internal_metadata_directive",
               .field = &R::internal_metadata_directive,
               .help = "Internal metadata directive (x-internal-metadata-directive)",
               .help_zh = "内部元数据指令（x-internal-metadata-directive）"},
        Row<R>{.id = "crr_source_timestamp_nsec",
               .field = &R::crr_source_timestamp_nsec,
               .help = "CRR source timestamp nsec (x-crr-source-timestamp-nsec)",
               .help_zh = "跨区域复制源时间戳纳秒（x-crr-source-timestamp-nsec）"},
        Row<R>{.id = "crr_proxy",
               .field = &R::crr_proxy,
               .help = "CRR proxy (x-crr-proxy)",
               .help_zh = "跨区域复制代理（x-crr-proxy）"},
        Row<R>{.id = "crr_source_bucket_version_status",
               .field = &R::crr_source_bucket_version_status,
               .help = "CRR source bucket version status (x-crr-source-bucket-version-status)",
               .help_zh = "跨区域复制源 Bucket 版本状态（x-crr-source-bucket-version-status）"},
        Row<R>{.id = "traffic_limit",
               .field = &R::traffic_limit,
               .help = "Traffic limit (x-traffic-limit)",
               .help_zh = "流量限制（x-traffic-limit）"},
        Row<R>{.id = "object_lock_mode",
               .field = &R::object_lock_mode,
               .help = "Object lock mode (x-object-lock-mode)",
               .help_zh = "对象锁模式（x-object-lock-mode）"},
        Row<R>{.id = "object_lock_retain_until_date",
               .field = &R::object_lock_retain_until_date,
               .help = "Object lock retain-until date (x-object-lock-retain-until-date)",
               .help_zh = "对象锁保留截止日期（x-object-lock-retain-until-date）"},
        Row<R>{.id = "if_unmodified_since",
               .field = &R::if_unmodified_since,
               .help = "If-Unmodified-Since (x-if-unmodified-since)",
               .help_zh = "修改时间不晚于条件（x-if-unmodified-since）"},
        Row<R>{.id = "if_none_match",
               .field = &R::if_none_match,
               .help = "If-None-Match",
               .help_zh = "ETAG 不匹配条件"},
        Row<R>{.id = "if_match", .field = &R::if_match, .help = "If-Match", .help_zh = "ETAG 匹配条件"},
        Row<R>{.id = "persistent_headers",
               .field = &R::persistent_headers,
               .help = "Persistent headers list (x-persistent-headers)",
               .help_zh = "持久化请求头列表（x-persistent-headers）"},
        Row<R>{.id = "tagging",
               .field = &R::tagging,
               .help = "Tagging (x-tagging; key1=value1&key2=value2)",
               .help_zh = "标签（x-tagging；key1=value1&key2=value2）"},
        Row<R>{.id = "acl", .field = &R::acl, .help = "ACL value (x-zub-acl)", .help_zh = "ACL 值（x-zub-acl）"},
        Row<R>{.id = "grant_full_control",
               .field = &R::grant_full_control,
               .help = "Grant full control",
               .help_zh = "授予完全控制权限"},
        Row<R>{.id = "grant_read", .field = &R::grant_read, .help = "Grant read", .help_zh = "授予读权限"},
        Row<R>{.id = "grant_read_non_list",
               .field = &R::grant_read_non_list,
               .help = "Grant read without list",
               .help_zh = "授予不含列举的读权限"},
        Row<R>{.id = "grant_read_acp",
               .field = &R::grant_read_acp,
               .help = "Grant read ACP",
               .help_zh = "授予读 ACP 权限"},
        Row<R>{.id = "grant_write", .field = &R::grant_write, .help = "Grant write", .help_zh = "授予写权限"},
        Row<R>{.id = "grant_write_acp",
               .field = &R::grant_write_acp,
               .help = "Grant write ACP",
               .help_zh = "授予写 ACP 权限"},
        // Beyond the copy's own headers: the version part of x-zub-copy-source.
        Row<R>{.id = "source_version_id",
               .field = &R::source_version_id,
               .help = "Version of the source object",
               .help_zh = "源对象的版本"},
    };
    return k;
}

std::span<const Row<ObjectDeleteArgs>> ObjectDeleteArgs::rows() {
    using R = ObjectDeleteArgs;
    static constexpr Row<R> k[] = {
        Row<R>{.id = "uri",
               .field = &R::uri,
               .help = "Object path (zub://bucket/key or --bucket + --key)",
               .help_zh = "对象路径（zub://bucket/key 或 --bucket + --key）",
               .positional = true},
        Row<R>{.id = "bucket", .field = &R::bucket, .help = "Bucket name", .help_zh = "Bucket 名称"},
        Row<R>{.id = "key", .field = &R::key, .help = "Object key", .help_zh = "对象键"},
        Row<R>{.id = "version_id", .field = &R::version_id, .help = "Version ID", .help_zh = "版本 ID"},
        Row<R>{.id = "force",
               .field = &R::force,
               .help = "Confirm destructive delete before execution",
               .help_zh = "执行前确认破坏性的删除操作"},
        Row<R>{.id = "from_modular",
               .field = &R::from_modular,
               .help = "X-From-Modular header",
               .help_zh = "来源模块请求头"},
        Row<R>{.id = "if_match_expires",
               .field = &R::if_match_expires,
               .help = "X-If-Match-Expires header",
               .help_zh = "过期时间匹配条件请求头"},
        Row<R>{.id = "last_modified",
               .field = &R::last_modified,
               .help = "Last-Modified header",
               .help_zh = "最后修改时间请求头"},
        Row<R>{.id = "if_match_create_time",
               .field = &R::if_match_create_time,
               .help = "X-If-Match-CreateTime header",
               .help_zh = "创建时间匹配条件请求头"},
        Row<R>{.id = "if_match", .field = &R::if_match, .help = "If-Match header", .help_zh = "ETAG 匹配请求头"},
        Row<R>{.id = "if_match_tags",
               .field = &R::if_match_tags,
               .help = "X-If-Match-Tags header",
               .help_zh = "标签匹配条件请求头"},
        Row<R>{.id = "if_match_access_time",
               .field = &R::if_match_access_time,
               .help = "X-If-Match-AccessTime header",
               .help_zh = "访问时间匹配条件请求头"},
        Row<R>{.id = "lifecycle_directly_delete_versions",
               .field = &R::lifecycle_directly_delete_versions,
               .help = "x-lifecycle-directly-delete-versions header",
               .help_zh = "生命周期直接删除版本请求头"},
        Row<R>{.id = "if_match_inode_id",
               .field = &R::if_match_inode_id,
               .help = "x-if-match-inode-id header",
               .help_zh = "INODE ID 匹配条件请求头"},
        Row<R>{.id = "parent_inode_id",
               .field = &R::parent_inode_id,
               .help = "x-parent-inode-id header",
               .help_zh = "父 INODE ID 请求头"},
        Row<R>{.id = "only_put_delete_marker",
               .field = &R::only_put_delete_marker,
               .help = "x-only-put-delete-marker header",
               .help_zh = "仅写入删除标记请求头"},
        Row<R>{.id = "inner_properties_timestamp",
               .field = &R::inner_properties_timestamp,
               .help = "X-Inner-Properties-TimeStamp header",
               .help_zh = "内部属性时间戳请求头"},
        Row<R>{.id = "inner_properties_timestamp_nsec",
               .field = &R::inner_properties_timestamp_nsec,
               .help = "X-Inner-Properties-TimeStampNsec header",
               .help_zh = "内部属性时间戳（纳秒）请求头"},
    };
    return k;
}

std::span<const Row<ObjectBatchDeleteArgs>> ObjectBatchDeleteArgs::rows() {
    using R = ObjectBatchDeleteArgs;
    static constexpr Row<R> k[] = {
        ZUB_BUCKET_TARGET,
        Row<R>{.id = "keys",
               .field = &R::keys,
               .help = "Keys to delete (JSON array or comma-separated keys)",
               .help_zh = "要删除的 Key（JSON 数组或逗号分隔的 Key）"},
        Row<R>{.id = "force",
               .field = &R::force,
               .help = "Confirm destructive delete before execution",
               .help_zh = "执行前确认破坏性的删除操作"},
        Row<R>{.id = "recursive",
               .field = &R::recursive,
               .help = "Recursive delete flag (queryRecursive)",
               .help_zh = "递归删除（查询参数 query_recursive）"},
        Row<R>{.id = "skip_trash",
               .field = &R::skip_trash,
               .help = "Skip trash flag (querySkipTrash)",
               .help_zh = "跳过回收站（查询参数 query_skip_trash）"},
        Row<R>{.id = "content_md5",
               .field = &R::content_md5,
               .help = "Content-MD5 header",
               .help_zh = "Content-MD5 请求头"},
    };
    return k;
}

std::span<const Row<ObjectListArgs>> ObjectListArgs::rows() {
    using R = ObjectListArgs;
    static constexpr Row<R> k[] = {
        Row<R>{.id = "uri",
               .field = &R::uri,
               .help = "Object list URI (zub://bucket or zub://bucket/prefix/)",
               .help_zh = "对象列表 URI（zub://bucket 或 zub://bucket/prefix/）",
               .positional = true,
               .check = parse_object_list_uri_value,
               .conflicts = kConfListUri},
        Row<R>{.id = "bucket",
               .field = &R::bucket,
               .help = "Bucket name",
               .help_zh = "Bucket 名称",
               .check = parse_bucket_flag_value},
        Row<R>{.id = "prefix", .field = &R::prefix, .help = "Object prefix", .help_zh = "对象前缀"},
        Row<R>{.id = "delimiter", .field = &R::delimiter, .help = "Delimiter", .help_zh = "分隔符"},
        Row<R>{.id = "max_keys",
               .field = &R::max_keys,
               .help = "Maximum keys per response",
               .help_zh = "每次响应的最大 Key 数",
               .default_value = "1000"},
        Row<R>{.id = "continuation_token",
               .field = &R::continuation_token,
               .help = "Continuation token",
               .help_zh = "续页 token"},
    };
    return k;
}

std::span<const Row<ObjectListVersionsArgs>> ObjectListVersionsArgs::rows() {
    using R = ObjectListVersionsArgs;
    static constexpr Row<R> k[] = {
        ZUB_BUCKET_TARGET,
        Row<R>{.id = "prefix", .field = &R::prefix, .help = "Prefix filter", .help_zh = "前缀过滤"},
        // Paging beyond the first page.
        Row<R>{.id = "key_marker",
               .field = &R::key_marker,
               .help = "Key marker of the page to fetch",
               .help_zh = "要获取页面的 Key 标记"},
        Row<R>{.id = "version_id_marker",
               .field = &R::version_id_marker,
               .help = "Version-id marker of the page to fetch",
               .help_zh = "要获取页面的版本 ID 标记"},
    };
    return k;
}

std::span<const Row<ObjectHeadArgs>> ObjectHeadArgs::rows() {
    using R = ObjectHeadArgs;
    static constexpr Row<R> k[] = {
        Row<R>{.id = "uri",
               .field = &R::uri,
               .help = "Object path (zub://bucket/key or --bucket + --key)",
               .help_zh = "对象路径（zub://bucket/key 或 --bucket + --key）",
               .positional = true},
        Row<R>{.id = "bucket", .field = &R::bucket, .help = "Bucket name", .help_zh = "Bucket 名称"},
        Row<R>{.id = "key", .field = &R::key, .help = "Object key", .help_zh = "对象键"},
        Row<R>{.id = "version_id", .field = &R::version_id, .help = "Version ID", .help_zh = "版本 ID"},
        Row<R>{.id = "if_modified_since",
               .field = &R::if_modified_since,
               .help = "If-Modified-Since header",
               .help_zh = "修改时间晚于条件请求头"},
        Row<R>{.id = "if_unmodified_since",
               .field = &R::if_unmodified_since,
               .help = "If-Unmodified-Since header",
               .help_zh = "修改时间不晚于条件请求头"},
        Row<R>{.id = "if_match",
               .field = &R::if_match,
               .help = "If-Match (ETag condition)",
               .help_zh = "ETAG 匹配条件"},
        Row<R>{.id = "if_none_match",
               .field = &R::if_none_match,
               .help = "If-None-Match (ETag condition)",
               .help_zh = "ETAG 不匹配条件"},
        Row<R>{.id = "range",
               .field = &R::range,
               .help = "Range header (bytes=start-end)",
               .help_zh = "范围请求头（bytes=start-end）"},
        Row<R>{.id = "replicated_from",
               .field = &R::replicated_from,
               .help = "X-Replicated-From header",
               .help_zh = "复制来源请求头"},
        Row<R>{.id = "from_modular",
               .field = &R::from_modular,
               .help = "X-From-Modular header",
               .help_zh = "来源模块请求头"},
    };
    return k;
}

std::span<const Row<ObjectStatArgs>> ObjectStatArgs::rows() {
    using R = ObjectStatArgs;
    static constexpr Row<R> k[] = {
        Row<R>{.id = "uri",
               .field = &R::uri,
               .help = "Object path (zub://bucket/key or --bucket + --key)",
               .help_zh = "对象路径（zub://bucket/key 或 --bucket + --key）",
               .positional = true},
        Row<R>{.id = "bucket", .field = &R::bucket, .help = "Bucket name", .help_zh = "Bucket 名称"},
        Row<R>{.id = "key", .field = &R::key, .help = "Object key", .help_zh = "对象键"},
    };
    return k;
}

std::span<const Row<ObjectSetMetaArgs>> ObjectSetMetaArgs::rows() {
    using R = ObjectSetMetaArgs;
    static constexpr Row<R> k[] = {
        Row<R>{.id = "uri",
               .field = &R::uri,
               .help = "Object path (zub://bucket/key or --bucket + --key)",
               .help_zh = "对象路径（zub://bucket/key 或 --bucket + --key）",
               .positional = true},
        Row<R>{.id = "bucket", .field = &R::bucket, .help = "Bucket name", .help_zh = "Bucket 名称"},
        Row<R>{.id = "key", .field = &R::key, .help = "Object key", .help_zh = "对象键"},
        Row<R>{.id = "meta",
               .field = &R::meta,
               .help = "Metadata (JSON or key1=val1&key2=val2)",
               .help_zh = "元数据（JSON 或 key1=val1&key2=val2）"},
        Row<R>{.id = "version_id", .field = &R::version_id, .help = "Version ID", .help_zh = "版本 ID"},
        Row<R>{.id = "unique_tag",
               .field = &R::unique_tag,
               .help = "Unique tag (x-unique-tag)",
               .help_zh = "唯一标签（x-unique-tag）"},
        Row<R>{.id = "content_type",
               .field = &R::content_type,
               .help = "Content-Type header",
               .help_zh = "Content-Type 请求头"},
    };
    return k;
}

std::span<const Row<ObjectSetTimeArgs>> ObjectSetTimeArgs::rows() {
    using R = ObjectSetTimeArgs;
    static constexpr Row<R> k[] = {
        Row<R>{.id = "uri",
               .field = &R::uri,
               .help = "Object path (zub://bucket/key or --bucket + --key)",
               .help_zh = "对象路径（zub://bucket/key 或 --bucket + --key）",
               .positional = true},
        Row<R>{.id = "bucket", .field = &R::bucket, .help = "Bucket name", .help_zh = "Bucket 名称"},
        Row<R>{.id = "key", .field = &R::key, .help = "Object key", .help_zh = "对象键"},
        Row<R>{.id = "time",
               .field = &R::time,
               .help = "Timestamp (RFC3339 or Unix epoch)",
               .help_zh = "时间戳（RFC3339 或 Unix 纪元秒）"},
        Row<R>{.id = "modify_timestamp",
               .field = &R::modify_timestamp,
               .help = "x-modify-timestamp header",
               .help_zh = "x-modify-timestamp 请求头"},
        Row<R>{.id = "modify_timestamp_ns",
               .field = &R::modify_timestamp_ns,
               .help = "x-modify-timestamp-ns header",
               .help_zh = "x-modify-timestamp-ns 请求头"},
    };
    return k;
}

std::span<const Row<ObjectSetExpiresArgs>> ObjectSetExpiresArgs::rows() {
    using R = ObjectSetExpiresArgs;
    static constexpr Row<R> k[] = {
        Row<R>{.id = "uri",
               .field = &R::uri,
               .help = "Object path (zub://bucket/key or --bucket + --key)",
               .help_zh = "对象路径（zub://bucket/key 或 --bucket + --key）",
               .positional = true},
        Row<R>{.id = "bucket", .field = &R::bucket, .help = "Bucket name", .help_zh = "Bucket 名称"},
        Row<R>{.id = "key", .field = &R::key, .help = "Object key", .help_zh = "对象键"},
        Row<R>{.id = "expires",
               .field = &R::expires,
               .help = "Expiration time (RFC3339 or Unix epoch)",
               .help_zh = "过期时间（RFC3339 或 Unix 纪元秒）"},
        Row<R>{.id = "version_id", .field = &R::version_id, .help = "Version ID", .help_zh = "版本 ID"},
    };
    return k;
}

std::span<const Row<ObjectAppendArgs>> ObjectAppendArgs::rows() {
    using R = ObjectAppendArgs;
    static constexpr Row<R> k[] = {
        Row<R>{.id = "uri",
               .field = &R::uri,
               .help = "Object path (zub://bucket/key or --bucket + --key)",
               .help_zh = "对象路径（zub://bucket/key 或 --bucket + --key）",
               .positional = true},
        Row<R>{.id = "bucket", .field = &R::bucket, .help = "Bucket name", .help_zh = "Bucket 名称"},
        Row<R>{.id = "key", .field = &R::key, .help = "Object key", .help_zh = "对象键"},
        Row<R>{.id = "body",
               .field = &R::body,
               .help = "Body source (file path or inline data)",
               .help_zh = "内容来源（文件路径或内联数据）"},
        Row<R>{.id = "offset", .field = &R::offset, .help = "Append offset", .help_zh = "追加偏移量"},
        Row<R>{.id = "append_last_time",
               .field = &R::append_last_time,
               .help = "Append last time",
               .help_zh = "上次追加时间"},
        Row<R>{.id = "version_id", .field = &R::version_id, .help = "Version ID", .help_zh = "版本 ID"},
        Row<R>{.id = "content_type",
               .field = &R::content_type,
               .help = "Content-Type header",
               .help_zh = "Content-Type 请求头"},
        Row<R>{.id = "content_md5",
               .field = &R::content_md5,
               .help = "Content-MD5 header",
               .help_zh = "Content-MD5 请求头"},
        Row<R>{.id = "content_sha256",
               .field = &R::content_sha256,
               .help = "x-content-sha256 header",
               .help_zh = "x-content-sha256 请求头"},
        Row<R>{.id = "decoded_content_length",
               .field = &R::decoded_content_length,
               .help = "x-decoded-content-length header",
               .help_zh = "解码后内容长度请求头"},
        Row<R>{.id = "object_lock_mode",
               .field = &R::object_lock_mode,
               .help = "Object lock mode",
               .help_zh = "对象锁模式"},
        Row<R>{.id = "object_lock_retain_until_date",
               .field = &R::object_lock_retain_until_date,
               .help = "Object lock retain-until date",
               .help_zh = "对象锁保留截止日期"},
        Row<R>{.id = "acl", .field = &R::acl, .help = "ACL value", .help_zh = "ACL 值"},
        Row<R>{.id = "grant_full_control",
               .field = &R::grant_full_control,
               .help = "Grant full control",
               .help_zh = "授予完全控制权限"},
        Row<R>{.id = "grant_read", .field = &R::grant_read, .help = "Grant read", .help_zh = "授予读权限"},
        Row<R>{.id = "grant_read_non_list",
               .field = &R::grant_read_non_list,
               .help = "Grant read without list",
               .help_zh = "授予不含列举的读权限"},
        Row<R>{.id = "grant_read_acp",
               .field = &R::grant_read_acp,
               .help = "Grant read ACP",
               .help_zh = "授予读 ACP 权限"},
        Row<R>{.id = "grant_write", .field = &R::grant_write, .help = "Grant write", .help_zh = "授予写权限"},
        Row<R>{.id = "grant_write_acp",
               .field = &R::grant_write_acp,
               .help = "Grant write ACP",
               .help_zh = "授予写 ACP 权限"},
        Row<R>{.id = "persistent_headers",
               .field = &R::persistent_headers,
               .help = "Persistent headers list",
               .help_zh = "持久化请求头列表"},
        Row<R>{.id = "traffic_limit", .field = &R::traffic_limit, .help = "Traffic limit", .help_zh = "流量限制"},
        Row<R>{.id = "if_none_match",
               .field = &R::if_none_match,
               .help = "If-None-Match header",
               .help_zh = "ETAG 不匹配请求头"},
        Row<R>{.id = "if_match", .field = &R::if_match, .help = "If-Match header", .help_zh = "ETAG 匹配请求头"},
    };
    return k;
}

std::span<const Row<ObjectSealAppendArgs>> ObjectSealAppendArgs::rows() {
    using R = ObjectSealAppendArgs;
    static constexpr Row<R> k[] = {
        Row<R>{.id = "uri",
               .field = &R::uri,
               .help = "Object path (zub://bucket/key or --bucket + --key)",
               .help_zh = "对象路径（zub://bucket/key 或 --bucket + --key）",
               .positional = true},
        Row<R>{.id = "bucket", .field = &R::bucket, .help = "Bucket name", .help_zh = "Bucket 名称"},
        Row<R>{.id = "key", .field = &R::key, .help = "Object key", .help_zh = "对象键"},
        Row<R>{.id = "offset", .field = &R::offset, .help = "Append offset", .help_zh = "追加偏移量"},
        Row<R>{.id = "version_id", .field = &R::version_id, .help = "Version ID", .help_zh = "版本 ID"},
        Row<R>{.id = "acl", .field = &R::acl, .help = "ACL value", .help_zh = "ACL 值"},
        Row<R>{.id = "grant_full_control",
               .field = &R::grant_full_control,
               .help = "Grant full control",
               .help_zh = "授予完全控制权限"},
        Row<R>{.id = "grant_read", .field = &R::grant_read, .help = "Grant read", .help_zh = "授予读权限"},
        Row<R>{.id = "grant_read_non_list",
               .field = &R::grant_read_non_list,
               .help = "Grant read without list",
               .help_zh = "授予不含列举的读权限"},
        Row<R>{.id = "grant_read_acp",
               .field = &R::grant_read_acp,
               .help = "Grant read ACP",
               .help_zh = "授予读 ACP 权限"},
        Row<R>{.id = "grant_write", .field = &R::grant_write, .help = "Grant write", .help_zh = "授予写权限"},
        Row<R>{.id = "grant_write_acp",
               .field = &R::grant_write_acp,
               .help = "Grant write ACP",
               .help_zh = "授予写 ACP 权限"},
        Row<R>{.id = "if_none_match",
               .field = &R::if_none_match,
               .help = "If-None-Match header",
               .help_zh = "ETAG 不匹配请求头"},
        Row<R>{.id = "if_match", .field = &R::if_match, .help = "If-Match header", .help_zh = "ETAG 匹配请求头"},
    };
    return k;
}

std::span<const Row<ObjectModifyArgs>> ObjectModifyArgs::rows() {
    using R = ObjectModifyArgs;
    static constexpr Row<R> k[] = {
        Row<R>{.id = "uri",
               .field = &R::uri,
               .help = "Object path (zub://bucket/key or --bucket + --key)",
               .help_zh = "对象路径（zub://bucket/key 或 --bucket + --key）",
               .positional = true},
        Row<R>{.id = "bucket", .field = &R::bucket, .help = "Bucket name", .help_zh = "Bucket 名称"},
        Row<R>{.id = "key", .field = &R::key, .help = "Object key", .help_zh = "对象键"},
        Row<R>{.id = "body", .field = &R::body, .help = "File or data to write", .help_zh = "要写入的文件或数据"},
        Row<R>{.id = "offset", .field = &R::offset, .help = "Offset to write at", .help_zh = "写入偏移量"},
        Row<R>{.id = "version_id", .field = &R::version_id, .help = "Version ID", .help_zh = "版本 ID"},
        Row<R>{.id = "content_type",
               .field = &R::content_type,
               .help = "Content-Type header",
               .help_zh = "Content-Type 请求头"},
        Row<R>{.id = "content_md5",
               .field = &R::content_md5,
               .help = "Content-MD5 header",
               .help_zh = "Content-MD5 请求头"},
        Row<R>{.id = "traffic_limit", .field = &R::traffic_limit, .help = "Traffic limit", .help_zh = "流量限制"},
        Row<R>{.id = "if_none_match",
               .field = &R::if_none_match,
               .help = "If-None-Match header",
               .help_zh = "ETAG 不匹配请求头"},
        Row<R>{.id = "if_match", .field = &R::if_match, .help = "If-Match header", .help_zh = "ETAG 匹配请求头"},
    };
    return k;
}

std::span<const Row<ObjectRenameArgs>> ObjectRenameArgs::rows() {
    using R = ObjectRenameArgs;
    static constexpr Row<R> k[] = {
        Row<R>{.id = "source",
               .field = &R::source,
               .help = "Source object path (zub://bucket/key)",
               .help_zh = "源对象路径（zub://bucket/key）",
               .positional = true},
        Row<R>{.id = "destination",
               .field = &R::destination,
               .help = "Destination object path in the same bucket (zub://bucket/key)",
               .help_zh = "同一 Bucket 内的目标对象路径（zub://bucket/key）",
               .positional = true},
        Row<R>{.id = "recursive_mkdir",
               .field = &R::recursive_mkdir,
               .help = "Recursive mkdir (x-recursive-mkdir)",
               .help_zh = "递归创建目录（x-recursive-mkdir）"},
        Row<R>{.id = "not_update_timestamp",
               .field = &R::not_update_timestamp,
               .help = "Do not update timestamp (x-not-update-timestamp)",
               .help_zh = "不更新时间戳（x-not-update-timestamp）"},
        Row<R>{.id = "forbid_overwrite",
               .field = &R::forbid_overwrite,
               .help = "Forbid overwrite (x-forbid-overwrite)",
               .help_zh = "禁止覆盖（x-forbid-overwrite）"},
        Row<R>{.id = "trace_id",
               .field = &R::trace_id,
               .help = "Trace ID (X-Tracer-Traceid)",
               .help_zh = "跟踪 ID（x-tracer-traceid）"},
    };
    return k;
}

std::span<const Row<ObjectRestoreArgs>> ObjectRestoreArgs::rows() {
    using R = ObjectRestoreArgs;
    static constexpr Row<R> k[] = {
        Row<R>{.id = "uri",
               .field = &R::uri,
               .help = "Object path (zub://bucket/key or --bucket + --key)",
               .help_zh = "对象路径（zub://bucket/key 或 --bucket + --key）",
               .positional = true},
        Row<R>{.id = "bucket", .field = &R::bucket, .help = "Bucket name", .help_zh = "Bucket 名称"},
        Row<R>{.id = "key", .field = &R::key, .help = "Object key", .help_zh = "对象键"},
        Row<R>{.id = "days", .field = &R::days, .help = "Restore days", .help_zh = "恢复天数", .default_value = "1"},
        Row<R>{.id = "version_id", .field = &R::version_id, .help = "Version ID", .help_zh = "版本 ID"},
        Row<R>{.id = "content_md5",
               .field = &R::content_md5,
               .help = "Content-MD5 header",
               .help_zh = "Content-MD5 请求头"},
    };
    return k;
}

std::span<const Row<ObjectStatusArgs>> ObjectStatusArgs::rows() {
    using R = ObjectStatusArgs;
    static constexpr Row<R> k[] = {
        Row<R>{.id = "uri",
               .field = &R::uri,
               .help = "Object path (zub://bucket/key or --bucket + --key)",
               .help_zh = "对象路径（zub://bucket/key 或 --bucket + --key）",
               .positional = true},
        Row<R>{.id = "bucket", .field = &R::bucket, .help = "Bucket name", .help_zh = "Bucket 名称"},
        Row<R>{.id = "key", .field = &R::key, .help = "Object key", .help_zh = "对象键"},
    };
    return k;
}

std::span<const Row<ObjectGetAclArgs>> ObjectGetAclArgs::rows() {
    using R = ObjectGetAclArgs;
    static constexpr Row<R> k[] = {
        Row<R>{.id = "uri",
               .field = &R::uri,
               .help = "Object path (zub://bucket/key or --bucket + --key)",
               .help_zh = "对象路径（zub://bucket/key 或 --bucket + --key）",
               .positional = true},
        Row<R>{.id = "bucket", .field = &R::bucket, .help = "Bucket name", .help_zh = "Bucket 名称"},
        Row<R>{.id = "key", .field = &R::key, .help = "Object key", .help_zh = "对象键"},
        Row<R>{.id = "version_id", .field = &R::version_id, .help = "Version ID", .help_zh = "版本 ID"},
    };
    return k;
}

std::span<const Row<ObjectSetAclArgs>> ObjectSetAclArgs::rows() {
    using R = ObjectSetAclArgs;
    static constexpr Row<R> k[] = {
        Row<R>{.id = "uri",
               .field = &R::uri,
               .help = "Object path (zub://bucket/key or --bucket + --key)",
               .help_zh = "对象路径（zub://bucket/key 或 --bucket + --key）",
               .positional = true},
        Row<R>{.id = "bucket", .field = &R::bucket, .help = "Bucket name", .help_zh = "Bucket 名称"},
        Row<R>{.id = "key", .field = &R::key, .help = "Object key", .help_zh = "对象键"},
        Row<R>{.id = "acl",
               .field = &R::acl,
               .help = "ACL value (private, public-read, public-read-write, authenticated-read)",
               .help_zh = "ACL 值（private、public-read、public-read-write、authenticated-read）"},
        Row<R>{.id = "version_id", .field = &R::version_id, .help = "Version ID", .help_zh = "版本 ID"},
    };
    return k;
}

std::span<const Row<ObjectGetTaggingArgs>> ObjectGetTaggingArgs::rows() {
    using R = ObjectGetTaggingArgs;
    static constexpr Row<R> k[] = {
        Row<R>{.id = "uri",
               .field = &R::uri,
               .help = "Object path (zub://bucket/key or --bucket + --key)",
               .help_zh = "对象路径（zub://bucket/key 或 --bucket + --key）",
               .positional = true},
        Row<R>{.id = "bucket", .field = &R::bucket, .help = "Bucket name", .help_zh = "Bucket 名称"},
        Row<R>{.id = "key", .field = &R::key, .help = "Object key", .help_zh = "对象键"},
        Row<R>{.id = "version_id", .field = &R::version_id, .help = "Version ID", .help_zh = "版本 ID"},
    };
    return k;
}

std::span<const Row<ObjectSetTaggingArgs>> ObjectSetTaggingArgs::rows() {
    using R = ObjectSetTaggingArgs;
    static constexpr Row<R> k[] = {
        Row<R>{.id = "uri",
               .field = &R::uri,
               .help = "Object path (zub://bucket/key or --bucket + --key)",
               .help_zh = "对象路径（zub://bucket/key 或 --bucket + --key）",
               .positional = true},
        Row<R>{.id = "bucket", .field = &R::bucket, .help = "Bucket name", .help_zh = "Bucket 名称"},
        Row<R>{.id = "key", .field = &R::key, .help = "Object key", .help_zh = "对象键"},
        Row<R>{.id = "tags",
               .field = &R::tags,
               .help = "Tags (JSON or key1=val1&key2=val2)",
               .help_zh = "标签（JSON 或 key1=val1&key2=val2）"},
    };
    return k;
}

std::span<const Row<ObjectDeleteTaggingArgs>> ObjectDeleteTaggingArgs::rows() {
    using R = ObjectDeleteTaggingArgs;
    static constexpr Row<R> k[] = {
        Row<R>{.id = "uri",
               .field = &R::uri,
               .help = "Object path (zub://bucket/key or --bucket + --key)",
               .help_zh = "对象路径（zub://bucket/key 或 --bucket + --key）",
               .positional = true},
        Row<R>{.id = "bucket", .field = &R::bucket, .help = "Bucket name", .help_zh = "Bucket 名称"},
        Row<R>{.id = "key", .field = &R::key, .help = "Object key", .help_zh = "对象键"},
        Row<R>{.id = "force",
               .field = &R::force,
               .help = "Confirm destructive delete before execution",
               .help_zh = "执行前确认破坏性的删除操作"},
    };
    return k;
}

std::span<const Row<ObjectLinkArgs>> ObjectLinkArgs::rows() {
    using R = ObjectLinkArgs;
    static constexpr Row<R> k[] = {
        Row<R>{.id = "uri",
               .field = &R::uri,
               .help = "Object path (zub://bucket/key or --bucket + --key)",
               .help_zh = "对象路径（zub://bucket/key 或 --bucket + --key）",
               .positional = true},
        Row<R>{.id = "bucket", .field = &R::bucket, .help = "Bucket name", .help_zh = "Bucket 名称"},
        Row<R>{.id = "key", .field = &R::key, .help = "Object key", .help_zh = "对象键"},
        Row<R>{.id = "source_key",
               .field = &R::source_key,
               .help = "Source object key to link to",
               .help_zh = "要链接到的源对象 Key"},
        Row<R>{.id = "acl", .field = &R::acl, .help = "ACL value", .help_zh = "ACL 值"},
        Row<R>{.id = "grant_full_control",
               .field = &R::grant_full_control,
               .help = "Grant full control",
               .help_zh = "授予完全控制权限"},
        Row<R>{.id = "grant_read", .field = &R::grant_read, .help = "Grant read permission", .help_zh = "授予读权限"},
        Row<R>{.id = "grant_read_non_list",
               .field = &R::grant_read_non_list,
               .help = "Grant read without list permission",
               .help_zh = "授予不含列举的读权限"},
        Row<R>{.id = "grant_read_acp",
               .field = &R::grant_read_acp,
               .help = "Grant read ACP permission",
               .help_zh = "授予读 ACP 权限"},
        Row<R>{
            .id = "grant_write", .field = &R::grant_write, .help = "Grant write permission", .help_zh = "授予写权限"},
        Row<R>{.id = "grant_write_acp",
               .field = &R::grant_write_acp,
               .help = "Grant write ACP permission",
               .help_zh = "授予写 ACP 权限"},
        Row<R>{.id = "tagging",
               .field = &R::tagging,
               .help = "Object tags (key1=value1&key2=value2)",
               .help_zh = "对象标签（key1=value1&key2=value2）"},
    };
    return k;
}

std::span<const Row<ObjectGetSymlinkArgs>> ObjectGetSymlinkArgs::rows() {
    using R = ObjectGetSymlinkArgs;
    static constexpr Row<R> k[] = {
        Row<R>{.id = "uri",
               .field = &R::uri,
               .help = "Object path (zub://bucket/key or --bucket + --key)",
               .help_zh = "对象路径（zub://bucket/key 或 --bucket + --key）",
               .positional = true},
        Row<R>{.id = "bucket", .field = &R::bucket, .help = "Bucket name", .help_zh = "Bucket 名称"},
        Row<R>{.id = "key", .field = &R::key, .help = "Object key", .help_zh = "对象键"},
        Row<R>{.id = "version_id", .field = &R::version_id, .help = "Version ID", .help_zh = "版本 ID"},
    };
    return k;
}

std::span<const Row<ObjectCreateSymlinkArgs>> ObjectCreateSymlinkArgs::rows() {
    using R = ObjectCreateSymlinkArgs;
    static constexpr Row<R> k[] = {
        Row<R>{.id = "bucket", .field = &R::bucket, .help = "Bucket name", .help_zh = "Bucket 名称"},
        Row<R>{.id = "key", .field = &R::key, .help = "Symlink key", .help_zh = "软链接 Key"},
        Row<R>{.id = "target_key", .field = &R::target_key, .help = "Target object key", .help_zh = "目标对象 Key"},
        Row<R>{.id = "target_bucket",
               .field = &R::target_bucket,
               .help = "Target bucket (if different)",
               .help_zh = "目标 Bucket（不同时填写）"},
        Row<R>{.id = "acl", .field = &R::acl, .help = "ACL value", .help_zh = "ACL 值"},
        Row<R>{.id = "grant_full_control",
               .field = &R::grant_full_control,
               .help = "Grant full control",
               .help_zh = "授予完全控制权限"},
        Row<R>{.id = "grant_read", .field = &R::grant_read, .help = "Grant read permission", .help_zh = "授予读权限"},
        Row<R>{.id = "grant_read_non_list",
               .field = &R::grant_read_non_list,
               .help = "Grant read without list permission",
               .help_zh = "授予不含列举的读权限"},
        Row<R>{.id = "grant_read_acp",
               .field = &R::grant_read_acp,
               .help = "Grant read ACP permission",
               .help_zh = "授予读 ACP 权限"},
        Row<R>{
            .id = "grant_write", .field = &R::grant_write, .help = "Grant write permission", .help_zh = "授予写权限"},
        Row<R>{.id = "grant_write_acp",
               .field = &R::grant_write_acp,
               .help = "Grant write ACP permission",
               .help_zh = "授予写 ACP 权限"},
        Row<R>{.id = "tagging",
               .field = &R::tagging,
               .help = "Object tags (key1=value1&key2=value2)",
               .help_zh = "对象标签（key1=value1&key2=value2）"},
    };
    return k;
}

std::span<const Row<ObjectGetFetchTaskArgs>> ObjectGetFetchTaskArgs::rows() {
    using R = ObjectGetFetchTaskArgs;
    static constexpr Row<R> k[] = {
        ZUB_BUCKET_TARGET,
        Row<R>{.id = "task_id", .field = &R::task_id, .help = "Task ID", .help_zh = "任务 ID"},
    };
    return k;
}

std::span<const Row<ObjectCreateFetchTaskArgs>> ObjectCreateFetchTaskArgs::rows() {
    using R = ObjectCreateFetchTaskArgs;
    static constexpr Row<R> k[] = {
        ZUB_BUCKET_TARGET,
        Row<R>{.id = "key", .field = &R::key, .help = "Object key", .help_zh = "对象键"},
        Row<R>{.id = "source_url",
               .field = &R::source_url,
               .help = "Source URL to fetch from",
               .help_zh = "要抓取的源 URL"},
        Row<R>{
            .id = "etag_pattern", .field = &R::etag_pattern, .help = "ETag pattern hint", .help_zh = "ETAG 模式提示"},
        Row<R>{.id = "traffic_limit",
               .field = &R::traffic_limit,
               .help = "Traffic limit in bps",
               .help_zh = "流量限制（比特每秒）"},
        Row<R>{.id = "if_unmodified_since",
               .field = &R::if_unmodified_since,
               .help = "Unmodified-since condition",
               .help_zh = "未修改时间条件"},
        Row<R>{.id = "if_none_match",
               .field = &R::if_none_match,
               .help = "If-None-Match condition",
               .help_zh = "ETAG 不匹配条件"},
        Row<R>{.id = "if_match", .field = &R::if_match, .help = "If-Match condition", .help_zh = "ETAG 匹配条件"},
        Row<R>{.id = "object_lock_mode",
               .field = &R::object_lock_mode,
               .help = "Object lock mode",
               .help_zh = "对象锁模式"},
        Row<R>{.id = "object_lock_retain_until_date",
               .field = &R::object_lock_retain_until_date,
               .help = "Object lock retain-until date",
               .help_zh = "对象锁保留截止日期"},
        Row<R>{.id = "acl", .field = &R::acl, .help = "ACL value", .help_zh = "ACL 值"},
        Row<R>{.id = "grant_full_control",
               .field = &R::grant_full_control,
               .help = "Grant full control",
               .help_zh = "授予完全控制权限"},
        Row<R>{.id = "grant_read", .field = &R::grant_read, .help = "Grant read permission", .help_zh = "授予读权限"},
        Row<R>{.id = "grant_read_non_list",
               .field = &R::grant_read_non_list,
               .help = "Grant read without list permission",
               .help_zh = "授予不含列举的读权限"},
        Row<R>{.id = "grant_read_acp",
               .field = &R::grant_read_acp,
               .help = "Grant read ACP permission",
               .help_zh = "授予读 ACP 权限"},
        Row<R>{
            .id = "grant_write", .field = &R::grant_write, .help = "Grant write permission", .help_zh = "授予写权限"},
        Row<R>{.id = "grant_write_acp",
               .field = &R::grant_write_acp,
               .help = "Grant write ACP permission",
               .help_zh = "授予写 ACP 权限"},
    };
    return k;
}

std::span<const Row<ObjectFetchArgs>> ObjectFetchArgs::rows() {
    using R = ObjectFetchArgs;
    static constexpr Row<R> k[] = {
        ZUB_BUCKET_TARGET,
        Row<R>{.id = "key", .field = &R::key, .help = "Object key", .help_zh = "对象键"},
        Row<R>{.id = "source_url",
               .field = &R::source_url,
               .help = "Source URL to fetch from",
               .help_zh = "要抓取的源 URL"},
        Row<R>{.id = "storage_class", .field = &R::storage_class, .help = "Storage class", .help_zh = "存储类型"},
        Row<R>{.id = "meta",
               .field = &R::meta,
               .help = "Custom metadata (key1=val1&key2=val2)",
               .help_zh = "自定义元数据（key1=val1&key2=val2）"},
    };
    return k;
}

std::span<const Row<ObjectSetRetentionArgs>> ObjectSetRetentionArgs::rows() {
    using R = ObjectSetRetentionArgs;
    static constexpr Row<R> k[] = {
        Row<R>{.id = "uri",
               .field = &R::uri,
               .help = "Object path (zub://bucket/key or --bucket + --key)",
               .help_zh = "对象路径（zub://bucket/key 或 --bucket + --key）",
               .positional = true},
        Row<R>{.id = "bucket", .field = &R::bucket, .help = "Bucket name", .help_zh = "Bucket 名称"},
        Row<R>{.id = "key", .field = &R::key, .help = "Object key", .help_zh = "对象键"},
        Row<R>{.id = "mode",
               .field = &R::mode,
               .help = "Retention mode (COMPLIANCE)",
               .help_zh = "保留模式（COMPLIANCE）"},
        Row<R>{.id = "retain_until_date",
               .field = &R::retain_until_date,
               .help = "Retain until date (RFC3339)",
               .help_zh = "保留截止日期（RFC3339）"},
        Row<R>{.id = "version_id", .field = &R::version_id, .help = "Version ID", .help_zh = "版本 ID"},
        Row<R>{.id = "content_md5",
               .field = &R::content_md5,
               .help = "Content-MD5 header",
               .help_zh = "Content-MD5 请求头"},
        // A retention change cannot be undone: it passes the force gate too.
        Row<R>{.id = "force",
               .field = &R::force,
               .help = "Confirm the retention change before execution",
               .help_zh = "执行前确认保留策略变更"},
    };
    return k;
}

std::span<const Row<ObjectGetRetentionArgs>> ObjectGetRetentionArgs::rows() {
    using R = ObjectGetRetentionArgs;
    static constexpr Row<R> k[] = {
        Row<R>{.id = "uri",
               .field = &R::uri,
               .help = "Object path (zub://bucket/key or --bucket + --key)",
               .help_zh = "对象路径（zub://bucket/key 或 --bucket + --key）",
               .positional = true},
        Row<R>{.id = "bucket", .field = &R::bucket, .help = "Bucket name", .help_zh = "Bucket 名称"},
        Row<R>{.id = "key", .field = &R::key, .help = "Object key", .help_zh = "对象键"},
        Row<R>{.id = "version_id", .field = &R::version_id, .help = "Version ID", .help_zh = "版本 ID"},
    };
    return k;
}

std::span<const SubcommandRow> object_subcommand_table() {
    return kTable;
}

std::expected<ObjectCommand, ParseError> ObjectCommand::from_arg_matches(const Matches& group) {
    auto a = read_group<ObjectAction>(kTable, group);
    if (!a) return std::unexpected(std::move(a.error()));
    return ObjectCommand{std::move(*a)};
}

const mirel::cli::CommandSpec& object_command_spec() {
    static const mirel::cli::CommandSpec spec{.name = "object",
                                              .about = "Object core APIs",
                                              .about_zh = "对象核心 API",
                                              .after_help = kAfterHelp,
                                              .subcommands = subcommand_specs<ObjectAction>(kTable),
                                              .group_id = "ObjectCommand"};
    return spec;
}

}  // namespace mirel::zub::cli
