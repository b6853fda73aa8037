// The phrase index: which rows an output reads, a family's own wording of a
// row, whole-text matches only; and the faults a set of tables can have.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/phrases.hpp"

namespace mirel {
namespace {

constexpr Phrase kFirst[] = {
    {"byte_range", "Byte range", "字节范围", kInternal | kHelp},
    {"sort_field", "Sort field", "排序字段", kDrive},
};
constexpr Phrase kSecond[] = {
    {"usage", "Usage:", "用法:", kHelp},
};
constexpr PhraseWording kOwnWording[] = {{"byte_range", "字节区间"}};

TEST(PhraseIndexTest, LookupsByOutputWordingAndWholeText) {
    struct Case {
        unsigned uses;
        bool own_wording;
        std::string_view en;
        std::optional<std::string_view> zh;
    };
    const Case cases[] = {
        {kHelp, false, "Byte range", "字节范围"},
        {kHelp, false, "Usage:", "用法:"},
        {kHelp, false, "Sort field", std::nullopt},  // another output's row
        {kDrive, false, "Sort field", "排序字段"},
        {kHelp | kDrive, false, "Sort field", "排序字段"},
        {kInternal, true, "Byte range", "字节区间"},
        {kInternal, true, "Usage:", std::nullopt},
        {kInternal, false, "byte range", std::nullopt},
        {kInternal, false, "Byte range ", std::nullopt},
        {kInternal, false, "", std::nullopt},
    };
    for (const auto& c : cases) {
        std::span<const PhraseWording> wording;
        if (c.own_wording) wording = kOwnWording;
        PhraseIndex index({kFirst, kSecond}, c.uses, wording);
        EXPECT_EQ(index.zh(c.en), c.zh) << c.en << " uses=" << c.uses;
    }
}

TEST(PhraseIndexTest, RowsByIdAndPairsInTableOrder) {
    PhraseIndex index({kFirst, kSecond}, kHelp, kOwnWording);
    ASSERT_NE(index.row("usage"), nullptr);
    EXPECT_EQ(index.row("usage")->en, "Usage:");
    EXPECT_EQ(index.row("sort_field"), nullptr);
    using P = std::pair<std::string_view, std::string_view>;
    EXPECT_EQ(index.pairs(), (std::vector<P>{{"Byte range", "字节区间"}, {"Usage:", "用法:"}}));
}

TEST(PhraseTableFaultsTest, EachFaultIsNamed) {
    struct Case {
        std::vector<Phrase> first, second;
        std::vector<std::string> faults;
    };
    const Case cases[] = {
        {{{"a", "A", "甲", kHelp}}, {{"b", "B", "乙", kDrive}}, {}},
        {{{"a", "A", "甲", kHelp}}, {{"a", "B", "乙", kDrive}}, {"id on two rows: a"}},
        {{{"a", "A", "甲", kHelp}}, {{"b", "A", "乙", kDrive}}, {"English text on two rows: A"}},
        {{{"a", "A", "甲", kHelp}, {"b", "A", "甲", kHelp}}, {}, {"English text on two rows: A"}},
        {{{"Move files", "A", "甲", kHelp}}, {}, {"id is not a symbol: \"Move files\""}},
        {{{"", "A", "甲", kHelp}}, {}, {"id is not a symbol: \"\""}},
        {{{"a", "", "甲", kHelp}}, {}, {"empty English text: a"}},
        {{{"a", "A", "", kHelp}}, {}, {"empty Chinese text: a"}},
        {{{"a", "A", "甲", 0}}, {}, {"row read by no output: a"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(phrase_table_faults({c.first, c.second}), c.faults) << (c.faults.empty() ? "" : c.faults.front());
}

}  // namespace
}  // namespace mirel
