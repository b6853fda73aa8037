// Every drive operation end to end against the loopback fake, which checks
// each signature with its own code and each bearer token against those it
// issued.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <mutex>

#include "core/support/crypto.hpp"
#include "fakes/filaro/filaro_fake.hpp"
#include "filaro/domain/operations.hpp"
#include "support/test_support.hpp"
#include "core/config/credential_source.hpp"

namespace mirel::filaro {
namespace {

using test::FilaroFake;
using test::FilaroFault;
using test::FilaroFaultKind;
using namespace std::chrono_literals;

// Stands in for real sleeping: each wait a client asks for is noted and returns at once, so tests
// can compare exact back-off times without spending them.
struct Waits {
    // One client may be used from several threads, so appends to the list are locked. Tests read
    // the list directly, after the calls have returned.
    std::mutex mu;
    std::vector<std::chrono::milliseconds> list;
    // The returned function keeps a pointer to this object, so the object has to outlive every
    // client that was given it.
    net::Sleeper sleeper() {
        return [this](std::chrono::milliseconds d) {
            std::lock_guard l(mu);
            list.push_back(d);
        };
    }
};

// Gives each test its own fake service, wait recorder and request tracker, so journals, faults and
// counts do not leak from one test to another.
class DriveOps : public ::testing::Test {
protected:
    // One instance with two spaces: s2 serves as the target of copies and also makes a listing of
    // spaces long enough to be cut into pages.
    void SetUp() override {
        fake.add_instance("i1", "first");
        fake.add_space("i1", "s1", "docs");
        fake.add_space("i1", "s2", "other");
    }

    // Builds a client for the given credentials against the fake. It shares the fixture's tracker
    // and has its sleeper replaced, so back-offs land in waits.
    FilaroClient client(FilaroAuth auth, std::uint32_t retries = 3) {
        FilaroClientConfig cfg;
        cfg.auth = std::move(auth);
        cfg.endpoint = fake.endpoint();
        cfg.region = fake.options().region;
        cfg.transport.max_retry_count = retries;
        auto c = FilaroClient::create(std::move(cfg), tracker);
        EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().display());
        c->set_sleeper(waits.sleeper());
        return *c;
    }
    // Uses the key pair the fake was set up with, so its signature check passes. The argument is
    // the number of retries, not of sends.
    FilaroClient signed_client(std::uint32_t retries = 3) {
        return client(AccessKeyAuth{{fake.options().access_key_id, fake.options().secret_access_key, std::nullopt}},
                      retries);
    }

    FilaroFake fake;
    Waits waits;
    std::shared_ptr<RequestTracker> tracker = RequestTracker::create();
};

// Unwraps a result that must have succeeded. The reference points into the argument, often a
// temporary that dies with the statement, so callers copy with plain auto or use the value at
// once.
template <class T>
const T& ok(const DriveResult<T>& r) {
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().display());
    // Throwing ends the test here, since later steps would build on a value that does not exist.
    // The failure with its text is already recorded above.
    if (!r) throw std::runtime_error(r.error().display());
    return *r;
}

// Walks one instance and one space through create, look-up, listing and deletion, using the ids
// the service hands out.
TEST_F(DriveOps, InstancesAndSpaces) {
    auto c = signed_client();
    auto li = ok(list_instances(c, {}));
    ASSERT_EQ(li.instances.size(), 1u);
    EXPECT_EQ(li.instances[0].instance_id, "i1");
    EXPECT_FALSE(li.response_meta.request_id.empty());

    CreateInstanceInput ci{"second", "Second", "", {}, "saas"};
    auto created = ok(create_instance(c, ci));
    const std::string i2 = created.instance.instance_id;
    ASSERT_FALSE(i2.empty());
    EXPECT_EQ(ok(get_instance(c, i2)).instance.name, "second");
    EXPECT_EQ(ok(get_instance_by_name(c, "second")).instance.instance_id, i2);
    // An empty name is refused by the client itself, as the "client error" text shows.
    EXPECT_EQ(get_instance_by_name(c, "").error().display(), "client error: Name is required");

    CreateSpaceInput cs;
    cs.instance_id = i2;
    cs.space_name = "team";
    cs.owner_type = "group";
    cs.owner_id = "g1";
    auto sp = ok(create_space(c, cs)).space;
    EXPECT_EQ(sp.name, "team");
    EXPECT_EQ(ok(get_space(c, {i2, sp.space_id})).space.space_id, sp.space_id);
    EXPECT_EQ(ok(get_space_by_name(c, GetSpaceByNameInput::by_instance_id(i2, "team"))).space.space_id, sp.space_id);
    // Gives both an instance id and an instance name, which is refused as ambiguous.
    EXPECT_EQ(get_space_by_name(c, {"a", "b", "team"}).error().display(),
              "client error: exactly one of InstanceID or InstanceName is required");
    EXPECT_EQ(ok(list_spaces(c, i2, {})).spaces.size(), 1u);
    ok(list_my_spaces(c, i2, {}));
    ok(list_my_group_spaces(c, i2, {}));
    // Instance i1 holds two spaces, so a page of one must come back marked as truncated. The
    // journal then proves that the limit was sent in the query.
    PagingInput page{1, std::nullopt};
    auto p1 = ok(list_spaces(c, "i1", page));
    EXPECT_EQ(p1.spaces.size(), 1u);
    EXPECT_TRUE(p1.is_truncated);
    EXPECT_NE(fake.journal().back().query.find("limit=1"), std::string::npos);

    EXPECT_TRUE(ok(delete_space(c, {i2, sp.space_id})).deleted);
    EXPECT_TRUE(ok(delete_instance(c, i2)).deleted);
    // Looking up the deleted instance must fail, and the error maps to exit code 4, the same code
    // a 404 gets in the retry table.
    auto gone = get_instance(c, i2);
    ASSERT_FALSE(gone);
    EXPECT_EQ(filaro_error_to_cli_error(gone.error()).exit_code(), 4);
    // Every response's request id reached the run's tracker.
    auto snap = tracker->snapshot();
    // The calls above send at least 14 requests: eleven up to the paged listing, two deletions and
    // the final look-up. The failed look-up counts too, while the two refused inputs add nothing
    // to this minimum.
    EXPECT_GE(snap.ids.size(), 14u);
    EXPECT_TRUE(snap.last_published_request_id.has_value());
}

// Follows one file with an awkward name and metadata through upload, probe, download, listing,
// copy, rename and deletion. Each stage relies on what the one before left in the fake.
TEST_F(DriveOps, FilesAndFolders) {
    auto c = signed_client();
    PutFileInput put;
    put.instance_id = "i1";
    put.space_id = "s1";
    put.file_path = "dir/a b.txt";
    put.body = std::string("hello");
    // The first key tests lowercasing. The second already carries the metadata prefix twice, to
    // show how often each reader takes it off.
    put.meta = MetaMap{{"Color", "red"}, {"x-zqd-meta-x-zqd-meta-a", "1"}};
    put.auto_index = true;
    auto p = ok(put_file(c, std::move(put)));
    EXPECT_EQ(p.file_path, "dir/a b.txt");
    EXPECT_EQ(p.hash_crc64_ecma, crypto::crc64("hello"));
    // A copy, because later requests add to the journal and this entry is checked several times.
    auto put_entry = fake.journal().back();
    // The space is percent-encoded but the slash stays, since it separates folders in the path.
    EXPECT_NE(put_entry.path.find("dir/a%20b.txt"), std::string::npos);
    EXPECT_EQ(put_entry.query, "autoIndex=true");
    EXPECT_EQ(put_entry.headers["x-zqd-meta-color"], "red");
    EXPECT_EQ(fake.file("i1", "s1", "dir/a b.txt"), "hello");

    auto head = ok(head_file(c, {"i1", "s1", "dir/a b.txt"}));
    EXPECT_EQ(head.size, 5);
    EXPECT_EQ(head.crc64, crypto::crc64("hello"));
    EXPECT_EQ(head.meta.at("color"), "red");
    // The probe takes the prefix off once: the key keeps a prefix of its own.
    EXPECT_EQ(head.meta.at("x-zqd-meta-a"), "1");
    EXPECT_EQ(head.meta.size(), 2u);
    EXPECT_FALSE(head.is_folder);

    BufferConsumer buf;
    auto info = ok(get_file(c, GetFileInput::make("i1", "s1", "dir/a b.txt"), buf));
    EXPECT_EQ(buf.data, "hello");
    EXPECT_EQ(info.size, 5);
    EXPECT_EQ(info.user_meta.at("a"), "1");  // a download takes off every repetition

    ListFilesInput lf = ListFilesInput::make("i1", "s1");
    // With a delimiter, everything below "dir/" folds into a single folder entry. With the prefix
    // and no delimiter, the same listing returns the file itself.
    lf.delimiter = "/";
    auto root = ok(list_files(c, lf));
    ASSERT_EQ(root.folders.size(), 1u);
    EXPECT_EQ(fake.journal().back().query, "delimiter=%2F");
    lf.prefix = "dir/";
    lf.delimiter.reset();
    EXPECT_EQ(ok(list_files(c, lf)).files.size(), 1u);

    // The ETag from the probe is the copy's condition: the source must still be what was probed.
    // The next copy passes a different ETag and must be refused.
    auto copied = ok(copy_file(c, {"i1", "s1", "dir/a b.txt", "s2", "copy/x.txt", head.etag, false}));
    EXPECT_EQ(fake.file("i1", "s2", "copy/x.txt"), "hello");
    (void)copied;
    auto stale = copy_file(c, {"i1", "s1", "dir/a b.txt", "s2", "copy/y.txt", "\"other\"", false});
    ASSERT_FALSE(stale);
    EXPECT_EQ(filaro_error_to_cli_error(stale.error()).exit_code(), 9);  // 412: conflict

    // The last four values are labels and a progress figure for the caller. The item copy has to
    // hand them back unchanged, whatever the outcome.
    CopyItem item{"i1", "s1", "dir/a b.txt", "s2", "copy/item.txt", head.etag, "src-text", "dst-text", "key-1", 5};
    auto done = copy_file_item(c, item);
    EXPECT_TRUE(done.outcome.has_value());
    EXPECT_EQ(fake.journal().back().headers["x-zqd-copy-source-if-match"], head.etag);
    EXPECT_NE(fake.journal().back().body.find(R"("AutoRename":false)"), std::string::npos);
    // The same item with an ETag that no longer matches: the outcome turns into a conflict, yet
    // texts, key and progress still come back, so a caller can tell which item failed.
    item.source_etag = "\"changed\"";
    auto conflict = copy_file_item(c, item);
    ASSERT_FALSE(conflict.outcome.has_value());
    EXPECT_EQ(conflict.outcome.error().exit_code(), 9);
    EXPECT_EQ(conflict.source_text, "src-text");
    EXPECT_EQ(conflict.dest_text, "dst-text");
    EXPECT_EQ(conflict.item_key, "key-1");
    EXPECT_EQ(conflict.progress, 5u);

    ok(rename_file(c, {"i1", "s2", "copy/x.txt", "copy/z.txt", true}));
    EXPECT_EQ(fake.file("i1", "s2", "copy/z.txt"), "hello");
    ok(create_folder(c, {"i1", "s2", "newdir"}));
    // The probe takes a folder's path as well and reports it as a folder, in contrast to the file
    // checked above.
    EXPECT_TRUE(ok(head_file(c, {"i1", "s2", "newdir"})).is_folder);
    ok(rename_folder(c, {"i1", "s2", "newdir", "renamed", false}));

    auto del = ok(delete_file(c, DeleteFileInput::make("i1", "s2", "copy/z.txt")));
    EXPECT_FALSE(del.version_id.empty());
    EXPECT_FALSE(del.delete_marker);
    EXPECT_FALSE(fake.file("i1", "s2", "copy/z.txt"));
    ok(delete_folder(c, {"i1", "s2", "renamed"}));

    // A HEAD reply has no body to read an error from, so the code falls back to the status as text
    // and the message to the fixed constant.
    auto missing = head_file(c, {"i1", "s1", "nope"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().api_error()->code, "404");
    EXPECT_EQ(missing.error().api_error()->message, kUnrecognizedError);
}

// Sends a file in parts and checks it at two levels: each part's CRC-64 as it is uploaded, then
// that of the assembled file.
TEST_F(DriveOps, MultipartWithPerPartCrcAndAbort) {
    auto c = signed_client();
    test::TempDir dir;
    // Three parts of 1 MiB and a short one of 17 bytes, so the last part is not a full one.
    std::string data(3 * 1024 * 1024 + 17, '\0');
    // The bytes depend on their position, so parts that are swapped or read from a wrong offset
    // change the content and its checksum.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131) ^ (i >> 7));
    auto src = dir.path() / "big.bin";
    // The temporary stream closes at the end of this statement, which writes out its buffer before
    // the parts are read from disk.
    std::ofstream(src, std::ios::binary) << data;

    auto init = ok(initiate_multipart_upload(c, {"i1", "s1", "big.bin", "application/x-test", std::nullopt}));
    EXPECT_EQ(init.file_path, "big.bin");
    const std::uint64_t part = 1024 * 1024;
    std::vector<CompletedPartEntry> parts;
    // Part numbers start at 1 while offsets start at 0. Parts 1 to 4 begin at 0, 1048576, 2097152
    // and 3145728; part 5 would begin at 4194304, past the 3145745 bytes, so the loop stops.
    for (std::int32_t n = 1; (n - 1) * part < data.size(); ++n) {
        PartUploadTask t{"i1", "s1", "big.bin", src, init.upload_id, (n - 1) * part,
                         std::min<std::uint64_t>(part, data.size() - (n - 1) * part), n, nullptr};
        auto r = upload_part_item(c, t);
        ASSERT_TRUE(r.has_value()) << r.error().display();
        EXPECT_EQ(r->part_number, n);
        // Completing the upload needs each part's number together with the ETag the service gave
        // for it.
        parts.push_back({n, r->etag});
    }
    auto done = ok(complete_multipart_upload(c, {"i1", "s1", "big.bin", init.upload_id, parts}));
    EXPECT_EQ(done.hash_crc64_ecma, crypto::crc64(data));
    EXPECT_EQ(fake.file("i1", "s1", "big.bin"), data);

    // A part whose CRC-64 comes back different fails the item.
    auto init2 = ok(initiate_multipart_upload(c, {"i1", "s1", "big2.bin", std::nullopt, std::nullopt}));
    FilaroFault f;
    f.kind = FilaroFaultKind::WrongCrc;
    // Limits the fault to part uploads, so no other kind of request can use it up.
    f.path_contains = "uploadPart";
    fake.add_fault(f);
    auto bad = upload_part_item(c, {"i1", "s1", "big2.bin", src, init2.upload_id, 0, part, 1, nullptr});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().exit_code(), 8);
    EXPECT_TRUE(bad.error().message().starts_with("CRC64 mismatch for part 1: local=")) << bad.error().message();

    // A file shorter than planned is refused before anything is sent.
    fake.clear_journal();
    // The part starts five bytes before the end of the file but claims ten, which gives the
    // "expected 10, got 5" text.
    auto shorter = upload_part_item(c, {"i1", "s1", "big2.bin", src, init2.upload_id, data.size() - 5, 10, 9, nullptr});
    ASSERT_FALSE(shorter);
    EXPECT_EQ(shorter.error().message(), "client error: body length mismatch: expected 10 bytes, got 5 bytes");
    EXPECT_EQ(fake.count(""), 0u);

    ASSERT_TRUE(abort_multipart_upload(c, "i1", "s1", "big2.bin", init2.upload_id));
    EXPECT_EQ(fake.journal().back().method, "DELETE");
    // The first upload was completed and the second aborted, so none may be left open.
    EXPECT_EQ(fake.open_uploads(), 0u);
}

// Fetches a slice of a file into a part file on condition that the file is unchanged, then tries a
// changed file, a body cut short and a wrong checksum.
TEST_F(DriveOps, RangedGetUnderIfMatch) {
    auto c = signed_client();
    std::string data = "0123456789abcdefghij";
    fake.put_file("i1", "s1", "r.txt", data);
    auto head = ok(head_file(c, {"i1", "s1", "r.txt"}));
    test::TempDir dir;
    auto part = dir.path() / "r.part-2";
    // Offset 5 and length 10 become the header "bytes=5-14", because the end of an HTTP range is
    // inclusive. The slice is therefore "56789abcde".
    auto got = range_get_item(c, {"i1", "s1", "r.txt", head.etag, 5, 10, part, nullptr});
    ASSERT_TRUE(got.has_value()) << got.error().display();
    EXPECT_EQ(*got, 10u);
    std::ifstream in(part, std::ios::binary);
    std::string body((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(body, "56789abcde");
    auto entry = fake.journal().back();
    EXPECT_EQ(entry.headers["range"], "bytes=5-14");
    EXPECT_EQ(entry.headers["if-match"], head.etag);

    // The file changed: 412 at once, not retried, the part file removed.
    fake.clear_journal();
    // Reuses the part path that the successful fetch has just filled, so its absence afterwards
    // proves that the failure removed the file.
    auto changed = range_get_item(c, {"i1", "s1", "r.txt", "\"stale\"", 0, 4, part, nullptr});
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error().exit_code(), 9);
    EXPECT_EQ(fake.count("GET"), 1u);
    EXPECT_FALSE(std::filesystem::exists(part));

    // A body cut short is fetched again.
    FilaroFault cut;
    cut.kind = FilaroFaultKind::ShortBody;
    cut.method = "GET";
    cut.path_contains = "r.txt";
    fake.add_fault(cut);
    fake.clear_journal();
    auto again = range_get_item(c, {"i1", "s1", "r.txt", head.etag, 0, 20, part, nullptr});
    ASSERT_TRUE(again.has_value()) << again.error().display();
    EXPECT_EQ(fake.count("GET"), 2u);

    // A whole-file reply whose CRC-64 does not match is not accepted.
    FilaroFault crc;
    crc.kind = FilaroFaultKind::WrongCrc;
    crc.method = "GET";
    // Ten faults outlast the four sends a budget of three retries allows, so a retry cannot reach
    // a good reply and hide the error.
    crc.times = 10;
    fake.add_fault(crc);
    BufferConsumer buf;
    auto wrong = get_file(c, GetFileInput::make("i1", "s1", "r.txt"), buf);
    ASSERT_FALSE(wrong);
    EXPECT_NE(wrong.error().display().find("CRC64 checksum mismatch"), std::string::npos) << wrong.error().display();
}

// The retry decision, counting what reaches the service.
TEST_F(DriveOps, RetryDecisionTable) {
    // A row names one fault and what must follow: how many requests go out, which exit code
    // results and which waits are asked for. The method matters as much as the fault, since a POST
    // may have taken effect before its reply was lost.
    struct Case {
        const char* name;
        const char* method;  // the operation used: GET list, POST folder, PUT part, DELETE file
        FilaroFaultKind kind;
        int status;
        std::string retry_after;
        // How many requests the fault hits. With 1 a retry succeeds; 9 is more than any budget in
        // the table.
        int times;
        std::uint32_t retries;
        // Counts the first send as well, so a budget of 3 that is used up gives 4 sends and the
        // three waits 200, 400 and 800ms.
        std::size_t sends;
        int exit;  // 0: success
        // Shows which replies may set the wait: a retry-after of 2 on a 429 gives 2000ms and one
        // of 3600 on a 503 is cut to 600000ms, while the 5 on the 408 row is ignored in favour of
        // 200ms.
        std::vector<std::chrono::milliseconds> waits;
    } cases[] = {
        {"503 then success", "GET", FilaroFaultKind::Status, 503, "", 1, 3, 2, 0, {200ms}},
        {"503 always, budget 3", "GET", FilaroFaultKind::Status, 503, "", 9, 3, 4, 7, {200ms, 400ms, 800ms}},
        {"503 budget 0", "GET", FilaroFaultKind::Status, 503, "", 9, 0, 1, 7, {}},
        {"429 retry-after 2", "GET", FilaroFaultKind::Status, 429, "2", 1, 3, 2, 0, {2000ms}},
        {"503 retry-after 3600 capped", "POST", FilaroFaultKind::Status, 503, "3600", 1, 3, 2, 0, {600000ms}},
        {"500 on POST retried", "POST", FilaroFaultKind::Status, 500, "", 1, 3, 2, 0, {200ms}},
        {"408 on POST not retried", "POST", FilaroFaultKind::Status, 408, "", 1, 3, 1, 8, {}},
        {"408 on PUT retried", "PUT", FilaroFaultKind::Status, 408, "", 1, 3, 2, 0, {200ms}},
        {"408 on DELETE retried", "DELETE", FilaroFaultKind::Status, 408, "5", 1, 3, 2, 0, {200ms}},
        {"404 never", "GET", FilaroFaultKind::Status, 404, "", 1, 3, 1, 4, {}},
        {"401 signed: once", "GET", FilaroFaultKind::Status, 401, "", 9, 3, 1, 2, {}},
        // A reply that never started is a failure while receiving: repeated
        // for the methods that may repeat, never for POST.
        {"reset on GET", "GET", FilaroFaultKind::Reset, 0, "", 1, 3, 2, 0, {200ms}},
        {"reset on GET, budget 0", "GET", FilaroFaultKind::Reset, 0, "", 1, 0, 1, 8, {}},
        {"reset on POST", "POST", FilaroFaultKind::Reset, 0, "", 1, 3, 1, 8, {}},
        {"reset on PUT", "PUT", FilaroFaultKind::Reset, 0, "", 1, 3, 2, 0, {200ms}},
        {"reset on DELETE", "DELETE", FilaroFaultKind::Reset, 0, "", 1, 3, 2, 0, {200ms}},
        {"short body on GET", "GET", FilaroFaultKind::ShortBody, 0, "", 1, 3, 2, 0, {200ms}},
        {"short body on POST", "POST", FilaroFaultKind::ShortBody, 0, "", 1, 3, 1, 8, {}},
        {"garbled JSON on GET", "GET", FilaroFaultKind::Body, 200, "", 1, 3, 2, 0, {200ms}},
        {"garbled JSON on POST", "POST", FilaroFaultKind::Body, 200, "", 1, 3, 1, 6, {}},
        {"empty 2xx body on GET", "GET", FilaroFaultKind::Body, 200, "", 1, 3, 1, 6, {}},
        {"redirect on DELETE", "DELETE", FilaroFaultKind::Body, 302, "", 1, 3, 1, 1, {}},
    };
    test::TempDir dir;
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        fake.clear_faults();
        fake.clear_journal();
        waits.list.clear();
        // Put back for every row, because a DELETE row removes it.
        fake.put_file("i1", "s1", "victim.txt", "v");
        // The retry budget belongs to the client, so each row needs its own.
        auto c = signed_client(t.retries);
        FilaroFault f;
        f.kind = t.kind;
        f.status = t.status;
        f.retry_after = t.retry_after;
        f.times = t.times;
        f.method = t.method;
        // The row's name decides the body: a name starting with "empty" sends nothing, any other
        // 200 row sends broken JSON, and the redirect has no body. Renaming the empty row would
        // change what it tests.
        if (t.kind == FilaroFaultKind::Body)
            f.body = std::string(t.name).starts_with("empty") ? "" : (t.status == 200 ? "{not json" : "");
        fake.add_fault(f);
        // Starts as a success, so a branch needs to store something only when the call failed.
        Result<void> outcome;
        std::string m = t.method;
        if (m == "GET") {
            auto r = list_files(c, ListFilesInput::make("i1", "s1"));
            if (!r) outcome = fail(filaro_error_to_cli_error(r.error()));
        } else if (m == "POST") {
            // The row's index makes the folder name unique, so a folder made by an earlier row
            // cannot clash. The subtraction works because t refers to the array element itself,
            // not to a copy.
            auto r = create_folder(c, {"i1", "s1", "f-" + std::to_string(&t - cases)});
            if (!r) outcome = fail(filaro_error_to_cli_error(r.error()));
        } else if (m == "PUT") {
            auto r = upload_part(c, {"i1", "s1", "victim.txt", "no-such-upload", 1, std::string("x"), std::nullopt},
                                 nullptr);
            // The fake refuses the unknown upload id after the fault: only the count matters here.
            if (!r && r.error().api_error() && r.error().api_error()->status == 408)
                outcome = fail(filaro_error_to_cli_error(r.error()));
        } else {
            auto r = delete_file(c, DeleteFileInput::make("i1", "s1", "victim.txt"));
            if (!r) outcome = fail(filaro_error_to_cli_error(r.error()));
        }
        // The fake's own count is compared, so a resend the client does not report would show up
        // here too.
        EXPECT_EQ(fake.count(t.method), t.sends);
        EXPECT_EQ(outcome ? 0 : outcome.error().exit_code(), t.exit) << (outcome ? "" : outcome.error().display());
        EXPECT_EQ(waits.list, t.waits);
    }
}

// A request the service reads on a kept-alive connection and then drops
// without a reply goes out as often as the retry rules say and no more: a
// POST, which the service may have carried out, once, ending with the HTTP
// error; every other method again on a fresh connection.
TEST_F(DriveOps, RequestDroppedOnAReusedConnectionIsSentAsTheRulesSay) {
    using Op = std::function<std::optional<FilaroError>(const FilaroClient&)>;
    // Turns a result of any value type into an optional error, which lets operations with
    // different return types share the one Op signature.
    auto err = [](const auto& r) -> std::optional<FilaroError> {
        if (r) return std::nullopt;
        return r.error();
    };
    struct Case {
        const char* name;
        const char* method;
        // Narrows both the fault and the count to the request under test, leaving out the look-up
        // that opens the connection and any preparing calls.
        const char* path_contains;
        Op op;
        std::size_t sends;
        int exit;  // 0: success
    };
    const Case cases[] = {
        {"create instance", "POST", "/v1/instances",
         [&](const FilaroClient& c) { return err(create_instance(c, {"made", "", "", {}, std::nullopt})); }, 1, 8},
        {"create space", "POST", "/spaces",
         [&](const FilaroClient& c) {
             CreateSpaceInput cs;
             cs.instance_id = "i1";
             cs.space_name = "made";
             return err(create_space(c, cs));
         },
         1, 8},
        {"create folder", "POST", "/folders",
         [&](const FilaroClient& c) { return err(create_folder(c, {"i1", "s1", "made"})); }, 1, 8},
        {"rename file", "POST", "rename",
         [&](const FilaroClient& c) { return err(rename_file(c, {"i1", "s1", "v.txt", "w.txt", true})); }, 1, 8},
        {"copy file", "POST", "copy",
         [&](const FilaroClient& c) {
             return err(copy_file(c, {"i1", "s1", "v.txt", "s2", "w.txt", std::nullopt, false}));
         },
         1, 8},
        {"complete multipart upload", "POST", "completeMultipart",
         [&](const FilaroClient& c) -> std::optional<FilaroError> {
             // Completing needs a real upload with a stored part. These two requests get through
             // because the fault matches "completeMultipart" alone.
             auto init = initiate_multipart_upload(c, {"i1", "s1", "big.bin", std::nullopt, std::nullopt});
             if (!init) return init.error();
             auto part = upload_part(c, {"i1", "s1", "big.bin", init->upload_id, 1, std::string("x"), std::nullopt},
                                     nullptr);
             if (!part) return part.error();
             return err(complete_multipart_upload(c, {"i1", "s1", "big.bin", init->upload_id, {{1, part->etag}}}));
         },
         1, 8},
        {"rename folder", "POST", "/folders/d",
         [&](const FilaroClient& c) { return err(rename_folder(c, {"i1", "s1", "d", "e", false})); }, 1, 8},
        {"put file", "POST", "new.txt",
         [&](const FilaroClient& c) {
             PutFileInput put;
             put.instance_id = "i1";
             put.space_id = "s1";
             put.file_path = "new.txt";
             put.body = std::string("new");
             return err(put_file(c, std::move(put)));
         },
         1, 8},
        {"initiate multipart upload", "POST", "initiateMultipart",
         [&](const FilaroClient& c) {
             return err(initiate_multipart_upload(c, {"i1", "s1", "big.bin", std::nullopt, std::nullopt}));
         },
         1, 8},
        {"list files", "GET", "/files",
         [&](const FilaroClient& c) { return err(list_files(c, ListFilesInput::make("i1", "s1"))); }, 2, 0},
        {"head file", "HEAD", "v.txt", [&](const FilaroClient& c) { return err(head_file(c, {"i1", "s1", "v.txt"})); },
         2, 0},
        {"get file", "GET", "v.txt",
         [&](const FilaroClient& c) {
             BufferConsumer buf;
             return err(get_file(c, GetFileInput::make("i1", "s1", "v.txt"), buf));
         },
         2, 0},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        fake.clear_faults();
        fake.clear_journal();
        waits.list.clear();
        fake.put_file("i1", "s1", "v.txt", "v");
        // Gives the folder "d" some content, so that the folder rename has something to act on.
        fake.put_file("i1", "s1", "d/in.txt", "in");
        FilaroFault f;
        f.kind = FilaroFaultKind::Reset;
        f.method = t.method;
        f.path_contains = t.path_contains;
        // The fault waits for a connection that has already carried a request, so the look-up that
        // opens it is answered normally.
        f.reused_connection = true;
        // The service carries out what it read; only the reply is lost.
        f.after_work = std::string_view(t.method) == "POST";
        fake.add_fault(f);
        // A new client per row starts without an open connection, so the look-up below is what
        // creates the reused one.
        auto c = signed_client();
        ok(get_instance(c, "i1"));  // opens the connection that the request then reuses
        auto e = t.op(c);
        EXPECT_EQ(fake.count(t.method, t.path_contains), t.sends);
        EXPECT_EQ(e ? filaro_error_to_cli_error(*e).exit_code() : 0, t.exit) << (e ? e->display() : "");
        // Rows that end in an error are the POST ones: the error is the transport's own, and the
        // empty wait list shows that no retry was even prepared.
        if (t.exit) {
            EXPECT_EQ(e->kind(), FilaroError::Kind::Http) << e->display();
            EXPECT_NE(e->display().find("connection closed before any reply"), std::string::npos) << e->display();
            EXPECT_TRUE(waits.list.empty());
        } else {
            // A GET or HEAD is repeated after a single 200ms back-off.
            EXPECT_EQ(waits.list, (std::vector<std::chrono::milliseconds>{200ms}));
        }
    }
}

// The limiter is charged for the body once; the resend after the 503 must not pay for the same
// bytes again.
TEST_F(DriveOps, UploadIsThrottledOnceEvenWhenResent) {
    auto c = signed_client();
    FilaroFault f;
    f.kind = FilaroFaultKind::Status;
    f.status = 503;
    f.method = "POST";
    fake.add_fault(f);
    PutFileInput put;
    put.instance_id = "i1";
    put.space_id = "s1";
    put.file_path = "t.bin";
    put.body = std::string(500, 'x');
    // 500 bytes under a limit of 1000 ask for a wait of just under half a second. A second charge
    // would show up as a third entry in the list.
    put.bandwidth_limiter = TokenBucket::create(1000);
    ok(put_file(c, std::move(put)));
    EXPECT_EQ(fake.count("POST"), 2u);
    ASSERT_EQ(waits.list.size(), 2u);  // the throttle once, then the back-off
    EXPECT_GE(waits.list[0], 400ms);
    EXPECT_LE(waits.list[0], 499ms);
    EXPECT_EQ(waits.list[1], 200ms);
}

// A paced upload tells its bytes in small pieces as the limit lets them
// pass, before the send; a resend tells nothing again. Without a limit the
// bytes are told as they go out.
TEST_F(DriveOps, UploadTellsItsBytesOncePieceByPiece) {
    auto c = signed_client();
    for (bool limited : {true, false}) {
        // Added in each pass, so the paced and the free upload are both sent twice.
        FilaroFault f;
        f.kind = FilaroFaultKind::Status;
        f.status = 503;
        f.method = "POST";
        fake.add_fault(f);
        waits.list.clear();
        std::vector<std::uint64_t> told;
        PutFileInput put;
        put.instance_id = "i1";
        put.space_id = "s1";
        put.file_path = limited ? "paced.bin" : "free.bin";
        put.body = std::string(10'000, 'x');
        if (limited) put.bandwidth_limiter = TokenBucket::create(8000);
        // The callback refers to the local list, which is valid because put_file returns before
        // the list goes out of scope.
        put.on_sent = [&](std::uint64_t n) { told.push_back(n); };
        ok(put_file(c, std::move(put)));
        std::uint64_t total = 0;
        for (auto n : told) total += n;
        // Two sends of 10,000 bytes must still report 10,000, not 20,000.
        EXPECT_EQ(total, 10'000u) << limited;
        if (limited) {
            // The pieces are at most 4096 bytes, so 10,000 splits into 4096, 4096 and a remainder
            // of 1808, with one throttle wait for each.
            EXPECT_EQ(told, (std::vector<std::uint64_t>{4096, 4096, 1808}));
            ASSERT_EQ(waits.list.size(), 4u);  // three pieces, then the back-off
            EXPECT_EQ(waits.list[3], 200ms);
        } else {
            // Without a limiter the back-off is the only wait. The piece sizes are left unchecked
            // here, only their sum.
            EXPECT_EQ(waits.list, (std::vector<std::chrono::milliseconds>{200ms}));
        }
    }
}

// All threads share one client by reference, so its connections, signing and tracker are used at
// the same time.
TEST_F(DriveOps, OneClientManyThreads) {
    auto c = signed_client();
    fake.put_file("i1", "s1", "shared.txt", "data");
    std::vector<std::thread> threads;
    // Threads only bump this counter, and the check itself runs once on the main thread.
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 4; ++i) {
                BufferConsumer b;
                if (!get_file(c, GetFileInput::make("i1", "s1", "shared.txt"), b) || b.data != "data") ++failures;
            }
        });
    // The threads refer to locals of this test, so all of them must end before the results are
    // read.
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    // Four threads with four downloads each give 16 responses, and each must have left its own id
    // in the tracker.
    EXPECT_EQ(tracker->snapshot().ids.size(), 16u);
}

// A reply to a DELETE proves that the service acted, so an unreadable body ends in a JSON error.
// This differs from a GET, where garbled JSON is fetched again.
TEST_F(DriveOps, AnsweredDeleteIsNeverResent) {
    auto c = signed_client();
    fake.put_file("i1", "s1", "folder/x", "1");
    ok(create_folder(c, {"i1", "s1", "gone"}));
    FilaroFault f;
    f.kind = FilaroFaultKind::Body;
    f.status = 200;
    f.body = "{garbled";
    // The fake carries out the deletion first and garbles only the reply, so the folder really is
    // gone.
    f.after_work = true;
    f.method = "DELETE";
    fake.add_fault(f);
    // Cleared after the preparing calls, so the count covers the deletion alone.
    fake.clear_journal();
    auto r = delete_folder(c, {"i1", "s1", "gone"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), FilaroError::Kind::Json);
    EXPECT_EQ(fake.count("DELETE"), 1u);
}

// When no connection could be made, the service cannot have seen the request, so repeating even a
// POST cannot carry it out twice.
TEST_F(DriveOps, ConnectionRefusedIsRetriedEvenForPost) {
    int port;
    {
        // Started just to learn a free port, then destroyed at the end of the block, so connecting
        // to that port is refused.
        FilaroFake gone;
        port = gone.port();
    }
    FilaroClientConfig cfg;
    cfg.auth = AccessKeyAuth{{"a", "s", std::nullopt}};
    cfg.endpoint = "http://127.0.0.1:" + std::to_string(port);
    cfg.region = "r";
    cfg.transport.max_retry_count = 2;
    auto c = *FilaroClient::create(cfg, tracker);
    c.set_sleeper(waits.sleeper());
    auto r = create_folder(c, {"i1", "s1", "x"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), FilaroError::Kind::Http);
    // A budget of 2 gives two waits, doubling from 200ms, before the error is returned.
    EXPECT_EQ(waits.list, (std::vector<std::chrono::milliseconds>{200ms, 400ms}));
    auto snap = tracker->snapshot();
    // The tracker notes that a request was attempted even though no response ever arrived.
    EXPECT_TRUE(snap.observed);
    EXPECT_EQ(snap.response_count, 0u);
}

// A server may echo credentials in its message. Both the key id and the session token must be
// masked in the displayed text while the request still carries the real values.
TEST_F(DriveOps, StaticKeysAreMaskedInErrorTexts) {
    fake.set_keys("AK-SESSION", "sk", "TOKEN-XYZ");
    auto c = client(AccessKeyAuth{{"AK-SESSION", "sk", std::string("TOKEN-XYZ")}});
    FilaroFault f;
    f.kind = FilaroFaultKind::Body;
    f.status = 400;
    f.body = R"({"Code":"Bad","Message":"key AK-SESSION token TOKEN-XYZ"})";
    fake.add_fault(f);
    auto r = list_files(c, ListFilesInput::make("i1", "s1"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "zqd server error: [Bad] key *** token *** (RequestId: " +
                                       r.error().api_error()->request_id.value_or("?") + ") (status=400)");
    EXPECT_EQ(r.error().display().find("AK-SESSION"), std::string::npos);
    EXPECT_EQ(fake.journal().back().headers["x-security-token"], "TOKEN-XYZ");
}

// A token source that refreshes once, as a stored-credentials manager would.
class RefreshingSource : public OAuthTokenSource {
public:
    explicit RefreshingSource(FilaroFake& f) : fake(f), token(f.issue_tokens("i1").access_token) {}
    // Refuses an instance other than i1 before any token is handed out; a request that names no
    // instance gets the token.
    Result<std::string> access_token(std::optional<std::string_view> instance) override {
        if (instance && *instance != "i1")
            return fail(login_required_error("OAuth credentials belong to a different Filaro Instance"));
        return token;
    }
    Result<std::string> refresh(std::string_view rejected) override {
        ++refreshes;
        // Copied before the token is replaced, since the view may refer to the old token's text.
        rejected_token = std::string(rejected);
        token = fake.issue_tokens("i1").access_token;
        return token;
    }
    Result<std::optional<std::string>> user_id() override { return std::optional<std::string>("user-1"); }
    Result<std::optional<std::string>> bound_instance() override { return std::optional<std::string>("i1"); }
    std::vector<std::string> known_secrets() const override { return {token}; }
    FilaroFake& fake;
    std::string token;
    std::string rejected_token;
    int refreshes = 0;
};

// Follows a bearer token through normal use, expiry, repeated rejection and a foreign instance,
// then checks how the signed-in user becomes the owner of a new space.
TEST_F(DriveOps, OAuthBearerRefreshOnceAndOwnerDefaults) {
    auto src = std::make_shared<RefreshingSource>(fake);
    auto c = client(OAuthAuth{src});
    // Kept as a copy, because the refresh overwrites the source's token and the test later
    // compares the rejected one with it.
    auto first = src->token;
    ok(list_files(c, ListFilesInput::make("i1", "s1")));
    auto entry = fake.journal().back();
    EXPECT_EQ(entry.headers["authorization"], "Bearer " + first);
    EXPECT_FALSE(entry.headers.count("x-date"));

    // The next listing is answered with 401, refreshes and is sent again, which makes two GETs and
    // one refresh.
    fake.expire_access_tokens();
    fake.clear_journal();
    ok(list_files(c, ListFilesInput::make("i1", "s1")));
    EXPECT_EQ(src->refreshes, 1);
    EXPECT_EQ(src->rejected_token, first);
    EXPECT_EQ(fake.count("GET"), 2u);

    // 401 again after the refresh: one refresh, then the login-required error.
    FilaroFault f;
    f.kind = FilaroFaultKind::Status;
    f.status = 401;
    // Covers both the first send and the one after the refresh. The counter goes from 1 to 2 and
    // not to 3, so the second 401 does not start another refresh.
    f.times = 2;
    fake.add_fault(f);
    auto r = list_files(c, ListFilesInput::make("i1", "s1"));
    ASSERT_FALSE(r);
    EXPECT_EQ(src->refreshes, 2);
    auto cli = filaro_error_to_cli_error(r.error());
    EXPECT_EQ(cli.exit_code(), 2);
    EXPECT_TRUE(cli.message().starts_with("HTTP 401 [login_required] Access Token remained unauthorized after one "
                                          "refresh (RequestId: "))
        << cli.message();

    // The instance the request addresses is checked before sending.
    fake.clear_journal();
    // The token source serves i1 and refuses i9 when asked for a token, so nothing goes out.
    auto other = list_files(c, ListFilesInput::make("i9", "s1"));
    ASSERT_FALSE(other);
    EXPECT_NE(other.error().display().find("different Filaro Instance"), std::string::npos);
    EXPECT_EQ(fake.count(""), 0u);

    CreateSpaceInput cs;
    cs.instance_id = "i1";
    cs.space_name = "mine";
    // A group owner is set on purpose: the result must show the signed-in user instead, so the
    // defaults override what the caller filled in.
    cs.owner_type = "group";
    cs.owner_id = "g9";
    auto sp = ok(create_space_with_owner_defaults(c, cs)).space;
    EXPECT_EQ(sp.owner_type, "user");
    EXPECT_EQ(sp.owner_id, "user-1");
    // A client with access keys has no signed-in user to take as owner, so the call is refused.
    EXPECT_EQ(create_space_with_owner_defaults(signed_client(), cs).error().display(),
              "client error: OAuth Space owner defaults require OAuth authentication");
    EXPECT_EQ(ok(bound_oauth_instance(c)).instance_id, "i1");
}

// A token taken from the environment has nothing to refresh with, so a 401 ends the call after one
// send, with advice to log in.
TEST_F(DriveOps, EnvironmentTokenIsNeverRefreshed) {
    auto tokens = fake.issue_tokens("i1");
    auto c = client(OAuthAuth{std::make_shared<EnvironmentTokenSource>(tokens.access_token)});
    ok(list_files(c, ListFilesInput::make("i1", "s1")));
    fake.expire_access_tokens();
    fake.clear_journal();
    auto r = list_files(c, ListFilesInput::make("i1", "s1"));
    ASSERT_FALSE(r);
    EXPECT_EQ(filaro_error_to_cli_error(r.error()).message(),
              "[login_required] environment OAuth credentials cannot be refreshed; provide a new Access Token; run "
              "qo-filaro auth login");
    EXPECT_EQ(fake.count("GET"), 1u);

    // A value of blanks must count as missing and not be sent as an empty bearer token.
    test::EnvGuard env("FILARO_ACCESS_TOKEN", "  ");
    auto none = client(OAuthAuth{EnvironmentTokenSource::from_env()});
    EXPECT_NE(list_files(none, ListFilesInput::make("i1", "s1")).error().display().find("environment Access Token is missing"),
              std::string::npos);
    // The bare token does not tell which instance it belongs to, so the binding is reported as
    // unknown and not as an error.
    EXPECT_EQ(ok(bound_oauth_instance(c)).kind, BoundInstanceKind::Unknown);

    CreateSpaceInput cs;
    cs.instance_id = "i1";
    cs.space_name = "x";
    // The source cannot name a user either, so the owner defaults have nothing to fill in.
    EXPECT_NE(create_space_with_owner_defaults(c, cs).error().display().find("[oauth_user_id_required]"),
              std::string::npos);

    // A line break inside a token would split the Authorization header, so the request is refused
    // as a client error.
    auto bad = client(OAuthAuth{std::make_shared<EnvironmentTokenSource>(std::string("tok\nen"))});
    EXPECT_EQ(list_files(bad, ListFilesInput::make("i1", "s1")).error().display(),
              "client error: invalid OAuth Authorization header");
}

class StubUnified : public UnifiedCredentialSource {
public:
    Result<UnifiedKeys> retrieve() override {
        // Counted before the broken check, so failed look-ups are included.
        ++calls;
        if (broken) return fail(CliError::auth_failed("[UnifiedLoginExpired] unified login credential expired"));
        return keys;
    }
    UnifiedKeys keys;
    bool broken = false;
    int calls = 0;
};

// Keys are asked for again on each attempt, so a retry can pick up changed ones. The values in use
// must also be masked in error texts.
TEST_F(DriveOps, UnifiedKeysPerAttemptAndMasked) {
    auto src = std::make_shared<StubUnified>();
    src->keys = {"AK-UNI", "sk-uni", "SESSION-UNI", ""};
    fake.set_keys("AK-UNI", "sk-uni", "SESSION-UNI");
    auto c = client(UnifiedAuth{src});
    FilaroFault f;
    f.kind = FilaroFaultKind::Status;
    f.status = 500;
    fake.add_fault(f);
    ok(list_files(c, ListFilesInput::make("i1", "s1")));
    EXPECT_EQ(src->calls, 2);  // looked up again for the retried attempt
    EXPECT_EQ(fake.journal().back().headers["x-security-token"], "SESSION-UNI");

    f.kind = FilaroFaultKind::Body;
    f.status = 403;
    f.body = R"({"Code":"Denied","Message":"AK-UNI/SESSION-UNI"})";
    fake.add_fault(f);
    // The server echoes the key id and the session token with a slash between them, and each one
    // is masked on its own.
    EXPECT_EQ(list_files(c, ListFilesInput::make("i1", "s1")).error().api_error()->message, "***/***");

    // With no session token the header must be left out, not sent empty.
    src->keys.security_token.clear();
    fake.set_keys("AK-UNI", "sk-uni");
    ok(list_files(c, ListFilesInput::make("i1", "s1")));
    EXPECT_FALSE(fake.journal().back().headers.count("x-security-token"));

    // A failed look-up stops the request before it is sent and keeps its own error kind, which
    // maps to exit code 2.
    src->broken = true;
    fake.clear_journal();
    auto r = list_files(c, ListFilesInput::make("i1", "s1"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), FilaroError::Kind::UnifiedCredential);
    EXPECT_EQ(filaro_error_to_cli_error(r.error()).exit_code(), 2);
    EXPECT_EQ(fake.count(""), 0u);
}

// Paths and ids end up inside a URL, where dot segments could lead to a different target. Delete,
// probe and download must all refuse them while the URL is still unbuilt.
TEST_F(DriveOps, HostilePathsAreRefusedBeforeAnyUrl) {
    auto c = signed_client();
    fake.put_file("i1", "s1", "keep.txt", "k");
    // Covers plain and percent-encoded dot segments, empty segments, a leading slash, control
    // characters (the bytes c2 85 are U+0085 in UTF-8) and empty values. Instance and space ids
    // are held to such rules as well as paths.
    struct Case {
        std::string instance, space, path;
    } cases[] = {
        {"i1", "s1", "a/../.."},  {"i1", "s1", ".."},        {"i1", "s1", "./x"},     {"i1", "s1", "a//b"},
        {"i1", "s1", "/abs"},     {"i1", "s1", "%2e%2e/x"},  {"i1", "s1", "a/.%2E"},  {"i1", "s1", "a\nb"},
        {"i1", "s1", "a\x7f"},    {"i1", "s1", "a\xc2\x85"}, {"i1", "s1", ""},        {"..", "s1", "x"},
        {"i1", ".", "x"},         {"i1", "", "x"},           {"i1/..", "s1", "x"},    {"i1", "s1", "files/a/../.."},
    };
    fake.clear_journal();
    for (const auto& t : cases) {
        auto r = delete_file(c, DeleteFileInput::make(t.instance, t.space, t.path));
        ASSERT_FALSE(r) << t.path;
        EXPECT_EQ(r.error().kind(), FilaroError::Kind::Client) << t.path;
        EXPECT_EQ(filaro_error_to_cli_error(r.error()).exit_code(), 6) << t.path;
        EXPECT_FALSE(head_file(c, {t.instance, t.space, t.path}));
        BufferConsumer b;
        EXPECT_FALSE(get_file(c, GetFileInput::make(t.instance, t.space, t.path), b));
    }
    EXPECT_EQ(fake.count(""), 0u);
    // Names that merely contain dots are fine, and so is a folder's slash.
    ok(head_file(c, {"i1", "s1", "keep.txt"}));
    // The last argument says whether slashes may appear: "dir/" passes as a path and is refused as
    // a space id.
    EXPECT_TRUE(check_target_text("path", "a..b/...c/.d", true));
    EXPECT_TRUE(check_target_text("path", "dir/", true));
    EXPECT_FALSE(check_target_text("space id", "dir/", false));

    // A hostile FilePath in a listing cannot be used to reach elsewhere.
    FilaroFault f;
    f.kind = FilaroFaultKind::HostilePath;
    // The listing itself succeeds and passes this path on as data; the check applies once a caller
    // tries to use it.
    f.body = "../../s2/secret";
    fake.add_fault(f);
    auto listing = ok(list_files(c, ListFilesInput::make("i1", "s1")));
    // Stays false if the path never shows up in the listing, so the final check proves both that
    // it was listed and that deleting it was refused.
    bool refused = false;
    for (const auto& file : listing.files)
        if (file.file_path == f.body) refused = !delete_file(c, DeleteFileInput::make("i1", "s1", file.file_path));
    EXPECT_TRUE(refused);
}

// The rule is applied when the client is created, so a bearer token cannot be sent in plain text
// to a remote host.
TEST_F(DriveOps, BearerTokensOnlyOverHttpsOrLoopback) {
    auto src = std::make_shared<EnvironmentTokenSource>(std::string("t"));
    // Returns the creation result itself, so refused endpoints can be examined as well as accepted
    // ones.
    auto make = [&](std::string endpoint) {
        FilaroClientConfig cfg;
        cfg.auth = OAuthAuth{src};
        cfg.endpoint = std::move(endpoint);
        cfg.region = "r";
        return FilaroClient::create(cfg);
    };
    auto plain = make("http://drive.example.com");
    ASSERT_FALSE(plain);
    auto cli = filaro_error_to_cli_error(plain.error());
    EXPECT_EQ(cli.exit_code(), 6);
    EXPECT_NE(cli.message().find("HTTPS"), std::string::npos);
    EXPECT_TRUE(make("https://drive.example.com"));
    EXPECT_TRUE(make("drive.example.com"));  // becomes https
    EXPECT_TRUE(make("http://127.0.0.1:8080"));
    EXPECT_TRUE(make("http://localhost:8080"));
    EXPECT_TRUE(make("http://[::1]:8080"));
}

}  // namespace
}  // namespace mirel::filaro
