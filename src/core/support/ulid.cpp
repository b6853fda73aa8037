#include "core/support/ulid.hpp"

#include <chrono>
#include <cstring>

#include "core/support/crypto.hpp"

namespace mirel::ulid {

namespace {
constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
}

std::string encode(std::uint64_t unix_ms, const std::array<std::uint8_t, 10>& random) {
    // 128 bits: 48 timestamp bits then 80 random bits, read 5 bits at a time
    // from the top; the 130-bit text has two leading zero bits.
    std::uint8_t bytes[16];
    for (int i = 0; i < 6; ++i) bytes[i] = static_cast<std::uint8_t>(unix_ms >> (8 * (5 - i)));
    std::memcpy(bytes + 6, random.data(), 10);

    std::string out(26, '0');
    for (int c = 0; c < 26; ++c) {
        // Character c covers bits [c*5 - 2, c*5 + 3) of the 128-bit value.
        int v = 0;
        for (int b = 0; b < 5; ++b) {
            const int bit = c * 5 + b - 2;  // index from the most significant bit
            int set = 0;
            if (bit >= 0) set = (bytes[bit / 8] >> (7 - bit % 8)) & 1;
            v = (v << 1) | set;
        }
        out[c] = kAlphabet[v];
    }
    return out;
}

std::string generate() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    const std::string rnd = crypto::random_bytes(10);
    std::array<std::uint8_t, 10> r{};
    std::memcpy(r.data(), rnd.data(), 10);
    return encode(ms, r);
}

bool is_valid(const std::string& s) {
    if (s.size() != 26 || s[0] > '7') return false;
    for (char ch : s)
        if (std::strchr(kAlphabet, ch) == nullptr || ch == '\0') return false;
    return true;
}

}  // namespace mirel::ulid
