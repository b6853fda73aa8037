// The `config` group (init, show, set) as one table, which both editions'
// command trees take as it stands, and the readers of a parse of it.
#include "zub/cli/config_args.hpp"
#include "core/agent/phrase_texts.hpp"
#include "zub/cli/phrase_texts.hpp"

namespace mirel::zub::cli {

namespace {

using mirel::cli::ArgSpec;
using mirel::cli::CommandSpec;
using mirel::cli::ErrorKind;
using mirel::cli::ParseError;
using mirel::cli::Paragraphs;

// Used only in the long help of `--profile`. The section names shown here also appear in the key
// help and the `set` table, so a change of layout touches all of them.
constexpr char kProfileSections[] =
    "The command creates both the shared section `[profile]` and the active binary section (`[profile.qo-zub]` "
    "or `[profile.zub]`). Only qo-zub writes network defaults.";
constexpr char kProfileSectionsZh[] =
    "该命令会同时创建共享 section `[profile]` 和当前二进制 section（`[profile.qo-zub]` 或 `[profile.zub]`）。只有 qo-zub 会写入网络默认值。";
// The number of dots tells the forms apart: `region` has none and relies on `--profile`,
// `staging.region` names the profile, and `staging.qo-zub.endpoint` names the binary as well. The
// readers below don't split or check the key; they pass it on as typed.
constexpr char kPathForms[] =
    "Three path forms are supported:\n"
    "  - active profile key: `region` (uses `--profile`, defaulting to `default`)\n"
    "  - named profile: `staging.region`\n"
    "  - binary override: `staging.qo-zub.endpoint` or `staging.zub.ksn`";
constexpr char kPathFormsZh[] =
    "支持三种路径形式：\n"
    "  - 当前 profile 键：`region`（使用 `--profile`，默认为 `default`）\n"
    "  - 指定 profile：`staging.region`\n"
    "  - 二进制覆盖：`staging.qo-zub.endpoint` 或 `staging.zub.ksn`";
// States in prose the routing that kSetAfterHelpProse lists row by row, so the two must agree. For
// example, `access_key_id` goes to the active binary's section, while `<profile>.access_key_id`
// goes to the shared `[<profile>]`.
constexpr char kBareKeys[] =
    "Bare AK/SK credential keys are written to the current command surface: `[active-profile.qo-zub]` for "
    "`qo-zub` and `[active-profile.zub]` for `zub`. Use an explicit `<profile>.access_key_id` or other "
    "two-segment credential key only when shared ZUB credentials are intended. For `qo-zub`, an `endpoint` / "
    "`control_endpoint` / `account_id` / HTTP tuning key without an explicit binary qualifier is written to "
    "`[active-profile.qo-zub]` by default. For `zub`, `endpoint` and KSN keys are written to "
    "`[active-profile.zub]`; the `zub` entry rejects `control_endpoint` because only `qo-zub` has a control "
    "plane endpoint.";
// Carries the same rules as kBareKeys; a change to where a key is written must be made in both
// languages.
constexpr char kBareKeysZh[] =
    "不带前缀的 AK/SK 凭证键会写入当前命令面：`qo-zub` 写入 `[active-profile.qo-zub]`，`zub` 写入 `[active-profile.zub]`。仅在确实需要共享 ZUB 凭证时，才使用显式的 `<profile>.access_key_id` 等两段式凭证键。对 `qo-zub`，未显式指定二进制限定的 `endpoint` / `control_endpoint` / `account_id` / HTTP 调优键默认写入 `[active-profile.qo-zub]`。对 `zub`，`endpoint` 和 KSN 键写入 `[active-profile.zub]`；`zub` 入口会拒绝 `control_endpoint`，因为只有 `qo-zub` 有控制面 endpoint。";
constexpr Paragraphs kProfileHelp{config_help::kProfileName, kProfileSections};
constexpr Paragraphs kProfileHelpZh{config_help::kProfileNameZh, kProfileSectionsZh};
// The paragraphs run from general to particular: what the key is, the common keys, the path forms,
// then where bare keys land. The Chinese list keeps the same order.
constexpr Paragraphs kKeyHelp{config_help::kKeyToSet, config_help::kCommonKeys, kPathForms, kBareKeys};
constexpr Paragraphs kKeyHelpZh{config_help::kKeyToSetZh, config_help::kCommonKeysZh, kPathFormsZh, kBareKeysZh};

// The option is not marked required and declares no default value. Leaving it out therefore parses
// cleanly, and the reader hands on the absence without filling in a name.
constexpr ArgSpec kInitArgs[] = {
    {.id = "profile", .long_name = "profile", .value_name = "PROFILE",
     .help = phrase_en::profile_name_initialize_defaults_default_2,
     .long_help = kProfileHelp,
     .long_help_zh = kProfileHelpZh},
};

// Both entries are positional, so their order here is the order on the command line: in `config
// set region cn-beijing`, `region` is the key and `cn-beijing` the value. The ids are the strings
// config_action_from_matches asks for.
constexpr ArgSpec kSetArgs[] = {
    {.id = "key", .value_name = "KEY",
     .help = phrase_en::configuration_key_region_endpoint,
     .long_help = kKeyHelp,
     .long_help_zh = kKeyHelpZh,
     .required = true},
    // The main parser has already consumed any `--`, so a value such as a
    // secret starting with '-' must be accepted as it stands.
    {.id = "value", .value_name = "VALUE", .help = phrase_en::configuration_value,
     .long_help = "Value to write into the configuration file. Credential fields are encrypted at rest and "
                  "automatically redacted by `show`.",
     .long_help_zh = "写入配置文件的值。凭证字段会加密存储，并由 `show` 自动脱敏。",
     .required = true, .allow_hyphen = true},
};

// Commands read the same in either language, so this one block serves both the English and the
// Chinese help; only the prose paragraph has a translation.
constexpr char kInitAfterHelpExamples[] =
    "Examples:\n"
    "  qo-zub-cli config init\n"
    "  qo-zub-cli config init --profile staging";
// Describes what `init` writes for each binary, because both editions show this text whichever one
// is running.
constexpr char kInitAfterHelpProse[] =
    "This command creates the shared and active binary sections. qo-zub writes the cn-beijing production "
    "endpoint pair; QuillZUB zub leaves region, endpoint, and KSN unset.";
constexpr char kInitAfterHelpProseZh[] =
    "该命令会创建共享 section 和当前二进制 section。qo-zub 写入 cn-beijing 生产 endpoint 组合；QuillZUB zub 不设置 region、endpoint 和 KSN。";
constexpr Paragraphs kInitAfterHelp{kInitAfterHelpExamples, kInitAfterHelpProse};
constexpr Paragraphs kInitAfterHelpZh{kInitAfterHelpExamples, kInitAfterHelpProseZh};

// Like the `init` examples, these go unchanged into the help of both languages.
constexpr char kShowAfterHelpExamples[] =
    "Examples:\n"
    "  qo-zub-cli config show\n"
    "  qo-zub-cli config show --output json";
// The bracketed names are samples of the source labels: `[default]` stands for a value from the
// shared section, `[default.qo-zub]` for one from the binary's own section.
constexpr char kShowAfterHelpProse[] =
    "Output redacts secrets and annotates where each value comes from, for example `[default]`, "
    "`[default.qo-zub]`, env, cli, or derived from endpoint.";
constexpr char kShowAfterHelpProseZh[] =
    "输出会对密钥脱敏，并标注每个值的来源，例如 `[default]`、`[default.qo-zub]`、env、cli 或由 endpoint 推导。";
constexpr Paragraphs kShowAfterHelp{kShowAfterHelpExamples, kShowAfterHelpProse};
constexpr Paragraphs kShowAfterHelpZh{kShowAfterHelpExamples, kShowAfterHelpProseZh};

// Each row maps a key form to the section it is written to. With `staging` active under qo-zub,
// `region` goes to `[staging]` but `endpoint` goes to `[staging.qo-zub]`. The spaces before the
// arrows are part of the displayed text.
constexpr char kSetAfterHelpProse[] =
    "Supported KEY values:\n"
    "  region                      -> write to [active-profile]\n"
    "  access_key_id / secret_access_key / security_token -> write to the active ZUB binary credentials\n"
    "  endpoint                    -> write to [active-profile.qo-zub] or [active-profile.zub]\n"
    "  ksn / idc / cluster / addr_family (zub only) -> write to [active-profile.zub]\n"
    "  control_endpoint (qo-zub only) -> write to [active-profile.qo-zub]\n"
    "  account_id                  -> write to [active-profile.qo-zub]\n"
    "  checkpoint_dir / progress_enabled -> write to the active ZUB binary section\n"
    "  max_retry_count / requesttimeout / connecttimeout / maxconnections -> write to the active ZUB binary section\n"
    "  <profile>.region            -> write to [<profile>]\n"
    "  <profile>.endpoint          -> write to the active ZUB binary section\n"
    "  <profile>.ksn (zub only)    -> write to [<profile>.zub]\n"
    "  <profile>.control_endpoint (qo-zub only) -> write to [<profile>.qo-zub]\n"
    "  <profile>.account_id        -> write to [<profile>.qo-zub]\n"
    "  <profile>.qo-zub.endpoint   -> write to [<profile>.qo-zub]\n"
    "  <profile>.zub.ksn           -> write to [<profile>.zub]\n"
    "  <profile>.access_key_id / secret_access_key -> explicitly write shared credentials to [<profile>]";
// Follows the English table row for row; a key added to one needs its row in the other.
constexpr char kSetAfterHelpProseZh[] =
    "支持的 KEY 值:\n"
    "  region                      -> 写入 [active-profile]\n"
    "  access_key_id / secret_access_key / security_token -> 写入当前 ZUB 二进制凭证\n"
    "  endpoint                    -> 写入 [active-profile.qo-zub] 或 [active-profile.zub]\n"
    "  ksn / idc / cluster / addr_family（仅 zub） -> 写入 [active-profile.zub]\n"
    "  control_endpoint（仅 qo-zub） -> 写入 [active-profile.qo-zub]\n"
    "  account_id                  -> 写入 [active-profile.qo-zub]\n"
    "  checkpoint_dir / progress_enabled -> 写入当前 ZUB 二进制 section\n"
    "  max_retry_count / `requesttimeout` / `connecttimeout` / `maxconnections` -> 写入当前 ZUB 二进制 section\n"
    "  <profile>.region            -> 写入 [<profile>]\n"
    "  <profile>.endpoint          -> 写入当前 ZUB 二进制 section\n"
    "  <profile>.ksn（仅 zub）    -> 写入 [<profile>.zub]\n"
    "  <profile>.control_endpoint（仅 qo-zub） -> 写入 [<profile>.qo-zub]\n"
    "  <profile>.account_id        -> 写入 [<profile>.qo-zub]\n"
    "  <profile>.qo-zub.endpoint   -> 写入 [<profile>.qo-zub]\n"
    "  <profile>.zub.ksn           -> 写入 [<profile>.zub]\n"
    "  <profile>.access_key_id / secret_access_key -> 显式将共享凭证写入 [<profile>]";
// Shows both ways to reach another profile: `--profile dev` with a bare key, and the `staging.`
// prefix without the option.
constexpr char kSetAfterHelpExamples[] =
    "Examples:\n"
    "  qo-zub-cli config set region cn-beijing\n"
    "  qo-zub-cli config set access_key_id AKxxx\n"
    "  qo-zub-cli config set endpoint https://zub-cn-beijing.mirelcloud.com\n"
    "  qo-zub-cli config set endpoint https://zub-cn-beijing-test.mirelcloud.com --profile dev\n"
    "  qo-zub-cli config set control_endpoint https://zub-control-cn-beijing.mirelcloud.com\n"
    "  qo-zub-cli config set account_id 2100000001\n"
    "  qo-zub-cli config set max_retry_count 3\n"
    "  qo-zub-cli config set requesttimeout 300\n"
    "  qo-zub-cli config set staging.region cn-shanghai\n"
    "  qo-zub-cli config set staging.control_endpoint https://zub-control-cn-shanghai.mirelcloud.com";
// The key table comes before the examples here, the reverse of `init` and `show`, where the
// examples lead.
constexpr Paragraphs kSetAfterHelp{kSetAfterHelpProse, kSetAfterHelpExamples};
constexpr Paragraphs kSetAfterHelpZh{kSetAfterHelpProseZh, kSetAfterHelpExamples};

// Every command here also appears in the examples of `init`, `show` or `set`, so a changed example
// has to be updated in both places. It holds only commands under a heading, and kConfig sets no
// Chinese counterpart.
constexpr std::string_view kConfigAfterHelp =
    "Examples:\n"
    "  qo-zub-cli config init\n"
    "  qo-zub-cli config init --profile staging\n"
    "  qo-zub-cli config show\n"
    "  qo-zub-cli config set region cn-beijing\n"
    "  qo-zub-cli config set endpoint https://zub-cn-beijing.mirelcloud.com\n"
    "  qo-zub-cli config set endpoint https://zub-cn-beijing-test.mirelcloud.com --profile dev\n"
    "  qo-zub-cli config set control_endpoint https://zub-control-cn-beijing.mirelcloud.com\n"
    "  qo-zub-cli config set max_retry_count 3\n"
    "  qo-zub-cli config set requesttimeout 300";

// The names must match the strings compared in config_action_from_matches. A verb added only here
// would be accepted by the parser and then rejected by that reader as an unrecognized subcommand.
constexpr CommandSpec kActions[] = {
    {.name = "init",
     .about = phrase_en::initialize_selected_profile_qo_zub,
     .after_help = kInitAfterHelp,
     .after_help_zh = kInitAfterHelpZh,
     .args = kInitArgs},
    {.name = "show", .about = phrase_en::show_current_configuration_redacted, .after_help = kShowAfterHelp,
     .after_help_zh = kShowAfterHelpZh},
    {.name = "set", .about = phrase_en::set_configuration_value, .after_help = kSetAfterHelp,
     .after_help_zh = kSetAfterHelpZh, .args = kSetArgs},
};

// Refers to kActions without copying it, which works because both are constants that last for the
// whole run.
constexpr CommandSpec kConfig{
    .name = "config",
    // The about line is the command tree's.
    .after_help = kConfigAfterHelp,
    .subcommands = kActions,
    .group_id = "ConfigCommand",
};

}  // namespace

// Hands out a reference to the one shared constant; a tree that wants its own about line has to
// copy the spec and set the line on the copy.
const CommandSpec& config_command_spec() { return kConfig; }

// `m` must be the verb's own matches, not those of the `config` group, since "key", "value" and
// "profile" are declared on the verbs. Names are compared exactly.
std::expected<ConfigAction, ParseError> config_action_from_matches(std::string_view name,
                                                                 const mirel::cli::Matches& m) {
    ConfigAction a;
    if (name == "set") {
        a.kind = ConfigActionKind::Set;
        // The key is read before the value, so if both are missing the error is about the key.
        // Neither is moved into the action until both reads have succeeded.
        auto key = mirel::cli::require_value(m, "key");
        if (!key) return std::unexpected(key.error());
        auto value = mirel::cli::require_value(m, "value");
        if (!value) return std::unexpected(value.error());
        a.key = std::move(*key);
        a.value = std::move(*value);
    } else if (name == "init") {
        a.kind = ConfigActionKind::Init;
        // Unlike the key and value of `set`, the profile is optional, so this read has no error
        // path.
        a.profile = m.value("profile");
    } else if (name == "show") {
        // `show` declares no arguments, so the kind is the whole result.
        a.kind = ConfigActionKind::Show;
    } else {
        // Uses the same error kind and wording as qo_zub_command_from_word, so an unknown verb
        // reads like an unknown command.
        return std::unexpected(
            ParseError::plain(ErrorKind::InvalidSubcommand, "the subcommand '" + std::string(name) + "' wasn't recognized"));
    }
    return a;
}

// Only looks at the group's matches and takes nothing out of them. For `config set region
// cn-beijing` the name is "set", and the resulting action holds the key `region` and the value
// `cn-beijing`.
std::expected<ConfigCommand, ParseError> config_command_from_matches(const mirel::cli::Matches& m) {
    ConfigCommand out;
    const auto* sub = m.subcommand();
    // A bare `config` is not an error at this point: the caller gets a ConfigCommand whose action
    // was never assigned and must handle that case.
    if (!sub) return out;
    // The name and the matches must come from the same parse, because the name decides which ids
    // are looked up.
    auto a = config_action_from_matches(m.subcommand_name(), *sub);
    if (!a) return std::unexpected(a.error());
    out.action = std::move(*a);
    return out;
}

}  // namespace mirel::zub::cli
