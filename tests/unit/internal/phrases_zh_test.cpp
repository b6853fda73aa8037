// The internal edition's own phrase table: its 96 cells as written, whole-text
// lookups only, and the documents the walk translates with it.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/agent/phrases.hpp"
#include "internal/localize.hpp"
#include "internal/utilities.hpp"
#include "support/test_support.hpp"
#include "zub/cli/capabilities_args.hpp"

namespace mirel::internal {
namespace {

using nlohmann::json;

// The expected cells, English<TAB>Chinese a line, in table order.
std::vector<std::pair<std::string, std::string>> expected_cells() {
    std::vector<std::pair<std::string, std::string>> rows;
    std::istringstream in(test::read_file(std::filesystem::path(MIREL_TEST_DATA_DIR) / "internal" / "phrases_zh.tsv"));
    for (std::string line; std::getline(in, line);) {
        auto tab = line.find('\t');
        if (tab != std::string::npos) rows.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return rows;
}

TEST(InternalPhraseTable, EveryCellAsWrittenInTableOrder) {
    const auto cells = expected_cells();
    ASSERT_EQ(cells.size(), 96u);
    const auto table = internal_phrases_zh();
    ASSERT_EQ(table.size(), cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(table[i].en, cells[i].first) << "row " << i + 1;
        EXPECT_EQ(table[i].zh, cells[i].second) << "row " << i + 1;
        EXPECT_EQ(internal_zh_phrase(cells[i].first), cells[i].second) << "row " << i + 1;
        EXPECT_EQ(internal_zh_text(cells[i].first), cells[i].second) << "row " << i + 1;
    }
    EXPECT_EQ(phrase_table_faults({table}), std::vector<std::string>{});
    EXPECT_EQ(internal_phrase_count(), 96u);
}

TEST(InternalPhraseTable, WholeTextsOnly) {
    // Where help words the same English otherwise, this edition keeps its own.
    EXPECT_EQ(internal_zh_phrase("Upload stdin to an object"), "将 stdin 上传为对象");
    EXPECT_EQ(internal_zh_phrase("Include extra diagnostic output where supported"), "在支持时包含额外诊断输出");
    for (const char* other : {"Byte range.", "Upload stdin to an object.", "Synchronize source and destination incrementally.",
                              "All object/prefix listing scenarios use delimiter=\"/\"", "Usage:", "Region"})
        EXPECT_FALSE(internal_zh_phrase(other)) << other;
}

TEST(InternalPhraseTable, CapabilitiesGroupsAndSemanticsNotesThroughTheWalk) {
    // The rows of the two groups and the two semantics notes, in the
    // documents that carry them.
    zub::cli::CapabilitiesArgs args;
    args.view = "groups";
    auto groups = internal_capabilities_document(args);
    ASSERT_TRUE(groups);
    args.view = "full";
    auto full = internal_capabilities_document(args);
    ASSERT_TRUE(full);
    json doc{{"groups", *groups}, {"full", *full}};
    localize_internal_output(doc);
    const std::string text = doc.dump();
    for (const char* cell : {"高层对象和 Bucket 工作流", "发现、配置、诊断、补全、Skill、API passthrough 和服务实用工具",
                             "所有对象/前缀列举场景都使用 delimiter=\\\"/\\\"。",
                             "递归删除使用计划对象删除；无需按自底向上的目录顺序删除。"})
        EXPECT_NE(text.find(cell), std::string::npos) << cell;
}

}  // namespace
}  // namespace mirel::internal
