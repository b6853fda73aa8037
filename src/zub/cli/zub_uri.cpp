/*
 * Splits location text into bucket and key views without copying.
 */
#include "zub/cli/zub_uri.hpp"

namespace mirel::zub::cli {

std::optional<ZubParts> split_zub_text(std::string_view text, DoubledScheme doubled) {
    if (!names_zub_location(text)) return std::nullopt;
    text.remove_prefix(kZubScheme.size());
    // The loop strips further schemes, however many were typed.
    if (doubled == DoubledScheme::AsOne)
        while (text.starts_with(kZubScheme)) text.remove_prefix(kZubScheme.size());
    ZubParts out;
    const auto slash = text.find('/');
    // Without a slash, npos makes the whole remainder the bucket.
    out.bucket = text.substr(0, slash);
    if (slash != std::string_view::npos) out.key = text.substr(slash + 1);
    return out;
}

}  // namespace mirel::zub::cli
