#include "norrix_auth/signer.hpp"

#include <fmt/format.h>

#include "core/support/crypto.hpp"
#include "core/support/utf8.hpp"

namespace mirel::norrix {

std::string to_query_string(const std::map<std::string, std::string>& query, bool space_as_plus) {
    std::string out;
    for (const auto& [k, v] : query) {
        if (!out.empty()) out += '&';
        out += percent_encode(k, space_as_plus);
        out += '=';
        out += percent_encode(v, space_as_plus);
    }
    return out;
}

std::string sts_sha256_hex(std::string_view data) { return crypto::sha256_hex(data); }

std::string sts_canonical_headers(const std::map<std::string, std::string>& headers) {
    std::string out;
    for (const auto& [k, v] : headers) out += fmt::format("{}:{}\n", k, utf8::trim(v));
    return out;
}

std::string sts_request_host(std::string_view endpoint) {
    std::string_view text = endpoint;
    auto p = endpoint.find("://");
    if (p != std::string_view::npos) {
        text = endpoint.substr(p + 3);
        while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    }
    auto colon = text.rfind(':');
    if (colon != std::string_view::npos) {
        auto port = text.substr(colon + 1);
        if (port == "80" || port == "443") return std::string(text.substr(0, colon));
    }
    return std::string(text);
}

SignedStsRequest sign_sts_request(const StsSigningInput& in, Instant now) {
    std::string timestamp = format_rfc3339_seconds(now);  // YYYY-MM-DDTHH:MM:SSZ
    std::string ts;
    for (char c : timestamp)
        if (c != '-' && c != ':') ts += c;
    std::string date = ts.substr(0, 8);
    std::string payload_hash = sts_sha256_hex("");
    std::string host = sts_request_host(in.endpoint);

    std::map<std::string, std::string> signing{
        {"content-type", "application/x-www-form-urlencoded; charset=utf-8"},
        {"host", host},
        {"x-content-sha256", payload_hash},
        {"x-date", ts},
    };
    if (!in.session_token.empty()) signing["x-security-token"] = in.session_token;
    std::string signed_headers;
    for (const auto& [k, v] : signing) {
        if (!signed_headers.empty()) signed_headers += ';';
        signed_headers += k;
    }
    std::string scope = fmt::format("{}/{}/sts/request", date, in.region);
    std::string canonical = fmt::format("GET\n/\n{}\n{}\n{}\n{}", to_query_string(in.query, false),
                                        sts_canonical_headers(signing), signed_headers, payload_hash);
    std::string to_sign = fmt::format("HMAC-SHA256\n{}\n{}\n{}", ts, scope, sts_sha256_hex(canonical));
    std::string key = crypto::hmac_sha256(in.secret_access_key, date);
    key = crypto::hmac_sha256(key, in.region);
    key = crypto::hmac_sha256(key, "sts");
    key = crypto::hmac_sha256(key, "request");
    std::string signature = crypto::hmac_sha256_hex(key, to_sign);

    SignedStsRequest out;
    std::string base = in.endpoint;
    while (!base.empty() && base.back() == '/') base.pop_back();
    out.url = fmt::format("{}/?{}", base, to_query_string(in.query, true));
    out.headers.emplace_back("Accept", "application/json");
    out.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
    out.headers.emplace_back("x-date", ts);
    out.headers.emplace_back("x-content-sha256", payload_hash);
    if (!in.session_token.empty()) out.headers.emplace_back("x-security-token", in.session_token);
    out.headers.emplace_back("Authorization",
                             fmt::format("HMAC-SHA256 Credential={}/{}, SignedHeaders={}, Signature={}",
                                         in.access_key_id, scope, signed_headers, signature));
    out.canonical_request = std::move(canonical);
    out.string_to_sign = std::move(to_sign);
    return out;
}

}  // namespace mirel::norrix
