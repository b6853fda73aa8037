// Parameter rows of the high-level commands: order, the declared options they
// name, and the plan's filters entry and describe record built from them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/parser.hpp"
#include "support/test_support.hpp"
#include "zub/cli/command_tree.hpp"
#include "zub/handler/high_level/entry.hpp"
#include "zub/handler/high_level/parameters.hpp"

namespace mirel::zub::high_level {
namespace {

// Reduces rows to their names in order, so a failed comparison prints something readable.
std::vector<std::string> names(const std::vector<CommandParameter>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.name);
    return out;
}

// Runs the words through the real parser and command conversion before building the spec, so these
// tests also cover how options reach it. The result is returned unchecked because several tests
// expect the build to fail.
Result<HighLevelCommandSpec> spec_of(std::vector<std::string> words,
                                     const EditionContext& edition = EditionContext::public_edition()) {
    static const mirel::cli::CommandSpec root{.name = "qo-zub", .subcommands = cli::public_command_specs()};
    // The parser expects the program name as the first word, so callers can leave it out.
    words.insert(words.begin(), "qo-zub");
    auto m = mirel::cli::parse(root, words);
    // EXPECT rather than ASSERT, since ASSERT returns from a void function and this one returns a
    // value. A parse failure is therefore reported, but the next line still runs.
    EXPECT_TRUE(m);
    auto cmd = cli::qo_zub_command_from_arg_matches(*m);
    EXPECT_TRUE(cmd);
    return build_high_level_spec(edition, *cmd);
}

TEST(HighLevelParameters, FilterEntryPerCommand) {
    // Which options each command's rows name is held by the declarations' test.
    struct Case {
        std::string_view word;
        bool filters;
    };
    const Case cases[] = {{"cp", true},    {"mv", true},    {"sync", true},    {"mb", true},   {"rb", false},
                          {"mkdir", false}, {"rm", true},    {"ls", false},     {"stat", false}, {"du", false},
                          {"find", true},  {"cat", false},  {"put", true},     {"presign", false}, {"restore", true}};
    for (const auto& c : cases) {
        // Nothing but the parameters is filled in, so the filters entry is shown to depend on the
        // rows alone and not on parsed arguments.
        HighLevelCommandSpec spec;
        spec.parameters = high_level_parameter_rows(c.word);
        EXPECT_FALSE(spec.parameters.empty()) << c.word;
        EXPECT_EQ(plan_filters(spec).contains("declared"), c.filters) << c.word;
        for (const auto& p : spec.parameters) {
            EXPECT_FALSE(p.schema) << c.word;
            EXPECT_FALSE(p.description.empty()) << c.word << " " << p.name;
        }
    }
    // A word that is not a high-level command gives an empty list, not an error.
    EXPECT_TRUE(high_level_parameter_rows("lifecycle").empty());

    auto cp = names(transfer_parameter_rows(true));
    auto mv = names(transfer_parameter_rows(false));
    EXPECT_EQ(cp.back(), "checkpoint");
    // Copy and move share their rows in the same order; copy adds "checkpoint" at the end, so a
    // shared option must go before it.
    EXPECT_EQ(std::vector<std::string>(cp.begin(), cp.end() - 1), mv);
    EXPECT_EQ(names(high_level_parameter_rows("ls")),
              (std::vector<std::string>{"path", "max-keys", "continuation-token", "human-readable", "sort", "columns",
                                        "manifest-path"}));
}

// A row describes an option the command really has, so the rows cannot drift
// from the argument tables unnoticed.
TEST(HighLevelParameters, EveryRowNamesADeclaredOption) {
    for (auto word : kHighLevelWords) {
        auto declared = high_level_declared_args(word);
        if (declared.empty()) continue;  // no argument record yet
        for (const auto& row : high_level_parameter_rows(word)) {
            if (word == "mkdir" && row.name == "content-type") continue;  // fixed header, not an option
            bool found = false;
            // Options are matched by their long name. Positionals have none, so for them the id is
            // compared instead.
            for (const auto& a : declared)
                found = found || (a.long_name.empty() ? a.id == row.name : a.long_name == row.name);
            EXPECT_TRUE(found) << word << " has a row for undeclared option " << row.name;
        }
    }
}

TEST(HighLevelParameters, RequiredRowsAndLocations) {
    for (auto word : kHighLevelWords)
        for (const auto& r : high_level_parameter_rows(word)) {
            // A bucket is a target only for mb and rb, where it is what the command acts on.
            // Elsewhere a row of that name is an ordinary option and must not be marked as
            // required.
            bool target = r.name == "source" || r.name == "destination" ||
                          (r.name == "bucket" && (word == "mb" || word == "rb")) || r.name == "path";
            // Each target is required except for ls, which can run without a path. The fixed
            // content-type header of mkdir is the one required row that is not a target.
            bool required = (target && word != "ls") || (word == "mkdir" && r.name == "content-type");
            EXPECT_EQ(r.required, required) << word << " " << r.name;
            if (target) {
                EXPECT_EQ(r.location, ParameterLocation::Path) << word << " " << r.name;
            }
        }
    auto location_of = [](std::string_view word, std::string_view name) {
        for (const auto& r : high_level_parameter_rows(word))
            if (r.name == name) return r.location;
        // The lambda must return something even when the row is missing, so it records a failure
        // first; otherwise the fallback could pass for a real Path location.
        ADD_FAILURE() << word << " lacks " << name;
        return ParameterLocation::Path;
    };
    // The same option name means different things: find and mb do not send it as a request header,
    // while the commands that write objects do, so the location depends on the command.
    for (auto w : {"find", "mb"}) EXPECT_EQ(location_of(w, "storage-class"), ParameterLocation::Flag) << w;
    for (auto w : {"cp", "mv", "sync", "put"}) EXPECT_EQ(location_of(w, "storage-class"), ParameterLocation::Header) << w;
    EXPECT_EQ(location_of("restore", "days"), ParameterLocation::Body);
    EXPECT_EQ(location_of("presign", "expires"), ParameterLocation::Query);
    EXPECT_EQ(location_of("cat", "range"), ParameterLocation::Header);
}

// The rows keep texts of their own for agents, apart from the options' help.
TEST(HighLevelParameters, RowTextsStandApartFromOptionHelp) {
    // Returns a copy of the text, because the rows are a temporary list that is gone once the
    // lambda returns.
    auto text_of = [](std::string_view word, std::string_view name) {
        for (const auto& r : high_level_parameter_rows(word))
            if (r.name == name) return r.description;
        ADD_FAILURE() << word << " lacks " << name;
        return std::string();
    };
    EXPECT_EQ(text_of("sync", "bandwidth-limit"), "Bandwidth limit");
    EXPECT_EQ(text_of("du", "top-k"), "Number of largest and oldest object samples to keep");
    EXPECT_EQ(text_of("put", "multipart-threshold"),
              "Stdin size threshold for multipart upload; data is uploaded after stdin EOF");
}

TEST(HighLevelParameters, SpecsCarryTheRowsIntoPlanAndDescription) {
    auto find = spec_of({"find", "zub://b/p/", "--name", "*.log"});
    ASSERT_TRUE(find);
    EXPECT_EQ(names(find->parameters), names(high_level_parameter_rows("find")));
    GlobalArgs g;
    // The profile is empty and no discovery results are passed, so the entry checked next comes
    // from the spec and not from a listing.
    auto plan = build_high_level_plan(g, *find, {}, Profile{}, std::nullopt, 0);
    EXPECT_EQ(plan.filters.at("declared"), "see command parameters; applied during discover/plan");
    auto ls = spec_of({"ls", "zub://b/"});
    ASSERT_TRUE(ls);
    // ls has no filter rows, so its plan has no entry at all rather than an empty one.
    EXPECT_TRUE(build_high_level_plan(g, *ls, {}, Profile{}, std::nullopt, 0).filters.empty());

    auto d = high_level_parameter_texts(*find);
    EXPECT_EQ(d.command, "qo-zub find");
    EXPECT_EQ(d.layer, CommandLayer::HighLevel);
    ASSERT_TRUE(d.parameters);
    EXPECT_EQ(names(*d.parameters), names(find->parameters));
    EXPECT_EQ(d.low_level_apis, std::vector<std::string>{"ListObjects"});
    EXPECT_TRUE(d.supports_dry_run);
}

TEST(HighLevelParameters, DescriptionFallbackGuidesAgents) {
    // Changes the program name used in the examples, so the prefix check below proves that the
    // variable is read and not that a fixed name happens to match.
    test::EnvGuard prefix("MIREL_ZUB_EXAMPLE_PREFIX", "qo-zub-cli");
    struct Case {
        std::vector<std::string> argv;
        std::size_t examples;
        bool pipe;
    } const cases[] = {
        {{"ls", "zub://b/"}, 4, false},
        {{"rm", "zub://b/k"}, 3, false},
        {{"stat", "zub://b/k"}, 2, false},
        {{"cp", "a", "zub://b/k"}, 4, false},
        {{"sync", "a", "zub://b/p/"}, 4, false},
        {{"cat", "zub://b/k"}, 2, true},
        {{"put", "zub://b/k"}, 2, true},
    };
    for (const auto& c : cases) {
        auto spec = spec_of(c.argv);
        ASSERT_TRUE(spec) << c.argv[0];
        auto d = high_level_parameter_texts(*spec);
        ASSERT_TRUE(d.output_filter_examples);
        EXPECT_EQ(d.output_filter_examples->size(), c.examples) << c.argv[0];
        for (const auto& e : *d.output_filter_examples) {
            // The templates use COMMAND as a placeholder; finding it here would mean that an
            // example reached the reader without its command filled in.
            EXPECT_EQ(e.find("COMMAND"), std::string::npos) << e;
            EXPECT_TRUE(e.starts_with("qo-zub-cli " + c.argv[0] + " ")) << e;
        }
        // Of the commands listed, just cat and put stream data through standard output or input,
        // so they alone announce pipe support.
        EXPECT_EQ(d.supports_pipe, c.pipe) << c.argv[0];
        EXPECT_TRUE(d.supports_dry_run);
        ASSERT_TRUE(d.shell_quoting_tips);
        EXPECT_EQ(d.shell_quoting_tips->size(), 4u);
        ASSERT_TRUE(d.scenario_routing);
        EXPECT_EQ(d.scenario_routing->size(), 5u);
        EXPECT_EQ(d.wraps_apis, d.low_level_apis);
    }
    auto cp = spec_of({"cp", "a", "zub://b/k"});
    ASSERT_TRUE(cp);
    auto d = high_level_parameter_texts(*cp);
    // The backticks belong to the query language and mark a literal. The shell would run them as a
    // command, so the example must keep the whole expression in single quotes.
    EXPECT_EQ(d.output_filter_examples->at(2), "qo-zub-cli cp ... --query 'data.transfers[?status==`failed`].key'");
}

TEST(HighLevelParameters, PutSpecFromItsArguments) {
    // Upload from standard input overwrites by default, so force is true without --force being
    // given, while the command still counts as medium risk and not destructive.
    auto put = spec_of({"put", "zub://b/dir/f.gz", "--storage-class", "IA", "--meta", "a=1#b=2", "--progress"});
    ASSERT_TRUE(put) << put.error().message();
    EXPECT_EQ(put->target, "zub://b/dir/f.gz");
    EXPECT_EQ(put->source, "stdin");
    EXPECT_EQ(put->destination, "zub://b/dir/f.gz");
    EXPECT_TRUE(put->force);
    EXPECT_FALSE(put->destructive);
    EXPECT_EQ(put->risk, RiskLevel::Medium);
    EXPECT_EQ(put->progress, Switch::On);
    EXPECT_EQ(put->list_echo, Switch::Off);
    EXPECT_EQ(names(put->parameters), names(high_level_parameter_rows("put")));
    auto plan = build_high_level_plan(GlobalArgs{}, *put, {}, Profile{}, std::nullopt, 0);
    EXPECT_EQ(plan.filters.count("declared"), 1u);
    EXPECT_EQ(plan.request_plan.size(), 4u);

    // Bucket and key given as flags work in place of the URI. --no-clobber turns force off but
    // leaves the risk as it was.
    auto kept = spec_of({"put", "--bucket", "b", "--key", "k", "--no-clobber"});
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->force);
    EXPECT_EQ(kept->risk, RiskLevel::Medium);

    struct Bad {
        std::vector<std::string> argv;
        std::string message;
    };
    // Each case fails at a different check: no target, a URI without a key, a metadata item
    // without "=", and an empty header value. All are caught while the spec is built, before any
    // request is made.
    const Bad bad[] = {
        {{"put"}, "qo-zub put: missing target; provide zub://bucket/key positional argument or --bucket"},
        {{"put", "zub://b/"}, "invalid ZUB URI 'zub://b/': expected zub://bucket/key"},
        {{"put", "zub://b/k", "--meta", "a"}, "invalid --meta pair 'a': expected key=value"},
        {{"put", "zub://b/k", "--content-type", ""},
         "invalid --content-type: header values must be non-empty and must not contain control characters"},
    };
    for (const auto& c : bad) {
        auto r = spec_of(c.argv);
        ASSERT_FALSE(r) << c.argv.size();
        EXPECT_EQ(r.error().message(), c.message);
        EXPECT_EQ(r.error().exit_code(), 6);
    }

    // The same option is accepted for the public edition at the top of this test, so the refusal
    // comes from the edition and not from the value.
    auto refused = spec_of({"put", "zub://b/k", "--storage-class", "IA"}, EditionContext::internal_edition());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message().starts_with("qo-zub put: QuillZUB upload does not support --storage-class"));
    EXPECT_TRUE(spec_of({"put", "zub://b/k"}));
}

TEST(HighLevelParameters, RestoreSpecSingleManifestAndPrefix) {
    // One key is neither a batch nor destructive, so no confirmation hint is offered, even with
    // --force on the command line.
    auto one = spec_of({"restore", "zub://b/archived.txt", "--days", "7", "--force"});
    ASSERT_TRUE(one) << one.error().message();
    EXPECT_FALSE(one->batch);
    EXPECT_EQ(one->batch_source, "single");
    EXPECT_FALSE(one->destructive);
    EXPECT_EQ(one->risk, RiskLevel::Medium);
    EXPECT_FALSE(one->confirm_hint);
    EXPECT_EQ(names(one->parameters), names(high_level_parameter_rows("restore")));

    // A manifest turns the same command into a batch, which raises the risk to high and marks it
    // destructive. Since --force is missing, the hint tells the user how to go on.
    auto listed = spec_of({"restore", "zub://b/p/", "--manifest", "list.txt", "--report-path", "r.csv"});
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->batch);
    EXPECT_EQ(listed->batch_source, "manifest");
    EXPECT_TRUE(listed->destructive);
    EXPECT_EQ(listed->risk, RiskLevel::High);
    EXPECT_EQ(listed->report_path, "r.csv");
    EXPECT_EQ(listed->confirm_hint, "rerun with --force after reviewing restore cost impact");
    EXPECT_FALSE(listed->force);

    // A bare bucket is a whole-bucket batch, allowed only when asked for.
    auto bucket = spec_of({"restore", "zub://b", "--recursive", "--list-echo"});
    ASSERT_TRUE(bucket);
    EXPECT_EQ(bucket->batch_source, "recursive");
    EXPECT_EQ(bucket->list_echo, Switch::On);
    // Without --recursive the bucket is read as an object URI that lacks its key, so the error is
    // about the URI form and does not mention batches.
    auto refused = spec_of({"restore", "zub://b"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "invalid ZUB URI 'zub://b': expected zub://bucket/key");
}

}  // namespace
}  // namespace mirel::zub::high_level
