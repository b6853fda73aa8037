// libFuzzer target for the nesting scan that guards the TOML reader. Built
// and run by scripts/fuzz-toml-scan.sh in a build directory of its own, never
// by the test suite.
//
// Property: a document the scan lets through never nests deeper, once read,
// than the scan's bound, so the reader's recursion stays bounded too.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <toml++/toml.h>

#include "core/config/toml_scan.hpp"

namespace {

std::size_t depth(const toml::node& n) {
    std::size_t deepest = 0;
    if (const auto* t = n.as_table()) {
        for (auto&& [k, v] : *t) deepest = std::max(deepest, depth(v));
        return deepest + 1;
    }
    if (const auto* a = n.as_array()) {
        for (const auto& v : *a) deepest = std::max(deepest, depth(v));
        return deepest + 1;
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (mirel::toml_nesting_problem(text)) return 0;
    try {
        const toml::table doc = toml::parse(text);
        if (depth(doc) > mirel::kMaxTomlNesting + 1) std::abort();
    } catch (const toml::parse_error&) {
    }
    return 0;
}
