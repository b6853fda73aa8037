// Operation builders of the bucket-configuration and control-plane groups:
// the request each one resolves to, and the leaf command path of describe.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "zub/cli/command_decl.hpp"
#include "zub/cli/low_level_groups.hpp"
#include "zub/handler/advanced/operation.hpp"
#include "zub/handler/bucket_config/operation.hpp"
#include "zub/handler/group_front.hpp"
#include "zub/handler/meta/api.hpp"

namespace mirel::zub::handler {
namespace {

using advanced::build_operation;
using advanced::EndpointKind;
using advanced::QuerySpec;
using advanced::Source;
using cli::GenericArgs;

// Hand-built specs and argument sets go through the operation builders, and the resulting path,
// query, headers, target, risk or error text is compared with literals. The spec helper defaults
// to a control-plane GET, so a case states only what differs. Later tests cover the lookup that
// finds a command path in argv, the helpers of raw API calls, and the agreement between group
// rows, word lists and command declarations. The registry lookups are shared state: the test that
// installs them has to clear them again.
advanced::AdvancedSpec spec(std::string_view path, std::vector<QuerySpec> query = {}, std::string_view method = "GET",
                            EndpointKind endpoint = EndpointKind::ControlPlane) {
    return {"qo-zub test run", "TestApi", endpoint, method, path, std::move(query), false};
}

// A value goes into the path as given and is sent as one encoded segment.
TEST(AdvancedBuildTest, PlaceholdersAreSentAsOneEncodedSegment) {
    // An unset name or accelerator stands for a flag that was not given, which fails differently
    // from an empty value: the first is "missing required", the second breaks the one-segment
    // rule.
    struct Case {
        std::string path;
        std::optional<std::string> name, accelerator;
        std::string expect;  // sent path, or the error message
        bool ok;
        std::string text = {};  // the filled path as given, when it differs from the sent one
    };
    // Encoding keeps a value inside its segment: the slash of "a/b" becomes %2F, so no second
    // segment appears. "../x" passes because it is sent as "..%2Fx", while a bare ".." has nothing
    // to encode and is refused. A value that looks like a marker is not filled in again: name
    // "{accelerator}" stays that text even with accelerator "z:1" present. The NUL case needs the
    // explicit length 3, since a plain literal would end at "a".
    const Case cases[] = {
        {"/accesspoint/{name}", "ap1", {}, "/accesspoint/ap1", true},
        {"/accesspoint/{name}", "a/b", {}, "/accesspoint/a%2Fb", true, "/accesspoint/a/b"},
        {"/accesspoint/{name}", "../x", {}, "/accesspoint/..%2Fx", true, "/accesspoint/../x"},
        {"/accesspoint/{name}", "{accelerator}", "z", "/accesspoint/%7Baccelerator%7D", true,
         "/accesspoint/{accelerator}"},
        {"/accesspoint/{name}/accelerator/{accelerator}", "{accelerator}", "z:1",
         "/accesspoint/%7Baccelerator%7D/accelerator/z%3A1", true, "/accesspoint/{accelerator}/accelerator/z:1"},
        {"/accesspoint/{name}", "a?b#c%", {}, "/accesspoint/a%3Fb%23c%25", true, "/accesspoint/a?b#c%"},
        {"/accesspoint/{name}", "krn:a", {}, "/accesspoint/krn%3Aa", true, "/accesspoint/krn:a"},
        {"/accesspoint/{name}", "", {}, "--name must name one path segment: not empty, '.' or '..'", false},
        {"/accesspoint/{name}", "..", {}, "--name must name one path segment: not empty, '.' or '..'", false},
        {"/accesspoint/{name}", std::string("a\0b", 3), {}, "--name must not contain control characters", false},
        {"/accesspoint/{name}", "a\x7f", {}, "--name must not contain control characters", false},
        // The order of the marker list decides which missing value is named.
        {"/accelerator/{accelerator}/mrap/{name}", {}, {}, "missing required --name", false},
        {"/accesspoint/{name}/accelerator/{accelerator}", "n", {}, "missing required --accelerator", false},
    };
    for (const auto& c : cases) {
        // Rows share path templates, so the trace adds the name to tell a failing row apart.
        SCOPED_TRACE(c.path + " " + c.name.value_or("<none>"));
        GenericArgs a;
        a.name = c.name;
        a.accelerator = c.accelerator;
        auto op = build_operation(spec(c.path), a, std::nullopt);
        // This has to be an ASSERT: the lines below read either the error or the operation, and a
        // wrong outcome would make them read the one that is not there.
        ASSERT_EQ(op.has_value(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(op.error().message(), c.expect);
            continue;
        }
        // Two forms of the path are kept: sent_path is encoded for the request, path holds the
        // values as the user typed them. For "a/b" they are /accesspoint/a%2Fb and
        // /accesspoint/a/b.
        EXPECT_EQ(op->sent_path, c.expect);
        EXPECT_EQ(op->path, c.text.empty() ? c.expect : c.text);
    }
}

// One spec is built three times while its arguments are completed step by step, so each failure
// has a single cause before the last call succeeds.
TEST(AdvancedBuildTest, QueryHeadersTargetAndRisk) {
    GenericArgs a;
    a.region = std::nullopt;
    a.object_set_name = "os1";
    a.query = {"region=r2", "a=b=c", "=v"};
    a.header = {"X-A=1", "X-A=2", "Content-MD5=given"};
    a.content_md5 = "md5";
    // The three query kinds take their text from different places: a Flag is a bare name, a Param
    // pairs a fixed name with a value from its source, and a Key uses the source's value as the
    // name itself.
    auto s = spec("/{bucket}", {{QuerySpec::Kind::Flag, "policy"}, {QuerySpec::Kind::Param, "region", Source::Region},
                                {QuerySpec::Kind::Key, {}, Source::ObjectSetName}},
                  "DELETE", EndpointKind::DataPlane);
    // The region is supplied here through the last argument, so only the bucket is missing.
    EXPECT_EQ(build_operation(s, a, "r1").error().message(), "missing required --bucket");
    a.bucket = "bk";
    // The region=r2 pair in a.query does not satisfy the required region parameter. It has to come
    // from the region argument or the fallback passed last, and both are unset here.
    EXPECT_EQ(build_operation(s, a, std::nullopt).error().message(), "missing required --region");
    auto op = build_operation(s, a, "r1");
    ASSERT_TRUE(op) << op.error().message();
    // User pairs are applied over the spec's own: region starts as r1 from the fallback and ends
    // as r2. A pair splits at its first '=', so "a=b=c" gives a with value b=c, and "=v" gives an
    // empty name. The object set name os1 has become a key with an empty value.
    EXPECT_EQ(op->query, (advanced::StrMap{{"", "v"}, {"a", "b=c"}, {"os1", ""}, {"policy", ""}, {"region", "r2"}}));
    // For a repeated header the last value wins, so X-A is 2. An explicit Content-MD5 header also
    // wins over the content_md5 argument.
    EXPECT_EQ(op->headers, (advanced::StrMap{{"Content-MD5", "given"}, {"X-A", "2"}}));
    EXPECT_EQ(op->target, "bk");
    EXPECT_TRUE(op->destructive);
    EXPECT_EQ(advanced::operation_risk(*op), RiskLevel::High);
    auto params = op->parameters;
    // The size is asserted first because the next line indexes the fourth entry.
    ASSERT_EQ(params.size(), 4u);
    EXPECT_EQ(params[3].name, "object-set-name");
}

TEST(BucketConfigOpTest, ContentTypeAddedOnlyForABodyWithoutIt) {
    using bucket_config::op_with_headers;
    const bucket_config::OpSpec s{"qo-zub x set", "PutX", "Set", "PUT", RiskLevel::Medium};
    // With a body and no header given, the JSON type is filled in; the next check shows that a
    // caller's own content-type is left alone.
    EXPECT_EQ(op_with_headers(s, "b", {}, {}, "{}", {}, false).headers.at("content-type"), "application/json");
    EXPECT_EQ(op_with_headers(s, "b", {}, {{"content-type", "text/plain"}}, "{}", {}, false).headers.at("content-type"),
              "text/plain");
    // Names are compared by exact spelling. "Content-Type" does not count as "content-type", so
    // the default is added beside it and the map holds two entries.
    auto both = op_with_headers(s, "b", {}, {{"Content-Type", "text/plain"}}, "{}", {}, false).headers;
    EXPECT_EQ(both.size(), 2u);
    EXPECT_TRUE(op_with_headers(s, "b", {}, {}, std::nullopt, {}, false).headers.empty());
    // The base64 text covers the 16 raw digest bytes, which gives 24 characters ending in "==".
    // Encoding the 32-digit hex form would give a longer text.
    EXPECT_EQ(bucket_config::content_md5_base64(R"({"a":1})"), "u2y1xo30ZSlByvZSo2by2A==");
    // Input JSON is parsed and written again, not passed through: whitespace goes and the members
    // come out sorted by name, so a precedes b. A digest has to be taken from these bytes, not
    // from the user's text.
    EXPECT_EQ(*bucket_config::json_bytes_from_input("{\n \"b\": 1, \"a\": [ 2 ] }"), R"({"a":[2],"b":1})");
}

TEST(LeafCommandPathTest, LongestKnownRunOfWords) {
    RegistryLookups lookups;
    lookups.knows_command = [](std::string_view p) { return p == "qo-zub policy set" || p == "qo-zub policy"; };
    set_registry_lookups(lookups);
    struct Case {
        std::vector<std::string> argv;
        std::string expect;
    };
    // The first argument passed to the lookup is the fallback. A binary called qo-zub-cli stands
    // for the word qo-zub whatever its directory, while mirel-cli needs qo-zub as its next word.
    // An unknown word such as "nope" shortens the result to the known "qo-zub policy". A flag
    // placed before the first command word leaves nothing known, so the fallback is returned, as
    // it is for an empty argv.
    const Case cases[] = {
        {{"/usr/bin/qo-zub-cli", "policy", "set", "zub://b", "--describe"}, "qo-zub policy set"},
        {{"mirel-cli", "qo-zub", "policy", "set", "--describe"}, "qo-zub policy set"},
        {{"mirel-cli", "qo-zub", "policy", "nope"}, "qo-zub policy"},
        {{"qo-zub-cli", "--output", "json", "policy", "set"}, "qo-zub group"},
        {{"mirel-cli", "policy", "set"}, "qo-zub group"},
        {{}, "qo-zub group"},
    };
    for (const auto& c : cases) EXPECT_EQ(current_leaf_command_path("qo-zub group", c.argv), c.expect);
    // Clearing the lookups keeps the two-path registry from reaching tests that run later in the
    // same process.
    set_registry_lookups({});
}

TEST(RawApiTest, RedactionAndKinds) {
    using meta::redact_sensitive_value;
    // Redaction goes by member name and walks into objects and arrays. The match is broad:
    // "author" is replaced too, while content-type is kept. A matching member loses its whole
    // value whatever its type, so the credentials object becomes one string, but "creds" does not
    // match and is only walked through.
    auto v = redact_sensitive_value(
        "", nlohmann::json::parse(R"({"author":"a","content-type":"x","items":[{"secret_key":1,"n":2}],"creds":{"credentials":{"a":1}}})"));
    EXPECT_EQ(v, nlohmann::json::parse(
                     R"({"author":"***REDACTED***","content-type":"x","items":[{"secret_key":"***REDACTED***","n":2}],"creds":{"credentials":"***REDACTED***"}})"));
    // Letter case, and the choice between underscore and hyphen, do not matter: both spellings
    // reduce to the short names data and control.
    EXPECT_EQ(*meta::canonical_endpoint_kind("Data_Plane"), "data");
    EXPECT_EQ(*meta::canonical_endpoint_kind("Control-Plane"), "control");
    EXPECT_EQ(meta::canonical_endpoint_kind("objects").error().message(), "unsupported raw API endpoint_kind 'objects'");
    // Scalars become their JSON text, and null becomes an empty string instead of dropping the
    // entry.
    auto m = meta::stringify_raw_map("headers", nlohmann::json::parse(R"({"a":5,"b":true,"c":null,"d":1.5})"));
    EXPECT_EQ(*m, (std::map<std::string, std::string>{{"a", "5"}, {"b", "true"}, {"c", ""}, {"d", "1.5"}}));
}

}  // namespace
}  // namespace mirel::zub::handler

namespace mirel::zub::handler {
namespace {

// The runners index the groups' one word list: the describe lists are their
// own texts (custom-domain describes three of its five words) but name only
// words of that list, and every landed spec is a word of it.
TEST(GroupWordsTest, RunnersUseTheOneWordList) {
    // Both vectors hold views in table order. Comparing them therefore checks the order and any
    // repeats as well as the set of words.
    std::vector<std::string_view> rows, tables;
    for (const auto& r : bucket_config::group_rows()) {
        rows.push_back(r.word);
        const auto* words = cli::find_low_level_group(r.word);
        // A group without a word list has to stop the test, because the loop below dereferences
        // the pointer.
        ASSERT_TRUE(words) << r.word;
        for (const auto& s : r.subcommands) EXPECT_TRUE(cli::accepts_subcommand(*words, s.name)) << r.word << s.name;
    }
    for (const auto& g : cli::bucket_config_groups()) tables.push_back(g.word);
    EXPECT_EQ(rows, tables);
    EXPECT_EQ(bucket_config::find_group("custom-domain")->subcommands.size(), 3u);
    // Help lists quota's set first; its describe list keeps get first.
    EXPECT_EQ(bucket_config::find_group("quota")->subcommands[0].name, "get");
    EXPECT_EQ(cli::find_low_level_group("quota")->verbs[0].word, "set");
    EXPECT_EQ(cli::find_low_level_group("custom-domain")->verbs.size(), 5u);

    // The vectors are reused for the second family, so leftovers of the first would spoil the
    // comparison at the end.
    rows.clear();
    tables.clear();
    for (const auto& r : advanced::group_rows()) {
        rows.push_back(r.word);
        const auto* words = cli::find_low_level_group(r.word);
        ASSERT_TRUE(words) << r.word;
        // The sizes have to match here as well. Checking only that each action is accepted would
        // let a verb without an action go unnoticed.
        EXPECT_EQ(r.actions.size(), words->verbs.size()) << r.word;
        for (const auto& s : r.actions) EXPECT_TRUE(cli::accepts_subcommand(*words, s.name)) << r.word << s.name;
        for (const auto& s : r.specs) {
            std::string_view prefix = "qo-zub ";
            // The verb is what follows the prefix, the group word and one space: for group ap the
            // offset is 7 + 2 + 1 = 10, so "qo-zub ap get" yields "get". A command shorter than
            // the offset makes substr throw.
            auto verb = s.command.substr(prefix.size() + r.word.size() + 1);
            EXPECT_TRUE(cli::accepts_subcommand(*words, verb)) << s.command;
        }
    }
    for (const auto& g : cli::control_plane_groups()) tables.push_back(g.word);
    EXPECT_EQ(rows, tables);

    // A word outside the list never reaches a spec.
    GenericArgs a;
    // A name is supplied so that a missing --name cannot be the reason for the refusal.
    a.name = "x";
    auto op = advanced::group_operation(*advanced::find_group("ap"), "Get", a, std::nullopt);
    ASSERT_FALSE(op);
    EXPECT_EQ(op.error().message(), "`qo-zub ap Get` is not available in this build");
}

// A group's bare describe text is its word's declaration's, so every group row
// has a declaration of its own category (never the fallback row) and every
// declaration of the category has a group row.
TEST(GroupWordsTest, EveryGroupReadsItsDeclaration) {
    std::vector<std::string_view> bucket_config_words, advanced_words;
    for (const auto& r : bucket_config::group_rows()) bucket_config_words.push_back(r.word);
    for (const auto& r : advanced::group_rows()) advanced_words.push_back(r.word);
    // Each entry keeps a reference to a vector filled just above, so those vectors have to outlive
    // the loop.
    const struct {
        cli::CommandCategory category;
        const std::vector<std::string_view>& words;
    } families[] = {{cli::CommandCategory::BucketConfig, bucket_config_words},
                    {cli::CommandCategory::Advanced, advanced_words}};
    for (const auto& f : families) {
        std::vector<std::string_view> declared;
        for (const auto& d : cli::command_decls())
            if (d.category == f.category) declared.push_back(d.word);
        // Declarations are collected in their own order, so a group row that is merely out of
        // place fails here too.
        EXPECT_EQ(f.words, declared) << cli::command_category_name(f.category);
        for (std::string_view w : f.words) {
            const auto* d = cli::find_command_decl(w);
            ASSERT_TRUE(d) << w;
            // Addresses are compared, so a fallback row or a copy with equal text would not pass.
            EXPECT_EQ(&cli::group_decl(w), d) << w;
            EXPECT_FALSE(d->group_description().empty()) << w;
        }
    }
}

}  // namespace
}  // namespace mirel::zub::handler
