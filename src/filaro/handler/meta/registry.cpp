// The drive command registry: data rows and their JSON forms.
#include "filaro/handler/meta/registry.hpp"

#include "core/mcp/typed_tool.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "core/agent/shared_transfer_args.hpp"
#include "core/agent/transfer_values.hpp"
#include "core/support/replace.hpp"
#include "core/support/utf8.hpp"
#include "filaro/cli/args.hpp"

namespace mirel::filaro {

namespace {

using P = FilaroRegistryParameter;
using SV = std::string_view;

constexpr SV kHigh = "High-Level", kUtil = "Capabilities / Utilities";
constexpr SV kHighLayer = "high-level", kUtilLayer = "utility";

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
    {kBandwidthLimitArg.long_name, false, kBandwidthLimitArg.help}, shared_row(shared_args::kListEcho),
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
    {kBandwidthLimitArg.long_name, false, kBandwidthLimitArg.help}, shared_row(shared_args::kListEcho),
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

const std::array<SV, 7>& auth_examples() {
    static const std::string login = "qo-filaro-cli --auth-mode oauth auth login --instance inst-1 --auth-endpoint " +
                                     std::string(cli::filaro_auth_endpoint_example());
    static const std::array<SV, 7> e = {"qo-filaro-cli auth status",
                                        login,
                                        "qo-filaro-cli --auth-mode oauth auth logout",
                                        "qo-filaro-cli --dry-run --auth-mode oauth auth logout",
                                        "qo-filaro-cli --profile default --auth-mode unified ls",
                                        "qo-filaro-cli config set auth_mode unified",
                                        "qo login"};
    return e;
}

using E = FilaroRegistryEntry;
constexpr std::span<const SV> kNone{};
constexpr std::span<const P> kNoParams{};

const std::array<E, 21>& rows() {
    static const std::array<E, 21> r = {{
        {"qo-filaro cp", "cp", kHigh, kHighLayer, "Copy local files, Filaro files, or folders", "medium", false, true,
         true, aCp, kCp, eCp},
        {"qo-filaro mv", "mv", kHigh, kHighLayer,
         "Move files or folders by same-space rename or copy plus source delete", "critical", true, true, true, aMv, kMv,
         eMv},
        {"qo-filaro sync", "sync", kHigh, kHighLayer, "Synchronize source and destination incrementally", "critical",
         true, true, true, aSync, kSync, eSync},
        {"qo-filaro crt", "crt", kHigh, kHighLayer, "Create an instance or space", "medium", false, false, true, aCrt,
         kCrt, eCrt},
        {"qo-filaro del", "del", kHigh, kHighLayer, "Delete an instance or space", "critical", true, true, true, aDel,
         kDel, eDel},
        {"qo-filaro rm", "rm", kHigh, kHighLayer, "Delete a file, folder, or recursively clear a space", "critical",
         true, true, true, aRm, kRm, eRm},
        {"qo-filaro ls", "ls", kHigh, kHighLayer, "List instances, spaces, or files by target depth", "low", false,
         false, true, aLs, kLs, eLs},
        {"qo-filaro stat", "stat", kHigh, kHighLayer, "Show file or folder metadata", "low", false, false, true, aStat,
         kStatCat, eStat},
        {"qo-filaro du", "du", kHigh, kHighLayer, "Calculate file size statistics for a folder", "low", false, false,
         true, aList, kDu, eDu},
        {"qo-filaro find", "find", kHigh, kHighLayer, "Find files by name, size, or mtime", "low", false, false, true,
         aList, kFind, eFind},
        {"qo-filaro cat", "cat", kHigh, kHighLayer, "Stream file content", "low", false, false, true, aCat, kStatCat,
         eCat},
        {"qo-filaro put", "put", kHigh, kHighLayer, "Upload stdin to a file", "medium", false, false, true, aPut, kPut,
         ePut},
        {"qo-filaro mkdir", "mkdir", kHigh, kHighLayer, "Create a folder", "medium", false, false, true, aMkdir, kMkdir,
         eMkdir},
        {"qo-filaro capabilities", "capabilities", kUtil, kUtilLayer, "Discover CLI capabilities", "low", false, false,
         true, kNone, kNoParams, eCapabilities},
        {"qo-filaro api", "api", kUtil, kUtilLayer, "Inspect API metadata; execution is unimplemented", "medium", false,
         false, true, aApi, kApi, eApi},
        {"qo-filaro config", "config", kUtil, kUtilLayer, "Manage Filaro CLI configuration", "medium", false, false,
         true, kNone, kNoParams, eConfig},
        {"qo-filaro completion", "completion", kUtil, kUtilLayer,
         "Generate shell completion scripts and installation snippets for qo-filaro-cli / qo-filaro", "low", false,
         false, false, kNone, kCompletion, eCompletion},
        {"qo-filaro serve", "serve", kUtil, kUtilLayer, "Start registry-backed MCP server over stdio or local HTTP/SSE",
         "low", false, false, true, aServe, kServe, eServe},
        {"qo-filaro skill", "skill", kUtil, kUtilLayer,
         "List Filaro skill metadata or export Markdown SKILL.md files for external Agents and adapters", "medium",
         false, false, true, kNone, kNoParams, eSkill},
        {"qo-filaro doctor", "doctor", kUtil, kUtilLayer, "Environment diagnostics", "low", false, false, false, kNone,
         kNoParams, eDoctor},
        {"qo-filaro auth", "auth", kUtil, kUtilLayer,
         "Inspect authentication status or manage OAuth. Unified uses the same-name external profile, ignores local "
         "AK/SK and OAuth credentials, and delegates login/logout to `qo login` / `qo logout`",
         "low", false, false, true, kNone, kAuth, auth_examples()},
    }};
    return r;
}

constexpr SV kSwitches[] = {"mcp",           "cost",          "force",          "quiet",           "delete",
                            "by-name",       "parents",       "dry_run",        "execute",         "verbose",
                            "progress",      "describe",      "recursive",      "list-echo",       "size-only",
                            "no-clobber",    "no-manifest",   "no-progress",    "no-list-echo",    "index-enabled",
                            "include-parent", "human-readable", "include-uploads", "exact-timestamps",
                            "report-failures-only"};
constexpr SV kIntegers[] = {"port",     "top-k", "max-keys", "max-depth", "list-concurrency", "batch-concurrency",
                            "multipart-concurrency"};


using TA = FilaroToolArgument;
using TR = ToolArgumentRole;
constexpr TA tTransfer[] = {{"source", TR::Positional}, {"destination", TR::Positional}};
constexpr TA tPath[] = {{"path", TR::Positional}};
constexpr TA tApi[] = {{"group", TR::Positional}, {"action", TR::Positional}};
constexpr TA tCompletion[] = {{"shell", TR::Positional}};
constexpr TA tAuth[] = {{"action", TR::Action},
                        {"instance", TR::Flag, "login"},
                        {"auth-endpoint", TR::Flag, "login"},
                        {"device-name", TR::Flag, "login"}};
constexpr TA tConfig[] = {
    {"action", TR::Action, {}, "Config subcommand: init, show, or set", true},
    {"key", TR::Positional, "set", "Configuration key for set, such as region or prod.filaro.endpoint"},
    {"value", TR::Positional, "set", "Value for set"},
};
constexpr TA tSkill[] = {
    {"action", TR::Action, {}, "Skill subcommand: list or export", true},
    {"name", TR::Flag, "export", "Optional skill name, command path, or business domain filter"},
    {"dir", TR::Flag, "export", "Output directory for exported Markdown skill files"},
    {"language", TR::Flag, {}, "Documentation language for generated SKILL.md files: en (default) or zh"},
};

struct ToolArgumentRow {
    SV command;
    std::span<const TA> arguments;
};
constexpr ToolArgumentRow kToolArguments[] = {
    {"qo-filaro cp", tTransfer},   {"qo-filaro mv", tTransfer},   {"qo-filaro sync", tTransfer},
    {"qo-filaro ls", tPath},       {"qo-filaro rm", tPath},       {"qo-filaro crt", tPath},
    {"qo-filaro del", tPath},      {"qo-filaro du", tPath},       {"qo-filaro find", tPath},
    {"qo-filaro put", tPath},      {"qo-filaro api", tApi},       {"qo-filaro completion", tCompletion},
    {"qo-filaro auth", tAuth},     {"qo-filaro config", tConfig}, {"qo-filaro skill", tSkill},
};

constexpr SV kReadOnlyTools[] = {"qo-filaro stat",       "qo-filaro cat",    "qo-filaro capabilities", "qo-filaro api",
                                 "qo-filaro completion", "qo-filaro doctor", "qo-filaro serve"};

nlohmann::json texts(std::span<const SV> items) {
    auto a = nlohmann::json::array();
    for (auto i : items) a.push_back(i);
    return a;
}

}  // namespace

std::span<const FilaroRegistryEntry> filaro_registry() { return rows(); }

const FilaroRegistryEntry* filaro_command_registry(std::string_view command) {
    for (const auto& r : rows())
        if (r.command == command) return &r;
    return nullptr;
}

std::vector<std::string> filaro_command_words() {
    std::vector<std::string> w;
    for (const auto& r : rows()) w.emplace_back(r.domain);
    std::sort(w.begin(), w.end());
    w.erase(std::unique(w.begin(), w.end()), w.end());
    return w;
}

std::string normalize_capability_key(std::string_view text) {
    std::string out;
    bool pending = false;
    for (unsigned char c : text) {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) {
            pending = true;
            continue;
        }
        if (pending && !out.empty()) out += '_';
        pending = false;
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return out;
}

std::string mcp_tool_name(std::string_view command) {
    std::string s(command);
    std::replace(s.begin(), s.end(), ' ', '_');
    std::replace(s.begin(), s.end(), '-', '_');
    return s;
}

std::string filaro_example_prefix() {
    const char* v = std::getenv("MIREL_FILARO_EXAMPLE_PREFIX");
    if (v && utf8::valid(v)) return v;
    return "qo-filaro-cli";
}

std::string public_filaro_command(std::string_view text) {
    for (SV lead : {SV("qo-filaro "), SV("qo-filaro-cli "), SV("mirel-cli qo-filaro ")})
        if (text.starts_with(lead)) return filaro_example_prefix() + " " + std::string(text.substr(lead.size()));
    return std::string(text);
}

std::string command_usage_line(std::string_view text) {
    const std::string p = filaro_example_prefix() + " ";
    std::string s(text);
    support::replace_all(s, " | qo-filaro ", " | " + p);
    support::replace_all(s, "qo-filaro-cli ", p);
    support::replace_all(s, "mirel-cli qo-filaro ", p);
    return public_filaro_command(s);
}

std::string filaro_skill_domain(std::string_view command) {
    if (const auto* r = filaro_command_registry(command); r && r->layer == kHighLayer) return "filaro-transfer";
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < command.size()) {
        std::size_t j = command.find(' ', i);
        if (j == SV::npos) j = command.size();
        if (j > i) words.push_back(command.substr(i, j - i));
        i = j + 1;
    }
    SV word = words.size() >= 2 ? words[1] : command;
    return word == "capabilities" || word == "doctor" ? "filaro-admin" : "filaro-shared";
}

std::vector<std::string> required_filaro_skill_domains() {
    std::vector<std::string> d;
    for (const auto& r : rows()) d.push_back(filaro_skill_domain(r.command));
    std::sort(d.begin(), d.end());
    d.erase(std::unique(d.begin(), d.end()), d.end());
    return d;
}

bool is_switch_option(std::string_view name) {
    return std::find(std::begin(kSwitches), std::end(kSwitches), name) != std::end(kSwitches);
}

std::string_view mcp_option_json_type(std::string_view name) {
    if (is_switch_option(name)) return "boolean";
    if (std::find(std::begin(kIntegers), std::end(kIntegers), name) != std::end(kIntegers)) return "integer";
    return "string";
}

nlohmann::json serialize_filaro_registry_parameter(const FilaroRegistryParameter& p) {
    return {{"name", p.name}, {"required", p.required}, {"description", p.description}};
}

nlohmann::json serialize_filaro_registry_entry(const FilaroRegistryEntry& row) {
    auto j = capability_row_json(row);
    auto params = nlohmann::json::array();
    for (const auto& p : row.parameters) params.push_back(serialize_filaro_registry_parameter(p));
    j["parameters"] = std::move(params);
    j["examples"] = texts(row.examples);
    return j;
}

nlohmann::json full_capability_record(const FilaroRegistryEntry& row) {
    auto j = serialize_filaro_registry_entry(row);
    auto ex = nlohmann::json::array();
    for (auto e : row.examples) ex.push_back(command_usage_line(e));
    j["examples"] = std::move(ex);
    return j;
}

nlohmann::json capability_row_json(const FilaroRegistryEntry& row) {
    return {{"command", row.command},
            {"domain", row.domain},
            {"group", row.group},
            {"layer", row.layer},
            {"description", row.description},
            {"risk_level", row.risk_level},
            {"destructive", row.destructive},
            {"supports_force", row.supports_force},
            {"supports_dry_run", row.supports_dry_run},
            {"api_actions", texts(row.api_actions)}};
}

std::span<const FilaroToolArgument> tool_arguments(std::string_view command) {
    for (const auto& r : kToolArguments)
        if (r.command == command) return r.arguments;
    return {};
}

const FilaroToolArgument* tool_argument_role(std::string_view command, std::string_view name) {
    for (const auto& a : tool_arguments(command))
        if (a.name == name) return &a;
    return nullptr;
}

bool is_read_only_tool(std::string_view command) {
    return std::find(std::begin(kReadOnlyTools), std::end(kReadOnlyTools), command) != std::end(kReadOnlyTools);
}

nlohmann::json filaro_tool_input_schema(const FilaroRegistryEntry& row) {
    auto props = nlohmann::json::object();
    auto required = nlohmann::json::array();
    for (const auto& p : row.parameters) {
        props[std::string(p.name)] = {{"type", mcp_option_json_type(p.name)}, {"description", p.description}};
        if (p.required) required.push_back(p.name);
    }
    for (const auto& a : tool_arguments(row.command)) {
        if (a.description.empty() || props.contains(std::string(a.name))) continue;
        props[std::string(a.name)] = {{"type", "string"}, {"description", a.description}};
        if (a.required) required.push_back(a.name);
    }
    for (const auto& f : mcp::kFixedToolArguments)
        props[std::string(f.name)] = {{"type", f.type}, {"description", f.description}};
    return {{"type", "object"}, {"properties", std::move(props)}, {"required", std::move(required)},
            {"additionalProperties", false}};
}

}  // namespace mirel::filaro
