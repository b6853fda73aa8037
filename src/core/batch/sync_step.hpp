#pragma once
// The up-to-date rule of a sync: whether one source entry must be copied over
// its destination entry. Every family compares the same facts (sizes, the
// instants of last modification, a checksum); how much each fact weighs is
// the family's policy.

#include <cstdint>
#include <optional>
#include <string>

namespace mirel::batch {

// An instant of last modification. Held as seconds and a fraction, so that
// no time a file system or a service reports can overflow a count.
struct Instant {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;  // below the second, 0..999'999'999
    // Only the second is known (a time cut to whole seconds): the true
    // instant lies anywhere within it.
    bool whole_seconds = false;

    static Instant from_nanoseconds(std::int64_t ns);
    static Instant from_milliseconds(std::int64_t ms);
    static Instant from_seconds(std::int64_t s, std::uint32_t ns = 0);
    static Instant whole_second(std::int64_t s);
};

// What is known of one side of a comparison; a fact not known is left out.
struct SyncSide {
    std::uint64_t size = 0;
    std::optional<Instant> modified{};
    // The instant as the service wrote it, for a byte-for-byte comparison.
    std::optional<std::string> modified_text{};
    std::optional<std::string> etag{};
    std::optional<std::uint64_t> crc64{};
};

// The command's flags.
struct SyncRules {
    bool size_only = false;
    bool exact_timestamps = false;
};

enum class SyncChecksum : std::uint8_t { ETag, Crc64 };

enum class ChecksumWeight : std::uint8_t {
    // Two known checksums decide alone: equal ones are up to date whatever
    // the times say, different ones copy.
    Settles,
    // Two known checksums that differ copy; equal ones leave it to the times.
    Vetoes,
};

// How one family weighs the facts.
struct SyncPolicy {
    SyncChecksum checksum = SyncChecksum::ETag;  // the one checksum compared
    ChecksumWeight weight = ChecksumWeight::Settles;
    // Under --exact-timestamps, two sides that both carry the service's text
    // of the instant are compared by that text; otherwise by the instants,
    // which must both be known finer than the second.
    bool exact_compares_texts = false;
};

// True when the destination needs no copy. Sizes that differ always copy;
// --size-only reads nothing else. Then the checksum as the policy weighs it,
// and the instants: without --exact-timestamps a source modified after the
// destination copies (compared by the second when either side knows only
// the second; an unknown instant copies nothing), with it only equal
// instants are up to date.
bool sync_up_to_date(const SyncSide& source, const SyncSide& destination, const SyncRules& rules,
                     const SyncPolicy& policy);

}  // namespace mirel::batch
