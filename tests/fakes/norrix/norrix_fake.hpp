#pragma once
// Loopback fake of the maker's credential services on one port: STS
// (AssumeRole, AssumeRoleWithOIDC), the SSO OAuth token service and portal,
// the console sign-in service and the instance-metadata service (IMDSv2).
// It checks what the real services check: STS signatures (with a signer of
// its own), bearer tokens, refresh tokens and the IMDSv2 session token.
// Scripted replies inject failures ahead of the normal behaviour.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mirel::fake {

enum class NorrixRoute { StsAssumeRole, StsOidc, SsoToken, SsoPortal, ConsoleToken, ImdsToken, ImdsCredentials };

struct FakeReply {
    FakeReply(int status_ = 200, std::string body_ = {}, std::vector<std::pair<std::string, std::string>> headers_ = {},
              std::string content_type_ = "application/json")
        : status(status_), body(std::move(body_)), headers(std::move(headers_)), content_type(std::move(content_type_)) {}
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string content_type = "application/json";
};

struct SeenRequest {
    std::string method;
    std::string path;
    std::string target;  // path and raw query as sent
    std::multimap<std::string, std::string> params;
    std::multimap<std::string, std::string> headers;  // names lower-cased
    std::string body;
    bool signature_ok = false;  // STS AssumeRole only
};

class NorrixFake {
public:
    NorrixFake();
    ~NorrixFake();
    NorrixFake(const NorrixFake&) = delete;
    NorrixFake& operator=(const NorrixFake&) = delete;

    int port() const { return port_; }
    std::string base_url() const;  // http://127.0.0.1:PORT
    std::string host() const;      // 127.0.0.1:PORT

    // Replies served, in order, before the normal behaviour of a route.
    void script(NorrixRoute r, std::vector<FakeReply> replies);
    std::vector<SeenRequest> requests(NorrixRoute r) const;

    // ---- accepted secrets ----
    void add_sts_key(const std::string& access_key_id, const std::string& secret);
    void set_oidc_token(const std::string& token);
    void add_sso_refresh_token(const std::string& token);       // accepted by the token service
    void set_sso_client(const std::string& id, const std::string& secret);
    void add_sso_access_token(const std::string& token);        // accepted by the portal
    void add_console_refresh_token(const std::string& token);
    void set_imds_role(const std::string& role);

    // ---- what the normal replies hand out ----
    std::string issued_access_key = "ASIAFAKEKEY";
    std::string issued_secret_key = "fake-secret-key";
    std::string issued_session_token = "fake-session-token";
    std::string oidc_expiration = "2030-01-01T00:00:00Z";
    std::string imds_expiration = "2030-01-01T08:00:00+08:00";
    std::int64_t portal_expiration = 1893456000;  // 2030-01-01T00:00:00Z
    std::int64_t token_expires_in = 3600;
    std::string rotated_refresh_token;  // returned by refreshes when not empty

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

// The fake's own STS signature check, exposed for a fixed-vector test.
std::string fake_sts_signature(const std::string& secret, const std::string& date, const std::string& region,
                               const std::string& timestamp, const std::string& canonical_request);

}  // namespace mirel::fake
