#pragma once
// A loopback HTTP/1.1 peer for the tests of what a client does when a
// kept-alive connection dies under a request it already sent.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/loopback_server.hpp"

namespace mirel::test {

// A peer that keeps connections alive and counts the requests on each. The
// request numbered `drop_at` on a connection (1 = its first) is read whole,
// counted, and then the connection is closed without a byte of reply: with a
// FIN, or with a reset when `reset` is set. Every other request is answered
// 200 "ok" and the connection kept. With `refuse_after_drop` the peer stops
// listening before it drops, so any new connection is refused from then on.
class KeepAlivePeer {
public:
    KeepAlivePeer(int drop_at, bool reset, bool refuse_after_drop = false)
        : drop_at_(drop_at), reset_(reset), refuse_after_drop_(refuse_after_drop) {
        fd_ = listen_loopback(port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~KeepAlivePeer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // Requests read whole for this request line ("POST /x"), dropped ones included.
    int count(const std::string& line) const {
        std::lock_guard lock(mu_);
        auto it = counts_.find(line);
        return it == counts_.end() ? 0 : it->second;
    }

private:
    // Reads until `want` bytes are buffered; false when the peer went or the test ended.
    bool fill(int c, std::string& buf, std::size_t want) {
        char tmp[4096];
        while (buf.size() < want) {
            pollfd p{c, POLLIN, 0};
            if (stop_) return false;
            if (::poll(&p, 1, 10) <= 0) continue;
            ssize_t n = ::recv(c, tmp, sizeof tmp, 0);
            if (n <= 0) return false;
            buf.append(tmp, static_cast<std::size_t>(n));
        }
        return true;
    }
    void connection(int c) {
        serve_connection(c);
        ::close(c);
    }
    void serve_connection(int c) {
        std::string buf;
        for (int nth = 1;; ++nth) {
            std::size_t end;
            while ((end = buf.find("\r\n\r\n")) == std::string::npos)
                if (!fill(c, buf, buf.size() + 1)) return;
            std::string head = buf.substr(0, end + 4);
            std::size_t length = 0;
            std::string lower_head = head;
            for (auto& ch : lower_head) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (auto at = lower_head.find("\r\ncontent-length:"); at != std::string::npos)
                length = std::stoul(head.substr(at + 17));
            if (!fill(c, buf, end + 4 + length)) return;
            buf.erase(0, end + 4 + length);
            const std::string line = head.substr(0, head.find(" HTTP/"));
            {
                std::lock_guard lock(mu_);
                ++counts_[line];
            }
            if (nth == drop_at_) {
                if (refuse_after_drop_) {
                    refusing_ = true;
                    ::shutdown(fd_, SHUT_RDWR);
                }
                if (reset_) {
                    linger lg{1, 0};
                    ::setsockopt(c, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
                }
                return;
            }
            const bool head_only = line.starts_with("HEAD ");
            const std::string_view reply = head_only ? "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n"
                                                     : "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
            (void)!::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
    }
    void serve() {
        std::vector<std::thread> peers;
        while (!stop_) {
            if (refusing_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            peers.emplace_back([this, c] { connection(c); });
        }
        for (auto& t : peers) t.join();
    }

    const int drop_at_;
    const bool reset_;
    const bool refuse_after_drop_;
    std::atomic<bool> refusing_{false};
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mu_;
    std::map<std::string, int> counts_;
    std::thread thread_;
};

}  // namespace mirel::test
