// The drive command words, one declaration each, in order.
#include "filaro/cli/command_decl.hpp"

#include <array>
#include <map>
#include <string>

#include "core/agent/phrase_texts.hpp"
#include "core/agent/shared_transfer_args.hpp"
#include "filaro/cli/phrase_texts.hpp"

namespace mirel::filaro::cli {

namespace {

using P = ViewRow;
using SV = std::string_view;
using G = CommandGroup;
using R = RiskLevel;

// The row of a transfer option declared with the object family's: its name
// and text come from the one declaration.
constexpr P shared_row(const shared_args::SharedArg& o) {
    // Leaves required at its default. A table that wants its own wording for a shared option takes
    // just o.name() and adds its text, as kCp does for include and exclude.
    return {.name = o.name(), .description = o.drive_text()};
}

// Parameter descriptions shared by several rows.
constexpr SV dByName = phrase_en::treat_filaro_instance_space_target;
// Reaches cp, mv and sync through kSourceRow, as dDestination does through kDestinationRow, so a
// change of wording shows in all three.
constexpr SV dSource = phrase_en::local_path_filaro_instance_space;
constexpr SV dDestination = phrase_en::local_path_filaro_instance_space_2;
constexpr SV dIncludeParent = phrase_en::include_source_directory_prefix_name_4;
constexpr SV dTransferForce = phrase_en::allow_overwrite_delete_operations;
// Used by del and rm, the two tables that mark force as required. cp and mv take dTransferForce,
// and sync words its own row.
constexpr SV dDeleteForce =
    phrase_en::required_safety_gate_destructive;
// Used by sync as well as mv, whatever its name suggests; cp takes the text of the shared
// declaration.
constexpr SV dMvCheckpointDir = phrase_en::directory_reserved_transfer_checkpoint;
constexpr SV dBandwidthLimit = phrase_en::throttle_upload_download_bandwidth;
constexpr SV dInstance = phrase_en::filaro_instance_identifier;
constexpr SV dSpace = phrase_en::filaro_space_identifier;
constexpr SV dFolder = phrase_en::folder_path_inside_space;
constexpr SV dFile = phrase_en::file_name_inside_folder;
constexpr SV dTraversalPath = phrase_en::optional_filaro_instance_space_folder;
constexpr SV dTraversalEcho = phrase_en::enable_traversal_echo_output;
constexpr SV dTraversalNoEcho = phrase_en::disable_traversal_echo_output;
constexpr SV dLegacyProgress = phrase_en::legacy_alias_enable_traversal_echo;
constexpr SV dLegacyNoProgress = phrase_en::legacy_alias_disable_traversal_echo;

// Rows that several tables word alike.
constexpr P kByNameRow{.name = "by-name"};
constexpr P kFolderRow{.name = "folder", .description = dFolder};
constexpr P kSourceRow{.name = "source", .description = dSource};
constexpr P kDestinationRow{.name = "destination", .description = dDestination};
constexpr P kIncludeParentRow{.name = "include-parent", .description = dIncludeParent};
// Used by rm, du and find. ls words instance differently, and stat, cat and mkdir write their own
// row because they need it marked required.
constexpr P kInstanceRow{.name = "instance", .description = dInstance};
constexpr P kSpaceRow{.name = "space", .description = dSpace};

// The traversal rows of du and find.
constexpr P kTraversalPathRow{.name = "path", .description = dTraversalPath};
constexpr P kListEchoRow{.name = "list-echo", .description = dTraversalEcho};
constexpr P kNoListEchoRow{.name = "no-list-echo", .description = dTraversalNoEcho};
// du and find word the progress pair themselves, while the transfer tables, rm and put take the
// shared text for the same option names.
constexpr P kProgressRow{.name = "progress", .description = dLegacyProgress};
constexpr P kNoProgressRow{.name = "no-progress", .description = dLegacyNoProgress};

// The target as a URI, or as --instance, --space, --folder and --file: some
// tables name one of the two forms.
constexpr SV kPathLeftOut[] = {"path"};
// cat borrows the rows of stat, which know nothing of range. Options a table does not name are
// still shown, so range has to be listed here to stay out.
constexpr SV kCatLeftOut[] = {"path", "range"};
// The reverse of stat, cat and mkdir: put keeps the URI and drops the separate options, which
// leaves path as the one way for an agent to name the destination.
constexpr SV kPutLeftOut[] = {"instance", "space", "folder", "file"};
constexpr SV kApiLeftOut[] = {"describe"};

// Each table names only the rows it words, places or marks otherwise than the
// parser rows of its command do; every other option shows as its parser row
// says it, after the option declared before it, unless the table leaves it out.
constexpr P kCp[] = {
    kByNameRow,
    kSourceRow,
    kDestinationRow,
    {.name = "recursive", .description = phrase_en::traverse_folders_recursively},
    kIncludeParentRow,
    {.name = "force", .description = dTransferForce},
    {.name = shared_args::kInclude.name(), .description = phrase_en::include_only_paths_matching_pattern},
    {.name = shared_args::kExclude.name(), .description = phrase_en::exclude_paths_matching_pattern_during},
    shared_row(shared_args::kCheckpoint),
    shared_row(shared_args::kCheckpointDir),
    shared_row(shared_args::kCheckpointThreshold),
    shared_row(shared_args::kBatchConcurrency),
    shared_row(shared_args::kProgressGranularity),
    shared_row(shared_args::kReportPath),
    shared_row(shared_args::kManifestPath),
    shared_row(shared_args::kNoManifest),
    {.name = kBandwidthLimitArg.long_name, .description = dBandwidthLimit},
    shared_row(shared_args::kListEcho),
    shared_row(shared_args::kNoListEcho),
    shared_row(shared_args::kProgress),
    shared_row(shared_args::kNoProgress),
    {.name = "no-clobber", .description = phrase_en::fail_destination_already_exists},
};
// A CommandDecl points to this object, and tables() uses its address as half of a key. It
// therefore needs static storage, and each command needs a view of its own even where rows are
// shared.
constexpr ParameterView vCp{kCp};
// Close to kCp but not interchangeable with it. There are no rows for checkpoint, bandwidth limit
// or no-clobber, since MvArgs has no such members, and include, exclude and checkpoint-dir carry
// other texts. A change to a row written out in both tables has to be made twice.
constexpr P kMv[] = {
    kByNameRow,
    kSourceRow,
    kDestinationRow,
    {.name = "recursive", .description = phrase_en::traverse_folders_recursively},
    kIncludeParentRow,
    {.name = "force", .description = dTransferForce},
    {.name = shared_args::kInclude.name(), .description = phrase_en::include_only_paths_matching_pattern_2},
    {.name = shared_args::kExclude.name(), .description = phrase_en::exclude_paths_matching_pattern_during_2},
    {.name = shared_args::kCheckpointDir.name(), .description = dMvCheckpointDir},
    shared_row(shared_args::kCheckpointThreshold),
    shared_row(shared_args::kBatchConcurrency),
    shared_row(shared_args::kProgressGranularity),
    shared_row(shared_args::kReportPath),
    shared_row(shared_args::kManifestPath),
    shared_row(shared_args::kNoManifest),
    shared_row(shared_args::kListEcho),
    shared_row(shared_args::kNoListEcho),
    shared_row(shared_args::kProgress),
    shared_row(shared_args::kNoProgress),
};
constexpr ParameterView vMv{kMv};
// force carries no required mark, unlike in kDel and kRm, because sync is critical only together
// with --delete. include and exclude use the shared text here, where cp and mv word them afresh.
constexpr P kSync[] = {
    kByNameRow,
    kSourceRow,
    kDestinationRow,
    {.name = "delete", .description = phrase_en::delete_extraneous_destination_files},
    {.name = "force", .description = phrase_en::required_safety_gate_delete_enabled},
    {.name = "size-only", .description = phrase_en::compare_size_only},
    kIncludeParentRow,
    shared_row(shared_args::kInclude),
    shared_row(shared_args::kExclude),
    {.name = shared_args::kCheckpointDir.name(), .description = dMvCheckpointDir},
    shared_row(shared_args::kCheckpointThreshold),
    shared_row(shared_args::kBatchConcurrency),
    shared_row(shared_args::kProgressGranularity),
    shared_row(shared_args::kReportPath),
    shared_row(shared_args::kManifestPath),
    shared_row(shared_args::kNoManifest),
    {.name = kBandwidthLimitArg.long_name, .description = dBandwidthLimit},
    shared_row(shared_args::kListEcho),
    shared_row(shared_args::kNoListEcho),
    shared_row(shared_args::kProgress),
    shared_row(shared_args::kNoProgress),
};
constexpr ParameterView vSync{kSync};
// The instance row has a name and nothing else: it fixes the place in the list and leaves the
// wording to the parser row. by-name does get a text here, while the other tables that list it use
// the bare kByNameRow.
constexpr P kCrt[] = {
    {.name = "by-name", .description = dByName},
    {.name = "path", .description = phrase_en::filaro_instance_name_filaro_instance},
    {.name = "instance"},
    {.name = "service-type", .description = phrase_en::instance_service_type_saas_paas},
    {.name = "owner-type", .description = phrase_en::space_owner_type_user_group},
    {.name = "owner-id", .description = phrase_en::space_owner_identifier_oauth_user},
};
constexpr ParameterView vCrt{kCrt};
// required on force is a statement to agents about a successful run. The record does not enforce
// it: DeleteArgs::force is a plain bool that starts out false.
constexpr P kDel[] = {
    kByNameRow,
    {.name = "path", .description = phrase_en::filaro_instance_id_filaro_instance},
    {.name = "instance"},
    {.name = "force", .required = true, .description = dDeleteForce},
};
constexpr ParameterView vDel{kDel};
// Takes instance, space and folder from the shared rows but not path, whose text is specific to
// deletion. As in kDel, force is marked required although --recursive is not, since deleting a
// single file needs the gate too.
constexpr P kRm[] = {
    kByNameRow,
    {.name = "path", .description = phrase_en::filaro_instance_space_folder_file},
    kInstanceRow,
    kSpaceRow,
    kFolderRow,
    {.name = "file", .description = dFile},
    {.name = "recursive", .description = phrase_en::delete_folders_recursively_supported},
    {.name = "recursive-delete-mode", .description = phrase_en::recursive_folder_delete_strategy_bottom},
    {.name = "force", .required = true, .description = dDeleteForce},
    {.name = "checkpoint-dir", .description = phrase_en::checkpoint_directory_scan_include_2},
    shared_row(shared_args::kReportPath),
    {.name = "manifest-path", .description = phrase_en::write_planned_delete_manifest_csv},
    shared_row(shared_args::kNoManifest),
    {.name = "include", .description = phrase_en::include_only_paths_matching_pattern_4},
    {.name = "exclude", .description = phrase_en::exclude_paths_matching_pattern_during_3},
    shared_row(shared_args::kListEcho),
    shared_row(shared_args::kNoListEcho),
    shared_row(shared_args::kProgress),
    shared_row(shared_args::kNoProgress),
};
constexpr ParameterView vRm{kRm};
// max_keys, marker and sort of LsArgs have no row here; such options appear with the wording of
// their parser rows, placed after the option declared before them.
constexpr P kLs[] = {
    kByNameRow,
    {.name = "path", .description = phrase_en::optional_filaro_instance_space_folder_2},
    {.name = "instance", .description = phrase_en::list_spaces_under_instance_space},
    {.name = "space", .description = phrase_en::list_files_under_space_provided},
    {.name = "folder", .description = phrase_en::folder_prefix_file_listing},
    {.name = "owner-type", .description = phrase_en::oauth_space_collection_user_default},
    {.name = "human-readable", .description = phrase_en::render_human_readable_sizes},
    {.name = "columns", .description = phrase_en::comma_separated_table_csv_columns},
    {.name = "manifest-path", .description = phrase_en::optionally_write_listing_manifest_csv},
};
constexpr ParameterView vLs{kLs};
// instance and space are required because both views drop the URI, so the parts are the agent's
// only way to name the target. folder and file stay unmarked.
constexpr P kStatCat[] = {
    {.name = "instance", .required = true, .description = dInstance},
    {.name = "space", .required = true, .description = dSpace},
    kFolderRow,
    {.name = "file", .description = dFile},
};
// Two views over one table of rows. They differ in what they leave out, and each is read against
// the parser rows of its own command, so stat and cat end up with separate results.
constexpr ParameterView vStat{kStatCat, kPathLeftOut};
constexpr ParameterView vCat{kStatCat, kCatLeftOut};
// The first five rows and the last four are the same as in kFind. A change to the shared traversal
// rows therefore alters both commands, while the rows in the middle are specific to each.
constexpr P kDu[] = {
    kByNameRow,
    kTraversalPathRow,
    kInstanceRow,
    kSpaceRow,
    kFolderRow,
    {.name = "human-readable", .description = phrase_en::render_human_readable_total_size},
    {.name = "max-depth", .description = phrase_en::maximum_directory_aggregation_depth},
    {.name = "top-k", .description = phrase_en::number_largest_oldest_file_samples_2},
    {.name = "storage-price", .description = phrase_en::override_storage_price_class_price},
    {.name = "manifest-path", .description = phrase_en::optionally_write_traversed_file_manifest},
    kListEchoRow,
    kNoListEchoRow,
    kProgressRow,
    kNoProgressRow,
};
constexpr ParameterView vDu{kDu};
constexpr P kFind[] = {
    kByNameRow,
    kTraversalPathRow,
    kInstanceRow,
    kSpaceRow,
    kFolderRow,
    {.name = "name", .description = phrase_en::name_glob_substring},
    {.name = "size", .description = phrase_en::size_predicate_such_100mb_1gb},
    {.name = "mtime", .description = phrase_en::relative_modified_time_predicate_such},
    {.name = "manifest-path", .description = phrase_en::optionally_write_matched_file_manifest},
    kListEchoRow,
    kNoListEchoRow,
    kProgressRow,
    kNoProgressRow,
};
constexpr ParameterView vFind{kFind};
// path is marked required here, unlike in the other tables that list it, because vPut removes the
// separate target options and nothing else could name the destination.
constexpr P kPut[] = {
    kByNameRow,
    {.name = "path", .required = true, .description = phrase_en::filaro_destination_uri_filaro_instance},
    {.name = "content-type", .description = phrase_en::content_type_uploaded_stdin},
    {.name = "multipart-threshold", .description = phrase_en::stdin_size_threshold_multipart_upload_2},
    {.name = "no-clobber", .description = phrase_en::fail_destination_file_already_exists},
    shared_row(shared_args::kProgress),
    shared_row(shared_args::kNoProgress),
};
constexpr ParameterView vPut{kPut, kPutLeftOut};
// Marks folder as required as well, which kStatCat does not: without a folder there is nothing to
// create. The parents option is not named and so keeps its parser text.
constexpr P kMkdir[] = {
    {.name = "instance", .required = true, .description = dInstance},
    {.name = "space", .required = true, .description = dSpace},
    {.name = "folder", .required = true, .description = dFolder},
};
constexpr ParameterView vMkdir{kMkdir, kPathLeftOut};
constexpr P kApi[] = {
    {.name = "group", .description = phrase_en::zqd_api_group},
    {.name = "action", .description = phrase_en::zqd_api_action},
    {.name = "request", .description = phrase_en::json_request_body_file_path},
    {.name = "force", .description = phrase_en::reserved_future_filaro_raw_api},
};
constexpr ParameterView vApi{kApi, kApiLeftOut};
constexpr P kCompletion[] = {{.name = "shell", .description = phrase_en::shell_name_bash_zsh_fish_2}};
constexpr ParameterView vCompletion{kCompletion};
constexpr P kServe[] = {
    {.name = "mcp", .description = phrase_en::enable_long_running_mcp_runtime},
    {.name = "transport", .description = phrase_en::mcp_transport_stdio_sse},
    {.name = "port", .description = phrase_en::sse_port_runtime_binds_127},
};
constexpr ParameterView vServe{kServe};
// auth's rows are the group's own: the subcommand chosen and its options.
constexpr P kAuth[] = {
    {.name = "auth-mode", .description = phrase_en::per_invocation_override_auth_mode, .own = true},
    {.name = "action", .description = phrase_en::authentication_action_status_default, .own = true},
    {.name = "instance", .description = phrase_en::oauth_login_instance_required_unless, .own = true},
    {.name = "auth-endpoint", .description = phrase_en::oauth_authorization_server_login, .own = true},
    {.name = "device-name", .description = phrase_en::human_readable_device_name_shown_2, .own = true},
};
// bind_group leaves ArgsBinding::args null, so declared_args hands tables() an empty list for
// auth. With no parser rows to lean on, all five rows are marked as own and bring their full text.
constexpr ParameterView vAuth{kAuth};

// Kept by hand, apart from the api text of hCp, which names just three of these nine operations.
// When cp starts to use another operation, check both places.
constexpr SV aCp[] = {"get_instance", "get_space", "put_file", "get_file", "copy_file", "initiate_multipart_upload",
                      "upload_part", "complete_multipart_upload", "abort_multipart_upload"};
constexpr SV aMv[] = {"get_instance", "get_space", "rename_file", "rename_folder", "copy_file", "delete_file"};
constexpr SV aSync[] = {"get_instance", "get_space", "list_files", "put_file", "get_file", "delete_file"};
constexpr SV aCrt[] = {"get_instance", "create_instance", "create_space"};
constexpr SV aDel[] = {"get_instance", "get_space", "delete_instance", "delete_space"};
constexpr SV aRm[] = {"get_instance", "get_space", "delete_file", "delete_folder", "abort_multipart_upload"};
// The three calls that list spaces are not alternatives of equal standing: list_spaces goes with
// AK/SK, list_my_spaces and list_my_group_spaces with OAuth. sLs spells out which case leads to
// which call.
constexpr SV aLs[] = {"get_instance",   "get_space",            "list_instances", "list_spaces",
                      "list_my_spaces", "list_my_group_spaces", "list_files"};
constexpr SV aStat[] = {"get_instance", "get_space", "head_file"};
// Shared by du and find. Adding an operation for one of them would declare it for the other too.
constexpr SV aList[] = {"get_instance", "get_space", "list_files"};
constexpr SV aCat[] = {"get_instance", "get_space", "get_file"};
constexpr SV aPut[] = {"get_instance", "get_space", "put_file", "initiate_multipart_upload", "upload_part",
                       "complete_multipart_upload", "abort_multipart_upload"};
constexpr SV aMkdir[] = {"get_instance", "get_space", "create_folder"};
constexpr SV aApi[] = {"raw_passthrough_plan"};
constexpr SV aServe[] = {"mcp_tools_list", "mcp_tools_call"};

constexpr SV eCp[] = {"qo-filaro-cli cp ./a.txt filaro://inst/space/docs/a.txt"};
// --confirm repeats the source and not the destination, because the critical part of a move is the
// removal of the source.
constexpr SV eMv[] = {
    "qo-filaro-cli mv filaro://inst/space/a.txt filaro://inst/space/b.txt --force --confirm filaro://inst/space/a.txt"};
// Here --confirm repeats the destination, since --delete removes files there. Without --delete the
// run is Medium and the guard options have no part in it.
constexpr SV eSync[] = {
    "qo-filaro-cli sync ./dir filaro://inst/space/dir --delete --force --confirm filaro://inst/space/dir"};
constexpr SV eCrt[] = {"qo-filaro-cli crt filaro://inst-name", "qo-filaro-cli crt filaro://inst-id/space-name"};
constexpr SV eDel[] = {
    "qo-filaro-cli del filaro://inst-id --force --confirm filaro://inst-id",
    "qo-filaro-cli del --instance inst-id --space space-id --force --confirm filaro://inst-id/space-id"};
// Three examples, not four: the second is split over two adjacent literals that the language
// joins, so a comma between them would cut it in half. The confirmed text matches the target
// exactly, down to the trailing slash of docs/.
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
// Needs a producer in front of it because put reads standard input; the pipe also shows cat and
// put working as a pair.
constexpr SV ePut[] = {
    "qo-filaro-cli cat filaro://inst/space/docs/a.txt | gzip | qo-filaro-cli put filaro://inst/space/docs/a.txt.gz"};
constexpr SV eMkdir[] = {"qo-filaro-cli mkdir filaro://inst/space/docs/new/",
                         "qo-filaro-cli mkdir filaro://inst/space/docs/new/deep/ --parents"};
constexpr SV eCapabilities[] = {"qo-filaro-cli capabilities --view full"};
// The backslashes belong to the C++ literal. The shell sees the JSON inside single quotes, which
// keep its double quotes intact.
constexpr SV eApi[] = {"qo-filaro-cli api file list --describe",
                       "qo-filaro-cli api instance create --dry-run --request '{\"name\":\"demo\"}'"};
constexpr SV eConfig[] = {"qo-filaro-cli config show"};
// The second form asks for the JSON envelope and has jq -r write data.script as raw text; without
// -r the file would hold a quoted JSON string instead of a script.
constexpr SV eCompletion[] = {
    "qo-filaro-cli completion bash",
    "qo-filaro-cli completion bash --output json | jq -r '.data.script' > ~/.qo-filaro-completion.bash"};
constexpr SV eServe[] = {"qo-filaro-cli serve --mcp", "qo-filaro-cli serve --mcp --transport sse --port 9090",
                         "qo-filaro-cli serve --mcp --transport stdio --dry-run"};
constexpr SV eSkill[] = {"qo-filaro-cli skill list", "qo-filaro-cli skill export --dir ./qo-filaro-skills",
                         "qo-filaro-cli skill export --language zh --dir ./qo-filaro-skills-zh"};
constexpr SV eDoctor[] = {"qo-filaro-cli doctor --check principles"};


using TR = ToolArgumentRole;
// The order carries meaning. Positional arguments have no name on the command line, so source must
// come before destination.
constexpr ToolArgument tTransfer[] = {{"source", TR::Positional}, {"destination", TR::Positional}};
// Used by the words whose parameter rows list path. stat, cat and mkdir leave path out of their
// rows and so declare no tool arguments; what they do list are ordinary flags.
constexpr ToolArgument tPath[] = {{"path", TR::Positional}};
constexpr ToolArgument tApi[] = {{"group", TR::Positional}, {"action", TR::Positional}};
constexpr ToolArgument tCompletion[] = {{"shell", TR::Positional}};
// Gives no descriptions and no required marks because kAuth already lists these names. The three
// login options are tied to that action, so they have no place in status or logout.
constexpr ToolArgument tAuth[] = {{"action", TR::Action},
                                  {"instance", TR::Flag, "login"},
                                  {"auth-endpoint", TR::Flag, "login"},
                                  {"device-name", TR::Flag, "login"}};
// config has no parameter view, so the descriptions and the required mark have to be here. key
// stands before value because both are positional: config set auth_mode unified.
constexpr ToolArgument tConfig[] = {
    {"action", TR::Action, {}, phrase_en::config_subcommand_init_show_set, true},
    {"key", TR::Positional, "set", phrase_en::configuration_key_set_such_region},
    {"value", TR::Positional, "set", phrase_en::value_set},
};
// This text and the two after it serve both tSkill and the describe rows of skill export, which
// keeps the tool and the describe output in the same words.
constexpr SV dSkillName = phrase_en::optional_skill_name_command_path;
constexpr SV dSkillDir = phrase_en::output_directory_exported_markdown_skill;
constexpr SV dSkillExportLanguage = phrase_en::documentation_language_generated_skill_4;
// language leaves the action filter empty because list and export both accept it; name and dir are
// limited to export. As with config, no parameter view exists for the word itself, so the texts
// are given here.
constexpr ToolArgument tSkill[] = {
    {"action", TR::Action, {}, phrase_en::skill_subcommand_list_export, true},
    {"name", TR::Flag, "export", dSkillName},
    {"dir", TR::Flag, "export", dSkillDir},
    {"language", TR::Flag, {}, dSkillExportLanguage},
};

// The one example list that is not a constexpr array, since its login line is put together at run
// time from filaro_auth_endpoint_example(). The result is a reference to a static array, which
// lets decls() keep a span over it.
const std::array<SV, 7>& auth_examples() {
    // Must be static and must be declared before the array: the second entry is a view into this
    // string, and a temporary or local string would leave that view dangling after the first call.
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
    phrase_en::critical_delete_paths_require_force_2;
constexpr SV kCreateDefaults =
    phrase_en::instance_ak_sk_defaults_service;

// These three ignore their argument and exist so that fixed and computed risks share one function
// pointer type. A declaration may thus switch from a constant to a function such as sync_risk
// without a change to its users.
constexpr RiskLevel low(const FilaroCommand&) { return R::Low; }
constexpr RiskLevel medium(const FilaroCommand&) { return R::Medium; }
constexpr RiskLevel critical(const FilaroCommand&) { return R::Critical; }
// sync deletes only with --delete.
RiskLevel sync_risk(const FilaroCommand& cmd) {
    // get_if gives null when cmd holds another command, and the test then falls to Medium. For a
    // SyncArgs the answer depends on delete_ alone: sync a b is Medium, sync a b --delete is
    // Critical, with or without --force.
    const auto* a = std::get_if<SyncArgs>(&cmd);
    return a && a->delete_ ? R::Critical : R::Medium;
}

// Shared by mv and del, which need no routing note beyond the guard.
constexpr RoutingNote nGuard[] = {{"destructive_guard", kCriticalGuard}};
// Uses the same key as nGuard with a text of its own, because the guard of sync depends on
// --delete while that of mv, del and rm applies to each run.
constexpr RoutingNote nSync[] = {
    {"destructive_guard",
     phrase_en::sync_delete_critical_interactive_shells}};
// Referenced twice, by the high-level facts of crt and by its utility_describe entry, so both give
// the same note.
constexpr RoutingNote nCrt[] = {{"create_defaults", kCreateDefaults}};
// A routing span covers a single array, so rm cannot add to nGuard and has to repeat the guard
// entry. The shared kCriticalGuard keeps the two texts equal.
constexpr RoutingNote nRm[] = {
    {"destructive_guard", kCriticalGuard},
    {"target_scope", phrase_en::rm_accepts_file_folder_targets},
    {"recursive_delete",
     phrase_en::bottom_up_mode_lists_children}};
constexpr RoutingNote nLs[] = {
    {"target_matrix",
     phrase_en::ak_sk_no_target_list},
    {"output_shapes",
     phrase_en::instance_listing_returns_data_instances}};
constexpr RoutingNote nPut[] = {
    {"input", phrase_en::reads_stdin_writes_exactly_one},
    {"multipart",
     phrase_en::stdin_input_above_multipart_threshold}};

constexpr SV fCp[] = {"qo-filaro cp ... --dry-run --query 'data.plan'",
                      "qo-filaro cp ... --dry-run --query 'data.impact'"};
constexpr SV fMv[] = {"qo-filaro mv ... --dry-run --query 'data.plan'",
                      "qo-filaro mv ... --dry-run --query 'data.impact'"};
constexpr SV fSync[] = {"qo-filaro sync ... --dry-run --query 'data.plan'",
                        "qo-filaro sync ... --dry-run --query 'data.impact'"};
// crt and del query data.request_plan, whereas cp, mv and sync query data.plan and data.impact.
// Keep the paths apart when copying an example from one kind of command to the other.
constexpr SV fCrt[] = {"qo-filaro crt ... --dry-run --query 'data.request_plan'"};
constexpr SV fDel[] = {"qo-filaro del ... --dry-run --query 'data.request_plan'"};
constexpr SV fRm[] = {"qo-filaro rm filaro://inst/space/docs/ --dry-run --query 'data.impact'"};
// The two queries show different parts of the result: the first picks a field from each listed
// file, the second reads the marker with which a listing continues.
constexpr SV fLs[] = {"qo-filaro ls filaro://inst/space/docs/ --query 'data.files[*].file_path'",
                      "qo-filaro ls --instance inst --space space --query 'pagination.next_marker'"};
constexpr SV fCat[] = {"qo-filaro cat filaro://inst/space/docs/a.txt --output json --query 'data.content'"};
constexpr SV fPut[] = {
    "qo-filaro cat filaro://inst/space/docs/a.txt | gzip | qo-filaro put filaro://inst/space/docs/a.txt.gz"};

// Four entries, the third of them joined from two adjacent literals. The commas alone separate
// entries, so a missing one would silently merge two statements.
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
// The line on --delete puts into words what sync_risk computes. If the condition there changes,
// this text and the note in nSync have to follow.
constexpr SV sSync[] = {
    "builds a source/destination diff from list_files, size, and mtime where available",
    "--delete removes extraneous destination files/folders and upgrades the command to critical risk",
    "transfer phases reuse cp overwrite, checkpoint, and report behavior"};
// The accepted service types are written out by hand and repeat the variants of ServiceType, so a
// new variant has to be added to this sentence as well. The default depends on the authentication
// mode: tarnwick for AK/SK, paas for OAuth.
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
// Read as a table of cases by authentication mode and target. With OAuth and an instance target,
// for example, --owner-type group leads to list_my_group_spaces and its absence to list_my_spaces;
// once a space is named, both modes end at list_files.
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
// Sets a description because the registry text of mv is worded differently; this one is the same
// phrase as the parser's about line. Most declarations here leave it empty and fall back to the
// registry text.
constexpr HighLevelDecl hMv{.description = phrase_en::move_files_folders_copy_plus,
                            .api = "rename_file + rename_folder + copy_file + delete_file", .risk = critical,
                            .stops_on_interrupt = true, .routing = nGuard, .filter_examples = fMv, .semantics = sMv};
// Risk and impact hang on the same option. With --delete the run is Critical and the destination's
// tree is what the plan counts; without it nothing there is at stake and the risk is Medium.
constexpr HighLevelDecl hSync{.api = "list_files + put_file + get_file + delete_file", .risk = sync_risk,
                              .stops_on_interrupt = true, .routing = nSync, .filter_examples = fSync,
                              .semantics = sSync, .impact = PlanImpact::DestinationWhenDestructive};
constexpr HighLevelDecl hCrt{.api = "create_instance + create_space", .risk = medium, .routing = nCrt,
                             .filter_examples = fCrt, .semantics = sCrt};
// Critical like rm, but without an impact: the plan of del does not count what lies under the
// instance or space. It does not claim to stop on an interrupt either, as it sets no such flag.
constexpr HighLevelDecl hDel{.api = "delete_instance + delete_space", .risk = critical, .routing = nGuard,
                             .filter_examples = fDel, .semantics = sDel};
constexpr HighLevelDecl hRm{.api = "delete_file + delete_folder + abort_multipart_upload", .risk = critical,
                            .stops_on_interrupt = true, .routing = nRm, .filter_examples = fRm, .semantics = sRm,
                            .impact = PlanImpact::Target};
constexpr HighLevelDecl hLs{
    .api =
        "get_instance + get_space + list_instances + list_spaces + list_my_spaces + list_my_group_spaces + list_files",
    .pipe = true, .risk = low, .routing = nLs, .filter_examples = fLs, .semantics = sLs};
constexpr HighLevelDecl hStat{.description = phrase_en::show_instance_space_file_folder,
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
// Sets neither routing nor filter examples. Empty spans mean that mkdir has just the entries
// common to all high-level commands.
constexpr HighLevelDecl hMkdir{.api = "create_folder", .risk = medium, .semantics = sMkdir};
// clang-format on

// What the utility commands' own --describe says.
constexpr RoutingNote uAuthRouting[] = {
    {"mode_resolution", "--auth-mode <MODE> > profile auth_mode > FILARO_AUTH_MODE > aksk"},
    {"unified_identity",
     phrase_en::unified_uses_same_name_external},
};
// A separate list from auth_examples(): these lines serve the describe output, with the shorter
// program name and no login line that would need the run-time endpoint.
constexpr SV uAuthExamples[] = {"qo-filaro auth status", "qo-filaro --profile default --auth-mode unified auth status",
                                "qo-filaro config set auth_mode unified", "qo login", "qo logout"};
constexpr RoutingNote uServeRouting[] = {
    {"transport_matrix",
     phrase_en::stdio_uses_stdin_stdout_opens_2},
    {"tool_source",
     phrase_en::mcp_tools_rebuilt_process_skill},
    {"call_semantics", phrase_en::tools_call_plans_default_include},
};
constexpr SV uServeExamples[] = {"qo-filaro serve --mcp", "qo-filaro serve --mcp --transport sse --port 9090",
                                 "qo-filaro serve --mcp --dry-run --output json"};
constexpr RoutingNote uCompletionRouting[] = {
    {"install_flow",
     phrase_en::command_returns_envelope_install},
    {"registered_command_names", phrase_en::generated_scripts_register_qo_filaro},
};
constexpr SV uCompletionExamples[] = {
    "qo-filaro completion bash --output json",
    "qo-filaro completion bash --output json | jq -r '.data.script' > ~/.qo-filaro-completion.bash",
    "qo-filaro completion zsh --output json | jq -r '.data.script' > ~/.zfunc/_qo-filaro"};
// Used by the list and the export entry alike, so a note that holds for just one of them does not
// belong here.
constexpr RoutingNote uSkillRouting[] = {
    {"format", phrase_en::markdown_skill_md_pack_root},
    {"consumers", phrase_en::external_agent_catalogs_prompt_context},
    {"serve_relationship", phrase_en::serve_uses_same_live_registry},
};
constexpr SV uSkillListExamples[] = {"qo-filaro skill list", "qo-filaro skill list --language zh"};
constexpr SV uSkillExportExamples[] = {
    "qo-filaro skill export --dir ./qo-filaro-skills",
    "qo-filaro skill export --name qo_filaro_ls --dir ./qo-filaro-skills --dry-run --output json",
    "qo-filaro skill export --language zh --dir ./qo-filaro-skills-zh"};
constexpr P uSkillListParameters[] = {
    {.name = "language", .description = phrase_en::documentation_language_generated_skill_3}};
constexpr P uSkillExportParameters[] = {
    {.name = "name", .description = dSkillName},
    {.name = "dir", .description = dSkillDir},
    {.name = "language", .description = dSkillExportLanguage}};
// Named objects, because UtilityDescribe stores a pointer to its view. They must stay two objects:
// both belong to the one declaration of skill, and tables() tells their rows apart by the view's
// address alone.
constexpr ParameterView vSkillListParameters{uSkillListParameters};
constexpr ParameterView vSkillExportParameters{uSkillExportParameters};

// Gives a high-level command an entry of the utility kind as well. Its subcommand is empty, so
// tables() skips it, and its empty description stands for the registry text.
constexpr UtilityDescribe uCrt[] = {{.routing = nCrt}};
// Overrides routing and examples but not the description. The entry speaks for auth as a whole,
// since none of its subcommands has an entry.
constexpr UtilityDescribe uAuth[] = {{.routing = uAuthRouting, .examples = uAuthExamples}};
constexpr UtilityDescribe uServe[] = {
    {.description = phrase_en::start_registry_backed_filaro_mcp, .routing = uServeRouting, .examples = uServeExamples}};
constexpr UtilityDescribe uCompletion[] = {
    {.description = phrase_en::generate_shell_completion_scripts_3,
     .routing = uCompletionRouting, .examples = uCompletionExamples}};
// The subcommand words must equal the names that SkillCommand::subcommands() declares.
// declared_args compares them exactly, and with a word it cannot find the view would be read
// against an empty list of parser rows.
constexpr UtilityDescribe uSkill[] = {
    {.subcommand = "list", .description = phrase_en::list_filaro_skill_metadata_live,
     .routing = uSkillRouting, .examples = uSkillListExamples, .parameters = &vSkillListParameters},
    {.subcommand = "export", .description = phrase_en::export_filaro_markdown_skill_md,
     .routing = uSkillRouting, .examples = uSkillExportExamples, .parameters = &vSkillExportParameters},
};

// A summary line, a blank line and then the details. The Chinese text below has the same shape and
// the same rules, so a change to the token, Host or Origin rules must be made in both.
constexpr SV kServeLongAbout =
    "Start MCP server\n\nSSE is same-host only. After binding, it prints a fresh Bearer token once to stderr. Every "
    "HTTP request must send it in the Authorization header. The Host header must be exact loopback plus the "
    "configured port. Native clients may omit the Origin header; when present, the Origin header must be the matching "
    "HTTP loopback origin and port.";
constexpr SV kServeLongAboutZh =
    "启动 MCP 服务\n"
    "\n"
    "SSE 仅限本机访问。绑定后会在 stderr 打印一次新的 Bearer token。每个 HTTP 请求都必须在 Authorization 请求头中携带它。Host 请求头必须是精确的回环地址加配置端口。原生客户端可以省略 Origin 请求头；若携带，则必须是匹配的 HTTP 回环来源和端口。";

// In the rows below, kHigh always goes together with a high_level pointer and kUtil with none.
// invocation_risk relies on the pointer and not on the group, so a row that mixes the two would
// still be judged by its pointer.
constexpr auto kHigh = G::HighLevel, kUtil = G::Utilities;

// clang-format off
const std::array<CommandDecl, 21>& decls() {
    // The rows must follow the alternatives of FilaroCommand, because command_decl uses the
    // variant's index as the row number: sync is alternative 2 and must be row 2. The size check
    // further down compares counts, not order, so two swapped rows would compile and answer for
    // each other. The array is built on the first call, since auth_examples() runs then, and stays
    // at one address, on which tables() depends. Members left out keep their defaults: no force,
    // dry-run supported, not a read-only tool, no parameter view.
    static const std::array<CommandDecl, 21> d = {{
        {.word = "cp", .about = phrase_en::copy_local_files_filaro_files, .group = kHigh,
         .registry_description = phrase_en::copy_local_files_filaro_files, .risk = R::Medium,
         .supports_force = true, .apis = aCp, .parameters = &vCp, .examples = eCp, .binding = bind<CpArgs>("CpArgs"),
         .tool_arguments = tTransfer, .high_level = &hCp},
        {.word = "mv", .about = phrase_en::move_files_folders_copy_plus, .group = kHigh,
         .registry_description = phrase_en::move_files_folders_same_space,
         .risk = R::Critical, .supports_force = true, .apis = aMv, .parameters = &vMv, .examples = eMv,
         .binding = bind<MvArgs>("MvArgs"), .tool_arguments = tTransfer, .high_level = &hMv},
        {.word = "sync", .about = phrase_en::synchronize_source_destination, .group = kHigh,
         .registry_description = phrase_en::synchronize_source_destination, .risk = R::Critical,
         .supports_force = true, .apis = aSync, .parameters = &vSync, .examples = eSync,
         .binding = bind<SyncArgs>("SyncArgs"), .tool_arguments = tTransfer, .high_level = &hSync},
        {.word = "crt", .about = phrase_en::create_instance_space, .group = kHigh,
         .registry_description = phrase_en::create_instance_space, .risk = R::Medium, .apis = aCrt, .parameters = &vCrt,
         .examples = eCrt, .binding = bind<CreateArgs>("CreateArgs"), .tool_arguments = tPath, .high_level = &hCrt,
         .utility_describe = uCrt},
        {.word = "del", .about = phrase_en::delete_instance_space, .group = kHigh,
         .registry_description = phrase_en::delete_instance_space, .risk = R::Critical, .supports_force = true,
         .apis = aDel, .parameters = &vDel, .examples = eDel, .binding = bind<DeleteArgs>("DeleteArgs"),
         .tool_arguments = tPath, .high_level = &hDel},
        {.word = "rm", .about = phrase_en::delete_file_folder, .group = kHigh,
         .registry_description = phrase_en::delete_file_folder_recursively_clear, .risk = R::Critical,
         .supports_force = true, .apis = aRm, .parameters = &vRm, .examples = eRm, .binding = bind<RmArgs>("RmArgs"),
         .tool_arguments = tPath, .high_level = &hRm},
        {.word = "ls", .about = phrase_en::list_instances_spaces_files_folders, .group = kHigh,
         .registry_description = phrase_en::list_instances_spaces_files_target, .risk = R::Low, .apis = aLs,
         .parameters = &vLs, .examples = eLs, .binding = bind<LsArgs>("LsArgs"), .tool_arguments = tPath,
         .high_level = &hLs},
        {.word = "stat", .about = phrase_en::show_instance_space_file_folder, .group = kHigh,
         .registry_description = phrase_en::show_file_folder_metadata, .risk = R::Low, .apis = aStat,
         .parameters = &vStat,
         .examples = eStat, .binding = bind<StatArgs>("StatArgs"), .read_only_tool = true, .high_level = &hStat},
        {.word = "du", .about = phrase_en::calculate_file_size_statistics_folder, .group = kHigh,
         .registry_description = phrase_en::calculate_file_size_statistics_folder, .risk = R::Low, .apis = aList,
         .parameters = &vDu, .examples = eDu, .binding = bind<DuArgs>("DuArgs"), .tool_arguments = tPath,
         .high_level = &hDu},
        {.word = "find", .about = phrase_en::find_files_name_size_mtime, .group = kHigh,
         .registry_description = phrase_en::find_files_name_size_mtime, .risk = R::Low, .apis = aList,
         .parameters = &vFind, .examples = eFind, .binding = bind<FindArgs>("FindArgs"), .tool_arguments = tPath,
         .high_level = &hFind},
        {.word = "cat", .about = phrase_en::stream_file_content, .group = kHigh, .registry_description = phrase_en::stream_file_content,
         .risk = R::Low, .apis = aCat, .parameters = &vCat, .examples = eCat, .binding = bind<CatArgs>("CatArgs"),
         .read_only_tool = true, .high_level = &hCat},
        {.word = "put", .about = phrase_en::upload_stdin_file, .group = kHigh,
         .registry_description = phrase_en::upload_stdin_file, .risk = R::Medium, .apis = aPut, .parameters = &vPut,
         .examples = ePut, .binding = bind<PutArgs>("PutArgs"), .tool_arguments = tPath, .high_level = &hPut},
        {.word = "mkdir", .about = phrase_en::create_folder, .group = kHigh, .registry_description = phrase_en::create_folder,
         .risk = R::Medium, .apis = aMkdir, .parameters = &vMkdir, .examples = eMkdir,
         .binding = bind<MkdirArgs>("MkdirArgs"), .high_level = &hMkdir},
        {.word = "capabilities", .about = phrase_en::discover_cli_capabilities, .group = kUtil,
         .registry_description = phrase_en::discover_cli_capabilities, .risk = R::Low, .examples = eCapabilities,
         .binding = bind<CapabilitiesArgs>("CapabilitiesArgs"), .read_only_tool = true},
        {.word = "api", .about = phrase_en::inspect_api_metadata, .group = kUtil,
         .registry_description = phrase_en::inspect_api_metadata_execution, .risk = R::Medium, .apis = aApi,
         .parameters = &vApi, .examples = eApi, .binding = bind<ApiArgs>("ApiArgs"), .tool_arguments = tApi,
         .read_only_tool = true},
        {.word = "config", .about = phrase_en::configuration_management, .group = kUtil,
         .registry_description = phrase_en::manage_filaro_cli_configuration, .risk = R::Medium, .examples = eConfig,
         .binding = bind_group<mirel::ConfigCommand, DriveConfigArgs>("ConfigCommand"), .tool_arguments = tConfig},
        {.word = "completion", .about = phrase_en::generate_shell_completion, .group = kUtil,
         .registry_description =
             phrase_en::generate_shell_completion_scripts_2,
         .risk = R::Low, .supports_dry_run = false, .parameters = &vCompletion, .examples = eCompletion,
         .binding = bind<CompletionArgs>("CompletionArgs"), .tool_arguments = tCompletion, .read_only_tool = true,
         .utility_describe = uCompletion},
        {.word = "serve", .about = phrase_en::start_mcp_server, .group = kUtil,
         .registry_description = phrase_en::start_registry_backed_mcp_server, .risk = R::Low,
         .apis = aServe, .parameters = &vServe, .examples = eServe, .binding = bind<ServeArgs>("ServeArgs"),
         .long_about = kServeLongAbout, .long_about_zh = kServeLongAboutZh, .read_only_tool = true, .utility_describe = uServe},
        {.word = "skill", .about = phrase_en::manage_export_skill_metadata, .group = kUtil,
         .registry_description =
             phrase_en::list_filaro_skill_metadata_export,
         .risk = R::Medium, .examples = eSkill, .binding = bind_group<SkillCommand>("SkillCommand", true),
         .tool_arguments = tSkill, .utility_describe = uSkill},
        {.word = "doctor", .about = phrase_en::environment_diagnostics, .group = kUtil,
         .registry_description = phrase_en::environment_diagnostics, .risk = R::Low, .supports_dry_run = false,
         .examples = eDoctor, .binding = bind<DoctorArgs>("DoctorArgs"), .read_only_tool = true},
        {.word = "auth", .about = phrase_en::inspect_manage_filaro_authentication, .group = kUtil,
         .registry_description =
             phrase_en::inspect_authentication_status_manage,
         .risk = R::Low, .parameters = &vAuth, .examples = auth_examples(),
         .binding = bind_group<AuthCommand>("AuthCommand"), .tool_arguments = tAuth,
         .utility_describe = uAuth},
    }};
    return d;
}
// clang-format on

static_assert(std::variant_size_v<FilaroCommand> == 21);

}  // namespace

namespace {
// The high-level group has to stay first: command_group falls back to the first entry, and the
// order is also the one callers of command_groups() see.
constexpr CommandGroupDecl kGroups[] = {
    {G::HighLevel, "High-Level", "high-level", "qo-filaro", "File management operations with filaro:// URI support"},
    {G::Utilities, "Capabilities / Utilities", "utility", "qo-filaro capabilities",
     "CLI configuration and introspection utilities"},
};
}  // namespace

std::span<const CommandGroupDecl> command_groups() { return kGroups; }

const CommandGroupDecl& command_group(CommandGroup g) {
    // Searches by the group member instead of indexing with the enum's number, so the result does
    // not depend on the enum and the table having the same order.
    for (const auto& d : kGroups)
        if (d.group == g) return d;
    // Reached with a value that no entry carries, such as a cast number. The function returns a
    // reference and so must name some entry; it takes the high-level one.
    return kGroups[0];
}

std::string_view command_group_label(CommandGroup g) { return command_group(g).label; }

std::span<const CommandDecl> command_decls() { return decls(); }

// Compares whole words with case, so "CP" or a prefix such as "cap" finds nothing. The pointer
// refers into the static table and stays valid; callers must test it, as an unknown word gives
// null.
const CommandDecl* find_command_decl(std::string_view word) {
    for (const auto& d : command_decls())
        if (d.word == word) return &d;
    return nullptr;
}

// The variant's index is the row number, without a search: a held DeleteArgs has index 4 and gets
// the row of del. The command must hold a value, because the index of a valueless variant lies far
// outside the table.
const CommandDecl& command_decl(const FilaroCommand& cmd) { return command_decls()[cmd.index()]; }

RiskLevel invocation_risk(const FilaroCommand& cmd) {
    const auto& d = command_decl(cmd);
    // Two tests are needed, since utility words have no high_level and a high-level declaration
    // may leave risk null; both cases use the row's risk. For sync without --delete this gives
    // Medium although the row says Critical, so use this function, not d.risk, to judge one
    // particular run.
    return d.high_level && d.high_level->risk ? d.high_level->risk(cmd) : d.risk;
}

// ---- the curated parameter rows, read from the parser rows ----
namespace {

std::span<const ArgSpec> declared_args(const CommandDecl& d, std::string_view subcommand) {
    // An empty name asks for the command itself. Words bound with bind_group have a null args
    // pointer, which gives an empty list here instead of a call through null.
    if (subcommand.empty()) return d.binding.args ? d.binding.args() : std::span<const ArgSpec>{};
    if (!d.binding.subcommands) return {};
    // Takes the first subcommand with exactly this name and returns a view of its rows, not a
    // copy, so those rows have to outlive the call.
    for (const auto& s : d.binding.subcommands())
        if (s.name == subcommand) return s.args;
    // An unknown subcommand is not reported. The caller gets an empty list, the same as for a word
    // that has no subcommands at all.
    return {};
}

// Every table's rows, read once.
using Key = std::pair<const CommandDecl*, const ParameterView*>;

// Built in one go on the first request and never changed afterwards, which is what lets rows_of
// hand out spans into its vectors. The key joins command and view because one command can have
// several views: skill has one for list and one for export.
const std::map<Key, std::vector<ParameterRow>>& tables() {
    // A static initialised by a lambda, so the language runs the build once even when threads
    // arrive together. It calls command_decls(), which means that building the declarations must
    // never ask for parameter rows, or the two would wait on each other.
    static const auto all = [] {
        std::map<Key, std::vector<ParameterRow>> m;
        auto add = [&](const CommandDecl& d, const ParameterView* v, std::span<const ArgSpec> args) {
            // Words without a view get no entry at all; rows_of returns an empty list for them
            // before it looks at the map.
            if (!v) return;
            // Creates the entry on first use and appends to it afterwards. Each pair of command
            // and view must therefore be added once; two subcommands of one word that shared a
            // view would have both sets of rows in one list.
            auto& rows = m[{&d, v}];
            // viewed_parameters merges the view with the parser rows, and three fields of each
            // result are kept. Name and description are stored as views, so the text behind them
            // must live as long as this map.
            for (const auto& p : viewed_parameters(*v, args)) rows.push_back({p.name, p.required, p.description});
        };
        for (const auto& d : command_decls()) {
            // The word's own view is read against the arguments of the command itself, while the
            // loop below reads each subcommand's view against that subcommand's arguments.
            add(d, d.parameters, declared_args(d, {}));
            // Entries with an empty subcommand are passed over: they describe the word itself,
            // whose rows were added just above. In the present declarations this leaves the two
            // entries of skill.
            for (const auto& u : d.utility_describe)
                if (!u.subcommand.empty()) add(d, u.parameters, declared_args(d, u.subcommand));
        }
        return m;
    }();
    return all;
}

ParameterRows rows_of(const CommandDecl& d, const ParameterView* v) {
    if (!v) return {};
    // Looks up by address, so d must be an element of command_decls() and not a copy of one. A
    // copied declaration has equal contents but another address and would get an empty list.
    auto it = tables().find({&d, v});
    // The span points into the static map, so callers may keep it without owning anything. An
    // empty result can mean no view, a pair that was not added or a view without rows.
    return it == tables().end() ? ParameterRows{} : ParameterRows(it->second);
}

}  // namespace

// Empty for capabilities, config, skill and doctor, which declare no view of their own.
ParameterRows parameter_rows(const CommandDecl& d) { return rows_of(d, d.parameters); }

// Here u must be one of d's own entries. An entry without a view, such as those of crt, auth,
// serve and completion, gives an empty list and does not fall back to the rows of the command; a
// caller that wants those uses the other overload.
ParameterRows parameter_rows(const CommandDecl& d, const UtilityDescribe& u) { return rows_of(d, u.parameters); }

}  // namespace mirel::filaro::cli
