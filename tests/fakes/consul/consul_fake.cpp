/*
 * Runs one HTTP server on a loopback port that answers two discovery GET routes from canned
 * replies and logs what was asked. The constructor registers the routes, binds the port, starts a
 * listening thread and returns once the server runs, so a client may connect at once. Handlers run
 * on the server's threads while a test sets replies or reads the logs from its own, so both sides
 * take the same mutex. The accessors hand out copies, which stay unchanged while further requests
 * arrive.
 */
#include "fakes/consul/consul_fake.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <thread>

#include <httplib.h>

#include "support/loopback_server.hpp"

namespace mirel::test {

struct ConsulFake::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mu;
    std::map<std::string, FakeReply> lookup;
    std::map<std::string, FakeReply> ksn;
    std::vector<std::string> lookups, ksn_requests, ksn_headers;
    std::vector<ConsulFakeRequest> all;

    void record(const httplib::Request& req) {
        ConsulFakeRequest r{req.method, req.target, {}, req.body.size()};
        for (const auto& [k, v] : req.headers) {
            // The server library files the peer's addresses among the headers.
            if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;
            std::string name = k;
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            r.headers[name] = v;
        }
        all.push_back(std::move(r));
    }
};

// The handlers capture the raw Impl pointer. It stays valid because the destructor stops the
// server and joins its thread before impl_ is freed.
ConsulFake::ConsulFake(int port) : impl_(std::make_unique<Impl>()) {
    auto* im = impl_.get();
    im->server.Get("/v1/lookup/name", [im](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(im->mu);
        im->record(req);
        im->lookups.push_back(req.target);
        auto it = im->lookup.find(req.get_param_value("name"));
        FakeReply r = it == im->lookup.end() ? FakeReply{200, "[]"} : it->second;
        res.status = r.status;
        res.set_content(r.body, "application/json");
    });
    im->server.Get("/qnr/GetKSNInfo", [im](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(im->mu);
        im->record(req);
        im->ksn_requests.push_back(req.target);
        im->ksn_headers.push_back(req.get_header_value("x-zub-remote-ksn"));
        auto it = im->ksn.find(req.get_param_value("bucket"));
        FakeReply r = it == im->ksn.end() ? FakeReply{404, ""} : it->second;
        res.status = r.status;
        res.set_content(r.body, "application/json");
    });
    // The result is the port really bound, which differs from the argument when that is 0. Zero or
    // less counts as failure and throws before the thread exists, so there is nothing to join.
    im->port = serve_on_loopback(im->server, port);
    if (im->port <= 0) throw std::runtime_error("consul-fake: cannot listen on 127.0.0.1:" + std::to_string(port));
    im->thread = std::thread([im] { im->server.listen_after_bind(); });
    while (!im->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stop() makes listen_after_bind return, so the join can end. Destroying a std::thread that is
// still joinable would terminate the program.
ConsulFake::~ConsulFake() {
    impl_->server.stop();
    impl_->thread.join();
}

int ConsulFake::port() const { return impl_->port; }
std::string ConsulFake::address() const { return "127.0.0.1:" + std::to_string(impl_->port); }

void ConsulFake::set_lookup(const std::string& name, FakeReply reply) {
    std::lock_guard lock(impl_->mu);
    impl_->lookup[name] = std::move(reply);
}
void ConsulFake::set_ksn_info(const std::string& bucket, FakeReply reply) {
    std::lock_guard lock(impl_->mu);
    impl_->ksn[bucket] = std::move(reply);
}
std::vector<std::string> ConsulFake::lookups() const {
    std::lock_guard lock(impl_->mu);
    return impl_->lookups;
}
std::vector<std::string> ConsulFake::ksn_requests() const {
    std::lock_guard lock(impl_->mu);
    return impl_->ksn_requests;
}
std::vector<ConsulFakeRequest> ConsulFake::requests() const {
    std::lock_guard lock(impl_->mu);
    return impl_->all;
}
std::vector<std::string> ConsulFake::ksn_request_headers() const {
    std::lock_guard lock(impl_->mu);
    return impl_->ksn_headers;
}

}  // namespace mirel::test
