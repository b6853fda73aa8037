// The facts of the utilities and of the core groups that have curated
// capability rows (config, skill, object and bucket rows name their verbs).
#include "zub/cli/decl_facts.hpp"

// Rows leave out the optional members they do not have.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace mirel::zub::cli {

namespace {

using P = ParameterLocation;
using L = CommandLayer;
using R = RiskLevel;

// clang-format off
constexpr std::string_view kApiApis[] = {
    "RawSignedRequest",
};
constexpr std::string_view kApiGuards[] = {
    "mutating raw methods require --force",
    "signer-managed headers cannot be overridden",
    "raw inline response bodies are capped to prevent OOM",
};
constexpr std::string_view kApiExamples[] = {
    R"(qo-zub api bucket lifecycle --request '{"method":"GET","endpoint_rule":"bucket","bucket":"demo","query":{"lifecycle":""}}' --dry-run)",
    R"(qo-zub api object put --request '{"method":"PUT","endpoint_rule":"object","bucket":"demo","key":"hello.json","headers":{"content-type":"application/json"},"body":{"hello":"world"}}' --dry-run)",
    "qo-zub api raw put --request file://request.json --force --output json",
};
constexpr std::string_view kApiRelated[] = {
    "qo-zub capabilities --view tree",
    "qo-zub doctor",
};
constexpr ParameterRow kApiCapabilityParams[] = {
    {"group", P::Path, true, "Registry group or raw namespace"},
    {"action", P::Path, true, "Registry action or raw operation name"},
    {"request", P::Body, false, "JSON raw request contract or file://path"},
    {"describe", P::Flag, false, "Return metadata or execution plan without sending the request"},
    {"force", P::Flag, false, "Required for POST, PUT, PATCH, DELETE, and other mutating raw requests"},
};
constexpr CapabilityDecl kApiCapability[] = {
    {.order = 15, .verb = "", .layer = L::Meta, .description = "Execute or plan arbitrary signed ZUB API requests through a JSON request contract.", .risk = R::High, .apis = kApiApis, .endpoint_kind = {}, .method = {},
     .supports_describe = true, .supports_dry_run = true, .supports_force = true, .supports_pipe = false, .parameters = kApiCapabilityParams,
     .body_contract = "--request JSON fields: method, endpoint_rule (alias endpoint_kind), bucket, key, path, query, headers, body", .guards = kApiGuards, .examples = kApiExamples, .related = kApiRelated},
};

constexpr std::string_view kConfigInitGuards[] = {
    "writes only the selected local config profile",
};
constexpr std::string_view kConfigInitExamples[] = {
    "qo-zub config init",
    "qo-zub config init --profile staging",
};
constexpr std::string_view kConfigInitRelated[] = {
    "qo-zub config show",
    "qo-zub doctor",
};
constexpr ParameterRow kConfigInitCapabilityParams[] = {
    {"profile", P::Flag, false, "Profile name, default is default"},
};
constexpr std::string_view kConfigShowGuards[] = {
    "secrets are redacted before output",
};
constexpr std::string_view kConfigShowExamples[] = {
    "qo-zub config show --output json",
};
constexpr std::string_view kConfigShowRelated[] = {
    "qo-zub config init",
    "qo-zub doctor",
};
constexpr ParameterRow kConfigShowCapabilityParams[] = {
    {"language", P::Flag, false, "Documentation language for generated skill metadata: en (default) or zh."},
};
constexpr std::string_view kConfigSetGuards[] = {
    "credential values are stored encrypted and redacted on show",
    "QoZub authentication is selected with --auth-mode <MODE>: aksk or unified; ZUB_AUTH_MODE is the environment override; Unified uses the same-name external profile and `qo login`",
};
constexpr std::string_view kConfigSetExamples[] = {
    "qo-zub config set region cn-beijing",
    "qo-zub config set endpoint https://zub-cn-beijing.example.com --profile dev",
    "qo-zub-cli --profile default --auth-mode unified ls",
    "qo-zub-cli config set auth_mode unified",
    "qo login",
};
constexpr std::string_view kConfigSetRelated[] = {
    "qo-zub config show",
    "qo-zub doctor",
};
constexpr ParameterRow kConfigSetCapabilityParams[] = {
    {"key", P::Path, true, "Config key"},
    {"value", P::Path, true, "Config value"},
    {"auth-mode", P::Flag, false, "Per-invocation QoZub authentication override: --auth-mode <MODE>; supported values are aksk or unified. ZUB_AUTH_MODE supplies the environment value."},
};
constexpr CapabilityDecl kConfigCapability[] = {
    {.order = 16, .verb = "init", .layer = L::Meta, .description = "Initialize ZUB CLI configuration with a template layered profile.", .risk = R::Low, .apis = {}, .endpoint_kind = {}, .method = {},
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = false, .parameters = kConfigInitCapabilityParams,
     .body_contract = {}, .guards = kConfigInitGuards, .examples = kConfigInitExamples, .related = kConfigInitRelated},
    {.order = 17, .verb = "show", .layer = L::Meta, .description = "Show effective configuration with source annotations and redacted secrets.", .risk = R::Low, .apis = {}, .endpoint_kind = {}, .method = {},
     .supports_describe = true, .supports_dry_run = false, .supports_force = false, .supports_pipe = true, .parameters = kConfigShowCapabilityParams,
     .body_contract = {}, .guards = kConfigShowGuards, .examples = kConfigShowExamples, .related = kConfigShowRelated},
    {.order = 18, .verb = "set", .layer = L::Meta, .description = "Set a configuration value in the shared profile or ZUB override profile.", .risk = R::Low, .apis = {}, .endpoint_kind = {}, .method = {},
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = false, .parameters = kConfigSetCapabilityParams,
     .body_contract = {}, .guards = kConfigSetGuards, .examples = kConfigSetExamples, .related = kConfigSetRelated},
};

constexpr std::string_view kCompletionGuards[] = {
    "completion scripts are generated from the registry-backed command tree",
    "the command returns a structured Envelope; use --output json and extract data.script for installation",
};
constexpr std::string_view kCompletionExamples[] = {
    "qo-zub completion bash --output json",
    "qo-zub completion bash --output json | jq -r '.data.script' > ~/.qo-zub-completion.bash",
    "qo-zub completion zsh --output json | jq -r '.data.script' > ~/.zfunc/_qo-zub",
    "qo-zub completion fish --output json | jq -r '.data.script' > ~/.config/fish/completions/qo-zub.fish",
    "qo-zub completion powershell --output json | jq -r '.data.script' >> $PROFILE",
};
constexpr std::string_view kCompletionRelated[] = {
    "qo-zub capabilities --view full",
    "qo-zub doctor --check completion",
};
constexpr ParameterRow kCompletionCapabilityParams[] = {
    {"shell", P::Path, true, "Shell to generate: bash, zsh, fish, powershell, or pwsh. Install by extracting data.script from --output json."},
};
constexpr GuidanceNote kCompletionGuidance[] = {
    {"install_flow",
     "the command returns an Envelope; install by extracting data.script, then source bash output, add "
     "~/.zfunc to zsh fpath and run compinit, write fish output under ~/.config/fish/completions, or append "
     "PowerShell output to $PROFILE"},
    {"registered_command_names",
     "generated scripts register qo-zub-cli and qo-zub"},
};
constexpr CapabilityDecl kCompletionCapability[] = {
    {.order = 19, .verb = "", .layer = L::Meta, .description = "Generate shell completion scripts and installation snippets for qo-zub-cli / qo-zub.", .risk = R::Low, .apis = {}, .endpoint_kind = {}, .method = {},
     .supports_describe = true, .supports_dry_run = false, .supports_force = false, .supports_pipe = true, .parameters = kCompletionCapabilityParams,
     .body_contract = {}, .guards = kCompletionGuards, .examples = kCompletionExamples, .related = kCompletionRelated, .guidance = kCompletionGuidance},
};

constexpr std::string_view kServeGuards[] = {
    "stdio is the default MCP transport and does not open a TCP listener",
    "sse binds the MCP HTTP/SSE transport to 127.0.0.1:<port>",
    "--dry-run and --describe report planned_not_started without launching the long-running server",
};
constexpr std::string_view kServeExamples[] = {
    "qo-zub serve --mcp",
    "qo-zub serve --mcp --transport sse --port 9090",
    "qo-zub serve --mcp --dry-run --output json",
};
constexpr std::string_view kServeRelated[] = {
    "qo-zub skill list",
    "qo-zub capabilities --view full",
};
constexpr ParameterRow kServeCapabilityParams[] = {
    {"mcp", P::Flag, false, "Enable the MCP server. Without --mcp, serve only reports registry-backed planning metadata."},
    {"transport", P::Flag, false, "MCP transport: stdio (default, no TCP listener) or sse (local HTTP/SSE listener)."},
    {"port", P::Flag, false, "Local TCP port for --transport sse; ignored for stdio."},
};
constexpr GuidanceNote kServeGuidance[] = {
    {"transport_matrix",
     "stdio uses stdin/stdout and opens no TCP listener; sse starts a local cpp-httplib "
     "HTTP/SSE listener on 127.0.0.1:<port>"},
    {"tool_source",
     "MCP tools are rebuilt from the in-process skill registry; exported Markdown skill files are not read by "
     "serve"},
    {"call_semantics",
     "tools/call plans by default; include execute=true to run the underlying CLI command"},
};
constexpr CapabilityDecl kServeCapability[] = {
    {.order = 20, .verb = "", .layer = L::Meta, .description = "Start an MCP server backed by the same in-process skill registry used by skill list/export.", .risk = R::Low, .apis = {}, .endpoint_kind = {}, .method = {},
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = false, .parameters = kServeCapabilityParams,
     .body_contract = {}, .guards = kServeGuards, .examples = kServeExamples, .related = kServeRelated, .guidance = kServeGuidance},
};

constexpr std::string_view kSkillListGuards[] = {
    "metadata is derived from the curated capability registry plus the command-line parser's command tree",
    "serve uses the same in-process definitions; it does not read exported Markdown skill files",
};
constexpr std::string_view kSkillListExamples[] = {
    "qo-zub skill list --output json",
    "qo-zub skill list --language zh --output json",
};
constexpr std::string_view kSkillListRelated[] = {
    "qo-zub skill export",
    "qo-zub serve --mcp",
};
constexpr std::string_view kSkillExportGuards[] = {
    "export writes dir/SKILL.md plus dir/{domain}/{skill_name}/SKILL.md and refuses to overwrite existing files",
    "--dry-run returns planned target paths and conflict flags without creating directories or files",
    "exported Markdown skill files are portable catalogs; serve rebuilds MCP tools from the live registry instead of reading the export directory",
};
constexpr std::string_view kSkillExportExamples[] = {
    "qo-zub skill export --dry-run --output json",
    "qo-zub skill export --name cp --dir ./qo-zub-skills",
    R"(qo-zub skill export --name "qo-zub bucket create" --dir ./qo-zub-skills)",
    "qo-zub skill export --language zh --dir ./qo-zub-skills-zh",
};
constexpr std::string_view kSkillExportRelated[] = {
    "qo-zub skill list",
    "qo-zub serve --mcp",
};
constexpr ParameterRow kSkillExportCapabilityParams[] = {
    {"name", P::Flag, false, "Optional skill name, domain, command, or command suffix filter."},
    {"dir", P::Flag, false, "Output directory. Files are written as dir/SKILL.md and dir/{domain}/{skill_name}/SKILL.md."},
    {"language", P::Flag, false, "Documentation language for generated SKILL.md files: en (default) or zh."},
};
constexpr GuidanceNote kSkillGuidance[] = {
    {"format",
     "Markdown SKILL.md pack with root index plus per-domain command skills"},
    {"consumers",
     "external Agent catalogs, prompt context, documentation generators, adapters, and MCP tool advertisement"},
    {"serve_relationship",
     "serve uses the same live registry data but does not read the exported Markdown skill directory"},
};
constexpr CapabilityDecl kSkillCapability[] = {
    {.order = 21, .verb = "list", .layer = L::Meta, .description = "List ZUB skill v1 metadata used for MCP tool advertisement and external Agent catalogs.", .risk = R::Low, .apis = {}, .endpoint_kind = {}, .method = {},
     .supports_describe = true, .supports_dry_run = false, .supports_force = false, .supports_pipe = true, .parameters = {},
     .body_contract = {}, .guards = kSkillListGuards, .examples = kSkillListExamples, .related = kSkillListRelated, .guidance = kSkillGuidance},
    {.order = 22, .verb = "export", .layer = L::Meta, .description = "Export ZUB Markdown SKILL.md files for external agents, documentation, prompts, or adapter tooling.", .risk = R::Low, .apis = {}, .endpoint_kind = {}, .method = {},
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = false, .parameters = kSkillExportCapabilityParams,
     .body_contract = {}, .guards = kSkillExportGuards, .examples = kSkillExportExamples, .related = kSkillExportRelated, .guidance = kSkillGuidance},
};

constexpr std::string_view kObjectUploadApis[] = {
    "PutObject",
};
constexpr std::string_view kObjectUploadGuards[] = {
    "file --body is SHA256-hashed with asynchronous reads before signing and sent as a streamed request body",
    "stdin/inline payloads stay buffered for V4 signing and capped at the safe inline limit",
    "retryable PutObject file bodies are reopened and re-signed for every HTTP attempt",
};
constexpr std::string_view kObjectUploadExamples[] = {
    "qo-zub object upload zub://bucket/key --body ./payload.bin",
    "echo hello | qo-zub object upload zub://bucket/key --body -",
};
constexpr std::string_view kObjectUploadRelated[] = {
    "qo-zub cp",
    "qo-zub multipart upload",
};
constexpr ParameterRow kObjectUploadCapabilityParams[] = {
    {"uri", P::Path, false, "zub://bucket/key (or use --bucket + --key)"},
    {"bucket", P::Flag, false, "Bucket name when uri is omitted"},
    {"key", P::Flag, false, "Object key when uri is omitted"},
    {"body", P::Body, true, "File path, file:// URL, '-' for stdin, or inline string"},
    {"content-type", P::Header, false, "Override Content-Type"},
    {"storage-class", P::Header, false, "Storage class for qo-zub uploads; QuillZUB PutObject upload rejects this override"},
};
constexpr std::string_view kObjectDownloadApis[] = {
    "GetObject",
};
constexpr std::string_view kObjectDownloadGuards[] = {
    "response body is streamed through an asynchronous stream copy into .zub-partial-<pid> and then renamed atomically",
    "binary stdout is base64-encoded inside the Envelope; --body - streams raw bytes",
    "honors --range, --version-id, and --if-match without buffering the full object",
};
constexpr std::string_view kObjectDownloadExamples[] = {
    "qo-zub object download zub://bucket/key --body ./local.bin",
    "qo-zub object download zub://bucket/key --range bytes=0-1023 --body -",
};
constexpr std::string_view kObjectDownloadRelated[] = {
    "qo-zub cp",
    "qo-zub cat",
    "qo-zub multipart download",
};
constexpr ParameterRow kObjectDownloadCapabilityParams[] = {
    {"uri", P::Path, false, "zub://bucket/key (or use --bucket + --key)"},
    {"bucket", P::Flag, false, "Bucket name when uri is omitted"},
    {"key", P::Flag, false, "Object key when uri is omitted"},
    {"body", P::Flag, false, "Destination file path; '-' streams to stdout"},
    {"range", P::Header, false, "HTTP range, e.g. bytes=0-1023"},
    {"version-id", P::Query, false, "Object version ID"},
    {"if-match", P::Header, false, "Conditional ETag guard"},
};
constexpr std::string_view kObjectCopyApis[] = {
    "CopyObject",
};
constexpr std::string_view kObjectCopyGuards[] = {
    "x-zub-copy-source carries the URL-encoded source path and version_id",
    "--if-match maps to the destination ETag guard (if-match header); the source ETag guard (x-zub-copy-source-if-match) is only injected by high-level cp/mv when the discovered source ETag is known",
    "metadata-directive defaults to COPY; REPLACE requires the full metadata set; REPLACE_NEW overrides only newly supplied metadata fields",
};
constexpr std::string_view kObjectCopyExamples[] = {
    R"(qo-zub object copy zub://src/key zub://dst/key --if-match "abc")",
};
constexpr std::string_view kObjectCopyRelated[] = {
    "qo-zub cp",
    "qo-zub mv",
};
constexpr ParameterRow kObjectCopyCapabilityParams[] = {
    {"source", P::Path, true, "Source zub://bucket/key"},
    {"destination", P::Path, true, "Destination zub://bucket/key"},
    {"metadata-directive", P::Header, false, "COPY, REPLACE, or REPLACE_NEW; maps to x-zub-metadata-directive"},
    {"storage-class", P::Header, false, "Target storage class"},
    {"if-match", P::Header, false, "Destination ETag guard (mapped to the if-match header). Source ETag guarding is performed by high-level cp/mv via x-zub-copy-source-if-match when the source ETag is known."},
};
constexpr std::string_view kObjectDeleteApis[] = {
    "DeleteObject",
};
constexpr std::string_view kObjectDeleteGuards[] = {
    "destructive call gated by --force unless --dry-run is in effect",
    "version_id, when supplied, scopes the delete to a single version",
};
constexpr std::string_view kObjectDeleteExamples[] = {
    "qo-zub object delete zub://bucket/key --force --confirm zub://bucket/key",
};
constexpr std::string_view kObjectDeleteRelated[] = {
    "qo-zub rm",
    "qo-zub object batch-delete",
};
constexpr ParameterRow kObjectDeleteCapabilityParams[] = {
    {"uri", P::Path, false, "zub://bucket/key (or use --bucket + --key)"},
    {"bucket", P::Flag, false, "Bucket name when uri is omitted"},
    {"key", P::Flag, false, "Object key when uri is omitted"},
    {"version-id", P::Query, false, "Object version ID"},
    {"force", P::Flag, false, "Required for destructive single-object delete outside dry-run"},
};
constexpr CapabilityDecl kObjectCapability[] = {
    {.order = 23, .verb = "upload", .layer = L::LowLevel, .description = "PutObject for a single object body up to 5GB.", .risk = R::Medium, .apis = kObjectUploadApis, .endpoint_kind = "DataPlane", .method = "PUT",
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = true, .parameters = kObjectUploadCapabilityParams,
     .body_contract = "--body accepts file paths, file://, '-' (stdin), or inline strings; file inputs are stream-uploaded.", .guards = kObjectUploadGuards, .examples = kObjectUploadExamples, .related = kObjectUploadRelated},
    {.order = 24, .verb = "download", .layer = L::LowLevel, .description = "GetObject streamed to a destination file or stdout.", .risk = R::Low, .apis = kObjectDownloadApis, .endpoint_kind = "DataPlane", .method = "GET",
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = true, .parameters = kObjectDownloadCapabilityParams,
     .body_contract = {}, .guards = kObjectDownloadGuards, .examples = kObjectDownloadExamples, .related = kObjectDownloadRelated},
    {.order = 25, .verb = "copy", .layer = L::LowLevel, .description = "Server-side CopyObject between ZUB keys (same or cross bucket).", .risk = R::Medium, .apis = kObjectCopyApis, .endpoint_kind = "DataPlane", .method = "PUT",
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = false, .parameters = kObjectCopyCapabilityParams,
     .body_contract = {}, .guards = kObjectCopyGuards, .examples = kObjectCopyExamples, .related = kObjectCopyRelated},
    {.order = 26, .verb = "delete", .layer = L::LowLevel, .description = "DeleteObject for a single key (optionally a specific version).", .risk = R::Critical, .apis = kObjectDeleteApis, .endpoint_kind = "DataPlane", .method = "DELETE",
     .supports_describe = true, .supports_dry_run = true, .supports_force = true, .supports_pipe = false, .parameters = kObjectDeleteCapabilityParams,
     .body_contract = {}, .guards = kObjectDeleteGuards, .examples = kObjectDeleteExamples, .related = kObjectDeleteRelated},
};

constexpr std::string_view kBucketCreateApis[] = {
    "CreateBucket",
};
constexpr std::string_view kBucketCreateGuards[] = {
    "create is idempotent at bucket-name granularity; existing-bucket errors are surfaced verbatim",
};
constexpr std::string_view kBucketCreateExamples[] = {
    "qo-zub bucket create zub://bucket --storage-class STANDARD",
};
constexpr std::string_view kBucketCreateRelated[] = {
    "qo-zub mb",
};
constexpr ParameterRow kBucketCreateCapabilityParams[] = {
    {"uri", P::Path, false, "Bucket URI (zub://bucket). Alternative to --bucket / bucket_name."},
    {"bucket_name", P::Flag, false, "Bucket name passed as --bucket. Alternative to positional uri."},
    {"region", P::Flag, false, "Override region"},
    {"storage-class", P::Header, false, "Default storage class"},
    {"acl", P::Header, false, "Canned ACL"},
    {"bucket-type", P::Header, false, "Bucket type. Allowed: fns, hns"},
};
constexpr std::string_view kBucketDeleteApis[] = {
    "DeleteBucket",
};
constexpr std::string_view kBucketDeleteGuards[] = {
    "destructive call gated by --force unless --dry-run is in effect",
    "non-empty buckets must be drained with qo-zub rm --recursive before bucket deletion",
};
constexpr std::string_view kBucketDeleteExamples[] = {
    "qo-zub bucket delete zub://bucket --force --confirm zub://bucket",
};
constexpr std::string_view kBucketDeleteRelated[] = {
    "qo-zub rb",
};
constexpr ParameterRow kBucketDeleteCapabilityParams[] = {
    {"uri", P::Path, false, "Bucket URI (zub://bucket). Alternative to --bucket / bucket_name."},
    {"bucket_name", P::Flag, false, "Bucket name passed as --bucket. Alternative to positional uri."},
    {"force", P::Flag, false, "Required outside dry-run for the destructive DeleteBucket call"},
};
constexpr GuidanceNote kBucketCreateGuidance[] = {
    {"bucket_target",
     "accept either uri=zub://bucket or bucket_name=<bucket> (CLI --bucket <bucket>); provide exactly one"},
};
constexpr CapabilityDecl kBucketCapability[] = {
    {.order = 27, .verb = "create", .layer = L::LowLevel, .description = "CreateBucket with optional region, storage class, and ACL settings.", .risk = R::Low, .apis = kBucketCreateApis, .endpoint_kind = "DataPlane", .method = "PUT",
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = false, .parameters = kBucketCreateCapabilityParams,
     .body_contract = {}, .guards = kBucketCreateGuards, .examples = kBucketCreateExamples, .related = kBucketCreateRelated, .guidance = kBucketCreateGuidance},
    {.order = 28, .verb = "delete", .layer = L::LowLevel, .description = "DeleteBucket; bucket must be empty before this succeeds.", .risk = R::Critical, .apis = kBucketDeleteApis, .endpoint_kind = "DataPlane", .method = "DELETE",
     .supports_describe = true, .supports_dry_run = true, .supports_force = true, .supports_pipe = false, .parameters = kBucketDeleteCapabilityParams,
     .body_contract = {}, .guards = kBucketDeleteGuards, .examples = kBucketDeleteExamples, .related = kBucketDeleteRelated},
};

// clang-format on

}  // namespace

const CommandFacts kApiFacts{.capability = kApiCapability, .guard = {true, false, R::Medium},
                             .inferred_risk = R::Medium};
const CommandFacts kConfigFacts{.capability = kConfigCapability, .guard = {true, false, R::Medium},
                                .inferred_risk = R::Medium};
const CommandFacts kCompletionFacts{.capability = kCompletionCapability};
const CommandFacts kServeFacts{.capability = kServeCapability};
const CommandFacts kSkillFacts{.capability = kSkillCapability};
const CommandFacts kObjectFacts{.capability = kObjectCapability};
const CommandFacts kBucketFacts{.capability = kBucketCapability};

}  // namespace mirel::zub::cli
