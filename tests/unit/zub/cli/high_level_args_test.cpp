// The second-part argument records: argv -> record fields or usage error,
// the readers' guard against another command's parse, and every example
// line of the after-help texts parsing as printed.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/agent/global_args.hpp"
#include "zub/cli/command_tree.hpp"
#include "public_tree_support.hpp"

using namespace mirel::zub::cli;
using mirel::zub::cli::test::shell_words;
using mirel::cli::CommandSpec;
using mirel::cli::ErrorKind;
using mirel::Switch;

namespace {

// mirel-cli [globals] qo-zub [--auth-mode] <command> ...
const CommandSpec& root() {
    // Both specs are function-local statics because subcommands is a span and owns nothing: r
    // points at family for the rest of the run. family is declared first, so it is built before
    // the lambda below takes its address, and it must not become a plain local.
    static const CommandSpec family{.name = "qo-zub",
                                    .args = QoZubAuthArgs::args(),
                                    .subcommands = public_command_specs()};
    static const CommandSpec r = [] {
        CommandSpec c = mirel::GlobalArgs::register_options(CommandSpec{.name = "mirel-cli"});
        c.subcommands = std::span<const CommandSpec>(&family, 1);
        return c;
    }();
    return r;
}

// Puts the two leading words in front, so a test writes just the part after the family name:
// {"ls"} is parsed as mirel-cli qo-zub ls. words is taken by value because the insert changes it,
// and a const row of a case table stays as it was.
std::expected<mirel::cli::Matches, ParseError> parse(std::vector<std::string> words) {
    words.insert(words.begin(), {"mirel-cli", "qo-zub"});
    return mirel::cli::parse(root(), words);
}

// Runs two stages, the parser and then the command reader, and hands back a failure of either as
// the same ParseError, so a caller can't tell which one refused. The reader gets the qo-zub level,
// one below the root. That level can be dereferenced after a successful parse because parse()
// itself wrote the word.
std::expected<QoZubCommand, ParseError> read(std::vector<std::string> words) {
    auto m = parse(std::move(words));
    if (!m) return std::unexpected(m.error());
    return qo_zub_command_from_arg_matches(*m->subcommand());
}

// Reads argv and picks the record of type T out of the args variant. gtest's ASSERT macros need a
// void function, so failures are recorded with EXPECT and a default T comes back; the caller's
// field checks then still run and may add failures of their own. words must not be empty, as
// words[0] labels the messages.
template <class T>
T record(std::vector<std::string> words) {
    auto r = read(words);
    EXPECT_TRUE(r) << words[0] << ": " << (r ? "" : r.error().rendered);
    if (!r) return T{};
    // get_if gives null when the command word filled another alternative of the variant, so this
    // also checks that the word leads to the record type the test names.
    auto* a = std::get_if<T>(&r->args);
    EXPECT_NE(a, nullptr) << words[0];
    return a ? *a : T{};
}

// Some rows mark where one kind of error turns into another. A separate -1 after --expires looks
// like an option, so the value counts as absent (NoValue), while --batch-concurrency=-1 reaches
// the number check and fails there (ValueValidation). --meta and --metadata are two spellings of
// one option, so together they are a repeat. The large numbers are 2^32 for --days and 2^64 for
// --expires, one past the largest unsigned value of 32 and 64 bits.
TEST(HighLevelArgsTest, UsageErrors) {
    // A row should hold a single mistake, or its kind depends on which check runs first. The rm
    // rows with a bad --recursive-delete-mode word also pass --recursive, since the mode without
    // it is an error in its own right.
    struct Case {
        std::vector<std::string> argv;
        ErrorKind kind;
    } const cases[] = {
        // rm
        {{"rm", "zub://b/k", "--bucket", "b"}, ErrorKind::ArgumentConflict},
        {{"rm", "zub://b/k", "--key", "k"}, ErrorKind::ArgumentConflict},
        {{"rm", "--recursive-delete-mode", "direct"}, ErrorKind::MissingRequiredArgument},
        {{"rm", "--recursive-list-mode", "flat"}, ErrorKind::MissingRequiredArgument},
        {{"rm", "--recursive", "--recursive-delete-mode", "Direct"}, ErrorKind::InvalidValue},
        {{"rm", "--recursive", "--recursive-delete-mode", "fast"}, ErrorKind::InvalidValue},
        {{"rm", "--no-manifest", "--manifest-path", "m.csv"}, ErrorKind::ArgumentConflict},
        {{"rm", "--progress", "--no-progress"}, ErrorKind::ArgumentConflict},
        {{"rm", "--list-echo", "--no-list-echo"}, ErrorKind::ArgumentConflict},
        {{"rm", "--batch-concurrency=-1"}, ErrorKind::ValueValidation},
        {{"rm", "--batch-concurrency", ""}, ErrorKind::ValueValidation},
        {{"rm", "--batch-concurrency", "1x"}, ErrorKind::ValueValidation},
        {{"rm", "--force", "--force"}, ErrorKind::ArgumentUsedTwice},
        {{"rm", "-r"}, ErrorKind::NoValue},  // -r is the global --region, not --recursive
        // cat, stat, put
        {{"cat", "zub://b/k", "--bucket", "b"}, ErrorKind::ArgumentConflict},
        {{"cat", "--version-id", "a", "--version-id", "b"}, ErrorKind::ArgumentUsedTwice},
        {{"stat", "zub://b/k", "--key", "k"}, ErrorKind::ArgumentConflict},
        {{"stat", "zub://b/k", "zub://b/j"}, ErrorKind::UnknownArgument},
        {{"put", "zub://b/k", "--bucket", "b"}, ErrorKind::ArgumentConflict},
        {{"put", "--meta", "a=1", "--metadata", "b=2"}, ErrorKind::ArgumentUsedTwice},
        {{"put", "--progress", "--no-progress"}, ErrorKind::ArgumentConflict},
        // sync
        {{"sync", "zub://b/p/"}, ErrorKind::MissingRequiredArgument},
        {{"sync", "a", "b", "--manifest-path", "m.csv", "--no-manifest"}, ErrorKind::ArgumentConflict},
        {{"sync", "a", "b", "--no-progress", "--progress"}, ErrorKind::ArgumentConflict},
        {{"sync", "a", "b", "--recursive-list-mode", "Flat"}, ErrorKind::InvalidValue},
        {{"sync", "a", "b", "--include", "x", "--include", "y"}, ErrorKind::ArgumentUsedTwice},
        {{"sync", "a", "b", "--recursive"}, ErrorKind::UnknownArgument},
        // restore
        {{"restore", "zub://b/a.txt", "--bucket", "b"}, ErrorKind::ArgumentConflict},
        {{"restore", "--recursive-list-mode", "flat"}, ErrorKind::MissingRequiredArgument},
        {{"restore", "--recursive", "--recursive-list-mode", "Flat"}, ErrorKind::InvalidValue},
        {{"restore", "--days=-1"}, ErrorKind::ValueValidation},
        {{"restore", "--days", "4294967296"}, ErrorKind::ValueValidation},
        {{"restore", "--days", "seven"}, ErrorKind::ValueValidation},
        // find
        {{"find", "zub://b/", "--bucket", "b"}, ErrorKind::ArgumentConflict},
        {{"find", "--list-echo", "--no-list-echo"}, ErrorKind::ArgumentConflict},
        {{"find", "--size"}, ErrorKind::NoValue},
        // completion, mkdir, presign, capabilities
        {{"completion"}, ErrorKind::MissingRequiredArgument},
        {{"completion", "bash", "zsh"}, ErrorKind::UnknownArgument},
        {{"mkdir", "zub://b/f/", "--bucket", "b"}, ErrorKind::ArgumentConflict},
        {{"mkdir", "-p", "-p"}, ErrorKind::ArgumentUsedTwice},
        {{"presign", "--expires", "-1"}, ErrorKind::NoValue},
        {{"presign", "--expires", "18446744073709551616"}, ErrorKind::ValueValidation},
        {{"presign", "zub://b/k", "zub://b/j"}, ErrorKind::UnknownArgument},
        {{"capabilities", "--views", "full"}, ErrorKind::UnknownArgument},
        // skill, config, --auth-mode
        {{"skill"}, ErrorKind::DisplayHelpOnMissingArgumentOrSubcommand},
        {{"skill", "list", "--language", "fr"}, ErrorKind::InvalidValue},
        {{"config", "set", "region"}, ErrorKind::MissingRequiredArgument},
        {{"--auth-mode", "AKSK", "ls"}, ErrorKind::InvalidValue},
        {{"ls", "--auth-mode", "Unified"}, ErrorKind::InvalidValue},
        {{"cp", "a", "b", "--overwrite-strategy", "noclobber"}, ErrorKind::InvalidValue},
    };
    for (const auto& c : cases) {
        auto r = read(c.argv);
        // ASSERT ends the test at the first line that is accepted, because error() may not be
        // called on a result that holds a value. A wrong kind is a mere EXPECT, so the later rows
        // are still tried.
        ASSERT_FALSE(r) << ::testing::PrintToString(c.argv);
        EXPECT_EQ(r.error().kind, c.kind) << ::testing::PrintToString(c.argv) << "\n" << r.error().rendered;
    }
}

TEST(HighLevelArgsTest, InvalidEnumValuesListTheWordsInOrder) {
    struct Case {
        std::vector<std::string> argv;
        // This is searched for as a substring, so the rest of the rendered message may change
        // freely. With both brackets in the text, an added, dropped or reordered word makes the
        // search fail.
        const char* listed;
    } const cases[] = {
        {{"rm", "--recursive", "--recursive-delete-mode", "Direct"}, "[possible values: bottom-up, direct]"},
        {{"rm", "--recursive", "--recursive-list-mode", "x"}, "[possible values: auto, flat, hierarchical]"},
        {{"sync", "a", "b", "--overwrite-strategy", "no_clobber"}, "[possible values: force, no-clobber, newer]"},
        {{"skill", "export", "--language", "fr"}, "[possible values: en, zh]"},
        {{"--auth-mode", "AKSK", "ls"}, "[possible values: aksk, unified]"},
    };
    for (const auto& c : cases) {
        auto r = read(c.argv);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().rendered.find(c.listed), std::string::npos) << r.error().rendered;
    }
}

TEST(HighLevelArgsTest, RmRecord) {
    // The two numbers probe the integer reader: +8 is read as 8, sign allowed, and 0 is taken as a
    // value rather than refused.
    auto a = record<RmArgs>({"rm", "zub://b/p/", "--recursive", "--recursive-delete-mode", "direct",
                             "--recursive-list-mode", "hierarchical", "--all-versions", "--include-uploads",
                             "--batch-concurrency", "+8", "--list-concurrency", "0", "--no-manifest", "--progress",
                             "--include", "*.log"});
    EXPECT_EQ(a.path, "zub://b/p/");
    EXPECT_TRUE(a.recursive && a.all_versions && a.include_uploads && a.no_manifest);
    // These switches have more than two states. --progress gives On, and a switch that was not
    // typed stays Auto, as list_echo does below, so later code can tell a choice from its absence.
    EXPECT_EQ(a.progress, Switch::On);
    EXPECT_EQ(a.recursive_delete_mode, RecursiveDeleteMode::Direct);
    EXPECT_EQ(a.recursive_list_mode, RecursiveListMode::Hierarchical);
    EXPECT_EQ(a.batch_concurrency, 8u);
    EXPECT_EQ(a.list_concurrency, 0u);
    EXPECT_EQ(a.include, "*.log");
    EXPECT_FALSE(a.force || a.manifest_path || a.exclude);
    EXPECT_EQ(a.list_echo, Switch::Auto);

    // The other way to name the target, with bucket and key as separate options. The reader leaves
    // path empty and doesn't join the two, so code that uses the record has to handle both forms.
    // Mixing them is a conflict in UsageErrors.
    auto bottom = record<RmArgs>({"rm", "--bucket", "b", "--key", "p/", "--recursive", "--recursive-delete-mode",
                                  "bottom-up"});
    EXPECT_FALSE(bottom.path);
    EXPECT_EQ(bottom.bucket, "b");
    EXPECT_EQ(bottom.recursive_delete_mode, RecursiveDeleteMode::BottomUp);

    // A bare rm passes both the parser and the reader, so a record may come without a target, and
    // code that acts on it has to check for one first.
    auto bare = record<RmArgs>({"rm"});
    EXPECT_FALSE(bare.path || bare.bucket || bare.key || bare.recursive_delete_mode || bare.batch_concurrency ||
                 bare.list_concurrency || bare.recursive_list_mode);
    EXPECT_FALSE(bare.recursive || bare.force || bare.all_versions || bare.no_manifest);
}

TEST(HighLevelArgsTest, SyncAndRestoreRecords) {
    auto s = record<SyncArgs>({"sync", "zub://b/p/", "./local", "--delete", "--size-only", "--exact-timestamps",
                               "--metadata", "a=1#b=2", "--checkpoint-threshold", "20MB", "--progress-granularity",
                               "byte", "--overwrite-strategy", "newer", "--recursive-list-mode", "flat",
                               "--bandwidth-limit", "1MB"});
    EXPECT_EQ(s.source, "zub://b/p/");
    EXPECT_EQ(s.destination, "./local");
    // recursive is true although argv has no such word. sync refuses --recursive as an unknown
    // argument, so the field is set by the reader and not by the user.
    EXPECT_TRUE(s.delete_ && s.size_only && s.exact_timestamps && s.recursive);
    EXPECT_FALSE(s.force || s.include_parent || s.no_manifest);
    // Filled through the second spelling, --metadata. The pairs stay one string: a=1#b=2 is not
    // split at the # here.
    EXPECT_EQ(s.meta, "a=1#b=2");
    EXPECT_EQ(s.checkpoint_threshold, "20MB");
    EXPECT_EQ(s.progress_granularity, ProgressGranularity::Byte);
    EXPECT_EQ(s.overwrite_strategy, OverwriteStrategy::Newer);
    EXPECT_EQ(s.recursive_list_mode, RecursiveListMode::Flat);
    EXPECT_EQ(s.bandwidth_limit, "1MB");

    auto r = record<RestoreArgs>({"restore", "zub://b/archived.txt", "--days", "7", "--force"});
    EXPECT_EQ(r.path, "zub://b/archived.txt");
    EXPECT_EQ(r.days, 7u);
    EXPECT_TRUE(r.force);
    EXPECT_FALSE(r.recursive || r.manifest || r.tier || r.batch_concurrency || r.no_manifest);
    // 4294967295 is 2^32 - 1, the largest number of days accepted; one more is refused in
    // UsageErrors. The next line shows that 0 passes as well, so the parser sets no lower limit
    // above zero.
    EXPECT_EQ(record<RestoreArgs>({"restore", "--days", "4294967295"}).days, 4294967295u);
    EXPECT_EQ(record<RestoreArgs>({"restore", "--days", "0"}).days, 0u);
    // The tier stays text: the request builder judges it.
    EXPECT_EQ(record<RestoreArgs>({"restore", "--tier", ""}).tier, "");
    auto m = record<RestoreArgs>({"restore", "--manifest", "list.txt", "--recursive", "zub://b/p/",
                                  "--recursive-list-mode", "flat"});
    EXPECT_TRUE(m.recursive);
    EXPECT_EQ(m.manifest, "list.txt");
    EXPECT_EQ(m.recursive_list_mode, RecursiveListMode::Flat);
}

TEST(HighLevelArgsTest, FindFiltersTakeSignedValuesAsWritten) {
    // After a space, -1M and -7d are taken as values although they begin with a hyphen, so these
    // two options must be declared to allow that. The same shape after presign's --expires ends in
    // NoValue. The sign belongs to the filter, which is why the fields hold text and not numbers.
    auto f = record<FindArgs>({"find", "zub://b/", "--size", "-1M", "--mtime", "-7d", "--storage-class", "STANDARD"});
    EXPECT_EQ(f.size, "-1M");
    EXPECT_EQ(f.mtime, "-7d");
    EXPECT_EQ(f.storage_class, "STANDARD");
    auto eq = record<FindArgs>({"find", "--bucket", "b", "--size=-100KB", "--mtime", "+30d", "--list-echo",
                                "--progress"});
    EXPECT_EQ(eq.size, "-100KB");
    EXPECT_EQ(eq.mtime, "+30d");
    EXPECT_EQ(eq.list_echo, Switch::On);
    EXPECT_EQ(eq.progress, Switch::On);
    EXPECT_FALSE(eq.path);
    // Any text passes the parser; the find command judges it.
    EXPECT_EQ(record<FindArgs>({"find", "--size", "big", "--mtime", "7w"}).mtime, "7w");
}

TEST(HighLevelArgsTest, SmallRecordsAndDefaults) {
    auto c = record<CatArgs>({"cat", "zub://b/k", "--range", "abc"});
    EXPECT_EQ(c.range, "abc");
    auto st = record<StatArgs>({"stat", "zub://b/f.txt", "--version-id", "v1"});
    EXPECT_EQ(st.version_id, "v1");
    EXPECT_FALSE(st.bucket || st.key);
    auto p = record<PutArgs>({"put", "--key", "k", "--no-clobber", "--progress", "--storage-class", "GLACIER"});
    EXPECT_TRUE(p.no_clobber);
    EXPECT_EQ(p.progress, Switch::On);
    EXPECT_EQ(p.storage_class, "GLACIER");
    EXPECT_FALSE(p.path || p.bucket || p.multipart_threshold);

    auto ps = record<PresignArgs>({"presign", "zub://b/k"});
    EXPECT_EQ(ps.expires, 3600u);
    EXPECT_EQ(ps.method, "GET");
    // An explicit +0 is read as 0 and replaces the default of 3600, so 0 must not be taken to mean
    // that the option was left out.
    EXPECT_EQ(record<PresignArgs>({"presign", "--bucket", "b", "--key", "k", "--expires", "+0"}).expires, 0u);
    // The method is stored as typed, neither refused nor turned into capitals, so code that
    // compares it with GET has to settle the case itself.
    EXPECT_EQ(record<PresignArgs>({"presign", "zub://b/k", "--method", "delete"}).method, "delete");

    EXPECT_TRUE(record<MkdirArgs>({"mkdir", "-p", "zub://b/a/"}).parents);
    EXPECT_TRUE(record<MkdirArgs>({"mkdir", "zub://b/a/", "--parents"}).parents);
    EXPECT_FALSE(record<MkdirArgs>({"mkdir"}).parents);

    auto cap = record<CapabilitiesArgs>({"capabilities"});
    EXPECT_EQ(cap.view, "groups");
    EXPECT_FALSE(cap.group || cap.search || cap.layer);
    EXPECT_EQ(record<CapabilitiesArgs>({"capabilities", "--view", "tree"}).view, "tree");

    EXPECT_EQ(record<CompletionArgs>({"completion", "BASH"}).shell, "BASH");
}

TEST(HighLevelArgsTest, SkillAndConfigGroups) {
    auto list = record<SkillCommand>({"skill", "ls", "--language", "zh"});
    // std::get throws on the wrong alternative, so the type is asserted first and a wrong action
    // shows up as an ordinary failure.
    ASSERT_TRUE(std::holds_alternative<SkillListArgs>(list.action));
    EXPECT_EQ(std::get<SkillListArgs>(list.action).language, DocLanguage::Zh);
    auto exp = record<SkillCommand>({"skill", "export"});
    ASSERT_TRUE(std::holds_alternative<SkillExportArgs>(exp.action));
    const auto& e = std::get<SkillExportArgs>(exp.action);
    EXPECT_FALSE(e.name);
    EXPECT_EQ(e.dir, "./qo-zub-skills");
    EXPECT_EQ(e.language, DocLanguage::En);
    // The group reader leaves the action for the handler.
    auto cmd = read({"skill", "list"});
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->action, "list");

    // config alone is valid and leaves action empty, whereas skill alone is refused with the help
    // text. Code that handles config must look at action before using it.
    EXPECT_FALSE(record<mirel::ConfigCommand>({"config"}).action);
    auto init = record<mirel::ConfigCommand>({"config", "init"});
    ASSERT_TRUE(init.action);
    EXPECT_EQ(init.action->kind, mirel::ConfigActionKind::Init);
    EXPECT_FALSE(init.action->profile);
    // -AK begins with a hyphen and is still taken as the last positional word, not as an option,
    // so such a value can be set without special quoting.
    auto set = record<mirel::ConfigCommand>({"config", "set", "access_key_id", "-AK"});
    ASSERT_TRUE(set.action);
    EXPECT_EQ(set.action->key, "access_key_id");
    EXPECT_EQ(set.action->value, "-AK");
}

TEST(HighLevelArgsTest, AuthModeStandsBeforeOrAfterTheCommand) {
    for (auto argv : {std::vector<std::string>{"--auth-mode", "unified", "ls"},
                      std::vector<std::string>{"ls", "--auth-mode", "unified"}}) {
        auto m = parse(argv);
        ASSERT_TRUE(m) << m.error().rendered;
        // The mode is read from the qo-zub level in both runs. In the second it was typed after
        // ls, so the parser has to make the value visible one level above the place where it
        // stood.
        auto a = QoZubAuthArgs::from_arg_matches(*m->subcommand());
        ASSERT_TRUE(a);
        EXPECT_EQ(a->auth_mode, QoZubAuthMode::Unified);
    }
    auto none = parse({"ls"});
    ASSERT_TRUE(none);
    // Without the option the field stays empty instead of holding a default, so a caller can tell
    // an unset mode from a chosen one.
    EXPECT_FALSE(QoZubAuthArgs::from_arg_matches(*none->subcommand())->auth_mode);
}

// Drops the record and keeps the error, so that readers returning different record types fit the
// one function-pointer type of the table below. A successful read becomes nullopt.
template <class T>
std::optional<ParseError> error_of(std::expected<T, ParseError> r) {
    if (r) return std::nullopt;
    return r.error();
}

// A reader handed the parse of another command stops at the first field that
// parse does not declare and reports it as a missing argument.
TEST(HighLevelArgsTest, ReadersRefuseAnotherCommandsParse) {
    auto m = parse({"ls"});
    ASSERT_TRUE(m);
    // The first step down gives qo-zub, the second ls. The reference points into the tree held by
    // m, so m has to live until the loop is done.
    const auto& ls = *m->subcommand()->subcommand();
    struct Case {
        std::optional<ParseError> (*read)(const mirel::cli::Matches&);
        // The messages name a field by its id, such as list_echo, and not by the option as typed,
        // --list-echo. They are compared whole, so renaming an id changes the expected text.
        const char* message;
    } const cases[] = {
        {[](const mirel::cli::Matches& x) { return error_of(RbArgs::from_arg_matches(x)); },
         "the following required argument was not provided: bucket"},
        {[](const mirel::cli::Matches& x) { return error_of(RmArgs::from_arg_matches(x)); },
         "the following required argument was not provided: recursive"},
        {[](const mirel::cli::Matches& x) { return error_of(FindArgs::from_arg_matches(x)); },
         "the following required argument was not provided: list_echo"},
        {[](const mirel::cli::Matches& x) { return error_of(MkdirArgs::from_arg_matches(x)); },
         "the following required argument was not provided: parents"},
        {[](const mirel::cli::Matches& x) { return error_of(PresignArgs::from_arg_matches(x)); },
         "the following required argument was not provided: expires"},
        {[](const mirel::cli::Matches& x) { return error_of(CapabilitiesArgs::from_arg_matches(x)); },
         "the following required argument was not provided: view"},
        {[](const mirel::cli::Matches& x) { return error_of(read_skill_command(x)); },
         "a subcommand is required but one was not provided"},
    };
    for (const auto& c : cases) {
        auto e = c.read(ls);
        ASSERT_TRUE(e) << c.message;
        EXPECT_EQ(e->message, c.message);
    }
    auto rb = parse({"rb", "zub://b"});
    ASSERT_TRUE(rb);
    // A closer pair of commands: the mb reader gets past the bucket, which rb takes too, and stops
    // at storage_class. The guard thus works in the middle of a record as well as at its start.
    auto wrong = MbArgs::from_arg_matches(*rb->subcommand()->subcommand());
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().message, "the following required argument was not provided: storage_class");
}

// Appends the example lines of c and then, depth first, those of its subcommands. Lines without
// the exact prefix, such as headings, are skipped silently, so a changed prefix would leave the
// list empty; the count in the test below guards against that.
void collect_examples(const CommandSpec& c, std::vector<std::string>& lines) {
    std::string_view text = c.after_help;
    while (!text.empty()) {
        auto nl = text.find('\n');
        auto line = text.substr(0, nl);
        // 13 is the length of the prefix: two spaces, the ten characters of qo-zub-cli and one
        // space. "  qo-zub-cli ls" leaves ls. The number and the literal must change together.
        if (line.starts_with("  qo-zub-cli ")) lines.emplace_back(line.substr(13));
        // The last line may lack a newline. find then gives npos, and npos + 1 wraps to 0, so
        // without this test substr would return the same text again and the loop would not end.
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    }
    for (const auto& s : c.subcommands) collect_examples(s, lines);
}

TEST(HighLevelArgsTest, EveryPrintedExampleParses) {
    std::vector<std::string> lines;
    // Limits the walk to these top-level words. A new command has to be added here before its
    // examples are tried.
    constexpr std::string_view kWords[] = {"rm",  "cat",   "sync", "restore", "stat", "put",  "find",
                                           "completion", "mkdir", "capabilities", "presign", "skill", "config",
                                           "api", "serve", "doctor", "cp", "du", "ls", "mb", "mv", "rb"};
    for (const auto& c : public_command_specs())
        if (std::find(std::begin(kWords), std::end(kWords), c.name) != std::end(kWords)) collect_examples(c, lines);
    EXPECT_GT(lines.size(), 60u);
    for (const auto& line : lines) {
        auto words = shell_words(line);
        auto r = read(words);
        EXPECT_TRUE(r) << line << "\n" << (r ? "" : r.error().rendered);
    }
}

}  // namespace

#include "core/agent/sync_resume.hpp"

namespace {

// Every option cp takes either changes only how the run goes, or the sync
// that picks an interrupted cp up takes it (or says it in its own words):
// the resume line never drops an option silently, and never has to give up.
TEST(CpArgsRerunTest, EveryCopyOptionIsOmittedOrCarriedBySync) {
    // Stands for a cp run with all its options given at once: those that take a value get the
    // dummy v, switches an empty list. Positionals are left out because source and destination are
    // passed as s and d below. The entries keep the address of an ArgSpec after the loop, so
    // args() must hand out a view of lasting storage, not a temporary list.
    std::vector<mirel::GivenOption> given;
    for (const auto& a : CpArgs::args())
        if (!a.positional()) given.push_back({&a, a.takes_value() ? std::vector<std::string>{"v"} : std::vector<std::string>{}});
    const auto r = mirel::sync_resume("qo-zub sync", SyncArgs::args(), "s", "d", given);
    EXPECT_EQ(r.uncarried, std::vector<std::string>{});
    std::vector<std::string> words;
    for (const auto& o : r.options) words.insert(words.end(), o.begin(), o.end());
    // The comparison is exact, order included. cp's --force, --no-clobber and --overwrite-strategy
    // are all among the given options, yet the strategy comes out once, with the v of
    // --overwrite-strategy.
    EXPECT_EQ(words, (std::vector<std::string>{"--include-parent", "--include", "v", "--exclude", "v",
                                               "--checkpoint-dir", "v", "--content-type", "v", "--storage-class", "v",
                                               "--acl", "v", "--meta", "v", "--checkpoint-threshold", "v",
                                               "--recursive-list-mode", "v", "--overwrite-strategy", "v"}));
    // Alone, each overwrite switch is the sync's strategy (its --force confirms deletions).
    for (const auto& [id, strategy] : {std::pair{"force", "force"}, std::pair{"no_clobber", "no-clobber"}}) {
        const mirel::cli::ArgSpec* row = nullptr;
        for (const auto& a : CpArgs::args())
            if (a.id == id) row = &a;
        // Stops here if cp no longer has the id, before a GivenOption is built around a null
        // pointer.
        ASSERT_NE(row, nullptr) << id;
        const mirel::GivenOption one[] = {{row, {}}};
        EXPECT_EQ(mirel::sync_resume("qo-zub sync", SyncArgs::args(), "s", "d", one).options,
                  (std::vector<std::vector<std::string>>{{"--overwrite-strategy", strategy}}));
    }
}

}  // namespace
