// The multipart and turbo descriptions built by the one low-level builder:
// row counts, required rows and where the access-control rows sit.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "zub/handler/multipart/multipart.hpp"
#include "zub/handler/turbo/turbo.hpp"

namespace mirel::zub::handler {
namespace {

// Names are kept in table order, and the tests compare whole vectors, so reordering required rows
// fails them as well as adding or losing one. Path rows are left out.
std::vector<std::string> required_outside_path(const CommandDescription& d) {
    std::vector<std::string> out;
    for (const auto& p : *d.parameters)
        if (p.required && p.location != ParameterLocation::Path) out.push_back(p.name);
    return out;
}

TEST(LowLevelDescribe, MultipartActions) {
    struct Row {
        cli::MultipartAction action;
        std::size_t rows;
        std::vector<std::string> required;
    };
    // Default-built arguments are enough, since the description depends on which action is held.
    // Adding or removing a parameter means changing the row count here too.
    const std::vector<Row> rows = {
        {cli::MultipartCreateArgs{}, 26, {"uploads"}},
        {cli::MultipartUploadArgs{}, 10, {"partNumber", "uploadId", "body"}},
        {cli::MultipartCompleteArgs{}, 8, {"uploadId", "parts"}},
        {cli::MultipartAbortArgs{}, 4, {"uploadId"}},
        {cli::MultipartCopyArgs{}, 11, {"partNumber", "uploadId", "x-zub-copy-source"}},
        {cli::MultipartListPartsArgs{}, 6, {"uploadId"}},
        {cli::MultipartListArgs{}, 9, {"uploads"}},
    };
    for (const auto& r : rows) {
        auto d = multipart::describe_multipart_action(r.action);
        const std::string word(multipart::multipart_action_name(r.action));
        EXPECT_EQ(d.command, "qo-zub multipart " + word);
        EXPECT_EQ(d.parameters->size(), r.rows) << word;
        EXPECT_EQ(required_outside_path(d), r.required) << word;
        EXPECT_TRUE(d.supports_dry_run);
        EXPECT_FALSE(d.supports_pipe);
        EXPECT_EQ(d.scenario_routing->size(), 2u);
        // Abort is the exception: it also has two routing entries, but none of them is keyed
        // "English Example".
        EXPECT_EQ(d.scenario_routing->count("English Example"), word == "abort" ? 0u : 1u) << word;
        for (const auto& p : *d.parameters) EXPECT_FALSE(p.schema) << word << " " << p.name;
    }
    // The group listing and the action keep their own API name and risk.
    auto g = multipart::describe_multipart_group();
    // Entries are read by position, so the order of the subcommands matters. Entry 5 says
    // "ListParts", while the description of the list-parts action below says
    // "ListMultipartUploadParts"; the two names must not be merged.
    EXPECT_EQ(g["subcommands"][0]["risk_level"], "low");
    EXPECT_EQ(g["subcommands"][5]["api"], "ListParts");
    EXPECT_EQ(multipart::describe_multipart_action(cli::MultipartCreateArgs{}).risk_level, RiskLevel::Medium);
    EXPECT_EQ(multipart::describe_multipart_action(cli::MultipartListPartsArgs{}).api, "ListMultipartUploadParts");
}

TEST(LowLevelDescribe, TurboActions) {
    struct Row {
        cli::TurboAction action;
        std::size_t rows;
        bool acl;
    };
    const std::vector<Row> rows = {
        {cli::TurboOpenArgs{}, 15, true},
        {cli::TurboAppendArgs{}, 15, true},
        {cli::TurboListArgs{}, 7, false},
        {cli::TurboCloseArgs{}, 12, true},
    };
    for (const auto& r : rows) {
        auto d = turbo::describe_turbo_action(r.action);
        const auto& p = *d.parameters;
        EXPECT_EQ(p.size(), r.rows) << d.command;
        // Where access-control rows exist they close the table, so the last name alone tells
        // whether the action has them.
        EXPECT_EQ(p.back().name == "x-zub-grant-write-acp", r.acl) << d.command;
        if (r.acl) {
            // The block is seven rows long, from "x-zub-acl" to "x-zub-grant-write-acp": it starts
            // at index 8 of 15 for open and at index 5 of 12 for close.
            EXPECT_EQ(p[p.size() - 7].name, "x-zub-acl") << d.command;
        }
        EXPECT_EQ(d.risk_level, d.command == "qo-zub turbo list" ? RiskLevel::Low : RiskLevel::Medium);
    }
    auto open = turbo::describe_turbo_action(cli::TurboOpenArgs{});
    // Index 7 is the last row before the access-control block, which starts at 8 in this table of
    // 15.
    EXPECT_EQ((*open.parameters)[7].name, "mode");
    EXPECT_TRUE((*open.parameters)[7].required);
}

}  // namespace
}  // namespace mirel::zub::handler
