#pragma once
// Request signing for the object-storage service: ZUB4-HMAC-SHA256 (header
// and query forms), the internal edition's version 1 signature, copy-source
// signatures and form-upload policy signatures. Pure functions over
// immutable credentials; every signature reads the clock once (the `now`
// parameters let tests fix it).

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/config/credential_source.hpp"
#include "core/support/error.hpp"

namespace mirel::zub {

// Header and query maps, ordered by the key's bytes as the caller wrote it.
using StrMap = std::map<std::string, std::string>;
using Clock = std::chrono::system_clock;

inline constexpr std::string_view kEmptyPayloadHash =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

struct SigningCredentials {
    std::string access_key_id;
    std::string secret_access_key;
    std::string region;
    std::string service;
    std::optional<std::string> security_token;
};

struct SignerV4 {
    SigningCredentials creds;
};
struct SignerV1 {
    SigningCredentials creds;
};
struct SignerUnified {
    std::string region;
    std::string service;
    bool internal_edition = false;
    std::shared_ptr<UnifiedCredentialSource> source;
};

using Signer = std::variant<SignerV4, SignerV1, SignerUnified>;
// The signer in force for one request.
using ResolvedSigner = std::variant<SignerV4, SignerV1>;

ResolvedSigner signer_from_credentials(bool internal_edition, std::string region, std::string service,
                                       const UnifiedKeys& keys);

// How a request's path reaches the signer: as decoded text, whose segments
// the canonical form encodes, or exactly as it is sent, each segment already
// encoded once (a "/" inside a value then stays %2F), signed as it stands.
enum class PathForm { Decoded, AsSent };

// ---- primitives ----
std::string signer_uri_encode(std::string_view text, std::string_view keep);
std::string signer_sha256_hex(std::string_view data);
std::string signer_hmac_sha256(std::string_view key, std::string_view message);
std::string canonical_uri(std::string_view path, PathForm form = PathForm::Decoded);
std::string canonical_query(const StrMap& query);
std::string derive_signing_key(const SigningCredentials& c, std::string_view short_date);
std::string hex_signature(const SigningCredentials& c, std::string_view short_date, std::string_view text);

struct SigningTime {
    std::string short_date;  // YYYYMMDD
    std::string long_date;   // YYYYMMDDTHHMMSSZ
    std::int64_t unix_seconds = 0;
};
SigningTime signing_time(Clock::time_point now);

bool header_present_ignore_case(const StrMap& headers, std::string_view name);

// ---- version 4 ----
// The canonical request over a header map that already holds the date,
// token and content-hash entries.
std::string v4_canonical_request(std::string_view method, std::string_view path, const StrMap& query,
                                 const StrMap& headers, std::string_view payload_line,
                                 PathForm form = PathForm::Decoded);
std::string v4_signed_headers(const StrMap& headers);

// Headers to add: Authorization, x-zub-content-sha256, x-zub-date and the
// token (V4); X-Zub-Signature and the token (V1, which signs the path as
// given in either form).
StrMap sign_headers(const ResolvedSigner& signer, std::string_view method, std::string_view path,
                    const StrMap& query, const StrMap& headers, std::string_view payload_hash,
                    Clock::time_point now = Clock::now(), PathForm form = PathForm::Decoded);

// The query map with the signature parameters added.
StrMap presign_query(const ResolvedSigner& signer, std::string_view method, std::string_view path,
                     const StrMap& query, const StrMap& headers, std::uint64_t expires_secs,
                     Clock::time_point now = Clock::now());

// With a V1 signer and an x-zub-copy-source header, adds X-Zub-Copy-Signature.
void sign_copy_source(const ResolvedSigner& signer, std::string_view method, StrMap& headers,
                      Clock::time_point now = Clock::now());

// ---- version 1 ----
using Pairs = std::vector<std::pair<std::string, std::string>>;
std::string v1_string_to_sign(std::string_view method, std::string_view path, Pairs query, Pairs headers,
                              std::int64_t expiration);
std::string v1_signature(std::string_view secret, std::string_view method, std::string_view path, Pairs query,
                         Pairs headers, std::int64_t expiration);
// The signed query pairs and headers of a request.
Pairs v1_signed_query(const StrMap& query);
Pairs v1_signed_headers(const StrMap& headers);
std::string v1_credential(const SigningCredentials& c, std::string_view short_date);
StrMap sign_request_v1(const SigningCredentials& c, std::string_view method, std::string_view path,
                       const StrMap& query, const StrMap& headers, Clock::time_point now);
StrMap presign_query_v1(const SigningCredentials& c, std::string_view method, std::string_view path,
                        const StrMap& query, std::uint64_t expires_secs, Clock::time_point now);
std::pair<std::string, std::string> copy_source_signature_v1(const SigningCredentials& c, std::string_view method,
                                                             std::string_view copy_source, Clock::time_point now);

// ---- form upload ----
struct FormAuthFields {
    std::string credential;
    std::string algorithm;
    std::string date;
    std::string date_short;
    std::optional<std::string> security_token;
};

class FormAuth {
public:
    explicit FormAuth(ResolvedSigner signer) : signer_(std::move(signer)) {}
    FormAuthFields prepare(Clock::time_point now = Clock::now()) const;
    std::string sign(std::string_view date_short, std::string_view policy_b64) const;

private:
    ResolvedSigner signer_;
};

}  // namespace mirel::zub
