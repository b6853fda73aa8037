// The drive fake's signature, hash and encoding code. Written from the
// protocol description, independently of the client's signer, so that a
// fault in either one shows as a 403.

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <isa-l/crc64.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "fakes/filaro/filaro_fake.hpp"
#include "fakes/filaro/filaro_internal.hpp"

namespace mirel::test {
namespace fk {

// Writes two digits per byte, high half first, so 0x0A becomes "0a". Reading the bytes as unsigned
// char keeps those from 0x80 up from turning into negative indexes.
std::string hex(std::string_view raw) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(raw.size() * 2);
    for (unsigned char c : raw) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string sha256_hex(std::string_view data) {
    unsigned char md[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
    return hex(std::string_view(reinterpret_cast<char*>(md), sizeof md));
}

// EVP_Digest reports the digest length in len, and only that part of the larger buffer is turned
// into hex.
std::string md5_hex(std::string_view data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_md5(), nullptr);
    return hex(std::string_view(reinterpret_cast<char*>(md), len));
}

// Returns the raw digest bytes, not hex, because filaro_fake_signature feeds each result in as the
// next key. The bytes may include zeros, so the string is built from an explicit length.
std::string hmac(std::string_view key, std::string_view msg) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(msg.data()),
         msg.size(), md, &len);
    return std::string(reinterpret_cast<char*>(md), len);
}

// The result has two characters per random byte, so 16 bytes give 32 characters. It throws when
// OpenSSL delivers nothing, since the zero-filled buffer would otherwise pass for a random value.
std::string random_hex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("filaro fake: no random bytes");
    return hex(raw);
}

// Changes only A to Z, independent of the locale; bytes of UTF-8 sequences pass through untouched.
std::string lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

namespace {
// Returns -1 for anything but a hex digit, so callers must test both digits before they combine
// them.
int hexval(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::optional<std::string> percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out.push_back(s[i]);
            continue;
        }
        // Both digits must lie inside the string: "%41" yields "A" (4 * 16 + 1 = 65), while "%4"
        // at the end gives nothing for the whole input.
        if (i + 2 >= s.size() || hexval(s[i + 1]) < 0 || hexval(s[i + 2]) < 0) return std::nullopt;
        out.push_back(static_cast<char>(hexval(s[i + 1]) * 16 + hexval(s[i + 2])));
        i += 2;
    }
    return out;
}

// A query component: "+" is a blank, a valid %XX its byte, any other "%"
// stays; the bytes are then read as UTF-8 with each maximal invalid
// sequence replaced by U+FFFD.
std::string decode_query_component(std::string_view s) {
    std::string raw;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Only a literal plus becomes a blank. A "%2B" is decoded below and not looked at again,
        // so it stays a plus.
        if (s[i] == '+') {
            raw.push_back(' ');
        } else if (s[i] == '%' && i + 2 < s.size() && hexval(s[i + 1]) >= 0 && hexval(s[i + 2]) >= 0) {
            raw.push_back(static_cast<char>(hexval(s[i + 1]) * 16 + hexval(s[i + 2])));
            i += 2;
        } else {
            raw.push_back(s[i]);
        }
    }
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
    std::size_t n = raw.size(), i = 0;
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        std::size_t need = 0;
        // lo and hi bound the second byte only. The narrower ranges after E0 and F0 shut out
        // overlong forms, the one after ED shuts out surrogates, and the one after F4 shuts out
        // values above U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) need = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        }
        // No sequence can start with this byte (a stray continuation byte, C0, C1, or F5 and up),
        // so it alone is replaced.
        if (need == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        std::size_t j = i + 1, got = 0;
        // Stops at the first byte that cannot continue the sequence and leaves it for the next
        // round: E2 82 41 becomes one U+FFFD followed by "A", as j then points at 41.
        while (got < need && j < n) {
            unsigned char b = p[j];
            bool ok = got == 0 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
            if (!ok) break;
            ++j;
            ++got;
        }
        if (got == need) out.append(raw, i, j - i);
        else out += "\xEF\xBF\xBD";
        i = j;
    }
    return out;
}

// Keeps the unreserved characters and writes every other byte as % with two upper-case digits.
// Paths pass encode_slash as false to keep their separators; query names and values pass true, so
// a slash there becomes %2F.
std::string uri_encode(std::string_view s, bool encode_slash) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~' || (c == '/' && !encode_slash);
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

// Accepts tab and the ASCII range from blank to tilde; an empty value passes too.
bool printable(std::string_view v) {
    return std::all_of(v.begin(), v.end(), [](unsigned char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

}  // namespace fk

namespace {

// Expects a name already in lower case. The rfind from position 0 is a prefix test, so any x-zqd-
// header becomes part of the signature.
bool is_signed_name(const std::string& name) {
    return name == "host" || name == "x-date" || name == "x-security-token" || name.rfind("x-zqd-", 0) == 0;
}

// Drops blanks at both ends and turns each inner run into one blank, so "  a \t b " becomes "a b".
std::string collapse_blanks(std::string_view v) {
    std::string out;
    std::size_t i = 0;
    auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (i < v.size()) {
        while (i < v.size() && ws(v[i])) ++i;
        std::size_t s = i;
        while (i < v.size() && !ws(v[i])) ++i;
        if (i > s) {
            if (!out.empty()) out.push_back(' ');
            out.append(v.substr(s, i - s));
        }
    }
    return out;
}

// Rebuilds the query in one fixed form, so that the order and the escaping chosen by the sender do
// not matter: "?b=2&a=1+x" becomes "a=1%20x&b=2". A name without "=" gets an empty value ("a"
// becomes "a="), and empty pieces between ampersands vanish.
std::string canonical_query(std::string_view target) {
    auto q = target.find('?');
    if (q == std::string_view::npos) return "";
    std::string_view rest = target.substr(q + 1);
    rest = rest.substr(0, rest.find('#'));
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t s = 0;
    while (s <= rest.size()) {
        std::size_t amp = rest.find('&', s);
        std::string_view piece = rest.substr(s, amp == std::string_view::npos ? std::string_view::npos : amp - s);
        if (!piece.empty()) {
            auto eq = piece.find('=');
            std::string_view name = piece.substr(0, eq);
            std::string_view value = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
            pairs.emplace_back(fk::decode_query_component(name), fk::decode_query_component(value));
        }
        if (amp == std::string_view::npos) break;
        s = amp + 1;
    }
    // Sorts the decoded pairs by name and then by value; sorting after encoding could give another
    // order.
    std::sort(pairs.begin(), pairs.end());
    std::string out;
    for (const auto& [k, v] : pairs) {
        if (!out.empty()) out.push_back('&');
        out += fk::uri_encode(k, true) + "=" + fk::uri_encode(v, true);
    }
    return out;
}

}  // namespace

FilaroCanonical filaro_fake_canonical(std::string_view method, std::string_view target,
                                      const std::vector<std::pair<std::string, std::string>>& headers) {
    std::string_view raw_path = target.substr(0, target.find_first_of("?#"));
    // The path is signed as the service reads it: decoded, then encoded again.
    std::string path = fk::percent_decode(raw_path).value_or(std::string(raw_path));
    // Decoding keeps a path from being escaped twice. A path with a bad escape is taken as raw
    // text, so "/a%zz" is signed as "/a%25zz".
    std::string canon_path = path.empty() ? "/" : fk::uri_encode(path, false);

    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [name, value] : headers) {
        if (name.empty()) continue;
        std::string n = fk::lower(name);
        if (!is_signed_name(n)) continue;
        // A value with unprintable bytes is signed as empty, but its name still counts among the
        // signed headers.
        pairs.emplace_back(n, collapse_blanks(fk::printable(value) ? value : std::string_view{}));
    }
    // The sort must be stable: a repeated header keeps its values in the order received, each on a
    // line of its own.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    FilaroCanonical out;
    std::string lines;
    for (const auto& [n, v] : pairs) {
        if (!out.signed_headers.empty()) out.signed_headers.push_back(';');
        out.signed_headers += n;
        lines += n + ":" + v + "\n";
    }
    // Each header line ends in a newline, so the extra one leaves an empty line before the name
    // list. The last line hashes a fixed text instead of the body, so the signature does not
    // depend on the body.
    out.request = std::string(method) + "\n" + canon_path + "\n" + canonical_query(target) + "\n" + lines + "\n" +
                  out.signed_headers + "\n" + fk::sha256_hex("UNSIGNED-PAYLOAD");
    return out;
}

// Signs the algorithm name, the timestamp, the scope and the hash of the canonical request, joined
// by newlines. The date is the first eight characters of x_date, so "20240102T030405Z" gives a
// scope that starts with "20240102/".
std::string filaro_fake_signature(std::string_view secret, std::string_view x_date, std::string_view region,
                                  std::string_view canonical_request) {
    std::string_view date = x_date.substr(0, 8);
    std::string sts = "HMAC-SHA256\n" + std::string(x_date) + "\n" + std::string(date) + "/" + std::string(region) +
                      "/zub/request\n" + fk::sha256_hex(canonical_request);
    // The key is derived in steps, each result keying the next: date, region, service, then the
    // closing word. The order must match the scope above.
    std::string k = fk::hmac(secret, date);
    k = fk::hmac(k, region);
    k = fk::hmac(k, "zub");
    k = fk::hmac(k, "request");
    return fk::hex(fk::hmac(k, sts));
}

// The seed is 0 because the library inverts the value on entry and exit itself.
std::uint64_t filaro_fake_crc64(std::string_view data) {
    return crc64_ecma_refl(0, reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

}  // namespace mirel::test
