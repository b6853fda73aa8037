// The xml form: one line of elements named after the members.

#include <nlohmann/json.hpp>

#include "core/agent/render.hpp"
#include "core/agent/render_detail.hpp"
#include "core/support/utf8.hpp"

namespace mirel {

using nlohmann::json;

namespace {

void append_element_name(std::string& out, std::string_view name) {
    if (name.empty()) {
        out += "value";
        return;
    }
    std::size_t i = 0;
    bool first = true;
    while (i < name.size()) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (b < 0x80) {
            const char c = static_cast<char>(b);
            const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            const bool digit = c >= '0' && c <= '9';
            // A name may not begin with a digit or '-': such a document would not parse.
            if (alpha || c == '_' || ((c == '-' || digit) && !first)) {
                out.push_back(c);
            } else {
                out.push_back('_');
            }
            ++i;
        } else {
            // One "_" per Unicode scalar value: skip the continuation bytes.
            std::size_t len = (b >= 0xF0) ? 4 : (b >= 0xE0) ? 3 : (b >= 0xC0) ? 2 : 1;
            std::size_t k = 1;
            while (k < len && i + k < name.size() && (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80) ++k;
            out.push_back('_');
            i += k;
        }
        first = false;
    }
}

// C0 controls other than tab, line feed and carriage return are not XML 1.0
// characters, not even as references: they are written in the visible escape
// the terminal forms use ("\u{1}", "\0"). So are U+FFFE and U+FFFF.
bool is_xml_forbidden(unsigned char b) { return b < 0x20 && b != '\t' && b != '\n' && b != '\r'; }

void append_escaped(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* rep = nullptr;
        const auto b = static_cast<unsigned char>(text[i]);
        // Carriage return, DEL and C1 as character references: a carriage
        // return survives a reader's line-end normalisation, and none reaches
        // a terminal raw.
        unsigned code = 0;
        std::size_t width = 1;
        std::string_view visible;
        if (is_xml_forbidden(b)) {
            visible = text.substr(i, 1);
        } else if (b == '\r' || b == 0x7F) {
            code = b;
        } else if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            code = static_cast<unsigned char>(text[i + 1]);
            width = 2;
        } else if (b == 0xEF && text.substr(i, 3) == "\xEF\xBF\xBE") {
            rep = "\\u{fffe}";
            width = 3;
        } else if (b == 0xEF && text.substr(i, 3) == "\xEF\xBF\xBF") {
            rep = "\\u{ffff}";
            width = 3;
        } else {
            switch (b) {
                case '&': rep = "&amp;"; break;
                case '<': rep = "&lt;"; break;
                case '>': rep = "&gt;"; break;
                case '"': rep = "&quot;"; break;
                case '\'': rep = "&apos;"; break;
                default: continue;
            }
        }
        out.append(text.data() + run, i - run);
        if (rep) {
            out += rep;
        } else if (!visible.empty()) {
            out += utf8::escape_controls(visible);
        } else {
            out += "&#x";
            out.push_back(hex[code >> 4]);
            out.push_back(hex[code & 0xF]);
            out.push_back(';');
        }
        i += width - 1;
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

void append_text_element(std::string& out, std::string_view tag, std::string_view text) {
    out.push_back('<');
    out += tag;
    out.push_back('>');
    append_escaped(out, text);
    out += "</";
    out += tag;
    out.push_back('>');
}

void append_value(std::string& out, std::string_view name, const json& value, std::string& scratch) {
    if (value.is_array()) {
        // Elements repeat the member's name; the array adds no element of its own.
        for (const auto& e : value) append_value(out, name, e, scratch);
        return;
    }
    std::string tag;
    append_element_name(tag, name);
    switch (value.type()) {
        case json::value_t::null:
            out += '<';
            out += tag;
            out += " />";
            return;
        case json::value_t::boolean:
            append_text_element(out, tag, value.get<bool>() ? "true" : "false");
            return;
        case json::value_t::string:
            append_text_element(out, tag, value.get_ref<const std::string&>());
            return;
        case json::value_t::object:
            out += '<';
            out += tag;
            out += '>';
            for (auto it = value.begin(); it != value.end(); ++it) append_value(out, it.key(), it.value(), scratch);
            out += "</";
            out += tag;
            out += '>';
            return;
        default:
            scratch.clear();
            render_detail::append_number(scratch, value);
            append_text_element(out, tag, scratch);
            return;
    }
}

}  // namespace

std::string xml_element_name(std::string_view name) {
    std::string out;
    append_element_name(out, name);
    return out;
}

std::string xml_escape(std::string_view name, std::string_view text) {
    std::string out;
    append_text_element(out, xml_element_name(name), text);
    return out;
}

void render_xml_value_to(std::string& out, std::string_view name, const json& value) {
    std::string scratch;
    append_value(out, name, value, scratch);
}

std::string render_xml_value(std::string_view name, const json& value) {
    std::string out;
    render_xml_value_to(out, name, value);
    return out;
}

void render_xml_document_to(std::string& out, std::string_view root_name, const json& value) {
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (!value.is_array()) {
        render_xml_value_to(out, root_name, value);
        return;
    }
    // A document has exactly one root: an array (a --query result) becomes
    // the root's "item" children.
    std::string tag;
    append_element_name(tag, root_name);
    out += '<';
    out += tag;
    out += '>';
    std::string scratch;
    for (const auto& e : value) append_value(out, "item", e, scratch);
    out += "</";
    out += tag;
    out += '>';
}

std::string render_xml_document(std::string_view root_name, const json& value) {
    std::string out;
    render_xml_document_to(out, root_name, value);
    return out;
}

}  // namespace mirel
