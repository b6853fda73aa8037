// The phrase index: which rows an output reads, whole-text matches only, a
// text and the same text with a final full stop as one phrase; and the faults
// a set of tables can have.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/phrases.hpp"

namespace mirel {
namespace {

// The last column holds the outputs that read a row, one bit each. The rows cover a text without a
// full stop, one that has it in both languages, and one with a stop in the middle.
constexpr Phrase kFirst[] = {
    {"byte_range", "Byte range", "字节范围", kInternal | kHelp},
    {"sort_field", "Sort field", "排序字段", kDrive},
    {"sync_summary", "Synchronize source and destination incrementally", "增量同步源和目标", kHelp | kRegistry},
    {"create_folder", "Create a folder.", "创建文件夹。", kRegistry},
    {"quiet_note", "Quiet. Mostly", "安静。大多", kHelp},
};
// A second table, to show that an index joins several. Its text ends in a colon and therefore has
// no form with a full stop.
constexpr Phrase kSecond[] = {
    {"usage", "Usage:", "用法:", kHelp},
};

TEST(PhraseIndexTest, LookupsByOutputAndWholeText) {
    struct Case {
        unsigned uses;
        std::string_view en;
        std::optional<std::string_view> zh;
    };
    // A row is read when it shares at least one output with the index, so kHelp | kDrive finds
    // "Sort field" although the row names only kDrive. Letter case and spaces must match exactly.
    // Just one final full stop may differ, so "Byte range." is found and "Byte range.." is not.
    const Case cases[] = {
        {kHelp, "Byte range", "字节范围"},
        {kHelp, "Usage:", "用法:"},
        {kHelp, "Sort field", std::nullopt},  // another output's row
        {kDrive, "Sort field", "排序字段"},
        {kHelp | kDrive, "Sort field", "排序字段"},
        {kInternal, "Byte range", "字节范围"},
        {kInternal, "Usage:", std::nullopt},
        {kInternal, "byte range", std::nullopt},
        {kInternal, "Byte range ", std::nullopt},
        {kInternal, "", std::nullopt},
        // A text and the same text with a final full stop are one phrase.
        {kHelp, "Synchronize source and destination incrementally", "增量同步源和目标"},
        {kHelp, "Synchronize source and destination incrementally.", "增量同步源和目标。"},
        {kRegistry, "Synchronize source and destination incrementally.", "增量同步源和目标。"},
        {kRegistry, "Create a folder.", "创建文件夹。"},
        {kRegistry, "Create a folder", "创建文件夹"},
        {kDrive, "Create a folder", std::nullopt},
        {kInternal, "Byte range.", "字节范围。"},
        {kInternal, "Byte range..", std::nullopt},
        {kHelp, "Usage:.", std::nullopt},
        // Only a final full stop: one inside the text stays as it is.
        {kHelp, "Quiet. Mostly.", "安静。大多。"},
        {kHelp, "Quiet", std::nullopt},
    };
    for (const auto& c : cases) {
        // Which rows are read is settled when the index is built, so each case needs an index of
        // its own.
        PhraseIndex index({kFirst, kSecond}, c.uses);
        EXPECT_EQ(index.zh(c.en), c.zh) << c.en << " uses=" << c.uses;
    }
}

TEST(PhraseIndexTest, AnExactIndexReadsWholeTextsOnly) {
    // In this mode a text is found only as its row writes it. The stop is neither added, as in
    // "Byte range.", nor taken away, as in "Create a folder".
    PhraseIndex index({kFirst, kSecond}, kHelp | kRegistry, PhraseForms::Exact);
    EXPECT_EQ(index.zh("Byte range"), "字节范围");
    EXPECT_EQ(index.zh("Create a folder."), "创建文件夹。");
    for (std::string_view other : {"Byte range.", "Create a folder", "Synchronize source and destination incrementally.",
                                   "Quiet. Mostly."})
        EXPECT_FALSE(index.zh(other)) << other;
    // Five rows are read by help or the registry, and each gives one pair. "Sort field" belongs to
    // another output and is not counted.
    EXPECT_EQ(index.pairs().size(), 5u);
}

TEST(PhraseIndexTest, RowsByIdAndPairsInTableOrderEachWithItsOtherForm) {
    PhraseIndex index({kFirst, kSecond}, kHelp);
    ASSERT_NE(index.row("usage"), nullptr);
    EXPECT_EQ(index.row("usage")->en, "Usage:");
    // The id exists in the table, but its row is for kDrive only, so a help index does not know
    // it.
    EXPECT_EQ(index.row("sort_field"), nullptr);
    using P = std::pair<std::string_view, std::string_view>;
    // Four rows give seven pairs. Three of them are followed directly by their form with a full
    // stop, while "Usage:" has no second form.
    EXPECT_EQ(index.pairs(), (std::vector<P>{{"Byte range", "字节范围"},
                                             {"Byte range.", "字节范围。"},
                                             {"Synchronize source and destination incrementally", "增量同步源和目标"},
                                             {"Synchronize source and destination incrementally.", "增量同步源和目标。"},
                                             {"Quiet. Mostly", "安静。大多"},
                                             {"Quiet. Mostly.", "安静。大多。"},
                                             {"Usage:", "用法:"}}));
}

// A named array, so that the row and the lookup below refer to the same characters in memory. Two
// equal string literals are not sure to share an address.
constexpr char kSyncText[] = "Synchronize source and destination incrementally";
// Holds the same text with a full stop added, and gives the row a second text by which it can be
// found.
constexpr SentenceText kSyncSentence{kSyncText};
constexpr Phrase kDeclared[] = {
    {"sync_summary", kSyncText, "增量同步源和目标", kRegistry, kSyncSentence},
};

TEST(PhraseIndexTest, ADeclaredSentenceReadsItsRowByTheTextItself) {
    EXPECT_EQ(std::string_view(kSyncSentence), "Synchronize source and destination incrementally.");
    PhraseIndex index({kDeclared}, kRegistry);
    // The lookup by sentence answers with the Chinese that has the full stop, and the lookup by
    // plain text below with the one that has none. The caller gets the form that fits the text it
    // passed.
    const Phrase* row = index.row_of(kSyncSentence);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->id, "sync_summary");
    EXPECT_EQ(row->zh, "增量同步源和目标。");
    ASSERT_NE(index.row_of(kSyncText), nullptr);
    EXPECT_EQ(index.row_of(kSyncText)->zh, "增量同步源和目标");
    // The same wording typed again is no row's own text.
    static const std::string typed = "Synchronize source and destination incrementally.";
    // The string holds equal characters at another address, so row_of finds nothing, while zh
    // compares the characters and finds the phrase. Code that uses row_of must pass the declared
    // text itself and not a copy.
    EXPECT_EQ(index.row_of(typed), nullptr);
    EXPECT_EQ(index.zh(typed), "增量同步源和目标。");
}

TEST(PhraseTableFaultsTest, EachFaultIsNamed) {
    struct Case {
        std::vector<Phrase> first, second;
        std::vector<std::string> faults;
    };
    // One text may stand on two rows only under the same id and for outputs that do not overlap:
    // kHelp | kRegistry beside kInternal passes, kHelp | kDrive beside kDrive does not. Under
    // different ids it is a fault whatever the outputs. "A" and "A." count as one phrase, but
    // "A.." is a different one. A single row can cause two faults, listed with the id first.
    const Case cases[] = {
        {{{"a", "A", "甲", kHelp}}, {{"b", "B", "乙", kDrive}}, {}},
        {{{"a", "A", "甲", kHelp}}, {{"a", "B", "乙", kDrive}}, {"id on two rows: a"}},
        {{{"a", "A", "甲", kHelp}}, {{"b", "A", "乙", kDrive}}, {"English text on two rows: A"}},
        {{{"a", "A", "甲", kHelp}, {"b", "A", "甲", kHelp}}, {}, {"English text on two rows: A"}},
        {{{"a", "A", "甲", kHelp}}, {{"b", "A.", "甲。", kRegistry}}, {"one phrase on two rows: A."}},
        {{{"a", "A.", "甲。", kHelp}, {"b", "A", "乙", kDrive}}, {}, {"one phrase on two rows: A"}},
        {{{"a", "A..", "甲", kHelp}, {"b", "A", "乙", kDrive}}, {}, {}},
        // A row of one text for another output, under the text's id: that
        // output's own wording. Two rows of it that one output reads are a fault.
        {{{"a", "A", "甲", kHelp | kRegistry}}, {{"a", "A", "乙", kInternal}}, {}},
        {{{"a", "A", "甲", kHelp}}, {{"a", "A", "乙", kInternal}, {"a", "A", "丙", kDrive}}, {}},
        {{{"a", "A", "甲", kHelp | kDrive}}, {{"a", "A", "乙", kDrive}}, {"English text on two rows: A"}},
        {{{"a", "A", "甲", kHelp}, {"a", "A", "甲", kHelp}}, {}, {"English text on two rows: A"}},
        {{{"a", "A", "甲", kHelp}}, {{"b", "A", "甲", kInternal}}, {"English text on two rows: A"}},
        {{{"a", "A", "甲", kHelp}}, {{"a", "A.", "甲。", kInternal}}, {"id on two rows: a", "one phrase on two rows: A."}},
        {{{"Move files", "A", "甲", kHelp}}, {}, {"id is not a symbol: \"Move files\""}},
        {{{"", "A", "甲", kHelp}}, {}, {"id is not a symbol: \"\""}},
        {{{"a", "", "甲", kHelp}}, {}, {"empty English text: a"}},
        {{{"a", "A", "", kHelp}}, {}, {"empty Chinese text: a"}},
        {{{"a", "A", "甲", 0}}, {}, {"row read by no output: a"}},
        // A sentence is the row's text with a full stop, and its Chinese can take one.
        {{{"a", "A", "甲", kHelp, "A."}}, {}, {}},
        {{{"a", "A", "甲", kHelp, "B."}}, {}, {"sentence is not its row's text with a full stop: a"}},
        {{{"a", "A", "甲", kHelp, "A"}}, {}, {"sentence is not its row's text with a full stop: a"}},
        {{{"a", "A:", "甲:", kHelp, "A:."}}, {}, {"sentence is not its row's text with a full stop: a"}},
    };
    // The faults must match in number and order. The first expected one is printed to tell the
    // cases apart, and nothing is printed for a case that expects none.
    for (const auto& c : cases)
        EXPECT_EQ(phrase_table_faults({c.first, c.second}), c.faults) << (c.faults.empty() ? "" : c.faults.front());
}

}  // namespace
}  // namespace mirel
