// A move inside one drive space against the loopback fake: exactly the
// requests a rename needs, ForbidOverwrite from --force and the overwrite
// strategy, destinations that take the source's name, and the refusals that
// send nothing or only the source's HEAD.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fakes/filaro/filaro_fake.hpp"
#include "filaro/handler/move_single.hpp"
#include "support/filaro_fake_client.hpp"

namespace mirel::filaro {
namespace {

using test::FilaroFake;

// The function takes the two typed paths and parses them itself. Both the instance and the space
// have to agree, and one local side is enough for false.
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
        // The result has two layers: r says whether both paths parsed and *r holds the answer.
        // Checking r alone would let a wrong answer through.
        auto r = within_one_space(c.source, c.destination);
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(*r, c.same);
    }
    // This false is a parse error, not the answer "different spaces": the destination names no
    // instance or space.
    EXPECT_FALSE(within_one_space("filaro://i/s/a.txt", "filaro://"));
}

// The body field splits the rows: filled means the move succeeds with exactly that request, empty
// means it is refused and mv/a.txt stays.
TEST(MoveWithinOneSpace, RenamesWithTheOverwriteRule) {
    struct Case {
        const char* name;
        const char* source;
        const char* destination;
        bool force;
        std::optional<cli::OverwriteStrategy> strategy;
        // The planted file holds "kept bytes", which tells it from the source's "moved bytes".
        bool destination_exists;
        // Expected: the rename body, or (when empty) the error text.
        std::string body;
        // May be just a part of the message. It is empty for the missing source, whose wording is
        // left open.
        std::string error;
        // Equals the new path after a success and mv/a.txt after a refusal.
        std::string moved_to;  // where the source's bytes end up
        // Shows how far a move got: nothing sent, the source looked up, or the rename posted.
        std::vector<std::string> methods;
    };
    using S = cli::OverwriteStrategy;
    // The existence of the destination is not looked up beforehand. Both conflict rows send HEAD
    // and then POST, and the refusal follows the POST. A move onto itself stops after the HEAD
    // even with force. With force and NoClobber together, NoClobber decides.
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
        // Rows change the stored files, so none may inherit the fake of the row before.
        FilaroFake fake;
        fake.add_instance("i");
        fake.add_space("i", "s");
        fake.put_file("i", "s", "mv/a.txt", "moved bytes");
        if (c.destination_exists) fake.put_file("i", "s", "mv/b.txt", "kept bytes");
        auto client = test::fake_filaro_client(fake, 0);
        ASSERT_TRUE(client);
        // The setup must not show up among the requests compared below.
        fake.clear_journal();

        cli::MvArgs m;
        m.source = c.source;
        m.destination = c.destination;
        m.force = c.force;
        m.overwrite_strategy = c.strategy;
        // The source and destination travel only inside the arguments, so path errors and request
        // errors come back through the same result.
        auto r = rename_single_file(*client, m);

        std::vector<std::string> methods;
        std::string body;
        for (const auto& e : fake.journal()) {
            methods.push_back(e.method);
            if (e.method == "POST") {
                body = e.body;
                // %3A is an escaped colon, so the path ends in a.txt:rename once decoded. The new
                // name is not in the path but in the body.
                EXPECT_TRUE(e.path.ends_with("a.txt%3Arename")) << e.path;
            }
        }
        // An exact match, so one request too many is a failure even when the file ends up in the
        // right place.
        EXPECT_EQ(methods, c.methods);
        EXPECT_EQ(fake.file("i", "s", c.moved_to), "moved bytes");
        if (!c.body.empty()) {
            ASSERT_TRUE(r) << r.error().display();
            EXPECT_EQ(body, c.body);
            const std::string to = nlohmann::json::parse(c.body)["NewFilePath"];
            EXPECT_EQ((*r)["destination"], "filaro://i/s/" + to);
            EXPECT_EQ((*r)["file_path"], to);
            EXPECT_EQ((*r)["operation"], "rename_file");
            EXPECT_EQ((*r)["source"], c.source);
            EXPECT_EQ((*r)["status"], "succeeded");
            // The old path must be empty, or the move was only a copy.
            EXPECT_FALSE(fake.file("i", "s", "mv/a.txt"));
            continue;
        }
        ASSERT_FALSE(r);
        if (!c.error.empty()) {
            EXPECT_NE(r.error().display().find(c.error), std::string::npos) << r.error().display();
        }
        // A refused move must leave the file at the destination as it was, not just report an
        // error.
        if (c.destination_exists) {
            EXPECT_EQ(fake.file("i", "s", "mv/b.txt"), "kept bytes");
        }
    }
}

}  // namespace
}  // namespace mirel::filaro
