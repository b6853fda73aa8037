#pragma once
// Argument records whose rows are bound to their fields: each row names its
// id, the record member it fills and its help texts, so one table gives both
// the parser's argument list and the reader. Included only by the argument
// tables of src/zub/cli.

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "cli/parser.hpp"
#include "zub/cli/low_level_args.hpp"

namespace mirel::zub::cli {

template <class R>
using FieldRef = std::variant<std::optional<std::string> R::*, std::string R::*, bool R::*,
                              std::optional<std::uint64_t> R::*, std::uint64_t R::*,
                              std::optional<std::uint32_t> R::*, std::uint32_t R::*, std::uint8_t R::*,
                              std::vector<std::string> R::*, BucketTarget R::*>;

// One argument of a record. Unless overridden, the long flag is the id with
// hyphens and the value name the id in upper case; the kind, and whether the
// parser requires the argument, follow from the member's type (a plain text
// or number without a default is required).
template <class R>
struct Row {
    using Owner = R;  // the record whose members the row names
    std::string_view id;
    FieldRef<R> field;
    std::string_view help{};
    std::string_view help_zh{};
    bool positional = false;
    const char* default_value = nullptr;
    mirel::cli::ValueCheck check = nullptr;
    std::span<const std::string_view> conflicts{};
    std::string_view long_name{};
    std::string_view value_name{};
    std::string_view json_type{};  // as on the parser's row; empty: by the member's type
};

namespace detail {

template <class M>
struct number_of {
    using type = M;
};
template <class N>
struct number_of<std::optional<N>> {
    using type = N;
};

ParseError mismatch_error(std::string_view id, std::string_view why);
std::string_view keep(std::string s);  // stable storage for derived names

// The parser's kind of a field, from the member's type: a switch, a number
// of its width, a repeatable text or a text. A plain text or number is
// required unless the argument has a default.
template <class M>
void set_kind(mirel::cli::ArgSpec& a) {
    using mirel::cli::ValueKind;
    if constexpr (std::is_same_v<M, bool>) a.kind = ValueKind::Flag;
    else if constexpr (std::is_same_v<M, std::uint64_t> || std::is_same_v<M, std::optional<std::uint64_t>>)
        a.kind = ValueKind::U64;
    else if constexpr (std::is_same_v<M, std::uint32_t> || std::is_same_v<M, std::optional<std::uint32_t>> ||
                       std::is_same_v<M, std::uint8_t>)
        a.kind = ValueKind::U32;
    else a.kind = ValueKind::String;
    a.multiple = std::is_same_v<M, std::vector<std::string>>;
    if constexpr (std::is_same_v<M, std::string> || std::is_same_v<M, std::uint64_t> ||
                  std::is_same_v<M, std::uint32_t> || std::is_same_v<M, std::uint8_t>)
        a.required = a.default_value == nullptr;
}

// Takes one field's value out of the parse by its id; the error of a
// required value that is missing, or of a value of another kind.
template <class M>
std::optional<ParseError> read_member(const Matches& m, std::string_view id, M& out) {
    if constexpr (std::is_same_v<M, BucketTarget>) {
        out = BucketTarget::from_arg_matches(m);
    } else if constexpr (std::is_same_v<M, std::optional<std::string>>) {
        out = m.value(id);
    } else if constexpr (std::is_same_v<M, std::vector<std::string>>) {
        out = m.values(id);
    } else if constexpr (std::is_same_v<M, std::string>) {
        auto v = mirel::cli::require_value(m, id);
        if (!v) return v.error();
        out = std::move(*v);
    } else if constexpr (std::is_same_v<M, bool>) {
        auto v = mirel::cli::require_flag(m, id);
        if (!v) return v.error();
        out = *v;
    } else {
        constexpr bool optional = !std::is_integral_v<M>;
        using N = typename number_of<M>::type;
        auto v = m.value(id);
        if (!v) {
            if constexpr (!optional) return mirel::cli::missing_argument_error(id);
            return std::nullopt;
        }
        auto n = mirel::cli::parse_unsigned(*v, static_cast<std::uint64_t>(std::numeric_limits<N>::max()));
        if (!n) return mismatch_error(id, fmt::format("'{}' is not a number of this width", *v));
        out = static_cast<N>(*n);
    }
    return std::nullopt;
}

template <class R>
mirel::cli::ArgSpec arg_of(const Row<R>& row) {
    using mirel::cli::ValueKind;
    mirel::cli::ArgSpec a{.id = row.id, .help = row.help, .help_zh = row.help_zh};
    a.default_value = row.default_value;
    a.check = row.check;
    a.conflicts = row.conflicts;
    a.json_type = row.json_type;
    if (!row.positional) {
        std::string flag(row.id);
        for (auto& c : flag)
            if (c == '_') c = '-';
        a.long_name = row.long_name.empty() ? keep(std::move(flag)) : row.long_name;
    }
    std::string upper(row.id);
    for (auto& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    a.value_name = row.value_name.empty() ? keep(std::move(upper)) : row.value_name;
    std::visit([&](auto member) { set_kind<std::remove_cvref_t<decltype(std::declval<R&>().*member)>>(a); },
               row.field);
    return a;
}

}  // namespace detail

// The parser's rows of a record, in declaration order; a bucket target adds
// the selector's two arguments at its place.
template <class R>
std::span<const mirel::cli::ArgSpec> record_args() {
    static const std::vector<mirel::cli::ArgSpec> args = [] {
        std::vector<mirel::cli::ArgSpec> v;
        for (const auto& row : R::rows()) {
            using Owner = typename std::remove_cvref_t<decltype(row)>::Owner;
            if (std::holds_alternative<BucketTarget Owner::*>(row.field)) {
                for (const auto& a : BucketTarget::args()) v.push_back(a);
                continue;
            }
            v.push_back(detail::arg_of(row));
        }
        return v;
    }();
    return args;
}

// Reads a record in declaration order; the first required value that is
// missing ends the reading with the parser's missing-argument error.
template <class R>
std::expected<R, ParseError> read_record(const Matches& m) {
    R r{};
    for (const auto& row : R::rows()) {
        std::optional<ParseError> err;
        std::visit([&](auto member) { err = detail::read_member(m, row.id, r.*member); }, row.field);
        if (err) return std::unexpected(std::move(*err));
    }
    return r;
}

// One subcommand table: variant names in order, each with its about texts;
// the argument record of row i is alternative i of `Variant`.
struct SubcommandRow {
    std::string_view variant;  // "ListParts"
    std::string_view word;     // "list-parts"
    std::string_view about;
    std::string_view about_zh;
};

template <class Variant, std::size_t I = 0>
std::expected<Variant, ParseError> read_alternative(std::size_t index, const Matches& m) {
    if constexpr (I < std::variant_size_v<Variant>) {
        if (index == I) {
            auto r = read_record<std::variant_alternative_t<I, Variant>>(m);
            if (!r) return std::unexpected(std::move(r.error()));
            return Variant(std::in_place_index<I>, std::move(*r));
        }
        return read_alternative<Variant, I + 1>(index, m);
    } else {
        return std::unexpected(ParseError::plain(mirel::cli::ErrorKind::InvalidSubcommand, "no such subcommand"));
    }
}

template <class Variant, std::size_t... I>
std::vector<std::span<const mirel::cli::ArgSpec>> alternative_args(std::index_sequence<I...>) {
    return {record_args<std::variant_alternative_t<I, Variant>>()...};
}

// The subcommand specs of a table, built once; each names its argument
// group after its record ("Multipart" + "ListParts" + "Args").
template <class Variant>
std::span<const mirel::cli::CommandSpec> subcommand_specs(std::span<const SubcommandRow> table,
                                                          std::string_view record_prefix) {
    static const std::vector<mirel::cli::CommandSpec> specs = [&] {
        auto args = alternative_args<Variant>(std::make_index_sequence<std::variant_size_v<Variant>>{});
        std::vector<mirel::cli::CommandSpec> v;
        for (std::size_t i = 0; i < table.size(); ++i)
            v.push_back({.name = table[i].word,
                         .about = table[i].about,
                         .about_zh = table[i].about_zh,
                         .args = args.at(i),
                         .group_id = detail::keep(fmt::format("{}{}Args", record_prefix, table[i].variant))});
        return v;
    }();
    return specs;
}

// The enum reading: a missing word, or a word outside the table, is the
// parser's missing- or invalid-subcommand error.
template <class Variant>
std::expected<Variant, ParseError> read_action(std::span<const SubcommandRow> table, std::string_view word,
                                               const Matches& m) {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].word == word) return read_alternative<Variant>(i, m);
    return std::unexpected(ParseError::plain(mirel::cli::ErrorKind::InvalidSubcommand,
                                             "the subcommand '" + std::string(word) + "' wasn't recognized"));
}

// The group reading: the action only when a subcommand of the table was
// chosen; otherwise none, and the group's handler decides.
template <class Variant>
std::expected<std::optional<Variant>, ParseError> read_group(std::span<const SubcommandRow> table,
                                                             const Matches& group) {
    const Matches* sub = group.subcommand();
    if (!sub) return std::optional<Variant>{};
    const std::string& word = group.subcommand_name();
    bool known = false;
    for (const auto& row : table) known = known || row.word == word;
    if (!known) return std::optional<Variant>{};
    auto r = read_action<Variant>(table, word, *sub);
    if (!r) return std::unexpected(std::move(r.error()));
    return std::optional<Variant>(std::move(*r));
}

// A group structure's reading: its one field, the optional action.
template <class Command, class Variant>
std::expected<Command, ParseError> read_command(std::span<const SubcommandRow> table, const Matches& group) {
    auto a = read_group<Variant>(table, group);
    if (!a) return std::unexpected(std::move(a.error()));
    return Command{std::move(*a)};
}

// A group's command: its subcommands in table order, its about line and its
// examples.
struct GroupText {
    std::string_view name, about, about_zh, after_help, group_id;
};
template <class Variant>
mirel::cli::CommandSpec group_command(const GroupText& t, std::span<const SubcommandRow> table) {
    return {.name = t.name,
            .about = t.about,
            .about_zh = t.about_zh,
            .after_help = t.after_help,
            .subcommands = subcommand_specs<Variant>(table, t.group_id.substr(0, t.group_id.find("Command"))),
            .group_id = t.group_id};
}

// The enum reading from the group's own parse: no subcommand is the
// parser's missing-subcommand error.
template <class Variant>
std::expected<Variant, ParseError> read_action(std::span<const SubcommandRow> table, const Matches& group) {
    if (!group.subcommand())
        return std::unexpected(ParseError::plain(mirel::cli::ErrorKind::MissingSubcommand,
                                                 "a subcommand is required but one was not provided"));
    return read_action<Variant>(table, group.subcommand_name(), *group.subcommand());
}

// True exactly for the table's words, compared whole and case-sensitively.
bool accepts_subcommand(std::span<const SubcommandRow> table, std::string_view word);

}  // namespace mirel::zub::cli
