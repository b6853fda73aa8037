// The four core groups (bucket, object, multipart, turbo): target value
// parsers, integer options, argv -> record or usage error, and one walk over
// every subcommand's declaration.
#include <gtest/gtest.h>

#include <set>

#include "core/agent/global_args.hpp"
#include "zub/cli/bucket_args.hpp"
#include "zub/cli/command_tree.hpp"
#include "zub/cli/config_args.hpp"
#include "zub/cli/skill_args.hpp"
#include "zub/cli/multipart_args.hpp"
#include "zub/cli/object_args.hpp"
#include "zub/cli/record_rows.hpp"
#include "zub/cli/target_values.hpp"
#include "zub/cli/turbo_args.hpp"

using namespace mirel::zub::cli;
using mirel::cli::CommandSpec;
using mirel::cli::ErrorKind;
using mirel::cli::Matches;

namespace {

// Builds the full tree on first use: the program with its global options, below it the family,
// below that the groups. The global options are needed here because a subcommand option may have
// the same name as one of them.
const CommandSpec& root() {
    static const CommandSpec family{
        .name = "qo-zub", .args = QoZubAuthArgs::args(), .subcommands = public_command_specs()};
    static const CommandSpec r = [] {
        CommandSpec c = mirel::GlobalArgs::register_options(CommandSpec{.name = "mirel-cli"});
        // The span only points at family and does not copy it. Both objects are static and family
        // is built first, so the pointer stays valid for every later parse.
        c.subcommands = std::span<const CommandSpec>(&family, 1);
        return c;
    }();
    return r;
}

// Puts the program and family words in front, so the tables can start at the group word. The
// vector is a copy, which leaves the caller's argv as it was for the failure messages.
std::expected<Matches, ParseError> parse(std::vector<std::string> words) {
    words.insert(words.begin(), {"mirel-cli", "qo-zub"});
    return mirel::cli::parse(root(), words);
}

// The group's own matches (below the family word) of a parsed line.
const Matches& group_of(const Matches& m) { return *m.subcommand()->subcommand(); }

// Goes the whole way from words to one action record: parse, group reader, then the wanted
// alternative of the action. A failure at any step is recorded and a default record returned, so
// the caller's field checks still run. ASSERT macros cannot be used here because they need a
// function that returns void.
template <class Command, class Alt>
Alt read_alt(std::vector<std::string> words) {
    auto m = parse(words);
    EXPECT_TRUE(m) << words[0] << " " << words[1] << ": " << (m ? "" : m.error().rendered);
    if (!m) return Alt{};
    auto c = Command::from_arg_matches(group_of(*m));
    EXPECT_TRUE(c && c->action) << words[1];
    if (!c || !c->action) return Alt{};
    // get_if gives null when the line was read into another alternative. The record is copied out
    // because c dies with this function.
    auto* a = std::get_if<Alt>(&*c->action);
    EXPECT_NE(a, nullptr) << words[1];
    return a ? *a : Alt{};
}

TEST(CoreGroupsTest, TargetValueParsers) {
    using P = std::expected<std::string, std::string> (*)(std::string_view);
    struct Case {
        // The three parsers have the same signature, so one table can hold them all as plain
        // function pointers.
        P parser;
        std::string in;
        std::string out;  // the value kept, or the message
        bool ok;
    } const cases[] = {
        {parse_bucket_uri_value, " zub://demo ", "demo", true},
        {parse_bucket_uri_value, "zub://demo/", "demo", true},
        {parse_bucket_uri_value, "zub://demo\xe2\x80\x83", "demo", true},  // Unicode white space
        {parse_bucket_uri_value, "zub://demo//",
         "invalid bucket URI 'zub://demo//': expected zub://bucket; pass object/prefix parameters separately", false},
        {parse_bucket_uri_value, "zub://demo/key.txt",
         "invalid bucket URI 'zub://demo/key.txt': expected zub://bucket; pass object/prefix parameters separately",
         false},
        {parse_bucket_uri_value, "zub://", "invalid bucket URI 'zub://': missing bucket name in zub://bucket", false},
        {parse_bucket_uri_value, "zub:///key",
         "invalid bucket URI 'zub:///key': missing bucket name in zub://bucket", false},
        {parse_bucket_uri_value, "ZUB://demo",
         "invalid bucket URI 'ZUB://demo': positional targets must use zub://bucket; use --bucket <bucket> for flag "
         "style",
         false},
        {parse_bucket_uri_value, " demo",
         "invalid bucket URI ' demo': positional targets must use zub://bucket; use --bucket <bucket> for flag style",
         false},
        {parse_object_list_uri_value, "zub://demo/photos/", "zub://demo/photos/", true},
        {parse_object_list_uri_value, "  zub://demo ", "zub://demo", true},
        {parse_object_list_uri_value, "zub://demo//", "zub://demo//", true},
        {parse_object_list_uri_value, "zub:///photos",
         "invalid object list URI 'zub:///photos': missing bucket name in zub://bucket[/prefix]", false},
        {parse_object_list_uri_value, "demo",
         "invalid object list URI 'demo': positional targets must use zub://bucket[/prefix]; use --bucket <bucket> "
         "--prefix <prefix> for flag style",
         false},
        {parse_bucket_flag_value, " demo ", "demo", true},
        {parse_bucket_flag_value, "   ", "bucket name cannot be empty", false},
        {parse_bucket_flag_value, "", "bucket name cannot be empty", false},
        {parse_bucket_flag_value, "a/b",
         "invalid bucket flag 'a/b': --bucket expects a bucket name only; use positional zub://bucket for URI style",
         false},
        {parse_bucket_flag_value, "zub://demo",
         "invalid bucket flag 'zub://demo': --bucket expects a bucket name only; use positional zub://bucket for URI "
         "style",
         false},
        {parse_bucket_flag_value, "zub:demo", "zub:demo", true},
    };
    for (const auto& c : cases) {
        auto r = c.parser(c.in);
        // This has to be an ASSERT: with the wrong outcome, the next line would compare a message
        // with a value or the other way round.
        ASSERT_EQ(r.has_value(), c.ok) << c.in;
        EXPECT_EQ(r ? *r : r.error(), c.out) << c.in;
    }
}

TEST(CoreGroupsTest, IntegerOptions) {
    // Negative numbers are written with "=", as in --mode=-1, so that the text reaches the integer
    // parser instead of being looked at as an option. The large values sit on both sides of a
    // limit: 4294967295 and 4294967296 for 32 bits, 18446744073709551615 and 18446744073709551616
    // for 64 bits.
    struct Case {
        std::vector<std::string> argv;
        bool ok;
    } const cases[] = {
        {{"turbo", "open", "--mode", "1"}, true},
        {{"turbo", "open", "--mode", "+1"}, true},
        {{"turbo", "open", "--mode", "0"}, true},
        {{"turbo", "open", "--mode", "2"}, false},  // the service would take more; the option only 0..1
        {{"turbo", "open", "--mode=-1"}, false},
        {{"turbo", "open", "--mode", "one"}, false},
        {{"turbo", "open", "--mode", ""}, false},
        {{"turbo", "list", "--max-keys", "0"}, true},
        {{"turbo", "list", "--max-keys", "4294967295"}, true},
        {{"turbo", "list", "--max-keys", "4294967296"}, false},
        {{"turbo", "list", "--max-keys=-1"}, false},
        {{"object", "list", "--max-keys", "+7"}, true},
        {{"object", "list", "--max-keys", "1e3"}, false},
        {{"object", "list", "--max-keys="}, false},
        {{"turbo", "close", "--traffic-limit", "0"}, true},
        {{"turbo", "close", "--traffic-limit", "18446744073709551615"}, true},
        {{"turbo", "close", "--traffic-limit", "18446744073709551616"}, false},
        {{"turbo", "close", "--traffic-limit=-1"}, false},
        {{"object", "create-fetch-task", "--key", "k", "--source-url", "u", "--traffic-limit", "+1024"}, true},
        {{"object", "create-fetch-task", "--key", "k", "--source-url", "u", "--traffic-limit", "1k"}, false},
        {{"object", "append", "--body", "b", "--offset", "0x10"}, false},
        {{"object", "append", "--body", "b", "--offset", "1.5"}, false},
        {{"multipart", "upload", "--upload-id", "u", "--body", "b", "--part-number", "4294967296"}, false},
    };
    for (const auto& c : cases) {
        auto m = parse(c.argv);
        EXPECT_EQ(m.has_value(), c.ok) << c.argv[0] << " " << c.argv[1] << " " << c.argv.back();
        // The error is read only when the line failed and was meant to fail. Two kinds are
        // allowed, so the table does not fix which of them a bad number gives.
        if (!m && !c.ok) {
            EXPECT_TRUE(m.error().kind == ErrorKind::ValueValidation || m.error().kind == ErrorKind::InvalidValue)
                << m.error().message;
        }
    }
    // The text is first read as a signed 64-bit number and then held against the range. The lowest
    // such number still fits and gets the range message; one step further, as in the two lines
    // below, gets the overflow message for its direction.
    EXPECT_EQ(parse_ranged_integer("-9223372036854775808", 0, 1).error(), "-9223372036854775808 is not in 0..=1");
    EXPECT_EQ(parse_ranged_integer("9223372036854775808", 0, 1).error(), "number too large to fit in target type");
    EXPECT_EQ(parse_ranged_integer("-9223372036854775809", 0, 1).error(), "number too small to fit in target type");
    EXPECT_EQ(parse_ranged_integer("+", 0, 1).error(), "invalid digit found in string");
    // The result is text in canonical form, not a number: the leading zeros of "007" are gone.
    EXPECT_EQ(parse_ranged_integer("007", 0, 9).value(), "7");
}

TEST(CoreGroupsTest, MultipartAndTurboRecords) {
    // Values that contain "=" or "&" stay one string; the record does not split "a=1&b=2" into
    // tags.
    auto create = read_alt<MultipartCommand, MultipartCreateArgs>(
        {"multipart", "create", "zub://b/k", "--forbid-overwrite", "--grant-read", "id=1", "--tagging", "a=1&b=2"});
    EXPECT_EQ(create.uri, "zub://b/k");
    EXPECT_TRUE(create.forbid_overwrite);
    EXPECT_EQ(create.grant_read, "id=1");
    EXPECT_EQ(create.tagging, "a=1&b=2");
    EXPECT_FALSE(create.bucket || create.key || create.acl || create.from_modular);

    // Part number 0 passes the parser. The decoded length has a leading plus and is the largest
    // 64-bit value, so the field must be unsigned and 64 bits wide.
    auto up = read_alt<MultipartCommand, MultipartUploadArgs>({"multipart", "upload", "--bucket", "b", "--key", "k",
                                                               "--upload-id", "u1", "--part-number", "0", "--body",
                                                               "-", "--decoded-content-length", "+18446744073709551615"});
    EXPECT_EQ(up.part_number, 0u);
    EXPECT_EQ(up.body, "-");  // standard input
    EXPECT_EQ(up.decoded_content_length, 18446744073709551615ULL);
    EXPECT_FALSE(up.traffic_limit);

    auto complete = read_alt<MultipartCommand, MultipartCompleteArgs>(
        {"multipart", "complete", "zub://b/k", "--upload-id", "u", "--parts", "[]", "--complete-all"});
    // The parser lets --complete-all stand beside --parts and keeps both in the record.
    EXPECT_TRUE(complete.complete_all);
    EXPECT_EQ(complete.parts, "[]");

    // The two part numbers differ on purpose of the check: a reader that mixed up the fields would
    // give 2 instead of 3 below.
    auto copy = read_alt<MultipartCommand, MultipartCopyArgs>({"multipart", "copy", "zub://b/k", "--upload-id", "u",
                                                               "--part-number", "2", "--copy-source", "/s/k",
                                                               "--copy-source-part-number", "3"});
    EXPECT_EQ(copy.copy_source, "/s/k");
    EXPECT_EQ(copy.copy_source_part_number, 3u);

    auto parts = read_alt<MultipartCommand, MultipartListPartsArgs>({"multipart", "list-parts", "zub://b/k",
                                                                     "--upload-id", "u"});
    EXPECT_FALSE(parts.part_number_marker || parts.max_parts || parts.fetch_from_kv);

    auto list = read_alt<MultipartCommand, MultipartListArgs>({"multipart", "list", "zub://b", "--bucket", "b",
                                                               "--max-uploads", "5", "--fetch-from-kv"});
    EXPECT_EQ(list.bucket.require().value(), "b");
    EXPECT_EQ(list.max_uploads, 5u);
    EXPECT_TRUE(list.fetch_from_kv);
    // Two different buckets still parse. The conflict shows only when require() is called, so a
    // caller must check its result before using the name. This differs from commands such as
    // bucket head, where giving both forms is already a usage error.
    auto other = read_alt<MultipartCommand, MultipartListArgs>({"multipart", "list", "zub://a", "--bucket", "b"});
    EXPECT_EQ(other.bucket.require().error().message(), "conflicting bucket: positional 'a' vs --bucket 'b'");
    auto none = read_alt<MultipartCommand, MultipartListArgs>({"multipart", "list"});
    EXPECT_EQ(none.bucket.require().error().message(),
              "bucket name is required (provide zub://bucket or --bucket NAME)");

    auto abort = read_alt<MultipartCommand, MultipartAbortArgs>(
        {"multipart", "abort", "zub://b/k", "--bucket", "x", "--upload-id", "u"});
    EXPECT_EQ(abort.bucket, "x");  // the mixture is the handler's to refuse
    EXPECT_FALSE(abort.force);

    auto open = read_alt<TurboCommand, TurboOpenArgs>({"turbo", "open", "--bucket", "b", "--key", "k"});
    // Without --mode the record holds 0, the low end of the range 0 to 1 that IntegerOptions
    // checks.
    EXPECT_EQ(open.mode, 0);
    EXPECT_EQ((read_alt<TurboCommand, TurboOpenArgs>({"turbo", "open", "zub://b/k", "--mode", "+1"}).mode), 1);
    auto append = read_alt<TurboCommand, TurboAppendArgs>(
        {"turbo", "append", "zub://b/k", "--body", "", "--turbo-token", "t", "--traffic-limit", "0"});
    EXPECT_EQ(append.body, "");  // present and empty
    EXPECT_EQ(append.traffic_limit, 0u);
    auto tlist = read_alt<TurboCommand, TurboListArgs>({"turbo", "list", "--bucket", " b ", "--max-keys", "9"});
    // The flag value is trimmed before it is stored, so " b " arrives as "b" and require() need
    // not do it.
    EXPECT_EQ(tlist.bucket.bucket_flag, "b");
    EXPECT_EQ(tlist.max_keys, 9u);
    EXPECT_FALSE(tlist.key);
    auto close = read_alt<TurboCommand, TurboCloseArgs>({"turbo", "close", "--bucket", "b", "--key", "k",
                                                         "--turbo-token", "t", "--grant-write", "g"});
    EXPECT_EQ(close.turbo_token, "t");
    EXPECT_EQ(close.grant_write, "g");

    // The command reader hands the group record on with the action's word.
    auto m = parse({"multipart", "abort", "zub://b/k", "--upload-id", "u", "--force"});
    ASSERT_TRUE(m);
    // This reader takes the parse at the family level, one step below the root. The group readers
    // take the one below that, which is what group_of returns.
    auto cmd = qo_zub_command_from_arg_matches(*m->subcommand());
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->action, "abort");
    // The variant in args holds the whole group record, and the chosen action is a second,
    // optional variant inside it. So a caller unwraps twice, and must test action in between
    // because a group word alone leaves it empty.
    const auto& group = std::get<MultipartCommand>(cmd->args);
    ASSERT_TRUE(group.action);
    EXPECT_TRUE(std::get<MultipartAbortArgs>(*group.action).force);
}

TEST(CoreGroupsTest, UsageErrors) {
    // Each argv needs at least two words, since the failure message below prints argv[0] and
    // argv[1].
    struct Case {
        std::vector<std::string> argv;
        ErrorKind kind;
    } const cases[] = {
        // required options
        {{"multipart", "upload", "--part-number", "1", "--body", "b"}, ErrorKind::MissingRequiredArgument},
        {{"multipart", "complete", "--upload-id", "u"}, ErrorKind::MissingRequiredArgument},
        {{"multipart", "copy", "--upload-id", "u", "--part-number", "1"}, ErrorKind::MissingRequiredArgument},
        {{"multipart", "abort"}, ErrorKind::MissingRequiredArgument},
        {{"multipart", "list-parts"}, ErrorKind::MissingRequiredArgument},
        {{"turbo", "append", "zub://b/k"}, ErrorKind::MissingRequiredArgument},
        {{"object", "link", "zub://b/k"}, ErrorKind::MissingRequiredArgument},
        // options a structure does not declare
        {{"turbo", "close", "--mode", "1"}, ErrorKind::UnknownArgument},
        {{"turbo", "open", "--turbo-token", "t"}, ErrorKind::UnknownArgument},
        {{"object", "link", "--source-key", "s", "--storage-class", "IA"}, ErrorKind::UnknownArgument},
        {{"bucket", "list", "zub://b"}, ErrorKind::UnknownArgument},
        {{"turbo", "list", "zub://b/k"}, ErrorKind::ValueValidation},  // the key goes with --key
        // conflicts
        {{"bucket", "head", "zub://b", "--bucket", "b"}, ErrorKind::ArgumentConflict},
        {{"bucket", "create", "zub://b", "--bucket", "b"}, ErrorKind::ArgumentConflict},
        {{"bucket", "delete", "zub://b", "--force", "--destroy"}, ErrorKind::ArgumentConflict},
        {{"object", "list", "zub://b", "--bucket", "b"}, ErrorKind::ArgumentConflict},
        {{"object", "list", "zub://b", "--prefix", "p/"}, ErrorKind::ArgumentConflict},
        // the bucket positional goes through the URI parser: a bare name is refused
        {{"bucket", "head", "mybucket"}, ErrorKind::ValueValidation},
        {{"bucket", "stat", "--bucket", "zub://b"}, ErrorKind::ValueValidation},
        {{"bucket", "location", "zub://b/k"}, ErrorKind::ValueValidation},
        {{"object", "list", "mybucket"}, ErrorKind::ValueValidation},
        {{"object", "list", "--bucket", "b/logs"}, ErrorKind::ValueValidation},
        {{"object", "fetch", "zub://b/k", "--key", "k", "--source-url", "u"}, ErrorKind::ValueValidation},
        // a repeated single option, a switch given a value, text that is not UTF-8
        {{"multipart", "list", "--prefix", "a", "--prefix", "b"}, ErrorKind::ArgumentUsedTwice},
        {{"multipart", "abort", "--upload-id", "u", "--force", "--force"}, ErrorKind::ArgumentUsedTwice},
        {{"multipart", "abort", "--upload-id", "u", "--force=true"}, ErrorKind::TooManyValues},
        {{"object", "head", "--key", "k\xff"}, ErrorKind::InvalidValue},
        {{"object", "copy", "zub://b/a"}, ErrorKind::MissingRequiredArgument},
        {{"object", "copy", "zub://b/a", "zub://b/c", "zub://b/d"}, ErrorKind::UnknownArgument},
    };
    // A line that parses stops the test, because there is no error to read. A line refused with
    // another kind is recorded and the remaining rows still run.
    for (const auto& c : cases) {
        auto m = parse(c.argv);
        ASSERT_FALSE(m) << c.argv[0] << " " << c.argv[1] << " " << c.argv.back();
        EXPECT_EQ(m.error().kind, c.kind) << c.argv[1] << ": " << m.error().message;
    }
    // A lone "-" is a value (standard input), not an option.
    EXPECT_TRUE(parse({"object", "upload", "zub://b/k", "--body", "-"}));
}

TEST(CoreGroupsTest, BucketRecordsAndRegionShadowing) {
    auto create = read_alt<BucketCommand, BucketCreateArgs>({"bucket", "create", "--bucket", " b "});
    EXPECT_EQ(create.bucket_name, "b");
    // Positional and flag are two separate fields in this record, and only the one given is set.
    // Code that needs the bucket has to look at both.
    EXPECT_FALSE(create.uri);
    EXPECT_EQ(create.storage_class, "STANDARD");
    EXPECT_FALSE(create.bucket_object_lock_enabled || create.region || create.acl || create.tagging);
    // The subcommand's own --region hides the global one from there down.
    auto m = parse({"bucket", "create", "zub://b/", "--region", "cn-x"});
    ASSERT_TRUE(m);
    auto c = BucketCommand::from_arg_matches(group_of(*m));
    ASSERT_TRUE(c && c->action);
    // Index 0 is the create action. The number depends on the order of the alternatives, which
    // walk_group holds to the order of the subcommand table.
    const auto& a = std::get<0>(*c->action);
    EXPECT_EQ(a.uri, "b");
    EXPECT_EQ(a.region, "cn-x");
    // m is the parse at the root, where a global --region would be stored. It must be absent
    // there, otherwise a bucket's region would also change the global setting.
    EXPECT_FALSE(m->contains("region"));

    auto head = read_alt<BucketCommand, BucketHeadArgs>({"bucket", "head", " zub://b "});
    EXPECT_EQ(head.uri, "b");
    auto list = read_alt<BucketCommand, BucketListArgs>({"bucket", "list", "--bucket-type", "other"});
    EXPECT_EQ(list.bucket_type, "other");  // checked by the handler
    // --destroy is enough without --force; the two together are refused as a conflict in
    // UsageErrors.
    auto del = read_alt<BucketCommand, BucketDeleteArgs>({"bucket", "delete", "--bucket", "b", "--destroy"});
    EXPECT_TRUE(del.destroy && !del.force);
    // Both missing-bucket texts stay: the selector's and the bucket group's own.
    EXPECT_EQ(BucketTarget{}.require().error().message(),
              "bucket name is required (provide zub://bucket or --bucket NAME)");
}

TEST(CoreGroupsTest, ReadersReportWhatTheParseLacks) {
    // Parses the registration did not produce: the first missing id is named.
    Matches m;
    // The parse is put together by hand: command says which arguments are declared, entries what
    // was given. The index must pick the declaration that belongs to the record, here upload at 1.
    m.command = &multipart_command_spec().subcommands[1];
    auto up = read_record<MultipartUploadArgs>(m);
    ASSERT_FALSE(up);
    // The message uses the argument's id, upload_id with an underscore, and not the spelling of
    // the option on the command line.
    EXPECT_EQ(up.error().message, "the following required argument was not provided: upload_id");
    m.entries["upload_id"].values = {"u"};
    // Values written straight into entries skip the value parsers, so "x" gets as far as the
    // reader. There it is reported as a mismatch between definition and access, not as a user's
    // typing error.
    m.entries["part_number"].values = {"x"};
    auto bad = read_record<MultipartUploadArgs>(m);
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().message.starts_with("Mismatch between definition and access of `part_number`."));
    Matches complete;
    complete.command = &multipart_command_spec().subcommands[2];
    complete.entries["upload_id"].values = {"u"};
    EXPECT_EQ(read_record<MultipartCompleteArgs>(complete).error().message,
              "the following required argument was not provided: parts");
    // A flag the parsed command does not declare.
    Matches foreign;
    // Index 0 is create, which declares no force flag. A declared flag that was not given simply
    // reads as false; one that the command does not declare is an error.
    foreign.command = &multipart_command_spec().subcommands[0];
    foreign.entries["upload_id"].values = {"u"};
    EXPECT_EQ(read_record<MultipartAbortArgs>(foreign).error().message,
              "the following required argument was not provided: force");

    Matches group;
    // With no subcommand in the parse, read_action reports MissingSubcommand. With a word it looks
    // for an exact match, so "List" is not taken for list.
    EXPECT_EQ(read_action<MultipartAction>(multipart_subcommand_table(), group).error().kind,
              ErrorKind::MissingSubcommand);
    EXPECT_EQ(read_action<MultipartAction>(multipart_subcommand_table(), "List", group).error().message,
              "the subcommand 'List' wasn't recognized");
    // A group word alone reads with no action.
    auto alone = parse({"turbo"});
    // The group reader turns a missing action into an empty optional and succeeds, although
    // read_action gives an error for the same state.
    ASSERT_TRUE(alone);
    auto t = TurboCommand::from_arg_matches(group_of(*alone));
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->action);
    // Matching is by the whole kebab-case word: prefixes, capitals, trailing spaces and the
    // CamelCase variant name are refused.
    for (auto w : {"list", "list-parts"}) EXPECT_TRUE(accepts_subcommand(multipart_subcommand_table(), w));
    for (auto w : {"List", "lis", "list ", "ListParts", ""})
        EXPECT_FALSE(accepts_subcommand(multipart_subcommand_table(), w)) << w;
}

// The shortest line that parses: every required value given.
std::vector<std::string> minimal_line(const CommandSpec& group, const CommandSpec& sub) {
    std::vector<std::string> words{std::string(group.name), std::string(sub.name)};
    for (const auto& a : sub.args) {
        // Optional arguments are left out, so the line also shows that the declared required set
        // is enough to parse.
        if (!a.required) continue;
        if (!a.positional()) words.push_back("--" + std::string(a.long_name));
        words.push_back(a.kind == mirel::cli::ValueKind::String ? "zub://b/k" : "1");
    }
    return words;
}

// Splits an example line the way a shell would (single quotes only).
std::vector<std::string> shell_words(std::string_view line) {
    std::vector<std::string> out;
    std::string cur;
    // any records that a word has begun, even if it is still empty. Thus '' gives an empty word,
    // while several spaces in a row give none.
    bool quoted = false, any = false;
    for (char c : line) {
        // Quote marks switch the mode and are not copied, so 'a b' becomes the single word a b,
        // and text touching the quotes joins the same word.
        if (c == '\'') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) out.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    // No space follows the last word, so it has to be stored after the loop.
    if (any) out.push_back(cur);
    return out;
}

// Checks one group from declaration to record. The declaration, the table and the action variant
// are three lists that must agree by position: entry i of each stands for the same subcommand. An
// ASSERT here leaves only this call, so the other groups are still walked.
template <class Command>
void walk_group(const CommandSpec& group, std::span<const SubcommandRow> table) {
    // The sizes must agree first, because the loop uses one index for both lists.
    ASSERT_EQ(group.subcommands.size(), table.size());
    EXPECT_FALSE(group.about_zh.empty());
    std::set<std::string_view> words;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& sub = group.subcommands[i];
        // insert reports false for a word already in the set, which makes a duplicate subcommand
        // name fail. The ids and long names of each subcommand are checked in the same way below.
        EXPECT_TRUE(words.insert(sub.name).second) << sub.name;
        // The command word comes from the variant's name: ListParts must be declared as
        // list-parts.
        EXPECT_EQ(sub.name, to_kebab_case(table[i].variant));
        EXPECT_FALSE(sub.about.empty() || sub.about_zh.empty()) << sub.name;
        std::set<std::string_view> ids, flags;
        for (const auto& a : sub.args) {
            EXPECT_TRUE(ids.insert(a.id).second) << sub.name << " " << a.id;
            // Positionals have no long name. Without this test the second positional of a command
            // such as object copy would count as a duplicate of the first.
            if (!a.long_name.empty()) {
                EXPECT_TRUE(flags.insert(a.long_name).second) << sub.name << " " << a.id;
            }
            EXPECT_FALSE(a.help.empty() || a.help_zh.empty()) << sub.name << " " << a.id;
            EXPECT_FALSE(a.value_name.empty()) << sub.name << " " << a.id;
        }
        auto line = minimal_line(group, sub);
        auto m = parse(line);
        ASSERT_TRUE(m) << sub.name << ": " << m.error().rendered;
        auto c = Command::from_arg_matches(group_of(*m));
        ASSERT_TRUE(c && c->action) << sub.name;
        // Parsing alone would not notice two table rows in the wrong order. The index of the
        // alternative that was filled must be the row's own index.
        EXPECT_EQ(c->action->index(), i) << sub.name;
    }
    // Every example line of the group's help parses as printed.
    std::string_view help = group.after_help;
    ASSERT_TRUE(help.starts_with("Examples:\n"));
    std::size_t n = 0;
    // An example starts with two spaces, the program word and one space. That is 2 + 10 + 1 = 13
    // characters, the number skipped below; if the prefix changes, the 13 must change with it.
    for (std::size_t pos = help.find("  qo-zub-cli "); pos != std::string_view::npos;
         pos = help.find("  qo-zub-cli ", pos + 1)) {
        auto end = help.find('\n', pos);
        // The length is the rest of the line after the prefix. On a last line without a newline,
        // end is npos and is passed on as it is, so substr takes everything that is left.
        auto words = shell_words(help.substr(pos + 13, end == std::string_view::npos ? end : end - pos - 13));
        auto m = parse(words);
        // A failing example is only recorded, so one run lists every example that does not parse.
        EXPECT_TRUE(m) << help.substr(pos, end - pos) << ": " << (m ? "" : m.error().rendered);
        if (m) {
            EXPECT_TRUE(Command::from_arg_matches(group_of(*m)));
        }
        ++n;
    }
    // Without a lower limit, help text in which no example is found would pass with nothing
    // checked.
    EXPECT_GE(n, 4u);
}

TEST(CoreGroupsTest, WalkOverTheFourGroups) {
    walk_group<BucketCommand>(bucket_command_spec(), bucket_subcommand_table());
    walk_group<ObjectCommand>(object_command_spec(), object_subcommand_table());
    walk_group<MultipartCommand>(multipart_command_spec(), multipart_subcommand_table());
    walk_group<TurboCommand>(turbo_command_spec(), turbo_subcommand_table());
    // These positions pin the order of the subcommands, which other tests here use as plain
    // indexes. Putting a new one in front of them shifts the numbers.
    EXPECT_EQ(multipart_command_spec().subcommands[5].group_id, "MultipartListPartsArgs");
    EXPECT_EQ(object_command_spec().subcommands[28].group_id, "ObjectCreateFetchTaskArgs");
    EXPECT_EQ(bucket_command_spec().subcommands[6].group_id, "BucketLocationArgs");
    // The tree mounts the same declarations under its own about lines.
    for (std::string_view w : {"bucket", "object", "multipart", "turbo"}) {
        // Stays null if the tree has no group of that name, which the ASSERT catches before the
        // pointer is used.
        const CommandSpec* spec = nullptr;
        for (const auto& c : public_command_specs())
            if (c.name == w) spec = &c;
        ASSERT_NE(spec, nullptr);
        // The mounted group must offer as many subcommands as group_verbs lists for its word, so
        // the two views of the tree cannot part.
        EXPECT_EQ(spec->subcommands.size(), group_verbs(w).size());
        for (const auto& s : spec->subcommands)
            for (const auto& a : s.args) EXPECT_FALSE(a.hidden) << w << " " << s.name << " " << a.id;
    }
}

TEST(CoreGroupsTest, ObjectRecordsKeepTheirHelpTexts) {
    // One option name, several texts: each structure keeps its own.
    auto help_of = [](std::string_view verb, std::string_view id) {
        // Returns the help of the first argument with this id. An unknown verb or id gives an
        // empty view, so a renamed option fails the comparison instead of stopping the test.
        for (const auto& s : object_command_spec().subcommands)
            if (s.name == verb)
                for (const auto& a : s.args)
                    if (a.id == id) return a.help;
        return std::string_view{};
    };
    // The same id carries different wording in different subcommands. Merging these declarations
    // into one shared argument would change the help of at least one of them.
    EXPECT_EQ(help_of("upload", "content_md5"), "Content-MD5 for integrity check");
    EXPECT_EQ(help_of("append", "content_md5"), "Content-MD5 header");
    EXPECT_EQ(help_of("append", "grant_read"), "Grant read");
    EXPECT_EQ(help_of("link", "grant_read"), "Grant read permission");
    EXPECT_EQ(help_of("delete", "force"), "Confirm destructive delete before execution");
    // Reads by position: subcommand 3 is abort and argument 4 its confirmation flag. Reordering
    // either list moves this check to another text.
    EXPECT_EQ(multipart_command_spec().subcommands[3].args[4].help, "Confirm destructive abort before execution");

    auto list = read_alt<ObjectCommand, ObjectListArgs>({"object", "list", "--bucket", "mybucket", "--prefix", "logs/"});
    EXPECT_EQ(list.bucket, "mybucket");
    EXPECT_EQ(list.max_keys, 1000u);
    EXPECT_FALSE(list.uri || list.delimiter || list.continuation_token);
    auto lu = read_alt<ObjectCommand, ObjectListArgs>({"object", "list", " zub://mybucket/logs/ ", "--max-keys", "50"});
    // The URI is kept whole, with scheme and prefix; only the outer spaces are gone. The prefix is
    // not copied into a field here, and --prefix beside a positional is refused in UsageErrors.
    EXPECT_EQ(lu.uri, "zub://mybucket/logs/");
    EXPECT_EQ(lu.max_keys, 50u);
    auto append = read_alt<ObjectCommand, ObjectAppendArgs>({"object", "append", "zub://b/k", "--body", "x",
                                                             "--offset", "0"});
    // An offset of 0 counts as given. The seal record below has no offset on its line and leaves
    // the field unset, so the two cases stay apart.
    EXPECT_EQ(append.offset, 0u);
    auto seal = read_alt<ObjectCommand, ObjectSealAppendArgs>({"object", "seal-append", "zub://b/k"});
    EXPECT_FALSE(seal.offset);
    auto fetch = read_alt<ObjectCommand, ObjectFetchArgs>({"object", "fetch", "--bucket", "b", "--key", "k",
                                                           "--source-url", "u", "--meta", "a=1&b=2"});
    // This record uses the shared bucket selector, which keeps the flag and the positional apart
    // until require() is called.
    EXPECT_EQ(fetch.bucket.bucket_flag, "b");
    EXPECT_FALSE(fetch.bucket.bucket_pos || fetch.storage_class);
    EXPECT_EQ(fetch.meta, "a=1&b=2");
    // --range stands before the positionals and takes only its own value, so the next two words
    // still fill source and destination in that order.
    auto copy = read_alt<ObjectCommand, ObjectCopyArgs>({"object", "copy", "--range", "bytes=0-1", "zub://b/s",
                                                         "zub://b/d", "--traffic-limit", "18446744073709551615"});
    EXPECT_EQ(copy.source, "zub://b/s");
    EXPECT_EQ(copy.destination, "zub://b/d");
    EXPECT_EQ(copy.traffic_limit, 18446744073709551615ULL);
    auto restore = read_alt<ObjectCommand, ObjectRestoreArgs>({"object", "restore", "zub://b/k"});
    // restore has a default of one day when --days is absent, so the record never shows that the
    // option was left out.
    EXPECT_EQ(restore.days, 1u);
}

TEST(CoreGroupsTest, TreeGroupsHaveOneAboutLine) {
    // config and skill take the tree's line; their tables carry none of their own.
    EXPECT_TRUE(config_command_spec().about.empty() && config_command_spec().long_about.empty());
    EXPECT_TRUE(skill_command_spec().about.empty() && skill_command_spec().long_about.empty());
    for (const auto& c : public_command_specs()) {
        // Only these three groups are compared; other commands are passed over without a check.
        if (c.name != "config" && c.name != "skill" && c.name != "object") continue;
        for (const auto& r : public_command_rows()) {
            if (r.word == c.name) {
                EXPECT_EQ(c.about, r.about);
            }
        }
        // The short line is the only one: a long text set on a mounted group would bring back a
        // second description to keep in step.
        EXPECT_TRUE(c.long_about.empty()) << c.name;
    }
}

}  // namespace
