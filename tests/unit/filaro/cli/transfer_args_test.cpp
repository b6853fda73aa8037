// The drive's cp options as the sync that picks up an interrupted cp
// repeats them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/agent/sync_resume.hpp"
#include "filaro/cli/args.hpp"

namespace mirel::filaro::cli {
namespace {

// Every option cp takes either changes only how the run goes (or is in the
// ends the sync is handed, as --by-name's ids are), or the sync takes it.
TEST(CpArgsRerunTest, EveryCopyOptionIsOmittedOrCarriedBySync) {
    std::vector<GivenOption> given;
    for (const auto& a : CpArgs::args())
        if (!a.positional()) given.push_back({&a, a.takes_value() ? std::vector<std::string>{"v"} : std::vector<std::string>{}});
    const auto r = sync_resume("qo-filaro sync", SyncArgs::args(), "s", "d", given);
    EXPECT_EQ(r.uncarried, std::vector<std::string>{});
    std::vector<std::string> words;
    for (const auto& o : r.options) words.insert(words.end(), o.begin(), o.end());
    EXPECT_EQ(words, (std::vector<std::string>{"--include-parent", "--include", "v", "--exclude", "v",
                                               "--checkpoint-dir", "v", "--checkpoint-threshold", "v",
                                               "--overwrite-strategy", "v"}));
    for (const auto& [id, strategy] : {std::pair{"force", "force"}, std::pair{"no_clobber", "no-clobber"}}) {
        const mirel::cli::ArgSpec* row = nullptr;
        for (const auto& a : CpArgs::args())
            if (a.id == id) row = &a;
        ASSERT_NE(row, nullptr) << id;
        const GivenOption one[] = {{row, {}}};
        EXPECT_EQ(sync_resume("qo-filaro sync", SyncArgs::args(), "s", "d", one).options,
                  (std::vector<std::vector<std::string>>{{"--overwrite-strategy", strategy}}));
    }
}

}  // namespace
}  // namespace mirel::filaro::cli
