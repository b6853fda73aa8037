/*
 * Bounds the nesting of JSON text with one linear scan before the parser sees it.
 * parse_json_bounded stops at the scan's error, so text that is too deep never reaches the
 * recursive parser.
 */
#include "core/support/json_depth.hpp"

#include <cstddef>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace mirel {

std::optional<std::string> check_json_depth(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    std::size_t line = 1, line_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n') {
            ++line;
            line_start = i + 1;
        }
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // The 128th open bracket fails and 127 pass: 128 times "[" at the start of a text is
            // reported at column 128, counted in bytes from 1.
            if (++depth >= 128)
                return fmt::format("recursion limit exceeded at line {} column {}", line, i + 1 - line_start);
        } else if (c == ']' || c == '}') {
            if (depth > 0) --depth;
        }
    }
    return std::nullopt;
}

std::expected<nlohmann::json, std::string> parse_json_bounded(std::string_view text) {
    if (auto deep = check_json_depth(text)) return std::unexpected(std::move(*deep));
    // With exceptions off, bad text comes back as a discarded value.
    auto v = nlohmann::json::parse(text, nullptr, false);
    if (v.is_discarded()) return std::unexpected(std::string("invalid JSON document"));
    return v;
}

}  // namespace mirel
