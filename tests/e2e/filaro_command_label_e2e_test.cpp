// Every drive command names itself in the "command" of its success envelope
// ("qo-filaro cp"), whatever the direction or mode, and so do its dry-run
// plan and its description: agents route on that label, never on the
// command line that was typed.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fakes/filaro/filaro_fake.hpp"
#include "support/filaro_cli_env.hpp"
#include "support/test_support.hpp"

namespace mirel::filaro {
namespace {

class FilaroCommandLabelE2E : public ::testing::Test {
protected:
    void SetUp() override {
        fake.add_instance("i1");
        fake.add_space("i1", "s1");
        fake.add_space("i1", "s2");
    }
    test::ProcessResult cli(std::vector<std::string> args, std::optional<std::string> input) {
        args.insert(args.begin(), {test::built_program("qo-filaro-cli").string(), "--output", "json"});
        auto o = test::filaro_cli_options(fake, dir / "home");
        o.cwd = dir.path();
        o.stdin_data = std::move(input);
        return test::run_process(args, o);
    }

    test::FilaroFake fake;
    test::TempDir dir;
};

TEST_F(FilaroCommandLabelE2E, EverySuccessEnvelopeNamesItsCommand) {
    dir.write("up/a.txt", "alpha");
    dir.write("tree/b.txt", "bravo");
    dir.write("tree/sub/c.txt", "charlie");
    dir.write("mv/a.txt", "move");
    dir.write("mvtree/d.txt", "delta");
    fake.put_file("i1", "s1", "d/f.txt", "file");

    struct Case {
        std::vector<std::string> args;
        std::string label;
        std::optional<std::string> input = std::nullopt;
    };
    const std::string big(3000, 'z');
    const Case cases[] = {
        // cp, one file in each direction (a skipped one prints nothing), and trees.
        {{"cp", "up/a.txt", "filaro://i1/s1/up/"}, "qo-filaro cp"},
        {{"cp", "filaro://i1/s1/d/f.txt", "down/"}, "qo-filaro cp"},
        {{"cp", "filaro://i1/s1/d/f.txt", "filaro://i1/s2/f.txt"}, "qo-filaro cp"},
        {{"cp", "--recursive", "tree", "filaro://i1/s1/t/"}, "qo-filaro cp"},
        {{"cp", "--recursive", "filaro://i1/s1/t/", "tree.back"}, "qo-filaro cp"},
        {{"cp", "--recursive", "filaro://i1/s1/t/", "filaro://i1/s2/t/"}, "qo-filaro cp"},
        // put, in one request and in parts.
        {{"put", "filaro://i1/s1/p.txt"}, "qo-filaro put", "stdin"},
        {{"put", "filaro://i1/s1/big.txt", "--multipart-threshold", "1KB"}, "qo-filaro put", big},
        // sync in each direction, and with --delete.
        {{"sync", "tree", "filaro://i1/s1/s/"}, "qo-filaro sync"},
        {{"sync", "filaro://i1/s1/s/", "sync.back"}, "qo-filaro sync"},
        {{"sync", "filaro://i1/s1/s/", "filaro://i1/s2/s/"}, "qo-filaro sync"},
        {{"sync", "--delete", "--force", "--confirm", "filaro://i1/s2/s/", "filaro://i1/s1/s/", "filaro://i1/s2/s/"},
         "qo-filaro sync"},
        // mv: up, a rename in one space, across spaces, down, and trees.
        {{"mv", "--force", "--confirm", "mv/a.txt", "mv/a.txt", "filaro://i1/s1/m/a.txt"}, "qo-filaro mv"},
        {{"mv", "--force", "--confirm", "filaro://i1/s1/m/a.txt", "filaro://i1/s1/m/a.txt", "filaro://i1/s1/m/b.txt"},
         "qo-filaro mv"},
        {{"mv", "--force", "--confirm", "filaro://i1/s1/m/b.txt", "filaro://i1/s1/m/b.txt", "filaro://i1/s2/m/b.txt"},
         "qo-filaro mv"},
        {{"mv", "--force", "--confirm", "filaro://i1/s2/m/b.txt", "filaro://i1/s2/m/b.txt", "mv.back/"}, "qo-filaro mv"},
        {{"mv", "--recursive", "--force", "--confirm", "filaro://i1/s2/t/", "filaro://i1/s2/t/", "filaro://i1/s2/t2/"},
         "qo-filaro mv"},
        {{"mv", "--recursive", "--force", "--confirm", "mvtree", "mvtree", "filaro://i1/s1/mt/"}, "qo-filaro mv"},
        {{"mv", "--recursive", "--force", "--confirm", "filaro://i1/s1/mt/", "filaro://i1/s1/mt/", "mvtree.back"},
         "qo-filaro mv"},
        // rm of a file and of trees, both ways.
        {{"rm", "--force", "--confirm", "filaro://i1/s1/p.txt", "filaro://i1/s1/p.txt"}, "qo-filaro rm"},
        {{"rm", "--recursive", "--force", "--confirm", "filaro://i1/s1/t/", "filaro://i1/s1/t/"}, "qo-filaro rm"},
        {{"rm", "--recursive", "--recursive-delete-mode", "direct", "--force", "--confirm", "filaro://i1/s2/t2",
          "filaro://i1/s2/t2"},
         "qo-filaro rm"},
        // The commands that were right already stay right.
        {{"mkdir", "filaro://i1/s1/newdir"}, "qo-filaro mkdir"},
        {{"ls", "filaro://i1/s1/"}, "qo-filaro ls"},
        {{"stat", "filaro://i1/s1/d/f.txt"}, "qo-filaro stat"},
        {{"du", "filaro://i1/s1/"}, "qo-filaro du"},
        {{"find", "filaro://i1/s1/"}, "qo-filaro find"},
        // Plans and descriptions.
        {{"cp", "--dry-run", "up/a.txt", "filaro://i1/s1/x.txt"}, "qo-filaro cp"},
        {{"mv", "--dry-run", "filaro://i1/s1/d/f.txt", "filaro://i1/s1/d/g.txt"}, "qo-filaro mv"},
        {{"rm", "--dry-run", "filaro://i1/s1/d/f.txt"}, "qo-filaro rm"},
        {{"sync", "--dry-run", "tree", "filaro://i1/s1/s/"}, "qo-filaro sync"},
        {{"put", "--dry-run", "filaro://i1/s1/q.txt"}, "qo-filaro put"},
        {{"cp", "--describe"}, "qo-filaro cp"},
        {{"mv", "--describe"}, "qo-filaro mv"},
        {{"put", "--describe"}, "qo-filaro put"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        auto r = cli(c.args, c.input);
        ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
        auto j = nlohmann::json::parse(r.out, nullptr, false);
        ASSERT_TRUE(j.is_object()) << r.out;
        EXPECT_EQ(j["success"], true);
        EXPECT_EQ(j["command"], c.label);
    }
}

}  // namespace
}  // namespace mirel::filaro
