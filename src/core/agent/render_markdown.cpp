// The markdown form: a report of the envelope, values rendered recursively.

#include <algorithm>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "core/agent/render.hpp"
#include "core/agent/render_detail.hpp"

namespace mirel {

using nlohmann::json;

namespace {

bool is_markdown_scalar(const json& v) { return !v.is_array() && !v.is_object(); }

bool is_container(const json& v) { return v.is_array() || v.is_object(); }

// A null pointer means the row lacks this column; it and a JSON null both leave the cell blank,
// unlike the `_null_` that render_markdown_value_to prints. In strings each '|' becomes "\|" so
// that it can't end the table cell early.
void append_cell(std::string& out, const json* value) {
    if (!value || value->is_null()) return;
    if (value->is_string()) {
        const auto& s = value->get_ref<const std::string&>();
        // Start of the bytes not yet copied. For "a|b" the loop copies "a", writes "\|" and sets
        // run to 2, and the final append adds "b". If the text ends in '|', run equals the size,
        // which append accepts and copies nothing.
        std::size_t run = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '|') {
                out.append(s, run, i - run);
                out += "\\|";
                run = i + 1;
            }
        }
        out.append(s, run, std::string::npos);
        return;
    }
    render_detail::append_cell_text(out, *value);
}

// Length of `text` without trailing Unicode white space.
std::size_t trimmed_end(std::string_view text) {
    // Works on UTF-8 bytes from the back, one white space character per pass. For "a", U+00A0,
    // space, line feed (5 bytes) end goes 5, 4, 3, 1. Whole sequences are matched, so the cut
    // never splits a character.
    std::size_t end = text.size();
    while (end > 0) {
        const auto b = static_cast<unsigned char>(text[end - 1]);
        if (b == ' ' || (b >= 0x09 && b <= 0x0D)) {
            --end;
            continue;
        }
        // Multi-byte white space: U+0085, U+00A0, U+1680, U+2000..U+200A,
        // U+2028, U+2029, U+202F, U+205F, U+3000.
        auto ends_with = [&](std::string_view suffix) {
            // Compares against the part that is still kept, since `end` is captured by reference
            // and shrinks between passes.
            return end >= suffix.size() && text.substr(end - suffix.size(), suffix.size()) == suffix;
        };
        static constexpr std::string_view wide_spaces[] = {
            "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
            "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
            "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
            "\xE3\x80\x80"};
        bool found = false;
        for (auto w : wide_spaces) {
            if (ends_with(w)) {
                end -= w.size();
                found = true;
                break;
            }
        }
        if (!found) break;
    }
    return end;
}

// Renders each element into a buffer, trims it and writes it as one list item. Trimming is needed
// because render_markdown_value_to ends its output with a line feed: the number 5 arrives as "`5`"
// plus a line feed and leaves as "- `5`".
void append_list(std::string& out, const json& array, std::size_t depth) {
    std::string item;
    for (const auto& e : array) {
        item.clear();
        // The deeper level keeps an object inside a list from being drawn as a Field/Value table,
        // which is reserved for depth 0; it gets headings instead.
        render_markdown_value_to(item, e, depth + 1);
        const std::string_view text(item.data(), trimmed_end(item));
        if (text.find('\n') == std::string_view::npos) {
            out += "- ";
            out += text;
            out.push_back('\n');
            continue;
        }
        // Text of several lines starts below the bullet, each line indented by two spaces, so that
        // nested lists, tables and code fences remain part of this item.
        out += "- \n";
        std::size_t start = 0;
        while (true) {
            const auto nl = text.find('\n', start);
            std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
            // Drops the carriage return of a CRLF break. The last line needs no such step, as
            // trimmed_end has already removed one there.
            if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
            out += "  ";
            out += line;
            out.push_back('\n');
            if (nl == std::string_view::npos) break;
            start = nl + 1;
        }
    }
}

// Every element must be an object, which the caller has checked. Columns appear in the order their
// keys are first met: [{"b":1},{"a":2,"b":3}] gives b, a, and the first row reads "| 1 |  |"
// because it has no "a".
void append_object_table(std::string& out, const json& array) {
    // Both containers hold views of the keys inside `array`, so the array must stay unchanged
    // until the rows are written.
    std::vector<std::string_view> columns;
    std::unordered_set<std::string_view> seen;
    for (const auto& e : array)
        for (auto it = e.begin(); it != e.end(); ++it)
            if (seen.insert(std::string_view(it.key())).second) columns.push_back(it.key());

    out += "| ";
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c) out += " | ";
        out += columns[c];
    }
    out += " |\n|";
    for (std::size_t c = 0; c < columns.size(); ++c) out += " --- |";
    out.push_back('\n');
    for (const auto& e : array) {
        const auto& m = e.get_ref<const json::object_t&>();
        out += "| ";
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (c) out += " | ";
            auto it = m.find(columns[c]);
            append_cell(out, it == m.end() ? nullptr : &it->second);
        }
        out += " |\n";
    }
}

// The result points into `value` or at `fallback`, so both must outlive it. A member of another
// type is treated like a missing one.
std::string_view string_or(const json& value, const char* name, std::string_view fallback) {
    auto it = value.find(name);
    return it != value.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>()) : fallback;
}

}  // namespace

std::string markdown_cell_text(const json* value) {
    std::string out;
    append_cell(out, value);
    return out;
}

// Appends to `out` and recurses through append_list and through the object branch below. `depth`
// counts the nesting: it picks the heading level and allows the Field/Value table only at 0.
void render_markdown_value_to(std::string& out, const json& value, std::size_t depth) {
    switch (value.type()) {
        case json::value_t::null:
            out += "_null_\n";
            return;
        case json::value_t::string: {
            const auto& s = value.get_ref<const std::string&>();
            if (s.empty()) {
                out += "_(empty)_\n";
            } else if (s.find('\n') != std::string::npos) {
                // A fence keeps the line breaks of the text, which markdown would otherwise join
                // into one paragraph.
                out += "```\n";
                out += s;
                out += "\n```\n";
            } else {
                out += s;
                out.push_back('\n');
            }
            return;
        }
        case json::value_t::array: {
            if (value.empty()) {
                out += "_(empty list)_\n";
                return;
            }
            // A table needs every element to be an object without nested arrays or objects. A
            // single nested value in any row turns the whole array into a list.
            const bool table = std::all_of(value.begin(), value.end(), [](const json& e) {
                return e.is_object() && std::none_of(e.begin(), e.end(), is_container);
            });
            if (table) {
                append_object_table(out, value);
            } else {
                append_list(out, value, depth);
            }
            return;
        }
        case json::value_t::object: {
            if (value.empty()) {
                out += "_(empty object)_\n";
                return;
            }
            // Only a flat object at the top of a section becomes a Field/Value table. The same
            // object further down is written as headings.
            if (depth == 0 && std::all_of(value.begin(), value.end(), is_markdown_scalar)) {
                out += "| Field | Value |\n| --- | --- |\n";
                for (auto it = value.begin(); it != value.end(); ++it) {
                    out += "| `";
                    out += it.key();
                    out += "` | ";
                    append_cell(out, &it.value());
                    out += " |\n";
                }
                return;
            }
            // Depth 0 gives "###", one below the "## Data" style sections of render_markdown_to.
            // Depth 3 and beyond stay at six, the deepest heading markdown has.
            const std::size_t level = std::min<std::size_t>(depth + 3, 6);
            for (auto it = value.begin(); it != value.end(); ++it) {
                out.append(level, '#');
                out.push_back(' ');
                out += it.key();
                out += "\n\n";
                render_markdown_value_to(out, it.value(), depth + 1);
                out.push_back('\n');
            }
            return;
        }
        default:
            // boolean or number: inline code
            out.push_back('`');
            render_detail::append_cell_text(out, value);
            out += "`\n";
            return;
    }
}

std::string render_markdown_value(const json& value, std::size_t depth) {
    std::string out;
    render_markdown_value_to(out, value, depth);
    return out;
}

// Anything but an object with both "status" and "command" is rendered as a bare value. This test
// is looser than is_envelope: a "status" that is not a string still gets the report, with
// `unknown` shown in its place.
void render_markdown_to(std::string& out, const json& value) {
    if (!value.is_object() || !value.contains("status") || !value.contains("command")) {
        render_markdown_value_to(out, value, 0);
        return;
    }
    out += "# `";
    out += string_or(value, "command", "(unknown command)");
    out += "`\n\n";
    const auto status = string_or(value, "status", "unknown");
    if (status == "success") {
        out += "**Status:** \u2705 success\n\n";
    } else if (status == "error") {
        out += "**Status:** \u274C error\n\n";
    } else {
        out += "**Status:** `";
        out += status;
        out += "`\n\n";
    }
    if (auto it = value.find("request_id"); it != value.end() && it->is_string()) {
        out += "**Request ID:** `";
        out += it->get_ref<const std::string&>();
        out += "`\n\n";
    }
    // A member that is present but null still gets its section, with `_null_` as the body;
    // "pagination" below is left out when null. Each section restarts at depth 0, so a flat object
    // in it becomes a table.
    if (auto it = value.find("error"); it != value.end()) {
        out += "## Error\n\n";
        render_markdown_value_to(out, *it, 0);
        out.push_back('\n');
    }
    if (auto it = value.find("data"); it != value.end()) {
        out += "## Data\n\n";
        render_markdown_value_to(out, *it, 0);
        out.push_back('\n');
    }
    if (auto it = value.find("pagination"); it != value.end() && !it->is_null()) {
        out += "## Pagination\n\n";
        render_markdown_value_to(out, *it, 0);
        out.push_back('\n');
    }
}

std::string render_markdown(const json& value) {
    std::string out;
    render_markdown_to(out, value);
    return out;
}

}  // namespace mirel
