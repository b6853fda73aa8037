/*
 * Checks how a relative key is joined under a destination folder, and the path helpers that go
 * with it. Two joins are compared: safe_local_path drops empty and "." parts, while
 * safe_local_join refuses them; both refuse keys that climb out by their text or through a link. A
 * LocalResolver may be passed to the strict join to reuse link lookups, and its answers must equal
 * those of resolved_path. The cases run on real temporary folders with real links, and some change
 * the working folder, since relative roots depend on it.
 */
#include "core/support/safe_path.hpp"

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace mirel {
namespace {

namespace fs = std::filesystem;

// Makes a key printable in a failure message: "a\0b" shows as a?b. The loop variable is unsigned
// so that bytes from 0x80 up do not turn negative and pass for control characters.
std::string debug_case(const std::string& s) {
    std::string out;
    for (unsigned char c : s) out += c < 0x20 ? '?' : static_cast<char>(c);
    return out;
}

// The target need not exist. Empty and "." parts vanish, so docs/./a//b.txt becomes docs/a/b.txt.
TEST(SafePath, JoinsUnderRoot) {
    test::TempDir dir;
    auto r = safe_local_path(dir.path(), "docs/./a//b.txt");
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(*r, dir.path() / "docs" / "a" / "b.txt");
    // Dots are refused only as a whole part "..", not inside a longer name.
    auto dots = safe_local_path(dir.path(), "a..b/..c");
    ASSERT_TRUE(dots.has_value());
}

TEST(SafePath, RefusesEscapes) {
    test::TempDir dir;
    // The key with the NUL is built with an explicit length, as a plain literal would end at "a".
    // The keys "", "./" and "a/.." are refused although they stay within the root, for they name
    // nothing below it.
    const std::string cases[] = {"../x", "a/../../x", "/etc/passwd", "a\\..\\x", "C:/x", "c:x", "a/D:/x",
                                 std::string("a\0b", 3), "", "./", "a/..", ".."};
    for (const auto& c : cases) {
        auto r = safe_local_path(dir.path(), c);
        ASSERT_FALSE(r.has_value()) << c;
        EXPECT_EQ(r.error().variant(), CliError::Variant::ValidationError);
    }
}

// The text of link/file is harmless; the refusal comes from following the link. The same shape
// through a real folder is accepted, though the file does not exist.
TEST(SafePath, RefusesSymlinkLeavingRoot) {
    test::TempDir root;
    test::TempDir outside;
    fs::create_symlink(outside.path(), root.path() / "link");
    EXPECT_FALSE(safe_local_path(root.path(), "link/file").has_value());
    fs::create_directory(root.path() / "real");
    EXPECT_TRUE(safe_local_path(root.path(), "real/file").has_value());
}


// Hostile keys for the strict join: each is refused; the plain ones join.
TEST(SafePath, StrictJoinTable) {
    test::TempDir dir;
    struct Case {
        std::string key;
        bool ok;
    };
    // Stricter than the table above: "./a", "a//b" and "a/" are refused here instead of being
    // tidied, and so is a colon anywhere, as in "a:b".
    const Case cases[] = {
        {"docs/a.txt", true},        {"a..b/..c", true},          {"x/y/z", true},
        {"../x", false},             {"a/../../x", false},        {"..", false},
        {"a/..", false},             {"./a", false},              {"a/./b", false},
        {".", false},                {"a//b", false},             {"a/", false},
        {"", false},                 {"/etc/passwd", false},      {"//server/share", false},
        {"C:/x", false},             {"c:x", false},              {"a/D:/x", false},
        {"a:b", false},              {"a/file:stream", false},    {"a\\..\\x", false},
        {"..\\x", false},            {"\\\\server\\share", false}, {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        auto r = safe_local_join(dir.path(), c.key);
        EXPECT_EQ(r.has_value(), c.ok) << debug_case(c.key);
        if (!r) {
            EXPECT_EQ(r.error().variant(), CliError::Variant::ValidationError);
        } else {
            // A comparison of plain text, which holds because the result begins with the root as
            // it was passed in.
            EXPECT_TRUE(r->string().starts_with(dir.path().string()));
        }
    }
}

TEST(SafePath, StrictJoinRefusesSymlinkOut) {
    test::TempDir root;
    test::TempDir outside;
    fs::create_symlink(outside.path(), root.path() / "link");
    EXPECT_FALSE(safe_local_join(root.path(), "link/file").has_value());
    // A name whose links cannot be followed (too long to resolve) is refused:
    // the folders above it would be made through the link.
    const std::string too_long(300, 'g');
    // One resolver serves all the keys, so later ones meet folders it has already looked up; a
    // remembered link must be refused just like a fresh one.
    LocalResolver cache;
    for (const auto& key : {"link/" + too_long, "link/a/" + too_long}) {
        EXPECT_FALSE(safe_local_join(root.path(), key).has_value()) << key.substr(0, 8);
        EXPECT_FALSE(safe_local_join(root.path(), key, &cache).has_value()) << key.substr(0, 8);
    }
    // In a real folder the overlong name is refused too, so the refusal does not hinge on the
    // link.
    fs::create_directory(root.path() / "ok");
    EXPECT_FALSE(safe_local_join(root.path(), "ok/" + too_long, &cache).has_value());
    EXPECT_FALSE(safe_local_join(root.path(), "link/file", &cache).has_value());
}

// The cached resolution agrees with the uncached one for every kind of
// path, asked twice; a folder this run makes after it was resolved (as a
// missing one) resolves the same, and the next run's resolver sees a link
// made meanwhile.
TEST(SafePath, ResolverAgreesWithResolvedPath) {
    test::TempDir top;
    test::TempDir outside;
    const fs::path t = top.path() / "t";
    fs::create_directories(t / "sub");
    fs::create_directory_symlink(outside.path(), t / "out");
    fs::create_directory_symlink(t / "sub", t / "alias");
    // This link dangles, since f is never created; to_existing below is its counterpart with a
    // real target.
    fs::create_symlink(outside.path() / "f", t / "sub" / "to_outside");
    outside.write("f2", "f2");
    fs::create_symlink(outside.path() / "f2", t / "sub" / "to_existing");
    // The relative entries in the list, such as "t/sub/x" and ".", are resolved against this
    // folder.
    test::ScopedCwd in(top.path());
    const std::vector<fs::path> paths = {
        t / "sub" / "x",  t / "alias" / "x",     t / "out" / "x",      t / "sub" / "to_outside",
        t / "new" / "x",  t / "new" / "deep" / "x", t / "sub" / ".." / "x", t / "sub" / ".",
        t / "sub" / "..", t / "sub" / "",        "t/sub/x",            "./t/alias/x",
        "t",              ".",                   "",                   t / std::string(300, 'n'),
        t / "sub" / "to_existing", t / "alias" / "to_existing", "t/sub/to_existing",
    };
    // The first pass fills the cache and the second is answered from it, so a wrong stored answer
    // shows up with pass 1 in the message.
    LocalResolver cache;
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& p : paths) EXPECT_EQ(cache.resolve(p), resolved_path(p)) << pass << " " << p.string().substr(0, 60);
    // Checked against the standard library as well, as agreement alone would let both functions be
    // wrong in the same way.
    EXPECT_EQ(cache.resolve(t / "sub" / "to_existing"), fs::canonical(outside.path() / "f2"));

    // The cache met these folders while they were missing; creating them as plain folders must not
    // make its answers differ.
    fs::create_directories(t / "new" / "deep");
    for (const auto& p : {t / "new" / "x", t / "new" / "deep" / "x"}) EXPECT_EQ(cache.resolve(p), resolved_path(p)) << p;
    fs::create_symlink(outside.path() / "f2", t / "new" / "x");
    LocalResolver next_run;
    EXPECT_EQ(next_run.resolve(t / "new" / "x"), fs::canonical(outside.path() / "f2"));
}

// The destination as a user types it: every spelling of one directory joins
// a key under that directory, and every escape stays refused under each.
TEST(SafePath, JoinsUnderEverySpellingOfTheRoot) {
    test::TempDir top;
    test::TempDir outside;
    const fs::path t = top.path() / "t";
    fs::create_directories(t / "sub");
    fs::create_directory_symlink(t, top.path() / "link");
    fs::create_directory_symlink(outside.path(), t / "out");
    // The temporary folder may itself lie behind a link, so the expected path is built from its
    // resolved form.
    const fs::path real_t = fs::canonical(t);
    struct Case {
        fs::path cwd;
        std::string root;
    };
    // Each row pairs a working folder with a spelling of t as seen from there. The empty root
    // stands for the working folder itself.
    const Case cases[] = {
        {t, "."},           {t, "./"},           {t / "sub", ".."},   {t / "sub", "../"},
        {top.path(), "t"},  {top.path(), "t/"},  {top.path(), "./t"}, {top.path(), t.string()},
        {top.path(), "link"}, {top.path(), "link/"}, {top.path(), "t/sub/.."}, {t, ""},
    };
    for (const auto& c : cases) {
        test::ScopedCwd in(c.cwd);
        LocalResolver cache;  // shared by every join of the case, as a run shares it
        using Join = std::function<Result<fs::path>(const fs::path&, std::string_view)>;
        // The three joins share one signature so that the same checks run on each. The third holds
        // the cache by reference, so the cache must outlive this array.
        const Join joins[] = {
            [](const fs::path& r, std::string_view k) { return safe_local_join(r, k); },
            [](const fs::path& r, std::string_view k) { return safe_local_path(r, k); },
            [&](const fs::path& r, std::string_view k) { return safe_local_join(r, k, &cache); },
        };
        for (const auto& join : joins) {
            auto r = join(c.root, "a/b.txt");
            ASSERT_TRUE(r.has_value()) << "'" << c.root << "': " << r.error().message();
            // The result keeps the root's spelling, so it is made absolute and resolved before
            // comparing; weakly_canonical is used because a/b.txt does not exist.
            EXPECT_EQ(fs::weakly_canonical(fs::absolute(*r)), real_t / "a" / "b.txt") << c.root;
            // Most of these escape by their text alone; "out/x" and "out/a/b" escape only through
            // the link made above.
            for (std::string bad : {"../x", "a/../../x", "/etc/passwd", "out/x", "out/a/b", ".."}) {
                auto e = join(c.root, bad);
                ASSERT_FALSE(e.has_value()) << "'" << c.root << "' joined " << bad;
                EXPECT_EQ(e.error().variant(), CliError::Variant::ValidationError);
            }
        }
    }
}

// An empty result and no result differ: "./" under "." is the root itself and gives an empty path,
// while "../a" under "." gives nothing. Whole parts are compared, so src2/a is not below src, and
// s/../t/a counts as below t.
TEST(SafePath, PathBelowIgnoresTheSpellingOfEitherSide) {
    test::TempDir top;
    test::ScopedCwd in(top.path());
    const std::string abs = top.path().string();
    struct Case {
        std::string path, root;
        std::optional<std::string> want;  // nothing: not below
    };
    const Case cases[] = {
        {"./a.txt", ".", "a.txt"},          {"./a.txt", "./", "a.txt"},     {"a.txt", ".", "a.txt"},
        {"../x/a", "..", "x/a"},             {"src/d/f", "src/", "d/f"},     {"src/d/f", "./src", "d/f"},
        {abs + "/s/a", "s", "a"},            {"s/a", abs + "/s/", "a"},      {"./", ".", ""},
        {".", "./", ""},                     {"s/../t/a", "t", "a"},         {"src2/a", "src", std::nullopt},
        {"a", "sub", std::nullopt},           {"../a", ".", std::nullopt},    {"/etc/x", ".", std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = path_below(c.path, c.root);
        // Must stop the test on a mismatch, because the lines below read c.want whenever r holds a
        // value.
        ASSERT_EQ(r.has_value(), c.want.has_value()) << c.path << " under " << c.root;
        if (r) {
            EXPECT_EQ(r->string(), *c.want) << c.path << " under " << c.root;
        }
    }
}

// "." and ".." cannot be removed by that name; every other spelling, a link
// included, is removed as typed.
TEST(SafePath, RemovableDirName) {
    // The working folder is t, so ".." is the top folder and "../link/." leads back to t.
    test::TempDir top;
    const fs::path real_top = fs::canonical(top.path());
    fs::create_directories(top.path() / "t" / "sub");
    fs::create_directory_symlink(top.path() / "t", top.path() / "link");
    test::ScopedCwd in(top.path() / "t");
    struct Case {
        std::string dir;
        fs::path want;
    };
    // Names ending in a dot part come back as the resolved absolute path, as sub/.// does.
    // "missing/." cannot be resolved and is returned unchanged. The trailing slash of "sub/"
    // counts too, since fs::path compares it as different from "sub".
    const Case cases[] = {
        {".", real_top / "t"},  {"./", real_top / "t"},       {"..", real_top},       {"sub/..", real_top / "t"},
        {"../link/.", real_top / "t"}, {"sub/.//", real_top / "t" / "sub"}, {"sub", "sub"}, {"sub/", "sub/"},
        {"../link", "../link"}, {"missing/.", "missing/."},
    };
    for (const auto& c : cases) EXPECT_EQ(removable_dir_name(c.dir), c.want) << c.dir;
}

// A value in the result means the copy may go ahead. The other spelling, the hard link and the
// symbolic link all lead to the same file and are refused.
TEST(SafePath, SameFileByDeviceAndInode) {
    test::TempDir dir;
    auto a = dir.path() / "a.txt";
    dir.write("a.txt", "data");
    fs::create_hard_link(a, dir.path() / "hard");
    fs::create_symlink(a, dir.path() / "soft");
    EXPECT_FALSE(refuse_copy_onto_itself(a, dir.path() / "a.txt").has_value());
    EXPECT_FALSE(refuse_copy_onto_itself(a, dir.path() / "." / "a.txt").has_value());
    EXPECT_FALSE(refuse_copy_onto_itself(a, dir.path() / "hard").has_value());
    EXPECT_FALSE(refuse_copy_onto_itself(a, dir.path() / "soft").has_value());
    EXPECT_TRUE(refuse_copy_onto_itself(a, dir.path() / "b.txt").has_value());  // missing: not the same
    // The same content in a separate file is allowed: identity decides, not the bytes.
    dir.write("c.txt", "data");
    EXPECT_TRUE(refuse_copy_onto_itself(a, dir.path() / "c.txt").has_value());
}

}  // namespace
}  // namespace mirel
