// Records, subcommand table and group help of `qo-zub object`.
#include "zub/cli/object_args.hpp"

#include "zub/cli/core_rows.hpp"
#include "zub/cli/group_about.hpp"
#include "zub/cli/phrase_texts.hpp"
#include "zub/cli/target_values.hpp"

namespace mirel::zub::cli {

namespace {

// Each row gives a record name, the subcommand word and the about text in English and Chinese.
// Both read_command() and group_command() get this table together with ObjectAction, so the rows
// and the alternatives of that type have to stay in step: a row moved or inserted here alone would
// pair a word with another subcommand's record. The rows() functions below follow the same order,
// which makes it easy to check that each of the 32 words has its record.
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

// One string made of adjacent literals. Every line but the last ends in \n, so a line added at the
// end needs a \n on the present last one, or the two examples run together.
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

// Two rows guard against overwriting, if_none_match and forbid_overwrite; they stand for different
// headers and are stored separately. The grants macro takes the ACL help text as arguments, so
// this table can mention the header name while others leave it out. The 5GB limit appears only in
// the subcommand's about text, not in any row.
std::span<const Row<ObjectUploadArgs>> ObjectUploadArgs::rows() {
    using R = ObjectUploadArgs;
    // The array must be static because the caller receives a span that points into it. Being
    // constexpr, it is built at compile time, so a call to rows() costs no setup and a row with a
    // misspelled member does not compile.
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        ZUB_ROW(body, "File to upload (or - for stdin)", "要上传的文件（- 表示 stdin）"),
        ZUB_ROW(content_type, "Content type", "内容类型"),
        ZUB_ROW(storage_class,
                "Storage class for qo-zub uploads; QuillZUB zub object upload does not support creation-time override",
                "qo-zub 上传使用的存储类型；QuillZUB zub object upload 不支持创建时覆盖"),
        ZUB_ROW(meta, "Custom metadata (key1=val1&key2=val2)", "自定义元数据（key1=val1&key2=val2）"),
        ZUB_ROW(net_speed_test, "Net speed test marker header (X-Zub-Net-Speed-Test)",
                "网络测速标记请求头（x-zub-net-speed-test）"),
        ZUB_GRANTS_SHORT_AFTER("ACL value (x-zub-acl)", "ACL 值（x-zub-acl）"),
        ZUB_ROW(tagging, "Object tagging (key1=value1&key2=value2)", "对象标签（key1=value1&key2=value2）"),
        ZUB_ROW(object_lock_mode, "Object lock mode (x-object-lock-mode)", "对象锁模式（x-object-lock-mode）"),
        ZUB_ROW(object_lock_retain_until_date, "Object lock retain until date (x-object-lock-retain-until-date)",
                "对象锁保留截止日期（x-object-lock-retain-until-date）"),
        ZUB_ROW(if_none_match, "Prevent overwrite if object exists (if-none-match: *)",
                "对象已存在时禁止覆盖（if-none-match: *）"),
        ZUB_ROW(forbid_overwrite, "Forbid overwrite (x-zub-forbid-overwrite)", "禁止覆盖（x-zub-forbid-overwrite）"),
        ZUB_ROW(content_md5, "Content-MD5 for integrity check", "用于完整性校验的 Content-MD5"),
        ZUB_TEXT_NUMBER_ROW(traffic_limit, "Traffic limit in bps (x-traffic-limit)", "流量限制，单位比特每秒"),
        ZUB_ROW(persistent_headers, "Persistent custom response headers (x-persistent-headers)",
                "持久化自定义响应头（x-persistent-headers）"),
        ZUB_ROW(etag_pattern, "ETag pattern hint (x-etag-pattern)", "ETAG 模式提示（x-etag-pattern）"),
    };
    // The conversion to a span carries the array length, so rows can be added or removed without
    // touching this line.
    return k;
}

// body is the place to write to here, whereas in upload it is the place to read from; '-'
// accordingly means stdout instead of stdin. The response_ rows change headers of the answer,
// while range and the if_ rows describe the request. range picks bytes and part_number picks a
// whole part of a multipart upload, so they are two separate ways to read less than the full
// object.
std::span<const Row<ObjectDownloadArgs>> ObjectDownloadArgs::rows() {
    using R = ObjectDownloadArgs;
    // The English text for version_id comes from phrase_en and is shared by the tables that offer
    // it. The Chinese text is a literal in each table, so a change of wording has to be repeated
    // in every one.
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        ZUB_ROW(body, "Output file (or - for stdout)", "输出文件（- 表示 stdout）"),
        ZUB_ROW(version_id, phrase_en::version_id, "版本 ID"),
        ZUB_ROW(range, "Range header (bytes=start-end)", "范围请求头（bytes=start-end）"),
        ZUB_ROW(if_modified_since, "If-Modified-Since header", "修改时间晚于条件请求头"),
        ZUB_ROW(if_unmodified_since, "If-Unmodified-Since header", "修改时间不晚于条件请求头"),
        ZUB_ROW(if_match, "If-Match (ETag condition)", "ETAG 匹配条件"),
        ZUB_ROW(if_none_match, "If-None-Match (ETag condition)", "ETAG 不匹配条件"),
        ZUB_TEXT_NUMBER_ROW(traffic_limit, "Traffic limit in bps (x-traffic-limit)", "流量限制，单位比特每秒"),
        ZUB_ROW(response_content_type, "Override response Content-Type", "覆盖响应的 Content-Type"),
        ZUB_ROW(response_content_disposition, "Override response Content-Disposition", "覆盖响应的内容处置头"),
        ZUB_ROW(response_cache_control, "Override response Cache-Control", "覆盖响应的缓存控制头"),
        ZUB_ROW(response_expires, "Override response Expires", "覆盖响应的过期时间头"),
        ZUB_TEXT_NUMBER_ROW(part_number, "Read specific part number of multipart upload", "读取分片上传的指定分片号"),
        ZUB_ROW(replicated_from, "X-Replicated-From header", "复制来源请求头"),
        ZUB_ROW(from_modular, "X-From-Modular header", "来源模块请求头"),
    };
    return k;
}

// A much smaller set than upload: content, type, storage class and metadata. The help for body
// does not offer '-' for stdin, which upload's does, so the two texts should not be merged.
std::span<const Row<ObjectFormUploadArgs>> ObjectFormUploadArgs::rows() {
    using R = ObjectFormUploadArgs;
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        ZUB_ROW(body, "File to upload", "要上传的文件"),
        ZUB_ROW(content_type, "Content type", "内容类型"),
        ZUB_ROW(storage_class, "Storage class", "存储类型"),
        ZUB_ROW(meta, "Custom metadata (key1=val1&key2=val2)", "自定义元数据（key1=val1&key2=val2）"),
    };
    return k;
}

// Both ends are full URIs, so there is no object target here. Conditions come in two families:
// those starting with copy_source_ apply to the source, and the plain if_ ones are separate fields
// with their own rows. range also refers to the source, although the same id in download refers to
// the object being fetched.
std::span<const Row<ObjectCopyArgs>> ObjectCopyArgs::rows() {
    using R = ObjectCopyArgs;
    // The first two rows are written out because they set positional, which ZUB_ROW has no
    // argument for. Keep source ahead of destination: the group's example types src.txt first and
    // dest.txt second, and swapping them would reverse the copy.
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
        ZUB_ROW(range, "Source byte range", "源对象字节范围"),
        ZUB_ROW(copy_source_if_modified_since, "Source modified-since condition", "源对象修改时间晚于条件"),
        ZUB_ROW(copy_source_if_unmodified_since, "Source unmodified-since condition", "源对象修改时间不晚于条件"),
        ZUB_ROW(etag_pattern, "ETag pattern hint", "ETAG 模式提示"),
        ZUB_ROW(metadata_directive, "Metadata directive", "元数据指令"),
        ZUB_ROW(tagging_directive, "Tagging directive", "标签指令"),
        ZUB_ROW(unique_tag, "Unique tag (x-unique-tag)", "唯一标签（x-unique-tag）"),
        ZUB_ROW(copy_source_last_modified, "Copy source last modified (x-zub-copy-source-last-modified)",
                "复制源最后修改时间（x-zub-copy-source-last-modified）"),
        ZUB_ROW(data_id, "Data ID (x-data-id)", "数据 ID（x-data-id）"),
        ZUB_ROW(finger_print, "Fingerprint (x-finger-print)", "指纹（x-finger-print）"),
        ZUB_ROW(internal_metadata_directive, "Internal metadata directive (x-internal-metadata-directive)",
                "内部元数据指令（x-internal-metadata-directive）"),
        ZUB_ROW(crr_source_timestamp_nsec, "CRR source timestamp nsec (x-crr-source-timestamp-nsec)",
                "跨区域复制源时间戳纳秒（x-crr-source-timestamp-nsec）"),
        ZUB_ROW(crr_proxy, "CRR proxy (x-crr-proxy)", "跨区域复制代理（x-crr-proxy）"),
        ZUB_ROW(crr_source_bucket_version_status,
                "CRR source bucket version status (x-crr-source-bucket-version-status)",
                "跨区域复制源 Bucket 版本状态（x-crr-source-bucket-version-status）"),
        ZUB_TEXT_NUMBER_ROW(traffic_limit, "Traffic limit (x-traffic-limit)", "流量限制（x-traffic-limit）"),
        ZUB_ROW(object_lock_mode, "Object lock mode (x-object-lock-mode)", "对象锁模式（x-object-lock-mode）"),
        ZUB_ROW(object_lock_retain_until_date, "Object lock retain-until date (x-object-lock-retain-until-date)",
                "对象锁保留截止日期（x-object-lock-retain-until-date）"),
        ZUB_ROW(if_unmodified_since, "If-Unmodified-Since (x-if-unmodified-since)",
                "修改时间不晚于条件（x-if-unmodified-since）"),
        ZUB_ROW(if_none_match, "If-None-Match", "ETAG 不匹配条件"),
        ZUB_ROW(if_match, "If-Match", "ETAG 匹配条件"),
        ZUB_ROW(persistent_headers, "Persistent headers list (x-persistent-headers)",
                "持久化请求头列表（x-persistent-headers）"),
        ZUB_ROW(tagging, "Tagging (x-tagging; key1=value1&key2=value2)", "标签（x-tagging；key1=value1&key2=value2）"),
        ZUB_GRANTS_SHORT_AFTER("ACL value (x-zub-acl)", "ACL 值（x-zub-acl）"),
    };
    return k;
}

// Most of the rows are preconditions or directives named after one request header each. The inner
// properties timestamp is spread over two headers, one of them for the nanoseconds, so the two
// values are kept in separate fields. force records the caller's confirmation; the row alone does
// not block a delete without it.
std::span<const Row<ObjectDeleteArgs>> ObjectDeleteArgs::rows() {
    using R = ObjectDeleteArgs;
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        ZUB_ROW(version_id, phrase_en::version_id, "版本 ID"),
        ZUB_ROW(force, "Confirm destructive delete before execution", "执行前确认破坏性的删除操作"),
        ZUB_ROW(from_modular, "X-From-Modular header", "来源模块请求头"),
        ZUB_ROW(if_match_expires, "X-If-Match-Expires header", "过期时间匹配条件请求头"),
        ZUB_ROW(last_modified, "Last-Modified header", "最后修改时间请求头"),
        ZUB_ROW(if_match_create_time, "X-If-Match-CreateTime header", "创建时间匹配条件请求头"),
        ZUB_ROW(if_match, "If-Match header", "ETAG 匹配请求头"),
        ZUB_ROW(if_match_tags, "X-If-Match-Tags header", "标签匹配条件请求头"),
        ZUB_ROW(if_match_access_time, "X-If-Match-AccessTime header", "访问时间匹配条件请求头"),
        ZUB_ROW(lifecycle_directly_delete_versions, "x-lifecycle-directly-delete-versions header",
                "生命周期直接删除版本请求头"),
        ZUB_ROW(if_match_inode_id, "x-if-match-inode-id header", "INODE ID 匹配条件请求头"),
        ZUB_ROW(parent_inode_id, "x-parent-inode-id header", "父 INODE ID 请求头"),
        ZUB_ROW(only_put_delete_marker, "x-only-put-delete-marker header", "仅写入删除标记请求头"),
        ZUB_ROW(inner_properties_timestamp, "X-Inner-Properties-TimeStamp header", "内部属性时间戳请求头"),
        ZUB_ROW(inner_properties_timestamp_nsec, "X-Inner-Properties-TimeStampNsec header",
                "内部属性时间戳（纳秒）请求头"),
    };
    return k;
}

// A bucket target is used because the objects are named in keys. The help allows two spellings:
// a,b stands for two keys, and so does the JSON array ["a","b"]. A key that itself contains a
// comma needs the JSON form, since ["a,b"] is one key. The row keeps the text as given and does
// not split it.
std::span<const Row<ObjectBatchDeleteArgs>> ObjectBatchDeleteArgs::rows() {
    using R = ObjectBatchDeleteArgs;
    static constexpr Row<R> k[] = {
        ZUB_BUCKET_TARGET,
        ZUB_ROW(keys, "Keys to delete (JSON array or comma-separated keys)",
                "要删除的 Key（JSON 数组或逗号分隔的 Key）"),
        ZUB_ROW(force, "Confirm destructive delete before execution", "执行前确认破坏性的删除操作"),
        ZUB_ROW(recursive, "Recursive delete flag (queryRecursive)", "递归删除（查询参数 query_recursive）"),
        ZUB_ROW(skip_trash, "Skip trash flag (querySkipTrash)", "跳过回收站（查询参数 query_skip_trash）"),
        ZUB_ROW(content_md5, "Content-MD5 header", "Content-MD5 请求头"),
    };
    return k;
}

std::span<const Row<ObjectListArgs>> ObjectListArgs::rows() {
    using R = ObjectListArgs;
    // Three rows are spelled out in full because they need a check, a conflict list or a default.
    // The default of max_keys is written as text, "1000", and applies when the flag is absent.
    // continuation_token carries on from an earlier page, so a listing longer than max_keys takes
    // several calls.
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
        ZUB_ROW(prefix, "Object prefix", "对象前缀"),
        ZUB_ROW(delimiter, "Delimiter", "分隔符"),
        Row<R>{.id = "max_keys",
               .field = &R::max_keys,
               .help = "Maximum keys per response",
               .help_zh = "每次响应的最大 Key 数",
               .default_value = "1000"},
        ZUB_ROW(continuation_token, "Continuation token", "续页 token"),
    };
    return k;
}

// The positional here names a bucket alone, so a prefix has to come through --prefix. That differs
// from list, whose URI can hold both.
std::span<const Row<ObjectListVersionsArgs>> ObjectListVersionsArgs::rows() {
    using R = ObjectListVersionsArgs;
    static constexpr Row<R> k[] = {
        ZUB_BUCKET_TARGET,
        ZUB_ROW(prefix, "Prefix filter", "前缀过滤"),
    };
    return k;
}

// Repeats download's conditions, range and version_id but has no body or response_ rows, as the
// request returns headers and no content. When a condition's help text changes in one of the two
// tables, the other has the same text to update.
std::span<const Row<ObjectHeadArgs>> ObjectHeadArgs::rows() {
    using R = ObjectHeadArgs;
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        ZUB_ROW(version_id, phrase_en::version_id, "版本 ID"),
        ZUB_ROW(if_modified_since, "If-Modified-Since header", "修改时间晚于条件请求头"),
        ZUB_ROW(if_unmodified_since, "If-Unmodified-Since header", "修改时间不晚于条件请求头"),
        ZUB_ROW(if_match, "If-Match (ETag condition)", "ETAG 匹配条件"),
        ZUB_ROW(if_none_match, "If-None-Match (ETag condition)", "ETAG 不匹配条件"),
        ZUB_ROW(range, "Range header (bytes=start-end)", "范围请求头（bytes=start-end）"),
        ZUB_ROW(replicated_from, "X-Replicated-From header", "复制来源请求头"),
        ZUB_ROW(from_modular, "X-From-Modular header", "来源模块请求头"),
    };
    return k;
}

// Nothing beyond the object itself is needed. The table has the same content as the one for
// status, yet each has its own record type, so the two subcommands stay distinct once parsed.
std::span<const Row<ObjectStatArgs>> ObjectStatArgs::rows() {
    using R = ObjectStatArgs;
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
    };
    return k;
}

// meta accepts JSON here as well as key1=val1&key2=val2, while the help of upload, form-upload and
// fetch describes only the second form. Code that reads this field therefore has to tell the two
// spellings apart.
std::span<const Row<ObjectSetMetaArgs>> ObjectSetMetaArgs::rows() {
    using R = ObjectSetMetaArgs;
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        ZUB_ROW(meta, "Metadata (JSON or key1=val1&key2=val2)", "元数据（JSON 或 key1=val1&key2=val2）"),
        ZUB_ROW(version_id, phrase_en::version_id, "版本 ID"),
        ZUB_ROW(unique_tag, "Unique tag (x-unique-tag)", "唯一标签（x-unique-tag）"),
        ZUB_ROW(content_type, "Content-Type header", "Content-Type 请求头"),
    };
    return k;
}

// time takes either a date text or epoch seconds, so 86400 means one day after the epoch. The two
// modify_timestamp rows are passed under their own header names, and the _ns one is a separate
// value and not a suffix to be joined to the first.
std::span<const Row<ObjectSetTimeArgs>> ObjectSetTimeArgs::rows() {
    using R = ObjectSetTimeArgs;
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        ZUB_ROW(time, "Timestamp (RFC3339 or Unix epoch)", "时间戳（RFC3339 或 Unix 纪元秒）"),
        ZUB_ROW(modify_timestamp, "x-modify-timestamp header", "x-modify-timestamp 请求头"),
        ZUB_ROW(modify_timestamp_ns, "x-modify-timestamp-ns header", "x-modify-timestamp-ns 请求头"),
    };
    return k;
}

// expires is written out because ZUB_ROW has no argument for json_type. The help still offers both
// spellings, so the field has to be read as a date text or as epoch seconds even though tools are
// shown an integer.
std::span<const Row<ObjectSetExpiresArgs>> ObjectSetExpiresArgs::rows() {
    using R = ObjectSetExpiresArgs;
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        // Agents are shown the epoch-seconds form, as for a presigned URL.
        Row<R>{.id = "expires", .field = &R::expires, .help = "Expiration time (RFC3339 or Unix epoch)",
               .help_zh = "过期时间（RFC3339 或 Unix 纪元秒）", .json_type = "integer"},
        ZUB_ROW(version_id, phrase_en::version_id, "版本 ID"),
    };
    return k;
}

// offset says where the new data goes and append_last_time is a separate value about the previous
// append. The lock, grant and persistent header rows are the ones upload has too, but their help
// leaves out the header names here.
std::span<const Row<ObjectAppendArgs>> ObjectAppendArgs::rows() {
    using R = ObjectAppendArgs;
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        ZUB_ROW(body, "Body source (file path or inline data)", "内容来源（文件路径或内联数据）"),
        ZUB_TEXT_NUMBER_ROW(offset, "Append offset", "追加偏移量"),
        ZUB_ROW(append_last_time, "Append last time", "上次追加时间"),
        ZUB_ROW(version_id, phrase_en::version_id, "版本 ID"),
        ZUB_ROW(content_type, "Content-Type header", "Content-Type 请求头"),
        ZUB_ROW(content_md5, "Content-MD5 header", "Content-MD5 请求头"),
        ZUB_ROW(content_sha256, "x-content-sha256 header", "x-content-sha256 请求头"),
        ZUB_TEXT_NUMBER_ROW(decoded_content_length, "x-decoded-content-length header", "解码后内容长度请求头"),
        ZUB_ROW(object_lock_mode, "Object lock mode", "对象锁模式"),
        ZUB_ROW(object_lock_retain_until_date, "Object lock retain-until date", "对象锁保留截止日期"),
        ZUB_GRANTS_SHORT_AFTER("ACL value", "ACL 值"),
        ZUB_ROW(persistent_headers, "Persistent headers list", "持久化请求头列表"),
        ZUB_TEXT_NUMBER_ROW(traffic_limit, "Traffic limit", "流量限制"),
        ZUB_ROW(if_none_match, "If-None-Match header", "ETAG 不匹配请求头"),
        ZUB_ROW(if_match, "If-Match header", "ETAG 匹配请求头"),
    };
    return k;
}

// There is no body row because sealing adds no data. offset and the two ETag conditions have the
// same ids and help texts as in append, so a caller can name the object state it expects in the
// same way for both.
std::span<const Row<ObjectSealAppendArgs>> ObjectSealAppendArgs::rows() {
    using R = ObjectSealAppendArgs;
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        ZUB_TEXT_NUMBER_ROW(offset, "Append offset", "追加偏移量"),
        ZUB_ROW(version_id, phrase_en::version_id, "版本 ID"),
        ZUB_GRANTS_SHORT_AFTER("ACL value", "ACL 值"),
        ZUB_ROW(if_none_match, "If-None-Match header", "ETAG 不匹配请求头"),
        ZUB_ROW(if_match, "If-Match header", "ETAG 匹配请求头"),
    };
    return k;
}

// The id offset is shared with append and seal-append but means something else: a position inside
// the existing object at which to write, not the point where data is added. The help text says so,
// and the tables should keep their different wording.
std::span<const Row<ObjectModifyArgs>> ObjectModifyArgs::rows() {
    using R = ObjectModifyArgs;
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        ZUB_ROW(body, "File or data to write", "要写入的文件或数据"),
        ZUB_TEXT_NUMBER_ROW(offset, "Offset to write at", "写入偏移量"),
        ZUB_ROW(version_id, phrase_en::version_id, "版本 ID"),
        ZUB_ROW(content_type, "Content-Type header", "Content-Type 请求头"),
        ZUB_ROW(content_md5, "Content-MD5 header", "Content-MD5 请求头"),
        ZUB_TEXT_NUMBER_ROW(traffic_limit, "Traffic limit", "流量限制"),
        ZUB_ROW(if_none_match, "If-None-Match header", "ETAG 不匹配请求头"),
        ZUB_ROW(if_match, "If-Match header", "ETAG 匹配请求头"),
    };
    return k;
}

// Both paths are full URIs even though the help requires the same bucket; the rows set no check,
// so this table does not compare the two. forbid_overwrite is also an id in upload, but there the
// help names x-zub-forbid-overwrite and here x-forbid-overwrite, so the header name cannot be
// derived from the id.
std::span<const Row<ObjectRenameArgs>> ObjectRenameArgs::rows() {
    using R = ObjectRenameArgs;
    // Positional rows again come first and in the order source, destination, as in copy.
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
        ZUB_ROW(recursive_mkdir, "Recursive mkdir (x-recursive-mkdir)", "递归创建目录（x-recursive-mkdir）"),
        ZUB_ROW(not_update_timestamp, "Do not update timestamp (x-not-update-timestamp)",
                "不更新时间戳（x-not-update-timestamp）"),
        ZUB_ROW(forbid_overwrite, "Forbid overwrite (x-forbid-overwrite)", "禁止覆盖（x-forbid-overwrite）"),
        ZUB_ROW(trace_id, "Trace ID (X-Tracer-Traceid)", "跟踪 ID（x-tracer-traceid）"),
    };
    return k;
}

// days is written out in order to carry a default: without --days the value "1" is used, so a
// restore always has a duration. The default is text and is given in the same form as a value
// typed by the user.
std::span<const Row<ObjectRestoreArgs>> ObjectRestoreArgs::rows() {
    using R = ObjectRestoreArgs;
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        Row<R>{.id = "days", .field = &R::days, .help = phrase_en::restore_days, .help_zh = "恢复天数", .default_value = "1"},
        ZUB_ROW(version_id, phrase_en::version_id, "版本 ID"),
        ZUB_ROW(content_md5, "Content-MD5 header", "Content-MD5 请求头"),
    };
    return k;
}

// Same single target as stat, kept as a separate function because each record type supplies its
// own table.
std::span<const Row<ObjectStatusArgs>> ObjectStatusArgs::rows() {
    using R = ObjectStatusArgs;
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
    };
    return k;
}

// The version_id row lets a particular version be asked about. get-tagging, get-symlink and
// get-retention have tables of the same shape, so a change to the way versions are selected
// concerns all four.
std::span<const Row<ObjectGetAclArgs>> ObjectGetAclArgs::rows() {
    using R = ObjectGetAclArgs;
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        ZUB_ROW(version_id, phrase_en::version_id, "版本 ID"),
    };
    return k;
}

// A single ACL value is taken and the grant rows of upload are not offered. The four accepted
// names appear in the help text only, so extending that list changes what users read and not what
// the row accepts.
std::span<const Row<ObjectSetAclArgs>> ObjectSetAclArgs::rows() {
    using R = ObjectSetAclArgs;
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        ZUB_ROW(acl, "ACL value (private, public-read, public-read-write, authenticated-read)",
                "ACL 值（private、public-read、public-read-write、authenticated-read）"),
        ZUB_ROW(version_id, phrase_en::version_id, "版本 ID"),
    };
    return k;
}

// Reads the tags of one object; the value that set-tagging takes has no row here.
std::span<const Row<ObjectGetTaggingArgs>> ObjectGetTaggingArgs::rows() {
    using R = ObjectGetTaggingArgs;
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        ZUB_ROW(version_id, phrase_en::version_id, "版本 ID"),
    };
    return k;
}

// The id is tags, while upload, copy and link call theirs tagging, so the flag is --tags here and
// --tagging there. The help allows JSON or pairs: env=dev&team=core stands for two tags.
std::span<const Row<ObjectSetTaggingArgs>> ObjectSetTaggingArgs::rows() {
    using R = ObjectSetTaggingArgs;
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        ZUB_ROW(tags, "Tags (JSON or key1=val1&key2=val2)", "标签（JSON 或 key1=val1&key2=val2）"),
    };
    return k;
}

// force has the same confirmation text as in delete, although it is the tags that are removed and
// not the object.
std::span<const Row<ObjectDeleteTaggingArgs>> ObjectDeleteTaggingArgs::rows() {
    using R = ObjectDeleteTaggingArgs;
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        ZUB_ROW(force, "Confirm destructive delete before execution", "执行前确认破坏性的删除操作"),
    };
    return k;
}

// The object target is the new link, and source_key is the existing object it points to.
// source_key is a bare key and no row names a source bucket, unlike create-symlink, which has
// target_bucket.
std::span<const Row<ObjectLinkArgs>> ObjectLinkArgs::rows() {
    using R = ObjectLinkArgs;
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        ZUB_ROW(source_key, "Source object key to link to", "要链接到的源对象 Key"),
        ZUB_GRANTS_PERMISSION,
        ZUB_ROW(tagging, "Object tags (key1=value1&key2=value2)", "对象标签（key1=value1&key2=value2）"),
    };
    return k;
}

// The object target is the symlink itself, not the object it leads to.
std::span<const Row<ObjectGetSymlinkArgs>> ObjectGetSymlinkArgs::rows() {
    using R = ObjectGetSymlinkArgs;
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        ZUB_ROW(version_id, phrase_en::version_id, "版本 ID"),
    };
    return k;
}

// bucket and key are listed as separate flags instead of through the object target macro, so this
// table declares no URI of its own. They name the link; target_key and target_bucket name what it
// points to. target_bucket is for links into another bucket and can be left out when both are in
// the same one.
std::span<const Row<ObjectCreateSymlinkArgs>> ObjectCreateSymlinkArgs::rows() {
    using R = ObjectCreateSymlinkArgs;
    static constexpr Row<R> k[] = {
        ZUB_ROW(bucket, "Bucket name", "Bucket 名称"),
        ZUB_ROW(key, "Symlink key", "软链接 Key"),
        ZUB_ROW(target_key, "Target object key", "目标对象 Key"),
        ZUB_ROW(target_bucket, "Target bucket (if different)", "目标 Bucket（不同时填写）"),
        ZUB_GRANTS_PERMISSION,
        ZUB_ROW(tagging, "Object tags (key1=value1&key2=value2)", "对象标签（key1=value1&key2=value2）"),
    };
    return k;
}

// A fetch task is looked up by its ID within a bucket, so no object key is asked for.
std::span<const Row<ObjectGetFetchTaskArgs>> ObjectGetFetchTaskArgs::rows() {
    using R = ObjectGetFetchTaskArgs;
    static constexpr Row<R> k[] = {
        ZUB_BUCKET_TARGET,
        ZUB_ROW(task_id, "Task ID", "任务 ID"),
    };
    return k;
}

std::span<const Row<ObjectCreateFetchTaskArgs>> ObjectCreateFetchTaskArgs::rows() {
    using R = ObjectCreateFetchTaskArgs;
    static constexpr Row<R> k[] = {
        ZUB_BUCKET_TARGET,
        ZUB_ROW(key, "Object key", "对象键"),
        ZUB_ROW(source_url, "Source URL to fetch from", "要抓取的源 URL"),
        ZUB_ROW(etag_pattern, "ETag pattern hint", "ETAG 模式提示"),
        ZUB_TEXT_NUMBER_ROW(traffic_limit, "Traffic limit in bps", "流量限制（比特每秒）"),
        ZUB_ROW(if_unmodified_since, "Unmodified-since condition", "未修改时间条件"),
        ZUB_ROW(if_none_match, "If-None-Match condition", "ETAG 不匹配条件"),
        ZUB_ROW(if_match, "If-Match condition", "ETAG 匹配条件"),
        ZUB_ROW(object_lock_mode, "Object lock mode", "对象锁模式"),
        ZUB_ROW(object_lock_retain_until_date, "Object lock retain-until date", "对象锁保留截止日期"),
        ZUB_GRANTS_PERMISSION,
    };
    return k;
}

// Takes the same bucket, key and source_url as create-fetch-task. Beyond those it offers storage
// class and metadata, whereas the asynchronous form has conditions, lock, traffic and grant rows;
// a flag of one is therefore not automatically known to the other.
std::span<const Row<ObjectFetchArgs>> ObjectFetchArgs::rows() {
    using R = ObjectFetchArgs;
    static constexpr Row<R> k[] = {
        ZUB_BUCKET_TARGET,
        ZUB_ROW(key, "Object key", "对象键"),
        ZUB_ROW(source_url, "Source URL to fetch from", "要抓取的源 URL"),
        ZUB_ROW(storage_class, "Storage class", "存储类型"),
        ZUB_ROW(meta, "Custom metadata (key1=val1&key2=val2)", "自定义元数据（key1=val1&key2=val2）"),
    };
    return k;
}

// mode and retain_until_date are the short names for what upload calls object_lock_mode and
// object_lock_retain_until_date. The date is RFC3339 only, so the epoch seconds that set-time and
// set-expires mention are not offered in this help.
std::span<const Row<ObjectSetRetentionArgs>> ObjectSetRetentionArgs::rows() {
    using R = ObjectSetRetentionArgs;
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        ZUB_ROW(mode, "Retention mode (COMPLIANCE)", "保留模式（COMPLIANCE）"),
        ZUB_ROW(retain_until_date, "Retain until date (RFC3339)", "保留截止日期（RFC3339）"),
        ZUB_ROW(version_id, phrase_en::version_id, "版本 ID"),
        ZUB_ROW(content_md5, "Content-MD5 header", "Content-MD5 请求头"),
    };
    return k;
}

// Offers version_id like set-retention, so the retention of the same version can be read back
// after it is set.
std::span<const Row<ObjectGetRetentionArgs>> ObjectGetRetentionArgs::rows() {
    using R = ObjectGetRetentionArgs;
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        ZUB_ROW(version_id, phrase_en::version_id, "版本 ID"),
    };
    return k;
}

// Gives other code a view of the private table, so there is one list of words for parsing, help
// and any other reader.
std::span<const SubcommandRow> object_subcommand_table() {
    return kTable;
}

// The template arguments fix which command type is returned and which record types can be filled;
// the table connects the word found in group to one of them. A failure comes back as a ParseError
// in the expected and not as an exception from this function.
std::expected<ObjectCommand, ParseError> ObjectCommand::from_arg_matches(const Matches& group) {
    return read_command<ObjectCommand, ObjectAction>(kTable, group);
}

// Puts together the group's name, about texts, examples and subcommands for the parser. The word
// "object" appears here three times and has to match the entry that group_about() looks up.
const mirel::cli::CommandSpec& object_command_spec() {
    // Built once, on the first call, which C++ makes thread-safe for local statics. Building it on
    // demand also avoids depending on the initialization order of globals in other source files.
    static const auto spec = group_command<ObjectAction>(
        {.name = "object",
         .about = group_about("object").about,
         .about_zh = group_about("object").about_zh,
         .after_help = kAfterHelp,
         .group_id = "ObjectCommand"},
        kTable);
    // The reference points to the static object, so callers may keep it and do not own it.
    return spec;
}

}  // namespace mirel::zub::cli
