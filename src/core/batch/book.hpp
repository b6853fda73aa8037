#pragma once
// The booking of one finished item of a batch: its counter and row, the
// item bar advanced, and the warning line of a failure, alike for every
// family and road.

#include <optional>
#include <string>
#include <string_view>

#include "core/agent/progress.hpp"
#include "core/batch/report.hpp"
#include "core/net/unreachable.hpp"
#include "core/support/error.hpp"

namespace mirel::batch {

// How one item ended: failed when `error` is set, else skipped or succeeded.
struct ItemEnd {
    std::string_view operation{};
    std::string_view source{};
    std::optional<std::string_view> destination{};
    const CliError* error = nullptr;
    bool skipped = false;
};

// The whole warning line of a failed item (the family's words).
using WarnLine = std::string (*)(const ItemEnd& end, const CliError& error);

struct Telling {
    ProgressBar* bar = nullptr;
    // The bar advances after the row (and its warning) instead of before.
    bool bar_after = false;
    // A failure this latch tells once, after the run, gets no line of its own.
    const net::UnreachableLatch* reach = nullptr;
    // None: a failure is not told on standard error.
    WarnLine warn = nullptr;
};

// What Ctrl-C cancelled gets no warning either: the run's closing line tells
// it once. The line is written with every control character escaped (names
// may carry line feeds or escape sequences).
void book_item(Report& report, const ItemEnd& end, const Telling& telling = {});

}  // namespace mirel::batch
