// The bucket-configuration and control-plane groups: argv -> record or usage
// error, and a walk over all 37 groups and their one word list.
#include <gtest/gtest.h>

#include <set>

#include "cli/introspect.hpp"
#include "zub/cli/bucket_config_args.hpp"
#include "zub/cli/command_tree.hpp"
#include "zub/cli/control_plane_args.hpp"
#include "zub/cli/low_level_groups.hpp"
#include "public_tree_support.hpp"

using namespace mirel::zub::cli;
using mirel::cli::CommandSpec;
using mirel::cli::ErrorKind;

namespace {

using test::shell_words;

const CommandSpec& root() { return test::public_root(); }

std::expected<QoZubCommand, ParseError> read(std::vector<std::string> words) {
    return test::read_public(std::move(words));
}

// The caller picks the record type, and T's own reader runs on the matches of the parsed command,
// so T has to fit the words in argv. After a failed parse, or when there are no matches, a default
// T comes back and the caller's field checks run on that.
template <class T>
T record(std::vector<std::string> words) {
    auto c = read(std::move(words));
    EXPECT_TRUE(c) << c.error().rendered;
    if (!c || !c->matches) return T{};
    auto r = T::from_arg_matches(*c->matches);
    EXPECT_TRUE(r);
    return r ? *r : T{};
}

// Walks two levels, group and then verb, and gives null when either word is unknown.
const CommandSpec* spec_of(std::string_view group, std::string_view verb) {
    const auto* g = mirel::cli::find_subcommand(root(), group);
    return g ? mirel::cli::find_subcommand(*g, verb) : nullptr;
}

// Lists the option ids in the order they are declared. The result of spec_of is used directly, so
// group and verb must both exist.
std::vector<std::string> option_order(std::string_view group, std::string_view verb) {
    std::vector<std::string> out;
    for (const auto& a : spec_of(group, verb)->args) out.emplace_back(a.id);
    return out;
}

TEST(LowLevelGroupsTest, RecordsFromArgv) {
    // Bucket-only get.
    auto get = record<BucketOnlyArgs>({"acl", "get", "zub://b"});
    EXPECT_EQ(get.bucket.require().value(), "b");
    EXPECT_FALSE(get.bucket.bucket_flag);
    // Config set, without and with the checksum.
    auto policy = record<PolicySetArgs>({"policy", "set", "--bucket", "b", "--config", "{}"});
    EXPECT_EQ(policy.config, "{}");
    EXPECT_EQ(policy.policy, "");
    auto cors = record<CorsSetArgs>({"cors", "set", "zub://b", "--config", "file://c.json", "--content-md5", "abc"});
    EXPECT_EQ(cors.config, "file://c.json");
    EXPECT_EQ(cors.content_md5, "abc");
    EXPECT_FALSE(cors.rules || cors.max_age_seconds || cors.response_vary);
    // Force-first and bucket-first deletes read alike.
    auto pdel = record<BucketForceArgs>({"policy", "delete", "--force", "zub://b"});
    EXPECT_TRUE(pdel.force);
    EXPECT_EQ(pdel.bucket.require().value(), "b");
    auto rdel = record<BucketForceArgs>({"rename", "delete", "zub://b"});
    EXPECT_FALSE(rdel.force);
    // Parsing doesn't depend on this order, as the two deletes above show, but the readers name
    // the first absent id in declaration order, so moving an option can change an error message.
    EXPECT_EQ((std::vector<std::string>{"force", "bucket_pos", "bucket_flag"}), option_order("policy", "delete"));
    EXPECT_EQ((std::vector<std::string>{"bucket_pos", "bucket_flag", "force"}), option_order("rename", "delete"));
    EXPECT_EQ((std::vector<std::string>{"force", "bucket_pos", "bucket_flag"}), option_order("replication", "delete"));
    // Inventory with its required id, in its place between config and checksum.
    EXPECT_EQ(record<InventoryGetArgs>({"inventory", "get", "zub://b", "--id", "i1"}).id, "i1");
    EXPECT_EQ((std::vector<std::string>{"bucket_pos", "bucket_flag", "config", "id", "content_md5"}),
              option_order("inventory", "set"));
    auto idel = record<InventoryDeleteArgs>({"inventory", "delete", "zub://b", "--id", "i1", "--force"});
    EXPECT_EQ(idel.id, "i1");
    EXPECT_TRUE(idel.force);
    // Redundancy-transition get through the hidden alias, the same as --task-id.
    EXPECT_EQ(record<RedundancyTransitionGetArgs>(
                  {"redundancy-transition", "get", "zub://b", "--x-zub-redundancy-transition-taskid", "t1"})
                  .task_id,
              "t1");
    // For get, --task-id has to be present but may be empty: required says nothing about the
    // content. For delete, on the next line, it may be left out, and the field is then empty.
    EXPECT_EQ(record<RedundancyTransitionGetArgs>({"redundancy-transition", "get", "zub://b", "--task-id", ""}).task_id,
              "");
    EXPECT_FALSE(record<RedundancyTransitionDeleteArgs>({"redundancy-transition", "delete", "zub://b"}).task_id);
    // render_help takes the whole chain of specs from the root down to the verb, not the verb
    // alone.
    const CommandSpec* path[] = {&root(), mirel::cli::find_subcommand(root(), "redundancy-transition"),
                                 spec_of("redundancy-transition", "get")};
    auto help = mirel::cli::render_help(path, "qo-zub-cli", true);
    EXPECT_NE(help.find("--task-id <TASK_ID>"), std::string::npos) << help;
    EXPECT_EQ(help.find("x-zub-redundancy"), std::string::npos) << help;
    EXPECT_TRUE(help.starts_with("Get a redundancy transition task\n")) << help;
    // Fields without an option always read empty.
    auto mirror = record<MirrorSetArgs>({"mirror", "set", "zub://b", "--config", "{}"});
    EXPECT_FALSE(mirror.rules || mirror.condition_http_code || mirror.private_source_sk || mirror.content_md5);
    EXPECT_FALSE(record<RenameSetArgs>({"rename", "set", "zub://b"}).enabled);
    EXPECT_EQ(record<MaxAgeSetArgs>({"max-age", "set", "zub://b"}).max_age_seconds, 0u);
    auto trash = record<TrashSetArgs>({"trash", "set", "zub://b", "--config", "file://t.json"});
    EXPECT_FALSE(trash.status || trash.days);
    EXPECT_EQ(record<StorageclassSetArgs>({"storgeclass", "set", "--bucket", "b", "--storage-class", "FOO"}).storage_class,
              "FOO");
    auto token = record<CustomDomainGetTokenArgs>({"custom-domain", "get-token", "--bucket", "b", "--domain", "d"});
    EXPECT_EQ(token.domain, "d");
    EXPECT_EQ(token.bucket.bucket_flag, "b");
    EXPECT_FALSE(token.bucket.bucket_pos);
    EXPECT_EQ(record<ReplicationGetArgs>({"replication", "get", "--bucket", "b", "--rule-id", "r1"}).rule_id, "r1");
    auto acl = record<AclSetArgs>({"acl", "set", "--bucket", "b", "--acl", "private", "--grant-read", "id=1"});
    EXPECT_EQ(acl.acl, "private");
    EXPECT_EQ(acl.grant_read, "id=1");
    EXPECT_FALSE(acl.config || acl.owner_id || acl.grants);

    // The shared control-plane options: repeated --query and --header keep
    // their order; --config - is kept for the runner to read standard input.
    auto generic = record<GenericArgs>({"ap", "create", "--name", "ap1", "--query", "a=1", "--header", "h=1", "--query",
                                        "b=2", "--header", "k=2", "--config", "-"});
    EXPECT_EQ(generic.name, "ap1");
    // On the command line the two options alternate: a=1, h=1, b=2, k=2. They are gathered per
    // option, and within one option the typed order is kept.
    EXPECT_EQ(generic.query, (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_EQ(generic.header, (std::vector<std::string>{"h=1", "k=2"}));
    EXPECT_EQ(generic.config, "-");
    EXPECT_FALSE(generic.force || generic.bucket || generic.region);
    EXPECT_EQ(record<PolicySetArgs>({"policy", "set", "zub://b", "--config", "-"}).config, "-");
    auto any = record<GenericArgs>({"accelerator", "list-az", "--object-set-name", "s1", "--bucket", "zub://x", "--force"});
    EXPECT_EQ(any.object_set_name, "s1");
    EXPECT_EQ(any.bucket, "zub://x");
    EXPECT_TRUE(any.force);
}

// Many rows pin down differences between neighbours that are easy to even out by mistake. cors set
// takes --content-md5 while quota, acl, lifecycle and policy set refuse it; custom-domain
// get-token takes --domain and set-token does not; storageclass has set but no get. Words are
// matched with their case, so Get and GET-LENS are unknown subcommands. --force=true is too many
// values because the switch takes none.
TEST(LowLevelGroupsTest, UsageErrors) {
    const std::pair<std::vector<std::string>, ErrorKind> cases[] = {
        {{"inventory", "get", "zub://b"}, ErrorKind::MissingRequiredArgument},
        {{"inventory", "delete", "zub://b", "--force"}, ErrorKind::MissingRequiredArgument},
        {{"storageclass", "set", "--bucket", "b"}, ErrorKind::MissingRequiredArgument},
        {{"custom-domain", "delete", "zub://b"}, ErrorKind::MissingRequiredArgument},
        {{"redundancy-transition", "get", "zub://b"}, ErrorKind::MissingRequiredArgument},
        {{"quota", "set", "zub://b", "--content-md5", "x"}, ErrorKind::UnknownArgument},
        {{"acl", "set", "zub://b", "--content-md5", "x"}, ErrorKind::UnknownArgument},
        {{"lifecycle", "set", "zub://b", "--content-md5", "x"}, ErrorKind::UnknownArgument},
        {{"policy", "set", "zub://b", "--content-md5", "x"}, ErrorKind::UnknownArgument},
        {{"trash", "set", "zub://b", "--status", "Enabled"}, ErrorKind::UnknownArgument},
        {{"transfer-acceleration", "set", "zub://b", "--enabled"}, ErrorKind::UnknownArgument},
        {{"redundancy-transition", "create", "zub://b", "--prefix", "p"}, ErrorKind::UnknownArgument},
        {{"cdn-notification", "set", "zub://b", "--events", "e"}, ErrorKind::UnknownArgument},
        {{"cdn-notification", "get", "zub://b", "--config", "x"}, ErrorKind::UnknownArgument},
        {{"intelligent-tiering", "set", "zub://b", "--days", "3"}, ErrorKind::UnknownArgument},
        {{"custom-domain", "set-token", "zub://b", "--domain", "d"}, ErrorKind::UnknownArgument},
        {{"website", "get", "zub://b", "--id", "x"}, ErrorKind::UnknownArgument},
        {{"cap", "delete", "extra"}, ErrorKind::UnknownArgument},
        {{"ap", "get", "--nosuch", "x"}, ErrorKind::UnknownArgument},
        {{"mirror", "delete", "zub://b", "--force=true"}, ErrorKind::TooManyValues},
        {{"logging", "delete"}, ErrorKind::InvalidSubcommand},
        {{"storageclass", "get"}, ErrorKind::InvalidSubcommand},
        {{"custom-domain", "get"}, ErrorKind::InvalidSubcommand},
        {{"mrap", "list-mraps"}, ErrorKind::InvalidSubcommand},
        {{"control", "GET-LENS"}, ErrorKind::InvalidSubcommand},
        {{"acl", "Get"}, ErrorKind::InvalidSubcommand},
    };
    for (const auto& [argv, kind] : cases) {
        auto r = read(argv);
        // The messages use argv[0] and argv[1], so a row needs at least two words. The ASSERT
        // comes before error(), which may not be called on a successful result.
        ASSERT_FALSE(r) << argv[0] << " " << argv[1];
        EXPECT_EQ(r.error().kind, kind) << argv[0] << " " << argv[1] << ": " << r.error().rendered;
    }
}

// The readers' second guard, on another command's parsed values: the first
// missing mandatory id (or undeclared switch) in declaration order is named.
TEST(LowLevelGroupsTest, ReadersNameTheFirstMissingId) {
    auto other = read({"acl", "get", "zub://b"});
    ASSERT_TRUE(other);
    // m refers into other, which therefore has to stay alive for all the reads below.
    const auto& m = *other->matches;
    // A reader that succeeds by mistake yields the marker (read), so the comparison fails with a
    // clear text instead of asking a successful result for its error.
    auto message = [](const auto& r) { return r ? std::string("(read)") : r.error().message; };
    EXPECT_EQ(message(GenericArgs::from_arg_matches(m)), "the following required argument was not provided: force");
    EXPECT_EQ(message(CustomDomainDeleteArgs::from_arg_matches(m)),
              "the following required argument was not provided: domain");
    EXPECT_EQ(message(StorageclassSetArgs::from_arg_matches(m)),
              "the following required argument was not provided: storage_class");
    EXPECT_EQ(message(BucketForceArgs::from_arg_matches(m)), "the following required argument was not provided: force");
    // This command has --force too, but id is declared ahead of it and so is the one named.
    EXPECT_EQ(message(InventoryDeleteArgs::from_arg_matches(m)), "the following required argument was not provided: id");
    auto only = BucketOnlyArgs::from_arg_matches(*read({"acl", "get"})->matches);
    ASSERT_TRUE(only);
    // A bucket left out is no parse or reader error: acl get alone reads well, and the complaint
    // comes when require() is called. Code that uses the record has to go through require() to get
    // this message.
    EXPECT_EQ(only->bucket.require().error().message(),
              "bucket name is required (provide zub://bucket or --bucket NAME)");
}

TEST(LowLevelGroupsTest, WordLists) {
    std::size_t bc = 0, cp = 0;
    for (const auto& g : bucket_config_groups()) bc += g.verbs.size();
    for (const auto& g : control_plane_groups()) cp += g.verbs.size();
    // The counts are fixed on purpose of the table walk below: 29 + 8 gives the 37 groups, and 77
    // + 144 gives the 221 verbs expected there. Adding a group or verb means changing these
    // numbers as well.
    EXPECT_EQ(bucket_config_groups().size(), 29u);
    EXPECT_EQ(control_plane_groups().size(), 8u);
    EXPECT_EQ(bc, 77u);
    EXPECT_EQ(cp, 144u);

    // The groups stand in the public tree's order, and the tree, help and
    // group_verbs show exactly the one list, in its order.
    std::vector<std::string_view> tree_order, table_order;
    // Keeps the rows of the public tree that are low-level groups, in tree order. The other list
    // puts the bucket-configuration groups first and the control-plane groups after them, so
    // equality requires the tree to follow that order too.
    for (const auto& r : public_command_rows())
        if (find_low_level_group(r.word)) tree_order.push_back(r.word);
    for (auto groups : {bucket_config_groups(), control_plane_groups()})
        for (const auto& g : groups) table_order.push_back(g.word);
    EXPECT_EQ(tree_order, table_order);
    for (auto groups : {bucket_config_groups(), control_plane_groups()})
        for (const auto& g : groups) {
            const auto* spec = mirel::cli::find_subcommand(root(), g.word);
            ASSERT_TRUE(spec) << g.word;
            EXPECT_EQ(spec->group_id, g.structure);
            EXPECT_EQ(spec->after_help, g.after_help);
            // Sizes are asserted before the loop because it uses one index i for the group's
            // verbs, the spec's subcommands and group_verbs; a shorter list would be read past its
            // end.
            ASSERT_EQ(spec->subcommands.size(), g.verbs.size()) << g.word;
            ASSERT_EQ(group_verbs(g.word).size(), g.verbs.size()) << g.word;
            // A new set for each group: a verb must not occur twice in one group, while words such
            // as get recur across groups.
            std::set<std::string_view> seen;
            for (std::size_t i = 0; i < g.verbs.size(); ++i) {
                const auto& v = g.verbs[i];
                EXPECT_TRUE(seen.insert(v.word).second) << g.word << " " << v.word;
                EXPECT_EQ(spec->subcommands[i].name, v.word);
                EXPECT_EQ(spec->subcommands[i].about, v.about.en);
                EXPECT_EQ(group_verbs(g.word)[i], v.word);
                EXPECT_TRUE(accepts_subcommand(g, v.word));
            }
            // Near misses have to be refused: the empty word, another case, a word with something
            // added and a mere beginning of list. The match is on the whole word.
            for (auto w : {"", "Get", "get-", "lis"}) EXPECT_FALSE(accepts_subcommand(g, w)) << g.word << w;
        }
    // Orders that differ from get-set-delete on purpose.
    EXPECT_EQ(group_verbs("quota")[0], "set");
    // begin() and end() come from two separate calls, so group_verbs must return a view of the
    // same storage each time.
    EXPECT_EQ((std::vector<std::string_view>(group_verbs("custom-domain").begin(), group_verbs("custom-domain").end())),
              (std::vector<std::string_view>{"set", "delete", "list", "set-token", "get-token"}));
    // Each fixed text as given: the cap group is "converged", its words "cross-account".
    EXPECT_EQ(mirel::cli::find_subcommand(root(), "cap")->about, "Converged access point");
    EXPECT_EQ(find_verb(*find_low_level_group("cap"), "delete")->about.en, "Delete a cross-account access point");
    EXPECT_TRUE(is_control_plane_group("control"));
    EXPECT_FALSE(is_control_plane_group("acl"));
}

TEST(LowLevelGroupsTest, EveryWordParsesAMinimalLineAndReadsBack) {
    std::size_t words = 0;
    for (auto groups : {bucket_config_groups(), control_plane_groups()})
        for (const auto& g : groups)
            for (const auto& v : g.verbs) {
                std::vector<std::string> argv{std::string(g.word), std::string(v.word)};
                for (const auto& a : v.args.specs()) {
                    if (a.id == "bucket_pos") argv.push_back("zub://b");
                    else if (a.required) argv.insert(argv.end(), {"--" + std::string(a.long_name), "v"});
                }
                auto c = read(argv);
                ASSERT_TRUE(c) << g.word << " " << v.word << ": " << c.error().rendered;
                EXPECT_EQ(c->action, v.word);
                EXPECT_EQ(zub_command_path(&*c), "qo-zub " + std::string(g.word) + " " + std::string(v.word));
                // The verb's own reader is run on the parsed matches. What it returns counts as
                // false when there is no error, hence EXPECT_FALSE for success.
                EXPECT_FALSE(v.args.read(*c->matches)) << g.word << " " << v.word;
                ++words;
                // The group word alone reads with no action.
                auto bare = read({std::string(g.word)});
                ASSERT_TRUE(bare) << g.word;
                // A group word without a verb is no usage error at this level, so code that
                // dispatches on action must expect it to be empty.
                EXPECT_FALSE(bare->action);
            }
    EXPECT_EQ(words, 221u);
}

TEST(LowLevelGroupsTest, EveryExampleParses) {
    std::size_t examples = 0;
    for (auto groups : {bucket_config_groups(), control_plane_groups()})
        for (const auto& g : groups) {
            // A note that carries its own Chinese text is no examples block.
            if (g.after_help.empty() || !g.after_help_zh.empty()) continue;
            // The heading is cut off by its length on the next line, so the text has to begin with
            // it for the first example to come out whole.
            EXPECT_TRUE(g.after_help.starts_with("Examples:\n")) << g.word;
            std::string_view rest = g.after_help.substr(std::string_view("Examples:\n").size());
            while (!rest.empty()) {
                auto nl = rest.find('\n');
                std::string_view line = rest.substr(0, nl);
                // When no newline is left the rest becomes empty, which ends the loop; npos + 1
                // would wrap to 0 and give the same text again.
                rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
                // Stricter than skipping unknown lines: a blank line or a remark inside an
                // examples block fails the test, since whatever follows the heading must be a
                // command.
                ASSERT_TRUE(line.starts_with("  qo-zub-cli ")) << line;
                auto words = shell_words(line.substr(std::string_view("  qo-zub-cli ").size()));
                auto c = read(words);
                EXPECT_TRUE(c) << line << ": " << (c ? "" : c.error().rendered);
                ++examples;
            }
        }
    // The exact count shows that no block was passed over unnoticed, and it has to be raised when
    // an example is added.
    EXPECT_EQ(examples, 24u);
}

}  // namespace
