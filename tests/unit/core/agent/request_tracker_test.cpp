/*
 * Checks how request ids from service responses are cleaned, collected up to a limit, and passed
 * on to an error, to a success document and to child processes. Ids go into a RequestTracker
 * through record; the functions under test then read a snapshot, or the tracker itself for the
 * environment export. An id that fails sanitize_request_id counts as a missing one throughout.
 */
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/agent/request_tracker.hpp"
#include "support/test_support.hpp"

using namespace mirel;
using json = nlohmann::json;

namespace {

TEST(SanitizeRequestIdTest, Rules) {
    // The limit is 256 characters, not bytes: 256 three-byte characters, 768 bytes in all, are
    // accepted, and one more is refused. An id that is too long is rejected whole instead of being
    // cut.
    const std::string s256(256, 'a');
    std::string cjk256;
    for (int i = 0; i < 256; ++i) cjk256 += "\xe4\xb8\xad";  // 3-byte character
    const struct {
        std::string in;
        std::optional<std::string> out;
    } cases[] = {
        {"  ab c  ", "ab c"},
        {s256, s256},
        {s256 + "a", std::nullopt},
        {cjk256, cjk256},
        {cjk256 + "\xe4\xb8\xad", std::nullopt},
        {"a\tb", std::nullopt},
        {"a\x7f", std::nullopt},
        {"a\xc2\x85z", std::nullopt},  // U+0085 inside: a control character
        {"\xe3\x80\x80id\xe3\x80\x80", "id"},  // ideographic space trimmed
        {"   ", std::nullopt},
        {"", std::nullopt},
        {"bad\xff", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitize_request_id(c.in), c.out) << c.in;
}

TEST(RequestTrackerTest, RecordsAndBounds) {
    // Seven calls fill a limit of three. The missing and the empty id count as responses but take
    // no slot, so a, b and c fill the list; d and the repeated c then make omitted 2. Repeats are
    // not merged, and the last-id fields still move on after the list is full.
    RequestTracker t(3);
    t.record(" a ", true);
    t.record(std::nullopt, true);
    t.record("b", false);
    t.record("", true);
    t.record("c", true);
    t.record("d", true);
    t.record("c", true);
    const auto s = t.snapshot();
    EXPECT_EQ(s.ids, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(s.omitted, 2u);
    EXPECT_EQ(s.response_count, 7u);
    EXPECT_EQ(s.last_success_request_id, "c");
    EXPECT_EQ(s.last_request_id, "c");
    EXPECT_TRUE(s.observed);
    EXPECT_EQ(s.last_published_request_id, "c");

    t.record("e", false);
    EXPECT_EQ(t.snapshot().last_success_request_id, "c");
    // A tab is no usable id, so the latest response has none, and last_request_id is cleared so
    // that e is not credited to it.
    t.record("\t", true);
    EXPECT_EQ(t.snapshot().last_request_id, std::nullopt);
    EXPECT_EQ(t.snapshot().last_published_request_id, "e");  // never cleared
    t.record_missing_id();
    // The count was 7, and e and the tab add two. record_missing_id clears the latest id without
    // counting another response.
    EXPECT_EQ(t.snapshot().response_count, 9u);
}

TEST(RequestTrackerTest, DefaultLimitIs1024AndConcurrentRecordsAreAllCounted) {
    auto t = RequestTracker::create();
    std::vector<std::thread> ths;
    for (int w = 0; w < 4; ++w)
        ths.emplace_back([&, w] {
            for (int i = 0; i < 300; ++i) t->record("id-" + std::to_string(w) + "-" + std::to_string(i), true);
        });
    // All workers must be joined before the snapshot, or the totals could be read too early. The
    // ids are all distinct: 4 times 300 is 1200, so 176 are left over.
    for (auto& th : ths) th.join();
    const auto s = t->snapshot();
    EXPECT_EQ(s.ids.size(), 1024u);
    EXPECT_EQ(s.omitted, 1200u - 1024u);
    EXPECT_EQ(s.response_count, 1200u);
}

TEST(RequestTrackerTest, ChooseErrorRequestId) {
    RequestTracker t;
    EXPECT_EQ(choose_error_request_id(t.snapshot(), " fb "), "fb");
    EXPECT_EQ(choose_error_request_id(t.snapshot(), std::nullopt), std::nullopt);
    t.record("x", false);
    EXPECT_EQ(choose_error_request_id(t.snapshot(), "fb"), "x");
    // Once a response has been seen, the fallback is out of play: a latest response without an id
    // gives no id at all, instead of fb or the older x.
    t.record_missing_id();
    EXPECT_EQ(choose_error_request_id(t.snapshot(), "fb"), std::nullopt);
}

// A null rid is stored as a null member, while a discarded value leaves the member out.
json success_env(json rid, json data) {
    json v = {{"success", true}, {"status", "success"}, {"command", "c"}, {"data", std::move(data)}};
    if (!rid.is_discarded()) v["request_id"] = std::move(rid);
    return v;
}

TEST(AttachServiceRequestIdsTest, Cases) {
    RequestTracker one;
    one.record("A", true);
    RequestTracker three;
    three.record("A", true);
    three.record("B", true);
    three.record(std::nullopt, true);
    RequestTracker none;

    json v = success_env("ULID", json::object());
    attach_service_request_ids(v, one.snapshot());
    EXPECT_EQ(v["request_id"], "A");
    EXPECT_FALSE(v["data"].contains("service_request_ids"));

    v = success_env("ULID", json::object());
    // The last response had no id, so the document takes B, the latest one known. The list appears
    // here but not for a single id, which request_id already shows.
    attach_service_request_ids(v, three.snapshot());
    EXPECT_EQ(v["request_id"], "B");
    EXPECT_EQ(v["data"]["service_request_ids"], (json{"A", "B"}));
    EXPECT_EQ(v["data"]["service_request_ids_omitted"], 0);

    v = success_env("ULID", json::array());
    attach_service_request_ids(v, three.snapshot());
    EXPECT_EQ(v["data"], json::array());

    v = success_env(nullptr, json::object());
    attach_service_request_ids(v, three.snapshot());
    EXPECT_TRUE(v["request_id"].is_null());

    v = success_env(std::string(300, 'x'), json::object());
    attach_service_request_ids(v, none.snapshot());
    EXPECT_FALSE(v.contains("request_id"));
    v = success_env(std::string(300, 'x'), json::object());
    attach_service_request_ids(v, one.snapshot());
    EXPECT_EQ(v["request_id"], "A");

    v = success_env(42, json::object());
    attach_service_request_ids(v, none.snapshot());
    EXPECT_FALSE(v.contains("request_id"));

    v = success_env(" own ", json::object());
    attach_service_request_ids(v, none.snapshot());
    EXPECT_EQ(v["request_id"], "own");

    // Only the boolean true marks a success; the string does not count, and the document must stay
    // exactly as it was.
    for (json s : {json(false), json("true")}) {
        json f = success_env("ULID", json::object());
        f["success"] = s;
        const json before = f;
        attach_service_request_ids(f, three.snapshot());
        EXPECT_EQ(f, before);
    }
}

TEST(ExportLastRequestIdTest, MainThreadOnlyAndStartsEmpty) {
    test::EnvGuard env(std::string(kLastRequestIdEnv), "inherited");
    RequestTracker t;
    ASSERT_TRUE(export_last_request_id_for_child(&t));
    EXPECT_EQ(std::getenv("ZUB_LAST_REQUEST_ID"), nullptr);  // the inherited value does not leak on

    t.record("R1", false);
    // Starts as true so that the false seen after the join must come from the worker's call. R1 is
    // already recorded, so an unset variable proves the worker exported nothing.
    bool from_worker = true;
    std::thread([&] { from_worker = export_last_request_id_for_child(&t); }).join();
    EXPECT_FALSE(from_worker);
    EXPECT_EQ(std::getenv("ZUB_LAST_REQUEST_ID"), nullptr);

    ASSERT_TRUE(export_last_request_id_for_child(&t));
    ASSERT_NE(std::getenv("ZUB_LAST_REQUEST_ID"), nullptr);
    EXPECT_STREQ(std::getenv("ZUB_LAST_REQUEST_ID"), "R1");
}

}  // namespace
