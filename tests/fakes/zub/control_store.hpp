#pragma once
// The control endpoint of the loopback fake: management resources keyed by
// their path as sent and their query. PUT, POST and PATCH store the body,
// GET returns it (with the account id that asked), DELETE removes it. It
// knows nothing of what the resources mean.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mirel::test {

class ControlStore {
public:
    struct Reply {
        int status = 200;
        std::string body;  // JSON
    };
    // `path` as sent (percent-encoding kept); `query` decoded pairs.
    Reply handle(const std::string& method, const std::string& path,
                 const std::vector<std::pair<std::string, std::string>>& query, const std::string& body,
                 const std::string& account_id);
    // The stored body of a key as `key` builds it.
    std::optional<std::string> resource(const std::string& key) const;
    std::vector<std::string> keys() const;
    // "path" or "path?k=v&k2" with the query sorted; an empty value is a bare key.
    static std::string key(const std::string& path, std::vector<std::pair<std::string, std::string>> query);

private:
    mutable std::mutex mu_;
    std::map<std::string, std::string> resources_;
};

}  // namespace mirel::test
