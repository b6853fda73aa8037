#pragma once
// The nesting bound of JSON text read from outside: the JSON library nests
// (and prints) recursively, so a document of a few hundred kilobytes of "["
// would exhaust the stack. Checked on the text, before any parsing.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace mirel {

// "recursion limit exceeded at line L column C" for a document nested 128
// levels deep or more (brackets inside strings do not count), else none.
std::optional<std::string> check_json_depth(std::string_view text);

// The value of JSON text from outside (replies, files): the depth check first,
// then the parser. Errors: the depth text, or "invalid JSON document".
std::expected<nlohmann::json, std::string> parse_json_bounded(std::string_view text);

}  // namespace mirel
