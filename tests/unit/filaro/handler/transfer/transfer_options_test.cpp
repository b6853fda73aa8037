// Transfer options: flags over profile over defaults, and the limiter text.

#include <gtest/gtest.h>

#include "filaro/handler/transfer/transfer_options.hpp"

namespace mirel::filaro {
namespace {

using cli::OverwriteStrategy;
using cli::ProgressGranularity;

// An empty profile and no flags leave the built-in values. Overwriting is the default, so Force
// applies without --force.
TEST(FilaroTransferOptions, Defaults) {
    auto o = resolve_transfer_options(Profile{}, transfer_option_flags(cli::CpArgs{}));
    ASSERT_TRUE(o) << o.error().message();
    // 20 MiB: 20 * 1,048,576 = 20,971,520.
    EXPECT_EQ(o->checkpoint_threshold, 20'971'520u);
    EXPECT_EQ(o->batch_concurrency, 16u);
    EXPECT_EQ(o->list_concurrency, 4u);
    EXPECT_EQ(o->multipart_concurrency, 4u);
    EXPECT_EQ(o->overwrite_strategy, OverwriteStrategy::Force);
    EXPECT_EQ(o->progress_granularity, ProgressGranularity::Part);
}

// Error rows pin the whole message; success rows pin the strategy, the granularity and the
// threshold, so a row also shows that the settings it does not touch keep their defaults.
TEST(FilaroTransferOptions, Table) {
    struct Case {
        const char* name;
        Profile profile;
        cli::CpArgs args;
        const char* error;  // nullptr: success
        // The defaults from here on let a row stop early. Rows are filled by position, so one that
        // sets the threshold must spell out the two fields before it.
        OverwriteStrategy overwrite = OverwriteStrategy::Force;
        ProgressGranularity granularity = ProgressGranularity::Part;
        std::uint64_t threshold = 20'971'520;
    };
    // Both helpers start from a default object and apply one setter, so a row shows just what
    // differs from an empty profile or a bare command.
    auto profile = [](auto set) { Profile p; set(p); return p; };
    auto args = [](auto set) { cli::CpArgs a; set(a); return a; };
    std::vector<Case> cases;
    // Blanks and case are ignored and the plural is accepted, so " Bytes " means Byte.
    cases.push_back({"granularity blanks", profile([](Profile& p) { p.progress_granularity = " Bytes "; }), {},
                     nullptr, OverwriteStrategy::Force, ProgressGranularity::Byte});
    cases.push_back({"granularity bad", profile([](Profile& p) { p.progress_granularity = "kb"; }), {},
                     "invalid progress_granularity 'kb': expected part or byte"});
    // skip_existing is another spelling of no-clobber.
    cases.push_back({"skip existing", profile([](Profile& p) { p.overwrite_strategy = "Skip_Existing"; }), {},
                     nullptr, OverwriteStrategy::NoClobber});
    // The message shows the lowered value: "Never" is reported as 'never'.
    cases.push_back({"overwrite bad", profile([](Profile& p) { p.overwrite_strategy = "Never"; }), {},
                     "invalid overwrite_strategy 'never': expected force, no-clobber, or newer"});
    // The two flags clash even though an explicit strategy is also given; Newer does not settle
    // the conflict.
    cases.push_back({"force and no-clobber", {}, args([](cli::CpArgs& a) {
                         a.force = a.no_clobber = true;
                         a.overwrite_strategy = OverwriteStrategy::Newer;
                     }),
                     "--force and --no-clobber cannot be used together"});
    // An explicit strategy wins over --force, and the pair is not an error.
    cases.push_back({"force with newer", {}, args([](cli::CpArgs& a) {
                         a.force = true;
                         a.overwrite_strategy = OverwriteStrategy::Newer;
                     }),
                     nullptr, OverwriteStrategy::Newer});
    // The flag decides first, so the profile's bad value is not reported.
    cases.push_back({"no-clobber flag", profile([](Profile& p) { p.overwrite_strategy = "bogus"; }),
                     args([](cli::CpArgs& a) { a.no_clobber = true; }), nullptr, OverwriteStrategy::NoClobber});
    // A zero flag counts as given: it is refused and does not fall back to the profile's 8.
    cases.push_back({"batch flag zero", profile([](Profile& p) { p.batch_concurrency = 8; }),
                     args([](cli::CpArgs& a) { a.batch_concurrency = 0; }),
                     "batch_concurrency must be a positive integer"});
    cases.push_back({"batch profile zero", profile([](Profile& p) { p.batch_concurrency = 0; }), {},
                     "batch_concurrency must be a positive integer"});
    cases.push_back({"multipart zero", {}, args([](cli::CpArgs& a) { a.multipart_concurrency = 0; }),
                     "multipart_concurrency must be a positive integer"});
    // Sizes are whole numbers only. Unlike the strategy above, the value is quoted in its original
    // case.
    cases.push_back({"fraction", {}, args([](cli::CpArgs& a) { a.checkpoint_threshold = "1.5MB"; }),
                     "invalid checkpoint_threshold '1.5MB': expected <number>[B|KB|MB|GB|TB]"});
    // Zero is a valid threshold, though not a valid concurrency. The profile's junk stays unread
    // because the flag is set.
    cases.push_back({"threshold zero", profile([](Profile& p) { p.checkpoint_threshold = "junk"; }),
                     args([](cli::CpArgs& a) { a.checkpoint_threshold = "0"; }), nullptr, OverwriteStrategy::Force,
                     ProgressGranularity::Part, 0});
    // The GiB spelling works although the error text lists just GB; 1 << 30 is 1,073,741,824
    // bytes.
    cases.push_back({"profile threshold", profile([](Profile& p) { p.checkpoint_threshold = "1GiB"; }), {}, nullptr,
                     OverwriteStrategy::Force, ProgressGranularity::Part, 1ull << 30});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto o = resolve_transfer_options(c.profile, transfer_option_flags(c.args));
        if (c.error) {
            ASSERT_FALSE(o);
            EXPECT_EQ(o.error().message(), c.error);
            // Bad flags, bad profile values and clashing flags share one exit code.
            EXPECT_EQ(o.error().exit_code(), 6);
            continue;
        }
        ASSERT_TRUE(o) << o.error().message();
        EXPECT_EQ(o->overwrite_strategy, c.overwrite);
        EXPECT_EQ(o->progress_granularity, c.granularity);
        EXPECT_EQ(o->checkpoint_threshold, c.threshold);
    }
}

// The table above refuses "never" as a profile strategy, so success here shows that the move does
// not read that profile setting.
TEST(FilaroTransferOptions, MoveAlwaysForces) {
    Profile p;
    p.overwrite_strategy = "never";
    cli::MvArgs m;
    m.force = true;
    auto o = resolve_mv_transfer_options(p, m);
    ASSERT_TRUE(o) << o.error().message();
    EXPECT_EQ(o->overwrite_strategy, OverwriteStrategy::Force);
}

TEST(FilaroTransferOptions, MultipartThresholdAndBatchOnly) {
    Profile p;
    EXPECT_EQ(*resolve_multipart_threshold(p, std::nullopt), 20'971'520u);
    // Zero is refused here, while checkpoint_threshold accepts it.
    EXPECT_EQ(resolve_multipart_threshold(p, "0").error().message(),
              "multipart_threshold must be a positive size that fits this platform");
    // With no flag the multipart threshold comes from the profile's checkpoint_threshold, yet the
    // error names multipart_threshold.
    p.checkpoint_threshold = "x";
    EXPECT_EQ(resolve_multipart_threshold(p, std::nullopt).error().message(),
              "invalid multipart_threshold 'x': expected <number>[B|KB|MB|GB|TB]");
    EXPECT_TRUE(reject_batch_options_for_single("qo-filaro cp", {}, false, {}, false, {}, {}));
    // One batch value, the final 2, is enough for a refusal. The message lists the whole group of
    // options and not the one that was used.
    auto r = reject_batch_options_for_single("qo-filaro cp", {}, false, {}, false, {}, 2);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "qo-filaro cp: --report-path/--report-failures-only/--manifest-path/--no-manifest/"
              "--batch-concurrency/--list-concurrency are only valid for batch mode");
}

TEST(FilaroTransferOptions, BandwidthLimiter) {
    struct Case {
        std::optional<std::string> text;
        bool ok;
        std::uint64_t capacity;  // 0: no limiter
    };
    // No text and "0" both mean no limit, but an empty text is an error. Units step by 1024 and
    // ignore case and blanks, so " 2 kb " is 2 * 1024 = 2048. The last row is about 1.1e23 bytes,
    // far above the 64-bit limit of about 1.8e19, and must be refused, not wrapped.
    const Case cases[] = {{std::nullopt, true, 0}, {"0", true, 0},           {"1MB", true, 1u << 20},
                          {" 2 kb ", true, 2048},  {"1.5MB", false, 0},      {"fast", false, 0},
                          {"", false, 0},          {"99999999999TB", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("<none>"));
        auto l = new_bandwidth_limiter(c.text);
        // This tests whether the text was accepted, not whether a limiter exists: an accepted "0"
        // holds a null one, which the capacity check below maps to 0.
        ASSERT_EQ(static_cast<bool>(l), c.ok);
        if (!c.ok) {
            // Reading the text is fine here because the row without one expects success and never
            // gets this far.
            EXPECT_EQ(l.error().message(), "invalid bandwidth limit '" + *c.text + "': expected <number>[B|KB|MB|GB|TB]");
            continue;
        }
        EXPECT_EQ(*l ? (*l)->capacity() : 0u, c.capacity);
    }
    // An empty string counts as not set.
    EXPECT_EQ(string_or_default("", "d"), "d");
    EXPECT_EQ(string_or_default("v", "d"), "v");
}

}  // namespace
}  // namespace mirel::filaro
