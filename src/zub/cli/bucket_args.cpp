// Records, subcommand table and group help of `qo-zub bucket`.
#include "zub/cli/bucket_args.hpp"

#include "zub/cli/core_rows.hpp"
#include "zub/cli/group_about.hpp"
#include "zub/cli/phrase_texts.hpp"
#include "zub/cli/target_values.hpp"

namespace mirel::zub::cli {

namespace {

constexpr SubcommandRow kBucketTable[] = {
    {"Create", "create", "Create a new bucket", "创建新的 Bucket"},
    {"Head", "head", "Get bucket metadata (HeadBucket)", "获取 Bucket 元数据（仅请求头）"},
    {"Delete", "delete", "Delete a bucket", "删除 Bucket"},
    {"List", "list", "List all buckets", "列出全部 Bucket"},
    {"Stat", "stat", "Get bucket statistics", "获取 Bucket 统计信息"},
    {"Info", "info", "Get bucket detailed information", "获取 Bucket 详细信息"},
    {"Location", "location", "Get bucket location", "获取 Bucket 所在地域"},
};

constexpr std::string_view kBucketAfterHelp =
    "Examples:\n"
    "  qo-zub-cli bucket create --bucket mybucket --region cn-beijing\n"
    "  qo-zub-cli bucket list\n"
    "  qo-zub-cli bucket head --bucket mybucket\n"
    "  qo-zub-cli bucket delete --bucket mybucket";

constexpr std::string_view kConfBucketName[] = {"bucket_name"};
constexpr std::string_view kConfDestroy[] = {"force"};

// The bucket as `zub://bucket` or --bucket; the positional one refuses the other.
#define BUCKET_PAIR                                                                                              \
    Row<R>{.id = "uri", .field = &R::uri, .help = phrase_en::bucket_uri_zub_bucket,                                   \
           .help_zh = "Bucket URI（zub://bucket）", .positional = true, .check = parse_bucket_uri_value,          \
           .conflicts = kConfBucketName},                                                                        \
        Row<R> {                                                                                                 \
        .id = "bucket_name", .field = &R::bucket_name, .help = "Bucket name (flag style)",                       \
        .help_zh = "Bucket 名称（参数形式）", .check = parse_bucket_flag_value, .long_name = "bucket",           \
        .value_name = "BUCKET"                                                                                   \
    }

}  // namespace

std::span<const Row<BucketTargetArgs>> BucketTargetArgs::rows() {
    using R = BucketTargetArgs;
    static constexpr Row<R> k[] = {BUCKET_PAIR};
    return k;
}

std::span<const Row<BucketListArgs>> BucketListArgs::rows() {
    using R = BucketListArgs;
    static constexpr Row<R> k[] = {
        ZUB_ROW(project_name, "Filter by project name", "按项目名称过滤"),
        ZUB_ROW(bucket_type, "Filter by bucket type (x-zub-bucket-type; allowed: fns, hns)",
                "按 Bucket 类型过滤（x-zub-bucket-type；可选：fns、hns）"),
    };
    return k;
}

std::span<const Row<BucketCreateArgs>> BucketCreateArgs::rows() {
    using R = BucketCreateArgs;
    static constexpr Row<R> k[] = {
        BUCKET_PAIR,
        // Shadows the global --region for this request only.
        ZUB_ROW(region, phrase_en::region_override_request, "本次请求使用的地域"),
        Row<R>{.id = "storage_class", .field = &R::storage_class,
               .help = phrase_en::storage_class_allowed_standard_ia,
               .help_zh = "存储类型。可选：STANDARD、IA、ARCHIVE_FR、INTELLIGENT_TIERING、COLD_ARCHIVE、ARCHIVE、"
                          "DEEP_COLD_ARCHIVE",
               .default_value = "STANDARD"},
        ZUB_ROW(bucket_type, "Bucket type header (x-zub-bucket-type; allowed: fns, hns)",
                "Bucket 类型请求头（x-zub-bucket-type；可选：fns、hns）"),
        ZUB_ROW(project_name, "Project name header (x-zub-project-name)", "项目名称请求头（x-zub-project-name）"),
        ZUB_ROW(bucket_object_lock_enabled, "Enable bucket object lock (x-zub-bucket-object-lock-enabled=true)",
                "启用 Bucket 对象锁定（x-zub-bucket-object-lock-enabled=true）"),
        ZUB_ROW(acl,
                "Bucket ACL (x-zub-acl). Allowed: private, public-read, public-read-write, authenticated-read, "
                "bucket-owner-read, bucket-owner-full-control",
                "Bucket ACL（x-zub-acl）。可选：private、public-read、public-read-write、authenticated-read、"
                "bucket-owner-read、bucket-owner-full-control"),
        ZUB_ROW(grant_full_control, "Grant full control (x-zub-grant-full-control)",
                "授予完全控制权限（x-zub-grant-full-control）"),
        ZUB_ROW(grant_read, "Grant read (x-zub-grant-read)", "授予读权限（x-zub-grant-read）"),
        ZUB_ROW(grant_read_non_list, "Grant read without list (x-zub-grant-read-non-list)",
                "授予不含列举的读权限（x-zub-grant-read-non-list）"),
        ZUB_ROW(grant_read_acp, "Grant read ACP (x-zub-grant-read-acp)", "授予读 ACP 权限（x-zub-grant-read-acp）"),
        ZUB_ROW(grant_write, "Grant write (x-zub-grant-write)", "授予写权限（x-zub-grant-write）"),
        ZUB_ROW(grant_write_acp, "Grant write ACP (x-zub-grant-write-acp)", "授予写 ACP 权限（x-zub-grant-write-acp）"),
        ZUB_ROW(az_redundancy, "AZ redundancy (x-zub-az-redundancy). Allowed: single-az, multi-az",
                "可用区冗余（x-zub-az-redundancy）。可选：single-az、multi-az"),
        ZUB_ROW(tagging, "Object tags (x-zub-tagging; key1=value1&key2=value2)",
                "标签（x-zub-tagging；key1=value1&key2=value2）"),
    };
    return k;
}

std::span<const Row<BucketDeleteArgs>> BucketDeleteArgs::rows() {
    using R = BucketDeleteArgs;
    static constexpr Row<R> k[] = {
        BUCKET_PAIR,
        ZUB_ROW(force, "Force delete bucket contents first (?force)", "先强制删除 Bucket 中的内容（?force）"),
        Row<R>{.id = "destroy", .field = &R::destroy, .help = "Destroy bucket permanently (?destroy)",
               .help_zh = "永久销毁 Bucket（?destroy）", .conflicts = kConfDestroy},
    };
    return k;
}

std::span<const SubcommandRow> bucket_subcommand_table() { return kBucketTable; }

std::expected<BucketCommand, ParseError> BucketCommand::from_arg_matches(const Matches& group) {
    return read_command<BucketCommand, BucketAction>(kBucketTable, group);
}

const mirel::cli::CommandSpec& bucket_command_spec() {
    static const auto spec = group_command<BucketAction>(
        {.name = "bucket",
         .about = group_about("bucket").about,
         .about_zh = group_about("bucket").about_zh,
         .after_help = kBucketAfterHelp,
         .group_id = "BucketCommand"},
        kBucketTable);
    return spec;
}

std::expected<BucketCreateArgs, ParseError> read_bucket_create_args(const Matches& m) {
    return read_record<BucketCreateArgs>(m);
}
std::expected<BucketDeleteArgs, ParseError> read_bucket_delete_args(const Matches& m) {
    return read_record<BucketDeleteArgs>(m);
}
std::expected<BucketListArgs, ParseError> read_bucket_list_args(const Matches& m) {
    return read_record<BucketListArgs>(m);
}
std::expected<BucketTargetArgs, ParseError> read_bucket_target_args(const Matches& m) {
    return read_record<BucketTargetArgs>(m);
}

}  // namespace mirel::zub::cli
