/*
 * Drives the command-line parser through one made-up tool with global options and two subcommands,
 * and pins both the parsed values and the exact wording of messages. Each test passes its words to
 * a helper that adds the program name, supplies a fake environment and calls the parser. A success
 * gives root matches, which hold the global options and lead to the subcommand's own matches.
 * Everything else comes back as an error with a kind and a rendered text, and that includes
 * requests for help or the version.
 */
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "cli/parser.hpp"

using namespace mirel::cli;

namespace {

constexpr PossibleValue kModes[] = {{"part", "Count parts"}, {"byte", "Count bytes"}};
// The requires and conflicts lists name arguments by id, not by their spelling on the command
// line.
constexpr std::string_view kNeedsRecursive[] = {"recursive"};
// Only loud lists this conflict; quiet has no matching entry. The error table tries both orders,
// so the parser must apply a one-sided declaration whichever flag comes first.
constexpr std::string_view kConflictsQuiet[] = {"quiet"};
constexpr std::string_view kAlias[] = {"metadata"};

// Global options are accepted before or after the subcommand, and the tests read their values from
// the root matches. The short letter r belongs to region here, while the copy command has a
// recursive flag without a short form; the tip test depends on that pair.
constexpr ArgSpec kRootArgs[] = {
    {.id = "profile", .long_name = "profile", .short_name = 'P', .value_name = "PROFILE", .help = "Profile",
     .default_value = "default", .env = "TEST_PARSER_PROFILE", .global = true},
    {.id = "query", .long_name = "query", .value_name = "QUERY", .help = "Query", .global = true},
    {.id = "describe", .long_name = "describe", .kind = ValueKind::Flag, .help = "Describe", .global = true},
    {.id = "yes", .long_name = "yes", .short_name = 'y', .kind = ValueKind::Flag, .help = "Yes", .global = true},
    {.id = "color", .long_name = "no-color", .value_name = "NO_COLOR", .kind = ValueKind::OptionalBool,
     .help = "No colour", .global = true},
    {.id = "region", .long_name = "region", .short_name = 'r', .value_name = "REGION", .help = "Region",
     .global = true},
};
// The two positionals fill in table order, source before destination. The query option repeats the
// long name and id of a global one, which the shadowing test needs. Only mtime allows a value that
// starts with a hyphen, and only price may be repeated.
constexpr ArgSpec kCopyArgs[] = {
    {.id = "source", .value_name = "SOURCE", .help = "Source", .required = true},
    {.id = "destination", .value_name = "DESTINATION", .help = "Destination", .required = true},
    {.id = "recursive", .long_name = "recursive", .kind = ValueKind::Flag, .help = "Recursive"},
    {.id = "include_parent", .long_name = "include-parent", .kind = ValueKind::Flag, .help = "Parent",
     .requires_ = kNeedsRecursive},
    {.id = "loud", .long_name = "loud", .kind = ValueKind::Flag, .help = "Loud", .conflicts = kConflictsQuiet},
    {.id = "quiet", .long_name = "quiet", .kind = ValueKind::Flag, .help = "Quiet"},
    {.id = "count", .long_name = "count", .value_name = "COUNT", .kind = ValueKind::U64, .help = "Count"},
    {.id = "port", .long_name = "port", .value_name = "PORT", .kind = ValueKind::U16, .help = "Port",
     .default_value = "8080"},
    {.id = "mode", .long_name = "mode", .value_name = "MODE", .kind = ValueKind::Enum, .help = "Mode",
     .values = kModes},
    {.id = "meta", .long_name = "meta", .value_name = "META", .help = "Meta", .aliases = kAlias},
    {.id = "price", .long_name = "price", .value_name = "CLASS=PRICE", .help = "Price", .multiple = true},
    {.id = "query", .long_name = "query", .value_name = "QUERY", .help = "Own query"},
    {.id = "mtime", .long_name = "mtime", .value_name = "MTIME", .help = "Age", .allow_hyphen = true},
};
constexpr CommandSpec kSubs[] = {
    {.name = "copy", .about = "Copy things", .args = kCopyArgs},
    {.name = "storageclass", .about = "Storage class"},
};
const std::string_view kStorAlias[] = {"storgeclass"};

CommandSpec root_spec() {
    // Static storage, because the returned spec refers to this array after the function has ended.
    // It is a mutable copy of kSubs so that the alias can be added to the second entry.
    static CommandSpec subs[] = {kSubs[0], kSubs[1]};
    subs[1].aliases = kStorAlias;
    return CommandSpec{.name = "tool", .about = "A tool", .args = kRootArgs, .subcommands = subs,
                       .version = "1.0.2", .subcommand_required = true, .arg_required_else_help = true};
}

// The default look-up for the tests: it reports each variable as unset, so the real environment of
// the machine cannot change a result.
std::optional<std::string> no_env(const char*) { return std::nullopt; }
std::optional<std::string> env_profile(const char* n) {
    if (std::string_view(n) == "TEST_PARSER_PROFILE") return std::string("from-env");
    return std::nullopt;
}

// Takes argv by value, so adding the program name changes only the copy. That copy is gone when
// the function returns, so the results the tests read must not point into it.
std::expected<Matches, ParseError> run(std::vector<std::string> argv, EnvLookup env = no_env) {
    static CommandSpec root = root_spec();
    // The parser expects the program name first, as in main. An empty test argv therefore still
    // reaches it with one word.
    argv.insert(argv.begin(), "/usr/bin/tool");
    return parse(root, argv, ParseOptions{env});
}

// The needle is a part of the rendered message, not the whole of it, and it also labels the row
// when a check fails.
struct ErrCase {
    std::vector<std::string> argv;
    ErrorKind kind;
    std::string needle;
};

TEST(ParserTest, UsageErrorsByKind) {
    // Some rows differ only in how the value is attached. With "--count -1" the "-1" looks like an
    // option, so count has no value; "--port=-1" binds it, and the range check refuses it.
    // 18446744073709551616 is 2^64, one above the largest U64, and 65536 is one above the largest
    // U16. 9223372036854775808 is 2^63, which fails as too large to fit before the port range is
    // looked at. No words at all give the help text, while an option without a subcommand gives
    // MissingSubcommand.
    const ErrCase cases[] = {
        {{"copy", "a"}, ErrorKind::MissingRequiredArgument, "<DESTINATION>"},
        {{"copy", "a", "b", "c"}, ErrorKind::UnknownArgument, "unexpected argument 'c' found"},
        {{"copy", "a", "b", "--include-parent"}, ErrorKind::MissingRequiredArgument, "--recursive"},
        {{"copy", "a", "b", "--loud", "--quiet"}, ErrorKind::ArgumentConflict, "cannot be used with"},
        {{"copy", "a", "b", "--quiet", "--loud"}, ErrorKind::ArgumentConflict, "cannot be used with"},
        {{"copy", "a", "b", "--count", "-1"}, ErrorKind::NoValue, "a value is required for '--count <COUNT>'"},
        {{"copy", "a", "b", "--count", "1.5"}, ErrorKind::ValueValidation, "invalid digit found in string"},
        {{"copy", "a", "b", "--count", "18446744073709551616"}, ErrorKind::ValueValidation, "too large"},
        {{"copy", "a", "b", "--port", "65536"}, ErrorKind::ValueValidation, "65536 is not in 0..=65535"},
        {{"copy", "a", "b", "--port=-1"}, ErrorKind::ValueValidation, "-1 is not in 0..=65535"},
        {{"copy", "a", "b", "--port=9223372036854775808"}, ErrorKind::ValueValidation, "number too large to fit"},
        {{"copy", "a", "b", "--mode", "bytes"}, ErrorKind::InvalidValue, "[possible values: part, byte]"},
        {{"copy", "a", "b", "--mode", "Byte"}, ErrorKind::InvalidValue, "invalid value 'Byte'"},
        {{"copy", "a", "b", "--meta", "x", "--meta", "y"}, ErrorKind::ArgumentUsedTwice, "cannot be used multiple times"},
        {{"copy", "a", "b", "--recursive", "--recursive"}, ErrorKind::ArgumentUsedTwice, "'--recursive'"},
        {{"copy", "a", "b", "--recursiv"}, ErrorKind::UnknownArgument, "a similar argument exists: '--recursive'"},
        {{"copy", "a", "b", "--recursive=yes"}, ErrorKind::TooManyValues, "no more were expected"},
        {{"copyy"}, ErrorKind::InvalidSubcommand, "a similar subcommand exists: 'copy'"},
        {{"--profile", "p"}, ErrorKind::MissingSubcommand, "requires a subcommand"},
        {{}, ErrorKind::DisplayHelpOnMissingArgumentOrSubcommand, "Usage: tool [OPTIONS] <COMMAND>"},
        {{"--no-color=maybe", "copy", "a", "b"}, ErrorKind::ValueValidation, "value was not a boolean"},
        {{"copy", "--version"}, ErrorKind::UnknownArgument, "'--version'"},
    };
    for (const auto& c : cases) {
        auto r = run(c.argv);
        // Stops here when parsing succeeds, because the next lines read the error.
        ASSERT_FALSE(r.has_value()) << c.needle;
        EXPECT_EQ(r.error().kind, c.kind) << c.needle << "\n" << r.error().rendered;
        EXPECT_NE(r.error().rendered.find(c.needle), std::string::npos) << r.error().rendered;
    }
}

TEST(ParserTest, UsageErrorCarriesUsageAndHint) {
    auto r = run({"copy", "a"});
    ASSERT_FALSE(r);
    // Compares the whole text, so the order of the blocks, the blank lines and the final newline
    // are fixed too: the error, then the usage line of the subcommand, then the help hint.
    EXPECT_EQ(r.error().rendered,
              "error: the following required arguments were not provided:\n  <DESTINATION>\n\n"
              "Usage: tool copy [OPTIONS] <SOURCE> <DESTINATION>\n\nFor more information, try '--help'.\n");
}

// "-r small": -r takes a value, so the operand went to it and an operand is
// missing. When the value looks like an operand, the error names the flag of
// that letter the user most likely meant.
TEST(ParserTest, ShortOptionThatTookAnOperandGetsATip) {
    // The text begins with the newline that ends the line before it, so a match also proves that
    // the tip starts on its own line.
    const std::string tip = "\n  tip: -r is --region; did you mean --recursive?\n";
    struct Case {
        std::vector<std::string> argv;
        bool tip;
    };
    // In the rows with a tip, the path-like word goes to region and "d" becomes the source, so the
    // destination is missing. The forms "-r=a/b" and "-ra/b" attach the value, and one row puts -r
    // before the subcommand. The other rows fail with the same error kind, which shows that the
    // tip depends on the short spelling and the look of the value, not on the failure alone.
    const Case cases[] = {
        {{"copy", "-r", "zub://b/x/", "d"}, true},
        {{"copy", "-r", "./dir", "d"}, true},
        {{"copy", "-r", "dir/", "d"}, true},
        {{"copy", "-r", ".", "d"}, true},
        {{"copy", "-r", "..", "d"}, true},
        {{"copy", "-r", "~/x", "d"}, true},
        {{"copy", "-r=a/b", "d"}, true},
        {{"copy", "-ra/b", "d"}, true},
        {{"-r", "a/b", "copy", "d"}, true},
        // A region-like value, the long spelling, or no -r at all: no tip.
        {{"copy", "-r", "cn-north-1", "d"}, false},
        {{"copy", "--region", "a/b", "d"}, false},
        {{"copy", "a"}, false},
    };
    for (const auto& c : cases) {
        auto r = run(c.argv);
        // Indexing argv[1] needs at least two words in each row; the shortest row, "copy a", has
        // exactly two.
        ASSERT_FALSE(r.has_value()) << c.argv[1];
        EXPECT_EQ(r.error().kind, ErrorKind::MissingRequiredArgument) << r.error().rendered;
        EXPECT_EQ(r.error().rendered.find(tip) != std::string::npos, c.tip) << r.error().rendered;
    }
    // An existing file named without a slash counts as an operand too.
    const auto dir = std::filesystem::temp_directory_path() / ("parser-tip-" + std::to_string(::getpid()));
    // The process id in the directory name keeps test processes that run at the same time apart.
    std::filesystem::create_directories(dir / "small");
    const auto here = std::filesystem::current_path();
    // The word "small" has no slash or dot, so it can count as a path only if it exists relative
    // to the current directory.
    std::filesystem::current_path(dir);
    auto r = run({"copy", "-r", "small", "d"});
    // Goes back before the directory is removed and before the assertions, since a failed ASSERT
    // leaves the test at once and later tests would start in the wrong directory.
    std::filesystem::current_path(here);
    std::filesystem::remove_all(dir);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().rendered.find(tip), std::string::npos) << r.error().rendered;
    // The tip stands between the list of missing arguments and the usage line, with a blank line
    // on each side.
    EXPECT_EQ(r.error().rendered,
              "error: the following required arguments were not provided:\n  <DESTINATION>\n"
              "\n  tip: -r is --region; did you mean --recursive?\n"
              "\nUsage: tool copy [OPTIONS] <SOURCE> <DESTINATION>\n\nFor more information, try '--help'.\n");
}

TEST(ParserTest, ValuesDefaultsEnvAndGlobals) {
    // One long command line covers the value rules together. The -P before copy and the -y after
    // it are both global and land in the root matches. The price option is given twice and keeps
    // its order, and the comma in "B=2,C=3" does not split it. The "-7d" is taken as a value
    // because mtime allows hyphens.
    auto r = run({"-P", "dev", "copy", "--count", "+8", "s", "d", "--price", "A=1", "--price", "B=2,C=3",
                  "--metadata", "k=v#x=y", "--mtime", "-7d", "-y", "--no-color", "off"});
    ASSERT_TRUE(r) << r.error().rendered;
    const Matches& root = *r;
    EXPECT_EQ(root.value("profile"), "dev");
    EXPECT_TRUE(root.flag("yes"));
    // The optional boolean takes "off" as its value and stores it in normal form as "false". The
    // look-up uses the id color, although the option is spelled --no-color.
    EXPECT_EQ(root.value("color"), "false");
    const Matches* sub = root.subcommand();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(root.subcommand_name(), "copy");
    EXPECT_EQ(sub->value("source"), "s");
    EXPECT_EQ(sub->value("destination"), "d");
    // Numbers are stored in normal form as well: "+8" is read back as "8".
    EXPECT_EQ(sub->value("count"), "8");
    EXPECT_EQ(sub->value("port"), "8080");
    // A default can be read like a given value, so the source is what tells a caller that the user
    // did not set it.
    EXPECT_EQ(sub->source("port"), ValueSource::Default);
    EXPECT_EQ(sub->values("price"), (std::vector<std::string>{"A=1", "B=2,C=3"}));
    // The value was given through the alias --metadata but is stored under the id meta. Only the
    // word boundary ends it, so "=" and "#" stay inside.
    EXPECT_EQ(sub->value("meta"), "k=v#x=y");
    EXPECT_EQ(sub->value("mtime"), "-7d");
    EXPECT_FALSE(sub->flag("recursive"));
    // A declared flag reads false when absent; an undeclared one is a reader
    // applied to another command's parse.
    EXPECT_EQ(require_flag(*sub, "recursive"), false);
    auto stray = require_flag(*sub, "all_versions");
    ASSERT_FALSE(stray);
    EXPECT_EQ(stray.error().message, "the following required argument was not provided: all_versions");
}

TEST(ParserTest, EnvFallbackAndCommandLineWins) {
    // Three runs show the precedence for one option: the command line wins over the environment,
    // and the environment wins over the declared default.
    auto r = run({"copy", "a", "b"}, env_profile);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value("profile"), "from-env");
    EXPECT_EQ(r->source("profile"), ValueSource::Env);
    auto r2 = run({"copy", "a", "b", "-P", "cli"}, env_profile);
    ASSERT_TRUE(r2);
    EXPECT_EQ(r2->value("profile"), "cli");
    auto r3 = run({"copy", "a", "b"});
    EXPECT_EQ(r3->value("profile"), "default");
}

TEST(ParserTest, SubcommandOptionShadowsGlobal) {
    // The same long name is given on both sides of the subcommand. The first goes to the global
    // option in the root matches and the second to copy's own option, and neither overwrites the
    // other.
    auto r = run({"--query", "g", "copy", "a", "b", "--query", "own"});
    ASSERT_TRUE(r) << r.error().rendered;
    EXPECT_EQ(r->value("query"), "g");
    EXPECT_EQ(r->subcommand()->value("query"), "own");
}

TEST(ParserTest, HiddenAliasRecordsCanonicalName) {
    auto r = run({"storgeclass"});
    ASSERT_TRUE(r);
    // Callers can dispatch on the canonical name alone, because an alias is already resolved in
    // the matches.
    EXPECT_EQ(r->subcommand_name(), "storageclass");
}

TEST(ParserTest, HelpAndVersion) {
    // Version and help requests stop the parse, so they arrive as errors whose rendered text is
    // the output to print.
    auto v = run({"--version"});
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().kind, ErrorKind::DisplayVersion);
    EXPECT_EQ(v.error().rendered, "tool 1.0.2\n");
    auto h = run({"copy", "-h"});
    ASSERT_FALSE(h);
    EXPECT_EQ(h.error().kind, ErrorKind::DisplayHelp);
    // Even though source and destination are missing here, the help request wins over the error
    // for missing arguments.
    EXPECT_NE(h.error().rendered.find("Usage: tool copy [OPTIONS] <SOURCE> <DESTINATION>"), std::string::npos);
    EXPECT_NE(h.error().rendered.find("  -P, --profile <PROFILE>"), std::string::npos);
    // The run uses the empty environment, so nothing follows the equals sign after the variable
    // name.
    EXPECT_NE(h.error().rendered.find("[env: TEST_PARSER_PROFILE=] [default: default]"), std::string::npos);
    EXPECT_NE(h.error().rendered.find("[possible values: part, byte]"), std::string::npos);
    // The alias is accepted by the parser but is not listed in the help.
    EXPECT_EQ(h.error().rendered.find("--metadata"), std::string::npos);
    // The long form gives each possible value a line with its description, whereas -h lists just
    // the names in brackets.
    auto hl = run({"copy", "--help"});
    ASSERT_FALSE(hl);
    EXPECT_NE(hl.error().rendered.find("          Possible values:\n          - part: Count parts"), std::string::npos)
        << hl.error().rendered;
    auto hs = run({"help", "copy"});
    ASSERT_FALSE(hs);
    EXPECT_EQ(hs.error().kind, ErrorKind::DisplayHelp);
    EXPECT_NE(hs.error().rendered.find("Copy things"), std::string::npos);
    auto root_help = run({"-h"});
    // The names are padded to a common column: "storageclass" has 12 letters and two spaces
    // follow, so "help" with 4 letters is followed by 10.
    EXPECT_NE(root_help.error().rendered.find("  help          Print this message or the help of the given subcommand(s)"),
              std::string::npos)
        << root_help.error().rendered;
    EXPECT_EQ(root_help.error().rendered.find("storgeclass"), std::string::npos);
}

// The second argument is the largest value accepted, and it is inclusive: 2^64 - 1 passes with
// UINT64_MAX, while 4294967296 fails against a limit of 4294967295. One leading plus sign and
// leading zeros are allowed. A minus sign is refused even for zero, and so are a lone sign and a
// space between digits.
TEST(ParserTest, UnsignedParsing) {
    EXPECT_EQ(parse_unsigned("+42", UINT64_MAX), 42u);
    EXPECT_EQ(parse_unsigned("0042", UINT64_MAX), 42u);
    EXPECT_EQ(parse_unsigned("18446744073709551615", UINT64_MAX), UINT64_MAX);
    EXPECT_FALSE(parse_unsigned("18446744073709551616", UINT64_MAX));
    EXPECT_FALSE(parse_unsigned("-0", UINT64_MAX));
    EXPECT_FALSE(parse_unsigned("+", UINT64_MAX));
    EXPECT_FALSE(parse_unsigned("4 2", UINT64_MAX));
    EXPECT_FALSE(parse_unsigned("4294967296", 4294967295ULL));
}

}  // namespace
