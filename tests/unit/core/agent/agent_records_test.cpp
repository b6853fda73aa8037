/*
 * Pins the JSON that the agent-facing record types turn into, since its key names and nulls are
 * what a consumer sees. Each test fills a record, converts it with to_value and compares members
 * or the whole dump. Two kinds of absence are kept apart: some members vanish when unset, and
 * others stay with a null. The tests also cover the builders that derive a record from simpler
 * input, such as the serve settings and the check summary.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/agent/agent_records.hpp"

using namespace mirel;
using json = nlohmann::json;

namespace {

// The default nlohmann object keeps its keys sorted, so this list is alphabetical and does not
// follow the order in which members were set.
std::vector<std::string> keys(const json& o) {
    std::vector<std::string> k;
    for (auto it = o.begin(); it != o.end(); ++it) k.push_back(it.key());
    return k;
}

TEST(AgentRecordsTest, RawResponseLeavesOutAbsentBody) {
    RawResponseData r{200, {{"etag", "e"}}, std::nullopt, std::nullopt};
    // Both body members are gone here, not null; they appear once they are set below.
    EXPECT_EQ(to_value(r).dump(), R"({"headers":{"etag":"e"},"status_code":200})");
    r.body_format = "text";
    r.body = JsonBox(json{{"raw", "hi"}});
    EXPECT_EQ(keys(to_value(r)), (std::vector<std::string>{"body", "body_format", "headers", "status_code"}));
}

TEST(AgentRecordsTest, DownloadResultOrder) {
    DownloadResult d{"b", "k", "/tmp/o", 5, {}};
    EXPECT_EQ(keys(to_value(d)), (std::vector<std::string>{"bucket", "bytes_written", "headers", "key", "output"}));
}

TEST(AgentRecordsTest, ServeInfoStdioAndSse) {
    // The port 8080 is passed in, but the stdio transport does not listen, so the record must
    // still show null for it.
    const json s = to_value(*make_mcp_serve_info("stdio", 8080, false));
    for (const char* k : {"bind", "origin_policy", "port", "token_output"}) EXPECT_TRUE(s[k].is_null()) << k;
    EXPECT_EQ(s["allowed_hosts"], json::array());
    EXPECT_EQ(s["endpoints"], json::array());
    EXPECT_EQ(s["mode"], "registry");
    EXPECT_EQ(s["authentication"], "process_stdio");
    EXPECT_EQ(s["capabilities"], 29);
    EXPECT_EQ(s["groups"], 63);
    const auto k = keys(s);
    // Compares just the first three sorted keys, and the line below the last one, so keys may be
    // added between them without breaking the test.
    EXPECT_EQ(std::vector<std::string>(k.begin(), k.begin() + 3),
              (std::vector<std::string>{"allowed_hosts", "authentication", "authorization_header_required"}));
    EXPECT_EQ(k.back(), "transport");

    const json e = to_value(*make_mcp_serve_info("sse", 9090, true));
    // With sse the port appears as a number of its own, in the bind address and in both allowed
    // hosts.
    EXPECT_EQ(e["port"], 9090);
    EXPECT_EQ(e["bind"], "127.0.0.1:9090");
    EXPECT_EQ(e["allowed_hosts"], (json{"127.0.0.1:9090", "localhost:9090"}));
    EXPECT_EQ(e["endpoints"], (json{"/sse", "/message"}));
    EXPECT_EQ(e["mode"], "mcp");
    EXPECT_EQ(e["tcp_listener"], true);

    // The transport name is checked before a record is built, and the message repeats the refused
    // word.
    auto bad = make_mcp_serve_info("http", 1, true);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message(), "unsupported serve transport 'http': expected stdio or sse");
}

TEST(AgentRecordsTest, DoctorSummaryCountsExactWords) {
    DoctorReport r;
    r.profile = "default";
    EXPECT_EQ(to_value(r)["checks"], json::array());
    // Only the exact lower-case words are counted. The "Passed" and "skipped" rows raise the total
    // alone, so 5 checks give 1 passed, 1 warning and 1 failed.
    r.checks = {{"a", "passed", "", {}}, {"b", "warning", "", {}}, {"c", "failed", "", {}},
                {"d", "Passed", "", {}}, {"e", "skipped", "", {}}};
    r.summary = summarize_checks(r.checks);
    const json v = to_value(r);
    EXPECT_EQ(v["summary"], (json{{"total", 5}, {"passed", 1}, {"warnings", 1}, {"failed", 1}}));
    // Unlike the body of a raw response, unset details keep their key and hold a null.
    EXPECT_TRUE(v["checks"][0].contains("details"));
    EXPECT_TRUE(v["checks"][0]["details"].is_null());
    EXPECT_EQ(to_value(DoctorSummary{}), (json{{"total", 0}, {"passed", 0}, {"warnings", 0}, {"failed", 0}}));
}

TEST(AgentRecordsTest, Skills) {
    SkillDefinition s;
    s.name = "ls";
    s.usage = skill_usage("qo_zub_ls", "qo-zub serve --mcp", "the registry");
    const json v = to_value(SkillListOutput{"en", {s}});
    EXPECT_EQ(v["skills"][0]["schema_version"], "zub-skill-v1");
    EXPECT_EQ(v["skills"][0]["examples"], json::array());
    EXPECT_EQ(v["skills"][0]["usage"]["mcp_server"], "qo-zub serve --mcp");
    EXPECT_EQ(v["skills"][0]["usage"]["serve_reads_exported_files"], false);
    InternalSkillDefinition i;
    const json iv = to_value(i);
    // The two skill records carry different schema names and different members, so one cannot
    // stand in for the other. A default-made internal skill already has its schema name.
    EXPECT_EQ(iv["schema_version"], "zub.skill.v1");
    EXPECT_FALSE(iv.contains("usage"));
    EXPECT_EQ(iv.size(), 8u);
    EXPECT_EQ(to_value(CompletionOutput{"bash", "s", 3}).dump(), R"({"command_count":3,"script":"s","shell":"bash"})");
}

}  // namespace
