/*
 * Holds English wording as named character arrays that a declaration and its phrase row can both
 * point at. PhraseIndex::row_of looks a text up by the address of its first character and then
 * compares the length, so an equal literal typed elsewhere finds no row. `inline` gives each array
 * one address across all translation units, and `constexpr` lets the sentence objects at the end
 * be built from the arrays during compilation. PhraseIndex::zh goes by wording instead and
 * compares whole texts byte for byte.
 */
#pragma once
// The English texts of the phrase rows (in core/agent/phrases_zh.cpp) that declarations
// show, each named by its row's id. A declaration takes its text from here,
// so the text it shows is its row's own (PhraseIndex::row_of finds the row by
// it) and a changed text changes the row with it.

#include "core/agent/phrase_sentence.hpp"

namespace mirel::phrase_en {

// clang-format off
inline constexpr char quillon_zub_commands_high_level[] = "Quillon ZUB commands (high-level + utilities)";
// Ends in a closing bracket, which ends_sentence accepts, so a title like this can have a second
// form with a full stop in an index built with PhraseForms::WithFullStop.
inline constexpr char zub_object_storage_commands_high[] = "ZUB Object Storage commands (high-level + low-level + utilities)";
inline constexpr char filaro_commands_high_level_utilities[] = "Filaro commands (high-level + utilities)";
inline constexpr char agent_native_cli_norrix_storage[] = "Agent-Native CLI for Norrix storage services";
inline constexpr char configuration_profile_name[] = "Configuration profile name";
inline constexpr char path_config_toml_file[] = "Path to the config TOML file";
inline constexpr char path_encrypted_credentials_toml_file[] = "Path to the encrypted credentials TOML file";
// PhraseIndex::zh matches whole texts: "Region" finds this row, and so does "Region." where
// full-stop forms are built, but a longer text that merely contains the word does not.
inline constexpr char region[] = "Region";
inline constexpr char custom_service_endpoint[] = "Custom service endpoint";
inline constexpr char quillon_zub_ksn_service_name[] = "Quillon ZUB KSN service name";
inline constexpr char idc_used_ksn_service_discovery[] = "IDC used with KSN service discovery";
inline constexpr char cluster_used_ksn_service_discovery[] = "Cluster used with KSN service discovery";
// Only the last character decides whether a full stop can follow. The colon and commas inside do
// not matter: the text ends in "k", so its other form ends in "dual-stack.".
inline constexpr char address_family_used_ksn_service[] = "Address family used with KSN service discovery: v4, v6, or dual-stack";
inline constexpr char custom_control_plane_endpoint[] = "Custom control-plane endpoint";
inline constexpr char account_id_control_plane_endpoints[] = "Account ID for control-plane endpoints";
inline constexpr char output_format_json_xml_table[] = "Output format: json / xml / table / csv / yaml / markdown";
// The dash takes several bytes in UTF-8, and the sizes that row_of compares are byte counts.
// Replacing it with a hyphen keeps the lookup by address working, since both sides read this
// array, but text that arrives from elsewhere with the dash would no longer match by wording.
inline constexpr char g9_markdown_emit_envelope_human[] = "[G9] Markdown — emit Envelope as a human-readable Markdown report so Agents (and humans) can paste CLI responses directly into chat / docs";
inline constexpr char jmespath_filter_expression[] = "JMESPath filter expression";
inline constexpr char preview_effect_command_without_executing[] = "Preview the effect of the command without executing it";
inline constexpr char print_structured_self_description[] = "Print structured self-description of the command";
// Tells the same rule as the next text from the other side: in a pipe the automatic answer is not
// enough, and `--force` and an exact `--confirm` are both named. Change the two together, or the
// help of one option contradicts the other.
inline constexpr char auto_confirm_destructive_prompts[] = "Auto-confirm destructive prompts in an interactive shell. In pipe (non-TTY) contexts delete-class critical operations still require `--force` plus an exact `--confirm <RESOURCE>` match";
inline constexpr char confirm_critical_delete_operations[] = "Confirm critical delete operations by typing the exact public resource URI (for example `zub://bucket/prefix` or `filaro://inst/space/path`). Required with `--force` in pipe (non-TTY) contexts";
inline constexpr char disable_colored_output[] = "Disable colored output";
inline constexpr char include_extra_diagnostic_output_where[] = "Include extra diagnostic output where supported";
inline constexpr char disable_prompts_progress_output[] = "Disable prompts and progress output";
inline constexpr char directory_trace_diagnostics_output[] = "Directory for trace diagnostics output";
inline constexpr char trace_redaction_level_strict_relaxed[] = "Trace redaction level (strict / relaxed / off)";
inline constexpr char synchronize_source_destination[] = "Synchronize source and destination incrementally";
inline constexpr char create_folder[] = "Create a folder";
inline constexpr char find_objects_name_size_mtime[] = "Find objects by name, size, or mtime";
inline constexpr char generate_presigned_url[] = "Generate a presigned URL";
inline constexpr char discover_cli_capabilities[] = "Discover CLI capabilities";
inline constexpr char configuration_management[] = "Configuration management";
inline constexpr char generate_shell_completion[] = "Generate shell completion";
inline constexpr char start_mcp_server[] = "Start MCP server";
inline constexpr char manage_export_skill_metadata[] = "Manage/export skill metadata";
inline constexpr char environment_diagnostics[] = "Environment diagnostics";
inline constexpr char inspect_api_metadata[] = "Inspect API metadata";
inline constexpr char recursive_copy[] = "Recursive copy";
inline constexpr char include_pattern[] = "Include pattern";
inline constexpr char exclude_pattern[] = "Exclude pattern";
inline constexpr char enable_checkpoint_resumable_transfer[] = "Enable checkpoint for resumable transfer";
inline constexpr char checkpoint_directory_override[] = "Checkpoint directory override";
// The same seven class names stand in storage_class_qo_zub_stdin. They are plain text here, so a
// class added to one list has to be written into the other by hand.
inline constexpr char storage_class_qo_zub_uploads[] = "Storage class for qo-zub uploads and ZUB-to-ZUB copies. QuillZUB zub uploads do not support creation-time override. Allowed: STANDARD, IA, ARCHIVE_FR, INTELLIGENT_TIERING, COLD_ARCHIVE, ARCHIVE, DEEP_COLD_ARCHIVE";
// Eight values, repeated in target_object_acl_allowed_private. The bucket text,
// bucket_acl_allowed_private_public, has only the first six, without bucket-owner-entrusted and
// default, so the object and bucket texts cannot stand in for each other.
inline constexpr char target_object_acl_zub_uploads[] = "Target object ACL for ZUB uploads/copies. Allowed: private, public-read, public-read-write, authenticated-read, bucket-owner-read, bucket-owner-full-control, bucket-owner-entrusted, default";
inline constexpr char file_size_threshold_checkpoint_multipart[] = "File size threshold for checkpoint multipart/range transfer (e.g., 20MB)";
// Counts whole files or items, where the next text counts the pieces of one large file. Swapping
// the two constants would still compile and would describe the wrong limit.
inline constexpr char maximum_files_items_running_concurrently[] = "Maximum files/items running concurrently in batch commands";
inline constexpr char maximum_parts_ranges_running[] = "Maximum parts/ranges running concurrently for one large file";
// The default is stated in the wording only. A changed default leaves this text as it was until it
// is edited, and the edit changes the key by which PhraseIndex::zh finds the row.
inline constexpr char progress_granularity_part_default_byte[] = "Progress granularity: part (default) or byte";
inline constexpr char destination_overwrite_strategy[] = "Destination overwrite strategy";
inline constexpr char write_batch_success_failure_report[] = "Write batch success/failure report to this path";
inline constexpr char write_only_failed_items_batch[] = "Write only failed items to the batch report";
inline constexpr char write_planned_transfer_manifest_path[] = "Write planned transfer manifest to this path";
inline constexpr char do_not_write_planned_transfer[] = "Do not write a planned transfer manifest";
inline constexpr char bandwidth_limit_100mb[] = "Bandwidth limit (e.g., 100MB)";
// Describes turning the output on where it would otherwise stay off. The whole rule, with its flag
// names, is told again in listing_stderr_auto_enabled_tty, and the one for execution progress in
// execution_stderr_auto_enabled_tty, so a change of behaviour touches both places.
inline constexpr char enable_listing_phase_echo_output[] = "Enable listing-phase echo output even when stderr is not a TTY";
inline constexpr char disable_listing_phase_echo_output[] = "Disable listing-phase echo output";
inline constexpr char enable_execution_progress_output_even[] = "Enable execution progress output even when stderr is not a TTY";
inline constexpr char disable_execution_progress_output[] = "Disable execution progress output";
// Differs from the next text by "/delete" and its last words. Lookup by wording needs equality, so
// near texts like these are separate phrases, each with an id and a row of its own.
inline constexpr char force_overwrite_without_confirmation[] = "Force overwrite without confirmation";
inline constexpr char force_overwrite_delete_confirmation[] = "Force overwrite/delete confirmation";
inline constexpr char count_completed_transfer_parts[] = "Count completed transfer parts";
inline constexpr char count_transferred_bytes[] = "Count transferred bytes";
inline constexpr char always_overwrite_destination_operation[] = "Always overwrite destination when the operation supports it";
inline constexpr char do_not_overwrite_existing_destination[] = "Do not overwrite existing destination";
inline constexpr char overwrite_only_source_timestamp_newer[] = "Overwrite only when source timestamp is newer than destination";
inline constexpr char human_readable_sizes[] = "Human-readable sizes";
inline constexpr char sort_field[] = "Sort field";
// Two sentences in one text, with no stop after the second. The other form adds just the final
// one, giving "... unless this is set.", and leaves the inner stop alone. The row's Chinese must
// likewise end without "。", or phrase_other_form gives no second form.
inline constexpr char write_listing_manifest_path_no[] = "Write listing manifest to this path. No manifest is written unless this is set";
inline constexpr char maximum_directory_depth[] = "Maximum directory depth";
inline constexpr char include_estimated_monthly_storage_cost[] = "Include estimated monthly storage cost by storage class";
// Shows the format by example, where override_storage_price_class_price names it as CLASS=PRICE.
// The unit, CNY/GB/month, stands in both, so a change of unit means editing two texts.
inline constexpr char override_storage_price_standard_0[] = "Override storage price, e.g. STANDARD=0.12 (CNY/GB/month)";
inline constexpr char bucket_acl_allowed_private_public[] = "Bucket ACL. Allowed: private, public-read, public-read-write, authenticated-read, bucket-owner-read, bucket-owner-full-control";
inline constexpr char api_group[] = "API group";
inline constexpr char api_action[] = "API action";
inline constexpr char show_api_description[] = "Show API description";
inline constexpr char enable_mcp_server[] = "Enable MCP server";
// The same two transports are named in mcp_transport_stdio_sse, whose text begins with "MCP
// transport". A transport added to one belongs in the other as well.
inline constexpr char transport_stdio_sse[] = "Transport: stdio or sse";
inline constexpr char port_sse_transport[] = "Port for SSE transport";
// Ten module names in prose. The array offers no list that code could check a value against, so a
// module added or renamed needs this wording changed too.
inline constexpr char check_specific_module_auth_config[] = "Check a specific module: auth, config, registry, permissions, region, network, version, mcp, principles, completion";
// Names its command inside the text, so the other family cannot share it:
// probe_configured_filaro_endpoint_real says nearly the same with its own endpoint and command
// name.
inline constexpr char g6_probe_configured_zub_endpoint[] = "[G6] Probe the configured ZUB endpoint with a real HTTPS request and record latency. Off by default to keep `qo-zub doctor` fully offline-safe";
// Describes both programs in one text, so it has to stay true whichever of them shows it. A change
// to what either one writes at initialization belongs here.
inline constexpr char initialize_selected_profile_qo_zub[] = "Initialize the selected profile. qo-zub writes Beijing network defaults; QuillZUB zub leaves region, endpoint, and KSN unset";
inline constexpr char show_current_configuration_redacted[] = "Show current configuration (redacted)";
inline constexpr char set_configuration_value[] = "Set a configuration value";
inline constexpr char recursive_delete[] = "Recursive delete";
inline constexpr char force_delete_without_confirmation[] = "Force delete without confirmation";
inline constexpr char write_planned_delete_manifest_path[] = "Write planned delete manifest to this path";
inline constexpr char do_not_write_planned_delete[] = "Do not write a planned delete manifest";
// The suffix keeps this name, which is also the row's id, apart from
// maximum_files_items_running_concurrently. The texts part only at the end: "in this batch delete"
// here, "in batch commands" there. Dropping the suffix would declare one name twice.
inline constexpr char maximum_files_items_running_concurrently_2[] = "Maximum files/items running concurrently in this batch delete";
// Not the same phrase as compare_size_only, which lacks the bracket. The stem check in
// phrase_table_faults removes nothing but a final full stop, so the two count as separate texts
// and may both have rows.
inline constexpr char compare_size_only_skip_mtime[] = "Compare by size only (skip mtime)";
inline constexpr char confirm_deletion_delete_enabled[] = "Confirm deletion when --delete is enabled";
inline constexpr char use_exact_timestamps_comparison[] = "Use exact timestamps for comparison";
inline constexpr char destination_path[] = "Destination path";
inline constexpr char source_path[] = "Source path";
inline constexpr char byte_range_0_1023[] = "Byte range (e.g., 0-1023)";
inline constexpr char storage_class_qo_zub_stdin[] = "Storage class for qo-zub stdin uploads. QuillZUB zub put does not support creation-time override. Allowed: STANDARD, IA, ARCHIVE_FR, INTELLIGENT_TIERING, COLD_ARCHIVE, ARCHIVE, DEEP_COLD_ARCHIVE";
inline constexpr char target_object_acl_allowed_private[] = "Target object ACL. Allowed: private, public-read, public-read-write, authenticated-read, bucket-owner-read, bucket-owner-full-control, bucket-owner-entrusted, default";
inline constexpr char stdin_size_threshold_switching_multipart[] = "Stdin size threshold for switching to multipart upload (e.g., 20MB)";
inline constexpr char name_pattern[] = "Name pattern";
inline constexpr char size_filter_1gb_100kb[] = "Size filter (e.g., +1GB, -100KB)";
inline constexpr char use_credentials_managed_unified[] = "Use credentials managed by the unified authentication integration";
inline constexpr char filter_command_group[] = "Filter by command group";
inline constexpr char search_keywords[] = "Search keywords";
inline constexpr char filter_layer[] = "Filter by layer";
inline constexpr char delete_every_object_version_delete[] = "Delete every object version (and delete markers) instead of only the current version. Required when the bucket has versioning enabled and the caller wants permanent removal";
inline constexpr char documentation_language_en_zh[] = "Documentation language: en or zh";
inline constexpr char output_directory[] = "Output directory";
// The doubled backslash puts a backslash and the letter t into the text, two characters, so the
// reader sees the separator spelled out; a single one would put a real tab there. The text ends in
// a backtick, which ends_sentence accepts.
inline constexpr char view_groups_default_group_summary[] = "View: groups (default — group summary with command counts), text (one-line summaries: `<command>\\t<description>`), compact (capability rows without parameters), full (capability rows + parameters + command tree). `tree` is accepted as a legacy alias for `compact`";
// Shares its two ownership rules with the next text: user ownership falls back to the logged-in
// user_id, and group ownership needs --owner-id. Keep them in step when either rule changes.
inline constexpr char owner_collection_newly_created_space[] = "Owner collection for a newly-created Space. OAuth user Space ownership defaults to the logged-in user_id; OAuth group Space ownership requires --owner-id";
inline constexpr char owner_identifier_newly_created_space[] = "Owner identifier for a newly-created Space. OAuth user ownership defaults to the logged-in user_id; OAuth group ownership requires --owner-id";
inline constexpr char probe_configured_filaro_endpoint_real[] = "Probe the configured Filaro endpoint with a real HTTPS request and record latency. Off by default to keep `qo-filaro-cli doctor` fully offline-safe";
// Tells a lookup order: the option wins over both fallbacks, and it is mandatory only when neither
// is configured. Adding another source for the instance makes this sentence incomplete.
inline constexpr char filaro_instance_id_authorize_overrides[] = "Filaro Instance ID to authorize. Overrides profile default_instance and FILARO_DEFAULT_INSTANCE; required if neither fallback is configured";
inline constexpr char oauth_authorization_server_base_url[] = "OAuth Authorization Server base URL. Required unless configured in the selected profile or FILARO_AUTH_ENDPOINT";
inline constexpr char export_skills_markdown_skill_md[] = "Export skills as Markdown SKILL.md directories";
// Lists the same four views as view_groups_default_group_summary, but leaves out the line format
// of `text` and the `tree` alias. A view added or renamed goes into both.
inline constexpr char view_groups_default_group_summary_2[] = "View: groups (default — group summary with command counts), text (one-line summaries), compact (capability rows without parameters), full (capability rows + parameters + command tree)";
inline constexpr char maximum_folder_prefixes_listed[] = "Maximum folder prefixes listed concurrently in recursive batch commands";
// The escaped quotes are part of the text. The last character is therefore a double quote, which
// ends_sentence accepts, and the other form ends in delimiter="/". with the stop after the quote.
inline constexpr char maximum_prefixes_listed_concurrently[] = "Maximum prefixes listed concurrently when recursive listing uses delimiter=\"/\"";
inline constexpr char throttle_upload_download_bandwidth[] = "Throttle upload/download bandwidth, e.g. 100MB";
// Leave this and the next text without a final stop, because SentenceText adds one below. With a
// stop typed here the sentence would end in two, and phrase_table_faults would report a row that
// carries it.
inline constexpr char documentation_language_generated_skill_3[] = "Documentation language for generated skill metadata: en (default) or zh";
inline constexpr char documentation_language_generated_skill_4[] = "Documentation language for generated SKILL.md files: en (default) or zh";
inline constexpr char render_human_readable_sizes[] = "Render human-readable sizes";
inline constexpr char comma_separated_table_csv_columns[] = "Comma-separated table/csv columns";
inline constexpr char render_human_readable_total_size[] = "Render human-readable total size";
inline constexpr char maximum_directory_aggregation_depth[] = "Maximum directory aggregation depth";
inline constexpr char override_storage_price_class_price[] = "Override storage price as CLASS=PRICE in CNY/GB/month";
inline constexpr char enable_traversal_echo_output[] = "Enable traversal echo output";
inline constexpr char disable_traversal_echo_output[] = "Disable traversal echo output";
// Says that the alias counts only when the list echo flags are absent. The next text says the same
// for switching off, so the precedence has to be kept alike in both.
inline constexpr char legacy_alias_enable_traversal_echo[] = "Legacy alias to enable traversal echo when list echo flags are absent";
inline constexpr char legacy_alias_disable_traversal_echo[] = "Legacy alias to disable traversal echo when list echo flags are absent";
// The fact that serve does not read exported skill files is told in three texts: here, in
// serve_uses_same_live_registry and in portable_markdown_skill_pack_external. If serve ever reads
// them, all three change.
inline constexpr char mcp_tools_rebuilt_process_skill[] = "MCP tools are rebuilt from the in-process skill registry; exported Markdown skill files are not read by serve";
// Close to tools_call_returns_plan_default but another phrase: "plans by default" and "returns a
// plan by default" differ before the final stop, so neither is the other's full-stop form. Both
// name execute=true, which has to match the argument's real name.
inline constexpr char tools_call_plans_default_include[] = "tools/call plans by default; include execute=true to run the underlying CLI command";
inline constexpr char markdown_skill_md_pack_root[] = "Markdown SKILL.md pack with root index plus per-domain command skills";
inline constexpr char external_agent_catalogs_prompt_context[] = "external Agent catalogs, prompt context, documentation generators, adapters, and MCP tool advertisement";
inline constexpr char serve_uses_same_live_registry[] = "serve uses the same live registry data but does not read the exported Markdown skill directory";
// Refers to the Envelope field data.script and to a way of installing for each of four shells:
// bash, zsh, fish and PowerShell. A renamed field or an added shell leaves this prose unchanged
// until it is edited by hand.
inline constexpr char command_returns_envelope_install[] = "the command returns an Envelope; install by extracting data.script, then source bash output, add ~/.zfunc to zsh fpath and run compinit, write fish output under ~/.config/fish/completions, or append PowerShell output to $PROFILE";
inline constexpr char allow_overwrite_delete_operations[] = "Allow overwrite/delete operations without interactive confirmation";
inline constexpr char compare_size_only[] = "Compare by size only";
inline constexpr char fail_destination_already_exists[] = "Fail when the destination already exists";
inline constexpr char mcp_transport_stdio_sse[] = "MCP transport: stdio or sse";
inline constexpr char exact_target_confirmation_non[] = "Exact target confirmation for non-interactive destructive commands";
inline constexpr char name_glob_substring[] = "Name glob or substring";
inline constexpr char success_failure_paths_use_envelope[] = "success and failure paths use Envelope plus --query and multi-format rendering";
inline constexpr char execution_stderr_auto_enabled_tty[] = "execution stderr; auto-enabled on TTY, disabled by --no-progress or --quiet, forced by --progress";
inline constexpr char listing_stderr_auto_enabled_tty[] = "listing stderr; auto-enabled on TTY, disabled by --no-list-echo or --quiet, forced by --list-echo";
inline constexpr char stable_task_fingerprint_plus_atomic[] = "stable task fingerprint plus atomic lock when the command supports checkpoint state";
// Carries its own final stop, as the next text does, so its other form goes the opposite way:
// phrase_other_form takes the stop off, and the row's Chinese must end in "。" for that to work.
// Neither text suits SentenceText, which would add a second stop.
inline constexpr char portable_markdown_skill_pack_external[] = "Portable Markdown skill pack for external agents, documentation generators, prompts, or adapters. The built-in MCP server rebuilds tools from the in-process registry instead of reading exported files.";
inline constexpr char tools_call_returns_plan_default[] = "tools/call returns a plan by default; include argument execute=true to run the underlying CLI command.";

// Declared sentences: a row's text with a final full stop.
inline constexpr SentenceText synchronize_source_destination_sentence{synchronize_source_destination};
// The length N is deduced from the array and counts its closing null. "Create a folder" has 15
// characters, so N is 16: 15 are copied, the stop takes index 15, and the view is 16 long. A
// pointer or string_view constant would give no N to deduce.
inline constexpr SentenceText create_folder_sentence{create_folder};
// row_of finds a sentence by the address of the characters in this object. The index records that
// address only for a row whose `sentence` field views the same object, so a second SentenceText
// made elsewhere from the same constant would find no row.
inline constexpr SentenceText documentation_language_generated_skill_3_sentence{documentation_language_generated_skill_3};
inline constexpr SentenceText documentation_language_generated_skill_4_sentence{documentation_language_generated_skill_4};
// clang-format on

}  // namespace mirel::phrase_en
