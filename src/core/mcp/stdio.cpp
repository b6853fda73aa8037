// The stdio transport: one JSON-RPC message per line in both directions.
#include <cerrno>
#include <string>

#include <unistd.h>

#include "core/mcp/transport.hpp"
#include "core/support/fd_io.hpp"

namespace mirel::mcp {

namespace {
// A line longer than this is refused without being held in memory.
constexpr std::size_t kMaxLine = 16u << 20;
}  // namespace

std::expected<void, IoError> serve_mcp_stdio(const McpServer& server, int in_fd, int out_fd, bool person_at_input) {
    bool out_broken = false;
    McpSession session(server, [&](const std::string& message) {
        if (out_broken) return;
        std::string line = message;
        line.push_back('\n');
        if (!fdio::write_all(out_fd, line)) out_broken = true;
    });
    std::string pending;
    bool overlong = false;
    char buf[65536];
    // Too large to read: answered as unparsable input (id null), and the
    // session goes on.
    constexpr std::string_view kUnreadable = "\x01";
    auto handle_line = [&](std::string_view line) -> std::expected<void, IoError> {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos) return {};
        if (!session.on_message(line)) {
            session.close();
            return std::unexpected(IoError{IoKind::Other, *session.failure()});
        }
        return {};
    };
    for (;;) {
        ssize_t n = ::read(in_fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            session.close();
            return std::unexpected(IoError::from_errno(err));
        }
        if (n == 0) break;
        std::string_view chunk(buf, static_cast<std::size_t>(n));
        while (!chunk.empty()) {
            auto nl = chunk.find('\n');
            std::string_view part = chunk.substr(0, nl);
            if (!overlong) {
                if (pending.size() + part.size() > kMaxLine) {
                    overlong = true;
                    pending.clear();
                    pending.shrink_to_fit();
                } else {
                    pending.append(part);
                }
            }
            if (nl == std::string_view::npos) break;
            chunk.remove_prefix(nl + 1);
            if (overlong) {
                overlong = false;
                if (auto r = handle_line(kUnreadable); !r) return r;
                continue;
            }
            std::string line;
            line.swap(pending);
            if (auto r = handle_line(line); !r) return r;
        }
    }
    if (overlong) {
        if (auto r = handle_line(kUnreadable); !r) return r;
    } else if (!pending.empty()) {
        if (auto r = handle_line(pending); !r) return r;
    }
    if (!session.ready()) {
        session.close();
        if (person_at_input) return {};
        return std::unexpected(IoError{IoKind::Other, "connection closed: initialize request"});
    }
    session.drain();
    return {};
}

}  // namespace mirel::mcp
