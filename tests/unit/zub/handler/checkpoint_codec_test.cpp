// The checkpoint file's text: written in declared order with nulls kept,
// read strictly (exact names, no duplicates, widths checked, nothing after).
#include <gtest/gtest.h>

#include <string>

#include "zub/handler/transfer/checkpoint.hpp"

namespace mirel::zub::transfer {
namespace {

// The first required members, shared by the cases that vary what follows. It ends in a comma, so
// the text added after it must hold at least one member.
constexpr std::string_view kHead = R"("bucket":"b","key":"k","file_size":10,"part_size":5,)";

std::string doc(std::string_view rest) { return "{" + std::string(kHead) + std::string(rest) + "}"; }

// Goes both ways through the codec: exact text for a sparse record, then values that strain
// escaping and integer width, then members that may be left out.
TEST(CheckpointCodecTest, RoundTripAndOptionalMembers) {
    // Both optional strings are unset and must be written as null, not skipped, and the empty part
    // list as [] on one line.
    Checkpoint bare{"b", "k", std::nullopt, 0, 20, std::nullopt, {}};
    EXPECT_EQ(checkpoint_text(bare),
              "{\n  \"bucket\": \"b\",\n  \"key\": \"k\",\n  \"source_path\": null,\n  \"file_size\": 0,\n"
              "  \"part_size\": 20,\n  \"upload_id\": null,\n  \"completed_parts\": []\n}");
    auto back = parse_checkpoint(checkpoint_text(bare));
    ASSERT_TRUE(back);
    EXPECT_EQ(checkpoint_text(*back), checkpoint_text(bare));

    // Chosen to break a careless codec: quotes and a newline in the key, a non-ASCII path, a size
    // of 2^40 that does not fit in 32 bits, and a checksum with all 64 bits set, which a signed or
    // floating-point path would damage.
    Checkpoint full{"b", "dir/\"q\"\n", "/src/\u6587.bin", 1ull << 40, 5 << 20, "up", {{1, "\"e1\"", 0}, {2, "e2", ~0ull}}};
    auto again = parse_checkpoint(checkpoint_text(full));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->key, full.key);
    EXPECT_EQ(again->source_path, full.source_path);
    ASSERT_EQ(again->completed_parts.size(), 2u);
    EXPECT_EQ(again->completed_parts[0].crc64, 0u);  // 0 stays 0, not none
    EXPECT_EQ(again->completed_parts[1].crc64, ~0ull);

    // An absent checksum and a null one both read as none. The absent source_path and upload_id
    // are accepted too, and the unknown member "version" is ignored rather than refused.
    auto no_crc = parse_checkpoint(
        doc(R"("completed_parts":[{"part_number":1,"etag":"e"},{"part_number":2,"etag":"f","crc64":null}],"version":3)"));
    ASSERT_TRUE(no_crc) << no_crc.error().message();
    EXPECT_FALSE(no_crc->completed_parts[0].crc64);
    EXPECT_FALSE(no_crc->completed_parts[1].crc64);
    EXPECT_FALSE(no_crc->upload_id);
}

TEST(CheckpointCodecTest, RefusalsAreJsonErrors) {
    struct Case {
        std::string text;
        std::string message_part;
    };
    // An empty message_part is found in any string, so those cases pin just the error kind and
    // exit code. The numbers sit at the edges: 4294967296 is 2^32, one past a 32-bit part number,
    // and 18446744073709551616 is 2^64, one past the file size. Two cases put extra text after a
    // complete object, which must fail even though the object itself is valid.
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
        EXPECT_EQ(r.error().kind_name(), "json_error") << c.text;
        EXPECT_EQ(r.error().exit_code(), 6) << c.text;
        EXPECT_NE(r.error().message().find(c.message_part), std::string::npos) << r.error().message();
    }
}

}  // namespace
}  // namespace mirel::zub::transfer
