// The internal edition's own phrase table: each row read by the edition's
// lookups, whole-text lookups only, and the documents the walk translates with it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/agent/phrases.hpp"
#include "internal/localize.hpp"
#include "internal/utilities.hpp"
#include "zub/cli/capabilities_args.hpp"

namespace mirel::internal {
namespace {

using nlohmann::json;

// Every row answers for its own English, by the lookups the edition's
// outputs use, and serves the edition's outputs only.
TEST(InternalPhraseTable, EveryRowReadsItsOwnChinese) {
    const auto table = internal_phrases_zh();
    ASSERT_FALSE(table.empty());
    for (const auto& row : table) {
        EXPECT_EQ(internal_zh_phrase(row.en), row.zh) << row.id;
        EXPECT_EQ(internal_zh_text(row.en), row.zh) << row.id;
        EXPECT_EQ(row.uses, unsigned(kInternal)) << row.id;
    }
    EXPECT_EQ(phrase_table_faults({table}), std::vector<std::string>{});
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
