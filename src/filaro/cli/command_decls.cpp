// The drive command words, one declaration each, in order.
#include "filaro/cli/command_decl.hpp"

#include <array>
#include <string>

#include "core/agent/shared_transfer_args.hpp"

namespace mirel::filaro::cli {

namespace {

using P = ParameterRow;
using SV = std::string_view;
using G = CommandGroup;
using R = RiskLevel;

// The row of a transfer option declared with the object family's: its name
// and text come from the one declaration.
constexpr P shared_row(const shared_args::SharedArg& o) { return {o.name(), false, o.drive_text()}; }

// Parameter descriptions shared by several rows.
constexpr SV dByName = "Treat Filaro instance/space target segments as names and resolve them to IDs";
constexpr SV dSource = "Local path or filaro://instance/space/path source";
constexpr SV dDestination = "Local path or filaro://instance/space/path destination";
constexpr SV dIncludeParent = "Include the source directory or prefix name under the destination path";
constexpr SV dTransferForce = "Allow overwrite/delete operations without interactive confirmation";
constexpr SV dDeleteForce =
    "Required safety gate for destructive deletion; non-interactive critical execution also requires global --confirm "
    "<target>";
constexpr SV dMvCheckpointDir = "Directory reserved for transfer checkpoint state";
constexpr SV dBandwidthLimit = "Throttle upload/download bandwidth, e.g. 100MB";
constexpr SV dInstance = "Filaro instance identifier";
constexpr SV dSpace = "Filaro space identifier";
constexpr SV dFolder = "Folder path inside the space";
constexpr SV dFile = "File name inside the folder";
constexpr SV dTraversalPath = "Optional filaro://instance/space/folder target";
constexpr SV dTraversalEcho = "Enable traversal echo output";
constexpr SV dTraversalNoEcho = "Disable traversal echo output";
constexpr SV dLegacyProgress = "Legacy alias to enable traversal echo when list echo flags are absent";
constexpr SV dLegacyNoProgress = "Legacy alias to disable traversal echo when list echo flags are absent";

constexpr P kCp[] = {
    {"by-name", false, dByName}, {"source", true, dSource}, {"destination", true, dDestination},
    {"recursive", false, "Traverse folders recursively"}, {"include-parent", false, dIncludeParent},
    {"force", false, dTransferForce},
    {shared_args::kInclude.name(), false, "Include only paths matching this pattern during recursive transfers"},
    {shared_args::kExclude.name(), false, "Exclude paths matching this pattern during recursive transfers"},
    shared_row(shared_args::kCheckpoint), shared_row(shared_args::kCheckpointDir),
    shared_row(shared_args::kCheckpointThreshold), shared_row(shared_args::kBatchConcurrency),
    shared_row(shared_args::kListConcurrency), shared_row(shared_args::kMultipartConcurrency),
    shared_row(shared_args::kProgressGranularity), shared_row(shared_args::kOverwriteStrategy),
    shared_row(shared_args::kReportPath), shared_row(shared_args::kReportFailuresOnly),
    shared_row(shared_args::kManifestPath), shared_row(shared_args::kNoManifest),
    {kBandwidthLimitArg.long_name, false, dBandwidthLimit}, shared_row(shared_args::kListEcho),
    shared_row(shared_args::kNoListEcho),
    shared_row(shared_args::kProgress), shared_row(shared_args::kNoProgress),
    {"no-clobber", false, "Fail when the destination already exists"},
};
constexpr P kMv[] = {
    {"by-name", false, dByName}, {"source", true, dSource}, {"destination", true, dDestination},
    {"recursive", false, "Traverse folders recursively"}, {"include-parent", false, dIncludeParent},
    {"force", false, dTransferForce},
    {shared_args::kInclude.name(), false, "Include only paths matching this pattern during recursive moves"},
    {shared_args::kExclude.name(), false, "Exclude paths matching this pattern during recursive moves"},
    {shared_args::kCheckpointDir.name(), false, dMvCheckpointDir}, shared_row(shared_args::kCheckpointThreshold),
    shared_row(shared_args::kBatchConcurrency), shared_row(shared_args::kListConcurrency),
    shared_row(shared_args::kMultipartConcurrency), shared_row(shared_args::kProgressGranularity),
    shared_row(shared_args::kOverwriteStrategy), shared_row(shared_args::kReportPath),
    shared_row(shared_args::kReportFailuresOnly), shared_row(shared_args::kManifestPath),
    shared_row(shared_args::kNoManifest), shared_row(shared_args::kListEcho), shared_row(shared_args::kNoListEcho),
    shared_row(shared_args::kProgress), shared_row(shared_args::kNoProgress),
};
constexpr P kSync[] = {
    {"by-name", false, dByName}, {"source", true, dSource}, {"destination", true, dDestination},
    {"delete", false, "Delete extraneous destination files/folders"},
    {"force", false, "Required safety gate when --delete is enabled"},
    {"size-only", false, "Compare by size only"}, {"exact-timestamps", false, "Use exact timestamps for comparison"},
    {"include-parent", false, dIncludeParent}, shared_row(shared_args::kInclude),
    shared_row(shared_args::kExclude), {shared_args::kCheckpointDir.name(), false, dMvCheckpointDir},
    shared_row(shared_args::kCheckpointThreshold), shared_row(shared_args::kBatchConcurrency),
    shared_row(shared_args::kListConcurrency), shared_row(shared_args::kMultipartConcurrency),
    shared_row(shared_args::kProgressGranularity), shared_row(shared_args::kOverwriteStrategy),
    shared_row(shared_args::kReportPath), shared_row(shared_args::kReportFailuresOnly),
    shared_row(shared_args::kManifestPath), shared_row(shared_args::kNoManifest),
    {kBandwidthLimitArg.long_name, false, dBandwidthLimit}, shared_row(shared_args::kListEcho),
    shared_row(shared_args::kNoListEcho),
    shared_row(shared_args::kProgress), shared_row(shared_args::kNoProgress),
};
constexpr P kCrt[] = {
    {"by-name", false, dByName},
    {"path", false, "filaro://instance-name or filaro://instance-id/space-name target"},
    {"instance", false, "Instance name to create, or existing instance ID when --space is set"},
    {"space", false, "Space name to create under --instance"},
    {"display-name", false, "Display name for the created instance or space"},
    {"description", false, "Description for the created instance or space"},
    {"index-enabled", false, "Enable search indexing for a newly-created space"},
    {"service-type", false,
     "Instance service type: saas, paas, or tarnwick; default is tarnwick for AK/SK and paas for OAuth"},
    {"owner-type", false, "Space owner type: user or group; OAuth defaults to user and group requires --owner-id"},
    {"owner-id", false,
     "Space owner identifier; OAuth user ownership defaults to the logged-in user_id, while OAuth group ownership "
     "requires this option"},
};
constexpr P kDel[] = {
    {"by-name", false, dByName},
    {"path", false, "filaro://instance-id or filaro://instance-id/space-id target"},
    {"instance", false, "Instance ID to delete, or containing instance ID when --space is set"},
    {"space", false, "Space ID to delete under --instance"},
    {"force", true, dDeleteForce},
};
constexpr P kRm[] = {
    {"by-name", false, dByName}, {"path", false, "filaro://instance/space/folder[/file] target"},
    {"instance", false, dInstance}, {"space", false, dSpace}, {"folder", false, dFolder}, {"file", false, dFile},
    {"recursive", false, "Delete folders recursively when supported"},
    {"recursive-delete-mode", false, "Recursive folder delete strategy: bottom-up or direct"},
    {"force", true, dDeleteForce},
    {"include-uploads", false,
     "Also abort incomplete multipart uploads recorded in Filaro checkpoints matching the target"},
    {"checkpoint-dir", false, "Checkpoint directory to scan when include-uploads is enabled"},
    shared_row(shared_args::kReportPath), shared_row(shared_args::kReportFailuresOnly),
    {"manifest-path", false, "Write planned delete manifest CSV base path"}, shared_row(shared_args::kNoManifest),
    {"batch-concurrency", false, "Maximum files/items running concurrently in this batch delete"},
    {"list-concurrency", false, "Maximum folder prefixes listed concurrently in recursive batch deletes"},
    {"include", false, "Include only paths matching this pattern during bottom-up recursive deletes"},
    {"exclude", false, "Exclude paths matching this pattern during bottom-up recursive deletes"},
    shared_row(shared_args::kListEcho), shared_row(shared_args::kNoListEcho), shared_row(shared_args::kProgress),
    shared_row(shared_args::kNoProgress),
};
constexpr P kLs[] = {
    {"by-name", false, dByName}, {"path", false, "Optional filaro://instance[/space[/folder]] target"},
    {"instance", false, "List spaces under this instance when space is omitted"},
    {"space", false, "List files under this space when provided"}, {"folder", false, "Folder prefix for file listing"},
    {"max-keys", false, "Maximum entries to return from the current directory level"},
    {"marker", false, "Pagination marker returned by a previous listing"},
    {"owner-type", false, "OAuth Space collection: user (default) or group"},
    {"human-readable", false, "Render human-readable sizes"}, {"sort", false, "Sort field"},
    {"columns", false, "Comma-separated table/csv columns"},
    {"manifest-path", false, "Optionally write listing manifest CSV base path"},
};
constexpr P kStatCat[] = {
    {"by-name", false, dByName}, {"instance", true, dInstance}, {"space", true, dSpace},
    {"folder", false, dFolder},  {"file", false, dFile},
};
constexpr P kDu[] = {
    {"by-name", false, dByName}, {"path", false, dTraversalPath}, {"instance", false, dInstance},
    {"space", false, dSpace}, {"folder", false, dFolder}, {"human-readable", false, "Render human-readable total size"},
    {"max-depth", false, "Maximum directory aggregation depth"},
    {"top-k", false, "Number of largest and oldest file samples to keep in verbose diagnostics; 0 disables samples"},
    {"cost", false, "Include estimated monthly storage cost by storage class"},
    {"storage-price", false, "Override storage price as CLASS=PRICE in CNY/GB/month"},
    {"manifest-path", false, "Optionally write traversed-file manifest CSV base path"},
    {"list-concurrency", false, "Maximum folder prefixes listed concurrently while measuring recursively"},
    {"list-echo", false, dTraversalEcho}, {"no-list-echo", false, dTraversalNoEcho},
    {"progress", false, dLegacyProgress}, {"no-progress", false, dLegacyNoProgress},
};
constexpr P kFind[] = {
    {"by-name", false, dByName}, {"path", false, dTraversalPath}, {"instance", false, dInstance},
    {"space", false, dSpace}, {"folder", false, dFolder}, {"name", false, "Name glob or substring"},
    {"size", false, "Size predicate such as +100MB or -1GB"},
    {"mtime", false, "Relative modified time predicate such as -7d"},
    {"manifest-path", false, "Optionally write matched-file manifest CSV base path"},
    {"list-echo", false, dTraversalEcho}, {"no-list-echo", false, dTraversalNoEcho},
    {"progress", false, dLegacyProgress}, {"no-progress", false, dLegacyNoProgress},
};
constexpr P kPut[] = {
    {"by-name", false, dByName}, {"path", true, "Filaro destination URI: filaro://instance/space/path"},
    {"content-type", false, "Content-Type for uploaded stdin"},
    {"multipart-threshold", false, "Stdin size threshold for multipart upload; defaults to shared checkpoint_threshold"},
    {"no-clobber", false, "Fail when the destination file already exists"}, shared_row(shared_args::kProgress),
    shared_row(shared_args::kNoProgress),
};
constexpr P kMkdir[] = {
    {"by-name", false, dByName}, {"instance", true, dInstance}, {"space", true, dSpace}, {"folder", true, dFolder},
    {"parents", false, "Create parent folders as needed"},
};
constexpr P kApi[] = {
    {"group", true, "ZQD API group"}, {"action", true, "ZQD API action"},
    {"request", false, "JSON request body or file:// path"},
    {"force", false, "Reserved for future Filaro raw API execution; currently unimplemented"},
};
constexpr P kCompletion[] = {{"shell", true, "Shell name: bash, zsh, fish, or powershell"}};
constexpr P kServe[] = {
    {"mcp", false, "Enable the long-running MCP runtime"}, {"transport", false, "MCP transport: stdio or sse"},
    {"port", false, "SSE port; runtime binds 127.0.0.1:<port>"},
};
constexpr P kAuth[] = {
    {"auth-mode", false,
     "Per-invocation override: --auth-mode <MODE>; supported values are aksk, oauth, or unified. FILARO_AUTH_MODE "
     "supplies the environment value"},
    {"action", false, "Authentication action: status (default), login, or logout"},
    {"instance", false,
     "OAuth login Instance; required unless the selected profile or FILARO_DEFAULT_INSTANCE supplies it"},
    {"auth-endpoint", false,
     "OAuth Authorization Server for login; required unless the selected profile or FILARO_AUTH_ENDPOINT supplies it"},
    {"device-name", false, "Human-readable device name shown during OAuth authorization"},
};

constexpr SV aCp[] = {"get_instance", "get_space", "put_file", "get_file", "copy_file", "initiate_multipart_upload",
                      "upload_part", "complete_multipart_upload", "abort_multipart_upload"};
constexpr SV aMv[] = {"get_instance", "get_space", "rename_file", "rename_folder", "copy_file", "delete_file"};
constexpr SV aSync[] = {"get_instance", "get_space", "list_files", "put_file", "get_file", "delete_file"};
constexpr SV aCrt[] = {"get_instance", "create_instance", "create_space"};
constexpr SV aDel[] = {"get_instance", "get_space", "delete_instance", "delete_space"};
constexpr SV aRm[] = {"get_instance", "get_space", "delete_file", "delete_folder", "abort_multipart_upload"};
constexpr SV aLs[] = {"get_instance",   "get_space",            "list_instances", "list_spaces",
                      "list_my_spaces", "list_my_group_spaces", "list_files"};
constexpr SV aStat[] = {"get_instance", "get_space", "head_file"};
constexpr SV aList[] = {"get_instance", "get_space", "list_files"};
constexpr SV aCat[] = {"get_instance", "get_space", "get_file"};
constexpr SV aPut[] = {"get_instance", "get_space", "put_file", "initiate_multipart_upload", "upload_part",
                       "complete_multipart_upload", "abort_multipart_upload"};
constexpr SV aMkdir[] = {"get_instance", "get_space", "create_folder"};
constexpr SV aApi[] = {"raw_passthrough_plan"};
constexpr SV aServe[] = {"mcp_tools_list", "mcp_tools_call"};

constexpr SV eCp[] = {"qo-filaro-cli cp ./a.txt filaro://inst/space/docs/a.txt"};
constexpr SV eMv[] = {
    "qo-filaro-cli mv filaro://inst/space/a.txt filaro://inst/space/b.txt --force --confirm filaro://inst/space/a.txt"};
constexpr SV eSync[] = {
    "qo-filaro-cli sync ./dir filaro://inst/space/dir --delete --force --confirm filaro://inst/space/dir"};
constexpr SV eCrt[] = {"qo-filaro-cli crt filaro://inst-name", "qo-filaro-cli crt filaro://inst-id/space-name"};
constexpr SV eDel[] = {
    "qo-filaro-cli del filaro://inst-id --force --confirm filaro://inst-id",
    "qo-filaro-cli del --instance inst-id --space space-id --force --confirm filaro://inst-id/space-id"};
constexpr SV eRm[] = {
    "qo-filaro-cli rm filaro://inst/space/docs/a.txt --force --confirm filaro://inst/space/docs/a.txt",
    "qo-filaro-cli rm filaro://inst/space/docs/ --recursive --recursive-delete-mode direct --force --confirm "
    "filaro://inst/space/docs/",
    "qo-filaro-cli rm filaro://inst/space --recursive --include-uploads --force --confirm filaro://inst/space"};
constexpr SV eLs[] = {"qo-filaro-cli ls filaro://inst/space/docs/"};
constexpr SV eStat[] = {"qo-filaro-cli stat filaro://inst/space/docs/a.txt"};
constexpr SV eDu[] = {"qo-filaro-cli du --instance inst --space space --folder docs --cost"};
constexpr SV eFind[] = {"qo-filaro-cli find filaro://inst/space/docs --name '*.txt'"};
constexpr SV eCat[] = {"qo-filaro-cli cat filaro://inst/space/docs/a.txt"};
constexpr SV ePut[] = {
    "qo-filaro-cli cat filaro://inst/space/docs/a.txt | gzip | qo-filaro-cli put filaro://inst/space/docs/a.txt.gz"};
constexpr SV eMkdir[] = {"qo-filaro-cli mkdir filaro://inst/space/docs/new/",
                         "qo-filaro-cli mkdir filaro://inst/space/docs/new/deep/ --parents"};
constexpr SV eCapabilities[] = {"qo-filaro-cli capabilities --view full"};
constexpr SV eApi[] = {"qo-filaro-cli api file list --describe",
                       "qo-filaro-cli api instance create --dry-run --request '{\"name\":\"demo\"}'"};
constexpr SV eConfig[] = {"qo-filaro-cli config show"};
constexpr SV eCompletion[] = {
    "qo-filaro-cli completion bash",
    "qo-filaro-cli completion bash --output json | jq -r '.data.script' > ~/.qo-filaro-completion.bash"};
constexpr SV eServe[] = {"qo-filaro-cli serve --mcp", "qo-filaro-cli serve --mcp --transport sse --port 9090",
                         "qo-filaro-cli serve --mcp --transport stdio --dry-run"};
constexpr SV eSkill[] = {"qo-filaro-cli skill list", "qo-filaro-cli skill export --dir ./qo-filaro-skills",
                         "qo-filaro-cli skill export --language zh --dir ./qo-filaro-skills-zh"};
constexpr SV eDoctor[] = {"qo-filaro-cli doctor --check principles"};


using TR = ToolArgumentRole;
constexpr ToolArgument tTransfer[] = {{"source", TR::Positional}, {"destination", TR::Positional}};
constexpr ToolArgument tPath[] = {{"path", TR::Positional}};
constexpr ToolArgument tApi[] = {{"group", TR::Positional}, {"action", TR::Positional}};
constexpr ToolArgument tCompletion[] = {{"shell", TR::Positional}};
constexpr ToolArgument tAuth[] = {{"action", TR::Action},
                                  {"instance", TR::Flag, "login"},
                                  {"auth-endpoint", TR::Flag, "login"},
                                  {"device-name", TR::Flag, "login"}};
constexpr ToolArgument tConfig[] = {
    {"action", TR::Action, {}, "Config subcommand: init, show, or set", true},
    {"key", TR::Positional, "set", "Configuration key for set, such as region or prod.filaro.endpoint"},
    {"value", TR::Positional, "set", "Value for set"},
};
constexpr SV dSkillName = "Optional skill name, command path, or business domain filter";
constexpr SV dSkillDir = "Output directory for exported Markdown skill files";
constexpr SV dSkillExportLanguage = "Documentation language for generated SKILL.md files: en (default) or zh";
constexpr ToolArgument tSkill[] = {
    {"action", TR::Action, {}, "Skill subcommand: list or export", true},
    {"name", TR::Flag, "export", dSkillName},
    {"dir", TR::Flag, "export", dSkillDir},
    {"language", TR::Flag, {}, dSkillExportLanguage},
};

const std::array<SV, 7>& auth_examples() {
    static const std::string login = "qo-filaro-cli --auth-mode oauth auth login --instance inst-1 --auth-endpoint " +
                                     std::string(filaro_auth_endpoint_example());
    static const std::array<SV, 7> e = {"qo-filaro-cli auth status",
                                        login,
                                        "qo-filaro-cli --auth-mode oauth auth logout",
                                        "qo-filaro-cli --dry-run --auth-mode oauth auth logout",
                                        "qo-filaro-cli --profile default --auth-mode unified ls",
                                        "qo-filaro-cli config set auth_mode unified",
                                        "qo login"};
    return e;
}


// ---- the high-level describe facts ----

constexpr SV kCriticalGuard =
    "critical delete paths require --force and, in non-interactive shells, exact --confirm <deleted-source-or-target>";
constexpr SV kCreateDefaults =
    "Instance: AK/SK defaults --service-type to tarnwick and OAuth defaults it to paas. Space: OAuth user Space "
    "ownership defaults to the logged-in user_id; --owner-type group requires --owner-id.";

constexpr RiskLevel low(const FilaroCommand&) { return R::Low; }
constexpr RiskLevel medium(const FilaroCommand&) { return R::Medium; }
constexpr RiskLevel critical(const FilaroCommand&) { return R::Critical; }
// sync deletes only with --delete.
RiskLevel sync_risk(const FilaroCommand& cmd) {
    const auto* a = std::get_if<SyncArgs>(&cmd);
    return a && a->delete_ ? R::Critical : R::Medium;
}

constexpr RoutingNote nGuard[] = {{"destructive_guard", kCriticalGuard}};
constexpr RoutingNote nSync[] = {
    {"destructive_guard",
     "sync --delete is critical: interactive shells may confirm or use --force; non-interactive shells require "
     "--force plus exact --confirm <destination>"}};
constexpr RoutingNote nCrt[] = {{"create_defaults", kCreateDefaults}};
constexpr RoutingNote nRm[] = {
    {"destructive_guard", kCriticalGuard},
    {"target_scope", "rm accepts file/folder targets only; use qo-filaro del for instance or space deletion"},
    {"recursive_delete",
     "bottom-up mode lists children then deletes files before folders; direct mode asks the service to delete the "
     "folder target"}};
constexpr RoutingNote nLs[] = {
    {"target_matrix",
     "AK/SK no target -> list_instances collection; OAuth no target -> the credentials-bound single Instance, "
     "missing binding -> oauth_instance_required, and OAuth root rejects --marker; AK/SK instance target -> "
     "list_spaces; OAuth instance target -> list_my_spaces and --owner-type group -> list_my_group_spaces; "
     "instance/space[/folder] target -> list_files"},
    {"output_shapes",
     "instance listing returns data.instances; space listing returns data.spaces; JSON file listing returns raw "
     "data.files/data.folders; table/csv render a synthesized typed row view"}};
constexpr RoutingNote nPut[] = {
    {"input", "reads stdin and writes it to exactly one Filaro file target; pipe-friendly for cat | gzip | put"},
    {"multipart",
     "stdin input at or above --multipart-threshold uses initiate_multipart_upload + upload_part + "
     "complete_multipart_upload; failures abort_multipart_upload"}};

constexpr SV fCp[] = {"qo-filaro cp ... --dry-run --query 'data.plan'",
                      "qo-filaro cp ... --dry-run --query 'data.impact'"};
constexpr SV fMv[] = {"qo-filaro mv ... --dry-run --query 'data.plan'",
                      "qo-filaro mv ... --dry-run --query 'data.impact'"};
constexpr SV fSync[] = {"qo-filaro sync ... --dry-run --query 'data.plan'",
                        "qo-filaro sync ... --dry-run --query 'data.impact'"};
constexpr SV fCrt[] = {"qo-filaro crt ... --dry-run --query 'data.request_plan'"};
constexpr SV fDel[] = {"qo-filaro del ... --dry-run --query 'data.request_plan'"};
constexpr SV fRm[] = {"qo-filaro rm filaro://inst/space/docs/ --dry-run --query 'data.impact'"};
constexpr SV fLs[] = {"qo-filaro ls filaro://inst/space/docs/ --query 'data.files[*].file_path'",
                      "qo-filaro ls --instance inst --space space --query 'pagination.next_marker'"};
constexpr SV fCat[] = {"qo-filaro cat filaro://inst/space/docs/a.txt --output json --query 'data.content'"};
constexpr SV fPut[] = {
    "qo-filaro cat filaro://inst/space/docs/a.txt | gzip | qo-filaro put filaro://inst/space/docs/a.txt.gz"};

constexpr SV sCp[] = {
    "local path -> filaro://instance/space/path uploads with put_file or multipart upload",
    "filaro://instance/space/path -> local path downloads with get_file and atomic local persist",
    "filaro://instance/space/path -> filaro://instance/space/path copies with copy_file where service-side copy is "
    "available",
    "recursive transfers enumerate folders first and honor include/exclude filters"};
constexpr SV sMv[] = {
    "same instance and same space uses rename_file or rename_folder",
    "cross-space or local/remote moves run copy first, then delete the source after destination success",
    "critical source delete requires --force plus exact --confirm <source> in non-interactive shells"};
constexpr SV sSync[] = {
    "builds a source/destination diff from list_files, size, and mtime where available",
    "--delete removes extraneous destination files/folders and upgrades the command to critical risk",
    "transfer phases reuse cp overwrite, checkpoint, and report behavior"};
constexpr SV sCrt[] = {
    "filaro://instance -> create_instance; --service-type accepts saas, paas, or tarnwick, defaulting to tarnwick for "
    "AK/SK and paas for OAuth",
    "filaro://instance/space -> create_space; OAuth defaults to user ownership with the logged-in user_id, while "
    "--owner-type group requires --owner-id"};
constexpr SV sDel[] = {"filaro://instance -> delete_instance", "filaro://instance/space -> delete_space",
                       "critical deletes require --force plus exact --confirm <target> in non-interactive shells"};
constexpr SV sRm[] = {
    "filaro://instance/space/path -> delete_file or delete_folder",
    "--recursive plans a folder traversal before deletion unless direct recursive mode is selected",
    "critical deletes require --force plus exact --confirm <target> in non-interactive shells"};
constexpr SV sLs[] = {
    "AK/SK no target -> list_instances collection",
    "OAuth no target -> the credentials-bound single Instance; missing binding -> oauth_instance_required; OAuth root "
    "rejects --marker",
    "AK/SK instance target -> list_spaces",
    "OAuth instance target -> list_my_spaces; --owner-type group -> list_my_group_spaces",
    "--instance + --space or filaro://instance/space[/folder] -> list_files"};
constexpr SV sStat[] = {"filaro://instance/space/path -> head_file metadata for a file or folder"};
constexpr SV sDu[] = {
    "filaro://instance/space/folder -> read-only list_files traversal with size, histogram, and optional cost "
    "summaries"};
constexpr SV sFind[] = {
    "filaro://instance/space/folder -> read-only list_files traversal filtered by name, size, and mtime"};
constexpr SV sCat[] = {"filaro://instance/space/file -> get_file body streamed to stdout"};
constexpr SV sPut[] = {
    "stdin -> filaro://instance/space/file upload; multipart is used above the configured threshold"};
constexpr SV sMkdir[] = {
    "filaro://instance/space/folder -> create_folder; --parents creates missing parent folders as needed"};

// clang-format off
constexpr HighLevelDecl hCp{.api = "put_file + get_file + copy_file", .pipe = true, .risk = medium,
                            .stops_on_interrupt = true, .filter_examples = fCp, .semantics = sCp};
constexpr HighLevelDecl hMv{.description = "Move files or folders by copy plus source delete",
                            .api = "rename_file + rename_folder + copy_file + delete_file", .risk = critical,
                            .stops_on_interrupt = true, .routing = nGuard, .filter_examples = fMv, .semantics = sMv};
constexpr HighLevelDecl hSync{.api = "list_files + put_file + get_file + delete_file", .risk = sync_risk,
                              .stops_on_interrupt = true, .routing = nSync, .filter_examples = fSync,
                              .semantics = sSync, .impact = PlanImpact::DestinationWhenDestructive};
constexpr HighLevelDecl hCrt{.api = "create_instance + create_space", .risk = medium, .routing = nCrt,
                             .filter_examples = fCrt, .semantics = sCrt};
constexpr HighLevelDecl hDel{.api = "delete_instance + delete_space", .risk = critical, .routing = nGuard,
                             .filter_examples = fDel, .semantics = sDel};
constexpr HighLevelDecl hRm{.api = "delete_file + delete_folder + abort_multipart_upload", .risk = critical,
                            .stops_on_interrupt = true, .routing = nRm, .filter_examples = fRm, .semantics = sRm,
                            .impact = PlanImpact::Target};
constexpr HighLevelDecl hLs{
    .api =
        "get_instance + get_space + list_instances + list_spaces + list_my_spaces + list_my_group_spaces + list_files",
    .pipe = true, .risk = low, .routing = nLs, .filter_examples = fLs, .semantics = sLs};
constexpr HighLevelDecl hStat{.description = "Show instance, space, file, or folder metadata",
                              .api = "get_instance + get_space + head_file", .pipe = true, .risk = low,
                              .semantics = sStat};
constexpr HighLevelDecl hDu{.api = "list_files", .pipe = true, .risk = low, .stops_on_interrupt = true,
                            .semantics = sDu};
constexpr HighLevelDecl hFind{.api = "list_files", .pipe = true, .risk = low, .stops_on_interrupt = true,
                              .semantics = sFind};
constexpr HighLevelDecl hCat{.api = "get_file", .pipe = true, .risk = low, .stops_on_interrupt = true,
                             .filter_examples = fCat, .semantics = sCat};
constexpr HighLevelDecl hPut{
    .api = "put_file + initiate_multipart_upload + upload_part + complete_multipart_upload + abort_multipart_upload",
    .pipe = true, .risk = medium, .routing = nPut, .filter_examples = fPut, .semantics = sPut};
constexpr HighLevelDecl hMkdir{.api = "create_folder", .risk = medium, .semantics = sMkdir};
// clang-format on

// What the utility commands' own --describe says.
constexpr RoutingNote uAuthRouting[] = {
    {"mode_resolution", "--auth-mode <MODE> > profile auth_mode > FILARO_AUTH_MODE > aksk"},
    {"unified_identity",
     "Unified uses the same-name external profile, ignores local AK/SK and OAuth credentials, and delegates "
     "login/logout to `qo login` / `qo logout`"},
};
constexpr SV uAuthExamples[] = {"qo-filaro auth status", "qo-filaro --profile default --auth-mode unified auth status",
                                "qo-filaro config set auth_mode unified", "qo login", "qo logout"};
constexpr RoutingNote uServeRouting[] = {
    {"transport_matrix",
     "stdio uses stdin/stdout and opens no TCP listener; sse starts a local HTTP/SSE listener of the MCP server on "
     "127.0.0.1:<port>"},
    {"tool_source",
     "MCP tools are rebuilt from the in-process skill registry; exported Markdown skill files are not read by serve"},
    {"call_semantics", "tools/call plans by default; include execute=true to run the underlying CLI command"},
};
constexpr SV uServeExamples[] = {"qo-filaro serve --mcp", "qo-filaro serve --mcp --transport sse --port 9090",
                                 "qo-filaro serve --mcp --dry-run --output json"};
constexpr RoutingNote uCompletionRouting[] = {
    {"install_flow",
     "the command returns an Envelope; install by extracting data.script, then source bash output, add ~/.zfunc to "
     "zsh fpath and run compinit, write fish output under ~/.config/fish/completions, or append PowerShell output to "
     "$PROFILE"},
    {"registered_command_names", "generated scripts register qo-filaro-cli and qo-filaro"},
};
constexpr SV uCompletionExamples[] = {
    "qo-filaro completion bash --output json",
    "qo-filaro completion bash --output json | jq -r '.data.script' > ~/.qo-filaro-completion.bash",
    "qo-filaro completion zsh --output json | jq -r '.data.script' > ~/.zfunc/_qo-filaro"};
constexpr RoutingNote uSkillRouting[] = {
    {"format", "Markdown SKILL.md pack with root index plus per-domain command skills"},
    {"consumers", "external Agent catalogs, prompt context, documentation generators, adapters, and MCP tool advertisement"},
    {"serve_relationship", "serve uses the same live registry data but does not read the exported Markdown skill directory"},
};
constexpr SV uSkillListExamples[] = {"qo-filaro skill list", "qo-filaro skill list --language zh"};
constexpr SV uSkillExportExamples[] = {
    "qo-filaro skill export --dir ./qo-filaro-skills",
    "qo-filaro skill export --name qo_filaro_ls --dir ./qo-filaro-skills --dry-run --output json",
    "qo-filaro skill export --language zh --dir ./qo-filaro-skills-zh"};
constexpr P uSkillListParameters[] = {
    {"language", false, "Documentation language for generated skill metadata: en (default) or zh"}};
constexpr P uSkillExportParameters[] = {
    {"name", false, dSkillName}, {"dir", false, dSkillDir}, {"language", false, dSkillExportLanguage}};

constexpr UtilityDescribe uCrt[] = {{.routing = nCrt}};
constexpr UtilityDescribe uAuth[] = {{.routing = uAuthRouting, .examples = uAuthExamples}};
constexpr UtilityDescribe uServe[] = {
    {.description = "Start the registry-backed Filaro MCP server.", .routing = uServeRouting, .examples = uServeExamples}};
constexpr UtilityDescribe uCompletion[] = {
    {.description = "Generate shell completion scripts and installation snippets for Filaro CLI names.",
     .routing = uCompletionRouting, .examples = uCompletionExamples}};
constexpr UtilityDescribe uSkill[] = {
    {.subcommand = "list", .description = "List Filaro skill metadata from the live registry.",
     .routing = uSkillRouting, .examples = uSkillListExamples, .parameters = uSkillListParameters},
    {.subcommand = "export", .description = "Export Filaro Markdown SKILL.md files for external consumers.",
     .routing = uSkillRouting, .examples = uSkillExportExamples, .parameters = uSkillExportParameters},
};

constexpr SV kServeLongAbout =
    "Start MCP server\n\nSSE is same-host only. After binding, it prints a fresh Bearer token once to stderr. Every "
    "HTTP request must send it in the Authorization header. The Host header must be exact loopback plus the "
    "configured port. Native clients may omit the Origin header; when present, the Origin header must be the matching "
    "HTTP loopback origin and port.";

constexpr auto kHigh = G::HighLevel, kUtil = G::Utilities;

// clang-format off
const std::array<CommandDecl, 21>& decls() {
    static const std::array<CommandDecl, 21> d = {{
        {.word = "cp", .about = "Copy local files, Filaro files, or folders", .group = kHigh,
         .registry_description = "Copy local files, Filaro files, or folders", .risk = R::Medium,
         .supports_force = true, .apis = aCp, .parameters = kCp, .examples = eCp, .binding = bind<CpArgs>("CpArgs"),
         .tool_arguments = tTransfer, .high_level = &hCp},
        {.word = "mv", .about = "Move files or folders by copy plus source delete", .group = kHigh,
         .registry_description = "Move files or folders by same-space rename or copy plus source delete",
         .risk = R::Critical, .supports_force = true, .apis = aMv, .parameters = kMv, .examples = eMv,
         .binding = bind<MvArgs>("MvArgs"), .tool_arguments = tTransfer, .high_level = &hMv},
        {.word = "sync", .about = "Synchronize source and destination incrementally", .group = kHigh,
         .registry_description = "Synchronize source and destination incrementally", .risk = R::Critical,
         .supports_force = true, .apis = aSync, .parameters = kSync, .examples = eSync,
         .binding = bind<SyncArgs>("SyncArgs"), .tool_arguments = tTransfer, .high_level = &hSync},
        {.word = "crt", .about = "Create an instance or space", .group = kHigh,
         .registry_description = "Create an instance or space", .risk = R::Medium, .apis = aCrt, .parameters = kCrt,
         .examples = eCrt, .binding = bind<CreateArgs>("CreateArgs"), .tool_arguments = tPath, .high_level = &hCrt,
         .utility_describe = uCrt},
        {.word = "del", .about = "Delete an instance or space", .group = kHigh,
         .registry_description = "Delete an instance or space", .risk = R::Critical, .supports_force = true,
         .apis = aDel, .parameters = kDel, .examples = eDel, .binding = bind<DeleteArgs>("DeleteArgs"),
         .tool_arguments = tPath, .high_level = &hDel},
        {.word = "rm", .about = "Delete a file or folder", .group = kHigh,
         .registry_description = "Delete a file, folder, or recursively clear a space", .risk = R::Critical,
         .supports_force = true, .apis = aRm, .parameters = kRm, .examples = eRm, .binding = bind<RmArgs>("RmArgs"),
         .tool_arguments = tPath, .high_level = &hRm},
        {.word = "ls", .about = "List instances, spaces, files, or folders", .group = kHigh,
         .registry_description = "List instances, spaces, or files by target depth", .risk = R::Low, .apis = aLs,
         .parameters = kLs, .examples = eLs, .binding = bind<LsArgs>("LsArgs"), .tool_arguments = tPath,
         .high_level = &hLs},
        {.word = "stat", .about = "Show instance, space, file, or folder metadata", .group = kHigh,
         .registry_description = "Show file or folder metadata", .risk = R::Low, .apis = aStat, .parameters = kStatCat,
         .examples = eStat, .binding = bind<StatArgs>("StatArgs"), .read_only_tool = true, .high_level = &hStat},
        {.word = "du", .about = "Calculate file size statistics for a folder", .group = kHigh,
         .registry_description = "Calculate file size statistics for a folder", .risk = R::Low, .apis = aList,
         .parameters = kDu, .examples = eDu, .binding = bind<DuArgs>("DuArgs"), .tool_arguments = tPath,
         .high_level = &hDu},
        {.word = "find", .about = "Find files by name, size, or mtime", .group = kHigh,
         .registry_description = "Find files by name, size, or mtime", .risk = R::Low, .apis = aList,
         .parameters = kFind, .examples = eFind, .binding = bind<FindArgs>("FindArgs"), .tool_arguments = tPath,
         .high_level = &hFind},
        {.word = "cat", .about = "Stream file content", .group = kHigh, .registry_description = "Stream file content",
         .risk = R::Low, .apis = aCat, .parameters = kStatCat, .examples = eCat, .binding = bind<CatArgs>("CatArgs"),
         .read_only_tool = true, .high_level = &hCat},
        {.word = "put", .about = "Upload stdin to a file", .group = kHigh,
         .registry_description = "Upload stdin to a file", .risk = R::Medium, .apis = aPut, .parameters = kPut,
         .examples = ePut, .binding = bind<PutArgs>("PutArgs"), .tool_arguments = tPath, .high_level = &hPut},
        {.word = "mkdir", .about = "Create a folder", .group = kHigh, .registry_description = "Create a folder",
         .risk = R::Medium, .apis = aMkdir, .parameters = kMkdir, .examples = eMkdir,
         .binding = bind<MkdirArgs>("MkdirArgs"), .high_level = &hMkdir},
        {.word = "capabilities", .about = "Discover CLI capabilities", .group = kUtil,
         .registry_description = "Discover CLI capabilities", .risk = R::Low, .examples = eCapabilities,
         .binding = bind<CapabilitiesArgs>("CapabilitiesArgs"), .read_only_tool = true},
        {.word = "api", .about = "Inspect API metadata", .group = kUtil,
         .registry_description = "Inspect API metadata; execution is unimplemented", .risk = R::Medium, .apis = aApi,
         .parameters = kApi, .examples = eApi, .binding = bind<ApiArgs>("ApiArgs"), .tool_arguments = tApi,
         .read_only_tool = true},
        {.word = "config", .about = "Configuration management", .group = kUtil,
         .registry_description = "Manage Filaro CLI configuration", .risk = R::Medium, .examples = eConfig,
         .binding = bind_group<mirel::ConfigCommand, DriveConfigArgs>("ConfigCommand"), .tool_arguments = tConfig},
        {.word = "completion", .about = "Generate shell completion", .group = kUtil,
         .registry_description =
             "Generate shell completion scripts and installation snippets for qo-filaro-cli / qo-filaro",
         .risk = R::Low, .supports_dry_run = false, .parameters = kCompletion, .examples = eCompletion,
         .binding = bind<CompletionArgs>("CompletionArgs"), .tool_arguments = tCompletion, .read_only_tool = true,
         .utility_describe = uCompletion},
        {.word = "serve", .about = "Start MCP server", .group = kUtil,
         .registry_description = "Start registry-backed MCP server over stdio or local HTTP/SSE", .risk = R::Low,
         .apis = aServe, .parameters = kServe, .examples = eServe, .binding = bind<ServeArgs>("ServeArgs"),
         .long_about = kServeLongAbout, .read_only_tool = true, .utility_describe = uServe},
        {.word = "skill", .about = "Manage/export skill metadata", .group = kUtil,
         .registry_description =
             "List Filaro skill metadata or export Markdown SKILL.md files for external Agents and adapters",
         .risk = R::Medium, .examples = eSkill, .binding = bind_group<SkillCommand>("SkillCommand", true),
         .tool_arguments = tSkill, .utility_describe = uSkill},
        {.word = "doctor", .about = "Environment diagnostics", .group = kUtil,
         .registry_description = "Environment diagnostics", .risk = R::Low, .supports_dry_run = false,
         .examples = eDoctor, .binding = bind<DoctorArgs>("DoctorArgs"), .read_only_tool = true},
        {.word = "auth", .about = "Inspect or manage Filaro authentication", .group = kUtil,
         .registry_description =
             "Inspect authentication status or manage OAuth. Unified uses the same-name external profile, ignores "
             "local AK/SK and OAuth credentials, and delegates login/logout to `qo login` / `qo logout`",
         .risk = R::Low, .parameters = kAuth, .examples = auth_examples(),
         .binding = bind_group<AuthCommand>("AuthCommand"), .tool_arguments = tAuth,
         .utility_describe = uAuth},
    }};
    return d;
}
// clang-format on

static_assert(std::variant_size_v<FilaroCommand> == 21);

}  // namespace

namespace {
constexpr CommandGroupDecl kGroups[] = {
    {G::HighLevel, "High-Level", "high-level", "qo-filaro", "File management operations with filaro:// URI support"},
    {G::Utilities, "Capabilities / Utilities", "utility", "qo-filaro capabilities",
     "CLI configuration and introspection utilities"},
};
}  // namespace

std::span<const CommandGroupDecl> command_groups() { return kGroups; }

const CommandGroupDecl& command_group(CommandGroup g) {
    for (const auto& d : kGroups)
        if (d.group == g) return d;
    return kGroups[0];
}

std::string_view command_group_label(CommandGroup g) { return command_group(g).label; }

std::span<const CommandDecl> command_decls() { return decls(); }

const CommandDecl* find_command_decl(std::string_view word) {
    for (const auto& d : command_decls())
        if (d.word == word) return &d;
    return nullptr;
}

const CommandDecl& command_decl(const FilaroCommand& cmd) { return command_decls()[cmd.index()]; }

RiskLevel invocation_risk(const FilaroCommand& cmd) {
    const auto& d = command_decl(cmd);
    return d.high_level && d.high_level->risk ? d.high_level->risk(cmd) : d.risk;
}

}  // namespace mirel::filaro::cli
