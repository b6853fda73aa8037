// The public command words, one declaration each, in registration order.
#include "zub/cli/command_decl.hpp"

#include "core/agent/phrase_texts.hpp"
#include "zub/cli/decl_facts.hpp"
#include "zub/cli/group_about.hpp"
#include "zub/cli/phrase_texts.hpp"

namespace mirel::zub::cli {

namespace {

using C = CommandCategory;

// Long help of the `serve` row, next to its one-line about. It tells clients what to send, so a
// change to the token, Host or Origin rules has to reach both this text and the Chinese one below.
// Adjacent literals are joined without a separator, which is why each piece that breaks inside a
// sentence ends in a space.
constexpr std::string_view kServeLongAbout =
    "Start MCP server\n\nSSE is same-host only. After binding, it prints a fresh Bearer token once to stderr. Every "
    "HTTP request must send it in the Authorization header. The Host header must be exact loopback plus the "
    "configured port. Native clients may omit the Origin header; when present, the Origin header must be the "
    "matching HTTP loopback origin and port.";
// Keeps the shape of the English text: a title, an empty line, then the rules in one paragraph.
// The last literal is a single piece, so no joining spaces are needed.
constexpr std::string_view kServeLongAboutZh =
    "启动 MCP 服务\n"
    "\n"
    "SSE 仅限本机访问。绑定后会在 stderr 打印一次新的 Bearer token。每个 HTTP 请求都必须在 Authorization 请求头中携带它。Host 请求头必须是精确的回环地址加配置端口。原生客户端可以省略 Origin 请求头；若携带，则必须是匹配的 HTTP 回环来源和端口。";
// A second spelling accepted for `storageclass`. The row keeps it in `aliases`, apart from `word`,
// and the lookups below compare `word` alone, so this spelling has to be turned into the canonical
// word before they are called. The array has static storage because Texts is a span and does not
// own what it views.
constexpr std::string_view kStorageclassAlias[] = {"storgeclass"};

// config and skill declare their own trees and have readers of their own.
constexpr ArgsBinding kConfigBinding{
    .read = [](const Matches& m, CommandArgs& out) -> std::optional<ParseError> {
        // A free function does the reading here. bind_group would install read_record, which calls
        // T::from_arg_matches, so this binding is spelled out by hand while the steps after the
        // call stay the same as in read_record.
        auto r = config_command_from_matches(m);
        // The optional carries the error, so a filled result means failure, the reverse of the
        // std::expected it comes from. `out` is left untouched on this path.
        if (!r) return r.error();
        // The type of the moved value selects the alternative of the CommandArgs variant,
        // replacing whatever `out` held before.
        out = std::move(*r);
        return std::nullopt;
    },
    .own_spec = &config_command_spec};
constexpr ArgsBinding kSkillBinding{
    .read = [](const Matches& m, CommandArgs& out) -> std::optional<ParseError> {
        // Same contract as the config reader above: an error is returned as a filled optional with
        // `out` unchanged. Since `args` stays null in both bindings, the option rows have to come
        // from the tree that `own_spec` returns.
        auto r = read_skill_command(m);
        if (!r) return r.error();
        // Must come after the error check, because dereferencing a std::expected that holds an
        // error is undefined behaviour.
        out = std::move(*r);
        return std::nullopt;
    },
    .own_spec = &skill_command_spec};

// clang-format off
constexpr CommandDecl kDecls[] = {
    {.word = "cp", .about = phrase_en::copy_local_files_zub_objects, .category = C::HighLevel, .registry_description = phrase_en::copy_local_files_zub_objects,
     .binding = bind<CpArgs>("CpArgs"), .facts = &kCpFacts},
    {.word = "mv", .about = phrase_en::move_files_objects_copy_plus, .category = C::HighLevel, .registry_description = phrase_en::move_files_objects_copy_plus,
     .binding = bind<MvArgs>("MvArgs"), .facts = &kMvFacts},
    {.word = "sync", .about = phrase_en::synchronize_source_destination, .category = C::HighLevel, .registry_description = phrase_en::synchronize_source_destination,
     .binding = bind<SyncArgs>("SyncArgs"), .facts = &kSyncFacts},
    {.word = "mb", .about = phrase_en::create_bucket, .category = C::HighLevel, .registry_description = phrase_en::create_bucket,
     .binding = bind<MbArgs>("MbArgs"), .facts = &kMbFacts},
    {.word = "rb", .about = phrase_en::remove_bucket, .category = C::HighLevel, .registry_description = phrase_en::remove_bucket,
     .binding = bind<RbArgs>("RbArgs"), .facts = &kRbFacts},
    {.word = "mkdir", .about = phrase_en::create_folder, .category = C::HighLevel, .registry_description = phrase_en::create_folder,
     .binding = bind<MkdirArgs>("MkdirArgs"), .facts = &kMkdirFacts},
    {.word = "rm", .about = phrase_en::delete_objects_prefixes, .category = C::HighLevel, .registry_description = phrase_en::delete_objects_prefixes,
     .binding = bind<RmArgs>("RmArgs"), .facts = &kRmFacts},
    {.word = "ls", .about = phrase_en::list_buckets_objects, .category = C::HighLevel, .registry_description = phrase_en::list_buckets_objects,
     .binding = bind<LsArgs>("LsArgs"), .facts = &kLsFacts},
    {.word = "stat", .about = phrase_en::show_bucket_object_metadata, .category = C::HighLevel, .registry_description = phrase_en::show_bucket_object_metadata,
     .binding = bind<StatArgs>("StatArgs"), .facts = &kStatFacts},
    {.word = "du", .about = phrase_en::calculate_object_size_statistics_prefix, .category = C::HighLevel, .registry_description = phrase_en::calculate_object_size_statistics_prefix,
     .binding = bind<DuArgs>("DuArgs"), .facts = &kDuFacts},
    {.word = "find", .about = phrase_en::find_objects_name_size_mtime_2, .category = C::HighLevel, .registry_description = phrase_en::find_objects_name_size_mtime_2,
     .binding = bind<FindArgs>("FindArgs"), .facts = &kFindFacts},
    {.word = "cat", .about = phrase_en::stream_object_content, .category = C::HighLevel, .registry_description = phrase_en::stream_object_content,
     .binding = bind<CatArgs>("CatArgs"), .facts = &kCatFacts},
    {.word = "put", .about = phrase_en::upload_stdin_object, .category = C::HighLevel, .registry_description = phrase_en::upload_stdin_object,
     .binding = bind<PutArgs>("PutArgs"), .facts = &kPutFacts},
    {.word = "presign", .about = phrase_en::generate_presigned_url_2, .category = C::HighLevel, .registry_description = "Generate presigned URLs",
     .binding = bind<PresignArgs>("PresignArgs"), .facts = &kPresignFacts},
    {.word = "restore", .about = phrase_en::restore_archived_object, .category = C::HighLevel, .registry_description = "Restore archived objects",
     .binding = bind<RestoreArgs>("RestoreArgs"), .facts = &kRestoreFacts},
    {.word = "bucket", .about = phrase_en::bucket_core_apis, .about_zh = "Bucket 核心 API", .category = C::Core, .registry_description = phrase_en::bucket_core_apis_2,
     .binding = bind_group<BucketCommand>(&bucket_command_spec), .facts = &kBucketFacts},
    {.word = "object", .about = phrase_en::object_core_apis, .about_zh = "对象核心 API", .category = C::Core, .registry_description = "Object Core APIs",
     .binding = bind_group<ObjectCommand>(&object_command_spec), .facts = &kObjectFacts},
    {.word = "multipart", .about = phrase_en::multipart_upload_core_apis, .about_zh = "分片上传核心 API", .category = C::Core, .registry_description = "Multipart Core APIs",
     .binding = bind_group<MultipartCommand>(&multipart_command_spec)},
    {.word = "turbo", .about = phrase_en::turbo_core_apis, .about_zh = "Turbo 核心 API", .category = C::Core, .registry_description = "Turbo append upload APIs",
     .binding = bind_group<TurboCommand>(&turbo_command_spec), .group_describe = "Turbo Core APIs"},
    {.word = "quota", .about = phrase_en::bucket_storage_quota, .category = C::BucketConfig, .registry_description = phrase_en::bucket_storage_quota},
    {.word = "policy", .about = phrase_en::bucket_policy_management, .category = C::BucketConfig, .registry_description = phrase_en::bucket_policy_management},
    {.word = "lifecycle", .about = phrase_en::lifecycle_rule_management, .category = C::BucketConfig, .registry_description = phrase_en::lifecycle_rule_management},
    {.word = "storageclass", .about = phrase_en::bucket_default_storage_class, .category = C::BucketConfig, .registry_description = phrase_en::bucket_default_storage_class,
     .aliases = kStorageclassAlias},
    {.word = "cors", .about = phrase_en::cors_configuration, .category = C::BucketConfig, .registry_description = "Bucket CORS configuration"},
    {.word = "versioning", .about = phrase_en::versioning_configuration, .category = C::BucketConfig, .registry_description = "Bucket versioning configuration"},
    {.word = "replication", .about = phrase_en::cross_region_replication, .category = C::BucketConfig, .registry_description = phrase_en::cross_region_replication},
    {.word = "encryption", .about = phrase_en::server_side_encryption_configuration, .category = C::BucketConfig, .registry_description = "Bucket encryption configuration"},
    {.word = "custom-domain", .about = phrase_en::custom_domain_binding, .category = C::BucketConfig, .registry_description = phrase_en::custom_domain_binding,
     .group_describe = "Bucket custom domain binding"},
    {.word = "notification", .about = phrase_en::event_notification_configuration, .category = C::BucketConfig, .registry_description = phrase_en::event_notification_configuration,
     .group_describe = "Bucket event notification configuration (notification_v2)"},
    {.word = "website", .about = phrase_en::static_website_hosting, .category = C::BucketConfig, .registry_description = phrase_en::static_website_hosting,
     .group_describe = "Bucket static website hosting"},
    {.word = "mirror", .about = phrase_en::mirror_back_source_rules, .category = C::BucketConfig, .registry_description = phrase_en::mirror_back_source_rules,
     .group_describe = "Bucket mirror back-to-source rules"},
    {.word = "inventory", .about = phrase_en::bucket_inventory_configuration, .category = C::BucketConfig, .registry_description = phrase_en::bucket_inventory_configuration},
    {.word = "tagging", .about = phrase_en::bucket_tagging_management, .category = C::BucketConfig, .registry_description = phrase_en::bucket_tagging_management},
    {.word = "acl", .about = phrase_en::bucket_acl_management, .category = C::BucketConfig, .registry_description = phrase_en::bucket_acl_management},
    {.word = "rename", .about = phrase_en::bucket_rename_configuration, .category = C::BucketConfig, .registry_description = "Bucket RenameObject configuration"},
    {.word = "real-time-log", .about = phrase_en::real_time_log_analysis, .category = C::BucketConfig, .registry_description = phrase_en::real_time_log_analysis,
     .group_describe = "Bucket real-time log configuration"},
    {.word = "access-monitor", .about = phrase_en::access_monitoring_configuration, .category = C::BucketConfig, .registry_description = phrase_en::access_monitoring_configuration,
     .group_describe = "Bucket access monitor configuration"},
    {.word = "worm", .about = phrase_en::worm_object_lock_configuration, .category = C::BucketConfig, .registry_description = phrase_en::worm_object_lock_configuration,
     .group_describe = "Bucket object lock configuration"},
    {.word = "trash", .about = phrase_en::bucket_trash_configuration, .category = C::BucketConfig, .registry_description = phrase_en::bucket_trash_configuration},
    {.word = "payment", .about = phrase_en::requester_pays_configuration, .category = C::BucketConfig, .registry_description = phrase_en::requester_pays_configuration,
     .group_describe = "Bucket requester pays configuration"},
    {.word = "logging", .about = phrase_en::access_log_storage_configuration, .category = C::BucketConfig, .registry_description = phrase_en::access_log_storage_configuration,
     .group_describe = "Bucket access logging configuration"},
    {.word = "intelligent-tiering", .about = phrase_en::intelligent_tiering_configuration, .category = C::BucketConfig, .registry_description = phrase_en::intelligent_tiering_configuration,
     .group_describe = "Bucket intelligent tiering configuration"},
    {.word = "transfer-acceleration", .about = phrase_en::transfer_acceleration_configuration, .category = C::BucketConfig, .registry_description = phrase_en::transfer_acceleration_configuration,
     .group_describe = "Bucket transfer acceleration configuration"},
    {.word = "cdn-notification", .about = phrase_en::cdn_notification_configuration, .category = C::BucketConfig, .registry_description = phrase_en::cdn_notification_configuration,
     .group_describe = "Bucket CDN notification configuration"},
    {.word = "https-config", .about = phrase_en::https_tls_configuration, .category = C::BucketConfig, .registry_description = phrase_en::https_tls_configuration,
     .group_describe = "Bucket HTTPS/TLS configuration"},
    {.word = "pay-by-traffic", .about = phrase_en::pay_traffic_configuration, .category = C::BucketConfig, .registry_description = phrase_en::pay_traffic_configuration,
     .group_describe = "Bucket pay-by-traffic configuration"},
    {.word = "max-age", .about = phrase_en::max_age_cache_configuration, .category = C::BucketConfig, .registry_description = phrase_en::max_age_cache_configuration,
     .group_describe = "Bucket max-age cache configuration"},
    {.word = "redundancy-transition", .about = phrase_en::data_redundancy_transition, .category = C::BucketConfig, .registry_description = phrase_en::data_redundancy_transition,
     .group_describe = "Bucket data redundancy transition"},
    {.word = "data-process", .about = phrase_en::data_processing_image_styles_workflows, .category = C::Advanced, .registry_description = "Advanced data processing APIs",
     .group_describe = "Data processing APIs"},
    {.word = "object-set", .about = phrase_en::object_set_management, .category = C::Advanced, .registry_description = "Advanced object set APIs",
     .group_describe = "Object set APIs"},
    {.word = "accelerator", .about = phrase_en::accelerator_management, .category = C::Advanced, .registry_description = "Advanced accelerator control APIs",
     .group_describe = phrase_en::accelerator_control_plane_apis},
    {.word = "mrap", .about = phrase_en::multi_region_access_point, .category = C::Advanced, .registry_description = "Multi-region access point APIs"},
    {.word = "ap", .about = phrase_en::access_point_management, .category = C::Advanced, .registry_description = "Access point APIs"},
    {.word = "cap", .about = phrase_en::converged_access_point, .category = C::Advanced, .registry_description = "Converged access point APIs"},
    {.word = "dataset", .about = phrase_en::intelligent_retrieval_dataset_management, .category = C::Advanced, .registry_description = "Intelligent retrieval dataset APIs"},
    {.word = "control", .about = phrase_en::control_plane_operations, .category = C::Advanced, .registry_description = "Advanced control APIs",
     .group_describe = "Control-plane APIs"},
    {.word = "capabilities", .about = phrase_en::discover_cli_capabilities, .category = C::Utilities, .registry_description = phrase_en::discover_cli_capabilities,
     .binding = bind<CapabilitiesArgs>("CapabilitiesArgs")},
    {.word = "api", .about = phrase_en::raw_api_passthrough, .category = C::Utilities, .registry_description = phrase_en::inspect_api_metadata,
     .binding = bind<ApiArgs>("ApiArgs"), .facts = &kApiFacts},
    {.word = "config", .about = phrase_en::configuration_management, .category = C::Utilities, .registry_description = phrase_en::configuration_management,
     .binding = kConfigBinding, .facts = &kConfigFacts},
    {.word = "completion", .about = phrase_en::generate_shell_completion, .category = C::Utilities, .registry_description = phrase_en::generate_shell_completion,
     .binding = bind<CompletionArgs>("CompletionArgs"), .facts = &kCompletionFacts},
    {.word = "serve", .about = phrase_en::start_mcp_server, .category = C::Utilities, .registry_description = phrase_en::start_mcp_server,
     .binding = bind<ServeArgs>("ServeArgs"), .long_about = kServeLongAbout, .long_about_zh = kServeLongAboutZh, .facts = &kServeFacts},
    {.word = "skill", .about = phrase_en::manage_export_skill_metadata, .category = C::Utilities, .registry_description = phrase_en::manage_export_skill_metadata,
     .binding = kSkillBinding, .facts = &kSkillFacts},
    {.word = "doctor", .about = phrase_en::environment_diagnostics, .category = C::Utilities, .registry_description = phrase_en::environment_diagnostics,
     .binding = bind<DoctorArgs>("DoctorArgs")},
};
// clang-format on
static_assert(std::size(kDecls) == 63);

}  // namespace

// Maps a category to its lower-case identifier with underscores. The help examples of
// `capabilities` pass one of these, high_level, to --group, so changing a spelling here also
// affects what users type and read there. The returned views point at string literals and stay
// valid for the whole run.
std::string_view command_category_name(CommandCategory c) {
    // There is no default label, so a compiler with switch warnings enabled can point out a new
    // enumerator that has no case yet.
    switch (c) {
        case C::HighLevel: return "high_level";
        case C::Core: return "core";
        case C::BucketConfig: return "bucket_config";
        case C::Advanced: return "advanced";
        case C::Utilities: return "utilities";
    }
    // Reached when the value is none of the enumerators, for instance an integer 9 cast to the
    // enum. Without this return such a value would run off the end of a non-void function, which
    // is undefined behaviour.
    return "high_level";
}

// The span views the static table itself, so it stays valid for the whole run, and the pointers
// from the lookups below refer to the same elements. The row order is visible to callers: moving a
// row in kDecls changes the registration order, and putting another row first also changes the
// fallback of group_decl.
std::span<const CommandDecl> command_decls() { return kDecls; }

// Scans the table from the top and compares whole words, case included, so "CP" does not find
// "cp". Words must be unique in kDecls: the static_assert checks the number of rows but not their
// names, and a second row with the same word would be shadowed by the first.
const CommandDecl* find_command_decl(std::string_view word) {
    // Iterating by reference matters, since the address of `d` is returned; with a copy it would
    // point at a loop variable that is already gone.
    for (const auto& d : kDecls)
        if (d.word == word) return &d;
    // Null covers an unknown word, an empty one and an alias: "storageclass" is found,
    // "storgeclass" ends here.
    return nullptr;
}

// Splits the command into word and verb, finds the declaration by word, then the curated row by
// verb. "qo-zub cp" looks for the row of `cp` with an empty verb. "qo-zub bucket x" looks under
// `bucket` for a row whose verb is "x". The result points into the static fact tables, so the
// caller does not own it and need not keep `command` alive.
const CapabilityDecl* find_capability_decl(std::string_view command) {
    // The trailing space is part of the test. It rejects a bare "qo-zub" and also "qo-zub-cli cp",
    // whose seventh character is '-' instead of a space.
    constexpr std::string_view kPrefix = "qo-zub ";
    if (!command.starts_with(kPrefix)) return nullptr;
    // Drops the seven prefix characters by moving the start of the view; the caller's text is not
    // copied or changed.
    command.remove_prefix(kPrefix.size());
    // Splits at the first space and nowhere else. "a b c" gives the verb "b c", and a doubled
    // space after the prefix gives an empty word, which no declaration has.
    const std::size_t sp = command.find(' ');
    // Without a space `sp` is npos, and substr cuts that count down to the length, so the word is
    // the whole remainder.
    const std::string_view word = command.substr(0, sp);
    // The npos check is needed because npos + 1 wraps to 0: for "cp" the verb would then be "cp"
    // again and the command's own row, stored with an empty verb, would be missed. A trailing
    // space is harmless: "cp " has `sp` 2, and substr(3) on three characters is a valid empty
    // view.
    const std::string_view verb = sp == std::string_view::npos ? std::string_view{} : command.substr(sp + 1);
    const CommandDecl* d = find_command_decl(word);
    if (!d) return nullptr;
    // A declaration without facts, such as `quota` or `multipart`, gives an empty span, so the
    // loop does not run and no null check on `facts` is needed here. The address taken is that of
    // the element behind the span, so it outlives the temporary span.
    for (const auto& c : d->capability())
        if (c.verb == verb) return &c;
    // The word is declared but has no curated row for this verb. Callers get the same null as for
    // an unknown word and must use find_command_decl to tell the two apart.
    return nullptr;
}

// Returns a reference, so callers have no null to test. The word must be a canonical one from the
// table; whether the row found is a group is not checked.
const CommandDecl& group_decl(std::string_view word) {
    const CommandDecl* d = find_command_decl(word);
    // An undeclared word or an alias falls back to the first row, `cp`, and the caller cannot see
    // that this happened. Where the word may be unknown, find_command_decl is the lookup that
    // reports it.
    return d ? *d : kDecls[0];
}

// Hands out the one-line help of a group in both languages, read from its row so that the texts
// are kept in one place. The Chinese text may be empty: `bucket` has its own, while `quota` leaves
// it unset, which stands for the phrase table's text.
GroupAbout group_about(std::string_view word) {
    // The fallback of group_decl applies here too, so an undeclared word yields the texts of `cp`.
    const CommandDecl& d = group_decl(word);
    return {d.about, d.about_zh};
}

}  // namespace mirel::zub::cli
