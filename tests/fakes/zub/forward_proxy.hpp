#pragma once
// A plain-HTTP forward proxy on loopback that sends every request to one
// upstream port, whatever host the request names. Names such as
// "<account>.zub-control-test.invalid" never resolve, so a client told to
// use this proxy reaches the fake through them with the Host it signed.

#include <memory>
#include <string>
#include <vector>

namespace mirel::test {

class ForwardProxy {
public:
    explicit ForwardProxy(int upstream_port);
    ~ForwardProxy();
    ForwardProxy(const ForwardProxy&) = delete;
    ForwardProxy& operator=(const ForwardProxy&) = delete;

    int port() const;
    std::string url() const;  // http://127.0.0.1:<port>
    // Request targets as the client sent them (absolute form).
    std::vector<std::string> targets() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mirel::test
