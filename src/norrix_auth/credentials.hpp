#pragma once
// Result and error records of the norrix credential providers.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/support/error.hpp"

namespace mirel::norrix {

struct Credentials {
    std::string access_key_id;
    std::string secret_access_key;
    std::string session_token;  // empty: none
    std::string_view provider_name;

    bool operator==(const Credentials&) const = default;
};

// Debug form with the secret and the token masked.
std::string debug_string(const Credentials& c);

struct SourceError;

class CredentialError {
public:
    CredentialError(std::string_view code, std::string message) : code_(code), message_(std::move(message)) {}

    static CredentialError with_source(std::string_view code, std::string message, SourceError source);

    std::string_view code() const { return code_; }
    const std::string& message() const { return message_; }
    const SourceError* source() const { return source_.get(); }
    // "{code}: {message}"; the source is not part of it.
    std::string display() const;

private:
    std::string_view code_;
    std::string message_;
    std::shared_ptr<const SourceError> source_;
};

// One failed HTTP attempt.
struct HttpFailure {
    std::uint16_t status = 0;
    std::optional<std::string> error_code;
    std::string message;
    std::string request_id;
    std::optional<HttpError> transport;

    static HttpFailure from_transport(HttpError e);
    std::string display() const;
    bool is_invalid_grant() const;
    // The STS rule: transport errors, 429/502/503/504, throttling codes.
    bool is_retryable() const;
};

struct JsonFailure {
    std::string message;
};
struct IoFailure {
    IoKind kind = IoKind::Other;
    std::string message;
};
struct DateParseFailure {
    std::string message;
};

// The cause of a CredentialError.
struct SourceError {
    std::variant<HttpFailure, CredentialError, JsonFailure, IoFailure, DateParseFailure> value;
    std::string display() const;
    // The next cause in the chain (an inner CredentialError's source), if any.
    const SourceError* cause() const;
};

CredentialError with_http(std::string_view code, std::string message, HttpFailure f);
CredentialError with_json(std::string_view code, std::string message, std::string json_error);
CredentialError with_cause(std::string_view code, std::string message, CredentialError inner);
CredentialError with_io(std::string_view code, std::string message, IoFailure io);
CredentialError with_date(std::string_view code, std::string message, std::string parse_error);

// The first HttpFailure met walking from the error through its sources.
const HttpFailure* first_http_failure(const CredentialError& e);

// The error the client reports for a failed retrieval: only the code is shown,
// under the kind the code maps to.
CliError to_cli_error(const CredentialError& e);
ErrorKind reported_kind(std::string_view code);

}  // namespace mirel::norrix
