/*
 * Turns a CliError into the error block and envelope of a failed command. parse_service_error
 * pulls status, code, request id and message out of the error text; build_error_detail fills the
 * gaps from the exit code and display text, then derives category and suggested action from the
 * resulting code. public_error_envelope and internal_error_envelope run that step, add their own
 * family's hints, and end in build_error_envelope, which settles the request id. No state is kept
 * between calls: the run's request ids come in through the snapshot argument.
 */
#include "core/agent/error_detail.hpp"

#include <array>

#include <fmt/format.h>

#include "core/agent/output_text.hpp"
#include "core/agent/request_tracker.hpp"
#include "core/support/utf8.hpp"

namespace mirel {

namespace {

// Takes one leading '+' and then ASCII digits only, so "+404" gives 404 while "", "+" and "40x"
// give nothing.
std::optional<std::uint16_t> parse_u16(std::string_view w) {
    if (!w.empty() && w.front() == '+') w.remove_prefix(1);
    if (w.empty()) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : w) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
        // Testing after each digit keeps v from wrapping: it enters a step at 65535 or less, so
        // the product stays below 655360. "65536" fails on its last digit.
        if (v > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(v);
}

// First word after "HTTP ", split at Unicode white space.
std::optional<std::uint16_t> parse_status(std::string_view raw) {
    // This match is case-sensitive while code_position takes any letter case, so "http 404
    // [NoSuchKey]" yields a code but no status.
    if (!raw.starts_with("HTTP ")) return std::nullopt;
    return parse_u16(text::first_word(raw.substr(5)));
}

constexpr std::string_view kRequestIdMarker = "(RequestId:";

bool contains(std::string_view h, std::string_view n) { return h.find(n) != std::string_view::npos; }

// Letters, digits, '_', '.' and '-': the shape of every service error code.
bool is_code_word(std::string_view w) {
    for (char c : w) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '.' || c == '-';
        if (!ok) return false;
    }
    return !w.empty();
}

// The text from where a service message starts: after an "HTTP <status>"
// lead (any letter case), after a label ending in ": " ("zqd server error:
// [Code] ..."), else the whole text.
std::string_view code_position(std::string_view raw) {
    // The size test comes first so that raw[0] to raw[4] exist.
    if (raw.size() > 5 && (raw[0] == 'H' || raw[0] == 'h') && (raw[1] == 'T' || raw[1] == 't') &&
        (raw[2] == 'T' || raw[2] == 't') && (raw[3] == 'P' || raw[3] == 'p') && raw[4] == ' ') {
        std::string_view rest = utf8::trim(raw.substr(5));
        const std::string_view status = text::first_word(rest);
        return utf8::trim(rest.substr(status.size()));
    }
    // Just the first ": " counts, and a text that already opens with a bracket is left whole:
    // "[InvalidRange] bad value: [3, 63]" must keep its leading code rather than restart at the
    // quoted range.
    if (auto label = raw.find(": "); label != std::string_view::npos && !raw.starts_with('[')) {
        std::string_view rest = raw.substr(label + 2);
        if (rest.starts_with('[')) return rest;
    }
    return raw;
}

}  // namespace

// For "HTTP 404 [NoSuchKey] no such key (RequestId: x)" the status is 404, the code NoSuchKey, the
// id text x and the message "no such key". A text may also give a code without a status, or an id
// without either.
std::optional<ParsedServiceError> parse_service_error(std::string_view raw) {
    ParsedServiceError p;
    p.http_status = parse_status(raw);

    // A service code sits in brackets at the start of the service message,
    // right after "HTTP <status>" when the text has one; brackets elsewhere
    // (a quoted range "[3, 63]", a query index) are plain text.
    std::optional<std::string_view> after_code;
    const std::string_view head = code_position(raw);
    if (head.starts_with('[')) {
        if (auto close = head.find(']'); close != std::string_view::npos) {
            const std::string_view code = utf8::trim(head.substr(1, close - 1));
            // Empty brackets still count as the code's place: the code stays absent, but the text
            // behind them becomes the message. "3, 63" is refused for its comma and space, which
            // leaves after_code unset.
            if (code.empty() || is_code_word(code)) {
                if (!code.empty()) p.code = std::string(code);
                after_code = head.substr(close + 1);
            }
        }
    }

    // Searches the whole text, so an id is found even when no code was accepted. Without a closing
    // parenthesis the id stays absent.
    if (auto m = raw.find(kRequestIdMarker); m != std::string_view::npos) {
        const std::string_view after = raw.substr(m + kRequestIdMarker.size());
        if (auto close = after.find(')'); close != std::string_view::npos)
            p.request_id = sanitize_request_id(utf8::trim(after.substr(0, close)));
    }

    if (!p.http_status && !p.code && !p.request_id) return std::nullopt;

    // The message is set only behind accepted brackets; for "HTTP 500 oops" it stays absent and
    // build_error_detail uses the full display text instead.
    if (after_code) {
        std::string_view msg = utf8::trim(*after_code);
        if (auto m = msg.find(kRequestIdMarker); m != std::string_view::npos) msg = msg.substr(0, m);
        msg = utf8::trim(msg);
        if (!msg.empty()) p.message = std::string(msg);
    }
    return p;
}

std::string_view exit_code_name(int exit_code) {
    static constexpr std::array<std::string_view, 9> names = {
        "Unknown",  "AuthError",     "ConfigMissing", "NotFound", "PermissionDenied",
        "InvalidParam", "QuotaExceeded", "Retryable",     "Conflict",
    };
    // Exit codes start at 1 while the table starts at 0, so code 4 reads entry 3, "NotFound";
    // codes outside 1 to 9 must not reach the table.
    if (exit_code >= 1 && exit_code <= 9) return names[static_cast<std::size_t>(exit_code - 1)];
    return "Unknown";
}

AgentErrorCategory default_category_for_exit_code(int exit_code) {
    using C = AgentErrorCategory;
    // Coarser than exit_code_name: missing configuration (3) and denied permission (5) share
    // AuthError with 2, and a conflict (9) counts as InvalidParam.
    switch (exit_code) {
        case 2:
        case 3:
        case 5: return C::AuthError;
        case 4: return C::NotFound;
        case 6:
        case 9: return C::InvalidParam;
        case 7: return C::QuotaExceeded;
        case 8: return C::Retryable;
        default: return C::Unknown;
    }
}

std::string_view suggested_action_for(AgentErrorCategory c) {
    switch (c) {
        case AgentErrorCategory::Retryable:
            return "retry with exponential backoff; verify endpoint and network if retries keep failing";
        case AgentErrorCategory::AuthError: return "refresh credentials, security token, profile, and IAM/ZUB permissions";
        case AgentErrorCategory::NotFound:
            return "verify bucket/key/resource name and region; create the resource if it should exist";
        case AgentErrorCategory::QuotaExceeded:
            return "reduce request rate or concurrency, retry later, or request a quota increase";
        case AgentErrorCategory::InvalidParam:
            return "validate command arguments and JSON body; run the command with --describe or --help";
        case AgentErrorCategory::Unknown: break;
    }
    return "inspect status_code, ec, and request_id; run qo-zub doctor if needed";
}

// Groups are tried in order and the first match wins, on a lower-case copy stripped to letters and
// digits: "Request-Timeout" becomes "requesttimeout". Fallback names from exit_code_name pass
// through here too; "Conflict" matches no group and is settled by the exit code.
AgentErrorCategory classify_error_code(std::string_view code, int exit_code) {
    std::string n;
    for (char c : code) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) n.push_back(c);
        else if (c >= 'A' && c <= 'Z') n.push_back(static_cast<char>(c - 'A' + 'a'));
    }
    auto eq = [&](std::initializer_list<std::string_view> xs) {
        for (auto x : xs)
            if (n == x) return true;
        return false;
    };
    auto has = [&](std::initializer_list<std::string_view> xs) {
        for (auto x : xs)
            if (contains(n, x)) return true;
        return false;
    };
    auto starts = [&](std::initializer_list<std::string_view> xs) {
        for (auto x : xs)
            if (std::string_view(n).starts_with(x)) return true;
        return false;
    };
    using C = AgentErrorCategory;
    if (eq({"serverbusy", "internalerror", "requesttimeout", "serviceunavailable"}) ||
        has({"temporarilyunavailable", "network", "timeout"}))
        return C::Retryable;
    // Must precede the "invalid" prefix test: "InvalidAccessKeyId" belongs to AuthError, but would
    // become InvalidParam if that test ran first.
    if (eq({"authfailed", "accessdenied", "unauthorized", "invalidsecretkey", "permissiondenied", "invalidcredential",
            "signaturenotmatch", "invalidaccesskeyid", "authenticationfailed", "invalidsecuritytoken"}))
        return C::AuthError;
    if (has({"notfound"}) || starts({"nosuch"})) return C::NotFound;
    if (has({"quota", "limitexceeded", "ratelimit", "throttl"}) || eq({"slowdown", "toomanyrequests"}))
        return C::QuotaExceeded;
    if (starts({"invalid", "missing", "malformed", "unsupported"}) || eq({"badrequest"})) return C::InvalidParam;
    return default_category_for_exit_code(exit_code);
}

ErrorClassification build_error_detail(const CliError& err, const std::optional<std::string>& last_request_id) {
    const int exit = err.exit_code();
    // Relies on the declaration order of CliError::Variant: variants up to Conflict have their
    // message parsed as service text, later ones get an empty text, which parses to nothing.
    // Reordering or inserting variants moves the split.
    const bool message_variant = static_cast<int>(err.variant()) <= static_cast<int>(CliError::Variant::Conflict);
    const std::string_view raw = message_variant ? std::string_view(err.message()) : std::string_view();
    const auto parsed = parse_service_error(raw);

    ErrorClassification c;
    c.code = parsed && parsed->code ? *parsed->code : std::string(exit_code_name(exit));
    c.message = parsed && parsed->message ? *parsed->message : err.display();
    // The text's own id wins. A text that has the marker but no usable id takes no fallback, and
    // neither does one without an HTTP status, so the run's last id is not attached to an
    // unrelated error.
    if (parsed && parsed->request_id)
        c.request_id = parsed->request_id;
    else if (!contains(raw, kRequestIdMarker) && parsed && parsed->http_status && last_request_id)
        c.request_id = sanitize_request_id(*last_request_id);
    if (parsed) c.http_status = parsed->http_status;
    c.category = classify_error_code(c.code, exit);
    c.suggested_action = std::string(suggested_action_for(c.category));
    return c;
}

ErrorClassification build_error_detail(const CliError& err, const RequestIdSnapshot& snap) {
    return build_error_detail(err, snap.last_published_request_id);
}

ErrorHints public_error_hints(const std::optional<std::string>& effective_auth_mode, const CliError& err) {
    ErrorHints h;
    // Tested before the variant switch, and on the display text, so the unified login fix applies
    // whatever the variant is.
    if (effective_auth_mode && *effective_auth_mode == "unified" &&
        contains(err.display(), "unified login credential")) {
        h.fix_command = "qo login";
        h.doctor_hint = "qo-zub doctor --check auth";
        return h;
    }
    h.doctor_hint = "qo-zub capabilities --view groups";
    const std::string& m = err.message();
    switch (err.variant()) {
        case CliError::Variant::AuthFailed: h.fix_command = "qo-zub config init (reconfigure credentials)"; break;
        // "control_endpoint" contains "endpoint", so the longer name has to be tested first.
        case CliError::Variant::ConfigMissing:
            if (contains(m, "control_endpoint"))
                h.fix_command = "qo-zub config set control_endpoint <endpoint>";
            else if (contains(m, "endpoint"))
                h.fix_command = "qo-zub config set endpoint <endpoint>";
            else if (contains(m, "region"))
                h.fix_command = "qo-zub config set region <region>";
            else
                h.fix_command = "qo-zub config init";
            break;
        case CliError::Variant::ResourceNotFound:
            if (contains(m, "NoSuchBucket")) h.fix_command = "qo-zub bucket create --bucket <name> --region <region>";
            break;
        default: break;
    }
    return h;
}

std::optional<std::string> internal_fix_command(const CliError& err, std::string_view command_label) {
    const std::string& m = err.message();
    switch (err.variant()) {
        case CliError::Variant::AuthFailed: return "zub config init (reconfigure credentials)";
        case CliError::Variant::ConfigMissing:
            if (contains(m, "endpoint")) return "zub config set endpoint <endpoint>";
            if (contains(m, "region")) return "zub config set region <region>";
            return "zub config init";
        case CliError::Variant::ValidationError: {
            // The label may already carry the family name; dropping it avoids "zub zub ...". Both
            // "zub bucket create" and "bucket create" give "zub bucket create --help".
            std::string_view rest = command_label;
            if (rest.starts_with("zub ")) rest.remove_prefix(4);
            return fmt::format("zub {} --help", rest);
        }
        default: return std::nullopt;
    }
}

// Leaves fix_command, doctor_hint and docs_url empty for the family functions to fill.
ErrorDetail error_detail_from(const CliError& err, const ErrorClassification& c) {
    ErrorDetail d;
    d.code = c.code;
    d.message = c.message;
    d.exit_code = err.exit_code();
    d.kind = error_kind_from_exit_code(d.exit_code);
    d.category = c.category;
    d.suggested_action = c.suggested_action;
    d.http_status = c.http_status;
    return d;
}

Envelope build_error_envelope(std::string command, ErrorDetail detail, const RequestIdSnapshot& snap,
                              const std::optional<std::string>& classification_request_id) {
    Envelope e = Envelope::make_error(std::move(command), std::move(detail));
    if (auto id = choose_error_request_id(snap, classification_request_id)) e.request_id = std::move(*id);
    return e;
}

Envelope public_error_envelope(const CliError& err, std::string command, const RequestIdSnapshot& snap,
                               const std::optional<std::string>& effective_auth_mode) {
    const ErrorClassification c = build_error_detail(err, snap);
    ErrorDetail d = error_detail_from(err, c);
    // public_error_hints sets no suggested_action, so the category's text from error_detail_from
    // stays in place.
    ErrorHints h = public_error_hints(effective_auth_mode, err);
    d.fix_command = std::move(h.fix_command);
    d.doctor_hint = std::move(h.doctor_hint);
    d.docs_url = std::string(kPublicDocsUrl);
    return build_error_envelope(std::move(command), std::move(d), snap, c.request_id);
}

Envelope internal_error_envelope(const CliError& err, std::string command, const RequestIdSnapshot& snap) {
    const ErrorClassification c = build_error_detail(err, snap);
    ErrorDetail d = error_detail_from(err, c);
    // Reads command, so it has to run before the move in the return statement.
    d.fix_command = internal_fix_command(err, command);
    d.doctor_hint = "zub doctor";
    return build_error_envelope(std::move(command), std::move(d), snap, c.request_id);
}

}  // namespace mirel
