// The eight control-plane groups, one row per subcommand: its describe text
// and the request it resolves to. The command text of a row is built from the
// group and subcommand words, so the two never disagree.
#include <deque>

#include <fmt/format.h>

#include "zub/handler/advanced/operation.hpp"

namespace mirel::zub::handler::advanced {

namespace {

using S = Source;
// Rows marked DP go to the bucket's own endpoint. build_operation resolves --bucket for them even
// when the path holds no {bucket} marker, as in /tags/{resource_krn}, and the bare bucket name
// becomes their confirmation target. A path of exactly /{bucket} is sent through
// execute_bucket_request, while any other DP path is joined to the bucket endpoint and sent as a
// raw request, so the spelling of the path decides the route as well.
constexpr EndpointKind DP = EndpointKind::DataPlane;
constexpr EndpointKind CP = EndpointKind::ControlPlane;

// A query key sent with an empty value, so F("imageStyle") becomes query["imageStyle"] = "".
// Source::Name is a filler here: build_operation handles a Flag before it resolves any source, so
// no --name is asked for. The empty value can still be replaced, because --query pairs are merged
// later: with F("job_type"), `--query job_type=x` leaves job_type set to x.
QuerySpec F(std::string_view name) { return {QuerySpec::Kind::Flag, name, Source::Name}; }
// A query key whose value must come from an argument. The key and the source are independent:
// P("datasetname", S::Name) reads --name, and P("job_id", S::Id) reads --id. The source is
// resolved before --query is merged, so `--query id=5` does not stand in for a missing --id. Use P
// just for required items; an optional one belongs in --query, since a missing source fails the
// whole operation.
QuerySpec P(std::string_view name, Source s) { return {QuerySpec::Kind::Param, name, s}; }
// Here the argument's value is itself the query key, sent with an empty value. With
// F("objectset-lifecycle") and K(S::ObjectSetName), `--object-set-name logs` gives the two keys
// objectset-lifecycle and logs, both empty. The spec has no name to look up, so operation_target
// passes over it. parameters() describes a Key as object-set-name whatever its source is, so a Key
// with another source needs a change there too.
QuerySpec K(Source s) { return {QuerySpec::Kind::Key, {}, s}; }

// One line of the table as it is written below, filled by position. The five text members have the
// same type, so swapping two of them still compiles and shows up as a wrong request or a wrong
// description. The views point at string literals, which last for the whole program; text built at
// run time would need an owner of its own, as the command strings have in group().
struct Row {
    // Chosen per row, not per group: the control group mixes both kinds, with create-url-cache on
    // the data plane and get-subscribe on the control plane. The value decides whether a bucket is
    // required, what the target text looks like and which endpoint the request is sent to.
    EndpointKind endpoint;
    // The verb must be unique in its group, because group_operation returns the first spec whose
    // command matches, and cli::accepts_subcommand must accept it too. The api text is more than a
    // label: advanced_body compares it exactly, so changing "CreateDataset" would silently drop
    // the TemplateId check. Each {marker} in path must be listed in kMarkers; an unlisted one is
    // copied into the request with its braces. A DELETE method makes the operation destructive and
    // puts it behind the confirmation step.
    std::string_view verb, text, api, method, path;
    // The order counts. Sources are resolved from left to right after the path has been filled, so
    // delete-template with a bucket but neither --tag nor --id reports --tag as missing. The same
    // order is used for the query items in the target text and in the describe output.
    std::vector<QuerySpec> query;
    // True makes --config required for a dry run and for a real run, while describe works without
    // it. False means that a given --config is not read at all, as with unbind-bucket. The value
    // also feeds the risk level and decides whether describe lists the config and Content-MD5
    // parameters.
    bool has_body;
};

// Splits each row into two lists that keep the same order: actions for the group's describe
// output, and specs for building requests. The rows are taken by value so that their query lists
// can be moved out. The shared deque has no lock of its own; it relies on group() being called
// just from the table's static initializer, which the language runs in one thread while others
// wait.
GroupRow group(std::string_view word, std::string_view description, std::vector<Row> rows) {
    // Command texts live as long as the table does.
    static std::deque<std::string> commands;
    // Both lists start empty and are filled in step below. The word is stored as given and
    // find_group compares it for equality, so it has to be spelled exactly as the caller's group
    // word.
    GroupRow g{word, description, {}, {}};
    // A mutable reference is needed, since the last step of the loop moves the query list out of
    // the row. With a const reference the move would compile but fall back to a copy.
    for (auto& r : rows) {
        // For word "ap" and verb "get" this stores "qo-zub ap get". group_operation formats the
        // typed words in the same pattern and compares the results, so both formats must change
        // together. A deque keeps existing elements in place when it grows at the end; a vector
        // would move its strings, and a short text kept inside the string object would leave
        // earlier views dangling. The deque is complete before the table is, so at exit it is
        // destroyed after it.
        const std::string& command = commands.emplace_back(fmt::format("qo-zub {} {}", word, r.verb));
        // The describe output of a whole group uses just this pair. The text is not handed to the
        // spec below, so a change of wording here cannot alter the request.
        g.actions.push_back({r.verb, r.text});
        // The member order differs from Row's: command and api come first, then endpoint, method
        // and path. Check the order when adding a member, as several neighbours are plain text and
        // would swap without an error. After the move r.query must not be read again; the other
        // members are still usable.
        g.specs.push_back({command, r.api, r.endpoint, r.method, r.path, std::move(r.query), r.has_body});
    }
    // Returning the group moves or elides it. The command strings are not part of it, so their
    // addresses do not change here.
    return g;
}

}  // namespace

// Gives access to the one table, which is built on the first call and shared from then on.
// find_group hands out pointers to its elements, so the vector must not be changed after it is
// built, and the const reference keeps callers to that. As an example of a lookup, `object-set
// get-quota --bucket b` finds the object-set group, then the spec "qo-zub object-set get-quota",
// and becomes GET /b with the query key objectsetquota.
const std::vector<GroupRow>& group_rows() {
    // The braces form an initializer list, whose elements are copied into the vector. The copies
    // stay valid because the command characters live in group()'s deque and not inside a row.
    // Several rows share method and path and differ by query alone: create-custom-endpoint and
    // create-custom-endpoint-token are both PUT on /caps/{name}/custom-endpoints, and the token
    // flag tells them apart. Leaving out such a flag would address the other operation. If
    // building throws, the next call starts again, and strings left from the failed attempt are
    // simply unused.
    static const std::vector<GroupRow> rows = {
        group("data-process", "Data processing APIs",
              {
                  {DP, "delete-image-style", "Delete image style", "DeleteBucketImageStyle", "DELETE", "/{bucket}", {F("imageStyle"), P("styleName", S::StyleName)}, false},
                  {DP, "get-image-style", "Get image style", "GetBucketImageStyle", "GET", "/{bucket}", {F("imageStyle"), P("styleName", S::StyleName)}, false},
                  {DP, "list-image-styles", "List image styles", "ListBucketImageStyle", "GET", "/{bucket}", {F("imageStyle")}, false},
                  {DP, "set-image-style", "Set image style with --config JSON", "PutBucketImageStyle", "PUT", "/{bucket}", {F("imageStyle"), P("styleName", S::StyleName)}, true},
                  {DP, "list-image-style-brief-infos", "List image style brief info", "ListBucketImageStyleBriefInfo", "GET", "/{bucket}", {F("imageStyleBriefInfo")}, false},
                  {DP, "list-image-style-contents", "List image style contents", "ListBucketImageStyleContent", "GET", "/{bucket}", {F("imageStyleContent")}, false},
                  {DP, "set-image-protect-rule", "Set original image protect rule", "PutOriginalImageProtectRule", "PUT", "/{bucket}", {F("originalImageProtect")}, true},
                  {DP, "get-image-protect-rule", "Get original image protect rule", "GetOriginalImageProtectRule", "GET", "/{bucket}", {F("originalImageProtect")}, false},
                  {DP, "set-image-style-separator", "Set image style separator", "PutImageStyleSeparator", "PUT", "/{bucket}", {F("imageStyleSeparator")}, true},
                  {DP, "get-image-style-separator", "Get image style separator", "GetImageStyleSeparator", "GET", "/{bucket}", {F("imageStyleSeparator")}, false},
                  {DP, "set-private-m3u8-rule", "Set private M3U8 rule", "PutPrivateM3U8Rule", "PUT", "/{bucket}", {F("privateM3U8")}, true},
                  {DP, "get-private-m3u8-rule", "Get private M3U8 rule", "GetPrivateM3U8Rule", "GET", "/{bucket}", {F("privateM3U8")}, false},
                  {DP, "set-blind-watermark-rule", "Set blind watermark rule", "PutBlindWatermarkRule", "PUT", "/{bucket}", {F("blindWatermark")}, true},
                  {DP, "get-blind-watermark-rule", "Get blind watermark rule", "GetBlindWatermarkRule", "GET", "/{bucket}", {F("blindWatermark")}, false},
                  {DP, "delete-workflow", "Delete workflow", "DeleteBucketWorkflow", "DELETE", "/{bucket}", {F("workflow")}, false},
                  {DP, "get-workflow", "Get workflow", "GetBucketWorkflow", "GET", "/{bucket}", {F("workflow")}, false},
                  {DP, "set-workflow", "Set workflow", "PutBucketWorkflow", "PUT", "/{bucket}", {F("workflow")}, true},
                  {DP, "get-workflow-execution", "Get workflow execution", "GetWorkflowExecution", "GET", "/{bucket}", {F("workflow_execution"), P("id", S::Id)}, false},
                  {DP, "list-workflow-executions", "List workflow executions", "ListWorkflowExecution", "GET", "/{bucket}", {F("workflow_execution")}, false},
                  {DP, "delete-template", "Delete process template", "DeleteDataProcessTemplate", "DELETE", "/{bucket}", {F("process_template"), P("tag", S::Tag), P("id", S::Id)}, false},
                  {DP, "get-template", "Get process template", "GetDataProcessTemplate", "GET", "/{bucket}", {F("process_template"), P("tag", S::Tag)}, false},
                  {DP, "set-template", "Set process template", "PutDataProcessTemplate", "PUT", "/{bucket}", {F("process_template")}, true},
                  {DP, "create-audit-job", "Create audit job", "CreateAuditJobs", "POST", "/{bucket}", {F("audit_jobs"), F("job_type")}, true},
                  {DP, "create-doc-job", "Create document job", "CreateDocProcessJobs", "POST", "/{bucket}", {F("doc_jobs"), F("job_type")}, true},
                  {DP, "create-file-job", "Create file job", "CreateFileProcessJobs", "POST", "/{bucket}", {F("file_jobs"), F("job_type")}, true},
                  {DP, "create-media-job", "Create media job", "CreateMediaProcessJobs", "POST", "/{bucket}", {F("media_jobs"), F("job_type")}, true},
                  {DP, "get-job", "Get data process job", "GetDataProcessJob", "GET", "/{bucket}", {F("job_type"), P("job_id", S::Id)}, false},
                  {DP, "list-jobs", "List data process jobs", "ListDataProcessJobs", "GET", "/{bucket}", {F("job_type")}, false},
                  {DP, "delete-increment-audit", "Delete increment audit", "DeleteBucketIncrementAudit", "DELETE", "/{bucket}", {F("increment_audit")}, false},
                  {DP, "get-audit", "Get audit", "GetBucketAudit", "GET", "/{bucket}", {F("audit")}, false},
                  {DP, "get-increment-audit", "Get increment audit", "GetBucketIncrementAudit", "GET", "/{bucket}", {F("increment_audit")}, false},
                  {DP, "list-audits", "List audits", "ListBucketAudits", "GET", "/{bucket}", {F("audits")}, false},
                  {DP, "list-increment-audits", "List increment audits", "ListBucketIncrementAudits", "GET", "/{bucket}", {F("increment_audits")}, false},
                  {DP, "create-increment-audit", "Create increment audit", "PostBucketIncrementAudit", "POST", "/{bucket}", {F("increment_audit")}, true},
                  {DP, "create-audit", "Create audit", "PutBucketAudit", "PUT", "/{bucket}", {F("audit")}, true},
              }),
        group("object-set", "Object set APIs",
              {
                  {DP, "delete", "Delete object set", "DeleteObjectSet", "DELETE", "/{bucket}", {F("objectset")}, false},
                  {DP, "delete-lifecycle", "Delete object set lifecycle", "DeleteObjectSetLifecycle", "DELETE", "/{bucket}", {F("objectset-lifecycle"), K(S::ObjectSetName)}, false},
                  {DP, "delete-lifecycle-by-tag", "Delete object set lifecycle by tag", "DeleteObjectSetLifecycleByTag", "DELETE", "/{bucket}", {F("objectset-lifecycle-bytag")}, false},
                  {DP, "delete-quota-by-tag", "Delete object set quota by tag", "DeleteObjectSetQuotaByTag", "DELETE", "/{bucket}", {F("objectsetquotabytag")}, false},
                  {DP, "get", "Get object set", "GetObjectSet", "GET", "/{bucket}", {F("objectset")}, false},
                  {DP, "list", "List object sets", "ListObjectSet", "GET", "/{bucket}", {F("objectsets")}, false},
                  {DP, "set", "Set object set via --config JSON", "PutObjectSet", "PUT", "/{bucket}", {F("objectset")}, true},
                  {DP, "get-global", "Get bucket object-set configuration", "GetBucketObjectSetConfiguration", "GET", "/{bucket}", {F("objectsetconfiguration")}, false},
                  {DP, "set-global", "Set bucket object-set configuration", "PutBucketObjectSetConfiguration", "PUT", "/{bucket}", {F("objectsetconfiguration")}, true},
                  {DP, "get-endpoint", "Get object set endpoint", "GetObjectSetEndPoint", "GET", "/{bucket}", {F("objectsetendpoint")}, false},
                  {DP, "get-lifecycle", "Get object set lifecycle", "GetObjectSetLifecycle", "GET", "/{bucket}", {F("objectset-lifecycle"), K(S::ObjectSetName)}, false},
                  {DP, "get-lifecycle-by-tag", "Get object set lifecycle by tag", "GetObjectSetLifecycleByTag", "GET", "/{bucket}", {F("objectset-lifecycle-bytag")}, false},
                  {DP, "set-lifecycle", "Set object set lifecycle", "PutObjectSetLifecycle", "PUT", "/{bucket}", {F("objectset-lifecycle"), K(S::ObjectSetName)}, true},
                  {DP, "set-lifecycle-by-tag", "Set object set lifecycle by tag", "PutObjectSetLifecycleByTag", "PUT", "/{bucket}", {F("objectset-lifecycle-bytag")}, true},
                  {DP, "get-quota", "Get object set quota", "GetObjectSetQuota", "GET", "/{bucket}", {F("objectsetquota")}, false},
                  {DP, "get-quota-by-tag", "Get object set quota by tag", "GetObjectSetQuotaByTag", "GET", "/{bucket}", {F("objectsetquotabytag")}, false},
                  {DP, "set-quota", "Set object set quota", "PutObjectSetQuota", "PUT", "/{bucket}", {F("objectsetquota")}, true},
                  {DP, "set-quota-by-tag", "Set object set quota by tag", "PutObjectSetQuotaByTag", "PUT", "/{bucket}", {F("objectsetquotabytag")}, true},
                  {DP, "get-storage", "Get object set storage", "GetObjectSetStorage", "GET", "/{bucket}", {F("objectsetstorage")}, false},
                  {DP, "get-tagging", "Get object set tagging", "GetObjectSetTagging", "GET", "/{bucket}", {F("objectsettagging")}, false},
                  {DP, "set-tagging", "Set object set tagging", "PutObjectSetTagging", "PUT", "/{bucket}", {F("objectsettagging")}, true},
              }),
        group("accelerator", "Accelerator control-plane APIs",
              {
                  {CP, "delete", "Delete accelerator", "DeleteAccelerator", "DELETE", "/accelerator", {P("id", S::Id)}, false},
                  {CP, "delete-evict-job", "Delete evict job", "DeleteAcceleratorEvictJob", "DELETE", "/accelerator/evictJob", {P("jobId", S::JobId)}, false},
                  {CP, "delete-prefetch-job", "Delete prefetch job", "DeleteAcceleratorPrefetchJob", "DELETE", "/accelerator/prefetchJob", {P("jobId", S::JobId)}, false},
                  {CP, "get", "Get accelerator", "GetAccelerator", "GET", "/accelerator", {P("id", S::Id)}, false},
                  {CP, "get-evict-job", "Get evict job", "GetAcceleratorEvictJob", "GET", "/accelerator/evictJob", {P("jobId", S::JobId)}, false},
                  {CP, "get-prefetch-job", "Get prefetch job", "GetAcceleratorPrefetchJob", "GET", "/accelerator/prefetchJob", {P("jobId", S::JobId)}, false},
                  {CP, "list", "List accelerators", "ListAccelerator", "GET", "/accelerator", {}, false},
                  {CP, "create", "Create accelerator", "PutAccelerator", "POST", "/accelerator", {P("name", S::Name), P("region", S::Region)}, true},
                  {CP, "bind-bucket", "Bind bucket to accelerator", "BindAcceleratorBucket", "PUT", "/accelerator/{accelerator_id}/bucket/{bucket_name}", {}, true},
                  {CP, "unbind-bucket", "Unbind bucket from accelerator", "UnbindAcceleratorBucket", "DELETE", "/accelerator/{accelerator_id}/bucket/{bucket_name}", {}, false},
                  {CP, "get-bandwidth", "Get bandwidth quota", "GetBandwidthQuota", "GET", "/accelerator/bandwidth", {P("az", S::Az)}, false},
                  {CP, "get-capacity", "Get capacity quota", "GetCapacityQuota", "GET", "/accelerator/capacity", {P("az", S::Az)}, false},
                  {CP, "list-az", "List availability zones", "ListAz", "GET", "/accelerator/az", {P("region", S::Region)}, false},
                  {CP, "list-evict-jobs", "List evict jobs", "ListAcceleratorEvictJob", "GET", "/accelerator/evictJob", {P("acceleratorId", S::AcceleratorId)}, false},
                  {CP, "list-prefetch-jobs", "List prefetch jobs", "ListAcceleratorPrefetchJob", "GET", "/accelerator/prefetchJob", {P("acceleratorId", S::AcceleratorId)}, false},
                  {CP, "list-prefetch-records", "List prefetch records", "ListAcceleratorPrefetchRecord", "GET", "/accelerator/prefetchRecord", {P("jobId", S::JobId)}, false},
                  {CP, "list-for-bucket", "List accelerators bound to bucket", "ListBindAcceleratorForBucket", "GET", "/bucket/{bucket_name}/accelerator", {}, false},
                  {CP, "list-binded-aps", "List access points bound to accelerator", "ListBindAccessPointForAccelerator", "GET", "/accelerator/{accelerator}/accesspoint", {}, false},
                  {CP, "list-binded-buckets", "List buckets bound to accelerator", "ListBindBucketForAccelerator", "GET", "/accelerator/{accelerator_id}/bucket", {}, false},
                  {CP, "create-prefetch-job", "Create prefetch job", "PutAcceleratorPrefetchJob", "POST", "/accelerator/prefetchJob", {P("acceleratorId", S::AcceleratorId)}, true},
                  {CP, "create-evict-job", "Create evict job", "PutAcceleratorEvictJob", "POST", "/accelerator/evictJob", {P("acceleratorId", S::AcceleratorId)}, true},
              }),
        group("mrap", "Multi-region access point APIs",
              {
                  {CP, "delete", "Delete MRAP", "DeleteMultiRegionAccessPoint", "DELETE", "/mrap", {P("name", S::Name)}, false},
                  {CP, "get", "Get MRAP", "GetMultiRegionAccessPoint", "GET", "/mrap", {P("name", S::Name)}, false},
                  {CP, "get-mirror", "Get MRAP mirror", "GetMultiRegionAccessPointMirrorBack", "GET", "/mrap/mirror", {P("alias", S::Alias)}, false},
                  {CP, "list", "List MRAPs", "ListMultiRegionAccessPoints", "GET", "/mrap", {}, false},
                  {CP, "create", "Create MRAP", "CreateMultiRegionAccessPoint", "POST", "/mrap", {P("name", S::Name)}, true},
                  {CP, "get-policy", "Get MRAP policy", "GetMultiRegionAccessPointPolicy", "GET", "/mrap/{name}/policy", {}, false},
                  {CP, "set-policy", "Set MRAP policy", "PutMultiRegionAccessPointPolicy", "PUT", "/mrap/{name}/policy", {}, true},
                  {CP, "delete-policy", "Delete MRAP policy", "DeleteMultiRegionAccessPointPolicy", "DELETE", "/mrap/{name}/policy", {}, false},
                  {CP, "delete-mirror", "Delete MRAP mirror", "DeleteMultiRegionAccessPointMirrorBack", "DELETE", "/mrap/mirror", {P("alias", S::Alias)}, false},
                  {CP, "set-mirror", "Set MRAP mirror", "PutMultiRegionAccessPointMirrorBack", "PUT", "/mrap/mirror", {P("alias", S::Alias)}, true},
                  {CP, "get-routes", "Get MRAP routes", "GetMultiRegionAccessPointRoutes", "GET", "/mrap/routes", {P("alias", S::Alias)}, false},
                  {CP, "create-routes", "Submit MRAP routes", "SubmitMultiRegionAccessPointRoutes", "PATCH", "/mrap/routes", {P("alias", S::Alias)}, true},
                  {CP, "list-accelerators", "List accelerators for MRAP", "ListAcceleratorForMultiRegionAccessPoint", "GET", "/mrap/{name}/accelerator", {}, false},
                  {CP, "list-mraps-for-accelerator", "List MRAPs for accelerator", "ListMultiRegionAccessPointForAccelerator", "GET", "/accelerator/{accelerator}/mrap", {}, false},
                  {CP, "bind-accelerator", "Bind accelerator", "BindAcceleratorWithMultiRegionAccessPoint", "PUT", "/accelerator/{accelerator}/mrap/{alias}", {}, true},
                  {CP, "unbind-accelerator", "Unbind accelerator", "UnBindAcceleratorWithMultiRegionAccessPoint", "DELETE", "/accelerator/{accelerator}/mrap/{alias}", {}, false},
              }),
        group("ap", "Access point APIs",
              {
                  {CP, "delete", "Delete access point", "DeleteAccessPoint", "DELETE", "/accesspoint/{name}", {}, false},
                  {CP, "get", "Get access point", "GetAccessPoint", "GET", "/accesspoint/{name}", {}, false},
                  {CP, "list", "List access points", "ListAccessPoints", "GET", "/accesspoint", {}, false},
                  {CP, "create", "Create access point", "CreateAccessPoint", "PUT", "/accesspoint/{name}", {}, true},
                  {CP, "get-policy", "Get access point policy", "GetAccessPointPolicy", "GET", "/accesspoint/{name}/policy", {}, false},
                  {CP, "set-policy", "Set access point policy", "PutAccessPointPolicy", "PUT", "/accesspoint/{name}/policy", {}, true},
                  {CP, "delete-policy", "Delete access point policy", "DeleteAccessPointPolicy", "DELETE", "/accesspoint/{name}/policy", {}, false},
                  {CP, "bind-accelerator", "Bind accelerator", "BindAcceleratorWithAccessPoint", "PUT", "/accesspoint/{name}/accelerator/{accelerator}", {}, true},
                  {CP, "unbind-accelerator", "Unbind accelerator", "UnbindAcceleratorWithAccessPoint", "DELETE", "/accesspoint/{name}/accelerator/{accelerator}", {}, false},
                  {CP, "list-accelerators", "List bound accelerators", "ListBindAcceleratorForAccessPoint", "GET", "/accesspoint/{name}/accelerator", {}, false},
              }),
        group("cap", "Converged access point APIs",
              {
                  {CP, "delete", "Delete converged access point", "DeleteConvergedAccessPoint", "DELETE", "/caps/{name}", {}, false},
                  {CP, "get", "Get converged access point", "GetConvergedAccessPoint", "GET", "/caps/{name}", {}, false},
                  {CP, "list", "List converged access points", "ListConvergedAccessPoints", "GET", "/caps", {}, false},
                  {CP, "create", "Create converged access point", "CreateConvergedAccessPoint", "PUT", "/caps", {}, true},
                  {CP, "create-custom-endpoint", "Create custom endpoint", "PutConvergedAccessPointCustomEndpoint", "PUT", "/caps/{name}/custom-endpoints", {}, true},
                  {CP, "delete-custom-endpoint", "Delete custom endpoint", "DeleteConvergedAccessPointCustomEndpoint", "DELETE", "/caps/{name}/custom-endpoints", {P("domain", S::Domain)}, false},
                  {CP, "get-custom-endpoint-token", "Get custom endpoint token", "GetConvergedAccessPointCustomEndpointToken", "GET", "/caps/{name}/custom-endpoints", {F("token")}, false},
                  {CP, "create-custom-endpoint-token", "Create custom endpoint token", "PutConvergedAccessPointCustomEndpointToken", "PUT", "/caps/{name}/custom-endpoints", {F("token")}, true},
                  {CP, "create-object-set", "Create object set binding", "PutConvergedAccessPointObjectSet", "PUT", "/caps/{name}/object-sets", {}, true},
              }),
        group("dataset", "Intelligent retrieval dataset APIs",
              {
                  {CP, "delete", "Delete dataset", "DeleteDataset", "DELETE", "/dataset", {P("datasetname", S::Name)}, false},
                  {CP, "get", "Get dataset", "GetDataset", "GET", "/dataset", {P("datasetname", S::Name)}, false},
                  {CP, "list", "List datasets", "ListDatasets", "GET", "/datasets", {}, false},
                  {CP, "create", "Create dataset", "CreateDataset", "POST", "/dataset", {}, true},
                  {CP, "update", "Update dataset", "UpdateDataset", "PUT", "/dataset", {}, true},
                  {CP, "query", "Query dataset", "QueryDataset", "POST", "/datasetquery", {}, true},
                  {CP, "create-binding", "Create dataset binding", "CreateDatasetBinding", "POST", "/datasetbinding", {}, true},
                  {CP, "delete-binding", "Delete dataset binding", "DeleteDatasetBinding", "DELETE", "/datasetbinding", {}, false},
                  {CP, "get-binding", "Get dataset binding", "GetDatasetBinding", "GET", "/datasetbinding", {}, false},
                  {CP, "list-bindings", "List dataset bindings", "ListDatasetBindings", "GET", "/datasetbindings", {}, false},
                  {CP, "list-templates", "List templates", "ListTemplates", "GET", "/templates", {}, false},
              }),
        group("control", "Control-plane APIs",
              {
                  {DP, "create-url-cache", "Create URL cache on Data Plane", "CreateUrlCache", "POST", "/{bucket}", {F("url_cache")}, true},
                  {DP, "delete-url-cache", "Delete URL cache on Data Plane", "DeleteUrlCache", "DELETE", "/{bucket}", {F("url_cache")}, false},
                  {CP, "get-subscribe", "Get subscribe configuration", "GetSubscribeConfiguration", "GET", "/", {F("subscribeconfiguration")}, false},
                  {CP, "set-subscribe", "Set subscribe configuration", "PutSubscribeConfiguration", "PUT", "/", {F("subscribeconfiguration")}, true},
                  {CP, "delete-subscribe", "Delete subscribe configuration", "DeleteSubscribeConfiguration", "DELETE", "/", {F("subscribeconfiguration")}, false},
                  {CP, "create-batch-job", "Create batch job", "CreateJob", "POST", "/jobs", {}, true},
                  {CP, "get-batch-job", "Get batch job", "DescribeJob", "GET", "/jobs/{job_id}", {}, false},
                  {CP, "list-batch-jobs", "List batch jobs", "ListJobs", "GET", "/jobs", {}, false},
                  {CP, "delete-batch-job", "Delete batch job", "DeleteJob", "DELETE", "/jobs/{job_id}", {}, false},
                  {CP, "set-batch-job-priority", "Update batch job priority", "UpdateJobPriority", "POST", "/jobs/{job_id}/priority", {}, true},
                  {CP, "set-batch-job-status", "Update batch job status", "UpdateJobStatus", "POST", "/jobs/{job_id}/status", {}, true},
                  {CP, "get-lens", "Get storage lens", "GetStorageLensConfiguration", "GET", "/storagelens", {P("id", S::Id)}, false},
                  {CP, "set-lens", "Set storage lens", "PutStorageLensConfiguration", "PUT", "/storagelens", {P("id", S::Id)}, true},
                  {CP, "list-lens", "List storage lenses", "ListStorageLensConfigurations", "GET", "/storagelens", {}, false},
                  {CP, "delete-lens", "Delete storage lens", "DeleteStorageLensConfiguration", "DELETE", "/storagelens", {P("id", S::Id)}, false},
                  {CP, "get-qos-policy", "Get QoS policy", "GetQosPolicy", "GET", "/qospolicy", {}, false},
                  {CP, "set-qos-policy", "Set QoS policy", "PutQosPolicy", "PUT", "/qospolicy", {}, true},
                  {CP, "delete-qos-policy", "Delete QoS policy", "DeleteQosPolicy", "DELETE", "/qospolicy", {}, false},
                  {DP, "list-resource-tags", "List resource tags on Data Plane", "ListTagsForResource", "GET", "/tags/{resource_krn}", {}, false},
                  {DP, "set-resource-tag", "Set resource tag on Data Plane", "TagResource", "POST", "/tags/{resource_krn}", {}, true},
                  {DP, "delete-resource-tag", "Delete resource tag on Data Plane", "UntagResource", "DELETE", "/tags/{resource_krn}", {P("tagKeys", S::TagKeys)}, false},
              }),
    };
    // The reference stays valid until static objects are destroyed at exit. Code that runs later
    // than that, such as the destructor of an object made before the table, must not use it or
    // pointers taken from it.
    return rows;
}

}  // namespace mirel::zub::handler::advanced
