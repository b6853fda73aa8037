#include "fakes/zub/control_store.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace mirel::test {

std::string ControlStore::key(const std::string& path, std::vector<std::pair<std::string, std::string>> query) {
    std::sort(query.begin(), query.end());
    std::string out = path;
    char sep = '?';
    for (const auto& [k, v] : query) {
        out += sep + k;
        if (!v.empty()) out += "=" + v;
        sep = '&';
    }
    return out;
}

ControlStore::Reply ControlStore::handle(const std::string& method, const std::string& path,
                                         const std::vector<std::pair<std::string, std::string>>& query,
                                         const std::string& body, const std::string& account_id) {
    using nlohmann::json;
    const std::string k = key(path, query);
    std::lock_guard lock(mu_);
    if (method == "PUT" || method == "POST" || method == "PATCH") {
        resources_[k] = body;
        return {200, json{{"Key", k}}.dump()};
    }
    if (method == "GET") {
        auto it = resources_.find(k);
        if (it == resources_.end())
            return {404, json{{"Code", "NoSuchResource"}, {"Message", "no resource at " + k}}.dump()};
        json j = json::parse(it->second, nullptr, false);
        if (j.is_discarded() || !j.is_object()) j = json{{"Body", it->second}};
        j["AccountId"] = account_id;
        return {200, j.dump()};
    }
    if (method == "DELETE") {
        if (resources_.erase(k) == 0)
            return {404, json{{"Code", "NoSuchResource"}, {"Message", "no resource at " + k}}.dump()};
        return {204, ""};
    }
    return {405, json{{"Code", "MethodNotAllowed"}, {"Message", "method not allowed"}}.dump()};
}

std::optional<std::string> ControlStore::resource(const std::string& key) const {
    std::lock_guard lock(mu_);
    auto it = resources_.find(key);
    if (it == resources_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> ControlStore::keys() const {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const auto& [k, v] : resources_) out.push_back(k);
    return out;
}

}  // namespace mirel::test
