#include <gtest/gtest.h>

#include "core/support/crypto.hpp"

using namespace mirel::crypto;

TEST(CryptoTest, KnownVectors) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hmac_sha256_hex("key", "The quick brown fox jumps over the lazy dog"),
              "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");
    EXPECT_EQ(hex_encode(md5("")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(crc64("123456789"), 0x995DC9BBDF1939FAULL);
    Sha256 h;
    h.update("ab", 2);
    h.update("c", 1);
    EXPECT_EQ(h.finish_hex(), sha256_hex("abc"));
}

TEST(CryptoTest, Base64AndHexRoundTrip) {
    for (std::string s : std::initializer_list<std::string>{"", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\0\xff\x10", 3)}) {
        EXPECT_EQ(base64_decode(base64_encode(s)), s);
        EXPECT_EQ(hex_decode(hex_encode(s)), s);
    }
    EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
    EXPECT_FALSE(base64_decode("Zm9=YmFy"));
    EXPECT_FALSE(base64_decode("Zm9"));
    EXPECT_FALSE(base64_decode("Zm-v"));
    EXPECT_FALSE(hex_decode("0g"));
}

TEST(CryptoTest, AesGcmSealOpen) {
    std::string key = random_bytes(32), nonce = random_bytes(12);
    auto ct = aes256gcm_seal(key, nonce, "secret");
    EXPECT_EQ(ct.size(), 6u + 16u);
    EXPECT_EQ(aes256gcm_open(key, nonce, ct), "secret");
    ct[0] ^= 1;
    EXPECT_FALSE(aes256gcm_open(key, nonce, ct));
    EXPECT_FALSE(aes256gcm_open(random_bytes(32), nonce, aes256gcm_seal(key, nonce, "x")));
}

TEST(CryptoTest, Crc64CombineMatchesWhole) {
    std::string a = "hello ", b = "world, a longer second part";
    EXPECT_EQ(crc64_combine(crc64(a), crc64(b), b.size()), crc64(a + b));
    EXPECT_EQ(crc64_combine(crc64(a), crc64(""), 0), crc64(a));
}
