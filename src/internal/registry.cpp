/*
 * Holds the edition's command table as compile-time data and turns its rows into JSON,
 * descriptions and skill domains. A row ties a command to its API actions, parameter table,
 * examples and overlay, which are declared above it and referred to by view or pointer. Lookups go
 * by the full command, such as "zub cp", while parser specs go by the bare word. Parameter lists
 * come from internal_parameters, which merges these tables with the parser specs; that merge reads
 * internal_registry() in turn, so it depends on the rows staying at fixed addresses.
 */
#include "internal/registry.hpp"

#include <algorithm>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "core/agent/phrase_texts.hpp"
#include "core/agent/phrases.hpp"
#include "core/agent/shared_transfer_args.hpp"
#include "core/agent/transfer_values.hpp"
#include "core/support/utf8.hpp"
#include "internal/utility_args.hpp"
#include "zub/cli/config_args.hpp"
#include "zub/cli/phrase_texts.hpp"
#include "zub/cli/target_values.hpp"

namespace mirel::internal {

namespace {

using P = ViewRow;
using SV = std::string_view;
using cli::Paragraphs;
namespace config_help = zub::cli::config_help;

// The row of a transfer option declared with the drive family's: its name
// and text come from the one declaration.
constexpr P shared_row(const shared_args::SharedArg& o) {
    // Sets the name and text alone; the remaining members keep their defaults, as in the rows
    // written out below.
    return {.name = o.name(), .description = o.internal_text()};
}

// Each parameter is declared once; every row that lists it shares the text.
constexpr P kSource{.name = "source", .description = phrase_en::local_path_zub_bucket_key_2};
constexpr P kDestination{.name = "destination", .description = phrase_en::local_path_zub_bucket_key};
constexpr P kRecursive{.name = "recursive", .description = phrase_en::traverse_prefixes_recursively_delimiter};
constexpr P kIncludeParent{.name = "include-parent", .description = phrase_en::include_source_directory_prefix_name_2};
constexpr P kInclude = shared_row(shared_args::kInclude);
constexpr P kExclude = shared_row(shared_args::kExclude);
constexpr P kCheckpoint = shared_row(shared_args::kCheckpoint);
constexpr P kCheckpointDir = shared_row(shared_args::kCheckpointDir);
constexpr P kContentType{.name = "content-type", .description = phrase_en::content_type_uploaded_copied_objects};
constexpr P kAcl{.name = "acl", .description = phrase_en::target_object_acl};
constexpr P kMeta{.name = "meta", .description = phrase_en::custom_zub_metadata_key_value_2};
constexpr P kCheckpointThreshold = shared_row(shared_args::kCheckpointThreshold);
constexpr P kBatchConcurrency = shared_row(shared_args::kBatchConcurrency);
constexpr P kListConcurrency = shared_row(shared_args::kListConcurrency);
constexpr P kRecursiveListMode{.name = "recursive-list-mode",
                               .description = phrase_en::recursive_listing_mode_zub_accepts};
constexpr P kMultipartConcurrency = shared_row(shared_args::kMultipartConcurrency);
constexpr P kProgressGranularity = shared_row(shared_args::kProgressGranularity);
constexpr P kOverwriteStrategy = shared_row(shared_args::kOverwriteStrategy);
constexpr P kReportPath = shared_row(shared_args::kReportPath);
constexpr P kReportFailuresOnly = shared_row(shared_args::kReportFailuresOnly);
constexpr P kManifestPath = shared_row(shared_args::kManifestPath);
constexpr P kNoManifest = shared_row(shared_args::kNoManifest);
// The name is read from the argument's declaration so that it follows the flag, while the text is
// a phrase chosen here.
constexpr P kBandwidthLimit{.name = kBandwidthLimitArg.long_name,
                            .description = phrase_en::throttle_upload_download_bandwidth};
constexpr P kListEcho = shared_row(shared_args::kListEcho);
constexpr P kNoListEcho = shared_row(shared_args::kNoListEcho);
constexpr P kProgress = shared_row(shared_args::kProgress);
constexpr P kNoProgress = shared_row(shared_args::kNoProgress);
constexpr P kForce{.name = "force", .description = phrase_en::allow_overwrite_delete_operations};
constexpr P kNoClobber{.name = "no-clobber", .description = phrase_en::fail_destination_already_exists};
// The one row in these tables that sets `own`. It is listed for mv, sync and rm, the commands
// whose examples or risk level call for an explicit confirmation.
constexpr P kConfirm{.name = "confirm", .description = phrase_en::exact_target_confirmation_non, .own = true};
constexpr P kDelete{.name = "delete", .description = phrase_en::delete_extraneous_destination_objects};
constexpr P kSizeOnly{.name = "size-only", .description = phrase_en::compare_size_only};
// This row and the next two open the table of each command that works on a single target, from
// mkdir to presign. Of the three, only path is positional for those commands; see
// internal_parameter_is_positional.
constexpr P kPath{.name = "path", .description = phrase_en::optional_zub_bucket_key_zub};
constexpr P kBucket{.name = "bucket", .description = phrase_en::bucket_name_uri_style_not};
constexpr P kKey{.name = "key", .description = phrase_en::object_key_prefix_uri_style};
constexpr P kIncludeUploads{.name = "include-uploads", .description = phrase_en::abort_incomplete_multipart_uploads};
constexpr P kMaxKeys{.name = "max-keys", .description = phrase_en::maximum_buckets_objects_prefixes_return_2};
constexpr P kHumanReadable{.name = "human-readable", .description = phrase_en::render_human_readable_sizes};
constexpr P kColumns{.name = "columns", .description = phrase_en::comma_separated_output_columns};
constexpr P kVersionId{.name = "version-id", .description = phrase_en::object_version_id};
constexpr P kTopK{.name = "top-k", .description = phrase_en::number_largest_oldest_object_samples_3};
constexpr P kCost{.name = "cost", .description = phrase_en::include_estimated_monthly_storage_cost_2};
constexpr P kStoragePrice{.name = "storage-price", .description = phrase_en::override_storage_price_class_price_2};
constexpr P kSize{.name = "size", .description = phrase_en::size_filter};
constexpr P kMtime{.name = "mtime", .description = phrase_en::modification_time_filter};
constexpr P kRange{.name = "range", .description = phrase_en::byte_range};
constexpr P kMultipartThreshold{.name = "multipart-threshold",
                                .description = phrase_en::stdin_size_threshold_switching_multipart_2};
constexpr P kExpires{.name = "expires", .description = phrase_en::url_expiration_time_seconds};
constexpr P kMethod{.name = "method", .description = phrase_en::http_method_get_put_2};
constexpr P kGroup{.name = "group", .description = phrase_en::api_metadata_group_name};
constexpr P kAction{.name = "action", .description = phrase_en::api_metadata_action_name};
constexpr P kRequest{.name = "request", .description = phrase_en::optional_dry_run_request_json};
constexpr P kShell{.name = "shell", .description = phrase_en::shell_type_bash_zsh_fish};
constexpr P kMcp{.name = "mcp", .description = phrase_en::start_mcp_server_instead_returning};
constexpr P kTransport{.name = "transport", .description = phrase_en::mcp_transport_stdio_sse};
constexpr P kPort{.name = "port", .description = phrase_en::sse_listen_port};

// Declared so that the edition can refuse it in its own words.
constexpr std::string_view kStorageClassLeftOut[] = {"storage-class"};
// These names are passed with the api table just as storage-class is with the transfer tables. No
// overlay is attached to the api row, so its parser arguments are the public ones.
constexpr std::string_view kApiLeftOut[] = {"describe", "force"};

// Each table names only the rows it words, places or marks otherwise than the
// edition's parser rows of its command do; every other option shows as its
// parser row says it, after the option declared before it.
constexpr P kCpRows[] = {kSource, kDestination, kRecursive, kIncludeParent, kCheckpoint, kCheckpointDir,
                           kContentType, kAcl, kMeta, kCheckpointThreshold, kListConcurrency, kRecursiveListMode,
                           kProgressGranularity, kManifestPath, kNoManifest, kBandwidthLimit, kListEcho, kProgress,
                           kForce, kNoClobber};
// The option is kept out of the view but stays in the parser spec. Dropping it through the overlay
// instead would remove it from the spec, and the refusal in the edition's own words could no
// longer be reached. The five tables that pass kStorageClassLeftOut belong to the commands whose
// overlays carry kNoStorageClass: cp, mv, sync, find and put. Keep the two sides in step.
constexpr ParameterView kCpTable{kCpRows, kStorageClassLeftOut};
// Has kConfirm where cp has kNoClobber, and leaves the checkpoint and bandwidth options to their
// parser rows. Being absent from a table does not hide an option; the left-out list is what does
// that.
constexpr P kMvRows[] = {kSource, kDestination, kRecursive, kIncludeParent, kCheckpointDir, kContentType, kAcl,
                           kMeta, kCheckpointThreshold, kListConcurrency, kRecursiveListMode, kProgressGranularity,
                           kManifestPath, kNoManifest, kListEcho, kProgress, kForce, kConfirm};
constexpr ParameterView kMvTable{kMvRows, kStorageClassLeftOut};
// The deletion and confirmation rows stand directly after the two positionals here, ahead of the
// transfer options, unlike in the cp and mv tables.
constexpr P kSyncRows[] = {kSource, kDestination, kDelete, kForce, kConfirm, kSizeOnly, kIncludeParent,
                             kCheckpointDir, kContentType, kAcl, kMeta, kCheckpointThreshold, kListConcurrency,
                             kRecursiveListMode, kProgressGranularity, kManifestPath, kNoManifest, kBandwidthLimit,
                             kListEcho, kProgress};
constexpr ParameterView kSyncTable{kSyncRows, kStorageClassLeftOut};
constexpr P kMkdirRows[] = {kPath, kBucket, kKey};
constexpr ParameterView kMkdirTable{kMkdirRows};
// The all-versions row gives a name and no text: the table only places it. Its wording comes from
// the parser row, whose help kRmPatches replaces.
constexpr P kRmRows[] = {kPath, kBucket, kKey, kRecursive, kForce, kConfirm, {.name = "all-versions"},
                           kIncludeUploads, kManifestPath, kNoManifest, kBatchConcurrency, kListConcurrency,
                           kRecursiveListMode, kListEcho, kProgress};
constexpr ParameterView kRmTable{kRmRows};
constexpr P kLsRows[] = {kPath, kBucket, kKey, kMaxKeys, kHumanReadable, kColumns, kManifestPath};
constexpr ParameterView kLsTable{kLsRows};
constexpr P kStatRows[] = {kPath, kBucket, kKey};
constexpr ParameterView kStatTable{kStatRows};
constexpr P kDuRows[] = {kPath, kBucket, kKey, kHumanReadable, kTopK, kCost, kStoragePrice, kManifestPath,
                           kListConcurrency, kListEcho, kProgress};
constexpr ParameterView kDuTable{kDuRows};
// Only size and mtime are worded here among the filters. The example for find also uses --name,
// which is left to its parser row.
constexpr P kFindRows[] = {kPath, kBucket, kKey, kSize, kMtime, kManifestPath, kListEcho, kProgress};
constexpr ParameterView kFindTable{kFindRows, kStorageClassLeftOut};
constexpr P kCatRows[] = {kPath, kBucket, kKey, kRange, kVersionId};
constexpr ParameterView kCatTable{kCatRows};
constexpr P kPutRows[] = {kPath, kBucket, kKey, kContentType, kAcl, kMeta, kMultipartThreshold, kNoClobber,
                            kProgress};
constexpr ParameterView kPutTable{kPutRows, kStorageClassLeftOut};
constexpr P kPresignRows[] = {kPath, kBucket, kKey, kExpires, kMethod};
constexpr ParameterView kPresignTable{kPresignRows};
// Group and action are the positionals of this command; request is a flag.
constexpr P kApiRows[] = {kGroup, kAction, kRequest};
constexpr ParameterView kApiTable{kApiRows, kApiLeftOut};
constexpr P kCompletionRows[] = {kShell};
constexpr ParameterView kCompletionTable{kCompletionRows};
constexpr P kServeRows[] = {kMcp, kTransport, kPort};
constexpr ParameterView kServeTable{kServeRows};

// The order is part of the data, because the two spans below take prefixes of this array.
// DeleteObject has to stay last: it is the one action that mv and sync list and cp does not.
constexpr SV kTransferActions[] = {"ListObjectsType2", "HeadObject", "GetObject", "PutObject", "CopyObject",
                                   "CreateMultipartUpload", "UploadPart", "UploadPartCopy", "ListParts",
                                   "CompleteMultipartUpload", "DeleteObject"};
// The first 10 of the 11 entries, ending with CompleteMultipartUpload. The count is written by
// hand, so an action added to the array needs both counts checked; a count that is too small
// compiles and silently cuts the list.
constexpr std::span<const SV> kCpActions{kTransferActions, 10};
constexpr std::span<const SV> kMoveActions{kTransferActions, 11};
// Used by mkdir, which creates a folder marker with a single PutObject. The put command has its
// own longer list, kPutObjectActions, because it can switch to a multipart upload.
constexpr SV kPutActions[] = {"PutObject"};
constexpr SV kRmActions[] = {"DeleteObject", "ListObjectsType2", "ListObjectVersions", "ListMultipartUploads",
                             "AbortMultipartUpload"};
// Shared by ls, du and find, so an action added here shows up for all three.
constexpr SV kListActions[] = {"ListObjectsType2"};
constexpr SV kStatActions[] = {"HeadBucket", "HeadObject"};
constexpr SV kGetActions[] = {"GetObject"};
constexpr SV kPutObjectActions[] = {"PutObject", "CreateMultipartUpload", "UploadPart", "CompleteMultipartUpload",
                                    "AbortMultipartUpload"};
constexpr SV kPresignActions[] = {"Presign"};

// Examples are stored with the head "zub-cli ", which internal_example_command swaps for the
// configured prefix when a capability row is built. A new example should start with one of the
// heads listed there if its prefix is to follow the setting.
constexpr SV kCpEx[] = {"zub-cli cp ./a.txt zub://bucket/a.txt"};
// The value of --confirm repeats the source, the object that a move removes. The rm example
// repeats its target in the same way.
constexpr SV kMvEx[] = {"zub-cli mv zub://bucket/a.txt zub://bucket/b.txt --force --confirm zub://bucket/a.txt"};
constexpr SV kSyncEx[] = {"zub-cli sync ./dir zub://bucket/dir/"};
constexpr SV kMkdirEx[] = {"zub-cli mkdir zub://bucket/path/"};
constexpr SV kRmEx[] = {"zub-cli rm zub://bucket/path/ --recursive --force --confirm zub://bucket/path/"};
constexpr SV kLsEx[] = {"zub-cli ls zub://bucket/prefix/"};
constexpr SV kStatEx[] = {"zub-cli stat zub://bucket/a.txt"};
constexpr SV kDuEx[] = {"zub-cli du zub://bucket/prefix/ --human-readable"};
constexpr SV kFindEx[] = {"zub-cli find zub://bucket/ --name \"*.log\""};
constexpr SV kCatEx[] = {"zub-cli cat zub://bucket/a.txt"};
constexpr SV kPutEx[] = {"echo hello | zub-cli put zub://bucket/hello.txt"};
constexpr SV kPresignEx[] = {"zub-cli presign zub://bucket/a.txt"};
constexpr SV kCapabilitiesEx[] = {"zub-cli capabilities --view full"};
constexpr SV kApiEx[] = {"zub-cli api object list --describe"};
constexpr SV kConfigEx[] = {"zub-cli config show"};
constexpr SV kCompletionEx[] = {"zub-cli completion bash --output json"};
constexpr SV kServeEx[] = {"zub-cli serve --mcp --dry-run --output json"};
// The one list with several examples; their order is the order in which they are shown.
constexpr SV kSkillEx[] = {"zub-cli skill list", "zub-cli skill export --dir ./zub-skills",
                           "zub-cli skill export --language zh --dir ./zub-skills-zh"};
constexpr SV kDoctorEx[] = {"zub-cli doctor"};

// What the edition declares differently from the public commands. It lists
// by delimiter "/" only and takes no storage class.
constexpr SV kStorageClassId[] = {"storage_class"};
// Ids in overlays are written with underscores because they are compared exactly with the parser's
// argument ids. The tables above use dashes and are matched with either spelling.
constexpr SV kListModeId[] = {"recursive_list_mode"};
// The values to refuse, not those to accept: a listing mode outside this list passes the refusal
// check.
constexpr SV kUndelimitedModes[] = {"auto", "flat"};
// A bucket or a path is enough to name a target for ls. A key alone is not, so `ls` with just
// --key is still refused.
constexpr SV kTargetIds[] = {"path", "bucket"};
// The empty value list makes every given value a refusal. For "zub cp" the message reads "zub cp
// does not support --storage-class".
constexpr Refusal kNoStorageClass{kStorageClassId, {}, false, "{command} does not support --storage-class"};
// Applies when the value is auto or flat. With flat, the message ends in "--recursive-list-mode
// flat is not supported".
constexpr Refusal kDelimitedListing{
    kListModeId, kUndelimitedModes, false,
    "zub-cli recursive listing only supports delimiter=\"/\"; --recursive-list-mode {value} is not supported"};
// Checked in this order, and the first hit is reported: a call with both a storage class and the
// flat mode hears about the storage class.
constexpr Refusal kTransferRefusals[] = {kNoStorageClass, kDelimitedListing};
constexpr Refusal kStorageClassRefusals[] = {kNoStorageClass};
// For rm, whose table has no storage class to leave out.
constexpr Refusal kListingRefusals[] = {kDelimitedListing};
// It cannot list buckets.
constexpr Refusal kLsRefusals[] = {
    {kTargetIds, {}, true, "zub-cli ls only supports object listing; provide zub://bucket/prefix or --bucket BUCKET"}};

// Recursive deletes are always planned object deletes here: no strategy.
constexpr SV kRmDropped[] = {"recursive_delete_mode"};
// The Chinese help has to accompany the English one, since overlaid_args overwrites both as soon
// as help is set. Without help_zh the public Chinese text would be lost.
constexpr OptionPatch kRmPatches[] = {
    {.id = "all_versions", .help = phrase_en::delete_every_object_version_delete_2,
     .help_zh = "删除每个对象版本和删除标记"}};
// Replaces the public check of the port and nothing else. The lower bound of 1 excludes port 0,
// with which a system would pick a free port by itself.
constexpr OptionPatch kServePatches[] = {{.id = "port", .check = zub::cli::ranged_integer<1, 65535>}};
// Counts this edition's tools take as text.
constexpr OptionPatch kTransferPatches[] = {{.id = "multipart_concurrency", .json_type = "string"}};
// These patches set only the JSON type. The help, long help and value check of the public rows
// stay, because overlaid_args skips patch members that are not set.
constexpr OptionPatch kDuPatches[] = {{.id = "max_depth", .json_type = "string"},
                                      {.id = "top_k", .json_type = "string"}};
constexpr OptionPatch kPresignPatches[] = {{.id = "expires", .json_type = "string"}};

constexpr char kServeAfterHelpExamples[] =
    "Examples:\n"
    "  zub serve --mcp\n"
    "  zub serve --mcp --transport sse --port 9090\n"
    "  zub serve --mcp --dry-run --output json";
// Kept apart from the examples so that the commands exist once and only the prose has a
// translation. A change to this text needs the same change in the Chinese version below.
constexpr char kServeAfterHelpProse[] =
    "MCP usage:\n"
    "  Tool names come from skills, e.g. `zub_ls` for `zub ls` and `zub_cp` for `zub cp`.\n"
    "  `tools/call` plans by default; pass argument `execute: true` to run the underlying CLI command.";
constexpr char kServeAfterHelpProseZh[] =
    "MCP 用法:\n"
    "  工具名来自 skill，例如 `zub ls` 对应 `zub_ls`，`zub cp` 对应 `zub_cp`。\n"
    "  `tools/call` 默认只做规划；传入参数 `execute: true` 才会执行对应的 CLI 命令。";
// Both languages start with the same examples constant, so a changed command line reaches both at
// once.
constexpr Paragraphs kServeAfterHelp{kServeAfterHelpExamples, kServeAfterHelpProse};
constexpr Paragraphs kServeAfterHelpZh{kServeAfterHelpExamples, kServeAfterHelpProseZh};
// Adjacent literals are joined with nothing between them, so each piece that ends mid-paragraph
// needs its trailing space. The first line repeats the short description, followed by a blank line
// and the details.
constexpr SV kServeLongAbout =
    "Start or plan MCP serving\n\nSSE is same-host only. After binding, it prints a fresh Bearer token once to "
    "stderr. "
    "Every HTTP request must send it in the Authorization header. The Host header must be exact loopback plus the "
    "configured port. Native clients may omit the Origin header; when present, the Origin header must be the "
    "matching "
    "HTTP loopback origin and port.";
constexpr SV kServeLongAboutZh =
    "启动或规划 MCP 服务\n"
    "\n"
    "SSE 仅限本机访问。绑定后会在 stderr 打印一次新的 Bearer token。每个 HTTP 请求都必须在 Authorization 请求头中携带它。Host 请求头必须是精确的回环地址加配置端口。原生客户端可以省略 Origin 请求头；若携带，则必须是匹配的 HTTP 回环来源和端口。";

// One overlay for cp, mv and sync: a patch or refusal added here changes all three commands.
constexpr CommandOverlay kTransferOverlay{.patches = kTransferPatches, .refusals = kTransferRefusals};
// rm is the only overlay that drops an option. It needs own_names as well because its after-help
// is the public text, in which "qo-zub" must be turned into "zub".
constexpr CommandOverlay kRmOverlay{
    .dropped = kRmDropped, .patches = kRmPatches, .refusals = kListingRefusals, .own_names = true};
constexpr CommandOverlay kLsOverlay{.refusals = kLsRefusals};
// The about text is what the parser help shows. The row's own description is a different phrase
// and is still what the registry and capability JSON carry, so du, find and presign each have two
// texts to maintain.
constexpr CommandOverlay kDuOverlay{.about = phrase_en::calculate_object_size_statistics_prefix,
                                    .patches = kDuPatches};
constexpr CommandOverlay kFindOverlay{.about = phrase_en::find_objects_name_size_mtime,
                                      .refusals = kStorageClassRefusals};
constexpr CommandOverlay kPutOverlay{.refusals = kStorageClassRefusals};
constexpr CommandOverlay kPresignOverlay{.about = phrase_en::generate_presigned_url, .patches = kPresignPatches};
// Nothing but the command name in the public after-help changes; arguments are shared with the
// public declaration unchanged.
constexpr CommandOverlay kCompletionOverlay{.own_names = true};
// Because after_help is set, the public after-help is ignored in both languages and own_names
// would have no effect. Designated initializers must follow the order in which the members are
// declared.
constexpr CommandOverlay kServeOverlay{
    .patches = kServePatches, .after_help = kServeAfterHelp, .after_help_zh = kServeAfterHelpZh,
    .long_about = kServeLongAbout, .long_about_zh = kServeLongAboutZh};
// config init and set read the shared declaration; their long helps name
// this edition's sections only.
constexpr char kConfigProfileSections[] =
    "The command creates both the shared section `[profile]` and the active binary section (`[profile.zub]`). "
    "Only qo-zub writes network defaults.";
constexpr char kConfigProfileSectionsZh[] =
    "该命令会同时创建共享 section `[profile]` 和当前二进制 section（`[profile.zub]`）。只有 qo-zub 会写入网络默认值。";
// The binary override has three segments, such as `staging.zub.endpoint`, against two for a named
// profile. The same distinction is what kConfigBareKeys relies on when it speaks of two-segment
// credential keys.
constexpr char kConfigPathForms[] =
    "Three path forms are supported:\n"
    "  - active profile key: `region` (uses `--profile`, defaulting to `default`)\n"
    "  - named profile: `staging.region`\n"
    "  - binary override: `staging.zub.endpoint` or `staging.zub.ksn`";
constexpr char kConfigPathFormsZh[] =
    "支持三种路径形式：\n"
    "  - 当前 profile 键：`region`（使用 `--profile`，默认为 `default`）\n"
    "  - 指定 profile：`staging.region`\n"
    "  - 二进制覆盖：`staging.zub.endpoint` 或 `staging.zub.ksn`";
constexpr char kConfigBareKeys[] =
    "Bare AK/SK credential keys are written to the current command surface `[active-profile.zub]`. Use an "
    "explicit `<profile>.access_key_id` or other two-segment credential key only when shared ZUB credentials "
    "are intended. For `zub`, an `endpoint` / `control_endpoint` / `account_id` / HTTP tuning key without an "
    "explicit binary qualifier and KSN keys are written to `[active-profile.zub]` by default; the `zub` entry "
    "rejects `control_endpoint` because only `qo-zub` has a control plane endpoint.";
constexpr char kConfigBareKeysZh[] =
    "不带前缀的 AK/SK 凭证键会写入当前命令面 `[active-profile.zub]`。仅在确实需要共享 ZUB 凭证时，才使用显式的 `<profile>.access_key_id` 等两段式凭证键。对 `zub`，未显式指定二进制限定的 `endpoint` / `control_endpoint` / `account_id` / HTTP 调优键以及 KSN 键默认写入 `[active-profile.zub]`；`zub` 入口会拒绝 `control_endpoint`，因为只有 `qo-zub` 有控制面 endpoint。";
// The opening paragraph is the shared declaration's text and the second is this edition's, so
// edits to the shared wording arrive here by themselves.
constexpr Paragraphs kConfigProfileHelp{config_help::kProfileName, kConfigProfileSections};
constexpr Paragraphs kConfigProfileHelpZh{config_help::kProfileNameZh, kConfigProfileSectionsZh};
// Paragraph order is reading order: what the key is, common keys, the path forms, then where bare
// keys are written. The last paragraph uses terms the path forms introduce.
constexpr Paragraphs kConfigKeyHelp{config_help::kKeyToSet, config_help::kCommonKeys, kConfigPathForms, kConfigBareKeys};
constexpr Paragraphs kConfigKeyHelpZh{config_help::kKeyToSetZh, config_help::kCommonKeysZh, kConfigPathFormsZh, kConfigBareKeysZh};
// Patches find their arguments by id in each list overlaid_args is given, so one entry serves
// whichever subcommands have a "profile" or a "key". The short help stays public, as no help is
// set.
constexpr OptionPatch kConfigPatches[] = {
    {.id = "profile",
     .long_help = kConfigProfileHelp,
     .long_help_zh = kConfigProfileHelpZh},
    {.id = "key",
     .long_help = kConfigKeyHelp,
     .long_help_zh = kConfigKeyHelpZh},
};
constexpr CommandOverlay kConfigOverlay{.patches = kConfigPatches};
// own_spec takes precedence over the public declaration. The tree calls the function while it is
// being built and then replaces just the about text, as there are no patches.
constexpr CommandOverlay kSkillOverlay{.about = phrase_en::manage_export_skill_metadata, .own_spec = &skill_command_spec};

// Serves as both layer and group in the rows below and is compared by content, so the JSON values
// and the tests in the lookup functions cannot drift apart.
constexpr SV kHL = "high_level";
constexpr SV kUT = "utilities";

// The order of rows is also the order of the parser specs, which are paired with them by index.
// Values are positional: layer and group have the same type, and so do the three flags, so a swap
// compiles without complaint. The first value is "zub " plus the second; lookups use the first,
// parser specs the second. An empty parameter table, as for config or doctor, means that no
// parameters are listed for the command. A row that ends before the overlay, such as mkdir, takes
// the public declaration as it is.
constexpr InternalRegistryEntry kRows[] = {
    {"zub cp", "cp", kHL, kHL, phrase_en::copy_local_files_zub_objects, "high", kCpActions, &kCpTable, kCpEx,
     false, false, true, &kTransferOverlay},
    {"zub mv", "mv", kHL, kHL, phrase_en::move_files_objects_copy_plus, "critical", kMoveActions, &kMvTable,
     kMvEx, true, true, true, &kTransferOverlay},
    {"zub sync", "sync", kHL, kHL, phrase_en::synchronize_source_destination, "critical", kMoveActions,
     &kSyncTable, kSyncEx, true, true, true, &kTransferOverlay},
    {"zub mkdir", "mkdir", kHL, kHL, phrase_en::create_folder_marker, "medium", kPutActions, &kMkdirTable, kMkdirEx, false,
     false, true},
    {"zub rm", "rm", kHL, kHL, phrase_en::delete_objects_prefixes, "critical", kRmActions, &kRmTable, kRmEx, true, true, true,
     &kRmOverlay},
    {"zub ls", "ls", kHL, kHL, phrase_en::list_object_prefixes_objects_within, "low", kListActions, &kLsTable, kLsEx,
     false, false, true, &kLsOverlay},
    {"zub stat", "stat", kHL, kHL, phrase_en::show_bucket_object_metadata, "low", kStatActions, &kStatTable, kStatEx, false,
     false, true},
    {"zub du", "du", kHL, kHL, phrase_en::calculate_size_statistics_prefix, "low", kListActions, &kDuTable, kDuEx, false,
     false, true, &kDuOverlay},
    {"zub find", "find", kHL, kHL, phrase_en::find_objects_filters, "low", kListActions, &kFindTable, kFindEx, false, false,
     true, &kFindOverlay},
    {"zub cat", "cat", kHL, kHL, phrase_en::stream_object_content, "low", kGetActions, &kCatTable, kCatEx, false, false, true},
    {"zub put", "put", kHL, kHL, phrase_en::upload_stdin_object, "high", kPutObjectActions, &kPutTable, kPutEx, false,
     false, true, &kPutOverlay},
    {"zub presign", "presign", kHL, kHL, phrase_en::generate_presigned_url_2, "low", kPresignActions, &kPresignTable, kPresignEx,
     false, false, true, &kPresignOverlay},
    {"zub capabilities", "capabilities", kUT, kUT, phrase_en::discover_cli_capabilities, "low", {}, {}, kCapabilitiesEx, false,
     false, false},
    {"zub api", "api", kUT, kUT, phrase_en::guarded_api_metadata_dry_run, "low", {}, &kApiTable, kApiEx,
     false, false, true},
    {"zub config", "config", kUT, kUT, phrase_en::configuration_management, "low", {}, {}, kConfigEx, false, false, true,
     &kConfigOverlay},
    {"zub completion", "completion", kUT, kUT, phrase_en::generate_shell_completion, "low", {}, &kCompletionTable,
     kCompletionEx, false, false, false, &kCompletionOverlay},
    {"zub serve", "serve", kUT, kUT, phrase_en::start_plan_mcp_serving, "low", {}, &kServeTable, kServeEx, false, false,
     true, &kServeOverlay},
    {"zub skill", "skill", kUT, kUT, phrase_en::list_zub_skill_metadata_export, "low", {}, {},
     kSkillEx, false, false, true, &kSkillOverlay},
    {"zub doctor", "doctor", kUT, kUT, phrase_en::environment_diagnostics, "low", {}, {}, kDoctorEx, false, false, false},
};

// Starting from an explicit array makes an empty list print as [] and not as null, which matters
// for utilities such as doctor that have no API actions.
nlohmann::json texts(std::span<const SV> list) {
    auto a = nlohmann::json::array();
    for (SV s : list) a.push_back(std::string(s));
    return a;
}

// This list and the next hold full commands and do not follow the table: a new command with
// positionals must be added to one of them, or its parameters count as flags.
constexpr SV kTwoPositionals[] = {"zub cp", "zub mv", "zub sync"};
constexpr SV kPathPositional[] = {"zub ls",   "zub rm",   "zub du",    "zub cat",    "zub put",
                                  "zub stat", "zub find", "zub mkdir", "zub presign"};

bool in_list(std::span<const SV> list, SV command) { return std::find(list.begin(), list.end(), command) != list.end(); }

// Low is the fallback as well as a level: a misspelled level in a row would become Low without an
// error, so check the spelling of new rows.
RiskLevel risk_of(SV r) {
    if (r == "medium") return RiskLevel::Medium;
    if (r == "high") return RiskLevel::High;
    if (r == "critical") return RiskLevel::Critical;
    return RiskLevel::Low;
}

}  // namespace

// The span covers static storage, so its elements can be kept by pointer and used as map keys for
// the life of the program.
std::span<const InternalRegistryEntry> internal_registry() { return kRows; }

// The match is exact and includes the leading word: "zub cp" finds a row, "cp" and "zub" give
// null. The pointer refers to static data and must not be freed.
const InternalRegistryEntry* internal_registry_row(std::string_view command) {
    for (const auto& r : kRows)
        if (r.command == command) return &r;
    return nullptr;
}

// An unknown command is answered with the shared domain and not with an error. For "zub doctor"
// the group is utilities, the space is at index 3, the word is "doctor", and the result is
// "zub-admin"; "zub config" takes the same path and ends in "zub-shared".
std::string_view internal_skill_domain(std::string_view command) {
    const auto* row = internal_registry_row(command);
    if (!row) return "zub-shared";
    if (row->group == kHL) return "zub-transfer";
    auto sp = command.find(' ');
    SV word = sp == SV::npos ? command : command.substr(sp + 1);
    // Cuts off further words. Without a second space, find returns npos and substr keeps the whole
    // word.
    word = word.substr(0, word.find(' '));
    if (word == "doctor" || word == "capabilities") return "zub-admin";
    return "zub-shared";
}

std::vector<std::string_view> internal_skill_domains() {
    std::vector<SV> out;
    for (const auto& r : kRows) out.push_back(internal_skill_domain(r.command));
    // Sorting has to come first, since unique removes only neighbouring duplicates. The 19 rows
    // shrink to zub-admin, zub-shared and zub-transfer, in that order.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The row must be the registry's own object, as its parameters are looked up by address; a copy
// would yield an empty "parameters" array. The first call may build the whole command tree.
nlohmann::json internal_capability_row(const InternalRegistryEntry& row) {
    auto params = nlohmann::json::array();
    // Each inner pair starts with a string, so the JSON library reads the braces as one object per
    // parameter and not as nested arrays.
    for (const auto& p : internal_parameters(row))
        params.push_back({{"description", p.description}, {"name", p.name}, {"required", p.required}});
    auto examples = nlohmann::json::array();
    for (SV e : row.examples) examples.push_back(internal_example_command(e));
    return {{"api_actions", texts(row.api_actions)},
            {"command", row.command},
            {"description", row.description},
            {"destructive", row.destructive},
            {"examples", std::move(examples)},
            {"group", row.group},
            {"layer", row.layer},
            {"parameters", std::move(params)},
            {"risk_level", row.risk_level},
            {"supports_dry_run", row.supports_dry_run},
            {"supports_force", row.supports_force}};
}

// A short form for listings. It does not ask for parameters, so unlike internal_capability_row it
// works on a copied row and does not cause the command tree to be built.
nlohmann::json internal_registry_row_json(const InternalRegistryEntry& row) {
    return {{"command", row.command},
            {"description", declared(row.description)},
            {"group", row.group},
            {"layer", row.layer},
            {"risk_level", row.risk_level}};
}

// Names are compared exactly. For "zub ls", path is positional while bucket and key are flags; a
// command outside the lists, such as "zub config", gets false for any name.
bool internal_parameter_is_positional(std::string_view command, std::string_view name) {
    if (in_list(kTwoPositionals, command)) return name == "source" || name == "destination";
    if (in_list(kPathPositional, command)) return name == "path";
    if (command == "zub completion") return name == "shell";
    if (command == "zub api") return name == "group" || name == "action";
    return false;
}

std::optional<CommandDescription> describe_internal_command(std::string_view command) {
    const auto* row = internal_registry_row(command);
    if (!row) return std::nullopt;
    CommandDescription d;
    d.command = std::string(row->command);
    // Whatever is not high level counts as Meta, which here means the utilities.
    d.layer = row->layer == kHL ? CommandLayer::HighLevel : CommandLayer::Meta;
    d.description = declared(row->description);
    d.risk_level = risk_of(row->risk_level);
    d.supports_dry_run = row->supports_dry_run;
    d.supports_pipe = row->name == "cat";
    // No parameter list here: the row's parameters reach agents through
    // capabilities and the tool schemas.
    std::vector<std::string> apis(row->api_actions.begin(), row->api_actions.end());
    d.low_level_apis = apis;
    // The list goes to both fields, and the move comes second on purpose: moving first would leave
    // low_level_apis with an emptied vector.
    d.wraps_apis = std::move(apis);
    return d;
}

std::string internal_example_command(std::string_view example) {
    std::string prefix = "zub-cli";
    // The variable is read anew on each call. A value that is not valid UTF-8 is ignored, since
    // the text ends up in JSON and the library throws when it serializes such a string.
    if (const char* v = std::getenv("MIREL_QUILLD_ZUB_EXAMPLE_PREFIX"); v && utf8::valid(v)) prefix = v;
    // Each head ends in a space, so "zub " does not match the start of "zub-cli ls" and the order
    // of the three makes no difference.
    for (SV head : {SV("zub "), SV("zub-cli "), SV("mirel-cli zub ")})
        if (example.starts_with(head)) return prefix + " " + std::string(example.substr(head.size()));
    return std::string(example);
}

}  // namespace mirel::internal
