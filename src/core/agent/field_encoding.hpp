#pragma once
// Member kinds the output records of this module use beyond those the record
// framework knows: a free-form JSON value held in a JsonBox, and a single
// Unicode character (written as a one-character UTF-8 string, not a number).
// Records include this before declaring their field tables.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/envelope.hpp"  // JsonBox
#include "core/support/record.hpp"
#include "core/support/utf8.hpp"

namespace mirel::rec {

template <>
struct Codec<JsonBox> {
    static void write(const JsonBox& v, nlohmann::json& out) { detail::copy(out, v.get()); }
    static void read_json(JsonIn& in, JsonBox& v) { in.read_value(v.get()); }
    static void read_xml(const xml::Element&, JsonBox&) { detail::xml_unsupported("a JSON value"); }
};

template <>
struct Codec<char32_t> {
    static void write(char32_t v, nlohmann::json& out) { detail::set_string(out, utf8::encode(v)); }
    static void read_json(JsonIn& in, char32_t& v) {
        auto s = in.read_string("a character");
        auto c = utf8::single_char(s);
        if (!c) in.invalid_value("string", "a character");
        v = *c;
    }
    static void read_xml(const xml::Element& e, char32_t& v) {
        auto c = utf8::single_char(detail::xml_text(e));
        if (!c) detail::xml_unsupported("a character");
        v = *c;
    }
};

}  // namespace mirel::rec
