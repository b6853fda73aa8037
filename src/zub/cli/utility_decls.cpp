// The facts of the utilities and of the core groups that have curated
// capability rows (config, skill, object and bucket rows name their verbs).
#include "core/agent/phrase_texts.hpp"
#include "zub/cli/decl_facts.hpp"
#include "zub/cli/phrase_texts.hpp"

// Rows leave out the optional members they do not have.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace mirel::zub::cli {

namespace {

using P = ParameterLocation;
using L = CommandLayer;
using R = RiskLevel;

// The object target as a URI, or as --bucket and --key, as the request verbs word it.
constexpr ViewRow kObjectUri{.name = "uri", .description = phrase_en::zub_bucket_key_use_bucket};
// The upload, download and delete tables take these rows as they are, so a new wording here
// changes all three. Copy does not use them, since it names two objects.
constexpr ViewRow kObjectBucket{.name = "bucket", .description = phrase_en::bucket_name_uri_omitted};
constexpr ViewRow kObjectKey{.name = "key", .description = phrase_en::object_key_uri_omitted};

// clang-format off
constexpr std::string_view kApiApis[] = {
    "RawSignedRequest",
};
// Guard lines are prose for the reader of the capability. Nothing in these arrays enforces them,
// so a change in the behaviour they state has to be carried over by hand.
constexpr std::string_view kApiGuards[] = {
    "mutating raw methods require --force",
    "signer-managed headers cannot be overridden",
    "raw inline response bodies are capped to prevent OOM",
};
// Raw literals keep the JSON's double quotes readable; the sequence of a closing parenthesis and a
// double quote inside one would end it early. The two inline requests are shown with `--dry-run`,
// while the last, a `put`, carries the `--force` that the guards above ask for.
constexpr std::string_view kApiExamples[] = {
    R"(qo-zub api bucket lifecycle --request '{"method":"GET","endpoint_rule":"bucket","bucket":"demo","query":{"lifecycle":""}}' --dry-run)",
    R"(qo-zub api object put --request '{"method":"PUT","endpoint_rule":"object","bucket":"demo","key":"hello.json","headers":{"content-type":"application/json"},"body":{"hello":"world"}}' --dry-run)",
    "qo-zub api raw put --request file://request.json --force --output json",
};
constexpr std::string_view kApiRelated[] = {
    "qo-zub capabilities --view tree",
    "qo-zub doctor",
};
// The group and the action are rows here, not verbs: in `api bucket lifecycle` the first word
// after `api` is the group and the second the action. That is why the capability below has a
// single row with an empty verb.
constexpr ViewRow kApiCapabilityRows[] = {
    {.name = "group", .description = phrase_en::registry_group_raw_namespace},
    {.name = "action", .description = phrase_en::registry_action_raw_operation_name},
    {.name = "request", .description = phrase_en::json_raw_request_contract_file},
    {.name = "describe", .description = phrase_en::return_metadata_execution_plan_without},
    {.name = "force", .description = phrase_en::required_post_put_patch_delete},
};
constexpr ParameterView kApiCapabilityTable{kApiCapabilityRows};
// Designated initializers have to follow the declaration order of the members, so a new one goes
// in at its declared place. The order numbers run on from group to group without a gap, 15 here to
// 28 for `bucket delete`; a row put in between shifts the later ones if that run is to be kept.
// The lists and the table are named constants because the row refers to them and they have to
// outlive it.
constexpr CapabilityDecl kApiCapability[] = {
    {.order = 15, .verb = "", .layer = L::Meta, .description = phrase_en::execute_plan_arbitrary_signed_zub, .risk = R::High, .apis = kApiApis, .endpoint_kind = {}, .method = {},
     .supports_describe = true, .supports_dry_run = true, .supports_force = true, .supports_pipe = false, .parameters = &kApiCapabilityTable,
     .body_contract = phrase_en::request_json_fields_method_endpoint, .guards = kApiGuards, .examples = kApiExamples, .related = kApiRelated},
};

// The `config` verbs have separate lists, named after the verb: Init, Show and Set. They meet
// again only in kConfigCapability, where each row has to pick up the lists of its own verb; the
// compiler would accept those of another.
constexpr std::string_view kConfigInitGuards[] = {
    "writes only the selected local config profile",
};
// The first form names no profile and the second picks one, which are the two cases the `profile`
// row below has to explain.
constexpr std::string_view kConfigInitExamples[] = {
    "qo-zub config init",
    "qo-zub config init --profile staging",
};
constexpr std::string_view kConfigInitRelated[] = {
    "qo-zub config show",
    "qo-zub doctor",
};
constexpr ViewRow kConfigInitCapabilityRows[] = {
    {.name = "profile", .description = phrase_en::profile_name_default_default},
};
constexpr ParameterView kConfigInitCapabilityTable{kConfigInitCapabilityRows};
// This promise covers what is printed. The guard of `set` below repeats it from the storing side,
// so the two texts have to agree.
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
constexpr ViewRow kConfigShowCapabilityRows[] = {
    {.name = "language", .description = phrase_en::documentation_language_generated_skill_3_sentence, .own = true},
};
constexpr ParameterView kConfigShowCapabilityTable{kConfigShowCapabilityRows};
// The second line names three things that decide the authentication: the flag, the environment
// variable and the profile behind Unified. The examples and the `auth-mode` row below speak of the
// same choice, so a new mode has to be added in all of these.
constexpr std::string_view kConfigSetGuards[] = {
    "credential values are stored encrypted and redacted on show",
    "QoZub authentication is selected with --auth-mode <MODE>: aksk or unified; ZUB_AUTH_MODE is the environment override; Unified uses the same-name external profile and `qo login`",
};
// The mode appears in two spellings. `--auth-mode unified` is a flag of one run and stands before
// the command, here `ls`; `auth_mode`, with an underscore, is the key that `config set` stores.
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
// `key` and `value` are the two words after `config set`: in the first example `region` is the key
// and `cn-beijing` the value.
constexpr ViewRow kConfigSetCapabilityRows[] = {
    {.name = "key", .description = phrase_en::config_key},
    {.name = "value", .description = phrase_en::config_value},
    {.name = "auth-mode", .description = phrase_en::per_invocation_qozub_authentication, .own = true},
};
constexpr ParameterView kConfigSetCapabilityTable{kConfigSetCapabilityRows};
// `init` and `set` write configuration and support a dry run; `show` only reads, so it has no dry
// run and supports a pipe instead. The other Meta rows follow the same pattern: each has exactly
// one of the two. Empty `.apis`, `.endpoint_kind` and `.method` mark a command that stands for no
// single service request.
constexpr CapabilityDecl kConfigCapability[] = {
    {.order = 16, .verb = "init", .layer = L::Meta, .description = phrase_en::initialize_zub_cli_configuration, .risk = R::Low, .apis = {}, .endpoint_kind = {}, .method = {},
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = false, .parameters = &kConfigInitCapabilityTable,
     .body_contract = {}, .guards = kConfigInitGuards, .examples = kConfigInitExamples, .related = kConfigInitRelated},
    {.order = 17, .verb = "show", .layer = L::Meta, .description = phrase_en::show_effective_configuration_source, .risk = R::Low, .apis = {}, .endpoint_kind = {}, .method = {},
     .supports_describe = true, .supports_dry_run = false, .supports_force = false, .supports_pipe = true, .parameters = &kConfigShowCapabilityTable,
     .body_contract = {}, .guards = kConfigShowGuards, .examples = kConfigShowExamples, .related = kConfigShowRelated},
    {.order = 18, .verb = "set", .layer = L::Meta, .description = phrase_en::set_configuration_value_shared_profile, .risk = R::Low, .apis = {}, .endpoint_kind = {}, .method = {},
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = false, .parameters = &kConfigSetCapabilityTable,
     .body_contract = {}, .guards = kConfigSetGuards, .examples = kConfigSetExamples, .related = kConfigSetRelated},
};

// The script is a field inside a structured answer, so output sent straight to a file would not be
// a usable script. The examples below depend on the field path `data.script`; renaming it means
// changing them too.
constexpr std::string_view kCompletionGuards[] = {
    "completion scripts are generated from the registry-backed command tree",
    "the command returns a structured Envelope; use --output json and extract data.script for installation",
};
// `jq -r` prints the bare string; without `-r` the file would hold a quoted JSON string with
// escaped line breaks. Bash, zsh and fish get a file of their own and overwrite it with `>`, while
// PowerShell appends with `>>`, because its profile may hold other settings.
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
// The shell is an argument, not a verb, so `completion bash` and `completion zsh` share one
// capability row with an empty verb. The shells named in the examples are the ones this text has
// to cover.
constexpr ViewRow kCompletionCapabilityRows[] = {
    {.name = "shell", .description = phrase_en::shell_generate_bash_zsh_fish},
};
constexpr ParameterView kCompletionCapabilityTable{kCompletionCapabilityRows};
// Each note is a pair: a short snake_case key, then the text. The pairs are positional, so
// swapping the two would still compile.
constexpr GuidanceNote kCompletionGuidance[] = {
    {"install_flow",
     phrase_en::command_returns_envelope_install},
    {"registered_command_names",
     phrase_en::generated_scripts_register_qo_zub},
};
constexpr CapabilityDecl kCompletionCapability[] = {
    {.order = 19, .verb = "", .layer = L::Meta, .description = phrase_en::generate_shell_completion_scripts, .risk = R::Low, .apis = {}, .endpoint_kind = {}, .method = {},
     .supports_describe = true, .supports_dry_run = false, .supports_force = false, .supports_pipe = true, .parameters = &kCompletionCapabilityTable,
     .body_contract = {}, .guards = kCompletionGuards, .examples = kCompletionExamples, .related = kCompletionRelated, .guidance = kCompletionGuidance},
};

constexpr std::string_view kServeGuards[] = {
    "stdio is the default MCP transport and does not open a TCP listener",
    "sse binds the MCP HTTP/SSE transport to 127.0.0.1:<port>",
    "--dry-run and --describe report planned_not_started without launching the long-running server",
};
// The last form goes with the `planned_not_started` guard above: it reports the plan and returns,
// where the first two keep running as servers.
constexpr std::string_view kServeExamples[] = {
    "qo-zub serve --mcp",
    "qo-zub serve --mcp --transport sse --port 9090",
    "qo-zub serve --mcp --dry-run --output json",
};
constexpr std::string_view kServeRelated[] = {
    "qo-zub skill list",
    "qo-zub capabilities --view full",
};
// `port` matters only together with `--transport sse`, since stdio opens no TCP listener; the
// row's text has to keep that condition.
constexpr ViewRow kServeCapabilityRows[] = {
    {.name = "mcp", .description = phrase_en::enable_mcp_server_without_mcp},
    {.name = "transport", .description = phrase_en::mcp_transport_stdio_default_no},
    {.name = "port", .description = phrase_en::local_tcp_port_transport_sse},
};
constexpr ParameterView kServeCapabilityTable{kServeCapabilityRows};
// These notes cover the transport, where the tools come from and how a call behaves. The note on
// the tools' source overlaps with the guards and guidance of `skill` further down, so a change
// there belongs in both places.
constexpr GuidanceNote kServeGuidance[] = {
    {"transport_matrix",
     phrase_en::stdio_uses_stdin_stdout_opens},
    {"tool_source",
     phrase_en::mcp_tools_rebuilt_process_skill},
    {"call_semantics",
     phrase_en::tools_call_plans_default_include},
};
// A dry run is supported although the command changes no stored data, because a real run does not
// return until the server stops.
constexpr CapabilityDecl kServeCapability[] = {
    {.order = 20, .verb = "", .layer = L::Meta, .description = phrase_en::start_mcp_server_backed_same, .risk = R::Low, .apis = {}, .endpoint_kind = {}, .method = {},
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = false, .parameters = &kServeCapabilityTable,
     .body_contract = {}, .guards = kServeGuards, .examples = kServeExamples, .related = kServeRelated, .guidance = kServeGuidance},
};

// That `serve` does not read exported Markdown is also stated in the export guards and in the
// `serve_relationship` note below. The three have to stay in step.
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
// The braces are part of the text and are not filled in here. With `--dir ./qo-zub-skills` the
// root file is `./qo-zub-skills/SKILL.md`, and each skill lies two directories deeper, under its
// domain and its own name. Since existing files are refused, a second export to the same directory
// meets conflicts, which a dry run reports in advance.
constexpr std::string_view kSkillExportGuards[] = {
    "export writes dir/SKILL.md plus dir/{domain}/{skill_name}/SKILL.md and refuses to overwrite existing files",
    "--dry-run returns planned target paths and conflict flags without creating directories or files",
    "exported Markdown skill files are portable catalogs; serve rebuilds MCP tools from the live registry instead of reading the export directory",
};
// `--name` takes a short name such as `cp` or a whole command path. The path contains spaces, so
// the shell needs the quotes to pass it as one argument, and the raw literal spares escaping them.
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
// The names are the argument ids of kExport in skill_args.cpp. They are plain strings on both
// sides, so a renamed argument has to be changed here as well.
constexpr ViewRow kSkillExportCapabilityRows[] = {
    {.name = "name", .description = phrase_en::optional_skill_name_domain_command},
    {.name = "dir", .description = phrase_en::output_directory_files_written_dir},
    {.name = "language", .description = phrase_en::documentation_language_generated_skill_4_sentence},
};
constexpr ParameterView kSkillExportCapabilityTable{kSkillExportCapabilityRows};
// Both `skill` rows share these notes, so the wording has to fit `list` as well as `export`.
constexpr GuidanceNote kSkillGuidance[] = {
    {"format",
     phrase_en::markdown_skill_md_pack_root},
    {"consumers",
     phrase_en::external_agent_catalogs_prompt_context},
    {"serve_relationship",
     phrase_en::serve_uses_same_live_registry},
};
// The verbs are the words of kVerbs in skill_args.cpp. `list` leaves `.parameters` empty, which
// makes it a null pointer, so code that reads these rows has to test it before use. The dry run
// belongs to `export`, the one of the two that writes files.
constexpr CapabilityDecl kSkillCapability[] = {
    {.order = 21, .verb = "list", .layer = L::Meta, .description = phrase_en::list_zub_skill_v1_metadata, .risk = R::Low, .apis = {}, .endpoint_kind = {}, .method = {},
     .supports_describe = true, .supports_dry_run = false, .supports_force = false, .supports_pipe = true, .parameters = {},
     .body_contract = {}, .guards = kSkillListGuards, .examples = kSkillListExamples, .related = kSkillListRelated, .guidance = kSkillGuidance},
    {.order = 22, .verb = "export", .layer = L::Meta, .description = phrase_en::export_zub_markdown_skill_md, .risk = R::Low, .apis = {}, .endpoint_kind = {}, .method = {},
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = false, .parameters = &kSkillExportCapabilityTable,
     .body_contract = {}, .guards = kSkillExportGuards, .examples = kSkillExportExamples, .related = kSkillExportRelated, .guidance = kSkillGuidance},
};

constexpr std::string_view kObjectUploadApis[] = {
    "PutObject",
};
// The hash of a file has to be known before the request is signed, so the file is read twice: once
// for the hash and once for the body. A retry opens it again. Piped stdin cannot be rewound, which
// is why it is held in memory and bound by a size limit.
constexpr std::string_view kObjectUploadGuards[] = {
    "file --body is SHA256-hashed with asynchronous reads before signing and sent as a streamed request body",
    "stdin/inline payloads stay buffered for V4 signing and capped at the safe inline limit",
    "retryable PutObject file bodies are reopened and re-signed for every HTTP attempt",
};
// `--body -` takes the payload from stdin. In the second example `echo` adds a line break, so the
// stored object has 6 bytes, not 5.
constexpr std::string_view kObjectUploadExamples[] = {
    "qo-zub object upload zub://bucket/key --body ./payload.bin",
    "echo hello | qo-zub object upload zub://bucket/key --body -",
};
constexpr std::string_view kObjectUploadRelated[] = {
    "qo-zub cp",
    "qo-zub multipart upload",
};
// The rows of a request verb name its main inputs only, and say where each
// goes in the request.
constexpr ViewRow kObjectUploadCapabilityRows[] = {
    kObjectUri,
    kObjectBucket,
    kObjectKey,
    {.name = "body", .location = P::Body, .required = true, .description = phrase_en::file_path_file_url_stdin},
    {.name = "content-type", .location = P::Header, .description = phrase_en::override_content_type},
    {.name = "storage-class", .location = P::Header, .description = phrase_en::storage_class_qo_zub_uploads_3},
};
// `listed_only` goes with a table that names just the main inputs. The request verbs of `object`
// and `bucket` set it; the tables of the utilities above leave it out.
constexpr ParameterView kObjectUploadCapabilityTable{.rows = kObjectUploadCapabilityRows, .listed_only = true};
constexpr std::string_view kObjectDownloadApis[] = {
    "GetObject",
};
// Writing under a partial name and renaming at the end means that an interrupted download never
// appears under the final name. The process id in the name keeps two downloads to the same target
// from writing into one partial file. Base64 is needed because an Envelope is text; `--body -`
// goes around the Envelope and so needs no encoding.
constexpr std::string_view kObjectDownloadGuards[] = {
    "response body is streamed through an asynchronous stream copy into .zub-partial-<pid> and then renamed atomically",
    "binary stdout is base64-encoded inside the Envelope; --body - streams raw bytes",
    "honors --range, --version-id, and --if-match without buffering the full object",
};
// Both ends of an HTTP byte range count, so `bytes=0-1023` asks for the first 1024 bytes.
constexpr std::string_view kObjectDownloadExamples[] = {
    "qo-zub object download zub://bucket/key --body ./local.bin",
    "qo-zub object download zub://bucket/key --range bytes=0-1023 --body -",
};
constexpr std::string_view kObjectDownloadRelated[] = {
    "qo-zub cp",
    "qo-zub cat",
    "qo-zub multipart download",
};
// `body` here is the local destination, not request content, so it has no location in the request
// and is not marked required, unlike the row of the same name for upload. The remaining inputs do
// travel with the request: the version in the query, the range and the ETag condition as headers.
constexpr ViewRow kObjectDownloadCapabilityRows[] = {
    kObjectUri,
    kObjectBucket,
    kObjectKey,
    {.name = "body", .description = phrase_en::destination_file_path_streams_stdout},
    {.name = "range", .location = P::Header, .description = phrase_en::http_range_bytes_0_1023},
    {.name = "version-id", .location = P::Query, .description = phrase_en::object_version_id},
    {.name = "if-match", .location = P::Header, .description = phrase_en::conditional_etag_guard},
};
constexpr ParameterView kObjectDownloadCapabilityTable{.rows = kObjectDownloadCapabilityRows, .listed_only = true};
constexpr std::string_view kObjectCopyApis[] = {
    "CopyObject",
};
// Two ETag conditions are easy to mix up. `--if-match` tests the object that is about to be
// overwritten, while the source condition has a header of its own and comes only from `cp` and
// `mv`. In the example below, `abc` is therefore compared with `dst/key`, not with `src/key`.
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
// A copy has two objects, so `source` and `destination` replace the shared uri, bucket and key
// rows. The other inputs are headers, because the request itself carries no object data from the
// caller.
constexpr ViewRow kObjectCopyCapabilityRows[] = {
    {.name = "source", .description = phrase_en::source_zub_bucket_key},
    {.name = "destination", .description = phrase_en::destination_zub_bucket_key},
    {.name = "metadata-directive", .location = P::Header, .description = phrase_en::copy_replace_replace_new_maps},
    {.name = "storage-class", .location = P::Header, .description = phrase_en::target_storage_class, .own = true},
    {.name = "if-match", .location = P::Header, .description = phrase_en::destination_etag_guard_mapped_if},
};
constexpr ParameterView kObjectCopyCapabilityTable{.rows = kObjectCopyCapabilityRows, .listed_only = true};
constexpr std::string_view kObjectDeleteApis[] = {
    "DeleteObject",
};
// Without a version the request names only the key; with one it touches that version and leaves
// the others. The `version-id` row below puts it in the query.
constexpr std::string_view kObjectDeleteGuards[] = {
    "destructive call gated by --force unless --dry-run is in effect",
    "version_id, when supplied, scopes the delete to a single version",
};
// The example gives the target twice, once as the argument and once after `--confirm`; the two
// have to be the same URI. `bucket delete` uses the same pattern.
constexpr std::string_view kObjectDeleteExamples[] = {
    "qo-zub object delete zub://bucket/key --force --confirm zub://bucket/key",
};
constexpr std::string_view kObjectDeleteRelated[] = {
    "qo-zub rm",
    "qo-zub object batch-delete",
};
// `force` has no location, since it decides whether the command may run and is not sent with the
// request.
constexpr ViewRow kObjectDeleteCapabilityRows[] = {
    kObjectUri,
    kObjectBucket,
    kObjectKey,
    {.name = "version-id", .location = P::Query, .description = phrase_en::object_version_id},
    {.name = "force", .description = phrase_en::required_destructive_single_object},
};
constexpr ParameterView kObjectDeleteCapabilityTable{.rows = kObjectDeleteCapabilityRows, .listed_only = true};
// Risk rises with what can be lost: Low for download, Medium for upload and copy, which may
// overwrite an object, and Critical for delete, the only one here with `.supports_force`. Upload
// alone has a body contract, because it alone sends content from the caller; copy is a PUT too,
// but names its source in a header. Each `.method` has to match the request listed in `.apis`, for
// example GET with GetObject.
constexpr CapabilityDecl kObjectCapability[] = {
    {.order = 23, .verb = "upload", .layer = L::LowLevel, .description = phrase_en::putobject_single_object_body_up, .risk = R::Medium, .apis = kObjectUploadApis, .endpoint_kind = "DataPlane", .method = "PUT",
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = true, .parameters = &kObjectUploadCapabilityTable,
     .body_contract = "--body accepts file paths, file://, '-' (stdin), or inline strings; file inputs are stream-uploaded.", .guards = kObjectUploadGuards, .examples = kObjectUploadExamples, .related = kObjectUploadRelated},
    {.order = 24, .verb = "download", .layer = L::LowLevel, .description = phrase_en::getobject_streamed_destination_file, .risk = R::Low, .apis = kObjectDownloadApis, .endpoint_kind = "DataPlane", .method = "GET",
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = true, .parameters = &kObjectDownloadCapabilityTable,
     .body_contract = {}, .guards = kObjectDownloadGuards, .examples = kObjectDownloadExamples, .related = kObjectDownloadRelated},
    {.order = 25, .verb = "copy", .layer = L::LowLevel, .description = phrase_en::server_side_copyobject_between_zub, .risk = R::Medium, .apis = kObjectCopyApis, .endpoint_kind = "DataPlane", .method = "PUT",
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = false, .parameters = &kObjectCopyCapabilityTable,
     .body_contract = {}, .guards = kObjectCopyGuards, .examples = kObjectCopyExamples, .related = kObjectCopyRelated},
    {.order = 26, .verb = "delete", .layer = L::LowLevel, .description = phrase_en::deleteobject_single_key_optionally, .risk = R::Critical, .apis = kObjectDeleteApis, .endpoint_kind = "DataPlane", .method = "DELETE",
     .supports_describe = true, .supports_dry_run = true, .supports_force = true, .supports_pipe = false, .parameters = &kObjectDeleteCapabilityTable,
     .body_contract = {}, .guards = kObjectDeleteGuards, .examples = kObjectDeleteExamples, .related = kObjectDeleteRelated},
};

constexpr std::string_view kBucketCreateApis[] = {
    "CreateBucket",
};
constexpr std::string_view kBucketCreateGuards[] = {
    "create is idempotent at bucket-name granularity; existing-bucket errors are surfaced verbatim",
};
// The bucket is given as a URI here. The table below lists `uri` and `bucket_name` as
// alternatives, and the guidance for `create` explains the choice between them.
constexpr std::string_view kBucketCreateExamples[] = {
    "qo-zub bucket create zub://bucket --storage-class STANDARD",
};
constexpr std::string_view kBucketCreateRelated[] = {
    "qo-zub mb",
};
// --bucket under its field's name beside the URI form.
constexpr ViewRow kBucketCreateCapabilityRows[] = {
    {.name = "uri", .description = phrase_en::bucket_uri_zub_bucket_alternative},
    {.name = "bucket_name", .description = phrase_en::bucket_name_passed_bucket_alternative, .own = true},
    {.name = "region", .description = phrase_en::override_region},
    {.name = "storage-class", .location = P::Header, .description = phrase_en::default_storage_class},
    {.name = "acl", .location = P::Header, .description = phrase_en::canned_acl},
    {.name = "bucket-type", .location = P::Header, .description = phrase_en::bucket_type_allowed_fns_hns},
};
constexpr ParameterView kBucketCreateCapabilityTable{.rows = kBucketCreateCapabilityRows, .listed_only = true};
constexpr std::string_view kBucketDeleteApis[] = {
    "DeleteBucket",
};
// The second line makes deletion a two-step job: `qo-zub rm --recursive` empties the bucket, and
// only then can the bucket itself go. `--force` covers the first guard but does not empty
// anything.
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
// The first two rows are the same as in the create table and are written out again, so a new
// wording has to be made in both.
constexpr ViewRow kBucketDeleteCapabilityRows[] = {
    {.name = "uri", .description = phrase_en::bucket_uri_zub_bucket_alternative},
    {.name = "bucket_name", .description = phrase_en::bucket_name_passed_bucket_alternative, .own = true},
    {.name = "force", .description = phrase_en::required_outside_dry_run_destructive},
};
constexpr ParameterView kBucketDeleteCapabilityTable{.rows = kBucketDeleteCapabilityRows, .listed_only = true};
// Goes with the `uri` and `bucket_name` rows: either form names the bucket, so neither of them is
// marked required.
constexpr GuidanceNote kBucketCreateGuidance[] = {
    {"bucket_target",
     phrase_en::accept_either_uri_zub_bucket},
};
// The two verbs lie at opposite ends of the risk scale: creating is Low and needs no force,
// deleting is Critical and supports it. Only `create` sets `.guidance`; a member left out takes
// its default value, which is why the warning about missing initializers is switched off at the
// top.
constexpr CapabilityDecl kBucketCapability[] = {
    {.order = 27, .verb = "create", .layer = L::LowLevel, .description = phrase_en::createbucket_optional_region_storage, .risk = R::Low, .apis = kBucketCreateApis, .endpoint_kind = "DataPlane", .method = "PUT",
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = false, .parameters = &kBucketCreateCapabilityTable,
     .body_contract = {}, .guards = kBucketCreateGuards, .examples = kBucketCreateExamples, .related = kBucketCreateRelated, .guidance = kBucketCreateGuidance},
    {.order = 28, .verb = "delete", .layer = L::LowLevel, .description = phrase_en::deletebucket_bucket_must_empty_before, .risk = R::Critical, .apis = kBucketDeleteApis, .endpoint_kind = "DataPlane", .method = "DELETE",
     .supports_describe = true, .supports_dry_run = true, .supports_force = true, .supports_pipe = false, .parameters = &kBucketDeleteCapabilityTable,
     .body_contract = {}, .guards = kBucketDeleteGuards, .examples = kBucketDeleteExamples, .related = kBucketDeleteRelated},
};

// clang-format on

}  // namespace

// A const at namespace scope is visible to other source files only if an earlier declaration makes
// it extern, so these names have to match the header's. The tables above have no outside name and
// are reached through these objects alone. The Medium values belong to the command as a whole and
// differ from the rows' own risk: High for `api`, Low for `config`.
const CommandFacts kApiFacts{.capability = kApiCapability, .guard = {true, false, R::Medium},
                             .inferred_risk = R::Medium};
const CommandFacts kConfigFacts{.capability = kConfigCapability, .guard = {true, false, R::Medium},
                                .inferred_risk = R::Medium};
// From here on only the capability rows are given; the guard and the inferred risk keep their
// default values.
const CommandFacts kCompletionFacts{.capability = kCompletionCapability};
const CommandFacts kServeFacts{.capability = kServeCapability};
const CommandFacts kSkillFacts{.capability = kSkillCapability};
const CommandFacts kObjectFacts{.capability = kObjectCapability};
const CommandFacts kBucketFacts{.capability = kBucketCapability};

}  // namespace mirel::zub::cli
