/*
 * Reads and writes records through tables of fields, with JSON and XML as input and a JSON tree as
 * output. JsonIn is a pull reader: the caller asks for the next key, element or value, and a
 * position, a nesting depth and a stack of first-member flags move along with each request.
 * read_record_json and XmlRecordFill match incoming names against a table and let the field read
 * its own value into the object, then look for required fields that did not come. Decoding errors
 * leave as DecodeError, while the XML root functions return the parser's own errors as values.
 */
#include "core/support/record.hpp"
#include "core/support/quote.hpp"

#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/support/utf8.hpp"
#include "core/support/xml.hpp"

namespace mirel::rec {
namespace {

// Counts the containers open at once through begin_object and begin_array: the 128th is accepted,
// the 129th fails. skip_value keeps its own stack and does not count here.
constexpr int kMaxDepth = 128;

[[noreturn]] void raise(std::string msg) { throw DecodeError{std::move(msg)}; }

// Rust's Display of an f64: shortest round-trip digits, never an exponent,
// and serde adds ".0" to integral values.
std::string float_text(double v) {
    // The words are written here because they must not get the ".0" added at the end.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    std::string s = fmt::format("{}", v);
    auto e = s.find('e');
    // fmt falls back to an exponent for very large and very small values, and it is unfolded here
    // by moving the decimal point. 1e+21 has digits "1" and point 1 + 21 = 22, so 21 zeros follow.
    // 1.5e-07 has digits "15" and point 1 - 7 = -6, which gives "0." with six zeros and then 15.
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e);
        int exp = std::stoi(s.substr(e + 1));
        bool neg = !mant.empty() && mant[0] == '-';
        if (neg) mant.erase(0, 1);
        std::string digits;
        // Without a '.' in the mantissa the point stands after its last digit.
        int point = static_cast<int>(mant.size());
        for (std::size_t i = 0; i < mant.size(); ++i) {
            if (mant[i] == '.')
                point = static_cast<int>(i);
            else
                digits += mant[i];
        }
        point += exp;
        std::string out;
        if (point <= 0) {
            out = "0." + std::string(-point, '0') + digits;
        } else if (point >= static_cast<int>(digits.size())) {
            out = digits + std::string(point - digits.size(), '0');
        } else {
            out = digits.substr(0, point) + "." + digits.substr(point);
        }
        s = (neg ? "-" : "") + out;
    }
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}


// Takes an int so that the -1 peek_byte gives at the end of the text can be passed in; it is no
// digit.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---------------------------------------------------------------- JsonIn

JsonIn::JsonIn(std::string_view text) : s_(text) {}

void JsonIn::fail_at(std::string_view msg, std::size_t end) {
    // A number cut short reports one byte past its end, which may lie beyond the text.
    if (end > s_.size()) end = s_.size();
    std::size_t line = 1, line_start = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (s_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    raise(fmt::format("{} at line {} column {}", msg, line, end - line_start));
}

void JsonIn::fail(std::string_view msg) { fail_at(msg, pos_); }

void JsonIn::ws() {
    while (pos_ < s_.size()) {
        char c = s_[pos_];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            ++pos_;
        else
            break;
    }
}

// Skips blanks and leaves pos_ on the byte it returns, or gives -1 at the end. The byte is
// returned unsigned, so one from 0x80 up cannot be taken for the end.
int JsonIn::peek_byte() {
    ws();
    return pos_ < s_.size() ? static_cast<unsigned char>(s_[pos_]) : -1;
}

// Judges by the first byte alone: "nope" is reported as Null here, and the reader that consumes
// the value is the one to find the wrong spelling.
JsonIn::Kind JsonIn::peek() {
    int c = peek_byte();
    switch (c) {
    case -1: return Kind::End;
    case 'n': return Kind::Null;
    case 't':
    case 'f': return Kind::Bool;
    case '"': return Kind::String;
    case '[': return Kind::Array;
    case '{': return Kind::Object;
    default:
        if (c == '-' || is_digit(c)) return Kind::Number;
        fail_at("expected value", pos_ + 1);
    }
}

// Called while pos_ is still on the opening bracket, so the error's column includes it. Each enter
// is matched by a leave where the closing bracket is consumed.
void JsonIn::enter() {
    if (++depth_ > kMaxDepth) fail_at("recursion limit exceeded", pos_ + 1);
}

void JsonIn::leave() { --depth_; }

namespace {
struct Number {
    enum { U, I, F } kind;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
};
}  // namespace

// Parses a JSON number at pos (already known to start with '-' or a digit).
static Number parse_number(std::string_view s, std::size_t& pos, JsonIn& in, std::size_t* err_end) {
    // A failure is told through *err_end, which callers set to 0 before; any failure stores a
    // position above 0, and the Number returned with it means nothing. On success pos stands just
    // after the number, whatever follows it.
    std::size_t start = pos;
    bool neg = false;
    if (s[pos] == '-') {
        neg = true;
        ++pos;
    }
    auto bad = [&]() {
        *err_end = pos + 1;
        return Number{};
    };
    if (pos >= s.size()) {
        *err_end = pos;
        return Number{};
    }
    if (s[pos] == '0') {
        ++pos;
        // JSON allows no leading zero, so 01 fails at the 1.
        if (pos < s.size() && is_digit(s[pos])) return bad();
    } else if (is_digit(s[pos])) {
        while (pos < s.size() && is_digit(s[pos])) ++pos;
    } else {
        return bad();
    }
    bool is_float = false;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        if (pos >= s.size() || !is_digit(s[pos])) return bad();
        while (pos < s.size() && is_digit(s[pos])) ++pos;
        is_float = true;
    }
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        ++pos;
        if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) ++pos;
        if (pos >= s.size() || !is_digit(s[pos])) return bad();
        while (pos < s.size() && is_digit(s[pos])) ++pos;
        is_float = true;
    }
    std::string text(s.substr(start, pos - start));
    Number n{};
    if (!is_float) {
        std::string_view digits = std::string_view(text).substr(neg ? 1 : 0);
        std::uint64_t v = 0;
        bool overflow = false;
        for (char c : digits) {
            std::uint64_t d = static_cast<std::uint64_t>(c - '0');
            // Tests before multiplying, since v * 10 + d would wrap silently. The limit is
            // 18446744073709551615: with v at 1844674407370955161 a last digit 5 still passes,
            // while 6 lowers the bound to 1844674407370955160 and counts as overflow.
            if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
                overflow = true;
                break;
            }
            v = v * 10 + d;
        }
        if (!overflow) {
            if (!neg) {
                n.kind = Number::U;
                n.u = v;
                return n;
            }
            // A negative integer may reach 9223372036854775808 in size, one more than a positive
            // int64. Zero is left out so that -0 goes on to strtod and keeps its sign.
            if (v != 0 && v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
                n.kind = Number::I;
                // Negates in unsigned arithmetic, because the smallest int64 has no positive
                // counterpart to negate.
                n.i = static_cast<std::int64_t>(0 - v);
                return n;
            }
        }
    }
    n.kind = Number::F;
    n.f = std::strtod(text.c_str(), nullptr);
    // A number too large for a double is an error, not infinity; one too small merely becomes zero
    // or a tiny value.
    if (std::isinf(n.f)) {
        *err_end = pos;
        return Number{};
    }
    return n;
}

// Names the value found for an "invalid type" message. A scalar is consumed on the way, so the
// position reported later is its end; an array or object is left unread at its bracket. A value
// that is malformed throws its own syntax error from here, which takes the place of the type
// error.
std::string JsonIn::describe_unexpected() {
    int c = peek_byte();
    switch (c) {
    case 'n':
        if (s_.substr(pos_, 4) == "null") {
            pos_ += 4;
            return "null";
        }
        fail_at("expected ident", pos_ + 1);
    case 't':
        if (s_.substr(pos_, 4) == "true") {
            pos_ += 4;
            return "boolean `true`";
        }
        fail_at("expected ident", pos_ + 1);
    case 'f':
        if (s_.substr(pos_, 5) == "false") {
            pos_ += 5;
            return "boolean `false`";
        }
        fail_at("expected ident", pos_ + 1);
    // Brackets in the echoed string are escaped, so input cannot imitate a bracketed code in the
    // error text.
    case '"': return "string " + debug_quote(parse_string_raw(), true);
    case '[': return "sequence";
    case '{': return "map";
    case -1: fail("EOF while parsing a value");
    default:
        if (c == '-' || is_digit(c)) {
            std::size_t err = 0;
            auto n = parse_number(s_, pos_, *this, &err);
            if (err) fail_at("invalid number", err);
            if (n.kind == Number::U) return fmt::format("integer `{}`", n.u);
            if (n.kind == Number::I) return fmt::format("integer `{}`", n.i);
            return fmt::format("floating point `{}`", float_text(n.f));
        }
        fail_at("expected value", pos_ + 1);
    }
}

void JsonIn::invalid_type(std::string_view expected) {
    // Must run before fail, as it moves pos_: for "ab" with its quotes, where a boolean was
    // expected, the column is 4.
    auto what = describe_unexpected();
    fail(fmt::format("invalid type: {}, expected {}", what, expected));
}

void JsonIn::invalid_value(std::string_view unexpected, std::string_view expected) {
    fail(fmt::format("invalid value: {}, expected {}", unexpected, expected));
}

// Expects pos_ on the opening quote, which it steps over unchecked, and leaves it after the
// closing one. Escapes are decoded, and other text is copied once it is seen to be valid.
std::string JsonIn::parse_string_raw() {
    // pos_ at the opening quote
    ++pos_;
    std::string out;
    for (;;) {
        if (pos_ >= s_.size()) fail("EOF while parsing a string");
        unsigned char c = static_cast<unsigned char>(s_[pos_]);
        if (c == '"') {
            ++pos_;
            return out;
        }
        if (c == '\\') {
            ++pos_;
            if (pos_ >= s_.size()) fail("EOF while parsing a string");
            // The letter is consumed before it is judged, so an unknown escape is reported with
            // its letter counted in.
            char e = s_[pos_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                // Reads exactly four hex digits of either case and leaves pos_ after them; a pair
                // needs it twice.
                auto hex4 = [&]() -> std::uint32_t {
                    std::uint32_t v = 0;
                    for (int k = 0; k < 4; ++k) {
                        if (pos_ >= s_.size()) fail("EOF while parsing a string");
                        char h = s_[pos_++];
                        int d;
                        if (h >= '0' && h <= '9')
                            d = h - '0';
                        else if (h >= 'a' && h <= 'f')
                            d = h - 'a' + 10;
                        else if (h >= 'A' && h <= 'F')
                            d = h - 'A' + 10;
                        else
                            fail("invalid escape");
                        v = v * 16 + d;
                    }
                    return v;
                };
                std::uint32_t cp = hex4();
                // A low surrogate has no meaning without a high one before it.
                if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone leading surrogate in hex escape");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (s_.substr(pos_, 2) != "\\u") fail("unexpected end of hex escape");
                    pos_ += 2;
                    std::uint32_t lo = hex4();
                    if (lo < 0xDC00 || lo > 0xDFFF) fail("lone leading surrogate in hex escape");
                    // Each half carries ten bits above the 0x10000 base. For d83d and de00 that is
                    // 0x10000 + (0x3d << 10) + 0x200 = 0x1f600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
                utf8::append(out, static_cast<char32_t>(cp));
                break;
            }
            default: fail("invalid escape");
            }
            continue;
        }
        if (c < 0x20) {
            // Stepping over the byte first puts it into the reported column.
            ++pos_;
            fail("control character (\\u0000-\\u001F) found while parsing a string");
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++pos_;
            continue;
        }
        char32_t cp;
        // Bytes from 0x80 up are decoded only to check them; the original bytes are what gets
        // copied.
        std::size_t n = utf8::decode(s_, pos_, cp);
        if (n == 0) {
            ++pos_;
            fail("invalid unicode code point");
        }
        out.append(s_.substr(pos_, n));
        pos_ += n;
    }
}

std::string JsonIn::read_string(std::string_view expected) {
    int c = peek_byte();
    if (c == -1) fail("EOF while parsing a value");
    if (c != '"') invalid_type(expected);
    return parse_string_raw();
}

bool JsonIn::read_bool(std::string_view expected) {
    int c = peek_byte();
    if (c == -1) fail("EOF while parsing a value");
    if (c == 't' && s_.substr(pos_, 4) == "true") {
        pos_ += 4;
        return true;
    }
    if (c == 'f' && s_.substr(pos_, 5) == "false") {
        pos_ += 5;
        return false;
    }
    // Also reached by a misspelt literal such as "tru", which then fails with "expected ident"
    // while it is being described.
    invalid_type(expected);
}

// Accepts integers from 0 to `max`. The spelling decides, not the value: 1.0 and 1e3 are floating
// point and refused, as is an integer wider than 64 bits. A negative integer is refused as an
// invalid value, not as a wrong type.
std::uint64_t JsonIn::read_unsigned(std::uint64_t max, std::string_view expected) {
    int c = peek_byte();
    if (c == -1) fail("EOF while parsing a value");
    if (!(c == '-' || is_digit(c))) invalid_type(expected);
    std::size_t err = 0;
    auto n = parse_number(s_, pos_, *this, &err);
    if (err) fail_at("invalid number", err);
    if (n.kind == Number::F) fail(fmt::format("invalid type: floating point `{}`, expected {}", float_text(n.f), expected));
    if (n.kind == Number::I) invalid_value(fmt::format("integer `{}`", n.i), expected);
    if (n.u > max) invalid_value(fmt::format("integer `{}`", n.u), expected);
    return n.u;
}

// The bounds are checked by sign: a number without a minus arrives as unsigned and is compared
// with `max`, which must not be negative for the cast to hold.
std::int64_t JsonIn::read_signed(std::int64_t min, std::int64_t max, std::string_view expected) {
    int c = peek_byte();
    if (c == -1) fail("EOF while parsing a value");
    if (!(c == '-' || is_digit(c))) invalid_type(expected);
    std::size_t err = 0;
    auto n = parse_number(s_, pos_, *this, &err);
    if (err) fail_at("invalid number", err);
    if (n.kind == Number::F) fail(fmt::format("invalid type: floating point `{}`, expected {}", float_text(n.f), expected));
    if (n.kind == Number::U) {
        if (n.u > static_cast<std::uint64_t>(max)) invalid_value(fmt::format("integer `{}`", n.u), expected);
        return static_cast<std::int64_t>(n.u);
    }
    if (n.i < min || n.i > max) invalid_value(fmt::format("integer `{}`", n.i), expected);
    return n.i;
}

double JsonIn::read_double(std::string_view expected) {
    int c = peek_byte();
    if (c == -1) fail("EOF while parsing a value");
    if (!(c == '-' || is_digit(c))) invalid_type(expected);
    std::size_t err = 0;
    auto n = parse_number(s_, pos_, *this, &err);
    if (err) fail_at("invalid number", err);
    // Integers are welcome too; those beyond 2^53 may be rounded to the nearest double.
    if (n.kind == Number::U) return static_cast<double>(n.u);
    if (n.kind == Number::I) return static_cast<double>(n.i);
    return n.f;
}

// False means that another value, or the end, comes next and is still unread, so the caller can go
// on with its normal reader. A word that begins with n but is not null fails here.
bool JsonIn::take_null() {
    if (peek_byte() == 'n') {
        if (s_.substr(pos_, 4) != "null") fail_at("expected ident", pos_ + 1);
        pos_ += 4;
        return true;
    }
    return false;
}

// Opens an object: from here the caller repeats next_key, colon and one value until next_key
// returns nothing. The depth and the entry in firsts_ are added together here and given back
// together there.
void JsonIn::begin_object(std::string_view expected) {
    int c = peek_byte();
    if (c == -1) fail("EOF while parsing a value");
    if (c != '{') invalid_type(expected);
    enter();
    ++pos_;
    firsts_.push_back(true);
}

// Returns the next key, with the colon still to be taken, or nothing once the closing brace is
// consumed. The comma between members is handled here, so a caller does not see it.
std::optional<std::string> JsonIn::next_key() {
    int c = peek_byte();
    // Tells whether a comma must come first; it belongs to the innermost open container.
    bool first = firsts_.back();
    if (c == '}') {
        ++pos_;
        firsts_.pop_back();
        leave();
        return std::nullopt;
    }
    if (!first) {
        if (c == ',') {
            ++pos_;
            c = peek_byte();
            // The brace was already tested above, so one found after a comma is a trailing comma.
            if (c == '}') fail_at("trailing comma", pos_ + 1);
        } else if (c == -1) {
            fail("EOF while parsing an object");
        } else {
            fail_at("expected `,` or `}`", pos_ + 1);
        }
    }
    firsts_.back() = false;
    if (c == -1) fail("EOF while parsing an object");
    if (c != '"') fail_at("key must be a string", pos_ + 1);
    return parse_string_raw();
}

void JsonIn::colon() {
    int c = peek_byte();
    if (c == -1) fail("EOF while parsing an object");
    if (c != ':') fail_at("expected `:`", pos_ + 1);
    ++pos_;
}

void JsonIn::begin_array(std::string_view expected) {
    int c = peek_byte();
    if (c == -1) fail("EOF while parsing a value");
    if (c != '[') invalid_type(expected);
    enter();
    ++pos_;
    firsts_.push_back(true);
}

// The array's counterpart of next_key: true leaves pos_ at an element the caller must read before
// asking again, false means that the bracket is consumed and the array closed. Calling once more
// after false would use the flag of the container around it.
bool JsonIn::next_element() {
    int c = peek_byte();
    bool first = firsts_.back();
    if (c == ']') {
        ++pos_;
        firsts_.pop_back();
        leave();
        return false;
    }
    if (!first) {
        if (c == ',') {
            ++pos_;
            c = peek_byte();
            if (c == ']') fail_at("trailing comma", pos_ + 1);
        } else if (c == -1) {
            fail("EOF while parsing a list");
        } else {
            fail_at("expected `,` or `]`", pos_ + 1);
        }
    }
    if (c == -1) fail("EOF while parsing a list");
    firsts_.back() = false;
    return true;
}

// Closes an array whose expected elements have all been read. A comma means that there are more
// than the reader knows, and they are refused rather than skipped.
void JsonIn::end_array_exact() {
    int c = peek_byte();
    if (c == ']') {
        ++pos_;
        firsts_.pop_back();
        leave();
        return;
    }
    if (c == ',') fail_at("trailing characters", pos_ + 1);
    if (c == -1) fail("EOF while parsing a list");
    fail_at("expected `,` or `]`", pos_ + 1);
}

// Steps over one whole value, checking its syntax but keeping nothing. A key and its colon are
// taken before the loop turns, so each turn with need_value set starts at a value. For {"a":[1]}
// the stack grows to { and [, the 1 completes a value, ] and } each pop one entry, and the empty
// stack ends it.
void JsonIn::skip_value() {
    // Iterative, so a skipped value may nest to any depth.
    std::vector<char> stack;
    bool need_value = true;
    for (;;) {
        if (need_value) {
            int c = peek_byte();
            switch (c) {
            case -1: fail("EOF while parsing a value");
            case '{': {
                ++pos_;
                int d = peek_byte();
                if (d == '}') {
                    ++pos_;
                    // Leaves the switch, not the loop: an empty container is a finished value and
                    // was not pushed.
                    break;
                }
                if (d == -1) fail("EOF while parsing an object");
                if (d != '"') fail_at("key must be a string", pos_ + 1);
                parse_string_raw();
                colon();
                stack.push_back('{');
                continue;
            }
            case '[': {
                ++pos_;
                int d = peek_byte();
                if (d == ']') {
                    ++pos_;
                    break;
                }
                if (d == -1) fail("EOF while parsing a list");
                stack.push_back('[');
                continue;
            }
            case '"': parse_string_raw(); break;
            case 'n':
            case 't':
            case 'f': {
                std::string_view lit = c == 'n' ? "null" : c == 't' ? "true" : "false";
                if (s_.substr(pos_, lit.size()) != lit) fail_at("expected ident", pos_ + 1);
                pos_ += lit.size();
                break;
            }
            default:
                if (c == '-' || is_digit(c)) {
                    std::size_t err = 0;
                    // The result is dropped; the call is there to move pos_ and to refuse a
                    // malformed or too large number.
                    parse_number(s_, pos_, *this, &err);
                    if (err) fail_at("invalid number", err);
                    break;
                }
                fail_at("expected value", pos_ + 1);
            }
        }
        // A value is complete: close containers or move to the next member.
        if (stack.empty()) return;
        int c = peek_byte();
        char open = stack.back();
        char close = open == '{' ? '}' : ']';
        if (c == close) {
            ++pos_;
            stack.pop_back();
            // The container just closed is itself a complete value, so a comma or another closing
            // bracket must follow.
            need_value = false;
            continue;
        }
        if (c == ',') {
            ++pos_;
            if (open == '{') {
                int d = peek_byte();
                if (d == -1) fail("EOF while parsing an object");
                if (d != '"') fail_at("key must be a string", pos_ + 1);
                parse_string_raw();
                colon();
            }
            need_value = true;
            continue;
        }
        if (c == -1) fail(open == '{' ? "EOF while parsing an object" : "EOF while parsing a list");
        fail_at(open == '{' ? "expected `,` or `}`" : "expected `,` or `]`", pos_ + 1);
    }
}

// Builds a tree from any value. It calls itself for nested values, and the depth limit in
// begin_array and begin_object is what bounds that recursion, unlike in skip_value.
void JsonIn::read_value(nlohmann::json& out) {
    switch (peek()) {
    case Kind::End: fail("EOF while parsing a value");
    case Kind::Null:
        take_null();
        out = nullptr;
        return;
    case Kind::Bool: out = read_bool(); return;
    case Kind::String: out = parse_string_raw(); return;
    case Kind::Number: {
        std::size_t err = 0;
        auto n = parse_number(s_, pos_, *this, &err);
        if (err) fail_at("invalid number", err);
        if (n.kind == Number::U)
            out = n.u;
        else if (n.kind == Number::I)
            out = n.i;
        else
            out = n.f;
        return;
    }
    case Kind::Array:
        begin_array("a sequence");
        out = nlohmann::json::array();
        while (next_element()) {
            nlohmann::json v;
            read_value(v);
            out.push_back(std::move(v));
        }
        return;
    case Kind::Object:
        begin_object("a map");
        out = nlohmann::json::object();
        while (auto k = next_key()) {
            colon();
            nlohmann::json v;
            read_value(v);
            // A key that comes twice keeps its last value; nothing is reported, in contrast to a
            // record's fields.
            out[*k] = std::move(v);
        }
        return;
    }
}

// To be called after the outermost value: blanks may follow it, anything else is an error.
void JsonIn::finish() {
    if (peek_byte() != -1) fail_at("trailing characters", pos_ + 1);
}

// ---------------------------------------------------------------- tables

const FieldBase* TableBase::find_wire(std::string_view key, std::size_t* index) const {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!fields[i]->opt.readable) continue;
        for (const auto& w : fields[i]->opt.wire) {
            if (w == key) {
                *index = i;
                return fields[i].get();
            }
        }
    }
    return nullptr;
}

std::size_t TableBase::readable_count() const {
    std::size_t n = 0;
    for (const auto& f : fields)
        if (f->opt.readable) ++n;
    return n;
}

namespace detail {

void set_null(nlohmann::json& j) { j = nullptr; }
void set_string(nlohmann::json& j, std::string_view s) { j = std::string(s); }
void set_bool(nlohmann::json& j, bool b) { j = b; }
void set_unsigned(nlohmann::json& j, std::uint64_t v) { j = v; }
void set_signed(nlohmann::json& j, std::int64_t v) { j = v; }
void set_double(nlohmann::json& j, double v) {
    // JSON has no notation for NaN or infinity, so they are written as null.
    if (std::isfinite(v))
        j = v;
    else
        j = nullptr;
}
void set_array(nlohmann::json& j) { j = nlohmann::json::array(); }
// Appends a null for the caller to fill in. The reference holds until the next push, which may
// move the elements.
nlohmann::json& push(nlohmann::json& array) {
    array.push_back(nullptr);
    return array.back();
}
void set_object(nlohmann::json& j) { j = nlohmann::json::object(); }
// Creates the member as null when the object does not have it yet.
nlohmann::json& member(nlohmann::json& object, std::string_view name) { return object[std::string(name)]; }
void copy(nlohmann::json& out, const nlohmann::json& v) { out = v; }

// Fills a separate object and moves it out at the end, so `out` keeps its old value if a field's
// write throws. Whether a field is absent is asked only where its omit setting allows leaving it
// out.
void write_record(const TableBase& t, const void* obj, nlohmann::json& out) {
    nlohmann::json o = nlohmann::json::object();
    for (const auto& f : t.fields) {
        if (!f->opt.writable) continue;
        if (f->opt.omit != Omit::Never && f->is_absent(obj)) continue;
        f->write(obj, o[f->opt.name]);
    }
    out = std::move(o);
}

static std::string struct_with(const TableBase& t) {
    auto n = t.readable_count();
    return fmt::format("struct {} with {} element{}", t.name, n, n == 1 ? "" : "s");
}

// Accepts a record in two forms: an object with named fields, or an array with the readable fields
// in table order. Fields that do not come keep what `obj` already held, so the caller hands in an
// object with its defaults set.
void read_record_json(JsonIn& in, const TableBase& t, void* obj) {
    auto kind = in.peek();
    if (kind == JsonIn::Kind::End) in.fail("EOF while parsing a value");
    if (kind == JsonIn::Kind::Array) {
        in.begin_array("struct " + t.name);
        std::size_t read = 0;
        bool ended = false;
        for (const auto& f : t.fields) {
            if (!f->opt.readable) continue;
            // Once the end was seen, next_element is not called again, as the array is already
            // closed.
            if (!ended && !in.next_element()) ended = true;
            if (ended) {
                // The array form is stricter than the object form: every missing field must be
                // marked Default. With three readable fields and the input [1], a second field
                // without that mark gives "invalid length 1".
                if (f->opt.absent != Absent::Default)
                    in.fail(fmt::format("invalid length {}, expected {}", read, struct_with(t)));
                continue;
            }
            if (f->opt.null_as_default && in.take_null()) {
                // A null taken as the default still fills its place in the array and is counted.
                ++read;
                continue;
            }
            f->read_json(in, obj);
            ++read;
        }
        // Needed only when the fields ran out first; otherwise next_element has consumed the
        // bracket.
        if (!ended) in.end_array_exact();
        return;
    }
    if (kind != JsonIn::Kind::Object) in.invalid_type("struct " + t.name);
    in.begin_object("struct " + t.name);
    // Indexed like the table's fields, unreadable ones included, to match the index find_wire
    // gives.
    std::vector<bool> seen(t.fields.size(), false);
    while (auto key = in.next_key()) {
        std::size_t idx = 0;
        const FieldBase* f = t.find_wire(*key, &idx);
        if (!f) {
            in.colon();
            // Unknown fields are passed over, so input with additional members still reads.
            in.skip_value();
            continue;
        }
        // Two names of one field count as a repetition, and the message uses the first of its
        // names.
        if (seen[idx]) in.fail(fmt::format("duplicate field `{}`", f->opt.wire.front()));
        seen[idx] = true;
        in.colon();
        // The field was marked as seen just before, so a null satisfies even a required one, and
        // the object keeps its value.
        if (f->opt.null_as_default && in.take_null()) continue;
        f->read_json(in, obj);
    }
    for (std::size_t i = 0; i < t.fields.size(); ++i) {
        const auto& f = t.fields[i];
        if (f->opt.readable && !seen[i] && f->opt.absent == Absent::Required)
            in.fail(fmt::format("missing field `{}`", f->opt.wire.front()));
    }
}

void read_record_xml(const xml::Element& e, const TableBase& t, void* obj) {
    XmlRecordFill fill(t, obj);
    for (const auto& child : e.children) fill.child(child);
    fill.finish();
}

// Takes one child element at a time, so it serves both a finished tree and a streamed one. An
// element whose name is not in the table is ignored. The checks on repetition work across calls
// through seen_.
void XmlRecordFill::child(const xml::Element& child) {
    std::size_t idx = 0;
    const FieldBase* f = t_.find_wire(child.name, &idx);
    if (!f) return;
    // List entries are gathered wherever they stand in the element.
    if (!f->is_list()) {
        if (seen_[idx]) raise(fmt::format("duplicate field `{}`", f->opt.wire.front()));
    }
    seen_[idx] = true;
    f->read_xml(child, obj_);
}

// Must follow the last child; before that, a field still to come would be reported as missing.
void XmlRecordFill::finish() const {
    for (std::size_t i = 0; i < t_.fields.size(); ++i) {
        const auto& f = t_.fields[i];
        if (f->opt.readable && !seen_[i] && f->opt.absent == Absent::Required)
            raise(fmt::format("missing field `{}`", f->opt.wire.front()));
    }
}

const std::string& xml_text(const xml::Element& e) { return e.text; }

// Drops one leading plus sign, so "++5" still fails on the second.
static std::string_view number_digits(std::string_view d) {
    if (!d.empty() && d[0] == '+') d.remove_prefix(1);
    return d;
}

// Numbers and booleans are read from the text exactly as it stands: blanks
// around them make the text something else.
std::uint64_t xml_unsigned(const xml::Element& e, std::uint64_t max) {
    const std::string_view text = e.text;
    auto d = number_digits(text);
    // Tested on the whole text, so an empty element and a lone "+" get different messages.
    if (text.empty()) raise("cannot parse integer from empty string");
    if (d.empty()) raise("invalid digit found in string");
    std::uint64_t v = 0;
    for (char c : d) {
        if (!is_digit(c)) raise("invalid digit found in string");
        std::uint64_t n = static_cast<std::uint64_t>(c - '0');
        // Keeps v within `max`, which must be at least 9 for the subtraction to hold. With 255,
        // after 25 a digit 5 gives the bound 25 and passes, and a digit 6 gives 24 and fails.
        if (v > (max - n) / 10) raise("number too large to fit in target type");
        v = v * 10 + n;
    }
    return v;
}

std::int64_t xml_signed(const xml::Element& e, std::int64_t min, std::int64_t max) {
    std::string_view d = e.text;
    if (d.empty()) raise("cannot parse integer from empty string");
    bool neg = false;
    if (d[0] == '+' || d[0] == '-') {
        neg = d[0] == '-';
        d.remove_prefix(1);
    }
    if (d.empty()) raise("invalid digit found in string");
    // The size allowed below zero is one more than -(min + 1), written this way because negating
    // the smallest int64 would overflow. For a minimum of -128 it is 127 + 1 = 128, so "-128"
    // passes and "-129" does not.
    std::uint64_t limit = neg ? static_cast<std::uint64_t>(-(min + 1)) + 1 : static_cast<std::uint64_t>(max);
    std::uint64_t v = 0;
    for (char c : d) {
        if (!is_digit(c)) raise("invalid digit found in string");
        std::uint64_t n = static_cast<std::uint64_t>(c - '0');
        if (v > (limit - n) / 10)
            raise(neg ? "number too small to fit in target type" : "number too large to fit in target type");
        v = v * 10 + n;
    }
    return neg ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
}

// Only these spellings count, in just this case; "tRUE" or " true" raises an error.
bool xml_bool(const xml::Element& e) {
    static constexpr std::string_view yes[] = {"true", "True", "TRUE", "t", "1", "yes", "Yes", "YES", "y"};
    static constexpr std::string_view no[] = {"false", "False", "FALSE", "f", "0", "no", "No", "NO", "n"};
    const std::string_view text = e.text;
    for (auto w : yes)
        if (text == w) return true;
    for (auto w : no)
        if (text == w) return false;
    raise(fmt::format("Invalid boolean value '{}'", text));
}

double xml_double(const xml::Element& e) {
    const std::string& text = e.text;
    const char* b = text.c_str();
    char* end = nullptr;
    // strtod would step over leading blanks.
    if (text.empty() || xml::trim_space(text).size() != text.size()) raise("invalid float literal");
    double v = std::strtod(b, &end);
    // strtod stops at the first character it cannot use, so text such as "1.5kg" is refused by
    // where it stopped.
    if (end != b + text.size()) raise("invalid float literal");
    return v;
}

void xml_unsupported(std::string_view what) { raise(fmt::format("{} cannot be read from XML", what)); }

}  // namespace detail

// Hands each child of the root to `fill` as it is read, without building the whole tree. The
// caller still has to call fill.finish() after success. On an error the record may already be
// partly filled.
std::expected<void, std::string> stream_xml_root(std::string_view text, detail::XmlRecordFill& fill) {
    auto root = xml::stream_root(text, [&fill](xml::Element&& child) { fill.child(child); });
    if (!root) return std::unexpected(std::move(root.error()));
    return {};
}

std::expected<std::shared_ptr<const xml::Element>, std::string> parse_xml_root(std::string_view text) {
    auto root = xml::parse_root(text);
    if (!root) return std::unexpected(std::move(root.error()));
    return std::make_shared<const xml::Element>(std::move(*root));
}

namespace {
// Decodes one scalar; invalid bytes count as one character (U+FFFD).
char32_t decode_one(std::string_view s, std::size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    // Covers a stray continuation byte and a sequence cut off by the end of the text.
    if (n == 0 || i + n > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += n;
    return cp;
}

}  // namespace

// Looks at the first character that is not white space; an empty or blank body is not XML.
bool starts_like_xml(std::string_view body) {
    std::size_t i = 0;
    while (i < body.size()) {
        char32_t c = decode_one(body, i);
        if (utf8::is_white_space(c)) continue;
        return c == '<';
    }
    return false;
}

// Cuts after `n` characters, not bytes, so no character is split and the result may take up to
// four bytes for each. A bad byte counts as one character and is replaced: a, FF, b with n = 2
// gives a and U+FFFD.
std::string first_chars(std::string_view text, std::size_t n) {
    std::string out;
    std::size_t i = 0, count = 0;
    while (i < text.size() && count < n) {
        std::size_t at = i;
        char32_t c = decode_one(text, i);
        // A bad byte and a real U+FFFD decode to the same value; the real one is known by the
        // three bytes it took.
        if (c == 0xFFFD && !(i - at == 3 && text.substr(at, 3) == "\xEF\xBF\xBD"))
            out += "\xEF\xBF\xBD";
        else
            out.append(text.substr(at, i - at));
        ++count;
    }
    return out;
}

}  // namespace mirel::rec
