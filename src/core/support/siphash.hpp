#pragma once
// SipHash-1-3 with a 64-bit digest: the stable name hash of checkpoint and
// ranged-download files. Names must not change between builds or versions,
// so this is our own fixed implementation rather than a library's hasher.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirel::support {

class SipHasher13 {
public:
    explicit SipHasher13(std::uint64_t k0 = 0, std::uint64_t k1 = 0);
    void write(const void* data, std::size_t n);
    // A text as its bytes followed by 0xFF, so "ab"+"c" and "a"+"bc" differ.
    void write_str(std::string_view s);
    void write_u64(std::uint64_t v);  // little-endian
    void write_u128(unsigned __int128 v);  // little-endian
    std::uint64_t finish() const;

private:
    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;
    std::size_t ntail_ = 0;
    std::uint64_t length_ = 0;
};

// 16 lower-case hexadecimal digits, zero-padded.
std::string hex16(std::uint64_t v);

}  // namespace mirel::support
