#pragma once
// One row binds one declared option to one field of its record: the parser's
// argument table (with the Chinese help beside the English) and the reader
// come from the same rows, so no option name is written twice.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/parser.hpp"
#include "zub/cli/low_level_args.hpp"
#include "zub/cli/record_rows.hpp"

namespace mirel::zub::cli {

// An English text and its Chinese counterpart, kept side by side.
struct Text {
    std::string_view en, zh;
};

// The field an option fills; its type gives the option's kind, as for the
// core groups' rows.
template <class R>
using Member = FieldRef<R>;

template <class R>
struct Field {
    Member<R> member;
    std::string_view id{};
    std::string_view long_name{};
    std::string_view value_name{};
    Text help{};
    std::span<const std::string_view> aliases{};
};

template <class R>
std::vector<mirel::cli::ArgSpec> field_specs(std::span<const Field<R>> fields) {
    using mirel::cli::ArgSpec;
    std::vector<ArgSpec> out;
    for (const auto& f : fields) {
        if (std::holds_alternative<BucketTarget R::*>(f.member)) {
            for (const auto& a : BucketTarget::args()) out.push_back(a);
            continue;
        }
        ArgSpec a{.id = f.id, .long_name = f.long_name, .value_name = f.value_name, .help = f.help.en,
                  .help_zh = f.help.zh, .aliases = f.aliases};
        std::visit(
            [&](auto member) { detail::set_kind<std::remove_cvref_t<decltype(std::declval<R&>().*member)>>(a); },
            f.member);
        out.push_back(a);
    }
    return out;
}

// Takes every field in row order; the first missing required value (or
// undeclared switch) ends the reading with the parser's missing-argument error.
template <class R>
std::expected<R, mirel::cli::ParseError> read_fields(const mirel::cli::Matches& m, std::span<const Field<R>> fields) {
    R r{};
    for (const auto& f : fields) {
        std::optional<mirel::cli::ParseError> err;
        std::visit([&](auto member) { err = detail::read_member(m, f.id, r.*member); }, f.member);
        if (err) return std::unexpected(std::move(*err));
    }
    return r;
}

template <class R, std::size_t N>
std::span<const Field<R>> fields_span(const Field<R> (&a)[N]) {
    return a;
}

// The argument table and reader of one declared structure, without its
// record type: what a subcommand row needs.
struct ArgsDecl {
    std::span<const mirel::cli::ArgSpec> (*specs)() = nullptr;
    std::optional<mirel::cli::ParseError> (*read)(const mirel::cli::Matches&) = nullptr;
};

template <auto& Fields>
std::span<const mirel::cli::ArgSpec> specs_of() {
    static const auto v = field_specs(fields_span(Fields));
    return v;
}
template <auto& Fields>
std::optional<mirel::cli::ParseError> read_check(const mirel::cli::Matches& m) {
    auto r = read_fields(m, fields_span(Fields));
    if (!r) return r.error();
    return std::nullopt;
}
template <auto& Fields>
inline constexpr ArgsDecl decl_of{&specs_of<Fields>, &read_check<Fields>};

}  // namespace mirel::zub::cli
