/*
 * Checks the hashes, MACs, checksums, encodings and cipher against fixed outputs and against each
 * other. Known digests pin the results, round trips pair each encoder with its decoder, and
 * malformed or altered input must be turned down.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/support/crypto.hpp"

using namespace mirel::crypto;

TEST(CryptoTest, KnownVectors) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hmac_sha256_hex("key", "The quick brown fox jumps over the lazy dog"),
              "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");
    EXPECT_EQ(hex_encode(md5("")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(crc64("123456789"), 0x995DC9BBDF1939FAULL);
    // Input split over two updates must hash like the whole string at once.
    Sha256 h;
    h.update("ab", 2);
    h.update("c", 1);
    EXPECT_EQ(h.finish_hex(), sha256_hex("abc"));
}

// HMAC-SHA256 by key length: short, RFC 4231's cases, one block exactly,
// one byte over (hashed first), and empty.
TEST(CryptoTest, HmacSha256AcrossKeyLengths) {
    struct Case {
        std::string key, data, hex;
    };
    const std::vector<Case> cases = {
        {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {std::string(64, 'k'), "exactly one block of key", "baa93ea4ccc7062ed6870c5e7937dbd35ad7791df4e29df9addeb429ff491acf"},
        {std::string(65, 'k'), "one byte over", "c78ea6bbaae214df9544b7aa49b4291b604e38d68a2d0d822359b1c974d7bd0f"},
        {"", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    };
    for (const auto& c : cases) EXPECT_EQ(hmac_sha256_hex(c.key, c.data), c.hex) << c.key.size();
    // A hash between two MACs on one thread leaves neither changed.
    EXPECT_EQ(sha256_hex(std::string(1000, 'a')), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
    EXPECT_EQ(hmac_sha256_hex("Jefe", "what do ya want for nothing?"), cases[1].hex);
}

TEST(CryptoTest, Base64AndHexRoundTrip) {
    // Lengths 0 to 6 meet each base64 padding case. The last string needs its explicit length of
    // 3, since its leading NUL would otherwise end it.
    for (std::string s : std::initializer_list<std::string>{"", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\0\xff\x10", 3)}) {
        EXPECT_EQ(base64_decode(base64_encode(s)), s);
        EXPECT_EQ(hex_decode(hex_encode(s)), s);
    }
    EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
    // Padding may not stand in the middle.
    EXPECT_FALSE(base64_decode("Zm9=YmFy"));
    // Three characters without padding are refused, not completed.
    EXPECT_FALSE(base64_decode("Zm9"));
    // '-' belongs to the URL-safe alphabet, not the standard one.
    EXPECT_FALSE(base64_decode("Zm-v"));
    EXPECT_FALSE(hex_decode("0g"));
}

TEST(CryptoTest, AesGcmSealOpen) {
    std::string key = random_bytes(32), nonce = random_bytes(12);
    auto ct = aes256gcm_seal(key, nonce, "secret");
    // GCM keeps the length of the text, 6 bytes here, and adds a 16-byte tag.
    EXPECT_EQ(ct.size(), 6u + 16u);
    EXPECT_EQ(aes256gcm_open(key, nonce, ct), "secret");
    // One flipped bit must make the tag check fail, so no text comes back.
    ct[0] ^= 1;
    EXPECT_FALSE(aes256gcm_open(key, nonce, ct));
    EXPECT_FALSE(aes256gcm_open(random_bytes(32), nonce, aes256gcm_seal(key, nonce, "x")));
}

TEST(CryptoTest, Crc64CombineMatchesWhole) {
    std::string a = "hello ", b = "world, a longer second part";
    // The length of the second part is passed along because a CRC does not reveal it.
    EXPECT_EQ(crc64_combine(crc64(a), crc64(b), b.size()), crc64(a + b));
    EXPECT_EQ(crc64_combine(crc64(a), crc64(""), 0), crc64(a));
}
