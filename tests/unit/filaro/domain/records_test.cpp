/*
 * Feeds literal JSON text, headers and files to the drive records and pins the exact value or
 * error text that comes back. Reply bodies go through decode_reply, which yields either a record
 * or a message ending in a line and column, so many checks compare only the start of that message.
 * Later groups take decoded data one step further: response headers into a RequestTracker, OAuth
 * replies into checked tokens measured against one fixed time, and checkpoint files into a
 * decision whether an upload may resume. Cases that touch the disk work in a temporary directory
 * of their own.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/request_tracker.hpp"
#include "filaro/domain/oauth_records.hpp"
#include "filaro/domain/records.hpp"
#include "filaro/domain/upload_checkpoint.hpp"
#include "support/test_support.hpp"

namespace mirel::filaro {
namespace {

using nlohmann::json;

// Turns a decode into one comparable string. An unexpected success becomes "<ok>", so a failed
// check shows that the body was accepted instead of reading an error that isn't there.
template <class T>
std::string err(const char* body) {
    auto r = decode_reply<T>(body);
    return r ? std::string("<ok>") : r.error();
}

// ---- files and folders ----

TEST(DriveFiles, ListingWithAliases) {
    // Mixes accepted spellings of the same keys. The lower-case "meta" inside the file is not one
    // of them: it holds a number, which would be a type error if it were read as Meta. The hash is
    // 2^64 - 1, the largest u64, so it must not pass through a signed or floating type.
    auto r = decode_reply<ListFilesOutput>(R"({
      "nextMarker": "m2", "IsTruncated": true,
      "folders": [{"FilePath": "docs/sub/", "updated_at": 7}],
      "Files": [{"path": "docs/a.txt", "size": -1, "etag": "e", "Meta": {"k": "v"},
                 "HashCrc64Ecma": 18446744073709551615, "meta": {"ignored": 1}, "x": {"y": [1]}}]})");
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->next_marker, "m2");
    EXPECT_TRUE(r->is_truncated);
    EXPECT_EQ(r->folders[0].folder, "docs/sub/");
    const auto& f = r->files[0];
    EXPECT_EQ(f.file_path, "docs/a.txt");
    EXPECT_EQ(f.size, -1);
    EXPECT_EQ(f.hash_crc64_ecma, 18446744073709551615ull);
    EXPECT_EQ(f.meta.at("k"), "v");
    // The response facts do not come from the body, so after decoding alone they still hold their
    // defaults.
    EXPECT_EQ(r->response_meta.status_code, 0);

    // Default values are written out, not dropped, and the keys come in alphabetical order. The
    // response facts are not part of the output.
    EXPECT_EQ(serialize_file_info(FileInfo{}).dump(),
              R"({"CreatedAt":0,"Etag":"","FilePath":"","FileType":"","HashCrc64Ecma":0,"InstanceID":"","Meta":{},"Size":0,"SpaceID":"","StorageClass":"","UpdatedAt":0})");
    EXPECT_EQ(serialize_folder_info(FolderInfo{"f/", 3}).dump(), R"({"Folder":"f/","UpdatedAt":3})");
    // Either sign is enough by itself: a path ending in a slash, or the folder file type with no
    // path at all.
    EXPECT_TRUE(is_folder_entry(FileInfo{.file_path = "a/"}));
    EXPECT_TRUE(is_folder_entry(FileInfo{.file_type = "FOLDER"}));
    EXPECT_FALSE(is_folder_entry(FileInfo{.file_path = "a", .file_type = "file"}));
}

TEST(DriveFiles, Errors) {
    // Two aliases of one field count as a duplicate, and the message gives the field's main name,
    // not the alias that was met. Column 32 is the closing quote of the second key, "Path", so the
    // error is raised before its value is read.
    EXPECT_EQ(err<ListFilesOutput>(R"({"Files":[{"FilePath":"a","Path":"b"}]})"),
              "duplicate field `FilePath` at line 1 column 32");
    EXPECT_EQ(err<ListFilesOutput>(R"({"Files":[{"ContentLength":1,"FileSize":2}]})").substr(0, 22),
              "duplicate field `Size`");
    EXPECT_EQ(err<ListFilesOutput>(R"({"Files":[{"ETag":"a","etag":"b"}]})").substr(0, 22), "duplicate field `Etag`");
    EXPECT_EQ(err<ListFilesOutput>(R"({"Files":[{"Meta":null,"Meta":{}}]})").substr(0, 22), "duplicate field `Meta`");
    EXPECT_EQ(err<ListFilesOutput>(R"({"Folders":[{"Folder":"a","folder":"b"}]})").substr(0, 24),
              "duplicate field `Folder`");
    // An integer of the wrong range is an "invalid value", while a number written with a fraction
    // is an "invalid type", even when it is whole like 1.0.
    EXPECT_EQ(err<ListFilesOutput>(R"({"Files":[{"HashCrc64Ecma":-1}]})").substr(0, 48),
              "invalid value: integer `-1`, expected u64 at lin");
    EXPECT_EQ(err<ListFilesOutput>(R"({"Files":[{"Size":1.0}]})").substr(0, 48),
              "invalid type: floating point `1.0`, expected i64");
    EXPECT_EQ(err<ListFilesOutput>(R"({"Files":[{"Meta":{"a":1}}]})").substr(0, 44),
              "invalid type: integer `1`, expected a string");
    // An explicit null is not the same as a missing key: a list left out stays empty, but a null
    // list is refused.
    EXPECT_EQ(err<ListFilesOutput>(R"({"Files":null})").substr(0, 41), "invalid type: null, expected a sequence a");
    EXPECT_EQ(err<ListFilesOutput>(R"({"IsTruncated":"true"})").substr(0, 49),
              "invalid type: string \"true\", expected a boolean a");
    EXPECT_EQ(err<ListFilesOutput>("null"), "invalid type: null, expected struct ListFilesOutput at line 1 column 4");
}

TEST(DriveFiles, NamespaceReplies) {
    // Missing members of these replies decode to empty strings. The next body uses the other
    // accepted form, an array whose elements fill the fields by position.
    EXPECT_EQ(decode_reply<CopyFileOutput>("{}")->copy_to_file_path, "");
    auto c = decode_reply<CopyFileOutput>(R"(["to/x","done"])");
    EXPECT_EQ(c->status, "done");
    // Aliases belong to one record, not to all. "Path" fills file_path in a listing entry, but
    // here it is an unknown key and is skipped.
    EXPECT_EQ(decode_reply<CreateFolderOutput>(R"({"folderPath":"x"})")->folder_path, "");
    EXPECT_EQ(decode_reply<RenameFileOutput>(R"({"Path":"x"})")->file_path, "");
    // Three elements are enough for a file entry; the fields after the path keep their defaults.
    // Compare UploadPartOutput below, where a short array is an error.
    auto fi = decode_reply<ListFilesOutput>(R"({"Files":[["i","s","p"]]})");
    EXPECT_EQ(fi->files[0].file_path, "p");
}

// ---- transfers ----

TEST(DriveTransfers, Records) {
    auto init = decode_reply<InitiateMultipartUploadOutput>(R"({"UploadId":"u-1"})");
    EXPECT_EQ(init->upload_id, "u-1");
    EXPECT_EQ(err<InitiateMultipartUploadOutput>("{}"), "missing field `UploadId` at line 1 column 2");
    // Key matching is case-sensitive, so "uploadId" is skipped as unknown and the required field
    // is then reported as missing.
    EXPECT_EQ(err<InitiateMultipartUploadOutput>(R"({"uploadId":"u"})").substr(0, 26), "missing field `UploadId` a");
    EXPECT_EQ(err<InitiateMultipartUploadOutput>("[]"),
              "invalid length 0, expected struct InitiateMultipartUploadOutput with 4 elements at line 1 column 2");

    // The quotes inside the ETag are part of its value and must survive decoding.
    auto part = decode_reply<UploadPartOutput>(R"({"PartNumber":3,"ETag":"\"abc\""})");
    EXPECT_EQ(part->etag, "\"abc\"");
    // This record wants "ETag", whereas PutFileOutput reads "Etag"; the spellings are not
    // interchangeable.
    EXPECT_EQ(err<UploadPartOutput>(R"({"PartNumber":3,"Etag":"x"})").substr(0, 22), "missing field `ETag` a");
    EXPECT_EQ(err<UploadPartOutput>("{}").substr(0, 28), "missing field `PartNumber` a");
    // 2147483648 is 2^31, one more than an i32 can hold. The -1 below does decode, so the range of
    // real part numbers is not enforced at this stage.
    EXPECT_EQ(err<UploadPartOutput>(R"({"PartNumber":2147483648,"ETag":"x"})").substr(0, 49),
              "invalid value: integer `2147483648`, expected i32");
    EXPECT_EQ(decode_reply<UploadPartOutput>(R"({"PartNumber":-1,"ETag":"x"})")->part_number, -1);
    EXPECT_EQ(err<UploadPartOutput>(R"(["f"])"),
              "invalid length 1, expected struct UploadPartOutput with 4 elements at line 1 column 5");

    // Only "Etag" is known here, so "etag" is skipped and is no duplicate. Inside the free-form
    // Meta map a repeated key is allowed and the last value wins, unlike a repeated field of the
    // record.
    auto put = decode_reply<PutFileOutput>(R"({"Etag":"a","etag":"b","Size":-5,"Meta":{"a":"1","a":"2"}})");
    EXPECT_EQ(put->etag, "a");
    EXPECT_EQ(put->size, -5);
    EXPECT_EQ(put->meta.at("a"), "2");
    EXPECT_EQ(err<PutFileOutput>(R"({"Etag":"a","Etag":"b"})").substr(0, 22), "duplicate field `Etag`");
    EXPECT_EQ(err<PutFileOutput>(R"({"VersionId":null})").substr(0, 37), "invalid type: null, expected a string");
    EXPECT_EQ(err<PutFileOutput>(R"({"Meta":[]})").substr(0, 38), "invalid type: sequence, expected a map");
    // In array form the sixth element may be null, and the seventh fills the hash.
    auto arr = decode_reply<PutFileOutput>(R"(["i","s","p",10,"e",null,7,"v"])");
    ASSERT_TRUE(arr.has_value());
    EXPECT_EQ(arr->hash_crc64_ecma, 7u);
    // One element too many is reported as trailing characters, not as a wrong length.
    EXPECT_EQ(err<PutFileOutput>(R"(["i","s","p",10,"e",null,7,"v",1])").substr(0, 19), "trailing characters");
    EXPECT_EQ(err<PutFileOutput>("null"), "invalid type: null, expected struct PutFileOutput at line 1 column 4");
    EXPECT_EQ(err<PutFileOutput>(" \n"), "EOF while parsing a value at line 2 column 0");
    EXPECT_EQ(err<PutFileOutput>("{} x").substr(0, 19), "trailing characters");
    // A numeric VersionId does no harm because this record does not read that key; in
    // PutFileOutput a VersionId that is not a string is an error.
    EXPECT_EQ(decode_reply<CompleteMultipartUploadOutput>(R"({"VersionId":5})")->etag, "");
    // A body cannot supply its own response facts: the key is skipped like any unknown one.
    EXPECT_TRUE(decode_reply<PutFileOutput>(R"({"response_meta":{"request_id":"x"}})")->response_meta.request_id.empty());

    EXPECT_TRUE(decode_reply<DeleteSpaceOutput>(R"({"Deleted":true})")->deleted);
    EXPECT_FALSE(decode_reply<DeleteInstanceOutput>("{}")->deleted);
    // Only a real JSON boolean will do. Strings, numbers and null are not converted, so a
    // malformed reply is never taken as "not deleted".
    for (const char* b : {R"({"Deleted":"true"})", R"({"Deleted":1})", R"({"Deleted":null})"})
        EXPECT_FALSE(decode_reply<DeleteSpaceOutput>(b).has_value()) << b;

    // Fills an empty output from what the caller already has: the version from the response header
    // and the path from the arguments.
    PutFileOutput filled;
    filled.response_meta = make_response_meta(200, {{"x-zqd-version-id", "v9"}});
    complete_put_file_output(filled, "i", "s", "p");
    EXPECT_EQ(filled.version_id, "v9");
    EXPECT_EQ(filled.file_path, "p");
}

// Replies nested far past any real one: a clear decode error where a member
// is read, skipped where no member is; never a crash.
TEST(DriveFiles, DeeplyNestedRepliesFailClearly) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const struct {
        std::string body;
        const char* error;  // nullptr: decodes
    } cases[] = {
        {deep, "invalid type: sequence, expected a string"},
        {R"({"Files":)" + deep + "}", "invalid type: sequence, expected a string"},
        {R"({"Unknown":)" + deep + R"(,"IsTruncated":true})", nullptr},
    };
    for (const auto& c : cases) {
        auto r = decode_reply<ListFilesOutput>(c.body);
        // Prints only the first 20 characters, since a failing body is about 200000 characters
        // long.
        ASSERT_EQ(r.has_value(), c.error == nullptr) << c.body.substr(0, 20);
        if (c.error) {
            EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
        }
    }
}

// ---- instances and spaces ----

TEST(DriveInstances, Records) {
    EXPECT_EQ(decode_reply<ListInstancesOutput>("{}")->instances.size(), 0u);
    EXPECT_EQ(err<GetInstanceOutput>("{}"), "missing field `Instance` at line 1 column 2");
    EXPECT_EQ(err<GetInstanceOutput>(R"({"Instance":null})").substr(0, 48),
              "invalid type: null, expected struct InstanceInfo");
    EXPECT_EQ(err<GetSpaceOutput>("[]"), "invalid length 0, expected struct GetSpaceOutput with 1 element at line 1 column 2");
    // "InstanceId" is not an accepted spelling here, so the id stays empty without an error. The
    // count is -2^63, the smallest value of the field.
    auto inst = decode_reply<GetInstanceOutput>(R"({"Instance":{"InstanceId":"x","Name":"n","SpaceCount":-9223372036854775808}})");
    EXPECT_EQ(inst->instance.instance_id, "");
    EXPECT_EQ(inst->instance.space_count, std::numeric_limits<std::int64_t>::min());
    // Counts must be plain integers within i64: 9223372036854775808 is 2^63, one past the largest,
    // and even -0 is refused.
    for (const char* b : {R"({"Instance":{"SpaceCount":"3"}})", R"({"Instance":{"SpaceCount":3.0}})",
                          R"({"Instance":{"SpaceCount":null}})", R"({"Instance":{"SpaceCount":-0}})",
                          R"({"Instance":{"SpaceCount":9223372036854775808}})", R"({"Instance":{"Name":"a","Name":"b"}})"})
        EXPECT_FALSE(decode_reply<GetInstanceOutput>(b).has_value()) << b;
    // "OwnerId" is the key that is read; "OwnerID" is unknown to this record, so it neither
    // overrides the value nor counts as a duplicate.
    auto space = decode_reply<GetSpaceOutput>(R"({"Space":{"OwnerId":"o","OwnerID":"x"}})");
    EXPECT_EQ(space->space.owner_id, "o");

    // RootSpace is optional, so null means absent. IsTruncated is not read by this record, or its
    // string value would fail as it does for ListSpacesOutput below.
    auto group = decode_reply<ListMyGroupSpacesOutput>(R"({"RootSpace":null,"IsTruncated":"x"})");
    ASSERT_TRUE(group.has_value());
    EXPECT_FALSE(group->root_space.has_value());
    // A null still counts as the first occurrence of the key, so the second one is a duplicate.
    EXPECT_FALSE(decode_reply<ListMyGroupSpacesOutput>(R"({"RootSpace":null,"RootSpace":{}})").has_value());
    EXPECT_FALSE(decode_reply<ListSpacesOutput>(R"({"IsTruncated":"true"})").has_value());
    EXPECT_FALSE(decode_reply<ListSpacesOutput>(R"({"Spaces":null})").has_value());
    auto two = decode_reply<ListInstancesOutput>(R"({"Instances":[["id","name"]]})");
    EXPECT_EQ(two->instances[0].name, "name");
}

// ---- response facts ----

TEST(DriveResponseMeta, BuildsAndPublishesWithoutEnvironment) {
    // Header names match in any case and the request id is trimmed. Of two equal names the last
    // value wins; a value with non-ASCII bytes is left out, but an empty one is kept.
    auto m = make_response_meta(200, {{"X-Request-Id", " r1 "}, {"x-a", "1"}, {"x-a", "2"}, {"x-bin", "\xC3\xA9"}, {"x-empty", ""}});
    EXPECT_EQ(m.request_id, "r1");
    EXPECT_EQ(m.headers.at("x-a"), "2");
    EXPECT_FALSE(m.headers.contains("x-bin"));
    EXPECT_EQ(m.headers.at("x-empty"), "");
    // When both id headers are present, the x-zqd one takes precedence over the general one.
    EXPECT_EQ(make_response_meta(200, {{"x-zqd-request-id", "z"}, {"x-request-id", "r"}}).request_id, "z");

    // The variable has to start out unset, or a value inherited from the caller would spoil the
    // getenv check below.
    test::EnvGuard env("ZUB_LAST_REQUEST_ID", std::nullopt);
    RequestTracker tracker;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
                publish_last_request_id(&tracker, make_response_meta(200, {{"x-zqd-request-id", "id-" + std::to_string(t)}}));
        });
    // All writers must be finished before the snapshot. Eight threads with 50 calls each give 400
    // responses, so a lost update would show as a lower count.
    for (auto& th : threads) th.join();
    EXPECT_EQ(std::getenv("ZUB_LAST_REQUEST_ID"), nullptr);
    auto snap = tracker.snapshot();
    EXPECT_EQ(snap.response_count, 400u);
    ASSERT_TRUE(snap.last_published_request_id.has_value());
    // Which thread publishes last is not fixed, so only the common prefix can be checked.
    EXPECT_EQ(snap.last_published_request_id->rfind("id-", 0), 0u);
}

// ---- OAuth ----

const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1738310400));  // 2025-01-31T08:00:00Z

TEST(DriveOAuth, TokenDecodeAndChecks) {
    // The unknown id_token is skipped even though it is an object. Checking then normalises the
    // token type to "Bearer", trims the user id, and adds 3600 seconds to kNow, which turns 08:00
    // into 09:00.
    auto t = decode_token_response(
        R"({"access_token":"a","refresh_token":"r","token_type":"BEARER","expires_in":3600,"scope":"all","user_id":"  u  ","instance_id":"i","id_token":{"x":1}})");
    ASSERT_TRUE(t.has_value());
    auto ok = check_token_response(*t, "i", TokenCheckContext::Login, kNow);
    ASSERT_TRUE(ok.has_value()) << ok.error().message();
    EXPECT_EQ(ok->token_type, "Bearer");
    EXPECT_EQ(ok->user_id, "u");
    EXPECT_EQ(ok->expires_at, "2025-01-31T09:00:00Z");

    // Covers lifetimes that are a string, negative or in exponent form, a null scope, a repeated
    // key, and arrays of three and eight elements. All give the same fixed text, without the
    // position or value that decode_reply would report.
    for (const char* bad : {R"({"access_token":"a","refresh_token":"r","token_type":"b","expires_in":"3600"})",
                            R"({"access_token":"a","refresh_token":"r","token_type":"b","expires_in":-1})",
                            R"({"access_token":"a","refresh_token":"r","token_type":"b","expires_in":1e3})",
                            R"({"access_token":"a","refresh_token":"r","token_type":"b","expires_in":1,"scope":null})",
                            R"({"access_token":"a","access_token":"a","refresh_token":"r","token_type":"b","expires_in":1})",
                            R"(["a","r","b"])", R"(["a","r","b",1,"s",null,"i","x"])"}) {
        auto r = decode_token_response(bad);
        ASSERT_FALSE(r.has_value()) << bad;
        EXPECT_EQ(r.error(), "response JSON does not match contract");
    }
    // The first four fields are required, so four elements suffice and the remaining ones stay
    // absent.
    auto four = decode_token_response(R"(["a","r","bearer",1])");
    ASSERT_TRUE(four.has_value());
    EXPECT_FALSE(four->user_id.has_value());

    auto check = [](TokenResponse r, std::string_view expected = "i", TokenCheckContext ctx = TokenCheckContext::Login) {
        auto c = check_token_response(r, expected, ctx, kNow);
        return c ? std::string("ok") : c.error().message();
    };
    TokenResponse base{"a", "r", "Bearer", 3600, "all", std::nullopt, "i"};
    EXPECT_EQ(check(base), "ok");
    auto t1 = base;
    t1.access_token = " \t";
    EXPECT_EQ(check(t1), "invalid OAuth response: Token response omitted a required token");
    auto t2 = base;
    // The case of the token type is ignored but surrounding space is not: "bearer " is refused,
    // while "BEARER" passed above.
    t2.token_type = "bearer ";
    EXPECT_EQ(check(t2), "invalid OAuth response: Token response has an invalid token_type or expires_in");
    auto t3 = base;
    t3.expires_in = 0;
    EXPECT_EQ(check(t3), "invalid OAuth response: Token response has an invalid token_type or expires_in");
    // The same mismatch is worded by context: a login is compared with the authorization request,
    // a refresh with the stored credentials.
    EXPECT_EQ(check(base, "j"), "invalid OAuth response: Token response instance_id does not match the authorization request");
    EXPECT_EQ(check(base, "j", TokenCheckContext::Refresh),
              "invalid OAuth response: Token response instance_id does not match stored credentials");
    auto t4 = base;
    t4.scope = " \t";
    EXPECT_EQ(check(t4), "invalid OAuth response: Token response scope is empty");
    // The limits follow from counting milliseconds in a signed 64-bit number. 9223372036854775
    // seconds is the largest value that still fits after multiplying by 1000, and one second more
    // is "too large". Values that fit can still give a date out of range: 9000000000000 seconds is
    // roughly 285000 years.
    const std::pair<std::uint64_t, const char*> lifetimes[] = {
        {9223372036854775808ull, "invalid OAuth response: Token lifetime is too large"},
        {9223372036854775807ull, "invalid OAuth response: Token lifetime is too large"},
        {9223372036854776ull, "invalid OAuth response: Token lifetime is too large"},
        {9223372036854775ull, "invalid OAuth response: Token expiry is outside the supported range"},
        {9000000000000ull, "invalid OAuth response: Token expiry is outside the supported range"},
    };
    for (auto [seconds, text] : lifetimes) {
        auto t = base;
        t.expires_in = seconds;
        EXPECT_EQ(check(t), text) << seconds;
    }
    // A blank user id is treated as absent, whereas a blank scope is an error.
    auto t7 = base;
    t7.user_id = "  ";
    EXPECT_FALSE(check_token_response(t7, "i", TokenCheckContext::Login, kNow)->user_id.has_value());
}

TEST(DriveOAuth, DeviceAuthorization) {
    DeviceAuthorizationResponse d{"dc", "ABCD", "https://auth.example/device", "https://auth.example/device?c=ABCD", 600, 5};
    EXPECT_TRUE(validate_device_authorization(d).has_value());
    auto msg = [](DeviceAuthorizationResponse x) {
        auto r = validate_device_authorization(std::move(x));
        return r ? std::string("ok") : r.error().message();
    };
    const std::string invalid = "invalid OAuth response: Device Authorization response contains an invalid required field";
    auto d1 = d;
    // A zero polling interval is refused.
    d1.interval = 0;
    EXPECT_EQ(msg(d1), invalid);
    auto d2 = d;
    // The user code may be up to 128 characters long, so the single character added below tips it
    // over the limit.
    d2.user_code = std::string(128, 'x');
    EXPECT_EQ(msg(d2), "ok");
    d2.user_code += "x";
    EXPECT_EQ(msg(d2), invalid);
    // Control characters are refused in every form tried: a tab, DEL, and U+0085, which takes two
    // bytes in UTF-8 and would slip past a check for low bytes alone.
    for (const char* code : {"a\tb", "a\x7F", "a\xC2\x85"}) {
        auto d3 = d;
        d3.user_code = code;
        EXPECT_EQ(msg(d3), invalid) << code;
    }
    // Only verification_uri_complete is missing here, so that member is required.
    EXPECT_FALSE(decode_device_authorization(
                     R"({"device_code":"d","user_code":"u","verification_uri":"https://a","expires_in":1,"interval":1})")
                     .has_value());

    EXPECT_EQ(validate_verification_uri("https://auth.example/x"), std::nullopt);
    for (const char* ok : {"http://127.0.0.1:8080/x", "http://[::1]/x", "http://LOCALHOST/x", "http://127.1/"})
        EXPECT_EQ(validate_verification_uri(ok), std::nullopt) << ok;
    for (const char* bad : {"http://auth.example/x", "https://user@auth.example/", "https://:pw@auth.example/",
                            "http://128.0.0.1/", "ftp://auth.example/"})
        EXPECT_EQ(validate_verification_uri(bad), "verification URI must use HTTPS without userinfo") << bad;
    EXPECT_EQ(validate_verification_uri("/device"), "verification URI must be an absolute URL");
    // A reply cannot put terminal escapes on the user's screen.
    auto d4 = d;
    // ESC ]8;; begins a terminal hyperlink and BEL ends its address, so printing this text could
    // show a link that leads elsewhere.
    d4.verification_uri_complete = "https://auth.example/\x1b]8;;https://evil/\x07x";
    EXPECT_NE(msg(d4), "ok");
    // The bytes C2 9B encode U+009B, a one-character form of ESC [. The literal is split because
    // the digits of "31m" would otherwise be read as part of the \x9b escape.
    EXPECT_EQ(validate_verification_uri("https://a.example/\xC2\x9b" "31m"),
              "verification URI must not contain control characters");
}

// ---- checkpoints ----

TEST(DriveCheckpoints, Load) {
    test::TempDir dir;
    auto full = dir.write("a.json",
                          R"({"instance":"i","space":"s","file_path":"docs/a","source_path":"/tmp/a","file_size":10,"part_size":16777216,"upload_id":null,"completed_parts":[]})");
    // The result has two layers: the outer one tells whether loading worked, the inner one whether
    // there was a checkpoint at all.
    auto r = load_upload_checkpoint(full);
    ASSERT_TRUE(r.has_value());
    ASSERT_TRUE(r->has_value());
    EXPECT_FALSE((*r)->upload_id.has_value());
    // Members may come in any order, unknown ones are skipped, and a missing upload_id is as good
    // as a null one.
    auto no_id = dir.write("b.json",
                           R"({"completed_parts":[{"etag":"e","part_number":1}],"instance":"i","space":"s","file_path":"p","source_path":"q","file_size":1,"part_size":2,"extra":true})");
    ASSERT_TRUE(load_upload_checkpoint(no_id).value().has_value());

    // Each call overwrites x.json, and the last body written stays on disk for the variant check
    // below.
    auto fails = [&](const char* body) {
        auto p = dir.write("x.json", body);
        auto res = load_upload_checkpoint(p);
        return res ? std::string("ok") : res.error().message();
    };
    EXPECT_EQ(fails(R"({"instance":"i","space":"s","file_path":"p","source_path":"q","file_size":1,"part_size":2})"),
              "missing field `completed_parts` at line 1 column 90");
    EXPECT_EQ(fails(R"({"part_size":16777216.0})").substr(0, 28), "invalid type: floating point");
    EXPECT_EQ(fails(R"({"part_size":-1})").substr(0, 14), "invalid value:");
    EXPECT_EQ(fails(R"({"completed_parts":[{"part_number":2147483648,"etag":"e"}]})").substr(0, 14), "invalid value:");
    EXPECT_EQ(fails(R"(["i","s","p","q",1,2])"),
              "invalid length 6, expected struct UploadCheckpoint with 9 elements at line 1 column 21");
    EXPECT_EQ(fails(""), "EOF while parsing a value at line 1 column 0");
    // Reads the empty file left by the previous call: a file that exists but holds no JSON is a
    // Json error, not an absent checkpoint.
    EXPECT_EQ(load_upload_checkpoint(dir.path() / "x.json").error().variant(), CliError::Variant::Json);

    // No file, or no path, simply means there is nothing to resume. A path that exists but cannot
    // be read as a file, such as a directory, is an Io error.
    EXPECT_FALSE(load_upload_checkpoint(dir.path() / "missing.json").value().has_value());
    EXPECT_FALSE(load_upload_checkpoint(std::nullopt).value().has_value());
    EXPECT_EQ(load_upload_checkpoint(dir.path()).error().variant(), CliError::Variant::Io);

    // Repeated entries collapse, so three entries leave two.
    auto batch = dir.write("batch.json", R"({"completed":["a|b","a|b","c"]})");
    EXPECT_EQ(load_batch_checkpoint(batch)->completed.size(), 2u);
    EXPECT_FALSE(load_batch_checkpoint(dir.write("n.json", R"({"completed":null})")).has_value());
    EXPECT_TRUE(load_batch_checkpoint(dir.path() / "none.json")->completed.empty());

    UploadCheckpoint cp{"i", "s", "p", "q", 1, 2, std::nullopt, {{1, "e"}}, std::nullopt};
    // An absent id is written as an explicit null, which the loader accepts.
    EXPECT_EQ(rec::to_json(cp)["upload_id"], nullptr);
}

TEST(DriveCheckpoints, ResumeCheck) {
    // The last field is the source's modification time, unset here. It is not compared as long as
    // the caller passes none.
    UploadCheckpoint cp{"i", "s", "p", "/src", 100, kDrivePartSize, "u", {}, std::nullopt};
    UploadTask task{"i", "s", "p", "/src", 100};
    EXPECT_TRUE(validate_upload_checkpoint(cp, task).has_value());
    task.file_size = 101;
    auto r = validate_upload_checkpoint(cp, task);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().variant(), CliError::Variant::Conflict);
    task.file_size = 100;
    cp.part_size = 8388608;
    EXPECT_FALSE(validate_upload_checkpoint(cp, task).has_value());
    // The source's modification time, once the task knows it, must match too.
    cp.part_size = kDrivePartSize;
    // Once the caller knows the time, a checkpoint without one is refused as well; it is not given
    // the benefit of the doubt.
    EXPECT_FALSE(validate_upload_checkpoint(cp, task, 1000).has_value());
    cp.source_mtime_ms = 999;
    EXPECT_FALSE(validate_upload_checkpoint(cp, task, 1000).has_value());
    cp.source_mtime_ms = 1000;
    EXPECT_TRUE(validate_upload_checkpoint(cp, task, 1000).has_value());
    // A matching time does not excuse a different size.
    task.file_size = 99;
    EXPECT_FALSE(validate_upload_checkpoint(cp, task, 1000).has_value());

    // The parts it calls done must be distinct parts of the file's plan.
    struct Row {
        std::uint64_t size;
        std::vector<std::int32_t> parts;
        bool resumes;
    };
    // The file size sets the number of parts: two full parts plus one byte make three, so 3 and 1
    // are valid in either order, while exactly two parts leave no part 3. Repeats, zero and the
    // smallest i32 are refused, and an empty list is fine because nothing is claimed as done.
    const Row rows[] = {{kDrivePartSize * 2 + 1, {3, 1}, true},  {kDrivePartSize * 2, {3}, false},
                        {kDrivePartSize * 2, {1, 1}, false},      {kDrivePartSize, {0}, false},
                        {kDrivePartSize, {-2147483647 - 1}, false}, {kDrivePartSize, {}, true}};
    for (const auto& row : rows) {
        UploadCheckpoint c{"i", "s", "p", "/src", row.size, kDrivePartSize, "u", {}, 1000};
        for (auto n : row.parts) c.completed_parts.push_back({n, "e"});
        const UploadTask t{"i", "s", "p", "/src", row.size};
        EXPECT_EQ(validate_upload_checkpoint(c, t, 1000).has_value(), row.resumes) << row.size << " " << row.parts.size();
    }
}

TEST(DriveCheckpoints, AbortScanComparesWholeSegments) {
    // Slashes at either end do not matter, but a match must stop at a segment border, so "docs"
    // does not cover "docs2". An empty prefix covers every path.
    EXPECT_TRUE(path_is_at_or_under("docs/a.txt", "docs"));
    EXPECT_TRUE(path_is_at_or_under("docs", "docs/"));
    EXPECT_TRUE(path_is_at_or_under("/docs/x/y", "docs"));
    EXPECT_FALSE(path_is_at_or_under("docs2/a.txt", "docs"));
    EXPECT_FALSE(path_is_at_or_under("doc", "docs"));
    EXPECT_TRUE(path_is_at_or_under("anything", ""));

    test::TempDir dir;
    auto cp = [](const char* path, const char* id) {
        return fmt::format(
            R"({{"instance":"i","space":"s","file_path":"{}","source_path":"q","file_size":1,"part_size":2,"upload_id":{},"completed_parts":[]}})",
            path, id);
    };
    // Only the first file qualifies. The others fail by one trait each: a sibling folder, an empty
    // id, a null id, an upper-case extension, and content that isn't JSON.
    dir.write("1.json", cp("docs/a", "\"u1\""));
    dir.write("2.json", cp("docs2/a", "\"u2\""));
    dir.write("3.json", cp("docs/b", "\"\""));
    dir.write("4.json", cp("docs/c", "null"));
    dir.write("5.JSON", cp("docs/d", "\"u5\""));
    dir.write("6.json", "not json");
    // Neither the unreadable sixth file nor the absent directory makes the scan fail; both are
    // passed over.
    auto found = scan_abortable_uploads({dir.path(), dir.path() / "absent"}, "i", "s", "docs");
    ASSERT_TRUE(found) << found.error().message();
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ((*found)[0].second.upload_id, "u1");
    // The space must match too, so the same files yield an empty list rather than an error.
    auto other = scan_abortable_uploads({dir.path()}, "i", "other", "docs");
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->empty());
}

}  // namespace
}  // namespace mirel::filaro
