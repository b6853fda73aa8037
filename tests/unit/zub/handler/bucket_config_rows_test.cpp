// The bucket-configuration operation table: its integrity against the word
// lists, the order of its input checks, the payload rules of the rows with
// hooks, and the plans and descriptions it yields.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/agent/describe.hpp"
#include "core/agent/dry_run.hpp"
#include "core/support/quote.hpp"
#include "zub/cli/low_level_groups.hpp"
#include "zub/handler/bucket_config/operation.hpp"

namespace mirel::zub::handler::bucket_config {
namespace {

using nlohmann::json;

// Walks the parser's word lists and the operation table against each other, so adding a verb to
// one without the other fails here. The second loop then checks rules that hold between the
// columns of a row.
TEST(BucketConfigRowsTest, OneRowPerParsedWordAndDeletesAreGuarded) {
    std::size_t words = 0;
    for (const auto& g : cli::bucket_config_groups())
        for (const auto& v : g.verbs) {
            ++words;
            std::size_t n = 0;
            // Adds one for each row with this group and verb: 0 means the parser accepts a word
            // nothing handles, 2 means the lookup would be ambiguous.
            for (const auto& r : op_rows()) n += r.group() == g.word && r.verb() == v.word;
            EXPECT_EQ(n, 1u) << g.word << " " << v.word;
        }
    // With one row found per word, equal totals also rule out a row that no word can reach.
    EXPECT_EQ(op_rows().size(), words);
    for (const auto& r : op_rows()) {
        SCOPED_TRACE(std::string(r.command));
        EXPECT_EQ(r.command, "qo-zub " + std::string(r.group()) + " " + std::string(r.verb()));
        // Holds both ways: a DELETE row must be destructive, and no other method may be, since the
        // force gate depends on this flag.
        EXPECT_EQ(r.destructive(), r.method == "DELETE");
        if (r.method == "DELETE") {
            EXPECT_EQ(r.risk, RiskLevel::High);
            EXPECT_EQ(r.body, BodyKind::None);
            // Has to be an ASSERT, because calling back() on an empty list is undefined behaviour.
            ASSERT_FALSE(r.params.empty());
            EXPECT_EQ(r.params.back().name, "force");
        }
        if (r.method == "GET") {
            EXPECT_EQ(r.risk, RiskLevel::Low);
        }
        // A row with neither function would have no way to produce an operation.
        EXPECT_TRUE(r.read || r.build);
        // A digest policy makes sense only where a config body is sent, so rows with another body
        // kind must carry None.
        EXPECT_TRUE(r.body == BodyKind::Config || r.md5 == Md5Policy::None);
    }
}

// Fills just the two inputs that most rows share and leaves the others at their defaults. Passing
// nullopt means the option was not given, which differs from an empty string.
ActionValues values(std::optional<std::string> bucket, std::optional<std::string> config) {
    ActionValues v;
    v.bucket.bucket_flag = std::move(bucket);
    v.config = std::move(config);
    return v;
}

// Which error wins when both the bucket and --config are missing, and the
// message of a missing --config when the bucket is given: no body is ever
// built from default values.
TEST(BucketConfigRowsTest, CheckOrderPrecedence) {
    const std::string no_bucket = "bucket name is required (provide zub://bucket or --bucket NAME)";
    // Messages expected from one row under three inputs. An empty no_config means the message is
    // the same as in neither, which is the case for rows that look at the payload before the
    // bucket.
    struct Case {
        std::string_view group, verb;
        std::string neither;  // neither bucket nor --config
        std::string no_config;
        std::string valid = "{}";  // a payload the row accepts
    };
    // The first six rows check the bucket first, so with both inputs missing they report the
    // bucket. The rest report the missing payload first, and give that same message when a bucket
    // is supplied. Rows that validate their payload carry a minimal accepted one in valid, because
    // "{}" would be refused for its content.
    const Case cases[] = {
        {"quota", "set", no_bucket, "qo-zub quota set requires --config JSON body"},
        {"policy", "set", no_bucket, "qo-zub policy set requires --config JSON body"},
        {"rename", "set", no_bucket, "qo-zub rename set requires --config JSON body"},
        {"payment", "set", no_bucket, "qo-zub payment set requires --config JSON body"},
        {"lifecycle", "set", no_bucket, "qo-zub lifecycle set requires --config JSON body"},
        {"versioning", "set", no_bucket, "qo-zub versioning set requires --config JSON body"},
        {"cors", "set", "qo-zub cors set requires --config JSON body", ""},
        {"logging", "set", "qo-zub logging set requires --config JSON body", ""},
        {"encryption", "set", "qo-zub encryption set requires --config JSON body", ""},
        {"inventory", "set", "qo-zub inventory set requires --config JSON body", ""},
        {"trash", "set", "qo-zub trash set requires either a full JSON payload or field-level schema flags", "",
         R"({"Status":"Enabled"})"},
        {"real-time-log", "set", "qo-zub real-time-log set requires --use-service-topic", ""},
        {"intelligent-tiering", "set",
         "qo-zub intelligent-tiering set requires either a full JSON payload or field-level schema flags", ""},
        {"cdn-notification", "set",
         "qo-zub cdn-notification set requires either a full JSON payload or field-level schema flags", "",
         R"({"Role":"r","Endpoint":"e","Events":["x"]})"},
        {"redundancy-transition", "create",
         "qo-zub redundancy-transition set requires either a full JSON payload or field-level schema flags", ""},
        {"notification", "set", "qo-zub notification set requires --config JSON body", ""},
        {"custom-domain", "set-token", "qo-zub custom-domain set-token requires --config JSON body", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.group) + " " + std::string(c.verb));
        const OpRow* row = find_row(c.group, c.verb);
        ASSERT_TRUE(row);
        EXPECT_EQ(build_from_values(*row, values(std::nullopt, std::nullopt)).error().message(), c.neither);
        auto no_config = build_from_values(*row, values("b", std::nullopt));
        ASSERT_FALSE(no_config);
        // For cors, no_config is empty, so the expected text falls back to neither: the --config
        // message appears with or without a bucket.
        EXPECT_EQ(no_config.error().message(), c.no_config.empty() ? c.neither : c.no_config);
        // With an acceptable payload the bucket is the one thing left to complain about, so both
        // kinds of row must end at the same message.
        EXPECT_EQ(build_from_values(*row, values(std::nullopt, c.valid)).error().message(), no_bucket);
    }
}

// Covers how a row turns its inputs into headers, body and query. The first half varies the digest
// policy over one payload; the second builds rows from one growing set of values to show which of
// them each row picks up.
TEST(BucketConfigRowsTest, Md5PoliciesAndQueries) {
    const std::string compact = R"({"a":1,"b":2})";
    // The expected digest is taken over the compact text, so a digest of the bytes the user typed
    // would not match.
    const std::string digest = content_md5_base64(compact);
    struct Case {
        std::string_view group, verb;
        std::optional<std::string> given;
        StrMap headers;
    };
    // Three behaviours: policy and cors send no digest unless one is given, mirror computes one
    // when none is given, and a supplied value is passed on as it stands, even when it does not
    // match the body.
    const Case cases[] = {
        {"policy", "set", std::nullopt, {{"content-type", "application/json"}}},
        {"cors", "set", std::nullopt, {{"content-type", "application/json"}}},
        {"cors", "set", "x", {{"Content-MD5", "x"}, {"content-type", "application/json"}}},
        {"mirror", "set", std::nullopt, {{"Content-MD5", digest}, {"content-type", "application/json"}}},
        {"mirror", "set", "not-the-digest", {{"Content-MD5", "not-the-digest"}, {"content-type", "application/json"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.group) + " " + c.given.value_or("-"));
        // Spacing and key order differ from the compact form on purpose: the body must come out as
        // {"a":1,"b":2}, re-serialised with sorted keys rather than copied.
        auto v = values("b", "{ \"b\": 2,\n \"a\": 1 }");
        v.content_md5 = c.given;
        auto op = build_from_values(*find_row(c.group, c.verb), v);
        ASSERT_TRUE(op) << op.error().message();
        EXPECT_EQ(op->headers, c.headers);
        EXPECT_EQ(op->body, compact);
    }

    // The same values object is reused and added to from here on, so each later query also proves
    // that the row ignores the options set for earlier ones.
    ActionValues v = values("b", std::nullopt);
    v.id = "inv 1";
    auto get = build_from_values(*find_row("inventory", "get"), v);
    EXPECT_EQ(get->query, (StrMap{{"id", "inv 1"}, {"inventory", ""}}));
    // The id appears in the identity as well as the query, so that a plan or prompt can tell which
    // configuration inside the bucket is meant.
    EXPECT_EQ(get->identity, std::vector<std::string>{"id=inv 1"});
    // An empty token that was given is still sent as an empty parameter; only an absent one is
    // left out. The id set above does not leak into the list query.
    v.continuation_token = "";
    EXPECT_EQ(build_from_values(*find_row("inventory", "list"), v)->query,
              (StrMap{{"continuation-token", ""}, {"inventory", ""}}));
    v.rule_id = "r1";
    EXPECT_EQ(build_from_values(*find_row("replication", "get"), v)->query, (StrMap{{"replication", ""}, {"rule-id", "r1"}}));
    v.domain = "d.example";
    EXPECT_EQ(build_from_values(*find_row("custom-domain", "get-token"), v)->query,
              (StrMap{{"customdomain", "d.example"}, {"token", ""}}));
    EXPECT_EQ(build_from_values(*find_row("custom-domain", "delete"), v)->query, (StrMap{{"customdomain", "d.example"}}));
    // By now id, continuation token, rule id and domain are all set, yet this row's query holds
    // its own marker and nothing else.
    EXPECT_EQ(build_from_values(*find_row("redundancy-transition", "get-remaining-time"), v)->query,
              (StrMap{{"estimatedRemainingTime", ""}}));
    // The storage class travels in a header, so the row builds an operation with no body even
    // though it changes the bucket.
    v.storage_class = "standard";
    auto sc = build_from_values(*find_row("storageclass", "set"), v);
    EXPECT_EQ(sc->headers, (StrMap{{"x-zub-storage-class", "standard"}}));
    EXPECT_FALSE(sc->body);
    EXPECT_EQ(sc->risk, RiskLevel::Medium);
}

// This payload has one member that the service takes as a query parameter. The hook lifts it out
// of the JSON and the remaining members become the body.
TEST(BucketConfigRowsTest, TargetRedundancyMovesIntoTheQuery) {
    const OpRow& row = *find_row("redundancy-transition", "create");
    auto op = build_from_values(row, values("b", R"({"TargetRedundancy":"ZRS","Prefix":"p/"})"));
    ASSERT_TRUE(op) << op.error().message();
    EXPECT_EQ(op->query, (StrMap{{"redundancyTransition", ""}, {"x-zub-target-redundancy-type", "ZRS"}}));
    EXPECT_EQ(op->body, R"({"Prefix":"p/"})");
    // The digest must be computed after the member is removed. Over the original payload it would
    // describe bytes that are never sent.
    EXPECT_EQ(op->headers.at("Content-MD5"), content_md5_base64(R"({"Prefix":"p/"})"));
    EXPECT_EQ(op->method, "POST");
    // An empty string is still a string, so it is moved like any other value and not treated as
    // missing.
    EXPECT_EQ(build_from_values(row, values("b", R"({"TargetRedundancy":""})"))->query.at("x-zub-target-redundancy-type"),
              "");
    // An array has no member to lift, so it passes this hook and the query keeps just the marker.
    EXPECT_EQ(build_from_values(row, values("b", "[1]"))->query, (StrMap{{"redundancyTransition", ""}}));
    // Null counts as present with the wrong type, not as absent, so it gets the same refusal as
    // the number 3.
    for (const char* bad : {R"({"TargetRedundancy":null})", R"({"TargetRedundancy":3})"})
        EXPECT_EQ(build_from_values(row, values("b", bad)).error().message(),
                  "qo-zub redundancy-transition create requires TargetRedundancy to be a string");
}

// Each input is normalised into one full object under "Trash", or refused with a message that
// names the field. The body text is compared exactly, so key order, defaults and which members
// survive are all part of the contract.
TEST(BucketConfigRowsTest, TrashNormaliser) {
    struct Case {
        std::string input;
        std::string out;  // the body, or the error message
    };
    // A flat payload is wrapped, and missing members default to 7, "Disabled" and ".Trash/".
    // Status words match in any case and are written capitalised. An alias counts only when the
    // main name is absent: CleanInterval 3 beats Days 5, and Days then stays as an ordinary extra
    // member. With a "Trash" object present, a Status beside it is dropped. 18446744073709551615
    // is the largest 64-bit unsigned value and passes; one more is refused, as are 7.0 and 1e3,
    // which JSON parsing yields as floating point although they are whole.
    const Case cases[] = {
        {R"({"Status":"enabled"})",
         R"({"Trash":{"CleanInterval":7,"ForbiddenOverWrite":"Disabled","Status":"Enabled","TrashPath":".Trash/"}})"},
        {R"({"trash":{"status":"DISABLED","days":30,"PrefixMatchRules":null}})",
         R"({"Trash":{"CleanInterval":30,"ForbiddenOverWrite":"Disabled","Status":"Disabled","TrashPath":".Trash/"}})"},
        {R"({"Trash":{"Status":"Enabled"},"Status":"Disabled"})",
         R"({"Trash":{"CleanInterval":7,"ForbiddenOverWrite":"Disabled","Status":"Enabled","TrashPath":".Trash/"}})"},
        {R"({"Status":"Enabled","CleanInterval":3,"Days":5,"status":"x","Extra":{"k":1},"forbidden_over_write":"enabled"})",
         R"({"Trash":{"CleanInterval":3,"Days":5,"Extra":{"k":1},"ForbiddenOverWrite":"Enabled","Status":"Enabled","TrashPath":".Trash/","status":"x"}})"},
        {R"({"Status":"Enabled","CleanInterval":0,"PrefixMatchRules":[1],"trash_path":" p "})",
         R"({"Trash":{"CleanInterval":0,"ForbiddenOverWrite":"Disabled","PrefixMatchRules":[1],"Status":"Enabled","TrashPath":" p "}})"},
        {R"({"Status":"Enabled","CleanInterval":18446744073709551615})",
         R"({"Trash":{"CleanInterval":18446744073709551615,"ForbiddenOverWrite":"Disabled","Status":"Enabled","TrashPath":".Trash/"}})"},
        {"[1]", "qo-zub trash set requires a JSON object payload, got [1]"},
        {R"({"Trash":[]})", "`Trash` must be a JSON object, got []"},
        {"{}", "qo-zub trash set requires `Status`"},
        {R"({"Status":true})", "`Status` must be a string, got true"},
        {R"({"Status":"on"})", "qo-zub trash set requires `Status` to be one of: Enabled, Disabled"},
        {R"({"Status":"Enabled","ForbiddenOverWrite":"off"})",
         "qo-zub trash set requires `ForbiddenOverWrite` to be one of: Enabled, Disabled"},
        {R"({"Status":"Enabled","CleanInterval":-1})", "`CleanInterval` must be a non-negative integer"},
        {R"({"Status":"Enabled","days":7.0})", "`CleanInterval` must be a non-negative integer"},
        {R"({"Status":"Enabled","CleanInterval":1e3})", "`CleanInterval` must be a non-negative integer"},
        {R"({"Status":"Enabled","CleanInterval":18446744073709551616})", "`CleanInterval` must be a non-negative integer"},
        {R"({"Status":"Enabled","CleanInterval":"7"})", R"(`CleanInterval` must be a non-negative integer, got "7")"},
        {R"({"Status":"Enabled","TrashPath":null})", "`TrashPath` must be a string, got null"},
    };
    const OpRow& row = *find_row("trash", "set");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto op = build_from_values(row, values("b", c.input));
        // The leading brace tells a body from an error message. This works because no expected
        // message starts with one.
        if (c.out.starts_with("{")) {
            ASSERT_TRUE(op) << op.error().message();
            EXPECT_EQ(*op->body, c.out);
            // Checks the digest against the normalised text, defaults included, since that is what
            // goes on the wire.
            EXPECT_EQ(op->headers.at("Content-MD5"), content_md5_base64(c.out));
        } else {
            ASSERT_FALSE(op);
            EXPECT_EQ(op.error().message(), c.out);
        }
    }
}

// The command takes the service's own form with a Rules array, or a flat shorthand for a single
// rule. The presence of Rules picks the form, even when its value is null.
TEST(BucketConfigRowsTest, CdnNotificationCanonicalAndFlatForms) {
    // Shared by the canonical and flat cases, so both are seen to carry a given filter through
    // unchanged.
    const std::string filter = R"({"ZUBKey":{"FilterRules":[{"Name":"prefix","Value":"a/"}]}})";
    const std::string canonical = R"({"Role":"r","Rules":[{"CustomDomain":"cdn.example","Events":["e"],"Filter":)" +
                                  filter + R"(,"RuleId":"1","X":1}],"Z":true})";
    struct Case {
        std::string input;
        std::string out;
    };
    const std::string p = "qo-zub cdn-notification set ";
    // The canonical form keeps members it does not know, such as X and Z; the flat form builds a
    // new rule and drops Other. CustomDomain wins over Endpoint, but a blank " " falls back to
    // Endpoint. A missing or empty RuleId becomes "default". A missing Filter becomes an empty
    // rule list, while a given {} is refused. A missing Role is worded differently in the two
    // forms, and in a rule with both an empty Events and an empty Filter, Events is reported
    // first.
    const Case cases[] = {
        {canonical, canonical},
        {R"({"Role":"r","Endpoint":"ep","Events":["e"],"Filter":)" + filter + R"(,"Other":1})",
         R"({"Role":"r","Rules":[{"CustomDomain":"ep","Events":["e"],"Filter":)" + filter + R"(,"RuleId":"default"}]})"},
        {R"({"Role":"r","CustomDomain":" ","Endpoint":"ep","Events":["e"],"RuleId":""})",
         R"({"Role":"r","Rules":[{"CustomDomain":"ep","Events":["e"],"Filter":{"ZUBKey":{"FilterRules":[]}},"RuleId":"default"}]})"},
        {R"({"Role":"r","CustomDomain":"cd","Endpoint":"ep","Events":["e"]})",
         R"({"Role":"r","Rules":[{"CustomDomain":"cd","Events":["e"],"Filter":{"ZUBKey":{"FilterRules":[]}},"RuleId":"default"}]})"},
        {R"({"Role":"r","CustomDomain":"cd","Events":["e"],"Filter":{}})", p + "requires Filter.ZUBKey.FilterRules"},
        {R"({"Rules":[]})", p + "requires Role to be a non-empty string"},
        {R"({"Role":"r","Rules":[]})", p + "requires at least one rule"},
        {R"({"Role":"r","Rules":null})", p + "requires Rules to be an array"},
        {R"({"Events":["e"]})", p + "requires Role"},
        {R"({"Role":"r","CustomDomain":"cd","Events":[]})", p + "requires Events to contain non-empty string values"},
        {R"({"Role":"r","CustomDomain":"cd","Events":"e"})", p + "requires Events to be an array of strings"},
        {R"({"Role":"r","Rules":[{"RuleId":"1","CustomDomain":"c","Events":[],"Filter":{}}]})",
         p + "requires Rules.Events to contain non-empty string values"},
        {R"({"Role":"r","Events":["e"]})", p + "requires CustomDomain in each rule"},
        {"[]", p + "request body must be a JSON object"},
    };
    const OpRow& row = *find_row("cdn-notification", "set");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto op = build_from_values(row, values("b", c.input));
        if (c.out.starts_with("{")) {
            ASSERT_TRUE(op) << op.error().message();
            // Parsing and dumping the expected text puts its keys into the library's sorted order,
            // so the table may list them in reading order.
            EXPECT_EQ(*op->body, json::parse(c.out).dump());
        } else {
            ASSERT_FALSE(op);
            EXPECT_EQ(op.error().message(), c.out);
        }
    }
}

// Follows built operations into the dry-run plan and the describe record, which agents read as
// JSON. Values are compared as parsed JSON, so layout does not matter.
TEST(BucketConfigRowsTest, PlansNameMethodAndBucketAndDescribeRecords) {
    ActionValues v = values("photos", std::nullopt);
    // The newline shows that identity keeps the raw id, without escaping or cutting it.
    v.id = "inv\n1";
    v.force = true;
    auto del = build_from_values(*find_row("inventory", "delete"), v);
    ASSERT_TRUE(del);
    EXPECT_TRUE(del->force);
    EXPECT_EQ(del->identity, std::vector<std::string>{"id=inv\n1"});
    auto plan = to_value(dry_run(*del));
    // The warning about --force is present although force was set, so it describes the command and
    // not this call. The delete counts as one affected object, and the plan line names the bucket
    // without the id.
    EXPECT_EQ(plan, json::parse(R"J({"action":"qo-zub inventory delete","dry_run":true,
        "impact":{"affected_bytes":0,"affected_objects":1,"estimated_duration":"< 1s","risk_level":"high"},
        "plan":["DELETE zub://photos"],
        "warnings":["This command is destructive; execution requires --force."]})J"));

    auto set = build_from_values(*find_row("replication", "set"), values("b", "{}"));
    auto d = to_value(describe_action(*set));
    EXPECT_EQ(d["command"], "qo-zub replication set");
    EXPECT_EQ(d["api"], "PutBucketReplication");
    EXPECT_EQ(d["risk_level"], "medium");
    EXPECT_EQ(d["parameters"], json::parse(R"J([
        {"description":"Bucket name","location":"path","name":"bucket","required":true},
        {"description":"Full request body JSON via --config","location":"body","name":"config(body)","required":true}])J"));

    // Here the JSON body is not marked as required, because field-level flags can take its place;
    // that is also why this row lists a third parameter.
    auto tiering = to_value(describe_action(*build_from_values(*find_row("intelligent-tiering", "set"), values("b", "{}"))));
    EXPECT_EQ(tiering["parameters"][1]["name"], "config(body)");
    EXPECT_EQ(tiering["parameters"][1]["required"], false);
    EXPECT_EQ(tiering["parameters"].size(), 3u);

    auto plan_set = to_value(dry_run(*set));
    EXPECT_EQ(plan_set["plan"], json::array({"PUT zub://b"}));
    // Writing a configuration touches no stored objects, so the estimate is 0, unlike the 1 given
    // for the delete above.
    EXPECT_EQ(plan_set["impact"]["affected_objects"], 0);
}

TEST(ShellQuoteTest, WordsOutsideTheSafeSetAreSingleQuoted) {
    // Words made of the listed punctuation stay bare, so "k1=v1&k2=v2" is quoted because of the
    // ampersand, not the equals sign. An empty word needs '' or it would vanish from the command
    // line. A single quote cannot be escaped inside single quotes, so it's becomes 'it', an
    // escaped quote, then 's'. A newline is literal inside quotes and needs nothing more.
    const std::pair<std::string, std::string> cases[] = {
        {"zub://b", "zub://b"},
        {"a_b@c%d+e=f:g,h.i/j-k", "a_b@c%d+e=f:g,h.i/j-k"},
        {"", "''"},
        {"k1=v1&k2=v2", "'k1=v1&k2=v2'"},
        {"p;rm -rf ~", "'p;rm -rf ~'"},
        {"$(id)", "'$(id)'"},
        {"it's", "'it'\\''s'"},
        {"a\nb", "'a\nb'"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(shell_quote(in), out) << in;
}

}  // namespace
}  // namespace mirel::zub::handler::bucket_config
