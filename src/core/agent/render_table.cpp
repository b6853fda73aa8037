// The table and csv forms.
//
// Large listings are rendered without building a grid of cell strings: the
// table asks a cell source twice, once to measure the columns and once to
// write, and string cells are read straight from the value tree.

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "core/agent/render.hpp"
#include "core/agent/render_detail.hpp"
#include "core/support/display_width.hpp"
#include "core/support/utf8.hpp"

namespace mirel {

using nlohmann::json;
using render_detail::append_cell_text;
using render_detail::cell_text_view;
using render_detail::is_envelope;

namespace {

// Cell texts by (row, column); a view is valid until the next call with the
// same scratch string.
class CellSource {
public:
    virtual ~CellSource() = default;
    virtual std::size_t rows() const = 0;
    virtual std::size_t cols() const = 0;
    virtual std::string_view header(std::size_t c) const = 0;
    virtual std::string_view cell(std::size_t r, std::size_t c, std::string& scratch) const = 0;
};

// Cells that already exist as strings. The header sets the number of columns: a shorter row is
// filled with blanks and cells beyond the header are not read.
class GridSource : public CellSource {
public:
    GridSource(const std::vector<std::string>& header, const std::vector<TableRow>& rows)
        : header_(header), rows_(rows) {}
    std::size_t rows() const override { return rows_.size(); }
    std::size_t cols() const override { return header_.size(); }
    std::string_view header(std::size_t c) const override { return header_[c]; }
    std::string_view cell(std::size_t r, std::size_t c, std::string&) const override {
        return c < rows_[r].size() ? std::string_view(rows_[r][c]) : std::string_view();
    }

private:
    // Held by reference, so the header and rows must outlive the source.
    const std::vector<std::string>& header_;
    const std::vector<TableRow>& rows_;
};

// "index", "value": position and cell text of each element.
class IndexSource : public CellSource {
public:
    explicit IndexSource(const json& elements) : elements_(elements) {}
    std::size_t rows() const override { return elements_.size(); }
    std::size_t cols() const override { return 2; }
    std::string_view header(std::size_t c) const override { return c == 0 ? "index" : "value"; }
    std::string_view cell(std::size_t r, std::size_t c, std::string& scratch) const override {
        if (c == 0) {
            // Enough for any 64-bit index, which has at most 20 digits. to_chars writes no
            // terminating zero, so the text ends at res.ptr.
            char buf[24];
            auto res = std::to_chars(buf, buf + sizeof buf, r);
            scratch.assign(buf, res.ptr);
            return scratch;
        }
        return cell_text_view(elements_[r], scratch);
    }

private:
    const json& elements_;
};

// Returns null both when `object` is not an object and when the name is missing. A member whose
// value is JSON null gives a valid pointer to that null, so callers can tell the two apart.
const json* member(const json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    // std::map<std::string, json, std::less<>> lookup without a temporary string.
    const auto& m = object.get_ref<const json::object_t&>();
    auto it = m.find(name);
    return it == m.end() ? nullptr : &it->second;
}

// One row per object element, one column per name.
class ObjectRowsSource : public CellSource {
public:
    ObjectRowsSource(const json& elements, const std::vector<std::string>& columns)
        : elements_(elements), columns_(columns) {}
    std::size_t rows() const override { return elements_.size(); }
    std::size_t cols() const override { return columns_.size(); }
    std::string_view header(std::size_t c) const override { return columns_[c]; }
    std::string_view cell(std::size_t r, std::size_t c, std::string& scratch) const override {
        const json* m = member(elements_[r], columns_[c]);
        // An element without this column shows a blank cell.
        return m ? cell_text_view(*m, scratch) : std::string_view();
    }

private:
    const json& elements_;
    const std::vector<std::string>& columns_;
};

// Display width of the widest line, and the number of lines.
struct Extent {
    std::size_t width = 0;
    // Starts at one because even an empty text takes up a line in its row.
    std::size_t lines = 1;
};

// Splits at line feeds and keeps the largest width: "ab\ncde" gives width 3 and 2 lines. A line
// feed at the end opens one more, empty line, so "a\n" also counts 2, and line_of splits the same
// way.
Extent measure(std::string_view text) {
    Extent e;
    std::size_t start = 0;
    while (true) {
        const auto nl = text.find('\n', start);
        const auto line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        e.width = std::max(e.width, display_width(line));
        if (nl == std::string_view::npos) break;
        ++e.lines;
        start = nl + 1;
    }
    return e;
}

// Line `k` of a cell text (empty past its last line).
std::string_view line_of(std::string_view text, std::size_t k) {
    // Skips k line feeds from the start on every call, then returns the text up to the next one. A
    // cell with fewer lines than its row yields empty text, which append_row pads with spaces.
    std::size_t start = 0;
    for (std::size_t i = 0; i < k; ++i) {
        const auto nl = text.find('\n', start);
        if (nl == std::string_view::npos) return {};
        start = nl + 1;
    }
    const auto nl = text.find('\n', start);
    return text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
}

// Each column is filled to its width plus 2, matching the space append_row puts on either side of
// a cell. Widths 3 and 1 with '+', '-', '+', '+' give "+-----+---+".
void append_rule(std::string& out, const std::vector<std::size_t>& widths, char left, char fill, char cross,
                 char right) {
    out.push_back(left);
    for (std::size_t c = 0; c < widths.size(); ++c) {
        if (c) out.push_back(cross);
        out.append(widths[c] + 2, fill);
    }
    out.push_back(right);
    out.push_back('\n');
}

// Writes one table row, which spans as many text lines as its tallest cell. widths[c] must be at
// least the display width of every line in cells[c]; otherwise the unsigned subtraction for the
// padding wraps around. The measuring pass in write_table ensures this.
void append_row(std::string& out, const std::vector<std::string_view>& cells, const std::vector<std::size_t>& widths) {
    std::size_t lines = 1;
    // Most of the work is skipped when no cell holds a line feed: the cells are then written as
    // they are, without measure or line_of.
    bool simple = true;
    for (auto t : cells)
        if (t.find('\n') != std::string_view::npos) simple = false;
    if (!simple)
        for (auto t : cells) lines = std::max(lines, measure(t).lines);
    for (std::size_t k = 0; k < lines; ++k) {
        out.push_back('|');
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c) out.push_back('|');
            const auto line = simple ? cells[c] : line_of(cells[c], k);
            out.push_back(' ');
            out += line;
            // Pads by display width, not by bytes, so the bars line up under multi-byte text. "ab"
            // in a column of width 4 gets 4 - 2 + 1 = 3 spaces.
            out.append(widths[c] - display_width(line) + 1, ' ');
        }
        out += "|\n";
    }
}

// Writes the bordered table; no final line break.
void write_table(std::string& out, const CellSource& src) {
    const std::size_t ncols = src.cols();
    if (ncols == 0) return;  // nothing to draw without columns
    // Filled completely by the measuring pass before anything is drawn, since even the top rule
    // needs the final widths. The source must therefore return the same texts in both passes.
    std::vector<std::size_t> widths(ncols, 0);
    // One buffer per column, because the drawing pass holds views of a whole row at once. With a
    // shared buffer, each built cell would overwrite the one before it.
    std::vector<std::string> scratch(ncols);
    // The measuring pass also sizes the text, so it is allocated once.
    std::size_t lines = 0;
    std::size_t excess = 0;  // bytes beyond one per column (wide and multi-byte text)
    // Folds one text into its column's width and the byte estimate, and returns its line count so
    // that the caller can find the tallest cell of the row.
    auto take = [&](std::size_t c, std::string_view text) {
        const Extent e = measure(text);
        widths[c] = std::max(widths[c], e.width);
        // A two-byte character of width 1 adds 1 here. The min keeps the unsigned difference from
        // wrapping if the width exceeds the byte count.
        excess += text.size() - std::min(text.size(), e.width);
        return e.lines;
    };
    std::size_t header_lines = 1;
    for (std::size_t c = 0; c < ncols; ++c) header_lines = std::max(header_lines, take(c, src.header(c)));
    lines += header_lines;
    for (std::size_t r = 0; r < src.rows(); ++r) {
        std::size_t row_lines = 1;
        for (std::size_t c = 0; c < ncols; ++c) row_lines = std::max(row_lines, take(c, src.cell(r, c, scratch[c])));
        lines += row_lines;
    }
    // There are ncols + 1 bars and a line feed, then width + 2 for each column. Widths 3 and 1
    // give 4 + 5 + 3 = 12, the length of "+-----+---+" with its line feed.
    std::size_t line_bytes = ncols + 2;  // bars and line feed
    for (auto w : widths) line_bytes += w + 2;
    const std::size_t rules = 2 + src.rows();  // top, header rule, rules between rows, bottom
    // This is only an estimate: a string that turns out longer simply grows, so an error here
    // costs time but not correctness.
    out.reserve(out.size() + (lines + rules) * line_bytes + excess + 64);

    std::vector<std::string_view> cells(ncols);
    append_rule(out, widths, '+', '-', '+', '+');
    for (std::size_t c = 0; c < ncols; ++c) cells[c] = src.header(c);
    append_row(out, cells, widths);
    append_rule(out, widths, '+', '=', '=', '+');
    for (std::size_t r = 0; r < src.rows(); ++r) {
        // Rules go between rows only; the first row follows the '=' rule of the header directly.
        if (r) append_rule(out, widths, '|', '-', '+', '|');
        // These views may point into scratch, so the row must be written before the next one is
        // fetched.
        for (std::size_t c = 0; c < ncols; ++c) cells[c] = src.cell(r, c, scratch[c]);
        append_row(out, cells, widths);
    }
    append_rule(out, widths, '+', '-', '+', '+');
    out.pop_back();  // the caller adds the final line break
}

// Null is deliberately not covered: an array such as [1, null] doesn't count as a list of plain
// values, so flatten_into won't join it and select_row_array may take it as rows.
bool is_scalar(const json& v) { return v.is_boolean() || v.is_number() || v.is_string(); }

// The run's service request ids, added to the data of every run that saw two
// or more responses. They are a trace for the service's operators, not the
// command's result: the table and csv forms never take them as rows or as
// fields (json and yaml keep them).
bool is_request_trace_member(std::string_view name) {
    return name == "service_request_ids" || name == "service_request_ids_omitted";
}

// flatten_object_rows without the request-trace members of the payload.
std::vector<TableRow> payload_field_rows(const json& payload) {
    auto rows = flatten_object_rows("", payload);
    // Compares the full dotted name, so only members directly in the payload are removed. A nested
    // one, such as "meta.service_request_ids", stays.
    std::erase_if(rows, [](const TableRow& r) { return is_request_trace_member(r[0]); });
    return rows;
}

// Appends one {field, text} pair per leaf, with nested names joined by dots:
// {"a":{"b":1},"c":[1,2]} gives "a.b" = "1" and "c" = "1, 2". An empty object adds no row, while
// an empty array adds a row with empty text.
void flatten_into(std::vector<TableRow>& rows, std::string_view prefix, const json& object) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        std::string field = prefix.empty() ? it.key() : std::string(prefix) + "." + it.key();
        const json& v = it.value();
        if (v.is_object()) {
            flatten_into(rows, field, v);
        } else if (v.is_array() && std::all_of(v.begin(), v.end(), is_scalar)) {
            std::string joined;
            bool first = true;
            for (const auto& e : v) {
                if (!first) joined += ", ";
                first = false;
                append_cell_text(joined, e);
            }
            rows.push_back({std::move(field), std::move(joined)});
        } else {
            // Also reached by arrays that hold a null, an object or another array; they become a
            // single cell text instead of further rows.
            rows.push_back({std::move(field), value_to_cell_text(v)});
        }
    }
}

// True for an empty array, so an empty listing takes the path with named columns and not the
// index/value form.
bool all_objects(const json& elements) {
    return std::all_of(elements.begin(), elements.end(), [](const json& e) { return e.is_object(); });
}

std::string string_member(const json& object, std::string_view name) {
    const json* m = member(object, name);
    return m && m->is_string() ? m->get<std::string>() : std::string();
}

// Takes the whole envelope and not the selected payload, because "pagination" is a member of the
// envelope itself. Writes a count, a continuation token, both or nothing, for example "Total: 20
// (next_token=abc)".
void append_footer(std::string& out, const json& value) {
    if (!is_envelope(value)) return;
    const json* p = member(value, "pagination");
    if (!p || !p->is_object()) return;
    std::optional<std::string> total;
    const json* t = member(*p, "total_returned");
    // The JSON library stores unsigned and signed integers as separate types, so both are handled.
    // A negative or fractional count is treated as absent.
    if (t && t->is_number_unsigned()) {
        total = std::to_string(t->get<std::uint64_t>());
    } else if (t && t->is_number_integer() && t->get<std::int64_t>() >= 0) {
        total = std::to_string(t->get<std::int64_t>());
    }
    std::optional<std::string> token;
    // A listing continues by its token, or by its marker when it has no token.
    std::string_view token_name = "next_token";
    const json* n = member(*p, "next_token");
    if (!n || !n->is_string() || n->get_ref<const std::string&>().empty()) {
        n = member(*p, "next_marker");
        token_name = "next_marker";
    }
    // Checked again because `n` may now be the marker, which can be missing or empty too.
    if (n && n->is_string() && !n->get_ref<const std::string&>().empty()) token = n->get<std::string>();
    if (total && token) {
        out += "Total: " + *total + " (" + std::string(token_name) + "=" + *token + ")\n";
    } else if (total) {
        out += "Total: " + *total + "\n";
    } else if (token) {
        out += std::string(token_name) + "=" + *token + "\n";
    }
}

}  // namespace

std::string value_to_cell_text(const json& value) {
    std::string out;
    append_cell_text(out, value);
    return out;
}

// Text without a comma, quote or line feed is returned unchanged. Otherwise it is wrapped in
// quotes and inner quotes are doubled: a"b becomes "a""b".
std::string csv_quote_cell(std::string_view text) {
    std::string out;
    if (text.find_first_of(",\"\n") == std::string_view::npos) return std::string(text);
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

namespace {

// Follows the same quoting rules as csv_quote_cell but appends straight to the output, which saves
// a temporary string for each cell. The two must be changed together.
void append_csv_cell(std::string& out, std::string_view text) {
    if (text.find_first_of(",\"\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out.push_back('"');
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            // Copies the pending run including the quote itself, and the next line adds its
            // double. For a"b this writes a" and then ", leaving b for the append after the loop.
            out.append(text.data() + run, i + 1 - run);
            out.push_back('"');
            run = i + 1;
        }
    }
    out.append(text.data() + run, text.size() - run);
    out.push_back('"');
}

}  // namespace

// Unwraps up to two layers: an envelope gives way to its "data", and an object with "status_code",
// "headers" and a non-null "body" gives way to that body. The result is a reference into `value`,
// so `value` must outlive it.
const json& select_table_payload(const json& value) {
    const json* candidate = &value;
    if (is_envelope(value)) {
        const json* data = member(value, "data");
        // An envelope without "data" stays the candidate, so its own members are shown.
        if (data) candidate = data;
        if (!candidate->is_object() || candidate->empty()) return *candidate;
    }
    if (candidate->is_object()) {
        // With a null body the response object itself is kept, so that the status code and headers
        // are shown instead of a lone empty value.
        const json* body = member(*candidate, "body");
        if (body && !body->is_null() && member(*candidate, "status_code") && member(*candidate, "headers"))
            return *body;
    }
    return *candidate;
}

// An array of plain values (a scope list, tags) is one field of its object,
// never the object's rows: the rows would hide every other field.
static bool holds_only_scalars(const json& array) { return std::all_of(array.begin(), array.end(), is_scalar); }

// Finds the array whose elements become rows, or returns null when the payload should be shown as
// fields or as a single value. An array payload is its own answer. In an object, requested columns
// pick the array that fits them best; without them, the array must be the only one.
const json* select_row_array(const json& payload, const TableColumns& columns) {
    if (payload.is_array()) {
        // A requested-columns choice only applies to an object payload.
        return &payload;
    }
    if (!payload.is_object()) return nullptr;
    if (columns) {
        const json* chosen = nullptr;
        std::size_t best = 0;
        for (auto it = payload.begin(); it != payload.end(); ++it) {
            if (!it.value().is_array() || is_request_trace_member(it.key())) continue;
            // An empty listing still shows its columns.
            if (!it.value().empty() && holds_only_scalars(it.value())) continue;
            // Columns that were given but are empty offer nothing to score, so the first eligible
            // array in key order wins.
            if (columns->empty()) {
                chosen = &it.value();
                break;
            }
            // Score: requested columns present in the array's first object element.
            std::size_t score = 0;
            const auto& arr = it.value();
            // Only the first object is looked at, so names that appear only in later elements
            // don't count.
            auto first_obj = std::find_if(arr.begin(), arr.end(), [](const json& e) { return e.is_object(); });
            if (first_obj != arr.end())
                for (const auto& c : *columns)
                    if (member(*first_obj, c)) ++score;
            // The first eligible array is taken even with score 0, and a later one must score
            // strictly higher, so ties go to the earlier key. For columns id and name, an array
            // whose first object has only "id" scores 1 and loses to one that has both.
            if (!chosen || score > best) {
                chosen = &arr;
                best = score;
            }
        }
        if (chosen) return chosen;
    }
    const json* only = nullptr;
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        if (!it.value().is_array() || is_request_trace_member(it.key())) continue;
        // With two arrays neither is clearly the listing, so the payload is shown as fields.
        if (only) return nullptr;
        only = &it.value();
    }
    // An empty array counts as holding only scalars, so without requested columns it ends up as a
    // field with empty text and not as an empty listing.
    return only && holds_only_scalars(*only) ? nullptr : only;
}

// Requested columns are used as given, in their order, even if no element has them. Otherwise the
// names come from all object elements in the order they are first met, so a key that only a later
// element has still gets a column.
std::vector<std::string> collect_row_columns(const json& elements, const TableColumns& columns) {
    if (columns) return *columns;
    std::vector<std::string> names;
    std::unordered_set<std::string_view> seen;
    for (const auto& e : elements) {
        if (!e.is_object()) continue;
        for (auto it = e.begin(); it != e.end(); ++it) {
            // Keys of the tree stay put while we hold views into them.
            if (seen.insert(std::string_view(it.key())).second) names.push_back(it.key());
        }
    }
    return names;
}

// A value that is not an object gives no rows.
std::vector<TableRow> flatten_object_rows(std::string_view prefix, const json& object) {
    std::vector<TableRow> rows;
    if (object.is_object()) flatten_into(rows, prefix, object);
    return rows;
}

std::string render_table_text(const std::vector<std::string>& header, const std::vector<TableRow>& rows) {
    // Shown on a terminal: control characters are written as escapes.
    auto unsafe = [](const std::vector<std::string>& cells) {
        return std::any_of(cells.begin(), cells.end(), [](const std::string& t) { return utf8::needs_escape(t, true); });
    };
    // Escaping happens before write_table because an escape changes the width of a cell, and
    // columns must be measured on the text that is printed.
    if (unsafe(header) || std::any_of(rows.begin(), rows.end(), unsafe)) {
        // Takes the cells by value, so the caller's header and rows stay as they were.
        auto escape = [](std::vector<std::string> cells) {
            for (auto& t : cells) t = utf8::escape_controls(t, true);
            return cells;
        };
        std::vector<TableRow> safe_rows;
        safe_rows.reserve(rows.size());
        for (const auto& r : rows) safe_rows.push_back(escape(r));
        // This ends after one extra call only if text from escape_controls no longer triggers
        // needs_escape; keep the two functions in step.
        return render_table_text(escape(header), safe_rows);
    }
    std::string out;
    write_table(out, GridSource(header, rows));
    return out;
}

// Writes an optional status line, the table and then the footer. The form depends on the payload:
// index/value for arrays with any non-object element, named columns for arrays of objects,
// field/value for other objects, and a single "value" cell for the rest.
void render_table_form_to(std::string& out, const json& value, const RenderOptions& opts) {
    if (opts.verbose && is_envelope(value)) {
        out += "[" + string_member(value, "status") + "] " + string_member(value, "command") +
               " (request_id=" + string_member(value, "request_id") + ")\n";
    }
    const json& payload = select_table_payload(value);
    const json* elements = select_row_array(payload, opts.columns);
    if (elements && !all_objects(*elements)) {
        write_table(out, IndexSource(*elements));
    } else if (elements) {
        // Needs a name of its own because ObjectRowsSource keeps a reference to it.
        const auto cols = collect_row_columns(*elements, opts.columns);
        write_table(out, ObjectRowsSource(*elements, cols));
    } else if (payload.is_object()) {
        const std::vector<std::string> header{"field", "value"};
        write_table(out, GridSource(header, payload_field_rows(payload)));
    } else {
        const std::vector<std::string> header{"value"};
        const std::vector<TableRow> rows{{value_to_cell_text(payload)}};
        write_table(out, GridSource(header, rows));
    }
    // Supplies the line break that write_table removed. When there are no columns the table is
    // empty and this is all that is written before the footer.
    out.push_back('\n');
    append_footer(out, value);
}

// Picks payload, rows and columns with the same functions as the table form, so both show the same
// data. There is no status line or footer, which would not be CSV records.
void render_csv_form_to(std::string& out, const json& value, const RenderOptions& opts) {
    const json& payload = select_table_payload(value);
    const json* elements = select_row_array(payload, opts.columns);
    // One buffer is enough here, as each cell is appended before the next is built.
    std::string scratch;
    if (elements && !all_objects(*elements)) {
        out += "index,value";
        std::size_t i = 0;
        for (const auto& e : *elements) {
            // Each record begins with its line feed, so the one at the end of the function closes
            // the last record, or the header when there are no rows.
            out.push_back('\n');
            char buf[24];
            auto res = std::to_chars(buf, buf + sizeof buf, i++);
            out.append(buf, res.ptr);
            out.push_back(',');
            append_csv_cell(out, cell_text_view(e, scratch));
        }
    } else if (elements) {
        const auto cols = collect_row_columns(*elements, opts.columns);
        for (std::size_t c = 0; c < cols.size(); ++c) {
            if (c) out.push_back(',');
            out += cols[c];
        }
        for (const auto& e : *elements) {
            out.push_back('\n');
            for (std::size_t c = 0; c < cols.size(); ++c) {
                if (c) out.push_back(',');
                const json* m = member(e, cols[c]);
                // A missing member leaves the field empty but its comma is already written, so
                // every record keeps the same number of fields.
                if (m) append_csv_cell(out, cell_text_view(*m, scratch));
            }
        }
    } else if (payload.is_object()) {
        out += "field,value";
        for (const auto& row : payload_field_rows(payload)) {
            out.push_back('\n');
            append_csv_cell(out, row[0]);
            out.push_back(',');
            append_csv_cell(out, row[1]);
        }
    } else {
        out += "value\n";
        append_csv_cell(out, cell_text_view(payload, scratch));
    }
    out.push_back('\n');
}

}  // namespace mirel
