// One local file up to the drive against the loopback fake: part plans, the
// size rule, checkpoint names, resuming from a checkpoint, a forgotten upload
// id, and the checkpoint's removal after completion.

#include <thread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "core/support/crypto.hpp"
#include "fakes/filaro/filaro_fake.hpp"
#include "filaro/domain/operations.hpp"
#include "filaro/domain/upload_checkpoint.hpp"
#include "filaro/handler/transfer/checkpoint_names.hpp"
#include "filaro/handler/transfer/item_download.hpp"
#include "filaro/handler/transfer/item_upload.hpp"
#include "support/filaro_fake_client.hpp"
#include "support/test_support.hpp"

namespace mirel::filaro {
namespace {

namespace fs = std::filesystem;
using test::FilaroFake;
using test::FilaroFault;
using test::FilaroFaultKind;

TEST(UploadPlan, PartsAndSizeRule) {
    constexpr std::uint64_t M = 1 << 20;
    EXPECT_TRUE(plan_parts(0, 16 * M).empty());
    auto p = plan_parts(100 * M, 16 * M);
    ASSERT_EQ(p.size(), 7u);
    EXPECT_EQ(p.back(), (PlannedPart{96 * M, 7, 4 * M}));
    auto q = plan_parts(16 * M + 1, 16 * M);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[1], (PlannedPart{16 * M, 2, 1}));

    struct Case {
        std::uint64_t size;
        bool checkpoint;
        std::uint64_t threshold;
        bool multipart;
    };
    const Case cases[] = {{64 * M, false, 0, false},     {64 * M + 1, false, 0, true}, {0, true, 0, false},
                          {20 * M, true, 20 * M, true},  {20 * M - 1, true, 20 * M, false},
                          {20 * M, false, 20 * M, false}, {1, true, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(use_multipart(c.size, c.checkpoint, c.threshold), c.multipart);
    }
}

// A file's own name, taken into a drive folder: one a drive download
// refuses is refused before anything is sent; a path typed whole is the
// user's.
TEST(UploadPlan, OwnNamesIntoAFolderComeBackDown) {
    test::TempDir dir;
    struct Case {
        std::string name, destination;
        std::optional<std::string> path, refusal;  // the drive path, or what the refusal says
    };
    const Case cases[] = {
        {" a ", "d/", "d/ a ", std::nullopt},
        {"\xC3\xA9t\xC3\xA9", "", "\xC3\xA9t\xC3\xA9", std::nullopt},
        {"tb\\", "d/", std::nullopt, "its remote name 'tb\\' contains a backslash"},
        {"ab:c", "d/", std::nullopt, "its remote name 'ab:c' contains ':'"},
        {"C:", "", std::nullopt, "its remote name 'C:' holds a drive letter"},
        {"a\tb", "d/", std::nullopt, "holds a control character"},
        {"ab:c", "d/typed", "d/typed", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto file = dir.write(c.name, "x");
        auto up = prepare_local_upload(LocalPath{file.string()}, FilaroTarget{"i", "s", c.destination}, "upload");
        if (c.path) {
            ASSERT_TRUE(up) << c.name << ": " << up.error().message();
            EXPECT_EQ(up->dest.file_path, *c.path);
        } else {
            ASSERT_FALSE(up) << c.name;
            EXPECT_NE(up.error().message().find(*c.refusal), std::string::npos) << up.error().message();
            EXPECT_NE(up.error().message().find("is not uploaded"), std::string::npos) << up.error().message();
        }
    }
}

TEST(CheckpointNames, KnownAnswers) {
    cli::CpArgs a;
    a.source = "/tmp/a.bin";
    a.destination = "filaro://i1/s1/d/a.bin";
    a.checkpoint_dir = "/ck";
    auto ends = [&] { return make_transfer_ends("qo-filaro cp", a.source, a.destination).value(); };
    EXPECT_FALSE(cp_checkpoint_path(a, ends()));
    a.checkpoint = true;
    EXPECT_EQ(*cp_checkpoint_path(a, ends()), fs::path("/ck/cp-c9670ab35531a69e.json"));
    a.source = "src/";
    a.destination = "filaro://i1/s1/";
    a.include = "*.txt";
    a.recursive = true;
    EXPECT_EQ(*cp_checkpoint_path(a, ends()), fs::path("/ck/cp-820a0f1b630c64e8.json"));
    EXPECT_EQ(*batch_file_checkpoint_path(true, std::string("/ck"), "dir/f.bin", "i1", "s1", "up/f.bin"),
              fs::path("/ck/cp-file-4d5422734c45f97b.json"));
    EXPECT_FALSE(batch_file_checkpoint_path(false, std::string("/ck"), "dir/f.bin", "i1", "s1", "up/f.bin"));
    test::EnvGuard home("HOME", "/home/u");
    EXPECT_EQ(checkpoint_folder(std::nullopt), fs::path("/home/u/.zub/checkpoints/qo-filaro"));
}

class ItemUpload : public ::testing::Test {
protected:
    void SetUp() override {
        fake.add_instance("i1");
        fake.add_space("i1", "s1");
        client = test::fake_filaro_client(fake, 1);
        ASSERT_TRUE(client);
        // Two parts and a bit: 16 MiB + 16 MiB + 5 bytes.
        data.resize(2 * kDrivePartSize + 5);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 4096);
        source = dir.write("big.bin", data);
        ckpt = dir / "ck" / "cp-test.json";
    }
    Result<UploadedFile> up(std::optional<fs::path> cp, std::size_t concurrency = 2) {
        return multipart_upload_item(*client, {"i1", "s1", "up/big.bin"}, source, data.size(), concurrency, cp,
                                     nullptr);
    }

    FilaroFake fake;
    std::optional<FilaroClient> client;
    test::TempDir dir;
    std::string data;
    fs::path source, ckpt;
};

TEST_F(ItemUpload, SingleRequestChecksTheCrc) {
    auto small = dir.write("s.txt", "hello");
    auto r = upload_single_item(*client, {"i1", "s1", "s.txt"}, small, 5, nullptr);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(fake.file("i1", "s1", "s.txt"), "hello");
    FilaroFault f;
    f.kind = FilaroFaultKind::WrongCrc;
    fake.add_fault(f);
    auto bad = upload_single_item(*client, {"i1", "s1", "s.txt"}, small, 5, nullptr);
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().message().find("CRC64 mismatch"), std::string::npos);
}

TEST_F(ItemUpload, ResumesFromTheCheckpointAndRemovesIt) {
    // The last part fails: the checkpoint keeps the id and the parts done.
    FilaroFault f;
    f.method = "PUT";
    f.path_contains = "partNumber=3";
    f.status = 500;
    f.times = 10;
    fake.add_fault(f);
    auto failed = up(ckpt, 1);  // one at a time: parts 1 and 2 are done when 3 fails
    ASSERT_FALSE(failed);
    SCOPED_TRACE(failed.error().message());
    auto saved = load_upload_checkpoint(ckpt);
    ASSERT_TRUE(saved && *saved);
    ASSERT_TRUE((*saved)->upload_id);
    EXPECT_EQ((*saved)->completed_parts.size(), 2u);
    EXPECT_EQ(fake.open_uploads(), 1u);  // a checkpointed upload is never aborted
    struct stat st {};
    ASSERT_EQ(::stat(ckpt.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(ckpt.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    fake.clear_faults();
    // The source edited in place (same size, new time): the old parts must
    // not be joined to it, so the resume is refused and the record kept.
    ASSERT_EQ(::stat(source.c_str(), &st), 0);
    const struct timespec edited[2] = {st.st_atim, {st.st_mtim.tv_sec + 5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), edited, 0), 0);
    auto refused = up(ckpt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().variant(), CliError::Variant::Conflict);
    EXPECT_TRUE(fs::exists(ckpt));
    const struct timespec back[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), back, 0), 0);

    fake.clear_journal();
    auto r = up(ckpt);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(fake.file("i1", "s1", "up/big.bin"), data);
    EXPECT_FALSE(fs::exists(ckpt));
    std::size_t part_puts = 0;
    for (const auto& e : fake.journal())
        if (e.method == "PUT" && e.query.find("partNumber=") != std::string::npos) ++part_puts;
    EXPECT_EQ(part_puts, 1u);  // only the missing part went up again
}

// The checkpoint's upload is taken as it stands, never confirmed with the
// service: one the service no longer knows ends the run with the failing
// request's error (a part's, or the completion's when every part is
// recorded), nothing new is initiated, and the record stays for the same
// run to fail the same way until it is removed.
TEST_F(ItemUpload, ForgottenUploadIdEndsWithTheFailingRequestsError) {
    for (const bool all_parts : {false, true}) {
        SCOPED_TRACE(all_parts);
        fake.clear_journal();
        nlohmann::json parts = {{{"part_number", 1}, {"etag", "x"}}};
        if (all_parts) {
            parts.push_back({{"part_number", 2}, {"etag", "y"}});
            parts.push_back({{"part_number", 3}, {"etag", "z"}});
        }
        fs::create_directories(ckpt.parent_path());
        const std::string record = nlohmann::json{{"instance", "i1"},
                                                  {"space", "s1"},
                                                  {"file_path", "up/big.bin"},
                                                  {"source_path", source.string()},
                                                  {"file_size", data.size()},
                                                  {"part_size", kDrivePartSize},
                                                  {"upload_id", "no-such-upload"},
                                                  {"completed_parts", parts},
                                                  {"source_mtime_ms", *local_file_mtime_ms(source)}}
                                       .dump();
        std::ofstream(ckpt) << record;
        for (int run = 0; run < 2; ++run) {
            auto r = up(ckpt, 1);
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().variant(), CliError::Variant::ResourceNotFound) << r.error().display();
            EXPECT_EQ(test::read_file(ckpt), record);
        }
        EXPECT_EQ(fake.count("POST", "initiateMultipart"), 0u);
        EXPECT_EQ(fake.count("POST", "completeMultipart"), all_parts ? 2u : 0u);
        EXPECT_FALSE(fake.file("i1", "s1", "up/big.bin"));
        fs::remove(ckpt);
    }
}

// A drive upload keeps no lock file: while it runs its folder holds the
// checkpoint alone, and a lock file lying there from anything else stops
// nothing and is left as it was.
TEST_F(ItemUpload, CheckpointedUploadTakesNoLockFile) {
    FilaroFault f;
    f.kind = FilaroFaultKind::HoldReply;
    f.method = "PUT";
    f.path_contains = "partNumber=1";
    f.gate = "part-1";
    fake.add_fault(f);
    std::optional<Result<UploadedFile>> r;
    std::thread run([&] { r = up(ckpt, 1); });
    std::vector<std::string> names;
    if (fake.wait_held("part-1", 1))
        for (const auto& e : fs::directory_iterator(ckpt.parent_path())) names.push_back(e.path().filename().string());
    fake.open_gate("part-1");
    run.join();
    ASSERT_TRUE(r && *r) << (r && !*r ? r->error().display() : "");
    EXPECT_EQ(names, std::vector<std::string>{ckpt.filename().string()});
    EXPECT_FALSE(fs::exists(ckpt));

    const fs::path lock = ckpt.string() + ".lock";
    std::ofstream(lock) << "pid=1\n";
    auto again = up(ckpt);
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_EQ(test::read_file(lock), "pid=1\n");
}

TEST_F(ItemUpload, WithoutCheckpointAFailureAborts) {
    FilaroFault f;
    f.method = "PUT";
    f.path_contains = "partNumber=2";
    f.status = 500;
    f.times = 10;
    fake.add_fault(f);
    ASSERT_FALSE(up(std::nullopt));
    EXPECT_EQ(fake.open_uploads(), 0u);
}

// The checkpoint goes only once the whole file's CRC-64 checked: after a
// mismatch it is kept, still naming the completed upload; a removal that
// fails fails the run with its I/O error although the file is uploaded.
TEST_F(ItemUpload, CheckpointIsKeptOnACrcMismatchAndItsRemovalMustSucceed) {
    {
        FilaroFault f;
        f.kind = FilaroFaultKind::WrongCrc;
        f.path_contains = "completeMultipart";
        fake.add_fault(f);
        auto r = up(ckpt);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message().find("CRC64 mismatch"), std::string::npos) << r.error().message();
        auto kept = load_upload_checkpoint(ckpt);
        ASSERT_TRUE(kept && *kept);
        EXPECT_TRUE((*kept)->upload_id);
        EXPECT_EQ((*kept)->completed_parts.size(), 3u);
        fs::remove(ckpt);
        fake.clear_faults();
    }
    // The completion's reply is held while a folder takes the checkpoint's
    // name, which no unlink removes.
    FilaroFault f;
    f.kind = FilaroFaultKind::HoldReply;
    f.path_contains = "completeMultipart";
    f.gate = "completed";
    fake.add_fault(f);
    std::optional<Result<UploadedFile>> r;
    std::thread run([&] { r = up(ckpt); });
    ASSERT_TRUE(fake.wait_held("completed", 1));
    fs::remove(ckpt);
    fs::create_directories(ckpt / "in-the-way");
    fake.open_gate("completed");
    run.join();
    ASSERT_TRUE(r);
    ASSERT_FALSE(*r);
    EXPECT_EQ(r->error().variant(), CliError::Variant::Io) << r->error().display();
    EXPECT_EQ(fake.file("i1", "s1", "up/big.bin"), data);
}

}  // namespace
}  // namespace mirel::filaro
