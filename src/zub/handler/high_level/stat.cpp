// qo-zub stat: one object's metadata.
#include "zub/handler/high_level/commands.hpp"

#include "core/agent/output.hpp"
#include "zub/domain/bucket_ops.hpp"
#include "zub/domain/executor.hpp"

namespace mirel::zub::high_level {

Result<int> handle_stat(GlobalArgs& g, const ZubClient& client, const cli::StatArgs& a, const ObjectLocation& target) {
    const ObjectLocation* uri = &target;
    // The key picks the request. With one, a HEAD goes to the object, narrowed to one version when
    // version_id is given; without one, the bucket is asked and version_id is not read. The lambda
    // builds the query just for the object case.
    Result<Envelope> env = uri->key ? [&] {
        StrMap query;
        if (a.version_id) query["versionId"] = *a.version_id;
        return execute_object_request(client, "qo-zub stat", "HEAD", uri->bucket, *uri->key, std::move(query), {},
                                      std::nullopt);
    }()
                                    : head_bucket(client, uri->bucket);
    // Both branches give the same Envelope type, so failure and printing are handled once here.
    if (!env) return fail(env.error());
    if (auto r = output_result(g, std::move(*env)); !r) return fail(r.error());
    return 0;
}

}  // namespace mirel::zub::high_level
