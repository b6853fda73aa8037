#pragma once
// Hash, MAC, cipher and encoding primitives over OpenSSL and ISA-L.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirel::crypto {

using Bytes = std::vector<std::uint8_t>;

inline std::span<const std::uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string sha256(std::span<const std::uint8_t> data);  // raw 32 bytes
std::string sha256_hex(std::string_view data);
std::string hmac_sha256(std::string_view key, std::string_view data);  // raw 32 bytes
std::string hmac_sha256_hex(std::string_view key, std::string_view data);
std::string md5(std::string_view data);  // raw 16 bytes

// Incremental SHA-256 for streamed bodies.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(const void* data, std::size_t n);
    std::string finish_hex();

private:
    void* ctx_;
};

std::string hex_encode(std::string_view raw);  // lower case
std::optional<std::string> hex_decode(std::string_view hex);
std::string base64_encode(std::string_view raw);  // standard alphabet, padded
std::optional<std::string> base64_decode(std::string_view b64);  // strict standard alphabet

// Cryptographically secure random bytes; throws only if the system RNG fails.
std::string random_bytes(std::size_t n);

// AES-256-GCM with a 12-byte nonce; output is ciphertext followed by the 16-byte tag.
std::string aes256gcm_seal(std::string_view key32, std::string_view nonce12, std::string_view plaintext);
// Nothing when the key, nonce or tag does not match.
std::optional<std::string> aes256gcm_open(std::string_view key32, std::string_view nonce12,
                                          std::string_view ciphertext_and_tag);

// CRC-64/XZ (ECMA-182, reflected): check("123456789") = 0x995DC9BBDF1939FA.
std::uint64_t crc64_update(std::uint64_t crc, const void* data, std::size_t n);
inline std::uint64_t crc64(std::string_view s) { return crc64_update(0, s.data(), s.size()); }
// CRC of A||B from crc(A), crc(B) and len(B), without reading the data again.
std::uint64_t crc64_combine(std::uint64_t crc_a, std::uint64_t crc_b, std::uint64_t len_b);

}  // namespace mirel::crypto
