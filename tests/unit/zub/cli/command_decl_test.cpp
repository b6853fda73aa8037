// The command declarations: every curated parameter row names an option the
// command really takes, and every option has its row or is listed as left
// out, so the curated texts cannot drift from the parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/curated_rows.hpp"
#include "zub/cli/command_decl.hpp"
#include "zub/cli/command_tree.hpp"

namespace mirel::zub::cli {
namespace {

const mirel::cli::CommandSpec* tree_spec(std::string_view word, std::string_view verb) {
    const mirel::cli::CommandSpec* cur = nullptr;
    for (const auto& c : public_command_specs())
        if (c.name == word) cur = &c;
    if (!cur || verb.empty()) return cur;
    for (const auto& s : cur->subcommands)
        if (s.name == verb) return &s;
    return nullptr;
}

bool declares(const mirel::cli::CommandSpec& cmd, std::string_view name) {
    for (const auto& a : cmd.args)
        if (a.long_name == name || (a.positional() && a.id == name)) return true;
    return false;
}

// Rows the curated texts keep for options the command itself does not declare
// (global options, a field's name for --bucket, a header object copy does not
// take); anything else must be declared, and these must stay undeclared.
struct Known {
    std::string_view command, name;
};
constexpr Known kNotDeclared[] = {
    {"qo-zub config show", "language"},      // a global option
    {"qo-zub config set", "auth-mode"},      // a global option
    {"qo-zub bucket create", "bucket_name"}, // --bucket, under its field's name
    {"qo-zub bucket delete", "bucket_name"},
    {"qo-zub object copy", "storage-class"},
};

bool known_undeclared(std::string_view command, std::string_view name) {
    for (const auto& k : kNotDeclared)
        if (k.command == command && k.name == name) return true;
    return false;
}

TEST(CommandDecl, EveryCuratedParameterRowNamesADeclaredOption) {
    std::size_t rows = 0;
    for (const auto& d : command_decls()) {
        struct Table {
            std::string command;
            std::string_view verb;
            ParameterRows rows;
        };
        std::vector<Table> tables;
        for (const auto& c : d.capability()) {
            std::string command = "qo-zub " + std::string(d.word);
            if (!c.verb.empty()) command += " " + std::string(c.verb);
            tables.push_back({command, c.verb, c.parameters});
        }
        if (const auto* desc = d.describe()) tables.push_back({"qo-zub " + std::string(d.word), {}, desc->parameters});
        for (const auto& t : tables) {
            const auto* spec = tree_spec(d.word, t.verb);
            ASSERT_NE(spec, nullptr) << t.command;
            for (const auto& r : t.rows) {
                ++rows;
                if (r.fixed) continue;
                EXPECT_EQ(declares(*spec, r.name), !known_undeclared(t.command, r.name))
                    << t.command << " row " << r.name;
            }
        }
    }
    EXPECT_GT(rows, 300u);
}

TEST(CommandDecl, CuratedRowsHaveUniquePlacesAndNames) {
    std::vector<int> seen(29, 0);
    for (const auto& d : command_decls()) {
        for (const auto& c : d.capability()) {
            ASSERT_LT(c.order, seen.size()) << d.word << " " << c.verb;
            ++seen[c.order];
            std::vector<std::string_view> names;
            for (const auto& p : c.parameters) {
                for (auto n : names) EXPECT_NE(n, p.name) << d.word << " " << c.verb;
                names.push_back(p.name);
            }
            std::vector<std::string_view> examples;
            for (auto e : c.examples) {
                for (auto x : examples) EXPECT_NE(x, e) << d.word << " " << c.verb;
                examples.push_back(e);
            }
        }
    }
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], 1) << "curated place " << i;
}

// Declared options each curated table leaves out on purpose.
constexpr test::TableNames kLeftOut[] = {
    // The transfer options the rows do not restate.
    {"qo-zub cp", "content-type checkpoint-threshold multipart-concurrency progress-granularity overwrite-strategy "
                  "bandwidth-limit no-clobber"},
    {"qo-zub cp (describe)", "content-type checkpoint-threshold multipart-concurrency progress-granularity "
                             "overwrite-strategy bandwidth-limit no-clobber"},
    {"qo-zub mv", "content-type checkpoint-threshold multipart-concurrency progress-granularity overwrite-strategy"},
    {"qo-zub mv (describe)", "content-type checkpoint-threshold multipart-concurrency progress-granularity "
                             "overwrite-strategy"},
    {"qo-zub sync", "content-type checkpoint-threshold multipart-concurrency progress-granularity overwrite-strategy "
                    "bandwidth-limit"},
    {"qo-zub sync (describe)", "content-type checkpoint-threshold multipart-concurrency progress-granularity "
                               "overwrite-strategy"},
    // A target given as --bucket and --key stands in the `path` row; rm's version and
    // upload switches and the restore row's --version-id are not restated.
    {"qo-zub rm", "bucket key all-versions include-uploads"},
    {"qo-zub rm (describe)", "bucket key all-versions include-uploads"},
    {"qo-zub ls", "bucket key"},
    {"qo-zub ls (describe)", "bucket key"},
    {"qo-zub stat", "bucket key"},
    {"qo-zub stat (describe)", "bucket key"},
    {"qo-zub du", "bucket key"},
    {"qo-zub du (describe)", "bucket key"},
    {"qo-zub find", "bucket key"},
    {"qo-zub find (describe)", "bucket key"},
    {"qo-zub cat", "bucket key"},
    {"qo-zub cat (describe)", "bucket key"},
    {"qo-zub put", "bucket key"},
    {"qo-zub put (describe)", "bucket key"},
    {"qo-zub presign", "bucket key"},
    {"qo-zub presign (describe)", "bucket key"},
    {"qo-zub restore", "bucket key version-id"},
    {"qo-zub restore (describe)", "bucket key"},
    // The low-level rows name the request's main inputs; --bucket is their `bucket_name`.
    {"qo-zub bucket create", "bucket project-name bucket-object-lock-enabled grant-full-control grant-read "
                             "grant-read-non-list grant-read-acp grant-write grant-write-acp az-redundancy tagging"},
    {"qo-zub bucket delete", "bucket destroy"},
    {"qo-zub object upload", "meta net-speed-test acl grant-full-control grant-read grant-read-non-list grant-read-acp "
                             "grant-write grant-write-acp tagging object-lock-mode object-lock-retain-until-date "
                             "if-none-match forbid-overwrite content-md5 traffic-limit persistent-headers etag-pattern"},
    {"qo-zub object download", "if-modified-since if-unmodified-since if-none-match traffic-limit "
                               "response-content-type response-content-disposition response-cache-control "
                               "response-expires part-number replicated-from from-modular"},
    {"qo-zub object copy", "range copy-source-if-modified-since copy-source-if-unmodified-since etag-pattern "
                           "tagging-directive unique-tag copy-source-last-modified data-id finger-print "
                           "internal-metadata-directive crr-source-timestamp-nsec crr-proxy "
                           "crr-source-bucket-version-status traffic-limit object-lock-mode "
                           "object-lock-retain-until-date if-unmodified-since if-none-match persistent-headers tagging "
                           "acl grant-full-control grant-read grant-read-non-list grant-read-acp grant-write "
                           "grant-write-acp"},
    {"qo-zub object delete", "from-modular if-match-expires last-modified if-match-create-time if-match if-match-tags "
                             "if-match-access-time lifecycle-directly-delete-versions if-match-inode-id parent-inode-id "
                             "only-put-delete-marker inner-properties-timestamp inner-properties-timestamp-nsec"},
};
// Rows naming no argument of the command: those of kNotDeclared, and a fixed fact.
constexpr test::TableNames kNotArguments[] = {
    {"qo-zub mkdir (describe)", "content-type"},
    {"qo-zub bucket create", "bucket_name"},
    {"qo-zub bucket delete", "bucket_name"},
    {"qo-zub object copy", "storage-class"},
    {"qo-zub config show", "language"},
    {"qo-zub config set", "auth-mode"},
};

TEST(CommandDecl, EveryDeclaredOptionHasItsCuratedRowOrIsListedAsLeftOut) {
    std::vector<test::CuratedTable> tables;
    auto add = [&](std::string name, std::string_view word, std::string_view verb, ParameterRows rows) {
        // A table without rows is no curated parameter row.
        if (rows.empty()) return;
        const auto* spec = tree_spec(word, verb);
        ASSERT_NE(spec, nullptr) << name;
        test::CuratedTable t{std::move(name), spec->args, {}};
        for (const auto& r : rows) t.rows.push_back(r.name);
        tables.push_back(std::move(t));
    };
    for (const auto& d : command_decls()) {
        const std::string command = "qo-zub " + std::string(d.word);
        for (const auto& c : d.capability())
            add(c.verb.empty() ? command : command + " " + std::string(c.verb), d.word, c.verb, c.parameters);
        if (const auto* desc = d.describe()) add(command + " (describe)", d.word, {}, desc->parameters);
    }
    EXPECT_GT(tables.size(), 30u);
    test::expect_rows_cover_declared_options(tables, kLeftOut, kNotArguments);
}

// Each output states sync's risk as its own rules ask; all read the one declaration.
TEST(CommandDecl, SyncRiskPerOutput) {
    const CommandDecl* sync = find_command_decl("sync");
    ASSERT_NE(sync, nullptr);
    ASSERT_EQ(sync->capability().size(), 1u);
    EXPECT_EQ(sync->capability()[0].risk, RiskLevel::Critical);
    SyncArgs plain;
    SyncArgs deleting;
    deleting.delete_ = true;
    EXPECT_EQ(sync->describe()->risk(CommandArgs(plain)), RiskLevel::Medium);
    EXPECT_EQ(sync->describe()->risk(CommandArgs(deleting)), RiskLevel::Critical);
    EXPECT_TRUE(sync->facts->guard.force_required);
    EXPECT_EQ(sync->facts->guard.risk, RiskLevel::High);
}

}  // namespace
}  // namespace mirel::zub::cli
