#pragma once
// Text in output values is made fit for its reader before it is printed:
// valid UTF-8 everywhere, and no terminal control sequences in the forms
// meant for people.

#include <nlohmann/json_fwd.hpp>

namespace mirel {

enum class TextRepair {
    // Invalid bytes in strings and member names become U+FFFD.
    Utf8,
    // Also: control characters other than line feed and tab become visible
    // escapes (utf8::escape_controls), for the table and markdown forms.
    Terminal,
};

// Whether some string or member name in `value` needs `mode`.
bool needs_text_repair(const nlohmann::json& value, TextRepair mode);
// Applies `mode` to every string and member name in place.
void repair_text(nlohmann::json& value, TextRepair mode);
void repair_text(nlohmann::ordered_json& value, TextRepair mode);

}  // namespace mirel
