// A move inside one drive space against the loopback fake: exactly the
// requests a rename needs, ForbidOverwrite from --force and the overwrite
// strategy, destinations that take the source's name (a folder's with
// --include-parent), and the refusals that send nothing or only the source's
// HEAD.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fakes/filaro/filaro_fake.hpp"
#include "filaro/handler/transfer/move_single.hpp"
#include "support/filaro_fake_client.hpp"

namespace mirel::filaro {
namespace {

using test::FilaroFake;

TEST(MoveWithinOneSpace, OnlyBothSidesInOneSpace) {
    struct Case {
        const char* source;
        const char* destination;
        bool same;
    };
    const Case cases[] = {
        {"filaro://i/s/a.txt", "filaro://i/s/b.txt", true},  {"filaro://i/s/a.txt", "filaro://i/s", true},
        {"filaro://i/s/a.txt", "filaro://i/t/a.txt", false}, {"filaro://i/s/a.txt", "filaro://j/s/a.txt", false},
        {"local.txt", "filaro://i/s/a.txt", false},          {"filaro://i/s/a.txt", "local.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.destination);
        // Building the ends must succeed for each row, local paths included, so a false answer
        // below comes from within_one_space and not from a parse failure.
        auto r = make_transfer_ends("qo-filaro mv", c.source, c.destination);
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(within_one_space(*r), c.same);
    }
    // A destination that names no instance or space already fails when the ends are built, so
    // there is nothing to pass to within_one_space.
    EXPECT_FALSE(make_transfer_ends("qo-filaro mv", "filaro://i/s/a.txt", "filaro://"));
}

// A row with a body expects success and checks the request, the returned JSON and the files. A row
// without one expects a refusal and checks that the source kept its place.
TEST(MoveWithinOneSpace, RenamesWithTheOverwriteRule) {
    struct Case {
        const char* name;
        const char* source;
        const char* destination;
        bool force;
        std::optional<cli::OverwriteStrategy> strategy;
        // Plants mv/b.txt with other bytes than the source, so a replaced file and a kept one can
        // be told apart.
        bool destination_exists;
        // Expected: the rename body, or (when empty) the error text.
        std::string body;
        // Matched as a part of the displayed error. The missing source row leaves it empty and
        // pins only the failure and the requests.
        std::string error;
        // For a refusal this is mv/a.txt, so the same check that finds moved bytes also proves
        // that nothing moved.
        std::string moved_to;  // where the source's bytes end up
        // The exact order of requests. HEAD alone means the source was looked up and then refused;
        // an empty list means the arguments were enough to refuse.
        std::vector<std::string> methods;
    };
    using S = cli::OverwriteStrategy;
    const Case cases[] = {
        {"force", "filaro://i/s/mv/a.txt", "filaro://i/s/mv/b.txt", true, std::nullopt, false,
         R"({"NewFilePath":"mv/b.txt","ForbidOverwrite":false})", "", "mv/b.txt", {"HEAD", "POST"}},
        {"without force", "filaro://i/s/mv/a.txt", "filaro://i/s/mv/b.txt", false, std::nullopt, false,
         R"({"NewFilePath":"mv/b.txt","ForbidOverwrite":true})", "", "mv/b.txt", {"HEAD", "POST"}},
        {"force replaces", "filaro://i/s/mv/a.txt", "filaro://i/s/mv/b.txt", true, std::nullopt, true,
         R"({"NewFilePath":"mv/b.txt","ForbidOverwrite":false})", "", "mv/b.txt", {"HEAD", "POST"}},
        {"existing without force", "filaro://i/s/mv/a.txt", "filaro://i/s/mv/b.txt", false, std::nullopt, true, "",
         "a file exists at mv/b.txt", "mv/a.txt", {"HEAD", "POST"}},
        {"no-clobber beats force", "filaro://i/s/mv/a.txt", "filaro://i/s/mv/b.txt", true, S::NoClobber, true, "",
         "a file exists at mv/b.txt", "mv/a.txt", {"HEAD", "POST"}},
        {"into a folder", "filaro://i/s/mv/a.txt", "filaro://i/s/y/", true, std::nullopt, false,
         R"({"NewFilePath":"y/a.txt","ForbidOverwrite":false})", "", "y/a.txt", {"HEAD", "POST"}},
        {"to the space root", "filaro://i/s/mv/a.txt", "filaro://i/s", true, std::nullopt, false,
         R"({"NewFilePath":"a.txt","ForbidOverwrite":false})", "", "a.txt", {"HEAD", "POST"}},
        {"onto itself", "filaro://i/s/mv/a.txt", "filaro://i/s/mv/a.txt", true, std::nullopt, false, "",
         "source and destination resolve to the same Filaro file", "mv/a.txt", {"HEAD"}},
        {"folder by its slash", "filaro://i/s/mv/", "filaro://i/s/new", true, std::nullopt, false, "",
         "qo-filaro mv directory source requires --recursive: filaro://i/s/mv/", "mv/a.txt", {}},
        {"folder by its HEAD", "filaro://i/s/mv", "filaro://i/s/new", true, std::nullopt, false, "",
         "qo-filaro mv directory source requires --recursive: filaro://i/s/mv", "mv/a.txt", {"HEAD"}},
        {"missing source", "filaro://i/s/mv/none.txt", "filaro://i/s/b.txt", true, std::nullopt, false, "", "",
         "mv/a.txt", {"HEAD"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own fake, because a rename takes mv/a.txt away and the next row needs
        // it again.
        FilaroFake fake;
        fake.add_instance("i");
        fake.add_space("i", "s");
        fake.put_file("i", "s", "mv/a.txt", "moved bytes");
        if (c.destination_exists) fake.put_file("i", "s", "mv/b.txt", "kept bytes");
        auto client = test::fake_filaro_client(fake, 0);
        ASSERT_TRUE(client);
        // Cleared right before the call under test, so the journal compared below holds nothing
        // from the setup.
        fake.clear_journal();

        cli::MvArgs m;
        m.source = c.source;
        m.destination = c.destination;
        m.force = c.force;
        m.overwrite_strategy = c.strategy;
        auto r = rename_single_file(*client, m, make_transfer_ends("qo-filaro mv", m.source, m.destination).value());

        std::vector<std::string> methods;
        std::string body;
        for (const auto& e : fake.journal()) {
            methods.push_back(e.method);
            if (e.method == "POST") {
                body = e.body;
                // The rename is a POST to the source's own path with a percent-encoded ":rename"
                // at its end. The rows that get as far as a POST all have mv/a.txt as their
                // source, which is why a.txt can be fixed here.
                EXPECT_TRUE(e.path.ends_with("a.txt%3Arename")) << e.path;
            }
        }
        // Compares count and order, so an extra lookup or a repeated POST fails the row too.
        EXPECT_EQ(methods, c.methods);
        EXPECT_EQ(fake.file("i", "s", c.moved_to), "moved bytes");
        if (!c.body.empty()) {
            ASSERT_TRUE(r) << r.error().display();
            // A plain text comparison: key order and spacing of the JSON matter as well as the
            // values.
            EXPECT_EQ(body, c.body);
            const std::string to = nlohmann::json::parse(c.body)["NewFilePath"];
            EXPECT_EQ((*r)["destination"], "filaro://i/s/" + to);
            EXPECT_EQ((*r)["file_path"], to);
            EXPECT_EQ((*r)["operation"], "rename_file");
            EXPECT_EQ((*r)["source"], c.source);
            EXPECT_EQ((*r)["status"], "succeeded");
            // Without this check a copy that leaves the source behind would pass.
            EXPECT_FALSE(fake.file("i", "s", "mv/a.txt"));
            continue;
        }
        ASSERT_FALSE(r);
        if (!c.error.empty()) {
            EXPECT_NE(r.error().display().find(c.error), std::string::npos) << r.error().display();
        }
        // Reached by refused rows only. In "force replaces" mv/b.txt rightly holds the moved
        // bytes, and that row has already continued.
        if (c.destination_exists) {
            EXPECT_EQ(fake.file("i", "s", "mv/b.txt"), "kept bytes");
        }
    }
}

// A folder lands where the user named it: the destination itself, or with
// --include-parent the source folder under it, so --force never replaces the
// destination folder the user named as the parent.
TEST(MoveWithinOneSpace, RenamesAFolderWhereTheUserNamedIt) {
    struct Case {
        const char* name;
        const char* source;
        const char* destination;
        // Adds the source folder's last name to the destination: a/ip2 moved to dst becomes
        // dst/ip2 with it and dst without it.
        bool include_parent;
        bool force;
        // Checked after successes and refusals alike, so a row may only name a file that its move
        // must leave alone.
        const char* occupied;  // a file already there, or null
        // Expected: the rename body, or (when empty) the error text.
        std::string body;
        std::string error;
        std::string moved_to;  // where a/ip2/f.txt ends up
        // False for the two space root rows, which are refused from the paths alone.
        bool sent;
    };
    // Trailing slashes do not change the target: a/ip2 to dst/// gives dst/ip2, the same as a/ip2/
    // to dst/. In the taken name row dst/ip2 exists through old.txt, so the request goes out and
    // the conflict comes back as the error. The space root is accepted as a parent, giving ip2,
    // but not as the folder's own new path.
    const Case cases[] = {
        {"onto the destination", "filaro://i/s/a/ip2/", "filaro://i/s/dst/", false, true, nullptr,
         R"({"NewFolderPath":"dst","ForbidOverwrite":false})", "", "dst/f.txt", true},
        {"under the destination", "filaro://i/s/a/ip2/", "filaro://i/s/dst/", true, true, "dst/keep.txt",
         R"({"NewFolderPath":"dst/ip2","ForbidOverwrite":false})", "", "dst/ip2/f.txt", true},
        {"under the destination without force", "filaro://i/s/a/ip2", "filaro://i/s/dst///", true, false,
         "dst/keep.txt", R"({"NewFolderPath":"dst/ip2","ForbidOverwrite":true})", "", "dst/ip2/f.txt", true},
        {"under the space root", "filaro://i/s/a/ip2/", "filaro://i/s", true, true, nullptr,
         R"({"NewFolderPath":"ip2","ForbidOverwrite":false})", "", "ip2/f.txt", true},
        {"taken name under the destination without force", "filaro://i/s/a/ip2/", "filaro://i/s/dst/", true, false,
         "dst/ip2/old.txt", "", "a folder exists at dst/ip2", "a/ip2/f.txt", true},
        {"space root source", "filaro://i/s/", "filaro://i/s/dst/", true, true, nullptr, "",
         "qo-filaro mv --recursive requires a source directory path, not a space root", "a/ip2/f.txt", false},
        {"space root destination", "filaro://i/s/a/ip2/", "filaro://i/s/", false, true, nullptr, "",
         "qo-filaro mv --recursive requires a destination folder path, not a space root", "a/ip2/f.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilaroFake fake;
        fake.add_instance("i");
        fake.add_space("i", "s");
        // No folder is created on its own; a file below a/ip2 is all the setup the rename needs.
        fake.put_file("i", "s", "a/ip2/f.txt", "moved bytes");
        if (c.occupied) fake.put_file("i", "s", c.occupied, "kept bytes");
        auto client = test::fake_filaro_client(fake, 0);
        ASSERT_TRUE(client);
        fake.clear_journal();

        cli::MvArgs m;
        m.source = c.source;
        m.destination = c.destination;
        m.recursive = true;
        m.include_parent = c.include_parent;
        m.force = c.force;
        auto r = rename_single_folder(*client, m, make_transfer_ends("qo-filaro mv", m.source, m.destination).value());

        std::vector<std::string> sent;
        std::string body;
        for (const auto& e : fake.journal()) {
            sent.push_back(e.method + " " + e.path);
            body = e.body;
        }
        // Unlike a file move, a folder move sends no HEAD first. The path carries neither a
        // trailing slash nor a rename suffix, whichever way the source was typed.
        EXPECT_EQ(sent, c.sent ? std::vector<std::string>{"POST /v1/instances/i/spaces/s/folders/a/ip2"}
                               : std::vector<std::string>{});
        EXPECT_EQ(fake.file("i", "s", c.moved_to), "moved bytes");
        // With force and --include-parent, dst/keep.txt has to survive next to the new dst/ip2.
        if (c.occupied) {
            EXPECT_EQ(fake.file("i", "s", c.occupied), "kept bytes");
        }
        if (!c.body.empty()) {
            ASSERT_TRUE(r) << r.error().display();
            EXPECT_EQ(body, c.body);
            // The returned folder path has no trailing slash, while source is echoed as the user
            // typed it, slash included.
            const std::string to = nlohmann::json::parse(c.body)["NewFolderPath"];
            EXPECT_EQ((*r)["destination"], "filaro://i/s/" + to);
            EXPECT_EQ((*r)["folder_path"], to);
            EXPECT_EQ((*r)["operation"], "rename_folder");
            EXPECT_EQ((*r)["source"], c.source);
            EXPECT_EQ((*r)["status"], "succeeded");
            continue;
        }
        ASSERT_FALSE(r);
        // Searching for an empty string would match any error, so a new refusal row here needs its
        // text filled in.
        EXPECT_NE(r.error().display().find(c.error), std::string::npos) << r.error().display();
    }
}

}  // namespace
}  // namespace mirel::filaro
