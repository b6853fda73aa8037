// The drive command line: argv in, a FilaroCommand record or a classified
// usage error out, for every command structure; command labels; help texts
// of the declarations and the top help's example prefix.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "filaro/cli/command_tree.hpp"

using namespace mirel::filaro::cli;
using mirel::cli::ErrorKind;
using mirel::Switch;

namespace {

// Runs the two stages a real command line goes through: the words are parsed against the family
// spec, then the matches are turned into a record. An error of either stage comes back as the same
// ParseError type, so a test row need not say which stage refused it.
std::expected<FilaroCommand, ParseError> parse_cmd(const std::vector<std::string>& words) {
    // The parser expects the program name first, so the rows can leave it out.
    std::vector<std::string> argv{"qo-filaro"};
    argv.insert(argv.end(), words.begin(), words.end());
    auto m = mirel::cli::parse(filaro_family_spec(), argv);
    if (!m) return std::unexpected(m.error());
    return filaro_command_from_arg_matches(*m);
}

// One command line and its expected outcome. In the tables a bare {} in second place is an empty
// optional, meaning "parses", not a default ErrorKind.
struct Case {
    std::vector<std::string> args;
    std::optional<ErrorKind> error;                         // nothing: parses
    // May stay empty: such a row checks only that the words are accepted, as with --list-echo
    // beside --no-progress.
    std::function<void(const FilaroCommand&)> check = {};  // run on success
};

// Used for failure messages only, so the space left after the last word does no harm.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& w : v) s += w + " ";
    return s;
}

// Shared loop of the table tests. A row that parses when it should fail, or the reverse, ends the
// loop through ASSERT and the rows after it do not run; a wrong error kind or field value is
// reported and the loop goes on.
void run_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        // Names the words of the row in each failure below, including those raised inside its
        // check, where the line number alone would not tell which command line was parsed.
        SCOPED_TRACE(joined(c.args));
        auto r = parse_cmd(c.args);
        if (c.error) {
            // Must be an ASSERT: reading error() from a result that holds a value is undefined
            // behaviour.
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().kind, *c.error) << r.error().rendered;
            continue;
        }
        ASSERT_TRUE(r.has_value()) << r.error().rendered;
        if (c.check) c.check(*r);
    }
}

// Turns a check on one record type into a check on the whole variant, so a row also proves which
// command was chosen. T cannot be deduced from a lambda, hence the explicit as<CpArgs>(...) in
// each row. The check is captured by copy because the wrapper outlives the call.
template <class T>
std::function<void(const FilaroCommand&)> as(std::function<void(const T&)> f) {
    return [f](const FilaroCommand& c) {
        const T* t = std::get_if<T>(&c);
        // Leaves the lambda before a null pointer reaches f. The printed index shows which
        // alternative arrived instead. The return ends this check only; run_cases goes on with the
        // next row.
        ASSERT_NE(t, nullptr) << "wrong command variant " << c.index();
        f(*t);
    };
}

constexpr auto Conflict = ErrorKind::ArgumentConflict;
// Covers a required word that is absent and also an option used without the one it depends on,
// such as --include-parent without --recursive.
constexpr auto Missing = ErrorKind::MissingRequiredArgument;
// For a word outside a fixed list of choices, such as the strategy "Newer". Text that fails
// conversion to a number is BadValue instead.
constexpr auto Invalid = ErrorKind::InvalidValue;
constexpr auto BadValue = ErrorKind::ValueValidation;
// For an option at the end of the line, or one followed by a word that begins with '-': that word
// is read as another option, not as the value.
constexpr auto NoValue = ErrorKind::NoValue;
// An extra positional word gets this kind too, as the third word of "cp a b c" does.
constexpr auto Unknown = ErrorKind::UnknownArgument;

TEST(FilaroCliArgs, CopyAndMove) {
    // Each on/off pair is tried in both orders, since the refusal must not depend on which word
    // comes first. The two switches do not touch each other: --list-echo goes with --no-progress
    // and --progress with --no-list-echo.
    run_cases({
        {{"cp", "./a.txt", "filaro://inst/space/docs/a.txt"}, {}, as<CpArgs>([](const CpArgs& a) {
             EXPECT_EQ(a.source, "./a.txt");
             EXPECT_EQ(a.destination, "filaro://inst/space/docs/a.txt");
             // The flags are joined into one check, so a failure tells that some flag was set but
             // not which one.
             EXPECT_FALSE(a.by_name || a.recursive || a.include_parent || a.checkpoint || a.report_failures_only ||
                          a.no_manifest || a.force || a.no_clobber);
             // Auto stands for neither form given, a third state beside On and Off, so a later
             // stage can still tell silence from a choice.
             EXPECT_EQ(a.list_echo, Switch::Auto);
             EXPECT_EQ(a.progress, Switch::Auto);
             // None of these gets a default while parsing. A value here would look to later code
             // as if the user had typed it.
             EXPECT_FALSE(a.include || a.exclude || a.checkpoint_dir || a.checkpoint_threshold || a.batch_concurrency ||
                          a.list_concurrency || a.multipart_concurrency || a.progress_granularity ||
                          a.overwrite_strategy || a.report_path || a.manifest_path || a.bandwidth_limit);
         })},
        {{"cp", "./a"}, Missing},
        {{"cp"}, Missing},
        {{"cp", "a", "b", "c"}, Unknown},
        {{"cp", "a", "b", "--include-parent"}, Missing},
        {{"cp", "a", "b", "--include-parent", "--recursive"}, {}, as<CpArgs>([](const CpArgs& a) {
             // The row before this one leaves out --recursive and is refused as Missing, so the
             // pair is a dependency and not just a combination.
             EXPECT_TRUE(a.include_parent && a.recursive);
         })},
        {{"cp", "a", "b", "--manifest-path", "m.csv", "--no-manifest"}, Conflict},
        {{"cp", "a", "b", "--no-manifest", "--manifest-path", "m.csv"}, Conflict},
        {{"cp", "a", "b", "--list-echo", "--no-list-echo"}, Conflict},
        {{"cp", "a", "b", "--no-list-echo", "--list-echo"}, Conflict},
        {{"cp", "a", "b", "--progress", "--no-progress"}, Conflict},
        {{"cp", "a", "b", "--no-progress", "--progress"}, Conflict},
        {{"cp", "a", "b", "--list-echo", "--no-progress"}, {}},
        {{"cp", "a", "b", "--progress", "--no-list-echo"}, {}},
        // --force with --no-clobber is refused later, by the transfer options.
        {{"cp", "a", "b", "--force", "--no-clobber"}, {}, as<CpArgs>([](const CpArgs& a) {
             EXPECT_TRUE(a.force && a.no_clobber);
         })},
        {{"cp", "a", "b", "--overwrite-strategy", "no-clobber", "--progress-granularity", "byte"}, {},
         as<CpArgs>([](const CpArgs& a) {
             // Choices are matched letter for letter: the rows after this one refuse the
             // underscore, the capital and the joined spelling.
             EXPECT_EQ(a.overwrite_strategy, OverwriteStrategy::NoClobber);
             EXPECT_EQ(a.progress_granularity, ProgressGranularity::Byte);
         })},
        {{"cp", "a", "b", "--overwrite-strategy", "no_clobber"}, Invalid},
        {{"cp", "a", "b", "--overwrite-strategy", "Newer"}, Invalid},
        {{"cp", "a", "b", "--overwrite-strategy", "noclobber"}, Invalid},
        {{"cp", "a", "b", "--progress-granularity", "bytes"}, Invalid},
        {{"cp", "a", "b", "--batch-concurrency", "0", "--list-concurrency", "+8", "--multipart-concurrency",
          "18446744073709551615"},
         {}, as<CpArgs>([](const CpArgs& a) {
             // Zero is stored as given; the parser sets no lower limit of its own. Negative input
             // fails in two ways: "-1" as a separate word is taken for an option, so the value is
             // missing, while "=-1" reaches the number conversion and fails there.
             EXPECT_EQ(a.batch_concurrency, 0u);
             // A leading plus sign is accepted and dropped.
             EXPECT_EQ(a.list_concurrency, 8u);
             // 18446744073709551615 is 2^64 - 1, the largest value that fits. The row ending in
             // 616 is one more and must be refused, not wrapped to 0.
             EXPECT_EQ(a.multipart_concurrency, UINT64_MAX);
         })},
        {{"cp", "a", "b", "--batch-concurrency", "-1"}, NoValue},
        {{"cp", "a", "b", "--batch-concurrency=-1"}, BadValue},
        {{"cp", "a", "b", "--batch-concurrency", "1.5"}, BadValue},
        {{"cp", "a", "b", "--batch-concurrency="}, BadValue},
        {{"cp", "a", "b", "--multipart-concurrency", "18446744073709551616"}, BadValue},
        {{"cp", "a", "b", "--checkpoint-threshold", "20MB", "--include", "*.log", "--bandwidth-limit", "fast"}, {},
         as<CpArgs>([](const CpArgs& a) {
             // Sizes stay text at this stage: "20MB" is not turned into a byte count.
             EXPECT_EQ(a.checkpoint_threshold, "20MB");
             EXPECT_EQ(a.include, "*.log");
             EXPECT_EQ(a.bandwidth_limit, "fast");  // judged when the transfer options are resolved
         })},
        {{"cp", "a", "b", "--include"}, NoValue},
        {{"mv", "filaro://inst/space/old.txt", "filaro://inst/space/new.txt"}, {}, as<MvArgs>([](const MvArgs& a) {
             // Paths are kept as typed, scheme included; nothing is split into instance, space and
             // file here.
             EXPECT_EQ(a.source, "filaro://inst/space/old.txt");
             // mv shares many options with cp but not all: the rows below refuse --checkpoint,
             // --bandwidth-limit and --no-clobber as unknown. An option added to a shared set
             // would show up here.
             EXPECT_FALSE(a.force || a.recursive);
             EXPECT_FALSE(a.overwrite_strategy);
         })},
        {{"mv", "a"}, Missing},
        {{"mv", "a", "b", "--checkpoint"}, Unknown},
        {{"mv", "a", "b", "--bandwidth-limit", "100MB"}, Unknown},
        {{"mv", "a", "b", "--no-clobber"}, Unknown},
        {{"mv", "a", "b", "--include-parent"}, Missing},
        {{"mv", "a", "b", "--no-manifest", "--manifest-path", "m"}, Conflict},
        {{"mv", "a", "b", "--overwrite-strategy", "newer", "--force"}, {}, as<MvArgs>([](const MvArgs& a) {
             // A strategy and --force may be given together, and both reach the record: the parser
             // does not choose between them.
             EXPECT_EQ(a.overwrite_strategy, OverwriteStrategy::Newer);
             EXPECT_TRUE(a.force);
         })},
    });
}

TEST(FilaroCliArgs, SyncAndRemove) {
    run_cases({
        {{"sync", "./d/", "filaro://i/s/backup/"}, {}, as<SyncArgs>([](const SyncArgs& a) {
             // Covers the flags of a plain sync. Note delete_: it must start false, since sync
             // would otherwise ask to remove files without being told to.
             EXPECT_FALSE(a.by_name || a.delete_ || a.force || a.size_only || a.exact_timestamps || a.include_parent ||
                          a.report_failures_only || a.no_manifest);
             EXPECT_EQ(a.list_echo, Switch::Auto);
             EXPECT_EQ(a.progress, Switch::Auto);
             // As with cp, limits and strategy stay unset, so that a value in the record means the
             // option was typed.
             EXPECT_FALSE(a.include || a.checkpoint_threshold || a.batch_concurrency || a.bandwidth_limit ||
                          a.overwrite_strategy || a.progress_granularity);
         })},
        {{"sync", "a"}, Missing},
        {{"sync", "a", "b", "c"}, Unknown},
        {{"sync", "a", "b", "--delete", "--force", "--size-only", "--exact-timestamps", "--include-parent",
          "--batch-concurrency", "+8", "--bandwidth-limit", "1MB"},
         {}, as<SyncArgs>([](const SyncArgs& a) {
             // --include-parent stands here without --recursive, which cp and mv would refuse.
             // sync has no --recursive at all, as the Unknown row below shows.
             EXPECT_TRUE(a.delete_ && a.force && a.size_only && a.exact_timestamps && a.include_parent);
             EXPECT_EQ(a.batch_concurrency, 8u);
             // The limit is kept as text, in the same way as for cp.
             EXPECT_EQ(a.bandwidth_limit, "1MB");
         })},
        {{"sync", "a", "b", "--overwrite-strategy", "Force"}, Invalid},
        {{"sync", "a", "b", "--overwrite-strategy", "overwrite"}, Invalid},
        {{"sync", "a", "b", "--manifest-path", "m", "--no-manifest"}, Conflict},
        {{"sync", "a", "b", "--recursive"}, Unknown},
        {{"rm"}, {}, as<RmArgs>([](const RmArgs& a) {
             // The mode is the one setting of rm checked here that has a default. The help test
             // further down expects the same word in "[default: bottom-up]", so both change
             // together.
             EXPECT_EQ(a.recursive_delete_mode, RecursiveDeleteMode::BottomUp);
             // A bare rm parses with no target whatever. The parser does not demand one, so code
             // that uses the record must cope with all five being empty.
             EXPECT_FALSE(a.path || a.instance || a.space || a.folder || a.file);
             EXPECT_FALSE(a.recursive || a.force || a.include_uploads || a.by_name);
         })},
        {{"rm", "filaro://i/s/a.txt", "--file", "a.txt"}, Conflict},
        {{"rm", "--folder", "docs", "filaro://i/s/a.txt"}, Conflict},
        {{"rm", "--instance", "i", "--space", "s", "--folder", "docs", "--file", "a", "--by-name"}, {},
         as<RmArgs>([](const RmArgs& a) {
             // The target comes as one path or as separate options, never both: the two rows above
             // mix them, with the path before and after the option, and get a conflict each time.
             EXPECT_EQ(a.instance, "i");
             EXPECT_EQ(a.file, "a");
             EXPECT_TRUE(a.by_name);
         })},
        {{"rm", "filaro://i/s/d/", "--checkpoint-dir", "/tmp/c"}, Missing},
        {{"rm", "filaro://i/s/d/", "--checkpoint-dir", "/tmp/c", "--include-uploads"}, {}, as<RmArgs>([](const RmArgs& a) {
             // --checkpoint-dir means something to rm only together with --include-uploads; the
             // row above gives it alone and is refused as Missing.
             EXPECT_EQ(a.checkpoint_dir, "/tmp/c");
         })},
        {{"rm", "filaro://i/s/d/", "--recursive-delete-mode", "direct"}, {}, as<RmArgs>([](const RmArgs& a) {
             // Spelled in lower case with hyphens: "Direct" and "bottom_up" are refused below.
             EXPECT_EQ(a.recursive_delete_mode, RecursiveDeleteMode::Direct);
         })},
        {{"rm", "x", "--recursive-delete-mode", "bottom_up"}, Invalid},
        {{"rm", "x", "--recursive-delete-mode", "Direct"}, Invalid},
        {{"rm", "x", "--list-echo", "--no-list-echo"}, Conflict},
        {{"rm", "x", "--batch-concurrency", "0", "--list-concurrency", "+3", "--include", "*.log"}, {},
         as<RmArgs>([](const RmArgs& a) {
             // Same number rules as for cp: zero is kept and the plus sign is dropped.
             EXPECT_EQ(a.batch_concurrency, 0u);
             EXPECT_EQ(a.list_concurrency, 3u);
             EXPECT_EQ(a.include, "*.log");
         })},
    });
}

TEST(FilaroCliArgs, ListingAndTargets) {
    // --max-keys is a signed 32-bit number. The rows take both ends, 2147483647 and -2147483648,
    // and refuse the next number beyond each. Negative values are written with '=' so that they
    // are not read as an option.
    run_cases({
        {{"ls"}, {}, as<LsArgs>([](const LsArgs& a) {
             // Filled in by the parser, unlike the optional fields two lines down, so a handler
             // cannot tell an explicit 1000 from a missing option.
             EXPECT_EQ(a.max_keys, 1000);
             EXPECT_FALSE(a.by_name || a.human_readable);
             EXPECT_FALSE(a.path || a.owner_type || a.marker);
         })},
        {{"ls", "--max-keys", "2147483647"}, {}, as<LsArgs>([](const LsArgs& a) { EXPECT_EQ(a.max_keys, 2147483647); })},
        {{"ls", "--max-keys", "+5"}, {}, as<LsArgs>([](const LsArgs& a) { EXPECT_EQ(a.max_keys, 5); })},
        // Zero and negative numbers parse; the ls handler refuses them.
        {{"ls", "--max-keys=0"}, {}, as<LsArgs>([](const LsArgs& a) { EXPECT_EQ(a.max_keys, 0); })},
        {{"ls", "--max-keys=-5"}, {}, as<LsArgs>([](const LsArgs& a) { EXPECT_EQ(a.max_keys, -5); })},
        {{"ls", "--max-keys=-2147483648"}, {}, as<LsArgs>([](const LsArgs& a) { EXPECT_EQ(a.max_keys, INT32_MIN); })},
        {{"ls", "--max-keys", "2147483648"}, BadValue},
        {{"ls", "--max-keys=-2147483649"}, BadValue},
        {{"ls", "--max-keys", "1e3"}, BadValue},
        {{"ls", "--max-keys", "99999999999999999999999"}, BadValue},
        {{"ls", "--max-keys="}, BadValue},
        {{"ls", "filaro://myinst", "--owner-type", "group", "-H"}, {}, as<LsArgs>([](const LsArgs& a) {
             EXPECT_EQ(a.path, "filaro://myinst");
             // An empty --owner-type= counts as a word outside the list and gives Invalid, while
             // an empty --max-keys= is a failed conversion and gives BadValue.
             EXPECT_EQ(a.owner_type, OwnerType::Group);
             // ls is tested with the short -H; du below uses the long --human-readable.
             EXPECT_TRUE(a.human_readable);
         })},
        {{"ls", "--owner-type", "GROUP"}, Invalid},
        {{"ls", "--owner-type", "groups"}, Invalid},
        {{"ls", "--owner-type="}, Invalid},
        {{"ls", "filaro://i", "--instance", "i"}, Conflict},
        {{"ls", "--space", "s", "filaro://i/s"}, Conflict},
        {{"ls", "--instance", "myinst", "--space", "myspace", "--columns", "name,size,mtime"}, {},
         as<LsArgs>([](const LsArgs& a) { EXPECT_EQ(a.columns, "name,size,mtime"); })},
        {{"ls", "--marker"}, NoValue},
        {{"ls", "--file", "a"}, Unknown},
        {{"du"}, {}, as<DuArgs>([](const DuArgs& a) {
             // The default is 10. max_depth has none and stays unset, so "no limit given" differs
             // from a depth of 0.
             EXPECT_EQ(a.top_k, 10u);
             EXPECT_TRUE(a.storage_price.empty());
             EXPECT_FALSE(a.max_depth || a.list_concurrency);
         })},
        {{"du", "filaro://i/s/", "--storage-price", "STANDARD=0.1", "--storage-price", "ia=0.05", "--cost"}, {},
         as<DuArgs>([](const DuArgs& a) {
             // The option may be repeated: each use adds one entry, in the order typed and with
             // its letter case kept.
             EXPECT_EQ(a.storage_price, (std::vector<std::string>{"STANDARD=0.1", "ia=0.05"}));
             EXPECT_TRUE(a.cost);
         })},
        {{"du", "--storage-price", "STANDARD=0.1,IA=0.05"}, {}, as<DuArgs>([](const DuArgs& a) {
             // A comma does not split the value. "STANDARD=0.1,IA=0.05" arrives as one entry, and
             // whoever reads the prices has to deal with the comma.
             EXPECT_EQ(a.storage_price.size(), 1u);
         })},
        {{"du", "--storage-price"}, NoValue},
        {{"du", "--max-depth", "4294967295", "--top-k", "0", "--list-concurrency", "0", "--human-readable"}, {},
         as<DuArgs>([](const DuArgs& a) {
             // 4294967295 is 2^32 - 1, the largest unsigned 32-bit value; the row with 4294967296
             // below must fail.
             EXPECT_EQ(a.max_depth, 4294967295u);
             // An explicit 0 replaces the default of 10 and is not mistaken for a missing option.
             EXPECT_EQ(a.top_k, 0u);
             EXPECT_EQ(a.list_concurrency, 0u);
             EXPECT_TRUE(a.human_readable);
         })},
        {{"du", "--max-depth", "+2", "--top-k", "+5"}, {}, as<DuArgs>([](const DuArgs& a) {
             EXPECT_EQ(a.max_depth, 2u);
             EXPECT_EQ(a.top_k, 5u);
         })},
        {{"du", "--max-depth", "4294967296"}, BadValue},
        {{"du", "--max-depth=-1"}, BadValue},
        {{"du", "--top-k=-1"}, BadValue},
        {{"du", "--top-k", "1.5"}, BadValue},
        {{"du", "filaro://i/s", "--folder", "docs"}, Conflict},
        {{"du", "--instance", "inst", "--space", "space", "--folder", "docs", "--cost", "--by-name"}, {}},
        {{"du", "--progress", "--no-progress"}, Conflict},
        {{"cat", "filaro://i/s/a.txt", "--instance", "i"}, Conflict},
        {{"cat", "--instance", "i", "--space", "s", "--folder", "docs/", "--file", "a.txt", "--range", "0-1023"}, {},
         as<CatArgs>([](const CatArgs& a) {
             // The trailing slash is kept as typed.
             EXPECT_EQ(a.folder, "docs/");
             EXPECT_EQ(a.file, "a.txt");
             // The range is stored as text; its two numbers are not split or compared here.
             EXPECT_EQ(a.range, "0-1023");
         })},
        {{"stat", "filaro://inst"}, {}, as<StatArgs>([](const StatArgs& a) { EXPECT_EQ(a.path, "filaro://inst"); })},
        {{"stat", "--file", "a", "filaro://i/s"}, Conflict},
        {{"mkdir", "-p", "--instance", "i", "--space", "s", "--folder", "/a//b/c/"}, {},
         as<MkdirArgs>([](const MkdirArgs& a) {
             // This row uses the short -p and the next one --parents; both set the same field.
             EXPECT_TRUE(a.parents);
             // Leading, doubled and trailing slashes all survive parsing, so any tidying of the
             // folder path belongs to code after this stage.
             EXPECT_EQ(a.folder, "/a//b/c/");
         })},
        {{"mkdir", "filaro://i/s/a/", "--parents"}, {}, as<MkdirArgs>([](const MkdirArgs& a) { EXPECT_TRUE(a.parents); })},
        {{"mkdir", "--file", "x"}, Unknown},
        {{"mkdir", "filaro://i/s/a/", "--space", "s"}, Conflict},
    });
}

TEST(FilaroCliArgs, PutFindCreateDelete) {
    run_cases({
        {{"put"}, {}, as<PutArgs>([](const PutArgs& a) {
             // Like rm, put parses without a target.
             EXPECT_FALSE(a.path || a.content_type || a.multipart_threshold);
             EXPECT_FALSE(a.no_clobber || a.by_name);
             EXPECT_EQ(a.progress, Switch::Auto);
         })},
        {{"put", "--file", "a.gz", "filaro://i/s/a.gz"}, Conflict},
        {{"put", "filaro://i/s/a.gz", "--content-type", "application/gzip", "--multipart-threshold", "0",
          "--no-clobber"},
         {}, as<PutArgs>([](const PutArgs& a) {
             EXPECT_EQ(a.content_type, "application/gzip");
             // Kept as the text "0", unlike the concurrency options of cp, which become numbers
             // while parsing.
             EXPECT_EQ(a.multipart_threshold, "0");
             EXPECT_TRUE(a.no_clobber);
         })},
        {{"put", "--progress", "--no-progress"}, Conflict},
        {{"put", "--list-echo"}, Unknown},
        // Filters that begin with '-' are values.
        {{"find", "filaro://i/s/", "--size", "-100KB", "--mtime", "-7d", "--name", "*.pdf"}, {},
         as<FindArgs>([](const FindArgs& a) {
             // The sign is part of the filter and must be kept in the text. The numeric options
             // elsewhere drop a leading plus, which would lose the difference between "+1GB" and
             // "1GB".
             EXPECT_EQ(a.size, "-100KB");
             EXPECT_EQ(a.mtime, "-7d");
             EXPECT_EQ(a.name, "*.pdf");
         })},
        {{"find", "--mtime", "-7d", "--size", "+1GB"}, {}, as<FindArgs>([](const FindArgs& a) {
             EXPECT_EQ(a.mtime, "-7d");
             EXPECT_EQ(a.size, "+1GB");
         })},
        {{"find", "--size"}, NoValue},
        {{"find", "--name", "-x"}, NoValue},  // only the two filters take hyphen values
        {{"find", "filaro://i/s/", "--instance", "i"}, Conflict},
        {{"find", "--list-echo", "--no-list-echo"}, Conflict},
        {{"find", "--list-echo", "--no-progress", "--manifest-path", "m.csv"}, {}, as<FindArgs>([](const FindArgs& a) {
             // On and Off are the two explicit states of a switch. Setting them in opposite
             // directions in one command shows that neither option writes to the other's field.
             EXPECT_EQ(a.list_echo, Switch::On);
             EXPECT_EQ(a.progress, Switch::Off);
             EXPECT_EQ(a.manifest_path, "m.csv");
         })},
        {{"find", "--file", "a"}, Unknown},
        {{"crt"}, {}, as<CreateArgs>([](const CreateArgs& a) {
             // No service or owner type is assumed: both enums stay unset until named.
             EXPECT_FALSE(a.path || a.instance || a.space || a.display_name || a.description || a.service_type ||
                          a.owner_type || a.owner_id);
             EXPECT_FALSE(a.by_name || a.index_enabled);
         })},
        {{"crt", "filaro://inst-id/team", "--instance", "inst-id"}, Conflict},
        {{"crt", "--instance", "inst-id", "--space", "docs", "--index-enabled", "--service-type", "tarnwick",
          "--owner-type", "group", "--owner-id", "g-1", "--display-name", "Docs", "--description", "team docs"},
         {}, as<CreateArgs>([](const CreateArgs& a) {
             // The lower-case word is mapped to its enum value during parsing, and a word outside
             // the list, like "PAAS" below, never reaches the record.
             EXPECT_EQ(a.service_type, ServiceType::Tarnwick);
             EXPECT_EQ(a.owner_type, OwnerType::Group);
             // An owner id is free text, unlike the owner type before it.
             EXPECT_EQ(a.owner_id, "g-1");
             EXPECT_EQ(a.description, "team docs");
             EXPECT_TRUE(a.index_enabled);
         })},
        {{"crt", "--service-type", "PAAS"}, Invalid},
        {{"crt", "--folder", "x"}, Unknown},
        {{"del", "filaro://inst-id", "--force"}, {}, as<DeleteArgs>([](const DeleteArgs& a) {
             EXPECT_EQ(a.path, "filaro://inst-id");
             // --force is a plain flag. Writing --force=true, as in the last row, is refused
             // because a flag takes no value.
             EXPECT_TRUE(a.force);
         })},
        {{"del", "--space", "s", "filaro://i/s"}, Conflict},
        {{"del", "--force=true"}, ErrorKind::TooManyValues},
    });
}

TEST(FilaroCliArgs, Utilities) {
    // Words of the top level must match exactly: the last rows refuse "list" and "copy", although
    // skill accepts both ls and list one level down.
    run_cases({
        {{"api", "file"}, Missing},
        {{"api", "file", "list"}, {}, as<ApiArgs>([](const ApiArgs& a) {
             // Both words after api are required; "api file" alone is Missing.
             EXPECT_EQ(a.group, "file");
             EXPECT_FALSE(a.request || a.describe || a.force);
         })},
        {{"api", "file", "list", "--request", "{\"Name\": \"x\"}", "--describe", "--force"}, {},
         as<ApiArgs>([](const ApiArgs& a) {
             // The request is handed on as typed, with its spaces and quotes. The backslashes
             // belong to the C++ literal and are not part of the argument.
             EXPECT_EQ(a.request, "{\"Name\": \"x\"}");
             EXPECT_TRUE(a.describe && a.force);
         })},
        {{"serve"}, {}, as<ServeArgs>([](const ServeArgs& a) {
             EXPECT_FALSE(a.mcp);
             // Defaults set by the parser: stdio and port 8080 also apply when just one of the two
             // options is given.
             EXPECT_EQ(a.transport, "stdio");
             EXPECT_EQ(a.port, 8080);
         })},
        {{"serve", "--transport", "SSE"}, Invalid},
        {{"serve", "--port", "0"}, {}, as<ServeArgs>([](const ServeArgs& a) { EXPECT_EQ(a.port, 0); })},
        {{"serve", "--port", "65535", "--transport", "sse", "--mcp"}, {}, as<ServeArgs>([](const ServeArgs& a) {
             // The highest port that fits 16 bits; 65536 is refused. Port 0 is accepted in the row
             // above.
             EXPECT_EQ(a.port, 65535);
             // Stored as a string but still checked against a list of choices: "SSE" is refused
             // above.
             EXPECT_EQ(a.transport, "sse");
         })},
        {{"serve", "--port", "65536"}, BadValue},
        {{"serve", "--port", "-1"}, NoValue},
        {{"doctor"}, {}, as<DoctorArgs>([](const DoctorArgs& a) {
             EXPECT_FALSE(a.check || a.live_network);
             // A default of 5000; an explicit 0 is kept, as the next row shows.
             EXPECT_EQ(a.network_timeout_ms, 5000u);
         })},
        {{"doctor", "--check", "anything", "--network-timeout-ms", "0", "--live-network"}, {},
         as<DoctorArgs>([](const DoctorArgs& a) {
             // The check name is not compared with a list here, so an unknown name passes the
             // parser.
             EXPECT_EQ(a.check, "anything");
             EXPECT_EQ(a.network_timeout_ms, 0u);
             EXPECT_TRUE(a.live_network);
         })},
        {{"auth"}, {}, as<AuthCommand>([](const AuthCommand& a) { EXPECT_FALSE(a.action); })},
        {{"auth", "login"}, {}, as<AuthCommand>([](const AuthCommand& a) {
             // A bare auth leaves the action empty, so it has to be tested before it is read. The
             // ASSERT stops this check before the lines below dereference an empty optional.
             ASSERT_TRUE(a.action);
             EXPECT_EQ(a.action->kind, AuthActionKind::Login);
             // The login options stay unset when not typed; no endpoint or device name is filled
             // in.
             EXPECT_FALSE(a.action->login.instance || a.action->login.auth_endpoint || a.action->login.device_name);
         })},
        {{"auth", "login", "--instance", "inst-1", "--auth-endpoint", "https://auth.example.test", "--device-name",
          "my laptop"},
         {}, as<AuthCommand>([](const AuthCommand& a) {
             // These options belong to login alone: auth status with --instance is refused below.
             EXPECT_EQ(a.action->login.instance, "inst-1");
             EXPECT_EQ(a.action->login.auth_endpoint, "https://auth.example.test");
             // The space shows that a value is one argument and is not split again.
             EXPECT_EQ(a.action->login.device_name, "my laptop");
         })},
        {{"auth", "status", "--instance", "x"}, Unknown},
        {{"auth", "logout"}, {}, as<AuthCommand>([](const AuthCommand& a) {
             EXPECT_EQ(a.action->kind, AuthActionKind::Logout);
         })},
        {{"auth", "frob"}, ErrorKind::InvalidSubcommand},
        {{"auth", "login", "--instance"}, NoValue},
        {{"skill", "ls"}, {}, as<SkillCommand>([](const SkillCommand& s) {
             // ls is a second name for list and gives the same kind. The label test below relies
             // on this: it expects "skill list" for these words.
             EXPECT_EQ(s.action.kind, SkillAction::Kind::List);
             EXPECT_EQ(s.action.language, DocLanguage::En);
         })},
        {{"skill", "export"}, {}, as<SkillCommand>([](const SkillCommand& s) {
             EXPECT_EQ(s.action.kind, SkillAction::Kind::Export);
             // Without --name the field stays empty, while the directory gets a default, so it can
             // be read without a test.
             EXPECT_FALSE(s.action.name);
             EXPECT_EQ(s.action.dir, "./qo-filaro-skills");
         })},
        {{"skill", "export", "--language", "zh", "--dir", "./x", "--name", "qo_filaro_ls"}, {},
         as<SkillCommand>([](const SkillCommand& s) {
             // Language words are lower case; the next row refuses "EN".
             EXPECT_EQ(s.action.language, DocLanguage::Zh);
             EXPECT_EQ(s.action.dir, "./x");
             EXPECT_EQ(s.action.name, "qo_filaro_ls");
         })},
        {{"skill", "list", "--language", "EN"}, Invalid},
        {{"skill"}, ErrorKind::DisplayHelpOnMissingArgumentOrSubcommand},
        {{"skill", "show"}, ErrorKind::InvalidSubcommand},
        {{"config"}, {}, as<mirel::ConfigCommand>([](const mirel::ConfigCommand& c) { EXPECT_FALSE(c.action); })},
        {{"config", "init"}, {}, as<mirel::ConfigCommand>([](const mirel::ConfigCommand& c) {
             // config accepts being called without an action, as the row above shows, whereas a
             // bare skill is answered with its help as an error.
             ASSERT_TRUE(c.action);
             EXPECT_EQ(c.action->kind, mirel::ConfigActionKind::Init);
             EXPECT_FALSE(c.action->profile);
         })},
        {{"config", "set", "region"}, Missing},
        {{"config", "set", "unknown_key", "-1"}, {}, as<mirel::ConfigCommand>([](const mirel::ConfigCommand& c) {
             // Any key passes the parser, known or not; only the number of words is checked, so
             // "config set region" without a value is Missing.
             EXPECT_EQ(c.action->key, "unknown_key");
             // The value of config set may begin with '-', which most numeric options in these
             // tables would take for another option.
             EXPECT_EQ(c.action->value, "-1");
         })},
        {{"config", "drop"}, ErrorKind::InvalidSubcommand},
        {{"completion", "tcsh"}, {}, as<CompletionArgs>([](const CompletionArgs& c) { EXPECT_EQ(c.shell, "tcsh"); })},
        {{"completion"}, Missing},
        {{"capabilities"}, {}, as<CapabilitiesArgs>([](const CapabilitiesArgs& c) {
             // The view has a default, while the three filters stay unset.
             EXPECT_EQ(c.view, "groups");
             EXPECT_FALSE(c.group || c.search || c.layer);
         })},
        {{"capabilities", "--view", "tree", "--group", "high_level", "--search", "sync", "--layer", "meta"}, {},
         as<CapabilitiesArgs>([](const CapabilitiesArgs& c) {
             EXPECT_EQ(c.view, "tree");
             // The view and the filters can all be combined; none excludes another.
             EXPECT_EQ(c.layer, "meta");
         })},
        {{"list"}, ErrorKind::InvalidSubcommand},
        {{"copy"}, ErrorKind::InvalidSubcommand},
    });
}

TEST(FilaroCliArgs, AuthModeIsGlobal) {
    struct Case {
        std::vector<std::string> args;
        std::optional<FilaroAuthMode> mode;
    };
    // The option is tried before the command, after its arguments and below a nested subcommand.
    // All three places must give the same result.
    const Case cases[] = {
        {{"--auth-mode", "oauth", "ls"}, FilaroAuthMode::Oauth},
        {{"ls", "filaro://i", "--auth-mode", "oauth"}, FilaroAuthMode::Oauth},
        {{"auth", "login", "--auth-mode", "unified"}, FilaroAuthMode::Unified},
        {{"ls"}, std::nullopt},
    };
    // Calls the parser directly instead of parse_cmd because the mode is read from the matches and
    // is not part of the command record.
    for (const auto& c : cases) {
        std::vector<std::string> argv{"qo-filaro"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto m = mirel::cli::parse(filaro_family_spec(), argv);
        ASSERT_TRUE(m.has_value()) << m.error().rendered;
        // Without the option the result is empty, not a default mode.
        EXPECT_EQ(filaro_auth_mode_from_arg_matches(*m), c.mode) << joined(c.args);
    }
    // Two words in the wrong letter case and one holding a space: modes are matched exactly, as
    // the other choices are.
    for (auto bad : {"OAuth", "AKSK", "o auth"}) {
        auto m = mirel::cli::parse(filaro_family_spec(), std::vector<std::string>{"qo-filaro", "--auth-mode", bad, "ls"});
        ASSERT_FALSE(m.has_value());
        EXPECT_EQ(m.error().kind, Invalid) << bad;
    }
}

TEST(FilaroCliArgs, CommandLabels) {
    struct Case {
        std::vector<std::string> args;
        std::string label;
    };
    // Labels are built from the parsed record, not from the words typed: "skill ls" becomes "skill
    // list", and the key and value of config set are dropped. api is the case that keeps both of
    // its words.
    const Case cases[] = {
        {{"cp", "a", "b"}, "qo-filaro cp"},
        {{"capabilities"}, "qo-filaro capabilities"},
        {{"api", "instance", "create"}, "qo-filaro api instance create"},
        {{"config"}, "qo-filaro config"},
        {{"config", "set", "region", "x"}, "qo-filaro config set"},
        {{"config", "show"}, "qo-filaro config show"},
        {{"skill", "ls"}, "qo-filaro skill list"},
        {{"skill", "export"}, "qo-filaro skill export"},
        {{"auth"}, "qo-filaro auth"},
        {{"auth", "login", "--instance", "i"}, "qo-filaro auth login"},
        {{"auth", "logout"}, "qo-filaro auth logout"},
    };
    for (const auto& c : cases) {
        auto r = parse_cmd(c.args);
        // A failed parse ends the test here, before the missing record is read.
        ASSERT_TRUE(r.has_value()) << joined(c.args);
        EXPECT_EQ(filaro_command_names(*r), c.label);
    }
}

TEST(FilaroCliArgs, TreeOrderAndDeclaredTexts) {
    // The names are joined into one string so that a command added, removed or moved fails the
    // comparison and the message shows the whole order.
    std::string words;
    for (const auto& c : filaro_command_specs()) words += std::string(c.name) + " ";
    EXPECT_EQ(words,
              "cp mv sync crt del rm ls stat du find cat put mkdir capabilities api config completion serve skill "
              "doctor auth ");
    // A request for help comes back from the parser as an error whose rendered text is the help
    // itself, so this helper expects a failure.
    auto help = [](std::vector<std::string> words) {
        std::vector<std::string> argv{"qo-filaro"};
        argv.insert(argv.end(), words.begin(), words.end());
        auto m = mirel::cli::parse(filaro_family_spec(), argv);
        EXPECT_FALSE(m.has_value());
        // ASSERT cannot be used in a lambda that returns a string. If the words did parse, this
        // yields an empty text, which then fails the checks of the caller, and error() is not
        // touched.
        return m ? std::string() : m.error().rendered;
    };
    // The short help goes straight from the title to the usage, while --help puts the longer
    // description between them. The pair pins that difference.
    EXPECT_TRUE(help({"serve", "-h"}).starts_with("Start MCP server\n\nUsage:"));
    EXPECT_TRUE(help({"serve", "--help"}).starts_with("Start MCP server\n\nSSE is same-host only."));
    // The first entry is spelled as std::pair to give the list its element type; the plain braces
    // after it could not be deduced alone.
    for (auto [word, about] : {std::pair{"skill", "Manage/export skill metadata"}, {"config", "Configuration management"},
                               {"completion", "Generate shell completion"},
                               {"auth", "Inspect or manage Filaro authentication"}}) {
        auto text = help({word, "--help"});
        // These commands have no longer description, so even --help goes from the title to the
        // usage.
        EXPECT_TRUE(text.starts_with(std::string(about) + "\n\nUsage:")) << text;
        EXPECT_NE(text.find("Examples:"), std::string::npos) << word;
    }
    auto login = help({"auth", "login", "--help"});
    EXPECT_TRUE(login.starts_with("Start OAuth Device Authorization login\n")) << login;
    // The placeholders name what each login option expects and replace a general word for a value.
    for (auto v : {"<INSTANCE_ID>", "<URL>", "<NAME>"}) EXPECT_NE(login.find(v), std::string::npos) << v;
    // Possible values are listed in declaration order.
    auto rm = help({"rm", "--help"});
    EXPECT_LT(rm.find("- bottom-up:"), rm.find("- direct:"));
    // Must agree with the default that the bare rm row checks in the record.
    EXPECT_NE(rm.find("[default: bottom-up]"), std::string::npos);
    // The -h and --help of a command end with the same examples.
    auto crt_short = help({"crt", "-h"});
    auto crt_long = help({"crt", "--help"});
    // Takes everything from the heading to the end of the long help. If the heading were missing,
    // substr would throw std::out_of_range and fail the test.
    auto tail = crt_long.substr(crt_long.find("Examples:"));
    EXPECT_TRUE(crt_short.ends_with(tail));
    // Pins the column of the first comment sign in the examples. find gives the position of the
    // line break, + 1 moves to the first character of that line, and + 73 is the offset of '#'
    // within it, so the examples must keep their padding.
    EXPECT_EQ(tail.find('#'), tail.find("\n  qo-filaro-cli --auth-mode aksk") + 1 + 73);
}

TEST(FilaroCliHelp, TopHelpExamplePrefix) {
    // The prefix is the way the program was started, and it is written into the usage lines and
    // hints of the text.
    const std::string stored = filaro_help_text_for_prefix("qo-filaro-cli");
    // The given prefix comes first in the usage and the other way of calling follows. The check
    // runs on into the first command, so it also fixes the spacing between the sections.
    EXPECT_TRUE(stored.starts_with("Filaro CLI — Agent-Native\n\nUsage:\n  qo-filaro-cli <command> [options]\n"
                                   "  mirel-cli qo-filaro <command> [options]\n\nHigh-Level Commands:\n"
                                   "  cp            Copy local files, Filaro files, or folders\n"));
    EXPECT_TRUE(stored.ends_with("Run 'qo-filaro-cli doctor' for environment diagnostics.\n"));
    // Two neighbouring lines in one search check their order and the column of the descriptions as
    // well as their presence.
    EXPECT_NE(stored.find("  del           Delete an instance or space\n  mkdir         Create a folder\n"),
              std::string::npos);
    EXPECT_NE(stored.find("      --auth-mode <MODE>           Authentication mode: aksk, oauth, or unified"),
              std::string::npos);
    EXPECT_NE(stored.find("  -h, --help                        Print help\n"), std::string::npos);

    // With the other prefix the two usage lines change places, and the closing hint names this
    // prefix too.
    const std::string unified = filaro_help_text_for_prefix("mirel-cli qo-filaro");
    EXPECT_NE(unified.find("Usage:\n  mirel-cli qo-filaro <command> [options]\n  qo-filaro-cli <command> [options]\n"),
              std::string::npos);
    EXPECT_NE(unified.find("Run 'mirel-cli qo-filaro <command> --help'"), std::string::npos);
    EXPECT_NE(unified.find("  qo login\n"), std::string::npos);
    // No marker of this form may be left in the finished text; the empty prefix below is checked
    // for the same.
    EXPECT_EQ(unified.find("__FILARO_"), std::string::npos);
    // Only the second usage line names the dedicated executable.
    EXPECT_EQ(unified.find("qo-filaro-cli "), unified.rfind("qo-filaro-cli "));

    // Exact comparison: a trailing space is another prefix.
    const std::string spaced = filaro_help_text_for_prefix("qo-filaro-cli ");
    EXPECT_NE(spaced, stored);
    // The prefix is inserted as it is and followed by a space, so its own trailing space gives two
    // before <command>.
    EXPECT_NE(spaced.find("Usage:\n  qo-filaro-cli  <command> [options]\n"), std::string::npos);

    // An empty prefix is accepted and not replaced by a default name.
    const std::string empty = filaro_help_text_for_prefix("");
    // The two spaces of indentation plus the one after the empty prefix make three. The second
    // line names the dedicated executable, as it does for the mirel-cli prefix.
    EXPECT_NE(empty.find("Usage:\n   <command> [options]\n  qo-filaro-cli <command> [options]\n"), std::string::npos);
    // The example lines follow the same rule, so the command word starts after three spaces here
    // too.
    EXPECT_NE(empty.find("\n   crt filaro://inst-1\n"), std::string::npos);
    EXPECT_EQ(empty.find("__FILARO_"), std::string::npos);
}

}  // namespace
