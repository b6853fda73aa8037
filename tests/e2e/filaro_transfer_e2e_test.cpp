// Drive single-file transfers through the built executable against the
// loopback fake: up and back with equal bytes, a drive-to-drive copy, and a
// skipped copy that says so.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fakes/filaro/filaro_fake.hpp"
#include "support/filaro_cli_env.hpp"
#include "support/test_support.hpp"

namespace mirel::filaro {
namespace {

using test::FilaroFake;

class FilaroTransferE2E : public ::testing::Test {
protected:
    void SetUp() override {
        fake.add_instance("i1");
        fake.add_space("i1", "s1");
    }
    test::ProcessResult cli(std::vector<std::string> args) {
        args.insert(args.begin(), {test::built_program("qo-filaro-cli").string(), "--output", "json"});
        return test::run_process(args, test::filaro_cli_options(fake, dir.path()));
    }
    static nlohmann::json data_of(const test::ProcessResult& r) {
        auto j = nlohmann::json::parse(r.out, nullptr, false);
        return j.is_object() && j.contains("data") ? j["data"] : j;
    }

    FilaroFake fake;
    test::TempDir dir;
};

TEST_F(FilaroTransferE2E, RoundTripCopyAndSkip) {
    const std::string body(1'000'000, 'q');
    auto src = dir.write("up/a.bin", body);
    auto up = cli({"cp", src.string(), "filaro://i1/s1/docs/"});
    ASSERT_EQ(up.exit_code, 0) << up.err;
    EXPECT_EQ(data_of(up)["destination"], "filaro://i1/s1/docs/a.bin");
    EXPECT_EQ(fake.file("i1", "s1", "docs/a.bin"), body);

    auto down = cli({"cp", "filaro://i1/s1/docs/a.bin", (dir / "down").string() + "/"});
    ASSERT_EQ(down.exit_code, 0) << down.err;
    EXPECT_EQ(test::read_file(dir / "down" / "a.bin"), body);

    auto copy = cli({"cp", "filaro://i1/s1/docs/a.bin", "filaro://i1/s1/copy.bin"});
    ASSERT_EQ(copy.exit_code, 0) << copy.err;
    EXPECT_EQ(fake.file("i1", "s1", "copy.bin"), body);

    auto skipped = cli({"cp", "--no-clobber", "filaro://i1/s1/docs/a.bin", (dir / "down" / "a.bin").string()});
    ASSERT_EQ(skipped.exit_code, 0) << skipped.err;
    EXPECT_EQ(data_of(skipped)["status"], "skipped") << skipped.out;

    auto local = cli({"cp", src.string(), (dir / "x").string()});
    EXPECT_EQ(local.exit_code, 6);
}

TEST_F(FilaroTransferE2E, MoveDeletesTheSourceOnlyAfterTheTransfer) {
    auto src = dir.write("m.txt", "move me");
    auto up = cli({"mv", "--force", "--confirm", src.string(), src.string(), "filaro://i1/s1/m.txt"});
    ASSERT_EQ(up.exit_code, 0) << up.err;
    EXPECT_EQ(fake.file("i1", "s1", "m.txt"), "move me");
    EXPECT_FALSE(std::filesystem::exists(src));

    auto across = cli({"mv", "--force", "--confirm", "filaro://i1/s1/m.txt", "filaro://i1/s1/m.txt", "filaro://i1/s1/n.txt"});
    ASSERT_EQ(across.exit_code, 0) << across.err;
    EXPECT_EQ(fake.file("i1", "s1", "n.txt"), "move me");
    EXPECT_FALSE(fake.file("i1", "s1", "m.txt"));

    auto down = cli({"mv", "--force", "--confirm", "filaro://i1/s1/n.txt", "filaro://i1/s1/n.txt", (dir / "back.txt").string()});
    ASSERT_EQ(down.exit_code, 0) << down.err;
    EXPECT_EQ(test::read_file(dir / "back.txt"), "move me");
    EXPECT_FALSE(fake.file("i1", "s1", "n.txt"));

    // A download that fails keeps the drive file.
    fake.put_file("i1", "s1", "k.txt", "keep");
    test::FilaroFault f;
    f.kind = test::FilaroFaultKind::WrongCrc;
    f.method = "GET";
    f.times = 100;
    fake.add_fault(f);
    auto bad = cli({"mv", "--force", "--confirm", "filaro://i1/s1/k.txt", "filaro://i1/s1/k.txt", (dir / "k.txt").string()});
    EXPECT_NE(bad.exit_code, 0);
    EXPECT_EQ(fake.file("i1", "s1", "k.txt"), "keep");
    EXPECT_FALSE(std::filesystem::exists(dir / "k.txt"));
}

}  // namespace
}  // namespace mirel::filaro
