#pragma once
// Rows that several core-group records declare alike. Each macro expands to
// rows of the record `R` in scope; the help texts differ between records on
// purpose, so each variant has its own macro.

#include "zub/cli/record_rows.hpp"

#define ZUB_ROW(ident, en, zh) ::mirel::zub::cli::Row<R>{.id = #ident, .field = &R::ident, .help = en, .help_zh = zh}
// A number that agents are shown as text, as the request header or query
// carries it.
#define ZUB_TEXT_NUMBER_ROW(ident, en, zh) \
    ::mirel::zub::cli::Row<R> { .id = #ident, .field = &R::ident, .help = en, .help_zh = zh, .json_type = "string" }

#define ZUB_OBJECT_URI(en, zh) \
    ::mirel::zub::cli::Row<R> { .id = "uri", .field = &R::uri, .help = en, .help_zh = zh, .positional = true }
#define ZUB_OBJECT_TARGET_AS(en, zh) \
    ZUB_OBJECT_URI(en, zh), ZUB_ROW(bucket, "Bucket name", "Bucket 名称"), ZUB_ROW(key, "Object key", "对象键")
#define ZUB_OBJECT_TARGET \
    ZUB_OBJECT_TARGET_AS("Object path (zub://bucket/key or --bucket + --key)", \
                         "对象路径（zub://bucket/key 或 --bucket + --key）")

#define ZUB_BUCKET_TARGET ::mirel::zub::cli::Row<R>{.id = "bucket", .field = &R::bucket}

// The canned ACL and the six grants: the "permission" wording ...
#define ZUB_GRANTS_PERMISSION                                                                               \
    ZUB_ROW(acl, "ACL value", "ACL 值"), ZUB_ROW(grant_full_control, "Grant full control", "授予完全控制权限"),  \
        ZUB_ROW(grant_read, "Grant read permission", "授予读权限"),                                          \
        ZUB_ROW(grant_read_non_list, "Grant read without list permission", "授予不含列举的读权限"),          \
        ZUB_ROW(grant_read_acp, "Grant read ACP permission", "授予读 ACP 权限"),                             \
        ZUB_ROW(grant_write, "Grant write permission", "授予写权限"),                                        \
        ZUB_ROW(grant_write_acp, "Grant write ACP permission", "授予写 ACP 权限")
// ... and the short one.
#define ZUB_GRANTS_SHORT_AFTER(acl_en, acl_zh)                                                         \
    ZUB_ROW(acl, acl_en, acl_zh), ZUB_ROW(grant_full_control, "Grant full control", "授予完全控制权限"), \
        ZUB_ROW(grant_read, "Grant read", "授予读权限"),                                                \
        ZUB_ROW(grant_read_non_list, "Grant read without list", "授予不含列举的读权限"),                \
        ZUB_ROW(grant_read_acp, "Grant read ACP", "授予读 ACP 权限"), ZUB_ROW(grant_write, "Grant write", "授予写权限"), \
        ZUB_ROW(grant_write_acp, "Grant write ACP", "授予写 ACP 权限")
#define ZUB_GRANTS_SHORT ZUB_GRANTS_SHORT_AFTER("ACL value", "ACL 值")
