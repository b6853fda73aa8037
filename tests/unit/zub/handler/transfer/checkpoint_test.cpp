// Checkpoint files: their names (SipHash-1-3), identity, home and edition
// folders, saving, loading, removal and locks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/support/crypto.hpp"
#include "support/test_support.hpp"
#include "zub/client/raw_response.hpp"
#include "zub/handler/transfer/checkpoint.hpp"
#include "zub/handler/transfer/local_files.hpp"
#include "zub/handler/transfer/object_requests.hpp"
#include "zub/handler/transfer/siphash.hpp"
#include "zub/handler/transfer/transfer.hpp"

namespace mirel::zub::transfer {
namespace {

namespace fs = std::filesystem;

// The checks go from the hash up to files on disk: digest, record text, resume rule, file name,
// folder, then saving and locking. A checkpoint's name is a hash over the identity of a transfer,
// so a changed input leads to another file, and a loaded record is compared only on its sizes. The
// text format is checked in both directions, since a later run has to read what an earlier one
// saved. HOME is changed through guards and files live in temporary directories, so the tests
// leave nothing behind.
TEST(SipHash13Test, PublishedVectorsAndZeroKeys) {
    // SipHash-1-3 of bytes 0..n-1 under the key 00..0f.
    const std::pair<std::size_t, std::uint64_t> vectors[] = {
        {0, 0xabac0158050fc4dcULL},  {1, 0xc9f49bf37d57ca93ULL},  {7, 0xd3927d989bb11140ULL},
        {8, 0x369095118d299a8eULL},  {15, 0xd320d86d2a519956ULL}, {16, 0xcc4fdd1a7d908b66ULL},
        {63, 0x9d199062b7bbb3a8ULL},
    };
    // The longest vector uses 63 bytes, so one 64-byte buffer serves each length as a prefix.
    std::vector<std::uint8_t> msg(64);
    for (std::size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<std::uint8_t>(i);
    for (auto [n, want] : vectors) {
        // The key words are the bytes 00..07 and 08..0f read with the lowest byte first, which is
        // why the digits look reversed.
        SipHasher13 whole(0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL);
        whole.write(msg.data(), n);
        EXPECT_EQ(whole.finish(), want) << n;
        // Fed in pieces, the digest is the same.
        SipHasher13 split(0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL);
        // Pieces of 3 do not line up with the hash's 8-byte blocks, so bytes have to be carried
        // over between writes. For n = 7 the pieces are 3, 3 and 1.
        for (std::size_t i = 0; i < n; i += 3) split.write(msg.data() + i, std::min<std::size_t>(3, n - i));
        EXPECT_EQ(split.finish(), want) << n;
    }
    // Texts are terminated, so shifting bytes between two texts changes the digest.
    SipHasher13 a, b;
    // Both sides feed the same three letters, so only the terminator after each text can make the
    // digests differ. Without it two different identities could share a file name.
    a.write_str("ab"), a.write_str("c");
    b.write_str("a"), b.write_str("bc");
    EXPECT_NE(a.finish(), b.finish());
    // Leading zeros are kept, so the text has 16 digits for any value.
    EXPECT_EQ(hex16(0xabc), "0000000000000abc");
}

TEST(CheckpointTest, FileFormatAndReading) {
    Checkpoint c{"b", "k", "/src", 30, 20, "up-1", {{1, "e1", std::nullopt}}};
    // The text is compared whole: member order, two-space indent, a null for the missing crc64 and
    // no line break at the end. A change in any of them fails here.
    EXPECT_EQ(checkpoint_text(c),
              "{\n  \"bucket\": \"b\",\n  \"key\": \"k\",\n  \"source_path\": \"/src\",\n  \"file_size\": 30,\n"
              "  \"part_size\": 20,\n  \"upload_id\": \"up-1\",\n  \"completed_parts\": [\n    {\n"
              "      \"part_number\": 1,\n      \"etag\": \"e1\",\n      \"crc64\": null\n    }\n  ]\n}");
    auto back = parse_checkpoint(checkpoint_text(c));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->upload_id, "up-1");
    EXPECT_EQ(back->completed_parts.at(0).etag, "e1");
    Checkpoint empty{"b", "k", std::nullopt, 0, 20, std::nullopt, {}};
    EXPECT_NE(checkpoint_text(empty).find("\"completed_parts\": []"), std::string::npos);
    auto e = parse_checkpoint(checkpoint_text(empty));
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->upload_id);
    // Optional members may be left out, and the unknown member x is ignored. completed_parts is
    // different: the next case leaves it out and is refused.
    auto absent = parse_checkpoint(R"({"bucket":"b","key":"k","file_size":1,"part_size":1,"completed_parts":[],"x":1})");
    ASSERT_TRUE(absent);
    EXPECT_FALSE(absent->source_path);
    auto missing = parse_checkpoint(R"({"bucket":"b","key":"k","file_size":1,"part_size":1})");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message().find("missing field `completed_parts`"), std::string::npos);
    auto twice = parse_checkpoint(R"({"bucket":"b","bucket":"c","key":"k","file_size":1,"part_size":1,"completed_parts":[]})");
    ASSERT_FALSE(twice);
    EXPECT_NE(twice.error().message().find("duplicate field `bucket`"), std::string::npos);
}

// A loaded upload record is compared on its file size and part size alone:
// the rest of its identity is in the file's name. What it says of the
// bucket, key or source does not stop a resume.
TEST(CheckpointTest, ResumesOnSizeAndPartSizeOnly) {
    // An upload id and one finished part make this a record worth resuming; each row below changes
    // at most one value against it.
    Checkpoint loaded{"b", "k", "/src", 100, 10, "up-1", {{1, "e", std::nullopt}}};
    struct Change {
        const char *bucket, *key, *src;
        std::uint64_t size, part;
        bool resumes;
    };
    for (const auto& c : {Change{"b", "k", "/src", 100, 10, true}, Change{"x", "k", "/src", 100, 10, true},
                          Change{"b", "x", "/src", 100, 10, true}, Change{"b", "k", "/x", 100, 10, true},
                          Change{"b", "k", "/src", 101, 10, false}, Change{"b", "k", "/src", 100, 11, false}}) {
        SCOPED_TRACE(fmt::format("{} {} {} {} {}", c.bucket, c.key, c.src, c.size, c.part));
        auto r = checkpoint_or_new(loaded, c.bucket, c.key, c.src, c.size, c.part);
        ASSERT_EQ(r.has_value(), c.resumes);
        if (r) {
            EXPECT_EQ(r->upload_id, "up-1");
            EXPECT_EQ(r->bucket, "b");  // kept as loaded
        } else {
            // A size mismatch is reported to the user instead of silently starting over, so the
            // saved record stays until someone removes it.
            EXPECT_EQ(r.error().variant(), CliError::Variant::ValidationError);
            EXPECT_EQ(r.error().message(),
                      "checkpoint metadata does not match the local file; remove the checkpoint to restart");
        }
    }
    // With nothing loaded the record starts without an upload id, which is how a new upload is
    // told from a resumed one.
    auto fresh = checkpoint_or_new(std::nullopt, "b", "k", "/src", 100, 10);
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->upload_id);
}

TEST(CheckpointTest, NameCarriesEveryIdentityInput) {
    test::TempDir dir;
    CheckpointIdentity id{dir.path().string(), false, "./f", "b", "k", 100, 5, 20, task_fingerprint({}), "default",
                          "http://e"};
    auto base = checkpoint_path_for_upload(id);
    ASSERT_TRUE(base);
    EXPECT_TRUE(base->filename().string().starts_with("cp-upload-"));
    // The sample shows the shape: prefix, 16 hex digits and extension, 31 characters whatever the
    // inputs.
    EXPECT_EQ(base->filename().string().size(), std::string("cp-upload-0123456789abcdef.json").size());
    // Six copies each change one field, so an equal name points at the one input that is missing
    // from the hash. A new field in the identity needs a copy of its own here.
    std::vector<CheckpointIdentity> others(6, id);
    others[0].internal_edition = true;
    others[1].version_stamp = 6;  // touched file
    others[2].profile = "other";
    others[3].endpoint = "http://f";
    others[4].part_size = 21;
    others[5].options_fingerprint = task_fingerprint(ObjectOptions{"text/plain", {}, {}, {}});
    for (const auto& o : others) EXPECT_NE(*checkpoint_path_for_upload(o), *base);
    // No options: three absent markers and a zero count.
    SipHasher13 zeros;
    // Four zero values of 8 bytes each make the 32 bytes.
    std::uint8_t z[32] = {};
    zeros.write(z, sizeof z);
    EXPECT_EQ(task_fingerprint({}), hex16(zeros.finish()));
}

TEST(CheckpointTest, ExpandHomeAndEditionDirectory) {
    test::EnvGuard home("HOME", "/home/u");
    // Only a leading "~/" is expanded; a bare "~" and an absolute path come back as given. The
    // trailing slash matters, since path comparison sees a final empty element.
    EXPECT_EQ(expand_home("~/cp/"), fs::path("/home/u/cp/"));
    EXPECT_EQ(expand_home("~"), fs::path("~"));
    EXPECT_EQ(expand_home("/abs"), fs::path("/abs"));
    // The edition folder is added when the directory equals the default, with or without a
    // trailing slash. The tilde is still in place, so the home folder is expanded in a separate
    // step.
    EXPECT_EQ(edition_scoped_dir("~/.zub/checkpoints", "~/.zub/checkpoints", false), "~/.zub/checkpoints/qo-zub");
    EXPECT_EQ(edition_scoped_dir("~/.zub/checkpoints/", "~/.zub/checkpoints", true), "~/.zub/checkpoints/zub");
    // The folder a run uses is the one its dry run plans: a flag as given,
    // the profile's value (the built-in default when it has none) scoped.
    struct Dir {
        std::optional<std::string> flag, profile;
        bool internal;
        const char* used;
    };
    // The flag is used untouched: it keeps its trailing slash and gets no edition folder even when
    // it names the default. A profile value gets the folder only if it is the default; another
    // one, such as /data/cp/, just loses its trailing slash.
    for (const auto& d : {Dir{std::nullopt, std::nullopt, false, "~/.zub/checkpoints/qo-zub"},
                          Dir{std::nullopt, std::nullopt, true, "~/.zub/checkpoints/zub"},
                          Dir{std::nullopt, "~/.zub/checkpoints", false, "~/.zub/checkpoints/qo-zub"},
                          Dir{std::nullopt, "/data/cp/", true, "/data/cp"},
                          Dir{"~/.zub/checkpoints", "/data/cp", false, "~/.zub/checkpoints"},
                          Dir{"/flag/", std::nullopt, true, "/flag/"}})
        EXPECT_EQ(checkpoint_dir_for(d.flag, d.profile, d.internal), d.used) << d.used;
    // This guard is destroyed before the one at the top, so HOME first returns to /home/u and then
    // to its original value.
    test::EnvGuard unset("HOME", std::nullopt);
    // Without HOME the path is returned with its tilde instead of failing.
    EXPECT_EQ(expand_home("~/x"), fs::path("~/x"));
}

TEST(CheckpointTest, SaveLoadRemoveAndLocks) {
    test::TempDir dir;
    fs::path p = dir / "cp-upload-1.json";
    // A file that does not exist is a success with an empty value, which callers read as nothing
    // to resume.
    auto none = load_checkpoint(p);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    Checkpoint c{"b", "k", "/s", 1, 1, "u", {}};
    ASSERT_TRUE(save_checkpoint(p, c));
    // No .tmp file may be left beside the checkpoint after a successful save.
    EXPECT_FALSE(fs::exists(p.string() + ".tmp"));
    auto l = load_checkpoint(p);
    ASSERT_TRUE(l && *l);
    EXPECT_EQ((*l)->upload_id, "u");
    dir.write("bad.json", "{\"bucket\":");
    // A cut-off file is an error and not the same as an absent one, so a damaged record does not
    // quietly restart the upload.
    auto bad = load_checkpoint(dir / "bad.json");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().variant(), CliError::Variant::Json);

    {
        // The lock lasts as long as this object, so the inner scope decides when its file
        // disappears.
        auto first = acquire_checkpoint_lock(p);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->path(), fs::path(p.string() + ".lock"));
        std::ifstream in(first->path());
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text, "pid=" + std::to_string(::getpid()) + "\n");
        // The lock also excludes a second attempt from the same process, not only from others.
        auto second = acquire_checkpoint_lock(p);
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error().variant(), CliError::Variant::Conflict);
        EXPECT_EQ(second.error().message(), "checkpoint is locked: " + p.string() + ".lock");
        // The failed attempt must leave the holder's file in place; removing it would let a third
        // run in.
        EXPECT_TRUE(fs::exists(first->path()));
    }
    EXPECT_FALSE(fs::exists(p.string() + ".lock"));  // released
    // A lock file left by a run that died blocks until it is deleted.
    dir.write("cp-upload-1.json.lock", "pid=999999\n");
    auto left = acquire_checkpoint_lock(p);
    ASSERT_FALSE(left);
    EXPECT_EQ(left.error().message(), "checkpoint is locked: " + p.string() + ".lock");
    fs::remove(p.string() + ".lock");
    // The lock is a temporary here and is released again when the statement ends.
    EXPECT_TRUE(acquire_checkpoint_lock(p));

    ASSERT_TRUE(remove_file_if_exists(p));
    EXPECT_FALSE(fs::exists(p));
    // Removing a file that is already gone counts as success, so cleanup can be repeated.
    EXPECT_TRUE(remove_file_if_exists(p));
}

// The checkpoint file's text: written in declared order with nulls kept,
// read strictly (exact names, no duplicates, widths checked, nothing after).
constexpr std::string_view kHead = R"("bucket":"b","key":"k","file_size":10,"part_size":5,)";

// The head ends with a comma, so the rest has to begin with a member. Passing an empty text would
// give invalid JSON.
std::string doc(std::string_view rest) { return "{" + std::string(kHead) + std::string(rest) + "}"; }

TEST(CheckpointCodecTest, RoundTripAndOptionalMembers) {
    Checkpoint bare{"b", "k", std::nullopt, 0, 20, std::nullopt, {}};
    EXPECT_EQ(checkpoint_text(bare),
              "{\n  \"bucket\": \"b\",\n  \"key\": \"k\",\n  \"source_path\": null,\n  \"file_size\": 0,\n"
              "  \"part_size\": 20,\n  \"upload_id\": null,\n  \"completed_parts\": []\n}");
    auto back = parse_checkpoint(checkpoint_text(bare));
    ASSERT_TRUE(back);
    // Comparing the second text with the first covers each member at once, including the nulls.
    EXPECT_EQ(checkpoint_text(*back), checkpoint_text(bare));

    // The values sit at the edges: quotes and a line break that need escaping, a path outside
    // ASCII, a size of 2^40 that does not fit 32 bits, and checksums at 0 and at the 64-bit
    // maximum, which a signed or floating-point reading would damage.
    Checkpoint full{"b", "dir/\"q\"\n", "/src/\u6587.bin", 1ull << 40, 5 << 20, "up", {{1, "\"e1\"", 0}, {2, "e2", ~0ull}}};
    auto again = parse_checkpoint(checkpoint_text(full));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->key, full.key);
    EXPECT_EQ(again->source_path, full.source_path);
    ASSERT_EQ(again->completed_parts.size(), 2u);
    EXPECT_EQ(again->completed_parts[0].crc64, 0u);  // 0 stays 0, not none
    EXPECT_EQ(again->completed_parts[1].crc64, ~0ull);

    // A crc64 that is absent and one that is null both read as none.
    auto no_crc = parse_checkpoint(
        doc(R"("completed_parts":[{"part_number":1,"etag":"e"},{"part_number":2,"etag":"f","crc64":null}],"version":3)"));
    ASSERT_TRUE(no_crc) << no_crc.error().message();
    EXPECT_FALSE(no_crc->completed_parts[0].crc64);
    EXPECT_FALSE(no_crc->completed_parts[1].crc64);
    EXPECT_FALSE(no_crc->upload_id);
}

TEST(CheckpointCodecTest, RefusalsAreJsonErrors) {
    // An empty message_part leaves the wording open, since searching for an empty text succeeds at
    // once; such rows check only the kind and the exit code.
    struct Case {
        std::string text;
        std::string message_part;
    };
    // Numbers are refused just past their width: 4294967296 is 2^32 for a part number,
    // 18446744073709551616 is 2^64 for a size. Negative and fractional sizes fail too. In the row
    // ending in "[]} {" the helper adds the last brace, so a second object follows the record and
    // is refused as trailing text.
    const Case cases[] = {
        {R"({"bucket":"b","bucket":"c","key":"k","file_size":1,"part_size":1,"completed_parts":[]})",
         "duplicate field `bucket`"},
        {R"({"bucket":"b","key":"k","file_size":1,"completed_parts":[]})", "missing field `part_size`"},
        {doc(R"("completed_parts":[{"part_number":4294967296,"etag":"e"}])"), ""},
        {doc(R"("completed_parts":[{"part_number":1}])"), "missing field `etag`"},
        {R"({"bucket":"b","key":"k","file_size":-1,"part_size":1,"completed_parts":[]})", ""},
        {R"({"bucket":"b","key":"k","file_size":1.5,"part_size":1,"completed_parts":[]})", ""},
        {R"({"bucket":"b","key":"k","file_size":18446744073709551616,"part_size":1,"completed_parts":[]})", ""},
        {R"({"bucket":1,"key":"k","file_size":1,"part_size":1,"completed_parts":[]})", ""},
        {doc(R"("completed_parts":{})"), ""},
        {doc(R"("completed_parts":[]} {)"), ""},
        {doc(R"("completed_parts":[])") + R"( {"bucket":"b"})", ""},
        {"[]", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        auto r = parse_checkpoint(c.text);
        ASSERT_FALSE(r) << c.text;
        // Each refusal has the same kind and exit code, whether the text is broken JSON or valid
        // JSON of the wrong shape, so callers need not tell them apart.
        EXPECT_EQ(r.error().kind_name(), "json_error") << c.text;
        EXPECT_EQ(r.error().exit_code(), 6) << c.text;
        EXPECT_NE(r.error().message().find(c.message_part), std::string::npos) << r.error().message();
    }
}

}  // namespace
}  // namespace mirel::zub::transfer
