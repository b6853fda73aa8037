#pragma once
// Renderers of the output value: json, yaml, xml, table, csv and markdown.
//
// Every renderer walks the caller's JSON value in place (no copy of the tree)
// and appends its text to one output string, so a listing of a million
// objects costs the tree plus the text, nothing more.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"

namespace mirel {

using TableColumns = std::optional<std::vector<std::string>>;

struct RenderOptions {
    // Fixed table/csv columns of a listing view (absent: derived from the rows).
    TableColumns columns;
    // Table form only: print the "[status] command (request_id=...)" line first.
    bool verbose = false;
};

// ---- dispatch --------------------------------------------------------------

// table when standard output is a terminal, else json.
OutputFormat default_output_format();
OutputFormat default_output_format(bool stdout_is_terminal);
// `global.output` when set (the parser already folded ZUB_OUTPUT in), else the default.
OutputFormat effective_output_format(const GlobalArgs& global);

// Appends the complete printed text of `value` in `format` to `out`, including
// the final line break(s) (yaml: an extra empty line; table: status line and
// pagination footer). On failure `out` is left as it was.
Result<void> render_value_to(std::string& out, const nlohmann::json& value, OutputFormat format,
                             const RenderOptions& opts = {});
// Same, returning the text.
Result<std::string> render_value(const nlohmann::json& value, OutputFormat format,
                                 const RenderOptions& opts = {});

// Renders in the format chosen from `global` (verbose from `global.verbose`)
// and writes the text to standard output in one piece. A write or flush
// failure is returned as the I/O error. Nothing is written when rendering fails.
Result<void> render_output_common(const GlobalArgs& global, const nlohmann::json& value,
                                  const TableColumns& columns = std::nullopt);

// ---- json ------------------------------------------------------------------

// Indented JSON (two spaces), UTF-8 unescaped, no final line break; appended to `out`.
Result<void> render_json_to(std::string& out, const nlohmann::json& value);

// ---- yaml ------------------------------------------------------------------

// One YAML document ending with a line break; appended to `out`.
Result<void> render_yaml_to(std::string& out, const nlohmann::json& value);

// ---- xml -------------------------------------------------------------------

// Declaration line, line feed, then the element tree named `root_name`.
std::string render_xml_document(std::string_view root_name, const nlohmann::json& value);
void render_xml_document_to(std::string& out, std::string_view root_name, const nlohmann::json& value);
// Element tree of `value` named after `name`, on one line, no declaration.
std::string render_xml_value(std::string_view name, const nlohmann::json& value);
void render_xml_value_to(std::string& out, std::string_view name, const nlohmann::json& value);
// One element named after `name` whose content is `text`, escaped.
std::string xml_escape(std::string_view name, std::string_view text);
// Element-name form of a member name ("2nd" -> "_nd", "a.b" -> "a_b", "" -> "value").
std::string xml_element_name(std::string_view name);

// ---- table and csv -------------------------------------------------------

using TableRow = std::vector<std::string>;

// Bordered text table ("+---+", "|", "+===+"), no final line break.
std::string render_table_text(const std::vector<std::string>& header, const std::vector<TableRow>& rows);
// Cell text of a JSON value: strings bare, null empty, containers compact JSON.
std::string value_to_cell_text(const nlohmann::json& value);
// Quoted when the text holds a comma, a double quote or a line feed.
std::string csv_quote_cell(std::string_view text);
// The part of the output value the table/csv forms show (envelope data, raw body).
const nlohmann::json& select_table_payload(const nlohmann::json& value);
// The array whose elements become rows, or nullptr (the object shows as
// field/value rows). An array of plain values is never taken from an object:
// it is one field; an empty array is taken only where columns are named.
const nlohmann::json* select_row_array(const nlohmann::json& payload, const TableColumns& columns);
// Header of an array of objects.
std::vector<std::string> collect_row_columns(const nlohmann::json& elements, const TableColumns& columns);
// Two-cell rows (field, value) of an object, nested objects flattened with dots.
std::vector<TableRow> flatten_object_rows(std::string_view prefix, const nlohmann::json& object);

// Table form (status line under verbose, table, footer); appended to `out`.
void render_table_form_to(std::string& out, const nlohmann::json& value, const RenderOptions& opts);
// Csv form followed by one line break; appended to `out`.
void render_csv_form_to(std::string& out, const nlohmann::json& value, const RenderOptions& opts);

// ---- markdown ----------------------------------------------------------------

// Report of an envelope (title, status, request id, Error/Data/Pagination), or the
// value body of any other value. Always ends with a line break.
std::string render_markdown(const nlohmann::json& value);
void render_markdown_to(std::string& out, const nlohmann::json& value);
std::string render_markdown_value(const nlohmann::json& value, std::size_t depth);
void render_markdown_value_to(std::string& out, const nlohmann::json& value, std::size_t depth);
// Cell text of one markdown table cell; nullptr means an absent member.
std::string markdown_cell_text(const nlohmann::json* value);

}  // namespace mirel
