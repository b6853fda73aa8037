// Parser table: argv after the family word -> record fields or usage error.
#include <gtest/gtest.h>

#include "zub/cli/bucket_config_args.hpp"
#include "zub/cli/command_tree.hpp"
#include "public_tree_support.hpp"

using namespace mirel::zub::cli;
using mirel::cli::CommandSpec;
using mirel::cli::ErrorKind;
using mirel::Switch;

namespace {

// Takes the words by value so that the braced lists in the tests bind to it, then moves them into
// the shared helper. The list begins at the command word, as in "cp", "a", "b". Some tests
// dereference the result at once, which is valid only for a line that parses.
std::expected<QoZubCommand, ParseError> read(std::vector<std::string> words) {
    return test::read_public(std::move(words));
}

// Only the kind is compared. The rendered text is printed on a mismatch, so a change of wording
// does not touch the table.
struct ErrCase {
    std::vector<std::string> argv;
    ErrorKind kind;
};

TEST(CommandLineTest, UsageErrors) {
    // Numbers that do not parse or do not fit give ValueValidation, while a word outside a closed
    // set gives InvalidValue. 4294967296 is one past the 32-bit maximum and 65536 one past the
    // 16-bit one. A detached "-1" is not taken as a value, so its option is left with NoValue. The
    // --include-parent and --recursive-list-mode rows lack a required argument; CpRecord gives
    // both together with --recursive.
    const ErrCase cases[] = {
        {{"cp", "a"}, ErrorKind::MissingRequiredArgument},
        {{"cp", "a", "b", "c"}, ErrorKind::UnknownArgument},
        {{"cp", "a", "b", "--include-parent"}, ErrorKind::MissingRequiredArgument},
        {{"cp", "a", "b", "--recursive-list-mode", "flat"}, ErrorKind::MissingRequiredArgument},
        {{"cp", "a", "b", "--list-echo", "--no-list-echo"}, ErrorKind::ArgumentConflict},
        {{"cp", "a", "b", "--progress", "--no-progress"}, ErrorKind::ArgumentConflict},
        {{"cp", "a", "b", "--no-manifest", "--manifest-path", "m"}, ErrorKind::ArgumentConflict},
        {{"cp", "a", "b", "--batch-concurrency", "8k"}, ErrorKind::ValueValidation},
        {{"cp", "a", "b", "--batch-concurrency", "1.5"}, ErrorKind::ValueValidation},
        {{"cp", "a", "b", "--overwrite-strategy", "NEWER"}, ErrorKind::InvalidValue},
        {{"cp", "a", "b", "--overwrite-strategy", "no_clobber"}, ErrorKind::InvalidValue},
        {{"cp", "a", "b", "--progress-granularity", "bytes"}, ErrorKind::InvalidValue},
        {{"cp", "a", "b", "--include", "x", "--include", "y"}, ErrorKind::ArgumentUsedTwice},
        {{"mv", "a", "b", "--checkpoint"}, ErrorKind::UnknownArgument},
        {{"mv", "a", "b", "--bandwidth-limit", "1MB"}, ErrorKind::UnknownArgument},
        {{"mv", "a", "b", "--no-clobber"}, ErrorKind::UnknownArgument},
        {{"mv", "a"}, ErrorKind::MissingRequiredArgument},
        {{"ls", "zub://b", "--bucket", "b"}, ErrorKind::ArgumentConflict},
        {{"ls", "zub://b", "--key", "k"}, ErrorKind::ArgumentConflict},
        {{"ls", "--max-keys", "4294967296"}, ErrorKind::ValueValidation},
        {{"ls", "--max-keys", "1.5"}, ErrorKind::ValueValidation},
        {{"du", "zub://b", "--bucket", "b"}, ErrorKind::ArgumentConflict},
        {{"du", "--max-depth", "-1"}, ErrorKind::NoValue},
        {{"du", "--max-depth", "4294967296"}, ErrorKind::ValueValidation},
        {{"du", "--top-k", "1e3"}, ErrorKind::ValueValidation},
        {{"du", "--list-echo", "--no-list-echo"}, ErrorKind::ArgumentConflict},
        {{"mb"}, ErrorKind::MissingRequiredArgument},
        {{"rb"}, ErrorKind::MissingRequiredArgument},
        {{"mb", "mybucket"}, ErrorKind::ValueValidation},
        {{"mb", "ZUB://b"}, ErrorKind::ValueValidation},
        {{"mb", "zub://b/key"}, ErrorKind::ValueValidation},
        {{"rb", "zub://"}, ErrorKind::ValueValidation},
        {{"rb", "zub:///"}, ErrorKind::ValueValidation},
        {{"api", "object"}, ErrorKind::MissingRequiredArgument},
        {{"serve", "--transport", "http"}, ErrorKind::InvalidValue},
        {{"serve", "--port", "65536"}, ErrorKind::ValueValidation},
        {{"serve", "--port", "-1"}, ErrorKind::NoValue},
        {{"doctor", "--network-timeout-ms", "x"}, ErrorKind::ValueValidation},
        {{"lss"}, ErrorKind::InvalidSubcommand},
        {{"skill"}, ErrorKind::DisplayHelpOnMissingArgumentOrSubcommand},
    };
    // ASSERT_FALSE ends the test at the first line that parses, because error() may not be read
    // from a result that holds a value. A wrong kind is only recorded and the loop goes on.
    for (const auto& c : cases) {
        auto r = read(c.argv);
        ASSERT_FALSE(r) << c.argv[0] << " " << (c.argv.size() > 1 ? c.argv.back() : "");
        EXPECT_EQ(r.error().kind, c.kind) << r.error().rendered;
    }
}

TEST(CommandLineTest, CpRecord) {
    // The leading plus in "+8" is accepted and reads as 8. The flag --no-clobber and the strategy
    // no-clobber may stand together, since they fill two separate fields.
    auto r = read({"cp", "./a", "zub://b/k", "--recursive", "--include-parent", "--include", "*.log,*.txt",
                   "--meta", "a=1#b=2", "--batch-concurrency", "+8", "--recursive-list-mode", "flat",
                   "--overwrite-strategy", "no-clobber", "--progress-granularity", "byte", "--list-echo",
                   "--no-progress", "--force", "--no-clobber", "--bandwidth-limit", "10MB", "--storage-class", "standard"});
    ASSERT_TRUE(r) << r.error().rendered;
    const auto& a = std::get<CpArgs>(r->args);
    EXPECT_EQ(a.source, "./a");
    EXPECT_EQ(a.destination, "zub://b/k");
    EXPECT_TRUE(a.recursive && a.include_parent && a.force && a.no_clobber);
    // The --x and --no-x forms share one field: the plain form stores On, the negated form Off.
    // Giving both is a conflict, as UsageErrors shows.
    EXPECT_EQ(a.list_echo, Switch::On);
    EXPECT_EQ(a.progress, Switch::Off);
    EXPECT_EQ(a.include, "*.log,*.txt");
    EXPECT_EQ(a.meta, "a=1#b=2");
    EXPECT_EQ(a.batch_concurrency, 8u);
    EXPECT_EQ(a.recursive_list_mode, RecursiveListMode::Flat);
    EXPECT_EQ(a.overwrite_strategy, OverwriteStrategy::NoClobber);
    EXPECT_EQ(a.progress_granularity, ProgressGranularity::Byte);
    EXPECT_EQ(a.bandwidth_limit, "10MB");
    EXPECT_EQ(a.storage_class, "standard");
    EXPECT_FALSE(a.checkpoint);
    EXPECT_FALSE(a.list_concurrency);

    // --metadata is a second spelling that fills the same meta field. A concurrency of 0 gets
    // through the parser and stays 0.
    auto bare = read({"cp", "a", "b", "--metadata", "k=v", "--batch-concurrency", "0"});
    ASSERT_TRUE(bare);
    const auto& b = std::get<CpArgs>(bare->args);
    EXPECT_EQ(b.meta, "k=v");
    EXPECT_EQ(b.batch_concurrency, 0u);
    EXPECT_FALSE(b.overwrite_strategy);
    EXPECT_FALSE(b.recursive);
}

TEST(CommandLineTest, LsDuMbRbDefaults) {
    auto ls = read({"ls"});
    ASSERT_TRUE(ls);
    const auto& l = std::get<LsArgs>(ls->args);
    // A bare ls is a complete line: no target is required, and only the page size has a default.
    EXPECT_EQ(l.max_keys, 1000u);
    EXPECT_FALSE(l.path || l.bucket || l.key || l.sort);
    // 4294967295 is the largest accepted page size, one below the value refused in UsageErrors.
    // --bucket and --key go together here because no positional path is given.
    auto ls2 = read({"ls", "-H", "--bucket", "b", "--key", "k", "--max-keys", "4294967295", "--columns", "key,size"});
    ASSERT_TRUE(ls2);
    EXPECT_TRUE(std::get<LsArgs>(ls2->args).human_readable);
    EXPECT_EQ(std::get<LsArgs>(ls2->args).max_keys, 4294967295u);
    EXPECT_EQ(std::get<LsArgs>(ls2->args).columns, "key,size");

    // --storage-price may be repeated and gathers its values in the order given, with their case
    // unchanged. A single option such as cp --include refuses a second use.
    auto du = read({"du", "--top-k", "+5", "--storage-price", "STANDARD=0.1", "--storage-price", "ia=0.05",
                    "--max-depth", "0", "--list-concurrency", "0"});
    ASSERT_TRUE(du);
    const auto& d = std::get<DuArgs>(du->args);
    EXPECT_EQ(d.top_k, 5u);
    EXPECT_EQ(d.storage_price, (std::vector<std::string>{"STANDARD=0.1", "ia=0.05"}));
    EXPECT_EQ(d.max_depth, 0u);
    EXPECT_EQ(d.list_concurrency, 0u);
    EXPECT_EQ(std::get<DuArgs>(read({"du"})->args).top_k, 10u);

    auto mb = read({"mb", "  zub://bucket/  "});
    ASSERT_TRUE(mb) << mb.error().rendered;
    EXPECT_EQ(std::get<MbArgs>(mb->args).bucket, "zub://bucket/");
    EXPECT_EQ(std::get<MbArgs>(mb->args).storage_class, "STANDARD");
    auto rb = read({"rb", "zub://b"});
    ASSERT_TRUE(rb);
    EXPECT_FALSE(std::get<RbArgs>(rb->args).force);
}

TEST(CommandLineTest, UtilitiesAndGroups) {
    auto api = read({"api", "object", "put", "--describe", "--force", "--request", "{\"a\":1}"});
    ASSERT_TRUE(api);
    const auto& a = std::get<ApiArgs>(api->args);
    EXPECT_TRUE(a.describe && a.force);
    EXPECT_EQ(a.request, "{\"a\":1}");
    auto serve = read({"serve"});
    ASSERT_TRUE(serve);
    EXPECT_EQ(std::get<ServeArgs>(serve->args).transport, "stdio");
    EXPECT_EQ(std::get<ServeArgs>(serve->args).port, 8080);
    // Port 0 is the low end of the accepted range and must not be mistaken for an absent option,
    // which reads as 8080.
    EXPECT_EQ(std::get<ServeArgs>(read({"serve", "--port", "0"})->args).port, 0);
    // The check name is plain text to the parser, so an unknown one such as "nosuch" still gives a
    // record.
    auto doc = read({"doctor", "--check", "nosuch"});
    ASSERT_TRUE(doc);
    EXPECT_EQ(std::get<DoctorArgs>(doc->args).network_timeout_ms, 3000u);
    EXPECT_EQ(std::get<DoctorArgs>(doc->args).check, "nosuch");

    auto it = read({"intelligent-tiering", "set", "zub://b", "--config", "file://x.json"});
    ASSERT_TRUE(it);
    EXPECT_EQ(zub_command_path(&*it), "qo-zub intelligent-tiering set");
    // The reader returns a temporary result, so the record is taken by value; a reference into it
    // would dangle after this statement.
    const auto s = *IntelligentTieringSetArgs::from_arg_matches(*it->matches);
    EXPECT_EQ(s.bucket.require().value(), "b");
    EXPECT_EQ(s.config, "file://x.json");
    EXPECT_FALSE(s.status || s.access_tier || s.days || s.content_md5);
    auto cdn = read({"cdn-notification", "delete", "--bucket", "b", "--force"});
    ASSERT_TRUE(cdn);
    EXPECT_TRUE(BucketForceArgs::from_arg_matches(*cdn->matches)->force);
    // This group word alone parses and leaves the action unset, so its path stops at the group.
    // The skill group differs: alone, it gives the help error listed in UsageErrors.
    auto group = read({"intelligent-tiering"});
    ASSERT_TRUE(group);
    EXPECT_FALSE(group->action);
    EXPECT_EQ(zub_command_path(&*group), "qo-zub intelligent-tiering");
    // The alias is accepted on the command line, but the path shows the canonical word. TreeShape
    // checks that has_subcommand does not know the alias.
    auto alias = read({"storgeclass", "set", "zub://b", "--storage-class", "IA"});
    ASSERT_TRUE(alias);
    EXPECT_EQ(zub_command_path(&*alias), "qo-zub storageclass set");
    EXPECT_EQ(zub_command_path(nullptr), "qo-zub");
    auto mp = read({"multipart", "list-parts", "--upload-id", "u"});
    ASSERT_TRUE(mp);
    EXPECT_EQ(zub_command_path(&*mp), "qo-zub multipart list-parts");
}

TEST(CommandLineTest, TreeShape) {
    // The total is pinned, so adding or removing a top-level command means changing this number
    // too.
    EXPECT_EQ(public_command_specs().size(), 63u);
    for (const auto& r : public_command_rows()) EXPECT_TRUE(has_subcommand(r.word)) << r.word;
    // The lookup is exact: a capital, a trailing space, an alias or an empty word is not found.
    for (auto w : {"storgeclass", "help", "Cp", "cp ", "cust", ""}) EXPECT_FALSE(has_subcommand(w)) << w;
    // Every verb turned back into CamelCase gives itself again.
    for (const auto& r : public_command_rows())
        for (auto v : group_verbs(r.word)) {
            // Builds the CamelCase form by raising the first letter and each letter after a
            // hyphen: "list-parts" becomes "ListParts", which must turn back into "list-parts".
            // The cast to unsigned char is needed because std::toupper is undefined for negative
            // char values.
            std::string camel;
            bool up = true;
            for (char c : v) {
                if (c == '-') { up = true; continue; }
                camel += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
                up = false;
            }
            EXPECT_EQ(to_kebab_case(camel), v);
        }
    // A run of capitals stays one word, a capital after a digit starts a new one, and a capital
    // after an underscore gets no hyphen.
    EXPECT_EQ(to_kebab_case("HTTPSConfig"), "httpsconfig");
    EXPECT_EQ(to_kebab_case("Get2Items"), "get2-items");
    EXPECT_EQ(to_kebab_case("get_Name"), "get_name");
    EXPECT_EQ(to_kebab_case(""), "");
}

TEST(CommandLineTest, BucketTargetAndUriParser) {
    // The messages quote the input as typed, so ' b ' keeps its spaces.
    EXPECT_EQ(parse_bucket_uri("zub:///").error(), "invalid bucket URI 'zub:///': missing bucket name");
    EXPECT_EQ(parse_bucket_uri(" b ").error(), "invalid bucket URI ' b ': expected zub://bucket");
    EXPECT_EQ(BucketTarget{}.require().error().message(), "bucket name is required (provide zub://bucket or --bucket NAME)");
    EXPECT_EQ((BucketTarget{"zub://a", "b"}.require().error().message()), "conflicting bucket: positional 'a' vs --bucket 'b'");
}

}  // namespace
