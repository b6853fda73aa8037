/*
 * Wraps OpenSSL and ISA-L for digests, HMAC, AES-256-GCM and CRC-64, with hex, Base64 and CRC
 * joining written out by hand. The one-shot SHA-256 and HMAC functions share one context per
 * thread, and each hash on it must run start, add, finish before the next begins. The Sha256 class
 * owns a context instead, so several streams can be open at once. Malformed text and a failed
 * decryption come back as nullopt, while the one-shot digests, the random generator and sealing
 * throw.
 */
#include "core/support/crypto.hpp"

#include <isa-l/crc64.h>
#include <openssl/evp.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstring>
#include <stdexcept>

namespace mirel::crypto {

namespace {

std::string digest(const EVP_MD* md, const void* data, std::size_t n) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!EVP_Digest(data, n, out, &len, md, nullptr)) throw std::runtime_error("digest failed");
    return std::string(reinterpret_cast<char*>(out), len);
}

// SHA-256 looked up once: a lookup by name on every call (what EVP_sha256()
// and HMAC() do) costs more than hashing a request's few hundred bytes.
const EVP_MD* sha256_md() {
    // A function-local static is initialised once even when threads race for it. If the fetch
    // throws, it stays uninitialised and the next call tries again.
    static EVP_MD* md = [] {
        EVP_MD* m = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
        if (!m) throw std::runtime_error("SHA-256 is not available");
        return m;
    }();
    return md;
}

// One digest context per thread, started afresh for every hash.
class Sha256Ctx {
public:
    Sha256Ctx() : ctx_(EVP_MD_CTX_new()) {
        if (!ctx_) throw std::runtime_error("digest failed");
    }
    ~Sha256Ctx() { EVP_MD_CTX_free(ctx_); }
    Sha256Ctx(const Sha256Ctx&) = delete;
    Sha256Ctx& operator=(const Sha256Ctx&) = delete;
    // Starting also discards what an earlier hash left behind, so one that threw midway does not
    // affect the next.
    void start() {
        if (!EVP_DigestInit_ex2(ctx_, sha256_md(), nullptr)) throw std::runtime_error("digest failed");
    }
    void add(const void* data, std::size_t n) {
        if (!EVP_DigestUpdate(ctx_, data, n)) throw std::runtime_error("digest failed");
    }
    // `out` must have room for 32 bytes: OpenSSL writes the digest without being told the buffer's
    // size.
    void finish(unsigned char* out) {
        unsigned int len = 0;
        if (!EVP_DigestFinal_ex(ctx_, out, &len) || len != 32) throw std::runtime_error("digest failed");
    }
    // Two hashes must not be interleaved on this object; hmac_sha256 therefore finishes the inner
    // hash before it starts the outer one.
    static Sha256Ctx& mine() {
        thread_local Sha256Ctx c;
        return c;
    }

private:
    EVP_MD_CTX* ctx_;
};

}  // namespace

std::string sha256(std::span<const std::uint8_t> data) {
    unsigned char out[32];
    auto& c = Sha256Ctx::mine();
    c.start();
    c.add(data.data(), data.size());
    c.finish(out);
    return std::string(reinterpret_cast<char*>(out), sizeof out);
}
std::string sha256_hex(std::string_view data) { return hex_encode(sha256(as_bytes(data))); }
std::string md5(std::string_view data) { return digest(EVP_md5(), data.data(), data.size()); }

// HMAC (RFC 2104) over the one SHA-256 looked up above.
std::string hmac_sha256(std::string_view key, std::string_view data) {
    constexpr std::size_t kBlock = 64;
    unsigned char k[kBlock] = {0};
    auto& c = Sha256Ctx::mine();
    // A 65-byte key is replaced by its 32-byte hash, a 64-byte key is copied as it is. Whatever
    // either leaves unfilled stays zero, which is the padding HMAC asks for.
    if (key.size() > kBlock) {
        c.start();
        c.add(key.data(), key.size());
        c.finish(k);
    } else {
        std::memcpy(k, key.data(), key.size());
    }
    unsigned char pad[kBlock], inner[32], out[32];
    for (std::size_t i = 0; i < kBlock; ++i) pad[i] = static_cast<unsigned char>(k[i] ^ 0x36);
    c.start();
    c.add(pad, kBlock);
    c.add(data.data(), data.size());
    c.finish(inner);
    // Built from k again, not from the inner pad, so k has to stay intact until this loop is done.
    for (std::size_t i = 0; i < kBlock; ++i) pad[i] = static_cast<unsigned char>(k[i] ^ 0x5c);
    c.start();
    c.add(pad, kBlock);
    c.add(inner, sizeof inner);
    c.finish(out);
    // A plain memset on buffers about to go out of scope may be optimised away. The pad is wiped
    // too, because undoing its xor gives the key block back.
    OPENSSL_cleanse(k, sizeof k);
    OPENSSL_cleanse(pad, sizeof pad);
    return std::string(reinterpret_cast<char*>(out), sizeof out);
}

std::string hmac_sha256_hex(std::string_view key, std::string_view data) { return hex_encode(hmac_sha256(key, data)); }

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    EVP_DigestInit_ex2(static_cast<EVP_MD_CTX*>(ctx_), sha256_md(), nullptr);
}
Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }
void Sha256::update(const void* data, std::size_t n) { EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data, n); }
// Finalising ends the stream; nothing here starts the context again, so further data needs a new
// object.
std::string Sha256::finish_hex() {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), out, &len);
    return hex_encode(std::string_view(reinterpret_cast<char*>(out), len));
}

std::string hex_encode(std::string_view raw) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(raw.size() * 2);
    // The unsigned type keeps c >> 4 within 0 to 15 for bytes from 0x80 up; a plain char could be
    // negative and index outside the table.
    for (unsigned char c : raw) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::optional<std::string> hex_decode(std::string_view hex) {
    // Empty input passes and decodes to an empty string, which is distinct from nullopt.
    if (hex.size() % 2) return std::nullopt;
    auto val = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = val(hex[i]), lo = val(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi << 4 | lo));
    }
    return out;
}

static constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64_encode(std::string_view raw) {
    std::string out;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((raw.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs of 0 or 1 byte.
    for (; i + 2 < raw.size(); i += 3) {
        // Three bytes become one 24-bit number that is cut into four 6-bit indexes: "Man" is
        // 0x4D616E, giving 19, 22, 5, 46 and so "TWFu".
        std::uint32_t v = (std::uint8_t(raw[i]) << 16) | (std::uint8_t(raw[i + 1]) << 8) | std::uint8_t(raw[i + 2]);
        out += {kB64[v >> 18], kB64[(v >> 12) & 63], kB64[(v >> 6) & 63], kB64[v & 63]};
    }
    // The missing low bits are zero: a lone "M" gives indexes 19 and 16, so "TQ==".
    if (raw.size() - i == 1) {
        std::uint32_t v = std::uint8_t(raw[i]) << 16;
        out += {kB64[v >> 18], kB64[(v >> 12) & 63], '=', '='};
    } else if (raw.size() - i == 2) {
        std::uint32_t v = (std::uint8_t(raw[i]) << 16) | (std::uint8_t(raw[i + 1]) << 8);
        out += {kB64[v >> 18], kB64[(v >> 12) & 63], kB64[(v >> 6) & 63], '='};
    }
    return out;
}

std::optional<std::string> base64_decode(std::string_view in) {
    if (in.size() % 4) return std::nullopt;
    auto val = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    out.reserve(in.size() / 4 * 3);
    for (std::size_t i = 0; i < in.size(); i += 4) {
        // Padding is recognised only in the final group; elsewhere val() gives -1 for '=' and the
        // text is refused.
        const bool last = i + 4 == in.size();
        int a = val(in[i]), b = val(in[i + 1]);
        if (a < 0 || b < 0) return std::nullopt;
        int pad = 0;
        int c = 0, d = 0;
        if (last && in[i + 2] == '=' && in[i + 3] == '=') {
            pad = 2;
        } else if (last && in[i + 3] == '=') {
            pad = 1;
            c = val(in[i + 2]);
            if (c < 0) return std::nullopt;
        } else {
            c = val(in[i + 2]);
            d = val(in[i + 3]);
            if (c < 0 || d < 0) return std::nullopt;
        }
        std::uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
        out.push_back(static_cast<char>(v >> 16));
        // Each '=' takes one byte off the group: "TWE=" has pad 1 and yields the two bytes "Ma".
        if (pad < 2) out.push_back(static_cast<char>((v >> 8) & 255));
        if (pad < 1) out.push_back(static_cast<char>(v & 255));
    }
    return out;
}

std::string random_bytes(std::size_t n) {
    std::string out(n, '\0');
    // RAND_bytes reports success only as 1 and can fail with a negative value, so a test for
    // nonzero would not do. A request for 0 bytes skips the generator.
    if (n && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
        throw std::runtime_error("system random generator failed");
    return out;
}

// Returns the ciphertext with the 16-byte tag appended, the layout aes256gcm_open() takes apart.
// The nonce is not part of the result, so the caller has to keep it, and must not use one twice
// with the same key, as GCM loses its protection then.
std::string aes256gcm_seal(std::string_view key, std::string_view nonce, std::string_view pt) {
    if (key.size() != 32 || nonce.size() != 12) throw std::invalid_argument("aes256gcm: bad key or nonce size");
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::string out(pt.size() + 16, '\0');
    int len = 0, total = 0;
    // The order matters: the cipher is chosen first, then the nonce length, and only then are key
    // and nonce loaded. A failing step skips the rest, and the context is still freed below.
    bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) &&
              EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                 reinterpret_cast<const unsigned char*>(nonce.data())) &&
              EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                                reinterpret_cast<const unsigned char*>(pt.data()), static_cast<int>(pt.size()));
    total = len;
    // GCM adds no padding, so this writes no further bytes, but it completes the tag that the next
    // call reads.
    ok = ok && EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + total, &len);
    total += len;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + total);
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) throw std::runtime_error("aes256gcm seal failed");
    out.resize(total + 16);
    return out;
}

std::optional<std::string> aes256gcm_open(std::string_view key, std::string_view nonce, std::string_view ct) {
    // Wrong sizes are answered like a failed decryption here, whereas sealing throws. Exactly 16
    // bytes is acceptable: a tag over an empty text.
    if (key.size() != 32 || nonce.size() != 12 || ct.size() < 16) return std::nullopt;
    const std::size_t n = ct.size() - 16;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::string out(n, '\0');
    int len = 0, total = 0;
    std::string tag(ct.substr(n));
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) &&
              EVP_DecryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                 reinterpret_cast<const unsigned char*>(nonce.data())) &&
              EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                                reinterpret_cast<const unsigned char*>(ct.data()), static_cast<int>(n));
    total = len;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data());
    // The tag is compared in this call, so it has to be set before. Until it succeeds the bytes in
    // `out` are unauthenticated, and on a mismatch they are dropped rather than returned.
    ok = ok && EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + total, &len) > 0;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return std::nullopt;
    out.resize(total + len);
    return out;
}

// Data may come in pieces: the result of one call is the `crc` passed to the next.
std::uint64_t crc64_update(std::uint64_t crc, const void* data, std::size_t n) {
    return crc64_ecma_refl(crc, static_cast<const unsigned char*>(data), n);
}

namespace {
// GF(2) matrix helpers for zlib-style CRC combination.
std::uint64_t gf2_times(const std::uint64_t* mat, std::uint64_t vec) {
    std::uint64_t sum = 0;
    for (int i = 0; vec; ++i, vec >>= 1)
        if (vec & 1) sum ^= mat[i];
    return sum;
}
// Applies the matrix to itself, which doubles the number of zero bits it advances a CRC by. `sq`
// and `mat` must be different arrays, since `mat` is read until the last row is done.
void gf2_square(std::uint64_t* sq, const std::uint64_t* mat) {
    for (int n = 0; n < 64; ++n) sq[n] = gf2_times(mat, mat[n]);
}
}  // namespace

// Gives the CRC of two adjoining blocks from their separate CRCs and the second block's length in
// bytes, without the data. crc1 is advanced over len2 zero bytes and xored with crc2; the work
// grows with the number of bits in len2, not with its value.
std::uint64_t crc64_combine(std::uint64_t crc1, std::uint64_t crc2, std::uint64_t len2) {
    if (len2 == 0) return crc1;
    std::uint64_t even[64], odd[64];
    odd[0] = 0xC96C5795D7870F42ULL;  // reflected ECMA-182 polynomial
    std::uint64_t row = 1;
    // With odd[0] this makes the step for one zero bit in reflected order: bit n moves down to n -
    // 1, and bit 0 drops out and brings in the polynomial.
    for (int n = 1; n < 64; ++n) {
        odd[n] = row;
        row <<= 1;
    }
    gf2_square(even, odd);  // 2 zero bits
    gf2_square(odd, even);  // 4 zero bits
    do {
        // The first squaring goes from 4 zero bits to 8, so the lowest bit of len2 counts one
        // byte, and each later squaring doubles that. For len2 = 5 (binary 101) the 1-byte step is
        // applied, the 2-byte step is only computed, and the 4-byte step is applied. The two
        // arrays take turns as source and target.
        gf2_square(even, odd);
        if (len2 & 1) crc1 = gf2_times(even, crc1);
        len2 >>= 1;
        if (!len2) break;
        gf2_square(odd, even);
        if (len2 & 1) crc1 = gf2_times(odd, crc1);
        len2 >>= 1;
    } while (len2);
    return crc1 ^ crc2;
}

}  // namespace mirel::crypto
