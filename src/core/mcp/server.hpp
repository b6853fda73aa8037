#pragma once
// The MCP server shared by every family: one immutable server value (identity,
// tool list, tool executor) and the per-session JSON-RPC state machine that
// answers initialize, tools/list, tools/call and the other standard methods.
// Transports (stdio, loopback SSE) feed sessions one message at a time.

#include <atomic>
#include <expected>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace mirel::mcp {

inline constexpr std::string_view kProtocolVersion = "2025-03-26";
inline constexpr std::string_view kInstructions =
    "ZUB unified CLI exposed as MCP tools. All destructive tools require explicit `--force` (and `--confirm` for "
    "critical risk). Use `zub:capabilities` discovery and `--describe` for self-documentation.";

// One tool as a family hands it over. `read_only` is the tool's promise that
// it changes nothing; `high_risk` marks destructive tools.
struct McpToolSpec {
    std::string name;
    std::string description;
    nlohmann::json input_schema = nlohmann::json::object();
    bool high_risk = false;
    bool read_only = false;
};

struct McpToolOutcome {
    nlohmann::json value;
    bool is_error = false;
};

// What a family's executor yields: an outcome, or an error text shown to the
// agent as is.
using McpToolResult = std::expected<McpToolOutcome, std::string>;

// A family's tool runner. Calls may run concurrently; `stop` is requested
// when the session ends (client gone, server shutting down) so that work in
// flight, such as a child process, can be ended.
class McpToolExecutor {
public:
    virtual ~McpToolExecutor() = default;
    virtual McpToolResult call(const std::string& name, const nlohmann::json& arguments, std::stop_token stop) = 0;
};

class McpServer {
public:
    McpServer(std::string name, std::string version, const std::vector<McpToolSpec>& tools,
              std::shared_ptr<McpToolExecutor> executor);

    const std::string& name() const { return name_; }
    const std::string& version() const { return version_; }
    // The listed tool records, in construction order.
    const nlohmann::json& tools() const { return *tools_; }
    // The result of tools/list as wire text, made once: every session sends
    // it, and building it per reply would copy the whole list each time.
    const std::string& tools_list_wire() const { return *tools_list_wire_; }
    McpToolExecutor& executor() const { return *executor_; }

    // The result of initialize for a client asking for `requested`.
    nlohmann::json initialize_result(std::string_view requested) const;
    // The result of tools/call: a tool result, or nothing for an unknown tool.
    std::optional<nlohmann::json> call_tool(const std::string& name, const nlohmann::json& arguments,
                                            std::stop_token stop) const;

private:
    std::string name_;
    std::string version_;
    std::shared_ptr<const nlohmann::json> tools_;
    std::shared_ptr<const std::string> tools_list_wire_;
    std::shared_ptr<McpToolExecutor> executor_;
};

// The tool result the session sends for an executor's answer.
nlohmann::json tool_result(const McpToolResult& r);

// Compact JSON text of a value; invalid UTF-8 in strings becomes U+FFFD so
// that a message can always be written.
std::string to_wire(const nlohmann::json& v);

// Parses one incoming message; nesting deeper than 64 and invalid JSON fail.
std::optional<nlohmann::json> parse_message(std::string_view text);

// One MCP session over some transport. Messages arrive one at a time through
// on_message; answers leave through `send` (called from any thread, one
// message at a time). Tool calls run on their own threads, a bounded number
// at once; a further call waits for a free slot.
class McpSession {
public:
    using Send = std::function<void(std::string message)>;
    McpSession(const McpServer& server, Send send, std::size_t max_concurrent_calls = 8);
    ~McpSession();
    McpSession(const McpSession&) = delete;
    McpSession& operator=(const McpSession&) = delete;

    // Handles one message. False when the session cannot go on (handshake
    // failed); failure() then says why.
    bool on_message(std::string_view text);
    bool ready() const { return state_ == State::Ready; }
    const std::optional<std::string>& failure() const { return failure_; }

    // Waits until every call in flight has answered.
    void drain();
    // Asks every call in flight to stop, waits for them, and sends nothing more.
    void close();

private:
    enum class State { AwaitInitialize, AwaitInitialized, Ready, Failed };
    void reply(const nlohmann::json& id, nlohmann::json result);
    void reply_wire(const nlohmann::json& id, std::string_view result);
    void reply_error(const nlohmann::json& id, int code, std::string message);
    void post(const nlohmann::json& msg);
    void post_text(std::string text);
    void start_call(nlohmann::json id, std::string name, nlohmann::json arguments);
    void prune_finished();
    bool fail_handshake(std::string why);

    const McpServer& server_;
    Send send_;
    std::mutex send_mu_;
    std::atomic<bool> closed_{false};
    State state_ = State::AwaitInitialize;
    std::optional<std::string> failure_;
    std::stop_source stop_;
    std::counting_semaphore<1024> slots_;

    struct Call {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex calls_mu_;
    std::list<Call> calls_;
};

}  // namespace mirel::mcp
