#pragma once
// What became of one item of a batch run. Every family books each item it
// planned exactly once under one of these words.

#include <cstdint>
#include <string_view>

namespace mirel::batch {

enum class ItemStatus : std::uint8_t { Succeeded, Skipped, Failed, Unknown };

// The word of a report row: "succeeded", "skipped", "failed" or "unknown".
constexpr std::string_view status_word(ItemStatus s) {
    switch (s) {
        case ItemStatus::Succeeded: return "succeeded";
        case ItemStatus::Skipped: return "skipped";
        case ItemStatus::Failed: return "failed";
        case ItemStatus::Unknown: return "unknown";
    }
    return "failed";
}

}  // namespace mirel::batch
