// A curated parameter table read from its command's parser rows: what it
// shows for the rows it words itself, places, marks as its own or leaves out,
// where every other option lands, and what it may not say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/agent/describe.hpp"
#include "core/agent/parameter_view.hpp"

namespace mirel {
namespace {

using cli::ArgSpec;
using cli::ParameterLocation;
using cli::ValueKind;
using Names = std::vector<std::string>;

// Each row stands for one way an option can appear. "path" has no long name and is shown at the
// path location, "hidden" and the global "quiet" are not shown by default, and "delta_x" has an id
// that differs from its long name, which is the name the view uses.
constexpr ArgSpec kArgs[] = {
    {.id = "path", .help = "Target path", .required = true},
    {.id = "alpha", .long_name = "alpha", .help = "Alpha help"},
    {.id = "hidden", .long_name = "hidden", .kind = ValueKind::Flag, .help = "Hidden help", .hidden = true},
    {.id = "gamma", .long_name = "gamma", .help = "Gamma help", .location = ParameterLocation::Header},
    {.id = "delta_x", .long_name = "delta-x", .kind = ValueKind::Flag, .help = "Delta help", .help_zh = "德尔塔"},
    {.id = "quiet", .long_name = "quiet", .kind = ValueKind::Flag, .help = "Quiet help", .global = true},
};

// name|location|required|description, a row each.
Names shown(const ParameterView& v) {
    // Flattens each viewed row into one string, so a mismatch in order, location, required mark or
    // wording shows up in a single comparison.
    Names out;
    for (const auto& p : viewed_parameters(v, kArgs))
        out.push_back(std::string(p.name) + "|" + std::string(parameter_location_name(p.location)) + "|" +
                      (p.required ? "yes" : "no") + "|" + std::string(p.description));
    return out;
}

TEST(ParameterView, RowsComeFromTheParserRowsAndOptionsLandAfterTheOneDeclaredBefore) {
    // This row changes only the wording. "gamma" keeps its place, its header location and its
    // required mark from the parser row.
    constexpr ViewRow kWorded[] = {{.name = "gamma", .description = "Gamma, as agents read it"}};
    // Listed rows come first in the order given, and "path" also turns optional. "alpha" and
    // "gamma" are not listed, so they follow "path", the option declared before them, and the
    // result is delta-x, path, alpha, gamma.
    constexpr ViewRow kMoved[] = {{.name = "delta-x"}, {.name = "path", .required = false}};
    // A row marked as its own has no option behind it, so it must bring all its facts itself. It
    // is shown after the options.
    constexpr ViewRow kOwn[] = {{.name = "content-type", .location = ParameterLocation::Header, .required = true,
                                 .description = "Fixed header", .own = true}};
    // Listed alone, these rows keep their table order, gamma before alpha, and no other option is
    // added. The location of "gamma" changes to query, while its help still comes from the parser
    // row.
    constexpr ViewRow kListed[] = {{.name = "gamma", .location = ParameterLocation::Query}, {.name = "alpha"}};
    constexpr std::string_view kLeaveAlpha[] = {"alpha"};
    struct Case {
        const char* what;
        ParameterView view;
        Names rows;
    } const cases[] = {
        {"every visible option of the command itself, as its parser row says it",
         {},
         {"path|path|yes|Target path", "alpha|flag|no|Alpha help", "gamma|header|no|Gamma help",
          "delta-x|flag|no|Delta help"}},
        {"a row in words of its own",
         {kWorded},
         {"path|path|yes|Target path", "alpha|flag|no|Alpha help", "gamma|header|no|Gamma, as agents read it",
          "delta-x|flag|no|Delta help"}},
        {"a row left out",
         {.left_out = kLeaveAlpha},
         {"path|path|yes|Target path", "gamma|header|no|Gamma help", "delta-x|flag|no|Delta help"}},
        {"rows placed first; the others after the option declared before them",
         {kMoved},
         {"delta-x|flag|no|Delta help", "path|path|no|Target path", "alpha|flag|no|Alpha help",
          "gamma|header|no|Gamma help"}},
        {"a row of its own beside the options",
         {kOwn},
         {"path|path|yes|Target path", "alpha|flag|no|Alpha help", "gamma|header|no|Gamma help",
          "delta-x|flag|no|Delta help", "content-type|header|yes|Fixed header"}},
        {"the listed rows only",
         {.rows = kListed, .listed_only = true},
         {"gamma|query|no|Gamma help", "alpha|flag|no|Alpha help"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown(c.view), c.rows) << c.what;
        // Each view shown here must also be free of faults, so the two functions cannot disagree
        // about what a valid table is.
        EXPECT_EQ(parameter_view_faults(c.view, kArgs), Names{}) << c.what;
    }
    // A row taking its option's help takes the option's Chinese with it.
    const auto rows = viewed_parameters({kWorded}, kArgs);
    // Row 3 of the view is "delta-x", which has no row in kWorded and so brings its own Chinese
    // help.
    EXPECT_EQ(rows[3].description_zh, "德尔塔");
    EXPECT_EQ(rows[2].description_zh, "");
    // The row points at the element of kArgs itself. The index is 4 and not 3 because "hidden" is
    // skipped in the view.
    EXPECT_EQ(rows[3].arg, &kArgs[4]);
}

TEST(ParameterView, FaultsOfATable) {
    constexpr ViewRow kUnknown[] = {{.name = "omega"}};
    // An own row is meant for names the parser does not know, so using it for "alpha" is a fault
    // even with a new description.
    constexpr ViewRow kOwnOption[] = {{.name = "alpha", .description = "Mine", .own = true}};
    // The differing descriptions do not help: two rows for one name are a fault whatever they say.
    constexpr ViewRow kTwice[] = {{.name = "gamma", .description = "One"}, {.name = "gamma", .description = "Two"}};
    // All three facts match the parser row for "gamma", and each one is reported separately. A row
    // should hold only what differs from its option.
    constexpr ViewRow kSaidAgain[] = {{.name = "gamma", .location = ParameterLocation::Header, .required = false,
                                       .description = "Gamma help"}};
    // Both rows carry just a name and follow the order of kArgs, so they change nothing. The
    // "path" row in the test above is accepted because it moves the option and makes it optional.
    constexpr ViewRow kInPlace[] = {{.name = "path"}, {.name = "gamma"}};
    constexpr ViewRow kListedAlpha[] = {{.name = "alpha"}};
    constexpr std::string_view kLeaveAlpha[] = {"alpha"};
    // Three names that cannot be left out for three reasons: hidden, global and unknown. They
    // share one message because none is a visible option of the command.
    constexpr std::string_view kLeaveOthers[] = {"hidden", "quiet", "nothing"};
    struct Case {
        const char* what;
        ParameterView view;
        Names faults;
    } const cases[] = {
        {"a row for no option", {kUnknown}, {"row omega names no option"}},
        {"an option's row marked as its own",
         {kOwnOption},
         {"row alpha is marked as its own but names an option"}},
        {"two rows of one option", {kTwice}, {"two rows name gamma"}},
        {"facts its option says",
         {kSaidAgain},
         {"row gamma says its option's help again", "row gamma says its option's location again",
          "row gamma says whether its option is required again"}},
        {"rows standing where their options would",
         {kInPlace},
         {"row path stands where its option would anyway", "row gamma stands where its option would anyway"}},
        {"left out and listed", {kListedAlpha, kLeaveAlpha}, {"alpha is left out and listed"}},
        {"left out but not shown anyway",
         {.left_out = kLeaveOthers},
         {"hidden is left out but is no visible option", "quiet is left out but is no visible option",
          "nothing is left out but is no visible option"}},
        {"a listed-only table that leaves out",
         {.rows = kListedAlpha, .left_out = kLeaveAlpha, .listed_only = true},
         {"a table of its listed rows only lists what it leaves out", "alpha is left out and listed"}},
    };
    // The lists are compared whole, so the order of the faults counts, and an additional fault
    // fails the case as well.
    for (const auto& c : cases) EXPECT_EQ(parameter_view_faults(c.view, kArgs), c.faults) << c.what;
}

}  // namespace
}  // namespace mirel
