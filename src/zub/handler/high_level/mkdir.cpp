// qo-zub mkdir: a folder marker object.
#include "zub/handler/high_level/commands.hpp"

#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "zub/domain/executor.hpp"

namespace mirel::zub::high_level {

using nlohmann::json;

// Sends one PUT per key from parent_folder_keys, in the order given. The first failure ends the
// command with that error, and markers already created stay in place.
Result<int> handle_mkdir(GlobalArgs& g, const ZubClient& client, const cli::MkdirArgs& a, const ObjectLocation& target) {
    // The entry made the target the folder marker's own key.
    const MkdirPlan plan_value{target.bucket, target.key.value_or("")};
    const MkdirPlan* plan = &plan_value;
    json created = json::array();
    std::optional<Envelope> last;
    for (const auto& key : parent_folder_keys(plan->folder_key, a.parents)) {
        // The empty string is a real, zero-length body: the marker has no content, only its key
        // and the directory content type.
        auto env = execute_object_request(client, "qo-zub mkdir", "PUT", plan->bucket, key, {},
                                          {{"content-type", "application/x-directory"}}, std::string());
        if (!env) return fail(env.error());
        created.push_back(fmt::format("zub://{}/{}", plan->bucket, key));
        // Each reply replaces the one before, so the response and request id reported below belong
        // to the last marker created.
        last = std::move(*env);
    }
    // Read before the array is moved into the data below.
    std::size_t n = created.size();
    json data{{"bucket", plan->bucket},
              {"key", plan->folder_key},
              {"path", fmt::format("zub://{}/{}", plan->bucket, plan->folder_key)},
              {"parents", a.parents},
              {"created", std::move(created)},
              {"created_count", n},
              {"status", "succeeded"},
              {"response", last ? *last->data : json(nullptr)}};
    auto env = high_level_envelope("qo-zub mkdir", std::move(data));
    if (last && last->request_id) env = std::move(env).with_request_id(*last->request_id);
    if (auto r = output_result(g, std::move(env)); !r) return fail(r.error());
    return 0;
}

}  // namespace mirel::zub::high_level
