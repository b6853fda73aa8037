#pragma once
// A later phase of a batch run: the source deletes of a move, the extras a
// sync deletes, the aborts of pending uploads. It starts only while the run
// is clean so far, so nothing is destroyed after a step that did not go
// through or whose row was lost; once started, it runs on the driver like any
// other work. Every item of a phase that does not run, or that the run
// stopped before, still gets its row: not started after Ctrl-C, else
// skipped.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/batch/driver.hpp"
#include "core/batch/report.hpp"
#include "core/net/unreachable.hpp"
#include "core/support/error.hpp"

namespace mirel::batch {

// What closes a phase before it starts. Ctrl-C and a row that could not be
// written always do; `Clean` also any item that failed before it.
enum class Gate : std::uint8_t { Clean, Unbroken };

// Whether a phase behind `gate` may start now.
bool phase_open(const Report& report, Gate gate);

// The words of an item's row.
struct ItemName {
    std::string_view operation{};
    std::string source{};
    std::optional<std::string> destination{};
};

template <class Item, class Done>
struct Phase {
    Gate gate = Gate::Clean;
    std::size_t limit = 1;
    bool on_driver_thread = false;  // as Policy::on_driver_thread
    // With a latch: once it tripped, the items not started fail unsent with
    // its reason (`unsent` makes that outcome, `failure` tells it what an
    // outcome's failure was), and its line is told at the end.
    net::UnreachableLatch* reach = nullptr;
    std::function<Done(CliError&&)> unsent;
    std::function<const CliError*(const Done&)> failure;
    std::function<ItemName(const Item&)> name;
    // None: every item runs; false: this one does not (its copy failed,
    // something below a folder stays) and gets the row of one not run.
    std::function<bool(const Item&)> runs;
    std::function<Done(const Item&)> task;  // on a worker
    std::function<void(Item&&, Done&&)> book;
    // Told of each item that did not run, after its row.
    std::function<void(const Item&)> passed;
};

namespace detail {

template <class Item, class Done>
void book_not_run(Report& report, const Phase<Item, Done>& ph, const Item& item) {
    const ItemName n = ph.name(item);
    report.record_not_run(n.operation, n.source,
                          n.destination ? std::optional<std::string_view>(*n.destination) : std::nullopt);
    if (ph.passed) ph.passed(item);
}

template <class Item, class Done>
Policy<Item, std::pair<Item, Done>> phase_policy(Report& report, const Phase<Item, Done>& ph) {
    using Out = std::pair<Item, Done>;
    Policy<Item, Out> p;
    p.shape = support::PoolShape{ph.limit, 0};
    p.on_driver_thread = ph.on_driver_thread;
    // Nothing more is destroyed once a row could not be written.
    p.taking = [&report] { return report.healthy(); };
    p.admit = [&report, &ph](Item& item) -> Result<bool> {
        if (!ph.runs || ph.runs(item)) return true;
        book_not_run(report, ph, item);
        return false;
    };
    p.run = [&ph](Item&& item, const HandOn<Out>&) -> std::optional<Out> {
        Done d = ph.task(item);
        return Out{std::move(item), std::move(d)};
    };
    if (ph.reach) {
        p.reach = ph.reach;
        p.unsent = [&ph](Item&& item, CliError&& e) { return Out{std::move(item), ph.unsent(std::move(e))}; };
        p.failure = [&ph](const Out& o) { return ph.failure(o.second); };
    }
    p.book = [&ph](Out&& o) -> Result<void> {
        ph.book(std::move(o.first), std::move(o.second));
        return {};
    };
    p.not_started = [&report, &ph](Item&& item) { book_not_run(report, ph, item); };
    return p;
}

}  // namespace detail

// Runs the phase when `ready` (the work before it ended without an error of
// its own) and its gate is open; otherwise every item gets the row of one
// not run. True when it ran.
template <class Item, class Done>
bool run_phase(Report& report, const Phase<Item, Done>& ph, std::vector<Item> items, bool ready = true) {
    if (!ready || !phase_open(report, ph.gate)) {
        for (const auto& item : items) detail::book_not_run(report, ph, item);
        return false;
    }
    (void)run_planned(detail::phase_policy(report, ph), std::move(items));
    return true;
}

// The same for items pulled one at a time (`next` gives none at the end):
// what it never handed out has no row.
template <class Item, class Done>
bool run_phase(Report& report, const Phase<Item, Done>& ph, const std::function<std::optional<Item>()>& next) {
    if (!phase_open(report, ph.gate)) return false;
    (void)run_streamed<Item, std::pair<Item, Done>>(detail::phase_policy(report, ph),
                                                    [&]() -> Result<std::optional<Item>> { return next(); });
    return true;
}

}  // namespace mirel::batch
