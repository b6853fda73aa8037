// qo-zub rb: remove an empty bucket.
#include "zub/handler/high_level/commands.hpp"

#include "core/agent/output.hpp"
#include "core/support/interrupt.hpp"
#include "zub/domain/bucket_ops.hpp"

namespace mirel::zub::high_level {

// The RbArgs go unread: this handler tests neither --force nor --confirm, so the gates must have
// run on the spec before it is called.
Result<int> handle_rb(GlobalArgs& g, const ZubClient& client, const cli::RbArgs&, const ObjectLocation& target) {
    auto env = delete_bucket(client, target.bucket);
    if (!env) {
        if (support::interrupted()) support::note_interrupted_request("delete", "zub://" + target.bucket);
        return fail(env.error());
    }
    // The envelope comes from delete_bucket, so its label is replaced by this command's.
    env->command = display_command(g.edition, "qo-zub rb");
    if (auto r = output_result(g, std::move(*env)); !r) return fail(r.error());
    return 0;
}

}  // namespace mirel::zub::high_level
