#pragma once
// An envelope whose one row array is rendered as the rows arrive, so a
// listing of millions of keys never holds the whole result as a value: the
// text goes to a spool (memory up to a budget, then an unnamed temporary
// file) and reaches standard output only once the listing has ended, so a
// failure part-way prints nothing. The printed text is the same as the
// envelope built whole and printed at once.

#include <cstddef>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/envelope.hpp"
#include "core/agent/global_args.hpp"
#include "core/agent/output_spool.hpp"
#include "core/support/error.hpp"

namespace mirel::zub::high_level {

class StreamedRows {
public:
    // Streaming keeps the text only where nothing needs the whole value:
    // JSON output without --query or translated values.
    static bool available(const GlobalArgs& g);

    // `member`: the array's name directly under "data". `memory_budget`:
    // how much text is held in memory before the rest goes to disk.
    StreamedRows(const GlobalArgs& g, std::string member,
                 std::size_t memory_budget = OutputSpool::kDefaultMemoryBudget);

    // The text before the first row; `head` holds the member as an empty
    // array and every "data" member that sorts before it.
    Result<void> begin(const Envelope& head);
    Result<void> add(const nlohmann::json& row);
    // The rest, then the whole text on standard output: `whole` is the
    // finished envelope with the member empty. Nothing is printed before.
    Result<void> finish(Envelope&& whole);
    std::size_t rows() const { return rows_; }

private:
    Result<std::string> render(const Envelope& e) const;

    const GlobalArgs& g_;
    std::string marker_;  // the member's line of the rendered envelope
    OutputSpool spool_;
    std::string row_text_;
    std::string indented_;
    std::size_t rows_ = 0;
};

}  // namespace mirel::zub::high_level
