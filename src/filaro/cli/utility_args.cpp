// Argument tables and readers of the drive utilities: api, serve, doctor,
// auth (with login), skill, config, completion, capabilities, and the
// family's --auth-mode.
#include "core/agent/phrase_texts.hpp"
#include "filaro/cli/args.hpp"
#include "filaro/cli/phrase_texts.hpp"
#include "filaro/cli/rows.hpp"

namespace mirel::filaro::cli {

namespace {

using namespace rows;
using mirel::cli::Paragraphs;

// Declares the arguments, subcommands and help texts of the utility commands and reads parsed
// matches into their records. Plain commands look values up by id in the Matches they get, whereas
// auth, skill and config first take the subcommand out of it and read from the nested matches that
// come along. Required or defaulted values go through checked readers that can return a
// ParseError, and optional ones are copied as they are. Help with a Chinese version is built from
// named blocks, so both languages share one set of examples.
constexpr PossibleValue kTransports[] = {{"stdio"}, {"sse"}};

// GROUP and ACTION are positional and come in that order, as in "api file list". Both are required
// even with --describe, so a description is asked for one action at a time.
constexpr ArgSpec kApiArgs[] = {
    {.id = "group", .value_name = "GROUP", .help = phrase_en::api_group, .required = true},
    {.id = "action", .value_name = "ACTION", .help = phrase_en::api_action, .required = true},
    {.id = "request", .long_name = "request", .value_name = "REQUEST", .help = phrase_en::request_body_json_file_path},
    {.id = "describe", .long_name = "describe", .kind = ValueKind::Flag, .help = phrase_en::show_api_description},
    {.id = "force", .long_name = "force", .kind = ValueKind::Flag,
     .help = phrase_en::reserved_future_raw_api_execution},
};

// Defaults are written as text, as if typed by the user; ServeArgs::from_arg_matches converts
// "8080" to a number. The reader reports an error when transport or port has no value, so removing
// a default here would make a plain "serve --mcp" fail.
constexpr ArgSpec kServeArgs[] = {
    {.id = "mcp", .long_name = "mcp", .kind = ValueKind::Flag, .help = phrase_en::enable_mcp_server},
    {.id = "transport", .long_name = "transport", .value_name = "TRANSPORT", .kind = ValueKind::Enum,
     .help = phrase_en::transport_stdio_sse, .default_value = "stdio", .values = kTransports},
    {.id = "port", .long_name = "port", .value_name = "PORT", .kind = ValueKind::U16, .help = phrase_en::port_sse_transport,
     .default_value = "8080"},
};

// The timeout is in milliseconds, so the default "5000" means five seconds. Its reader demands a
// value and relies on this default, while check has none and stays optional.
constexpr ArgSpec kDoctorArgs[] = {
    {.id = "check", .long_name = "check", .value_name = "CHECK",
     .help = phrase_en::check_specific_module_auth_config_2},
    {.id = "live_network", .long_name = "live-network", .kind = ValueKind::Flag,
     .help = phrase_en::probe_configured_filaro_endpoint_real,
     .default_value = "false"},
    {.id = "network_timeout_ms", .long_name = "network-timeout-ms", .value_name = "NETWORK_TIMEOUT_MS",
     .kind = ValueKind::U64,
     .help = phrase_en::timeout_milliseconds_live_network_probe,
     .default_value = "5000"},
};

// None of these rows is required, so login can run with no options. The reader fills LoginArgs by
// position, and its order has to follow the struct's fields, not this table.
constexpr ArgSpec kLoginArgs[] = {
    {.id = "instance", .long_name = "instance", .value_name = "INSTANCE_ID",
     .help = phrase_en::filaro_instance_id_authorize_overrides},
    {.id = "auth_endpoint", .long_name = "auth-endpoint", .value_name = "URL",
     .help = phrase_en::oauth_authorization_server_base_url},
    {.id = "device_name", .long_name = "device-name", .value_name = "NAME",
     .help = phrase_en::human_readable_device_name_shown},
};

// The names must match the words compared in AuthCommand::from_arg_matches; one added only here
// would end there as an unknown subcommand. Only login has arguments.
constexpr CommandSpec kAuthActions[] = {
    {.name = "status", .about = phrase_en::show_effective_mode_credential},
    {.name = "login", .about = phrase_en::start_oauth_device_authorization_login, .args = kLoginArgs, .group_id = "LoginArgs"},
    {.name = "logout",
     .about = phrase_en::clear_current_profile_locally_persisted},
};

// Used in both skill tables, because SkillCommand::from_arg_matches reads the language after
// either subcommand.
constexpr ArgSpec kLanguageArg{.id = "language", .long_name = "language", .value_name = "LANGUAGE",
                               .kind = ValueKind::Enum, .help = phrase_en::documentation_language_en_zh,
                               .default_value = "en", .values = kDocLanguages};
constexpr ArgSpec kSkillListArgs[] = {kLanguageArg};
constexpr ArgSpec kSkillExportArgs[] = {
    {.id = "name", .long_name = "name", .value_name = "NAME", .help = phrase_en::optional_skill_name_domain_filter},
    {.id = "dir", .long_name = "dir", .value_name = "DIR", .help = phrase_en::output_directory,
     .default_value = "./qo-filaro-skills"},
    kLanguageArg,
};
// The reader compares only with "list", so it counts on the alias having been turned into that
// name before it runs.
constexpr std::string_view kSkillListAlias[] = {"ls"};
constexpr CommandSpec kSkillActions[] = {
    {.name = "list", .about = phrase_en::list_available_skills, .args = kSkillListArgs, .aliases = kSkillListAlias,
     .group_id = "List"},
    {.name = "export", .about = phrase_en::export_skills_markdown_skill_md, .args = kSkillExportArgs,
     .group_id = "Export"},
};

// With no default and no required mark, the profile may be left out, and the reader passes that
// absence on.
constexpr ArgSpec kConfigInitArgs[] = {{.id = "profile", .long_name = "profile", .value_name = "PROFILE"}};
// KEY precedes VALUE, as in "config set region cn-beijing". Neither row limits its text: the
// supported keys are listed in the help only, and the reader does not compare against them.
constexpr ArgSpec kConfigSetArgs[] = {
    {.id = "key", .value_name = "KEY", .required = true},
    // A secret may begin with '-'; it is the value, not an option.
    {.id = "value", .value_name = "VALUE", .required = true, .allow_hyphen = true},
};

// These are macros because adjacent string literals are joined at compile time, which does not
// work with a constexpr variable. The same text thus appears in the help blocks and in the two
// example functions further down. Both names are undefined at the end so that they do not leak
// into code that follows.
#define FILARO_AUTH_URL "https://filaro-auth.mirelcloud.com"
#define FILARO_ENDPOINT_URL "https://filaro-cn-beijing.mirelcloud.com"

// Each line ends in an explicit \n except where a sentence runs on across literals; there the
// trailing space separates the words. The last line has no newline, as in the other help blocks.
constexpr char kConfigSetAfterHelpProse[] =
    "Supported KEY values:\n"
    "  auth_mode (aksk, oauth, or unified) / region / endpoint / auth_endpoint\n"
    "  access_key_id / secret_access_key / security_token\n"
    "  account_id / default_instance / default_space\n"
    "  checkpoint_dir / batch_report_dir / batch_report_format / progress_enabled\n"
    "  max_retry_count / requesttimeout / connecttimeout / maxconnections\n"
    "\n"
    "Bare access_key_id / secret_access_key / security_token keys write to [active-profile.filaro] in "
    "credentials.toml. Unified ignores those local credentials, selects the same-name external profile, and uses "
    "`qo login`.";
// Holds the same key names as the English block, since keys are typed literally in either
// language. A key added to one block has to be added to the other by hand.
constexpr char kConfigSetAfterHelpProseZh[] =
    "支持的 KEY 值:\n"
    "  auth_mode（aksk、oauth 或 unified）/ region / endpoint / auth_endpoint\n"
    "  access_key_id / secret_access_key / security_token\n"
    "  account_id / default_instance / default_space\n"
    "  checkpoint_dir / batch_report_dir / batch_report_format / progress_enabled\n"
    "  max_retry_count / `requesttimeout` / `connecttimeout` / `maxconnections`\n"
    "\n"
    "不带前缀的 access_key_id / secret_access_key / security_token 键写入 credentials.toml 的 [active-profile.filaro]。Unified 会忽略这些本地凭证，选择同名外部 profile，并使用 `qo login`。";
// Commands read the same in both languages, so this block is used by the English and the Chinese
// help and needs only one edit.
constexpr char kConfigSetAfterHelpExamples[] =
    "Examples:\n"
    "  qo-filaro-cli config set auth_mode oauth\n"
    "  qo-filaro-cli config set auth_mode unified\n"
    "  qo-filaro-cli config set auth_endpoint " FILARO_AUTH_URL "\n"
    "  qo-filaro-cli config set access_key_id AKxxx\n"
    "  qo-filaro-cli config set region cn-beijing\n"
    "  qo-filaro-cli config set endpoint " FILARO_ENDPOINT_URL "\n"
    "  qo-filaro-cli config set max_retry_count 3\n"
    "  qo-filaro-cli config set requesttimeout 300";
// Here the prose comes before the examples, because the list of keys explains them; serve, auth
// and skill put the examples first.
constexpr Paragraphs kConfigSetAfterHelp{kConfigSetAfterHelpProse, kConfigSetAfterHelpExamples};
constexpr Paragraphs kConfigSetAfterHelpZh{kConfigSetAfterHelpProseZh, kConfigSetAfterHelpExamples};

// Only "set" carries trailing help, in two languages. That text belongs to the subcommand, while
// DriveConfigArgs::after_help serves the config command as a whole.
constexpr CommandSpec kConfigActions[] = {
    {.name = "init", .about = phrase_en::interactive_initialization, .args = kConfigInitArgs, .group_id = "Init"},
    {.name = "show", .about = phrase_en::show_current_configuration_redacted},
    {.name = "set", .about = phrase_en::set_configuration_value, .after_help = kConfigSetAfterHelp,
     .after_help_zh = kConfigSetAfterHelpZh, .args = kConfigSetArgs,
     .group_id = "Set"},
};

// The shell is free text, not an enum row, so an unknown name passes the reader and has to be
// handled by the code that produces the script.
constexpr ArgSpec kCompletionArgs[] = {
    {.id = "shell", .value_name = "SHELL", .help = phrase_en::shell_name_bash_zsh_fish, .required = true},
};

// The view defaults to "groups" but has no list of allowed values, so other words reach the record
// unchanged. The remaining rows are optional filters.
constexpr ArgSpec kCapabilitiesArgs[] = {
    {.id = "view", .long_name = "view", .value_name = "VIEW",
     .help = phrase_en::view_groups_default_group_summary_2,
     .default_value = "groups"},
    {.id = "group", .long_name = "group", .value_name = "GROUP", .help = phrase_en::filter_command_group},
    {.id = "search", .long_name = "search", .value_name = "SEARCH", .help = phrase_en::search_keywords},
    {.id = "layer", .long_name = "layer", .value_name = "LAYER", .help = phrase_en::filter_layer},
};

// No default_value is set on purpose of meaning: a default would make an omitted --auth-mode look
// like a choice and hide the profile setting, which the long help ranks next. The row is global,
// and the auth examples accordingly place the option before the subcommand. The long texts state
// the precedence, so a change to that order has to be repeated in both languages.
constexpr ArgSpec kFilaroAuthArgs[] = {
    {.id = "auth_mode", .long_name = "auth-mode", .value_name = "MODE", .kind = ValueKind::Enum,
     .help = phrase_en::authentication_mode_invocation_aksk_4,
     .long_help = "Authentication mode for this invocation: aksk, oauth, or unified. Precedence is --auth-mode <MODE>, "
                  "profile auth_mode, FILARO_AUTH_MODE, then aksk. Unified selects the same-name externally managed "
                  "profile, ignores local AK/SK and OAuth credentials, and uses `qo login` / `qo logout`.",
     .long_help_zh = "本次调用的鉴权模式：aksk、oauth 或 unified。优先级为 --auth-mode <MODE>、profile auth_mode、FILARO_AUTH_MODE，最后为 aksk。Unified 使用同名的外部托管 profile，忽略本地 AK/SK 和 OAuth 凭证，并使用 `qo login` / `qo logout`。",
     .values = kFilaroAuthModes, .global = true},
};

// Only skill uses this. auth and config accept a missing subcommand and return a record without an
// action.
ParseError missing_subcommand() {
    return ParseError::plain(mirel::cli::ErrorKind::MissingSubcommand,
                             "a subcommand is required but one was not provided");
}
// Used by auth and skill, and quotes the word as received. config does not call it and leaves the
// action absent instead.
ParseError unknown_subcommand(const std::string& name) {
    return ParseError::plain(mirel::cli::ErrorKind::InvalidSubcommand,
                             "the subcommand '" + name + "' wasn't recognized");
}

// Fetches the text first and then maps it to the enum, so "--language zh" becomes the enumerator
// listed under "zh". The row's default of "en" covers the case where the option is left out. A
// word missing from the list gives an error naming "language" and not a silent switch to English.
std::expected<DocLanguage, ParseError> read_language(const Matches& m) {
    auto v = detail::text(m, "language");
    if (!v) return std::unexpected(v.error());
    auto l = enum_from_name<DocLanguage>(doc_language_values(), *v);
    if (!l) return std::unexpected(mirel::cli::missing_argument_error("language"));
    return *l;
}

}  // namespace

// Gives other code the very literal used in the help above, so examples shown elsewhere cannot
// drift from it. The view refers to a string literal and stays valid for the whole run.
std::string_view filaro_auth_endpoint_example() { return FILARO_AUTH_URL; }
std::string_view filaro_endpoint_example() { return FILARO_ENDPOINT_URL; }

// ---- api / serve / doctor ----
std::span<const ArgSpec> ApiArgs::args() { return kApiArgs; }
std::string_view ApiArgs::after_help() {
    // The JSON bodies sit in single quotes so that a POSIX shell keeps the inner double quotes;
    // the backslashes belong to the C++ literal and are not printed.
    return "Examples:\n"
           "  qo-filaro-cli api file list --describe\n"
           "  qo-filaro-cli api instance create --dry-run --request '{\"Name\":\"my-inst\"}'\n"
           "  qo-filaro-cli api space delete --dry-run --request '{\"InstanceId\":\"inst-1\",\"SpaceId\":\"sp\"}'";
}
std::expected<ApiArgs, ParseError> ApiArgs::from_arg_matches(const Matches& m) {
    ApiArgs a;
    // Both required words are checked before either is moved into the record, and a missing group
    // is reported ahead of a missing action.
    auto g = detail::text(m, "group");
    if (!g) return std::unexpected(g.error());
    auto act = detail::text(m, "action");
    if (!act) return std::unexpected(act.error());
    a.group = std::move(*g);
    a.action = std::move(*act);
    // Kept as the raw option value. The help allows JSON or a file path, and telling the two apart
    // is left to the code that uses the record.
    a.request = m.value("request");
    a.describe = m.flag("describe");
    a.force = m.flag("force");
    return a;
}

std::span<const ArgSpec> ServeArgs::args() { return kServeArgs; }
constexpr char kServeAfterHelpExamples[] =
    "Examples:\n"
    "  qo-filaro-cli serve --mcp\n"
    "  qo-filaro-cli serve --mcp --transport sse --port 9090\n"
    "  qo-filaro-cli serve --mcp --dry-run --output json";
constexpr char kServeAfterHelpProse[] =
    "MCP usage:\n"
    "  Tool names come from skills, e.g. `qo_filaro_ls` for `qo-filaro ls` and `qo_filaro_cp` for `qo-filaro cp`.\n"
    "  `tools/call` plans by default; pass argument `execute: true` to run the underlying CLI command.";
// Translation of the prose block only. The tool names, tools/call and execute: true must stay
// identical to the English text because users type them.
constexpr char kServeAfterHelpProseZh[] =
    "MCP 用法:\n"
    "  工具名来自 skill，例如 `qo-filaro ls` 对应 `qo_filaro_ls`，`qo-filaro cp` 对应 `qo_filaro_cp`。\n"
    "  `tools/call` 默认只做规划；传入参数 `execute: true` 才会执行对应的 CLI 命令。";
// The blocks are joined once at compile time, examples first. The result has static storage, which
// the functions below need because they return a view.
constexpr Paragraphs kServeAfterHelp{kServeAfterHelpExamples, kServeAfterHelpProse};
constexpr Paragraphs kServeAfterHelpZh{kServeAfterHelpExamples, kServeAfterHelpProseZh};
// Paragraphs converts to a string_view here, so no text is built per call. The joined object must
// stay at namespace scope; a local one would leave the view dangling.
std::string_view ServeArgs::after_help() { return kServeAfterHelp; }
std::string_view ServeArgs::after_help_zh() { return kServeAfterHelpZh; }
std::expected<ServeArgs, ParseError> ServeArgs::from_arg_matches(const Matches& m) {
    ServeArgs a;
    a.mcp = m.flag("mcp");
    // The transport remains a string in the record. Limiting it to stdio or sse is the job of the
    // enum row, and no second check follows here.
    auto t = detail::text(m, "transport");
    if (!t) return std::unexpected(t.error());
    a.transport = std::move(*t);
    auto p = m.value("port");
    // An absent value and an unusable one both end as nullopt and so give the same error. The
    // limit 65535 is the largest 16-bit port: "9090" passes, "70000" does not. Because of that
    // bound the cast to uint16_t below cannot lose digits.
    auto port = p ? mirel::cli::parse_unsigned(*p, 65535) : std::nullopt;
    if (!port) return std::unexpected(mirel::cli::missing_argument_error("port"));
    a.port = static_cast<std::uint16_t>(*port);
    return a;
}

std::span<const ArgSpec> DoctorArgs::args() { return kDoctorArgs; }
std::string_view DoctorArgs::after_help() {
    return "Examples:\n"
           "  qo-filaro-cli doctor\n"
           "  qo-filaro-cli doctor --check auth\n"
           "  qo-filaro-cli doctor --check network --live-network\n"
           "  qo-filaro-cli doctor --check principles";
}
std::expected<DoctorArgs, ParseError> DoctorArgs::from_arg_matches(const Matches& m) {
    DoctorArgs a;
    a.check = m.value("check");
    a.live_network = m.flag("live_network");
    // Uses the checked number reader, not optional_number, since the field is a plain value and
    // the table supplies a default. With no option given, "5000" is what gets converted.
    auto t = detail::number(m, "network_timeout_ms");
    if (!t) return std::unexpected(t.error());
    a.network_timeout_ms = *t;
    return a;
}

// ---- auth ----
std::span<const ArgSpec> LoginArgs::args() { return kLoginArgs; }
std::expected<LoginArgs, ParseError> LoginArgs::from_arg_matches(const Matches& m) {
    // Aggregate initialization goes by position, so the order must remain instance, auth_endpoint,
    // device_name; swapping two optional texts would still compile. Nothing here can fail, but the
    // expected return type matches the other readers and AuthCommand tests it like any other.
    return LoginArgs{m.value("instance"), m.value("auth_endpoint"), m.value("device_name")};
}

// Gives back the same words that AuthCommand::from_arg_matches accepts, so the pair must be kept
// in step when a kind is added.
std::string_view auth_action_word(AuthActionKind k) {
    switch (k) {
        case AuthActionKind::Status: return "status";
        case AuthActionKind::Login: return "login";
        case AuthActionKind::Logout: return "logout";
    }
    // Reached only if the value matches none of the cases above. It ensures that the function
    // returns something even then.
    return "status";
}

std::span<const CommandSpec> AuthCommand::subcommands() { return kAuthActions; }
constexpr char kAuthAfterHelpExamples[] =
    "Examples:\n"
    "  qo-filaro-cli auth status\n"
    "  qo-filaro-cli --auth-mode oauth auth login --instance inst-1\n"
    "  qo-filaro-cli --profile default --auth-mode unified auth status\n"
    "  qo login";
// Kept apart from the examples so that only this sentence needs translating.
constexpr char kAuthAfterHelpProse[] =
    "Unified login and logout are owned by the external framework; use `qo login` or `qo logout`.";
constexpr char kAuthAfterHelpProseZh[] =
    "统一登录的登录和登出由外部框架管理；请使用 `qo login` 或 `qo logout`。";
constexpr Paragraphs kAuthAfterHelp{kAuthAfterHelpExamples, kAuthAfterHelpProse};
constexpr Paragraphs kAuthAfterHelpZh{kAuthAfterHelpExamples, kAuthAfterHelpProseZh};
std::string_view AuthCommand::after_help() { return kAuthAfterHelp; }
std::string_view AuthCommand::after_help_zh() { return kAuthAfterHelpZh; }
// Takes Matches by non-const reference because take_subcommand removes the subcommand from it, so
// the reader is meant to run once per parse.
std::expected<AuthCommand, ParseError> AuthCommand::from_arg_matches(Matches& m) {
    AuthCommand out;
    auto sub = m.take_subcommand();
    // A bare "auth" is not an error: the record goes back with no action, and the caller chooses
    // what to do.
    if (!sub) return out;
    // Binds by reference to the pair inside sub, so name and own are valid only while sub lives.
    // own holds the matches of the subcommand.
    auto& [name, own] = *sub;
    AuthAction a;
    if (name == "status") a.kind = AuthActionKind::Status;
    else if (name == "logout") a.kind = AuthActionKind::Logout;
    else if (name == "login") {
        a.kind = AuthActionKind::Login;
        // Login options are read from own and not from m, since they were declared on the login
        // subcommand. An error is passed up before the action is stored.
        auto l = LoginArgs::from_arg_matches(*own);
        if (!l) return std::unexpected(l.error());
        a.login = std::move(*l);
    } else {
        return std::unexpected(unknown_subcommand(name));
    }
    // The action is set only after the whole branch has succeeded, so a present action is a
    // completely read one.
    out.action = std::move(a);
    return out;
}

// ---- skill ----
std::span<const CommandSpec> SkillCommand::subcommands() { return kSkillActions; }
constexpr char kSkillAfterHelpExamples[] =
    "Examples:\n"
    "  qo-filaro-cli skill list\n"
    "  qo-filaro-cli skill list --language zh\n"
    "  qo-filaro-cli skill export --dir ./qo-filaro-skills\n"
    "  qo-filaro-cli skill export --language zh --dir ./qo-filaro-skills-zh\n"
    "  qo-filaro-cli skill export --name qo_filaro_ls --dir ./qo-filaro-skills --dry-run --output json";
// The tool names mentioned here also appear in the serve help and in the example with --name, so a
// new naming scheme has to be carried through those texts too.
constexpr char kSkillAfterHelpProse[] =
    "Notes:\n"
    "  Export writes dir/SKILL.md plus dir/{domain}/{skill_name}/SKILL.md and refuses to overwrite existing files.\n"
    "  Use --language zh to generate Chinese Markdown skill docs.\n"
    "  MCP tool names match exported skill names, e.g. `qo_filaro_ls` for `qo-filaro ls`.";
constexpr char kSkillAfterHelpProseZh[] =
    "备注:\n"
    "  导出会写入 dir/SKILL.md 以及 dir/{domain}/{skill_name}/SKILL.md，并拒绝覆盖已有文件。\n"
    "  使用 --language zh 生成中文 Markdown skill 文档。\n"
    "  MCP 工具名与导出的 skill 名一致，例如 `qo-filaro ls` 对应 `qo_filaro_ls`。";
// Both versions start with the same example block, and only the second part differs by language.
constexpr Paragraphs kSkillAfterHelp{kSkillAfterHelpExamples, kSkillAfterHelpProse};
constexpr Paragraphs kSkillAfterHelpZh{kSkillAfterHelpExamples, kSkillAfterHelpProseZh};
std::string_view SkillCommand::after_help() { return kSkillAfterHelp; }
std::string_view SkillCommand::after_help_zh() { return kSkillAfterHelpZh; }
std::expected<SkillCommand, ParseError> SkillCommand::from_arg_matches(Matches& m) {
    auto sub = m.take_subcommand();
    // Unlike auth and config, skill has no meaning without a subcommand, so its absence is an
    // error here.
    if (!sub) return std::unexpected(missing_subcommand());
    auto& [name, own] = *sub;
    SkillCommand out;
    if (name == "list") {
        out.action.kind = SkillAction::Kind::List;
    } else if (name == "export") {
        out.action.kind = SkillAction::Kind::Export;
        // The name is an optional filter, so it is copied without a check. The directory has a
        // default in the table and is read as required, which spares later code the case of no
        // directory.
        out.action.name = own->value("name");
        auto dir = detail::text(*own, "dir");
        if (!dir) return std::unexpected(dir.error());
        out.action.dir = std::move(*dir);
    } else {
        return std::unexpected(unknown_subcommand(name));
    }
    // Runs after the branch because list and export both carry the language row. A new subcommand
    // without that row must not reach this line, or it would fail with an error about "language".
    auto lang = read_language(*own);
    if (!lang) return std::unexpected(lang.error());
    out.action.language = *lang;
    return out;
}

// ---- config ----
std::span<const CommandSpec> DriveConfigArgs::subcommands() { return kConfigActions; }
std::string_view DriveConfigArgs::after_help() {
    // The endpoint example uses a dotted key, default.filaro.endpoint, whereas the help of "config
    // set" shows the bare form.
    return "Examples:\n"
           "  qo-filaro-cli config init\n"
           "  qo-filaro-cli config show\n"
           "  qo-filaro-cli config set auth_mode unified\n"
           "  qo-filaro-cli config set region cn-beijing\n"
           "  qo-filaro-cli config set default.filaro.endpoint " FILARO_ENDPOINT_URL "\n"
           "  qo-filaro-cli config set max_retry_count 3\n"
           "  qo-filaro-cli config set requesttimeout 300";
}
// Returns the common mirel::ConfigCommand and not a type of its own, so the table and help are
// specific to this command while the result has the shared form.
std::expected<mirel::ConfigCommand, ParseError> DriveConfigArgs::from_arg_matches(Matches& m) {
    mirel::ConfigCommand out;
    auto sub = m.take_subcommand();
    // Without a subcommand the action stays absent, and this counts as success.
    if (!sub) return out;
    auto& [name, own] = *sub;
    ConfigAction a;
    if (name == "init") {
        a.kind = ConfigActionKind::Init;
        // An omitted --profile stays absent; no profile name is filled in here.
        a.profile = own->value("profile");
    } else if (name == "show") {
        a.kind = ConfigActionKind::Show;
    } else if (name == "set") {
        a.kind = ConfigActionKind::Set;
        // Key and value are both checked before either is stored. The value may begin with a
        // hyphen, as its row allows, and is kept exactly as received; whether the key exists is
        // not tested here.
        auto key = detail::text(*own, "key");
        if (!key) return std::unexpected(key.error());
        auto value = detail::text(*own, "value");
        if (!value) return std::unexpected(value.error());
        a.key = std::move(*key);
        a.value = std::move(*value);
    } else {
        // Any other word leaves the action absent, as the record allows.
        return out;
    }
    // Reached only from the three known words, each of which has set the kind by then.
    out.action = std::move(a);
    return out;
}

// ---- completion / capabilities ----
std::span<const ArgSpec> CompletionArgs::args() { return kCompletionArgs; }
std::string_view CompletionArgs::after_help() {
    // The echo lines use single quotes so that ~ and $fpath are written to the startup file
    // literally and expanded when that shell starts. Script files are written with >, which makes
    // repeating the step harmless, while startup files are extended with >> to keep their
    // contents.
    return "Examples:\n"
           "  qo-filaro-cli completion bash\n"
           "  qo-filaro-cli completion zsh\n"
           "  qo-filaro-cli completion fish\n"
           "\n"
           "Install examples:\n"
           "  qo-filaro-cli completion bash --output json | jq -r '.data.script' > ~/.qo-filaro-completion.bash\n"
           "  echo 'source ~/.qo-filaro-completion.bash' >> ~/.bashrc\n"
           "  mkdir -p ~/.zfunc\n"
           "  qo-filaro-cli completion zsh --output json | jq -r '.data.script' > ~/.zfunc/_qo-filaro\n"
           "  echo 'fpath=(~/.zfunc $fpath); autoload -Uz compinit && compinit' >> ~/.zshrc\n"
           "  mkdir -p ~/.config/fish/completions && qo-filaro-cli completion fish --output json | jq -r "
           "'.data.script' > ~/.config/fish/completions/qo-filaro.fish\n"
           "  qo-filaro-cli completion powershell --output json | jq -r '.data.script' >> $PROFILE";
}
// The one field is required, so a missing shell is the only failure. The name is not compared with
// a list.
std::expected<CompletionArgs, ParseError> CompletionArgs::from_arg_matches(const Matches& m) {
    auto s = detail::text(m, "shell");
    if (!s) return std::unexpected(s.error());
    return CompletionArgs{std::move(*s)};
}

std::span<const ArgSpec> CapabilitiesArgs::args() { return kCapabilitiesArgs; }
std::string_view CapabilitiesArgs::after_help() {
    return "Examples:\n"
           "  qo-filaro-cli capabilities\n"
           "  qo-filaro-cli capabilities --view full\n"
           "  qo-filaro-cli capabilities --group high_level\n"
           "  qo-filaro-cli capabilities --search \"sync\"";
}
std::expected<CapabilitiesArgs, ParseError> CapabilitiesArgs::from_arg_matches(const Matches& m) {
    CapabilitiesArgs a;
    // Only the view is read as required, backed by its default "groups". The filters below may be
    // combined or left out, and nothing here checks them against the view.
    auto v = detail::text(m, "view");
    if (!v) return std::unexpected(v.error());
    a.view = std::move(*v);
    a.group = m.value("group");
    a.search = m.value("search");
    a.layer = m.value("layer");
    return a;
}

// A free function because these rows belong to no single command: --auth-mode applies to the
// family as a whole. The returned span points at the static table.
std::span<const ArgSpec> filaro_auth_args() { return kFilaroAuthArgs; }

}  // namespace mirel::filaro::cli

#undef FILARO_AUTH_URL
#undef FILARO_ENDPOINT_URL
