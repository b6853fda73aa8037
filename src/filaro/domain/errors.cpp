/*
 * Gives each failure of a drive request its text, its CliError, its retry verdict and its remedy.
 * A FilaroError is made by one of the static makers, which sets a kind and the matching payload;
 * display() turns both into one line, and filaro_error_to_cli_error carries that line into a
 * CliError whose variant follows the kind and the service status. drive_reply_status later reads
 * the status back out of the same line, so the text layout is a contract between the two. The last
 * part picks hints by auth mode, error code and message wording.
 */
#include "filaro/domain/errors.hpp"

#include <array>
#include <cctype>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/error_detail.hpp"
#include "core/net/http_client.hpp"
#include "filaro/cli/args.hpp"

namespace mirel::filaro {

// With code "Gone", message "no file", request id "r1" and status 404 this gives "[Gone] no file
// (RequestId: r1) (status=404)". The status has to stay the last suffix, because
// drive_reply_status searches for it from the end.
std::string ZqdError::display() const {
    std::string out = fmt::format("[{}] {}", code, message);
    if (request_id) out += fmt::format(" (RequestId: {})", *request_id);
    if (status) out += fmt::format(" (status={})", *status);
    return out;
}

// A body may also be an array in member order, so the order of the fields here is part of the
// format. headers and status have no row, which is why a body cannot set them.
const rec::Table<ZqdError>& record_table(rec::tag<ZqdError>) {
    using R = ZqdError;
    static const rec::Table<R> t{"ZqdError",
                                 {
                                     rec::field(&R::code, "Code").wire({"Code", "code"}),
                                     rec::field(&R::message, "Message").wire({"Message", "message"}),
                                     rec::field(&R::request_id, "RequestId").wire({"RequestId", "RequestID", "request_id"}),
                                 }};
    return t;
}

const rec::Table<ErrorEnvelope>& record_table(rec::tag<ErrorEnvelope>) {
    static const rec::Table<ErrorEnvelope> t{"ErrorEnvelope",
                                             {rec::field(&ErrorEnvelope::error, "Error").wire({"Error", "error"})}};
    return t;
}

// The reason for a parse failure is dropped, so a caller learns only that the body is not such a
// record. On success status and headers are still empty and are the caller's to fill.
std::optional<ZqdError> read_zqd_error(std::string_view body) {
    auto r = rec::from_json<ZqdError>(body);
    if (!r) return std::nullopt;
    return std::move(*r);
}

std::optional<ErrorEnvelope> read_error_envelope(std::string_view body) {
    auto r = rec::from_json<ErrorEnvelope>(body);
    if (!r) return std::nullopt;
    return std::move(*r);
}

// ---- FilaroError ----

FilaroError FilaroError::http(HttpError e, bool during_body) {
    // The default constructor is private, so kind_ and its payload are set together in these
    // makers. display() and the conversion dereference the payload by kind without a check; a new
    // kind must fill the member that they read.
    FilaroError f;
    f.kind_ = Kind::Http;
    f.http_ = std::move(e);
    f.during_body_ = during_body;
    return f;
}
FilaroError FilaroError::body_io(IoError e) {
    FilaroError f;
    f.kind_ = Kind::BodyIo;
    f.io_ = std::move(e);
    return f;
}
FilaroError FilaroError::json(std::string msg) {
    FilaroError f;
    f.kind_ = Kind::Json;
    f.text_ = std::move(msg);
    return f;
}
FilaroError FilaroError::api(ZqdError e) {
    FilaroError f;
    f.kind_ = Kind::Api;
    f.api_ = std::move(e);
    return f;
}
FilaroError FilaroError::cli(CliError e) {
    FilaroError f;
    f.kind_ = Kind::Cli;
    f.cli_ = std::move(e);
    return f;
}
// Stored in the same member as a carried CliError, but under its own kind: io_error_is_transient
// looks into Kind::Cli and answers false for this one, whatever variant it carries.
FilaroError FilaroError::unified(CliError e) {
    FilaroError f;
    f.kind_ = Kind::UnifiedCredential;
    f.cli_ = std::move(e);
    return f;
}
FilaroError FilaroError::client(std::string msg) {
    FilaroError f;
    f.kind_ = Kind::Client;
    f.text_ = std::move(msg);
    return f;
}
FilaroError FilaroError::invalid_response(std::string msg) {
    FilaroError f;
    f.kind_ = Kind::InvalidResponse;
    f.text_ = std::move(msg);
    return f;
}

// The lead "zqd server error: " is repeated in drive_reply_status as part of kLead; changing it
// here alone would make that reader find no status at all.
std::string FilaroError::display() const {
    switch (kind_) {
        case Kind::Http: return "http error: " + http_->message;
        case Kind::BodyIo: return "body io error: " + io_->message;
        case Kind::Json: return "json error: " + text_;
        case Kind::Api: return "zqd server error: " + api_->display();
        case Kind::Cli:
        case Kind::UnifiedCredential: return cli_->display();
        case Kind::Client: return "client error: " + text_;
        case Kind::InvalidResponse: return "invalid response: " + text_;
    }
    // Each enumerator returns above, so this is reached only by a value outside the enum; it also
    // gives the function a return on every path.
    return text_;
}

CliError filaro_error_to_cli_error(const FilaroError& e) {
    using K = FilaroError::Kind;
    switch (e.kind()) {
        case K::Cli:
        case K::UnifiedCredential: return *e.cli_error();
        case K::Http:
            // Ctrl-C's cancellation keeps its mark, so nothing retries it.
            if (e.http_error()->cancelled) return CliError::http(*e.http_error());
            // A service that nothing answers for keeps that mark: a batch
            // stops starting items on it.
            if (e.http_error()->unreachable) return CliError::transfer_failed(e.display(), *e.http_error());
            // The other transport failures keep only their text, so a later reader of the CliError
            // cannot see timeout or connect marks from here.
            return CliError::transfer_failed(e.display());
        case K::BodyIo: return CliError::transfer_failed(e.display());
        case K::Json:
        case K::Client:
        case K::InvalidResponse: return CliError::validation(e.display());
        case K::Api: {
            auto status = e.api_error()->status;
            std::string msg = e.display();
            // Without a status nothing tells what sort of refusal it was, so the code and message
            // are kept under the unknown variant.
            if (!status) return CliError::unknown(std::move(msg));
            std::uint16_t s = *status;
            if (s == 401) return CliError::auth_failed(std::move(msg));
            if (s == 403) return CliError::permission_denied(std::move(msg));
            if (s == 404) return CliError::resource_not_found(std::move(msg));
            if (s == 409 || s == 412) return CliError::conflict(std::move(msg));
            // Tested before the 5xx range below, or 503 would become a failed transfer instead of
            // a rate limit. So 503 is rate limited, 500 and 502 are transfer failures, and 400
            // matches no rule and ends as unknown.
            if (s == 429 || s == 503) return CliError::rate_limited(std::move(msg));
            if (s == 408 || (s >= 500 && s <= 599)) return CliError::transfer_failed(std::move(msg));
            return CliError::unknown(std::move(msg));
        }
    }
    return CliError::unknown(e.display());
}

// Works from the text because the CliError made above has no separate status. "zqd server error:
// [Gone] no file (status=404)" loses its ")", the last mark is found, and the digits "404" give
// 404.
std::optional<std::uint16_t> drive_reply_status(const CliError& e) {
    // Compares positions in the enum: variants declared after Conflict cannot be drive API errors
    // here. Reordering the enumerators, or mapping a status to a later variant, changes what this
    // lets through.
    if (static_cast<int>(e.variant()) > static_cast<int>(CliError::Variant::Conflict)) return std::nullopt;
    std::string_view text = e.message();
    // The status is appended last, after everything the service sent, so the
    // final suffix is always the client's own.
    constexpr std::string_view kLead = "zqd server error: [", kMark = " (status=";
    if (!text.starts_with(kLead) || !text.ends_with(')')) return std::nullopt;
    text.remove_suffix(1);
    // The search runs from the end, since the service's own message may contain the same mark
    // earlier in the text.
    const auto at = text.rfind(kMark);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view digits = text.substr(at + kMark.size());
    // At most three digits keeps the value at 999 or below, so the 16-bit sum cannot overflow.
    if (digits.empty() || digits.size() > 3) return std::nullopt;
    std::uint16_t v = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9') return std::nullopt;
        v = static_cast<std::uint16_t>(v * 10 + (ch - '0'));
    }
    return v;
}

// Judges only the failure, not whether the request may be repeated; transport_error_retryable adds
// that. An Api error falls to the default and gives false, so retrying on a service status has to
// be decided elsewhere.
bool io_error_is_transient(const FilaroError& e) {
    using K = FilaroError::Kind;
    switch (e.kind()) {
        case K::Http: {
            const HttpError& h = *e.http_error();
            // A reply that broke off, in its body or before its head, is a
            // failure while receiving, whether or not any of it came.
            return !h.cancelled && (h.timeout || h.connect || e.during_body() || net::is_receive_error(h));
        }
        case K::BodyIo:
            // These kinds describe a stream that broke, stalled or delivered bad data. Any other
            // kind is taken as lasting, and a new attempt is not offered for it.
            switch (e.io_error()->kind) {
                case IoKind::ConnectionReset:
                case IoKind::ConnectionAborted:
                case IoKind::BrokenPipe:
                case IoKind::InvalidData:
                case IoKind::TimedOut:
                case IoKind::UnexpectedEof: return true;
                default: return false;
            }
        case K::Json: return true;
        // A carried error counts by its variant: a failed transfer may be tried again, while a
        // validation or login error would fail the same way.
        case K::Cli: return e.cli_error()->variant() == CliError::Variant::TransferFailed;
        default: return false;
    }
}

// A connection that was never made delivered no request, so even a request that must not be
// repeated can be sent again. A timeout or a broken reply leaves open whether the service acted,
// and therefore needs retry_allowed.
bool transport_error_retryable(const FilaroError& e, bool retry_allowed) {
    if (e.kind() == FilaroError::Kind::Http && e.http_error()->connect && !e.http_error()->cancelled) return true;
    return retry_allowed && io_error_is_transient(e);
}

// With the reason "no token" the message reads "[login_required] no token; run qo-filaro auth
// login". filaro_error_hints compares the error's code with this same word in OAuth mode, so both
// places must keep the spelling.
CliError login_required_error(std::string_view reason) {
    return CliError::auth_failed(fmt::format("[login_required] {}; run qo-filaro auth login", reason));
}

// ---- remedies ----

namespace {

constexpr std::string_view kDoctorAuth = "qo-filaro doctor --check auth";
constexpr std::string_view kDoctorConfig = "qo-filaro doctor --check config";
constexpr std::string_view kDoctorNetwork = "qo-filaro doctor --check network --live-network";

// The array length is part of the type: with fewer rows than 9 the rest would be empty entries
// that an empty code matches. invalid_grant and expired_token have no row because
// filaro_error_hints answers them with a new login before it looks here.
constexpr std::array<OAuthErrorHint, 9> kOAuthHints{{
    {"invalid_request",
     "Verify the OAuth request, Auth Endpoint, and stored authorization metadata; use the request_id to diagnose a "
     "persistent contract error",
     kDoctorAuth, AgentErrorCategory::InvalidParam},
    {"invalid_client",
     "Verify the OAuth Client registration; test environments must use the same FILARO_OAUTH_CLIENT_ID for login and "
     "refresh",
     kDoctorAuth, AgentErrorCategory::AuthError},
    {"unauthorized_client",
     "Verify the OAuth application status, grant type, and authorization for the target Filaro Instance", kDoctorAuth,
     AgentErrorCategory::AuthError},
    {"invalid_scope",
     "Verify that scope=all is allowed for this OAuth Client; Refresh requests do not send scope, so a refresh failure "
     "indicates a Client/Server contract mismatch",
     kDoctorAuth, AgentErrorCategory::InvalidParam},
    {"access_denied",
     "Verify that the account can sign in and the OAuth application can access the target Filaro Instance",
     kDoctorAuth, AgentErrorCategory::AuthError},
    {"unsupported_response_type",
     "Report an OAuth Client/Server contract mismatch using the request_id; Device Authorization does not use an "
     "authorization response type",
     kDoctorAuth, AgentErrorCategory::InvalidParam},
    {"unsupported_grant_type",
     "Verify that the OAuth server supports the Device Authorization or Refresh Token grant type used by qo-filaro",
     kDoctorAuth, AgentErrorCategory::InvalidParam},
    {"temporarily_unavailable", "Retry the command later; the OAuth service is temporarily unavailable",
     kDoctorNetwork, AgentErrorCategory::Retryable},
    {"server_error", "Retry the command later; use the request_id to diagnose a persistent OAuth service error",
     kDoctorNetwork, AgentErrorCategory::Retryable},
}};

// Copies the views into owned strings, so a caller may pass a temporary such as the formatted
// "--help" command. An absent fix or doctor leaves that field unset.
ErrorHints hint(std::string_view action, std::optional<std::string_view> fix, std::optional<std::string_view> doctor) {
    ErrorHints h;
    h.suggested_action = std::string(action);
    if (fix) h.fix_command = std::string(*fix);
    if (doctor) h.doctor_hint = std::string(*doctor);
    return h;
}

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

// The category's advice, with the drive's own doctor where it names one.
std::string drive_default_action(AgentErrorCategory category) {
    if (category == AgentErrorCategory::Unknown)
        return "inspect status_code, ec, and request_id; run qo-filaro doctor if needed";
    return std::string(suggested_action_for(category));
}

}  // namespace

// The comparison is exact, so "Invalid_Client" finds nothing. The row is returned by value, and
// its views point at string literals, so they stay valid for the whole run.
std::optional<OAuthErrorHint> oauth_error_hint(std::string_view code) {
    for (const auto& h : kOAuthHints)
        if (h.code == code) return h;
    return std::nullopt;
}

// Lets one comparison cover several spellings: "InvalidAccessKeyId" and "invalid_access_key_id"
// both become "invalidaccesskeyid". Non-ASCII bytes are dropped, and a code without letters or
// digits gives an empty text.
std::string normalize_code_chars(std::string_view code) {
    std::string out;
    for (unsigned char c : code) {
        if (c >= 'A' && c <= 'Z') out.push_back(static_cast<char>(c - 'A' + 'a'));
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(static_cast<char>(c));
    }
    return out;
}

// Only the first pair of brackets is tried. "[login_expired] sign in" gives "login_expired", while
// "[not a word] [login_expired]" gives the fallback, because the blanks rule out the first word.
std::string unified_credential_error_code(const CliError& e) {
    std::string text = e.display();
    auto open = text.find('[');
    if (open != std::string::npos) {
        auto close = text.find(']', open + 1);
        if (close != std::string::npos) {
            std::string_view word(text.data() + open + 1, close - open - 1);
            bool ok = !word.empty() && word.size() <= 64;
            // isalnum follows the locale, so the bound at 0x80 keeps the word ASCII. The unsigned
            // type matters as well: a negative char would be undefined for isalnum.
            for (unsigned char c : word)
                if (!(std::isalnum(c) && c < 0x80) && c != '_' && c != '-') ok = false;
            if (ok) return std::string(word);
        }
    }
    return "UnifiedCredentialUnavailable";
}

// The first matching rule returns, so the order is the logic: special codes of a mode come first,
// then the mode's wider rules, then rules by variant. With no mode the three flags are false, and
// just the missing-resource rule and the variant rules at the end can apply.
ErrorHints filaro_error_hints(std::optional<cli::FilaroAuthMode> mode, const CliError& e,
                              std::string_view command_label) {
    using V = CliError::Variant;
    using M = cli::FilaroAuthMode;
    auto detail = build_error_detail(e);
    const std::string& c = detail.code;
    const std::string action = drive_default_action(detail.category);
    bool oauth = mode == M::Oauth;
    bool unified = mode == M::Unified;
    bool aksk = mode == M::Aksk;

    // Must stand before the next rule, which matches the same code for the other commands; ls can
    // take the instance directly and needs no new login.
    if (oauth && c == "oauth_instance_required" && command_label == "qo-filaro ls")
        return hint("Specify the Filaro Instance bound to the OAuth Access Token", "qo-filaro ls --instance <instance_id>",
                    kDoctorAuth);
    if (oauth && c == "oauth_instance_required")
        return hint("Select the Filaro Instance to authorize", "qo-filaro auth login --instance <instance_id>",
                    kDoctorConfig);
    // Kept as a lambda because it runs at a different point for each mode. It tells the missing
    // region from the missing endpoint by message wording, so a change to that wording changes the
    // remedy.
    auto missing_resource = [&]() -> std::optional<ErrorHints> {
        if (c != "missing_resource_config") return std::nullopt;
        // The endpoint is there; only the region is missing.
        if (contains(e.message(), "FILARO_REGION is required"))
            return hint("Configure the Filaro region: it cannot be parsed from the resource endpoint",
                        "qo-filaro config set region <region>", kDoctorConfig);
        return hint("Configure the Filaro resource endpoint and a region when it cannot be parsed from that endpoint",
                    "qo-filaro config set endpoint <endpoint>", kDoctorConfig);
    };
    // Unified mode waits with this check until its login rules have run, so an error that also
    // names the unified login credential is answered with "qo login" and not with a configuration
    // command.
    if (!unified)
        if (auto h = missing_resource()) return *h;
    if (unified) {
        if (c == "unified_logout_managed_externally")
            return hint("Log out the selected profile through the externally managed Unified login framework",
                        "qo logout", kDoctorAuth);
        if (c == "unified_login_managed_externally" || contains(e.display(), "unified login credential"))
            return hint("Refresh the selected profile's externally managed Unified login", "qo login", kDoctorAuth);
        if (auto h = missing_resource()) return *h;
    }
    if (oauth) {
        if (c == "oauth_user_id_required")
            return hint(
                "Run qo-filaro auth login --instance <instance_id> to refresh the selected user identity, or pass "
                "--owner-id explicitly",
                "qo-filaro auth login --instance <instance_id>", kDoctorAuth);
        if (c == "oauth_auth_endpoint_required")
            return hint("Configure the OAuth Authorization Server before starting login",
                        "qo-filaro config set auth_endpoint <url>", kDoctorConfig);
        if (c == "login_required" || c == "invalid_grant" || c == "expired_token")
            return hint("Log in to Filaro with OAuth", "qo-filaro auth login", kDoctorAuth);
        // Reached by codes that the rules above did not take. These rows name no fix command,
        // since their advice is a matter of checking or waiting.
        if (auto row = oauth_error_hint(c)) return hint(row->hint, std::nullopt, row->doctor_command);
    }
    if (aksk) {
        const std::string& msg = e.message();
        if (e.variant() == V::ConfigMissing && contains(msg, "FILARO_ACCESS_KEY is required"))
            return hint("Configure the Filaro Access Key", "qo-filaro config set access_key_id <access_key_id>",
                        kDoctorAuth);
        if (e.variant() == V::ConfigMissing && contains(msg, "FILARO_SECRET_KEY is required"))
            return hint("Configure the Filaro Secret Key", "qo-filaro config set secret_access_key <secret_access_key>",
                        kDoctorAuth);
        // The service's spelling of a code may vary, so the key-related codes are compared in
        // normalised form; the OAuth and unified codes above are compared as they are.
        std::string n = normalize_code_chars(c);
        if (n == "invalidsecretkey" || n == "signaturenotmatch")
            return hint("Verify the Filaro AK/SK pair and update the Secret Key",
                        "qo-filaro config set secret_access_key <secret_access_key>", kDoctorAuth);
        if (n == "invalidcredential")
            return hint("Verify that the configured Filaro Access Key and Secret Key belong to the same credential pair",
                        "qo-filaro config init", kDoctorAuth);
        if (n == "invalidaccesskeyid")
            return hint("Update the Filaro Access Key", "qo-filaro config set access_key_id <access_key_id>",
                        kDoctorAuth);
        if (n == "invalidsecuritytoken")
            return hint(
                "Update or clear the Filaro Security Token; remove FILARO_SECURITY_TOKEN when the AK/SK pair does not "
                "require one",
                "qo-filaro config set security_token <security_token>", kDoctorAuth);
        // Comes after the code rules, or each rejected key, signature or token would get this
        // general advice instead of its own.
        if (e.variant() == V::AuthFailed)
            return hint("Reconfigure the Filaro AK/SK credentials", "qo-filaro config init", kDoctorAuth);
    }
    // Catches missing configuration that no mode rule explained, for example a missing access key
    // when the auth mode could not be resolved.
    if (e.variant() == V::ConfigMissing)
        return hint("Initialize the Filaro profile and credentials", "qo-filaro config init", kDoctorConfig);
    switch (e.variant()) {
        case V::AuthFailed: return hint(action, std::nullopt, kDoctorAuth);
        case V::ValidationError:
            if (contains(e.message(), "raw API execution"))
                return hint(action, "qo-filaro api <group> <action> --dry-run", std::nullopt);
            // The label becomes the command to run: "qo-filaro ls" gives "qo-filaro ls --help".
            return hint(action, fmt::format("{} --help", command_label), std::nullopt);
        case V::RateLimited:
        case V::TransferFailed:
        case V::Http: return hint(action, std::nullopt, kDoctorNetwork);
        default: return hint(action, std::nullopt, "qo-filaro doctor");
    }
}

// Gives a category just for codes in the OAuth table and just in OAuth mode; an unresolved mode
// compares unequal and gives none. login_required and invalid_grant have a remedy above but no
// category here.
std::optional<AgentErrorCategory> oauth_error_category(std::optional<cli::FilaroAuthMode> mode, const CliError& e) {
    if (mode != cli::FilaroAuthMode::Oauth) return std::nullopt;
    if (auto row = oauth_error_hint(build_error_detail(e).code)) return row->category;
    return std::nullopt;
}

}  // namespace mirel::filaro
