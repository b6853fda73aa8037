// libFuzzer target for the terminal escaping of untrusted text (see
// scripts/fuzz-toml-scan.sh). Properties: the check agrees with the
// escaper, and what the escaper gives is valid UTF-8 without control
// characters other than tab and (when kept) line feed.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/support/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool keep : {false, true}) {
        const std::string out = mirel::utf8::escape_controls(text, keep);
        if (mirel::utf8::needs_escape(text, keep) != (out != text)) std::abort();
        if (!mirel::utf8::valid(out) || mirel::utf8::needs_escape(out, keep)) std::abort();
    }
    if (mirel::utf8::valid(text) != (mirel::utf8::lossy(text) == text)) std::abort();
    return 0;
}
