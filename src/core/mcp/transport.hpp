#pragma once
// The two MCP transports: line-delimited JSON-RPC on standard input and
// output, and server-sent events on 127.0.0.1 behind the loopback guard.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/mcp/server.hpp"
#include "core/support/error.hpp"

namespace mirel::mcp {

// One session over the two descriptors until the input ends. The handshake
// must complete first; after that, however the session ends, the run counts
// as a success. Calls still running at end of input are answered first.
// `person_at_input`: the input is a terminal, where ending it (Ctrl-D) before
// any client spoke is how the person leaves, not a failed handshake.
std::expected<void, IoError> serve_mcp_stdio(const McpServer& server, int in_fd = 0, int out_fd = 1,
                                             bool person_at_input = false);

// Success for IPv4 127.0.0.1 (any port); otherwise "MCP SSE only supports
// 127.0.0.1" (invalid input).
std::expected<void, IoError> mcp_sse_loopback_only(std::string_view host);

// "MCP SSE listening on http://127.0.0.1:<port>/sse\nAuthorization: Bearer <token>\n"
std::string sse_banner(std::uint16_t port, std::string_view token);

// What a running SSE server holds, kept current while it runs.
struct SseCounters {
    std::atomic<std::size_t> open_streams{0};
    // The most replies, and bytes, any one session held unread at once.
    std::atomic<std::size_t> peak_unread_messages{0};
    std::atomic<std::size_t> peak_unread_bytes{0};
    // Sessions closed because their client left too many replies unread.
    std::atomic<std::size_t> closed_unread{0};
    // Bytes all sessions hold now, and at most: replies not yet sent (with
    // those being written), and client messages waiting to be handled.
    std::atomic<std::size_t> unread_bytes{0};
    std::atomic<std::size_t> peak_total_unread_bytes{0};
    std::atomic<std::size_t> waiting_bytes{0};
    std::atomic<std::size_t> peak_total_waiting_bytes{0};
};

struct SseServeOptions {
    // Ends the run like Ctrl-C does (tests, embedding).
    std::stop_token stop;
    // Whether Ctrl-C and SIGTERM end the run.
    bool watch_interrupt = true;
    // Where the banner goes.
    int banner_fd = 2;
    // Called once the listener is bound and the banner written.
    std::function<void(std::uint16_t port)> on_listening;
    // Upper bound on event streams open at once; more are refused with 503.
    std::size_t max_sessions = 32;
    // Replies a session may hold that its client has not yet taken off the
    // event stream; past either bound the session is closed.
    std::size_t max_unread_messages = 256;
    std::size_t max_unread_bytes = 16u << 20;
    // What all sessions together may hold unread. Past it, a session holding
    // more than its share (the bound over the open sessions) is closed.
    std::size_t max_unread_total_bytes = 64u << 20;
    // What client messages waiting in all sessions together may hold. Past
    // it, a session holding more than its share is refused further messages.
    std::size_t max_waiting_total_bytes = 64u << 20;
    // Interval of the keep-alive comment on an idle event stream.
    std::chrono::milliseconds keep_alive{std::chrono::seconds(15)};
    // How long one read or write may wait on a stalled connection.
    std::chrono::milliseconds io_timeout{std::chrono::seconds(5)};
    // Where the server says why it closed a session.
    int log_fd = 2;
    // Kept current while the server runs, when given.
    std::shared_ptr<SseCounters> counters;
    // Time a connection has to deliver its request head; until then it holds
    // no worker, and after it the connection is closed.
    std::chrono::milliseconds head_deadline{std::chrono::seconds(10)};
};

// Binds 127.0.0.1:<port> (0: any free port), prints the banner with a fresh
// bearer token once, and serves "/sse" and "/message" until Ctrl-C (or
// `options.stop`). Open event streams are ended at shutdown and the wait for
// connections is bounded.
std::expected<void, IoError> serve_mcp_sse(const McpServer& server, std::string_view host, std::uint16_t port,
                                           const SseServeOptions& options = {});

}  // namespace mirel::mcp
