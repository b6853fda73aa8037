#pragma once
// The single error type of every handler. Errors are values: fallible
// operations return Result<T>, and only the unified run turns a CliError into
// output and an exit code.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace mirel {

// Failure of the HTTP client (libcurl or our own transport).
struct HttpError {
    std::string message{};                 // the client's own display text
    bool timeout = false;                // request or connect time-out elapsed
    bool connect = false;                // failed while establishing the connection
    std::optional<std::uint16_t> status{}; // response status, when there was one
    bool cancelled = false;              // cut short by Ctrl-C; never tried again
    // Nothing answered at all: the address refused the connection, its name
    // did not resolve or no route led there. Set with `origin`.
    enum class Unreachable : std::uint8_t { ConnectionRefused, NameNotResolved, NoRoute };
    std::optional<Unreachable> unreachable{};
    std::string origin{};  // scheme://host[:port] of the request, with `unreachable`

    // The failure of a request (or a wait for one) that Ctrl-C cut short.
    static HttpError interrupted();
};

// Operating-system I/O error kinds, the portable classification of errno.
enum class IoKind {
    NotFound,
    PermissionDenied,
    AlreadyExists,
    InvalidInput,
    InvalidData,
    ConnectionRefused,
    ConnectionReset,
    ConnectionAborted,
    NotConnected,
    BrokenPipe,
    TimedOut,
    WriteZero,
    Interrupted,
    UnexpectedEof,
    WouldBlock,
    OutOfMemory,
    Other,
};

struct IoError {
    IoKind kind = IoKind::Other;
    std::string message;  // display text, e.g. "No such file or directory (os error 2)"

    // Classifies errno; the message is strerror plus "(os error N)".
    static IoError from_errno(int err);
    static IoError from_errno(int err, std::string_view context);
};

IoKind io_kind_from_errno(int err);

struct JsonError {
    std::string message;
};

// Kinds written in the error block; they follow from the exit code.
enum class ErrorKind {
    Unknown,
    AuthFailed,
    ConfigMissing,
    ResourceNotFound,
    PermissionDenied,
    ValidationError,
    RateLimited,
    TransferFailed,
    Conflict,
};

std::string_view error_kind_name(ErrorKind k);
ErrorKind error_kind_from_exit_code(int code);

enum class AgentErrorCategory {
    Retryable,
    AuthError,
    NotFound,
    QuotaExceeded,
    InvalidParam,
    Unknown,
};

std::string_view agent_error_category_name(AgentErrorCategory c);

class CliError {
public:
    enum class Variant {
        Unknown,
        AuthFailed,
        ConfigMissing,
        ResourceNotFound,
        PermissionDenied,
        ValidationError,
        RateLimited,
        TransferFailed,
        Conflict,
        Http,
        Io,
        Json,
    };

    static CliError unknown(std::string msg) { return {Variant::Unknown, std::move(msg)}; }
    static CliError auth_failed(std::string msg) { return {Variant::AuthFailed, std::move(msg)}; }
    static CliError config_missing(std::string msg) { return {Variant::ConfigMissing, std::move(msg)}; }
    static CliError resource_not_found(std::string msg) { return {Variant::ResourceNotFound, std::move(msg)}; }
    static CliError permission_denied(std::string msg) { return {Variant::PermissionDenied, std::move(msg)}; }
    static CliError validation(std::string msg) { return {Variant::ValidationError, std::move(msg)}; }
    static CliError rate_limited(std::string msg) { return {Variant::RateLimited, std::move(msg)}; }
    static CliError transfer_failed(std::string msg) { return {Variant::TransferFailed, std::move(msg)}; }
    // A transport failure told in the caller's own words; the failure stays
    // readable through http_error(), so a batch can still ask how it failed.
    static CliError transfer_failed(std::string msg, HttpError cause);
    static CliError conflict(std::string msg) { return {Variant::Conflict, std::move(msg)}; }
    static CliError http(HttpError e);
    static CliError io(IoError e);
    static CliError io_errno(int err);
    static CliError json(JsonError e);
    static CliError json(std::string msg) { return json(JsonError{std::move(msg)}); }

    Variant variant() const { return variant_; }
    // The message (variants 0..8) or the wrapped error's own display text.
    const std::string& message() const { return message_; }
    // The wrapped failure of an Http error, or the cause kept by transfer_failed.
    const HttpError* http_error() const { return http_ ? &*http_ : nullptr; }
    const IoError* io_error() const { return io_ ? &*io_ : nullptr; }
    // A request or wait that Ctrl-C cut short.
    bool cancelled() const { return http_ && http_->cancelled; }

    // "Validation error: {}" and so on.
    std::string display() const;
    // Process exit code, 1..9.
    int exit_code() const;
    // Snake-case variant label used by batch report rows.
    std::string_view kind_name() const;
    // The kind written in the error block (from the exit code).
    ErrorKind kind() const { return error_kind_from_exit_code(exit_code()); }

    bool operator==(const CliError&) const = default;

private:
    CliError(Variant v, std::string msg) : variant_(v), message_(std::move(msg)) {}
    Variant variant_;
    std::string message_;
    std::optional<HttpError> http_;
    std::optional<IoError> io_;
};

bool operator==(const HttpError&, const HttpError&);
bool operator==(const IoError&, const IoError&);

template <class T>
using Result = std::expected<T, CliError>;

inline std::unexpected<CliError> fail(CliError e) { return std::unexpected<CliError>(std::move(e)); }

}  // namespace mirel
