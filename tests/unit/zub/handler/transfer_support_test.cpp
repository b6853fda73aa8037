// Checkpoint files, name hashing, locks, request helpers and local temporary
// files of the single-object transfers.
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

// Pins the pieces a resumable single-object transfer is built from, mostly by comparing exact
// text, since names, hashes and files written by one run must be found and read again by a later
// one. The hash feeds the checkpoint and range file names, a checkpoint is saved, loaded and
// matched against the transfer under a lock, and request helpers turn validated options into
// headers, queries and bodies. Downloaded bytes go to a temporary sibling that is renamed over the
// destination on commit. File tests work in their own temporary directory, and tests that depend
// on an environment variable set it through a guard.
TEST(SipHash13Test, PublishedVectorsAndZeroKeys) {
    // SipHash-1-3 of bytes 0..n-1 under the key 00..0f.
    const std::pair<std::size_t, std::uint64_t> vectors[] = {
        {0, 0xabac0158050fc4dcULL},  {1, 0xc9f49bf37d57ca93ULL},  {7, 0xd3927d989bb11140ULL},
        {8, 0x369095118d299a8eULL},  {15, 0xd320d86d2a519956ULL}, {16, 0xcc4fdd1a7d908b66ULL},
        {63, 0x9d199062b7bbb3a8ULL},
    };
    // Byte i holds the value i, and 64 bytes cover the longest length in the table, 63. The
    // lengths 7, 8, 15 and 16 sit on both sides of the 8-byte word that SipHash consumes at a
    // time.
    std::vector<std::uint8_t> msg(64);
    for (std::size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<std::uint8_t>(i);
    for (auto [n, want] : vectors) {
        // The key bytes 00 to 0f are read as two little-endian words, so byte 00 is the lowest
        // byte of the first word and 08 the lowest of the second.
        SipHasher13 whole(0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL);
        whole.write(msg.data(), n);
        EXPECT_EQ(whole.finish(), want) << n;
        // Fed in pieces, the digest is the same.
        SipHasher13 split(0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL);
        // Three does not divide eight, so pieces straddle word boundaries and the hasher has to
        // carry leftover bytes between calls. For n = 7 the pieces are 3, 3 and 1 bytes; for n = 0
        // nothing is written at all.
        for (std::size_t i = 0; i < n; i += 3) split.write(msg.data() + i, std::min<std::size_t>(3, n - i));
        EXPECT_EQ(split.finish(), want) << n;
    }
    // Texts are terminated, so shifting bytes between two texts changes the digest.
    SipHasher13 a, b;
    // Both sequences join to "abc", so plain concatenation would give equal digests.
    a.write_str("ab"), a.write_str("c");
    b.write_str("a"), b.write_str("bc");
    EXPECT_NE(a.finish(), b.finish());
    // The digits are padded to 16, which keeps file names built from a digest at one length.
    EXPECT_EQ(hex16(0xabc), "0000000000000abc");
}

TEST(CheckpointTest, FileFormatAndReading) {
    // A 30-byte file in 20-byte parts needs two parts, of which part 1 is recorded as done, here
    // without a checksum.
    Checkpoint c{"b", "k", "/src", 30, 20, "up-1", {{1, "e1", std::nullopt}}};
    // The whole text is compared, so field order, two-space indentation, the explicit null for an
    // absent checksum and the lack of a final newline are all part of the format.
    EXPECT_EQ(checkpoint_text(c),
              "{\n  \"bucket\": \"b\",\n  \"key\": \"k\",\n  \"source_path\": \"/src\",\n  \"file_size\": 30,\n"
              "  \"part_size\": 20,\n  \"upload_id\": \"up-1\",\n  \"completed_parts\": [\n    {\n"
              "      \"part_number\": 1,\n      \"etag\": \"e1\",\n      \"crc64\": null\n    }\n  ]\n}");
    auto back = parse_checkpoint(checkpoint_text(c));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->upload_id, "up-1");
    EXPECT_EQ(back->completed_parts.at(0).etag, "e1");
    // With no parts done the list is still written as [], because the reader treats
    // completed_parts as required.
    Checkpoint empty{"b", "k", std::nullopt, 0, 20, std::nullopt, {}};
    EXPECT_NE(checkpoint_text(empty).find("\"completed_parts\": []"), std::string::npos);
    auto e = parse_checkpoint(checkpoint_text(empty));
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->upload_id);
    // Leaving out source_path reads as an empty optional, and the unknown field x is ignored
    // rather than refused.
    auto absent = parse_checkpoint(R"({"bucket":"b","key":"k","file_size":1,"part_size":1,"completed_parts":[],"x":1})");
    ASSERT_TRUE(absent);
    EXPECT_FALSE(absent->source_path);
    // Unlike source_path, the part list has no default: without it the text is refused, so a
    // damaged file is not taken for a transfer with no parts done.
    auto missing = parse_checkpoint(R"({"bucket":"b","key":"k","file_size":1,"part_size":1})");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message().find("missing field `completed_parts`"), std::string::npos);
    // A repeated field is an error. An ordinary JSON object parse would silently keep one of the
    // two buckets.
    auto twice = parse_checkpoint(R"({"bucket":"b","bucket":"c","key":"k","file_size":1,"part_size":1,"completed_parts":[]})");
    ASSERT_FALSE(twice);
    EXPECT_NE(twice.error().message().find("duplicate field `bucket`"), std::string::npos);
}

TEST(CheckpointTest, ResumesOnlyTheSameTransfer) {
    Checkpoint loaded{"b", "k", "/src", 100, 10, "up-1", {{1, "e", std::nullopt}}};
    // When all five values agree, the loaded checkpoint comes back with its upload id, which is
    // what lets the run continue the same upload.
    auto same = checkpoint_or_new(loaded, "b", "k", "/src", 100, 10);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->upload_id, "up-1");
    struct Change {
        const char *bucket, *key, *src;
        std::uint64_t size, part;
    };
    // Each row differs from the loaded checkpoint in one value, so a comparison that forgot that
    // value would let its row through. A part size of 11 instead of 10 matters because the
    // recorded part numbers would then cover other byte ranges.
    for (const auto& c : {Change{"x", "k", "/src", 100, 10}, Change{"b", "x", "/src", 100, 10},
                          Change{"b", "k", "/x", 100, 10}, Change{"b", "k", "/src", 101, 10},
                          Change{"b", "k", "/src", 100, 11}}) {
        auto r = checkpoint_or_new(loaded, c.bucket, c.key, c.src, c.size, c.part);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(),
                  "checkpoint metadata does not match the local file; remove the checkpoint to restart");
    }
    // Without a loaded checkpoint the same call builds a new one. It has no upload id, which tells
    // it apart from a resumed one.
    auto fresh = checkpoint_or_new(std::nullopt, "b", "k", "/src", 100, 10);
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->upload_id);
}

TEST(CheckpointTest, NameCarriesEveryIdentityInput) {
    test::TempDir dir;
    // The three numbers are the file size 100, the version stamp 5 and the part size 20; the
    // fingerprint here is that of empty options.
    CheckpointIdentity id{dir.path().string(), false, "./f", "b", "k", 100, 5, 20, task_fingerprint({}), "default",
                          "http://e"};
    auto base = checkpoint_path_for_upload(id);
    ASSERT_TRUE(base);
    EXPECT_TRUE(base->filename().string().starts_with("cp-upload-"));
    // The digits only stand in for 16 hex characters; the length is compared, not the value.
    EXPECT_EQ(base->filename().string().size(), std::string("cp-upload-0123456789abcdef.json").size());
    // Six copies of the identity each get one change. If a field were left out of the hash, its
    // copy would map to the base name and two different transfers would share one checkpoint file.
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
    // Those markers and the count come to 32 zero bytes of hash input. Changing this layout would
    // rename the checkpoints of transfers without options, and a later run would no longer find
    // them.
    std::uint8_t z[32] = {};
    zeros.write(z, sizeof z);
    EXPECT_EQ(task_fingerprint({}), hex16(zeros.finish()));
}

TEST(CheckpointTest, ExpandHomeAndEditionDirectory) {
    // HOME is set to a fixed value so that the expected paths do not depend on the machine.
    test::EnvGuard home("HOME", "/home/u");
    EXPECT_EQ(expand_home("~/cp/"), fs::path("/home/u/cp/"));
    // Expansion needs the "~/" prefix; a lone tilde is left as it is.
    EXPECT_EQ(expand_home("~"), fs::path("~"));
    EXPECT_EQ(expand_home("/abs"), fs::path("/abs"));
    // The edition picks the last directory, qo-zub for false and zub for true. A trailing slash on
    // the input does not double the separator, and the tilde stays unexpanded at this stage.
    EXPECT_EQ(edition_scoped_dir("~/.zub/checkpoints", "~/.zub/checkpoints", false), "~/.zub/checkpoints/qo-zub");
    EXPECT_EQ(edition_scoped_dir("~/.zub/checkpoints/", "~/.zub/checkpoints", true), "~/.zub/checkpoints/zub");
    // This second guard removes HOME inside the scope of the first; guards are destroyed in
    // reverse order, so this one is undone first. With no home directory the text comes back
    // unchanged instead of failing.
    test::EnvGuard unset("HOME", std::nullopt);
    EXPECT_EQ(expand_home("~/x"), fs::path("~/x"));
}

TEST(CheckpointTest, SaveLoadRemoveAndLocks) {
    test::TempDir dir;
    fs::path p = dir / "cp-upload-1.json";
    // A missing file is a success that holds no checkpoint, hence one check on the result and
    // another on the optional inside it.
    auto none = load_checkpoint(p);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    Checkpoint c{"b", "k", "/s", 1, 1, "u", {}};
    ASSERT_TRUE(save_checkpoint(p, c));
    // The .tmp name beside the checkpoint must be gone once a save has succeeded.
    EXPECT_FALSE(fs::exists(p.string() + ".tmp"));
    auto l = load_checkpoint(p);
    ASSERT_TRUE(l && *l);
    EXPECT_EQ((*l)->upload_id, "u");
    // The text stops in the middle of an object. A file that exists but does not parse is an
    // error, so it cannot be mistaken for "no checkpoint yet".
    dir.write("bad.json", "{\"bucket\":");
    auto bad = load_checkpoint(dir / "bad.json");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().variant(), CliError::Variant::Json);

    {
        // The lock lives as long as this object, so the end of the block releases it and removes
        // the lock file.
        auto first = acquire_checkpoint_lock(p);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->path(), fs::path(p.string() + ".lock"));
        std::ifstream in(first->path());
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text, "pid=" + std::to_string(::getpid()) + "\n");
        // The second attempt comes from the same process and must still conflict. A lock owned by
        // the process as a whole, such as a classic POSIX record lock, would let it through.
        auto second = acquire_checkpoint_lock(p);
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error().variant(), CliError::Variant::Conflict);
        EXPECT_EQ(second.error().message(), "checkpoint is locked: " + p.string() + ".lock");
        // The failed attempt must leave the holder's lock file in place.
        EXPECT_TRUE(fs::exists(first->path()));
    }
    EXPECT_FALSE(fs::exists(p.string() + ".lock"));  // released
    // A lock file left by a run that died holds no lock: it never blocks.
    dir.write("cp-upload-1.json.lock", "pid=999999\n");
    // The returned lock is a temporary, so it is released again at the end of this statement.
    EXPECT_TRUE(acquire_checkpoint_lock(p));

    ASSERT_TRUE(remove_file_if_exists(p));
    EXPECT_FALSE(fs::exists(p));
    // Removing a file that is already gone counts as success, so cleanup can be repeated.
    EXPECT_TRUE(remove_file_if_exists(p));
}

TEST(ObjectRequestsTest, HeadersOfOptions) {
    ObjectOptions meta_only{{}, {}, {}, {{"b", "2"}, {"a", "1"}}};
    // The three headers are the two metadata entries plus the directive that the true flag asks
    // for.
    auto with = object_metadata_headers(meta_only, true);
    EXPECT_EQ(with.at("x-zub-metadata-directive"), "REPLACE_NEW");
    EXPECT_EQ(with.at("x-zub-meta-a"), "1");
    EXPECT_EQ(with.size(), 3u);
    EXPECT_FALSE(object_metadata_headers(meta_only, false).contains("x-zub-metadata-directive"));
    // Even with the flag set, empty options produce no headers, so the directive does not go out
    // alone.
    EXPECT_TRUE(object_metadata_headers({}, true).empty());
    ObjectOptions all{"text/plain", "IA", "private", {}};
    auto h = object_metadata_headers(all, false);
    EXPECT_EQ(h.at("content-type"), "text/plain");
    EXPECT_EQ(h.at("x-zub-storage-class"), "IA");
    EXPECT_EQ(h.at("x-zub-acl"), "private");
}

TEST(ObjectRequestsTest, MetadataKeysAreTrimmedAndLoseTheirPrefix) {
    // The text splits at "#" into three pairs, and each pair at its first "=", so k keeps the
    // value "1=2" and e gets an empty one. The first key is trimmed, then loses its prefix, and
    // keeps its capital T. The space inside "a b" survives because it belongs to the value.
    auto r = validate_object_headers({}, {}, {}, std::string(" x-zub-meta-Team =a b#k=1=2#e="));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->metadata, (std::map<std::string, std::string>{{"Team", "a b"}, {"e", ""}, {"k", "1=2"}}));
}

TEST(ObjectRequestsTest, ValidationOfOptions) {
    using O = std::optional<std::string>;
    // The fields are content type, storage class, ACL and metadata, in the order the validator
    // takes them; {} means the option was not given, which differs from an empty string.
    struct Case {
        O ct, sc, acl, meta;
        const char* error;  // nullptr: valid
    };
    // The bytes c2 85 and c2 9f are U+0085 and U+009F, control characters beyond ASCII, so the
    // check has to decode UTF-8 instead of testing single bytes. Duplicate keys are found after
    // the prefix is removed and without regard to case, but the message quotes the later key as
    // typed: "a=1#A=2" reports 'A'. "a=1#" fails because its last pair is empty, while "a=1#b=" is
    // a key with an empty value and passes.
    const Case cases[] = {
        {"text/plain", "STANDARD", "private", "a=1#b=2", nullptr},
        {"bad\nvalue", {}, {}, {}, "invalid --content-type: header values must be non-empty and must not contain control characters"},
        {"", {}, {}, {}, "invalid --content-type: header values must be non-empty and must not contain control characters"},
        {{}, "GOLD", {}, {}, "invalid --storage-class 'GOLD': expected one of STANDARD, IA, ARCHIVE_FR, INTELLIGENT_TIERING, COLD_ARCHIVE, ARCHIVE, DEEP_COLD_ARCHIVE"},
        {{}, {}, "Private", {}, nullptr},
        {{}, {}, {}, "novalue", "invalid --meta pair 'novalue': expected key=value"},
        {{}, {}, {}, "=v", "invalid --meta: metadata key must not be empty"},
        {{}, {}, {}, "a b=v", "invalid --meta key 'a b': metadata keys must be valid HTTP token characters"},
        {{}, {}, {}, "a=\x01", "invalid --meta: metadata values must not contain control characters"},
        {{}, {}, {}, "a=1#a=2", "invalid --meta: duplicate metadata key 'a'"},
        {{}, {}, {}, "a=1#A=2", "invalid --meta: duplicate metadata key 'A'"},
        {"text/plain\xc2\x85", {}, {}, {},
         "invalid --content-type: header values must be non-empty and must not contain control characters"},
        {"text/\xc3\xa9t\xc3\xa9", {}, {}, {}, nullptr},  // letters beyond ASCII are not controls
        {{}, "", {}, {}, "invalid --storage-class '': expected one of STANDARD, IA, ARCHIVE_FR, INTELLIGENT_TIERING, COLD_ARCHIVE, ARCHIVE, DEEP_COLD_ARCHIVE"},
        {{}, {}, "PRIVATE", {}, "invalid --acl 'PRIVATE': expected one of private, public-read, public-read-write, authenticated-read, bucket-owner-read, bucket-owner-full-control, bucket-owner-entrusted, default"},
        {{}, {}, {}, " \t ", "invalid --meta: expected key=value pairs separated by '#'"},
        {{}, {}, {}, "a=1#b=", nullptr},
        {{}, {}, {}, " a =1=2", nullptr},
        {{}, {}, {}, "a=1#", "invalid --meta pair '': expected key=value"},
        {{}, {}, {}, "x-zub-meta-a=1#a=2", "invalid --meta: duplicate metadata key 'a'"},
        {{}, {}, {}, "x-zub-meta-=1", "invalid --meta: metadata key must not be empty"},
        {{}, {}, {}, "a=\xc2\x9f", "invalid --meta: metadata values must not contain control characters"},
    };
    for (const auto& c : cases) {
        auto r = validate_object_headers(c.ct, c.sc, c.acl, c.meta);
        // The "Private" row has no expected text although it must fail, so it is picked out by its
        // ACL value. The wording of an ACL refusal is checked by the "PRIVATE" row.
        if (c.error == nullptr && c.acl != O("Private")) {
            EXPECT_TRUE(r) << r.error().message();
        } else if (c.acl == O("Private")) {
            ASSERT_FALSE(r);  // exact match only
        } else {
            ASSERT_FALSE(r) << c.error;
            EXPECT_EQ(r.error().message(), c.error);
        }
    }
}

TEST(ObjectRequestsTest, EtagUploadIdAndCrcHeaders) {
    // Quotes are stripped from both ends even when doubled, so the value can be compared and sent
    // on bare. The header name matches in either case, and x-zub-etag serves when the plain name
    // is absent.
    EXPECT_EQ(etag_header({{"etag", "\"\"abc\"\""}}), "abc");
    EXPECT_EQ(etag_header({{"x-zub-etag", "x"}}), "x");
    EXPECT_EQ(etag_header({{"ETag", "\"c\""}}), "c");
    EXPECT_FALSE(etag_header({}));
    // Wraps a reply body the way the extractor expects it, under "body" next to the status code.
    auto env = [](nlohmann::json body) {
        return Envelope::make_success("t", nlohmann::json{{"status_code", 200}, {"body", std::move(body)}});
    };
    // The id is found under either spelling, a number is turned into text, and the search goes
    // down into nested objects, here two levels below the body.
    EXPECT_EQ(extract_upload_id(env({{"UploadId", "u1"}})), "u1");
    EXPECT_EQ(extract_upload_id(env({{"upload_id", 7}})), "7");
    EXPECT_EQ(extract_upload_id(env({{"initiate", {{"x", {{"upload_id", "deep"}}}}}})), "deep");
    EXPECT_FALSE(extract_upload_id(Envelope::make_success("t", nlohmann::json{{"status_code", 200}})));
    // "abc" is not a number, so the search moves on to the next header name, where a leading plus
    // sign is accepted.
    EXPECT_EQ(response_crc64({{"x-zub-hash-crc64ecma", "abc"}, {"x-hash-crc64ecma", "+42"}}), 42u);
    // This number has 23 digits while the largest 64-bit value has 20, so the result is empty
    // rather than wrapped around.
    EXPECT_FALSE(response_crc64({{"x-zub-crc64", "99999999999999999999999"}}));
    // Read straight from a reply's header list, it says what the shown map says.
    const std::vector<net::HeaderList> replies = {
        {{"x-zub-hash-crc64ecma", "abc"}, {"x-hash-crc64ecma", "+42"}},
        {{"x-zub-crc64", "99999999999999999999999"}},
        {{"x-zub-hash-crc64ecma", "7"}, {"x-zub-hash-crc64ecma", "8"}},
        {{"x-zub-hash-crc64ecma", "7"}, {"x-zub-hash-crc64ecma", "8\x01"}},
        {{"content-length", "5"}},
        {},
    };
    // No value is stated here, just that both routes agree. Repeated names and a value with a
    // control byte are the cases where a list and a map could easily part ways.
    for (const auto& reply : replies) EXPECT_EQ(reply_crc64(reply), response_crc64(extract_headers(reply)));
}

TEST(ObjectRequestsTest, SizesAndPartSizes) {
    const std::pair<const char*, std::optional<std::uint64_t>> sizes[] = {
        {"20MB", 20971520},   {" 1 GiB ", 1073741824}, {"512", 512}, {"3k", 3072}, {"1.5MB", std::nullopt},
        {"MB", std::nullopt}, {"16777216TB", std::nullopt}, {"7 XB", std::nullopt}};
    // Units are powers of 1024 whether written MB or GiB: 20MB is 20 * 1048576 = 20971520. Case
    // and outer spaces do not matter, fractions are refused, and 16777216TB is 2^24 * 2^40 = 2^64,
    // one more than fits in 64 bits.
    for (auto [text, want] : sizes) EXPECT_EQ(parse_size_string(text), want) << text;
    // Up to and including 5 GiB a part is 20 MiB; one byte more makes it 50 MiB.
    EXPECT_EQ(part_size_for(5368709120ull), 20971520u);
    EXPECT_EQ(part_size_for(5368709121ull), 52428800u);
    // The second step differs from the first in its edge: one byte below 10 GiB still gets 50 MiB,
    // but exactly 10 GiB already gets 100 MiB.
    EXPECT_EQ(part_size_for(10737418239ull), 52428800u);
    EXPECT_EQ(part_size_for(10737418240ull), 104857600u);
}

TEST(ObjectRequestsTest, CopySourceIsEncodedAndControlCharactersRefused) {
    // Slashes stay as separators, the space becomes %20, the plus %2B, and ü is encoded as its two
    // UTF-8 bytes C3 BC.
    EXPECT_EQ(*copy_source_path(CopySourceForm::Public, "bkt", "a dir/ü+x.txt"), "/bkt/a%20dir/%C3%BC%2Bx.txt");
    // In this form control characters are refused even though they could be percent-encoded.
    auto bad = copy_source_path(CopySourceForm::Public, "bkt", "a\r\nx-evil: 1");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().variant(), CliError::Variant::ValidationError);
}

// Request parts that differ between the editions, decided by the client's
// edition; a variable of the old switch's name changes nothing.
TEST(ObjectRequestsTest, EditionSwitchedRequestParts) {
    Profile p;
    p.endpoint = "http://127.0.0.1:9";
    p.region = "r";
    p.access_key_id = "ak";
    p.secret_access_key = "sk";
    // The last argument answers all names with nothing, so it supplies no values whatever the
    // machine holds.
    auto client = ZubClient::create(p, "zub", false, nullptr, nullptr,
                                    [](std::string_view) -> std::optional<std::string> { return std::nullopt; });
    ASSERT_TRUE(client);
    using Q = std::map<std::string, std::string>;
    struct Row {
        EditionContext edition;
        std::optional<std::string> variable;
        bool internal;
    };
    // In the first two rows the variable names the opposite edition, so code that still read it
    // would give the wrong answers; in the third it is unset.
    for (const Row& row : {Row{EditionContext::public_edition(), "zub", false},
                           Row{EditionContext::internal_edition(), "qo-zub", true},
                           Row{EditionContext::internal_edition(), std::nullopt, true}}) {
        test::EnvGuard edition{"MIREL_ZUB_CONFIG_BINARY", row.variable};
        // One client is switched between rows, so the helpers must ask for its edition at each
        // call.
        client->set_edition(row.edition);
        SCOPED_TRACE(row.internal);
        // The two spellings differ just in the case of the last letter, and query names are
        // case-sensitive.
        const std::string id = row.internal ? "uploadID" : "uploadId";
        EXPECT_EQ(is_internal_edition(*client), row.internal);
        EXPECT_EQ(upload_id_query(*client, "u1"), (Q{{id, "u1"}}));
        EXPECT_EQ(part_number_query(*client, "u1", 7), (Q{{id, "u1"}, {"partNumber", "7"}}));
        Q copy_part{{id, "u"}, {"partNumber", "2"}};
        // Part 2 of 20 MiB parts starts at (2 - 1) * 20971520, so offset and size happen to be
        // equal here. Only the internal edition sends them.
        if (row.internal) copy_part.insert({{"partSize", "20971520"}, {"startOffset", "20971520"}});
        EXPECT_EQ(upload_part_copy_query(*client, "u", 2, 20971520, 20971520), copy_part);
        auto copy = copy_object_query(*client);
        EXPECT_EQ(copy.method, row.internal ? "POST" : "PUT");
        EXPECT_EQ(copy.query, row.internal ? (Q{{"copyobject", ""}}) : Q{});
        // Internal: the key encoded with "/" kept, then everything once more.
        EXPECT_EQ(*copy_source_path(row.edition.copy_source, "b", "a b/c"), row.internal ? "%2Fb%2Fa%2520b%2Fc" : "/b/a%20b/c");
        // Unreserved characters pass both rounds of encoding unchanged, so the internal form
        // differs just in its slashes.
        EXPECT_EQ(*copy_source_path(row.edition.copy_source, "b", "Az09-._~"), row.internal ? "%2Fb%2FAz09-._~" : "/b/Az09-._~");
        if (row.internal) {
            // The newline becomes %0A and then %250A. This form encodes a control character where
            // the public one refuses it.
            EXPECT_EQ(*copy_source_path(row.edition.copy_source, "b", "x\ny"), "%2Fb%2Fx%250Ay");
        }
        // The second part has an empty ETag: the internal text drops the colon and writes just
        // "2", while the JSON keeps an empty string.
        auto done = complete_multipart_body(*client, "u", {{1, "e1"}, {2, ""}});
        ASSERT_TRUE(done);
        EXPECT_EQ(done->query, (Q{{id, "u"}}));
        if (row.internal) {
            EXPECT_EQ(done->body, "1:e1,2");
            EXPECT_TRUE(done->headers.empty());
        } else {
            EXPECT_EQ(done->body, R"({"Parts":[{"ETag":"e1","PartNumber":1},{"ETag":"","PartNumber":2}]})");
            EXPECT_EQ(done->headers, (Q{{"content-type", "application/json"}}));
        }
        // An empty part list is refused for both editions before any body is built.
        auto none = complete_multipart_body(*client, "u", {});
        ASSERT_FALSE(none);
        EXPECT_EQ(none.error().message(), "CompleteMultipartUpload requires at least one part");
    }
    const std::tuple<ConfigBinary, const char*, const char*> labels[] = {
        {ConfigBinary::Zub, "qo-zub cp", "zub cp"},
        {ConfigBinary::Zub, "qo-zub rm abort-upload", "zub rm abort-upload"},
        {ConfigBinary::Zub, "qo-zubx cp", "qo-zubx cp"},
        {ConfigBinary::Zub, "qo-zub", "qo-zub"},
        {ConfigBinary::QoZub, "qo-zub cp", "qo-zub cp"},
        {ConfigBinary::Filaro, "qo-zub rm", "qo-zub rm"}};
    // The label changes for the Zub edition alone, and there only when it starts with "qo-zub"
    // followed by a space. That is why "qo-zubx cp" and the bare "qo-zub" stay as they are.
    for (auto [edition, label, want] : labels) EXPECT_EQ(format_command_label(edition, label), want) << label;
}

TEST(LocalFilesTest, TemporarySiblingsNeverFollowLinksAndVanishUnlessCommitted) {
    test::TempDir dir;
    fs::path dest = dir / "data.bin";
    {
        auto t = TempSibling::create(dest, "zub-partial");
        ASSERT_TRUE(t);
        // The temporary file sits in the destination's own directory, which keeps the final rename
        // within one file system; rename cannot cross from one to another.
        EXPECT_EQ(t->path().parent_path(), dir.path());
        EXPECT_TRUE(t->path().filename().string().starts_with("data.bin.zub-partial-"));
        ASSERT_TRUE(fs::exists(t->path()));
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));  // dropped: removed
    dir.write("data.bin", "old");
    auto t = TempSibling::create(dest, "zub-partial");
    ASSERT_TRUE(t);
    // The bytes go straight to the descriptor, so no stream buffer has to be flushed before the
    // commit.
    ASSERT_EQ(::write(t->fd(), "new", 3), 3);
    ASSERT_TRUE(t->commit(dest));
    std::ifstream in(dest);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "new");
    // One entry is left: the rename replaced the old file and used up the temporary name.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    auto crc = file_crc64(dest);
    ASSERT_TRUE(crc);
    EXPECT_EQ(*crc, crypto::crc64("new"));
}

TEST(LocalFilesTest, RangeFileNames) {
    auto a = range_download_state_path("dir/data.bin", "\"e\"", 10);
    EXPECT_TRUE(a.filename().string().starts_with("data.bin.zub-range-"));
    EXPECT_EQ(a.filename().string().size(), std::string("data.bin.zub-range-").size() + 16);
    // The destination is hashed as written, so two spellings of the same file give different
    // names, and a resumed run must use the same spelling.
    EXPECT_NE(range_download_state_path("./data.bin", "\"e\"", 10).filename(),
              range_download_state_path("data.bin", "\"e\"", 10).filename());
    // The first 18 characters are "download" (8) and ".zub-range" (10).
    EXPECT_EQ(range_download_state_path("", "e", 1).filename().string().substr(0, 18), "download.zub-range");
}

// The name of a resumable download's file: a later run finds it by name.
TEST(LocalFilesTest, RangeStateNames) {
    // Same ETag, size and destination text: the same name; any change: another.
    const fs::path a = range_download_state_path("out/a.bin", "x", 10);
    EXPECT_EQ(a, range_download_state_path("out/a.bin", "x", 10));
    for (const auto& other : {range_download_state_path("out/a.bin", "y", 10),
                              range_download_state_path("out/a.bin", "x", 11),
                              range_download_state_path("out/b.bin", "x", 10),
                              range_download_state_path("./out/a.bin", "x", 10)})
        EXPECT_NE(a.filename(), other.filename()) << other;
    // The state file lies beside the destination, so the directory part of the path is kept.
    EXPECT_EQ(a.parent_path(), fs::path("out"));
    // No final component, or one that is not UTF-8: the base name "download".
    for (const fs::path& d : {fs::path(""), fs::path("dir/"), fs::path("dir/\xff\xfe")})
        EXPECT_TRUE(range_download_state_path(d, "x", 10).filename().string().starts_with("download.zub-range-")) << d;
}

// Files committed together from many threads all end up renamed, whole;
// one that cannot be renamed fails alone.
TEST(LocalFilesTest, GroupCommitRenamesEveryFileOfEveryGroup) {
    test::TempDir dir;
    // Declared before the threads' block, so the group and the results outlive the threads that
    // refer to them. Each thread writes its own slot of the results, which therefore need no lock.
    GroupCommit group;
    constexpr int kFiles = 40;
    std::vector<Result<void>> results(kFiles);
    {
        // A jthread joins when it is destroyed, so at the end of this block all results are in and
        // can be read.
        std::vector<std::jthread> threads;
        for (int i = 0; i < kFiles; ++i)
            threads.emplace_back([&, i] {
                // File 7's destination is a directory: its rename fails.
                fs::path dest = dir / fmt::format("f{}", i);
                // A regular file cannot be renamed over a directory, which makes the commit fail
                // although creating and writing the temporary file work.
                if (i == 7) fs::create_directories(dest / "busy");
                auto t = group.create_temporary(dest);
                if (!t) {
                    results[i] = fail(t.error());
                    return;
                }
                std::string body = fmt::format("content {}", i);
                if (::write(t->fd(), body.data(), body.size()) != static_cast<ssize_t>(body.size())) return;
                results[i] = group.commit(*t, dest);
            });
    }
    for (int i = 0; i < kFiles; ++i) {
        // Files that share a group with number 7 must still succeed; the loop skips this index
        // alone.
        if (i == 7) {
            EXPECT_FALSE(results[i]);
            continue;
        }
        ASSERT_TRUE(results[i]) << i << results[i].error().display();
        std::ifstream in(dir / fmt::format("f{}", i));
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text, fmt::format("content {}", i));
    }
    // No temporary name may remain, including that of file 7, whose commit failed.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find("zub-partial"), std::string::npos) << e.path();
}

TEST(ResolveDestinationTest, DirectoriesTakeTheSourceName) {
    test::TempDir dir;
    // The destination is an existing directory, so the last part of the key is appended: "a/x.txt"
    // gives x.txt, without the a.
    EXPECT_EQ(resolve_cp_destination(*high_level::make_endpoint("zub://b/a/x.txt"), *high_level::make_endpoint(dir.path().string()))->text(), (dir / "x.txt").string());
    // A key ending in a slash counts as a directory and takes the source name; "k2" in the next
    // case has no slash and is used whole.
    EXPECT_EQ(resolve_cp_destination(*high_level::make_endpoint("./local/f.txt"), *high_level::make_endpoint("zub://b/p/"))->text(), "zub://b/p/f.txt");
    EXPECT_EQ(resolve_cp_destination(*high_level::make_endpoint("zub://b/k"), *high_level::make_endpoint("zub://c/k2"))->text(), "zub://c/k2");
    auto same = resolve_cp_destination(*high_level::make_endpoint("zub://b/k"), *high_level::make_endpoint("zub://b/k"));
    ASSERT_FALSE(same);
    EXPECT_EQ(same.error().message(), "source and destination resolve to the same ZUB object");
    // The last part of this key is "..", which joined to the directory would name its parent, so
    // no destination is produced.
    auto escape = resolve_cp_destination(*high_level::make_endpoint("zub://b/.."), *high_level::make_endpoint(dir.path().string() + "/"));
    EXPECT_FALSE(escape);
}

}  // namespace
}  // namespace mirel::zub::transfer
