#pragma once
// One row binds one declared option to one field of its record: the parser's
// argument table, the reader and the Chinese help pairs all come from the
// same rows, so no option name is written twice.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/parser.hpp"
#include "zub/cli/low_level_args.hpp"

namespace mirel::zub::cli {

// An English text and its Chinese counterpart, kept side by side.
struct Text {
    std::string_view en, zh;
};

// The field an option fills; its type gives the option's kind: an optional
// text, a required text, a switch, a repeatable text, or the bucket target
// (the positional zub://bucket and --bucket).
template <class R>
using Member = std::variant<std::optional<std::string> R::*, std::string R::*, bool R::*,
                            std::vector<std::string> R::*, BucketTarget R::*>;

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
    using mirel::cli::ValueKind;
    std::vector<ArgSpec> out;
    for (const auto& f : fields) {
        if (std::holds_alternative<BucketTarget R::*>(f.member)) {
            for (const auto& a : BucketTarget::args()) out.push_back(a);
            continue;
        }
        ArgSpec a{.id = f.id, .long_name = f.long_name, .value_name = f.value_name, .help = f.help.en,
                  .aliases = f.aliases};
        if (std::holds_alternative<bool R::*>(f.member)) a.kind = ValueKind::Flag;
        a.required = std::holds_alternative<std::string R::*>(f.member);
        a.multiple = std::holds_alternative<std::vector<std::string> R::*>(f.member);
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
        if (auto p = std::get_if<std::optional<std::string> R::*>(&f.member)) {
            r.**p = m.value(f.id);
        } else if (auto p = std::get_if<std::string R::*>(&f.member)) {
            auto v = mirel::cli::require_value(m, f.id);
            if (v) r.**p = std::move(*v);
            else err = v.error();
        } else if (auto p = std::get_if<bool R::*>(&f.member)) {
            auto v = mirel::cli::require_flag(m, f.id);
            if (v) r.**p = *v;
            else err = v.error();
        } else if (auto p = std::get_if<std::vector<std::string> R::*>(&f.member)) {
            r.**p = m.values(f.id);
        } else if (auto p = std::get_if<BucketTarget R::*>(&f.member)) {
            r.**p = BucketTarget::from_arg_matches(m);
        }
        if (err) return std::unexpected(std::move(*err));
    }
    return r;
}

template <class R>
void field_texts(std::span<const Field<R>> fields, std::vector<Text>& out) {
    for (const auto& f : fields)
        if (!f.help.en.empty()) out.push_back(f.help);
}

template <class R, std::size_t N>
std::span<const Field<R>> fields_span(const Field<R> (&a)[N]) {
    return a;
}

// The argument table, texts and reader of one declared structure, without its
// record type: what a subcommand row needs.
struct ArgsDecl {
    std::span<const mirel::cli::ArgSpec> (*specs)() = nullptr;
    void (*texts)(std::vector<Text>&) = nullptr;
    std::optional<mirel::cli::ParseError> (*read)(const mirel::cli::Matches&) = nullptr;
};

template <auto& Fields>
std::span<const mirel::cli::ArgSpec> specs_of() {
    static const auto v = field_specs(fields_span(Fields));
    return v;
}
template <auto& Fields>
void texts_of(std::vector<Text>& out) {
    field_texts(fields_span(Fields), out);
}
template <auto& Fields>
std::optional<mirel::cli::ParseError> read_check(const mirel::cli::Matches& m) {
    auto r = read_fields(m, fields_span(Fields));
    if (!r) return r.error();
    return std::nullopt;
}
template <auto& Fields>
inline constexpr ArgsDecl decl_of{&specs_of<Fields>, &texts_of<Fields>, &read_check<Fields>};

}  // namespace mirel::zub::cli
