/*
 * Holds the table of global options and turns parsed matches into a GlobalArgs. The table goes out
 * through option_specs or register_options; the parser's matches come back to from_parsed_args,
 * which looks values up by the same id strings the table declares. The output format names are
 * spelled in both kOutputValues and output_format_name, and parse_output_format reverses the
 * latter. from_parsed_args also obtains the request tracker and records, through given_options,
 * which options were given.
 */
#include "core/agent/global_args.hpp"

#include "cli/parser.hpp"
#include "core/agent/phrase_texts.hpp"
#include "core/agent/request_tracker.hpp"

namespace mirel {

// parse_output_format compares against these strings, so changing one changes what is accepted as
// well as what is shown. The switch covers the named formats; the last return serves a value
// outside the enum.
std::string_view output_format_name(OutputFormat f) {
    switch (f) {
        case OutputFormat::Json: return "json";
        case OutputFormat::Xml: return "xml";
        case OutputFormat::Table: return "table";
        case OutputFormat::Csv: return "csv";
        case OutputFormat::Yaml: return "yaml";
        case OutputFormat::Markdown: return "markdown";
    }
    return "json";
}

// Matches the exact lower-case names, so "JSON" gives nothing. A new format must join this list as
// well as the switch in output_format_name, or its name is not recognised.
std::optional<OutputFormat> parse_output_format(std::string_view s) {
    for (auto f : {OutputFormat::Json, OutputFormat::Xml, OutputFormat::Table, OutputFormat::Csv,
                   OutputFormat::Yaml, OutputFormat::Markdown})
        if (output_format_name(f) == s) return f;
    return std::nullopt;
}

namespace {

using cli::ArgSpec;
using cli::PossibleValue;
using cli::ValueKind;

// Each name has to equal one from output_format_name; a value listed here alone would leave the
// output field empty in from_parsed_args.
constexpr PossibleValue kOutputValues[] = {
    {"json"}, {"xml"}, {"table"}, {"csv"}, {"yaml"},
    {"markdown",
     phrase_en::g9_markdown_emit_envelope_human},
};
// Underscore spelling, attached to addr-family as an alias. The option's id has the same text but
// serves as the lookup key.
constexpr std::string_view kAddrFamilyAlias[] = {"addr_family"};

// The id is the key that from_parsed_args looks up, so renaming one means changing its lookup too.
// profile and trace_redact carry default values because they are read through require_value, whose
// error ends the conversion. The entries from output onward are marked Rerun::Omit; those before
// it, which pick the profile, files and service target, are not. Designated initializers must keep
// the field order of ArgSpec.
constexpr ArgSpec kGlobalOptions[] = {
    {.id = "profile", .long_name = "profile", .short_name = 'P', .value_name = "PROFILE",
     .help = phrase_en::configuration_profile_name, .default_value = "default", .env = "ZUB_PROFILE", .global = true},
    {.id = "config_path", .long_name = "config-path", .value_name = "PATH", .kind = ValueKind::Path,
     .help = phrase_en::path_config_toml_file,
     .long_help = "Path to the config TOML file.\n\nDefaults to `$HOME/.zub/config.toml` when omitted. The parent "
                  "directory is also used for the local encryption key that protects stored secrets.",
     .long_help_zh = "配置 TOML 文件路径。\n"
                     "\n"
                     "省略时默认为 `$HOME/.zub/config.toml`。其父目录也用于存放保护已保存密钥的本地加密密钥。",
     .env = "ZUB_CONFIG_PATH", .global = true},
    {.id = "credentials_path", .long_name = "credentials-path", .value_name = "PATH", .kind = ValueKind::Path,
     .help = phrase_en::path_encrypted_credentials_toml_file,
     .long_help = "Path to the encrypted credentials TOML file.\n\nDefaults to `credentials.toml` beside the "
                  "effective config file.",
     .long_help_zh = "加密凭证 TOML 文件路径。\n"
                     "\n"
                     "默认为有效配置文件旁的 `credentials.toml`。",
     .env = "ZUB_CREDENTIALS_PATH", .global = true},
    {.id = "region", .long_name = "region", .short_name = 'r', .value_name = "REGION", .help = phrase_en::region,
     .long_help = "Region\n\nCLI flag only. Environment region variables are read by each tool's profile loader so "
                  "they stay at the lowest precedence (CLI > Config > Env).",
     .long_help_zh = "区域\n"
                     "\n"
                     "仅支持 CLI 参数。环境变量中的 region 由各工具的 profile 加载器读取，因此保持最低优先级（CLI > Config > Env）。",
     .global = true},
    {.id = "endpoint", .long_name = "endpoint", .short_name = 'e', .value_name = "ENDPOINT",
     .help = phrase_en::custom_service_endpoint,
     .long_help = "Custom service endpoint\n\nCLI flag only. Environment endpoint variables are read by each tool's "
                  "profile loader so they stay at the lowest precedence.",
     .long_help_zh = "自定义服务 endpoint\n"
                     "\n"
                     "仅支持 CLI 参数。环境变量中的 endpoint 由各工具的 profile 加载器读取，因此保持最低优先级。",
     .global = true},
    {.id = "ksn", .long_name = "ksn", .value_name = "KSN", .help = phrase_en::quillon_zub_ksn_service_name,
     .long_help = "Quillon ZUB KSN service name.\n\nCLI flag only. Supported by the `zub` command surface. When "
                  "omitted, `--idc`, `--cluster`, and `--addr-family` do not enable KSN mode by themselves.",
     .long_help_zh = "KSN 服务名。\n"
                     "\n"
                     "仅 CLI 参数。仅 zub 命令支持。未设置时，`--idc`、`--cluster` 和 `--addr-family` 不会单独启用 KSN 模式。",
     .global = true},
    {.id = "idc", .long_name = "idc", .value_name = "IDC", .help = phrase_en::idc_used_ksn_service_discovery,
     .global = true},
    {.id = "cluster", .long_name = "cluster", .value_name = "CLUSTER", .help = phrase_en::cluster_used_ksn_service_discovery,
     .global = true},
    {.id = "addr_family", .long_name = "addr-family", .value_name = "ADDR_FAMILY",
     .help = phrase_en::address_family_used_ksn_service, .aliases = kAddrFamilyAlias,
     .global = true},
    {.id = "control_endpoint", .long_name = "control-endpoint", .value_name = "CONTROL_ENDPOINT",
     .help = phrase_en::custom_control_plane_endpoint,
     .long_help = "Custom control-plane endpoint\n\nCLI flag only. Tool-specific control endpoint variables are read "
                  "by the profile loader when that tool supports control-plane operations.",
     .long_help_zh = "自定义控制面 endpoint\n"
                     "\n"
                     "仅支持 CLI 参数。当工具支持控制面操作时，工具专属 control endpoint 环境变量由 profile 加载器读取。",
     .global = true},
    {.id = "account_id", .long_name = "account-id", .value_name = "ACCOUNT_ID",
     .help = phrase_en::account_id_control_plane_endpoints,
     .long_help = "Account ID for control-plane endpoints\n\nCLI flag only. Tool-specific account ID variables are "
                  "read by the profile loader when that tool supports control-plane operations.",
     .long_help_zh = "控制面 endpoint 使用的账号 ID\n"
                     "\n"
                     "仅支持 CLI 参数。当工具支持控制面操作时，工具专属账号 ID 环境变量由 profile 加载器读取。",
     .global = true},
    {.id = "output", .long_name = "output", .short_name = 'o', .value_name = "OUTPUT", .kind = ValueKind::Enum,
     .help = phrase_en::output_format_json_xml_table, .env = "ZUB_OUTPUT", .values = kOutputValues,
     .global = true, .rerun = cli::Rerun::Omit},
    {.id = "query", .long_name = "query", .value_name = "QUERY", .help = phrase_en::jmespath_filter_expression, .global = true, .rerun = cli::Rerun::Omit},
    {.id = "dry_run", .long_name = "dry-run", .kind = ValueKind::Flag,
     .help = phrase_en::preview_effect_command_without_executing, .global = true, .rerun = cli::Rerun::Omit},
    {.id = "describe", .long_name = "describe", .kind = ValueKind::Flag,
     .help = phrase_en::print_structured_self_description, .global = true, .rerun = cli::Rerun::Omit},
    {.id = "yes", .long_name = "yes", .short_name = 'y', .kind = ValueKind::Flag,
     .help = phrase_en::auto_confirm_destructive_prompts,
     .global = true, .rerun = cli::Rerun::Omit},
    {.id = "confirm", .long_name = "confirm", .value_name = "RESOURCE",
     .help = phrase_en::confirm_critical_delete_operations,
     .global = true, .rerun = cli::Rerun::Omit},
    {.id = "no_color", .long_name = "no-color", .value_name = "NO_COLOR", .kind = ValueKind::OptionalBool,
     .help = phrase_en::disable_colored_output,
     .long_help = "Disable colored output.\n\n`NO_COLOR` is commonly set to `1` in many environments, so this flag "
                  "accepts the usual boolean spellings: `1/0/true/false/on/off`.",
     .long_help_zh = "禁用彩色输出。\n"
                     "\n"
                     "`NO_COLOR` 在许多环境中通常设为 `1`，因此该参数接受常见布尔写法：`1/0/true/false/on/off`。",
     .env = "NO_COLOR", .global = true, .rerun = cli::Rerun::Omit},
    {.id = "verbose", .long_name = "verbose", .short_name = 'v', .kind = ValueKind::Flag,
     .help = phrase_en::include_extra_diagnostic_output_where, .global = true, .rerun = cli::Rerun::Omit},
    {.id = "quiet", .long_name = "quiet", .short_name = 'q', .kind = ValueKind::Flag,
     .help = phrase_en::disable_prompts_progress_output, .global = true, .rerun = cli::Rerun::Omit},
    {.id = "trace_dir", .long_name = "trace-dir", .value_name = "TRACE_DIR",
     .help = phrase_en::directory_trace_diagnostics_output, .global = true, .hidden = true, .rerun = cli::Rerun::Omit},
    {.id = "trace_redact", .long_name = "trace-redact", .value_name = "TRACE_REDACT",
     .help = phrase_en::trace_redaction_level_strict_relaxed, .default_value = "strict", .global = true,
     .hidden = true, .rerun = cli::Rerun::Omit},
};

}  // namespace

// The table is a constant with static storage, so it stays valid for the whole run.
std::span<const cli::ArgSpec> GlobalArgs::option_specs() { return kGlobalOptions; }

// Walks the command's own table, so the result follows that order and not the order typed. Each
// entry points at a spec in m.command->args, so those specs must outlive the list.
std::vector<GivenOption> given_options(const cli::Matches& m) {
    std::vector<GivenOption> out;
    // Matches without a command yield an empty list; the loop below would dereference null.
    if (!m.command) return out;
    for (const auto& a : m.command->args) {
        if (!m.given(a.id)) continue;
        GivenOption o{&a, {}};
        // Options that take no value keep an empty list, so their presence in the result is all
        // they tell.
        if (a.takes_value()) o.values = m.values(a.id);
        out.push_back(std::move(o));
    }
    return out;
}

// Works on its own copy of cmd and returns it with the arguments replaced, not extended: options
// that cmd held before are gone. The long text is cleared so that an earlier one does not stay
// beside the new summary.
cli::CommandSpec GlobalArgs::register_options(cli::CommandSpec cmd) {
    cmd.args = kGlobalOptions;
    cmd.about = "Global arguments shared by every command";
    cmd.long_about = {};
    return cmd;
}

// Copies the matches into their fields one by one; an optional text that was not supplied leaves
// its field empty. Fails with the parser's error when profile or trace_redact has no value.
std::expected<GlobalArgs, cli::ParseError> GlobalArgs::from_parsed_args(const cli::Matches& m) {
    GlobalArgs g;
    auto text = [&](std::string_view id) { return m.value(id); };
    auto profile = cli::require_value(m, "profile");
    if (!profile) return std::unexpected(profile.error());
    g.profile = *profile;
    if (auto v = text("config_path")) g.config_path = std::filesystem::path(*v);
    if (auto v = text("credentials_path")) g.credentials_path = std::filesystem::path(*v);
    g.region = text("region");
    g.endpoint = text("endpoint");
    g.ksn = text("ksn");
    g.idc = text("idc");
    g.cluster = text("cluster");
    g.addr_family = text("addr_family");
    g.control_endpoint = text("control_endpoint");
    g.account_id = text("account_id");
    // Without a value the output field keeps its initial state. A name that parse_output_format
    // does not know leaves it empty and raises no error.
    if (auto v = text("output")) g.output = parse_output_format(*v);
    g.query = text("query");
    g.dry_run = m.flag("dry_run");
    g.describe = m.flag("describe");
    g.yes = m.flag("yes");
    g.confirm = text("confirm");
    // Declared as OptionalBool in the table, not as Flag, yet read through flag() like the plain
    // switches.
    g.no_color = m.flag("no_color");
    g.verbose = m.flag("verbose");
    g.quiet = m.flag("quiet");
    g.trace_dir = text("trace_dir");
    // The level is kept as text; its spelling is not checked here.
    auto redact = cli::require_value(m, "trace_redact");
    if (!redact) return std::unexpected(redact.error());
    g.trace_redact = *redact;
    // Placed after both required values are checked, so a failed conversion does not ask for a
    // tracker.
    g.request_trace = RequestTracker::create();
    // These entries point at the specs behind m.command, so the returned object relies on those
    // specs staying alive.
    g.given = given_options(m);
    return g;
}

}  // namespace mirel
