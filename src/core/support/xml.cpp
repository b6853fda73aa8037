/*
 * Reads XML in one forward pass: Reader::next() cuts the input into events, from which
 * stream_root() makes elements and to_json() makes a JSON value. The reader checks markup and
 * nesting but leaves text escaped, so both consumers call unescape() on it and replace invalid
 * bytes in names and CDATA. Both keep a stack that grows on a start event and shrinks on an end
 * event, in step with the reader's own list of open names. Attributes are scanned past and not
 * reported. End of input is an ordinary event even inside an open element, so both consumers test
 * for that themselves.
 */
#include "core/support/xml.hpp"

#include "core/support/utf8.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace mirel::xml {
namespace {

// Replies nest a few levels; the element tree is freed (and the converted
// value printed) recursively, so a document nested thousands deep is refused.
constexpr std::size_t kMaxDepth = 128;

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_blank(std::string_view t) {
    for (char c : t)
        if (!is_xml_space(c)) return false;
    return true;
}

}  // namespace

std::string_view trim_space(std::string_view t) {
    while (!t.empty() && is_xml_space(t.front())) t.remove_prefix(1);
    while (!t.empty() && is_xml_space(t.back())) t.remove_suffix(1);
    return t;
}

// `pos_` moves only once a piece of markup is complete, so the byte named is where the failing
// piece begins, not where the scan gave up.
std::string Reader::error_at(std::string_view what) const { return fmt::format("{} at byte {}", what, pos_); }

std::expected<Event, std::string> Reader::next() {
    while (pos_ < s_.size()) {
        if (s_[pos_] != '<') {
            auto end = s_.find('<', pos_);
            if (end == std::string_view::npos) end = s_.size();
            auto raw = s_.substr(pos_, end - pos_);
            pos_ = end;
            Event e;
            e.kind = EventKind::Text;
            e.text = std::string(raw);
            return e;
        }
        auto rest = s_.substr(pos_);
        if (rest.starts_with("<?")) {
            auto end = s_.find("?>", pos_ + 2);
            if (end == std::string_view::npos) return std::unexpected(error_at("unclosed processing instruction"));
            Event e;
            auto body = s_.substr(pos_ + 2, end - pos_ - 2);
            e.kind = (body.starts_with("xml") && (body.size() == 3 || is_xml_space(body[3]))) ? EventKind::Decl
                                                                                               : EventKind::PI;
            pos_ = end + 2;
            return e;
        }
        if (rest.starts_with("<!--")) {
            auto end = s_.find("-->", pos_ + 4);
            if (end == std::string_view::npos) return std::unexpected(error_at("unclosed comment"));
            pos_ = end + 3;
            return Event{EventKind::Comment, {}, {}};
        }
        if (rest.starts_with("<![CDATA[")) {
            auto end = s_.find("]]>", pos_ + 9);
            if (end == std::string_view::npos) return std::unexpected(error_at("unclosed CDATA section"));
            Event e;
            e.kind = EventKind::CData;
            e.text = std::string(s_.substr(pos_ + 9, end - pos_ - 9));
            pos_ = end + 3;
            return e;
        }
        // Must come after the comment and CDATA tests, as both of those also begin with these two
        // characters.
        if (rest.starts_with("<!")) {
            // Document type: runs to the '>' outside any internal subset.
            int subset = 0;
            std::size_t i = pos_ + 2;
            char quote = 0;
            for (; i < s_.size(); ++i) {
                char c = s_[i];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    // While a bracket is open, the '>' closing a declaration inside it does not
                    // end the document type; only one after the matching ']' does.
                    ++subset;
                } else if (c == ']') {
                    --subset;
                } else if (c == '>' && subset <= 0) {
                    break;
                }
            }
            if (i >= s_.size()) return std::unexpected(error_at("unclosed document type"));
            pos_ = i + 1;
            return Event{EventKind::DocType, {}, {}};
        }
        if (rest.starts_with("</")) {
            auto end = s_.find('>', pos_ + 2);
            if (end == std::string_view::npos) return std::unexpected(error_at("unclosed end tag"));
            auto name = trim_space(s_.substr(pos_ + 2, end - pos_ - 2));
            if (open_.empty())
                return std::unexpected(error_at(fmt::format("end tag `</{}>` without an open element", name)));
            if (open_.back() != name)
                return std::unexpected(
                    error_at(fmt::format("expected end tag `</{}>`, found `</{}>`", open_.back(), name)));
            pos_ = end + 1;
            Event e;
            e.kind = EventKind::End;
            e.name = std::move(open_.back());
            open_.pop_back();
            return e;
        }
        // Start or empty-element tag.
        std::size_t i = pos_ + 1;
        while (i < s_.size() && !is_xml_space(s_[i]) && s_[i] != '>' && s_[i] != '/') ++i;
        auto name = s_.substr(pos_ + 1, i - pos_ - 1);
        if (name.empty()) return std::unexpected(error_at("tag without a name"));
        char quote = 0;
        // Skips the attributes. Quotes are tracked so that a '>' or '/' inside a value, as in
        // b="x>y/", does not end the tag or make it look empty.
        for (; i < s_.size(); ++i) {
            char c = s_[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            } else if (c == '<') {
                return std::unexpected(error_at("unexpected `<` inside a tag"));
            }
        }
        if (i >= s_.size()) return std::unexpected(error_at("unclosed tag"));
        // The slash must lie beyond the name and directly before the '>'. For `<a/>` at byte 0, i
        // is 3 and the slash sits at 2, past 0 + 1.
        bool empty = s_[i - 1] == '/' && i - 1 > pos_ + name.size();
        // Checked before the push, so 128 open elements are the most there can be; an
        // empty-element tag opens nothing and is still accepted at that depth.
        if (!empty && open_.size() >= kMaxDepth) return std::unexpected(error_at("recursion limit exceeded"));
        pos_ = i + 1;
        Event e;
        e.name = std::string(name);
        if (empty) {
            e.kind = EventKind::Empty;
        } else {
            e.kind = EventKind::Start;
            open_.push_back(e.name);
        }
        return e;
    }
    return Event{EventKind::Eof, {}, {}};
}

std::expected<std::string, std::string> unescape(std::string_view text) {
    if (!utf8::valid(text)) return std::unexpected(std::string("text is not valid UTF-8"));
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c != '&') {
            out += c;
            ++i;
            continue;
        }
        // A bare '&' takes everything up to the next ';' as its name, so "a & b;" fails as an
        // unrecognized entity instead of passing through.
        auto semi = text.find(';', i + 1);
        if (semi == std::string_view::npos) return std::unexpected(std::string("unterminated entity reference"));
        auto ent = text.substr(i + 1, semi - i - 1);
        if (ent == "lt") {
            out += '<';
        } else if (ent == "gt") {
            out += '>';
        } else if (ent == "amp") {
            out += '&';
        } else if (ent == "apos") {
            out += '\'';
        } else if (ent == "quot") {
            out += '"';
        } else if (ent.starts_with('#')) {
            auto digits = ent.substr(1);
            int base = 10;
            if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
                base = 16;
                digits.remove_prefix(1);
            }
            // Eight digits, leading zeros included, keep the sum inside 32 bits: the largest is
            // FFFFFFFF.
            if (digits.empty() || digits.size() > 8)
                return std::unexpected(fmt::format("invalid character reference `&{};`", ent));
            std::uint32_t cp = 0;
            for (char d : digits) {
                int v;
                if (d >= '0' && d <= '9')
                    v = d - '0';
                else if (base == 16 && d >= 'a' && d <= 'f')
                    v = d - 'a' + 10;
                else if (base == 16 && d >= 'A' && d <= 'F')
                    v = d - 'A' + 10;
                else
                    return std::unexpected(fmt::format("invalid character reference `&{};`", ent));
                cp = cp * base + v;
            }
            // Needed here because utf8::append() encodes whatever it is given.
            if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                return std::unexpected(fmt::format("invalid character reference `&{};`", ent));
            utf8::append(out, cp);
        } else {
            return std::unexpected(fmt::format("unrecognized entity `&{};`", ent));
        }
        // Continues behind the ';', so output is not read again: `&amp;lt;` gives the text `&lt;`.
        i = semi + 1;
    }
    return out;
}

std::expected<Element, std::string> parse_root(std::string_view input) { return stream_root(input, nullptr); }

std::expected<Element, std::string> stream_root(std::string_view input,
                                                const std::function<void(Element&& child)>& child) {
    Reader r(input);
    std::vector<Element> stack;
    // Per open element: whether a child element already ended inside it.
    std::vector<bool> had_child;
    // Called when the finished element is not on the stack, so the top is its parent, and a size
    // of 1 means that parent is the root. The parent is marked even when the child goes to the
    // callback, as the handling of later blanks depends on it.
    auto hand_over = [&](Element&& e) {
        had_child.back() = true;
        if (child && stack.size() == 1) child(std::move(e));
        else stack.back().children.push_back(std::move(e));
    };
    for (;;) {
        auto ev = r.next();
        if (!ev) return std::unexpected(std::move(ev.error()));
        switch (ev->kind) {
        case EventKind::Start:
            stack.push_back(Element{utf8::lossy(ev->name), {}, {}});
            had_child.push_back(false);
            break;
        case EventKind::Empty: {
            Element e{utf8::lossy(ev->name), {}, {}};
            if (stack.empty()) return e;
            hand_over(std::move(e));
            break;
        }
        case EventKind::Text:
            // Text before the root is passed over without being unescaped, so a bad entity there
            // is no error.
            if (!stack.empty()) {
                auto t = unescape(ev->text);
                if (!t) return std::unexpected(std::move(t.error()));
                // Blanks between child elements are layout, not content.
                if (!(had_child.back() && is_blank(*t))) stack.back().text += *t;
            }
            break;
        case EventKind::CData:
            if (!stack.empty()) stack.back().text += utf8::lossy(ev->text);
            break;
        case EventKind::End: {
            Element e = std::move(stack.back());
            stack.pop_back();
            had_child.pop_back();
            // Returns as soon as the root closes; what follows it in the input is not read or
            // checked.
            if (stack.empty()) return e;
            hand_over(std::move(e));
            break;
        }
        case EventKind::Eof:
            if (!stack.empty())
                return std::unexpected(fmt::format("unexpected end of input inside element `{}`", stack.back().name));
            // A closed root has already returned, so an empty stack here means no element was
            // found.
            return std::unexpected(std::string("Unexpected `Event::Eof`"));
        default:
            break;
        }
    }
}

namespace {

// An element that has started but not ended. Text and children are gathered apart because which of
// them becomes the value is known only at the end tag.
struct Open {
    std::string name;
    std::string text;
    nlohmann::json children = nlohmann::json::object();
    bool has_child = false;
};

// Stores a finished value under its parent, which is the top of the stack once the element itself
// is popped. With no parent it is the root value, and `name` goes unused.
void add_value(std::vector<Open>& stack, nlohmann::json& top, bool& have_top, const std::string& name,
               nlohmann::json value) {
    if (stack.empty()) {
        top = std::move(value);
        have_top = true;
        return;
    }
    auto& parent = stack.back();
    parent.has_child = true;
    auto it = parent.children.find(name);
    if (it == parent.children.end()) {
        parent.children[name] = std::move(value);
    } else if (it->is_array()) {
        // Values stored here are strings or objects, so an array can only come from repeats: three
        // `b` holding 1, 2 and 3 go from "1" to ["1","2"] to ["1","2","3"].
        it->push_back(std::move(value));
    } else {
        nlohmann::json arr = nlohmann::json::array();
        arr.push_back(std::move(*it));
        arr.push_back(std::move(value));
        *it = std::move(arr);
    }
}

}  // namespace

// Unlike stream_root() this reads on to the end of the input, so broken markup after the root
// fails too. `out` is written only on success.
std::expected<void, std::string> to_json(std::string_view input, nlohmann::json& out) {
    Reader r(input);
    std::vector<Open> stack;
    nlohmann::json top;
    bool have_top = false;
    for (;;) {
        auto ev = r.next();
        if (!ev) return std::unexpected("xml parse error: " + ev.error());
        switch (ev->kind) {
        case EventKind::Start:
            stack.push_back(Open{utf8::lossy(ev->name), {}, nlohmann::json::object(), false});
            break;
        case EventKind::Text:
            if (!stack.empty()) {
                // Unescaped before the test for children, so a bad entity is an error even in text
                // that will be dropped.
                auto t = unescape(ev->text);
                if (!t) return std::unexpected("xml decode: " + t.error());
                // An element with children keeps only its children.
                if (!stack.back().has_child) stack.back().text += *t;
            }
            break;
        case EventKind::CData:
            if (!stack.empty()) stack.back().text += utf8::lossy(ev->text);
            break;
        case EventKind::Empty:
            add_value(stack, top, have_top, utf8::lossy(ev->name), nlohmann::json(""));
            break;
        case EventKind::End: {
            Open e = std::move(stack.back());
            stack.pop_back();
            // Text gathered before the first child, and any CDATA, is dropped here if a child was
            // seen.
            nlohmann::json v = e.has_child ? std::move(e.children) : nlohmann::json(std::move(e.text));
            add_value(stack, top, have_top, e.name, std::move(v));
            break;
        }
        case EventKind::Eof:
            // A reply cut off inside an element is not a document.
            if (!stack.empty())
                return std::unexpected(fmt::format("xml parse error: unexpected end of input inside element `{}`",
                                                   stack.back().name));
            // No element at all is a success with null here, where parse_root() reports an error.
            out = have_top ? std::move(top) : nlohmann::json(nullptr);
            return {};
        default:
            break;
        }
    }
}

}  // namespace mirel::xml
