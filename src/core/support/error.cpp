/*
 * Builds errors from HTTP, system and JSON failures and turns them into display text, stable
 * labels and process exit codes. An error keeps its message together with the HTTP or IO detail it
 * came from, and the exit code is worked out from that detail when it is asked for. Failures of
 * like meaning share a code across sources: a missing file and an HTTP 404 both exit with 4.
 */
#include "core/support/error.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace mirel {

bool operator==(const HttpError& a, const HttpError& b) {
    return a.message == b.message && a.timeout == b.timeout && a.connect == b.connect && a.status == b.status &&
           a.cancelled == b.cancelled && a.unreachable == b.unreachable && a.origin == b.origin;
}

HttpError HttpError::interrupted() {
    HttpError e;
    e.message = "interrupted: the request was cancelled by Ctrl-C";
    e.cancelled = true;
    return e;
}
bool operator==(const IoError& a, const IoError& b) { return a.kind == b.kind && a.message == b.message; }

// Errno values not listed here become Other, which io_exit_code turns into the general code 1.
IoKind io_kind_from_errno(int err) {
    switch (err) {
        case ENOENT: return IoKind::NotFound;
        case EACCES:
        case EPERM: return IoKind::PermissionDenied;
        case EEXIST: return IoKind::AlreadyExists;
        case EINVAL: return IoKind::InvalidInput;
        case ECONNREFUSED: return IoKind::ConnectionRefused;
        case ECONNRESET: return IoKind::ConnectionReset;
        case ECONNABORTED: return IoKind::ConnectionAborted;
        case ENOTCONN: return IoKind::NotConnected;
        case EPIPE: return IoKind::BrokenPipe;
        case ETIMEDOUT: return IoKind::TimedOut;
        case EINTR: return IoKind::Interrupted;
        case EAGAIN: return IoKind::WouldBlock;
        case ENOMEM: return IoKind::OutOfMemory;
        default: return IoKind::Other;
    }
}

IoError IoError::from_errno(int err) {
    return IoError{io_kind_from_errno(err), fmt::format("{} (os error {})", std::strerror(err), err)};
}

IoError IoError::from_errno(int err, std::string_view context) {
    IoError e = from_errno(err);
    // The context, often a path, goes in front: ENOENT with "a.csv" gives "a.csv: No such file or
    // directory (os error 2)" on Linux.
    if (!context.empty()) e.message = fmt::format("{}: {}", context, e.message);
    return e;
}

std::string_view error_kind_name(ErrorKind k) {
    switch (k) {
        case ErrorKind::Unknown: return "unknown";
        case ErrorKind::AuthFailed: return "auth_failed";
        case ErrorKind::ConfigMissing: return "config_missing";
        case ErrorKind::ResourceNotFound: return "resource_not_found";
        case ErrorKind::PermissionDenied: return "permission_denied";
        case ErrorKind::ValidationError: return "validation_error";
        case ErrorKind::RateLimited: return "rate_limited";
        case ErrorKind::TransferFailed: return "transfer_failed";
        case ErrorKind::Conflict: return "conflict";
    }
    // Reached only by a value outside the enumerators, for instance one made by a cast.
    return "unknown";
}

ErrorKind error_kind_from_exit_code(int code) {
    // Inverse of the default branch in CliError::exit_code: the code is the enumerator's value
    // plus one, so 2 gives value 1 and 9 gives value 8. This holds only while the order of
    // ErrorKind stays as it is; codes outside the range give Unknown.
    if (code >= 2 && code <= 9) return static_cast<ErrorKind>(code - 1);
    return ErrorKind::Unknown;
}

std::string_view agent_error_category_name(AgentErrorCategory c) {
    switch (c) {
        case AgentErrorCategory::Retryable: return "Retryable";
        case AgentErrorCategory::AuthError: return "AuthError";
        case AgentErrorCategory::NotFound: return "NotFound";
        case AgentErrorCategory::QuotaExceeded: return "QuotaExceeded";
        case AgentErrorCategory::InvalidParam: return "InvalidParam";
        case AgentErrorCategory::Unknown: return "Unknown";
    }
    return "Unknown";
}

CliError CliError::http(HttpError e) {
    // The message is copied here because `e` is moved into the detail on the next line.
    CliError c(Variant::Http, e.message);
    c.http_ = std::move(e);
    return c;
}

CliError CliError::transfer_failed(std::string msg, HttpError cause) {
    // The variant decides the exit code, so the attached cause adds detail without changing it.
    CliError c(Variant::TransferFailed, std::move(msg));
    c.http_ = std::move(cause);
    return c;
}

CliError CliError::io(IoError e) {
    CliError c(Variant::Io, e.message);
    c.io_ = std::move(e);
    return c;
}

CliError CliError::io_errno(int err) { return io(IoError::from_errno(err)); }

CliError CliError::json(JsonError e) { return CliError(Variant::Json, std::move(e.message)); }

std::string CliError::display() const {
    // Indexed by the variant's numeric value, so the entries must follow the enumerator order, and
    // a new variant needs an entry here and in kind_name.
    static constexpr std::string_view prefixes[] = {
        "Unknown error: ", "Authentication failed: ", "Configuration missing: ", "Resource not found: ",
        "Permission denied: ", "Validation error: ", "Rate limited: ", "Transfer failed: ",
        "Conflict: ", "HTTP error: ", "IO error: ", "JSON error: ",
    };
    std::string out(prefixes[static_cast<int>(variant_)]);
    out += message_;
    return out;
}

static int http_exit_code(const HttpError& e) {
    // Tested before the status, so a timeout or failed connection exits with 8 even if a status is
    // present. Without any status the result is the general code 1.
    if (e.timeout || e.connect) return 8;
    if (!e.status) return 1;
    const int s = *e.status;
    switch (s) {
        case 401: return 2;
        case 403: return 5;
        case 404: return 4;
        case 408: return 8;
        case 409:
        case 412: return 9;
        case 429: return 7;
        default: break;
    }
    // Server errors share code 8 with timeouts: 503 gives 8, while an unlisted 418 gives 1.
    return (s >= 500 && s <= 599) ? 8 : 1;
}

// Broken or interrupted transfers give 8, like the HTTP timeouts above. Kinds without a case, such
// as OutOfMemory and WouldBlock, give 1.
static int io_exit_code(IoKind k) {
    switch (k) {
        case IoKind::NotFound: return 4;
        case IoKind::PermissionDenied: return 5;
        case IoKind::AlreadyExists: return 9;
        case IoKind::InvalidInput:
        case IoKind::InvalidData: return 6;
        case IoKind::ConnectionRefused:
        case IoKind::ConnectionReset:
        case IoKind::ConnectionAborted:
        case IoKind::NotConnected:
        case IoKind::BrokenPipe:
        case IoKind::TimedOut:
        case IoKind::WriteZero:
        case IoKind::Interrupted:
        case IoKind::UnexpectedEof: return 8;
        default: return 1;
    }
}

int CliError::exit_code() const {
    switch (variant_) {
        // Falls back to 1 when the variant carries no detail to judge by.
        case Variant::Http: return http_ ? http_exit_code(*http_) : 1;
        case Variant::Io: return io_ ? io_exit_code(io_->kind) : 1;
        case Variant::Json: return 6;
        // The remaining variants exit with their position plus one: the first gives 1, and
        // Conflict, ninth in the tables, gives 9, the same as HTTP 409.
        default: return static_cast<int>(variant_) + 1;
    }
}

std::string_view CliError::kind_name() const {
    static constexpr std::string_view labels[] = {
        "unknown",        "auth_failed",  "config_missing",  "resource_not_found",
        "permission_denied", "validation_error", "rate_limited", "transfer_failed",
        "conflict",       "http_error",   "io_error",        "json_error",
    };
    return labels[static_cast<int>(variant_)];
}

}  // namespace mirel
