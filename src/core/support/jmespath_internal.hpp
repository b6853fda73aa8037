#pragma once
// Internals shared by the JMESPath parser, interpreter and built-in functions.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/support/jmespath_error.hpp"

namespace mirel::jmespath::detail {

using json = nlohmann::json;

// Thrown inside the library only; compile() and evaluate() turn it into Error.
struct Failure {
    ErrorKind kind;
    std::string message;
};

[[noreturn]] inline void fail(ErrorKind kind, std::string message) { throw Failure{kind, std::move(message)}; }

// ---- values ---------------------------------------------------------------

enum class Type { Null, Boolean, Number, String, Array, Object };

std::string_view type_name(Type t);

class Value;
using ValueList = std::vector<Value>;
using ValueMap = std::map<std::string, Value, std::less<>>;

// A query value: either a node of a JSON document (borrowed from the input or
// owned by the value), or an array/object built during evaluation whose items
// are again values. Building results this way never copies input subtrees.
class Value {
public:
    Value();  // null
    static Value borrow(const json& j);
    static Value own(json j);
    static Value list(ValueList items);
    static Value map(ValueMap members);
    static Value boolean(bool b);

    Type type() const;
    bool is_null() const { return type() == Type::Null; }
    bool truthy() const;

    // Scalars (only when type() matches).
    bool as_bool() const { return node().get<bool>(); }
    const nlohmann::json& number() const { return node(); }
    std::string_view str() const { return node().get_ref<const std::string&>(); }

    // Arrays.
    std::size_t size() const;  // also for objects
    Value at(std::size_t i) const;

    // Objects.
    Value member(std::string_view key) const;  // null when absent
    std::optional<Value> find(std::string_view key) const;
    template <class F>
    void for_each_member(F&& f) const {
        if (rep_ == Rep::Map) {
            for (const auto& [k, v] : members()) f(std::string_view(k), v);
        } else {
            for (auto it = node().begin(); it != node().end(); ++it) {
                Value v = borrow(*it);
                v.hold_ = hold_;
                f(std::string_view(it.key()), v);
            }
        }
    }

    json to_json() const;
    // The JSON node behind this value, or null for arrays/objects built during evaluation.
    const nlohmann::json* json_ptr() const { return rep_ == Rep::Json ? &node() : nullptr; }

private:
    // Kept small: projections over large listings hold one Value per element.
    enum class Rep : unsigned char { Json, List, Map };
    const nlohmann::json& node() const { return *static_cast<const nlohmann::json*>(ptr_); }
    const ValueList& items() const { return *static_cast<const ValueList*>(ptr_); }
    const ValueMap& members() const { return *static_cast<const ValueMap*>(ptr_); }

    const void* ptr_;
    Rep rep_ = Rep::Json;
    std::shared_ptr<const void> hold_;  // owns ptr_ unless it is borrowed
};

bool equal(const Value& a, const Value& b);
// Numeric order for two number values: negative, zero or positive.
int compare_numbers(const json& a, const json& b);
double to_double(const json& n);

// ---- syntax tree ----------------------------------------------------------

enum class Op {
    Current,          // @ (also the implicit right side of projections)
    Field,            // name
    Subexpr,          // kids[0] . kids[1]
    Index,            // [n]
    Slice,            // [start:stop:step]
    IndexExpr,        // kids[0] then kids[1] (an Index or Slice)
    Projection,       // kids[0] is an array; kids[1] applied to each element
    ValueProjection,  // kids[0] is an object; kids[1] applied to each value
    FilterProjection, // kids[0] array, kids[2] condition, kids[1] applied to matches
    Flatten,          // kids[0] flattened by one level
    Literal,
    Compare,
    Or,
    And,
    Not,
    Pipe,
    MultiList,
    MultiHash,  // keys[i] : kids[i]
    Function,
    ExpRef,
};

enum class Cmp { Eq, Ne, Lt, Le, Gt, Ge };

struct FunctionDef;

struct Node {
    Op op = Op::Current;
    std::string name;
    std::vector<std::string> keys;
    json literal;
    std::vector<std::unique_ptr<Node>> kids;
    std::int64_t index = 0;
    std::optional<std::int64_t> start, stop;
    std::int64_t step = 1;
    Cmp cmp = Cmp::Eq;
    const FunctionDef* fn = nullptr;
    int depth = 1;
};

// ---- functions ------------------------------------------------------------

// Argument type masks.
enum : unsigned {
    kNull = 1u << 0,
    kBool = 1u << 1,
    kNumber = 1u << 2,
    kString = 1u << 3,
    kArray = 1u << 4,
    kObject = 1u << 5,
    kExpRef = 1u << 6,
    kArrayOfNumber = 1u << 7,
    kArrayOfString = 1u << 8,
    kAny = kNull | kBool | kNumber | kString | kArray | kObject,
};

struct Arg {
    Value value;
    const Node* expref = nullptr;  // set when the argument is &expression
};

class Interpreter {
public:
    Value eval(const Node& node, const Value& current);
};

using FunctionImpl = Value (*)(Interpreter&, std::span<const Arg>);

struct FunctionDef {
    std::string_view name;
    std::vector<unsigned> params;  // the last one repeats when variadic
    bool variadic = false;
    FunctionImpl impl = nullptr;
};

const FunctionDef* find_function(std::string_view name);
std::unique_ptr<Node> parse_expression(std::string_view text);
Value call_function(Interpreter& in, const FunctionDef& fn, std::span<const Arg> args);

}  // namespace mirel::jmespath::detail
