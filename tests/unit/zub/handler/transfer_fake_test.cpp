// Single-object transfers against the loopback fake, with injected faults:
// dropped part replies, a forgotten upload id, a wrong CRC-64, resumed and
// stale ranged-download files.
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "core/support/crypto.hpp"
#include "fakes/zub/zub_fake.hpp"
#include "support/test_support.hpp"
#include "support/zub_fake_client.hpp"
#include "zub/domain/executor.hpp"
#include "zub/handler/transfer/checkpoint.hpp"
#include "zub/handler/transfer/transfer.hpp"

namespace mirel::zub::transfer {
namespace {

namespace fs = std::filesystem;
using test::Fault;
using test::FaultKind;

// The standard fixes the output sequence of mt19937, so a seed gives the same bytes on each run.
// One generator step is spent per byte and its low eight bits are kept, which means zero bytes
// occur and the result must be handled by length, not as a C string.
std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(g());
    return s;
}

// A file that can't be opened reads as an empty string, so a missing file and an empty one look
// alike here. The callers compare against non-empty content, where a missing file fails the check.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Each test gets a fresh fake service, temporary directory and transfer context, so faults,
// recorded requests and leftover files don't carry over. Tests put objects or files in place, run
// a transfer through the client, then judge it three ways: the resulting bytes, the requests the
// fake recorded, and the names left beside the destination.
class TransferFakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake.create_bucket("bkt");
        ctx.quiet_item_output = true;
        ctx.checkpoint = true;
        ctx.checkpoint_threshold = 1;  // every non-empty file takes the multipart road
        // The checkpoint directory lies inside the temporary directory that also holds sources and
        // destinations, which is why siblings() leaves out the name "cp".
        ctx.checkpoint_dir = (dir / "cp").string();
        // With two parts in flight the order of part requests isn't fixed. Tests therefore count
        // or sort them, and the one that compares the order lowers this to 1.
        ctx.multipart_concurrency = 2;
    }
    // Tests that expect a lasting failure pass a smaller retry count and give the fault a times
    // value far above it, so the retries can't outlive the fault.
    ZubClient client(std::uint32_t retries = 3) { return test::fake_zub_client(fake.endpoint(), retries); }
    // Matches by substring over everything recorded since the last clear_requests().
    // "partNumber=1" would also match part 10, so keep the test objects below ten parts when
    // counting this way.
    std::size_t count(std::string_view method, std::string_view part) {
        std::size_t n = 0;
        for (const auto& r : fake.requests())
            if (r.method == method && r.target.find(part) != std::string::npos) ++n;
        return n;
    }
    // Directory iteration has no defined order, so the names are sorted before they are compared.
    // Temporary, state and part files that a transfer failed to remove show up here as extra
    // names.
    std::vector<std::string> siblings() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename() != "cp") out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    test::EnvGuard edition{"MIREL_ZUB_CONFIG_BINARY", "qo-zub"};
    test::ZubFake fake;
    test::TempDir dir;
    GlobalArgs g;
    TransferItemContext ctx;
    // The part size the transfers are expected to use. Test data is sized from it so that the
    // split is known: kPart * 2 + 5 bytes make parts of 20971520, 20971520 and 5 bytes. The
    // request counts and query strings expected below depend on it.
    const std::uint64_t kPart = 20971520;
};

TEST_F(TransferFakeTest, DroppedPartReplyIsRetriedAndNoPartDuplicated) {
    std::string data = random_bytes(kPart * 2 + 5, 1);
    fs::path src = dir.write("f.bin", data);
    fake.add_fault(Fault{.kind = FaultKind::DropMidBody, .method = "PUT", .path_contains = "partNumber=2"});
    auto c = client();
    auto r = upload_file_object(ctx, g, c, src.string(), "zub://bkt/f.bin");
    ASSERT_TRUE(r) << r.error().display();
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both operands on failure, here
    // about 42 million bytes each.
    EXPECT_TRUE(fake.object("bkt", "f.bin") == data);
    // Part 2 is sent twice, the dropped attempt and its retry, while part 1 must not be sent
    // again.
    EXPECT_EQ(count("PUT", "partNumber=2"), 2u);
    EXPECT_EQ(count("PUT", "partNumber=1"), 1u);
    EXPECT_TRUE(fs::is_empty(dir / "cp"));  // checkpoint and lock gone
    // The joined object carries the CRC-64 of all its bytes.
    auto head = execute_object_request(c, "qo-zub stat", "HEAD", "bkt", "f.bin", {}, {}, std::nullopt);
    ASSERT_TRUE(head);
    EXPECT_EQ(response_crc64(reply_headers(*head)), crypto::crc64(data));
}

TEST_F(TransferFakeTest, EmptyFileIsOnePutEvenWithCheckpointing) {
    fs::path src = dir.write("empty", "");
    // At a threshold of 0 an empty file is no longer below the limit, so the size comparison alone
    // would not keep it off the multipart road.
    ctx.checkpoint_threshold = 0;
    auto c = client();
    auto r = upload_file_object(ctx, g, c, src.string(), "zub://bkt/empty");
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(fake.object("bkt", "empty"), "");
    EXPECT_EQ(count("POST", "uploads"), 0u);
}

TEST_F(TransferFakeTest, ForgottenUploadIdStartsANewUpload) {
    std::string data = random_bytes(kPart + 7, 2);
    fs::path src = dir.write("f.bin", data);
    // The modification time is part of the checkpoint's identity, so it is read after the file has
    // been written.
    struct stat st {};
    ASSERT_EQ(::stat(src.c_str(), &st), 0);
    auto c = client();
    // These values must equal what the upload works out for itself, since the checkpoint's path is
    // derived from them. With a different size, time, part size, profile or endpoint the planted
    // checkpoint would sit under a name the upload doesn't look for.
    CheckpointIdentity id{ctx.checkpoint_dir, false, src.string(), "bkt", "f.bin", data.size(),
                          *file_mtime_nanos(st), kPart, task_fingerprint({}), g.profile, c.endpoint_or_placeholder()};
    auto path = checkpoint_path_for_upload(id);
    ASSERT_TRUE(path);
    // The planted checkpoint claims that part 1 is already done under an upload id the fake never
    // issued. Were that claim kept, part 1 would be missing from the new upload.
    ASSERT_TRUE(save_checkpoint(*path, Checkpoint{"bkt", "f.bin", src.string(), data.size(), kPart,
                                                  "upload-gone", {{1, "stale", std::nullopt}}}));
    auto r = upload_file_object(ctx, g, c, src.string(), "zub://bkt/f.bin");
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_TRUE(fake.object("bkt", "f.bin") == data);
    // Just the start of an upload is counted: the completing POST carries an upload id, which
    // doesn't contain "uploads".
    EXPECT_EQ(count("POST", "uploads"), 1u);
    EXPECT_FALSE(fs::exists(*path));
}

TEST_F(TransferFakeTest, WrongCrcFailsTheDownloadAndKeepsTheOldFile) {
    std::string data = random_bytes(kPart + 3, 3);
    fake.put_object("bkt", "obj", data);
    fs::path dest = dir.write("out.bin", "old content");
    auto c = client(1);
    // The first pass downloads in one piece, the second by ranges. Both must check the CRC before
    // the destination is replaced.
    for (bool ranged : {false, true}) {
        ctx.checkpoint = ranged;
        // Dropping what is left of the previous pass's 100 uses keeps the faults from piling up.
        fake.clear_faults();
        // The fault sits on HEAD because the expected CRC is taken from that reply; the body
        // itself arrives intact.
        fake.add_fault(Fault{.kind = FaultKind::WrongCrc, .times = 100, .method = "HEAD"});
        auto r = download_object_to_file(ctx, g, c, "zub://bkt/obj", dest.string());
        ASSERT_FALSE(r) << ranged;
        EXPECT_EQ(r.error().variant(), CliError::Variant::TransferFailed);
        EXPECT_NE(r.error().message().find("CRC64 mismatch"), std::string::npos);
        EXPECT_EQ(read_file(dest), "old content");
        EXPECT_EQ(siblings(), std::vector<std::string>{"out.bin"}) << ranged;
    }
    // ctx.checkpoint is still true from the last pass, so this successful run is a ranged one,
    // using the same client and destination as the failures.
    fake.clear_faults();
    auto ok = download_object_to_file(ctx, g, c, "zub://bkt/obj", dest.string());
    ASSERT_TRUE(ok) << ok.error().display();
    EXPECT_TRUE(read_file(dest) == data);
}

TEST_F(TransferFakeTest, TruncatedBodyNeverReplacesTheDestination) {
    fake.put_object("bkt", "obj", random_bytes(1000, 4));
    fs::path dest = dir.write("out.bin", "old");
    ctx.checkpoint = false;
    // HEAD still answers normally, so the download knows the full length and has to notice that
    // the body falls short of it.
    fake.add_fault(Fault{.kind = FaultKind::TruncatedBody, .times = 100, .method = "GET"});
    auto c = client(2);
    auto r = download_object_to_file(ctx, g, c, "zub://bkt/obj", dest.string());
    ASSERT_FALSE(r);
    EXPECT_EQ(read_file(dest), "old");
    EXPECT_EQ(siblings(), std::vector<std::string>{"out.bin"});
}

// What an interrupted ranged download leaves: the part file of the first
// range complete (or corrupted in one byte) and a short one of the second,
// cut off mid-write.
void leave_interrupted(const fs::path& state, const std::string& data, std::uint64_t first_len, bool corrupt) {
    std::string first = data.substr(0, first_len);
    // Flipping one bit leaves the length unchanged, so a size check can't tell this part from a
    // good one and just the CRC over the whole object can. first_len must be greater than 100.
    if (corrupt) first[100] ^= 1;
    // Part numbers start at 1. The temporary stream is closed at the end of the statement, so the
    // bytes are on file before the download looks for them.
    std::ofstream(zub_range_part_path(state, 1), std::ios::binary) << first;
    // Five bytes are short for each caller: the second range is kPart bytes long in one test and
    // 11 in the others.
    std::ofstream(zub_range_part_path(state, 2), std::ios::binary) << data.substr(first_len, 5);
}

TEST_F(TransferFakeTest, RangedDownloadResumesPresentPartsAndRemovesStaleSiblings) {
    std::string data = random_bytes(kPart * 2 + 11, 5);
    fake.put_object("bkt", "obj", data);
    fs::path dest = dir / "out.bin";
    auto c = client();
    auto head = execute_object_request(c, "t", "HEAD", "bkt", "obj", {}, {}, std::nullopt);
    ASSERT_TRUE(head);
    // The state path depends on the destination, ETag and size. Taking the ETag from a real HEAD
    // reply makes the planted files those that the download will look for.
    fs::path state = range_download_state_path(dest, reply_headers(*head).at("etag"), data.size());
    leave_interrupted(state, data, kPart, false);
    // A run for an older version of the object left its own files.
    fs::path stale = range_download_state_path(dest, "\"old\"", 9);
    dir.write(stale.filename().string(), "stale");
    dir.write(zub_range_part_path(stale, 1).filename().string(), "stale part");
    fake.clear_requests();
    auto r = download_object_to_file(ctx, g, c, "zub://bkt/obj", dest.string());
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_TRUE(read_file(dest) == data);
    EXPECT_EQ(count("GET", "obj"), 2u);  // ranges 2 (short) and 3 only
    // Besides this run's own parts, the files of the older version must be gone too, though their
    // names come from another ETag and size.
    EXPECT_EQ(siblings(), std::vector<std::string>{"out.bin"});
}

TEST_F(TransferFakeTest, CorruptResumedPartFailsTheCheckAndIsNotKept) {
    std::string data = random_bytes(kPart + 11, 6);
    fake.put_object("bkt", "obj", data);
    fs::path dest = dir.write("out.bin", "old");
    auto c = client();
    auto head = execute_object_request(c, "t", "HEAD", "bkt", "obj", {}, {}, std::nullopt);
    ASSERT_TRUE(head);
    fs::path state = range_download_state_path(dest, reply_headers(*head).at("etag"), data.size());
    // Part 1 has the right length and one wrong bit, part 2 holds 5 of its 11 bytes.
    leave_interrupted(state, data, kPart, true);
    fake.clear_requests();
    auto r = download_object_to_file(ctx, g, c, "zub://bkt/obj", dest.string());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().variant(), CliError::Variant::TransferFailed);
    EXPECT_NE(r.error().message().find("CRC64 mismatch"), std::string::npos);
    EXPECT_EQ(count("GET", "obj"), 1u);  // the present part was taken over, then caught
    EXPECT_EQ(read_file(dest), "old");
    EXPECT_EQ(siblings(), std::vector<std::string>{"out.bin"});  // parts and assembly gone
    // The next run starts afresh and succeeds.
    fake.clear_requests();
    auto again = download_object_to_file(ctx, g, c, "zub://bkt/obj", dest.string());
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_TRUE(read_file(dest) == data);
    // Both ranges are fetched now. Had the corrupt part been kept, the count would be 1 and the
    // check would fail again on each rerun.
    EXPECT_EQ(count("GET", "obj"), 2u);
}

TEST_F(TransferFakeTest, WithoutAServiceCrcNothingLeftBehindIsTrusted) {
    std::string data = random_bytes(kPart + 11, 8);
    fake.put_object("bkt", "obj", data);
    fs::path dest = dir / "out.bin";
    // The fault has to last for two HEAD requests, the one below and the download's own. The ETag
    // still arrives, so the state path can be worked out.
    fake.add_fault(Fault{.kind = FaultKind::NoCrc, .times = 100, .method = "HEAD"});
    auto c = client();
    auto head = execute_object_request(c, "t", "HEAD", "bkt", "obj", {}, {}, std::nullopt);
    ASSERT_TRUE(head);
    fs::path state = range_download_state_path(dest, reply_headers(*head).at("etag"), data.size());
    // Part 1 is correct here, yet with no CRC to check the joined file against, a bad leftover
    // could not be told from a good one.
    leave_interrupted(state, data, kPart, false);
    fake.clear_requests();
    auto r = download_object_to_file(ctx, g, c, "zub://bkt/obj", dest.string());
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_TRUE(read_file(dest) == data);
    EXPECT_EQ(count("GET", "obj"), 2u);  // the complete part is fetched again
    EXPECT_EQ(siblings(), std::vector<std::string>{"out.bin"});
}

TEST_F(TransferFakeTest, InterruptedRangedDownloadLeavesPartsThatARerunResumes) {
    std::string data = random_bytes(kPart * 2 + 11, 9);
    fake.put_object("bkt", "obj", data);
    fs::path dest = dir.write("out.bin", "old");
    ctx.multipart_concurrency = 1;  // ranges in plan order
    // The second range is refused once, which ends the first run.
    fake.add_fault(Fault{.kind = FaultKind::Status, .status = 403, .method = "GET",
                         .range_contains = fmt::format("bytes={}-", kPart)});
    auto c = client();
    // The fault is used up by one request and the client has retries to spare, so this run can
    // fail only because a 403 is not retried.
    auto first = download_object_to_file(ctx, g, c, "zub://bkt/obj", dest.string());
    ASSERT_FALSE(first);
    EXPECT_EQ(read_file(dest), "old");
    auto head = execute_object_request(c, "t", "HEAD", "bkt", "obj", {}, {}, std::nullopt);
    ASSERT_TRUE(head);
    fs::path state = range_download_state_path(dest, reply_headers(*head).at("etag"), data.size());
    EXPECT_EQ(fs::file_size(zub_range_part_path(state, 1)), kPart);
    EXPECT_FALSE(fs::exists(zub_range_part_path(state, 2)));  // the failed range removed its own
    fake.clear_requests();
    auto again = download_object_to_file(ctx, g, c, "zub://bkt/obj", dest.string());
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_TRUE(read_file(dest) == data);
    std::vector<std::string> ranges;
    for (const auto& q : fake.requests())
        if (q.method == "GET" && q.headers.contains("range")) ranges.push_back(q.headers.at("range"));
    // Range ends are inclusive. For 41943051 bytes the rerun asks for 20971520-41943039 and
    // 41943040-41943050, and range 1 comes from the part file.
    EXPECT_EQ(ranges, (std::vector<std::string>{fmt::format("bytes={}-{}", kPart, 2 * kPart - 1),
                                                fmt::format("bytes={}-{}", 2 * kPart, data.size() - 1)}));
    EXPECT_EQ(siblings(), std::vector<std::string>{"out.bin"});
}

TEST_F(TransferFakeTest, ServerSideCopyAndLocalCopy) {
    std::string data = random_bytes(kPart + 9, 7);
    // The space and the plus sign make the key depend on correct encoding in the copy source: a
    // plus decoded as a space would name another object.
    fake.put_object("bkt", "a dir/src+1", data);
    auto c = client();
    ctx.checkpoint = false;
    auto one = copy_object(ctx, g, c, "zub://bkt/a dir/src+1", "zub://bkt/copy");
    ASSERT_TRUE(one) << one.error().display();
    EXPECT_TRUE(fake.object("bkt", "copy") == data);
    ctx.checkpoint = true;  // multipart copy through part copies
    auto r = copy_object(ctx, g, c, "zub://bkt/a dir/src+1", "zub://bkt/copy2");
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_TRUE(fake.object("bkt", "copy2") == data);
    // The multipart copy splits kPart + 9 bytes into parts of 20971520 and 9. The one-request copy
    // before it adds nothing to this count.
    EXPECT_EQ(count("PUT", "partNumber="), 2u);
    fs::path src = dir.write("l.txt", "local");
    fs::path dst = dir.write("l2.txt", "older");
    ctx.checkpoint = false;
    ASSERT_TRUE(copy_local_to_local(ctx, g, src.string(), dst.string()));
    EXPECT_EQ(read_file(dst), "local");
    // Source and destination are the same file, and the copy must be refused.
    EXPECT_FALSE(copy_local_to_local(ctx, g, src.string(), src.string()));
}

// Newer compares modification times at full precision; NoClobber never
// needs the source.
TEST_F(TransferFakeTest, LocalCopyOverwriteRules) {
    fs::path src = dir.write("s.txt", "new"), dst = dir.write("d.txt", "old");
    // Sets access and modification time alike. A failed ASSERT_EQ leaves just the lambda, not the
    // test, and needs its void return type.
    auto set_mtime = [](const fs::path& p, long sec, long nsec) {
        timespec t[2] = {{sec, nsec}, {sec, nsec}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
    };
    ctx.checkpoint = false;
    ctx.overwrite_strategy = cli::OverwriteStrategy::Newer;
    set_mtime(src, 1700000000, 500);
    set_mtime(dst, 1700000000, 500);
    // With equal times the source is not newer, so the copy is skipped and still counts as a
    // success.
    auto same = copy_local_to_local(ctx, g, src.string(), dst.string());
    ASSERT_TRUE(same);
    EXPECT_TRUE(same->skipped);
    set_mtime(src, 1700000000, 900000000);  // later within the same second
    auto newer = copy_local_to_local(ctx, g, src.string(), dst.string());
    ASSERT_TRUE(newer);
    EXPECT_FALSE(newer->skipped);
    EXPECT_EQ(read_file(dst), "new");
    EXPECT_EQ((*newer->data).size(), 2u);  // destination and source
    ctx.overwrite_strategy = cli::OverwriteStrategy::NoClobber;
    // The destination exists, which settles the matter before the source is looked at, so a
    // missing source is no error.
    auto kept = copy_local_to_local(ctx, g, (dir / "missing").string(), dst.string());
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->skipped);
    ctx.overwrite_strategy = cli::OverwriteStrategy::Newer;
    // The same call under Newer needs the source's modification time, so the missing file now
    // comes out as an Io error.
    auto gone = copy_local_to_local(ctx, g, (dir / "missing").string(), dst.string());
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().variant(), CliError::Variant::Io);
}

// The internal edition's copy requests as the fake received them: CopyObject
// as POST ?copyobject, part copies ranged by query, "uploadID", and the
// completion as a comma-separated list.
TEST_F(TransferFakeTest, InternalEditionCopyRequestForms) {
    std::string data = random_bytes(kPart + 9, 8);
    fake.put_object("bkt", "a dir/src+1", data);
    auto c = client();
    c.set_edition(EditionContext::internal_edition());
    ctx.checkpoint = false;
    fake.clear_requests();
    ASSERT_TRUE(copy_object(ctx, g, c, "zub://bkt/a dir/src+1", "zub://bkt/one"));
    EXPECT_TRUE(fake.object("bkt", "one") == data);
    // A copy of the list is kept because operator[] on the headers needs a non-const map. An
    // absent header would read as an empty value and fail the comparison.
    auto sent = fake.requests();
    ASSERT_FALSE(sent.empty());
    // The copy must be the last request of the run; any lookups the handler makes come before it.
    EXPECT_EQ(sent.back().method, "POST");
    EXPECT_EQ(sent.back().target, "/bkt/one?copyobject=");
    // The library took one encoding pass off; the second is still there.
    EXPECT_EQ(sent.back().headers["x-zub-copy-source"], "/bkt/a%20dir/src%2B1");
    ctx.checkpoint = true;
    fake.clear_requests();
    ASSERT_TRUE(copy_object(ctx, g, c, "zub://bkt/a dir/src+1", "zub://bkt/two"));
    EXPECT_TRUE(fake.object("bkt", "two") == data);
    std::vector<std::string> part_copies;
    for (auto& r : fake.requests()) {
        if (r.method == "PUT") {
            EXPECT_FALSE(r.headers.contains("x-zub-copy-source-range"));
            part_copies.push_back(r.target.substr(r.target.find('?')));
        }
        // The POST that names an upload id is the completion. An entry takes 34 bytes (digit,
        // colon, 32 digits), so two entries and a comma make 69.
        if (r.method == "POST" && r.target.find("uploadID=") != std::string::npos)
            EXPECT_EQ(r.body_size, 2 * 34u + 1);  // "1:<etag>,2:<etag>" with 32-digit ETags
    }
    // Two part copies run at once and may be recorded in either order.
    std::sort(part_copies.begin(), part_copies.end());
    // startOffset is the part number less one, times the part size, and partSize is the length of
    // that part, so the last one says 9. The id is the fake's first, as the earlier one-request
    // copy started no upload.
    EXPECT_EQ(part_copies, (std::vector<std::string>{
                               "?partNumber=1&partSize=20971520&startOffset=0&uploadID=upload-1",
                               "?partNumber=2&partSize=9&startOffset=20971520&uploadID=upload-1"}));
}

TEST_F(TransferFakeTest, CopyBetweenBucketsAsksBothRegionsFirst) {
    fake.create_bucket("far");
    fake.set_bucket_region("far", "cn-south");
    fake.put_object("bkt", "src", "x");
    auto c = client();
    ctx.checkpoint = false;
    fake.clear_requests();
    auto r = copy_object(ctx, g, c, "zub://bkt/src", "zub://far/dst");
    // The regions differ, so the copy is refused before any request touches the object itself.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().variant(), CliError::Variant::ValidationError);
    EXPECT_EQ(fake.request_count(), 2u);  // the two location lookups only
    EXPECT_EQ(count("GET", "?location"), 2u);
    EXPECT_TRUE(check_remote_copy_region(c, "zub://bkt/src", "zub://bkt"));  // one bucket: no lookup
    EXPECT_TRUE(check_remote_copy_region(c, "./local", "zub://far/dst"));
    // A bucket without a key is accepted on either side.
    EXPECT_FALSE(check_remote_copy_region(c, "zub://bkt", "zub://far/"));
    // The same-bucket and local checks added no requests and the last one added two, so locations
    // learned during the copy are asked for again.
    EXPECT_EQ(fake.request_count(), 4u);
}

}  // namespace
}  // namespace mirel::zub::transfer
