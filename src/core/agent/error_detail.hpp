#pragma once
// Derivation of the error block of a failed command: the service code,
// message, status and request id recovered from the error text, and the
// agent category with its suggested action.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/agent/envelope.hpp"
#include "core/support/error.hpp"

namespace mirel {

struct RequestIdSnapshot;

struct ParsedServiceError {
    std::optional<std::uint16_t> http_status;
    std::optional<std::string> code;
    std::optional<std::string> request_id;
    std::optional<std::string> message;
};

struct ErrorClassification {
    std::string code;
    std::string message;
    std::string suggested_action;
    std::optional<std::string> request_id;
    std::optional<std::uint16_t> http_status;
    AgentErrorCategory category = AgentErrorCategory::Unknown;
};

// Parts of a service error text ("HTTP 404 [NoSuchKey] msg (RequestId: x)");
// nothing when it names neither status, code nor request id.
std::optional<ParsedServiceError> parse_service_error(std::string_view raw);

// "Unknown", "AuthError", ... for exit codes 1..9.
std::string_view exit_code_name(int exit_code);
AgentErrorCategory default_category_for_exit_code(int exit_code);
std::string_view suggested_action_for(AgentErrorCategory c);
// Category from the error code by the keyword groups, else by exit code.
AgentErrorCategory classify_error_code(std::string_view code, int exit_code);

// `last_request_id` is the run's last published service request id (the
// tracker's, which starts from the one the run inherited), never read from
// the process environment here; it is used only for an error text that
// starts with an HTTP status and names no request id.
ErrorClassification build_error_detail(const CliError& err,
                                       const std::optional<std::string>& last_request_id = std::nullopt);

// Same, with the fallback id taken from the run's snapshot.
ErrorClassification build_error_detail(const CliError& err, const RequestIdSnapshot& snap);

// Family hints of a failed command; an absent action keeps the category's.
struct ErrorHints {
    std::optional<std::string> suggested_action;
    std::optional<std::string> fix_command;
    std::optional<std::string> doctor_hint;
};
void apply_error_hints(ErrorDetail& detail, ErrorHints hints);
// qo-zub family; `effective_auth_mode` is the resolved authentication mode.
ErrorHints public_error_hints(const std::optional<std::string>& effective_auth_mode, const CliError& err);
// zub family's fix command; its doctor hint is always "zub doctor".
std::optional<std::string> internal_fix_command(const CliError& err, std::string_view command_label);

inline constexpr std::string_view kPublicDocsUrl = "https://docs.zub.cloud/cli/qo-zub/";

// The family-independent part of the error block.
ErrorDetail error_detail_from(const CliError& err, const ErrorClassification& c);

// The error envelope of a failed command: detail, then the request id chosen
// from the run's snapshot with the classification's id as fallback (the fresh
// ULID stays when none is chosen).
Envelope build_error_envelope(std::string command, ErrorDetail detail, const RequestIdSnapshot& snap,
                              const std::optional<std::string>& classification_request_id);

// The complete error envelope of the qo-zub family (hints and docs_url) and
// of the zub family (fix command and "zub doctor"), request id chosen from the
// run's snapshot.
Envelope public_error_envelope(const CliError& err, std::string command, const RequestIdSnapshot& snap,
                               const std::optional<std::string>& effective_auth_mode);
Envelope internal_error_envelope(const CliError& err, std::string command, const RequestIdSnapshot& snap);

}  // namespace mirel
