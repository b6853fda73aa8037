// Records, subcommand table and group help of `qo-zub turbo`.
#include "zub/cli/turbo_args.hpp"

#include "zub/cli/core_rows.hpp"
#include "zub/cli/group_about.hpp"
#include "zub/cli/phrase_texts.hpp"
#include "zub/cli/target_values.hpp"

namespace mirel::zub::cli {

namespace {

// Row order is the link to TurboAction: read_alternative uses the row's index as the variant's, so
// `close` at index 3 has to stay with TurboCloseArgs. A row beyond the variant's size would make
// args.at(i) throw when the specs are built.
constexpr SubcommandRow kTurboTable[] = {
    {"Open", "open", "Open a turbo channel for an object", "为对象打开 Turbo 通道"},
    {"Append", "append", "Append data to a turbo object", "向 Turbo 对象追加数据"},
    {"List", "list", "List turbo sessions", "列出 Turbo 会话"},
    {"Close", "close", "Close a turbo channel", "关闭 Turbo 通道"},
};

constexpr std::string_view kTurboAfterHelp =
    "Examples:\n"
    "  qo-zub-cli turbo open --bucket mybucket --key file.bin\n"
    "  qo-zub-cli turbo append --bucket mybucket --key file.bin --body file://part1 --turbo-token xxx\n"
    "  qo-zub-cli turbo list --bucket mybucket\n"
    "  qo-zub-cli turbo close --bucket mybucket --key file.bin --turbo-token xxx";

// Rows used by several of the commands, written once so that their help texts stay the same. The
// first argument is a member's name, so a record that uses one of them needs a member of that
// name.
#define TRAFFIC_BPS ZUB_TEXT_NUMBER_ROW(traffic_limit, "Traffic limit in bps", "流量限制（比特每秒）")
#define GUARD ZUB_ROW(if_match_guard_object, "Guard object match condition", "保护对象匹配条件")
#define TOKEN ZUB_ROW(turbo_token, "Turbo token", "Turbo 令牌")
#define MD5 ZUB_ROW(content_md5, "Content-MD5 header", "Content-MD5 请求头")
#define CRC ZUB_ROW(hash_crc64ecma, "CRC64 checksum", "CRC64 校验值")

}  // namespace

std::span<const Row<TurboOpenArgs>> TurboOpenArgs::rows() {
    using R = TurboOpenArgs;
    // Rows are read in this order, and the first error ends the reading. `mode` has a default, so
    // set_kind does not require it; its check turns down `2` with `2 is not in 0..=1`.
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET,
        ZUB_ROW(content_type, "Content type", "内容类型"),
        MD5,
        CRC,
        TRAFFIC_BPS,
        GUARD,
        // Only the two open modes; the service would take more.
        Row<R>{.id = "mode", .field = &R::mode, .help = "Open mode query value (0=create open, 1=write open)",
               .help_zh = "打开模式查询参数值（0=创建打开，1=写入打开）", .default_value = "0",
               .check = ranged_integer<0, 1>, .json_type = "string"},
        ZUB_GRANTS_PERMISSION,
    };
    return k;
}

std::span<const Row<TurboAppendArgs>> TurboAppendArgs::rows() {
    using R = TurboAppendArgs;
    // `body` is a plain string in the record, not an optional one, so set_kind makes it required
    // unless its row carries a default.
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET_AS(phrase_en::object_path_zub_bucket_key, "对象路径（zub://bucket/key）"),
        ZUB_ROW(body, "Data to append (file path or inline)", "要追加的数据（文件路径或内联数据）"),
        TOKEN,
        MD5,
        CRC,
        TRAFFIC_BPS,
        GUARD,
        ZUB_GRANTS_PERMISSION,
    };
    return k;
}

std::span<const Row<TurboListArgs>> TurboListArgs::rows() {
    using R = TurboListArgs;
    // The record's `bucket` is a BucketTarget, for which record_args puts the selector's two
    // arguments at this place in the list.
    static constexpr Row<R> k[] = {
        ZUB_BUCKET_TARGET,
        ZUB_ROW(key, "Object key", "对象键"),
        ZUB_ROW(marker, "Marker for pagination", "分页标记"),
        ZUB_ROW(max_keys, "Maximum keys per response", "每次响应的最大 Key 数"),
        ZUB_ROW(prefix, "Prefix filter", "前缀过滤"),
        ZUB_ROW(encoding_type, "Encoding type", "编码类型"),
    };
    return k;
}

std::span<const Row<TurboCloseArgs>> TurboCloseArgs::rows() {
    using R = TurboCloseArgs;
    static constexpr Row<R> k[] = {
        ZUB_OBJECT_TARGET, TRAFFIC_BPS, GUARD, TOKEN, ZUB_GRANTS_PERMISSION,
    };
    return k;
}

std::span<const SubcommandRow> turbo_subcommand_table() { return kTurboTable; }

// A group without a subcommand, or with a word outside the table, gives a TurboCommand with an
// empty action, not an error.
std::expected<TurboCommand, ParseError> TurboCommand::from_arg_matches(const Matches& group) {
    return read_command<TurboCommand, TurboAction>(kTurboTable, group);
}

const mirel::cli::CommandSpec& turbo_command_spec() {
    // Built on the first call and kept, so the returned reference stays valid. group_command cuts
    // `TurboCommand` before `Command` and puts `Turbo` in front of each variant name: the first
    // row gets the group id `TurboOpenArgs`.
    static const auto spec = group_command<TurboAction>(
        {.name = "turbo",
         .about = group_about("turbo").about,
         .about_zh = group_about("turbo").about_zh,
         .after_help = kTurboAfterHelp,
         .group_id = "TurboCommand"},
        kTurboTable);
    return spec;
}

}  // namespace mirel::zub::cli
