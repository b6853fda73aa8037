#pragma once
// A loopback server for the doctors' live probe: answers with the status it
// is given, or holds the answer until it is destroyed, so that a probe with a
// short limit can only end by its own time-out.

#include <atomic>
#include <string>
#include <thread>

#include <httplib.h>

#include "support/loopback_server.hpp"

namespace mirel::test {

class ProbeServer {
public:
    explicit ProbeServer(int status) {
        server_.Get("/", [this, status](const httplib::Request&, httplib::Response& res) {
            while (hold_ && !released_) std::this_thread::yield();
            res.status = status;
        });
        port_ = serve_on_loopback(server_);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~ProbeServer() {
        released_ = true;
        server_.stop();
        thread_.join();
    }
    ProbeServer(const ProbeServer&) = delete;
    ProbeServer& operator=(const ProbeServer&) = delete;
    std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void hold() { hold_ = true; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> hold_{false}, released_{false};
};

}  // namespace mirel::test
