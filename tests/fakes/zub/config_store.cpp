#include "fakes/zub/config_store.hpp"

#include <algorithm>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace mirel::test {

namespace {

using nlohmann::json;

// Query keys that name a bucket sub-resource.
constexpr const char* kSubresources[] = {
    "cors",         "policy",           "quota",          "acl",           "lifecycle",         "tagging",
    "object-lock",  "storageClass",     "versioning",     "replication",   "encryption",        "customdomain",
    "notification_v2", "website",       "mirror",         "inventory",     "rename",            "realtimeLog",
    "accessmonitor", "trash",           "requestPayment", "logging",       "intelligenttiering", "transferAcceleration",
    "cdn_notification", "httpsConfig",  "payByTraffic",   "max-age",       "redundancyTransition",
    "estimatedRemainingTime"};

constexpr const char* kTaskId = "x-zub-redundancy-transition-taskid";

void error(httplib::Response& res, int status, const std::string& code, const std::string& message) {
    res.status = status;
    res.set_content(json{{"Code", code}, {"Message", message}}.dump(), "application/json");
}

// The first string member named `name`, at any depth.
std::string find_string(const json& j, const std::string& name) {
    if (j.is_object()) {
        auto it = j.find(name);
        if (it != j.end() && it->is_string()) return it->get<std::string>();
    }
    if (j.is_structured())
        for (const auto& v : j) {
            auto s = find_string(v, name);
            if (!s.empty()) return s;
        }
    return {};
}

}  // namespace

bool ConfigStore::serve(const httplib::Request& req, httplib::Response& res, const std::string& bucket,
                        const std::function<std::string()>& read_body) {
    std::string sub;
    for (const char* k : kSubresources)
        if (req.has_param(k)) sub = k;
    if (sub.empty()) return false;
    const std::string body = read_body();
    std::lock_guard lock(mu_);
    const std::string& m = req.method;
    // Which document of the sub-resource: none, or the one an id names.
    std::string id;
    bool keyed = false;
    if (sub == "inventory") {
        keyed = req.has_param("id");
        id = req.get_param_value("id");
    } else if (sub == "customdomain" && !req.has_param("token")) {
        keyed = !req.get_param_value("customdomain").empty() || m == "PUT";
        id = m == "PUT" ? find_string(json::parse(body, nullptr, false), "Domain") : req.get_param_value("customdomain");
    } else if (sub == "customdomain") {
        sub = "customdomain-token";
        id = req.get_param_value("customdomain");
        if (m == "PUT") id = find_string(json::parse(body, nullptr, false), "Domain");
        keyed = true;
    } else if (sub == "redundancyTransition" || sub == "estimatedRemainingTime") {
        keyed = req.has_param(kTaskId);
        id = req.get_param_value(kTaskId);
        if (sub == "estimatedRemainingTime") {
            if (m != "GET") return error(res, 405, "MethodNotAllowed", "method not allowed"), true;
            if (!docs_.contains({bucket, "redundancyTransition", id}))
                return error(res, 404, "NoSuchTask", "no such redundancy transition task"), true;
            res.set_content(json{{"TaskId", id}, {"EstimatedRemainingTime", 0}}.dump(), "application/json");
            return true;
        }
    }
    const bool collection = sub == "inventory" || sub == "customdomain" || sub == "redundancyTransition";

    if (m == "PUT" || m == "POST") {
        std::string doc = body;
        if (doc.empty()) {
            // Header-only settings: keep the headers that carry them.
            json h = json::object();
            for (const char* name : {"x-zub-acl", "x-zub-storage-class", "x-zub-grant-full-control", "x-zub-grant-read",
                                     "x-zub-grant-read-non-list", "x-zub-grant-read-acp", "x-zub-grant-write",
                                     "x-zub-grant-write-acp"})
                if (req.has_header(name)) h[name] = req.get_header_value(name);
            doc = h.dump();
        }
        if (sub == "redundancyTransition") {
            id = "task-" + std::to_string(next_task_++);
            json task = json::parse(doc, nullptr, false);
            if (!task.is_object()) task = json::object();
            task["TaskId"] = id;
            task["TargetRedundancy"] = req.get_param_value("x-zub-target-redundancy-type");
            task["Status"] = "Queueing";
            docs_[{bucket, sub, id}] = task.dump();
            res.set_content(json{{"TaskId", id}}.dump(), "application/json");
            return true;
        }
        if (collection && id.empty()) return error(res, 400, "InvalidArgument", "the document names no id"), true;
        docs_[{bucket, sub, id}] = std::move(doc);
        res.status = 200;
        return true;
    }
    if (m == "DELETE") {
        if (collection && !keyed) {
            for (auto it = docs_.begin(); it != docs_.end();)
                it = std::get<0>(it->first) == bucket && std::get<1>(it->first) == sub ? docs_.erase(it) : std::next(it);
        } else if (!docs_.erase({bucket, sub, id}) && collection) {
            return error(res, 404, "NoSuchConfiguration", "no such " + sub + " entry"), true;
        }
        res.status = 204;
        return true;
    }
    if (m != "GET") return error(res, 405, "MethodNotAllowed", "method not allowed"), true;
    if (!collection || keyed) {
        auto it = docs_.find({bucket, sub, id});
        if (it == docs_.end())
            return error(res, 404, "NoSuchConfiguration", "The bucket has no " + sub + " configuration"), true;
        res.set_content(it->second, "application/json");
        return true;
    }
    // A listing: entries after the continuation token, one page.
    const std::string after = req.get_param_value("continuation-token");
    json items = json::array();
    std::string last;
    bool truncated = false;
    for (const auto& [key, doc] : docs_) {
        const auto& [b, s, entry] = key;
        if (b != bucket || s != sub || (!after.empty() && entry <= after)) continue;
        if (items.size() >= std::max<std::size_t>(page_size_, 1)) {
            truncated = true;
            break;
        }
        json j = json::parse(doc, nullptr, false);
        items.push_back(j.is_discarded() ? json(doc) : j);
        last = entry;
    }
    const char* member = sub == "inventory" ? "InventoryConfigurations"
                         : sub == "customdomain" ? "CustomDomainRules"
                                                 : "RedundancyTransitions";
    json page{{member, items}, {"IsTruncated", truncated}};
    if (truncated) page["NextContinuationToken"] = last;
    res.set_content(page.dump(), "application/json");
    return true;
}

}  // namespace mirel::test
