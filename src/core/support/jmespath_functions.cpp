// JMESPath built-in functions and their argument type checks.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <fmt/format.h>

#include "core/support/jmespath_internal.hpp"

namespace mirel::jmespath::detail {
namespace {

// Implements the built-in functions a JMESPath query can call. An entry in table() pairs a name
// with type masks for the argument positions and an implementation; find_function looks the entry
// up, and call_function checks the arguments against the masks before running it. The
// implementations lean on that check and read their arguments as strings, numbers or expression
// nodes without testing again. Functions that take an expression run it through the Interpreter
// they are given, so evaluation can nest. A wrong type ends the call through type_error, which
// doesn't return.
std::string describe_mask(unsigned mask) {
    std::vector<std::string_view> names;
    if (mask & kNull) names.push_back("null");
    if (mask & kBool) names.push_back("boolean");
    if (mask & kNumber) names.push_back("number");
    if (mask & kString) names.push_back("string");
    if (mask & kArray) names.push_back("array");
    if (mask & kArrayOfNumber) names.push_back("array of numbers");
    if (mask & kArrayOfString) names.push_back("array of strings");
    if (mask & kObject) names.push_back("object");
    if (mask & kExpRef) names.push_back("expression reference");
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
        out += names[i];
    }
    return out;
}

[[noreturn]] void type_error(std::string_view fn, std::string_view expected, std::string_view got) {
    fail(ErrorKind::InvalidType, fmt::format("invalid type for function {}: expected {}, got {}", fn, expected, got));
}

unsigned type_bit(Type t) {
    switch (t) {
    case Type::Null: return kNull;
    case Type::Boolean: return kBool;
    case Type::Number: return kNumber;
    case Type::String: return kString;
    case Type::Array: return kArray;
    case Type::Object: return kObject;
    }
    return kNull;
}

// True for an empty array, which therefore passes as an array of numbers and of strings alike.
bool all_of_type(const Value& arr, Type t) {
    for (std::size_t i = 0; i < arr.size(); ++i) {
        if (arr.at(i).type() != t) return false;
    }
    return true;
}

void check_arg(const FunctionDef& fn, const Arg& arg, unsigned mask) {
    if (arg.expref) {
        if (!(mask & kExpRef)) type_error(fn.name, describe_mask(mask), "expression reference");
        return;
    }
    const Type t = arg.value.type();
    // Cheapest test first: a mask with kArray takes any array with no look at its elements. Only
    // the element masks need the scan below, and [1, "a"] fits neither of them.
    if (mask & type_bit(t)) return;
    if (t == Type::Array) {
        if ((mask & kArrayOfNumber) && all_of_type(arg.value, Type::Number)) return;
        if ((mask & kArrayOfString) && all_of_type(arg.value, Type::String)) return;
    }
    type_error(fn.name, describe_mask(mask), t == Type::Array && (mask & (kArrayOfNumber | kArrayOfString))
                                                   ? "array with other elements"
                                                   : type_name(t));
}

Value number(std::int64_t v) { return Value::own(json(v)); }
Value number(double v) { return Value::own(json(v)); }

// A whole double as an integer when it fits, so ceil/floor give integers.
Value whole_number(double v) {
    // The limits stay just inside the int64 range, about 9.223e18, because casting a double
    // outside it is undefined. Larger values, infinities and NaN stay doubles.
    if (std::isfinite(v) && v >= -9.2e18 && v <= 9.2e18) return number(static_cast<std::int64_t>(v));
    return number(v);
}

// UTF-8 continuation bytes have the form 10xxxxxx. Counting the other bytes counts code points:
// "é" is the bytes C3 A9 and counts as 1.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t code_points(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return !is_continuation(c); }));
}

// Sort keys: all numbers or all strings; anything else is a type error.
struct Key {
    Type type;
    Value v;
};

// Both keys must have the same type, as only a's is looked at; keys_by and the argument check see
// to that. Strings compare byte by byte.
bool key_less(const Key& a, const Key& b) {
    if (a.type == Type::Number) return compare_numbers(a.v.number(), b.v.number()) < 0;
    return a.v.str() < b.v.str();
}

// Evaluates expr once per item before any comparing, so that keys[i] belongs to item i and a bad
// key is reported before sorting starts. The first key sets the type: after a number, a string is
// an error.
std::vector<Key> keys_by(Interpreter& in, std::string_view fn, const Value& arr, const Node& expr) {
    std::vector<Key> keys;
    keys.reserve(arr.size());
    for (std::size_t i = 0; i < arr.size(); ++i) {
        Value k = in.eval(expr, arr.at(i));
        const Type t = k.type();
        if (t != Type::Number && t != Type::String) type_error(fn, "the expression to give numbers or strings", type_name(t));
        if (!keys.empty() && t != keys.front().type)
            type_error(fn, fmt::format("the expression to give only {}s", type_name(keys.front().type)), type_name(t));
        keys.push_back(Key{t, std::move(k)});
    }
    return keys;
}

Value fn_abs(Interpreter&, std::span<const Arg> a) {
    const json& n = a[0].value.number();
    if (n.is_number_unsigned()) return a[0].value;
    if (n.is_number_integer()) {
        const auto v = n.get<std::int64_t>();
        // -v would overflow for the smallest int64, so that one value is returned as the double
        // 9223372036854775808.
        if (v == std::numeric_limits<std::int64_t>::min()) return number(-static_cast<double>(v));
        return number(v < 0 ? -v : v);
    }
    return number(std::fabs(n.get<double>()));
}

Value fn_avg(Interpreter&, std::span<const Arg> a) {
    const Value& arr = a[0].value;
    // An empty array has no average: null is returned instead of dividing by zero.
    if (arr.size() == 0) return {};
    double sum = 0;
    for (std::size_t i = 0; i < arr.size(); ++i) sum += to_double(arr.at(i).number());
    return number(sum / static_cast<double>(arr.size()));
}

Value fn_ceil(Interpreter&, std::span<const Arg> a) {
    const json& n = a[0].value.number();
    // Integers are returned as they are; a trip through double could round those above 2^53.
    if (n.is_number_integer()) return a[0].value;
    return whole_number(std::ceil(n.get<double>()));
}

Value fn_floor(Interpreter&, std::span<const Arg> a) {
    const json& n = a[0].value.number();
    if (n.is_number_integer()) return a[0].value;
    return whole_number(std::floor(n.get<double>()));
}

Value fn_contains(Interpreter&, std::span<const Arg> a) {
    const Value& subject = a[0].value;
    const Value& search = a[1].value;
    if (subject.type() == Type::String) {
        // Looking for a non-string in a string is false, not an error, and the empty string is
        // found in every string.
        return Value::boolean(search.type() == Type::String && subject.str().find(search.str()) != std::string_view::npos);
    }
    for (std::size_t i = 0; i < subject.size(); ++i) {
        if (equal(subject.at(i), search)) return Value::boolean(true);
    }
    return Value::boolean(false);
}

Value fn_ends_with(Interpreter&, std::span<const Arg> a) { return Value::boolean(a[0].value.str().ends_with(a[1].value.str())); }
Value fn_starts_with(Interpreter&, std::span<const Arg> a) {
    return Value::boolean(a[0].value.str().starts_with(a[1].value.str()));
}

Value fn_join(Interpreter&, std::span<const Arg> a) {
    const std::string_view glue = a[0].value.str();
    const Value& arr = a[1].value;
    std::string out;
    for (std::size_t i = 0; i < arr.size(); ++i) {
        if (i > 0) out += glue;
        out += arr.at(i).str();
    }
    return Value::own(json(std::move(out)));
}

Value fn_keys(Interpreter&, std::span<const Arg> a) {
    ValueList out;
    out.reserve(a[0].value.size());
    a[0].value.for_each_member([&](std::string_view k, const Value&) { out.push_back(Value::own(json(std::string(k)))); });
    return Value::list(std::move(out));
}

Value fn_values(Interpreter&, std::span<const Arg> a) {
    ValueList out;
    out.reserve(a[0].value.size());
    a[0].value.for_each_member([&](std::string_view, const Value& v) { out.push_back(v); });
    return Value::list(std::move(out));
}

Value fn_length(Interpreter&, std::span<const Arg> a) {
    const Value& v = a[0].value;
    const std::size_t n = v.type() == Type::String ? code_points(v.str()) : v.size();
    return number(static_cast<std::int64_t>(n));
}

Value fn_map(Interpreter& in, std::span<const Arg> a) {
    const Value& arr = a[1].value;
    ValueList out;
    out.reserve(arr.size());
    // Nulls stay in the result, unlike in a projection, so it has as many items as the input.
    for (std::size_t i = 0; i < arr.size(); ++i) out.push_back(in.eval(*a[0].expref, arr.at(i)));
    return Value::list(std::move(out));
}

Value extreme(const Value& arr, bool want_max) {
    if (arr.size() == 0) return {};
    // The first element settles the comparison for all, since the argument check has let in only
    // all-number or all-string arrays.
    const bool numbers = arr.at(0).type() == Type::Number;
    Value best = arr.at(0);
    for (std::size_t i = 1; i < arr.size(); ++i) {
        Value v = arr.at(i);
        const int c = numbers ? compare_numbers(v.number(), best.number()) : v.str().compare(best.str());
        if (want_max ? c > 0 : c < 0) best = std::move(v);
    }
    return best;
}
Value fn_max(Interpreter&, std::span<const Arg> a) { return extreme(a[0].value, true); }
Value fn_min(Interpreter&, std::span<const Arg> a) { return extreme(a[0].value, false); }

// Compares the keys but returns the element they came from. As in extreme, the comparison is
// strict, so the first of several equal keys wins.
Value extreme_by(Interpreter& in, std::string_view fn, std::span<const Arg> a, bool want_max) {
    const Value& arr = a[0].value;
    if (arr.size() == 0) return {};
    const std::vector<Key> keys = keys_by(in, fn, arr, *a[1].expref);
    std::size_t best = 0;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (want_max ? key_less(keys[best], keys[i]) : key_less(keys[i], keys[best])) best = i;
    }
    return arr.at(best);
}
Value fn_max_by(Interpreter& in, std::span<const Arg> a) { return extreme_by(in, "max_by", a, true); }
Value fn_min_by(Interpreter& in, std::span<const Arg> a) { return extreme_by(in, "min_by", a, false); }

// Merges one level deep: {"a": 1} and {"a": 2, "b": 3} give {"a": 2, "b": 3}, and a nested object
// is replaced as a whole. A single argument is returned as it is.
Value fn_merge(Interpreter&, std::span<const Arg> a) {
    if (a.size() == 1) return a[0].value;
    ValueMap out;
    for (const Arg& arg : a) {
        arg.value.for_each_member([&](std::string_view k, const Value& v) {
            auto it = out.find(k);
            if (it == out.end()) {
                out.emplace(std::string(k), v);
            } else {
                it->second = v;
            }
        });
    }
    return Value::map(std::move(out));
}

Value fn_not_null(Interpreter&, std::span<const Arg> a) {
    for (const Arg& arg : a) {
        if (!arg.value.is_null()) return arg.value;
    }
    return {};
}

Value fn_reverse(Interpreter&, std::span<const Arg> a) {
    const Value& v = a[0].value;
    if (v.type() == Type::String) {
        const std::string_view s = v.str();
        std::string out;
        out.reserve(s.size());
        // Walk code points from the end so multi-byte characters stay intact.
        std::size_t end = s.size();
        while (end > 0) {
            // For "aé", bytes 61 C3 A9, begin starts at 2 and steps back to 1, so C3 A9 is copied
            // as one piece; then 61 follows, which gives "éa".
            std::size_t begin = end - 1;
            while (begin > 0 && is_continuation(s[begin])) --begin;
            out.append(s.substr(begin, end - begin));
            end = begin;
        }
        return Value::own(json(std::move(out)));
    }
    ValueList out;
    out.reserve(v.size());
    for (std::size_t i = v.size(); i > 0; --i) out.push_back(v.at(i - 1));
    return Value::list(std::move(out));
}

Value fn_sort(Interpreter&, std::span<const Arg> a) {
    const Value& arr = a[0].value;
    std::vector<Key> keys;
    keys.reserve(arr.size());
    for (std::size_t i = 0; i < arr.size(); ++i) {
        Value v = arr.at(i);
        const Type t = v.type();
        keys.push_back(Key{t, std::move(v)});
    }
    // Stable, so elements that compare equal, such as 1 and 1.0, keep their input order.
    std::stable_sort(keys.begin(), keys.end(), key_less);
    ValueList out;
    out.reserve(keys.size());
    for (auto& k : keys) out.push_back(std::move(k.v));
    return Value::list(std::move(out));
}

Value fn_sort_by(Interpreter& in, std::span<const Arg> a) {
    const Value& arr = a[0].value;
    const std::vector<Key> keys = keys_by(in, "sort_by", arr, *a[1].expref);
    std::vector<std::size_t> order(arr.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts positions rather than elements, so keys stay in step with arr. Keys 3, 1, 2 give the
    // order 1, 2, 0, and items with equal keys stay in input order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return key_less(keys[x], keys[y]); });
    ValueList out;
    out.reserve(order.size());
    for (std::size_t i : order) out.push_back(arr.at(i));
    return Value::list(std::move(out));
}

Value fn_sum(Interpreter&, std::span<const Arg> a) {
    const Value& arr = a[0].value;
    std::int64_t isum = 0;
    double dsum = 0;
    bool exact = true;
    for (std::size_t i = 0; i < arr.size(); ++i) {
        const json& n = arr.at(i).number();
        // The double sum takes in every element, even while the integer sum still holds, so
        // falling back needs no second pass.
        dsum += to_double(n);
        if (exact) {
            // The order of tests matters: floats and unsigned values above INT64_MAX must be ruled
            // out before get reads an int64. After an overflow isum has wrapped, but exact turns
            // false and isum isn't used again.
            if (n.is_number_float() || (n.is_number_unsigned() && n.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) ||
                __builtin_add_overflow(isum, n.get<std::int64_t>(), &isum)) {
                exact = false;
            }
        }
    }
    // [1, 2] gives the integer 3, [1, 2.5] the double 3.5 and an empty array the integer 0.
    return exact ? number(isum) : number(dsum);
}

Value fn_to_array(Interpreter&, std::span<const Arg> a) {
    if (a[0].value.type() == Type::Array) return a[0].value;
    return Value::list(ValueList{a[0].value});
}

Value fn_to_string(Interpreter&, std::span<const Arg> a) {
    if (a[0].value.type() == Type::String) return a[0].value;
    // Compact JSON on one line. Invalid UTF-8 is replaced, where dump's default would throw.
    return Value::own(json(a[0].value.to_json().dump(-1, ' ', false, json::error_handler_t::replace)));
}

// Exactly the JSON number grammar: no white space, sign '+', leading zeros,
// bare '.5' or '1.'.
bool is_json_number(std::string_view s) {
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i > start;
    };
    if (i < s.size() && s[i] == '-') ++i;
    // A leading 0 must stand alone: for "01" the 1 is left over, so the final test fails.
    // "-0.5e+3" goes through the sign, fraction and exponent steps and is accepted.
    if (i < s.size() && s[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == s.size();
}

Value fn_to_number(Interpreter&, std::span<const Arg> a) {
    const Value& v = a[0].value;
    if (v.type() == Type::Number) return v;
    // The grammar check comes before json::parse, which would also take surrounding white space.
    // Text that is no number gives null, not an error.
    if (v.type() != Type::String || !is_json_number(v.str())) return {};
    json parsed = json::parse(v.str(), nullptr, false);
    // Text too large for a double, such as "1e999", gives null rather than infinity.
    if (parsed.is_discarded() || !parsed.is_number()) return {};
    if (parsed.is_number_float() && !std::isfinite(parsed.get<double>())) return {};
    return Value::own(std::move(parsed));
}

Value fn_type(Interpreter&, std::span<const Arg> a) { return Value::own(json(std::string(type_name(a[0].value.type())))); }

const std::vector<FunctionDef>& table() {
    // Built once and never changed, so the pointers find_function hands out stay valid. Masks and
    // implementations belong together: widening max to kArray would let extreme read the 1 in
    // ["a", 1] as a string.
    static const std::vector<FunctionDef> defs = {
        {"abs", {kNumber}, false, fn_abs},
        {"avg", {kArrayOfNumber}, false, fn_avg},
        {"ceil", {kNumber}, false, fn_ceil},
        {"contains", {kArray | kString, kAny}, false, fn_contains},
        {"ends_with", {kString, kString}, false, fn_ends_with},
        {"floor", {kNumber}, false, fn_floor},
        {"join", {kString, kArrayOfString}, false, fn_join},
        {"keys", {kObject}, false, fn_keys},
        {"length", {kString | kArray | kObject}, false, fn_length},
        {"map", {kExpRef, kArray}, false, fn_map},
        {"max", {kArrayOfNumber | kArrayOfString}, false, fn_max},
        {"max_by", {kArray, kExpRef}, false, fn_max_by},
        {"merge", {kObject}, true, fn_merge},
        {"min", {kArrayOfNumber | kArrayOfString}, false, fn_min},
        {"min_by", {kArray, kExpRef}, false, fn_min_by},
        {"not_null", {kAny}, true, fn_not_null},
        {"reverse", {kString | kArray}, false, fn_reverse},
        {"sort", {kArrayOfNumber | kArrayOfString}, false, fn_sort},
        {"sort_by", {kArray, kExpRef}, false, fn_sort_by},
        {"starts_with", {kString, kString}, false, fn_starts_with},
        {"sum", {kArrayOfNumber}, false, fn_sum},
        {"to_array", {kAny}, false, fn_to_array},
        {"to_number", {kAny}, false, fn_to_number},
        {"to_string", {kAny}, false, fn_to_string},
        {"type", {kAny}, false, fn_type},
        {"values", {kObject}, false, fn_values},
    };
    return defs;
}

}  // namespace

const FunctionDef* find_function(std::string_view name) {
    for (const auto& f : table()) {
        if (f.name == name) return &f;
    }
    return nullptr;
}

// Checks types but not the number of arguments, which must be right already: the implementations
// index a[0] and a[1] directly.
Value call_function(Interpreter& in, const FunctionDef& fn, std::span<const Arg> args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Arguments past the last mask use that one again, so merge has its third argument checked
        // against kObject too. params must not be empty, or size() - 1 would wrap around.
        check_arg(fn, args[i], fn.params[std::min(i, fn.params.size() - 1)]);
    }
    return fn.impl(in, args);
}

}  // namespace mirel::jmespath::detail
