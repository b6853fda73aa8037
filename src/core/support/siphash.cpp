/*
 * Mixes bytes into a four-word state and folds it to 64 bits at the end. The write helpers all go
 * through write(), which packs bytes into a tail word and runs one round whenever eight have
 * gathered, so the digest depends on the bytes produced and not on how calls split them. finish()
 * works on copies of the state, so it can be called midway and writing can go on.
 */
#include "core/support/siphash.hpp"

#include <fmt/format.h>

namespace mirel::support {

namespace {
inline std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
inline void round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
}
}  // namespace

SipHasher13::SipHasher13(std::uint64_t k0, std::uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

void SipHasher13::write(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    length_ += n;
    for (std::size_t i = 0; i < n; ++i) {
        // Bytes enter from the low end: 0x01 then 0x02 gives 0x0201.
        tail_ |= static_cast<std::uint64_t>(p[i]) << (8 * ntail_);
        if (++ntail_ == 8) {
            v3_ ^= tail_;
            round(v0_, v1_, v2_, v3_);
            v0_ ^= tail_;
            tail_ = 0;
            ntail_ = 0;
        }
    }
}

void SipHasher13::write_str(std::string_view s) {
    write(s.data(), s.size());
    const std::uint8_t ff = 0xFF;
    write(&ff, 1);
}

void SipHasher13::write_u64(std::uint64_t v) {
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
    write(b, 8);
}

void SipHasher13::write_u128(unsigned __int128 v) {
    write_u64(static_cast<std::uint64_t>(v));
    write_u64(static_cast<std::uint64_t>(v >> 64));
}

std::uint64_t SipHasher13::finish() const {
    std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
    // The top byte is the length modulo 256; the tail holds at most seven bytes, so the two cannot
    // overlap.
    std::uint64_t b = (length_ & 0xff) << 56 | tail_;
    v3 ^= b;
    round(v0, v1, v2, v3);
    v0 ^= b;
    v2 ^= 0xff;
    for (int i = 0; i < 3; ++i) round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

std::string hex16(std::uint64_t v) { return fmt::format("{:016x}", v); }

}  // namespace mirel::support
