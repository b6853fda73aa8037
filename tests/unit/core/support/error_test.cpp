/*
 * Checks how a CliError built from an HTTP failure, an I/O failure or a plain message maps to a
 * process exit code, a general kind and a display text. Two names are kept apart:
 * error_kind_name(e.kind()) gives the general category, while e.kind_name() tells which source the
 * error came from. The tests are table-driven and share no state, so they can run in any order.
 */
#include <cerrno>

#include <gtest/gtest.h>

#include "core/support/error.hpp"

using namespace mirel;

namespace {

struct HttpCase {
    HttpError err;
    int exit;
    // Expected general kind; the view is only ever set from string literals, so it cannot dangle.
    std::string_view kind;
};

TEST(CliErrorTest, HttpExitCodesAndKinds) {
    // The first two rows show that either flag outranks the status: 404 with the first flag set
    // exits 8, while a plain 404 exits 4. The rows around 500 pin the range edges: 499 and 600
    // exit 1, 500 and 599 exit 8.
    const HttpCase cases[] = {
        {{"t", true, false, 404}, 8, "transfer_failed"},
        {{"c", false, true, std::nullopt}, 8, "transfer_failed"},
        {{"b", false, false, std::nullopt}, 1, "unknown"},
        {{"", false, false, 401}, 2, "auth_failed"},
        {{"", false, false, 403}, 5, "permission_denied"},
        {{"", false, false, 404}, 4, "resource_not_found"},
        {{"", false, false, 408}, 8, "transfer_failed"},
        {{"", false, false, 409}, 9, "conflict"},
        {{"", false, false, 412}, 9, "conflict"},
        {{"", false, false, 429}, 7, "rate_limited"},
        {{"", false, false, 500}, 8, "transfer_failed"},
        {{"", false, false, 599}, 8, "transfer_failed"},
        {{"", false, false, 600}, 1, "unknown"},
        {{"", false, false, 402}, 1, "unknown"},
        {{"", false, false, 410}, 1, "unknown"},
        {{"", false, false, 499}, 1, "unknown"},
    };
    for (const auto& c : cases) {
        auto e = CliError::http(c.err);
        EXPECT_EQ(e.exit_code(), c.exit) << c.err.status.value_or(0);
        EXPECT_EQ(error_kind_name(e.kind()), c.kind);
        // The source name stays the same for every status, even where the general kind changes.
        EXPECT_EQ(e.kind_name(), "http_error");
    }
}

TEST(CliErrorTest, IoExitCodes) {
    const std::pair<IoKind, int> cases[] = {
        {IoKind::NotFound, 4},      {IoKind::PermissionDenied, 5}, {IoKind::AlreadyExists, 9},
        {IoKind::InvalidInput, 6},  {IoKind::InvalidData, 6},      {IoKind::BrokenPipe, 8},
        {IoKind::UnexpectedEof, 8}, {IoKind::Interrupted, 8},      {IoKind::WriteZero, 8},
        {IoKind::WouldBlock, 1},    {IoKind::OutOfMemory, 1},      {IoKind::Other, 1},
    };
    for (auto [k, code] : cases) EXPECT_EQ(CliError::io(IoError{k, "x"}).exit_code(), code);
    // Raw errno values must land on the same codes as their IoKind rows: ENOENT as NotFound, EPIPE
    // as BrokenPipe.
    EXPECT_EQ(CliError::io_errno(ENOENT).exit_code(), 4);
    EXPECT_EQ(CliError::io_errno(EPIPE).exit_code(), 8);
}

TEST(CliErrorTest, MessageVariants) {
    EXPECT_EQ(CliError::validation("").display(), "Validation error: ");
    EXPECT_EQ(CliError::validation("x").exit_code(), 6);
    EXPECT_EQ(CliError::conflict("x").exit_code(), 9);
    EXPECT_EQ(CliError::unknown("x").exit_code(), 1);
    // A JSON error shares exit code 6 and the general kind with validation, but keeps its own
    // source name and prefix.
    auto j = CliError::json("expected value at line 1 column 2");
    EXPECT_EQ(j.exit_code(), 6);
    EXPECT_EQ(error_kind_name(j.kind()), "validation_error");
    EXPECT_EQ(j.kind_name(), "json_error");
    EXPECT_EQ(j.display(), "JSON error: expected value at line 1 column 2");
    EXPECT_EQ(agent_error_category_name(AgentErrorCategory::NotFound), "NotFound");
}

TEST(CliErrorTest, KindFollowsExitCode) {
    // Codes 0, 1 and 10 have no category of their own and give "unknown".
    const std::pair<int, std::string_view> table[] = {
        {0, "unknown"},           {1, "unknown"},           {2, "auth_failed"},      {3, "config_missing"},
        {4, "resource_not_found"}, {5, "permission_denied"}, {6, "validation_error"}, {7, "rate_limited"},
        {8, "transfer_failed"},   {9, "conflict"},          {10, "unknown"},
    };
    for (auto [code, name] : table) EXPECT_EQ(error_kind_name(error_kind_from_exit_code(code)), name) << code;
    // Ties the tables together: AlreadyExists exits 9, and 9 maps to "conflict".
    EXPECT_EQ(error_kind_name(CliError::io({IoKind::AlreadyExists, ""}).kind()), "conflict");
    EXPECT_EQ(error_kind_name(CliError::io({IoKind::UnexpectedEof, ""}).kind()), "transfer_failed");
    EXPECT_EQ(error_kind_name(CliError::io({IoKind::OutOfMemory, ""}).kind()), "unknown");
    EXPECT_EQ(CliError::io({IoKind::NotFound, ""}).kind_name(), "io_error");
}

}  // namespace

