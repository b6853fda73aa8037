#pragma once
// An envelope whose one row array is printed as the rows arrive, so a
// listing of millions of keys holds a page, never the whole result. The
// printed text is the same as the envelope built whole and printed at once.

#include <cstddef>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/envelope.hpp"
#include "core/agent/error.hpp"
#include "core/agent/global_args.hpp"

namespace mirel::zub::high_level {

class StreamedRows {
public:
    // Streaming keeps the text only where nothing needs the whole value:
    // JSON output without --query or translated values.
    static bool available(const GlobalArgs& g);

    // `member`: the array's name directly under "data".
    StreamedRows(const GlobalArgs& g, std::string member);

    // Writes the text before the first row; `head` holds the member as an
    // empty array and every "data" member that sorts before it.
    Result<void> begin(const Envelope& head);
    Result<void> add(const nlohmann::json& row);
    // Writes the rest: `whole` is the finished envelope with the member empty.
    Result<void> finish(Envelope&& whole);
    std::size_t rows() const { return rows_; }

private:
    Result<std::string> render(const Envelope& e) const;
    Result<void> flush();

    const GlobalArgs& g_;
    std::string marker_;  // the member's line of the rendered envelope
    std::string buffer_;
    std::string row_text_;
    std::size_t rows_ = 0;
};

}  // namespace mirel::zub::high_level
