// Single-object transfers against the loopback fake, with injected faults:
// dropped part replies, a forgotten upload id, a wrong CRC-64, resumed and
// stale ranged-download part files.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "core/support/crypto.hpp"
#include "core/support/fd_io.hpp"
#include "fakes/zub/zub_fake.hpp"
#include "support/test_support.hpp"
#include "support/zub_fake_client.hpp"
#include "zub/domain/executor.hpp"
#include "zub/handler/transfer/checkpoint.hpp"
#include "zub/handler/transfer/local_files.hpp"
#include "zub/handler/transfer/transfer.hpp"

namespace mirel::zub::transfer {
namespace {

namespace fs = std::filesystem;
using test::Fault;
using test::FaultKind;

std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(g());
    return s;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class TransferFakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake.create_bucket("bkt");
        ctx.quiet_item_output = true;
        ctx.checkpoint = true;
        ctx.checkpoint_threshold = 1;  // every non-empty file takes the multipart road
        ctx.checkpoint_dir = (dir / "cp").string();
        ctx.multipart_concurrency = 2;
    }
    ZubClient client(std::uint32_t retries = 3) { return test::fake_zub_client(fake.endpoint(), retries); }
    std::size_t count(std::string_view method, std::string_view part) {
        std::size_t n = 0;
        for (const auto& r : fake.requests())
            if (r.method == method && r.target.find(part) != std::string::npos) ++n;
        return n;
    }
    // Stores `data` as bkt/obj, GETs conditional on its ETag, and readies the
    // context for a batch's small download of it (one HEAD, one GET,
    // published by the group).
    void small_object(const std::string& data) {
        fake.put_object("bkt", "obj", data);
        fake.enforce_if_match();
        ctx.checkpoint = false;
        ctx.checkpoint_threshold = kPart;
    }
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
    const std::uint64_t kPart = 20971520;
};

TEST_F(TransferFakeTest, DroppedPartReplyIsRetriedAndNoPartDuplicated) {
    std::string data = random_bytes(kPart * 2 + 5, 1);
    fs::path src = dir.write("f.bin", data);
    fake.add_fault(Fault{.kind = FaultKind::DropMidBody, .method = "PUT", .path_contains = "partNumber=2"});
    auto c = client();
    auto r = upload_file_object(ctx, g, c, src.string(), *high_level::parse_zub_uri("zub://bkt/f.bin", false));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_TRUE(fake.object("bkt", "f.bin") == data);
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
    ctx.checkpoint_threshold = 0;
    auto c = client();
    auto r = upload_file_object(ctx, g, c, src.string(), *high_level::parse_zub_uri("zub://bkt/empty", false));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(fake.object("bkt", "empty"), "");
    EXPECT_EQ(count("POST", "uploads"), 0u);
}

CheckpointIdentity upload_identity(const TransferItemContext& ctx, const GlobalArgs& g, const ZubClient& c,
                                   const fs::path& src, std::uint64_t size, std::uint64_t part) {
    struct stat st {};
    EXPECT_EQ(::stat(src.c_str(), &st), 0);
    return {*ctx.checkpoint_dir, false, src.string(), "bkt", "f.bin", size, *file_mtime_nanos(st), part,
            task_fingerprint({}), g.profile, c.endpoint_or_placeholder()};
}

// A recorded upload the service no longer knows fails the run with the part
// listing's error; the checkpoint stays as it was, so the same command fails
// the same way until it is removed, and nothing new is started.
TEST_F(TransferFakeTest, ForgottenUploadIdFailsWithTheListingError) {
    std::string data = random_bytes(kPart + 7, 2);
    fs::path src = dir.write("f.bin", data);
    auto c = client();
    auto path = checkpoint_path_for_upload(upload_identity(ctx, g, c, src, data.size(), kPart));
    ASSERT_TRUE(path);
    ASSERT_TRUE(save_checkpoint(*path, Checkpoint{"bkt", "f.bin", src.string(), data.size(), kPart,
                                                  "upload-gone", {{1, "stale", std::nullopt}}}));
    const std::string before = read_file(*path);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        auto r = upload_file_object(ctx, g, c, src.string(), *high_level::parse_zub_uri("zub://bkt/f.bin", false));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().variant(), CliError::Variant::ResourceNotFound) << r.error().display();
        EXPECT_EQ(read_file(*path), before);
        EXPECT_FALSE(fs::exists(path->string() + ".lock"));
    }
    EXPECT_EQ(count("POST", "uploads"), 0u);
    EXPECT_EQ(count("PUT", "partNumber="), 0u);
    EXPECT_FALSE(fake.object("bkt", "f.bin"));
}

// A resumed upload sends the parts that are not both recorded and listed by
// the service; its checkpoint records no CRC-64 for any part, and a loaded
// record is compared on its sizes alone.
TEST_F(TransferFakeTest, ResumedUploadSendsOnlyWhatTheServiceDoesNotHold) {
    enum class Change { None, RecordedNotHeld, OtherBucketInRecord, OtherPartSize };
    struct Case {
        Change change;
        std::size_t part1_sends, part2_sends;  // by the rerun
        bool resumes = true;
    };
    for (const Case& k : {Case{Change::None, 0, 1}, Case{Change::RecordedNotHeld, 0, 1},
                          Case{Change::OtherBucketInRecord, 0, 1}, Case{Change::OtherPartSize, 0, 0, false}}) {
        SCOPED_TRACE(static_cast<int>(k.change));
        fake.clear_requests();
        std::string data = random_bytes(kPart * 2 + 5, 30 + static_cast<unsigned>(k.change));
        fs::path src = dir.write("f.bin", data);
        ctx.multipart_concurrency = 1;
        fake.add_fault(Fault{.kind = FaultKind::Status, .status = 403, .method = "PUT", .path_contains = "partNumber=2"});
        auto c = client();
        ASSERT_FALSE(upload_file_object(ctx, g, c, src.string(), *high_level::parse_zub_uri("zub://bkt/f.bin", false)));
        fake.clear_faults();
        auto path = checkpoint_path_for_upload(upload_identity(ctx, g, c, src, data.size(), kPart));
        ASSERT_TRUE(path);
        auto saved = load_checkpoint(*path);
        ASSERT_TRUE(saved && *saved);
        ASSERT_EQ((*saved)->completed_parts.size(), 1u);
        EXPECT_FALSE((*saved)->completed_parts[0].crc64);
        EXPECT_NE(read_file(*path).find("\"crc64\": null"), std::string::npos);
        if (k.change == Change::RecordedNotHeld) (*saved)->completed_parts.push_back({2, "never-sent", std::nullopt});
        if (k.change == Change::OtherBucketInRecord) (*saved)->bucket = "elsewhere";
        if (k.change == Change::OtherPartSize) (*saved)->part_size = kPart + 1;
        ASSERT_TRUE(save_checkpoint(*path, **saved));
        fake.clear_requests();
        auto r = upload_file_object(ctx, g, c, src.string(), *high_level::parse_zub_uri("zub://bkt/f.bin", false));
        EXPECT_EQ(count("PUT", "partNumber=1"), k.part1_sends);
        EXPECT_EQ(count("PUT", "partNumber=2"), k.part2_sends);
        EXPECT_EQ(count("POST", "uploads"), 0u);  // the same upload
        if (!k.resumes) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(),
                      "checkpoint metadata does not match the local file; remove the checkpoint to restart");
            EXPECT_EQ(count("GET", "uploadId"), 0u);  // before any request
            fs::remove(*path);
            continue;
        }
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_TRUE(fake.object("bkt", "f.bin") == data);
        EXPECT_FALSE(fs::exists(*path));
    }
}

// The joined object's CRC-64 must be the file's; a service that put
// together something else fails the run and says so.
TEST_F(TransferFakeTest, CompletedObjectOfOtherBytesFailsTheUpload) {
    std::string data = random_bytes(kPart + 5, 33);
    fs::path src = dir.write("f.bin", data);
    fake.add_fault(Fault{.kind = FaultKind::WrongCrc, .method = "POST", .path_contains = "uploadId"});
    auto c = client();
    auto r = upload_file_object(ctx, g, c, src.string(), *high_level::parse_zub_uri("zub://bkt/f.bin", false));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().variant(), CliError::Variant::TransferFailed);
    EXPECT_NE(r.error().message().find("uploaded object CRC64 mismatch"), std::string::npos) << r.error().message();
}

// Without --checkpoint a file from the threshold up is sent in parallel
// parts with no checkpoint file; a failed part gives the upload up on the
// service, since no later run could resume it.
// The road of one file: parts only with --checkpoint from the threshold up
// (or beyond what one PUT carries); without --checkpoint a file of any size
// up to that is one PutObject, so its ETag is the one-request ETag scripts
// compare. The report names the road taken.
TEST_F(TransferFakeTest, UploadRoadFollowsCheckpointAndThreshold) {
    const std::uint64_t threshold = 4096;
    struct Case {
        bool checkpoint;
        std::uint64_t size;
        bool parts;
    };
    const Case cases[] = {
        {false, threshold - 1, false}, {false, threshold, false}, {false, kPart + 5, false},
        {true, threshold - 1, false},  {true, threshold, true},    {true, kPart + 5, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = fmt::format("f{}.bin", n++);
        std::string data = random_bytes(c.size, static_cast<unsigned>(n));
        fs::path src = dir.write(name, data);
        ctx.checkpoint = c.checkpoint;
        ctx.checkpoint_threshold = threshold;
        ctx.report_path = dir / (name + ".csv");
        fake.clear_requests();
        auto cl = client();
        auto r = upload_file_object(ctx, g, cl, src.string(), *high_level::parse_zub_uri("zub://bkt/" + name, false));
        const std::string where = fmt::format("checkpoint={} size={}", c.checkpoint, c.size);
        ASSERT_TRUE(r) << where << ": " << r.error().display();
        EXPECT_TRUE(fake.object("bkt", name) == data) << where;
        EXPECT_EQ(count("POST", "uploads"), c.parts ? 1u : 0u) << where;
        EXPECT_EQ(count("PUT", "partNumber="), c.parts ? (c.size + kPart - 1) / kPart : 0u) << where;
        EXPECT_EQ(count("PUT", name), c.parts ? (c.size + kPart - 1) / kPart : 1u) << where;
        const std::string report = read_file(*ctx.report_path);
        EXPECT_NE(report.find(c.parts ? ",multipart-upload," : ",upload,"), std::string::npos) << where << report;
        EXPECT_TRUE(!fs::exists(dir / "cp") || fs::is_empty(dir / "cp")) << where;
    }
}

// Every download asks HeadObject first, a batch's bare item as a single
// one and a ranged one: what a listing said of the object never stands in
// for it. Each GET carries the HEAD's ETag, and the bytes are the object's
// as it is now, not as a listing once described it.
TEST_F(TransferFakeTest, EveryDownloadAsksHeadObjectFirst) {
    struct Road {
        const char* name;
        bool group, bare, ranged;
    };
    auto c = client(1);
    for (const Road& road : {Road{"single", false, false, false}, Road{"batch item", true, true, false},
                             Road{"ranged", false, false, true}}) {
        SCOPED_TRACE(road.name);
        const std::string data = random_bytes(road.ranged ? kPart + 9 : 5000, 35);
        small_object(random_bytes(100, 1));  // what a listing would have seen
        small_object(data);                  // replaced since
        ctx.checkpoint = road.ranged;
        ctx.checkpoint_threshold = road.ranged ? kPart : 1ull << 40;
        ctx.group_commit = road.group ? std::make_shared<GroupCommit>() : nullptr;
        ctx.bare_outcome = road.bare;
        std::optional<Result<TransferOutcome>> later_result;
        const LaterOutcome later = [&](Result<TransferOutcome> r) { later_result = std::move(r); };
        const fs::path dest = dir.write(std::string(road.name) + ".bin", "old");
        fake.clear_requests();
        auto r = download_object_to_file(ctx, g, c, *high_level::parse_zub_uri("zub://bkt/obj", false), dest.string(),
                                         road.bare ? &later : nullptr);
        ctx.group_commit.reset();
        ASSERT_TRUE(r) << r.error().display();
        if (r->pending) {
            ASSERT_TRUE(later_result && *later_result);
        }
        EXPECT_TRUE(read_file(dest) == data);
        const auto& sent = fake.requests();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front().method, "HEAD");
        EXPECT_EQ(count("HEAD", "obj"), 1u);
        EXPECT_EQ(count("GET", "obj"), road.ranged ? 2u : 1u);
        auto head = execute_object_request(c, "t", "HEAD", "bkt", "obj", {}, {}, std::nullopt);
        ASSERT_TRUE(head);
        for (const auto& q : sent) {
            if (q.method == "GET") {
                EXPECT_EQ(q.headers.at("if-match"), reply_headers(*head).at("etag"));
            }
        }
    }
}

// A batch's bare, quiet download is published by the group after it
// returned: the outcome comes later, once the file is whole under its name.
// A changed object, or a context that wants the item's result data, ends
// in the call itself; nothing is pending then. A small body is handed over
// in memory for the group to write, a larger one in the worker's temporary;
// neither keeps more than the announced length of a reply that runs on.
TEST_F(TransferFakeTest, BareBatchDownloadEndsOnceItsFileIsPublished) {
    struct Case {
        std::string name;
        bool stale_etag;
        bool bare;
        bool pending;  // ends later, through the callback
        bool ok;
        bool sync_fails = false;  // the file's data sync fails in the group
        bool runs_on = false;     // the reply is longer than the listing said
    };
    const std::vector<Case> cases = {
        {"published later", false, true, true, true},
        {"changed since its HEAD", true, true, false, false},
        {"result data wanted", false, false, false, true},
        {"the group cannot sync it", false, true, true, false, true},
        {"a reply longer than announced", false, true, false, false, false, true},
    };
    auto c = client(1);
    // Empty, and below and above the size handed over in memory.
    for (const std::size_t size : {std::size_t{0}, std::size_t{5000}, std::size_t{(64u << 10) + 1}}) {
        const std::string data = random_bytes(size, 41);
        for (const auto& k : cases) {
            SCOPED_TRACE(k.name + " / " + std::to_string(size));
            small_object(data);
            fake.clear_faults();
            // The HEAD's reply is held until the object was replaced: its
            // ETag is stale when the GET goes out.
            if (k.stale_etag)
                fake.add_fault(
                    Fault{.kind = FaultKind::HoldReply, .method = "HEAD", .gate = "replaced-" + std::to_string(size)});
            if (k.runs_on)
                fake.add_fault(Fault{.kind = FaultKind::Body, .status = 200, .body = data + data + "x", .times = 100,
                                     .method = "GET"});
            const fs::path dest = dir.write(k.name + std::to_string(size) + "/obj", "old");
            GroupCommit::Settings settings;
            if (k.sync_fails)
                settings.sync_file = [](int, const fs::path& name) -> Result<void> {
                    return fail(CliError::io(IoError::from_errno(EIO, name.string())));
                };
            ctx.group_commit = std::make_shared<GroupCommit>(std::move(settings));
            ctx.bare_outcome = k.bare;
            std::mutex mu;
            std::optional<Result<TransferOutcome>> later_result;
            std::string seen_when_done;
            const LaterOutcome later = [&](Result<TransferOutcome> r) {
                std::lock_guard l(mu);
                seen_when_done = read_file(dest);
                later_result = std::move(r);
            };
            std::thread replacer;
            if (k.stale_etag)
                replacer = std::thread([&] {
                    const std::string gate = "replaced-" + std::to_string(size);
                    EXPECT_TRUE(fake.wait_held(gate, 1));
                    fake.put_object("bkt", "obj", data + "changed");
                    fake.open_gate(gate);
                });
            auto r = download_object_to_file(ctx, g, c, *high_level::parse_zub_uri("zub://bkt/obj", false), dest.string(), &later);
            if (replacer.joinable()) replacer.join();
            ctx.group_commit.reset();  // publishes what it holds
            ASSERT_EQ(r.has_value(), k.pending || k.ok) << (r ? "" : r.error().display());
            if (r) {
                EXPECT_EQ(r->pending, k.pending);
            } else if (k.runs_on) {
                // Says how many bytes had come when it was cut off: more than
                // listed, no more than were sent.
                const std::string m = r.error().message();
                const std::string head = fmt::format("download length mismatch: expected={}, actual=", data.size());
                ASSERT_TRUE(m.starts_with(head)) << m;
                const std::string count = m.substr(head.size());
                ASSERT_TRUE(!count.empty() && count.find_first_not_of("0123456789") == std::string::npos) << m;
                EXPECT_GT(std::stoull(count), data.size()) << m;
                EXPECT_LE(std::stoull(count), 2 * data.size() + 1) << m;
            }
            std::lock_guard l(mu);
            EXPECT_EQ(later_result.has_value(), k.pending);
            if (k.pending) {
                ASSERT_EQ(later_result->has_value(), k.ok);
                // Whole under its name before a good outcome; untouched with a bad one.
                EXPECT_TRUE(seen_when_done == (k.ok ? data : std::string("old")));
            }
            EXPECT_TRUE(read_file(dest) == (k.ok ? data : std::string("old")));
            std::size_t files = 0;
            for ([[maybe_unused]] const auto& e : fs::directory_iterator(dest.parent_path())) ++files;
            EXPECT_EQ(files, 1u);  // no temporary left beside it
        }
    }
}

TEST_F(TransferFakeTest, WrongCrcFailsTheDownloadAndKeepsTheOldFile) {
    std::string data = random_bytes(kPart + 3, 3);
    fake.put_object("bkt", "obj", data);
    fs::path dest = dir.write("out.bin", "old content");
    auto c = client(1);
    for (bool ranged : {false, true}) {
        ctx.checkpoint = ranged;
        fake.clear_faults();
        fake.add_fault(Fault{.kind = FaultKind::WrongCrc, .times = 100, .method = "HEAD"});
        auto r = download_object_to_file(ctx, g, c, *high_level::parse_zub_uri("zub://bkt/obj", false), dest.string());
        ASSERT_FALSE(r) << ranged;
        EXPECT_EQ(r.error().variant(), CliError::Variant::TransferFailed);
        EXPECT_NE(r.error().message().find("CRC64 mismatch"), std::string::npos);
        EXPECT_EQ(read_file(dest), "old content");
        EXPECT_EQ(siblings(), std::vector<std::string>{"out.bin"}) << ranged;
    }
    fake.clear_faults();
    auto ok = download_object_to_file(ctx, g, c, *high_level::parse_zub_uri("zub://bkt/obj", false), dest.string());
    ASSERT_TRUE(ok) << ok.error().display();
    EXPECT_TRUE(read_file(dest) == data);
}

TEST_F(TransferFakeTest, TruncatedBodyNeverReplacesTheDestination) {
    fake.put_object("bkt", "obj", random_bytes(1000, 4));
    fs::path dest = dir.write("out.bin", "old");
    ctx.checkpoint = false;
    fake.add_fault(Fault{.kind = FaultKind::TruncatedBody, .times = 100, .method = "GET"});
    auto c = client(2);
    auto r = download_object_to_file(ctx, g, c, *high_level::parse_zub_uri("zub://bkt/obj", false), dest.string());
    ASSERT_FALSE(r);
    EXPECT_EQ(read_file(dest), "old");
    EXPECT_EQ(siblings(), std::vector<std::string>{"out.bin"});
}

// Ranges sent for the object, as "bytes=a-b" texts.
std::vector<std::string> ranges_sent(test::ZubFake& fake) {
    std::vector<std::string> out;
    for (const auto& q : fake.requests())
        if (q.method == "GET" && q.headers.contains("range")) out.push_back(q.headers.at("range"));
    std::sort(out.begin(), out.end());
    return out;
}

std::string range_text(std::uint64_t from, std::uint64_t to) { return fmt::format("bytes={}-{}", from, to); }

class RangedDownloadTest : public TransferFakeTest {
protected:
    // A run cut off at its second range (refused once, ranges in plan order)
    // leaves the first range's part file.
    fs::path interrupt_after_first_range(const std::string& data, const fs::path& dest) {
        fake.put_object("bkt", "obj", data);
        ctx.multipart_concurrency = 1;
        fake.add_fault(Fault{.kind = FaultKind::Status, .status = 403, .method = "GET",
                             .range_contains = fmt::format("bytes={}-", kPart)});
        auto c = client();
        auto first = download_object_to_file(ctx, g, c, *high_level::parse_zub_uri("zub://bkt/obj", false), dest.string());
        EXPECT_FALSE(first);
        fake.clear_faults();
        fake.clear_requests();
        return state_of(dest, data.size());
    }
    fs::path state_of(const fs::path& dest, std::uint64_t size) {
        auto c = client();
        auto head = execute_object_request(c, "t", "HEAD", "bkt", "obj", {}, {}, std::nullopt);
        EXPECT_TRUE(head);
        return range_download_state_path(dest, reply_headers(*head).at("etag"), size);
    }
    static std::string part_name(const fs::path& stem, std::uint32_t n) {
        return zub_range_part_path(stem, n).filename().string();
    }
};

// The road of one download: ranges only with --checkpoint from the
// threshold up; without it an object of any size is one GET, and its result
// and report are the single GET's.
TEST_F(RangedDownloadTest, DownloadRoadFollowsCheckpointAndThreshold) {
    std::string data = random_bytes(kPart * 2 + 3, 24);
    fake.put_object("bkt", "obj", data);
    struct Case {
        bool checkpoint;
        std::uint64_t threshold;
        bool ranged;
    };
    for (const Case& k : {Case{false, 1, false}, Case{false, kPart, false}, Case{true, data.size() + 1, false},
                          Case{true, data.size(), true}}) {
        const std::string where = fmt::format("checkpoint={} threshold={}", k.checkpoint, k.threshold);
        fs::path dest = dir / "road.bin";
        ctx.checkpoint = k.checkpoint;
        ctx.checkpoint_threshold = k.threshold;
        ctx.report_path = dir / "road.csv";
        fs::remove(*ctx.report_path);
        fake.clear_requests();
        auto c = client();
        auto r = download_object_to_file(ctx, g, c, *high_level::parse_zub_uri("zub://bkt/obj", false), dest.string());
        ASSERT_TRUE(r) << where << ": " << r.error().display();
        EXPECT_TRUE(read_file(dest) == data) << where;
        EXPECT_EQ(ranges_sent(fake).size(), k.ranged ? 3u : 0u) << where;
        EXPECT_EQ(count("GET", "obj"), k.ranged ? 3u : 1u) << where;
        EXPECT_EQ(r->data->contains("range_parts"), k.ranged) << where;
        const std::string report = read_file(*ctx.report_path);
        EXPECT_NE(report.find(k.ranged ? ",range-download," : ",download,"), std::string::npos) << where << report;
        fs::remove(dest);
        fs::remove(*ctx.report_path);
        EXPECT_EQ(siblings(), std::vector<std::string>{}) << where;
    }
    ctx.report_path.reset();
}

// Ranges run at once, each into its own part file; one range refused once,
// one cut mid-body and one short by its last byte: each is fetched again on
// its own, and the joined file is whole, checked and alone.
TEST_F(RangedDownloadTest, FailedAndResetRangesAreFetchedAgainIntoTheirParts) {
    std::string data = random_bytes(kPart * 3 + 17, 21);
    fake.put_object("bkt", "obj", data);
    fs::path dest = dir.write("out.bin", "old");
    ctx.multipart_concurrency = 4;
    fake.clear_requests();
    fake.add_fault(Fault{.kind = FaultKind::DropMidBody, .method = "GET",
                         .range_contains = fmt::format("bytes={}-", kPart)});
    fake.add_fault(Fault{.kind = FaultKind::Status, .status = 503, .method = "GET",
                         .range_contains = fmt::format("bytes={}-", 2 * kPart)});
    fake.add_fault(Fault{.kind = FaultKind::TruncatedBody, .method = "GET",
                         .range_contains = fmt::format("bytes={}-", 3 * kPart)});
    auto c = client();
    auto r = download_object_to_file(ctx, g, c, *high_level::parse_zub_uri("zub://bkt/obj", false), dest.string());
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_TRUE(read_file(dest) == data);
    EXPECT_EQ(siblings(), std::vector<std::string>{"out.bin"});
    EXPECT_EQ(ranges_sent(fake).size(), 7u);  // four ranges, three of them twice
    const auto& d = *r->data;
    EXPECT_EQ(d["bytes_written"], data.size());
    EXPECT_EQ(d["range_parts"], 4u);
}

// A failed run whose ranges all failed leaves nothing: no part, no
// temporary, no lock; the single GET nothing either.
TEST_F(RangedDownloadTest, FailureBeforeAnyPartLeavesNothing) {
    std::string data = random_bytes(kPart * 2 + 11, 22);
    fake.put_object("bkt", "obj", data);
    for (bool checkpoint : {false, true}) {
        fs::path dest = dir.write("out.bin", "old");
        ctx.checkpoint = checkpoint;
        ctx.multipart_concurrency = 1;
        fake.clear_faults();
        fake.add_fault(Fault{.kind = FaultKind::Status, .status = 403, .method = "GET",
                             .range_contains = checkpoint ? "bytes=0-" : ""});
        auto c = client();
        auto r = download_object_to_file(ctx, g, c, *high_level::parse_zub_uri("zub://bkt/obj", false), dest.string());
        ASSERT_FALSE(r);
        EXPECT_EQ(read_file(dest), "old");
        EXPECT_EQ(siblings(), std::vector<std::string>{"out.bin"}) << checkpoint;
    }
}

// What stays for a resume is the part file of each finished range, named
// after the object and the destination; the rerun fetches only the others,
// joins all of them and removes them.
TEST_F(RangedDownloadTest, InterruptedDownloadResumesOnlyMissingRanges) {
    std::string data = random_bytes(kPart * 2 + 11, 9);
    fs::path dest = dir.write("out.bin", "old");
    fs::path stem = interrupt_after_first_range(data, dest);
    EXPECT_EQ(read_file(dest), "old");
    EXPECT_EQ(siblings(), (std::vector<std::string>{"out.bin", part_name(stem, 1)}));
    EXPECT_TRUE(read_file(dir / part_name(stem, 1)) == data.substr(0, kPart));
    auto c = client();
    auto again = download_object_to_file(ctx, g, c, *high_level::parse_zub_uri("zub://bkt/obj", false), dest.string());
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_TRUE(read_file(dest) == data);
    EXPECT_EQ(ranges_sent(fake), (std::vector<std::string>{range_text(kPart, 2 * kPart - 1),
                                                           range_text(2 * kPart, data.size() - 1)}));
    EXPECT_EQ(siblings(), std::vector<std::string>{"out.bin"});
}

// A part file counts as done by its length alone; one of another length is
// fetched again whole. A part of the right length whose bytes are wrong is
// joined as it is, and the whole file's CRC-64 then fails the download: every
// part goes, so the next run fetches them all again.
TEST_F(RangedDownloadTest, PartsAreTakenOverByLengthAndTheWholeFileIsChecked) {
    enum class Damage { None, Short, Long, FlipByte };
    struct Case {
        Damage damage;
        std::size_t ranges;  // fetched by the rerun
        bool ok;
    };
    for (const Case& k : {Case{Damage::None, 2, true}, Case{Damage::Short, 3, true}, Case{Damage::Long, 3, true},
                          Case{Damage::FlipByte, 2, false}}) {
        SCOPED_TRACE(static_cast<int>(k.damage));
        std::string data = random_bytes(kPart * 2 + 11, 23);
        fs::path dest = dir.write("out.bin", "old");
        const fs::path part = dir / part_name(interrupt_after_first_range(data, dest), 1);
        if (k.damage == Damage::Short) fs::resize_file(part, kPart - 1);
        if (k.damage == Damage::Long) fs::resize_file(part, kPart + 1);
        if (k.damage == Damage::FlipByte) {
            fdio::UniqueFd fd(::open(part.c_str(), O_WRONLY));
            ASSERT_TRUE(fd);
            char b = static_cast<char>(data[100] ^ 1);
            ASSERT_EQ(::pwrite(fd.fd, &b, 1, 100), 1);
        }
        auto c = client();
        auto r = download_object_to_file(ctx, g, c, *high_level::parse_zub_uri("zub://bkt/obj", false), dest.string());
        EXPECT_EQ(ranges_sent(fake).size(), k.ranges);
        EXPECT_EQ(siblings(), std::vector<std::string>{"out.bin"});
        if (!k.ok) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().variant(), CliError::Variant::TransferFailed);
            EXPECT_NE(r.error().message().find("download CRC64 mismatch for 'zub://bkt/obj'"), std::string::npos)
                << r.error().message();
            EXPECT_EQ(read_file(dest), "old");
            fake.clear_requests();
            r = download_object_to_file(ctx, g, c, *high_level::parse_zub_uri("zub://bkt/obj", false), dest.string());
            EXPECT_EQ(ranges_sent(fake).size(), 3u);
        }
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_TRUE(read_file(dest) == data);
        EXPECT_EQ(siblings(), std::vector<std::string>{"out.bin"});
    }
}

// Files of a download of another object version to the same destination
// (and what older builds left beside it: a record, a file written in place)
// go once the download succeeds; those of another destination whose long
// name begins alike stay. A name of the longest length gets its files too.
TEST_F(RangedDownloadTest, StaleSiblingsAreRemovedAfterSuccess) {
    std::string data = random_bytes(kPart + 11, 5);
    fake.put_object("bkt", "obj", data);
    for (const std::string& name : {std::string("out.bin"), std::string(250, 'n') + ".bin"}) {
        SCOPED_TRACE(name.size());
        for (const auto& n : siblings()) fs::remove(dir / n);
        fs::path dest = dir / name;
        fs::path stale = range_download_state_path(dest, "\"old\"", 9);
        ASSERT_LE(stale.filename().string().size() + std::string_view(".range-1").size(), 255u);
        dir.write(stale.filename().string(), "stale");
        dir.write(stale.filename().string() + ".json", "{}");
        dir.write(part_name(stale, 1), "stale part");
        fs::path ours = state_of(dest, data.size());
        dir.write(ours.filename().string(), "assembled in place by an older build");
        dir.write(ours.filename().string() + ".json", "{}");
        const fs::path another = range_download_state_path(dir / ("m" + name.substr(1)), "\"old\"", 9);
        dir.write(another.filename().string(), "another's");
        dir.write(part_name(another, 1), "another's part");
        const fs::path alike =
            range_download_state_path(dir / (name.substr(0, name.size() - 5) + "x.bin"), "\"old\"", 9);
        if (name.size() > 200) {
            dir.write(alike.filename().string(), "alike's");
            dir.write(part_name(alike, 1), "alike's part");
        }
        auto c = client();
        auto r = download_object_to_file(ctx, g, c, *high_level::parse_zub_uri("zub://bkt/obj", false), dest.string());
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_TRUE(read_file(dest) == data);
        std::vector<std::string> want{name, another.filename().string(), part_name(another, 1)};
        if (name.size() > 200) {
            want.push_back(alike.filename().string());
            want.push_back(part_name(alike, 1));
        }
        std::sort(want.begin(), want.end());
        EXPECT_EQ(siblings(), want);
    }
}

// A process killed mid-download leaves its temporary; the next download to
// the same destination removes it, but never one of a live process, a link
// or a name that is not ours.
TEST_F(TransferFakeTest, OrphanedTemporariesOfDeadProcessesAreRemoved) {
    fake.put_object("bkt", "obj", "fresh");
    pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ASSERT_GT(dead, 0);
    ::waitpid(dead, nullptr, 0);
    const std::string orphan = fmt::format("out.bin.zub-partial-{}-0123456789ab", dead);
    const std::string live = fmt::format("out.bin.zub-partial-{}-0123456789ab", ::getppid());
    const std::string link = fmt::format("out.bin.zub-partial-{}-ba9876543210", dead);
    const std::string foreign = fmt::format("out.bin.zub-partial-{}-notours", dead);
    dir.write(orphan, "torn");
    dir.write(live, "in use");
    dir.write(foreign, "kept");
    fs::create_symlink(dir / "target", dir / link);
    dir.write("target", "kept");
    ctx.checkpoint = false;
    auto c = client();
    auto r = download_object_to_file(ctx, g, c, *high_level::parse_zub_uri("zub://bkt/obj", false), (dir / "out.bin").string());
    ASSERT_TRUE(r) << r.error().display();
    std::vector<std::string> want{foreign, link, live, "out.bin", "target"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(siblings(), want);
}

TEST_F(TransferFakeTest, ServerSideCopyAndLocalCopy) {
    std::string data = random_bytes(kPart + 9, 7);
    fake.put_object("bkt", "a dir/src+1", data);
    auto c = client();
    ctx.checkpoint = false;
    auto one = copy_object(ctx, g, c, *high_level::parse_zub_uri("zub://bkt/a dir/src+1", false), *high_level::parse_zub_uri("zub://bkt/copy", false));
    ASSERT_TRUE(one) << one.error().display();
    EXPECT_TRUE(fake.object("bkt", "copy") == data);
    ctx.checkpoint = true;  // multipart copy through part copies
    auto r = copy_object(ctx, g, c, *high_level::parse_zub_uri("zub://bkt/a dir/src+1", false), *high_level::parse_zub_uri("zub://bkt/copy2", false));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_TRUE(fake.object("bkt", "copy2") == data);
    EXPECT_EQ(count("PUT", "partNumber="), 2u);
    fs::path src = dir.write("l.txt", "local");
    fs::path dst = dir.write("l2.txt", "older");
    ctx.checkpoint = false;
    ASSERT_TRUE(copy_local_to_local(ctx, g, src.string(), dst.string()));
    EXPECT_EQ(read_file(dst), "local");
    EXPECT_FALSE(copy_local_to_local(ctx, g, src.string(), src.string()));
}

// Newer compares modification times at full precision; NoClobber never
// needs the source.
TEST_F(TransferFakeTest, LocalCopyOverwriteRules) {
    fs::path src = dir.write("s.txt", "new"), dst = dir.write("d.txt", "old");
    auto set_mtime = [](const fs::path& p, long sec, long nsec) {
        timespec t[2] = {{sec, nsec}, {sec, nsec}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
    };
    ctx.checkpoint = false;
    ctx.overwrite_strategy = cli::OverwriteStrategy::Newer;
    set_mtime(src, 1700000000, 500);
    set_mtime(dst, 1700000000, 500);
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
    auto kept = copy_local_to_local(ctx, g, (dir / "missing").string(), dst.string());
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->skipped);
    ctx.overwrite_strategy = cli::OverwriteStrategy::Newer;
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
    ASSERT_TRUE(copy_object(ctx, g, c, *high_level::parse_zub_uri("zub://bkt/a dir/src+1", false), *high_level::parse_zub_uri("zub://bkt/one", false)));
    EXPECT_TRUE(fake.object("bkt", "one") == data);
    auto sent = fake.requests();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().method, "POST");
    EXPECT_EQ(sent.back().target, "/bkt/one?copyobject=");
    // The library took one encoding pass off; the second is still there.
    EXPECT_EQ(sent.back().headers["x-zub-copy-source"], "/bkt/a%20dir/src%2B1");
    ctx.checkpoint = true;
    fake.clear_requests();
    ASSERT_TRUE(copy_object(ctx, g, c, *high_level::parse_zub_uri("zub://bkt/a dir/src+1", false), *high_level::parse_zub_uri("zub://bkt/two", false)));
    EXPECT_TRUE(fake.object("bkt", "two") == data);
    std::vector<std::string> part_copies;
    for (auto& r : fake.requests()) {
        if (r.method == "PUT") {
            EXPECT_FALSE(r.headers.contains("x-zub-copy-source-range"));
            part_copies.push_back(r.target.substr(r.target.find('?')));
        }
        if (r.method == "POST" && r.target.find("uploadID=") != std::string::npos) {
            EXPECT_EQ(r.body_size, 2 * 34u + 1);  // "1:<etag>,2:<etag>" with 32-digit ETags
        }
    }
    std::sort(part_copies.begin(), part_copies.end());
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
    auto r = copy_object(ctx, g, c, *high_level::parse_zub_uri("zub://bkt/src", false), *high_level::parse_zub_uri("zub://far/dst", false));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().variant(), CliError::Variant::ValidationError);
    EXPECT_EQ(fake.request_count(), 2u);  // the two location lookups only
    EXPECT_EQ(count("GET", "?location"), 2u);
    EXPECT_TRUE(check_remote_copy_region(c, *high_level::make_endpoint("zub://bkt/src"), *high_level::make_endpoint("zub://bkt")));  // one bucket: no lookup
    EXPECT_TRUE(check_remote_copy_region(c, *high_level::make_endpoint("./local"), *high_level::make_endpoint("zub://far/dst")));
    EXPECT_FALSE(check_remote_copy_region(c, *high_level::make_endpoint("zub://bkt"), *high_level::make_endpoint("zub://far/")));
    EXPECT_EQ(fake.request_count(), 4u);
}

}  // namespace
}  // namespace mirel::zub::transfer
