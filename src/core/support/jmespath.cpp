// JMESPath values, interpreter and the public entry points.

#include "core/support/jmespath.hpp"

#include <fmt/format.h>

#include "core/support/jmespath_internal.hpp"

namespace mirel::jmespath {
namespace detail {
namespace {

// Runs JMESPath queries: compile parses text into a node tree, evaluate walks the tree against a
// JSON document, and search does both. Interpreter::eval calls itself for child nodes and passes
// results along as Value handles, which either borrow an existing json node or share ownership of
// a json, list or map built on the way. Borrowed nodes must outlive their handles, so evaluate
// copies the result into a standalone json before it returns. A detail::Failure is caught in
// compile and evaluate and handed back as an Error with cleaned text.
const json& null_json() {
    static const json n;
    return n;
}
const json& bool_json(bool b) {
    static const json t = true;
    static const json f = false;
    return b ? t : f;
}

// Error texts are re-parsed by the callers' error handling, which treats
// bracketed text and request-id markers specially: keep them out.
std::string clean_message(std::string msg) {
    // Brackets go first, so that "[RequestId:" has become "(RequestId:" by the time the next loop
    // looks for it.
    for (char& c : msg) {
        if (c == '[') c = '(';
        if (c == ']') c = ')';
    }
    // Only the colon changes, 11 characters for 11, so the text found no longer matches and the
    // loop comes to an end.
    for (std::size_t p; (p = msg.find("(RequestId:")) != std::string::npos;) msg.replace(p, 11, "(RequestId ");
    return msg;
}

}  // namespace

std::string_view type_name(Type t) {
    switch (t) {
    case Type::Null: return "null";
    case Type::Boolean: return "boolean";
    case Type::Number: return "number";
    case Type::String: return "string";
    case Type::Array: return "array";
    case Type::Object: return "object";
    }
    return "null";
}

// A fresh Value points at the shared static null, so ptr_ is not left unset and "return {}" in the
// interpreter means JSON null.
Value::Value() : ptr_(&null_json()) {}

Value Value::borrow(const json& j) {
    Value v;
    v.ptr_ = &j;
    return v;
}

Value Value::own(json j) {
    Value v;
    // The raw pointer is taken before p is moved into hold_, since a moved-from p would give null.
    // Moving the shared_ptr leaves the json where it is, so ptr_ stays good.
    auto p = std::make_shared<const json>(std::move(j));
    v.ptr_ = p.get();
    v.hold_ = std::move(p);
    return v;
}

Value Value::list(ValueList items) {
    Value v;
    auto p = std::make_shared<const ValueList>(std::move(items));
    v.ptr_ = p.get();
    v.rep_ = Rep::List;
    v.hold_ = std::move(p);
    return v;
}

Value Value::map(ValueMap members) {
    Value v;
    auto p = std::make_shared<const ValueMap>(std::move(members));
    v.ptr_ = p.get();
    v.rep_ = Rep::Map;
    v.hold_ = std::move(p);
    return v;
}

Value Value::boolean(bool b) { return borrow(bool_json(b)); }

// Lists and maps built during evaluation report the same types as json arrays and objects, so
// callers needn't know which form they hold. Kinds outside JSON's six, such as binary, count as
// null.
Type Value::type() const {
    if (rep_ == Rep::List) return Type::Array;
    if (rep_ == Rep::Map) return Type::Object;
    switch (node().type()) {
    case json::value_t::boolean: return Type::Boolean;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return Type::Number;
    case json::value_t::string: return Type::String;
    case json::value_t::array: return Type::Array;
    case json::value_t::object: return Type::Object;
    default: return Type::Null;
    }
}

// Follows JMESPath rather than C++: the number 0 is true, while null, false and empty strings,
// arrays and objects are false.
bool Value::truthy() const {
    switch (type()) {
    case Type::Null: return false;
    case Type::Boolean: return as_bool();
    case Type::Number: return true;
    case Type::String: return !str().empty();
    case Type::Array:
    case Type::Object: return size() > 0;
    }
    return false;
}

// For a json node this is nlohmann's size(): 0 for null and 1 for a string of whatever length,
// which is why fn_length counts strings itself.
std::size_t Value::size() const {
    if (rep_ == Rep::List) return items().size();
    if (rep_ == Rep::Map) return members().size();
    return node().size();
}

// Does no bounds check, so i must be below size(). List items come back with the hold they already
// carry.
Value Value::at(std::size_t i) const {
    if (rep_ == Rep::List) return items()[i];
    Value v = borrow(node()[i]);
    v.hold_ = hold_;  // keeps an owned parent alive; empty for input nodes
    return v;
}

// Tells a missing key (nullopt) from a key whose value is null (a null Value); equal relies on
// that difference.
std::optional<Value> Value::find(std::string_view key) const {
    if (rep_ == Rep::Map) {
        auto it = members().find(key);
        if (it == members().end()) return std::nullopt;
        return it->second;
    }
    if (rep_ == Rep::List || !node().is_object()) return std::nullopt;
    auto it = node().find(key);
    if (it == node().end()) return std::nullopt;
    Value v = borrow(*it);
    v.hold_ = hold_;
    return v;
}

Value Value::member(std::string_view key) const { return find(key).value_or(Value()); }

json Value::to_json() const {
    if (rep_ == Rep::List) {
        json out = json::array();
        out.get_ref<json::array_t&>().reserve(items().size());
        for (const auto& v : items()) out.push_back(v.to_json());
        return out;
    }
    if (rep_ == Rep::Map) {
        json out = json::object();
        for (const auto& [k, v] : members()) out.emplace(k, v.to_json());
        return out;
    }
    return node();
}

double to_double(const json& n) {
    // nlohmann's is_number_integer() is true for unsigned numbers as well, so the unsigned test
    // has to come first; otherwise values above INT64_MAX would be read as negative.
    if (n.is_number_unsigned()) return static_cast<double>(n.get<std::uint64_t>());
    if (n.is_number_integer()) return static_cast<double>(n.get<std::int64_t>());
    return n.get<double>();
}

// Returns -1, 0 or 1. Integers are compared exactly, even signed against unsigned:
// 18446744073709551615 against -1 gives 1, where casting -1 to unsigned would make them equal.
// Once a float is involved, both sides go through double.
int compare_numbers(const json& a, const json& b) {
    auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    if (a.is_number_integer() && b.is_number_integer()) {
        const bool au = a.is_number_unsigned(), bu = b.is_number_unsigned();
        if (au && bu) return sign(a.get<std::uint64_t>(), b.get<std::uint64_t>());
        if (!au && !bu) return sign(a.get<std::int64_t>(), b.get<std::int64_t>());
        if (au) {
            const auto bi = b.get<std::int64_t>();
            return bi < 0 ? 1 : sign(a.get<std::uint64_t>(), static_cast<std::uint64_t>(bi));
        }
        const auto ai = a.get<std::int64_t>();
        return ai < 0 ? -1 : sign(static_cast<std::uint64_t>(ai), b.get<std::uint64_t>());
    }
    return sign(to_double(a), to_double(b));
}

bool equal(const Value& a, const Value& b) {
    const Type ta = a.type();
    if (ta != b.type()) return false;
    // Same node: equal. Otherwise compare here rather than with json's
    // operator==, which mixes up large unsigned and negative integers.
    if (a.json_ptr() && a.json_ptr() == b.json_ptr()) return true;
    switch (ta) {
    case Type::Null: return true;
    case Type::Boolean: return a.as_bool() == b.as_bool();
    case Type::Number: return compare_numbers(a.number(), b.number()) == 0;
    case Type::String: return a.str() == b.str();
    case Type::Array: {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!equal(a.at(i), b.at(i))) return false;
        }
        return true;
    }
    case Type::Object: {
        if (a.size() != b.size()) return false;
        bool same = true;
        a.for_each_member([&](std::string_view key, const Value& v) {
            if (!same) return;
            // Sizes already match, so finding each key of a in b is enough. A missing key must
            // fail here: {"a": null} and {"b": null} are different.
            auto other = b.find(key);
            same = other && equal(v, *other);
        });
        return same;
    }
    }
    return false;
}

namespace {

// Picks the items of a slice after turning both ends into positions. With 5 items, [-2:] runs from
// 3 up to 5 and gives items 3 and 4; [::-1] runs from 4 down to -1 and gives items 4 to 0. base
// must be an array and step non-zero.
std::vector<Value> slice_items(const Value& base, const Node& n) {
    const auto len = static_cast<std::int64_t>(base.size());
    const std::int64_t step = n.step;
    auto clamp = [&](std::optional<std::int64_t> v, std::int64_t if_missing) {
        if (!v) return if_missing;
        std::int64_t x = *v;
        // Negative ends count from the back, and what is still out of range is pulled to the edge.
        // Going backwards the edges are len - 1 and -1, because a stop of 0 would leave out item
        // 0.
        if (x < 0) {
            x += len;
            if (x < 0) x = step < 0 ? -1 : 0;
        } else if (x >= len) {
            x = step < 0 ? len - 1 : len;
        }
        return x;
    };
    const std::int64_t start = clamp(n.start, step < 0 ? len - 1 : 0);
    const std::int64_t stop = clamp(n.stop, step < 0 ? -1 : len);
    std::vector<Value> out;
    // 128-bit index so extreme steps cannot overflow.
    for (__int128 i = start; step > 0 ? i < stop : i > stop; i += step) out.push_back(base.at(static_cast<std::size_t>(i)));
    return out;
}

}  // namespace

Value Interpreter::eval(const Node& n, const Value& cur) {
    switch (n.op) {
    case Op::Current: return cur;
    case Op::Field: return cur.member(n.name);
    case Op::Subexpr:
    case Op::IndexExpr:
    case Op::Pipe: {
        // Each step sees the previous result, null included: functions on
        // the right decide what null means (type(@), not_null(@, ...)).
        Value v = cur;
        for (const auto& k : n.kids) v = eval(*k, v);
        return v;
    }
    case Op::Index: {
        if (cur.type() != Type::Array) return {};
        const auto len = static_cast<std::int64_t>(cur.size());
        // -1 is the last item: with 3 items it becomes 2, while -4 becomes -1 and gives null.
        const std::int64_t i = n.index < 0 ? len + n.index : n.index;
        if (i < 0 || i >= len) return {};
        return cur.at(static_cast<std::size_t>(i));
    }
    case Op::Slice:
        if (cur.type() != Type::Array) return {};
        return Value::list(slice_items(cur, n));
    case Op::Projection:
    case Op::FilterProjection: {
        // kids[0] gives the array, kids[1] is applied to each item, and a filter keeps its
        // condition in kids[2]. A base that is no array makes the whole projection null, not an
        // empty list.
        Value base = eval(*n.kids[0], cur);
        if (base.type() != Type::Array) return {};
        const Node& right = *n.kids[1];
        const Node* cond = n.op == Op::FilterProjection ? n.kids[2].get() : nullptr;
        ValueList out;
        const std::size_t size = base.size();
        if (!cond) out.reserve(size);
        for (std::size_t i = 0; i < size; ++i) {
            Value item = base.at(i);
            if (cond && !eval(*cond, item).truthy()) continue;
            Value r = right.op == Op::Current ? std::move(item) : eval(right, item);
            // Null results are dropped, so [{"a": 1}, {}] projected through a gives [1].
            if (!r.is_null()) out.push_back(std::move(r));
        }
        return Value::list(std::move(out));
    }
    case Op::ValueProjection: {
        Value base = eval(*n.kids[0], cur);
        if (base.type() != Type::Object) return {};
        const Node& right = *n.kids[1];
        ValueList out;
        out.reserve(base.size());
        base.for_each_member([&](std::string_view, const Value& item) {
            Value r = eval(right, item);
            if (!r.is_null()) out.push_back(std::move(r));
        });
        return Value::list(std::move(out));
    }
    case Op::Flatten: {
        Value base = eval(*n.kids[0], cur);
        if (base.type() != Type::Array) return {};
        ValueList out;
        out.reserve(base.size());
        for (std::size_t i = 0; i < base.size(); ++i) {
            Value item = base.at(i);
            // Opens one level only: [[1, [2]], 3] becomes [1, [2], 3]. Nulls are kept, unlike in
            // projections.
            if (item.type() == Type::Array) {
                for (std::size_t k = 0; k < item.size(); ++k) out.push_back(item.at(k));
            } else {
                out.push_back(std::move(item));
            }
        }
        return Value::list(std::move(out));
    }
    case Op::Literal: return Value::borrow(n.literal);
    case Op::Compare: {
        Value a = eval(*n.kids[0], cur);
        Value b = eval(*n.kids[1], cur);
        if (n.cmp == Cmp::Eq) return Value::boolean(equal(a, b));
        if (n.cmp == Cmp::Ne) return Value::boolean(!equal(a, b));
        // Ordering is defined for numbers only.
        if (a.type() != Type::Number || b.type() != Type::Number) return {};
        const int c = compare_numbers(a.number(), b.number());
        switch (n.cmp) {
        case Cmp::Lt: return Value::boolean(c < 0);
        case Cmp::Le: return Value::boolean(c <= 0);
        case Cmp::Gt: return Value::boolean(c > 0);
        default: return Value::boolean(c >= 0);
        }
    }
    case Op::Or:
    case Op::And: {
        // The first operand that decides (truthy for ||, falsy for &&), else the last.
        const bool stop_on = n.op == Op::Or;
        // The operand itself is returned, not a boolean: with a = [] and b = 0, a || b gives 0 and
        // a && b gives []. Operands after the deciding one aren't evaluated.
        Value v;
        for (const auto& k : n.kids) {
            v = eval(*k, cur);
            if (v.truthy() == stop_on) break;
        }
        return v;
    }
    case Op::Not: return Value::boolean(!eval(*n.kids[0], cur).truthy());
    case Op::MultiList: {
        // A null input gives null rather than a list of nulls. With other input a null result
        // keeps its place, so positions match the expressions.
        if (cur.is_null()) return {};
        ValueList out;
        out.reserve(n.kids.size());
        for (const auto& k : n.kids) out.push_back(eval(*k, cur));
        return Value::list(std::move(out));
    }
    case Op::MultiHash: {
        if (cur.is_null()) return {};
        ValueMap out;
        // keys[i] names kids[i]; when a key is repeated, the last one wins.
        for (std::size_t i = 0; i < n.kids.size(); ++i) out.insert_or_assign(n.keys[i], eval(*n.kids[i], cur));
        return Value::map(std::move(out));
    }
    case Op::Function: {
        std::vector<Arg> args;
        args.reserve(n.kids.size());
        for (const auto& k : n.kids) {
            // The referenced expression is passed on unevaluated, as a pointer into the tree, so
            // that functions such as sort_by can run it once per item.
            if (k->op == Op::ExpRef) {
                args.push_back(Arg{Value(), k->kids[0].get()});
            } else {
                args.push_back(Arg{eval(*k, cur), nullptr});
            }
        }
        return call_function(*this, *n.fn, args);
    }
    case Op::ExpRef:
        // An expression reference only has a meaning as a function argument.
        return {};
    }
    return {};
}

}  // namespace detail

std::string_view error_kind_name(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::Syntax: return "syntax";
    case ErrorKind::InvalidType: return "invalid-type";
    case ErrorKind::InvalidValue: return "invalid-value";
    case ErrorKind::InvalidArity: return "invalid-arity";
    case ErrorKind::UnknownFunction: return "unknown-function";
    }
    return "syntax";
}

std::expected<Expression, Error> compile(std::string_view expr) {
    try {
        std::shared_ptr<const detail::Node> root = detail::parse_expression(expr);
        return Expression(std::move(root));
    } catch (const detail::Failure& f) {
        return std::unexpected(Error{f.kind, detail::clean_message(f.message)});
    }
}

std::expected<nlohmann::json, Error> evaluate(const Expression& expr, const nlohmann::json& data) {
    try {
        detail::Interpreter in;
        return in.eval(expr.root(), detail::Value::borrow(data)).to_json();
    } catch (const detail::Failure& f) {
        return std::unexpected(Error{f.kind, detail::clean_message(f.message)});
    } catch (const nlohmann::json::exception& e) {
        // json's own exception texts start with a bracketed code, which clean_message turns into
        // parentheses.
        return std::unexpected(Error{ErrorKind::InvalidValue, detail::clean_message(e.what())});
    }
}

std::expected<nlohmann::json, Error> search(std::string_view expr, const nlohmann::json& data) {
    auto compiled = compile(expr);
    if (!compiled) return std::unexpected(std::move(compiled.error()));
    return evaluate(*compiled, data);
}

}  // namespace mirel::jmespath
