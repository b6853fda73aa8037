#pragma once
// The fake's store of bucket sub-resources: PUT, POST, GET and DELETE of
// /{bucket}?{key}=, one document per bucket and key, several per bucket
// where an id names them (inventory `id`, custom domains, redundancy
// transition tasks), listed a page at a time with `continuation-token`.

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace mirel::test {

class ConfigStore {
public:
    // `page_size` is read at each listing (the fake's options are set after it is made).
    explicit ConfigStore(const std::size_t& page_size) : page_size_(page_size) {}

    // Answers the request when its query names a bucket sub-resource; false
    // (nothing read or written) otherwise. `body` reads the request body.
    bool serve(const httplib::Request& req, httplib::Response& res, const std::string& bucket,
               const std::function<std::string()>& body);

private:
    using Key = std::tuple<std::string, std::string, std::string>;  // bucket, sub-resource, id
    std::mutex mu_;
    std::map<Key, std::string> docs_;
    const std::size_t& page_size_;
    std::size_t next_task_ = 1;
};

}  // namespace mirel::test
