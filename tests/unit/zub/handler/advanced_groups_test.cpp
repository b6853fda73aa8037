// The control-plane groups' one table, the requests their rows resolve to,
// the body rules and what a delete asks the user to confirm.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

#include "core/agent/confirm.hpp"
#include "support/test_support.hpp"
#include "zub/cli/low_level_groups.hpp"
#include "zub/handler/advanced/operation.hpp"
#include "zub/handler/confirm_gate.hpp"

namespace mirel::zub::handler::advanced {
namespace {

using cli::GenericArgs;

Result<AdvancedOperation> build(std::string_view group, std::string_view verb, const GenericArgs& a,
                                const std::optional<std::string>& region = std::nullopt) {
    const GroupRow* g = find_group(group);
    if (!g) return fail(CliError::validation("no such group"));
    return group_operation(*g, verb, a, region);
}

// Every option filled, so that each row builds.
GenericArgs all_options() {
    GenericArgs a;
    a.name = a.bucket = a.id = a.style_name = a.job_id = a.alias = a.accelerator = a.accelerator_id = a.bucket_name =
        a.domain = a.az = a.region = a.resource_krn = a.tag_keys = a.tag = a.object_set_name = a.object = "v1";
    a.config = R"({"Tag":"Watermark","TemplateId":"t","Separator":["-"]})";
    return a;
}

TEST(AdvancedTableTest, OneRowPerWordAndRiskFollowsTheMethod) {
    const std::map<std::string_view, std::size_t> sizes = {{"ap", 10},          {"cap", 9},          {"mrap", 16},
                                                           {"accelerator", 21}, {"dataset", 11},     {"object-set", 21},
                                                           {"control", 21},     {"data-process", 35}};
    std::size_t total = 0;
    for (const auto& g : group_rows()) {
        SCOPED_TRACE(g.word);
        ASSERT_EQ(g.specs.size(), g.actions.size());
        EXPECT_EQ(g.specs.size(), sizes.at(g.word));
        total += g.specs.size();
        const auto* words = cli::find_low_level_group(g.word);
        ASSERT_TRUE(words);
        std::set<std::string_view> seen;
        for (std::size_t i = 0; i < g.specs.size(); ++i) {
            const auto& s = g.specs[i];
            const auto verb = g.actions[i].name;
            SCOPED_TRACE(s.command);
            EXPECT_TRUE(seen.insert(verb).second) << "two rows for one word";
            EXPECT_TRUE(cli::accepts_subcommand(*words, verb));
            EXPECT_EQ(s.command, "qo-zub " + std::string(g.word) + " " + std::string(verb));
            EXPECT_EQ(s.description(), s.api);
            if (g.word == "object-set" || g.word == "data-process") {
                EXPECT_EQ(s.endpoint, EndpointKind::DataPlane);
                EXPECT_EQ(s.path, "/{bucket}");
            }
            if (g.word == "ap" || g.word == "cap" || g.word == "mrap" || g.word == "accelerator" ||
                g.word == "dataset") {
                EXPECT_EQ(s.endpoint, EndpointKind::ControlPlane);
            }
            auto op = build_operation(s, all_options(), std::nullopt);
            ASSERT_TRUE(op) << op.error().message();
            const bool del = s.method == "DELETE";
            EXPECT_EQ(op->destructive, del);
            EXPECT_EQ(operation_risk(*op), del ? RiskLevel::High : s.has_body ? RiskLevel::Medium : RiskLevel::Low);
            EXPECT_EQ(op->bucket.has_value(), s.endpoint == EndpointKind::DataPlane);
        }
        EXPECT_EQ(seen.size(), words->verbs.size());
    }
    EXPECT_EQ(total, 144u);
}

struct BuildCase {
    std::string group, verb;
    std::function<void(GenericArgs&)> set;
    std::optional<std::string> region;
    std::string expect;  // "METHOD path query-json" or the error message
};

std::string shape(const AdvancedOperation& op) {
    nlohmann::json q = nlohmann::json::object();
    for (const auto& [k, v] : op.query) q[k] = v;
    return std::string(op.spec.method) + " " + op.path + " " + q.dump();
}

TEST(AdvancedBuildTableTest, RowsResolveToTheirRequests) {
    const BuildCase cases[] = {
        {"ap", "list", [](auto&) {}, {}, R"(GET /accesspoint {})"},
        {"cap",
         "get-custom-endpoint-token",
         [](auto& a) { a.name = "c1"; },
         {},
         R"(GET /caps/c1/custom-endpoints {"token":""})"},
        {"cap", "delete-custom-endpoint", [](auto&) {}, {}, "missing required --name"},
        {"cap", "delete-custom-endpoint", [](auto& a) { a.name = "c"; }, {}, "missing required --domain"},
        // Marker order, not template order.
        {"mrap", "unbind-accelerator", [](auto&) {}, {}, "missing required --alias"},
        {"mrap", "bind-accelerator", [](auto& a) { a.alias = "m"; }, {}, "missing required --accelerator"},
        {"mrap",
         "unbind-accelerator",
         [](auto& a) { a.alias = "m", a.accelerator = "x"; },
         {},
         R"(DELETE /accelerator/x/mrap/m {})"},
        // Values go into the path as given, each filled once: a value that
        // holds another marker stays as written.
        {"mrap",
         "unbind-accelerator",
         [](auto& a) { a.alias = "{accelerator}", a.accelerator = "x:y"; },
         {},
         R"(DELETE /accelerator/x:y/mrap/{accelerator} {})"},
        {"ap", "get", [](auto& a) { a.name = "a/b c%41"; }, {}, R"(GET /accesspoint/a/b c%41 {})"},
        {"control",
         "list-resource-tags",
         [](auto& a) { a.bucket = "b", a.resource_krn = "krn:ab"; },
         {},
         R"(GET /tags/krn:ab {})"},
        {"accelerator", "unbind-bucket", [](auto& a) { a.bucket_name = "b"; }, {}, "missing required --accelerator-id"},
        {"mrap",
         "delete",
         [](auto& a) { a.name = "m", a.query = {"name=other"}; },
         {},
         R"(DELETE /mrap {"name":"other"})"},
        // Job id falls back to --id; --job-id wins.
        {"control", "get-batch-job", [](auto& a) { a.id = "7"; }, {}, R"(GET /jobs/7 {})"},
        {"control", "get-batch-job", [](auto& a) { a.id = "7", a.job_id = "8"; }, {}, R"(GET /jobs/8 {})"},
        {"control", "delete-batch-job", [](auto&) {}, {}, "missing required --job-id/--id"},
        {"accelerator",
         "get-evict-job",
         [](auto& a) { a.id = "j1"; },
         {},
         R"(GET /accelerator/evictJob {"jobId":"j1"})"},
        {"data-process", "get-job", [](auto& a) { a.bucket = "b", a.job_id = "j1"; }, {}, "missing required --id"},
        {"data-process",
         "get-job",
         [](auto& a) { a.bucket = "b", a.id = "j1"; },
         {},
         R"(GET /b {"job_id":"j1","job_type":""})"},
        // Region: --region, else the fallback, else an error; --query wins.
        {"accelerator", "list-az", [](auto&) {}, "r1", R"(GET /accelerator/az {"region":"r1"})"},
        {"accelerator", "list-az", [](auto& a) { a.region = "r2"; }, "r1", R"(GET /accelerator/az {"region":"r2"})"},
        {"accelerator", "list-az", [](auto&) {}, {}, "missing required --region"},
        {"accelerator", "list-az", [](auto& a) { a.query = {"region=r3"}; }, "r1",
         R"(GET /accelerator/az {"region":"r3"})"},
        // Key sources.
        {"object-set", "get-lifecycle", [](auto&) {}, {}, "missing required --bucket"},
        {"object-set", "get-lifecycle", [](auto& a) { a.bucket = "b1"; }, {}, "missing required --object-set-name"},
        {"object-set",
         "get-lifecycle",
         [](auto& a) { a.bucket = "b1", a.object_set_name = "s1"; },
         {},
         R"(GET /b1 {"objectset-lifecycle":"","s1":""})"},
        {"data-process",
         "delete-template",
         [](auto& a) { a.bucket = "b1", a.id = "t1"; },
         {},
         "missing required --tag"},
        {"data-process",
         "create-media-job",
         [](auto& a) { a.bucket = "b1", a.config = "{}", a.job_type = "x"; },
         {},
         R"(POST /b1 {"job_type":"","media_jobs":""})"},
        {"control", "list-resource-tags", [](auto& a) { a.resource_krn = "r"; }, {}, "missing required --bucket"},
        {"control",
         "delete-resource-tag",
         [](auto& a) { a.resource_krn = "r", a.bucket = "b1", a.tag_keys = "k1,k2"; },
         {},
         R"(DELETE /tags/r {"tagKeys":"k1,k2"})"},
        {"dataset", "get", [](auto& a) { a.name = "d1"; }, {}, R"(GET /dataset {"datasetname":"d1"})"},
        {"control", "get-subscribe", [](auto&) {}, {}, R"(GET / {"subscribeconfiguration":""})"},
        // k=v items.
        {"ap", "list", [](auto& a) { a.query = {"novalue"}; }, {}, "--query expects k=v, got 'novalue'"},
        {"ap", "list", [](auto& a) { a.header = {"x-a"}; }, {}, "--header expects k=v, got 'x-a'"},
        {"ap",
         "list",
         [](auto& a) {
             a.query = {"a=b=c", "=v"};
         },
         {},
         R"(GET /accesspoint {"":"v","a":"b=c"})"},
    };
    for (const auto& c : cases) {
        GenericArgs a;
        c.set(a);
        SCOPED_TRACE(c.group + " " + c.verb + " -> " + c.expect);
        auto op = build(c.group, c.verb, a, c.region);
        EXPECT_EQ(op ? shape(*op) : op.error().message(), c.expect);
    }
}

TEST(AdvancedBuildTableTest, HeadersTheSignerOwnsAreRefused) {
    for (std::string h : {"authorization", "Host", "X-Zub-Date", "x-zub-content-sha256", "X-ZUB-SECURITY-TOKEN"}) {
        GenericArgs a;
        a.header = {h + "=x"};
        auto op = build("ap", "list", a);
        ASSERT_FALSE(op) << h;
        EXPECT_EQ(op.error().message(), "--header '" + h + "' is set by the request signer and cannot be given");
    }
    GenericArgs a;
    a.header = {"X-A=1", "X-A=2"};
    a.content_md5 = "m";
    auto op = build("ap", "list", a);
    ASSERT_TRUE(op);
    EXPECT_EQ(op->headers, (StrMap{{"Content-MD5", "m"}, {"X-A", "2"}}));
}

TEST(AdvancedBodyTest, ConfigBodiesCarryOnlyTheGivenHeaders) {
    GenericArgs a;
    a.name = "p";
    a.config = "not json";
    auto op = build("ap", "set-policy", a);
    ASSERT_TRUE(op);
    EXPECT_EQ(*op->body, "not json");
    EXPECT_TRUE(op->headers.empty());
    a.content_md5 = "m";
    op = build("ap", "set-policy", a);
    ASSERT_TRUE(op);
    EXPECT_EQ(op->headers, (StrMap{{"Content-MD5", "m"}}));
    a.content_md5.reset();
    a.header = {"Content-Type=text/plain"};
    op = build("ap", "set-policy", a);
    ASSERT_TRUE(op);
    EXPECT_EQ(op->headers, (StrMap{{"Content-Type", "text/plain"}}));
    // A row without a body ignores --config.
    op = build("ap", "get", a);
    ASSERT_TRUE(op);
    EXPECT_FALSE(op->body);

    test::TempDir dir;
    auto file = dir.write("c.json", R"({"b":1,"a":2})");
    a.header.clear();
    a.config = "file://" + file.string();
    op = build("ap", "set-policy", a);
    ASSERT_TRUE(op);
    EXPECT_EQ(*op->body, R"({"b":1,"a":2})");
    // A body sent as read refuses a name of nothing there; a body a rule
    // parses takes such a name as its text, which fails as JSON.
    a.config = "file://" + (dir / "missing.json").string();
    op = build("ap", "set-policy", a);
    ASSERT_FALSE(op);
    EXPECT_EQ(op.error().variant(), CliError::Variant::Io);
    const std::pair<std::string, std::string> rules[] = {{"accelerator", "create"},
                                                         {"ap", "create"},
                                                         {"data-process", "set-image-style-separator"},
                                                         {"data-process", "set-template"},
                                                         {"dataset", "create"}};
    for (const auto& [group, verb] : rules) {
        for (const std::string& config : {a.config.value(), "@" + (dir / "missing.json").string()}) {
            GenericArgs b;
            b.bucket = "b1";
            b.name = "n";
            b.config = config;
            op = build(group, verb, b, "r1");
            ASSERT_FALSE(op) << verb;
            EXPECT_EQ(op.error().variant(), CliError::Variant::ValidationError) << verb;
            const std::string start =
                fmt::format("qo-zub {} {} request body must be valid JSON: expected value at line 1 column ", group, verb);
            EXPECT_TRUE(op.error().message().starts_with(start)) << op.error().message();
        }
    }
    // An existing file is read for a rule as for any body.
    GenericArgs c;
    c.name = "n";
    c.config = "file://" + dir.write("ap.json", R"({"NetworkOrigin":"VPC"})").string();
    op = build("ap", "create", c);
    ASSERT_TRUE(op) << op.error().message();
    EXPECT_EQ(*op->body, R"({"NetworkOrigin":"vpc"})");
}

struct BodyCase {
    std::string group, verb, config;
    std::function<void(GenericArgs&)> set;
    std::string expect;  // body sent, or the error message
};

TEST(AdvancedBodyTest, TheFiveRules) {
    auto none = [](GenericArgs&) {};
    const BodyCase cases[] = {
        // Accelerator create: Region and Az checked and filled.
        {"accelerator", "create", R"({"Name":"n"})", [](auto& a) { a.az = "a1"; },
         R"({"Az":"a1","Name":"n","Region":"r1"})"},
        {"accelerator", "create", R"({"Region":7,"Az":"z"})", none, R"({"Az":"z","Region":"r1"})"},
        {"accelerator", "create", R"({"Region":"r2"})", none,
         "qo-zub accelerator create has conflicting Region: --config uses `r2` but CLI/profile resolves `r1`"},
        {"accelerator", "create", R"({"Region":"r2"})", [](auto& a) { a.region = "r2"; }, R"({"Region":"r2"})"},
        {"accelerator", "create", R"({"Az":"z2"})", [](auto& a) { a.az = "z1"; },
         "qo-zub accelerator create has conflicting Az: --config uses `z2` but CLI/profile resolves `z1`"},
        // The body's Region is --region's or the profile's, whatever --query sends.
        {"accelerator", "create", R"({})", [](auto& a) { a.query = {"region=r3"}; }, R"({"Region":"r1"})"},
        {"accelerator", "create", R"({"Region":"r3"})", [](auto& a) { a.query = {"region=r3"}; },
         "qo-zub accelerator create has conflicting Region: --config uses `r3` but CLI/profile resolves `r1`"},
        {"accelerator", "create", R"({})", [](auto& a) { a.query = {"region=r3"}, a.region = "r2"; },
         R"({"Region":"r2"})"},
        {"accelerator", "create", "[1]", none, "qo-zub accelerator create request body must be a JSON object"},
        // Access point create.
        {"ap", "create", R"({"NetworkOrigin":"  Internet "})", none, R"({"NetworkOrigin":"internet"})"},
        {"ap", "create", R"({"NetworkOrigin":"VPC"})", none, R"({"NetworkOrigin":"vpc"})"},
        {"ap", "create", R"({"NetworkOrigin":"public"})", none,
         "qo-zub ap create requires NetworkOrigin to be `vpc` or `internet`"},
        {"ap", "create", R"({"NetworkOrigin":1})", none, "qo-zub ap create requires NetworkOrigin to be a string"},
        // Image style separator.
        {"data-process", "set-image-style-separator", R"({"Separators":{"_":{},"-":{}}})", none,
         R"({"Separator":["-","_"]})"},
        {"data-process", "set-image-style-separator", R"({"Separators":["x"]})", none, R"({"Separator":["x"]})"},
        {"data-process", "set-image-style-separator", R"({"Separator":["-"],"Separators":5})", none,
         "qo-zub data-process set-image-style-separator cannot use both Separator and Separators"},
        {"data-process", "set-image-style-separator", R"({"Separators":5})", none,
         "qo-zub data-process set-image-style-separator requires Separators to be an object or array"},
        {"data-process", "set-image-style-separator", R"({})", none,
         "qo-zub data-process set-image-style-separator requires Separator"},
        {"data-process", "set-image-style-separator", R"({"Separator":"-"})", none,
         "qo-zub data-process set-image-style-separator requires Separator to be an array of strings"},
        {"data-process", "set-image-style-separator", R"({"Separator":[1]})", none,
         "qo-zub data-process set-image-style-separator requires Separator to contain only strings"},
        {"data-process", "set-image-style-separator", R"({"Separator":[],"SeparatorPrefix":[]})", none,
         "qo-zub data-process set-image-style-separator requires SeparatorPrefix to be an object"},
        {"data-process", "set-image-style-separator", R"({"Separator":[],"SeparatorSuffix":{"a":1}})", none,
         "qo-zub data-process set-image-style-separator requires SeparatorSuffix values to be strings"},
        // Data-process template.
        {"data-process", "set-template", R"({"Tag":"audio"})", none,
         "qo-zub data-process set-template requires Tag to be Transcode, AudioConvert, or Watermark"},
        {"data-process", "set-template", R"({"Name":"x"})", none, "qo-zub data-process set-template requires Tag"},
        {"data-process", "set-template", R"({"Tag":"Watermark", "B":1 ,"A":2})", none,
         R"({"A":2,"B":1,"Tag":"Watermark"})"},
        {"data-process", "set-template", R"({"Tag":"Transcode","TranscodeTemplate":{"x":1}})", none,
         R"({"Tag":"Transcode","TranscodeConfig":{"x":1}})"},
        {"data-process", "set-template", R"({"Tag":"Transcode","TranscodeConfig":"s"})", none,
         "qo-zub data-process set-template requires TranscodeConfig object when Tag=Transcode"},
        {"data-process", "set-template", "nope", none, ""},  // message checked by prefix below
        // Nesting that would exhaust the stack is refused before parsing.
        {"data-process", "set-template",
         R"({"Tag":"Watermark","d":)" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + "}", none,
         "qo-zub data-process set-template request body must be valid JSON: recursion limit exceeded at line 1 column "
         "150"},
        // Dataset create.
        {"dataset", "create", R"({"TemplateId":"  "})", none, "qo-zub dataset create requires TemplateId in --config"},
        {"dataset", "create", R"({"TemplateId":null})", none, "qo-zub dataset create requires TemplateId in --config"},
        {"dataset", "create", R"({"TemplateId":"t", "z":0})", none, R"({"TemplateId":"t","z":0})"},
        // No rule: sent as given.
        {"dataset", "update", "  not json ", none, "  not json "},
    };
    for (const auto& c : cases) {
        GenericArgs a;
        a.bucket = "b1";
        a.name = "n";
        a.config = c.config;
        c.set(a);
        SCOPED_TRACE(c.verb + " " + c.config.substr(0, 80));
        auto op = build(c.group, c.verb, a, "r1");
        if (c.expect.empty()) {
            ASSERT_FALSE(op);
            EXPECT_TRUE(
                op.error().message().starts_with("qo-zub data-process set-template request body must be valid JSON: "))
                << op.error().message();
            continue;
        }
        EXPECT_EQ(op ? *op->body : op.error().message(), c.expect);
    }
}

TEST(AdvancedBodyTest, TemplateTagGoesToTheQuery) {
    GenericArgs a;
    a.bucket = "b1";
    a.config = R"({"Tag":"Transcode","TranscodeConfig":{}})";
    auto op = build("data-process", "set-template", a);
    ASSERT_TRUE(op);
    EXPECT_EQ(op->query, (StrMap{{"process_template", ""}, {"tag", "Transcode"}}));
    a.tag = "Watermark";  // not read by this row
    op = build("data-process", "set-template", a);
    ASSERT_TRUE(op);
    EXPECT_EQ(op->query.at("tag"), "Transcode");
    a.query = {"tag=Transcode"};
    EXPECT_TRUE(build("data-process", "set-template", a));
    a.query = {"tag=Watermark"};
    op = build("data-process", "set-template", a);
    ASSERT_FALSE(op);
    EXPECT_EQ(op.error().message(),
              "qo-zub data-process set-template --query tag=Watermark conflicts with body Tag=Transcode");
}

// What a delete names, and therefore what --confirm must repeat.
TEST(AdvancedTargetTest, DeletesConfirmWhatTheyRemove) {
    struct Case {
        std::string group, verb;
        std::function<void(GenericArgs&)> set;
        std::string target;
    };
    const Case cases[] = {
        {"ap", "delete", [](auto& a) { a.name = "prod", a.bucket = "decoy", a.id = "i"; }, "zub://accesspoint/prod"},
        {"control", "delete-batch-job", [](auto& a) { a.job_id = "j1"; }, "zub://jobs/j1"},
        {"control", "delete-batch-job", [](auto& a) { a.id = "j1", a.bucket = "decoy"; }, "zub://jobs/j1"},
        {"ap", "delete", [](auto& a) { a.name = "a/b"; }, "zub://accesspoint/a%2Fb"},
        {"ap", "delete", [](auto& a) { a.name = "x?y#z"; }, "zub://accesspoint/x%3Fy%23z"},
        {"ap", "delete", [](auto& a) { a.name = "%2f"; }, "zub://accesspoint/%252f"},
        {"ap", "delete", [](auto& a) { a.name = "{name}"; }, "zub://accesspoint/%7Bname%7D"},
        {"control", "delete-batch-job", [](auto& a) { a.job_id = "{job_id}"; }, "zub://jobs/%7Bjob_id%7D"},
        {"accelerator", "unbind-bucket", [](auto& a) { a.accelerator_id = "a1", a.bucket_name = "b1"; },
         "zub://accelerator/a1/bucket/b1"},
        // Addressed by query: the sent values name it.
        {"mrap", "delete", [](auto& a) { a.name = "m", a.query = {"name=other"}; }, "zub://mrap?name=other"},
        {"accelerator", "delete", [](auto& a) { a.id = "a&id=b"; }, "zub://accelerator?id=a%26id%3Db"},
        {"control", "delete-subscribe", [](auto&) {}, "zub://?subscribeconfiguration"},
        {"cap", "delete-custom-endpoint", [](auto& a) { a.name = "c", a.domain = "d.example"; },
         "zub://caps/c/custom-endpoints?domain=d.example"},
        // Bucket rows name the bucket.
        {"object-set", "delete", [](auto& a) { a.bucket = "b1", a.name = "decoy"; }, "b1"},
        {"control", "delete-resource-tag", [](auto& a) { a.bucket = "b1", a.resource_krn = "r", a.tag_keys = "k"; },
         "b1"},
    };
    for (const auto& c : cases) {
        GenericArgs a;
        c.set(a);
        auto op = build(c.group, c.verb, a);
        ASSERT_TRUE(op) << c.verb << ": " << op.error().message();
        EXPECT_EQ(op->target, c.target) << c.verb;
        const std::string confirm = confirmation_target(op->spec.command, op->target);
        EXPECT_TRUE(confirm.starts_with("zub://")) << confirm;
        EXPECT_EQ(confirm.find('{'), std::string::npos) << confirm;
        EXPECT_NE(confirm, "zub://decoy");
    }
}

TEST(AdvancedDescribeTest, PlansAndRecords) {
    GenericArgs a;
    a.name = "c1";
    auto op = build("cap", "get-custom-endpoint-token", a);
    ASSERT_TRUE(op);
    auto plan = dry_run(*op);
    EXPECT_EQ(plan.plan,
              (std::vector<std::string>{"GET /caps/c1/custom-endpoints via control-plane endpoint",
                                        "api=GetConvergedAccessPointCustomEndpointToken", R"(query={"token":""})"}));
    EXPECT_TRUE(plan.warnings.empty());
    a = {};
    a.bucket = "b1";
    op = build("data-process", "delete-workflow", a);
    ASSERT_TRUE(op);
    plan = dry_run(*op);
    EXPECT_EQ(plan.plan[0], "DELETE /b1 via data-plane endpoint");
    EXPECT_EQ(plan.impact.affected_objects, 1u);
    EXPECT_EQ(plan.warnings, (std::vector<std::string>{"This command is destructive; execution requires --force."}));
    auto d = describe_action(*op);
    EXPECT_EQ(d.scenario_routing->at("endpoint_kind"), "DataPlane");
    ASSERT_TRUE(d.parameters);
    ASSERT_EQ(d.parameters->size(), 2u);
    EXPECT_EQ((*d.parameters)[0].name, "bucket");
    EXPECT_EQ((*d.parameters)[1].name, "workflow");
}

}  // namespace
}  // namespace mirel::zub::handler::advanced
