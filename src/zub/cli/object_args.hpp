#pragma once
// The `qo-zub object` group: one record per subcommand, the subcommand table
// and the group's reading. The handlers read the parsed values by the same
// ids.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "cli/parser.hpp"
#include "zub/cli/low_level_args.hpp"

namespace mirel::zub::cli {

template <class R>
struct Row;
struct SubcommandRow;

struct ObjectUploadArgs {
    std::optional<std::string> uri, bucket, key;
    std::optional<std::string> body, content_type, storage_class, meta, net_speed_test;
    std::optional<std::string> acl, grant_full_control, grant_read, grant_read_non_list, grant_read_acp, grant_write,
        grant_write_acp;
    std::optional<std::string> tagging, object_lock_mode, object_lock_retain_until_date, if_none_match;
    bool forbid_overwrite = false;
    std::optional<std::string> content_md5;
    std::optional<std::uint64_t> traffic_limit;
    std::optional<std::string> persistent_headers, etag_pattern;
    static std::span<const Row<ObjectUploadArgs>> rows();
};

struct ObjectDownloadArgs {
    std::optional<std::string> uri, bucket, key;
    std::optional<std::string> body, version_id, range, if_modified_since, if_unmodified_since, if_match, if_none_match;
    std::optional<std::uint64_t> traffic_limit;
    std::optional<std::string> response_content_type, response_content_disposition, response_cache_control,
        response_expires;
    std::optional<std::uint32_t> part_number;
    std::optional<std::string> replicated_from, from_modular;
    static std::span<const Row<ObjectDownloadArgs>> rows();
};

struct ObjectFormUploadArgs {
    std::optional<std::string> uri, bucket, key;
    std::optional<std::string> body, content_type, storage_class, meta;
    static std::span<const Row<ObjectFormUploadArgs>> rows();
};

struct ObjectCopyArgs {
    std::string source, destination;
    std::optional<std::string> range, copy_source_if_modified_since, copy_source_if_unmodified_since, etag_pattern,
        metadata_directive, tagging_directive, unique_tag, copy_source_last_modified, data_id, finger_print,
        internal_metadata_directive, crr_source_timestamp_nsec, crr_proxy, crr_source_bucket_version_status;
    std::optional<std::uint64_t> traffic_limit;
    std::optional<std::string> object_lock_mode, object_lock_retain_until_date, if_unmodified_since, if_none_match, if_match,
        persistent_headers, tagging;
    std::optional<std::string> acl, grant_full_control, grant_read, grant_read_non_list, grant_read_acp, grant_write,
        grant_write_acp;
    static std::span<const Row<ObjectCopyArgs>> rows();
};

struct ObjectDeleteArgs {
    std::optional<std::string> uri, bucket, key;
    std::optional<std::string> version_id;
    bool force = false;
    std::optional<std::string> from_modular, if_match_expires, last_modified, if_match_create_time, if_match, if_match_tags,
        if_match_access_time;
    bool lifecycle_directly_delete_versions = false;
    std::optional<std::string> if_match_inode_id, parent_inode_id;
    bool only_put_delete_marker = false;
    std::optional<std::string> inner_properties_timestamp, inner_properties_timestamp_nsec;
    static std::span<const Row<ObjectDeleteArgs>> rows();
};

struct ObjectBatchDeleteArgs {
    BucketTarget bucket;
    std::string keys;
    bool force = false;
    bool recursive = false;
    bool skip_trash = false;
    std::optional<std::string> content_md5;
    static std::span<const Row<ObjectBatchDeleteArgs>> rows();
};

struct ObjectListArgs {
    std::optional<std::string> uri, bucket, prefix, delimiter;
    std::uint32_t max_keys = 1000;
    std::optional<std::string> continuation_token;
    static std::span<const Row<ObjectListArgs>> rows();
};

struct ObjectListVersionsArgs {
    BucketTarget bucket;
    std::optional<std::string> prefix;
    static std::span<const Row<ObjectListVersionsArgs>> rows();
};

struct ObjectHeadArgs {
    std::optional<std::string> uri, bucket, key;
    std::optional<std::string> version_id, if_modified_since, if_unmodified_since, if_match, if_none_match, range,
        replicated_from, from_modular;
    static std::span<const Row<ObjectHeadArgs>> rows();
};

struct ObjectStatArgs {
    std::optional<std::string> uri, bucket, key;
    static std::span<const Row<ObjectStatArgs>> rows();
};

struct ObjectSetMetaArgs {
    std::optional<std::string> uri, bucket, key;
    std::string meta;
    std::optional<std::string> version_id, unique_tag, content_type;
    static std::span<const Row<ObjectSetMetaArgs>> rows();
};

struct ObjectSetTimeArgs {
    std::optional<std::string> uri, bucket, key;
    std::string time;
    std::optional<std::string> modify_timestamp, modify_timestamp_ns;
    static std::span<const Row<ObjectSetTimeArgs>> rows();
};

struct ObjectSetExpiresArgs {
    std::optional<std::string> uri, bucket, key;
    std::string expires;
    std::optional<std::string> version_id;
    static std::span<const Row<ObjectSetExpiresArgs>> rows();
};

struct ObjectAppendArgs {
    std::optional<std::string> uri, bucket, key;
    std::string body;
    std::uint64_t offset = 0;
    std::optional<std::string> append_last_time, version_id, content_type, content_md5, content_sha256;
    std::optional<std::uint64_t> decoded_content_length;
    std::optional<std::string> object_lock_mode, object_lock_retain_until_date;
    std::optional<std::string> acl, grant_full_control, grant_read, grant_read_non_list, grant_read_acp, grant_write,
        grant_write_acp;
    std::optional<std::string> persistent_headers;
    std::optional<std::uint64_t> traffic_limit;
    std::optional<std::string> if_none_match, if_match;
    static std::span<const Row<ObjectAppendArgs>> rows();
};

struct ObjectSealAppendArgs {
    std::optional<std::string> uri, bucket, key;
    std::optional<std::uint64_t> offset;
    std::optional<std::string> version_id;
    std::optional<std::string> acl, grant_full_control, grant_read, grant_read_non_list, grant_read_acp, grant_write,
        grant_write_acp;
    std::optional<std::string> if_none_match, if_match;
    static std::span<const Row<ObjectSealAppendArgs>> rows();
};

struct ObjectModifyArgs {
    std::optional<std::string> uri, bucket, key;
    std::string body;
    std::uint64_t offset = 0;
    std::optional<std::string> version_id, content_type, content_md5;
    std::optional<std::uint64_t> traffic_limit;
    std::optional<std::string> if_none_match, if_match;
    static std::span<const Row<ObjectModifyArgs>> rows();
};

struct ObjectRenameArgs {
    std::string source, destination;
    bool recursive_mkdir = false;
    bool not_update_timestamp = false;
    bool forbid_overwrite = false;
    std::optional<std::string> trace_id;
    static std::span<const Row<ObjectRenameArgs>> rows();
};

struct ObjectRestoreArgs {
    std::optional<std::string> uri, bucket, key;
    std::uint32_t days = 1;
    std::optional<std::string> version_id, content_md5;
    static std::span<const Row<ObjectRestoreArgs>> rows();
};

struct ObjectStatusArgs {
    std::optional<std::string> uri, bucket, key;
    static std::span<const Row<ObjectStatusArgs>> rows();
};

struct ObjectGetAclArgs {
    std::optional<std::string> uri, bucket, key;
    std::optional<std::string> version_id;
    static std::span<const Row<ObjectGetAclArgs>> rows();
};

struct ObjectSetAclArgs {
    std::optional<std::string> uri, bucket, key;
    std::string acl;
    std::optional<std::string> version_id;
    static std::span<const Row<ObjectSetAclArgs>> rows();
};

struct ObjectGetTaggingArgs {
    std::optional<std::string> uri, bucket, key;
    std::optional<std::string> version_id;
    static std::span<const Row<ObjectGetTaggingArgs>> rows();
};

struct ObjectSetTaggingArgs {
    std::optional<std::string> uri, bucket, key;
    std::string tags;
    static std::span<const Row<ObjectSetTaggingArgs>> rows();
};

struct ObjectDeleteTaggingArgs {
    std::optional<std::string> uri, bucket, key;
    bool force = false;
    static std::span<const Row<ObjectDeleteTaggingArgs>> rows();
};

struct ObjectLinkArgs {
    std::optional<std::string> uri, bucket, key;
    std::string source_key;
    std::optional<std::string> acl, grant_full_control, grant_read, grant_read_non_list, grant_read_acp, grant_write,
        grant_write_acp;
    std::optional<std::string> tagging;
    static std::span<const Row<ObjectLinkArgs>> rows();
};

struct ObjectGetSymlinkArgs {
    std::optional<std::string> uri, bucket, key;
    std::optional<std::string> version_id;
    static std::span<const Row<ObjectGetSymlinkArgs>> rows();
};

struct ObjectCreateSymlinkArgs {
    std::optional<std::string> bucket, key;
    std::string target_key;
    std::optional<std::string> target_bucket;
    std::optional<std::string> acl, grant_full_control, grant_read, grant_read_non_list, grant_read_acp, grant_write,
        grant_write_acp;
    std::optional<std::string> tagging;
    static std::span<const Row<ObjectCreateSymlinkArgs>> rows();
};

struct ObjectGetFetchTaskArgs {
    BucketTarget bucket;
    std::optional<std::string> task_id;
    static std::span<const Row<ObjectGetFetchTaskArgs>> rows();
};

struct ObjectCreateFetchTaskArgs {
    BucketTarget bucket;
    std::string key, source_url;
    std::optional<std::string> etag_pattern;
    std::optional<std::uint64_t> traffic_limit;
    std::optional<std::string> if_unmodified_since, if_none_match, if_match, object_lock_mode, object_lock_retain_until_date;
    std::optional<std::string> acl, grant_full_control, grant_read, grant_read_non_list, grant_read_acp, grant_write,
        grant_write_acp;
    static std::span<const Row<ObjectCreateFetchTaskArgs>> rows();
};

struct ObjectFetchArgs {
    BucketTarget bucket;
    std::string key, source_url;
    std::optional<std::string> storage_class, meta;
    static std::span<const Row<ObjectFetchArgs>> rows();
};

struct ObjectSetRetentionArgs {
    std::optional<std::string> uri, bucket, key;
    std::string mode, retain_until_date;
    std::optional<std::string> version_id, content_md5;
    static std::span<const Row<ObjectSetRetentionArgs>> rows();
};

struct ObjectGetRetentionArgs {
    std::optional<std::string> uri, bucket, key;
    std::optional<std::string> version_id;
    static std::span<const Row<ObjectGetRetentionArgs>> rows();
};

// Alternatives in the order of the subcommand table.
using ObjectAction = std::variant<ObjectUploadArgs, ObjectDownloadArgs, ObjectFormUploadArgs, ObjectCopyArgs,
    ObjectDeleteArgs, ObjectBatchDeleteArgs, ObjectListArgs, ObjectListVersionsArgs, ObjectHeadArgs, ObjectStatArgs,
    ObjectSetMetaArgs, ObjectSetTimeArgs, ObjectSetExpiresArgs, ObjectAppendArgs, ObjectSealAppendArgs,
    ObjectModifyArgs, ObjectRenameArgs, ObjectRestoreArgs, ObjectStatusArgs, ObjectGetAclArgs, ObjectSetAclArgs,
    ObjectGetTaggingArgs, ObjectSetTaggingArgs, ObjectDeleteTaggingArgs, ObjectLinkArgs, ObjectGetSymlinkArgs,
    ObjectCreateSymlinkArgs, ObjectGetFetchTaskArgs, ObjectCreateFetchTaskArgs, ObjectFetchArgs,
    ObjectSetRetentionArgs, ObjectGetRetentionArgs>;

struct ObjectCommand {
    std::optional<ObjectAction> action;
    static std::expected<ObjectCommand, ParseError> from_arg_matches(const Matches& group);
};

std::span<const SubcommandRow> object_subcommand_table();
// The `object` group with its subcommands and examples.
const mirel::cli::CommandSpec& object_command_spec();

}  // namespace mirel::zub::cli
