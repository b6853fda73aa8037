// Records, subcommand table and group help of `qo-zub multipart`.
#include "zub/cli/multipart_args.hpp"

#include "zub/cli/core_rows.hpp"
#include "zub/cli/group_about.hpp"

namespace mirel::zub::cli {

namespace {

// Each row holds a record name, the word typed on the command line and the about text in English
// and Chinese. The order has to stay that of the alternatives in MultipartAction, since
// read_command() and group_command() receive only this table and the variant type. A new
// subcommand therefore needs a row here and an alternative at the same position there.
constexpr SubcommandRow kMultipartTable[] = {
    {"Create", "create", "Create a multipart upload", "创建分片上传"},
    {"Upload", "upload", "Upload a part", "上传分片"},
    {"Complete", "complete", "Complete a multipart upload", "完成分片上传"},
    {"Abort", "abort", "Abort a multipart upload", "取消分片上传"},
    {"Copy", "copy", "Upload a part by copy", "通过复制上传分片"},
    {"ListParts", "list-parts", "List uploaded parts", "列出已上传的分片"},
    {"List", "list", "List multipart uploads", "列出分片上传任务"},
};

// The adjacent literals join into one string, so each example has to end its own line with \n; the
// upload example is split in the middle of a line and has none at the split.
constexpr std::string_view kMultipartAfterHelp =
    "Examples:\n"
    "  qo-zub-cli multipart create --bucket mybucket --key bigfile.bin\n"
    "  qo-zub-cli multipart upload --bucket mybucket --key bigfile.bin --upload-id xxx --part-number 1 --body "
    "file://part1\n"
    "  qo-zub-cli multipart complete --bucket mybucket --key bigfile.bin --upload-id xxx --parts "
    "'[{\"PartNumber\":1,\"ETag\":\"etag\"}]' --complete-all\n"
    "  qo-zub-cli multipart list --bucket mybucket\n"
    "  qo-zub-cli multipart abort --bucket mybucket --key bigfile.bin --upload-id xxx --force";

// Rows used by several tables below, kept as macros so their help texts stay identical. They name
// a field but no record, so a table can use one only if its record has a member of that name. The
// surrounding namespace does not limit them.
#define UPLOAD_ID ZUB_ROW(upload_id, "Upload ID", "上传 ID")
#define FROM_MODULAR ZUB_ROW(from_modular, "From modular marker (X-From-Modular)", "模块来源标记（x-from-modular）")
// Expands to three rows separated by commas, with none after the last, so the table that uses it
// adds its own comma as for a single row. The create and complete tables share it.
#define CONDITIONS                                                                   \
    ZUB_ROW(if_unmodified_since, "Unmodified-since condition", "未修改时间条件"),     \
        ZUB_ROW(if_none_match, "If-None-Match condition", "ETAG 不匹配条件"),        \
        ZUB_ROW(if_match, "If-Match condition", "ETAG 匹配条件")
#define FETCH_FROM_KV ZUB_ROW(fetch_from_kv, "Fetch from KV (fetch-from-kv)", "从 KV 读取（fetch-from-kv）")
// The number variant goes with integer fields: in this group every std::uint32_t or std::uint64_t
// member has such a row, while text and bool members use ZUB_ROW.
#define TRAFFIC_BPS ZUB_TEXT_NUMBER_ROW(traffic_limit, "Traffic limit in bps", "流量限制（比特每秒）")

}  // namespace

// The crr_source_ rows and replicated_from are named after the headers quoted in their help, and
// each value has its own field. The ACL and grant fields come from one shared macro instead of
// separate rows here.
std::span<const Row<MultipartCreateArgs>> MultipartCreateArgs::rows() {
    using R = MultipartCreateArgs;
    // Static storage is required because the function returns a span over this array; an automatic
    // array would be gone by the time the caller reads it.
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        ZUB_ROW(forbid_overwrite, "Forbid overwrite existing object", "禁止覆盖已有对象"),
        ZUB_ROW(etag_pattern, "ETag pattern hint", "ETAG 模式提示"),
        ZUB_GRANTS_PERMISSION,
        ZUB_ROW(persistent_headers, "Persistent headers list", "持久化请求头列表"),
        ZUB_ROW(object_lock_mode, "Object lock mode", "对象锁模式"),
        ZUB_ROW(object_lock_retain_until_date, "Object lock retain-until date", "对象锁保留截止日期"),
        CONDITIONS,
        ZUB_ROW(tagging, "Object tags (x-tagging; key1=value1&key2=value2)",
                "对象标签（x-tagging；key1=value1&key2=value2）"),
        ZUB_ROW(replicated_from, "Replicated-from (x-replicated-from)", "复制来源（x-replicated-from）"),
        ZUB_ROW(crr_source_version_id, "CRR source versionId (x-crr-source-versionId)",
                "跨区域复制源版本 ID"),
        ZUB_ROW(crr_source_last_modify_time, "CRR source last modify time (x-crr-source-last-modify-time)",
                "跨区域复制源最后修改时间（x-crr-source-last-modify-time）"),
        ZUB_ROW(crr_source_timestamp_nsec, "CRR source timestamp nsec (x-crr-source-timestamp-nsec)",
                "跨区域复制源时间戳纳秒（x-crr-source-timestamp-nsec）"),
        ZUB_ROW(crr_source_bucket_version_status, "CRR source bucket version status (x-crr-source-bucket-version-status)",
                "跨区域复制源 Bucket 版本状态（x-crr-source-bucket-version-status）"),
        ZUB_ROW(crr_source_upload_id, "CRR source uploadId (x-crr-source-uploadId)",
                "跨区域复制源上传 ID"),
        FROM_MODULAR,
    };
    // The span takes its length from the array, so adding a row needs no count to be updated.
    return k;
}

// The field name decides the flag: upload_id is typed as --upload-id and part_number as
// --part-number, as the group's examples show. Renaming a member therefore changes the command
// line as well as the record.
std::span<const Row<MultipartUploadArgs>> MultipartUploadArgs::rows() {
    using R = MultipartUploadArgs;
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        UPLOAD_ID,
        ZUB_TEXT_NUMBER_ROW(part_number, "Part number", "分片编号"),
        ZUB_ROW(body, "Part body source", "分片内容来源"),
        ZUB_ROW(content_md5, "Content-MD5 header", "Content-MD5 请求头"),
        ZUB_ROW(content_sha256, "x-content-sha256 header", "x-content-sha256 请求头"),
        ZUB_ROW(hash_crc64ecma, "CRC64 checksum", "CRC64 校验值"),
        ZUB_TEXT_NUMBER_ROW(decoded_content_length, "Decoded content length", "解码后内容长度"),
        TRAFFIC_BPS,
    };
    return k;
}

// parts and complete_all are independent rows, and the group's example passes both in one command.
// The conditions are the same three that create offers, with the same wording.
std::span<const Row<MultipartCompleteArgs>> MultipartCompleteArgs::rows() {
    using R = MultipartCompleteArgs;
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        UPLOAD_ID,
        ZUB_ROW(parts, "Completed parts JSON", "已完成分片 JSON"),
        ZUB_ROW(complete_all, "Complete all parts server-side", "由服务端完成全部分片"),
        CONDITIONS,
        ZUB_ROW(server_side_encryption, "Server-side encryption algorithm (x-server-side-encryption)",
                "服务端加密算法（x-server-side-encryption）"),
        FROM_MODULAR,
    };
    return k;
}

// force only records the confirmation in the record; the row itself does not stop an abort that
// lacks it.
std::span<const Row<MultipartAbortArgs>> MultipartAbortArgs::rows() {
    using R = MultipartAbortArgs;
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        UPLOAD_ID,
        ZUB_ROW(force, "Confirm destructive abort before execution", "执行前确认破坏性的取消操作"),
        FROM_MODULAR,
    };
    return k;
}

// The object target and part_number describe the part being written, while the copy_source fields
// describe what is read. That is why two part numbers appear here, part_number and
// copy_source_part_number, and they must not be mixed up.
std::span<const Row<MultipartCopyArgs>> MultipartCopyArgs::rows() {
    using R = MultipartCopyArgs;
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        UPLOAD_ID,
        ZUB_TEXT_NUMBER_ROW(part_number, "Part number", "分片编号"),
        ZUB_ROW(copy_source, "Copy source (for example /src-bucket/src-key)", "复制源（格式：/源 Bucket/源对象 Key）"),
        ZUB_ROW(copy_source_range, "Source byte range", "源对象字节范围"),
        ZUB_TEXT_NUMBER_ROW(copy_source_part_number, "Source part number", "源分片编号"),
        ZUB_ROW(copy_source_if_modified_since, "Source modified-since condition", "源对象修改时间晚于条件"),
        ZUB_ROW(copy_source_if_unmodified_since, "Source unmodified-since condition", "源对象修改时间不晚于条件"),
        ZUB_ROW(etag_pattern, "ETag pattern hint", "ETAG 模式提示"),
        TRAFFIC_BPS,
    };
    return k;
}

// part_number_marker says where a page starts and max_parts how large it may be, so a long listing
// can be read in several calls.
std::span<const Row<MultipartListPartsArgs>> MultipartListPartsArgs::rows() {
    using R = MultipartListPartsArgs;
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        UPLOAD_ID,
        ZUB_TEXT_NUMBER_ROW(part_number_marker, "Part number marker", "分片编号分页标记"),
        ZUB_TEXT_NUMBER_ROW(max_parts, "Maximum parts per response", "每次响应返回的最大分片数"),
        FETCH_FROM_KV,
    };
    return k;
}

// This table takes a bucket target instead of an object target, since uploads for many keys are
// listed. Paging uses two markers, key and upload ID, because one key can have several uploads in
// progress.
std::span<const Row<MultipartListArgs>> MultipartListArgs::rows() {
    using R = MultipartListArgs;
    static constexpr Row<R> k[] = {
        ZUB_BUCKET_TARGET,
        ZUB_ROW(prefix, "Prefix filter", "前缀过滤"),
        ZUB_ROW(delimiter, "Delimiter", "分隔符"),
        ZUB_ROW(key_marker, "Key marker", "Key 分页标记"),
        ZUB_ROW(upload_id_marker, "Upload ID marker", "上传 ID 分页标记"),
        ZUB_TEXT_NUMBER_ROW(max_uploads, "Maximum uploads per response", "每次响应返回的最大上传任务数"),
        ZUB_ROW(encoding_type, "Encoding type", "编码类型"),
        FETCH_FROM_KV,
    };
    return k;
}

std::span<const SubcommandRow> multipart_subcommand_table() { return kMultipartTable; }

// Picks the record for the subcommand found in group and returns it as the command's action, or
// passes on the ParseError.
std::expected<MultipartCommand, ParseError> MultipartCommand::from_arg_matches(const Matches& group) {
    return read_command<MultipartCommand, MultipartAction>(kMultipartTable, group);
}

const mirel::cli::CommandSpec& multipart_command_spec() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. Initialization of a local static is thread-safe, and later calls return the
    // same object.
    static const auto spec = group_command<MultipartAction>(
        {.name = "multipart",
         .about = group_about("multipart").about,
         .about_zh = group_about("multipart").about_zh,
         .after_help = kMultipartAfterHelp,
         .group_id = "MultipartCommand"},
        kMultipartTable);
    return spec;
}

}  // namespace mirel::zub::cli
