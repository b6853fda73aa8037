/*
 * Computes request signatures in two schemes, chosen by which type the ResolvedSigner holds. For
 * version 4 the request is written in a canonical form, hashed into a string to sign and signed
 * with a key derived from the secret, day, region and service. Version 1 joins method, path,
 * query, a few headers and an expiry time, and signs that with the secret directly. sign_headers
 * and presign_query are the entry points for both, and FormAuth signs upload policies. What is
 * sent must match what was signed, so additions to a request belong before these calls.
 */
#include "zub/client/signer.hpp"

#include <algorithm>
#include <ctime>

#include <fmt/format.h>

#include "core/support/ascii.hpp"
#include "core/support/crypto.hpp"
#include "core/support/percent.hpp"
#include "core/support/utf8.hpp"

using namespace mirel::crypto;

namespace mirel::zub {
namespace {

// Swaps the two characters that have a meaning in URLs and drops the padding: a 32-byte digest
// gives 44 characters, 43 without the '='.
std::string base64url_nopad(std::string_view raw) {
    std::string b = base64_encode(raw);
    for (auto& c : b) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    while (!b.empty() && b.back() == '=') b.pop_back();
    return b;
}

// Works for any signer type with a creds member. The reference points into the signer and must not
// outlive it.
const SigningCredentials& creds_of(const ResolvedSigner& s) {
    return std::visit([](const auto& v) -> const SigningCredentials& { return v.creds; }, s);
}

// The same scope goes into the string to sign and the Credential field, and its parts follow the
// order in which derive_signing_key uses them. If one changes, the others must change too.
std::string v4_scope(const SigningCredentials& c, std::string_view short_date) {
    return fmt::format("{}/{}/{}/request", short_date, c.region, c.service);
}

// The canonical request enters only as its hash, so a difference of one byte in it changes the
// signature.
std::string v4_string_to_sign(std::string_view long_date, std::string_view scope, std::string_view canonical) {
    return fmt::format("ZUB4-HMAC-SHA256\n{}\n{}\n{}", long_date, scope, signer_sha256_hex(canonical));
}

}  // namespace

ResolvedSigner signer_from_credentials(bool internal_edition, std::string region, std::string service,
                                       const UnifiedKeys& keys) {
    SigningCredentials c{keys.access_key_id, keys.secret_access_key, std::move(region), std::move(service),
                         std::nullopt};
    // An empty token is stored as no token, so the later checks of security_token mean there is
    // something to send.
    if (!keys.security_token.empty()) c.security_token = keys.security_token;
    if (internal_edition) return SignerV1{std::move(c)};
    return SignerV4{std::move(c)};
}

std::string signer_uri_encode(std::string_view text, std::string_view keep) {
    return uri::percent_encode(text, keep);
}

std::string signer_sha256_hex(std::string_view data) { return sha256_hex(data); }

// Returns the raw digest, not hex, because the key derivation feeds each result in as the next
// key.
std::string signer_hmac_sha256(std::string_view key, std::string_view message) {
    return hmac_sha256(key, message);
}

std::string canonical_uri(std::string_view path, PathForm form) {
    if (path.empty()) return "/";
    // Such a path is encoded already; encoding it again would sign something other than what is
    // sent.
    if (form == PathForm::AsSent) return std::string(path);
    std::string out;
    std::size_t start = 0;
    // Encodes the parts between slashes one at a time, so the slashes survive and empty parts are
    // kept: /a b//c becomes /a%20b//c.
    while (true) {
        std::size_t slash = path.find('/', start);
        out += signer_uri_encode(path.substr(start, slash == std::string_view::npos ? path.npos : slash - start), "");
        if (slash == std::string_view::npos) break;
        out.push_back('/');
        start = slash + 1;
    }
    return out;
}

// Pairs come in the map's own order; nothing is sorted here. A parameter without a value still
// gets its '=', so uploads is signed as uploads=.
std::string canonical_query(const StrMap& query) {
    std::string out;
    for (const auto& [k, v] : query) {
        if (!out.empty()) out.push_back('&');
        out += signer_uri_encode(k, "");
        out.push_back('=');
        out += signer_uri_encode(v, "");
    }
    return out;
}

// Each digest is the key for the next step, so the order of day, region, service and the closing
// word is part of the scheme.
std::string derive_signing_key(const SigningCredentials& c, std::string_view short_date) {
    std::string k1 = signer_hmac_sha256(c.secret_access_key, short_date);
    std::string k2 = signer_hmac_sha256(k1, c.region);
    std::string k3 = signer_hmac_sha256(k2, c.service);
    return signer_hmac_sha256(k3, "request");
}

namespace {

// The derived key changes only with the day (or other credentials), so each
// thread keeps the last one: one HMAC per signature instead of five.
struct DerivedKeyCache {
    std::string secret, date, region, service, key;
    // All inputs of the derivation are compared, the secret included; otherwise a second account
    // in the same region on the same day would get the first one's key. The reference is good
    // until the next call on the same thread.
    const std::string& get(const SigningCredentials& c, std::string_view short_date) {
        if (key.empty() || date != short_date || region != c.region || service != c.service ||
            secret != c.secret_access_key) {
            secret = c.secret_access_key;
            date = short_date;
            region = c.region;
            service = c.service;
            key = derive_signing_key(c, short_date);
        }
        return key;
    }
};

}  // namespace

std::string hex_signature(const SigningCredentials& c, std::string_view short_date, std::string_view text) {
    // Being per thread, the cache needs no lock.
    thread_local DerivedKeyCache cache;
    return hex_encode(signer_hmac_sha256(cache.get(c, short_date), text));
}

// One instant gives all three forms, so the day in the scope cannot disagree with the long date
// around midnight. Times are in UTC: second 0 gives 19700101 and 19700101T000000Z.
SigningTime signing_time(Clock::time_point now) {
    std::time_t t = Clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char s[16], l[20];
    std::strftime(s, sizeof s, "%Y%m%d", &tm);
    std::strftime(l, sizeof l, "%Y%m%dT%H%M%SZ", &tm);
    return {s, l, static_cast<std::int64_t>(t)};
}

bool header_present_ignore_case(const StrMap& headers, std::string_view name) {
    for (const auto& [k, v] : headers)
        if (ascii::iequals(k, name)) return true;
    return false;
}

// Must go through the same map as the header block in v4_canonical_request, because the two lists
// have to name the same headers in the same order.
std::string v4_signed_headers(const StrMap& headers) {
    std::string out;
    for (const auto& [k, v] : headers) {
        if (!out.empty()) out.push_back(';');
        out += ascii::lower(k);
    }
    return out;
}

// The payload line is the body's hash, or a fixed word for a presigned URL. Each header line ends
// in a newline and the format adds another, which leaves an empty line between the block and the
// list of names.
std::string v4_canonical_request(std::string_view method, std::string_view path, const StrMap& query,
                                 const StrMap& headers, std::string_view payload_line, PathForm form) {
    std::string block;
    for (const auto& [k, v] : headers) {
        block += ascii::lower(k);
        block.push_back(':');
        block += utf8::trim(v);
        block.push_back('\n');
    }
    return fmt::format("{}\n{}\n{}\n{}\n{}\n{}", method, canonical_uri(path, form), canonical_query(query), block,
                       v4_signed_headers(headers), payload_line);
}

StrMap sign_headers(const ResolvedSigner& signer, std::string_view method, std::string_view path,
                    const StrMap& query, const StrMap& headers, std::string_view payload_hash,
                    Clock::time_point now, PathForm form) {
    // The version 1 scheme covers neither the body nor the path form, so payload_hash and form are
    // dropped here.
    if (auto* v1 = std::get_if<SignerV1>(&signer)) return sign_request_v1(v1->creds, method, path, query, headers, now);
    const auto& c = creds_of(signer);
    SigningTime t = signing_time(now);
    std::string scope = v4_scope(c, t.short_date);
    // Works on a copy with date, token and hash added, since these are signed as well. The
    // caller's headers are all signed too but are not returned, so the caller must send them
    // itself, unchanged.
    StrMap signing = headers;
    signing["x-zub-date"] = t.long_date;
    if (c.security_token) signing["x-zub-security-token"] = *c.security_token;
    signing["x-zub-content-sha256"] = std::string(payload_hash);
    std::string canonical = v4_canonical_request(method, path, query, signing, payload_hash, form);
    std::string signature = hex_signature(c, t.short_date, v4_string_to_sign(t.long_date, scope, canonical));
    StrMap out;
    out["Authorization"] = fmt::format("ZUB4-HMAC-SHA256 Credential={}/{}, SignedHeaders={}, Signature={}",
                                       c.access_key_id, scope, v4_signed_headers(signing), signature);
    out["x-zub-content-sha256"] = std::string(payload_hash);
    out["x-zub-date"] = t.long_date;
    if (c.security_token) out["x-zub-security-token"] = *c.security_token;
    return out;
}

// For version 1 the headers argument is not used. In version 4 the headers given here are signed,
// so whoever uses the URL must send the same ones.
StrMap presign_query(const ResolvedSigner& signer, std::string_view method, std::string_view path,
                     const StrMap& query, const StrMap& headers, std::uint64_t expires_secs, Clock::time_point now) {
    if (auto* v1 = std::get_if<SignerV1>(&signer))
        return presign_query_v1(v1->creds, method, path, query, expires_secs, now);
    const auto& c = creds_of(signer);
    SigningTime t = signing_time(now);
    std::string scope = v4_scope(c, t.short_date);
    StrMap hdrs = headers;
    if (c.security_token) hdrs["x-zub-security-token"] = *c.security_token;
    std::string signed_headers = v4_signed_headers(hdrs);
    StrMap q = query;
    q["X-Zub-Algorithm"] = "ZUB4-HMAC-SHA256";
    q["X-Zub-Credential"] = fmt::format("{}/{}", c.access_key_id, scope);
    q["X-Zub-Date"] = t.long_date;
    q["X-Zub-Expires"] = std::to_string(expires_secs);
    q["X-Zub-SignedHeaders"] = signed_headers;
    if (c.security_token) q["X-Zub-Security-Token"] = *c.security_token;
    // The signature covers every query parameter, so the whole set must be in place before this
    // line and only the signature itself is added after it. The body is unknown when a URL is made
    // in advance, hence the fixed word instead of a hash.
    std::string canonical = v4_canonical_request(method, path, q, hdrs, "UNSIGNED-PAYLOAD");
    q["X-Zub-Signature"] = hex_signature(c, t.short_date, v4_string_to_sign(t.long_date, scope, canonical));
    return q;
}

void sign_copy_source(const ResolvedSigner& signer, std::string_view method, StrMap& headers, Clock::time_point now) {
    for (const auto& [k, v] : headers) {
        // The length, 17, is compared first to spare the letter-by-letter comparison for most
        // names.
        if (k.size() == 17 && ascii::iequals(k, "x-zub-copy-source")) {
            if (auto* v1 = std::get_if<SignerV1>(&signer)) {
                auto [name, value] = copy_source_signature_v1(v1->creds, method, v, now);
                // Adding to the map while walking it is fine only because the function returns
                // straight afterwards. Version 4 needs no extra header, as the copy source is
                // signed with the others.
                headers[name] = value;
            }
            return;
        }
    }
}

// ---- version 1 ----

std::string v1_string_to_sign(std::string_view method, std::string_view path, Pairs query, Pairs headers,
                              std::int64_t expiration) {
    // The sort is stable, so parameters with equal names keep their order. Names and values go in
    // unencoded. GET on /b with a=1, no headers and expiry 100 gives the lines GET, /b, a=1, an
    // empty line and 100.
    std::stable_sort(query.begin(), query.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string s = fmt::format("{}\n{}\n", method, path);
    // An empty query adds no line at all, not an empty one; the headers below follow the same
    // rule.
    if (!query.empty()) {
        for (std::size_t i = 0; i < query.size(); ++i) {
            if (i) s.push_back('&');
            s += query[i].first;
            s.push_back('=');
            s += query[i].second;
        }
        s.push_back('\n');
    }
    if (!headers.empty()) {
        // Headers are written in the order given, so the sorting is left to v1_signed_headers.
        for (std::size_t i = 0; i < headers.size(); ++i) {
            if (i) s.push_back('\n');
            s += ascii::lower(headers[i].first);
            s.push_back(':');
            s += headers[i].second;
        }
        s.push_back('\n');
    }
    s.push_back('\n');
    s += std::to_string(expiration);
    return s;
}

// Signs with the secret itself, without a derived key. The 43 characters of the encoded digest are
// cut to 30, which keeps 180 bits.
std::string v1_signature(std::string_view secret, std::string_view method, std::string_view path, Pairs query,
                         Pairs headers, std::int64_t expiration) {
    std::string text = v1_string_to_sign(method, path, std::move(query), std::move(headers), expiration);
    return base64url_nopad(signer_hmac_sha256(secret, text)).substr(0, 30);
}

// Leaves out the parameters that carry the signature, so presign_query_v1 can put them into the
// query before signing. The names are compared with exact letter case.
Pairs v1_signed_query(const StrMap& query) {
    static constexpr std::string_view skipped[] = {"timeout",        "zub-signame",    "zub-signname",
                                                   "zub-algorithm",  "zub-signature",  "zub-expiration",
                                                   "zub-credential", "zub-credentials"};
    Pairs out;
    for (const auto& [k, v] : query)
        if (std::find(std::begin(skipped), std::end(skipped), k) == std::end(skipped)) out.emplace_back(k, v);
    return out;
}

// Only these three headers are covered by a version 1 signature. They are sorted after
// lower-casing, because a capital X comes before r in byte order but x comes after it.
Pairs v1_signed_headers(const StrMap& headers) {
    Pairs out;
    for (const auto& [k, v] : headers) {
        std::string lk = ascii::lower(k);
        if (lk == "range" || lk == "x-zub-copy-source" || lk == "x-zub-copy-destination") out.emplace_back(lk, v);
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

// Ends in sig_request where the version 4 scope ends in request, so the two cannot share a helper
// as they stand.
std::string v1_credential(const SigningCredentials& c, std::string_view short_date) {
    return fmt::format("{}/{}/{}/{}/{}", c.access_key_id, short_date, c.region, c.service, "sig_request");
}

StrMap sign_request_v1(const SigningCredentials& c, std::string_view method, std::string_view path,
                       const StrMap& query, const StrMap& headers, Clock::time_point now) {
    SigningTime t = signing_time(now);
    // Valid for one hour from signing. The same number must go into the signed text and into the
    // header, so it is computed once: signing at 1000 gives 4600.
    std::int64_t expiration = t.unix_seconds + 3600;
    std::string sig =
        v1_signature(c.secret_access_key, method, path, v1_signed_query(query), v1_signed_headers(headers), expiration);
    StrMap out;
    out["X-Zub-Signature"] = fmt::format("ZUB-HMAC-SHA256 expiration={},signame=,signature={},credentials={}",
                                         expiration, sig, v1_credential(c, t.short_date));
    if (c.security_token) out["x-zub-security-token"] = *c.security_token;
    return out;
}

StrMap presign_query_v1(const SigningCredentials& c, std::string_view method, std::string_view path,
                        const StrMap& query, std::uint64_t expires_secs, Clock::time_point now) {
    SigningTime t = signing_time(now);
    std::int64_t expiration = t.unix_seconds + static_cast<std::int64_t>(expires_secs);
    StrMap q = query;
    q["zub-algorithm"] = "ZUB-HMAC-SHA256";
    q["zub-expiration"] = std::to_string(expiration);
    q["zub-signame"] = "";
    q["zub-credentials"] = v1_credential(c, t.short_date);
    // The zub- entries set above are filtered out again by v1_signed_query; the expiry is covered
    // all the same, as the last line of the signed text.
    q["zub-signature"] = v1_signature(c.secret_access_key, method, path, v1_signed_query(q), {}, expiration);
    // Added after signing, and not on the list v1_signed_query skips, so moving this line up would
    // change the signature.
    if (c.security_token) q["x-zub-security-token"] = *c.security_token;
    return q;
}

std::pair<std::string, std::string> copy_source_signature_v1(const SigningCredentials& c, std::string_view method,
                                                             std::string_view copy_source, Clock::time_point now) {
    SigningTime t = signing_time(now);
    std::int64_t expiration = t.unix_seconds + 3600;
    // The copy source takes the place of the path, with no query or headers.
    std::string sig = v1_signature(c.secret_access_key, method, copy_source, {}, {}, expiration);
    return {"X-Zub-Copy-Signature",
            fmt::format("ZUB-HMAC-SHA256 expiration={},signame=,signature={},credentials={}", expiration, sig,
                        v1_credential(c, t.short_date))};
}

FormAuthFields FormAuth::prepare(Clock::time_point now) const {
    FormAuthFields f;
    // For version 1 only the algorithm is filled in; the other fields keep their defaults.
    if (std::holds_alternative<SignerV1>(signer_)) {
        f.algorithm = "ZUB-HMAC-SHA256";
        return f;
    }
    const auto& c = creds_of(signer_);
    SigningTime t = signing_time(now);
    f.credential = fmt::format("{}/{}/{}/{}/request", c.access_key_id, t.short_date, c.region, c.service);
    f.algorithm = "ZUB4-HMAC-SHA256";
    f.date = t.long_date;
    // To be handed back to sign(), so that the key belongs to the same day as the credential even
    // if midnight passes in between.
    f.date_short = t.short_date;
    f.security_token = c.security_token;
    return f;
}

// The encoded policy is itself the string to sign, with no canonical request around it. A version
// 1 signer gives an empty signature.
std::string FormAuth::sign(std::string_view date_short, std::string_view policy_b64) const {
    if (std::holds_alternative<SignerV1>(signer_)) return "";
    return hex_signature(creds_of(signer_), date_short, policy_b64);
}

}  // namespace mirel::zub
