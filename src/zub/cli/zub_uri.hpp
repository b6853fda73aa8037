#pragma once
// The grammar of an object location's text, "zub://bucket[/key]": the one
// reader of the scheme that every road builds its own checks and messages on
// (the command line's value checks, the low-level object targets and the
// high-level locations).

#include <optional>
#include <string_view>

namespace mirel::zub::cli {

inline constexpr std::string_view kZubScheme = "zub://";

// Whether a text begins with the scheme (byte for byte, lower case).
inline bool names_zub_location(std::string_view text) { return text.starts_with(kZubScheme); }

// How a scheme typed twice (zub://zub://b/k) reads: as one on the object
// roads, as written by the bucket and listing value checks, which then see a
// bucket "zub:" followed by "/b/k".
enum class DoubledScheme : bool { AsWritten, AsOne };

// The parts of a text after its scheme: the bucket runs up to the first "/",
// the key is what follows that "/" (possibly empty; none without a "/").
struct ZubParts {
    std::string_view bucket;
    std::optional<std::string_view> key;
};

// The parts of a text that begins with the scheme, else none. Nothing is
// trimmed; the views point into `text`.
std::optional<ZubParts> split_zub_text(std::string_view text, DoubledScheme doubled);

}  // namespace mirel::zub::cli
