#pragma once
// JMESPath query evaluator over nlohmann::json, used by --query.
//
// Evaluation borrows from the input document wherever it can: fields,
// projections and filters refer to the input's nodes, and only the final
// result is copied out.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/support/jmespath_error.hpp"

namespace mirel::jmespath {

namespace detail {
struct Node;
}

// A compiled expression: compile once, evaluate many times (thread-safe to share).
class Expression {
public:
    explicit Expression(std::shared_ptr<const detail::Node> root) : root_(std::move(root)) {}
    const detail::Node& root() const { return *root_; }

private:
    std::shared_ptr<const detail::Node> root_;
};

std::expected<Expression, Error> compile(std::string_view expr);
std::expected<nlohmann::json, Error> evaluate(const Expression& expr, const nlohmann::json& data);
std::expected<nlohmann::json, Error> search(std::string_view expr, const nlohmann::json& data);

// Short name of an error kind: "syntax", "invalid-type", ...
std::string_view error_kind_name(ErrorKind kind);

}  // namespace mirel::jmespath
