#pragma once
// Helpers shared by the renderer translation units (not a public interface).

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace mirel::render_detail {

using json = nlohmann::json;

// An output value counts as an envelope when it is an object whose "status"
// is a string and which has a "command" member of any kind.
inline bool is_envelope(const json& v) {
    if (!v.is_object()) return false;
    auto st = v.find("status");
    return st != v.end() && st->is_string() && v.contains("command");
}

// Appends the JSON text of a number (integers in decimal, doubles in the
// shortest form that reads back; non-finite doubles as null).
void append_number(std::string& out, const json& number);

// Appends compact JSON of any value; false (and `out` unchanged) when the value
// cannot be written, e.g. a string that is not valid UTF-8.
bool append_compact_json(std::string& out, const json& value);

// Appends the cell text of a value (see value_to_cell_text).
void append_cell_text(std::string& out, const json& value);

// Cell text without copying when the value is a string; otherwise the text is
// built in `scratch` and a view of it returned.
std::string_view cell_text_view(const json& value, std::string& scratch);

}  // namespace mirel::render_detail
