// Option parsers, target rules, ls entry shaping, du folding and plan figures.
#include <limits>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/test_support.hpp"
#include "zub/handler/high_level/commands.hpp"
#include "zub/handler/high_level/entry.hpp"
#include "zub/handler/listing/targets.hpp"

namespace mirel::zub::high_level {
namespace {

// Each parser's accepted spellings stand next to its refusals. A refusal comes back as an empty or
// failed result, so every value is checked with EXPECT_FALSE before a caller could dereference it.
TEST(HighLevelSupport, ParsersTable) {
    EXPECT_EQ(*parse_range_option("0-1023"), "bytes=0-1023");
    EXPECT_EQ(*parse_range_option("bytes=5-5"), "bytes=5-5");
    // In turn: reversed bounds, letters, no dash, a second dash, an open start, and a start of
    // twenty nines, which is above the 64-bit maximum of 18446744073709551615.
    for (auto bad : {"10-5", "a-b", "5", "1-2-3", "-5", "99999999999999999999-1"})
        EXPECT_FALSE(parse_range_option(bad)) << bad;
    EXPECT_EQ(*parse_presign_method("put"), "PUT");
    EXPECT_FALSE(parse_presign_method("POST"));
    // The unit changes at exactly 1024, and 1536 / 1024 gives 1.50. TiB is the last unit, so 2^50
    // bytes print as 1024.00 TiB and not as one of a larger unit.
    EXPECT_EQ(human_size(1023), "1023 B");
    EXPECT_EQ(human_size(1024), "1.00 KiB");
    EXPECT_EQ(human_size(1536), "1.50 KiB");
    EXPECT_EQ(human_size(1ull << 50), "1024.00 TiB");
    // The plus sign means "at least", and GB counts in powers of two here: 1 GB is 2^30 bytes, not
    // 10^9.
    auto s = parse_zub_size_filter("+1GB");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->relation, SizeRelation::AtLeast);
    EXPECT_EQ(s->bytes, 1ull << 30);
    EXPECT_FALSE(parse_zub_size_filter("12x"));
    // 99999999999 times 2^40 is about 1.1e23, well past 64 bits. The filter is refused, where a
    // wrapped product would quietly select the wrong objects.
    EXPECT_FALSE(parse_zub_size_filter("99999999999TB"));
    // A fixed clock makes the cutoff exact: two hours are 7200 seconds, so the result is 992800.
    // Blanks around the sign and capitals in the unit are accepted.
    auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1000000));
    auto m = parse_zub_mtime_filter(" - 2 Hours", now);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->sign, '-');
    EXPECT_EQ(m->cutoff, 1000000 - 7200);
    EXPECT_FALSE(parse_zub_mtime_filter("7w", now));
    // This many days is about 8.64e18 seconds, which still fits a signed 64-bit integer, so a
    // check for overflow of the seconds alone would let it through.
    EXPECT_FALSE(parse_zub_mtime_filter("99999999999999d", now));
    // Three date forms give seconds since the epoch. The fraction is dropped, and an offset is
    // taken off: 01:00 at +01:00 is midnight UTC, hence 0.
    EXPECT_EQ(parse_listing_time("1970-01-02T00:00:00.123Z"), 86400);
    EXPECT_EQ(parse_listing_time("1970-01-01T01:00:00+01:00"), 0);
    EXPECT_EQ(parse_listing_time("Fri, 02 Jan 1970 00:00:00 GMT"), 86400);
    EXPECT_FALSE(parse_listing_time("yesterday"));
    // A pattern with a wildcard must cover the name to its end, so ".log.gz" fails. A pattern
    // without one matches anywhere inside, as "log" does in "catalog".
    EXPECT_TRUE(name_matches("*.log", "a/b.log"));
    EXPECT_FALSE(name_matches("*.log", "a/b.log.gz"));
    EXPECT_TRUE(name_matches("log", "x/catalog"));
    EXPECT_TRUE(glob_match("a?c*", "abcdef"));
}

// The messages name the option and quote the value as typed.
TEST(HighLevelSupport, OptionValueMessages) {
    // Values and errors are both reduced to text, so one table can hold good and bad input for
    // three different parsers.
    struct Case {
        Result<std::string> got;
        const char* want;  // the value, or the error message
    };
    // Writes the relation and the byte count as one string, such as ">=10485760" for "+10m" (10
    // times 1048576).
    auto size = [](std::string_view t) -> Result<std::string> {
        auto r = parse_zub_size_filter(t);
        if (!r) return fail(r.error());
        const char* rel = r->relation == SizeRelation::AtLeast ? ">=" : r->relation == SizeRelation::AtMost ? "<=" : "==";
        return std::string(rel) + std::to_string(r->bytes);
    };
    // The parsed map holds default prices too, so ARCHIVE and COLD_ARCHIVE appear without being
    // given. Class names are upper-cased before they are stored, which is why "standard=0.2" and
    // "STANDARD=0.3" are one entry and the later one wins. An unknown class such as CUSTOM is
    // kept.
    auto prices = [](std::vector<std::string> v) -> Result<std::string> {
        auto r = parse_zub_storage_prices(v);
        if (!r) return fail(r.error());
        std::string out;
        for (const auto& [k, p] : *r) out += k + "=" + fmt::format("{}", p) + ";";
        return out;
    };
    // Range bounds are parsed and printed again, so 007 becomes 7. The "bytes=" prefix is matched
    // by case: "Bytes=0" is taken for a start bound and fails as a number. 18446744073709551616 is
    // 2^64, one more than the largest end allowed. Sizes take whole numbers only, so 1.5MB is
    // refused, while prices accept exponents but no hexadecimal.
    const Case cases[] = {
        {parse_range_option(" 0-99 "), "bytes=0-99"},
        {parse_range_option("bytes=007-10"), "bytes=7-10"},
        {parse_range_option("Bytes=0-1"), "invalid --range 'Bytes=0-1': range bounds must be decimal bytes"},
        {parse_range_option("bytes="), "invalid --range 'bytes=': expected START-END or bytes=START-END"},
        {parse_range_option("100-"), "invalid --range '100-': range bounds must be decimal bytes"},
        {parse_range_option("0-18446744073709551616"), "invalid --range '0-18446744073709551616': end is out of range"},
        {parse_range_option("10-5"), "invalid --range '10-5': start must be <= end"},
        {size("+10m"), ">=10485760"},
        {size("-1KiB"), "<=1024"},
        {size("100"), "==100"},
        {size("+1.5MB"), "invalid --size filter '+1.5MB': expected [+|-]<number>[B|KB|MB|GB|TB]"},
        {size("+10x"), "invalid --size filter '+10x': expected [+|-]<number>[B|KB|MB|GB|TB]"},
        {prices({"standard=0.2", "STANDARD=0.3", "CUSTOM=1", "ia=1e-2"}),
         "ARCHIVE=0.033;COLD_ARCHIVE=0.016;CUSTOM=1;IA=0.01;STANDARD=0.3;"},
        {prices({"STANDARD="}), "invalid --storage-price 'STANDARD=': cannot parse float from empty string"},
        {prices({"STANDARD=0x10"}), "invalid --storage-price 'STANDARD=0x10': invalid float literal"},
        {prices({"STANDARD"}), "--storage-price expects CLASS=PRICE, got 'STANDARD'"},
        {prices({"STANDARD=-1"}), "--storage-price must be non-negative, got 'STANDARD=-1'"},
    };
    // A row that should fail but parses shows its value against the wanted message, so the failure
    // explains itself.
    for (const auto& c : cases) EXPECT_EQ(c.got ? *c.got : c.got.error().message(), c.want);
}

TEST(HighLevelSupport, TargetsAndFolders) {
    // The arguments are the positional target, the bucket, the key and the command name. Bucket
    // and key together are joined into one URI.
    EXPECT_EQ(*resolve_object_target(std::nullopt, std::string("b"), std::string("k"), "qo-zub stat"), "zub://b/k");
    // A whole URI given as the bucket is refused, with a hint to pass it as the positional target
    // instead.
    auto bad = resolve_object_target(std::nullopt, std::string("zub://b"), std::nullopt, "qo-zub stat");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().message().find("use the positional"), std::string::npos);
    EXPECT_FALSE(resolve_object_target(std::nullopt, std::nullopt, std::nullopt, "qo-zub du"));
    EXPECT_FALSE(parse_zub_uri("zub://", true));
    EXPECT_FALSE(parse_zub_uri("zub://b", false));
    EXPECT_FALSE(parse_zub_uri("ZUB://b/k", true));
    // A lone slash after the bucket means no key at all, not an empty one.
    EXPECT_FALSE(parse_zub_uri("zub://b/", true)->key);
    // A scheme typed twice is read as one. With nothing after the second scheme there is still no
    // bucket, so that form fails below.
    auto doubled = parse_zub_uri("zub://zub://b/k", false);
    ASSERT_TRUE(doubled);
    EXPECT_EQ(doubled->bucket, "b");
    EXPECT_EQ(doubled->key, "k");
    EXPECT_FALSE(parse_zub_uri("zub://zub://", true));
    EXPECT_FALSE(require_bucket_only_target("zub://b/k"));
    auto plan = plan_mkdir(std::string("zub://b//a/b"), std::nullopt, std::nullopt);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->folder_key, "a/b/");
    EXPECT_FALSE(plan_mkdir(std::string("zub://b//"), std::nullopt, std::nullopt));
    // With true, every ancestor comes before its child, which suits creating them in order, and
    // the empty part in "a//b" is skipped. With false only the folder itself is returned.
    EXPECT_EQ(parent_folder_keys("a//b/c/", true), (std::vector<std::string>{"a/", "a/b/", "a/b/c/"}));
    EXPECT_EQ(parent_folder_keys("a/b/", false), (std::vector<std::string>{"a/b/"}));
}

TEST(HighLevelSupport, LsEntries) {
    std::vector<ListedObject> objects{{.key = "dir/"}, {.key = "dir/a/"}, {.key = "dir/b", .size = 5},
                                      {.key = "dir/c", .last_modified = "2020", .size = 1}};
    std::vector<std::string> prefixes{"dir/a/", "dir/z/"};
    // "dir/" is the marker of the listed folder itself and disappears. "dir/a/" is also a marker
    // and is already among the prefixes, so it must not show up twice. Two real objects remain,
    // dir/b and dir/c.
    fold_directory_markers(objects, prefixes, std::string("dir/"));
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(prefixes, (std::vector<std::string>{"dir/a/", "dir/z/"}));
    auto entries = build_ls_entries(objects, prefixes);
    // Directories have no size and come first, then objects by growing size: dir/c with 1, dir/b
    // with 5.
    ASSERT_TRUE(sort_ls_entries(entries, std::string("size")));
    EXPECT_EQ(entries[0].key, "dir/a/");
    EXPECT_EQ(entries.back().key, "dir/b");
    // Entries without a date sort before dated ones, so the only dated entry, dir/c, comes last.
    ASSERT_TRUE(sort_ls_entries(entries, std::string("last-modified")));
    EXPECT_EQ(entries.back().key, "dir/c");
    EXPECT_FALSE(sort_ls_entries(entries, std::string("Size")));
    // Names are trimmed and empty ones skipped. If nothing is left, as with " , ", the default
    // columns apply.
    EXPECT_EQ(parse_ls_columns(std::string(" key, ,size "), {"d"}), (std::vector<std::string>{"key", "size"}));
    EXPECT_EQ(parse_ls_columns(std::string(" , "), {"d"}), (std::vector<std::string>{"d"}));
}

TEST(HighLevelSupport, DuFolding) {
    // The 2 is how many of the largest objects are kept. Seven are added below, and only the top
    // two stay, largest first.
    DuStats s = new_du_stats(2);
    // The sizes sit on each side of a histogram limit, and the upper limit belongs to the lower
    // bucket: 1024 is in 0-1K, 1025 in 1K-1M, and only 104857601 is above 100M.
    for (std::uint64_t size : {1024ull, 1025ull, 1048576ull, 1048577ull, 104857600ull, 104857601ull})
        add_du_object(s, std::string("p/"), ListedObject{.key = "p/x/y/f.TXT", .size = size}, std::uint32_t{1});
    // Without a size this object counts as 0 bytes, which makes it the second entry in 0-1K. It
    // lies directly under the prefix and so is counted in the directory ".". Its name gives the
    // type "bashrc", and "ia" is stored as "IA".
    add_du_object(s, std::string("p/"), ListedObject{.key = "p/.bashrc", .storage_class = "ia"}, std::nullopt);
    EXPECT_EQ(s.count, 7u);
    EXPECT_EQ(s.size_histogram["0-1K"].count, 2u);
    EXPECT_EQ(s.size_histogram["1K-1M"].count, 2u);
    EXPECT_EQ(s.size_histogram[">100M"].count, 1u);
    EXPECT_EQ(s.file_types["txt"].count, 6u);
    EXPECT_EQ(s.file_types["bashrc"].count, 1u);
    EXPECT_EQ(s.directories["x"].count, 6u);
    EXPECT_EQ(s.directories["."].count, 1u);
    EXPECT_EQ(s.storage_classes["IA"].count, 1u);
    ASSERT_EQ(s.largest.size(), 2u);
    EXPECT_EQ(s.largest[0].size, 104857601u);
    EXPECT_FALSE(parse_zub_storage_prices({"STANDARD=-1"}));
    auto prices = parse_zub_storage_prices({"ia=0.5"});
    ASSERT_TRUE(prices);
    EXPECT_EQ(prices->at("IA"), 0.5);
    // Prices and statistics both hold class names in upper case; the cost finds a price for "IA"
    // only because the two spellings meet.
    auto cost = estimate_du_cost(s, *prices, 0);
    EXPECT_EQ(cost["by_storage_class"]["IA"]["priced"], true);
}

// A listing may claim sizes near the limit: totals hold at the largest value
// instead of wrapping to a small one, in one run and across merged runs.
TEST(HighLevelSupport, DuTotalsNearTheLimitHold) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    DuStats a = new_du_stats(1), b = new_du_stats(1);
    // Each object is 2^63 bytes. Two of them in the first run make 2^64, one more than fits, and a
    // plain sum would wrap to 0. The second run gets one object for the merge.
    for (DuStats* s : {&a, &a, &b})
        add_du_object(*s, std::nullopt, ListedObject{.key = "d/f.bin", .size = kMax / 2 + 1}, std::nullopt);
    EXPECT_EQ(a.total_bytes, kMax);
    EXPECT_EQ(a.file_types.at("bin").bytes, kMax);
    EXPECT_EQ(a.directories.at("d").bytes, kMax);
    EXPECT_EQ(a.size_histogram.at(">100M").bytes, kMax);
    // An object listed without a storage class is counted as STANDARD.
    EXPECT_EQ(a.storage_classes.at("STANDARD").bytes, kMax);
    // Adding 2^63 to the held maximum would wrap to 2^63 - 1, so the merge needs the same limit as
    // the adding. The object count is not affected and stays exact.
    merge_du_stats(a, std::move(b));
    EXPECT_EQ(a.count, 3u);
    EXPECT_EQ(a.total_bytes, kMax);
    EXPECT_EQ(a.size_histogram.at(">100M").bytes, kMax);
}

TEST(HighLevelPlanFigures, DurationAndTruncation) {
    test::EnvGuard edition("MIREL_ZUB_CONFIG_BINARY", "qo-zub");
    HighLevelCommandSpec spec;
    spec.command = "qo-zub rm";
    spec.target = "zub://b/p/";
    spec.risk = RiskLevel::Critical;
    GlobalArgs g;
    struct Case {
        std::size_t n;
        std::string duration;
        bool truncated;
    };
    // The estimate is 5 ms an object: 199 give 995 ms, 200 reach a full second and change the
    // unit, and 10001 give 50005 ms, shown as 50.0s. Only the last count is over kPreviewCap, so
    // only there is the preview truncated.
    for (const Case& c : {Case{199, "995ms", false}, Case{200, "1.0s", false}, Case{10001, "50.0s", true}}) {
        std::vector<std::uint64_t> sizes(c.n, 2);
        auto plan = build_high_level_plan(g, spec, {}, Profile{}, sizes, c.n);
        ASSERT_TRUE(plan.impact);
        EXPECT_EQ(plan.impact->estimated_duration, c.duration);
        EXPECT_EQ(plan.impact->preview_truncated, c.truncated);
        // The count reported stops at the cap, so a reader must look at preview_truncated before
        // taking it as the whole.
        EXPECT_EQ(plan.impact->affected_objects, std::min<std::size_t>(c.n, kPreviewCap));
    }
    // Sizes that are known but empty still give an impact section, only without a duration.
    auto empty = build_high_level_plan(g, spec, {}, Profile{}, std::vector<std::uint64_t>{}, 0);
    EXPECT_FALSE(empty.impact->estimated_duration);
    Profile p;
    p.checkpoint_dir = "~/.zub/checkpoints/";
    // The slash that ends the configured directory is not doubled, and the tilde stays as written.
    EXPECT_EQ(build_high_level_plan(g, spec, {}, p, std::nullopt, 0).checkpoint.directory, "~/.zub/checkpoints/qo-zub");
}

}  // namespace
}  // namespace mirel::zub::high_level
