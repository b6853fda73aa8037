#pragma once
// A setting given by a --x / --no-x flag pair. Auto (neither given) leaves
// the choice to the caller, normally: on exactly when standard error is a
// terminal.

namespace mirel {

enum class Switch : unsigned char { Auto, On, Off };

// The parser refuses both flags of a pair at once; should both arrive, off wins.
constexpr Switch switch_from_flags(bool on, bool off) {
    return off ? Switch::Off : (on ? Switch::On : Switch::Auto);
}

}  // namespace mirel
