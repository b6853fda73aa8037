#pragma once
// The transfer bar of a planned batch names an item that runs, not the last
// one queued for the pool: each worker tells it as its item starts, and
// when the driver's thread books an item's end the bar names the latest
// started item still running. Every touch of the bar is made under one lock.

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/batch/driver.hpp"
#include "zub/handler/transfer/progress.hpp"

namespace mirel::zub {

class ItemBar {
public:
    explicit ItemBar(transfer::BatchProgress bar) : bar_(std::move(bar)) {}
    ItemBar(const ItemBar&) = delete;
    ItemBar& operator=(const ItemBar&) = delete;

    // On a worker, as its item starts.
    void started(std::string_view item) {
        std::lock_guard l(mu_);
        if (!bar_.bar) return;
        running_.emplace_back(item);
        transfer::set_transfer_progress_message(bar_, item);
    }
    // On the driver's thread as `item` ends (or is passed over): `book`
    // moves the bar's counts.
    template <class Book>
    void ended(std::string_view item, Book&& book) {
        std::lock_guard l(mu_);
        book(bar_);
        if (!bar_.bar) return;
        if (auto it = std::find(running_.begin(), running_.end(), item); it != running_.end()) running_.erase(it);
        if (!running_.empty()) transfer::set_transfer_progress_message(bar_, running_.back());
    }
    // Once the run is over.
    void finish() {
        std::lock_guard l(mu_);
        if (bar_.bar) bar_.bar->finish();
    }

private:
    std::mutex mu_;
    transfer::BatchProgress bar_;
    std::vector<std::string> running_;  // in the order they started
};

// Names each item on `bar` as its worker starts it (an item refused before
// it is sent never starts).
template <class Item, class Out>
void name_items_as_they_start(batch::Policy<Item, Out>& p, ItemBar& bar,
                              std::function<std::string_view(const Item&)> name) {
    p.run = [run = std::move(p.run), &bar, name = std::move(name)](
                Item&& item, const batch::HandOn<Out>& later) -> std::optional<Out> {
        bar.started(name(item));
        return run(std::move(item), later);
    };
}

}  // namespace mirel::zub
