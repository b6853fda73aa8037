// qo-zub mb: make a bucket.
#include "zub/handler/high_level/commands.hpp"

#include "core/agent/output.hpp"
#include "zub/domain/bucket_ops.hpp"
#include "zub/handler/group_front.hpp"

namespace mirel::zub::high_level {

// `client` already signs for the command's own --region when one is given.
Result<int> handle_mb(GlobalArgs& g, const ZubClient& client, const cli::MbArgs& a, const ObjectLocation& target) {
    // Refused locally, so a bad bucket type never reaches the service.
    if (auto r = validate_choice_option("bucket-type", a.bucket_type, {"fns", "hns"}); !r) return fail(r.error());
    CreateBucketRequest req;
    req.bucket = target.bucket;
    // STANDARD is left unset in the request; any other storage class is passed on as given.
    if (a.storage_class != "STANDARD") req.storage_class = a.storage_class;
    req.acl = a.acl;
    req.az_redundancy = a.az_redundancy;
    req.bucket_type = a.bucket_type;
    // Set only when asked for, so without the option the field stays absent rather than false.
    if (a.bucket_object_lock_enabled) req.bucket_object_lock_enabled = true;
    auto env = create_bucket(client, req);
    if (!env) return fail(env.error());
    // Replaces the envelope's command name with the label displayed for this edition.
    env->command = display_command(g.edition, "qo-zub mb");
    if (auto r = output_result(g, std::move(*env)); !r) return fail(r.error());
    return 0;
}

}  // namespace mirel::zub::high_level
