#include "core/agent/render.hpp"

#include <unistd.h>

#include <charconv>

#include <nlohmann/json.hpp>

#include "core/agent/checked_write.hpp"
#include "core/agent/render_detail.hpp"
#include "core/agent/text_repair.hpp"

namespace mirel {

using nlohmann::json;

namespace render_detail {

void append_number(std::string& out, const json& number) {
    char buf[32];
    if (number.is_number_unsigned()) {
        auto r = std::to_chars(buf, buf + sizeof buf, number.get_ref<const json::number_unsigned_t&>());
        out.append(buf, r.ptr);
    } else if (number.is_number_integer()) {
        auto r = std::to_chars(buf, buf + sizeof buf, number.get_ref<const json::number_integer_t&>());
        out.append(buf, r.ptr);
    } else {
        // The JSON writer's own float form, so every format agrees with json.
        nlohmann::detail::serializer<json> s(nlohmann::detail::output_adapter<char>(out), ' ');
        s.dump(number, false, false, 0);
    }
}

bool append_compact_json(std::string& out, const json& value) {
    const auto mark = out.size();
    try {
        nlohmann::detail::serializer<json> s(nlohmann::detail::output_adapter<char>(out), ' ');
        s.dump(value, false, false, 0);
        return true;
    } catch (const json::exception&) {
        out.resize(mark);
        return false;
    }
}

void append_cell_text(std::string& out, const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return;
        case json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        case json::value_t::string:
            out += value.get_ref<const std::string&>();
            return;
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            append_number(out, value);
            return;
        default:
            if (!append_compact_json(out, value)) out += "<invalid-json>";
            return;
    }
}

std::string_view cell_text_view(const json& value, std::string& scratch) {
    if (value.is_string()) return value.get_ref<const std::string&>();
    scratch.clear();
    append_cell_text(scratch, value);
    return scratch;
}

}  // namespace render_detail

OutputFormat default_output_format(bool stdout_is_terminal) {
    return stdout_is_terminal ? OutputFormat::Table : OutputFormat::Json;
}

OutputFormat default_output_format() { return default_output_format(::isatty(STDOUT_FILENO) == 1); }

OutputFormat effective_output_format(const GlobalArgs& global) {
    return global.output ? *global.output : default_output_format();
}

Result<void> render_json_to(std::string& out, const json& value) {
    const auto mark = out.size();
    try {
        nlohmann::detail::serializer<json> s(nlohmann::detail::output_adapter<char>(out), ' ');
        s.dump(value, true, false, 2);
        return {};
    } catch (const json::exception& e) {
        out.resize(mark);
        // Our own short text: the library's carries "[json.exception...]" tags.
        if (e.id == 316) return fail(CliError::json("invalid UTF-8 in string value"));
        return fail(CliError::json("cannot write JSON value"));
    }
}

namespace {

// Rough size of the rendered text, from one walk over the tree. Reserving it
// up front spares the repeated regrowth of a large output text (each regrowth
// copies the text and touches fresh pages), which costs more than the walk.
struct SizeModel {
    std::size_t per_scalar;        // quotes, separators, line feed
    std::size_t member_key;        // 1 when a member's name is written once before its value
    std::size_t per_member;        // punctuation around that name
    std::size_t tag_repeats;       // xml: every element writes its name twice
    std::size_t indent_per_level;  // indented forms
};

std::size_t estimate(const json& v, std::size_t depth, std::size_t name_len, const SizeModel& m) {
    const std::size_t base = depth * m.indent_per_level;
    switch (v.type()) {
        case json::value_t::object: {
            std::size_t n = 4 + base + m.tag_repeats * name_len;
            for (auto it = v.begin(); it != v.end(); ++it)
                n += m.member_key * it.key().size() + m.per_member +
                     estimate(it.value(), depth + 1, it.key().size(), m);
            return n;
        }
        case json::value_t::array: {
            std::size_t n = 4 + base;
            for (const auto& e : v) n += estimate(e, depth + 1, name_len, m);  // elements repeat the name
            return n;
        }
        case json::value_t::string:
            return v.get_ref<const std::string&>().size() + m.per_scalar + base + m.tag_repeats * name_len;
        default:
            return 8 + m.per_scalar + base + m.tag_repeats * name_len;
    }
}

std::size_t estimated_size(const json& value, OutputFormat format) {
    SizeModel m{};
    switch (format) {
        case OutputFormat::Json: m = {4, 1, 4, 0, 2}; break;
        case OutputFormat::Yaml: m = {2, 1, 3, 0, 2}; break;
        case OutputFormat::Xml: m = {5, 0, 0, 2, 0}; break;
        case OutputFormat::Markdown: m = {3, 0, 0, 0, 0}; break;
        case OutputFormat::Csv: m = {1, 0, 0, 0, 0}; break;
        case OutputFormat::Table: return 0;  // the table sizes itself exactly
    }
    // A little headroom: falling short by one byte would double the buffer,
    // while unused reserve is never touched and so costs no memory.
    const std::size_t e = estimate(value, 0, 8, m);
    return e + e / 8 + 64;
}

}  // namespace

Result<void> render_value_to(std::string& out, const json& value, OutputFormat format,
                             const RenderOptions& opts) {
    // Every format prints the same text: invalid bytes as U+FFFD. The forms
    // read on a terminal also show control characters as escapes, so text
    // from a service cannot move the cursor or retitle the window. The json
    // and yaml writers check UTF-8 as they go, so only their rare failure
    // costs a repaired copy; the other forms check first.
    const bool checks_itself = format == OutputFormat::Json || format == OutputFormat::Yaml;
    const TextRepair mode =
        format == OutputFormat::Table || format == OutputFormat::Markdown ? TextRepair::Terminal : TextRepair::Utf8;
    if (!checks_itself && needs_text_repair(value, mode)) {
        json fixed = value;
        repair_text(fixed, mode);
        return render_value_to(out, fixed, format, opts);
    }
    const auto mark = out.size();
    if (value.is_structured()) out.reserve(mark + estimated_size(value, format));
    Result<void> r;
    switch (format) {
        case OutputFormat::Json:
            r = render_json_to(out, value);
            break;
        case OutputFormat::Yaml:
            r = render_yaml_to(out, value);
            break;
        case OutputFormat::Xml:
            render_xml_document_to(out, "response", value);
            break;
        case OutputFormat::Markdown:
            render_markdown_to(out, value);
            break;
        case OutputFormat::Table:
            render_table_form_to(out, value, opts);
            return {};  // the table form writes its own line breaks
        case OutputFormat::Csv:
            render_csv_form_to(out, value, opts);
            return {};
    }
    if (!r) {
        out.resize(mark);
        if (checks_itself && needs_text_repair(value, mode)) {
            json fixed = value;
            repair_text(fixed, mode);
            return render_value_to(out, fixed, format, opts);
        }
        return r;
    }
    out.push_back('\n');
    return {};
}

Result<std::string> render_value(const json& value, OutputFormat format, const RenderOptions& opts) {
    std::string out;
    if (auto r = render_value_to(out, value, format, opts); !r) return fail(r.error());
    return out;
}

Result<void> render_output_common(const GlobalArgs& global, const json& value, const TableColumns& columns) {
    RenderOptions opts;
    opts.columns = columns;
    opts.verbose = global.verbose;
    std::string text;
    if (auto r = render_value_to(text, value, effective_output_format(global), opts); !r) return r;
    return write_stdout(text);
}

}  // namespace mirel
