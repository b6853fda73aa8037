// The longest-match replacement pass over a whole Chinese help text: the
// declarations' own Chinese texts, then the rows of the phrase tables marked
// for help.
#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "app/help.hpp"
#include "app/unified_cli.hpp"
#include "cli/introspect.hpp"
#include "core/agent/phrases.hpp"
#include "filaro/handler/meta/utilities.hpp"
#include "zub/registry/localize.hpp"

namespace mirel::app {

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// The Chinese texts that the command rows carry beside their English ones.
const std::vector<Pair>& row_phrases() {
    static const std::vector<Pair> v = [] {
        std::vector<Pair> out;
        cli::walk_commands(unified_command(), [&](const std::vector<const cli::CommandSpec*>& path) {
            const auto& cmd = *path.back();
            if (!cmd.about_zh.empty()) out.push_back({cmd.about, cmd.about_zh});
            if (!cmd.after_help_zh.empty()) out.push_back({cmd.after_help, cmd.after_help_zh});
            for (const auto& a : cmd.args)
                if (!a.help_zh.empty()) out.push_back({a.help, a.help_zh});
        });
        return out;
    }();
    return v;
}

const PhraseIndex& help_index() {
    static const PhraseIndex index(
        {shared_phrases_zh(), zub::registry::object_phrases_zh(), filaro::filaro_phrases_zh()}, kHelp);
    return index;
}

const std::vector<Pair>& sorted_phrases() {
    static std::vector<Pair> v;
    static std::once_flag once;
    std::call_once(once, [] {
        v = row_phrases();
        v.insert(v.end(), help_index().pairs().begin(), help_index().pairs().end());
        // A declaration's own Chinese text comes first; the tables agree with it (a test checks).
        std::vector<Pair> unique;
        std::set<std::string_view> seen;
        for (const auto& p : v)
            if (seen.insert(p.first).second) unique.push_back(p);
        v = std::move(unique);
        std::stable_sort(v.begin(), v.end(),
                         [](const Pair& a, const Pair& b) { return a.first.size() > b.first.size(); });
    });
    return v;
}

std::size_t utf8_len(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c >> 5) == 0x6) return 2;
    if ((c >> 4) == 0xE) return 3;
    if ((c >> 3) == 0x1E) return 4;
    return 1;
}

}  // namespace

std::optional<std::string_view> help_phrase_zh(std::string_view en) {
    for (const auto& [e, z] : sorted_phrases())
        if (e == en) return z;
    return std::nullopt;
}

std::string localize_help_zh(std::string_view text) {
    const auto& table = sorted_phrases();
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    std::size_t i = 0;
    while (i < text.size()) {
        std::string_view rest = text.substr(i);
        const Pair* hit = nullptr;
        for (const auto& p : table)
            if (rest.starts_with(p.first)) {
                hit = &p;
                break;
            }
        if (hit) {
            out += hit->second;
            i += hit->first.size();
            continue;
        }
        std::size_t n = std::min(utf8_len(static_cast<unsigned char>(text[i])), text.size() - i);
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace mirel::app
