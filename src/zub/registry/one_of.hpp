#pragma once
// Whether a word is one of a few literals: the registry's rules compare
// command words and row texts this way.

#include <string_view>

namespace mirel::zub::registry {

template <class... T>
bool one_of(std::string_view v, T... xs) {
    return ((v == xs) || ...);
}

}  // namespace mirel::zub::registry
