#pragma once
// What a batch report says of an item Ctrl-C kept from its end: one never
// started, one whose cancelled request may still have been carried out, and
// a download cancelled before its file was written. Both families' reports
// use the same words.

#include <string_view>

namespace mirel::support {

inline constexpr std::string_view kItemNotStarted = "not started: the run stopped before this item began";
inline constexpr std::string_view kItemOutcomeUnknown =
    "interrupted in flight: the request was cancelled; whether the service carried it out is unknown";
inline constexpr std::string_view kItemNothingWritten =
    "interrupted in flight: the download was cancelled and nothing was written";

}  // namespace mirel::support
