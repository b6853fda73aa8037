// The spool: every byte back in order whatever the budget, memory past the
// budget moved to a file that never has a name in the temporary directory.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/agent/output_spool.hpp"
#include "support/test_support.hpp"

namespace mirel {
namespace {

namespace fs = std::filesystem;

std::string drained(OutputSpool& s, std::size_t* pieces = nullptr) {
    std::string out;
    auto r = s.drain([&](std::string_view piece) -> Result<void> {
        out += piece;
        if (pieces) ++*pieces;
        return {};
    });
    EXPECT_TRUE(r) << r.error().display();
    return out;
}

TEST(OutputSpool, EveryByteBackInOrderWhateverTheBudget) {
    test::TempDir tmp;
    test::EnvGuard env("TMPDIR", tmp.path().string());
    std::vector<std::string> pieces;
    for (int i = 0; i < 2000; ++i) pieces.push_back(std::string(static_cast<std::size_t>(i % 37), 'a' + i % 26) + "\n");
    pieces.push_back(std::string(200000, 'z'));  // one piece larger than any small budget
    std::string expected;
    for (const auto& p : pieces) expected += p;

    struct Case {
        std::size_t budget;
        bool spills;
    };
    const Case cases[] = {{0, true}, {1, true}, {100, true}, {64u << 10, true}, {OutputSpool::kDefaultMemoryBudget, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budget);
        OutputSpool s(c.budget);
        for (const auto& p : pieces) ASSERT_TRUE(s.append(p));
        EXPECT_EQ(s.spilled(), c.spills);
        EXPECT_EQ(s.size(), expected.size());
        // The spilled text lies in a file nobody can open by name.
        EXPECT_TRUE(fs::is_empty(tmp.path()));
        EXPECT_EQ(drained(s), expected);
        // Draining twice gives the same again: nothing is consumed.
        EXPECT_EQ(drained(s), expected);
    }
    OutputSpool empty(1);
    EXPECT_EQ(drained(empty), "");
    EXPECT_FALSE(empty.spilled());
}

TEST(OutputSpool, ASinkFailureEndsTheDrain) {
    OutputSpool s(10);
    ASSERT_TRUE(s.append(std::string(300000, 'x')));
    std::size_t calls = 0;
    auto r = s.drain([&](std::string_view) -> Result<void> {
        ++calls;
        return fail(CliError::io(IoError::from_errno(EPIPE, "standard output")));
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(calls, 1u);
}

}  // namespace
}  // namespace mirel
