/*
 * Answers an object-storage HTTP protocol on loopback so that clients can be tested against it. A
 * request runs through Impl::handle(), which takes the body in as a Blob, logs the request, picks
 * a matching fault, checks the signature and routes to bucket, object or access-point code, then
 * bends the reply if the fault asks for it. Object bytes sit in files that BlobWriter fills and
 * FilePool recycles; blobs are immutable and shared by reference, so copying an object or
 * completing an upload moves no bytes. One mutex guards the maps, the log, the faults and the
 * gates, and a condition variable announces their changes. The directory and file pool must exist
 * before the server starts, and shutting down goes in the order stop, join, drop the blobs, remove
 * the directory.
 */
#include "fakes/zub/zub_fake.hpp"
#include "fakes/zub/control_store.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <immintrin.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "fakes/zub/config_store.hpp"
#include "support/loopback_server.hpp"

namespace mirel::test {
namespace {

using json = nlohmann::json;

// Hashes a string held whole in memory, as verify() needs for its canonical request. Bodies do not
// come through here: BlobWriter hashes them piece by piece with Digest.
std::string sha256_hex(std::string_view data) {
    unsigned char md[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : md) {
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
    return out;
}

// Returns the raw 32 bytes of the MAC, not hex, because verify() uses one result as the key of the
// next call. Key and message go in with their lengths, so zero bytes inside a derived key are
// kept.
std::string hmac(std::string_view key, std::string_view msg) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(msg.data()),
         msg.size(), md, &len);
    return std::string(reinterpret_cast<char*>(md), len);
}

std::string to_hex(std::string_view raw) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    // The unsigned loop variable keeps c >> 4 within 0 to 15 for bytes from 0x80 up: 0xE3 gives
    // indexes 14 and 3, so "e3". The digits are lower case, which matters because verify()
    // compares signatures as strings.
    for (unsigned char c : raw) {
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
    return out;
}

std::string lower(std::string s) {
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char above 0x7F can be.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// RFC 3986 unreserved characters stay, everything else is %XX.
std::string pct(std::string_view s) {
    // A blank becomes "%20" rather than "+", and "/" becomes "%2F". Callers that need slashes
    // kept, such as verify() for the path, split at them first and encode the segments one by one.
    std::string out;
    // Room for the percent sign, two hex digits and the terminating zero.
    char buf[4];
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// Signed header values are trimmed of Unicode white space (its UTF-8 forms
// listed here, so the fake does not share the client's decoder).
std::string trim(std::string s) {
    static const std::string_view kSpaces[] = {
        "\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80",
        "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
        "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9",
        "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    std::string_view v = s;
    // Passes repeat until one removes nothing, since kinds of white space can be mixed in an order
    // other than the table's. For a blank then a tab before "x", the first pass tests the tab too
    // early and strips just the blank, the second strips the tab, and the third ends the loop. A
    // value made of white space alone ends as an empty string.
    for (bool more = true; more;) {
        more = false;
        for (std::string_view w : kSpaces) {
            // The comma keeps the removal and the flag under the same if; splitting them into two
            // statements without braces would set the flag on each round and never leave the loop.
            if (v.starts_with(w)) v.remove_prefix(w.size()), more = true;
            if (v.ends_with(w)) v.remove_suffix(w.size()), more = true;
        }
    }
    return std::string(v);
}

// UTC with whole seconds and a fixed ".000", so two writes within a second carry the same time.
// http_date() parses this form back, so the two must change together.
std::string now_iso() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
    return buf;
}

// The HTTP date (RFC 7231 IMF-fixdate) of an ISO 8601 UTC time as the fake
// stores it: headers carry this form, listings the ISO one.
std::string http_date(const std::string& iso) {
    std::tm tm{};
    // Reads the six leading fields and ignores the fraction and the "Z". Text in another form is
    // handed back unchanged instead of becoming a wrong date.
    if (std::sscanf(iso.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec) != 6)
        return iso;
    // struct tm counts years from 1900 and months from 0, so 2024-01 is stored as 124 and 0 before
    // timegm() sees it.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    std::time_t t = timegm(&tm);  // also fills in the weekday
    gmtime_r(&t, &tm);
    // Fixed English names, since strftime's %a and %b would follow the process's locale and an
    // HTTP date must not.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday,
                  kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string xml_escape(std::string_view s) {
    // One pass over the input, so the "&" of an entity just written is not escaped again. ETags go
    // through here as well: their quotes come out as "&quot;" in listings and stay bare in
    // headers.
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            // A raw CR would reach a reader as a line feed; blanks stay as they are.
            case '\r': out += "&#13;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// CRC-64/XZ, eight bytes a step (slice-by-8); `crc` is the running value
// before the final inversion.
std::uint64_t crc64_step(std::uint64_t crc, const unsigned char* p, std::size_t n) {
    // Built once on first use; initialisation of a local static is thread-safe, which is needed
    // because BlobWriter's helper threads get here at the same time.
    static const auto tables = [] {
        std::array<std::array<std::uint64_t, 256>, 8> t{};
        for (std::uint64_t i = 0; i < 256; ++i) {
            std::uint64_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xC96C5795D7870F42ull : c >> 1;
            t[0][i] = c;
        }
        // t[0][i] is the register after byte i; t[k][i] is the same after k more zero bytes. That
        // lets eight bytes be looked up independently and their results XORed together.
        for (std::size_t k = 1; k < 8; ++k)
            for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        return t;
    }();
    while (n >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);  // x86-64: little endian
        // After this the lowest byte of crc holds the first message byte, which still has seven
        // bytes behind it and so uses tables[7]. The top byte is the eighth and uses tables[0].
        crc ^= w;
        crc = tables[7][crc & 0xFF] ^ tables[6][(crc >> 8) & 0xFF] ^ tables[5][(crc >> 16) & 0xFF] ^
              tables[4][(crc >> 24) & 0xFF] ^ tables[3][(crc >> 32) & 0xFF] ^ tables[2][(crc >> 40) & 0xFF] ^
              tables[1][(crc >> 48) & 0xFF] ^ tables[0][crc >> 56];
        p += 8;
        n -= 8;
    }
    while (n--) crc = tables[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    // Still the raw register: it can be passed back in for the next piece, and whoever ends the
    // message inverts it. Fewer than eight remaining bytes went through the plain one-byte table
    // above.
    return crc;
}

// The same CRC by carry-less multiplication, 64 bytes a step: four 16-byte
// lanes are each folded 512 bits ahead (a lane's 128 bits times x^512, taken
// mod P as two 64-bit products), then folded into one block whose CRC the
// table code finishes. The fold constants are computed here from the
// polynomial; the table code above stays the reference.
namespace fold {

// x^k mod P, P the CRC-64/XZ polynomial in its normal (not reflected) form.
std::uint64_t x_pow_mod(unsigned k) {
    // Starts from x^0 and multiplies by x, k times; when the top bit is shifted out as x^64 it is
    // replaced by the low 64 bits of P. So k = 3 gives 8, and k = 64 gives exactly the constant in
    // the loop.
    std::uint64_t r = 1;
    for (unsigned i = 0; i < k; ++i) r = (r >> 63) ? (r << 1) ^ 0x42F0E1EBA9EA3693ull : r << 1;
    return r;
}

// Swaps bit i with bit 63 - i, so 1 becomes 0x8000000000000000. The CRC register keeps its highest
// power in bit 0, while x_pow_mod() works with the highest power on top, so its results must be
// turned before they can multiply loaded data.
std::uint64_t reflect(std::uint64_t v) {
    std::uint64_t r = 0;
    for (int i = 0; i < 64; ++i) r |= ((v >> i) & 1) << (63 - i);
    return r;
}

// Multiplies a 128-bit block by x^bits mod P: its first 64 bits times
// x^(bits+63), its last times x^(bits-1) (the products of reflected values
// come out one place lower, which the -1 makes up).
struct Step {
    // `first` multiplies the eight bytes that come earlier in the message, which stand 64 powers
    // higher than the later eight. For a step of 128 bits the exponents are 191 and 127.
    std::uint64_t first, last;
    explicit Step(unsigned bits) : first(reflect(x_pow_mod(bits + 63))), last(reflect(x_pow_mod(bits - 1))) {}
};

// Byte order puts the earlier eight bytes in the low half of the block, matching s.first in the
// low half of k. Selector 0x00 multiplies the low halves, 0x11 the high ones, and the XOR of both
// products fits one block again. The target attribute lets this compile without processor flags
// for the whole program, so it may run only after the check in crc64_update().
__attribute__((target("pclmul,sse4.1"))) __m128i times(__m128i block, const Step& s) {
    __m128i k = _mm_set_epi64x(static_cast<long long>(s.last), static_cast<long long>(s.first));
    return _mm_xor_si128(_mm_clmulepi64_si128(block, k, 0x00), _mm_clmulepi64_si128(block, k, 0x11));
}

// Needs at least 64 bytes, because the four lanes are loaded before any length check;
// crc64_update() sends nothing shorter than 128. `reg` and the result are raw registers without
// the final inversion, as with crc64_step().
__attribute__((target("pclmul,sse4.1"))) std::uint64_t crc(std::uint64_t reg, const unsigned char* p, std::size_t n) {
    static const Step by512(512), by384(384), by256(256), by128(128);
    auto load = [](const unsigned char* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    // The register joins the message's first eight bytes; it is zero after.
    __m128i a = _mm_xor_si128(load(p), _mm_set_epi64x(0, static_cast<long long>(reg)));
    __m128i b = load(p + 16), c = load(p + 32), d = load(p + 48);
    p += 64;
    n -= 64;
    // Each lane is moved 64 bytes ahead and meets the data found there. With n = 200, 136 bytes
    // remain after the first load, two rounds leave 8, and those go to the table code at the end.
    for (; n >= 64; p += 64, n -= 64) {
        a = _mm_xor_si128(times(a, by512), load(p));
        b = _mm_xor_si128(times(b, by512), load(p + 16));
        c = _mm_xor_si128(times(c, by512), load(p + 32));
        d = _mm_xor_si128(times(d, by512), load(p + 48));
    }
    // The lanes begin 48, 32, 16 and 0 bytes before the last one, hence folds by 384, 256 and 128
    // bits and none for d.
    __m128i x = _mm_xor_si128(_mm_xor_si128(times(a, by384), times(b, by256)), _mm_xor_si128(times(c, by128), d));
    alignas(16) unsigned char last[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), x);
    // The folded block is equivalent to all data consumed so far, so running it from a zero
    // register gives the register at that point. The incoming `reg` must not be used again, since
    // it already went into lane a.
    return crc64_step(crc64_step(0, last, 16), p, n);
}

}  // namespace fold

// CRC of A followed by B from the CRCs of both and B's length: A's CRC is
// carried over |B| zero bytes by squaring the one-zero-bit operator.
namespace combine {
// A matrix over single bits times a vector: mat[i] is what bit i turns into, and the images of the
// set bits are XORed. The loop ends as soon as no set bit is left.
std::uint64_t times(const std::uint64_t* mat, std::uint64_t vec) {
    std::uint64_t sum = 0;
    for (int i = 0; vec; vec >>= 1, ++i)
        if (vec & 1) sum ^= mat[i];
    return sum;
}
// Applies an operator twice by sending its own columns through it. The two arrays must be
// different, because `mat` is still being read while `sq` is written.
void square(std::uint64_t* sq, const std::uint64_t* mat) {
    for (int n = 0; n < 64; ++n) sq[n] = times(mat, mat[n]);
}
}  // namespace combine

// Takes finished CRCs, inversion included, and needs the length of the second part only.
// join_blobs() relies on this to give a joined object its CRC without reading a byte.
std::uint64_t crc64_combine(std::uint64_t crc1, std::uint64_t crc2, std::uint64_t len2) {
    if (len2 == 0) return crc1;
    std::uint64_t even[64], odd[64];
    // The operator for one zero bit: bit 0 falls out and brings in the polynomial, and bit n moves
    // down to n - 1.
    odd[0] = 0xC96C5795D7870F42ull;
    for (int n = 1; n < 64; ++n) odd[n] = 1ull << (n - 1);
    combine::square(even, odd);  // two zero bits
    combine::square(odd, even);  // four
    // The first squaring here yields eight zero bits, which is one byte; later ones double that,
    // and each bit of len2 says whether its power is applied. For len2 = 5 the 1-byte operator is
    // applied, the 2-byte one skipped and the 4-byte one applied. The two arrays take turns
    // because square() cannot work in place.
    do {
        combine::square(even, odd);
        if (len2 & 1) crc1 = combine::times(even, crc1);
        len2 >>= 1;
        if (!len2) break;
        combine::square(odd, even);
        if (len2 & 1) crc1 = combine::times(odd, crc1);
        len2 >>= 1;
    } while (len2);
    // A plain XOR is enough: the CRC is linear, and the starting and final inversions of the two
    // parts cancel out.
    return crc1 ^ crc2;
}

// The running CRC of a body: the folding code where the processor has it.
std::uint64_t crc64_update(std::uint64_t reg, const unsigned char* p, std::size_t n) {
    // Asked once per process. Both features have to be there, since running the folding code
    // without them would end in an illegal instruction.
    static const bool clmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    // The bound of 128 also keeps fold::crc() above the 64 bytes it loads unconditionally.
    if (!clmul || n < 128) return crc64_step(reg, p, n);
    return fold::crc(reg, p, n);
}

// Incremental hash over an OpenSSL context, which the object owns; copying is off because two
// owners would free it twice. update() may be called many times, finish_hex() once and last, as it
// closes the digest. There is no lock inside: BlobWriter makes sure one thread at a time feeds it.
class Digest {
public:
    explicit Digest(const EVP_MD* md) : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, md, nullptr); }
    ~Digest() { EVP_MD_CTX_free(ctx_); }
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;
    void update(const char* p, std::size_t n) { EVP_DigestUpdate(ctx_, p, n); }
    std::string finish_hex() {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        EVP_DigestFinal_ex(ctx_, md, &len);
        return to_hex(std::string_view(reinterpret_cast<char*>(md), len));
    }

private:
    EVP_MD_CTX* ctx_;
};

// The files of the fake's temporary directory. A file whose blob is gone
// is kept (up to a few) and overwritten in place by a later blob: writing
// over cached pages is many times cheaper than getting fresh ones, which
// would make a large PUT measure the page allocator.
class FilePool {
public:
    // Expects a directory that exists already. The pool does not create or remove it; that is left
    // to ZubFake's constructor and destructor.
    explicit FilePool(std::filesystem::path dir) : dir_(std::move(dir)) {}
    // Removes the files kept for reuse. Files still in use are not listed here, but their blobs
    // hold the pool by shared_ptr, so this cannot run before they have given them back.
    ~FilePool() {
        for (const auto& p : spare_) ::unlink(p.c_str());
    }
    // Hands out a path, not an open file. It is either a spare, which still has its old contents
    // and length, or a new name such as "b1" or "b2" for which no file exists yet.
    // BlobWriter::flush() opens both kinds the same way.
    std::string take() {
        std::lock_guard lock(mu_);
        if (spare_.empty()) return (dir_ / ("b" + std::to_string(next_++))).string();
        std::string p = std::move(spare_.back());
        spare_.pop_back();
        return p;
    }
    // The caller gives up the path: it may be overwritten by the next writer at once. So it must
    // be passed in only when no reader is left, which Blob's destructor guarantees.
    void give(std::string path) {
        std::lock_guard lock(mu_);
        if (spare_.size() < kSpare) spare_.push_back(std::move(path));
        else ::unlink(path.c_str());
    }

private:
    static constexpr std::size_t kSpare = 2;
    std::filesystem::path dir_;
    std::mutex mu_;
    std::vector<std::string> spare_;
    std::uint64_t next_ = 1;
};

// Stored bytes live in files in the fake's temporary directory: a large
// object then costs page cache, not fresh heap, and replies stream from it.
// Immutable once written; the file goes back with the last reference.
struct Blob {
    // Shared, so that the pool lives at least as long as the last blob that has a file to hand
    // back.
    std::shared_ptr<FilePool> pool;
    std::string path;  // empty for an empty blob
    // For a joined blob this is the sum of its pieces.
    std::uint64_t size = 0;
    std::uint64_t crc = 0;
    std::string etag;    // quoted hex of the CRC-64 and the size: opaque, like the service's
    std::string sha256;  // hex; empty when nothing asked for it
    // A completed multipart upload: its parts in order, no file of its own.
    std::vector<std::shared_ptr<const Blob>> pieces;
    // Copying is switched off because two copies would both give back the same path, and the pool
    // would then let two writers overwrite one file.
    Blob() = default;
    Blob(const Blob&) = delete;
    Blob& operator=(const Blob&) = delete;
    ~Blob() {
        // Joined and empty blobs have no path and return nothing; a joined one just drops its
        // references to its pieces.
        if (!path.empty()) pool->give(std::move(path));
    }
};
using BlobPtr = std::shared_ptr<const Blob>;

// Goes on after a short write and retries when a signal interrupts. An error, a write of zero
// bytes or a descriptor that was never opened gives false, and part of the data may then be in the
// file.
bool write_all(int fd, const char* p, std::size_t n) {
    if (fd < 0) return false;
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Writes a blob from a stream of pieces. Pieces gather in blocks; while the
// next block fills, the previous one is hashed (SHA-256 for the payload
// check, CRC-64, which also makes the ETag) and written on helper threads, so
// a large body is not held up by its hashes in a row.
// Receive blocks are reused across requests: fresh memory costs a page
// fault per page on first touch, and zero-filling it costs more.
class BlockPool {
public:
    // One pool for the whole process, so blocks also pass between several fakes in one test
    // program.
    static BlockPool& instance() {
        static BlockPool p;
        return p;
    }
    std::string take(std::size_t size) {
        std::string b;
        {
            // The lock covers the list alone. Growing a new string, which zero-fills it, happens
            // outside so that other requests are not held up.
            std::lock_guard l(mu_);
            if (!free_.empty()) {
                b = std::move(free_.back());
                free_.pop_back();
            }
        }
        // A recycled block has the right size already and keeps its old bytes; the writer tracks
        // how much of it is new and uses no more than that.
        if (b.size() != size) b.resize(size);
        return b;
    }
    void give(std::string b) {
        std::lock_guard l(mu_);
        // At most 32 blocks are kept, which is 64 MiB at BlobWriter's block size; others are freed
        // when `b` goes out of scope.
        if (free_.size() < 32) free_.push_back(std::move(b));
    }

private:
    std::mutex mu_;
    std::vector<std::string> free_;
};

// Used from one thread: append(), or room() and commit(), as often as needed, then finish() once.
// Two blocks take turns, one being filled while the other is hashed and written, so memory stays
// at two blocks whatever the length of the body. A writer destroyed before finish() succeeded
// removes its file.
class BlobWriter {
public:
    // `sha256`: the body's SHA-256 is wanted (a declared payload hash is
    // checked against it); other bodies skip that hash.
    explicit BlobWriter(std::shared_ptr<FilePool> pool, bool sha256 = true) : pool_(std::move(pool)), sha256_(sha256) {}
    ~BlobWriter() {
        // Comes first, because the helper threads still read the buffers and write to the
        // descriptor that the next lines give away and close.
        wait();
        for (auto& b : bufs_)
            if (b.size() == kBlock) BlockPool::instance().give(std::move(b));
        if (fd_ >= 0) ::close(fd_);
        // An unfinished file is deleted, not returned to the pool. This also covers a finish()
        // that failed, since done_ is set only at its end.
        if (opened_ && !done_) ::unlink(path_.c_str());
    }
    BlobWriter(const BlobWriter&) = delete;
    BlobWriter& operator=(const BlobWriter&) = delete;

    // Copies the data, so the caller may reuse its buffer at once. A 5 MiB call fills and flushes
    // two 2 MiB blocks and leaves 1 MiB waiting. Because writing happens on a helper thread, a
    // failure may show up only in a later call or in finish().
    bool append(const char* p, std::size_t n) {
        while (n > 0 && !failed_) {
            auto [at, free] = room();
            std::size_t take = std::min(n, free);
            std::memcpy(at, p, take);
            p += take;
            n -= take;
            commit(take);
        }
        return !failed_;
    }

    // The free end of the block being filled, for reading straight into it;
    // commit() then counts what was put there.
    std::pair<char*, std::size_t> room() {
        std::string& b = bufs_[cur_];
        if (b.size() != kBlock) b = BlockPool::instance().take(kBlock);  // once per buffer
        // The pointer is good until the commit() that fills the block; after that the other block
        // is current, so room() has to be asked again.
        return {b.data() + used_[cur_], kBlock - used_[cur_]};
    }
    // n must not exceed what room() offered. A false result has to end the filling: when the file
    // cannot be opened, flush() returns before switching blocks, the block stays full and room()
    // would offer zero bytes from then on.
    bool commit(std::size_t n) {
        used_[cur_] += n;
        if (used_[cur_] == kBlock) flush();
        return !failed_;
    }

    // Nothing on a write failure.
    BlobPtr finish() {
        // Sends off the last, usually partial block. The size, CRC, hash and failure flag are
        // final only after the wait() that follows, so nothing may be read from them before it.
        flush();
        wait();
        if (failed_) return nullptr;
        auto blob = std::make_shared<Blob>();
        // Files are opened without truncation, so one that held 5 MiB and now received 3 MiB still
        // ends in 2 MiB of old data until it is cut here. If the cut fails, the destructor closes
        // and removes the file.
        if (opened_) {
            // A reused file may be longer.
            if (::ftruncate(fd_, static_cast<off_t>(size_)) != 0) return nullptr;
            ::close(fd_);
            // Keeps the destructor from closing the same number again, which by then could belong
            // to another file or connection.
            fd_ = -1;
            blob->path = path_;  // an empty body has no file
        }
        blob->pool = pool_;
        blob->size = size_;
        // The final inversion; the register started at all ones. fake_crc64() does the same two
        // steps, so its result can be compared with this value.
        blob->crc = ~crc_;
        // Two quotes and 32 hex digits make 34 characters plus the terminator. The quotes are part
        // of the stored tag, and If-Match compares them too.
        char etag[40];
        std::snprintf(etag, sizeof etag, "\"%016llx%016llx\"", static_cast<unsigned long long>(blob->crc),
                      static_cast<unsigned long long>(size_));
        blob->etag = etag;
        // Left empty when the hash was not asked for, so verify() may compare it only under the
        // conditions with which receive() asked for it.
        if (sha256_) blob->sha256 = sha_.finish_hex();
        // From here the file belongs to the blob, and the destructor must leave it alone.
        done_ = true;
        return blob;
    }

private:
    // Blocks of 2 MiB; one that reaches 256 KiB goes to helper threads, while a smaller one, as
    // with a small object, is handled on the calling thread without starting any.
    static constexpr std::size_t kBlock = 2u << 20;
    static constexpr std::size_t kParallelFrom = 256u << 10;

    void flush() {
        const char* data = bufs_[cur_].data();
        const std::size_t n = used_[cur_];
        if (n == 0) return;
        // The previous block has to be done first. Both hashes and the file position advance in
        // message order, and the buffer switched to below is the one those jobs were reading.
        wait();
        if (!opened_) {
            opened_ = true;
            path_ = pool_->take();  // an empty body takes no file
            // No O_TRUNC on purpose: truncating would drop the cached pages that FilePool keeps
            // files for. finish() cuts the length instead.
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd_ < 0) {
                failed_ = true;
                return;
            }
        }
        size_ += n;
        // The pointer and length are captured by value, because cur_ and used_ change below while
        // the job may still be running.
        auto sha_part = [this, data, n] { sha_.update(data, n); };
        // The CRC and the write share one job and SHA-256 has the other. The two touch different
        // members, so they need no lock between them.
        auto rest = [this, data, n] {
            crc_ = crc64_update(crc_, reinterpret_cast<const unsigned char*>(data), n);
            if (!write_all(fd_, data, n)) failed_ = true;
        };
        if (n >= kParallelFrom) {
            if (sha256_) jobs_[0] = std::async(std::launch::async, sha_part);
            jobs_[1] = std::async(std::launch::async, rest);
        } else {
            if (sha256_) sha_part();
            rest();
        }
        // Filling goes on in the other buffer; the one just handed off must stay untouched until
        // the next wait().
        cur_ ^= 1;
        used_[cur_] = 0;  // its jobs finished in wait() above
    }

    // get() blocks, passes on an exception thrown in the job and leaves the future invalid, so a
    // second wait() with nothing new started does nothing.
    void wait() {
        for (auto& j : jobs_)
            if (j.valid()) j.get();
    }

    std::shared_ptr<FilePool> pool_;
    std::string path_;
    int fd_ = -1;
    // Atomic because a helper thread sets it while the filling thread checks it between blocks.
    std::atomic<bool> failed_{false};
    bool opened_ = false;
    bool done_ = false;
    std::string bufs_[2];
    std::size_t used_[2] = {0, 0};
    int cur_ = 0;
    std::uint64_t size_ = 0;
    // All ones is the starting register of this CRC.
    std::uint64_t crc_ = ~0ull;
    bool sha256_ = true;
    Digest sha_{EVP_sha256()};
    std::future<void> jobs_[2];
};

// Up to n bytes of a blob from `offset`, never across a piece: the count
// read, 0 at the end, -1 on a failure.
ssize_t blob_pread(const Blob& blob, char* out, std::size_t n, std::uint64_t offset) {
    // Walks the pieces and makes `offset` relative to the one that contains it, then reads there
    // by recursion, as a piece may itself be joined. With pieces of 5 and 3 bytes, a read of 10
    // bytes at offset 6 becomes offset 1 in the second piece and returns 2. Callers therefore have
    // to loop until they have enough.
    if (!blob.pieces.empty()) {
        for (const auto& p : blob.pieces) {
            if (offset < p->size)
                return blob_pread(*p, out, static_cast<std::size_t>(std::min<std::uint64_t>(n, p->size - offset)),
                                  offset);
            offset -= p->size;
        }
        return 0;
    }
    // An empty path means an empty blob, and reading at or past the end gives 0, not an error.
    if (blob.path.empty() || offset >= blob.size) return 0;
    // Opened and closed for this read, so a stored object holds no descriptor while it is idle.
    int fd = ::open(blob.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    ssize_t r;
    // pread() leaves no shared file position behind, so several replies can read one blob at the
    // same time.
    do r = ::pread(fd, out, n, static_cast<off_t>(offset));
    while (r < 0 && errno == EINTR);
    ::close(fd);
    return r;
}

// Loops because blob_pread() stops at the end of a piece. On a read failure the result is cut to
// what was read, so a caller sees a string shorter than blob.size instead of an error.
std::string read_blob(const Blob& blob) {
    std::string out(blob.size, '\0');
    std::size_t got = 0;
    while (got < out.size()) {
        ssize_t r = blob_pread(blob, out.data() + got, out.size() - got, got);
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    out.resize(got);
    return out;
}

// Copying an Object copies the attributes and shares the blob, which is how CopyObject and rename
// work without touching bytes.
struct Object {
    BlobPtr blob;
    // ISO form as now_iso() writes it; object_headers() converts it for the Last-Modified header.
    std::string last_modified;
    std::string content_type;
    // Keyed by the full header name in lower case, prefix included, so object_headers() can send
    // the entries back as they are.
    std::map<std::string, std::string> meta;
};

// An upload that is still open. The parts are ordered by part number whatever order they arrived
// in, and a part sent again under the same number replaces the earlier one.
struct Upload {
    std::string bucket, key;
    std::map<int, BlobPtr> parts;
};

// What a turbo token stands for. turbo_route() accepts the token only for the same bucket and key;
// the mode is kept as the text sent, "0" or "1".
struct TurboSession {
    std::string bucket, key, mode;
};

}  // namespace

// Lets a test compute the value a stored body should have in x-zub-hash-crc64ecma. An empty input
// gives 0, since the two inversions cancel.
std::uint64_t fake_crc64(std::string_view data) {
    return ~crc64_update(~0ull, reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

// State and request code behind ZubFake, shared by the server's threads and the test's own. The
// route functions hold `mu` from start to end, and it is not recursive, so nothing they call may
// lock it: wait_at_gate(), take_fault() and ZubFake's public methods are out of bounds there,
// while blob_from() and join_blobs() are fine.
struct ZubFake::Impl {
    ZubFakeOptions opt;
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mu;
    // Signalled on every logged request, gate change and stop.
    mutable std::condition_variable changed;
    // A gate that was opened stays open, so requests that reach it later pass without waiting.
    std::set<std::string> open_gates;
    // How many requests are waiting at a gate at this moment, not how many ever did.
    std::map<std::string, std::size_t> held;
    std::map<std::string, std::map<std::string, Object>> buckets;
    std::map<std::string, std::string> bucket_created;
    // Buckets with a hierarchical namespace: HEAD names the type, and a
    // recursive rename of a directory prefix is served.
    std::set<std::string> hns_buckets;
    bool enforce_if_match = false;
    // Bucket sub-resources; access points by name, bodies kept as sent.
    ConfigStore config_store{opt.config_page_size};
    std::map<std::string, std::string> access_points;
    ControlStore control;
    std::map<std::string, Upload> uploads;
    std::map<std::string, TurboSession> turbo_sessions;  // by token
    std::atomic<std::uint64_t> next_turbo{1};
    std::map<std::string, std::string> bucket_regions;  // the fake's own region when absent
    // Searched in the order in which they were added; see take_fault().
    std::vector<Fault> faults;
    std::vector<FakeRequest> log;
    std::atomic<std::uint64_t> next_id{1};
    std::atomic<bool> stopping{false};  // ends every held connection
    std::atomic<std::uint64_t> next_upload{1};
    std::filesystem::path dir;  // object files
    std::shared_ptr<FilePool> files;

    // Stores a string that is already in memory. It throws when the file cannot be written,
    // whereas the streaming path reports that with a null blob.
    BlobPtr blob_from(std::string_view data) {
        BlobWriter w(files);
        w.append(data.data(), data.size());
        auto b = w.finish();
        if (!b) throw std::runtime_error("zub fake: cannot write an object file in " + dir.string());
        return b;
    }

    // Picks the first fault whose non-empty filters all fit: the method exactly, the path and
    // Range text as substrings. The path filter looks at the raw target, so it can match query
    // text too. One fault applies per request, and a match uses up one of its `times`: with 2, the
    // first match leaves 1 and the second removes it.
    std::optional<Fault> take_fault(const httplib::Request& req) {
        std::lock_guard lock(mu);
        for (auto it = faults.begin(); it != faults.end(); ++it) {
            if (!it->method.empty() && it->method != req.method) continue;
            if (!it->path_contains.empty() && req.target.find(it->path_contains) == std::string::npos) continue;
            if (!it->range_contains.empty() && req.get_header_value("Range").find(it->range_contains) == std::string::npos)
                continue;
            // Copied first, as the erase below would destroy what `it` points to.
            Fault f = *it;
            if (--it->times <= 0) faults.erase(it);
            return f;
        }
        return std::nullopt;
    }

    // Returns nothing so that handlers can write "return error(...)" and leave in one statement.
    // Failures go out as JSON even where the successful answer is XML.
    static void error(httplib::Response& res, int status, std::string code, std::string message) {
        res.status = status;
        res.set_content(json{{"Code", code}, {"Message", message}}.dump(), "application/json");
    }

    // The internal edition's version 1 header: an HMAC over method, path,
    // raw query pairs and the range/copy headers, with an expiration.
    std::optional<std::string> verify_v1(const httplib::Request& req) const {
        // Like verify(), returns the reason for refusal, or nothing when the signature fits. The
        // text to sign has to be rebuilt byte for byte, so each newline and the choice to omit an
        // empty section counts.
        std::string value = req.get_header_value("X-Zub-Signature");
        const std::string prefix = "ZUB-HMAC-SHA256 ";
        if (value.rfind(prefix, 0) != 0) return "unknown v1 algorithm";
        std::map<std::string, std::string> fields;
        std::string rest = value.substr(prefix.size());
        std::size_t s = 0;
        // Splits "name=value" fields at commas. Using <= lets an empty rest or a trailing comma
        // run one last round with an empty part, which is ignored for lack of "=".
        while (s <= rest.size()) {
            auto comma = rest.find(',', s);
            std::string part = rest.substr(s, comma == std::string::npos ? std::string::npos : comma - s);
            auto eq = part.find('=');
            if (eq != std::string::npos) fields[part.substr(0, eq)] = part.substr(eq + 1);
            if (comma == std::string::npos) break;
            s = comma + 1;
        }
        std::string cred = fields["credentials"];
        // The slash is part of the comparison, so a key id that is merely the beginning of a
        // longer one does not match it.
        if (cred.rfind(opt.access_key_id + "/", 0) != 0) return "unknown access key";
        // A missing or unreadable expiration turns into 0 and is refused as expired.
        long long exp = std::atoll(fields["expiration"].c_str());
        if (exp < static_cast<long long>(std::time(nullptr))) return "signature expired";
        std::string raw_path = req.target.substr(0, req.target.find('?'));
        std::string text = req.method + "\n" + raw_path + "\n";
        // Parameters with these names never enter the signed text, so a client may send them
        // without signing them.
        static const std::set<std::string> skipped = {"timeout", "zub-signame", "zub-signname", "zub-algorithm",
                                                      "zub-signature", "zub-expiration", "zub-credential",
                                                      "zub-credentials"};
        std::vector<std::pair<std::string, std::string>> q;
        for (const auto& [k, v] : req.params)
            if (!skipped.count(k)) q.emplace_back(k, v);
        // Ordered by name alone; the stable sort keeps values of a repeated name in the order they
        // had.
        std::stable_sort(q.begin(), q.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // Without signed parameters the whole line is absent, newline included. The same goes for
        // the headers further down.
        if (!q.empty()) {
            for (std::size_t i = 0; i < q.size(); ++i) text += (i ? "&" : "") + q[i].first + "=" + q[i].second;
            text += "\n";
        }
        std::vector<std::pair<std::string, std::string>> h;
        for (const char* name : {"range", "x-zub-copy-destination", "x-zub-copy-source"})
            if (req.has_header(name)) h.emplace_back(name, signed_copy_source(req, name, req.get_header_value(name)));
        std::sort(h.begin(), h.end());
        if (!h.empty()) {
            for (std::size_t i = 0; i < h.size(); ++i) text += (i ? "\n" : "") + h[i].first + ":" + h[i].second;
            text += "\n";
        }
        text += "\n" + std::to_string(exp);
        std::string mac = hmac(opt.secret_access_key, text);
        // The 32-byte MAC takes 44 characters of Base64 plus a terminator, so 64 is enough.
        unsigned char b64[64];
        int n = EVP_EncodeBlock(b64, reinterpret_cast<const unsigned char*>(mac.data()), static_cast<int>(mac.size()));
        std::string sig(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n));
        // Switches to the URL-safe alphabet, since the encoder writes "+" and "/".
        for (auto& ch : sig) ch = ch == '+' ? '-' : ch == '/' ? '_' : ch;
        // This scheme carries the first 30 of the 44 characters. An absent signature field reads
        // as an empty string and cannot match.
        if (sig.substr(0, 30) != fields["signature"]) return "signature mismatch";
        return std::nullopt;
    }

    // The internal edition's copy requests: CopyObject as POST ?copyobject,
    // part copies with the range in the query.
    static bool internal_copy_form(const httplib::Request& req) {
        // Either parameter marks the form: "copyobject" for a whole object, "startOffset" for a
        // part copy. It decides how many encoding passes the copy source has, both for signing and
        // for lookup.
        return req.has_param("copyobject") || req.has_param("startOffset");
    }

    // The server library hands header values over percent-decoded once. The
    // copy source was signed as sent: "/" kept and each segment encoded in
    // the public form, encoded as a whole (a second pass) in the internal one.
    static std::string signed_copy_source(const httplib::Request& req, std::string_view name, std::string value) {
        // Other headers pass through unchanged, so callers need not test the name first. A value
        // "/src/a b" becomes "/src/a%20b" in the public form; in the internal one a value
        // "/src/a%20b" becomes "%2Fsrc%2Fa%2520b".
        if (name != "x-zub-copy-source") return value;
        if (internal_copy_form(req)) return pct(value);
        std::string enc;
        std::size_t st = 0;
        while (true) {
            std::size_t sl = value.find('/', st);
            enc += pct(value.substr(st, sl == std::string::npos ? std::string::npos : sl - st));
            if (sl == std::string::npos) break;
            enc += "/";
            st = sl + 1;
        }
        return enc;
    }

    // The copy source as bucket and key: the internal form carries one more
    // encoding pass than the library took off.
    static std::string copy_source_of(const httplib::Request& req) {
        // The false argument leaves "+" alone; it means a blank in form data, not in a header.
        std::string src = httplib::detail::decode_url(req.get_header_value("x-zub-copy-source"), false);
        if (internal_copy_form(req)) src = httplib::detail::decode_url(src, false);
        // The leading slash is optional for the client, so "/src/key" and "src/key" both come back
        // as "src/key" and callers split at the first slash.
        if (!src.empty() && src.front() == '/') src.erase(0, 1);
        return src;
    }

    // ---- signature check, written from the protocol description ----
    std::optional<std::string> verify(const httplib::Request& req, const Blob& body) const {
        // The header selects version 1. The same name as a query parameter means a presigned URL
        // and is handled further down.
        if (req.has_header("X-Zub-Signature")) return verify_v1(req);
        // Canonical URI: the path as sent, split at its own slashes (an
        // encoded "/" stays inside its segment), each segment decoded and
        // encoded again, on every endpoint alike.
        std::string uri;
        {
            std::string path = req.target.substr(0, req.target.find('?'));
            // A target with nothing before the "?" still signs as "/".
            if (path.empty()) path = "/";
            std::size_t start = 0;
            while (true) {
                std::size_t slash = path.find('/', start);
                std::string seg = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
                // Decoding and encoding again brings different spellings to one form: "a+b%2fc"
                // becomes "a%2Bb%2Fc". The slash that was encoded stays encoded, because the split
                // was made before decoding.
                uri += pct(httplib::detail::decode_url(seg, false));
                if (slash == std::string::npos) break;
                uri += "/";
                start = slash + 1;
            }
        }
        bool presigned = req.has_param("X-Zub-Signature");
        std::vector<std::pair<std::string, std::string>> params(req.params.begin(), req.params.end());
        // The signature cannot cover itself, so it is taken out; the other X-Zub parameters remain
        // and are signed with the rest.
        if (presigned)
            std::erase_if(params, [](const auto& p) { return p.first == "X-Zub-Signature"; });
        // Sorted by decoded name, then by value. A parameter without a value is still written with
        // its "=".
        std::sort(params.begin(), params.end());
        std::string query;
        for (const auto& [k, v] : params) {
            if (!query.empty()) query += "&";
            query += pct(k) + "=" + pct(v);
        }
        std::string credential, signed_headers, signature, date, payload;
        if (presigned) {
            if (req.get_param_value("X-Zub-Algorithm") != "ZUB4-HMAC-SHA256") return "bad algorithm";
            credential = req.get_param_value("X-Zub-Credential");
            signed_headers = req.get_param_value("X-Zub-SignedHeaders");
            signature = req.get_param_value("X-Zub-Signature");
            date = req.get_param_value("X-Zub-Date");
            // A presigned URL is made before the body is known, so this literal takes the place of
            // the hash and the body is not compared.
            payload = "UNSIGNED-PAYLOAD";
        } else {
            std::string auth = req.get_header_value("Authorization");
            const std::string prefix = "ZUB4-HMAC-SHA256 ";
            if (auth.rfind(prefix, 0) != 0) return "missing or unknown Authorization";
            // Takes the text after "name=" up to the next comma or the end. An absent field gives
            // an empty string, which the checks below then refuse.
            auto field = [&](const std::string& name) -> std::string {
                auto p = auth.find(name + "=");
                if (p == std::string::npos) return "";
                p += name.size() + 1;
                auto e = auth.find(',', p);
                return auth.substr(p, e == std::string::npos ? std::string::npos : e - p);
            };
            credential = field("Credential");
            signed_headers = field("SignedHeaders");
            signature = field("Signature");
            date = req.get_header_value("x-zub-date");
            payload = req.get_header_value("x-zub-content-sha256");
            if (payload.empty()) return "payload hash missing";
            // receive() had the hash computed under these same conditions; changing one place
            // alone would compare with an empty string. An empty body has a hash as well and takes
            // the same path.
            if (opt.verify_payload && payload != body.sha256) return "payload hash does not match the body";
        }
        // Credential = AK/date/region/service/request
        std::vector<std::string> cred;
        {
            std::size_t s = 0;
            while (true) {
                auto p = credential.find('/', s);
                cred.push_back(credential.substr(s, p == std::string::npos ? std::string::npos : p - s));
                if (p == std::string::npos) break;
                s = p + 1;
            }
        }
        // The scope needs exactly five parts, so the indexes below are in range. An access key id
        // containing a slash would not fit this form.
        if (cred.size() != 5 || cred[4] != "request") return "malformed credential";
        if (cred[0] != opt.access_key_id) return "unknown access key";
        if (cred[2] != opt.region || cred[3] != opt.service) return "wrong scope";
        // The time stamp has 16 characters and must begin with the day in the scope:
        // "20240102T030405Z" goes with "20240102".
        if (date.size() != 16 || date.substr(0, 8) != cred[1]) return "date does not match the scope";
        std::string canon_headers;
        {
            std::size_t s = 0;
            // Headers are taken in the order the client listed them, since that list is itself
            // part of the signed text.
            while (s <= signed_headers.size()) {
                auto p = signed_headers.find(';', s);
                std::string name = signed_headers.substr(s, p == std::string::npos ? std::string::npos : p - s);
                std::string value;
                if (name == "host") {
                    value = req.get_header_value("Host");
                    if (auto c = value.rfind(':'); c != std::string::npos && value.find(']') == std::string::npos)
                        value = value.substr(0, c);
                } else {
                    if (!req.has_header(name.c_str())) return "signed header missing: " + name;
                    value = req.get_header_value(name.c_str());
                    value = signed_copy_source(req, name, value);
                }
                canon_headers += name + ":" + trim(value) + "\n";
                if (p == std::string::npos) break;
                s = p + 1;
            }
        }
        // canon_headers ends in a newline already, so the one added after it makes the empty line
        // that separates the headers from their list of names.
        std::string canonical = req.method + "\n" + uri + "\n" + query + "\n" + canon_headers + "\n" + signed_headers +
                                "\n" + payload;
        std::string scope = cred[1] + "/" + cred[2] + "/" + cred[3] + "/request";
        std::string sts = "ZUB4-HMAC-SHA256\n" + date + "\n" + scope + "\n" + sha256_hex(canonical);
        // The signing key is a chain of MACs over day, region, service and a fixed word, each raw
        // result being the key of the next. The order matters, and the secret itself is used in
        // the first step only.
        std::string k = hmac(opt.secret_access_key, cred[1]);
        k = hmac(k, cred[2]);
        k = hmac(k, cred[3]);
        k = hmac(k, "request");
        if (to_hex(hmac(k, sts)) != signature) return "signature mismatch";
        return std::nullopt;
    }

    // What one request carries through the routes.
    struct Call {
        // Null when the body could not be read or stored; handle() answers 500 then, so the routes
        // can rely on it being set.
        BlobPtr body;
        std::optional<Fault> fault;
        // Set by object_route() when serve_blob() already applies the cut, so that handle() does
        // not cut the reply a second time.
        bool streamed = false;  // the reply streams a stored blob
    };

    // The body goes to a file as it arrives (hashed on the way), never to
    // one big string.
    BlobPtr receive(const httplib::Request& req, const httplib::ContentReader* reader) {
        // No reader means the route was registered without one, as GET is, and the library has put
        // the body in req.body.
        if (!reader) return blob_from(req.body);
        // Only a declared payload hash that will be checked needs the body's.
        BlobWriter w(files,
                     opt.verify_signatures && opt.verify_payload && req.has_header("x-zub-content-sha256"));
        bool ok = true;
        // The direct path needs a known length of at least 64 KiB. If the socket cannot be
        // identified, the code falls through to the library's reader, which gives the same result
        // more slowly.
        if (auto len = declared_length(req); len && *len >= kLeanFrom && !req.is_multipart_form_data()) {
            if (int fd = connection_socket(req); fd >= 0) return receive_lean(fd, *len, *reader, w);
        }
        if (req.is_multipart_form_data()) {
            // No route takes form uploads: the parts are read and dropped.
            ok = (*reader)([](const httplib::MultipartFormData&) { return true; },
                           [](const char*, std::size_t) { return true; });
        } else {
            // A false from append() stops the library's reader, so a full disk ends the transfer
            // early and shows up here as ok == false.
            ok = (*reader)([&w](const char* p, std::size_t n) { return w.append(p, n); });
        }
        // finish() is called only for a complete body; otherwise the writer's destructor removes
        // the partial file.
        return ok ? w.finish() : nullptr;
    }

    // ---- lean receive path ----
    // The server library reads a request body 4 KiB at a time with a poll
    // before each read, which costs more CPU than the client's whole send.
    // A large body with a declared length is read straight from the
    // connection's socket into the writer's block instead: the library hands over what
    // it buffered with the head, then the rest is the body up to its length,
    // and the next request on the connection follows as usual.
    static constexpr std::uint64_t kLeanFrom = 64u << 10;

    static std::optional<std::uint64_t> declared_length(const httplib::Request& req) {
        // With Transfer-Encoding the end of the body is found in its framing, so a length beside
        // it is not used.
        if (req.has_header("Transfer-Encoding") || !req.has_header("Content-Length")) return std::nullopt;
        const std::string v = req.get_header_value("Content-Length");
        // Nineteen digits always fit in 64 bits, so stoull() below cannot overflow and throw.
        if (v.empty() || v.size() > 19 || v.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        return std::stoull(v);
    }

    // The server side of this request's connection: the socket of this
    // process whose local and peer ports are the request's.
    static int connection_socket(const httplib::Request& req) {
        // Returns a descriptor that the server library still owns: callers may read, write or shut
        // it down but must not close it. The result is -1 when nothing fits.
        if (req.local_port <= 0 || req.remote_port <= 0) return -1;
        auto port_of = [](const sockaddr_storage& a) -> int {
            if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
            if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
            return -1;
        };
        std::error_code ec;
        // With an error code given, an unreadable directory does not throw; the loop simply finds
        // no entry.
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
            int fd = std::atoi(entry.path().filename().c_str());
            sockaddr_storage local{}, peer{};
            socklen_t ll = sizeof local, pl = sizeof peer;
            // Files and pipes fail here, because they have no socket name, and are skipped.
            if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0) continue;
            // A client in the same process has a socket of the same connection with the two ports
            // swapped, so checking which side is local tells them apart. The listening socket
            // shares the local port but has no peer and drops out in the next check.
            if (port_of(local) != req.local_port) continue;
            if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0) continue;
            if (port_of(peer) == req.remote_port) return fd;
        }
        return -1;
    }

    // The writer `w` belongs to receive(), which has already fixed whether SHA-256 is wanted.
    // Returns null on failure, and the connection is then unusable.
    BlobPtr receive_lean(int fd, std::uint64_t length, const httplib::ContentReader& reader, BlobWriter& w) {
        std::uint64_t got = 0;
        bool ok = true;
        // One piece through the library: whatever it read past the head.
        reader([&](const char* p, std::size_t n) {
            // Returning false after one piece stops the library's reader, and the library may set
            // an error status for that; handle() puts the old status back.
            ok = w.append(p, n);
            got += n;
            return false;
        });
        while (ok && got < length) {
            auto [at, free] = w.room();
            // Never asks for more than the body still lacks, since bytes after it are the next
            // request and the library must find them on the socket. With 500 bytes to go, 500 are
            // asked for even if the block has 2 MiB free.
            auto want = static_cast<std::size_t>(std::min<std::uint64_t>(free, length - got));
            // Tries to read first and polls only when nothing is there, so a fast sender costs one
            // system call per read.
            ssize_t n = ::recv(fd, at, want, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{fd, POLLIN, 0};
                // Gives up after 30 seconds without data, or when the fake is stopping. `ok` ends
                // the loop through its condition.
                if (::poll(&p, 1, 30'000) <= 0 || stopping) ok = false;
                continue;
            }
            // Zero means the client closed early; the length check below turns that into a
            // failure.
            if (n <= 0) break;
            ok = w.commit(static_cast<std::size_t>(n));
            got += static_cast<std::uint64_t>(n);
        }
        if (ok && got == length) return w.finish();
        // The rest of the body is still on the way: no request can follow it.
        ::shutdown(fd, SHUT_RDWR);
        return nullptr;
    }

    // A service that went away answers nothing more: a request that arrives
    // on a connection kept open, or that was held when it stopped, gets its
    // connection reset instead of a reply.
    bool gone(const httplib::Request& req) {
        // Called when a request arrives and again after waits at a gate, because stop() may have
        // come in between. True tells handle() to return without a reply.
        if (!stopping) return false;
        if (const int fd = connection_socket(req); fd >= 0) {
            // With linger on and a time of zero, closing the socket sends a reset instead of an
            // orderly end.
            linger lg{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
            ::shutdown(fd, SHUT_RDWR);
        }
        return true;
    }

    // The order is part of the behaviour. The body is read before any answer, the request is
    // logged before faults and signature checks so that refused requests show up as well, and
    // reply faults come after the route has taken effect. `reader` is null for routes registered
    // without one.
    void handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
        if (gone(req)) return;
        Call call;
        const int status_before = res.status;
        if (reader) answer_expect(req);
        call.body = receive(req, reader);
        res.status = status_before;  // a reader stopped on purpose leaves its own status
        {
            // A body that could not be stored is logged with size 0, so a test still sees that the
            // request came.
            FakeRequest r{req.method, req.target, {}, call.body ? call.body->size : 0};
            // Lower-case names let a test look a header up in one spelling. If a header is
            // repeated, the last one seen is kept.
            for (const auto& [k, v] : req.headers) r.headers[lower(k)] = v;
            // Bodies up to 1024 bytes are kept in the log, larger ones by size alone. The file is
            // read before the lock is taken, so other requests need not wait for it.
            if (call.body && call.body->size <= 1024) r.body = read_blob(*call.body);
            std::lock_guard lock(mu);
            log.push_back(std::move(r));
        }
        // Wakes wait_for_requests(), which counts log entries. It therefore returns as soon as the
        // request is logged, possibly before it is answered.
        changed.notify_all();
        res.set_header("x-zub-request-id", "fake-" + std::to_string(next_id++));
        if (!call.body) return error(res, 500, "InternalError", "the request body could not be read or stored");
        call.fault = take_fault(req);
        const auto& fault = call.fault;
        // Other kinds wait here, before the request has any effect. StallMidBody waits in the
        // middle of its reply and HoldReply after the route, so both are left out.
        if (fault && !fault->gate.empty() && fault->kind != FaultKind::StallMidBody &&
            fault->kind != FaultKind::HoldReply) {
            wait_at_gate(fault->gate);
            if (gone(req)) return;
        }
        if (fault && fault->kind == FaultKind::Slow) std::this_thread::sleep_for(fault->delay);
        if (opt.verify_signatures) {
            // Checked before the injected answers below, so a badly signed request gets 403 even
            // where a fault would have given another status. The fault's use is spent all the
            // same.
            if (auto why = verify(req, *call.body)) return error(res, 403, "SignatureDoesNotMatch", *why);
        }
        if (fault && fault->kind == FaultKind::Status) {
            if (!fault->retry_after.empty()) res.set_header("Retry-After", fault->retry_after);
            // The server library would slice the error body by the request's
            // Range and answer 416 instead of the injected status.
            const_cast<httplib::Request&>(req).ranges.clear();
            return error(res, fault->status, "InjectedFault", "injected fault");
        }
        if (fault && fault->kind == FaultKind::HeadOnly) {
            res.status = fault->status;
            if (!fault->retry_after.empty()) res.set_header("Retry-After", fault->retry_after);
            // Copied, because the provider runs after this function has returned and the fault is
            // gone.
            auto hold = fault->delay;
            // The head goes out before the provider is first asked for bytes.
            res.set_content_provider(fault->announce, "application/octet-stream",
                                     [this, hold](std::size_t, std::size_t, httplib::DataSink&) {
                                         auto end = std::chrono::steady_clock::now() + hold;
                                         // Sleeps in steps of 5 ms so that stop() can end a long
                                         // hold. Returning false afterwards closes the connection
                                         // with the announced bytes unsent.
                                         while (!stopping && std::chrono::steady_clock::now() < end)
                                             std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                         return false;
                                     });
            return;
        }
        if (fault && fault->kind == FaultKind::Body) {
            res.status = fault->status;
            res.set_content(fault->body, "application/json");
            return;
        }
        // With this option the control API takes over the whole port: buckets and objects are not
        // reached, and the reply faults below do not apply.
        if (opt.control_endpoint) {
            // One account per request: a second id beside it is refused.
            if (req.get_header_value_count("x-zub-account-id") > 1)
                return error(res, 400, "InvalidArgument", "more than one x-zub-account-id header");
            std::vector<std::pair<std::string, std::string>> query(req.params.begin(), req.params.end());
            auto reply = control.handle(req.method, req.target.substr(0, req.target.find('?')), query,
                                        read_blob(*call.body), req.get_header_value("x-zub-account-id"));
            res.status = reply.status;
            if (!reply.body.empty()) res.set_content(reply.body, "application/json");
            return;
        }
        route(req, res, call);
        if (!fault) return;
        if (fault->kind == FaultKind::ExtraListed) add_listed(req, res, *fault);
        // The route has already changed the state at this point, so while the request is held a
        // test can see the effect of a call whose client has no answer yet.
        if (fault->kind == FaultKind::HoldReply && !fault->gate.empty()) {
            wait_at_gate(fault->gate);
            if (gone(req)) return;
        }
        if (fault->kind == FaultKind::NoCrc) res.headers.erase("x-zub-hash-crc64ecma");
        // The header is removed first because set_header() adds an entry rather than replacing
        // one. A reply without a CRC is left without one.
        if (fault->kind == FaultKind::WrongCrc && res.has_header("x-zub-hash-crc64ecma")) {
            res.headers.erase("x-zub-hash-crc64ecma");
            res.set_header("x-zub-hash-crc64ecma", "12345");
        }
        if ((fault->kind == FaultKind::DropMidBody || fault->kind == FaultKind::TruncatedBody) && !call.streamed) {
            // Moved into shared storage, as the provider is called after `res.body` is cleared and
            // this function has returned.
            auto body = std::make_shared<std::string>(res.body);
            std::string type = res.get_header_value("Content-Type");
            // For a body of 100 bytes DropMidBody sends 50 and TruncatedBody 99, while 100 stay
            // announced, so the client sees the connection end too early.
            std::size_t cut = cut_at(fault, body->size());
            // An empty reply (an uploaded part's) is dropped by announcing one
            // byte and closing before it.
            std::size_t announced =
                fault->kind == FaultKind::DropMidBody && body->empty() ? 1 : body->size();
            res.body.clear();
            res.set_content_provider(
                announced, type.empty() ? "application/octet-stream" : type,
                [body, cut](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    // The library calls again with the offset advanced; once it reaches `cut`
                    // there is nothing more to send and false ends the connection.
                    if (offset < cut) {
                        sink.write(body->data() + offset, cut - offset);
                        return true;
                    }
                    return false;  // close the connection
                });
        }
    }

    // ExtraListed: the entries go in before the reply's closing tag, as a
    // service that ignores the prefix, or a proxy on the way, would add them.
    void add_listed(const httplib::Request& req, httplib::Response& res, const Fault& f) {
        // Works for "/b" and "/b/" alike: with no second slash the count becomes huge and substr()
        // takes the rest, and with one at index 2 the count is 1.
        const std::string bucket = req.path.substr(1, req.path.find('/', 1) - 1);
        std::string root;
        // Recognises the listing by its root element, so the fault has no effect on other replies
        // to the same request pattern.
        for (const char* r : {"ListBucketResult", "ListVersionsResult", "ListMultipartUploadsResult"})
            if (res.body.find(std::string("<") + r + ">") != std::string::npos) root = r;
        const auto end = res.body.rfind("</" + root + ">");
        if (root.empty() || end == std::string::npos) return;
        std::string extra;
        // Possible only because route() has released the lock by the time it returns.
        std::lock_guard lock(mu);
        const auto bit = buckets.find(bucket);
        for (const auto& k : f.listed_keys) {
            if (root == "ListMultipartUploadsResult") {
                // A key with a real open upload gets that upload's id, so a client that acts on
                // the entry reaches it. Otherwise the id names nothing.
                std::string id = "injected-upload";
                for (const auto& [uid, u] : uploads)
                    if (u.bucket == bucket && u.key == k) id = uid;
                extra += "<Upload><Key>" + xml_escape(k) + "</Key><UploadId>" + id +
                         "</UploadId><Initiated>2024-01-01T00:00:00.000Z</Initiated></Upload>";
                continue;
            }
            std::string size = "0", etag = "\"injected\"", modified = "2024-01-01T00:00:00.000Z";
            if (bit != buckets.end())
                if (auto o = bit->second.find(k); o != bit->second.end()) {
                    size = std::to_string(o->second.blob->size);
                    etag = o->second.blob->etag;
                    modified = o->second.last_modified;
                }
            const std::string tag = root == "ListVersionsResult" ? "Version" : "Contents";
            extra += "<" + tag + "><Key>" + xml_escape(k) + "</Key><LastModified>" + modified + "</LastModified><ETag>" +
                     xml_escape(etag) + "</ETag><Size>" + size + "</Size><StorageClass>STANDARD</StorageClass>";
            if (tag == "Version") extra += "<VersionId>null</VersionId><IsLatest>true</IsLatest>";
            extra += "</" + tag + ">";
        }
        for (const auto& p : f.listed_prefixes)
            extra += "<CommonPrefixes><Prefix>" + xml_escape(p) + "</Prefix></CommonPrefixes>";
        res.body.insert(end, extra);
    }

    // Must be called without `mu`. The count goes up and is announced before waiting, which is
    // what wait_held() looks for; the wait itself releases the lock, so the rest of the fake keeps
    // working.
    void wait_at_gate(const std::string& gate) {
        std::unique_lock lock(mu);
        ++held[gate];
        changed.notify_all();
        // Both ends of a wait are covered: an opened gate and stop(). Callers that go on to send a
        // reply check gone() to tell the two apart.
        changed.wait(lock, [&] { return stopping || open_gates.count(gate) > 0; });
        --held[gate];
    }

    // The server library answers "Expect: 100-continue" only in that exact
    // spelling; a service answers any letter case (some clients send
    // "100-Continue" and would otherwise wait a second before each body).
    // Written before the body is read, so the client sends it now.
    static void answer_expect(const httplib::Request& req) {
        if (!req.has_header("Expect")) return;
        const std::string v = req.get_header_value("Expect");
        // The exact spelling is left to the library; answering it here as well would send the
        // client two interim replies.
        if (v == "100-continue" || lower(v) != "100-continue") return;
        if (int fd = connection_socket(req); fd >= 0) {
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            (void)!::send(fd, kContinue.data(), kContinue.size(), MSG_NOSIGNAL);
        }
    }

    // Where a cutting fault stops a reply of `size` bytes.
    static std::uint64_t cut_at(const std::optional<Fault>& f, std::uint64_t size) {
        // For 10 stored bytes the cut is at 5, for TruncatedBody at 9, and for other kinds or no
        // fault at 10, which means nothing is cut.
        if (f && (f->kind == FaultKind::DropMidBody || f->kind == FaultKind::StallMidBody)) return size / 2;
        if (f && f->kind == FaultKind::TruncatedBody) return size == 0 ? 0 : size - 1;
        return size;
    }

    // Streams a stored blob in large reads; the server library applies
    // Range. Past `cut` (after `at_cut`, when given) the connection closes.
    static void serve_blob(httplib::Response& res, const BlobPtr& blob, const std::string& type, std::uint64_t cut,
                           std::function<void()> at_cut = {}) {
        // An empty blob has no file to stream from, so it goes out as ordinary content.
        if (blob->size == 0) return res.set_content("", type);
        // Keeps the blob alive while the reply is being sent. If the object is overwritten or
        // deleted meanwhile, its file is not recycled until this reference goes.
        struct Source {
            BlobPtr blob;
            std::string buf;
        };
        auto src = std::make_shared<Source>();
        src->blob = blob;
        res.set_content_provider(
            blob->size, type,
            [src, cut, at_cut = std::move(at_cut)](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                constexpr std::uint64_t kChunk = 1u << 20;
                // Reached when the library asks for bytes past a cut: `at_cut` may block first,
                // then false closes the connection short of the announced length.
                if (offset >= cut) {
                    if (at_cut) at_cut();
                    return false;
                }
                // Limited by what the library wants, by 1 MiB and by the distance to the cut, so
                // no byte beyond the cut is sent. blob_pread() may return less, and the library
                // then calls again.
                auto n = static_cast<std::size_t>(std::min({std::uint64_t{length}, kChunk, cut - offset}));
                if (src->buf.size() < n) src->buf.resize(n);
                ssize_t r = blob_pread(*src->blob, src->buf.data(), n, offset);
                if (r <= 0) return false;
                return sink.write(src->buf.data(), static_cast<std::size_t>(r));
            });
    }

    // The parts of a completed upload as one blob that reads through them in
    // order; the CRC comes from the parts' CRCs, so no byte is copied or read.
    static BlobPtr join_blobs(const std::shared_ptr<FilePool>& pool, const std::vector<BlobPtr>& parts) {
        // Starts from CRC 0, the CRC of no data, so joining a single part yields that part's own
        // CRC. SHA-256 is left empty because it cannot be combined this way.
        auto blob = std::make_shared<Blob>();
        blob->pool = pool;
        std::uint64_t crc = 0, size = 0;
        for (const auto& part : parts) {
            // Empty parts add nothing and have no file, so they are left out. If all are empty,
            // the result is an ordinary empty blob.
            if (part->size == 0) continue;
            blob->pieces.push_back(part);
            crc = crc64_combine(crc, part->crc, part->size);
            size += part->size;
        }
        blob->size = size;
        blob->crc = crc;
        char etag[40];
        // Built from the CRC and size as BlobWriter does, so a multipart object gets the same ETag
        // as one PUT of the same bytes.
        std::snprintf(etag, sizeof etag, "\"%016llx%016llx\"", static_cast<unsigned long long>(crc),
                      static_cast<unsigned long long>(size));
        blob->etag = etag;
        return blob;
    }

    // Shared by GET, HEAD, PUT and upload completion, so these agree on an object's headers. The
    // CRC is sent in decimal.
    void object_headers(httplib::Response& res, const Object& o) {
        res.set_header("ETag", o.blob->etag);
        res.set_header("Last-Modified", http_date(o.last_modified));
        res.set_header("x-zub-hash-crc64ecma", std::to_string(o.blob->crc));
        for (const auto& [k, v] : o.meta) res.set_header(k, v);
    }

    void route(const httplib::Request& req, httplib::Response& res, Call& call) {
        std::string path = req.path;
        // The root path lists the buckets and allows GET alone.
        if (path.empty() || path == "/") {
            if (req.method != "GET") return error(res, 405, "MethodNotAllowed", "method not allowed");
            json buckets_json = json::array();
            std::lock_guard lock(mu);
            for (const auto& [name, created] : bucket_created)
                buckets_json.push_back({{"Name", name},
                                        {"Location", opt.region},
                                        {"CreationDate", created},
                                        {"ExtranetEndpoint", "zub-" + opt.region + ".example"},
                                        {"IntranetEndpoint", "zub-" + opt.region + "-internal.example"}});
            res.set_content(json{{"Buckets", buckets_json}, {"Owner", {{"ID", "fake-owner"}}}}.dump(),
                            "application/json");
            return;
        }
        // Tested before the bucket split, so this first path segment is not taken for a bucket
        // name.
        if (path == "/accesspoint" || path.starts_with("/accesspoint/"))
            return access_point_route(req, res, *call.body);
        std::string rest = path.substr(1);
        // The first slash ends the bucket name; later ones belong to the key, so "/b/a/c" is
        // bucket "b" and key "a/c".
        auto slash = rest.find('/');
        std::string bucket = rest.substr(0, slash);
        std::optional<std::string> key;
        if (slash != std::string::npos) key = rest.substr(slash + 1);
        // "/bucket/" is the bucket itself, as the service reads it: a DELETE
        // there is DeleteBucket, never the delete of an object named "".
        if (!key || key->empty()) return bucket_route(req, res, bucket, *call.body);
        object_route(req, res, bucket, *key, call);
    }

    // The access-point management API on the same loopback address.
    void access_point_route(const httplib::Request& req, httplib::Response& res, const Blob& body_blob) {
        std::lock_guard lock(mu);
        std::string rest = req.path.substr(std::string_view("/accesspoint").size());
        if (rest.empty() || rest == "/") {
            if (req.method != "GET") return error(res, 405, "MethodNotAllowed", "method not allowed");
            json names = json::array();
            for (const auto& [n, b] : access_points) names.push_back(n);
            res.set_content(json{{"AccessPoints", names}}.dump(), "application/json");
            return;
        }
        std::string name = rest.substr(1);
        if (req.method == "PUT") {
            // Stored as received, without parsing. PUT creates or replaces under the same name.
            access_points[name] = read_blob(body_blob);
            res.status = 200;
        } else if (req.method == "GET") {
            auto it = access_points.find(name);
            if (it == access_points.end()) return error(res, 404, "NoSuchAccessPoint", "access point not found");
            // Parsing with exceptions off; a stored body that is not a JSON object is answered as
            // an empty one plus the two fields below.
            json j = json::parse(it->second, nullptr, false);
            if (j.is_discarded() || !j.is_object()) j = json::object();
            j["Name"] = name;
            j["AccountId"] = req.get_header_value("x-zub-account-id");
            res.set_content(j.dump(), "application/json");
        } else if (req.method == "DELETE") {
            // Answers 204 whether or not the name existed, unlike the deletion of an object.
            access_points.erase(name);
            res.status = 204;
        } else {
            error(res, 405, "MethodNotAllowed", "method not allowed");
        }
    }

    void bucket_route(const httplib::Request& req, httplib::Response& res, const std::string& bucket,
                      const Blob& body_blob) {
        // Held for the whole request, so a listing or a batch delete sees one consistent state.
        std::lock_guard lock(mu);
        auto it = buckets.find(bucket);
        const std::string& m = req.method;
        // Only a PUT without parameters creates a bucket. With parameters it addresses a
        // sub-resource, which requires the bucket to exist and goes to the config store.
        if (m == "PUT" && req.params.empty()) {
            if (it != buckets.end()) return error(res, 409, "BucketAlreadyExists", "bucket already exists");
            // operator[] inserts the empty bucket; no value needs to be assigned.
            buckets[bucket];
            bucket_created[bucket] = now_iso();
            res.set_header("Location", "/" + bucket);
            res.status = 200;
            return;
        }
        if (it == buckets.end()) return error(res, 404, "NoSuchBucket", "The specified bucket does not exist");
        auto& objects = it->second;
        // Comes before the method checks, because sub-resources use the same methods as the bucket
        // itself. True means the store has answered. The body is offered as a callback, so it is
        // read from its file only on demand.
        if (config_store.serve(req, res, bucket, [&] { return read_blob(body_blob); })) return;
        if (m == "HEAD") {
            if (hns_buckets.count(bucket)) res.set_header("x-zub-bucket-type", "HNS");
            res.set_header("x-zub-bucket-region", opt.region);
            res.set_header("x-zub-storage-class", "STANDARD");
            res.status = 200;
            return;
        }
        if (m == "DELETE") {
            // A bucket has to be emptied first. Open uploads do not count as contents.
            if (!objects.empty()) return error(res, 409, "BucketNotEmpty", "The bucket you tried to delete is not empty");
            buckets.erase(it);
            bucket_created.erase(bucket);
            res.status = 204;
            return;
        }
        if (m == "POST" && req.has_param("delete")) {
            std::string body = read_blob(body_blob);
            std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DeleteResult>";
            // The client's body is JSON: {"Objects":[{"Key":...}],"Quiet":...}.
            json keys = json::parse(body, nullptr, false);
            // The JSON form returns from inside this block. A body that does not parse, or has no
            // Objects array, goes on to the scan for <Key> elements below.
            if (!keys.is_discarded() && keys.is_object() && keys.contains("Objects") && keys["Objects"].is_array()) {
                for (const auto& o : keys["Objects"]) {
                    if (!o.is_object() || !o.contains("Key") || !o["Key"].is_string()) continue;
                    const std::string k = o["Key"].get<std::string>();
                    // erase() returns how many entries went, so in this form a key that was not
                    // there is reported as an error. The scan below reports its keys as deleted in
                    // either case.
                    if (k.empty() || !objects.erase(k)) {
                        out += "<Error><Key>" + xml_escape(k) + "</Key><Code>NoSuchKey</Code></Error>";
                        continue;
                    }
                    out += "<Deleted><Key>" + xml_escape(k) + "</Key></Deleted>";
                }
                out += "</DeleteResult>";
                res.set_content(out, "application/xml");
                return;
            }
            std::size_t p = 0;
            while ((p = body.find("<Key>", p)) != std::string::npos) {
                auto e = body.find("</Key>", p);
                if (e == std::string::npos) break;
                // 5 is the length of "<Key>". The search then resumes at the closing tag, so each
                // element is used once.
                std::string k = body.substr(p + 5, e - p - 5);
                objects.erase(k);
                out += "<Deleted><Key>" + xml_escape(k) + "</Key></Deleted>";
                p = e;
            }
            out += "</DeleteResult>";
            res.set_content(out, "application/xml");
            return;
        }
        if (m != "GET") return error(res, 405, "MethodNotAllowed", "method not allowed");
        if (req.has_param("location")) {
            // Uses the region set with set_bucket_region() for this bucket, or else the fake's
            // own.
            auto rit = bucket_regions.find(bucket);
            const std::string& region = rit == bucket_regions.end() ? opt.region : rit->second;
            res.set_content(json{{"Region", region},
                                 {"ExtranetEndpoint", "zub-" + region + ".example"},
                                 {"IntranetEndpoint", "zub-" + region + "-internal.example"}}
                                .dump(),
                            "application/json");
            return;
        }
        if (req.has_param("stat") || req.has_param("bucketInfo")) {
            std::uint64_t size = 0;
            // The size is added up on request, so no running total has to be kept in step with
            // writes and deletes.
            for (const auto& [k, o] : objects) size += o.blob->size;
            json j = req.has_param("stat") ? json{{"ObjectCount", objects.size()}, {"StorageSize", size}}
                                           : json{{"Bucket", bucket}, {"Region", opt.region}, {"StorageClass", "STANDARD"}};
            res.set_content(j.dump(), "application/json");
            return;
        }
        if (req.has_param("uploads")) return list_uploads(req, res, bucket);
        list_objects(req, res, bucket, objects, req.has_param("versions"));
    }

    // A number parameter, or `fallback` when absent or not a number.
    static std::uint64_t number_param(const httplib::Request& req, const char* name, std::uint64_t fallback) {
        if (!req.has_param(name)) return fallback;
        const std::string v = req.get_param_value(name);
        // At most 18 digits, so the conversion cannot overflow; a longer or non-numeric value
        // falls back as if it were absent.
        if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos || v.size() > 18) return fallback;
        return std::stoull(v);
    }

    // ListParts: parts after part-number-marker, max-parts (default 1000) a page.
    void list_parts(const httplib::Request& req, httplib::Response& res, const std::string& bucket,
                    const std::string& key, const std::string& id, const Upload& u) {
        const std::uint64_t after = number_param(req, "part-number-marker", 0);
        const std::uint64_t max = number_param(req, "max-parts", 1000);
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListPartsResult><Bucket>" + xml_escape(bucket) +
                          "</Bucket><Key>" + xml_escape(key) + "</Key><UploadId>" + id + "</UploadId><PartNumberMarker>" +
                          std::to_string(after) + "</PartNumberMarker><MaxParts>" + std::to_string(max) + "</MaxParts>";
        // Collected separately because IsTruncated and the next marker stand before the parts in
        // the reply but are known only after the loop.
        std::string parts;
        std::uint64_t count = 0, last = 0;
        bool truncated = false;
        for (const auto& [n, d] : u.parts) {
            if (static_cast<std::uint64_t>(n) <= after) continue;
            // Checked when a further part is at hand, so a page that ends exactly at the last part
            // is not called truncated. Parts 1 to 5 with marker 2 and a maximum of 2 give 3 and 4,
            // and 4 as the next marker.
            if (count == max) {
                truncated = true;
                break;
            }
            parts += "<Part><PartNumber>" + std::to_string(n) + "</PartNumber><LastModified>2024-01-01T00:00:00.000Z"
                     "</LastModified><ETag>" + xml_escape(d->etag) + "</ETag><Size>" + std::to_string(d->size) +
                     "</Size></Part>";
            ++count;
            last = static_cast<std::uint64_t>(n);
        }
        out += std::string("<IsTruncated>") + (truncated ? "true" : "false") + "</IsTruncated>";
        if (truncated) out += "<NextPartNumberMarker>" + std::to_string(last) + "</NextPartNumberMarker>";
        out += parts + "</ListPartsResult>";
        res.set_content(out, "application/xml");
    }

    // ListMultipartUploads: in (key, upload id) order after the two markers,
    // under the prefix, max-uploads (default 1000) a page.
    void list_uploads(const httplib::Request& req, httplib::Response& res, const std::string& bucket) {
        const std::string prefix = req.get_param_value("prefix");
        const std::string key_marker = req.get_param_value("key-marker");
        const std::string id_marker = req.get_param_value("upload-id-marker");
        const std::uint64_t max = number_param(req, "max-uploads", 1000);
        // The map is ordered by upload id, so matching entries are copied out and sorted by key
        // first, then by id.
        std::vector<std::pair<std::string, std::string>> all;  // (key, id)
        for (const auto& [id, u] : uploads)
            if (u.bucket == bucket && u.key.rfind(prefix, 0) == 0) all.emplace_back(u.key, id);
        std::sort(all.begin(), all.end());
        std::string entries;
        std::uint64_t count = 0;
        bool truncated = false;
        std::pair<std::string, std::string> last;
        for (const auto& e : all) {
            // Both markers are exclusive, and the id marker counts only for the marker key itself.
            // After key "k" with "upload-2", the entries "upload-1" and "upload-2" of "k" are
            // skipped and later keys are kept. Ids compare as text.
            if (!key_marker.empty() && (e.first < key_marker || (e.first == key_marker && e.second <= id_marker)))
                continue;
            if (count == max) {
                truncated = true;
                break;
            }
            entries += "<Upload><Key>" + xml_escape(e.first) + "</Key><UploadId>" + e.second +
                       "</UploadId><Initiated>2024-01-01T00:00:00.000Z</Initiated><StorageClass>STANDARD"
                       "</StorageClass></Upload>";
            ++count;
            // The last entry listed, not the first left out, since the markers exclude what they
            // name.
            last = e;
        }
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListMultipartUploadsResult><Bucket>" +
                          xml_escape(bucket) + "</Bucket><Prefix>" + xml_escape(prefix) + "</Prefix><MaxUploads>" +
                          std::to_string(max) + "</MaxUploads><IsTruncated>" + (truncated ? "true" : "false") +
                          "</IsTruncated>";
        if (truncated)
            out += "<NextKeyMarker>" + xml_escape(last.first) + "</NextKeyMarker><NextUploadIdMarker>" + last.second +
                   "</NextUploadIdMarker>";
        out += entries + "</ListMultipartUploadsResult>";
        res.set_content(out, "application/xml");
    }

    // Turbo write sessions: open hands out a token in x-zub-turbo-token;
    // append and close must name it. Appends go to the end of the object.
    void turbo_route(const httplib::Request& req, httplib::Response& res, const std::string& bucket,
                     std::map<std::string, Object>& objects, const std::string& key, const BlobPtr& body) {
        const std::string token = req.get_header_value("x-zub-turbo-token");
        auto session = turbo_sessions.find(token);
        // The token alone is not enough: it has to belong to a session on this very bucket and
        // key.
        const bool owns = !token.empty() && session != turbo_sessions.end() && session->second.bucket == bucket &&
                          session->second.key == key;
        if (req.method == "GET") {
            std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListOpenedTurboResult><Bucket>" +
                              xml_escape(bucket) + "</Bucket><Key>" + xml_escape(key) + "</Key>";
            for (const auto& [t, s] : turbo_sessions)
                if (s.bucket == bucket && s.key == key) out += "<Session><Mode>" + s.mode + "</Mode></Session>";
            res.set_content(out + "</ListOpenedTurboResult>", "application/xml");
            return;
        }
        if (req.method != "POST") return error(res, 405, "MethodNotAllowed", "method not allowed");
        if (req.has_param("openturbo")) {
            const std::string mode = req.get_param_value("mode");
            // Mode 0 creates an empty object if the key is new and leaves an existing one as it
            // is; mode 1 requires the object to exist.
            if (mode != "0" && mode != "1") return error(res, 400, "InvalidArgument", "mode must be 0 or 1");
            if (mode == "1" && !objects.count(key))
                return error(res, 404, "NoSuchKey", "The specified key does not exist.");
            if (mode == "0" && !objects.count(key)) objects[key] = Object{blob_from(""), now_iso(), "", {}};
            std::string t = "turbo-" + std::to_string(next_turbo++);
            turbo_sessions[t] = TurboSession{bucket, key, mode};
            res.set_header("x-zub-turbo-token", t);
            res.status = 200;
            return;
        }
        // Stands after the open branch, which has no token yet, and before close and append, which
        // both need one.
        if (!owns) return error(res, 403, "InvalidTurboToken", "the turbo token does not name an open session");
        if (req.has_param("closeturbo")) {
            turbo_sessions.erase(session);
            res.status = 200;
            return;
        }
        // The object can have been deleted while its session was open.
        auto oit = objects.find(key);
        if (oit == objects.end()) return error(res, 404, "NoSuchKey", "The specified key does not exist.");
        // Appending makes a new blob of the old one and the body, so a reader still streaming the
        // old blob is not disturbed. Appends nest one level deeper each time, which blob_pread()
        // follows by recursion.
        BlobPtr data = join_blobs(files, {oit->second.blob, body});
        if (!data) return error(res, 500, "InternalError", "the object could not be stored");
        oit->second.blob = data;
        oit->second.last_modified = now_iso();
        res.set_header("x-zub-next-append-position", std::to_string(data->size));
        res.status = 200;
    }

    void list_objects(const httplib::Request& req, httplib::Response& res, const std::string& bucket,
                      const std::map<std::string, Object>& objects, bool versions) {
        std::string prefix = req.get_param_value("prefix");
        std::string delimiter = req.get_param_value("delimiter");
        std::size_t max_keys = 1000;
        if (req.has_param("max-keys")) max_keys = std::stoul(req.get_param_value("max-keys"));
        // Version 2 pages by token (or starts after a key); version 1 by marker.
        const bool v2 = req.get_param_value("list-type") == "2";
        // All of these are exclusive: listing resumes after the key named. A continuation token is
        // simply the last key of the previous page.
        std::string after = req.has_param("continuation-token") ? req.get_param_value("continuation-token")
                            : v2                                ? req.get_param_value("start-after")
                                                                : req.get_param_value("marker");
        if (versions) after = req.get_param_value("key-marker");
        std::vector<const std::pair<const std::string, Object>*> contents;
        std::vector<std::string> prefixes;
        std::string last;
        bool truncated = false;
        // Keys under the prefix are contiguous in the map: start at the first
        // candidate and stop past the prefix, so a page costs its own size.
        for (auto it = objects.lower_bound(std::max(prefix, after)); it != objects.end(); ++it) {
            const auto& entry = *it;
            const std::string& k = entry.first;
            if (k.rfind(prefix, 0) != 0) break;
            if (!after.empty() && k <= after) continue;
            // Keys and common prefixes count together towards the limit. The test comes before an
            // entry is added, so `truncated` is set only when more really follows.
            if (contents.size() + prefixes.size() >= max_keys) {
                truncated = true;
                break;
            }
            if (!delimiter.empty()) {
                // The search starts behind the requested prefix: with prefix "a/" and delimiter
                // "/", key "a/b/c" is grouped as "a/b/" and key "a/c" is listed itself.
                auto d = k.find(delimiter, prefix.size());
                if (d != std::string::npos) {
                    std::string cp = k.substr(0, d + delimiter.size());
                    if (prefixes.empty() || prefixes.back() != cp) prefixes.push_back(cp);
                    last = k;
                    // Skip the rest of this common prefix in one step.
                    std::string next = cp;
                    // Raising the last character gives the first string after the group: "a/b/"
                    // becomes "a/b0", which sorts behind all keys starting with "a/b/".
                    next.back() = static_cast<char>(next.back() + 1);
                    auto skip = objects.lower_bound(next);
                    if (skip != objects.begin()) {
                        // Steps to the last key of the group, because the loop's own increment
                        // then lands on the first key after it. Taking that key as `last` lets the
                        // next page start behind the whole group instead of listing it again.
                        it = std::prev(skip);
                        last = it->first;
                    }
                    continue;
                }
            }
            contents.push_back(&entry);
            last = k;
        }
        std::string root = versions ? "ListVersionsResult" : "ListBucketResult";
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + root + "><Name>" + xml_escape(bucket) +
                          "</Name><Prefix>" + xml_escape(prefix) + "</Prefix><MaxKeys>" + std::to_string(max_keys) +
                          "</MaxKeys>";
        if (v2) out += "<KeyCount>" + std::to_string(contents.size() + prefixes.size()) + "</KeyCount>";
        if (!v2 && !versions) out += "<Marker>" + xml_escape(after) + "</Marker>";
        out += std::string("<IsTruncated>") + (truncated ? "true" : "false") + "</IsTruncated>";
        // The three listings name the next position differently, and each name pairs with the
        // parameter read into `after` above.
        if (truncated)
            out += versions ? "<NextKeyMarker>" + xml_escape(last) + "</NextKeyMarker>"
                   : v2     ? "<NextContinuationToken>" + xml_escape(last) + "</NextContinuationToken>"
                            : "<NextMarker>" + xml_escape(last) + "</NextMarker>";
        for (const auto* e : contents) {
            std::string tag = versions ? "Version" : "Contents";
            out += "<" + tag + "><Key>" + xml_escape(e->first) + "</Key><LastModified>" + e->second.last_modified +
                   "</LastModified><ETag>" + xml_escape(e->second.blob->etag) + "</ETag><Size>" +
                   std::to_string(e->second.blob->size) + "</Size><StorageClass>STANDARD</StorageClass>";
            if (versions) out += "<VersionId>null</VersionId><IsLatest>true</IsLatest>";
            out += "</" + tag + ">";
        }
        for (const auto& p : prefixes) out += "<CommonPrefixes><Prefix>" + xml_escape(p) + "</Prefix></CommonPrefixes>";
        out += "</" + root + ">";
        res.set_content(out, "application/xml");
    }

    // Recursive rename of a directory prefix on a hierarchical bucket: every
    // key under the source prefix moves under the name given.
    void rename_route(const httplib::Request& req, httplib::Response& res, const std::string& bucket,
                      std::map<std::string, Object>& objects, const std::string& key) {
        if (!hns_buckets.count(bucket)) return error(res, 400, "InvalidRequest", "rename needs a hierarchical bucket");
        std::string name = req.get_param_value("name");
        if (key.empty() || !key.ends_with('/') || name.empty() || !name.ends_with('/') ||
            req.get_param_value("recursive") != "true")
            return error(res, 400, "InvalidArgument", "rename expects directory prefixes and recursive=true");
        // Entries are taken out first and put back under their new names afterwards. Inserting
        // during the loop could place keys under the prefix still being scanned, as when "a/" is
        // renamed to "a/b/".
        std::vector<std::pair<std::string, Object>> moved;
        for (auto it = objects.lower_bound(key); it != objects.end() && it->first.rfind(key, 0) == 0;)
            moved.emplace_back(name + it->first.substr(key.size()), it->second), it = objects.erase(it);
        if (moved.empty()) return error(res, 404, "NoSuchKey", "The specified key does not exist.");
        // A key that already exists under the new name is replaced.
        for (auto& [k, o] : moved) objects[k] = std::move(o);
        res.status = 200;
    }

    // RestoreObject: an existing object answers 202 Accepted, the body is not read.
    void restore_route(httplib::Response& res, const std::map<std::string, Object>& objects, const std::string& key) {
        // Nothing is recorded, so the object reads the same before and after.
        if (!objects.count(key)) return error(res, 404, "NoSuchKey", "The specified key does not exist.");
        res.status = 202;
    }

    void object_route(const httplib::Request& req, httplib::Response& res, const std::string& bucket,
                      const std::string& key, Call& call) {
        const BlobPtr& body = call.body;
        // Covers the whole route. Replies that stream a blob run later without the lock and rely
        // on their own reference to the blob.
        std::lock_guard lock(mu);
        auto bit = buckets.find(bucket);
        if (bit == buckets.end()) return error(res, 404, "NoSuchBucket", "The specified bucket does not exist");
        auto& objects = bit->second;
        const std::string& m = req.method;
        // From here the order of the tests decides: sub-operations are marked by parameters and
        // have to be recognised before the plain PUT, GET and DELETE below, which would otherwise
        // take them.
        if (m == "POST" && req.has_param("restore")) return restore_route(res, objects, key);
        if (req.has_param("openturbo") || req.has_param("appendturbo") || req.has_param("listopenedturbo") ||
            req.has_param("closeturbo"))
            return turbo_route(req, res, bucket, objects, key, body);
        if (m == "POST" && req.has_param("uploads")) {
            std::string id = "upload-" + std::to_string(next_upload++);
            uploads[id] = Upload{bucket, key, {}};
            res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?><InitiateMultipartUploadResult><Bucket>" +
                                xml_escape(bucket) + "</Bucket><Key>" + xml_escape(key) + "</Key><UploadId>" + id +
                                "</UploadId></InitiateMultipartUploadResult>",
                            "application/xml");
            return;
        }
        // The internal edition spells the parameter "uploadID".
        if (req.has_param("uploadId") || req.has_param("uploadID")) {
            std::string id = req.get_param_value(req.has_param("uploadId") ? "uploadId" : "uploadID");
            auto uit = uploads.find(id);
            if (uit == uploads.end()) return error(res, 404, "NoSuchUpload", "The specified upload does not exist");
            if (m == "PUT" && req.has_header("x-zub-copy-source")) {
                // UploadPartCopy: a byte range ("bytes=a-b") of another object.
                std::string src = copy_source_of(req);
                auto sl = src.find('/');
                // A source without a slash names no key and is treated like an unknown bucket; the
                // next test then stops before it uses `sl`.
                auto sb = sl == std::string::npos ? buckets.end() : buckets.find(src.substr(0, sl));
                if (sb == buckets.end() || !sb->second.count(src.substr(sl + 1)))
                    return error(res, 404, "NoSuchKey", "The copy source does not exist");
                const Blob& whole = *sb->second.at(src.substr(sl + 1)).blob;
                // Without a range the whole source is copied; both ends are inclusive.
                std::uint64_t from = 0, to = whole.size == 0 ? 0 : whole.size - 1;
                std::string range = req.get_header_value("x-zub-copy-source-range");
                // Offset 100 with size 50 means bytes 100 to 149, the same as "bytes=100-149" in
                // the header form.
                if (req.has_param("startOffset") && req.has_param("partSize")) {
                    from = std::stoull(req.get_param_value("startOffset"));
                    to = from + std::stoull(req.get_param_value("partSize")) - 1;
                } else if (range.rfind("bytes=", 0) == 0) {
                    auto dash = range.find('-');
                    // 6 is the length of "bytes=". For "bytes=5-9" the dash is at 7, so one
                    // character is taken for the start and the rest for the end.
                    from = std::stoull(range.substr(6, dash - 6));
                    to = std::stoull(range.substr(dash + 1));
                }
                if (whole.size == 0 || from > to || to >= whole.size)
                    return error(res, 416, "InvalidRange", "The requested range is not satisfiable");
                // A range has no blob of its own to share, so these bytes are really copied, which
                // also gives the part its own CRC and ETag.
                BlobWriter w(files);
                bool ok = true;
                std::string buf(1u << 20, '\0');
                for (std::uint64_t at = from; ok && at <= to;) {
                    // The request ends at `to`, and the read may stop earlier at the end of a
                    // piece, so the position moves by what was read. A read of 0 or -1 clears `ok`
                    // and ends the loop.
                    ssize_t r = blob_pread(whole, buf.data(), std::min<std::uint64_t>(buf.size(), to + 1 - at), at);
                    ok = r > 0 && w.append(buf.data(), static_cast<std::size_t>(r));
                    at += r > 0 ? static_cast<std::uint64_t>(r) : 0;
                }
                BlobPtr part = ok ? w.finish() : nullptr;
                if (!part) return error(res, 500, "InternalError", "the part could not be stored");
                int n = std::stoi(req.get_param_value("partNumber"));
                uit->second.parts[n] = part;
                res.set_header("ETag", part->etag);
                return;
            }
            if (m == "PUT") {
                int n = std::stoi(req.get_param_value("partNumber"));
                // The received body becomes the part as it is, without another copy.
                uit->second.parts[n] = body;
                res.set_header("ETag", body->etag);
                res.set_header("x-zub-hash-crc64ecma", std::to_string(body->crc));
                return;
            }
            if (m == "DELETE") {
                uploads.erase(uit);
                res.status = 204;
                return;
            }
            if (m == "GET") return list_parts(req, res, bucket, key, id, uit->second);
            if (m == "POST") {
                std::vector<BlobPtr> parts;
                // Joins the stored parts in order of their numbers. The client's own list in the
                // request body is not consulted.
                for (const auto& [n, d] : uit->second.parts) parts.push_back(d);
                BlobPtr data = join_blobs(files, parts);
                if (!data) return error(res, 500, "InternalError", "the object could not be stored");
                Object o{data, now_iso(), "application/octet-stream", {}};
                objects[key] = o;
                // Dropping the upload does not lose data: the new object's blob refers to the
                // parts' blobs as its pieces.
                uploads.erase(uit);
                object_headers(res, o);
                res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?><CompleteMultipartUploadResult><Bucket>" +
                                    xml_escape(bucket) + "</Bucket><Key>" + xml_escape(key) + "</Key><ETag>" +
                                    xml_escape(o.blob->etag) + "</ETag></CompleteMultipartUploadResult>",
                                "application/xml");
                return;
            }
        }
        if (m == "PUT" && req.has_param("rename")) return rename_route(req, res, bucket, objects, key);
        // PUT covers both a plain upload and the public copy form, told apart by the copy-source
        // header; the internal form is a POST with "copyobject".
        if (m == "PUT" || (m == "POST" && req.has_param("copyobject") && req.has_header("x-zub-copy-source"))) {
            Object o;
            if (req.has_header("x-zub-copy-source")) {
                std::string src = copy_source_of(req);
                auto s = src.find('/');
                auto sb = buckets.find(src.substr(0, s));
                if (s == std::string::npos || sb == buckets.end() || !sb->second.count(src.substr(s + 1)))
                    return error(res, 404, "NoSuchKey", "The copy source does not exist");
                // Takes over the content type, metadata and blob of the source; only the
                // modification time is new. Copying an object onto itself works, as the source is
                // copied before the target is written.
                o = sb->second.at(src.substr(s + 1));
                o.last_modified = now_iso();
            } else {
                o.blob = body;
                o.last_modified = now_iso();
                o.content_type = req.get_header_value("Content-Type");
                for (const auto& [k, v] : req.headers)
                    if (lower(k).rfind("x-zub-meta-", 0) == 0) o.meta[lower(k)] = v;
            }
            objects[key] = o;
            object_headers(res, o);
            res.status = 200;
            return;
        }
        auto oit = objects.find(key);
        // Applies to DELETE as well, so removing a key that is not there gives 404.
        if (oit == objects.end()) return error(res, 404, "NoSuchKey", "The specified key does not exist.");
        const Object& o = oit->second;
        // A conditional request on a changed object is refused. An entity
        // tag is compared as a whole, quotes included, as a service does: a
        // tag that lost its quotes names no object.
        if (enforce_if_match && req.has_header("if-match") && req.get_header_value("if-match") != "*" &&
            req.get_header_value("if-match") != o.blob->etag)
            return error(res, 412, "PreconditionFailed", "At least one of the pre-conditions you specified did not hold");
        if (m == "DELETE") {
            objects.erase(oit);
            res.status = 204;
            return;
        }
        if (m == "HEAD" || m == "GET") {
            object_headers(res, o);
            std::string type = o.content_type.empty() ? "application/octet-stream" : o.content_type;
            // The server library answers ranges itself (206, 416, multipart
            // byteranges). A streamed reply it slices without clamping to
            // the length, so a single range is checked and clamped here
            // first; several ranges are rare and small, served from memory.
            const Blob& b = *o.blob;
            if (req.ranges.size() > 1) {
                if (m == "HEAD") res.status = 200;
                res.set_content(read_blob(b), type);
                return;
            }
            if (req.ranges.size() == 1 && b.size > 0) {
                // Signed like the library's range bounds, where -1 marks an open end or a suffix
                // range.
                auto last = static_cast<ssize_t>(b.size) - 1;
                // The request is the server's own non-const object.
                auto& r = const_cast<httplib::Range&>(req.ranges.front());
                if (r.first > last) {
                    res.status = 416;
                    res.set_header("Content-Range", "bytes */" + std::to_string(b.size));
                    return;
                }
                if (r.second > last) r.second = last;
            }
            // With a range on a GET the status is left alone so that the library can answer 206.
            if (m == "HEAD" || req.ranges.empty()) res.status = 200;
            std::uint64_t cut = cut_at(call.fault, b.size);
            std::function<void()> at_cut;
            if (call.fault && call.fault->kind == FaultKind::StallMidBody && m == "GET") {
                // Halfway through the range asked for, or the whole object.
                if (req.ranges.size() == 1 && req.ranges.front().first >= 0 && b.size > 0) {
                    const auto& r = req.ranges.front();
                    const auto first = static_cast<std::uint64_t>(r.first);
                    const auto last = r.second < 0 ? b.size - 1 : static_cast<std::uint64_t>(r.second);
                    // The cut is an offset in the object, as the provider counts, not in the
                    // range: bytes 100 to 199 are cut at 150.
                    cut = first + (last - first + 1) / 2;
                }
                // The gate name is copied because this runs while the reply is being sent. By then
                // the route has released `mu`, which wait_at_gate() needs to lock.
                if (!call.fault->gate.empty()) at_cut = [this, gate = call.fault->gate] { wait_at_gate(gate); };
            }
            serve_blob(res, o.blob, type, cut, std::move(at_cut));
            call.streamed = true;
            return;
        }
        error(res, 405, "MethodNotAllowed", "method not allowed");
    }
};

// When this returns, the server is accepting requests. It throws if the directory cannot be made
// or the port cannot be taken; the directory and pool come before the server because the first
// request may already store a body.
ZubFake::ZubFake(ZubFakeOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->opt = std::move(options);
    const std::filesystem::path root =
        impl_->opt.storage_dir.empty() ? std::filesystem::temp_directory_path()
                                       : std::filesystem::path(impl_->opt.storage_dir);
    std::string dir = (root / "zub-fake-XXXXXX").string();
    // mkdtemp() writes the chosen name over the X characters, so it needs the string's own
    // writable buffer.
    if (!::mkdtemp(dir.data())) throw std::runtime_error("zub fake: cannot create a temporary directory");
    impl_->dir = dir;
    impl_->files = std::make_shared<FilePool>(impl_->dir);
    // Two forms of one handler: without a reader the library collects the body itself, with one
    // receive() streams it to a file.
    auto h = [this](const httplib::Request& req, httplib::Response& res) { impl_->handle(req, res, nullptr); };
    auto hr = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        impl_->handle(req, res, &reader);
    };
    auto& s = impl_->server;
    // Any path, line breaks of a decoded key included.
    s.Get(R"([\s\S]*)", h);
    s.Put(R"([\s\S]*)", hr);
    s.Post(R"([\s\S]*)", hr);
    s.Delete(R"([\s\S]*)", hr);
    s.Options(R"([\s\S]*)", h);
    s.Patch(R"([\s\S]*)", hr);
    // The port is bound here, before the thread starts, so a failure can be reported from the
    // constructor and endpoint() is known at once.
    impl_->port = test::serve_on_loopback(s, impl_->opt.port);
    if (impl_->port <= 0)
        throw std::runtime_error("zub fake: cannot listen on 127.0.0.1:" + std::to_string(impl_->opt.port));
    // The thread serves the port bound above. The constructor then waits until the server runs, so
    // a stop() straight afterwards finds something to stop.
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Works after an explicit stop() or wait() too, since stopping twice does no harm and the thread
// is joined only if it still can be.
ZubFake::~ZubFake() {
    stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    {
        std::lock_guard lock(impl_->mu);
        // With the server thread joined, these references are dropped while the directory still
        // exists, so the blobs can give their files back before everything in it is removed.
        impl_->buckets.clear();
        impl_->uploads.clear();
    }
    std::error_code ec;
    // The error code keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(impl_->dir, ec);
}

int ZubFake::port() const { return impl_->port; }
std::string ZubFake::endpoint() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }
const ZubFakeOptions& ZubFake::options() const { return impl_->opt; }

void ZubFake::add_fault(Fault f) {
    std::lock_guard lock(impl_->mu);
    impl_->faults.push_back(std::move(f));
}
void ZubFake::clear_faults() {
    std::lock_guard lock(impl_->mu);
    impl_->faults.clear();
}
// May be called before any request gets there: the gate is remembered as open and later requests
// pass straight through.
void ZubFake::open_gate(const std::string& gate) {
    {
        std::lock_guard lock(impl_->mu);
        impl_->open_gates.insert(gate);
    }
    impl_->changed.notify_all();
}
std::size_t ZubFake::held_at(const std::string& gate) const {
    std::lock_guard lock(impl_->mu);
    auto it = impl_->held.find(gate);
    return it == impl_->held.end() ? 0 : it->second;
}
// Counts the whole log, so requests that came before the call count too; clear_requests() starts
// afresh. An empty method or path matches everything. Returns false when the time runs out or the
// fake stops.
bool ZubFake::wait_for_requests(const std::string& method, const std::string& path_contains, std::size_t n,
                                std::chrono::seconds give_up) const {
    std::unique_lock lock(impl_->mu);
    return impl_->changed.wait_for(lock, give_up, [&] {
        std::size_t seen = 0;
        for (const auto& r : impl_->log)
            if ((method.empty() || r.method == method) && r.target.find(path_contains) != std::string::npos) ++seen;
        // stop() ends the wait as well, and the test after it turns that case into false even if
        // enough requests were seen.
        return seen >= n || impl_->stopping;
    }) && !impl_->stopping;
}
// Counts requests waiting at the gate at the same moment; those that have passed no longer count.
bool ZubFake::wait_held(const std::string& gate, std::size_t n, std::chrono::seconds give_up) const {
    std::unique_lock lock(impl_->mu);
    return impl_->changed.wait_for(lock, give_up, [&] {
        auto it = impl_->held.find(gate);
        return (it != impl_->held.end() && it->second >= n) || impl_->stopping;
    }) && !impl_->stopping;
}
std::size_t ZubFake::request_count() const {
    std::lock_guard lock(impl_->mu);
    return impl_->log.size();
}
std::vector<FakeRequest> ZubFake::requests() const {
    std::lock_guard lock(impl_->mu);
    // A copy, so the caller can look through it while new requests are logged.
    return impl_->log;
}
void ZubFake::clear_requests() {
    std::lock_guard lock(impl_->mu);
    impl_->log.clear();
}
void ZubFake::create_bucket(const std::string& bucket) {
    std::lock_guard lock(impl_->mu);
    // Calling it for an existing bucket keeps the objects but renews the creation time; over HTTP
    // the same thing is refused with 409.
    impl_->buckets[bucket];
    impl_->bucket_created[bucket] = now_iso();
}
void ZubFake::set_bucket_region(const std::string& bucket, const std::string& region) {
    std::lock_guard lock(impl_->mu);
    impl_->bucket_regions[bucket] = region;
}
// Puts an upload in place without a request, so nothing appears in the log. It draws ids from the
// same counter as the HTTP route, so the two cannot clash.
std::string ZubFake::open_upload(const std::string& bucket, const std::string& key) {
    std::lock_guard lock(impl_->mu);
    std::string id = "upload-" + std::to_string(impl_->next_upload++);
    impl_->uploads[id] = Upload{bucket, key, {}};
    return id;
}

std::size_t ZubFake::open_uploads(const std::string& bucket) const {
    std::lock_guard lock(impl_->mu);
    return static_cast<std::size_t>(std::count_if(impl_->uploads.begin(), impl_->uploads.end(),
                                                  [&](const auto& u) { return u.second.bucket == bucket; }));
}

void ZubFake::put_object(const std::string& bucket, const std::string& key, std::string data) {
    // Written before the lock is taken, so requests do not wait for the file. The bucket is
    // created on the way if it is missing.
    BlobPtr blob = impl_->blob_from(data);
    std::lock_guard lock(impl_->mu);
    impl_->buckets[bucket][key] = Object{std::move(blob), now_iso(), "", {}};
    if (!impl_->bucket_created.count(bucket)) impl_->bucket_created[bucket] = now_iso();
}
// Nothing means the bucket or key is missing; an empty object gives an empty string.
std::optional<std::string> ZubFake::object(const std::string& bucket, const std::string& key) const {
    std::lock_guard lock(impl_->mu);
    auto b = impl_->buckets.find(bucket);
    if (b == impl_->buckets.end()) return std::nullopt;
    auto o = b->second.find(key);
    if (o == b->second.end()) return std::nullopt;
    return read_blob(*o->second.blob);
}
void ZubFake::enforce_if_match(bool on) {
    std::lock_guard lock(impl_->mu);
    impl_->enforce_if_match = on;
}
void ZubFake::set_hierarchical(const std::string& bucket) {
    std::lock_guard lock(impl_->mu);
    impl_->hns_buckets.insert(bucket);
}
std::vector<std::string> ZubFake::keys(const std::string& bucket) const {
    std::lock_guard lock(impl_->mu);
    std::vector<std::string> out;
    auto b = impl_->buckets.find(bucket);
    if (b != impl_->buckets.end())
        for (const auto& [k, o] : b->second) out.push_back(k);
    return out;
}
std::optional<std::string> ZubFake::etag(const std::string& bucket, const std::string& key) const {
    std::lock_guard lock(impl_->mu);
    auto b = impl_->buckets.find(bucket);
    if (b == impl_->buckets.end()) return std::nullopt;
    auto o = b->second.find(key);
    if (o == b->second.end()) return std::nullopt;
    return o->second.blob->etag;
}
std::optional<std::string> ZubFake::control_resource(const std::string& key) const {
    // Goes to the control store without taking `mu`, as handle() does.
    return impl_->control.resource(key);
}

bool ZubFake::bucket_exists(const std::string& bucket) const {
    std::lock_guard lock(impl_->mu);
    return impl_->buckets.count(bucket) > 0;
}
// Blocks until the server thread ends, which takes a stop() from another thread, as the watcher in
// main() does. It must not be called from a request's own thread, since the server would then wait
// for itself.
void ZubFake::wait() {
    if (impl_->thread.joinable()) impl_->thread.join();
}
void ZubFake::stop() {
    // Nothing is let go before the port stops taking connections: what was
    // held then ends as every later request on a kept connection does.
    impl_->server.stop();
    {
        // Set under the lock although it is atomic: a thread that has just checked its wait
        // condition and is about to sleep would otherwise miss the notification below.
        std::lock_guard lock(impl_->mu);
        impl_->stopping = true;
    }
    impl_->changed.notify_all();
}

}  // namespace mirel::test
