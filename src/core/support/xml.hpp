#pragma once
// A small lenient XML pull reader, an element tree built on it, and the
// conversion of an XML document into a JSON value.

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace mirel::xml {

enum class EventKind { Start, End, Empty, Text, CData, Comment, Decl, PI, DocType, Eof };

struct Event {
    EventKind kind = EventKind::Eof;
    std::string name;  // Start, End, Empty: the full tag name (prefix included)
    std::string text;  // Text: exactly as written, still escaped; CData: content as is
};

// Pull reader: text comes exactly as written, white space included (a key of
// blanks is a key), so whoever reads a value decides whether to trim it;
// every end tag must name the element it closes; elements nest at most 128
// deep ("recursion limit exceeded at byte N").
class Reader {
public:
    explicit Reader(std::string_view input) : s_(input) {}
    // The next event, or an error text describing malformed markup.
    std::expected<Event, std::string> next();
    std::size_t depth() const { return open_.size(); }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
    std::vector<std::string> open_;
    std::string error_at(std::string_view what) const;
};

// A text without XML white space (space, tab, CR, LF) at either end: for
// values such as numbers and dates, never for names.
std::string_view trim_space(std::string_view text);

// Resolves the five predefined entities and numeric character references.
std::expected<std::string, std::string> unescape(std::string_view text);

// One element: its name, its accumulated text (unescaped, CDATA appended,
// nothing trimmed; white space between child elements is not kept) and its
// child elements in document order.
struct Element {
    std::string name;
    std::string text;
    std::vector<Element> children;
};

// Reads the document's first root element; a document that ends inside its
// root, or holds no element, is an error.
std::expected<Element, std::string> parse_root(std::string_view input);

// Reads the first root element as parse_root does, but hands each complete
// child of the root to `child` as soon as it ends and keeps none of them: a
// long listing never exists as one tree. Gives the root with its name and
// text only. The same documents fail with the same errors; an exception from
// `child` passes through.
std::expected<Element, std::string> stream_root(std::string_view input,
                                                const std::function<void(Element&& child)>& child);

// The lenient conversion of a whole document into a JSON value: the root name
// is dropped, repeated names become arrays from the second occurrence on, an
// element with children keeps only its children, attributes are ignored, the
// text of an element without children is kept exactly (nothing trimmed).
// Errors: "xml parse error: {}" and "xml decode: {}". A document cut off
// inside an open element is a parse error, not null.
std::expected<void, std::string> to_json(std::string_view input, nlohmann::json& out);

}  // namespace mirel::xml
