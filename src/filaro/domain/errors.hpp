#pragma once
// The drive client's error value, the service error body and its readers,
// the conversion to CliError with its exit code, and the drive family's
// remedies (suggested action, fix command, doctor hint) for an error.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/error_detail.hpp"
#include "core/support/error.hpp"
#include "core/support/record.hpp"

namespace mirel::filaro {

namespace cli {
enum class FilaroAuthMode : std::uint8_t;
}

// The service's error record. headers and status are never read from JSON.
struct ZqdError {
    std::string code;
    std::string message;
    std::optional<std::string> request_id;
    std::map<std::string, std::string> headers;
    std::optional<std::uint16_t> status;

    // "[code] message" + " (RequestId: x)" + " (status=N)".
    std::string display() const;
};

// {"Error": {...}} or {"error": {...}}; null and absence mean no inner error.
struct ErrorEnvelope {
    std::optional<ZqdError> error;
};

const rec::Table<ZqdError>& record_table(rec::tag<ZqdError>);
const rec::Table<ErrorEnvelope>& record_table(rec::tag<ErrorEnvelope>);

// Whole-body readers: one JSON value (object, or array in member order),
// only white space after it.
std::optional<ZqdError> read_zqd_error(std::string_view body);
std::optional<ErrorEnvelope> read_error_envelope(std::string_view body);

inline constexpr std::string_view kUnrecognizedError = "unrecognized Filaro error response";

class FilaroError {
public:
    enum class Kind { Http, BodyIo, Json, Api, Cli, UnifiedCredential, Client, InvalidResponse };

    // during_body: the failure came while the answer's body was being read.
    static FilaroError http(HttpError e, bool during_body = false);
    static FilaroError body_io(IoError e);
    static FilaroError json(std::string msg);
    static FilaroError api(ZqdError e);
    static FilaroError cli(CliError e);
    static FilaroError unified(CliError e);
    static FilaroError client(std::string msg);
    static FilaroError invalid_response(std::string msg);

    Kind kind() const { return kind_; }
    const HttpError* http_error() const { return http_ ? &*http_ : nullptr; }
    bool during_body() const { return during_body_; }
    const IoError* io_error() const { return io_ ? &*io_ : nullptr; }
    const ZqdError* api_error() const { return api_ ? &*api_ : nullptr; }
    const CliError* cli_error() const { return cli_ ? &*cli_ : nullptr; }
    const std::string& text() const { return text_; }

    // "http error: …", "zqd server error: …", a carried CliError's own display…
    std::string display() const;

private:
    FilaroError() = default;
    Kind kind_ = Kind::Client;
    std::optional<HttpError> http_;
    bool during_body_ = false;
    std::optional<IoError> io_;
    std::optional<ZqdError> api_;
    std::optional<CliError> cli_;
    std::string text_;
};

template <class T>
using DriveResult = std::expected<T, FilaroError>;

inline std::unexpected<FilaroError> drive_fail(FilaroError e) { return std::unexpected<FilaroError>(std::move(e)); }

// Kind by variant and status; the message is the full display text. Carried
// CliErrors come back unchanged.
CliError filaro_error_to_cli_error(const FilaroError& e);

// The status of the service reply behind a drive API error (the " (status=N)"
// that ends its text); none for every other failure.
std::optional<std::uint16_t> drive_reply_status(const CliError& e);

// A failure worth another attempt when the request may be repeated.
bool io_error_is_transient(const FilaroError& e);
// Connection failures always; other transient failures with permission.
bool transport_error_retryable(const FilaroError& e, bool retry_allowed);

// "[login_required] {}; run qo-filaro auth login" (authentication failed).
CliError login_required_error(std::string_view reason);

// ---- remedies ----

struct OAuthErrorHint {
    std::string_view code;
    std::string_view hint;
    std::string_view doctor_command;
    AgentErrorCategory category;
};

// The nine OAuth error codes, compared exactly.
std::optional<OAuthErrorHint> oauth_error_hint(std::string_view code);
// ASCII letters and digits only, lower-cased.
std::string normalize_code_chars(std::string_view code);
// The first bracketed word of the display text (1..64 of [A-Za-z0-9_-]),
// else "UnifiedCredentialUnavailable".
std::string unified_credential_error_code(const CliError& e);

// `mode` is the auth mode in force (command line, else the profile's); none
// when it could not be resolved. `command_label` is e.g. "qo-filaro ls". The
// suggested action is always given.
ErrorHints filaro_error_hints(std::optional<cli::FilaroAuthMode> mode, const CliError& e,
                              std::string_view command_label);
std::optional<AgentErrorCategory> oauth_error_category(std::optional<cli::FilaroAuthMode> mode, const CliError& e);

}  // namespace mirel::filaro
