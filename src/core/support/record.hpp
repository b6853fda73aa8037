#pragma once
// Records describe themselves once. A record type gets one field table (names,
// wire aliases, absence rules, output marks); the strict JSON reader, the XML
// record reader and the JSON value writer all walk that table. No record has a
// parser of its own.
//
// Declaring a record (header + one .cpp):
//
//     // owner.hpp
//     struct Owner {
//         std::string id;
//         std::optional<std::string> display_name;
//         std::vector<std::string> tags;
//     };
//     const mirel::rec::Table<Owner>& record_table(mirel::rec::tag<Owner>);
//
//     // owner.cpp
//     const rec::Table<Owner>& record_table(rec::tag<Owner>) {
//         static const rec::Table<Owner> t{"Owner", {
//             rec::field(&Owner::id, "id").wire({"ID"}).required(),
//             rec::field(&Owner::display_name, "display_name").wire({"DisplayName"}).omit_when_absent(),
//             rec::field(&Owner::tags, "tags").omit_when_empty(),
//         }};
//         return t;
//     }
//
//     nlohmann::json v = rec::to_json(owner);                 // value form (keys sorted)
//     auto o = rec::from_json<Owner>(R"({"ID":"a"})");        // expected<Owner, std::string>
//     auto x = rec::from_xml<Owner>("<R><ID>a</ID></R>");     // root name not compared
//
// `record_table` must be declared in the record's own namespace (found by
// argument-dependent lookup). The first argument of `field` is the member, the
// second the output name; `wire` lists the names accepted when reading (JSON
// keys and XML element names; the first is the one error texts quote); without
// `wire` the output name is the only wire name.
//
// Member types: std::string, std::string_view (write only), bool, char
// (written as a one-character string; char32_t and JsonBox get their codecs
// from core/agent/field_encoding.hpp),
// all integer widths, double (non-finite written as null), std::optional<X>,
// std::vector<X>, std::set<X>, std::map<std::string, X>, nlohmann::json
// (free-form, copied), nested records, and enums that provide
// `std::string_view record_enum_name(E)` in their namespace (write only).
//
// Output marks (value form): by default every member is written, an absent
// optional as null. `omit_when_absent()` leaves an absent optional out,
// `omit_when_empty()` leaves an empty list/map out, `read_only()` never writes.
// `computed(name, fn)` adds a write-only member produced by a function.
//
// Reading rules (serde-style): a record is a JSON object keyed by wire names or
// an array holding the members in table order. Unknown keys are skipped with
// their value; a member given twice fails "duplicate field `X`"; absent members
// keep the value the struct default-initialises them to, except:
//   required()      absent in either form fails ("missing field `X`" /
//                   "invalid length N, expected struct T with M elements");
//   seq_required()  absent in the object form is fine, missing in the array
//                   form fails with the invalid length;
//   null_as_default() JSON null leaves the member at its default (a "Meta"
//                   map); otherwise null is accepted only by std::optional.
// Every JSON error text ends with " at line L column C".
// XML: child elements match members by wire name (others are skipped); a list
// has no wrapper element, each element of a list's name is one entry wherever
// it stands; an empty element is a present empty text; text is taken exactly
// as written (a name, a date or a tag with blanks at either end keeps them);
// numbers are decimal with an optional '+' and booleans accept
// true/True/TRUE/t/1/yes/Yes/YES/y and false/False/FALSE/f/0/no/No/NO/n, with
// nothing around them.

#include <concepts>
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace mirel::xml {
struct Element;
}

namespace mirel::rec {

template <class T>
struct tag {};

// Raised inside the readers only; from_json/from_xml turn it into a message.
struct DecodeError {
    std::string message;
};

// Strict JSON pull reader with serde_json's error texts and positions.
class JsonIn {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object, End };

    explicit JsonIn(std::string_view text);

    Kind peek();  // skips white space; End at the end of the input

    std::string read_string(std::string_view expected = "a string");
    bool read_bool(std::string_view expected = "a boolean");
    std::uint64_t read_unsigned(std::uint64_t max, std::string_view expected);
    std::int64_t read_signed(std::int64_t min, std::int64_t max, std::string_view expected);
    double read_double(std::string_view expected = "f64");
    bool take_null();  // consumes a null when one is next

    void begin_object(std::string_view expected);
    std::optional<std::string> next_key();  // nullopt once the object closed
    void colon();                            // the ':' after a key
    void begin_array(std::string_view expected);
    bool next_element();    // true when an element follows; consumes ']' otherwise
    void end_array_exact();  // after a fixed-length array: ']' or "trailing characters"

    void skip_value();  // any value, any depth
    void read_value(nlohmann::json& out);
    void finish();  // only white space may follow

    [[noreturn]] void fail(std::string_view msg);           // message plus position
    [[noreturn]] void invalid_type(std::string_view expected);  // names the value at the cursor
    [[noreturn]] void invalid_value(std::string_view unexpected, std::string_view expected);

private:
    std::string_view s_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    bool first_ = true;  // no member read yet in the innermost container
    std::vector<bool> firsts_;
    void ws();
    int peek_byte();
    void enter();
    void leave();
    std::string parse_string_raw();
    std::string describe_unexpected();
    [[noreturn]] void fail_at(std::string_view msg, std::size_t end);
};

enum class Absent { Default, Required, SeqRequired };
enum class Omit { Never, WhenAbsent, WhenEmpty };

struct FieldOptions {
    std::string name;               // output name
    std::vector<std::string> wire;  // read names; first one quoted in errors
    Absent absent = Absent::Default;
    Omit omit = Omit::Never;
    bool null_as_default = false;
    bool readable = true;
    bool writable = true;
};

class FieldBase {
public:
    FieldOptions opt;
    virtual ~FieldBase() = default;
    virtual bool is_list() const { return false; }
    virtual bool is_absent(const void* obj) const = 0;
    virtual void write(const void* obj, nlohmann::json& out) const = 0;
    virtual void read_json(JsonIn& in, void* obj) const = 0;
    virtual void read_xml(const xml::Element& e, void* obj) const = 0;
};

struct TableBase {
    std::string name;  // "ListObjectsResponse": "struct ListObjectsResponse"
    std::vector<std::shared_ptr<FieldBase>> fields;
    const FieldBase* find_wire(std::string_view key, std::size_t* index) const;
    std::size_t readable_count() const;
};

template <class T>
class Field {
public:
    explicit Field(std::shared_ptr<FieldBase> f) : f_(std::move(f)) {}
    Field wire(std::initializer_list<std::string_view> names) const {
        f_->opt.wire.assign(names.begin(), names.end());
        return *this;
    }
    Field required() const { return set([](FieldOptions& o) { o.absent = Absent::Required; }); }
    Field seq_required() const { return set([](FieldOptions& o) { o.absent = Absent::SeqRequired; }); }
    Field omit_when_absent() const { return set([](FieldOptions& o) { o.omit = Omit::WhenAbsent; }); }
    Field omit_when_empty() const { return set([](FieldOptions& o) { o.omit = Omit::WhenEmpty; }); }
    Field null_as_default() const { return set([](FieldOptions& o) { o.null_as_default = true; }); }
    Field read_only() const { return set([](FieldOptions& o) { o.writable = false; }); }
    const std::shared_ptr<FieldBase>& impl() const { return f_; }

private:
    template <class F>
    Field set(F fn) const {
        fn(f_->opt);
        return *this;
    }
    std::shared_ptr<FieldBase> f_;
};

template <class T>
struct Table : TableBase {
    Table(std::string record_name, std::initializer_list<Field<T>> list) {
        name = std::move(record_name);
        for (const auto& f : list) {
            if (f.impl()->opt.wire.empty()) f.impl()->opt.wire.push_back(f.impl()->opt.name);
            fields.push_back(f.impl());
        }
    }
};

// ---- value helpers (defined in record.cpp so headers stay light) ----
namespace detail {
void set_null(nlohmann::json& j);
void set_string(nlohmann::json& j, std::string_view s);
void set_bool(nlohmann::json& j, bool b);
void set_unsigned(nlohmann::json& j, std::uint64_t v);
void set_signed(nlohmann::json& j, std::int64_t v);
void set_double(nlohmann::json& j, double v);  // non-finite: null
void set_array(nlohmann::json& j);
nlohmann::json& push(nlohmann::json& array);
void set_object(nlohmann::json& j);
nlohmann::json& member(nlohmann::json& object, std::string_view name);
void copy(nlohmann::json& out, const nlohmann::json& v);

void write_record(const TableBase& t, const void* obj, nlohmann::json& out);
void read_record_json(JsonIn& in, const TableBase& t, void* obj);
void read_record_xml(const xml::Element& e, const TableBase& t, void* obj);

// Fills a record from the children of its element one child at a time, so
// the children need not exist all at once.
class XmlRecordFill {
public:
    XmlRecordFill(const TableBase& t, void* obj) : t_(t), obj_(obj), seen_(t.fields.size(), false) {}
    void child(const xml::Element& e);
    void finish() const;  // the required-field check

private:
    const TableBase& t_;
    void* obj_;
    std::vector<bool> seen_;
};

// XML element text helpers (numbers: digits with an optional leading '+').
const std::string& xml_text(const xml::Element& e);
std::uint64_t xml_unsigned(const xml::Element& e, std::uint64_t max);
std::int64_t xml_signed(const xml::Element& e, std::int64_t min, std::int64_t max);
bool xml_bool(const xml::Element& e);
double xml_double(const xml::Element& e);
[[noreturn]] void xml_unsupported(std::string_view what);
}  // namespace detail

// ---- codecs: how one member type is written and read ----
template <class M>
struct Codec;

template <class M>
concept HasTable = requires { record_table(tag<M>{}); };

template <class M>
concept NamedEnum = std::is_enum_v<M> && requires(M e) {
    { record_enum_name(e) } -> std::convertible_to<std::string_view>;
};

template <class M>
bool absent_of(const M&) {
    return false;
}
template <class X>
bool absent_of(const std::optional<X>& v) {
    return !v.has_value();
}
template <class X>
bool absent_of(const std::vector<X>& v) {
    return v.empty();
}
template <class X>
bool absent_of(const std::set<X>& v) {
    return v.empty();
}
template <class X>
bool absent_of(const std::map<std::string, X>& v) {
    return v.empty();
}

template <>
struct Codec<std::string> {
    static void write(const std::string& v, nlohmann::json& out) { detail::set_string(out, v); }
    static void read_json(JsonIn& in, std::string& v) { v = in.read_string("a string"); }
    static void read_xml(const xml::Element& e, std::string& v) { v = detail::xml_text(e); }
};

template <>
struct Codec<bool> {
    static void write(bool v, nlohmann::json& out) { detail::set_bool(out, v); }
    static void read_json(JsonIn& in, bool& v) { v = in.read_bool("a boolean"); }
    static void read_xml(const xml::Element& e, bool& v) { v = detail::xml_bool(e); }
};

template <>
struct Codec<char> {
    static void write(char v, nlohmann::json& out) { detail::set_string(out, std::string_view(&v, 1)); }
    static void read_json(JsonIn& in, char& v) {
        auto s = in.read_string("a character");
        if (s.size() != 1) in.invalid_value("string", "a character");
        v = s[0];
    }
    static void read_xml(const xml::Element& e, char& v) {
        const auto& s = detail::xml_text(e);
        if (s.size() != 1) detail::xml_unsupported("a character");
        v = s[0];
    }
};

// Fixed texts held by view (write only).
template <>
struct Codec<std::string_view> {
    static void write(std::string_view v, nlohmann::json& out) { detail::set_string(out, v); }
    static void read_json(JsonIn& in, std::string_view&) { in.invalid_type("a fixed text"); }
    static void read_xml(const xml::Element&, std::string_view&) { detail::xml_unsupported("a fixed text"); }
};

inline constexpr std::string_view int_name(std::size_t bytes, bool is_signed) {
    if (is_signed) return bytes == 1 ? "i8" : bytes == 2 ? "i16" : bytes == 4 ? "i32" : "i64";
    return bytes == 1 ? "u8" : bytes == 2 ? "u16" : bytes == 4 ? "u32" : "u64";
}

template <class M>
    requires(std::integral<M> && !std::same_as<M, bool> && !std::same_as<M, char> && !std::same_as<M, char32_t>)
struct Codec<M> {
    static constexpr auto expected = int_name(sizeof(M), std::is_signed_v<M>);
    static void write(M v, nlohmann::json& out) {
        if constexpr (std::is_signed_v<M>)
            detail::set_signed(out, v);
        else
            detail::set_unsigned(out, v);
    }
    static void read_json(JsonIn& in, M& v) {
        if constexpr (std::is_signed_v<M>)
            v = static_cast<M>(
                in.read_signed(std::numeric_limits<M>::min(), std::numeric_limits<M>::max(), expected));
        else
            v = static_cast<M>(in.read_unsigned(std::numeric_limits<M>::max(), expected));
    }
    static void read_xml(const xml::Element& e, M& v) {
        if constexpr (std::is_signed_v<M>)
            v = static_cast<M>(detail::xml_signed(e, std::numeric_limits<M>::min(), std::numeric_limits<M>::max()));
        else
            v = static_cast<M>(detail::xml_unsigned(e, std::numeric_limits<M>::max()));
    }
};

template <>
struct Codec<double> {
    static void write(double v, nlohmann::json& out) { detail::set_double(out, v); }
    static void read_json(JsonIn& in, double& v) { v = in.read_double("f64"); }
    static void read_xml(const xml::Element& e, double& v) { v = detail::xml_double(e); }
};

template <>
struct Codec<nlohmann::json> {
    static void write(const nlohmann::json& v, nlohmann::json& out) { detail::copy(out, v); }
    static void read_json(JsonIn& in, nlohmann::json& v) { in.read_value(v); }
    static void read_xml(const xml::Element&, nlohmann::json&) { detail::xml_unsupported("a JSON value"); }
};

template <NamedEnum M>
struct Codec<M> {
    static void write(M v, nlohmann::json& out) { detail::set_string(out, record_enum_name(v)); }
    static void read_json(JsonIn& in, M&) { in.invalid_type("a value written only"); }
    static void read_xml(const xml::Element&, M&) { detail::xml_unsupported("an enum"); }
};

template <class X>
struct Codec<std::optional<X>> {
    static void write(const std::optional<X>& v, nlohmann::json& out) {
        if (v)
            Codec<X>::write(*v, out);
        else
            detail::set_null(out);
    }
    static void read_json(JsonIn& in, std::optional<X>& v) {
        if (in.take_null()) {
            v.reset();
            return;
        }
        X x{};
        Codec<X>::read_json(in, x);
        v = std::move(x);
    }
    static void read_xml(const xml::Element& e, std::optional<X>& v) {
        X x{};
        Codec<X>::read_xml(e, x);
        v = std::move(x);
    }
};

template <class X>
struct Codec<std::vector<X>> {
    static void write(const std::vector<X>& v, nlohmann::json& out) {
        detail::set_array(out);
        for (const auto& x : v) Codec<X>::write(x, detail::push(out));
    }
    static void read_json(JsonIn& in, std::vector<X>& v) {
        in.begin_array("a sequence");
        v.clear();
        while (in.next_element()) {
            X x{};
            Codec<X>::read_json(in, x);
            v.push_back(std::move(x));
        }
    }
    // One XML element is one entry: the list has no wrapper element.
    static void read_xml(const xml::Element& e, std::vector<X>& v) {
        X x{};
        Codec<X>::read_xml(e, x);
        v.push_back(std::move(x));
    }
};

template <class X>
struct Codec<std::set<X>> {
    static void write(const std::set<X>& v, nlohmann::json& out) {
        detail::set_array(out);
        for (const auto& x : v) Codec<X>::write(x, detail::push(out));
    }
    static void read_json(JsonIn& in, std::set<X>& v) {
        in.begin_array("a sequence");
        v.clear();
        while (in.next_element()) {
            X x{};
            Codec<X>::read_json(in, x);
            v.insert(std::move(x));
        }
    }
    static void read_xml(const xml::Element& e, std::set<X>& v) {
        X x{};
        Codec<X>::read_xml(e, x);
        v.insert(std::move(x));
    }
};

template <class X>
struct Codec<std::map<std::string, X>> {
    static void write(const std::map<std::string, X>& v, nlohmann::json& out) {
        detail::set_object(out);
        for (const auto& [k, x] : v) Codec<X>::write(x, detail::member(out, k));
    }
    // A key repeated inside the object keeps its last value.
    static void read_json(JsonIn& in, std::map<std::string, X>& v) {
        in.begin_object("a map");
        v.clear();
        while (auto k = in.next_key()) {
            in.colon();
            X x{};
            Codec<X>::read_json(in, x);
            v.insert_or_assign(std::move(*k), std::move(x));
        }
    }
    static void read_xml(const xml::Element&, std::map<std::string, X>&) { detail::xml_unsupported("a map"); }
};

template <HasTable M>
struct Codec<M> {
    static void write(const M& v, nlohmann::json& out) { detail::write_record(record_table(tag<M>{}), &v, out); }
    static void read_json(JsonIn& in, M& v) { detail::read_record_json(in, record_table(tag<M>{}), &v); }
    static void read_xml(const xml::Element& e, M& v) { detail::read_record_xml(e, record_table(tag<M>{}), &v); }
};

template <class M>
struct IsList : std::false_type {};
template <class X>
struct IsList<std::vector<X>> : std::true_type {};
template <class X>
struct IsList<std::set<X>> : std::true_type {};

template <class T, class M>
class MemberField final : public FieldBase {
public:
    explicit MemberField(M T::*m) : m_(m) {}
    bool is_list() const override { return IsList<M>::value; }
    bool is_absent(const void* obj) const override { return absent_of(get(obj)); }
    void write(const void* obj, nlohmann::json& out) const override { Codec<M>::write(get(obj), out); }
    void read_json(JsonIn& in, void* obj) const override { Codec<M>::read_json(in, get(obj)); }
    void read_xml(const xml::Element& e, void* obj) const override { Codec<M>::read_xml(e, get(obj)); }

private:
    const M& get(const void* obj) const { return static_cast<const T*>(obj)->*m_; }
    M& get(void* obj) const { return static_cast<T*>(obj)->*m_; }
    M T::*m_;
};

template <class T>
class ComputedField final : public FieldBase {
public:
    explicit ComputedField(std::function<void(const T&, nlohmann::json&)> fn) : fn_(std::move(fn)) {}
    bool is_absent(const void*) const override { return false; }
    void write(const void* obj, nlohmann::json& out) const override { fn_(*static_cast<const T*>(obj), out); }
    void read_json(JsonIn& in, void*) const override { in.skip_value(); }
    void read_xml(const xml::Element&, void*) const override {}

private:
    std::function<void(const T&, nlohmann::json&)> fn_;
};

template <class T, class M>
Field<T> field(M T::*member, std::string_view name) {
    auto f = std::make_shared<MemberField<T, M>>(member);
    f->opt.name = std::string(name);
    return Field<T>(std::move(f));
}

template <class T>
Field<T> computed(std::string_view name, std::function<void(const T&, nlohmann::json&)> fn) {
    auto f = std::make_shared<ComputedField<T>>(std::move(fn));
    f->opt.name = std::string(name);
    f->opt.readable = false;
    return Field<T>(std::move(f));
}

// ---- entry points ----

// Writes a value (usually a record) into the program's JSON value tree.
template <class T>
void write_json(const T& v, nlohmann::json& out) {
    Codec<T>::write(v, out);
}

template <class T, class J = nlohmann::json>
J to_json(const T& v) {
    J out;
    Codec<T>::write(v, out);
    return out;
}

// Strict reading of one JSON document; only white space may follow it.
template <class T>
std::expected<T, std::string> from_json(std::string_view text) {
    try {
        JsonIn in(text);
        T v{};
        Codec<T>::read_json(in, v);
        in.finish();
        return v;
    } catch (DecodeError& e) {
        return std::unexpected(std::move(e.message));
    }
}

// Parses an XML document and reads its root element as the record (the root's
// name is not compared; text after the root is not read).
std::expected<std::shared_ptr<const xml::Element>, std::string> parse_xml_root(std::string_view text);

// Streams the root's children into a record as they end (the whole element
// tree of a long listing is never built).
std::expected<void, std::string> stream_xml_root(std::string_view text, detail::XmlRecordFill& fill);

template <class T>
std::expected<T, std::string> from_xml(std::string_view text) {
    try {
        T v{};
        if constexpr (requires { record_table(tag<T>{}); }) {
            detail::XmlRecordFill fill(record_table(tag<T>{}), &v);
            if (auto ok = stream_xml_root(text, fill); !ok) return std::unexpected(std::move(ok.error()));
            fill.finish();
        } else {
            auto root = parse_xml_root(text);
            if (!root) return std::unexpected(std::move(root.error()));
            Codec<T>::read_xml(**root, v);
        }
        return v;
    } catch (DecodeError& e) {
        return std::unexpected(std::move(e.message));
    }
}

// True when the first character that is not Unicode White_Space is '<'.
bool starts_like_xml(std::string_view body);

// The first n characters (Unicode scalar values) of a text; each invalid
// UTF-8 byte counts as one character and becomes U+FFFD.
std::string first_chars(std::string_view text, std::size_t n);

}  // namespace mirel::rec
