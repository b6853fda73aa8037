/*
 * Checks the result envelope in its two written forms. to_value gives a json value with sorted
 * keys, and to_indented_text writes text directly in declaration order; both must carry the same
 * content. Envelopes start from make_success or make_error, are adjusted by the with_ modifiers,
 * and are then converted. Fresh request ids are random, so exact comparisons either set a fixed id
 * or splice the generated one into the expected text.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/agent/envelope.hpp"
#include "core/agent/render.hpp"
#include "core/support/ulid.hpp"

using namespace mirel;
using json = nlohmann::json;

namespace {

// Returns the keys in iteration order, which is sorted for this json type, so the comparisons also
// catch an extra or a missing member.
std::vector<std::string> member_names(const json& o) {
    std::vector<std::string> k;
    for (auto it = o.begin(); it != o.end(); ++it) k.push_back(it.key());
    return k;
}

// Fills every optional except suggested_action, which lets the tests tell a null member from a
// left-out one. The code and the status 404 are also copied to the envelope's top level.
ErrorDetail sample_detail() {
    ErrorDetail d;
    d.code = "NoSuchKey";
    d.message = "gone";
    d.exit_code = 4;
    d.kind = ErrorKind::ResourceNotFound;
    d.category = AgentErrorCategory::NotFound;
    d.fix_command = "fix";
    d.doctor_hint = "doc";
    d.docs_url = "https://d";
    d.http_status = 404;
    return d;
}

TEST(EnvelopeTest, SuccessValueFormIsSortedWithNulls) {
    const json v = to_value(Envelope::make_success("qo-zub ls", json{{"b", 1}, {"a", 2}}));
    EXPECT_EQ(member_names(v), (std::vector<std::string>{"command", "data", "ec", "request_id", "status", "status_code",
                                                 "success"}));
    EXPECT_TRUE(v["ec"].is_null());
    EXPECT_TRUE(v["status_code"].is_null());
    EXPECT_EQ(v["status"], "success");
    EXPECT_EQ(v["success"], true);
    // The id was not supplied, so make_success must have created a valid ULID. It differs on each
    // run and is therefore read back from v in the comparison below.
    EXPECT_TRUE(ulid::is_valid(v["request_id"].get<std::string>()));
    EXPECT_EQ(v.dump(), R"({"command":"qo-zub ls","data":{"a":2,"b":1},"ec":null,"request_id":)" +
                            v["request_id"].dump() + R"(,"status":"success","status_code":null,"success":true})");
}

TEST(EnvelopeTest, ErrorValueFormCopiesCodeAndStatus) {
    const json v = to_value(Envelope::make_error("qo-zub object get", sample_detail()));
    EXPECT_EQ(member_names(v), (std::vector<std::string>{"command", "data", "ec", "error", "request_id", "status",
                                                 "status_code", "success"}));
    EXPECT_TRUE(v["data"].is_null());
    EXPECT_EQ(v["ec"], "NoSuchKey");
    EXPECT_EQ(v["status_code"], 404);
    EXPECT_EQ(v["status"], "failed");
    EXPECT_EQ(member_names(v["error"]), (std::vector<std::string>{"category", "code", "docs_url", "doctor_hint", "exit_code",
                                                          "fix_command", "kind", "message", "suggested_action"}));
    EXPECT_EQ(v["error"]["kind"], "resource_not_found");
    EXPECT_EQ(v["error"]["category"], "NotFound");
    EXPECT_TRUE(v["error"]["suggested_action"].is_null());
    // The status is reported once, as the envelope's status_code, and not repeated inside the
    // error.
    EXPECT_FALSE(v["error"].contains("http_status"));
}

TEST(EnvelopeTest, MissingOptionalHintsAreLeftOut) {
    // Of the unset hints, suggested_action is still written as null, while fix_command,
    // doctor_hint and docs_url lose their keys.
    ErrorDetail d;
    d.code = "Unknown";
    d.message = "x";
    d.exit_code = -1;
    const json v = to_value(d);
    EXPECT_EQ(member_names(v), (std::vector<std::string>{"category", "code", "exit_code", "kind", "message",
                                                 "suggested_action"}));
    EXPECT_EQ(v["exit_code"], -1);
    // Without an HTTP status the envelope keeps the status_code key and sets it to null.
    EXPECT_TRUE(to_value(Envelope::make_error("c", d))["status_code"].is_null());
}

TEST(EnvelopeTest, PaginationAndRequestIdModifiers) {
    // The second pagination replaces the first as a whole. Nothing of "tok" or the 3 is merged in,
    // so only total_returned with 0 remains.
    Envelope e = Envelope::make_success("c", json::array())
                     .with_pagination(Pagination{"tok", std::nullopt, 3})
                     .with_pagination(Pagination{})
                     .with_request_id("");
    const json v = to_value(e);
    EXPECT_EQ(v["pagination"], (json{{"total_returned", 0}}));
    // An explicitly empty id is kept as it is and does not bring back a generated one.
    EXPECT_EQ(v["request_id"], "");
    EXPECT_EQ(to_value(Pagination{"t", "m", 7}).dump(), R"({"next_marker":"m","next_token":"t","total_returned":7})");
}

TEST(EnvelopeTest, DirectWriterKeepsDeclarationOrder) {
    Envelope e = Envelope::make_error("qo-zub rb", sample_detail()).with_request_id("rid");
    // The detail can still be changed after the envelope is built. make_error has filled e.error,
    // so it may be dereferenced here.
    e.error->suggested_action = "act";
    // The text must match to the byte, including the two-space indent. success leads here, whereas
    // the value form starts with command.
    EXPECT_EQ(to_indented_text(e), R"({
  "success": false,
  "status": "failed",
  "command": "qo-zub rb",
  "request_id": "rid",
  "status_code": 404,
  "ec": "NoSuchKey",
  "data": null,
  "error": {
    "code": "NoSuchKey",
    "message": "gone",
    "exit_code": 4,
    "kind": "resource_not_found",
    "category": "NotFound",
    "suggested_action": "act",
    "fix_command": "fix",
    "doctor_hint": "doc",
    "docs_url": "https://d"
  }
})");
}

TEST(EnvelopeTest, DirectWriterPaginationAndNestedData) {
    Envelope e = Envelope::make_success("c", json{{"z", json::object()}, {"a", json::array()}})
                     .with_pagination(Pagination{std::nullopt, "m", 1})
                     .with_request_id("r");
    // Declaration order applies to the envelope's own members. The payload is a json value with
    // sorted keys, so "a" precedes "z" although it was given second, and empty containers stay on
    // one line. The absent next_token is left out.
    EXPECT_EQ(to_indented_text(e), R"({
  "success": true,
  "status": "success",
  "command": "c",
  "request_id": "r",
  "status_code": null,
  "ec": null,
  "data": {
    "a": [],
    "z": {}
  },
  "pagination": {
    "next_marker": "m",
    "total_returned": 1
  }
})");
}

// Whatever member holds invalid bytes, the envelope is written as valid UTF-8
// with U+FFFD in their place: its own members by the value form itself, the
// payload where it is printed.
TEST(EnvelopeTest, EveryTextLeavesAsValidUtf8) {
    // The literal is split because a hex escape takes as many hex digits as follow: without the
    // gap, b would be read as part of the escape.
    const std::string bad = "a\xFF" "b";
    const std::string fixed = "a\uFFFD" "b";
    std::vector<Envelope> own, payload;
    own.push_back(Envelope::make_success(bad, json{{"k", 1}}));
    own.push_back(Envelope::make_success("c", nullptr).with_request_id(bad));
    own.push_back(Envelope::make_success("c", nullptr).with_pagination(Pagination{bad, bad, 1}));
    // code and message are plain strings, so their member pointers share one type and fit in one
    // loop. The hints are optionals and are set together below.
    for (auto field : {&ErrorDetail::code, &ErrorDetail::message}) {
        ErrorDetail d;
        d.*field = bad;
        own.push_back(Envelope::make_error("c", d));
    }
    ErrorDetail hints;
    hints.suggested_action = hints.fix_command = hints.doctor_hint = hints.docs_url = bad;
    own.push_back(Envelope::make_error("c", hints));
    payload.push_back(Envelope::make_success("c", json{{"k", bad}}));
    // Bad bytes sit in a key as well as in a nested array element, so the repair has to reach
    // both.
    payload.push_back(Envelope::make_success("c", json{{bad, json::array({bad})}}));
    for (const auto* set : {&own, &payload}) {
        for (const auto& e : *set) {
            // dump() throws on invalid UTF-8 by default, so it can be called only for envelopes
            // whose own members hold the bad bytes. Payload bytes are still raw in the value form
            // and are replaced by render_value.
            if (set == &own) {
                EXPECT_NO_THROW(to_value(e).dump());
            }
            auto printed = render_value(to_value(e), OutputFormat::Json);
            ASSERT_TRUE(printed) << printed.error().message();
            EXPECT_NE(printed->find(fixed), std::string::npos) << *printed;
            EXPECT_EQ(printed->find(bad), std::string::npos) << *printed;
            // The two writers order members differently, so the texts are parsed and compared as
            // values.
            EXPECT_EQ(json::parse(to_indented_text(e)), json::parse(*printed));
        }
    }
}

TEST(EnvelopeTest, FreshIdsDiffer) {
    auto a = Envelope::make_success("c", nullptr);
    auto b = Envelope::make_success("c", nullptr);
    EXPECT_NE(a.request_id, b.request_id);
}

}  // namespace
