/*
 * Serves the credential endpoints of the fake over loopback HTTP from one httplib server: STS,
 * SSO, console login and instance metadata. Each handler first passes its request to take, which
 * journals it and may answer from a script; otherwise the handler checks the request against the
 * accepted secrets and issues credentials from the owner's fields. Tokens handed out by one route
 * are stored so that a later route accepts them, as with the SSO access token and the metadata
 * token. Handlers run on server threads while tests call the setters, so the shared state is used
 * under one mutex.
 */
#include "fakes/norrix/norrix_fake.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>
#include <set>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "support/loopback_server.hpp"

namespace mirel::fake {

namespace {

// Takes a pointer and a length because digests are raw buffers that may hold zero bytes.
std::string hex(const unsigned char* p, std::size_t n) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += d[p[i] >> 4];
        out += d[p[i] & 15];
    }
    return out;
}

std::string sha256_hex(const std::string& s) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(s.data(), s.size(), md, &n, EVP_sha256(), nullptr);
    return hex(md, n);
}

// Returns raw bytes, since fake_sts_signature uses each result as the next key and converts only
// the last one to hex.
std::string hmac(const std::string& key, const std::string& msg) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(msg.data()),
         msg.size(), md, &n);
    return std::string(reinterpret_cast<char*>(md), n);
}

// Percent-encodes everything but the unreserved characters, so a blank becomes %20 and a slash
// %2F. The test against 0x80 keeps non-ASCII bytes encoded even if the locale counts them as
// letters.
std::string enc(const std::string& s) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) && c < 0x80)
            out += static_cast<char>(c);
        else if (c == '-' || c == '.' || c == '_' || c == '~')
            out += static_cast<char>(c);
        else {
            out += '%';
            out += d[c >> 4];
            out += d[c & 15];
        }
    }
    return out;
}

// Trims both ends only and leaves inner blanks as they are: " a  b " becomes "a  b". A value made
// up of blanks gives an empty string.
std::string strip(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Wraps code and message in the ResponseMetadata envelope that the STS and portal routes use for
// their errors. The OAuth-style routes answer with a flat error object instead.
std::string error_body(const std::string& code, const std::string& message) {
    nlohmann::json j = {{"ResponseMetadata", {{"RequestId", "fake-req"}, {"Error", {{"Code", code}, {"Message", message}}}}}};
    return j.dump();
}

}  // namespace

// Derives the key in the order date, region, service, closing word, then signs the four-line text.
// The scope repeats the same parts, for example "20240102/cn-north/sts/request", so a signature
// holds for one day and one region only.
std::string fake_sts_signature(const std::string& secret, const std::string& date, const std::string& region,
                               const std::string& timestamp, const std::string& canonical_request) {
    std::string scope = date + "/" + region + "/sts/request";
    std::string to_sign = "HMAC-SHA256\n" + timestamp + "\n" + scope + "\n" + sha256_hex(canonical_request);
    std::string k = hmac(secret, date);
    k = hmac(k, region);
    k = hmac(k, "sts");
    k = hmac(k, "request");
    std::string sig = hmac(k, to_sign);
    return hex(reinterpret_cast<const unsigned char*>(sig.data()), sig.size());
}

// Everything the handlers share with the test's thread. mu guards the scripts, the journal, the
// accepted secrets and the counter; owner is set before the server thread starts and does not
// change afterwards.
struct NorrixFake::Impl {
    httplib::Server server;
    std::thread thread;
    // Mutable so that the const requests() can lock it. It is not recursive, so code that already
    // holds it must not call take.
    mutable std::mutex mu;
    // Replies waiting per route, served from the front. A route with an empty queue falls back to
    // its normal behaviour.
    std::map<NorrixRoute, std::deque<FakeReply>> scripts;
    std::map<NorrixRoute, std::vector<SeenRequest>> seen;
    std::map<std::string, std::string> sts_keys;
    std::string oidc_token;
    // Sets, so adding a token twice has no effect. Nothing removes a token, so one accepted once
    // stays accepted for the life of the fake.
    std::set<std::string> sso_refresh, sso_access, console_refresh, imds_tokens;
    std::string sso_client_id, sso_client_secret;
    std::string imds_role;
    int counter = 0;
    NorrixFake* owner = nullptr;

    // Records the request; a scripted reply, if any, is written and true returned.
    bool take(NorrixRoute r, const httplib::Request& req, httplib::Response& res, SeenRequest** rec) {
        // Takes the lock itself, so handlers call this before they lock mu for their own checks.
        std::lock_guard lock(mu);
        SeenRequest s;
        s.method = req.method;
        s.path = req.path;
        s.target = req.target;
        for (const auto& [k, v] : req.params) s.params.emplace(k, v);
        // Header names are stored in lower case, so a test can look them up without knowing how
        // the client spelled them.
        for (const auto& [k, v] : req.headers) s.headers.emplace(lower(k), v);
        s.body = req.body;
        auto& list = seen[r];
        list.push_back(std::move(s));
        *rec = &list.back();
        auto& q = scripts[r];
        // The request is journaled by now, so requests() also shows those that get a normal or a
        // rejecting answer.
        if (q.empty()) return false;
        FakeReply f = std::move(q.front());
        q.pop_front();
        res.status = f.status;
        for (const auto& [k, v] : f.headers) res.set_header(k, v);
        res.set_content(f.body, f.content_type.c_str());
        return true;
    }

    // Numbers come from one counter shared by all prefixes, so a request ID and a token never
    // carry the same number. The caller must hold mu.
    std::string next(const std::string& prefix) { return prefix + std::to_string(++counter); }

    // Rebuilds the canonical request from what arrived and compares signatures. Returns false on
    // the first mismatch without saying which check failed. The caller must hold mu, because the
    // key table is read here.
    bool verify_sts(const httplib::Request& req) {
        std::string auth = req.get_header_value("Authorization");
        const std::string algo = "HMAC-SHA256 Credential=";
        if (auth.rfind(algo, 0) != 0) return false;
        auto sh = auth.find(", SignedHeaders=");
        auto sg = auth.find(", Signature=");
        if (sh == std::string::npos || sg == std::string::npos) return false;
        std::string cred = auth.substr(algo.size(), sh - algo.size());
        // 16 is the length of ", SignedHeaders=" and 12 that of ", Signature="; both offsets must
        // change along with those markers.
        std::string signed_headers = auth.substr(sh + 16, sg - sh - 16);
        std::string signature = auth.substr(sg + 12);
        std::vector<std::string> parts;
        std::size_t i = 0;
        // Splits the credential at each slash. A well-formed one has five parts: access key, date,
        // region, "sts" and "request".
        while (true) {
            auto j = cred.find('/', i);
            parts.push_back(cred.substr(i, j == std::string::npos ? std::string::npos : j - i));
            if (j == std::string::npos) break;
            i = j + 1;
        }
        if (parts.size() != 5 || parts[3] != "sts" || parts[4] != "request") return false;
        auto key = sts_keys.find(parts[0]);
        if (key == sts_keys.end()) return false;
        std::string ts = req.get_header_value("x-date");
        // The timestamp has the 16-character form "20240102T030405Z", and its first eight
        // characters must equal the date in the credential, since that date goes into the key. It
        // is not compared with the clock.
        if (ts.size() != 16 || ts.substr(0, 8) != parts[1]) return false;
        // The request is a GET without a body, so its content hash must be that of empty input.
        if (req.get_header_value("x-content-sha256") != sha256_hex("")) return false;
        // The signed headers must be exactly those the scheme signs.
        std::string expected_names = "content-type;host;x-content-sha256;x-date";
        if (req.has_header("x-security-token")) expected_names += ";x-security-token";
        if (signed_headers != expected_names) return false;
        // The multimap puts the parameters in name order, whatever order they were sent in.
        // httplib has already decoded them, so each is encoded exactly once, giving for example
        // "Action=AssumeRole&Version=2018-01-01".
        std::multimap<std::string, std::string> sorted(req.params.begin(), req.params.end());
        std::string query;
        for (const auto& [k, v] : sorted) query += (query.empty() ? "" : "&") + enc(k) + "=" + enc(v);
        std::string headers;
        std::size_t p = 0;
        // Walks the names in signed order and writes one "name:value" line for each. The list was
        // compared with the expected one above, so the order is already fixed.
        while (p <= signed_headers.size()) {
            auto q = signed_headers.find(';', p);
            std::string name = signed_headers.substr(p, q == std::string::npos ? std::string::npos : q - p);
            headers += name + ":" + strip(req.get_header_value(name.c_str())) + "\n";
            if (q == std::string::npos) break;
            p = q + 1;
        }
        std::string canonical = "GET\n/\n" + query + "\n" + headers + "\n" + signed_headers + "\n" + sha256_hex("");
        // The region is taken from the credential itself, so any region passes as long as the
        // client signed with the same one.
        return fake_sts_signature(key->second, parts[1], parts[2], ts, canonical) == signature;
    }

    // The name of the expiry field is a parameter because the two STS calls differ: AssumeRole
    // replies use "Expiration", OIDC replies "ExpiredTime". The caller must hold mu, as next()
    // changes the counter.
    nlohmann::json sts_credentials(const std::string& expiration_key, const std::string& expiration) {
        return {{"ResponseMetadata", {{"RequestId", next("sts-req-")}}},
                {"Result",
                 {{"Credentials",
                   {{"AccessKeyId", owner->issued_access_key},
                    {"SecretAccessKey", owner->issued_secret_key},
                    {"SessionToken", owner->issued_session_token},
                    {expiration_key, expiration}}}}}};
    }

    // Registers the handlers and must run before the server starts to listen. The handlers capture
    // this, so Impl has to outlive the server thread.
    void routes() {
        server.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
            SeenRequest* rec;
            bool ok;
            {
                std::lock_guard lock(mu);
                ok = verify_sts(req);
            }
            // A scripted reply goes out whatever the signature check found, so a test can script
            // errors without a valid key.
            if (take(NorrixRoute::StsAssumeRole, req, res, &rec)) return;
            std::lock_guard lock(mu);
            rec->signature_ok = ok;
            // The action is checked before the signature result is used, so an unknown action gets
            // 400 even when the request is badly signed.
            if (req.get_param_value("Action") != "AssumeRole" || req.get_param_value("Version") != "2018-01-01") {
                res.status = 400;
                res.set_content(error_body("InvalidAction", "unknown action"), "application/json");
                return;
            }
            if (!ok) {
                res.status = 403;
                res.set_content(error_body("SignatureDoesNotMatch", "the request signature does not match"),
                                "application/json");
                return;
            }
            res.set_content(sts_credentials("Expiration", "2030-01-01T00:00:00Z").dump(), "application/json");
        });
        server.Post("/", [this](const httplib::Request& req, httplib::Response& res) {
            SeenRequest* rec;
            if (take(NorrixRoute::StsOidc, req, res, &rec)) return;
            std::lock_guard lock(mu);
            // The content type must match exactly; a value with a charset suffix is answered with
            // 400.
            if (req.get_param_value("Action") != "AssumeRoleWithOIDC" ||
                req.get_header_value("Content-Type") != "application/x-www-form-urlencoded") {
                res.status = 400;
                res.set_content(error_body("InvalidAction", "unknown action"), "application/json");
                return;
            }
            // Form fields arrive in the body; httplib merges them into params.
            if (req.get_param_value("OIDCToken") != oidc_token || req.get_param_value("RoleKrn").empty()) {
                res.status = 400;
                res.set_content(error_body("InvalidIdentityToken", "the OIDC token is not valid"), "application/json");
                return;
            }
            res.set_content(sts_credentials("ExpiredTime", owner->oidc_expiration).dump(), "application/json");
        });
        server.Post("/token", [this](const httplib::Request& req, httplib::Response& res) {
            SeenRequest* rec;
            if (take(NorrixRoute::SsoToken, req, res, &rec)) return;
            std::lock_guard lock(mu);
            // With exceptions turned off, malformed JSON yields a discarded value that is not an
            // object, so it ends in the same 400 as a bad token.
            auto body = nlohmann::json::parse(req.body, nullptr, false);
            if (!body.is_object() || body.value("grant_type", "") != "refresh_token" ||
                body.value("client_id", "") != sso_client_id || body.value("client_secret", "") != sso_client_secret ||
                !sso_refresh.count(body.value("refresh_token", ""))) {
                res.status = 400;
                res.set_content(R"({"error":"invalid_grant","error_description":"refresh token is not valid"})",
                                "application/json");
                return;
            }
            std::string access = next("sso-access-");
            // Remembering the new token is what lets the portal route accept it afterwards.
            sso_access.insert(access);
            nlohmann::json out = {{"access_token", access}, {"expires_in", owner->token_expires_in}, {"token_type", "Bearer"}};
            // With a rotated token configured, the reply carries it and it becomes valid for later
            // calls. The token just used is not removed, so both work from then on.
            if (!owner->rotated_refresh_token.empty()) {
                out["refresh_token"] = owner->rotated_refresh_token;
                sso_refresh.insert(owner->rotated_refresh_token);
            }
            res.set_content(out.dump(), "application/json");
        });
        server.Get("/federation/credentials", [this](const httplib::Request& req, httplib::Response& res) {
            SeenRequest* rec;
            if (take(NorrixRoute::SsoPortal, req, res, &rec)) return;
            std::lock_guard lock(mu);
            // Accepts tokens issued by the /token route as well as those a test added through
            // add_sso_access_token.
            if (!sso_access.count(req.get_header_value("x-wq-cloudidentity-bearer-token"))) {
                res.status = 401;
                res.set_content(error_body("UnauthorizedException", "the access token is not valid"), "application/json");
                return;
            }
            nlohmann::json out = {{"ResponseMetadata", {{"RequestId", next("portal-req-")}}},
                                  {"Result",
                                   {{"RoleCredentials",
                                     {{"AccessKeyId", owner->issued_access_key},
                                      {"SecretAccessKey", owner->issued_secret_key},
                                      {"SessionToken", owner->issued_session_token},
                                      {"Expiration", owner->portal_expiration}}}}}};
            res.set_content(out.dump(), "application/json");
        });
        server.Post("/authorize/oauth/token", [this](const httplib::Request& req, httplib::Response& res) {
            SeenRequest* rec;
            if (take(NorrixRoute::ConsoleToken, req, res, &rec)) return;
            std::lock_guard lock(mu);
            // This route reads form parameters, not JSON. Any non-empty client_id will do; the
            // refresh token must be a known one.
            if (req.get_param_value("grant_type") != "refresh_token" || req.get_param_value("client_id").empty() ||
                !console_refresh.count(req.get_param_value("refresh_token"))) {
                res.status = 400;
                res.set_content(R"({"error":"invalid_grant","error_description":"refresh token is not valid"})",
                                "application/json");
                return;
            }
            // The credentials travel as JSON text inside the access_token string, so a client has
            // to parse twice: first the reply, then that field.
            nlohmann::json payload = {{"access_key_id", owner->issued_access_key},
                                      {"secret_access_key", owner->issued_secret_key},
                                      {"session_token", owner->issued_session_token}};
            nlohmann::json out = {{"access_token", payload.dump()},
                                  {"token_type", "Bearer"},
                                  {"expires_in", owner->token_expires_in}};
            if (!owner->rotated_refresh_token.empty()) {
                out["refresh_token"] = owner->rotated_refresh_token;
                console_refresh.insert(owner->rotated_refresh_token);
            }
            res.set_content(out.dump(), "application/json");
        });
        server.Put("/latest/api/token", [this](const httplib::Request& req, httplib::Response& res) {
            SeenRequest* rec;
            if (take(NorrixRoute::ImdsToken, req, res, &rec)) return;
            std::lock_guard lock(mu);
            // Only the presence of the lifetime header is checked. Its value is not used, and the
            // issued token does not expire.
            if (req.get_header_value("X-norx-ecs-metadata-token-ttl-seconds").empty()) {
                res.status = 400;
                res.set_content("missing token ttl", "text/plain");
                return;
            }
            std::string token = next("imds-token-");
            imds_tokens.insert(token);
            res.set_content(token, "text/plain");
        });
        server.Get(R"(/norxstack/latest/iam/security_credentials/(.+))",
                   [this](const httplib::Request& req, httplib::Response& res) {
                       SeenRequest* rec;
                       if (take(NorrixRoute::ImdsCredentials, req, res, &rec)) return;
                       std::lock_guard lock(mu);
                       // The session token is checked before the role, so a request that fails
                       // both gets 401, not 404.
                       if (!imds_tokens.count(req.get_header_value("X-norx-ecs-metadata-token"))) {
                           res.status = 401;
                           res.set_content("session token required", "text/plain");
                           return;
                       }
                       // The pattern needs at least one character after the last slash, so until
                       // set_imds_role names a role every lookup ends in 404.
                       if (req.matches[1] != imds_role) {
                           res.status = 404;
                           res.set_content("no such role", "text/plain");
                           return;
                       }
                       nlohmann::json out = {{"Code", "Success"},
                                             {"AccessKeyId", owner->issued_access_key},
                                             {"SecretAccessKey", owner->issued_secret_key},
                                             {"SessionToken", owner->issued_session_token},
                                             {"ExpiredTime", owner->imds_expiration},
                                             {"LastUpdated", "2029-12-31T00:00:00Z"}};
                       res.set_content(out.dump(), "application/json");
                   });
    }
};

// Impl keeps a plain pointer back to this object and reads the issued values through it at request
// time, so values changed later show up in the next reply.
NorrixFake::NorrixFake() : impl_(std::make_unique<Impl>()) {
    impl_->owner = this;
    impl_->routes();
    port_ = test::serve_on_loopback(impl_->server);
    // Throwing here is possible without cleanup because the server thread has not been started
    // yet.
    if (port_ <= 0) throw std::runtime_error("norrix fake: cannot listen on 127.0.0.1");
    // The port is already bound, so this thread only accepts connections. The constructor then
    // waits until the server reports that it runs, so a client can connect at once and the
    // destructor's stop() meets a running server.
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stop() makes the listening call return and the join waits for that. Both must come before the
// members go, because the handlers use Impl.
NorrixFake::~NorrixFake() {
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::string NorrixFake::base_url() const { return "http://" + host(); }
std::string NorrixFake::host() const { return "127.0.0.1:" + std::to_string(port_); }

// Appends to what is still queued for the route instead of replacing it: two replies followed by
// one more answer the next three requests in that order, and the fourth is served normally.
void NorrixFake::script(NorrixRoute r, std::vector<FakeReply> replies) {
    std::lock_guard lock(impl_->mu);
    for (auto& f : replies) impl_->scripts[r].push_back(std::move(f));
}

// Returns a copy made under the lock, so a test can inspect it while more requests arrive. A route
// that was never called gives an empty list.
std::vector<SeenRequest> NorrixFake::requests(NorrixRoute r) const {
    std::lock_guard lock(impl_->mu);
    auto it = impl_->seen.find(r);
    return it == impl_->seen.end() ? std::vector<SeenRequest>{} : it->second;
}

// Adding a key that exists replaces its secret; other keys stay valid.
void NorrixFake::add_sts_key(const std::string& ak, const std::string& secret) {
    std::lock_guard lock(impl_->mu);
    impl_->sts_keys[ak] = secret;
}
// There is one accepted OIDC token, so a second call replaces the first. The add_ functions for
// refresh and access tokens extend a set instead.
void NorrixFake::set_oidc_token(const std::string& token) {
    std::lock_guard lock(impl_->mu);
    impl_->oidc_token = token;
}
void NorrixFake::add_sso_refresh_token(const std::string& token) {
    std::lock_guard lock(impl_->mu);
    impl_->sso_refresh.insert(token);
}
// Both values change under one lock, so a request never sees a new ID paired with an old secret.
void NorrixFake::set_sso_client(const std::string& id, const std::string& secret) {
    std::lock_guard lock(impl_->mu);
    impl_->sso_client_id = id;
    impl_->sso_client_secret = secret;
}
// Lets a test start with a cached access token and skip the refresh step.
void NorrixFake::add_sso_access_token(const std::string& token) {
    std::lock_guard lock(impl_->mu);
    impl_->sso_access.insert(token);
}
void NorrixFake::add_console_refresh_token(const std::string& token) {
    std::lock_guard lock(impl_->mu);
    impl_->console_refresh.insert(token);
}
// A single role is known at a time; setting another makes lookups of the earlier one answer 404.
void NorrixFake::set_imds_role(const std::string& role) {
    std::lock_guard lock(impl_->mu);
    impl_->imds_role = role;
}

}  // namespace mirel::fake
