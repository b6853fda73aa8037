/*
 * Turns an HTTP reply into a record fit for display: masked headers plus a body labelled with the
 * form it was recognised as. InlineBodyCollector gathers the chunks first, and the state it ends
 * in decides whether make_raw_response_data looks at the bytes at all. A complete body is tried as
 * JSON, then as XML, and what is left is sorted into binary or text by whether it is valid UTF-8.
 * JSON and converted XML both pass through the snake_case rewrite, which shares one name cache per
 * document.
 */
#include "zub/client/raw_response.hpp"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include <unordered_map>

#include <nlohmann/json.hpp>

#include "core/agent/redact.hpp"
#include "core/agent/request_tracker.hpp"
#include "core/support/json_depth.hpp"
#include "core/support/utf8.hpp"
#include "core/support/xml.hpp"

namespace mirel::zub {

using nlohmann::json;

std::map<std::string, std::string> extract_headers(const net::HeaderList& headers) {
    std::map<std::string, std::string> out;
    for (const auto& [name, value] : headers) {
        if (auto shown = redact_headers_for_display(name, value)) out[shown->first] = std::move(shown->second);
    }
    return out;
}

std::string extract_request_id(const net::HeaderList& headers) {
    auto v = net::find_header(headers, "x-zub-request-id");
    // An absent, unprintable or rejected id all come out as the empty string, so callers need a
    // single emptiness test.
    if (!v || !is_visible_ascii_header_value(*v)) return {};
    return sanitize_request_id(*v).value_or("");
}

bool looks_like_xml(std::string_view body) {
    std::size_t i = 0;
    while (i < body.size() &&
           (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\f' || body[i] == '\r'))
        ++i;
    // The length test guards the read of body[i + 1], so a lone '<' at the end is not taken for
    // XML.
    if (i + 1 >= body.size() || body[i] != '<') return false;
    char c = body[i + 1];
    return c == '!' || c == '?' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::expected<void, std::string> xml_to_json(std::string_view body, json& out) { return xml::to_json(body, out); }

namespace {

// Built once on first use. The _l functions take this locale instead of the process's own, so key
// conversion does not vary with the user's environment.
locale_t utf8_locale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (!l) l = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
        return l;
    }();
    return loc;
}

bool is_upper(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z';
    return iswupper_l(static_cast<wint_t>(c), utf8_locale()) != 0;
}

bool is_lower(char32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z';
    return iswlower_l(static_cast<wint_t>(c), utf8_locale()) != 0;
}

// Expects a character that is_upper accepted: the ASCII branch shifts by a fixed distance (B, 66,
// becomes 98, b) and would garble anything else.
void put_lower(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c - 'A' + 'a');
        return;
    }
    if (c == 0x130) {  // capital I with dot: i followed by a combining dot
        out += "i\xCC\x87";
        return;
    }
    utf8::append(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8_locale())));
}

}  // namespace

std::string snake_case_key(std::string_view name) {
    auto chars = utf8::decode_loose(name);
    std::string out;
    bool prev_lower_or_digit = false;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        char32_t c = chars[i];
        if (c == '-' || c == ' ') {
            // A run of dashes and spaces gives one underscore, and a leading one is kept as an
            // underscore. Underscores already in the name take the last branch and are not merged.
            if (out.empty() || out.back() != '_') out += '_';
            prev_lower_or_digit = false;
        } else if (is_upper(c)) {
            bool next_lower = i + 1 < chars.size() && is_lower(chars[i + 1]);
            if (!out.empty() && out.back() != '_' && (prev_lower_or_digit || next_lower)) out += '_';
            put_lower(out, c);
            prev_lower_or_digit = false;
        } else {
            utf8::append(out, c);
            // Digits count as lower case here, so sha256Sum becomes sha256_sum.
            prev_lower_or_digit = is_lower(c) || (c >= '0' && c <= '9');
        }
    }
    return out;
}

namespace {

// A listing repeats a few names thousands of times: each is converted once
// per document.
using KeyCache = std::unordered_map<std::string, std::string>;

// The returned reference stays valid while nested values add more names, since unordered_map does
// not move its elements on a rehash.
const std::string& cached_snake_case_key(KeyCache& cache, const std::string& name) {
    auto it = cache.find(name);
    if (it == cache.end()) it = cache.emplace(name, snake_case_key(name)).first;
    return it->second;
}

// Arrays are rewritten in place, while objects are rebuilt because a map key cannot be changed.
// With FooBar and foo_bar in one object, the value of foo_bar is kept, as capitals sort first.
json snake_cased(json&& value, KeyCache& cache) {
    if (value.is_array()) {
        for (auto& v : value) v = snake_cased(std::move(v), cache);
        return std::move(value);
    }
    if (value.is_object()) {
        // Members come in byte order of their names, so a later name wins a clash.
        json out = json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            out[cached_snake_case_key(cache, it.key())] = snake_cased(std::move(it.value()), cache);
        return out;
    }
    return std::move(value);
}

}  // namespace

json snake_case_json_keys(const json& value) { return snake_case_json_keys(json(value)); }

json snake_case_json_keys(json&& value) {
    KeyCache cache;
    return snake_cased(std::move(value), cache);
}

bool announced_over_inline_limit(const net::HeaderList& headers) {
    auto v = net::find_header(headers, "content-length");
    if (!v || v->empty()) return false;
    std::uint64_t n = 0;
    for (char c : *v) {
        if (c < '0' || c > '9') return false;
        // Checked before the multiplication so that n * 10 + 9 cannot overflow; a number this
        // large is over the limit whatever digits follow.
        if (n > (UINT64_MAX - 9) / 10) return true;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Exactly 10485760 still counts as inside the limit, matching the test in accept().
    return n > kRawInlineLimit;
}

bool InlineBodyCollector::accept(std::string_view chunk) {
    // Once stopped, the collector refuses every later chunk, even one small enough to fit.
    if (body_.state != InlineBody::State::Complete) return false;
    if (body_.bytes.size() + chunk.size() > kRawInlineLimit) {
        body_.state = InlineBody::State::StoppedAtLimit;
        // The count has to be taken before the buffer is emptied. With 10485700 bytes held and a
        // chunk of 100, bytes_read is 10485700 and the chunk is not counted.
        body_.bytes_read = body_.bytes.size();
        body_.bytes.clear();
        body_.bytes.shrink_to_fit();
        return false;
    }
    body_.bytes.append(chunk);
    return true;
}

RawResponseData make_raw_response_data(std::uint16_t status, const net::HeaderList& headers, const InlineBody& body) {
    RawResponseData r;
    r.status_code = status;
    r.headers = extract_headers(headers);
    if (body.state != InlineBody::State::Complete) {
        json note = {{"reason", "response body exceeds raw API inline output limit; use a streaming command for object data"},
                     {"limit_bytes", kRawInlineLimit}};
        // A body that was not read has no count to show, so the field appears only after a stop
        // partway.
        if (body.state == InlineBody::State::StoppedAtLimit) note["bytes_read"] = body.bytes_read;
        r.body_format = "body_omitted";
        r.body = JsonBox(std::move(note));
        return r;
    }
    const std::string& b = body.bytes;
    // An empty body leaves the record's format and body at their defaults.
    if (b.empty()) return r;
    if (auto parsed = parse_json_bounded(b)) {
        r.body_format = "json";
        r.body = JsonBox(snake_case_json_keys(std::move(*parsed)));
        return r;
    }
    if (looks_like_xml(b)) {
        json converted;
        // A failed conversion is not an error: the body falls through to the binary and text
        // cases.
        if (xml_to_json(b, converted)) {
            r.body_format = "xml";
            r.body = JsonBox(snake_case_json_keys(std::move(converted)));
            return r;
        }
    }
    // This test must come before the text case, because the JSON library throws when it serialises
    // a string that is not valid UTF-8.
    if (!utf8::valid(b)) {
        r.body_format = "binary";
        r.body = JsonBox(json{{"bytes", b.size()}});
        return r;
    }
    r.body_format = "text";
    r.body = JsonBox(json{{"raw", b}});
    return r;
}

}  // namespace mirel::zub
