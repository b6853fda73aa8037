#include "fakes/zub/forward_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "support/loopback_server.hpp"

namespace mirel::test {

namespace {

constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kMaxBody = 16 * 1024 * 1024;

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void set_timeouts(int fd) {
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

int connect_loopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    set_timeouts(fd);
    return fd;
}

}  // namespace

struct ForwardProxy::Impl {
    int upstream = 0;
    int listen_fd = -1;
    int stop_pipe[2] = {-1, -1};
    int port = 0;
    std::thread thread;
    std::vector<std::thread> workers;
    mutable std::mutex mu;
    std::vector<std::string> targets;

    static void answer(int fd, std::string_view status) {
        write_all(
            fd, std::string("HTTP/1.1 ") + std::string(status) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }

    // One request per connection: read it, pass it on in origin form with
    // "Connection: close", relay the whole answer back.
    void serve(int fd) {
        set_timeouts(fd);
        std::string in;
        std::size_t head_end = std::string::npos;
        char buf[16384];
        while ((head_end = in.find("\r\n\r\n")) == std::string::npos) {
            if (in.size() > kMaxHead) return answer(fd, "431 Request Header Fields Too Large");
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            in.append(buf, static_cast<std::size_t>(n));
        }
        std::string head = in.substr(0, head_end + 2);
        std::string body = in.substr(head_end + 4);
        auto line_end = head.find("\r\n");
        std::string line = head.substr(0, line_end);
        auto s1 = line.find(' ');
        auto s2 = line.rfind(' ');
        if (s1 == std::string::npos || s2 == s1) return answer(fd, "400 Bad Request");
        std::string method = line.substr(0, s1);
        std::string target = line.substr(s1 + 1, s2 - s1 - 1);
        if (!target.starts_with("http://")) return answer(fd, "400 Bad Request");
        {
            std::lock_guard lock(mu);
            targets.push_back(target);
        }
        auto slash = target.find('/', 7);
        std::string origin = slash == std::string::npos ? "/" : target.substr(slash);
        std::string out = method + " " + origin + line.substr(s2) + "\r\n";
        std::size_t length = 0;
        bool expect = false;
        std::size_t pos = line_end + 2;
        while (pos < head.size()) {
            auto e = head.find("\r\n", pos);
            std::string h = head.substr(pos, e - pos);
            pos = e + 2;
            auto colon = h.find(':');
            if (colon == std::string::npos) return answer(fd, "400 Bad Request");
            std::string name = lower(h.substr(0, colon));
            std::string value = h.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(value.begin());
            if (name == "transfer-encoding") return answer(fd, "501 Not Implemented");
            if (name == "content-length") {
                length = std::strtoull(value.c_str(), nullptr, 10);
                if (length > kMaxBody) return answer(fd, "413 Payload Too Large");
            }
            if (name == "expect") {
                expect = true;
                continue;
            }
            if (name == "proxy-connection" || name == "connection" || name == "proxy-authorization") continue;
            out += h + "\r\n";
        }
        out += "Connection: close\r\n\r\n";
        if (expect && body.size() < length) write_all(fd, "HTTP/1.1 100 Continue\r\n\r\n");
        while (body.size() < length) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            body.append(buf, static_cast<std::size_t>(n));
        }
        body.resize(length);
        int up = connect_loopback(upstream);
        if (up < 0) return answer(fd, "502 Bad Gateway");
        if (write_all(up, out) && write_all(up, body)) {
            for (;;) {
                ssize_t n = ::recv(up, buf, sizeof buf, 0);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                if (!write_all(fd, std::string_view(buf, static_cast<std::size_t>(n)))) break;
            }
        }
        ::close(up);
    }

    void loop() {
        for (;;) {
            pollfd p[2] = {{listen_fd, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (p[1].revents) return;
            if (!(p[0].revents & POLLIN)) continue;
            int fd = ::accept(listen_fd, nullptr, nullptr);
            if (fd < 0) continue;
            // Connections are served side by side, as a real proxy does.
            std::lock_guard lock(mu);
            workers.emplace_back([this, fd] {
                serve(fd);
                ::shutdown(fd, SHUT_RDWR);
                ::close(fd);
            });
        }
    }
};

ForwardProxy::ForwardProxy(int upstream_port) : impl_(std::make_unique<Impl>()) {
    impl_->upstream = upstream_port;
    if (::pipe(impl_->stop_pipe) != 0) throw std::runtime_error("forward proxy: pipe failed");
    impl_->listen_fd = listen_loopback(impl_->port);
    if (impl_->listen_fd < 0) throw std::runtime_error("forward proxy: cannot listen on loopback");
    impl_->thread = std::thread([this] { impl_->loop(); });
}

ForwardProxy::~ForwardProxy() {
    char c = 0;
    while (::write(impl_->stop_pipe[1], &c, 1) < 0 && errno == EINTR) {
    }
    if (impl_->thread.joinable()) impl_->thread.join();
    for (auto& w : impl_->workers) w.join();
    ::close(impl_->listen_fd);
    ::close(impl_->stop_pipe[0]);
    ::close(impl_->stop_pipe[1]);
}

int ForwardProxy::port() const { return impl_->port; }
std::string ForwardProxy::url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

std::vector<std::string> ForwardProxy::targets() const {
    std::lock_guard lock(impl_->mu);
    return impl_->targets;
}

}  // namespace mirel::test
