// Declarations of the 29 bucket-configuration groups: one row per option,
// bound to its record field, and one word list per group.
#include "zub/cli/bucket_config_args.hpp"

#include "zub/cli/low_level_groups.hpp"
#include "zub/cli/phrase_texts.hpp"

namespace mirel::zub::cli {

namespace {

// Help texts shared by several structures.
constexpr Text kConfig{"Full request body JSON or file://path", "完整的请求正文 JSON 或 file://path"};
// Shown by quota set alone. The other --config help texts below differ from kConfig in wording
// too, while the flag they describe stays the same.
constexpr Text kQuotaConfig{"Full quota request body JSON or file://path", "完整的配额请求正文 JSON 或 file://path"};
constexpr Text kTrashConfig{"Full trash configuration JSON or file://path", "完整的回收站配置 JSON 或 file://path"};
// The tiering, trash and CDN texts each serve one set verb, so editing one changes a single help
// page. An edit to kConfig reaches the help of all the set verbs that have no text of their own.
constexpr Text kTieringConfig{"Full intelligent tiering configuration JSON or file://path",
                              "完整的智能分层配置 JSON 或 file://path"};
constexpr Text kCdnConfig{"Full CDN notification configuration JSON or file://path",
                          "完整的 CDN 通知配置 JSON 或 file://path"};
// Used by redundancy-transition create, the one verb with a --config option that is not a set
// verb.
constexpr Text kTaskConfig{"Configuration (JSON or file://path)", "配置（JSON 或 file://path）"};
// Tells the user that leaving the option out is fine because the header is computed. It is help
// text only: the row stores what was typed, and the computing has to happen wherever the record is
// consumed.
constexpr Text kMd5Auto{"Content-MD5 header; auto-computed when omitted", "Content-MD5 请求头；省略时自动计算"};
// Used by cors set alone. It makes no promise about an omitted value, unlike kMd5Auto, so the two
// should not be merged without checking how cors set treats a missing header.
constexpr Text kMd5Optional{"Optional Content-MD5 header", "可选的 Content-MD5 请求头"};
// Wording for the delete verbs of most groups. kForceDeletion describes the same --force switch
// and the same bool member, so choosing between the two changes the help page and not what is
// read.
constexpr Text kForceConfirm{"Confirm destructive delete before execution", "执行前确认破坏性的删除操作"};
constexpr Text kForceDeletion{"Force deletion before execution", "执行前强制删除"};
constexpr Text kInventoryId{"Inventory configuration ID", "清单配置 ID"};
// Shared by the delete, get and get-remaining-time verbs of redundancy-transition, which describe
// the same option.
constexpr Text kTaskId{"Redundancy transition task ID", "冗余转换任务 ID"};

// Second name for --task-id, handed over as the last value of three rows. It is a namespace-scope
// array because the rows are constexpr and must refer to storage that outlives them.
constexpr std::string_view kTaskIdAlias[] = {"x-zub-redundancy-transition-taskid"};

// Gives just the member pointer, with no id, flag or help text. The bucket option's names and
// wording are therefore not set in these tables, and all groups share them.
#define BUCKET(R) Field<R>{&R::bucket}
// The text must be a named constant: the preprocessor splits macro arguments at commas even inside
// braces, so an inline {"en", "zh"} would count as two arguments. As an example,
// CONFIG(QuotaSetArgs, kQuotaConfig) becomes Field<QuotaSetArgs>{&QuotaSetArgs::config, "config",
// "config", "CONFIG", kQuotaConfig}. A record without a config member fails to compile here.
#define CONFIG(R, text) Field<R>{&R::config, "config", "config", "CONFIG", text}
// The first string is the id, spelled like the member with an underscore; the second is the flag,
// spelled with a hyphen. Swapping them still compiles, since both are plain strings.
#define MD5(R, text) Field<R>{&R::content_md5, "content_md5", "content-md5", "CONTENT_MD5", text}
// Binds a bool member, so the option is a switch. The text is a parameter because delete verbs
// word the switch in two ways.
#define FORCE(R, text) Field<R>{&R::force, "force", "force", "FORCE", text}

// Backs nearly all get verbs and custom-domain list. A row added here would appear in all of them
// at once, so a verb that needs one more option gets its own table and record, as replication get
// does.
constexpr Field<BucketOnlyArgs> kBucketOnly[] = {BUCKET(BucketOnlyArgs)};
// Same two rows as kBucketForce with --force ahead of the bucket. The order shows in the declared
// options of policy, lifecycle, cors, replication and encryption delete; the record filled is the
// same.
constexpr Field<BucketForceArgs> kForceFirst[] = {FORCE(BucketForceArgs, kForceConfirm), BUCKET(BucketForceArgs)};
// Used by website, mirror, tagging, rename and real-time-log delete. It is also the table that
// BucketForceArgs is read through, whichever of the three force tables the verb was declared with.
constexpr Field<BucketForceArgs> kBucketForce[] = {BUCKET(BucketForceArgs), FORCE(BucketForceArgs, kForceConfirm)};
// Differs from kBucketForce in the help text of --force alone, for cdn-notification and max-age
// delete.
constexpr Field<BucketForceArgs> kBucketForceDeletion[] = {BUCKET(BucketForceArgs),
                                                           FORCE(BucketForceArgs, kForceDeletion)};

// The record's numeric quota member has no row, so a quota size typed by the user arrives inside
// the --config body and not through an option of its own.
constexpr Field<QuotaSetArgs> kQuotaSet[] = {BUCKET(QuotaSetArgs), CONFIG(QuotaSetArgs, kQuotaConfig)};
// Policy, versioning, payment and lifecycle set share this shape. Their further members, such as
// policy, status and payer, have no row; giving one an option means adding a row here, after which
// both the declaration and the reading pick it up.
constexpr Field<PolicySetArgs> kPolicySet[] = {BUCKET(PolicySetArgs), CONFIG(PolicySetArgs, kConfig)};
constexpr Field<VersioningSetArgs> kVersioningSet[] = {BUCKET(VersioningSetArgs), CONFIG(VersioningSetArgs, kConfig)};
constexpr Field<PaymentSetArgs> kPaymentSet[] = {BUCKET(PaymentSetArgs), CONFIG(PaymentSetArgs, kConfig)};
constexpr Field<LifecycleSetArgs> kLifecycleSet[] = {BUCKET(LifecycleSetArgs), CONFIG(LifecycleSetArgs, kConfig)};
// The one set verb without --config: its whole payload is the storage class string. The row is
// written out because no other bucket-configuration record has this option, and its English text
// comes from the shared phrases.
constexpr Field<StorageclassSetArgs> kStorageclassSet[] = {
    BUCKET(StorageclassSetArgs),
    {&StorageclassSetArgs::storage_class, "storage_class", "storage-class", "STORAGE_CLASS",
     {phrase_en::storage_class_allowed_standard_ia, {}}},
};
// Takes kMd5Optional where the other tables with an MD5 row take kMd5Auto.
constexpr Field<CorsSetArgs> kCorsSet[] = {BUCKET(CorsSetArgs), CONFIG(CorsSetArgs, kConfig),
                                           MD5(CorsSetArgs, kMd5Optional)};
// A get verb with a filter. The rule ID is optional in the record, so a missing --rule-id stays
// distinguishable from an empty one.
constexpr Field<ReplicationGetArgs> kReplicationGet[] = {
    BUCKET(ReplicationGetArgs),
    {&ReplicationGetArgs::rule_id, "rule_id", "rule-id", "RULE_ID", {"Specific rule ID", "指定的规则 ID"}},
};
// There is no --content-md5 here, and MD5(ReplicationSetArgs, ...) would not compile, because the
// record has no content_md5 member. The same holds for quota, policy, versioning, payment,
// lifecycle, storageclass, acl, rename and https-config set.
constexpr Field<ReplicationSetArgs> kReplicationSet[] = {BUCKET(ReplicationSetArgs),
                                                         CONFIG(ReplicationSetArgs, kConfig)};
constexpr Field<EncryptionSetArgs> kEncryptionSet[] = {BUCKET(EncryptionSetArgs), CONFIG(EncryptionSetArgs, kConfig),
                                                       MD5(EncryptionSetArgs, kMd5Auto)};
constexpr Field<CustomDomainSetArgs> kCustomDomainSet[] = {
    BUCKET(CustomDomainSetArgs), CONFIG(CustomDomainSetArgs, kConfig), MD5(CustomDomainSetArgs, kMd5Auto)};
// The domain is an option of its own, since a delete has no --config body to carry it. Its id and
// flag match the get-token row below and its help text differs.
constexpr Field<CustomDomainDeleteArgs> kCustomDomainDelete[] = {
    BUCKET(CustomDomainDeleteArgs),
    {&CustomDomainDeleteArgs::domain, "domain", "domain", "DOMAIN", {"Custom domain name to remove", "要移除的自定义域名"}},
    FORCE(CustomDomainDeleteArgs, kForceConfirm),
};
// The record also has domain and token members, but neither has a row. For this verb both values
// travel in the --config body, while get-token takes the domain as an option.
constexpr Field<CustomDomainSetTokenArgs> kCustomDomainSetToken[] = {
    BUCKET(CustomDomainSetTokenArgs), CONFIG(CustomDomainSetTokenArgs, kConfig),
    MD5(CustomDomainSetTokenArgs, kMd5Auto)};
constexpr Field<CustomDomainGetTokenArgs> kCustomDomainGetToken[] = {
    BUCKET(CustomDomainGetTokenArgs),
    {&CustomDomainGetTokenArgs::domain, "domain", "domain", "DOMAIN", {"Custom domain name", "自定义域名"}},
};
constexpr Field<NotificationSetArgs> kNotificationSet[] = {
    BUCKET(NotificationSetArgs), CONFIG(NotificationSetArgs, kConfig), MD5(NotificationSetArgs, kMd5Auto)};
// The many routing, redirect and index members of the website record have no row, and the same
// goes for the source and header members of mirror set. Both verbs expose just bucket, config and
// MD5.
constexpr Field<WebsiteSetArgs> kWebsiteSet[] = {BUCKET(WebsiteSetArgs), CONFIG(WebsiteSetArgs, kConfig),
                                                 MD5(WebsiteSetArgs, kMd5Auto)};
constexpr Field<MirrorSetArgs> kMirrorSet[] = {BUCKET(MirrorSetArgs), CONFIG(MirrorSetArgs, kConfig),
                                               MD5(MirrorSetArgs, kMd5Auto)};
// The ID selects one configuration among several on a bucket, which is why inventory get cannot
// share kBucketOnly.
constexpr Field<InventoryGetArgs> kInventoryGet[] = {
    BUCKET(InventoryGetArgs), {&InventoryGetArgs::id, "id", "id", "ID", kInventoryId}};
// The ID is a separate option even though a full body is given too. Among the set tables this is
// the one that pairs --config with an identifier.
constexpr Field<InventorySetArgs> kInventorySet[] = {
    BUCKET(InventorySetArgs), CONFIG(InventorySetArgs, kConfig),
    {&InventorySetArgs::id, "id", "id", "ID", kInventoryId}, MD5(InventorySetArgs, kMd5Auto)};
// Keeps the ID between the bucket and the switch, in the member order of InventoryDeleteArgs.
constexpr Field<InventoryDeleteArgs> kInventoryDelete[] = {
    BUCKET(InventoryDeleteArgs), {&InventoryDeleteArgs::id, "id", "id", "ID", kInventoryId},
    FORCE(InventoryDeleteArgs, kForceConfirm)};
// Also the table through which redundancy-transition list is read, because both verbs fill a
// ContinuationListArgs. Its id string must therefore stay equal to the one in kTransitionList.
constexpr Field<ContinuationListArgs> kInventoryList[] = {
    BUCKET(ContinuationListArgs),
    {&ContinuationListArgs::continuation_token, "continuation_token", "continuation-token", "CONTINUATION_TOKEN",
     {"Continuation token", "续页 token"}},
};
constexpr Field<TaggingSetArgs> kTaggingSet[] = {BUCKET(TaggingSetArgs), CONFIG(TaggingSetArgs, kConfig),
                                                 MD5(TaggingSetArgs, kMd5Auto)};
// #ident turns the member name into the id, so the two cannot drift apart; the flag is passed
// separately because it uses hyphens. GRANT(grant_read, "grant-read", ...) yields the member
// AclSetArgs::grant_read, the id "grant_read" and the flag "grant-read". English and Chinese come
// as two arguments, and the macro adds the braces.
#define GRANT(ident, flag, vname, en, zh) Field<AclSetArgs>{&AclSetArgs::ident, #ident, flag, vname, {en, zh}}
// Offers two ways to state an ACL: a whole body through --config, or the canned value and grant
// options. Nothing in the rows makes them exclude each other, so a record can arrive with both
// filled. The members from owner_id on have no row.
constexpr Field<AclSetArgs> kAclSet[] = {
    BUCKET(AclSetArgs),
    CONFIG(AclSetArgs, kConfig),
    GRANT(acl, "acl", "ACL", "Canned ACL value (private, public-read, public-read-write, authenticated-read)",
          "预设 ACL 值（private、public-read、public-read-write、authenticated-read）"),
    GRANT(grant_full_control, "grant-full-control", "GRANT_FULL_CONTROL", "Grant full control permission header",
          "授予完全控制权限的请求头"),
    GRANT(grant_read, "grant-read", "GRANT_READ", "Grant read permission header", "授予读权限的请求头"),
    GRANT(grant_read_non_list, "grant-read-non-list", "GRANT_READ_NON_LIST", "Grant read without list permission header",
          "授予不含列举的读权限的请求头"),
    GRANT(grant_read_acp, "grant-read-acp", "GRANT_READ_ACP", "Grant read ACP permission header",
          "授予读 ACP 权限的请求头"),
    GRANT(grant_write, "grant-write", "GRANT_WRITE", "Grant write permission header", "授予写权限的请求头"),
    GRANT(grant_write_acp, "grant-write-acp", "GRANT_WRITE_ACP", "Grant write ACP permission header",
          "授予写 ACP 权限的请求头"),
};
#undef GRANT
// The enabled flag of the record has no row, so it keeps its initial false after a read; the
// wanted state is in the config text.
constexpr Field<RenameSetArgs> kRenameSet[] = {BUCKET(RenameSetArgs), CONFIG(RenameSetArgs, kConfig)};
constexpr Field<RealTimeLogSetArgs> kRealTimeLogSet[] = {
    BUCKET(RealTimeLogSetArgs), CONFIG(RealTimeLogSetArgs, kConfig), MD5(RealTimeLogSetArgs, kMd5Auto)};
// Declared for access-monitor set and for pay-by-traffic set. A row or text changed here alters
// both verbs.
constexpr Field<StatusSetArgs> kStatusSet[] = {BUCKET(StatusSetArgs), CONFIG(StatusSetArgs, kConfig),
                                               MD5(StatusSetArgs, kMd5Auto)};
constexpr Field<WormSetArgs> kWormSet[] = {BUCKET(WormSetArgs), CONFIG(WormSetArgs, kConfig),
                                           MD5(WormSetArgs, kMd5Auto)};
// Status and days have no row, so --config is the way to set the retention.
constexpr Field<TrashSetArgs> kTrashSet[] = {BUCKET(TrashSetArgs), CONFIG(TrashSetArgs, kTrashConfig),
                                             MD5(TrashSetArgs, kMd5Auto)};
constexpr Field<LoggingSetArgs> kLoggingSet[] = {BUCKET(LoggingSetArgs), CONFIG(LoggingSetArgs, kConfig),
                                                 MD5(LoggingSetArgs, kMd5Auto)};
// The TLS version bounds and the enable flag are record members without a row and are given inside
// the JSON.
constexpr Field<HttpsConfigSetArgs> kHttpsConfigSet[] = {BUCKET(HttpsConfigSetArgs),
                                                         CONFIG(HttpsConfigSetArgs, kConfig)};
constexpr Field<MaxAgeSetArgs> kMaxAgeSet[] = {BUCKET(MaxAgeSetArgs), CONFIG(MaxAgeSetArgs, kConfig),
                                               MD5(MaxAgeSetArgs, kMd5Auto)};
// Differs from the usual bucket, config and MD5 trio in the config text alone, as kTrashSet and
// kCdnSet do.
constexpr Field<IntelligentTieringSetArgs> kTieringSet[] = {BUCKET(IntelligentTieringSetArgs),
                                                            CONFIG(IntelligentTieringSetArgs, kTieringConfig),
                                                            MD5(IntelligentTieringSetArgs, kMd5Auto)};
constexpr Field<TransferAccelerationSetArgs> kAccelerationSet[] = {
    BUCKET(TransferAccelerationSetArgs), CONFIG(TransferAccelerationSetArgs, kConfig),
    MD5(TransferAccelerationSetArgs, kMd5Auto)};
constexpr Field<CdnNotificationSetArgs> kCdnSet[] = {BUCKET(CdnNotificationSetArgs),
                                                     CONFIG(CdnNotificationSetArgs, kCdnConfig),
                                                     MD5(CdnNotificationSetArgs, kMd5Auto)};
// Create has no --task-id row, unlike the delete, get and remaining-time tables below.
constexpr Field<RedundancyTransitionCreateArgs> kTransitionCreate[] = {
    BUCKET(RedundancyTransitionCreateArgs), CONFIG(RedundancyTransitionCreateArgs, kTaskConfig),
    MD5(RedundancyTransitionCreateArgs, kMd5Auto)};
// The alias array is the sixth value of the row, after the help text; rows without a second name
// just end earlier. Keep it in step with kTransitionGet and kTransitionRemaining, so that a task
// is named the same way in the three verbs.
constexpr Field<RedundancyTransitionDeleteArgs> kTransitionDelete[] = {
    BUCKET(RedundancyTransitionDeleteArgs),
    {&RedundancyTransitionDeleteArgs::task_id, "task_id", "task-id", "TASK_ID", kTaskId, kTaskIdAlias},
    FORCE(RedundancyTransitionDeleteArgs, kForceDeletion)};
// Same option as in the delete row, bound to a plain string here where delete binds an optional.
// Field accepts both member types.
constexpr Field<RedundancyTransitionGetArgs> kTransitionGet[] = {
    BUCKET(RedundancyTransitionGetArgs),
    {&RedundancyTransitionGetArgs::task_id, "task_id", "task-id", "TASK_ID", kTaskId, kTaskIdAlias}};
// Declares the same member, id and flag as kInventoryList with a help text about tasks. This table
// feeds the help and the declared options; the values are read through kInventoryList.
constexpr Field<ContinuationListArgs> kTransitionList[] = {
    BUCKET(ContinuationListArgs),
    {&ContinuationListArgs::continuation_token, "continuation_token", "continuation-token", "CONTINUATION_TOKEN",
     {"Continuation token for listing tasks", "列举任务的续页 token"}},
};
// Same rows as kTransitionGet for a different record, whose task ID is optional. The separate
// table is needed because the member pointers belong to one record type.
constexpr Field<RedundancyTransitionGetRemainingTimeArgs> kTransitionRemaining[] = {
    BUCKET(RedundancyTransitionGetRemainingTimeArgs),
    {&RedundancyTransitionGetRemainingTimeArgs::task_id, "task_id", "task-id", "TASK_ID", kTaskId, kTaskIdAlias}};

#undef BUCKET
#undef CONFIG
#undef MD5
#undef FORCE

// ---- subcommand tables, in registration (and help) order ----

#define VERB(word, en, zh, structure, fields) VerbRow{word, {en, zh}, structure, decl_of<fields>}

// VERB passes the field table as a template argument, which works because the tables are constexpr
// arrays at namespace scope. The structure name is a plain string that the compiler does not check
// against the table, so the two must be paired by hand. Quota lists set before get, unlike most
// groups, and that order is what the help shows.
constexpr VerbRow kQuota[] = {
    VERB("set", "Set bucket quota", "设置 Bucket 配额", "QuotaSetArgs", kQuotaSet),
    VERB("get", "Get bucket quota", "获取 Bucket 配额", "BucketArg", kBucketOnly),
};
// Policy, lifecycle, cors, replication and encryption delete use kForceFirst, so --force is
// declared ahead of the bucket in these five.
constexpr VerbRow kPolicy[] = {
    VERB("get", "Get bucket policy", "获取 Bucket 策略", "PolicyGetArgs", kBucketOnly),
    VERB("set", "Set bucket policy", "设置 Bucket 策略", "PolicySetArgs", kPolicySet),
    VERB("delete", "Delete bucket policy", "删除 Bucket 策略", "PolicyDeleteArgs", kForceFirst),
};
constexpr VerbRow kLifecycle[] = {
    VERB("get", "Get lifecycle rules", "获取生命周期规则", "LifecycleGetArgs", kBucketOnly),
    VERB("set", "Set lifecycle rules", "设置生命周期规则", "LifecycleSetArgs", kLifecycleSet),
    VERB("delete", "Delete lifecycle rules", "删除生命周期规则", "LifecycleDeleteArgs", kForceFirst),
};
// Has a set verb and nothing else; the group table accepts verb lists of any length.
constexpr VerbRow kStorageclass[] = {
    VERB("set", "Set default storage class for the bucket", "设置 Bucket 的默认存储类型", "StorageclassSetArgs",
         kStorageclassSet),
};
constexpr VerbRow kCors[] = {
    VERB("get", "Get CORS configuration", "获取 CORS 配置", "CorsGetArgs", kBucketOnly),
    VERB("set", "Set CORS configuration", "设置 CORS 配置", "CorsSetArgs", kCorsSet),
    VERB("delete", "Delete CORS configuration", "删除 CORS 配置", "CorsDeleteArgs", kForceFirst),
};
// No delete verb. The two states in the help text are set through the body, for example
// {"Status":"Enabled"} as in the group's examples.
constexpr VerbRow kVersioning[] = {
    VERB("get", "Get versioning status", "获取版本控制状态", "VersioningGetArgs", kBucketOnly),
    VERB("set", "Set versioning status (Enabled/Suspended)", "设置版本控制状态（Enabled/Suspended）",
         "VersioningSetArgs", kVersioningSet),
};
// Here get has its own table for the --rule-id filter, while set and delete follow the common
// pattern.
constexpr VerbRow kReplication[] = {
    VERB("get", "Get replication configuration", "获取复制配置", "ReplicationGetArgs", kReplicationGet),
    VERB("set", "Set replication configuration", "设置复制配置", "ReplicationSetArgs", kReplicationSet),
    VERB("delete", "Delete replication configuration", "删除复制配置", "ReplicationDeleteArgs", kForceFirst),
};
constexpr VerbRow kEncryption[] = {
    VERB("get", "Get bucket encryption configuration", "获取 Bucket 加密配置", "EncryptionGetArgs", kBucketOnly),
    VERB("set", "Set bucket encryption configuration", "设置 Bucket 加密配置", "EncryptionSetArgs", kEncryptionSet),
    VERB("delete", "Delete bucket encryption configuration", "删除 Bucket 加密配置", "EncryptionDeleteArgs",
         kForceFirst),
};
// Holds two kinds of object: set, delete and list act on bindings, and the two token verbs on
// certificate tokens. Delete and get-token name the domain by option, list needs the bucket alone.
constexpr VerbRow kCustomDomain[] = {
    VERB("set", "Set custom domain binding", "设置自定义域名绑定", "CustomDomainSetArgs", kCustomDomainSet),
    VERB("delete", "Delete custom domain binding", "删除自定义域名绑定", "CustomDomainDeleteArgs",
         kCustomDomainDelete),
    VERB("list", "List custom domain bindings", "列出自定义域名绑定", "CustomDomainListArgs", kBucketOnly),
    VERB("set-token", "Set custom domain certificate token", "设置自定义域名证书 token", "CustomDomainSetTokenArgs",
         kCustomDomainSetToken),
    VERB("get-token", "Get custom domain certificate token", "获取自定义域名证书 token", "CustomDomainGetTokenArgs",
         kCustomDomainGetToken),
};
constexpr VerbRow kNotification[] = {
    VERB("get", "Get event notification configuration", "获取事件通知配置", "NotificationGetArgs", kBucketOnly),
    VERB("set", "Set event notification configuration", "设置事件通知配置", "NotificationSetArgs", kNotificationSet),
};
// From here on the plain delete verbs use kBucketForce, with the bucket declared first.
constexpr VerbRow kWebsite[] = {
    VERB("get", "Get static website configuration", "获取静态网站配置", "WebsiteGetArgs", kBucketOnly),
    VERB("set", "Set static website configuration", "设置静态网站配置", "WebsiteSetArgs", kWebsiteSet),
    VERB("delete", "Delete static website configuration", "删除静态网站配置", "WebsiteDeleteArgs", kBucketForce),
};
constexpr VerbRow kMirror[] = {
    VERB("get", "Get mirror back-to-source rules", "获取镜像回源规则", "MirrorGetArgs", kBucketOnly),
    VERB("set", "Set mirror back-to-source rules", "设置镜像回源规则", "MirrorSetArgs", kMirrorSet),
    VERB("delete", "Delete mirror back-to-source rules", "删除镜像回源规则", "MirrorDeleteArgs", kBucketForce),
};
// All four verbs have a table of their own, because get, set and delete need the ID and list needs
// the continuation token.
constexpr VerbRow kInventory[] = {
    VERB("get", "Get inventory configuration", "获取清单配置", "InventoryGetArgs", kInventoryGet),
    VERB("set", "Set inventory configuration", "设置清单配置", "InventorySetArgs", kInventorySet),
    VERB("delete", "Delete inventory configuration", "删除清单配置", "InventoryDeleteArgs", kInventoryDelete),
    VERB("list", "List inventory configurations", "列出清单配置", "InventoryListArgs", kInventoryList),
};
constexpr VerbRow kTagging[] = {
    VERB("get", "Get bucket tagging", "获取 Bucket 标签", "TaggingGetArgs", kBucketOnly),
    VERB("set", "Set bucket tagging", "设置 Bucket 标签", "TaggingSetArgs", kTaggingSet),
    VERB("delete", "Delete bucket tagging", "删除 Bucket 标签", "TaggingDeleteArgs", kBucketForce),
};
// There is no delete verb.
constexpr VerbRow kAcl[] = {
    VERB("get", "Get bucket ACL", "获取 Bucket ACL", "AclGetArgs", kBucketOnly),
    VERB("set", "Set bucket ACL", "设置 Bucket ACL", "AclSetArgs", kAclSet),
};
constexpr VerbRow kRename[] = {
    VERB("get", "Get bucket rename configuration", "获取 Bucket 重命名配置", "RenameGetArgs", kBucketOnly),
    VERB("set", "Set bucket rename configuration", "设置 Bucket 重命名配置", "RenameSetArgs", kRenameSet),
    VERB("delete", "Delete bucket rename configuration", "删除 Bucket 重命名配置", "RenameDeleteArgs", kBucketForce),
};
constexpr VerbRow kRealTimeLog[] = {
    VERB("get", "Get real-time log configuration", "获取实时日志配置", "RealTimeLogGetArgs", kBucketOnly),
    VERB("set", "Set real-time log configuration", "设置实时日志配置", "RealTimeLogSetArgs", kRealTimeLogSet),
    VERB("delete", "Delete real-time log configuration", "删除实时日志配置", "RealTimeLogDeleteArgs", kBucketForce),
};
// Shares kStatusSet with pay-by-traffic; just the structure name and the help text tell the two
// set verbs apart.
constexpr VerbRow kAccessMonitor[] = {
    VERB("get", "Get access monitor status", "获取访问监控状态", "AccessMonitorGetArgs", kBucketOnly),
    VERB("set", "Set access monitor status", "设置访问监控状态", "AccessMonitorSetArgs", kStatusSet),
};
// Object lock is offered for reading and setting, with no verb to remove it.
constexpr VerbRow kWorm[] = {
    VERB("get", "Get WORM (object lock) configuration", "获取 WORM（对象锁）配置", "WormGetArgs", kBucketOnly),
    VERB("set", "Set WORM (object lock) configuration", "设置 WORM（对象锁）配置", "WormSetArgs", kWormSet),
};
constexpr VerbRow kTrash[] = {
    VERB("get", "Get trash (recycle bin) configuration", "获取回收站配置", "TrashGetArgs", kBucketOnly),
    VERB("set", "Set trash (recycle bin) configuration", "设置回收站配置", "TrashSetArgs", kTrashSet),
};
constexpr VerbRow kPayment[] = {
    VERB("get", "Get payment (requester pays) configuration", "获取请求者付费配置", "PaymentGetArgs", kBucketOnly),
    VERB("set", "Set payment (requester pays) configuration", "设置请求者付费配置", "PaymentSetArgs", kPaymentSet),
};
constexpr VerbRow kLogging[] = {
    VERB("get", "Get bucket logging configuration", "获取 Bucket 日志配置", "LoggingGetArgs", kBucketOnly),
    VERB("set", "Set bucket logging configuration", "设置 Bucket 日志配置", "LoggingSetArgs", kLoggingSet),
};
constexpr VerbRow kTiering[] = {
    VERB("get", "Get intelligent tiering configuration", "获取智能分层配置", "IntelligentTieringGetArgs", kBucketOnly),
    VERB("set", "Set intelligent tiering configuration", "设置智能分层配置", "IntelligentTieringSetArgs", kTieringSet),
};
constexpr VerbRow kAcceleration[] = {
    VERB("get", "Get transfer acceleration status", "获取传输加速状态", "TransferAccelerationGetArgs", kBucketOnly),
    VERB("set", "Set transfer acceleration status", "设置传输加速状态", "TransferAccelerationSetArgs",
         kAccelerationSet),
};
// Delete uses the kForceDeletion wording, as max-age delete does. The option itself is the same
// switch as in the other groups.
constexpr VerbRow kCdnNotification[] = {
    VERB("get", "Get CDN notification configuration", "获取 CDN 通知配置", "CdnNotificationGetArgs", kBucketOnly),
    VERB("set", "Set CDN notification configuration", "设置 CDN 通知配置", "CdnNotificationSetArgs", kCdnSet),
    VERB("delete", "Delete CDN notification configuration", "删除 CDN 通知配置", "CdnNotificationDeleteArgs",
         kBucketForceDeletion),
};
constexpr VerbRow kHttpsConfig[] = {
    VERB("get", "Get HTTPS / TLS version configuration", "获取 HTTPS / TLS 版本配置", "HttpsConfigGetArgs",
         kBucketOnly),
    VERB("set", "Set HTTPS / TLS version configuration", "设置 HTTPS / TLS 版本配置", "HttpsConfigSetArgs",
         kHttpsConfigSet),
};
// The second user of kStatusSet. The structure string matches the PayByTrafficSetArgs alias in the
// header, which is the same type as AccessMonitorSetArgs.
constexpr VerbRow kPayByTraffic[] = {
    VERB("get", "Get pay-by-traffic configuration", "获取按流量计费配置", "PayByTrafficGetArgs", kBucketOnly),
    VERB("set", "Set pay-by-traffic configuration", "设置按流量计费配置", "PayByTrafficSetArgs", kStatusSet),
};
constexpr VerbRow kMaxAge[] = {
    VERB("get", "Get max-age configuration", "获取 Max-age 配置", "MaxAgeGetArgs", kBucketOnly),
    VERB("set", "Set max-age configuration", "设置 Max-age 配置", "MaxAgeSetArgs", kMaxAgeSet),
    VERB("delete", "Delete max-age configuration", "删除 Max-age 配置", "MaxAgeDeleteArgs", kBucketForceDeletion),
};
// Works on tasks instead of one configuration, hence create in place of set. Create takes a body,
// list pages with a token, and the remaining verbs name a task by --task-id.
constexpr VerbRow kRedundancyTransition[] = {
    VERB("create", "Create a redundancy transition task", "创建冗余转换任务", "RedundancyTransitionCreateArgs",
         kTransitionCreate),
    VERB("delete", "Delete a redundancy transition task", "删除冗余转换任务", "RedundancyTransitionDeleteArgs",
         kTransitionDelete),
    VERB("get", "Get a redundancy transition task", "获取冗余转换任务", "RedundancyTransitionGetArgs", kTransitionGet),
    VERB("list", "List redundancy transition tasks", "列出冗余转换任务", "RedundancyTransitionListArgs",
         kTransitionList),
    VERB("get-remaining-time", "Get remaining time for a redundancy transition task", "获取冗余转换任务的剩余时间",
         "RedundancyTransitionGetRemainingTimeArgs", kTransitionRemaining),
};
#undef VERB

// Each row holds the group word, the name of its command structure, the verb table and, for some
// groups, an examples text that is otherwise left at its default. Following "policy set" through
// the tables: the "policy" row leads to kPolicy, its "set" row to kPolicySet, and that table to
// --config and PolicySetArgs::config. The acl examples also show object commands, which this table
// does not define.
constexpr LowLevelGroup kGroups[] = {
    {"quota", "QuotaCommand", kQuota},
    {"policy", "PolicyCommand", kPolicy,
     "Examples:\n  qo-zub-cli policy get --bucket mybucket\n  qo-zub-cli policy set --bucket mybucket --config "
     "file://policy.json\n  qo-zub-cli policy delete --bucket mybucket --force"},
    {"lifecycle", "LifecycleCommand", kLifecycle,
     "Examples:\n  qo-zub-cli lifecycle get --bucket mybucket\n  qo-zub-cli lifecycle set --bucket mybucket --config "
     "file://lifecycle.json\n  qo-zub-cli lifecycle delete --bucket mybucket --force"},
    {"storageclass", "StorageclassCommand", kStorageclass},
    {"cors", "CorsCommand", kCors,
     "Examples:\n  qo-zub-cli cors get --bucket mybucket\n  qo-zub-cli cors set --bucket mybucket --config "
     "file://cors.json\n  qo-zub-cli cors delete --bucket mybucket --force"},
    {"versioning", "VersioningCommand", kVersioning,
     "Examples:\n  qo-zub-cli versioning get --bucket mybucket\n  qo-zub-cli versioning set --bucket mybucket "
     "--config '{\"Status\":\"Enabled\"}'"},
    {"replication", "ReplicationCommand", kReplication,
     "Examples:\n  qo-zub-cli replication get --bucket mybucket\n  qo-zub-cli replication set --bucket mybucket "
     "--config file://replication.json\n  qo-zub-cli replication delete --bucket mybucket --force"},
    {"encryption", "EncryptionCommand", kEncryption,
     "Examples:\n  qo-zub-cli encryption get --bucket mybucket\n  qo-zub-cli encryption set --bucket mybucket "
     "--config file://encryption.json\n  qo-zub-cli encryption delete --bucket mybucket --force"},
    {"custom-domain", "CustomDomainCommand", kCustomDomain},
    {"notification", "NotificationCommand", kNotification},
    {"website", "WebsiteCommand", kWebsite},
    {"mirror", "MirrorCommand", kMirror},
    {"inventory", "InventoryCommand", kInventory},
    {"tagging", "TaggingCommand", kTagging,
     "Examples:\n  qo-zub-cli tagging get --bucket mybucket\n  qo-zub-cli tagging set --bucket mybucket --config "
     "file://tags.json\n  qo-zub-cli tagging delete --bucket mybucket --force"},
    {"acl", "AclCommand", kAcl,
     "Examples:\n  qo-zub-cli acl get --bucket mybucket\n  qo-zub-cli acl set --bucket mybucket --acl public-read\n  "
     "qo-zub-cli object get-acl --bucket mybucket --key file.txt\n  qo-zub-cli object set-acl --bucket mybucket --key "
     "file.txt --acl private"},
    {"rename", "RenameCommand", kRename},
    {"real-time-log", "RealTimeLogCommand", kRealTimeLog},
    {"access-monitor", "AccessMonitorCommand", kAccessMonitor},
    {"worm", "WormCommand", kWorm},
    {"trash", "TrashCommand", kTrash},
    {"payment", "PaymentCommand", kPayment},
    {"logging", "LoggingCommand", kLogging},
    {"intelligent-tiering", "IntelligentTieringCommand", kTiering},
    {"transfer-acceleration", "TransferAccelerationCommand", kAcceleration},
    {"cdn-notification", "CdnNotificationCommand", kCdnNotification},
    {"https-config", "HttpsConfigCommand", kHttpsConfig},
    {"pay-by-traffic", "PayByTrafficCommand", kPayByTraffic},
    {"max-age", "MaxAgeCommand", kMaxAge},
    {"redundancy-transition", "RedundancyTransitionCommand", kRedundancyTransition},
};
// Stops the build when a group is added or dropped without updating this number, a reminder to
// correct the counts in the comments of this source and its header as well. It checks the count
// alone, not duplicates or order.
static_assert(std::size(kGroups) == 29);

}  // namespace

// The span points at a constexpr array with static storage, so callers may keep it for the whole
// run and must not free it.
std::span<const LowLevelGroup> bucket_config_groups() { return kGroups; }

// Defines the static reader that the header declares for record T, passing the field table that
// also declared the options. A new record needs a line below; without it the code still compiles
// and the link fails once the reader is called.
#define MIREL_READ(T, fields) \
    std::expected<T, ParseError> T::from_arg_matches(const Matches& m) { return read_fields(m, fields_span(fields)); }
// Records shared by several tables are read through one of them: BucketForceArgs through
// kBucketForce and ContinuationListArgs through kInventoryList. This works because the sibling
// tables bind the same members under the same ids. A row added to kForceFirst or kTransitionList
// alone would be declared to the user and then never read into the record.
MIREL_READ(BucketOnlyArgs, kBucketOnly)
MIREL_READ(BucketForceArgs, kBucketForce)
MIREL_READ(QuotaSetArgs, kQuotaSet)
MIREL_READ(PolicySetArgs, kPolicySet)
MIREL_READ(VersioningSetArgs, kVersioningSet)
MIREL_READ(PaymentSetArgs, kPaymentSet)
MIREL_READ(LifecycleSetArgs, kLifecycleSet)
MIREL_READ(StorageclassSetArgs, kStorageclassSet)
MIREL_READ(CorsSetArgs, kCorsSet)
MIREL_READ(ReplicationGetArgs, kReplicationGet)
MIREL_READ(ReplicationSetArgs, kReplicationSet)
MIREL_READ(EncryptionSetArgs, kEncryptionSet)
MIREL_READ(CustomDomainSetArgs, kCustomDomainSet)
MIREL_READ(CustomDomainDeleteArgs, kCustomDomainDelete)
MIREL_READ(CustomDomainSetTokenArgs, kCustomDomainSetToken)
MIREL_READ(CustomDomainGetTokenArgs, kCustomDomainGetToken)
MIREL_READ(NotificationSetArgs, kNotificationSet)
MIREL_READ(WebsiteSetArgs, kWebsiteSet)
MIREL_READ(MirrorSetArgs, kMirrorSet)
MIREL_READ(InventoryGetArgs, kInventoryGet)
MIREL_READ(InventorySetArgs, kInventorySet)
MIREL_READ(InventoryDeleteArgs, kInventoryDelete)
MIREL_READ(ContinuationListArgs, kInventoryList)
MIREL_READ(TaggingSetArgs, kTaggingSet)
MIREL_READ(AclSetArgs, kAclSet)
MIREL_READ(RenameSetArgs, kRenameSet)
MIREL_READ(RealTimeLogSetArgs, kRealTimeLogSet)
MIREL_READ(StatusSetArgs, kStatusSet)
MIREL_READ(WormSetArgs, kWormSet)
MIREL_READ(TrashSetArgs, kTrashSet)
MIREL_READ(LoggingSetArgs, kLoggingSet)
MIREL_READ(HttpsConfigSetArgs, kHttpsConfigSet)
MIREL_READ(MaxAgeSetArgs, kMaxAgeSet)
MIREL_READ(IntelligentTieringSetArgs, kTieringSet)
MIREL_READ(TransferAccelerationSetArgs, kAccelerationSet)
MIREL_READ(CdnNotificationSetArgs, kCdnSet)
MIREL_READ(RedundancyTransitionCreateArgs, kTransitionCreate)
MIREL_READ(RedundancyTransitionDeleteArgs, kTransitionDelete)
MIREL_READ(RedundancyTransitionGetArgs, kTransitionGet)
MIREL_READ(RedundancyTransitionGetRemainingTimeArgs, kTransitionRemaining)
#undef MIREL_READ

}  // namespace mirel::zub::cli
