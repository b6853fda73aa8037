// The up-to-date rule of a sync under the two ways of weighing its facts: a
// checksum that settles it (with the service's time texts under
// --exact-timestamps), and one that can only veto what the times allow.
#include <gtest/gtest.h>

#include <limits>

#include "core/batch/sync_step.hpp"

namespace mirel::batch {
namespace {

// Checks the up-to-date decision and the instants it compares, both by table. The first table
// sends each source and destination pair through sync_up_to_date twice, once under a policy where
// the ETag decides and once where the CRC can only object, so a row shows where the two agree and
// where they part. The second table pins how Instant splits its input into seconds and a fraction,
// which the time comparisons of the first rest on. The tests share only constants and touch no
// files.
constexpr SyncPolicy kSettles{.checksum = SyncChecksum::ETag, .weight = ChecksumWeight::Settles,
                              .exact_compares_texts = true};
// Equal CRCs earn nothing here: with 7 on both sides and a newer source the answer is still no,
// while 7 against 8 turns an older source from yes to no. Time texts are ignored, so the exact
// rule looks at the instants alone.
constexpr SyncPolicy kVetoes{.checksum = SyncChecksum::Crc64, .weight = ChecksumWeight::Vetoes,
                             .exact_compares_texts = false};

// The fraction counts as known even when it is zero, which is why two equal fine(2) pass the exact
// rule and two second(2) do not.
Instant fine(std::int64_t s, std::uint32_t ns = 0) { return Instant::from_seconds(s, ns); }
Instant second(std::int64_t s) { return Instant::whole_second(s); }

// The first flag is size-only, the second exact timestamps; with neither, equal sizes and a source
// that is not newer are enough unless a checksum says otherwise.
constexpr SyncRules kPlain{}, kSizeOnly{true, false}, kExact{false, true};

TEST(SyncStep, RuleMatrixOfBothWeighings) {
    // A side lists size, instant, time text, ETag and CRC in that order. A text or checksum
    // missing on either side is left out of the decision, so the instants decide.
    struct Case {
        const char* name;
        SyncSide src, dst;
        SyncRules rules;
        bool settles, vetoes;  // up to date under each
    };
    // Sizes are weighed first, so 5 against 4 bytes fails even with equal checksums. When one side
    // knows only its second, the fraction drops out: 10.5 s against a listed 10 passes, 11 against
    // 10 does not. An unknown instant passes the plain rule but fails the exact one, which needs
    // proof that both are the same.
    const Case cases[] = {
        {"sizes differ, same checksums", {5, fine(1), {}, "e", 7}, {4, fine(2), {}, "e", 7}, kPlain, false, false},
        {"sizes differ, size-only", {5, fine(1)}, {4, fine(2)}, kSizeOnly, false, false},
        {"size-only reads nothing else", {4, fine(9), "t9", "e1", 1}, {4, fine(2), "t2", "e2", 2}, kSizeOnly, true,
         true},
        {"same etag, source newer", {4, fine(9), {}, "e"}, {4, fine(2), {}, "e"}, kPlain, true, false},
        {"other etag, source older", {4, fine(1), {}, "e1"}, {4, fine(2), {}, "e2"}, kPlain, false, true},
        {"other crc, source older", {4, fine(1), {}, {}, 7}, {4, fine(2), {}, {}, 8}, kPlain, true, false},
        {"same crc, source newer", {4, fine(9), {}, {}, 7}, {4, fine(2), {}, {}, 7}, kPlain, false, false},
        {"one checksum unknown, source older", {4, fine(1), {}, "e", 7}, {4, fine(2)}, kPlain, true, true},
        {"one checksum unknown, source newer", {4, fine(9), {}, "e", 7}, {4, fine(2)}, kPlain, false, false},
        {"same instant", {4, fine(3, 5)}, {4, fine(3, 5)}, kPlain, true, true},
        {"source a nanosecond newer", {4, fine(3, 6)}, {4, fine(3, 5)}, kPlain, false, false},
        {"within the second a listing knows", {4, fine(10, 500'000'000)}, {4, second(10)}, kPlain, true, true},
        {"a second after what a listing knows", {4, fine(11)}, {4, second(10)}, kPlain, false, false},
        {"listing a second newer than the file", {4, second(11)}, {4, fine(10, 500'000'000)}, kPlain, false, false},
        {"an instant unknown", {4, {}}, {4, fine(2)}, kPlain, true, true},
        {"exact: same texts, other instants", {4, fine(9), "t"}, {4, fine(2), "t"}, kExact, true, false},
        {"exact: other texts, same instants", {4, fine(2), "t1"}, {4, fine(2), "t2"}, kExact, false, true},
        {"exact: one text only", {4, fine(2), "t"}, {4, fine(2)}, kExact, true, true},
        {"exact: same fine instants", {4, fine(2, 7)}, {4, fine(2, 7)}, kExact, true, true},
        {"exact: destination newer", {4, fine(2, 7)}, {4, fine(2, 9)}, kExact, false, false},
        {"exact: whole seconds only", {4, second(2)}, {4, second(2)}, kExact, false, false},
        {"exact: a listing against a file", {4, second(2)}, {4, fine(2)}, kExact, false, false},
        {"exact: an instant unknown", {4, {}}, {4, {}}, kExact, false, false},
        {"exact: same etag wins", {4, fine(9), {}, "e"}, {4, fine(2), {}, "e"}, kExact, true, false},
        {"exact: other crc, same instants", {4, fine(2), {}, {}, 7}, {4, fine(2), {}, {}, 8}, kExact, true, false},
        {"before the epoch: source older", {4, Instant::from_milliseconds(-1)}, {4, Instant::from_milliseconds(0)},
         kPlain, true, true},
        {"before the epoch: source newer", {4, Instant::from_nanoseconds(0)}, {4, Instant::from_nanoseconds(-1)},
         kPlain, false, false},
        {"before the epoch: within a listed second", {4, Instant::from_nanoseconds(-1)}, {4, second(-1)}, kPlain,
         true, true},
        // Far beyond what one count of nanoseconds holds (the year 3000).
        {"far instants: source newer", {4, fine(32'503'680'000, 1)}, {4, second(32'503'679'999)}, kPlain, false,
         false},
        {"far instants: within a second", {4, fine(32'503'680'000, 1)}, {4, second(32'503'680'000)}, kPlain, true,
         true},
        {"the last instant", {4, fine(std::numeric_limits<std::int64_t>::max(), 999'999'999)},
         {4, fine(std::numeric_limits<std::int64_t>::min())}, kPlain, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sync_up_to_date(c.src, c.dst, c.rules, kSettles), c.settles) << c.name;
        EXPECT_EQ(sync_up_to_date(c.src, c.dst, c.rules, kVetoes), c.vetoes) << c.name;
    }
}

// Seconds round down, not towards zero, so that the fraction stays non-negative: -1 ns becomes
// second -1 plus 999'999'999 ns.
TEST(SyncStep, InstantsSplitIntoSecondsAndAFractionBelowOne) {
    struct Case {
        Instant made;
        std::int64_t seconds;
        std::uint32_t nanoseconds;
    };
    // An oversized fraction is capped, not carried: 5 s with 2'000'000'000 ns stays in second 5
    // and does not become 7. The smallest nanosecond count gives -9'223'372'037 s plus 145'224'192
    // ns, one second below what truncation would give.
    const Case cases[] = {
        {Instant::from_nanoseconds(1'500'000'000), 1, 500'000'000},
        {Instant::from_nanoseconds(-1), -1, 999'999'999},
        {Instant::from_nanoseconds(std::numeric_limits<std::int64_t>::min()), -9'223'372'037, 145'224'192},
        {Instant::from_milliseconds(1'234), 1, 234'000'000},
        {Instant::from_milliseconds(-1), -1, 999'000'000},
        {Instant::from_milliseconds(std::numeric_limits<std::int64_t>::max()), 9'223'372'036'854'775, 807'000'000},
        {Instant::from_seconds(5, 2'000'000'000), 5, 999'999'999},
        {Instant::whole_second(7), 7, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.made.seconds, c.seconds);
        EXPECT_EQ(c.made.nanoseconds, c.nanoseconds) << c.seconds;
    }
    // The precision is a flag of its own, since a fraction of zero cannot tell a time known to the
    // second from one that falls exactly on it.
    EXPECT_TRUE(Instant::whole_second(7).whole_seconds);
    EXPECT_FALSE(Instant::from_milliseconds(7).whole_seconds);
}

}  // namespace
}  // namespace mirel::batch
