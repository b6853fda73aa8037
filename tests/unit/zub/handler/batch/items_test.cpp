// Transfer option precedence and messages, the item mapping rules and the
// local walk of the batch drivers, and the bounded standard-input reads.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/transfer_options.hpp"
#include "support/test_support.hpp"
#include "zub/handler/batch/item_tasks.hpp"
#include "zub/handler/batch/items.hpp"
#include "zub/handler/batch/requests.hpp"
#include "zub/handler/transfer/checkpoint.hpp"

namespace mirel::zub {
namespace {
namespace fs = std::filesystem;

// Makes an owned string, so messages compare equal to literals and to texts joined with +.
std::string msg(const CliError& e) { return std::string(e.message()); }

TEST(TransferOptions, DefaultsAndThresholdSpellings) {
    Profile p;
    auto d = resolve_transfer_options(p, {});
    ASSERT_TRUE(d);
    // 20 * 1024 * 1024, so the units are powers of 1024. With an empty profile and no flags, each
    // field shows its built-in default.
    EXPECT_EQ(d->checkpoint_threshold, 20971520u);
    EXPECT_EQ(d->batch_concurrency, 16u);
    EXPECT_EQ(d->list_concurrency, 4u);
    EXPECT_EQ(d->multipart_concurrency, 4u);
    EXPECT_EQ(d->overwrite_strategy, OverwriteStrategy::Force);
    EXPECT_EQ(d->progress_granularity, ProgressGranularity::Part);
    // Case, outer blanks, a blank before the unit and the iB form are all accepted, and a bare
    // number counts bytes. 20480k is 20480 * 1024, the same 20971520.
    for (std::string t : {"20mb", " 20 MiB ", "20971520", "20480k"}) {
        TransferOptionFlags f;
        f.checkpoint_threshold = t;
        auto r = resolve_transfer_options(p, f);
        ASSERT_TRUE(r) << t;
        EXPECT_EQ(r->checkpoint_threshold, 20971520u) << t;
    }
    // A fraction, a sign, extra letters after a unit and an unknown unit are all refused. The
    // message quotes the text as given, so " 7x " keeps its blanks, unlike the enum options, whose
    // messages show the trimmed, lower-case form.
    for (std::string t : {"1.5GB", "-1", "20 MBs", " 7x "}) {
        TransferOptionFlags f;
        f.checkpoint_threshold = t;
        auto r = resolve_transfer_options(p, f);
        ASSERT_FALSE(r) << t;
        EXPECT_EQ(r.error().exit_code(), 6);
        EXPECT_EQ(msg(r.error()), "invalid checkpoint_threshold '" + t + "': expected <number>[B|KB|MB|GB|TB]");
    }
    // Zero is a valid checkpoint threshold, whereas resolve_multipart_threshold refuses it.
    TransferOptionFlags zero;
    zero.checkpoint_threshold = "0";
    ASSERT_TRUE(resolve_transfer_options(p, zero));
}

TEST(TransferOptions, FlagBeatsProfileAndFirstFailureWins) {
    Profile p;
    p.batch_concurrency = 8;
    p.list_concurrency = 0;
    TransferOptionFlags f;
    // The flag's 0 is reported although the profile holds a usable 8: a flag that is set replaces
    // the profile value even when it is invalid, with no falling back. Both fields are wrong here,
    // and the batch one is reported first.
    f.batch_concurrency = 0;
    f.list_concurrency = 0;
    auto r = resolve_transfer_options(p, f);
    ASSERT_FALSE(r);
    EXPECT_EQ(msg(r.error()), "batch_concurrency must be a positive integer");
    // With the first field mended, the same call gets as far as the next check, list_concurrency.
    f.batch_concurrency = 3;
    r = resolve_transfer_options(p, f);
    ASSERT_FALSE(r);
    EXPECT_EQ(msg(r.error()), "list_concurrency must be a positive integer");
    // The profile still holds list_concurrency 0, yet the call succeeds, because only the value
    // that wins is checked.
    f.list_concurrency = 2;
    r = resolve_transfer_options(p, f);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->batch_concurrency, 3u);
    EXPECT_EQ(r->list_concurrency, 2u);
    p.checkpoint_threshold = "bad";
    f.multipart_concurrency = 0;
    r = resolve_transfer_options(p, f);
    ASSERT_FALSE(r);  // the threshold is checked first
    EXPECT_EQ(msg(r.error()), "invalid checkpoint_threshold 'bad': expected <number>[B|KB|MB|GB|TB]");
}

// Rows run from strongest to weakest rule. The two switches together fail even when a strategy
// flag is given; then the flag wins over either switch, a switch over the profile, and the profile
// over the Force default. A bad profile value such as "keep" therefore goes unnoticed until
// nothing above it decides, as in the last row.
TEST(TransferOptions, OverwriteStrategyTable) {
    using O = OverwriteStrategy;
    struct Case {
        std::optional<O> flag;
        bool force, no_clobber;
        std::optional<std::string> profile;
        // Empty means the row expects a refusal, with the text in error and exit code 6.
        std::optional<O> want;
        std::string error;
    };
    const Case cases[] = {
        {O::Newer, true, true, {}, {}, "--force and --no-clobber cannot be used together"},
        {O::NoClobber, true, false, {}, O::NoClobber, ""},
        {{}, true, false, "keep", O::Force, ""},
        {O::Newer, false, true, {}, O::Newer, ""},
        {{}, false, true, "keep", O::NoClobber, ""},
        {O::Force, false, false, "keep", O::Force, ""},
        {{}, false, false, {}, O::Force, ""},
        {{}, false, false, "  Skip_Existing ", O::NoClobber, ""},
        {{}, false, false, "IF-NEWER", O::Newer, ""},
        {{}, false, false, "overwrite", O::Force, ""},
        {{}, false, false, " Keep ", {}, "invalid overwrite_strategy 'keep': expected force, no-clobber, or newer"},
    };
    for (const auto& c : cases) {
        auto r = resolve_overwrite_strategy(c.flag, c.force, c.no_clobber, c.profile);
        if (c.want) {
            ASSERT_TRUE(r) << c.profile.value_or("-");
            EXPECT_EQ(*r, *c.want) << c.profile.value_or("-");
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(msg(r.error()), c.error);
            EXPECT_EQ(r.error().exit_code(), 6);
        }
    }
}

TEST(TransferOptions, GranularityThresholdAndSingleMode) {
    // The plural and mixed case are accepted as a spelling of Byte.
    EXPECT_EQ(*resolve_progress_granularity(std::nullopt, std::string("Bytes")), ProgressGranularity::Byte);
    // BLOCK is not a valid granularity, as the next call shows, but the flag decides first and the
    // profile text does no harm.
    EXPECT_EQ(*resolve_progress_granularity(ProgressGranularity::Part, std::string("BLOCK")), ProgressGranularity::Part);
    auto bad = resolve_progress_granularity(std::nullopt, std::string(" BLOCK"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(msg(bad.error()), "invalid progress_granularity 'block': expected part or byte");

    Profile p;
    p.checkpoint_threshold = "64MB";
    // With no multipart value given, the profile's checkpoint_threshold supplies it: 64 * 1024 *
    // 1024 = 67108864.
    EXPECT_EQ(*resolve_multipart_threshold(p, std::nullopt), 67108864u);
    // The given 0 is not taken as unset: it overrides the profile's 64MB and is then refused.
    auto zero = resolve_multipart_threshold(p, std::string("0"));
    ASSERT_FALSE(zero);
    EXPECT_EQ(msg(zero.error()), "multipart_threshold must be a positive size that fits this platform");

    // A single batch-only option is enough to refuse the call, and the message lists the whole
    // group rather than the one that was set.
    auto single = reject_batch_options_for_single("qo-zub cp", std::nullopt, true, std::nullopt, false, std::nullopt,
                                                  std::nullopt);
    ASSERT_FALSE(single);
    EXPECT_EQ(msg(single.error()),
              "qo-zub cp: --report-path/--report-failures-only/--manifest-path/--no-manifest/--batch-concurrency/"
              "--list-concurrency are only valid for batch mode");
    EXPECT_TRUE(reject_batch_options_for_single("qo-zub cp", {}, false, {}, false, {}, {}));
    // A directory other than the default only loses its trailing slash; no edition folder is added
    // to it.
    EXPECT_EQ(transfer::edition_scoped_dir("/data/reports/", "~/.zub/reports", true), "/data/reports");
    // The slash goes before the comparison with the default, so this spelling still counts as the
    // default and gets the edition folder, zub for true and qo-zub for false.
    EXPECT_EQ(transfer::edition_scoped_dir("~/.zub/reports/", "~/.zub/reports", true), "~/.zub/reports/zub");
    EXPECT_EQ(transfer::edition_scoped_dir("~/.zub/reports", "~/.zub/reports", false), "~/.zub/reports/qo-zub");
    // The home folder and the root keep the slash that makes them what they are.
    EXPECT_EQ(transfer::edition_scoped_dir("~/", "~/.zub/reports", false), "~/");
    // A run of slashes after ~ shrinks to the one that has to stay.
    EXPECT_EQ(transfer::edition_scoped_dir("~//", "~/.zub/reports", false), "~/");
    EXPECT_EQ(transfer::edition_scoped_dir("/", "~/.zub/reports", false), "/");
    // Only a bare ~ keeps its slash. ~x is an ordinary name here, so its slash is dropped.
    EXPECT_EQ(transfer::edition_scoped_dir("~x/", "~/.zub/reports", false), "~x");
}

// Both families refuse a report format other than the built-in one with one
// message, before any directory is made; a given --report-path is taken as is.
TEST(TransferOptions, ReportFormatOfTheProfile) {
    struct Case {
        std::optional<std::string> format;
        std::string error;
    };
    const Case cases[] = {{std::nullopt, ""},
                          {"csv", ""},
                          {"CSV", "unsupported batch_report_format 'CSV': only csv is supported"},
                          {"json", "unsupported batch_report_format 'json': only csv is supported"}};
    for (const auto& c : cases) {
        // A new directory for each case, so the check that "reports" does not exist can't be upset
        // by an accepted case that ran earlier.
        test::TempDir dir;
        Profile p;
        p.batch_report_format = c.format;
        p.batch_report_dir = (dir.path() / "reports").string();
        auto checked = check_batch_report_format(p);
        auto path = resolve_report_path(EditionContext{}, p, std::nullopt, "qo-zub cp");
        if (c.error.empty()) {
            EXPECT_TRUE(checked);
            ASSERT_TRUE(path) << path.error().message();
            // Only the folder is compared; the generated file name is left open.
            EXPECT_EQ(fs::path(*path).parent_path(), dir.path() / "reports");
        } else {
            ASSERT_FALSE(path);
            EXPECT_EQ(msg(path.error()), c.error);
            EXPECT_EQ(msg(checked.error()), c.error);
            EXPECT_FALSE(fs::exists(dir.path() / "reports"));
        }
        // Runs for the refused formats too: an explicit path is returned even when the profile
        // says json.
        EXPECT_EQ(*resolve_report_path(EditionContext{}, p, std::string("/r.csv"), "qo-zub cp"), "/r.csv");
    }
}

TEST(ItemKeys, DepthOrderSlashesAndPrefixes) {
    std::vector<std::string> keys{"a/b", "a/c", "a/bb", "a/b/c", "a/b"};
    // Deeper keys come first, so a/b/c leads. At equal depth the longer a/bb precedes a/b, and a/b
    // precedes a/c in ascending order. The second a/b is dropped.
    sort_dedup_strings(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"a/b/c", "a/bb", "a/b", "a/c"}));
    // A run of trailing slashes becomes one. Input with nothing but slashes, or nothing at all,
    // gives no value instead of a lone slash.
    EXPECT_EQ(append_slash("a//"), "a/");
    EXPECT_FALSE(append_slash("//"));
    EXPECT_FALSE(append_slash(""));
    // The leading slash is removed and exactly one trailing slash is ensured. Unlike append_slash,
    // slashes alone give an empty prefix, which is a valid result.
    EXPECT_EQ(normalize_dir_prefix("/dir"), "dir/");
    EXPECT_EQ(normalize_dir_prefix("dir/"), "dir/");
    EXPECT_EQ(normalize_dir_prefix("//"), "");
    // The result has two layers: the outer one tells success from failure, the inner one whether
    // there is a segment. Here the last part of a/b is taken.
    EXPECT_EQ(*include_parent_segment(*high_level::make_endpoint("zub://bk/a/b"), true), "b");
    // Switched off, the call still succeeds and the inner value is empty, so the star is needed to
    // test the right layer.
    EXPECT_FALSE(*include_parent_segment(*high_level::make_endpoint("zub://bk/a/b"), false));
    // A bucket without a key has no last segment to use, which is an error and not an empty
    // segment.
    auto none = include_parent_segment(*high_level::make_endpoint("zub://bk"), true);
    ASSERT_FALSE(none);
    EXPECT_EQ(msg(none.error()), "--include-parent requires a source directory or prefix with a final path segment");
    EXPECT_EQ(*include_parent_segment(*high_level::make_endpoint("some/dir/"), true), "dir");
}

TEST(ItemPlanning, LocalFilesAndListedObjects) {
    // The root src is cut from the path, leaving d/f.txt; the parent segment goes in front, and
    // the result is appended to the destination's pre/.
    auto item = plan_local_file_item("src", "src/d/f.txt", *high_level::make_endpoint("zub://bk/pre/"), std::string("top"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->relative_key, "top/d/f.txt");
    EXPECT_EQ(item->destination.text(), "zub://bk/pre/top/d/f.txt");
    // With no key in the destination, the relative key follows the bucket after a single slash.
    item = plan_local_file_item("src", "src/d/f.txt", *high_level::make_endpoint("zub://bk"), std::nullopt);
    EXPECT_EQ(item->destination.text(), "zub://bk/d/f.txt");
    item = plan_local_file_item("src", "src/d/f.txt", *high_level::make_endpoint("out"), std::string("top"));
    EXPECT_EQ(item->destination.text(), "out/d/f.txt");  // no key prefix on a local destination
    // A file that is not below the root is refused; no path with .. steps is built for it.
    auto outside = plan_local_file_item("src", "elsewhere/f.txt", *high_level::make_endpoint("out"), std::nullopt);
    ASSERT_FALSE(outside);
    EXPECT_EQ(msg(outside.error()), "failed to derive relative path: prefix not found");

    high_level::ListedObject marker{"docs/", {}, std::string("e1"), {}, 0};
    auto m = plan_listed_object_item("bk", "docs/", *high_level::make_endpoint("zub://bk/x"), std::nullopt, marker);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->relative_key, "");
    EXPECT_EQ(m->destination.text(), "zub://bk/x/");
    EXPECT_EQ(m->etag, "e1");
    // A key that does not start with the prefix is kept whole as the relative key, so no part of
    // it is cut by mistake.
    high_level::ListedObject other{"other/a", {}, {}, {}, 5};
    auto o = plan_listed_object_item("bk", "docs/", *high_level::make_endpoint("zub://bk/x/"), std::nullopt, other);
    EXPECT_EQ(o->relative_key, "other/a");
    EXPECT_EQ(o->source.text(), "zub://bk/other/a");
    EXPECT_EQ(o->size, 5u);

    test::TempDir out;
    high_level::ListedObject fine{"docs/a/b.txt", {}, {}, {}, 1};
    auto local = plan_listed_object_item("bk", "docs/", *high_level::make_endpoint(out.path().string()), std::nullopt, fine);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->destination.text(), (out.path() / "a/b.txt").string());
    // For a local destination the key becomes a file path, so a key is refused if it holds a ..
    // part, an empty part in the middle, a colon or a backslash. A slash left at the front is
    // merely dropped: in the claims test below, p//x under prefix p/ lands on x.
    for (std::string hostile : {"docs/../../etc/passwd", "docs/a//b", "docs/c:x", "docs/a\\..\\b"}) {
        high_level::ListedObject h{hostile, {}, {}, {}, 1};
        EXPECT_FALSE(plan_listed_object_item("bk", "docs/", *high_level::make_endpoint(out.path().string()), std::nullopt, h)) << hostile;
    }
}

// Each item claims what it writes: a second item landing on a destination
// already claimed is refused naming the first, whichever the direction.
TEST(ItemPlanning, EachDestinationClaimedOnce) {
    // None of the planned files is created. Planning works on the paths alone, so rows can use
    // names that a file system might not accept.
    test::TempDir top;
    const fs::path src = top.path() / "src", out = top.path() / "out";
    auto up = [&](const std::string& rel) {
        auto item = plan_local_file_item(src, src / rel, *high_level::make_endpoint("zub://bk/m/"), std::nullopt);
        EXPECT_TRUE(item) << rel;
        // ASSERT macros need a function returning void, so a failed plan is recorded by EXPECT and
        // an empty item is returned in its place.
        return item.value_or(TransferItem{});
    };
    auto listed = [&](const std::string& key, const std::string& destination) {
        high_level::ListedObject o{key, {}, {}, {}, 1};
        auto item = plan_listed_object_item("bk", "p/", *high_level::make_endpoint(destination), std::nullopt, o);
        EXPECT_TRUE(item) << key;
        return item.value_or(TransferItem{});
    };
    auto local = [&](const std::string& rel) {
        auto item = plan_local_file_item(src, src / rel, *high_level::make_endpoint(out.string()), std::nullopt);
        EXPECT_TRUE(item) << rel;
        return item.value_or(TransferItem{});
    };
    struct Row {
        std::string name;
        TransferItem first, second;
        std::optional<std::string> refusal;  // what the second item's refusal says
    };
    // The bytes FE and FF are not valid UTF-8, and each turns into the replacement character EF BF
    // BD in the key, so two different files meet at one key. The last three rows must pass:
    // separate keys, the same folder marker claimed twice, and a\b beside a/b, which are two names
    // when the backslash is kept.
    const std::vector<Row> rows = {
        {"two local names for one key", up("u\xFEv"), up("u\xFFv"),
         "remote destination 'zub://bk/m/u\xEF\xBF\xBDv' is already written by '" +
             (src / "u\xEF\xBF\xBDv").string() + "' in this run"},  // shown as text
        {"two listed keys for one key", listed("p/x", "zub://bk/q/"), listed("p//x", "zub://bk/q/"),
         "remote destination 'zub://bk/q/x' is already written by 'zub://bk/p/x' in this run"},
        {"two listed keys for one file", listed("p/x", out.string()), listed("p//x", out.string()),
         "local destination '" + (out / "x").string() + "' is already written by 'zub://bk/p/x' in this run"},
        {"distinct keys", up("a/b"), up("a/c"), std::nullopt},
        {"one folder marker listed twice", listed("p/d/", "zub://bk/q/"), listed("p/d/", "zub://bk/q/"), std::nullopt},
        {"local to local keeps the backslash", local("a\\b"), local("a/b"), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Claims last as long as this object. A new one for each row keeps a destination claimed
        // in one row from refusing items in another.
        support::DestinationClaims claims;
        EXPECT_FALSE(claim_destination(claims, row.first));
        auto why = claim_destination(claims, row.second);
        // Stops here on a mismatch, so that row.refusal is known to hold a value when it is
        // dereferenced below.
        ASSERT_EQ(why.has_value(), row.refusal.has_value()) << (why ? msg(*why) : "");
        if (why) {
            EXPECT_EQ(why->variant(), CliError::Variant::Conflict);
            EXPECT_EQ(msg(*why), *row.refusal);
        }
    }
}

// Files of a directory come first in path order, then each subdirectory
// whole, in ascending order; links leading out of the root are not followed.
TEST(LocalWalk, OrderAndLinksStayInsideTheRoot) {
    test::TempDir root, outside;
    auto touch = [](const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    };
    touch(root.path() / "b.txt");
    touch(root.path() / "a-c");
    touch(root.path() / "a/x");
    touch(root.path() / "a/c/y");
    touch(root.path() / "b/z");
    touch(outside.path() / "secret");
    // Three links that must yield nothing: a directory outside the root, a directory link back to
    // the root, and a file outside. Following a/loop would never end, since the root holds a/loop
    // again.
    fs::create_directory_symlink(outside.path(), root.path() / "escape");
    fs::create_directory_symlink(root.path(), root.path() / "a/loop");
    fs::create_symlink(outside.path() / "secret", root.path() / "secret-link");
    auto w = LocalWalker::open(root.path());
    ASSERT_TRUE(w);
    std::vector<std::string> seen;
    for (;;) {
        // An error is a failed result, while the end of the walk is a successful result holding no
        // path. The two must be tested separately.
        auto f = w->next();
        ASSERT_TRUE(f);
        if (!*f) break;
        seen.push_back(fs::relative(**f, root.path()).string());
    }
    // The root's own files a-c and b.txt come first, then a with its file x before its
    // subdirectory c, and last b.
    EXPECT_EQ(seen, (std::vector<std::string>{"a-c", "b.txt", "a/x", "a/c/y", "b/z"}));
    auto items = collect_local_source_items(root.path().string(), *high_level::make_endpoint("zub://bk/p"), false);
    ASSERT_TRUE(items);
    std::vector<std::string> keys;
    for (const auto& i : *items) keys.push_back(i.relative_key);
    // The collected items are in another order than the walk: paths compare part by part, so a
    // sorts before a-c and b before b.txt. Comparing plain strings would put a-c ahead of a/x,
    // because '-' is less than '/'.
    EXPECT_EQ(keys, (std::vector<std::string>{"a/c/y", "a/x", "a-c", "b/z", "b.txt"}));
    // The recursive form needs a directory, so a plain file is refused and not treated as a tree
    // of one item.
    auto notdir = collect_local_source_items((root.path() / "b.txt").string(), *high_level::make_endpoint("zub://bk"), false);
    ASSERT_FALSE(notdir);
    EXPECT_EQ(msg(notdir.error()),
              "recursive source '" + (root.path() / "b.txt").string() + "' must be a local directory or zub:// prefix");
}

TEST(LocalWalk, RemoveEmptyDirectoriesDeepestFirst) {
    test::TempDir base;
    fs::create_directories(base.path() / "r/a/b");
    // Removing b empties a, and removing a empties r. Only a deepest-first order can clear the
    // chain in one pass, and the starting directory goes too.
    ASSERT_TRUE(remove_empty_local_dirs(base.path() / "r"));
    EXPECT_FALSE(fs::exists(base.path() / "r"));
    fs::create_directories(base.path() / "k/a/b");
    std::ofstream(base.path() / "k/a/b/f.txt") << "x";
    // One file at the bottom keeps every directory above it, and finding nothing to remove is
    // still success.
    ASSERT_TRUE(remove_empty_local_dirs(base.path() / "k"));
    EXPECT_TRUE(fs::exists(base.path() / "k/a/b/f.txt"));
    // A directory that is already gone counts as success.
    EXPECT_TRUE(remove_empty_local_dirs(base.path() / "missing"));
}

// At most `limit` bytes are taken, in as many reads as needed; the rest
// stays for the next call.
TEST(StdinChunk, BoundedReads) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string data(70000, 'a');
    // Marks the first byte beyond the 65536-byte chunk, so the second read shows whether a byte
    // was lost or repeated at the boundary.
    data[65536] = 'B';
    // Writing needs its own thread: 70000 bytes are more than a default Linux pipe holds, so a
    // writer on the reading thread would block. Pieces of 10 bytes make short reads likely, which
    // the reader has to join up. Closing the write end is what lets the later reads see the end of
    // input.
    std::thread writer([&] {
        for (std::size_t off = 0; off < data.size(); off += 10) {
            auto n = ::write(fds[1], data.data() + off, std::min<std::size_t>(10, data.size() - off));
            (void)n;
        }
        ::close(fds[1]);
    });
    // A limit of 0 succeeds with no bytes and takes nothing from the pipe, as the position of B
    // later confirms.
    auto none = read_stdin_chunk(fds[0], 0);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    auto first = read_stdin_chunk(fds[0], 65536);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 65536u);
    // The limit is far above what is left, so this read ends at the end of input with 4464 bytes.
    auto second = read_stdin_chunk(fds[0], 20971520);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->size(), 70000u - 65536u);
    EXPECT_EQ((*second)[0], 'B');
    // End of input is an empty success, not an error. Since a limit of 0 also gives an empty
    // chunk, a caller can read emptiness as the end only when its limit is above 0.
    auto end = read_stdin_chunk(fds[0], 100);
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->empty());
    writer.join();
    ::close(fds[0]);
    auto missing = file_stream_body("/nonexistent/zub-file");
    ASSERT_FALSE(missing);
    // A file that can't be opened has exit code 4, apart from the 6 used for invalid options.
    EXPECT_EQ(missing.error().exit_code(), 4);
}

// Never more than the limit in flight; every submitted item is booked, also
// those still running when planning fails, and then the planning error is
// returned.
TEST(ItemStream, BoundedAndDrainedOnPlanningError) {
    for (bool planning_fails : {false, true}) {
        // Atomic because the work callback runs on several items at once. next and booked have no
        // lock, so the test relies on the source and the booking callback each being called by one
        // thread at a time.
        std::atomic<int> running{0}, peak{0};
        int next = 0;
        std::vector<int> booked;
        // The source has three answers: an item, an empty optional for the normal end, or an error
        // that stops planning. It hands out 0 to 9, or 0 to 5 before failing.
        std::function<Result<std::optional<int>>()> source = [&]() -> Result<std::optional<int>> {
            if (planning_fails && next == 6) return fail(CliError::validation("listing failed"));
            if (next == 10) return std::optional<int>{};
            return std::optional<int>(next++);
        };
        auto err = run_item_stream<int, int>(
            4, source,
            [&](int&& i) {
                int now = ++running;
                int p = peak.load();
                // Raises peak to now unless another thread has already stored more. A failed
                // exchange reloads p, so the condition is checked again against the latest value.
                while (now > p && !peak.compare_exchange_weak(p, now)) {
                }
                // Keeps each item in flight long enough to overlap with others; without it, too
                // many could run at once and peak might not show it.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                --running;
                return i;
            },
            [&](int&& i) { booked.push_back(i); });
        EXPECT_LE(peak.load(), 4);
        // Items finish in no fixed order, so the list is sorted before it is compared.
        std::sort(booked.begin(), booked.end());
        if (planning_fails) {
            ASSERT_TRUE(err);
            EXPECT_EQ(std::string(err->message()), "listing failed");
            // All six items handed out before the failure are booked, though some may still have
            // been running when it came.
            EXPECT_EQ(booked, (std::vector<int>{0, 1, 2, 3, 4, 5}));
        } else {
            EXPECT_FALSE(err);
            EXPECT_EQ(booked.size(), 10u);
        }
    }
}

}  // namespace
}  // namespace mirel::zub
