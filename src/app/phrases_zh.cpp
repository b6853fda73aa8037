// Chinese help: the declared texts by their rows, and the longest-match
// replacement pass over the rest of a help text (the declarations' own
// Chinese texts, then the rows of the phrase tables marked for help).
#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <fmt/format.h>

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

const std::vector<Pair>& sorted_phrases() {
    static std::vector<Pair> v;
    static std::once_flag once;
    std::call_once(once, [] {
        v = row_phrases();
        v.insert(v.end(), help_phrase_index().pairs().begin(), help_phrase_index().pairs().end());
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

// The pass's table: the pairs above, and each Chinese text as itself, so
// that a declared text help already shows in Chinese is copied whole and no
// name inside it ("Filaro") is translated a second time.
const std::vector<Pair>& pass_phrases() {
    static const std::vector<Pair> v = [] {
        std::vector<Pair> out = sorted_phrases();
        std::set<std::string_view> seen;
        for (const auto& p : out) seen.insert(p.first);
        for (const auto& p : sorted_phrases()) {
            bool chinese = std::any_of(p.second.begin(), p.second.end(),
                                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
            if (chinese && seen.insert(p.second).second) out.push_back({p.second, p.second});
        }
        std::stable_sort(out.begin(), out.end(),
                         [](const Pair& a, const Pair& b) { return a.first.size() > b.first.size(); });
        return out;
    }();
    return v;
}

std::size_t utf8_len(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c >> 5) == 0x6) return 2;
    if ((c >> 4) == 0xE) return 3;
    if ((c >> 3) == 0x1E) return 4;
    return 1;
}

// An after-help whose every paragraph is a heading of examples and command
// lines: nothing in it to translate but its headings, which help's own rows
// read.
bool lists_examples_only(std::string_view text) {
    if (text.empty()) return true;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = std::min(text.find("\n\n", start), text.size());
        std::string_view paragraph = text.substr(start, end - start);
        std::size_t nl = paragraph.find('\n');
        std::string_view heading = paragraph.substr(0, nl);
        if (heading != "Examples:" && heading != "Install examples:") return false;
        for (std::size_t at = nl; at != std::string_view::npos; at = paragraph.find('\n', at + 1))
            if (!paragraph.substr(at + 1).starts_with("  ")) return false;
        start = end + 2;
    }
    return true;
}

}  // namespace

const PhraseIndex& help_phrase_index() {
    static const PhraseIndex index(
        {shared_phrases_zh(), zub::registry::object_phrases_zh(), filaro::filaro_phrases_zh()}, kHelp);
    return index;
}

std::string_view declared_text_zh(std::string_view text, std::string_view own_zh) {
    if (!own_zh.empty()) return own_zh;
    if (const Phrase* row = help_phrase_index().row_of(text)) return row->zh;
    return text;
}

std::vector<std::string> declared_text_faults(const cli::CommandSpec& root, const PhraseIndex& rows) {
    std::vector<std::string> faults;
    std::map<std::string_view, std::string_view> read;  // each English text's Chinese, as first met
    std::set<std::string> reported;
    cli::walk_commands(root, [&](const std::vector<const cli::CommandSpec*>& path) {
        std::string where;
        for (std::size_t i = 1; i < path.size(); ++i)
            where += std::string(i > 1 ? " " : "") + std::string(path[i]->name);
        auto check = [&](std::string_view what, std::string_view en, std::string_view own_zh) {
            if (en.empty()) return;
            const Phrase* row = rows.row_of(en);
            std::string_view zh = !own_zh.empty() ? own_zh : row ? row->zh : std::string_view{};
            if (zh.empty()) {
                faults.push_back(fmt::format("{} of '{}' has no row: {}", what, where, en));
                return;
            }
            // Another declaration of the same English, or a row of it.
            auto by_text = rows.zh(en);
            auto [it, first] = read.emplace(en, zh);
            std::string_view other = !first && it->second != zh ? it->second
                                     : by_text && *by_text != zh ? *by_text
                                                                 : std::string_view{};
            if (!other.empty()) {
                if (reported.insert(std::string(en)).second)
                    faults.push_back(
                        fmt::format("two translations of '{}' ({} of '{}'): {} / {}", en, what, where, zh, other));
            } else if (!row && by_text) {
                // Its own Chinese beside a row's wording: typed again instead
                // of taken from the row, the two can drift apart.
                faults.push_back(fmt::format("{} of '{}' is typed again beside its row: {}", what, where, en));
            }
        };
        const auto& cmd = *path.back();
        check("about", cmd.about, cmd.about_zh);
        check("long about", cmd.long_about, cmd.long_about_zh);
        if (!lists_examples_only(cmd.after_help)) check("after help", cmd.after_help, cmd.after_help_zh);
        for (const auto& a : cmd.args) {
            check("help of " + std::string(a.id), a.help, a.help_zh);
            check("long help of " + std::string(a.id), a.long_help, a.long_help_zh);
            for (const auto& v : a.values) check("help of value " + std::string(v.name), v.help, {});
        }
    });
    return faults;
}

std::optional<std::string_view> help_phrase_zh(std::string_view en) {
    for (const auto& [e, z] : sorted_phrases())
        if (e == en) return z;
    return std::nullopt;
}

std::string localize_help_zh(std::string_view text) {
    const auto& table = pass_phrases();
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
