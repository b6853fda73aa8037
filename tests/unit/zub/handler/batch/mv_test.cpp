// The overlap rules of mv (prefix pairs, items landing in the sources),
// the planned actions and the local walk that never enters directory links.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "zub/handler/batch/mv.hpp"
#include "zub/handler/batch/mv_support.hpp"

namespace mirel::zub {
namespace {
namespace fs = std::filesystem;

// Covers a move from the first check to the file walk. Whole prefix pairs go to
// check_mv_prefix_overlap, which returns an error, a plan, or success without a plan. Single items
// are then held against a MoveScope built from the source, and plan_mv_batch turns a list of items
// into numbered copy and delete actions. The last test builds a real tree with links and passes it
// to walk_local_files and collect_local_source_items.
TEST(MvPrefixOverlap, Table) {
    struct Case {
        std::string source, destination;
        bool include_parent;
        std::optional<std::string> error;        // part of the refusal
        std::optional<std::string> destination_prefix;  // of the plan; none: no plan
    };
    const Case cases[] = {
        {"zub://b/a/", "zub://b/a/c/", false, "must not be inside the source prefix", {}},
        {"zub://b/a", "zub://b/", true, "same ZUB prefix", {}},
        {"zub://b/a", "zub://b/a", false, "same ZUB prefix", {}},
        {"zub://b", "zub://b/x/", false, "must not be inside the source prefix", {}},
        {"zub://b", "zub://b", false, "same ZUB prefix", {}},
        {"zub://b/a/", "zub://c/a/", false, {}, {}},         // another bucket
        {"zub://b/a/b/", "zub://b/a/", false, {}, "a/"},     // up one level: a plan
        {"zub://b/a/", "zub://b/", false, {}, {}},           // to the bucket root: no plan
        {"zub://b//a", "zub://b/c", true, {}, "c/a/"},
        {"zub://b/", "zub://b/x", true, "must not be inside the source prefix", {}},
    };
    for (const auto& c : cases) {
        auto r = check_mv_prefix_overlap(*high_level::parse_zub_uri(c.source, true), *high_level::parse_zub_uri(c.destination, true), c.include_parent);
        if (c.error) {
            ASSERT_FALSE(r) << c.source << " " << c.destination;
            EXPECT_NE(std::string(r.error().message()).find(*c.error), std::string::npos) << r.error().message();
            continue;
        }
        ASSERT_TRUE(r) << c.source << " " << r.error().message();
        // The result has two layers: r tells whether the pair was refused, *r whether an accepted
        // pair came with a plan.
        ASSERT_EQ(r->has_value(), c.destination_prefix.has_value()) << c.source << " " << c.destination;
        if (*r) {
            EXPECT_EQ((*r)->destination_prefix, *c.destination_prefix);
        }
    }
    // Neither URI ends in a slash here. The plan adds one to both, while source_prefix_trimmed
    // stays without it.
    auto plan = check_mv_prefix_overlap(*high_level::parse_zub_uri("zub://b/a", true), *high_level::parse_zub_uri("zub://b/c", true), false);
    ASSERT_TRUE(plan && *plan);
    EXPECT_EQ((*plan)->source_uri, "zub://b/a/");
    EXPECT_EQ((*plan)->destination_uri, "zub://b/c/");
    EXPECT_EQ((*plan)->source_prefix_trimmed, "a");
}

TEST(MvItems, ItemsLandingInTheSourcesAreRefused) {
    TransferItem up{.relative_key = "x", .source = *high_level::make_endpoint("zub://b/a/b/x"), .destination = *high_level::make_endpoint("zub://b/a/x")};
    // Moving b/x up one level from a/b/ lands on a/b/x, the very key that the item above reads
    // from, so it would overwrite another source.
    TransferItem onto_source{.relative_key = "b/x",
                             .source = *high_level::make_endpoint("zub://b/a/b/b/x"),
                             .destination = *high_level::make_endpoint("zub://b/a/b/x")};
    // a/x lies outside the scope a/b/, so this refusal comes from source and destination being the
    // same object.
    TransferItem same{.relative_key = "x", .source = *high_level::make_endpoint("zub://b/a/x"), .destination = *high_level::make_endpoint("zub://b/a/x")};
    auto scope = MoveScope::of(*high_level::make_endpoint("zub://b/a/b/"));
    EXPECT_FALSE(refuse_item(scope, up));
    EXPECT_TRUE(refuse_item(scope, onto_source));
    EXPECT_TRUE(refuse_item(scope, same));
    EXPECT_FALSE(refuse_item(MoveScope::of(*high_level::make_endpoint("zub://c/a/b/")), up));

    mirel::test::TempDir t;
    t.write("s/sub/x", "1");
    auto local = MoveScope::of(*high_level::make_endpoint((t.path() / "s/sub").string()));
    // The path has to be normalised before it is compared, and y need not exist.
    EXPECT_TRUE(local.contains(*high_level::make_endpoint((t.path() / "s/sub/../sub/y").string())));
    EXPECT_FALSE(local.contains(*high_level::make_endpoint((t.path() / "s/x").string())));
    // Shares the leading text s/sub but is a sibling, so a plain string prefix test would wrongly
    // accept it.
    EXPECT_FALSE(local.contains(*high_level::make_endpoint((t.path() / "s/subway").string())));
    EXPECT_FALSE(local.contains(*high_level::make_endpoint("zub://b/s/sub/x")));
}

TEST(MvPlan, CopyThenDeleteIdsAndTheMarkerLast) {
    std::vector<TransferItem> items{{.relative_key = "x", .source = *high_level::make_endpoint("zub://b/p/x"), .destination = *high_level::make_endpoint("zub://b/q/x")},
                                    {.relative_key = "d/",
                                     .source = *high_level::make_endpoint("zub://b/p/d/"),
                                     .destination = *high_level::make_endpoint("zub://b/q/d/")}};
    // Each item yields a copy followed by its delete, so two items fill ids 1 to 4.
    auto flat = plan_mv_batch(items, *high_level::make_endpoint("zub://b/p"), false);
    const auto& actions = flat.actions;
    ASSERT_EQ(actions.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(actions[i].action_id, i + 1);
    EXPECT_EQ(actions[1].operation, "delete-source");
    EXPECT_FALSE(actions[1].destination);
    // Refers to the one-based action id, not the index: the delete at index 1 waits for the copy
    // with id 1.
    EXPECT_EQ(actions[1].depends_on_action_id, 1u);
    EXPECT_EQ(actions[3].depends_on_action_id, 3u);
    auto marked = plan_mv_batch(items, *high_level::make_endpoint("zub://b/p"), true);
    ASSERT_EQ(marked.actions.size(), 5u);
    EXPECT_EQ(marked.count, 5u);
    EXPECT_EQ(marked.actions[4].source, "zub://b/p/");
    // Relative to its own prefix the marker's key would be empty, so it carries the folder name
    // instead.
    EXPECT_EQ(marked.actions[4].relative_key, "p/");
    EXPECT_EQ(marked.actions[4].action_id, 5u);
    // A local source or the bucket root has no marker.
    EXPECT_EQ(plan_mv_batch(items, *high_level::make_endpoint("/tmp/p"), true).count, 4u);
    EXPECT_EQ(plan_mv_batch(items, *high_level::make_endpoint("zub://b"), true).count, 4u);
    // Already an item: not planned twice.
    items.push_back({.relative_key = "", .source = *high_level::make_endpoint("zub://b/p/"), .destination = *high_level::make_endpoint("zub://b/q/")});
    // Three items make six actions; planning the marker again would make seven.
    EXPECT_EQ(plan_mv_batch(items, *high_level::make_endpoint("zub://b/p/"), true).count, 6u);
}

TEST(MvWalk, DirectoryLinksAreNeverEntered) {
    mirel::test::TempDir outside, t;
    outside.write("secret/f", "s");
    t.write("src/a", "a");
    t.write("src/d/b", "b");
    // Entering this link would pull files from outside the source tree into the move.
    fs::create_directory_symlink(outside.path() / "secret", t.path() / "src/link");
    fs::create_symlink(t.path() / "src/a", t.path() / "src/file-link");
    auto files = walk_local_files(t.path() / "src");
    ASSERT_TRUE(files);
    std::vector<std::string> rel;
    // Works on the path text alone. fs::relative would resolve file-link and report it as a.
    for (const auto& f : *files) rel.push_back(f.lexically_relative(t.path() / "src").string());
    // The comparison includes the order, and the index used for d/b below relies on it.
    EXPECT_EQ(rel, (std::vector<std::string>{"a", "d/b", "file-link"}));
    auto items = collect_local_source_items((t.path() / "src").string(), *high_level::make_endpoint("zub://b/p/"), false);
    ASSERT_TRUE(items);
    EXPECT_EQ(items->size(), 3u);
    EXPECT_EQ((*items)[1].destination.text(), "zub://b/p/d/b");
}

}  // namespace
}  // namespace mirel::zub
