// The public command words, one declaration each, in registration order.
#include "zub/cli/command_decl.hpp"

#include "zub/cli/decl_facts.hpp"
#include "zub/cli/group_about.hpp"

namespace mirel::zub::cli {

namespace {

using C = CommandCategory;

constexpr std::string_view kServeLongAbout =
    "Start MCP server\n\nSSE is same-host only. After binding, it prints a fresh Bearer token once to stderr. Every "
    "HTTP request must send it in the Authorization header. The Host header must be exact loopback plus the "
    "configured port. Native clients may omit the Origin header; when present, the Origin header must be the "
    "matching HTTP loopback origin and port.";
constexpr std::string_view kStorageclassAlias[] = {"storgeclass"};

// config and skill declare their own trees and have readers of their own.
constexpr ArgsBinding kConfigBinding{
    .read = [](const Matches& m, CommandArgs& out) -> std::optional<ParseError> {
        auto r = config_command_from_matches(m);
        if (!r) return r.error();
        out = std::move(*r);
        return std::nullopt;
    },
    .own_spec = &config_command_spec};
constexpr ArgsBinding kSkillBinding{
    .read = [](const Matches& m, CommandArgs& out) -> std::optional<ParseError> {
        auto r = read_skill_command(m);
        if (!r) return r.error();
        out = std::move(*r);
        return std::nullopt;
    },
    .own_spec = &skill_command_spec};

// clang-format off
constexpr CommandDecl kDecls[] = {
    {.word = "cp", .about = "Copy local files, ZUB objects, or prefixes", .category = C::HighLevel, .registry_description = "Copy local files, ZUB objects, or prefixes",
     .binding = bind<CpArgs>("CpArgs"), .facts = &kCpFacts},
    {.word = "mv", .about = "Move files or objects by copy plus source delete", .category = C::HighLevel, .registry_description = "Move files or objects by copy plus source delete",
     .binding = bind<MvArgs>("MvArgs"), .facts = &kMvFacts},
    {.word = "sync", .about = "Synchronize source and destination incrementally", .category = C::HighLevel, .registry_description = "Synchronize source and destination incrementally",
     .binding = bind<SyncArgs>("SyncArgs"), .facts = &kSyncFacts},
    {.word = "mb", .about = "Create a bucket", .category = C::HighLevel, .registry_description = "Create a bucket",
     .binding = bind<MbArgs>("MbArgs"), .facts = &kMbFacts},
    {.word = "rb", .about = "Remove a bucket", .category = C::HighLevel, .registry_description = "Remove a bucket",
     .binding = bind<RbArgs>("RbArgs"), .facts = &kRbFacts},
    {.word = "mkdir", .about = "Create a folder", .category = C::HighLevel, .registry_description = "Create a folder",
     .binding = bind<MkdirArgs>("MkdirArgs"), .facts = &kMkdirFacts},
    {.word = "rm", .about = "Delete objects or prefixes", .category = C::HighLevel, .registry_description = "Delete objects or prefixes",
     .binding = bind<RmArgs>("RmArgs"), .facts = &kRmFacts},
    {.word = "ls", .about = "List buckets or objects", .category = C::HighLevel, .registry_description = "List buckets or objects",
     .binding = bind<LsArgs>("LsArgs"), .facts = &kLsFacts},
    {.word = "stat", .about = "Show bucket or object metadata", .category = C::HighLevel, .registry_description = "Show bucket or object metadata",
     .binding = bind<StatArgs>("StatArgs"), .facts = &kStatFacts},
    {.word = "du", .about = "Calculate object size statistics for a prefix", .category = C::HighLevel, .registry_description = "Calculate object size statistics for a prefix",
     .binding = bind<DuArgs>("DuArgs"), .facts = &kDuFacts},
    {.word = "find", .about = "Find objects by name, size, mtime, or storage class", .category = C::HighLevel, .registry_description = "Find objects by name, size, mtime, or storage class",
     .binding = bind<FindArgs>("FindArgs"), .facts = &kFindFacts},
    {.word = "cat", .about = "Stream object content", .category = C::HighLevel, .registry_description = "Stream object content",
     .binding = bind<CatArgs>("CatArgs"), .facts = &kCatFacts},
    {.word = "put", .about = "Upload stdin to an object", .category = C::HighLevel, .registry_description = "Upload stdin to an object",
     .binding = bind<PutArgs>("PutArgs"), .facts = &kPutFacts},
    {.word = "presign", .about = "Generate presigned URL", .category = C::HighLevel, .registry_description = "Generate presigned URLs",
     .binding = bind<PresignArgs>("PresignArgs"), .facts = &kPresignFacts},
    {.word = "restore", .about = "Restore archived object", .category = C::HighLevel, .registry_description = "Restore archived objects",
     .binding = bind<RestoreArgs>("RestoreArgs"), .facts = &kRestoreFacts},
    {.word = "bucket", .about = "Bucket core APIs", .about_zh = "Bucket 核心 API", .category = C::Core, .registry_description = "Bucket Core APIs",
     .binding = bind_group<BucketCommand>(&bucket_command_spec), .facts = &kBucketFacts},
    {.word = "object", .about = "Object core APIs", .about_zh = "对象核心 API", .category = C::Core, .registry_description = "Object Core APIs",
     .binding = bind_group<ObjectCommand>(&object_command_spec), .facts = &kObjectFacts},
    {.word = "multipart", .about = "Multipart upload core APIs", .about_zh = "分片上传核心 API", .category = C::Core, .registry_description = "Multipart Core APIs",
     .binding = bind_group<MultipartCommand>(&multipart_command_spec)},
    {.word = "turbo", .about = "Turbo core APIs", .about_zh = "Turbo 核心 API", .category = C::Core, .registry_description = "Turbo append upload APIs",
     .binding = bind_group<TurboCommand>(&turbo_command_spec)},
    {.word = "quota", .about = "Bucket storage quota", .category = C::BucketConfig, .registry_description = "Bucket storage quota"},
    {.word = "policy", .about = "Bucket policy management", .category = C::BucketConfig, .registry_description = "Bucket policy management"},
    {.word = "lifecycle", .about = "Lifecycle rule management", .category = C::BucketConfig, .registry_description = "Lifecycle rule management"},
    {.word = "storageclass", .about = "Bucket default storage class", .category = C::BucketConfig, .registry_description = "Bucket default storage class",
     .aliases = kStorageclassAlias},
    {.word = "cors", .about = "CORS configuration", .category = C::BucketConfig, .registry_description = "Bucket CORS configuration"},
    {.word = "versioning", .about = "Versioning configuration", .category = C::BucketConfig, .registry_description = "Bucket versioning configuration"},
    {.word = "replication", .about = "Cross-region replication", .category = C::BucketConfig, .registry_description = "Cross-region replication"},
    {.word = "encryption", .about = "Server-side encryption configuration", .category = C::BucketConfig, .registry_description = "Bucket encryption configuration"},
    {.word = "custom-domain", .about = "Custom domain binding", .category = C::BucketConfig, .registry_description = "Custom domain binding",
     .group_describe = "Bucket custom domain binding"},
    {.word = "notification", .about = "Event notification configuration", .category = C::BucketConfig, .registry_description = "Event notification configuration",
     .group_describe = "Bucket event notification configuration (notification_v2)"},
    {.word = "website", .about = "Static website hosting", .category = C::BucketConfig, .registry_description = "Static website hosting",
     .group_describe = "Bucket static website hosting"},
    {.word = "mirror", .about = "Mirror back-to-source rules", .category = C::BucketConfig, .registry_description = "Mirror back-to-source rules",
     .group_describe = "Bucket mirror back-to-source rules"},
    {.word = "inventory", .about = "Bucket inventory configuration", .category = C::BucketConfig, .registry_description = "Bucket inventory configuration"},
    {.word = "tagging", .about = "Bucket tagging management", .category = C::BucketConfig, .registry_description = "Bucket tagging management"},
    {.word = "acl", .about = "Bucket ACL management", .category = C::BucketConfig, .registry_description = "Bucket ACL management"},
    {.word = "rename", .about = "Bucket rename configuration", .category = C::BucketConfig, .registry_description = "Bucket RenameObject configuration"},
    {.word = "real-time-log", .about = "Real-time log analysis", .category = C::BucketConfig, .registry_description = "Real-time log analysis",
     .group_describe = "Bucket real-time log configuration"},
    {.word = "access-monitor", .about = "Access monitoring configuration", .category = C::BucketConfig, .registry_description = "Access monitoring configuration",
     .group_describe = "Bucket access monitor configuration"},
    {.word = "worm", .about = "WORM / object lock configuration", .category = C::BucketConfig, .registry_description = "WORM / object lock configuration",
     .group_describe = "Bucket object lock configuration"},
    {.word = "trash", .about = "Bucket trash configuration", .category = C::BucketConfig, .registry_description = "Bucket trash configuration"},
    {.word = "payment", .about = "Requester pays configuration", .category = C::BucketConfig, .registry_description = "Requester pays configuration",
     .group_describe = "Bucket requester pays configuration"},
    {.word = "logging", .about = "Access log storage configuration", .category = C::BucketConfig, .registry_description = "Access log storage configuration",
     .group_describe = "Bucket access logging configuration"},
    {.word = "intelligent-tiering", .about = "Intelligent tiering configuration", .category = C::BucketConfig, .registry_description = "Intelligent tiering configuration",
     .group_describe = "Bucket intelligent tiering configuration"},
    {.word = "transfer-acceleration", .about = "Transfer acceleration configuration", .category = C::BucketConfig, .registry_description = "Transfer acceleration configuration",
     .group_describe = "Bucket transfer acceleration configuration"},
    {.word = "cdn-notification", .about = "CDN notification configuration", .category = C::BucketConfig, .registry_description = "CDN notification configuration",
     .group_describe = "Bucket CDN notification configuration"},
    {.word = "https-config", .about = "HTTPS/TLS configuration", .category = C::BucketConfig, .registry_description = "HTTPS/TLS configuration",
     .group_describe = "Bucket HTTPS/TLS configuration"},
    {.word = "pay-by-traffic", .about = "Pay-by-traffic configuration", .category = C::BucketConfig, .registry_description = "Pay-by-traffic configuration",
     .group_describe = "Bucket pay-by-traffic configuration"},
    {.word = "max-age", .about = "Max-age cache configuration", .category = C::BucketConfig, .registry_description = "Max-age cache configuration",
     .group_describe = "Bucket max-age cache configuration"},
    {.word = "redundancy-transition", .about = "Data redundancy transition", .category = C::BucketConfig, .registry_description = "Data redundancy transition",
     .group_describe = "Bucket data redundancy transition"},
    {.word = "data-process", .about = "Data processing (image styles, workflows, audits)", .category = C::Advanced, .registry_description = "Advanced data processing APIs",
     .group_describe = "Data processing APIs"},
    {.word = "object-set", .about = "Object set management", .category = C::Advanced, .registry_description = "Advanced object set APIs",
     .group_describe = "Object set APIs"},
    {.word = "accelerator", .about = "Accelerator management", .category = C::Advanced, .registry_description = "Advanced accelerator control APIs",
     .group_describe = "Accelerator control-plane APIs"},
    {.word = "mrap", .about = "Multi-region access point", .category = C::Advanced, .registry_description = "Multi-region access point APIs"},
    {.word = "ap", .about = "Access point management", .category = C::Advanced, .registry_description = "Access point APIs"},
    {.word = "cap", .about = "Converged access point", .category = C::Advanced, .registry_description = "Converged access point APIs"},
    {.word = "dataset", .about = "Intelligent retrieval / dataset management", .category = C::Advanced, .registry_description = "Intelligent retrieval dataset APIs"},
    {.word = "control", .about = "Control plane operations", .category = C::Advanced, .registry_description = "Advanced control APIs",
     .group_describe = "Control-plane APIs"},
    {.word = "capabilities", .about = "Discover CLI capabilities", .category = C::Utilities, .registry_description = "Discover CLI capabilities",
     .binding = bind<CapabilitiesArgs>("CapabilitiesArgs")},
    {.word = "api", .about = "Raw API passthrough", .category = C::Utilities, .registry_description = "Inspect API metadata",
     .binding = bind<ApiArgs>("ApiArgs"), .facts = &kApiFacts},
    {.word = "config", .about = "Configuration management", .category = C::Utilities, .registry_description = "Configuration management",
     .binding = kConfigBinding, .facts = &kConfigFacts},
    {.word = "completion", .about = "Generate shell completion", .category = C::Utilities, .registry_description = "Generate shell completion",
     .binding = bind<CompletionArgs>("CompletionArgs"), .facts = &kCompletionFacts},
    {.word = "serve", .about = "Start MCP server", .category = C::Utilities, .registry_description = "Start MCP server",
     .binding = bind<ServeArgs>("ServeArgs"), .long_about = kServeLongAbout, .facts = &kServeFacts},
    {.word = "skill", .about = "Manage/export skill metadata", .category = C::Utilities, .registry_description = "Manage/export skill metadata",
     .binding = kSkillBinding, .facts = &kSkillFacts},
    {.word = "doctor", .about = "Environment diagnostics", .category = C::Utilities, .registry_description = "Environment diagnostics",
     .binding = bind<DoctorArgs>("DoctorArgs")},
};
// clang-format on
static_assert(std::size(kDecls) == 63);

}  // namespace

std::string_view command_category_name(CommandCategory c) {
    switch (c) {
        case C::HighLevel: return "high_level";
        case C::Core: return "core";
        case C::BucketConfig: return "bucket_config";
        case C::Advanced: return "advanced";
        case C::Utilities: return "utilities";
    }
    return "high_level";
}

std::span<const CommandDecl> command_decls() { return kDecls; }

const CommandDecl* find_command_decl(std::string_view word) {
    for (const auto& d : kDecls)
        if (d.word == word) return &d;
    return nullptr;
}

const CapabilityDecl* find_capability_decl(std::string_view command) {
    constexpr std::string_view kPrefix = "qo-zub ";
    if (!command.starts_with(kPrefix)) return nullptr;
    command.remove_prefix(kPrefix.size());
    const std::size_t sp = command.find(' ');
    const std::string_view word = command.substr(0, sp);
    const std::string_view verb = sp == std::string_view::npos ? std::string_view{} : command.substr(sp + 1);
    const CommandDecl* d = find_command_decl(word);
    if (!d) return nullptr;
    for (const auto& c : d->capability())
        if (c.verb == verb) return &c;
    return nullptr;
}

const CommandDecl& group_decl(std::string_view word) {
    const CommandDecl* d = find_command_decl(word);
    return d ? *d : kDecls[0];
}

GroupAbout group_about(std::string_view word) {
    const CommandDecl& d = group_decl(word);
    return {d.about, d.about_zh};
}

}  // namespace mirel::zub::cli
