/*
 * Drives the MCP server with JSON-RPC messages and checks its replies, first through a session in
 * memory, then through serve_mcp_stdio over pipes. Messages go in through on_message, tool calls
 * pass on to a fake executor that answers by tool name, and a callback stores the replies both
 * parsed and as raw text. A session has to complete the handshake before other requests, or it
 * fails for good.
 */
#include "core/mcp/server.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "core/mcp/transport.hpp"

namespace mirel::mcp {
namespace {

using nlohmann::json;

// Records the calls it sees and answers by tool name.
class FakeExecutor : public McpToolExecutor {
public:
    // The name picks the kind of outcome: an error string without an outcome, an outcome with its
    // error flag set, or a normal planned result for any other name.
    McpToolResult call(const std::string& name, const json& args, std::stop_token) override {
        {
            std::lock_guard lk(mu);
            seen.push_back({name, args});
        }
        if (name == "fails") return std::unexpected(std::string("Validation error: boom"));
        if (name == "exits") return McpToolOutcome{json{{"exit_code", 2}, {"stdout", ""}}, true};
        return McpToolOutcome{json{{"execution_status", "planned_not_executed"}, {"argv", {"ls"}}, {"command", "qo-zub ls"}},
                              false};
    }
    std::mutex mu;
    std::vector<std::pair<std::string, json>> seen;
};

McpServer make_server(std::shared_ptr<FakeExecutor> ex) {
    // The tools list test relies on this order: index 0 is read-only, 1 is high risk with a schema
    // that is not an object, 2 is neither. A new tool belongs at the end, and the expected count
    // of 5 changes with it.
    std::vector<McpToolSpec> tools = {
        {.name = "qo_zub_ls", .description = "List", .input_schema = json{{"type", "object"}}, .high_risk = false,
         .read_only = true},
        {.name = "qo_zub_rm", .description = "Remove", .input_schema = json::array(), .high_risk = true},
        {.name = "qo_zub_mb", .description = "Make bucket", .high_risk = false, .read_only = false},
        {.name = "fails", .description = "x"},
        {.name = "exits", .description = "x"},
    };
    return McpServer("mirel-cli", "1.0.2", tools, ex);
}

// Declaration order matters. ex must exist before make_server(ex) runs, and session comes last so
// that it is destroyed first, while the mutex and vectors its callback writes to are still alive.
struct Harness {
    std::shared_ptr<FakeExecutor> ex = std::make_shared<FakeExecutor>();
    McpServer server = make_server(ex);
    std::mutex mu;
    std::vector<json> out;
    std::vector<std::string> raw;
    McpSession session{server, [this](const std::string& m) {
                           std::lock_guard lk(mu);
                           out.push_back(json::parse(m));
                           raw.push_back(m);
                       }};

    // Draining comes first so that a reply still under way is counted. The mutex is taken only
    // afterwards, because the callback needs it to store that reply. Call this only once something
    // has been answered: back() on an empty vector is undefined.
    json last() {
        session.drain();
        std::lock_guard lk(mu);
        return out.back();
    }
    // The notification gets no reply, so out then holds just the answer to id 0. A failed ASSERT
    // returns from this function only; the calling test goes on.
    void handshake(std::string version = "2025-03-26") {
        ASSERT_TRUE(session.on_message(
            json{{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"},
                 {"params", {{"protocolVersion", version}, {"capabilities", json::object()},
                             {"clientInfo", {{"name", "t"}, {"version", "1"}}}}}}
                .dump()));
        ASSERT_TRUE(session.on_message(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"));
    }
    // Gives back the whole reply, from which callers pick result or error. Asking for the absent
    // one yields null rather than throwing, so the comparison simply fails.
    json request(const std::string& method, json params = json::object()) {
        static int id = 1;
        EXPECT_TRUE(session.on_message(json{{"jsonrpc", "2.0"}, {"id", ++id}, {"method", method}, {"params", params}}.dump()));
        return last();
    }
};

TEST(McpServer, InitializeNegotiatesVersionAndDescribesItself) {
    for (auto [asked, answered] : std::vector<std::pair<std::string, std::string>>{
             {"2024-11-05", "2024-11-05"}, {"2025-06-18", "2025-03-26"}, {"2025-03-26", "2025-03-26"}}) {
        Harness h;
        h.handshake(asked);
        // handshake() does not drain, so the initialize reply is expected to be stored by the time
        // on_message returns.
        json init = h.out.front()["result"];
        EXPECT_EQ(init["protocolVersion"], answered);
        EXPECT_EQ(init["capabilities"], json({{"tools", json::object()}}));
        EXPECT_EQ(init["serverInfo"], json({{"name", "mirel-cli"}, {"version", "1.0.2"}}));
        EXPECT_EQ(init["instructions"].get<std::string>().size(), 197u);
        EXPECT_TRUE(h.session.ready());
    }
}

TEST(McpServer, ToolsListCarriesSchemasAndHints) {
    Harness h;
    h.handshake();
    json r = h.request("tools/list", {{"cursor", "abc"}})["result"];
    EXPECT_FALSE(r.contains("nextCursor"));
    ASSERT_EQ(r["tools"].size(), 5u);
    EXPECT_EQ(r["tools"][0]["name"], "qo_zub_ls");
    // readOnlyHint follows read_only and destructiveHint follows high_risk, each on its own, which
    // is how the third tool gets false for both.
    EXPECT_EQ(r["tools"][0]["annotations"], json({{"readOnlyHint", true}, {"destructiveHint", false}}));
    EXPECT_EQ(r["tools"][1]["inputSchema"], json::object());  // not an object: replaced
    EXPECT_EQ(r["tools"][1]["annotations"], json({{"readOnlyHint", false}, {"destructiveHint", true}}));
    // Not high risk but not read-only either (creates a bucket).
    EXPECT_EQ(r["tools"][2]["annotations"], json({{"readOnlyHint", false}, {"destructiveHint", false}}));
    // The list is written once and sent as is: the text is the one the whole
    // reply would serialize to, whatever the request's id.
    for (const json& id : {json(7), json("a\"b\u00e9")}) {
        ASSERT_TRUE(h.session.on_message(json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/list"}}.dump()));
        // Compares text, not parsed values, so key order and escaping count; the second id, with
        // its quote and non-ASCII letter, puts the escaping to the test.
        EXPECT_EQ(h.raw.back(),
                  to_wire(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", {{"tools", h.server.tools()}}}}));
    }
}

TEST(McpServer, ToolCallOutcomes) {
    Harness h;
    h.handshake();
    json planned = h.request("tools/call", {{"name", "qo_zub_ls"}})["result"];
    EXPECT_EQ(planned["content"][0]["type"], "text");
    // Keys come out sorted because nlohmann::json keeps objects in an ordered map, though the
    // executor lists execution_status first.
    EXPECT_EQ(planned["content"][0]["text"],
              R"({"argv":["ls"],"command":"qo-zub ls","execution_status":"planned_not_executed"})");
    EXPECT_EQ(planned["structuredContent"]["execution_status"], "planned_not_executed");
    EXPECT_EQ(planned["isError"], false);
    ASSERT_EQ(h.ex->seen.size(), 1u);
    EXPECT_EQ(h.ex->seen[0].second, json::object());  // no arguments: empty object

    // An outcome flagged as an error keeps its structuredContent, while "fails" below has no
    // outcome and gives only its message as text. Both arrive as results with isError set, not as
    // JSON-RPC errors.
    json failed = h.request("tools/call", {{"name", "exits"}, {"arguments", {{"a", 1}}}})["result"];
    EXPECT_EQ(failed["isError"], true);
    EXPECT_EQ(failed["structuredContent"]["exit_code"], 2);

    json err = h.request("tools/call", {{"name", "fails"}})["result"];
    EXPECT_EQ(err["isError"], true);
    EXPECT_EQ(err["content"][0]["text"], "Validation error: boom");
    EXPECT_FALSE(err.contains("structuredContent"));
}

TEST(McpServer, UnknownToolIsInvalidParamsAndNeverReachesTheExecutor) {
    Harness h;
    h.handshake();
    for (std::string name : {"qo-zub-ls", "QO_ZUB_LS"}) {
        json e = h.request("tools/call", {{"name", name}})["error"];
        EXPECT_EQ(e["code"], -32602);
        EXPECT_EQ(e["message"], "unknown tool '" + name + "'");
    }
    // The tool exists here; the call is refused because its arguments are an array, not an object.
    EXPECT_EQ(h.request("tools/call", {{"name", "qo_zub_ls"}, {"arguments", json::array()}})["error"]["code"], -32602);
    EXPECT_TRUE(h.ex->seen.empty());
}

TEST(McpServer, StandardMethodAnswers) {
    Harness h;
    h.handshake();
    EXPECT_EQ(h.request("ping")["result"], json::object());
    // List methods for features the server does not advertise still succeed with empty lists,
    // whereas the methods in the loop below are refused with -32601.
    EXPECT_EQ(h.request("prompts/list")["result"], json({{"prompts", json::array()}}));
    EXPECT_EQ(h.request("resources/list")["result"], json({{"resources", json::array()}}));
    EXPECT_EQ(h.request("resources/templates/list")["result"], json({{"resourceTemplates", json::array()}}));
    EXPECT_EQ(h.request("completion/complete")["result"], json({{"completion", {{"values", json::array()}}}}));
    for (std::string m : {"logging/setLevel", "prompts/get", "resources/read", "resources/subscribe",
                          "resources/unsubscribe", "no/such"}) {
        json e = h.request(m)["error"];
        EXPECT_EQ(e["code"], -32601) << m;
        EXPECT_EQ(e["message"], m);
    }
    EXPECT_TRUE(h.session.ready());
}

TEST(McpServer, HostileInputAfterHandshakeGetsErrorsNotACrash) {
    Harness h;
    h.handshake();
    EXPECT_TRUE(h.session.on_message("{not json"));
    EXPECT_EQ(h.last()["error"]["code"], -32700);
    // A parser that recurses for each bracket could use up its stack here; the input must give an
    // ordinary parse error.
    EXPECT_TRUE(h.session.on_message(std::string(100000, '[')));
    EXPECT_EQ(h.last()["error"]["code"], -32700);
    // This parses as JSON but is no valid request, since an id may not be an object; the array
    // sent next fails likewise. Hence -32600 and not -32700.
    EXPECT_TRUE(h.session.on_message(R"({"jsonrpc":"2.0","id":{"x":1},"method":"ping"})"));
    EXPECT_EQ(h.last()["error"]["code"], -32600);
    EXPECT_TRUE(h.session.on_message("[1,2]"));
    EXPECT_EQ(h.last()["error"]["code"], -32600);
    EXPECT_TRUE(h.session.on_message("\"\xff\xfe\""));
    EXPECT_EQ(h.last()["error"]["code"], -32700);
    EXPECT_TRUE(h.session.ready());
}

TEST(McpServer, HandshakeFailures) {
    struct Case {
        std::vector<std::string> messages;
    };
    // Each row ends in a message that breaks the handshake: a request before initialize, text that
    // is not JSON, initialize without a protocolVersion, or a request sent where the initialized
    // notification is due.
    const std::vector<Case> cases = {
        {{R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"}},
        {{R"({"jsonrpc":"2.0","id":1,"method":"ping"})"}},
        {{"garbage"}},
        {{R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"}},
        {{R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})",
          R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"}},
    };
    for (const auto& c : cases) {
        Harness h;
        bool ok = true;
        // ok keeps only the last result, so in the two-message row the answer to initialize is not
        // judged.
        for (const auto& m : c.messages) ok = h.session.on_message(m);
        EXPECT_FALSE(ok) << c.messages.back();
        ASSERT_TRUE(h.session.failure().has_value());
        EXPECT_FALSE(h.session.on_message(R"({"jsonrpc":"2.0","id":9,"method":"ping"})"));
    }
}

TEST(McpServer, SerializationFailureFallsBackToErrorText) {
    // A lone 0xff is not UTF-8, so dumping this value throws in nlohmann::json, and tool_result
    // has to turn that into text. isError still follows the outcome's own flag, false here.
    McpToolResult r = McpToolOutcome{json{{"bad", std::string("\xff")}}, false};
    json out = tool_result(r);
    EXPECT_TRUE(out["content"][0]["text"].get<std::string>().starts_with(
        "{\"error\": \"failed to serialize tool result: "));
    EXPECT_EQ(out["isError"], false);
    // The message itself can still be written.
    EXPECT_NO_THROW(json::parse(to_wire(out)));
}

// The stdio transport over pipes: a full session, and a client that leaves
// before the handshake.
TEST(McpStdio, SessionOverPipes) {
    auto ex = std::make_shared<FakeExecutor>();
    McpServer server = make_server(ex);
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    // The first line ends in CRLF and an empty line follows the second; neither may disturb the
    // session. Writing it all before serving starts works because so little text fits in the
    // pipe's buffer.
    std::string input =
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})"
        "\r\n"
        R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
        "\n\n"
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"qo_zub_ls"}})"
        "\n";
    ASSERT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    // Gives the server its end of input; with the write end open, its read would wait for more and
    // serve_mcp_stdio would not return.
    close(in[1]);
    auto r = serve_mcp_stdio(server, in[0], out[1]);
    close(out[1]);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    close(in[0]);
    close(out[0]);
    auto nl = text.find('\n');
    ASSERT_NE(nl, std::string::npos);
    EXPECT_EQ(json::parse(text.substr(0, nl))["id"], 1);
    // Parses everything after the first newline as one document, so a third reply would make this
    // throw.
    EXPECT_EQ(json::parse(text.substr(nl + 1))["result"]["isError"], false);

    int in2[2];
    ASSERT_EQ(pipe(in2), 0);
    // End of input before any message is an error, whereas after the handshake, as above, it is a
    // normal finish.
    close(in2[1]);
    auto early = serve_mcp_stdio(server, in2[0], out[0] /* closed, unused */);
    close(in2[0]);
    ASSERT_FALSE(early.has_value());
    EXPECT_EQ(early.error().kind, IoKind::Other);
}

}  // namespace
}  // namespace mirel::mcp

namespace mirel::mcp {
namespace {

// A line over the 16 MiB limit is answered with a parse error (id null)
// without being held in memory, and the session goes on; so is one that the
// end of input cuts off.
TEST(McpStdio, OverlongLineGetsAnErrorAndServingGoesOn) {
    auto ex = std::make_shared<FakeExecutor>();
    McpServer server = make_server(ex);
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    const std::string huge(16u * 1024 * 1024 + 10, 'x');
    // The writer needs its own thread: a pipe holds far less than this input, so writing blocks
    // until the server reads, and the server runs on the test's thread.
    std::thread writer([&] {
        auto put = [&](const std::string& s) {
            for (std::size_t off = 0; off < s.size();) {
                ssize_t n = write(in[1], s.data() + off, s.size() - off);
                if (n <= 0) return;
                off += static_cast<std::size_t>(n);
            }
        };
        put(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})"
            "\n"
            R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
            "\n");
        // The line is a well-formed ping with id 7, so an answer with a null id shows that it was
        // dropped, not parsed.
        put("{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"ping\",\"params\":{\"pad\":\"" + huge + "\"}}\n");
        put(R"({"jsonrpc":"2.0","id":2,"method":"ping"})"
            "\n");
        put(huge);
        close(in[1]);
    });
    auto r = serve_mcp_stdio(server, in[0], out[1]);
    writer.join();
    close(out[1]);
    close(in[0]);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    std::vector<json> replies;
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    for (std::size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        replies.push_back(json::parse(text.substr(start, nl - start)));
    // Four replies in input order: initialize, the overlong line, the ping with id 2, the line cut
    // off at the end. The notification gets none.
    ASSERT_EQ(replies.size(), 4u) << text.substr(0, 2000);
    EXPECT_EQ(replies[0]["id"], 1);
    for (std::size_t i : {1u, 3u}) {
        EXPECT_EQ(replies[i]["id"], nullptr);
        EXPECT_EQ(replies[i]["error"]["code"], -32700);
    }
    EXPECT_EQ(replies[2]["id"], 2);
    EXPECT_EQ(replies[2]["result"], json::object());
}

}  // namespace
}  // namespace mirel::mcp
