#pragma once
// Loopback fakes of discovery: a Consul agent's /v1/lookup/name and the
// naming service's /qnr/GetKSNInfo, both on one server on 127.0.0.1.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mirel::test {

struct FakeReply {
    int status = 200;
    std::string body;
};

// One request as it arrived: the headers the client sent (lower-case names,
// the server library's own entries left out) and the body's length.
struct ConsulFakeRequest {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;
    std::size_t body_size = 0;
};

class ConsulFake {
public:
    // On `port`, or on a free one when it is 0.
    explicit ConsulFake(int port = 0);
    ~ConsulFake();
    ConsulFake(const ConsulFake&) = delete;
    ConsulFake& operator=(const ConsulFake&) = delete;

    int port() const;
    std::string address() const;  // 127.0.0.1:<port>

    // Reply of /v1/lookup/name for a `name` parameter (unknown names: []).
    void set_lookup(const std::string& name, FakeReply reply);
    // Reply of /qnr/GetKSNInfo for a bucket (unknown buckets: 404).
    void set_ksn_info(const std::string& bucket, FakeReply reply);
    // Full request targets seen, in order.
    std::vector<std::string> lookups() const;
    std::vector<std::string> ksn_requests() const;
    std::vector<std::string> ksn_request_headers() const;  // x-zub-remote-ksn values
    std::vector<ConsulFakeRequest> requests() const;        // every request, in order

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mirel::test
