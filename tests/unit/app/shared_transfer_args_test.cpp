// The transfer options both families take are declared once: every family's
// cp, mv and sync parse them with the one declaration's row, and every
// registry row that lists one of them shows that declaration's text.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/unified_cli.hpp"
#include "cli/spec.hpp"
#include "core/agent/shared_transfer_args.hpp"
#include "filaro/handler/meta/registry.hpp"
#include "internal/registry.hpp"
#include "zub/handler/high_level/parameters.hpp"
#include "zub/registry/registry_table.hpp"

namespace {

using mirel::cli::ArgSpec;
using mirel::shared_args::SharedArg;
namespace sa = mirel::shared_args;

// Selects the form of the declaration a command is held to: object_row() for Object, drive_row()
// for Drive.
enum class Family { Object, Drive };

struct FamilyWord {
    std::string_view word;
    Family family;
};
// Two words map to Object, so qo-zub and zub must parse identical rows. A family added here also
// changes the factor 3 in the final count of the parse test.
constexpr FamilyWord kFamilies[] = {{"qo-zub", Family::Object}, {"zub", Family::Object}, {"qo-filaro", Family::Drive}};

// Which transfer command takes which shared option (mv and sync keep no
// checkpoint switch of their own).
struct Taken {
    const SharedArg* option;
    bool cp, mv, sync;
};
// Column totals are 18 for cp and 17 each for mv and sync, the difference being kCheckpoint. The
// parse test repeats these totals, so a row added or a flag flipped here has to be matched there.
constexpr Taken kTaken[] = {
    {&sa::kInclude, true, true, true},
    {&sa::kExclude, true, true, true},
    {&sa::kCheckpoint, true, false, false},
    {&sa::kCheckpointDir, true, true, true},
    {&sa::kCheckpointThreshold, true, true, true},
    {&sa::kBatchConcurrency, true, true, true},
    {&sa::kListConcurrency, true, true, true},
    {&sa::kMultipartConcurrency, true, true, true},
    {&sa::kProgressGranularity, true, true, true},
    {&sa::kOverwriteStrategy, true, true, true},
    {&sa::kReportPath, true, true, true},
    {&sa::kReportFailuresOnly, true, true, true},
    {&sa::kManifestPath, true, true, true},
    {&sa::kNoManifest, true, true, true},
    {&sa::kListEcho, true, true, true},
    {&sa::kNoListEcho, true, true, true},
    {&sa::kProgress, true, true, true},
    {&sa::kNoProgress, true, true, true},
};

// Any word other than cp or mv is read as sync, so callers must pass one of the three commands.
bool takes(const Taken& t, std::string_view command) {
    return command == "cp" ? t.cp : command == "mv" ? t.mv : t.sync;
}

// Takes the bare long name without dashes, as in include. A null result means the option is not
// shared, which check_rows uses to skip a row.
const SharedArg* shared_by_name(std::string_view long_name) {
    for (const SharedArg* o : sa::kAll)
        if (o->name() == long_name) return o;
    return nullptr;
}

// Spans compare by where they point: a row copied from the declaration keeps
// its relation and value lists.
template <class T>
bool same_span(std::span<const T> a, std::span<const T> b) {
    // Equal contents at another address count as different, so a list retyped by hand in a command
    // fails even if its values match. Two default-constructed spans are equal, both being null
    // with size zero.
    return a.data() == b.data() && a.size() == b.size();
}

// Uses EXPECT throughout, so one run reports every field that differs instead of stopping at the
// first. A field added to ArgSpec is not compared until it gets a line here. The where text names
// family, command and option, since the same check runs for many rows.
void expect_same_row(const ArgSpec& got, const ArgSpec& want, const std::string& where) {
    EXPECT_EQ(got.id, want.id) << where;
    EXPECT_EQ(got.long_name, want.long_name) << where;
    EXPECT_EQ(got.short_name, want.short_name) << where;
    EXPECT_EQ(got.value_name, want.value_name) << where;
    EXPECT_EQ(got.kind, want.kind) << where;
    EXPECT_EQ(got.help, want.help) << where;
    EXPECT_EQ(got.help_zh, want.help_zh) << where;
    EXPECT_EQ(got.long_help, want.long_help) << where;
    EXPECT_EQ(got.default_value, want.default_value) << where;
    EXPECT_EQ(got.env, want.env) << where;
    EXPECT_TRUE(same_span(got.values, want.values)) << where << ": possible values";
    EXPECT_TRUE(same_span(got.conflicts, want.conflicts)) << where << ": conflicts";
    EXPECT_TRUE(same_span(got.requires_, want.requires_)) << where << ": requirements";
    EXPECT_TRUE(same_span(got.aliases, want.aliases)) << where << ": aliases";
    EXPECT_EQ(got.check, want.check) << where;
    EXPECT_EQ(got.required, want.required) << where;
    EXPECT_EQ(got.global, want.global) << where;
    EXPECT_EQ(got.hidden, want.hidden) << where;
    EXPECT_EQ(got.multiple, want.multiple) << where;
}

TEST(SharedTransferArgsTest, EveryFamilysTransferCommandsParseTheDeclaredRows) {
    std::size_t checked = 0;
    for (const auto& f : kFamilies) {
        const auto* family = mirel::cli::find_subcommand(mirel::app::unified_command(), f.word);
        ASSERT_TRUE(family) << f.word;
        for (std::string_view command : {"cp", "mv", "sync"}) {
            const auto* spec = mirel::cli::find_subcommand(*family, command);
            ASSERT_TRUE(spec) << f.word << " " << command;
            for (const auto& t : kTaken) {
                const std::string where = std::string(f.word) + " " + std::string(command) + " --" +
                                          std::string(t.option->name());
                // Looked up by id rather than by long name, so a renamed option is still found and
                // then fails on its long_name with a clear message.
                const ArgSpec* got = mirel::cli::find_arg(*spec, t.option->arg.id);
                // An option a command does not take must be absent, not merely unchecked:
                // --checkpoint on mv or sync fails here in each family.
                if (!takes(t, command)) {
                    EXPECT_FALSE(got) << where;
                    continue;
                }
                // ASSERT rather than EXPECT, because the pointer is dereferenced next.
                ASSERT_TRUE(got) << where;
                expect_same_row(*got, f.family == Family::Drive ? t.option->drive_row() : t.option->object_row(),
                                where);
                ++checked;
            }
        }
    }
    // Three families times 52 rows gives 156. With the 6 absent checkpoint rows that makes 162,
    // the full 3 x 3 x 18 combinations, so the total confirms that no combination was passed over.
    EXPECT_EQ(checked, 3u * (18 + 17 + 17));
}

// Rows in which a command words a shared option in its own text.
struct Curated {
    std::string_view registry;
    std::string_view command;
    std::string_view option;
};
// The registry word must match the label handed to check_rows, and the option is the bare long
// name. Each row listed here is exempt from the text comparison, so an entry that is no longer
// needed would hide a drifted text.
constexpr Curated kCurated[] = {
    {"drive", "qo-filaro cp", "include"},        {"drive", "qo-filaro cp", "exclude"},
    {"drive", "qo-filaro mv", "include"},        {"drive", "qo-filaro mv", "exclude"},
    {"drive", "qo-filaro mv", "checkpoint-dir"}, {"drive", "qo-filaro sync", "checkpoint-dir"},
};

// All three parts must match: include is exempt for qo-filaro cp and mv, but still compared for
// qo-filaro sync.
bool curated(std::string_view registry, std::string_view command, std::string_view option) {
    for (const auto& c : kCurated)
        if (c.registry == registry && c.command == command && c.option == option) return true;
    return false;
}

// Checks every row of a transfer command that names a shared option; counts
// the rows checked.
template <class Rows, class Name, class Text, class Expected>
std::size_t check_rows(std::string_view registry, std::string_view command, const Rows& rows, Name name, Text text,
                       Expected expected) {
    // Counts compared rows whether or not they matched. The caller sets a minimum on it, since a
    // registry whose names no longer match any shared option would otherwise pass with nothing
    // compared.
    std::size_t n = 0;
    for (const auto& r : rows) {
        const SharedArg* o = shared_by_name(name(r));
        // Rows for a command's own options and curated rows are left out of the count too, so a
        // caller's minimum must allow for them.
        if (!o || curated(registry, command, name(r))) continue;
        // With a string_view on the left the texts are compared by content, even where a row
        // stores a C string.
        EXPECT_EQ(std::string_view(text(r)), expected(*o)) << registry << " " << command << " " << name(r);
        ++n;
    }
    return n;
}

TEST(SharedTransferArgsTest, RegistryRowsShowTheDeclaredTexts) {
    // Each command is checked against four registries, and each registry has its own text form of
    // the declaration: describe, capability_text(), internal_text() and drive_text(). The name and
    // text lambdas adapt the differing row types to check_rows.
    for (std::string_view w : {"cp", "mv", "sync"}) {
        const std::string object = "qo-zub " + std::string(w);
        EXPECT_GE(check_rows(
                      "describe", object, mirel::zub::high_level::high_level_parameter_rows(w),
                      [](const auto& r) -> std::string_view { return r.name; },
                      [](const auto& r) -> std::string_view { return r.description; },
                      [](const SharedArg& o) { return o.describe; }),
                  12u)
            << object;

        // The search does not stop at a hit, so the last entry with this command would win. The
        // pointer is used after the loop, so the entries must outlive it.
        const mirel::zub::registry::RegistryEntry* entry = nullptr;
        for (const auto& e : mirel::zub::registry::registry_entries())
            if (e.command == object) entry = &e;
        ASSERT_TRUE(entry) << object;
        EXPECT_GE(check_rows(
                      "capability", object, entry->parameters,
                      [](const auto& r) -> std::string_view { return r.name; },
                      [](const auto& r) -> std::string_view { return r.description; },
                      [](const SharedArg& o) { return o.capability_text(); }),
                  12u)
            << object;

        // Internal rows are keyed by the plain zub word, not by qo-zub as in the two registries
        // above.
        const std::string internal = "zub " + std::string(w);
        const auto* irow = mirel::internal::internal_registry_row(internal);
        ASSERT_TRUE(irow) << internal;
        EXPECT_GE(check_rows(
                      "internal", internal, mirel::internal::internal_parameters(*irow), [](const auto& r) { return r.name; },
                      [](const auto& r) { return r.description; },
                      [](const SharedArg& o) { return o.internal_text(); }),
                  16u)
            << internal;

        const std::string drive = "qo-filaro " + std::string(w);
        const auto* drow = mirel::filaro::filaro_command_registry(drive);
        ASSERT_TRUE(drow) << drive;
        // The minimum of 14 fits mv, the tightest case: 17 shared options less the 3 curated ones
        // leaves 14 if each has one row. For cp it is 18 less 2, for sync 17 less 1.
        EXPECT_GE(check_rows(
                      "drive", drive, drow->parameters, [](const auto& r) { return r.name; },
                      [](const auto& r) { return r.description; },
                      [](const SharedArg& o) { return o.drive_text(); }),
                  14u)
            << drive;
    }
}

}  // namespace
