#pragma once
#include <cstddef>
#include <string_view>

namespace mirel {

// A row's English text with a final full stop, made from the row's constant
// when the program is built, so a declared sentence is its row's own text.
template <std::size_t N>
struct SentenceText {
    char text[N + 1]{};
    constexpr explicit SentenceText(const char (&en)[N]) {
        for (std::size_t i = 0; i + 1 < N; ++i) text[i] = en[i];
        text[N - 1] = '.';
    }
    constexpr operator std::string_view() const { return {text, N}; }
};

}  // namespace mirel
