// The yaml form. yaml-cpp is included here only.

#include <algorithm>
#include <cmath>
#include <streambuf>
#include <string_view>

#include <nlohmann/json.hpp>
#include <yaml-cpp/yaml.h>

#include "core/agent/render.hpp"
#include "core/agent/render_detail.hpp"
#include "core/support/utf8.hpp"

namespace mirel {

using nlohmann::json;

namespace {

// Lets the emitter append into the output text through a small buffer (no
// stream copy of the whole text; no virtual call per fragment).
class AppendBuf : public std::streambuf {
public:
    explicit AppendBuf(std::string& out) : out_(out) { setp(buf_, buf_ + sizeof buf_); }
    ~AppendBuf() override { flush(); }
    void flush() {
        out_.append(pbase(), static_cast<std::size_t>(pptr() - pbase()));
        setp(buf_, buf_ + sizeof buf_);
    }

protected:
    int_type overflow(int_type c) override {
        flush();
        if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
    int sync() override {
        flush();
        return 0;
    }

private:
    std::string& out_;
    char buf_[16384];
};

struct YamlFailure {
    std::string message;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True when a plain scalar with this text would read back as something other
// than a string (a number, a boolean or null in YAML 1.1 or 1.2).
bool looks_like_non_string(std::string_view s) {
    static constexpr std::string_view words[] = {
        "null", "Null", "NULL", "~",   "true", "True", "TRUE", "false", "False", "FALSE", "yes",
        "Yes",  "YES",  "no",   "No",  "NO",   "on",   "On",   "ON",    "off",   "Off",   "OFF",
        "y",    "Y",    "n",    "N",   ".inf", ".Inf", ".INF", "-.inf", "-.Inf", "-.INF", "+.inf",
        "+.Inf", "+.INF", ".nan", ".NaN", ".NAN"};
    for (auto w : words)
        if (s == w) return true;
    if (s.empty()) return false;
    // Anything shaped like a number (decimal, octal, hex, exponent, 1_000, 1:30) is quoted.
    std::size_t i = 0;
    if (s[0] == '+' || s[0] == '-') i = 1;
    if (i < s.size() && s[i] == '.') ++i;
    return i < s.size() && is_digit(s[i]);
}

// Text the emitter writes as it is. The emitter's own plain-scalar test runs
// a set of regular expressions per string, which made large listings crawl;
// plain_safe() below is a stricter test of our own.
struct RawScalar {
    std::string_view text;
};
std::ostream& operator<<(std::ostream& os, const RawScalar& r) { return os.write(r.text.data(), static_cast<std::streamsize>(r.text.size())); }

bool plain_char(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '/' || c == '-' || c == '+' || c == '(' || c == ')' || c == '=' || c == '$' || c == ';' ||
           c == ' ' || c == ':' || c >= 0x80;
}

// Conservative: letters, digits and a few punctuation marks; no indicator first,
// no ": " or trailing ":", no edge blanks, no Unicode line breaks or BOM, and
// nothing a reader would take for a number, boolean or null.
bool plain_safe(std::string_view s) {
    if (s.empty() || s.size() > 1000 || looks_like_non_string(s)) return false;
    const auto first = static_cast<unsigned char>(s.front());
    if (!plain_char(first) || first == '-' || first == ':' || first == ' ' || first == '(' || first == ')' ||
        s.back() == ' ' || s.back() == ':')
        return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (!plain_char(c)) return false;
        if (c == ':' && s[i + 1] == ' ') return false;  // s.back() != ':' so i + 1 is in range
    }
    for (std::string_view bad : {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xEF\xBB\xBF"})
        if (s.find(bad) != std::string_view::npos) return false;
    return true;
}

// YAML's printable set (c-printable) less the byte-order mark, which a reader
// may take for a stream marker.
bool yaml_printable(char32_t c) {
    return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0x7E) || c == 0x85 || (c >= 0xA0 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD && c != 0xFEFF) || (c >= 0x10000 && c <= 0x10FFFF);
}

// A double-quoted scalar on one line: every character outside the printable
// set, every line break and the quote and backslash are escaped.
void append_double_quoted(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out.push_back('"');
    for (std::size_t i = 0; i < s.size();) {
        char32_t c;
        const std::size_t n = utf8::decode(s, i, c);
        if (n == 0) throw YamlFailure{"string value is not valid UTF-8"};
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case 0x00: out += "\\0"; break;
            case 0x07: out += "\\a"; break;
            case 0x08: out += "\\b"; break;
            case 0x09: out += "\\t"; break;
            case 0x0A: out += "\\n"; break;
            case 0x0B: out += "\\v"; break;
            case 0x0C: out += "\\f"; break;
            case 0x0D: out += "\\r"; break;
            case 0x1B: out += "\\e"; break;
            case 0x2028: out += "\\L"; break;
            case 0x2029: out += "\\P"; break;
            default:
                // NEL as \x85 too: some readers decode the \N form to a lone byte.
                if (yaml_printable(c) && c != 0x85) {
                    out.append(s.substr(i, n));
                } else {
                    const int digits = c <= 0xFF ? 2 : c <= 0xFFFF ? 4 : 8;
                    out += digits == 2 ? "\\x" : digits == 4 ? "\\u" : "\\U";
                    for (int d = digits - 1; d >= 0; --d) out.push_back(hex[(c >> (4 * d)) & 0xF]);
                }
        }
        i += n;
    }
    out.push_back('"');
}

// Valid UTF-8 of printable characters only.
bool all_printable(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        char32_t c;
        const std::size_t n = utf8::decode(s, i, c);
        if (n == 0 || !yaml_printable(c)) return false;
        i += n;
    }
    return true;
}

void emit_string(YAML::Emitter& em, const std::string& s, std::string& scratch) {
    if (plain_safe(s) && all_printable(s)) {
        em.WriteIntegralType(RawScalar{s});
    } else {
        scratch.clear();
        append_double_quoted(scratch, s);
        em.WriteIntegralType(RawScalar{scratch});
    }
}

void emit(YAML::Emitter& em, const json& v, std::string& scratch) {
    switch (v.type()) {
        case json::value_t::null:
            em << YAML::Null;
            break;
        case json::value_t::boolean:
            em << v.get<bool>();
            break;
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            // Plain text from the JSON writer: the emitter's own float form
            // prints 17 digits (0.1 as 0.10000000000000001).
            scratch.clear();
            render_detail::append_number(scratch, v);
            em.WriteIntegralType(RawScalar{scratch});
            break;
        case json::value_t::string:
            emit_string(em, v.get_ref<const std::string&>(), scratch);
            break;
        case json::value_t::array:
            em << YAML::BeginSeq;
            for (const auto& e : v) emit(em, e, scratch);
            em << YAML::EndSeq;
            break;
        case json::value_t::object:
            em << YAML::BeginMap;
            for (auto it = v.begin(); it != v.end(); ++it) {
                em << YAML::Key;
                emit_string(em, it.key(), scratch);
                em << YAML::Value;
                emit(em, it.value(), scratch);
            }
            em << YAML::EndMap;
            break;
        default:
            em << YAML::Null;
            break;
    }
    if (!em.good()) throw YamlFailure{em.GetLastError()};
}

}  // namespace

Result<void> render_yaml_to(std::string& out, const json& value) {
    const auto mark = out.size();
    try {
        AppendBuf buf(out);
        std::ostream os(&buf);
        YAML::Emitter em(os);
        em.SetNullFormat(YAML::LowerNull);
        std::string scratch;
        emit(em, value, scratch);
        buf.flush();
    } catch (const YamlFailure& f) {
        out.resize(mark);
        return fail(CliError::unknown(f.message));
    } catch (const YAML::Exception& e) {
        out.resize(mark);
        return fail(CliError::unknown(e.msg));
    }
    if (out.size() == mark || out.back() != '\n') out.push_back('\n');
    return {};
}

}  // namespace mirel
