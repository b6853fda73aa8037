#pragma once
// What a failed JMESPath compile or evaluation reports. The parser and the
// built-in functions raise these, so they sit below the public query API.

#include <string>

namespace mirel::jmespath {

enum class ErrorKind { Syntax, InvalidType, InvalidValue, InvalidArity, UnknownFunction };

// Messages never contain square brackets; tokens are quoted with single quotes.
struct Error {
    ErrorKind kind;
    std::string message;
};

}  // namespace mirel::jmespath
