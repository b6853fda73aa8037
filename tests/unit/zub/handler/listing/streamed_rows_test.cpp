// find's spooled rows: the printed text is byte for byte the envelope built
// whole, whether the rows stay in memory or go through a file, and nothing
// reaches standard output unless the listing finished.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/agent/envelope.hpp"
#include "core/agent/output.hpp"
#include "support/test_support.hpp"
#include "zub/handler/listing/streamed_rows.hpp"

namespace mirel::zub::high_level {
namespace {

using nlohmann::json;

// The JSON object sorts its names, so "matches" lands between "manifest_path" and "path". Envelope
// text therefore follows the array as well as preceding it, and streamed rows have to fit in the
// middle.
json data_with(json matches) {
    return json{{"manifest_path", nullptr}, {"matches", std::move(matches)}, {"path", "zub://b/p"}};
}

// Every third row, starting with row 0, has a key with quotes, a newline and a non-ASCII letter,
// so escaping is compared too; row 1 is plain "p/1.log". The nested tags, [1, {"n": 1}] for row 1,
// exercise deeper levels of the layout.
json row(int i) {
    return json{{"key", "p/" + std::to_string(i) + (i % 3 ? ".log" : " \"quoted\"\n\u00e9")},
                {"size", i * 7},
                {"tags", json::array({i, json::object({{"n", i}})})}};
}

TEST(StreamedRows, PrintsTheWholeEnvelopeTextWhateverTheBudget) {
    test::TempDir tmp;
    test::EnvGuard env("TMPDIR", tmp.path().string());
    GlobalArgs g;
    g.output = OutputFormat::Json;
    // No rows leaves the array empty, one needs no separator, two need the first one, and 700
    // repeat it many times.
    for (int n : {0, 1, 2, 700}) {
        for (std::size_t budget : {std::size_t{1}, std::size_t{512}, OutputSpool::kDefaultMemoryBudget}) {
            SCOPED_TRACE(std::to_string(n) + " rows, budget " + std::to_string(budget));
            auto head = Envelope::make_success("qo-zub find", data_with(json::array()));
            json all = json::array();
            for (int i = 0; i < n; ++i) all.push_back(row(i));
            auto whole = head;
            whole.data = data_with(all);
            auto expected = output_text(g, std::move(whole).with_pagination(
                                               Pagination{std::nullopt, std::nullopt, static_cast<std::uint64_t>(n)}));
            ASSERT_TRUE(expected);

            testing::internal::CaptureStdout();
            {
                // The inner scope destroys `rows` before the captured output is read, so anything
                // written on destruction counts as well.
                StreamedRows rows(g, "matches", budget);
                ASSERT_TRUE(rows.begin(head));
                for (const auto& r : all) ASSERT_TRUE(rows.add(r));
                EXPECT_EQ(rows.rows(), static_cast<std::size_t>(n));
                auto finished = head;
                // The row total joins the envelope only here, after the last row; begin() got a
                // head without pagination.
                ASSERT_TRUE(rows.finish(std::move(finished).with_pagination(
                    Pagination{std::nullopt, std::nullopt, static_cast<std::uint64_t>(n)})));
            }
            EXPECT_EQ(testing::internal::GetCapturedStdout(), *expected);
        }
    }
}

// Leaving the scope without finish() stands for a failed listing. With 3000 rows added under both
// the smallest and the default budget, even a partial flush would show up as captured text.
TEST(StreamedRows, NothingIsPrintedUnlessTheListingFinished) {
    GlobalArgs g;
    g.output = OutputFormat::Json;
    for (std::size_t budget : {std::size_t{1}, OutputSpool::kDefaultMemoryBudget}) {
        SCOPED_TRACE(budget);
        testing::internal::CaptureStdout();
        {
            StreamedRows rows(g, "matches", budget);
            ASSERT_TRUE(rows.begin(Envelope::make_success("qo-zub find", data_with(json::array()))));
            for (int i = 0; i < 3000; ++i) ASSERT_TRUE(rows.add(row(i)));
            // The listing fails here: the rows are dropped unprinted.
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}

}  // namespace
}  // namespace mirel::zub::high_level
