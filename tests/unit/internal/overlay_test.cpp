/*
 * Holds the internal edition's command tree against the public one and against its own registry.
 * Commands are matched by name and their options by id, and the tables below list the differences
 * that are allowed, so a change in either edition that is not listed fails here. The later tests
 * check that the registry, the word list and the curated parameters agree with the same specs. The
 * last test then parses real command lines under both roots, to show that a refused option fails
 * in one edition and passes in the other.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/parser.hpp"
#include "internal/high_level.hpp"
#include "internal/overlay.hpp"
#include "internal/registry.hpp"
#include "zub/cli/command_tree.hpp"

using namespace mirel;

namespace {

using Ids = std::vector<std::string_view>;

// The pointer refers to an element of the public list itself, so it relies on that list outliving
// the call. It is null when no command has the word, and callers check for that first.
const cli::CommandSpec* public_spec(std::string_view word) {
    for (const auto& c : zub::cli::public_command_specs())
        if (c.name == word) return &c;
    return nullptr;
}

// Finds a row by its id, not its long name. The result points into the rows passed in and is null
// when the id is absent.
const cli::ArgSpec* arg_of(std::span<const cli::ArgSpec> rows, std::string_view id) {
    for (const auto& a : rows)
        if (a.id == id) return &a;
    return nullptr;
}

// Each internal command parses the public command's rows less the options the
// edition does not take, in the public order; the rows it keeps differ at most
// in the help (`rehelped`) or the value check (`rechecked`).
TEST(InternalOverlayTest, ParserRowsArePublicRowsLessRefusedOptions) {
    // The three lists hold option ids and name the only differences a command may have. A command
    // with empty lists must match its public rows exactly in the properties compared below.
    struct Case {
        std::string_view word;
        Ids dropped;
        Ids rehelped;
        Ids rechecked;
    };
    const Case cases[] = {
        {"cp", {}, {}, {}},
        {"mv", {}, {}, {}},
        {"sync", {}, {}, {}},
        {"mkdir", {}, {}, {}},
        {"rm", {"recursive_delete_mode"}, {"all_versions"}, {}},
        {"ls", {}, {}, {}},
        {"stat", {}, {}, {}},
        {"du", {}, {}, {}},
        {"find", {}, {}, {}},
        {"cat", {}, {}, {}},
        {"put", {}, {}, {}},
        {"presign", {}, {}, {}},
        {"capabilities", {}, {}, {}},
        {"api", {}, {}, {}},
        {"config", {}, {}, {}},
        {"completion", {}, {}, {}},
        {"serve", {}, {}, {"port"}},
        {"doctor", {}, {}, {}},
    };
    // `skill` is the edition's own tree; every other word is a public one.
    const auto specs = internal::internal_command_specs();
    // The 18 rows above plus `skill` make 19, so a new internal command fails here until it gets a
    // row. `skill` sits at index 17, the last place but one.
    ASSERT_EQ(specs.size(), std::size(cases) + 1);
    EXPECT_EQ(specs[17].name, "skill");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.word));
        const cli::CommandSpec& mine = internal::internal_command_spec(c.word);
        const cli::CommandSpec* pub = public_spec(c.word);
        ASSERT_TRUE(pub);
        ASSERT_EQ(mine.name, c.word);
        Ids want, got;
        // The expected ids are the public ones with the dropped ids filtered out, so the
        // comparison covers order as well as content.
        for (const auto& a : pub->args)
            if (std::ranges::find(c.dropped, a.id) == c.dropped.end()) want.push_back(a.id);
        for (const auto& a : mine.args) got.push_back(a.id);
        EXPECT_EQ(got, want);
        // The filter above would silently ignore an id that the public command no longer has. This
        // catches such a stale entry.
        for (std::string_view id : c.dropped) EXPECT_TRUE(arg_of(pub->args, id)) << id << " is not a public option";
        for (const auto& a : mine.args) {
            const cli::ArgSpec* p = arg_of(pub->args, a.id);
            ASSERT_TRUE(p) << a.id;
            EXPECT_EQ(a.long_name, p->long_name) << a.id;
            EXPECT_EQ(a.value_name, p->value_name) << a.id;
            EXPECT_EQ(a.kind, p->kind) << a.id;
            EXPECT_EQ(a.required, p->required) << a.id;
            EXPECT_TRUE(std::ranges::equal(a.conflicts, p->conflicts)) << a.id;
            EXPECT_TRUE(std::ranges::equal(a.requires_, p->requires_)) << a.id;
            const bool rehelped = std::ranges::find(c.rehelped, a.id) != c.rehelped.end();
            // The comparison works both ways: a listed row must differ and an unlisted one must
            // not. For rm, all_versions has to have its own help text, and each other row has to
            // keep the public one.
            EXPECT_EQ(a.help != p->help, rehelped) << a.id;
            const bool rechecked = std::ranges::find(c.rechecked, a.id) != c.rechecked.end();
            // The same two-way rule applies to value checks, where only the port of serve may and
            // must differ.
            EXPECT_EQ(a.check != p->check, rechecked) << a.id;
        }
        // Subcommands are compared by name and order only; their own options are not looked at
        // here.
        Ids my_verbs, public_verbs;
        for (const auto& v : mine.subcommands) my_verbs.push_back(v.name);
        for (const auto& v : pub->subcommands) public_verbs.push_back(v.name);
        EXPECT_EQ(my_verbs, public_verbs);
    }
}

// The tree, the top-level help rows and the registry read one list.
TEST(InternalOverlayTest, TreeFollowsTheRegistry) {
    const auto specs = internal::internal_command_specs();
    const auto rows = internal::internal_registry();
    // The sizes must match before the loop, because it uses one index for both lists.
    ASSERT_EQ(specs.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(specs[i].name, rows[i].name);
        // The word test and the registry's group must agree in both directions, so a command moved
        // to another group has to change in both places.
        EXPECT_EQ(internal::is_internal_high_level_word(rows[i].name), rows[i].group == "high_level") << rows[i].name;
        EXPECT_TRUE(specs[i].long_about.empty() || rows[i].name == "serve") << rows[i].name;
    }
    Ids high_level;
    for (const auto& r : rows)
        if (r.group == "high_level") high_level.push_back(r.name);
    // The literal list pins the order. The word list is then held against the same names, so the
    // registry, this list and the word list must change together.
    EXPECT_EQ(high_level, Ids({"cp", "mv", "sync", "mkdir", "rm", "ls", "stat", "du", "find", "cat", "put", "presign"}));
    const auto words = internal::internal_high_level_words();
    EXPECT_EQ(high_level, Ids(words.begin(), words.end()));
}

// Every curated parameter row of a command names one of its parser rows or a
// global option, so no refused option comes back through the registry.
TEST(InternalOverlayTest, CuratedParametersNameDeclaredOptions) {
    // Options accepted outside a command's own rows. They are not in spec.args, so they have to be
    // listed here to be allowed.
    const Ids globals = {"confirm"};
    for (const auto& row : internal::internal_registry()) {
        const cli::CommandSpec& spec = internal::internal_command_spec(row.name);
        for (const auto& p : internal::internal_parameters(row)) {
            // A positional row is matched by its id and an option by its long name.
            const bool declared = std::ranges::any_of(spec.args, [&](const cli::ArgSpec& a) {
                return a.positional() ? a.id == p.name : a.long_name == p.name;
            });
            // A second way to pass: the name may be one that the registry's own test treats as
            // positional for this command, even when no parser row carries it.
            const bool positional = internal::internal_parameter_is_positional(row.command, p.name);
            EXPECT_TRUE(declared || positional || std::ranges::find(globals, p.name) != globals.end())
                << row.command << " " << p.name;
        }
    }
}

// An option the edition does not declare fails as the parser's unknown
// argument, the same line the public edition takes; a narrower check fails as
// the parser's invalid value.
TEST(InternalOverlayTest, RefusedOptionsFailAtTheParser) {
    // Unlike the tree of high-level words alone, these roots hold the full command lists, because
    // serve is among the cases.
    static const cli::CommandSpec internal_root{.name = "zub", .subcommands = internal::internal_command_specs(),
                                                .subcommand_required = true};
    static const cli::CommandSpec public_root{.name = "qo-zub", .subcommands = zub::cli::public_command_specs(),
                                              .subcommand_required = true};
    struct Case {
        std::vector<std::string> words;
        cli::ErrorKind kind;
        std::string_view names;
    };
    // The refused option is tried both with a separate value after the path and with "=" before
    // the path, so neither spelling nor place lets it through.
    const Case cases[] = {
        {{"rm", "zub://b/p/", "--recursive", "--recursive-delete-mode", "direct"}, cli::ErrorKind::UnknownArgument,
         "unexpected argument '--recursive-delete-mode' found"},
        {{"rm", "--recursive-delete-mode=bottom-up", "zub://b/p/", "--recursive"}, cli::ErrorKind::UnknownArgument,
         "--recursive-delete-mode"},
        {{"serve", "--port", "0"}, cli::ErrorKind::ValueValidation, "0"},
    };
    for (const auto& c : cases) {
        // The cases are const, so the words are copied before the program name goes in front.
        std::vector<std::string> argv = c.words;
        argv.insert(argv.begin(), "zub");
        auto mine = cli::parse(internal_root, argv);
        ASSERT_FALSE(mine) << c.words[0];
        EXPECT_EQ(mine.error().kind, c.kind) << mine.error().rendered;
        EXPECT_NE(mine.error().rendered.find(c.names), std::string::npos) << mine.error().rendered;
        // The same words go to the public root with only the program name changed. They must parse
        // there, which shows that the refusal comes from the internal declarations and not from a
        // malformed line; port 0, for example, passes the public check.
        argv.front() = "qo-zub";
        EXPECT_TRUE(cli::parse(public_root, argv)) << c.words[0];
    }
}

}  // namespace
