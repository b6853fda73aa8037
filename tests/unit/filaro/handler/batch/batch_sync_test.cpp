// The drive sync handler as a caller past the dispatcher's gate reaches it:
// --delete without --force copies (the copy needs no --force), then refuses
// the deletion in the sync's own words before anything is listed for it or
// deleted. The dispatcher's gate refuses every such run from the command line
// before anything is sent.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/agent/global_args.hpp"
#include "fakes/filaro/filaro_fake.hpp"
#include "filaro/handler/batch/batch_commands.hpp"
#include "support/filaro_fake_client.hpp"
#include "support/test_support.hpp"

namespace mirel::filaro {
namespace {

TEST(DriveSyncHandler, DeleteWithoutForceCopiesThenRefusesTheDeletion) {
    test::FilaroFake fake;
    fake.add_instance("i1");
    fake.add_space("i1", "s1");
    fake.put_file("i1", "s1", "dst/old", "o");
    test::TempDir dir;
    dir.write("src/a", "a");
    auto client = test::fake_filaro_client(fake);
    ASSERT_TRUE(client);
    FilaroCommandContext ctx{Profile{}, std::move(*client), FilaroAuthMode::Aksk, AuthModeSource::CompatibilityDefault,
                             {}};
    cli::SyncArgs s;
    s.source = (dir / "src").string();
    s.destination = "filaro://i1/s1/dst/";
    s.delete_ = true;
    s.report_path = (dir / "r.csv").string();
    s.manifest_path = (dir / "m.csv").string();
    s.progress = Switch::Off;
    s.list_echo = Switch::Off;
    auto ends = make_transfer_ends("qo-filaro sync", s.source, s.destination);
    ASSERT_TRUE(ends) << ends.error().display();
    fake.clear_journal();
    auto r = filaro_sync(GlobalArgs{}, ctx, s, std::move(*ends));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "qo-filaro sync --delete requires --force and --confirm filaro://i1/s1/dst/ to delete extraneous "
              "destination files/folders");
    EXPECT_EQ(r.error().exit_code(), 6);
    EXPECT_EQ(fake.file("i1", "s1", "dst/a"), "a");
    EXPECT_EQ(fake.file("i1", "s1", "dst/old"), "o");
    EXPECT_EQ(fake.count("DELETE"), 0u);
    // One listing, the comparison's before the copy: none for the deletion.
    EXPECT_EQ(fake.count("GET", "/files"), 1u);
    // The copy's row stays on record.
    EXPECT_NE(test::read_file(dir / "r.csv").find("upload"), std::string::npos);
}

}  // namespace
}  // namespace mirel::filaro
