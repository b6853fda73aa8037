#include "core/batch/sync_step.hpp"

#include <algorithm>

namespace mirel::batch {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kMsPerSecond = 1'000;

// Floor division: an instant before the epoch keeps a fraction in [0, 1 s).
Instant split(std::int64_t count, std::int64_t per_second, std::int64_t ns_per_unit) {
    std::int64_t s = count / per_second, rest = count % per_second;
    if (rest < 0) {
        --s;
        rest += per_second;
    }
    return Instant{s, static_cast<std::uint32_t>(rest * ns_per_unit), false};
}

bool not_after(const Instant& a, const Instant& b) {
    // One side known only by its second: compare at that precision, so a
    // file written and uploaded within one second is not copied again.
    if (a.whole_seconds || b.whole_seconds) return a.seconds <= b.seconds;
    return a.seconds != b.seconds ? a.seconds < b.seconds : a.nanoseconds <= b.nanoseconds;
}

// Both checksums the policy reads, when both sides know one.
std::optional<bool> checksums_agree(const SyncSide& s, const SyncSide& d, SyncChecksum which) {
    switch (which) {
        case SyncChecksum::ETag:
            if (s.etag && d.etag) return *s.etag == *d.etag;
            return std::nullopt;
        case SyncChecksum::Crc64:
            if (s.crc64 && d.crc64) return *s.crc64 == *d.crc64;
            return std::nullopt;
    }
    return std::nullopt;
}

bool times_allow(const SyncSide& s, const SyncSide& d, const SyncRules& rules, const SyncPolicy& policy) {
    if (rules.exact_timestamps) {
        if (policy.exact_compares_texts && s.modified_text && d.modified_text) return *s.modified_text == *d.modified_text;
        if (s.modified && d.modified && !s.modified->whole_seconds && !d.modified->whole_seconds)
            return s.modified->seconds == d.modified->seconds && s.modified->nanoseconds == d.modified->nanoseconds;
        return false;
    }
    if (s.modified && d.modified) return not_after(*s.modified, *d.modified);
    return true;
}

}  // namespace

Instant Instant::from_nanoseconds(std::int64_t ns) { return split(ns, kNsPerSecond, 1); }

Instant Instant::from_milliseconds(std::int64_t ms) { return split(ms, kMsPerSecond, kNsPerSecond / kMsPerSecond); }

Instant Instant::from_seconds(std::int64_t s, std::uint32_t ns) {
    // A fraction is below one second; a larger one would order wrongly.
    return Instant{s, std::min<std::uint32_t>(ns, kNsPerSecond - 1), false};
}

Instant Instant::whole_second(std::int64_t s) { return Instant{s, 0, true}; }

bool sync_up_to_date(const SyncSide& s, const SyncSide& d, const SyncRules& rules, const SyncPolicy& policy) {
    if (s.size != d.size) return false;
    if (rules.size_only) return true;
    const std::optional<bool> same = checksums_agree(s, d, policy.checksum);
    if (same && policy.weight == ChecksumWeight::Settles) return *same;
    if (!times_allow(s, d, rules, policy)) return false;
    return !same || *same;
}

}  // namespace mirel::batch
