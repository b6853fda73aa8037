/*
 * Speaks the server side of MCP over JSON-RPC: text goes in through on_message, and replies leave
 * through the session's send callback. A session must first pass the handshake, from
 * AwaitInitialize through AwaitInitialized to Ready, and any misstep before Ready ends it for
 * good. Once it is Ready, simple requests are answered on the caller's thread, while each accepted
 * tools/call gets its own thread, limited by a semaphore, and replies when done. Those threads
 * share the session, so sends are serialised by one mutex, the call list has another, and close
 * joins the threads before the session goes away.
 */
#include "core/mcp/server.hpp"

#include <fmt/format.h>

namespace mirel::mcp {

using nlohmann::json;

namespace {

constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kMaxDepth = 64;

// Thrown out of the parser callback to abandon the parse early; it is no json::exception, so
// parse_message catches it separately.
struct TooDeep {};

json annotations(const McpToolSpec& t) {
    // High risk overrides read_only, so a tool flagged as both is not advertised as read-only.
    return json{{"readOnlyHint", t.read_only && !t.high_risk}, {"destructiveHint", t.high_risk}};
}

// Null, fractional numbers, booleans and containers are refused as ids.
bool valid_id(const json& id) { return id.is_string() || id.is_number_integer() || id.is_number_unsigned(); }

}  // namespace

// Invalid UTF-8 is replaced instead of making dump throw, and no indent means no line breaks,
// which a transport with one message per line relies on.
std::string to_wire(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

std::optional<json> parse_message(std::string_view text) {
    try {
        return json::parse(text, [](int depth, json::parse_event_t, json&) {
            if (depth > kMaxDepth) throw TooDeep{};
            return true;
        });
    } catch (const json::exception&) {
        return std::nullopt;
    } catch (const TooDeep&) {
        return std::nullopt;
    }
}

McpServer::McpServer(std::string name, std::string version, const std::vector<McpToolSpec>& tools,
                     std::shared_ptr<McpToolExecutor> executor)
    : name_(std::move(name)), version_(std::move(version)), executor_(std::move(executor)) {
    json list = json::array();
    for (const auto& t : tools) {
        json schema = t.input_schema.is_object() ? t.input_schema : json::object();
        list.push_back(json{{"name", t.name},
                            {"description", t.description},
                            {"inputSchema", std::move(schema)},
                            {"annotations", annotations(t)}});
    }
    // Both the list and its text are const from here on, so call threads can read them without a
    // lock, and tools/list need not serialise it again.
    tools_ = std::make_shared<const json>(std::move(list));
    // Written around the list rather than from a copy of it.
    tools_list_wire_ = std::make_shared<const std::string>(R"({"tools":)" + to_wire(*tools_) + "}");
}

json McpServer::initialize_result(std::string_view requested) const {
    std::string version(kProtocolVersion);
    // MCP versions are year-first dates, so text order is time order: an older request is echoed
    // back, an equal or newer one gets our own version.
    if (requested < kProtocolVersion) version = std::string(requested);
    return json{{"protocolVersion", version},
                {"capabilities", {{"tools", json::object()}}},
                {"serverInfo", {{"name", name_}, {"version", version_}}},
                {"instructions", std::string(kInstructions)}};
}

json tool_result(const McpToolResult& r) {
    json out;
    if (!r) {
        // A failed tool is still a successful JSON-RPC response, with the error as its text and
        // isError set, so the client can tell it from a protocol error.
        out["content"] = json::array({json{{"type", "text"}, {"text", r.error()}}});
        out["isError"] = true;
        return out;
    }
    std::string text;
    try {
        // Unlike to_wire, this dump throws on invalid UTF-8; the text then reports the failure,
        // while structuredContent still carries the value.
        text = r->value.dump();
    } catch (const json::exception& e) {
        text = fmt::format("{{\"error\": \"failed to serialize tool result: {}\"}}", e.what());
    }
    out["content"] = json::array({json{{"type", "text"}, {"text", std::move(text)}}});
    out["structuredContent"] = r->value;
    out["isError"] = r->is_error;
    return out;
}

std::optional<json> McpServer::call_tool(const std::string& name, const json& arguments, std::stop_token stop) const {
    const json* found = nullptr;
    for (const auto& t : *tools_)
        if (t["name"].get_ref<const std::string&>() == name) {
            found = &t;
            break;
        }
    // No result means an unknown name, as distinct from a tool that ran and failed.
    if (!found) return std::nullopt;
    return tool_result(executor_->call(name, arguments, stop));
}

// ---- session ----

McpSession::McpSession(const McpServer& server, Send send, std::size_t max_concurrent_calls)
    : server_(server), send_(std::move(send)), slots_(static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                                      std::max<std::size_t>(max_concurrent_calls, 1), 1024))) {}

// Call threads use this session, so they must be joined before its members are destroyed.
McpSession::~McpSession() { close(); }

void McpSession::post(const json& msg) {
    if (closed_) return;
    post_text(to_wire(msg));
}

void McpSession::post_text(std::string text) {
    std::lock_guard lk(send_mu_);
    // Checked again under the lock because close sets the flag while holding it: once close has
    // let go of the lock, no further send can begin. The lock also keeps replies of parallel calls
    // from overlapping.
    if (closed_) return;
    send_(std::move(text));
}

void McpSession::reply(const json& id, json result) {
    post(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

// The same text as reply() makes, around a result already on the wire.
void McpSession::reply_wire(const json& id, std::string_view result) {
    if (closed_) return;
    // nlohmann::json sorts object keys, hence id, jsonrpc, result in this order.
    post_text(fmt::format(R"({{"id":{},"jsonrpc":"2.0","result":{}}})", to_wire(id), result));
}

void McpSession::reply_error(const json& id, int code, std::string message) {
    post(json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", std::move(message)}}}});
}

bool McpSession::fail_handshake(std::string why) {
    // Failed is final: on_message refuses whatever comes after it. The false returned here lets a
    // caller fail and report it in one statement.
    state_ = State::Failed;
    failure_ = std::move(why);
    return false;
}

bool McpSession::on_message(std::string_view text) {
    // A false result tells the caller that the session is over; errors in a Ready session are
    // answered and return true.
    if (state_ == State::Failed) return false;
    auto parsed = parse_message(text);
    if (!parsed) {
        if (state_ != State::Ready) return fail_handshake("connection closed: invalid JSON-RPC message during initialization");
        reply_error(nullptr, kParseError, "Parse error");
        return true;
    }
    json& msg = *parsed;
    // The object test has to come first, since value() throws on other types. A batch array is
    // therefore an Invalid Request, and a missing "jsonrpc" compares as null.
    if (!msg.is_object() || msg.value("jsonrpc", json()) != "2.0") {
        if (state_ != State::Ready) return fail_handshake("connection closed: expected a JSON-RPC 2.0 message during initialization");
        reply_error(nullptr, kInvalidRequest, "Invalid Request");
        return true;
    }
    bool has_method = msg.contains("method") && msg["method"].is_string();
    bool has_id = msg.contains("id");
    if (!has_method) {
        // A response from the client or junk; the server sends no requests.
        if (state_ != State::Ready) return fail_handshake("connection closed: expected initialize request");
        // Anything with a result or error is taken for a response and dropped, because answering a
        // response would be wrong in JSON-RPC.
        if (!msg.contains("result") && !msg.contains("error"))
            reply_error(has_id && valid_id(msg["id"]) ? msg["id"] : json(nullptr), kInvalidRequest, "Invalid Request");
        return true;
    }
    const std::string method = msg["method"].get<std::string>();
    json params = msg.contains("params") ? msg["params"] : json::object();

    // Only a missing id makes a notification; an explicit null id counts as a request and fails
    // valid_id below. Notifications never get a reply.
    if (!has_id) {  // notification
        if (state_ == State::AwaitInitialized) {
            if (method == "notifications/initialized") {
                state_ = State::Ready;
                return true;
            }
            return fail_handshake("connection closed: expected initialized notification");
        }
        if (state_ == State::AwaitInitialize) return fail_handshake("connection closed: expected initialize request");
        return true;  // cancellations, progress and the like: nothing to do
    }
    const json id = msg["id"];
    if (!valid_id(id)) {
        if (state_ != State::Ready) return fail_handshake("connection closed: invalid request id during initialization");
        reply_error(nullptr, kInvalidRequest, "Invalid Request");
        return true;
    }

    if (state_ == State::AwaitInitialize) {
        if (method != "initialize") return fail_handshake("connection closed: expected initialize request");
        if (!params.is_object() || !params.contains("protocolVersion") || !params["protocolVersion"].is_string()) {
            // The one handshake failure that is also answered, as the request has a usable id by
            // now.
            reply_error(id, kInvalidParams, "initialize requires a protocolVersion string");
            return fail_handshake("connection closed: invalid initialize request");
        }
        reply(id, server_.initialize_result(params["protocolVersion"].get<std::string>()));
        state_ = State::AwaitInitialized;
        return true;
    }
    // Even a ping fails the handshake here; only the initialized notification leads on.
    if (state_ == State::AwaitInitialized) return fail_handshake("connection closed: expected initialized notification");

    // A repeated initialize is answered again but leaves the session Ready, and without a version
    // string it is offered our own.
    if (method == "initialize") {
        std::string requested(kProtocolVersion);
        if (params.is_object() && params.contains("protocolVersion") && params["protocolVersion"].is_string())
            requested = params["protocolVersion"].get<std::string>();
        reply(id, server_.initialize_result(requested));
    } else if (method == "ping") {
        reply(id, json::object());
    } else if (method == "tools/list") {
        reply_wire(id, server_.tools_list_wire());
    } else if (method == "tools/call") {
        if (!params.is_object() || !params.contains("name") || !params["name"].is_string()) {
            reply_error(id, kInvalidParams, "tools/call requires a tool name");
            return true;
        }
        json args = json::object();
        // Missing and null arguments both become an empty object, so executors are handed an
        // object in every case.
        if (params.contains("arguments") && !params["arguments"].is_null()) {
            if (!params["arguments"].is_object()) {
                reply_error(id, kInvalidParams, "tools/call arguments must be an object");
                return true;
            }
            args = params["arguments"];
        }
        std::string name = params["name"].get<std::string>();
        // Looking the name up here answers an unknown tool at once, without waiting for a slot or
        // starting a thread.
        bool known = false;
        for (const auto& t : server_.tools())
            if (t["name"].get_ref<const std::string&>() == name) known = true;
        if (!known) {
            reply_error(id, kInvalidParams, fmt::format("unknown tool '{}'", name));
            return true;
        }
        start_call(id, std::move(name), std::move(args));
    } else if (method == "completion/complete") {
        reply(id, json{{"completion", {{"values", json::array()}}}});
    } else if (method == "prompts/list") {
        reply(id, json{{"prompts", json::array()}});
    } else if (method == "resources/list") {
        reply(id, json{{"resources", json::array()}});
    } else if (method == "resources/templates/list") {
        reply(id, json{{"resourceTemplates", json::array()}});
    } else {
        reply_error(id, kMethodNotFound, method);
    }
    return true;
}

void McpSession::prune_finished() {
    std::lock_guard lk(calls_mu_);
    for (auto it = calls_.begin(); it != calls_.end();) {
        if (it->done->load()) {
            // The flag is the last thing a call sets, so this join waits only for a thread that is
            // already ending.
            it->thread.join();
            it = calls_.erase(it);
        } else {
            ++it;
        }
    }
}

void McpSession::start_call(json id, std::string name, json arguments) {
    prune_finished();
    // Blocks the thread that feeds on_message while all slots are taken: with a limit of 2, a
    // third tools/call waits here until one of the two finishes. The session may be closed during
    // that wait, hence the test that follows.
    slots_.acquire();
    if (closed_) {
        slots_.release();
        return;
    }
    // Shared by the thread and its list entry, so either may outlive the other.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lk(calls_mu_);
    calls_.push_back(Call{
        std::jthread([this, done, id = std::move(id), name = std::move(name), arguments = std::move(arguments),
                      stop = stop_.get_token()] {
            auto result = server_.call_tool(name, arguments, stop);
            // After a stop the result is dropped, since close is under way.
            if (result && !stop.stop_requested()) reply(id, std::move(*result));
            slots_.release();
            done->store(true);
        }),
        done});
}

void McpSession::drain() {
    std::list<Call> calls;
    {
        std::lock_guard lk(calls_mu_);
        // Taking the list out first means the joins, which can last as long as a tool runs, happen
        // without holding the lock.
        calls.swap(calls_);
    }
    for (auto& c : calls) c.thread.join();
}

void McpSession::close() {
    // The stop request comes first so that running tools can finish early; then sending is shut
    // off, and only then are the threads joined. An executor that ignores its stop token holds up
    // close until it returns. A later close finds no calls left to join.
    stop_.request_stop();
    {
        std::lock_guard lk(send_mu_);
        closed_ = true;
    }
    drain();
}

}  // namespace mirel::mcp
