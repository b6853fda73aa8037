#pragma once
// The largest-first or oldest-first samples of the usage reports: at most `k`
// entries kept in order after each insertion, ties kept in arrival order.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace mirel {

template <class T, class Less>
void push_bounded(std::vector<T>& list, T item, std::size_t k, Less less) {
    if (k == 0) return;
    // The list is kept sorted: an item that sorts after a full list's last
    // entry would be cut again at once.
    if (list.size() >= k && !less(item, list.back())) return;
    list.push_back(std::move(item));
    std::stable_sort(list.begin(), list.end(), less);
    if (list.size() > k) list.resize(k);
}

}  // namespace mirel
