/*
 * Checks that a stored checkpoint is reused only when bucket, key, source path, file size and part
 * size match the upload being started; otherwise a record with the new values and no upload id or
 * parts comes back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/checkpoint_choice.hpp"

namespace {

// The record type is a template argument, so a plain aggregate serves; the positional initialisers
// below depend on this member order.
struct Cp {
    std::string bucket, key, source_path;
    std::uint64_t file_size = 0, part_size = 0;
    std::optional<std::string> upload_id;
    std::vector<int> completed_parts;
};

TEST(CheckpointChoiceTest, ResumesOnlyTheSameUpload) {
    Cp loaded{"b", "k", "/src", 100, 10, "up-1", {1, 2}};
    auto same = mirel::app::checkpoint_or_new<Cp>(loaded, "b", "k", "/src", 100, 10);
    EXPECT_EQ(same.upload_id, "up-1");
    EXPECT_EQ(same.completed_parts.size(), 2u);
    struct Change {
        std::string bucket, key, src;
        std::uint64_t size, part;
    };
    // Each row changes one field, so a comparison that skipped that field would fail here.
    const Change others[] = {{"x", "k", "/src", 100, 10}, {"b", "x", "/src", 100, 10}, {"b", "k", "/x", 100, 10},
                             {"b", "k", "/src", 101, 10}, {"b", "k", "/src", 100, 11}};
    for (const auto& c : others) {
        auto fresh = mirel::app::checkpoint_or_new<Cp>(loaded, c.bucket, c.key, c.src, c.size, c.part);
        EXPECT_FALSE(fresh.upload_id);
        EXPECT_TRUE(fresh.completed_parts.empty());
        EXPECT_EQ(fresh.bucket, c.bucket);
        EXPECT_EQ(fresh.part_size, c.part);
    }
    auto none = mirel::app::checkpoint_or_new<Cp>(std::nullopt, "b", "k", "/s", 1, 1);
    EXPECT_EQ(none.key, "k");
    EXPECT_FALSE(none.upload_id);
}

}  // namespace
