// JMESPath lexer and Pratt parser producing the syntax tree.

#include <charconv>

#include <fmt/format.h>

#include "core/support/jmespath_internal.hpp"

namespace mirel::jmespath::detail {
namespace {

// Bounds recursion in the parser and the depth of the tree, so absurdly
// nested expressions end in a syntax error instead of a stack overflow.
constexpr int kMaxDepth = 400;

// Token kinds. `[]` and `[?` arrive as the single tokens Flatten and Filter, so a plain LBracket
// opens an index, a slice, `[*]` or a multi-select list.
enum class Tok {
    Eof, UnquotedId, QuotedId, Literal, Number, RBracket, RParen, Comma, RBrace, Current, ExpRef,
    Colon, Pipe, Or, And, Eq, Ne, Lt, Le, Gt, Ge, Flatten, Star, Filter, Dot, Not, LBrace,
    LBracket, LParen,
};

// How tightly a token holds on to the expression at its left; expression(rbp) goes on only while
// the next token's power is above rbp. In `a || b && c` the right side of `||` is parsed with 2,
// so `&&` at 3 is pulled into it. Tokens that cannot continue an expression get 0, which stops the
// loop at every level.
int binding_power(Tok t) {
    switch (t) {
    case Tok::Pipe: return 1;
    case Tok::Or: return 2;
    case Tok::And: return 3;
    case Tok::Eq: case Tok::Ne: case Tok::Lt: case Tok::Le: case Tok::Gt: case Tok::Ge: return 5;
    // Must stay below kProjectionStop: in `a[*].b[]` the flatten then ends the projection and
    // works on its whole result instead of on each element.
    case Tok::Flatten: return 9;
    case Tok::Star: return 20;
    case Tok::Filter: return 21;
    case Tok::Dot: return 40;
    case Tok::Not: return 45;
    case Tok::LBrace: return 50;
    case Tok::LBracket: return 55;
    case Tok::LParen: return 60;
    default: return 0;
    }
}
// Tokens binding less than this end a projection's right-hand side.
constexpr int kProjectionStop = 10;

// `text` stays empty for Literal tokens, `value` is filled only for them, and `number` only for
// Number.
struct Token {
    Tok type = Tok::Eof;
    std::size_t pos = 0;
    std::string text;  // identifier name, or source text of the token
    json value;        // literal value
    std::int64_t number = 0;
};

// `pos` is a zero-based byte offset into the expression, not a character count.
[[noreturn]] void syntax_error(std::size_t pos, std::string_view what) {
    fail(ErrorKind::Syntax, fmt::format("syntax error at position {}: {}", pos, what));
}

// Decides whether text from the expression may be repeated inside single quotes in an error
// message. Empty text, more than 40 bytes, control characters, square brackets and single quotes
// are refused, and the caller then uses a generic word instead.
bool safe_to_quote(std::string_view s) {
    if (s.empty() || s.size() > 40) return false;
    // Reading as unsigned char keeps bytes from 0x80 up, as in UTF-8 names, from comparing as
    // negative and being taken for control characters.
    for (unsigned char c : s) {
        if (c < 0x20 || c == '[' || c == ']' || c == '\'' || c == 0x7f) return false;
    }
    return s.find("(RequestId:") == std::string_view::npos;
}

std::string describe(const Token& t) {
    switch (t.type) {
    case Tok::Eof: return "end of expression";
    case Tok::RBracket: return "closing bracket";
    case Tok::LBracket: return "opening bracket";
    case Tok::Flatten: return "flatten operator";
    case Tok::Filter: return "filter operator";
    case Tok::Literal: return "literal";
    case Tok::QuotedId:
        return safe_to_quote(t.text) ? fmt::format("quoted identifier '{}'", t.text) : "quoted identifier";
    case Tok::UnquotedId: return safe_to_quote(t.text) ? fmt::format("'{}'", t.text) : "identifier";
    case Tok::Number: return safe_to_quote(t.text) ? fmt::format("'{}'", t.text) : "number";
    // What remains is fixed punctuation of one or two characters, so it is quoted without a check.
    default: return fmt::format("'{}'", t.text);
    }
}

[[noreturn]] void unexpected(const Token& t) { syntax_error(t.pos, "unexpected " + describe(t)); }

// Nesting depth of a JSON value, counting no further than limit + 1.
int json_depth(const json& j, int limit) {
    // Scalars count 0 and an empty array or object counts 1, so `[[1]]` is 2. The limit drops by
    // one per level and a negative one ends the descent, which bounds this recursion too.
    if (!j.is_structured() || limit < 0) return 0;
    int deepest = 0;
    for (const auto& item : j) {
        deepest = std::max(deepest, json_depth(item, limit - 1));
        // The result is already limit + 1 here, so the remaining siblings cannot change the
        // caller's answer.
        if (deepest >= limit) break;
    }
    return deepest + 1;
}

// Plain ASCII ranges, independent of the locale; names with other characters have to be written as
// quoted identifiers.
bool is_id_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Cuts the expression into tokens in one pass. i_ is the offset of the next unread byte, and each
// token function leaves it just past what it consumed. The text is only viewed, so it must outlive
// the lexer, while the tokens own copies of what they need.
class Lexer {
public:
    explicit Lexer(std::string_view s) : s_(s) {}

    // Tokenizes the whole text before any parsing, so a bad character late in the expression is
    // reported ahead of a grammar error earlier on. The list ends with Eof and is therefore never
    // empty, which Parser::tok() and advance() rely on when they compute size() - 1.
    std::vector<Token> run() {
        std::vector<Token> out;
        while (true) {
            while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
            if (i_ >= s_.size()) break;
            out.push_back(next());
        }
        Token eof;
        // Lets an "unexpected end of expression" error point just past the last byte.
        eof.pos = s_.size();
        out.push_back(std::move(eof));
        return out;
    }

private:
    Token make(Tok type, std::size_t len) {
        Token t;
        t.type = type;
        t.pos = i_;
        t.text = std::string(s_.substr(i_, len));
        i_ += len;
        return t;
    }

    // Yields '\0' past the end, which matches none of the characters the callers test for, so they
    // need no bounds check.
    char peek(std::size_t ahead) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }

    // Needs i_ to be inside the text, which run() checks after skipping blanks.
    Token next() {
        const char c = s_[i_];
        if (is_id_start(c)) {
            std::size_t n = 1;
            while (i_ + n < s_.size() && (is_id_start(s_[i_ + n]) || is_digit(s_[i_ + n]))) ++n;
            return make(Tok::UnquotedId, n);
        }
        // A minus belongs to a number only when a digit follows directly; any other minus ends up
        // as an unexpected character.
        if (is_digit(c) || (c == '-' && is_digit(peek(1)))) return number();
        switch (c) {
        case '.': return make(Tok::Dot, 1);
        case '*': return make(Tok::Star, 1);
        case ']': return make(Tok::RBracket, 1);
        case ',': return make(Tok::Comma, 1);
        case ':': return make(Tok::Colon, 1);
        case '@': return make(Tok::Current, 1);
        case '(': return make(Tok::LParen, 1);
        case ')': return make(Tok::RParen, 1);
        case '{': return make(Tok::LBrace, 1);
        case '}': return make(Tok::RBrace, 1);
        // Only adjacent characters merge: `[ ]` with a space gives LBracket and RBracket, which
        // the parser rejects, not a flatten.
        case '[':
            if (peek(1) == ']') return make(Tok::Flatten, 2);
            if (peek(1) == '?') return make(Tok::Filter, 2);
            return make(Tok::LBracket, 1);
        case '|': return peek(1) == '|' ? make(Tok::Or, 2) : make(Tok::Pipe, 1);
        case '&': return peek(1) == '&' ? make(Tok::And, 2) : make(Tok::ExpRef, 1);
        case '!': return peek(1) == '=' ? make(Tok::Ne, 2) : make(Tok::Not, 1);
        case '<': return peek(1) == '=' ? make(Tok::Le, 2) : make(Tok::Lt, 1);
        case '>': return peek(1) == '=' ? make(Tok::Ge, 2) : make(Tok::Gt, 1);
        case '=':
            if (peek(1) == '=') return make(Tok::Eq, 2);
            syntax_error(i_, "expected '==' but found a single '='");
        case '"': return quoted_identifier();
        case '\'': return raw_string();
        case '`': return json_literal();
        default: break;
        }
        // Only printable ASCII is echoed. A single byte of a multi-byte UTF-8 character would
        // leave the message with broken encoding.
        const auto uc = static_cast<unsigned char>(c);
        if (uc >= 0x20 && uc < 0x7f && c != '[' && c != ']' && c != '\'')
            syntax_error(i_, fmt::format("unexpected character '{}'", c));
        syntax_error(i_, "unexpected character");
    }

    // Reads an optional minus and a run of digits; there are no fractions or exponents here, those
    // exist only inside JSON literals. Leading zeros are accepted, so `007` is 7.
    Token number() {
        std::size_t n = c_is_minus() ? 1 : 0;
        while (i_ + n < s_.size() && is_digit(s_[i_ + n])) ++n;
        Token t;
        t.type = Tok::Number;
        t.pos = i_;
        t.text = std::string(s_.substr(i_, n));
        // Fails for values outside 64 bits signed, such as 9223372036854775808, instead of
        // wrapping.
        auto [p, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), t.number);
        if (ec != std::errc() || p != t.text.data() + t.text.size()) syntax_error(i_, "number out of range");
        i_ += n;
        return t;
    }
    bool c_is_minus() const { return s_[i_] == '-'; }

    // Text up to the closing delimiter; a backslash keeps itself and the
    // character after it (so an escaped delimiter does not close).
    std::string until(char delim, std::string_view what) {
        // Kept so that an unterminated token is reported at its opening delimiter, not at the end
        // of the text.
        const std::size_t start = i_;
        std::string buf;
        ++i_;
        while (true) {
            if (i_ >= s_.size()) syntax_error(start, fmt::format("unterminated {}", what));
            char c = s_[i_];
            if (c == delim) break;
            // Taking the backslash and its follower as a pair matters for `'a\\'`: the second
            // backslash is used up by the first, so the quote after it does close the string.
            if (c == '\\') {
                buf += c;
                ++i_;
                if (i_ >= s_.size()) syntax_error(start, fmt::format("unterminated {}", what));
                c = s_[i_];
            }
            buf += c;
            ++i_;
        }
        ++i_;
        return buf;
    }

    // Turns only an escaped delimiter into the delimiter and keeps every other backslash. With a
    // single quote as delimiter, `a\'b` becomes `a'b`, while `a\nb` keeps its backslash and its n.
    static std::string unescape(std::string_view s, char delim) {
        std::string out;
        out.reserve(s.size());
        for (std::size_t k = 0; k < s.size(); ++k) {
            if (s[k] == '\\' && k + 1 < s.size() && s[k + 1] == delim) {
                out += delim;
                ++k;
            } else {
                out += s[k];
            }
        }
        return out;
    }

    Token quoted_identifier() {
        const std::size_t start = i_;
        std::string body = until('"', "quoted identifier");
        json parsed = json::parse("\"" + body + "\"", nullptr, false);
        if (parsed.is_discarded() || !parsed.is_string()) syntax_error(start, "invalid quoted identifier");
        Token t;
        t.type = Tok::QuotedId;
        t.pos = start;
        t.text = parsed.get<std::string>();
        return t;
    }

    // The content is taken as it stands and never parsed as JSON, so `'1'` is the string "1",
    // whereas the same digit between backticks is a number.
    Token raw_string() {
        const std::size_t start = i_;
        std::string body = until('\'', "raw string literal");
        Token t;
        t.type = Tok::Literal;
        t.pos = start;
        t.value = unescape(body, '\'');
        return t;
    }

    Token json_literal() {
        const std::size_t start = i_;
        // The escaped backtick has to be undone before parsing, because JSON knows no such escape;
        // the other escapes stay in place for the JSON parser.
        std::string body = unescape(until('`', "literal"), '`');
        json parsed = json::parse(body, nullptr, false);
        if (parsed.is_discarded()) syntax_error(start, "invalid JSON in literal");
        // Copying and comparing JSON recurses; keep literals as shallow as expressions.
        if (json_depth(parsed, kMaxDepth) > kMaxDepth) syntax_error(start, "literal is nested too deeply");
        Token t;
        t.type = Tok::Literal;
        t.pos = start;
        t.value = std::move(parsed);
        return t;
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

using NodePtr = std::unique_ptr<Node>;

// Builds the tree by precedence climbing. expression() takes one token, lets nud() build what that
// token starts, then passes the result to led() for each following token that binds tightly
// enough. Both are called with their token already consumed, so inside them cur() is the token
// after it. Errors leave by exception, and the unique_ptrs free the partial tree.
class Parser {
public:
    explicit Parser(std::vector<Token> toks) : toks_(std::move(toks)) {}

    // expression(0) stops at the first token of power 0. Anything but Eof there is left over, like
    // the second name in `a b` or an unmatched `)`.
    NodePtr parse() {
        NodePtr root = expression(0);
        if (cur() != Tok::Eof) unexpected(tok());
        return root;
    }

private:
    // Looking past the end yields the final Eof again, so lookahead such as tok(1) needs no check.
    const Token& tok(std::size_t ahead = 0) const { return toks_[std::min(p_ + ahead, toks_.size() - 1)]; }
    Tok cur() const { return tok().type; }
    // Never steps beyond Eof, so code that runs out of input keeps seeing Eof and fails there.
    void advance() {
        if (p_ < toks_.size() - 1) ++p_;
    }
    void expect(Tok t) {
        if (cur() != t) unexpected(tok());
        advance();
    }

    // Creates a node one deeper than its deepest kid. DepthGuard alone is not enough: in
    // `a[*][*][*]` or `a == b == c` the loop in expression() wraps the left side again and again
    // without recursing, yet the tree grows a level each time.
    NodePtr node(Op op, std::size_t pos, std::vector<NodePtr> kids = {}) {
        auto n = std::make_unique<Node>();
        n->op = op;
        int d = 0;
        for (const auto& k : kids) d = std::max(d, k->depth);
        n->depth = d + 1;
        if (n->depth > kMaxDepth) syntax_error(pos, "expression is nested too deeply");
        n->kids = std::move(kids);
        return n;
    }
    NodePtr current(std::size_t pos) { return node(Op::Current, pos); }

    // Steps that feed each result to the next (a.b, a | b, a[0]) and runs of
    // the same || or && are kept as one node with many kids: a long flat chain
    // is not nesting, and evaluating it must not recurse once per step.
    static bool is_fold(Op op) { return op == Op::Subexpr || op == Op::Pipe || op == Op::IndexExpr; }
    // Appends `right` to `left` when both belong to the same kind of run, else makes a new two-kid
    // node. Steps of different fold kinds may share one node, which keeps the op it started with:
    // `a.b | c` becomes a Subexpr with three kids. Or and And join only their own kind, since `a
    // && b || c` must keep the And as one operand.
    NodePtr chain(Op op, std::size_t pos, NodePtr left, NodePtr right) {
        const bool joins = is_fold(op) ? is_fold(left->op) : left->op == op;
        if (!joins) return node(op, pos, kids(std::move(left), std::move(right)));
        // Existing kids are already counted, so only the new one can raise the depth: a left of
        // depth 2 and a right of depth 3 give 4.
        left->depth = std::max(left->depth, right->depth + 1);
        if (left->depth > kMaxDepth) syntax_error(pos, "expression is nested too deeply");
        left->kids.push_back(std::move(right));
        return left;
    }
    // Built with push_back because an initializer list would copy its elements, and unique_ptr
    // cannot be copied; vec() does the same for one kid.
    static std::vector<NodePtr> kids(NodePtr a, NodePtr b) {
        std::vector<NodePtr> v;
        v.push_back(std::move(a));
        v.push_back(std::move(b));
        return v;
    }

    // Counts the expression() calls now active. Input such as a long run of `(` recurses without
    // creating any nodes, so the depth check in node() would not notice it.
    struct DepthGuard {
        int& d;
        DepthGuard(int& depth, std::size_t pos) : d(depth) {
            if (++d > kMaxDepth) syntax_error(pos, "expression is nested too deeply");
        }
        ~DepthGuard() { --d; }
    };

    // Parses as far as tokens bind tighter than `rbp`. For `a.b == c` at 0, the dot asks for a
    // right side at 40, which stops at `==` (5); the loop here then takes `==` with `a.b` as its
    // left. The strict comparison makes equal powers group to the left, so `a == b == c` is `(a ==
    // b) == c`.
    NodePtr expression(int rbp) {
        DepthGuard guard(depth_, tok().pos);
        Token t = tok();
        advance();
        NodePtr left = nud(t);
        while (rbp < binding_power(cur())) {
            Token op = tok();
            advance();
            left = led(op, std::move(left));
        }
        return left;
    }

    // Builds what a token means at the start of an expression. Forms that need a left operand,
    // such as `[0]`, `[?x]` or `[]`, get a Current node in that place.
    NodePtr nud(const Token& t) {
        switch (t.type) {
        case Tok::Literal: {
            auto n = node(Op::Literal, t.pos);
            n->literal = t.value;
            return n;
        }
        case Tok::UnquotedId: {
            auto n = node(Op::Field, t.pos);
            n->name = t.text;
            return n;
        }
        case Tok::QuotedId: {
            if (cur() == Tok::LParen) syntax_error(tok().pos, "a quoted identifier cannot name a function");
            auto n = node(Op::Field, t.pos);
            n->name = t.text;
            return n;
        }
        case Tok::Star: {
            NodePtr right = cur() == Tok::RBracket ? current(t.pos) : projection_rhs(binding_power(Tok::Star));
            return node(Op::ValueProjection, t.pos, kids(current(t.pos), std::move(right)));
        }
        case Tok::Filter: return filter(t, current(t.pos));
        case Tok::LBrace: return multi_hash(t);
        // Parentheses leave no node but do end a projection: in `(a[*]).b` the `.b` is a step
        // after the projection, while in `a[*].b` it is the projection's right side.
        case Tok::LParen: {
            NodePtr inner = expression(0);
            expect(Tok::RParen);
            return inner;
        }
        case Tok::Flatten: {
            NodePtr left = node(Op::Flatten, t.pos, vec(current(t.pos)));
            NodePtr right = projection_rhs(binding_power(Tok::Flatten));
            return node(Op::Projection, t.pos, kids(std::move(left), std::move(right)));
        }
        // At 45 the operand stops before a comparison but includes an index: `!a == b` negates
        // only `a`, and `!a[0]` negates the element.
        case Tok::Not: return node(Op::Not, t.pos, vec(expression(binding_power(Tok::Not))));
        case Tok::LBracket:
            if (cur() == Tok::Number || cur() == Tok::Colon) return index_or_slice(t, current(t.pos));
            // Both tokens must match, because `[*.a]` is a multi-select list whose item starts
            // with a star.
            if (cur() == Tok::Star && tok(1).type == Tok::RBracket) {
                advance();
                advance();
                NodePtr right = projection_rhs(binding_power(Tok::Star));
                return node(Op::Projection, t.pos, kids(current(t.pos), std::move(right)));
            }
            return multi_list(t);
        case Tok::Current: return current(t.pos);
        // Power 0 lets the reference take in everything up to the comma or parenthesis that ends
        // the argument, as in `&a || b`.
        case Tok::ExpRef: return node(Op::ExpRef, t.pos, vec(expression(0)));
        default: unexpected(t);
        }
    }

    // Continues an expression: `left` is everything parsed so far at this level and becomes part
    // of the returned node.
    NodePtr led(const Token& t, NodePtr left) {
        switch (t.type) {
        case Tok::Dot: {
            if (cur() == Tok::Star) {
                advance();
                NodePtr right = projection_rhs(binding_power(Tok::Dot));
                return node(Op::ValueProjection, t.pos, kids(std::move(left), std::move(right)));
            }
            NodePtr right = dot_rhs(binding_power(Tok::Dot));
            return chain(Op::Subexpr, t.pos, std::move(left), std::move(right));
        }
        case Tok::Pipe: return chain(Op::Pipe, t.pos, std::move(left), expression(binding_power(Tok::Pipe)));
        case Tok::Or: return chain(Op::Or, t.pos, std::move(left), expression(binding_power(Tok::Or)));
        case Tok::And: return chain(Op::And, t.pos, std::move(left), expression(binding_power(Tok::And)));
        case Tok::LParen: return function_call(t, std::move(left));
        case Tok::Filter: return filter(t, std::move(left));
        case Tok::Eq: return comparator(t, Cmp::Eq, std::move(left));
        case Tok::Ne: return comparator(t, Cmp::Ne, std::move(left));
        case Tok::Lt: return comparator(t, Cmp::Lt, std::move(left));
        case Tok::Le: return comparator(t, Cmp::Le, std::move(left));
        case Tok::Gt: return comparator(t, Cmp::Gt, std::move(left));
        case Tok::Ge: return comparator(t, Cmp::Ge, std::move(left));
        case Tok::Flatten: {
            NodePtr flat = node(Op::Flatten, t.pos, vec(std::move(left)));
            NodePtr right = projection_rhs(binding_power(Tok::Flatten));
            return node(Op::Projection, t.pos, kids(std::move(flat), std::move(right)));
        }
        // Directly after an expression a bracket holds an index, a slice or `*`. `a[b]` is a
        // syntax error; selecting a list from `a` is written `a.[b]`.
        case Tok::LBracket: {
            if (cur() == Tok::Number || cur() == Tok::Colon) return index_or_slice(t, std::move(left));
            expect(Tok::Star);
            expect(Tok::RBracket);
            NodePtr right = projection_rhs(binding_power(Tok::Star));
            return node(Op::Projection, t.pos, kids(std::move(left), std::move(right)));
        }
        // Reached by tokens that have a binding power but mean nothing after an operand, such as
        // the brace in `a {`.
        default: unexpected(t);
        }
    }

    static std::vector<NodePtr> vec(NodePtr a) {
        std::vector<NodePtr> v;
        v.push_back(std::move(a));
        return v;
    }

    // All six comparisons share power 5, so the right operand ends before `&&`, `||`, `|` or
    // another comparison: `a == b && c` compares first.
    NodePtr comparator(const Token& t, Cmp cmp, NodePtr left) {
        auto n = node(Op::Compare, t.pos, kids(std::move(left), expression(binding_power(t.type))));
        n->cmp = cmp;
        return n;
    }

    // Entered with `[?` consumed, from nud() for the current value and from led() for a left
    // operand. The condition is a full expression of its own that has to end at `]`.
    NodePtr filter(const Token& t, NodePtr left) {
        NodePtr cond = expression(0);
        expect(Tok::RBracket);
        NodePtr right = cur() == Tok::Flatten ? current(t.pos) : projection_rhs(binding_power(Tok::Filter));
        std::vector<NodePtr> k = kids(std::move(left), std::move(right));
        // The condition goes last although it was parsed first: FilterProjection keeps it in
        // kids[2], so `a[?x].b` stores a, b, x.
        k.push_back(std::move(cond));
        return node(Op::FilterProjection, t.pos, std::move(k));
    }

    // After '[' when the next token is a number or ':'.
    NodePtr index_or_slice(const Token& open, NodePtr left) {
        // A colon in first or second place marks a slice. The loop fills start, stop and step,
        // moving on at each colon: `[1:5]` gives 1, 5 and no step, `[::-1]` only a step of -1.
        // Parts left out stay empty, so they remain distinct from 0.
        if (cur() == Tok::Colon || tok(1).type == Tok::Colon) {
            std::optional<std::int64_t> parts[3];
            int idx = 0;
            while (cur() != Tok::RBracket) {
                if (cur() == Tok::Colon) {
                    // Rejects a third colon before idx could point past the three parts.
                    if (++idx == 3) unexpected(tok());
                    advance();
                } else if (cur() == Tok::Number) {
                    // A part that is already set means two numbers in a row, as in `[1:2 3]`.
                    if (parts[idx]) unexpected(tok());
                    parts[idx] = tok().number;
                    advance();
                } else {
                    // Also catches Eof, so an unclosed slice ends in an error instead of looping
                    // on a token that advance() cannot pass.
                    unexpected(tok());
                }
            }
            advance();
            // Only an explicit 0 is refused, and as InvalidValue since the syntax itself is fine;
            // a missing step becomes 1 below.
            if (parts[2] && *parts[2] == 0) fail(ErrorKind::InvalidValue, "invalid value: slice step cannot be 0");
            auto slice = node(Op::Slice, open.pos);
            slice->start = parts[0];
            slice->stop = parts[1];
            slice->step = parts[2].value_or(1);
            // A slice starts a projection: `a[0:2].b` has the sliced `a` as its source and `b` as
            // its right side. A single index is just one more step in the chain.
            NodePtr indexed = chain(Op::IndexExpr, open.pos, std::move(left), std::move(slice));
            NodePtr right = projection_rhs(binding_power(Tok::Star));
            return node(Op::Projection, open.pos, kids(std::move(indexed), std::move(right)));
        }
        auto index = node(Op::Index, open.pos);
        // May be negative; the sign is stored as written and not resolved here, since the array's
        // length is not known yet.
        index->index = tok().number;
        advance();
        expect(Tok::RBracket);
        return chain(Op::IndexExpr, open.pos, std::move(left), std::move(index));
    }

    // Needs at least one item and allows no trailing comma: after `[` or a comma, expression(0)
    // must find the start of an expression, and `]` is not one.
    NodePtr multi_list(const Token& open) {
        std::vector<NodePtr> items;
        while (true) {
            items.push_back(expression(0));
            if (cur() == Tok::RBracket) break;
            expect(Tok::Comma);
        }
        advance();
        return node(Op::MultiList, open.pos, std::move(items));
    }

    // Keys and values are pushed in step, so keys[i] belongs to kids[i]. Each round demands a key,
    // which rules out `{}` and a trailing comma. Repeated keys are not rejected here; both entries
    // stay in the node.
    NodePtr multi_hash(const Token& open) {
        std::vector<NodePtr> values;
        std::vector<std::string> keys;
        while (true) {
            if (cur() != Tok::UnquotedId && cur() != Tok::QuotedId) unexpected(tok());
            keys.push_back(tok().text);
            advance();
            expect(Tok::Colon);
            values.push_back(expression(0));
            if (cur() == Tok::Comma) {
                advance();
            } else if (cur() == Tok::RBrace) {
                advance();
                break;
            } else {
                unexpected(tok());
            }
        }
        auto n = node(Op::MultiHash, open.pos, std::move(values));
        n->keys = std::move(keys);
        return n;
    }

    // Parses what a projection applies to each element. A token below kProjectionStop, including
    // Eof, `|`, a comparison or `[]`, ends it with Current, which stands for the element itself.
    // So in `a[*] | b` the pipe follows the projection as a whole.
    NodePtr projection_rhs(int rbp) {
        if (binding_power(cur()) < kProjectionStop) return current(tok().pos);
        switch (cur()) {
        case Tok::LBracket:
        // The bracket is left unconsumed so that nud() reads it as acting on the current element.
        case Tok::Filter: return expression(rbp);
        case Tok::Dot: advance(); return dot_rhs(rbp);
        default: unexpected(tok());
        }
    }

    // Called with the dot consumed. A bracket here opens a multi-select list and never an index,
    // so `a.[0]` fails on the number. A name may still become a call, as in `a.length(@)`, because
    // `(` at 60 outbinds every `rbp` passed in.
    NodePtr dot_rhs(int rbp) {
        switch (cur()) {
        case Tok::UnquotedId:
        case Tok::QuotedId:
        case Tok::Star: return expression(rbp);
        case Tok::LBracket: {
            Token open = tok();
            advance();
            return multi_list(open);
        }
        case Tok::LBrace: {
            Token open = tok();
            advance();
            return multi_hash(open);
        }
        default: unexpected(tok());
        }
    }

    // The callee was parsed as an ordinary Field; only its name is used and the node is dropped.
    // Arguments are parsed before the lookup, so a syntax error inside them is reported ahead of
    // an unknown name or a wrong count, both of which fail here without evaluating anything.
    NodePtr function_call(const Token& open, NodePtr callee) {
        if (callee->op != Op::Field) syntax_error(open.pos, "only a plain name can be called as a function");
        std::vector<NodePtr> args;
        if (cur() != Tok::RParen) {
            while (true) {
                args.push_back(expression(0));
                if (cur() == Tok::RParen) break;
                expect(Tok::Comma);
            }
        }
        advance();
        const FunctionDef* fn = find_function(callee->name);
        if (!fn) fail(ErrorKind::UnknownFunction, fmt::format("unknown function '{}'", callee->name));
        const std::size_t want = fn->params.size();
        // The last parameter of a variadic function repeats, so the list length is its minimum:
        // with two parameters, two or more arguments pass and one does not.
        if (fn->variadic ? args.size() < want : args.size() != want) {
            fail(ErrorKind::InvalidArity,
                 fmt::format("invalid arity for function {}: expected {}{} argument{}, got {}", fn->name,
                             fn->variadic ? "at least " : "", want, want == 1 ? "" : "s", args.size()));
        }
        auto n = node(Op::Function, open.pos, std::move(args));
        n->name = callee->name;
        // A plain pointer without ownership, so the function definition has to outlive the tree.
        n->fn = fn;
        return n;
    }

    std::vector<Token> toks_;
    std::size_t p_ = 0;
    int depth_ = 0;
};

}  // namespace

// Throws Failure on bad input. The returned tree holds its own copies of names and literals, so
// `text` is needed only during the call.
std::unique_ptr<Node> parse_expression(std::string_view text) {
    Lexer lexer(text);
    Parser parser(lexer.run());
    return parser.parse();
}

}  // namespace mirel::jmespath::detail
