// Target parsing and destination resolution, and the path-traversal facts of
// a transfer: tables of what each text becomes or the exact message it fails with.
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/test_support.hpp"
#include "zub/handler/listing/path_traversal.hpp"
#include "zub/handler/listing/targets.hpp"

namespace mirel::zub::high_level {
namespace {

using Opt = std::optional<std::string>;

// The value, or the error message.
template <class T>
std::string shown(const Result<T>& r) {
    // The error is tested first because *r may be read only on success. The "error: " prefix lets
    // one expected column hold both outcomes, and a type with no text form prints just "ok".
    if (!r) return "error: " + r.error().message();
    if constexpr (std::is_same_v<T, std::string>) return *r;
    else if constexpr (std::is_same_v<T, bool>) return *r ? "true" : "false";
    else if constexpr (std::is_same_v<T, std::optional<std::string>>) return r->value_or("<none>");
    else return "ok";
}

TEST(TargetsTest, ObjectAndBucketTargets) {
    struct Case {
        Opt path, bucket, key;
        std::string expected;
    };
    // The first row's bucket "a/b" would be refused on its own, so the row also shows that a
    // positional path returns before the flags are checked. A key without a bucket counts as a
    // missing target.
    const Case cases[] = {
        {"zub://p/k", "a/b", "x", "zub://p/k"},  // the positional path wins, flags ignored
        {std::nullopt, "b", "k/x", "zub://b/k/x"},
        {std::nullopt, "b", std::nullopt, "zub://b"},
        {std::nullopt, "a/b", std::nullopt, "error: qo-zub stat: --bucket expects a bucket name only"},
        {std::nullopt, " ", std::nullopt, "error: qo-zub stat: --bucket expects a bucket name only"},
        {std::nullopt, "zub://a", std::nullopt,
         "error: qo-zub stat: --bucket expects a bucket name only; use the positional "
         "zub://bucket/key form for URI targets"},
        {std::nullopt, std::nullopt, "k",
         "error: qo-zub stat: missing target; provide zub://bucket/key positional argument or "
         "--bucket"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(resolve_object_target(c.path, c.bucket, c.key, "qo-zub stat")), c.expected);

    EXPECT_EQ(shown(require_bucket_only_target("zub://b/")), "b");
    EXPECT_EQ(shown(require_bucket_only_target("zub://b/k")),
              "error: bucket target must be zub://bucket; pass object/prefix parameters separately");
    // A bucket target as typed: a URI with the key optional, or a bare name
    // given to --bucket.
    for (auto [path, bucket_flag, bucket, key] :
         {std::tuple{Opt("zub://b/k"), Opt(), "b", "k"}, {Opt(), Opt("b"), "b", ""}}) {
        auto t = resolve_object_target(path, bucket_flag, std::nullopt, "qo-zub rb");
        ASSERT_TRUE(t);
        auto r = parse_zub_uri(*t, true);
        ASSERT_TRUE(r) << *t;
        EXPECT_EQ(r->bucket, bucket);
        EXPECT_EQ(r->key.value_or(""), key);
    }
    // An empty or blank flag is a bad bucket name, not an absent flag; an absent one gives the
    // "missing target" message instead.
    for (auto bad : {"b/c", "", "  "})
        EXPECT_EQ(shown(resolve_object_target(std::nullopt, std::string(bad), std::nullopt, "qo-zub rb")),
                  "error: qo-zub rb: --bucket expects a bucket name only")
            << bad;
    // A folder target: an object location whose key ends with "/"; a local
    // path is none, and a location without a key is refused.
    auto folder = [](std::string_view text) -> Result<bool> {
        auto e = make_endpoint(text);
        if (!e) return fail(e.error());
        const ObjectLocation* o = e->object();
        // A null object means a local path. This has to come before require_key, which needs an
        // object location, so "./dir/" answers false even though it ends with a slash.
        if (!o) return false;
        if (auto k = require_key(*o); !k) return fail(k.error());
        return o->trailing_slash();
    };
    EXPECT_EQ(shown(folder("zub://b/dir/")), "true");
    EXPECT_EQ(shown(folder("zub://b/f")), "false");
    EXPECT_EQ(shown(folder("./dir/")), "false");
    EXPECT_EQ(shown(folder("zub://b")),
              "error: invalid ZUB URI 'zub://b': expected zub://bucket/key");
}

TEST(TargetsTest, FolderPrefixesAndMkdir) {
    const std::pair<Opt, std::string> prefixes[] = {
        {std::nullopt, ""}, {"", ""}, {"///", ""}, {"/a/b", "a/b/"}, {"a/b/", "a/b/"}};
    // An absent prefix is passed as "", so the first two rows make the same call and differ only
    // in the failure text.
    for (const auto& [in, out] : prefixes) EXPECT_EQ(normalize_dir_prefix(in.value_or("")), out) << in.value_or("<none>");
    const std::pair<std::string, std::string> mkdir[] = {
        {"zub://b/x", "x/"},
        {"zub://b//x/", "x/"},
        {"zub://b///", "error: qo-zub mkdir requires a non-empty folder key"},
        {"zub://b", "error: invalid ZUB URI 'zub://b': expected zub://bucket/key"},
    };
    for (const auto& [target, expected] : mkdir) {
        auto p = plan_mkdir(target, std::nullopt, std::nullopt);
        EXPECT_EQ(p ? p->folder_key : "error: " + p.error().message(), expected) << target;
    }
    // With true the list holds every ancestor, shortest first, ending with the folder itself, and
    // the doubled slash adds no empty level. With false only the folder itself is returned.
    EXPECT_EQ(parent_folder_keys("a//b/", true), (std::vector<std::string>{"a/", "a/b/"}));
    EXPECT_EQ(parent_folder_keys("a/b/c/", true), (std::vector<std::string>{"a/", "a/b/", "a/b/c/"}));
    EXPECT_EQ(parent_folder_keys("a/b/", false), (std::vector<std::string>{"a/b/"}));
    // A key made only of slashes has no named segment to split on, so it comes back unchanged as
    // the single entry.
    EXPECT_EQ(parent_folder_keys("//", true), (std::vector<std::string>{"//"}));
}

TEST(TargetsTest, NamesAndCopyDestinations) {
    test::TempDir dir;
    const std::string out = (dir / "out").string();
    // The folder must exist before any destination is resolved: an existing local directory gets
    // the source's file name appended, while the "missing" path next to it is taken as the full
    // target name.
    std::filesystem::create_directories(out);
    const std::pair<std::string, std::string> names[] = {
        {"zub://b/a/b/", "b"},
        {"zub://b/", "error: invalid ZUB URI 'zub://b/': expected zub://bucket/key"},
        {"zub://b//", "error: source URI 'zub://b//' does not include a file name"},
        {"dir/f.txt", "f.txt"},
        {"dir/sub/", "sub"},
        {"dir/..", "error: source path 'dir/..' does not include a valid file name"},
        // Only '/' separates local names here: a backslash is part of one.
        {"tb\\", "tb\\"},
        {"d/tb\\", "tb\\"},
        {"a\\b", "a\\b"},
        {"d/a:b", "a:b"},
    };
    for (const auto& [src, expected] : names) EXPECT_EQ(shown(source_file_name(*make_endpoint(src))), expected) << src;
    struct Case {
        std::string source, destination, expected;
    };
    const Case cases[] = {
        {"zub://b/dir/f.txt", "zub://b/dir/",
         "error: source and destination resolve to the same ZUB object"},
        {"./f.txt", "zub://b", "zub://b/f.txt"},
        {"./f.txt", "zub://b/a//", "zub://b/a/f.txt"},
        {"zub://b/k", "zub://c/new", "zub://c/new"},
        {"./f.txt", "out/", "out/f.txt"},
        {"./f.txt", out, out + "/f.txt"},
        {"./f.txt", (dir / "missing").string(), (dir / "missing").string()},
        {"./f.txt", "", ""},
        {"zub://b/..", out, out + "/.."},  // the traversal gate refuses it
        // A local file's own name into a folder: one no download gives back
        // is refused before anything is sent; a key typed whole is the user's.
        {"d/tb\\", "zub://b/s/",
         "error: local name 'd/tb\\' is not uploaded: its remote name 'tb\\' contains a backslash"},
        {"a:b", "zub://b/s/", "error: local name 'a:b' is not uploaded: its remote name 'a:b' holds a drive letter"},
        {"d/ab:c", "zub://b/s/", "error: local name 'd/ab:c' is not uploaded: its remote name 'ab:c' contains ':'"},
        {"C:", "zub://b", "error: local name 'C:' is not uploaded: its remote name 'C:' holds a drive letter"},
        {" a ", "zub://b/s/", "zub://b/s/ a "},
        {"a:b", "zub://b/s/typed", "zub://b/s/typed"},
        {"tb\\", out, out + "/tb\\"},
    };
    for (const auto& c : cases) {
        auto resolved = resolve_copy_destination(*make_endpoint(c.source), *make_endpoint(c.destination));
        // The endpoint is turned into its text, and a failure is carried over into the same Result
        // type, so that shown can print either one.
        auto got = shown(resolved ? Result<std::string>(resolved->text()) : fail(resolved.error()));
        // The expected text is compared as a prefix, so a row may give just the beginning of a
        // longer message.
        EXPECT_TRUE(got.starts_with(c.expected)) << c.source << " -> " << c.destination << ": " << got;
    }
}

TEST(TargetsTest, EndpointsParentSegmentsAndRenamePlans) {
    const std::tuple<std::string, std::string, bool, std::string> endpoints[] = {
        {" ", "zub://b/k", false, "error: source and destination must not be empty"},
        {"a", "a", false, "error: source and destination must be different"},
        {"zub://b", "./x", false, "error: invalid ZUB URI 'zub://b': expected zub://bucket/key"},
        {"zub://b", "./x", true, "ok"},
        {"./x", "zub://", true,
         "error: invalid ZUB URI 'zub://': expected zub://bucket or zub://bucket/key"},
    };
    for (const auto& [s, d, bucket_only, expected] : endpoints)
        EXPECT_EQ(shown(check_transfer_endpoints(s, d, bucket_only)), expected) << s << " " << d;

    // Without the flag no segment is taken, whatever the source. With it the last segment is used,
    // split on '/' alone, so "top/sd\x/" gives "sd\x" with its backslash kept. ".." is not
    // accepted as a name.
    const std::tuple<std::string, bool, std::string> segments[] = {
        {"dir/logs", false, "<none>"},
        {"dir/logs/", true, "logs"},
        {"zub://b/a/logs/", true, "logs"},
        {"zub://b", true,
         "error: --include-parent requires a source directory or prefix with a final path segment"},
        {"..", true,
         "error: --include-parent requires a source directory or prefix with a final path segment"},
        {"sd\\\\x", true, "sd\\\\x"},
        {"top/sd\\x/", true, "sd\\x"},
    };
    for (const auto& [src, flag, expected] : segments)
        EXPECT_EQ(shown(include_parent_segment(*make_endpoint(src), flag)), expected) << src;

    auto inside = plan_mv_prefix_rename(*parse_zub_uri("zub://b/a/", true), *parse_zub_uri("zub://b/a/c/", true), false);
    EXPECT_EQ(shown(inside), "error: recursive mv destination must not be inside the source prefix");
    // The last argument true appends the source's final segment to the destination: "a/" placed
    // under the bucket root is "a/" again, so source and destination are equal.
    auto same = plan_mv_prefix_rename(*parse_zub_uri("zub://b/a", true), *parse_zub_uri("zub://b/", true), true);
    EXPECT_EQ(shown(same), "error: source and destination resolve to the same ZUB prefix");
    auto other_bucket = plan_mv_prefix_rename(*parse_zub_uri("zub://b/a/", true), *parse_zub_uri("zub://c/x/", true), false);
    ASSERT_TRUE(other_bucket);
    // The outer Result succeeded but the inner optional is empty: a move to another bucket is no
    // error, it just has no rename plan.
    EXPECT_FALSE(*other_bucket);
    auto root = plan_mv_prefix_rename(*parse_zub_uri("zub://b/a/", true), *parse_zub_uri("zub://b/", true), false);
    ASSERT_TRUE(root);
    EXPECT_FALSE(*root);  // the bucket root gets no rename
    // The leading slash of "/a/x" is dropped, giving source prefix "a/x/". The segment "x" is then
    // added to "y/", giving "y/x/". Both prefixes end with a slash, and only the trimmed form goes
    // without.
    auto plan = plan_mv_prefix_rename(*parse_zub_uri("zub://b//a/x", true), *parse_zub_uri("zub://b/y", true), true);
    ASSERT_TRUE(plan && *plan);
    EXPECT_EQ((*plan)->source_prefix, "a/x/");
    EXPECT_EQ((*plan)->destination_prefix, "y/x/");
    EXPECT_EQ((*plan)->source_uri, "zub://b/a/x/");
    EXPECT_EQ((*plan)->destination_uri, "zub://b/y/x/");
    EXPECT_EQ((*plan)->source_prefix_trimmed, "a/x");

    EXPECT_TRUE(restore_key_selected(Opt{"x/*.gz"}, std::nullopt, "logs/x/y.gz", *make_endpoint("zub://b/logs")));
    EXPECT_FALSE(restore_key_selected(Opt{"logs/*"}, std::nullopt, "logs/x/y.gz", *make_endpoint("zub://b/logs")));
    EXPECT_TRUE(restore_key_selected(Opt{"logs/*"}, std::nullopt, "logs/x/y.gz", *make_endpoint("not a uri")));
    EXPECT_FALSE(restore_key_selected(std::nullopt, Opt{"y"}, "logs/x/y.gz", *make_endpoint("zub://b/logs")));
}

TEST(TraversalTest, ParentSegmentsAndTargets) {
    // Only a segment that is exactly ".." climbs, so "a..b" and "..." do not. Unlike in the name
    // rules above, a backslash separates segments here as well as a slash.
    for (auto [path, climbs] : {std::pair{"a..b", false}, {"...", false}, {"a\\..\\b", true}, {"../b", true},
                                {"a/..", true}, {"", false}})
        EXPECT_EQ(has_parent_segment(path), climbs) << path;
    struct Case {
        std::string source, destination;
        Opt display;
        Opt resource, escaping;
    };
    // When only the destination climbs, the display text is reported if given: "../out/k" rather
    // than "../out". A climbing key in an object source goes into escaping_source, while a
    // climbing key in an object destination is not reported at all.
    const Case cases[] = {
        {"a/../x", "zub://b/x", std::nullopt, "a/../x", std::nullopt},
        {"zub://b/k", "../out", "../out/k", "../out/k", std::nullopt},
        {"../a", "../out", "../out/a", "../a -> ../out", std::nullopt},  // both: source and destination as typed
        {"zub://b/../../etc/x", "out", std::nullopt, std::nullopt, "zub://b/../../etc/x"},  // refused, not confirmed
        {"./a", "zub://b/../x", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = path_traversal_target(*make_endpoint(c.source), *make_endpoint(c.destination), c.display);
        // A climbing path is still a successful result; the finding is carried in its fields.
        ASSERT_TRUE(r) << c.source;
        EXPECT_EQ(r->resource, c.resource) << c.source << " " << c.destination;
        EXPECT_EQ(r->escaping_source, c.escaping) << c.source << " " << c.destination;
    }
    struct Item {
        Endpoint source, destination;
    };
    GlobalArgs g;
    g.quiet = true;  // never interactive
    std::vector<Item> safe{{*make_endpoint("zub://b/k"), *make_endpoint("./k")},
                           {*make_endpoint("./a"), *make_endpoint("zub://b/a")}};
    EXPECT_TRUE(guard_path_traversal(g, "qo-zub cp", false, false, "dst", safe));
    // One climbing item is enough to stop the whole batch: here the first is harmless and only
    // "x/../y" triggers the guard.
    std::vector<Item> risky{{*make_endpoint("./a"), *make_endpoint("zub://b/a")},
                            {*make_endpoint("x/../y"), *make_endpoint("zub://b/y")}};
    auto r = guard_path_traversal(g, "qo-zub cp", false, false, "dst", risky);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "path traversal risk for 'dst' in qo-zub cp requires --force and --confirm dst in "
              "non-interactive execution");
    // The confirmation has to equal the target named in the message, "dst", and goes together with
    // the true flag passed on the next line.
    g.confirm = "dst";
    EXPECT_TRUE(guard_path_traversal(g, "qo-zub cp", true, false, "dst", risky));
}

TEST(TraversalTest, InteractiveConfirmationReadsOneAnswer) {
    struct Case {
        std::string input;
        std::string error;  // empty: passes
    };
    // The answer is trimmed and compared without regard to case, and only the first line counts,
    // so "y\nmore" passes. End of input without an answer is a refusal, not a wait.
    const Case cases[] = {
        {" YES \n", ""},
        {"y\nmore", ""},
        {"Yep\n", "operation cancelled by user (received 'Yep')"},
        {"", "operation cancelled by user (received '')"},
    };
    for (const auto& c : cases) {
        int in[2], err[2];
        ASSERT_EQ(::pipe(in), 0);
        ASSERT_EQ(::pipe(err), 0);
        // The whole input is written and the write end closed before the call, so the reader meets
        // end of input instead of blocking. The inputs are a few bytes and fit in the pipe's
        // buffer.
        ASSERT_EQ(::write(in[1], c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
        ::close(in[1]);
        // Both streams are declared terminals although they are pipes, which takes the interactive
        // path without a real console.
        ConfirmIo io{.stdin_is_terminal = true, .stderr_is_terminal = true, .in_fd = in[0], .err_fd = err[1]};
        GlobalArgs g;
        auto r = confirm_path_traversal(g, false, false, "qo-zub cp", "a/../b\x1b", true, io);
        ::close(err[1]);
        char buf[256];
        // The write end of err is closed by now, so a missing prompt would give 0 bytes and not
        // hang. The expected prompt is well below 256 bytes, so one read takes it whole.
        ssize_t n = ::read(err[0], buf, sizeof buf);
        std::string prompt(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
        ::close(in[0]);
        ::close(err[0]);
        // The target is shown with its control characters escaped.
        EXPECT_EQ(prompt, "path traversal risk targeting 'a/../b\\u{1b}'\n  Type 'yes' to proceed: ");
        EXPECT_EQ(r ? std::string() : r.error().message(), c.error) << c.input;
    }
}

}  // namespace
}  // namespace mirel::zub::high_level
