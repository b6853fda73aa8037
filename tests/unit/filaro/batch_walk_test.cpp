// The drive tree walks against the fake drive: a listing whose continuation
// markers come round again, at once or after a round of pages, never lists
// the same pages for ever. The batch walk fails (its commands act on what it
// listed); find's walk ends that folder's listing.

#include <gtest/gtest.h>

#include "fakes/filaro/filaro_fake.hpp"
#include "filaro/handler/batch/batch_driver.hpp"
#include "filaro/handler/listing/find.hpp"
#include "support/filaro_fake_client.hpp"

namespace mirel::filaro {
namespace {

using test::FilaroFake;
using test::FilaroFault;
using test::FilaroFaultKind;

FilaroFault page_reply(std::string path_contains, std::string next) {
    FilaroFault f;
    f.kind = FilaroFaultKind::Body;
    f.status = 200;
    f.method = "GET";
    f.path_contains = std::move(path_contains);
    f.body = R"({"NextMarker":")" + next + R"(","IsTruncated":true,"Files":[{"FilePath":"docs/x"}]})";
    f.times = 20;  // a walk that does not stop runs out of them and ends
    return f;
}

TEST(BatchWalk, RepeatedContinuationMarkerNeverListsForEver) {
    struct Row {
        std::vector<std::pair<std::string, std::string>> pages;  // request holding -> next marker
        std::size_t marked_requests;
    };
    const std::vector<Row> rows = {
        {{{"marker=A", "A"}, {"/files", "A"}}, 1},                     // the same marker at once
        {{{"marker=A", "B"}, {"marker=B", "A"}, {"/files", "A"}}, 2},  // a round of markers
    };
    for (const auto& r : rows) {
        for (bool batch_walk : {true, false}) {
            FilaroFake fake;
            fake.add_instance("i1");
            fake.add_space("i1", "s1");
            auto c = test::fake_filaro_client(fake);
            ASSERT_TRUE(c);
            for (const auto& [holding, next] : r.pages) fake.add_fault(page_reply(holding, next));
            std::size_t files = 0;
            auto count = [&](FileInfo&&) { ++files; };
            if (batch_walk) {
                auto walked = walk_drive_tree(*c, "i1", "s1", "docs/", 1, count, [](std::string&&) {});
                ASSERT_FALSE(walked);
                EXPECT_NE(walked.error().display().find("listing of 'docs/' did not advance"), std::string::npos)
                    << walked.error().display();
            } else {
                EXPECT_TRUE(list_folder_level(*c, {"i1", "s1", "docs/"}, "docs/", count));
            }
            std::size_t marked = 0;
            for (const auto& e : fake.journal()) marked += e.query.find("marker=") != std::string::npos;
            EXPECT_EQ(marked, r.marked_requests) << batch_walk;
            // Nothing of a failed walk reaches the command.
            EXPECT_EQ(files, batch_walk ? 0 : r.marked_requests + 1) << batch_walk;
        }
    }
}

// A listed entry with nothing but slashes below the folder being listed
// names that folder (the space root at the top), never a child: the walk
// neither lists it again nor hands it on, however the reply spells it.
TEST(BatchWalk, SlashOnlyEntriesAreNoFolders) {
    struct Row {
        std::string root;
        std::string body;
    };
    const std::vector<Row> rows = {
        {"", R"({"IsTruncated":false,"Files":[{"FilePath":"/"},{"FilePath":"a/"},{"FilePath":"f"}]})"},
        {"", R"({"IsTruncated":false,"Files":[{"FilePath":"//","FileType":"folder"},{"FilePath":"f"}],"Folders":[{"Folder":"a"}]})"},
        {"", R"({"IsTruncated":false,"Files":[{"FilePath":"f"}],"Folders":[{"Folder":"/"},{"Folder":"a/"}]})"},
        {"d/", R"({"IsTruncated":false,"Files":[{"FilePath":"d//"},{"FilePath":"f"}],"Folders":[{"Folder":"d/a"}]})"},
    };
    for (const auto& r : rows) {
        FilaroFake fake;
        fake.add_instance("i1");
        fake.add_space("i1", "s1");
        auto c = test::fake_filaro_client(fake);
        ASSERT_TRUE(c);
        FilaroFault page;
        page.kind = FilaroFaultKind::Body;
        page.status = 200;
        page.method = "GET";
        page.path_contains = "/files";
        page.body = r.body;
        page.times = 1;
        fake.add_fault(page);
        std::vector<std::string> files, folders;
        auto walked = walk_drive_tree(
            *c, "i1", "s1", r.root, 1, [&](FileInfo&& f) { files.push_back(f.file_path); },
            [&](std::string&& f) { folders.push_back(f); });
        ASSERT_TRUE(walked) << r.body;
        EXPECT_EQ(files, std::vector<std::string>{"f"}) << r.body;
        EXPECT_EQ(folders, std::vector<std::string>{r.root + "a"}) << r.body;
    }
}

}  // namespace
}  // namespace mirel::filaro
