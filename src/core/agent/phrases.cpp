/*
 * Gives English texts their Chinese by two routes. PhraseIndex turns the phrase tables into
 * lookups by wording, id and address, filtered by output and widened with full-stop forms.
 * `declared` translates one text through the function that a DeclaredChinese scope has put in
 * thread-local state. phrase_table_faults checks rules that the index relies on, such as one row
 * per text within an output.
 */
#include "core/agent/phrases.hpp"

#include <map>

namespace mirel {

namespace {

constexpr std::string_view kChineseStop = "。";

// Text that a sentence's full stop can follow: a word, a number, a closing
// bracket or quote (not a heading's colon, not an ellipsis).
bool ends_sentence(std::string_view en) {
    if (en.empty()) return false;
    const char c = en.back();
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ')' || c == '`' ||
           c == '"' || c == '\'';
}

}  // namespace

namespace {
// Kept per thread: a thread started inside a Chinese scope begins with no rows open and gets plain
// English from `declared`.
thread_local DeclaredRows open_rows = nullptr;
thread_local DeclaredSeen watcher = nullptr;
}  // namespace

// Saves the current rows even when `on` is false, since the destructor restores them regardless. A
// false `on` leaves an outer scope's rows open; it does not switch back to English. Nested scopes
// must end in reverse order.
DeclaredChinese::DeclaredChinese(bool on, DeclaredRows rows) : saved_(open_rows) {
    if (on) open_rows = rows;
}

DeclaredChinese::~DeclaredChinese() { open_rows = saved_; }

DeclaredRows declared_rows() { return open_rows; }

// Outside a scope `own_zh` is ignored too. Inside one, a text with no Chinese comes back
// unchanged, and the watcher is told so by a false last argument.
std::string declared(std::string_view text, std::string_view own_zh) {
    if (!open_rows) return std::string(text);
    std::optional<std::string_view> zh = own_zh.empty() ? open_rows(text) : own_zh;
    std::string shown(zh.value_or(text));
    if (watcher) watcher(text, shown, zh.has_value());
    return shown;
}

void watch_declared(DeclaredSeen seen) { watcher = seen; }

// "Done." with "完成。" gives "Done" with "完成", and the reverse. "Wait..." gives none, because its
// stem still ends in a stop.
std::optional<std::pair<std::string, std::string>> phrase_other_form(std::string_view en, std::string_view zh) {
    const bool en_stop = en.ends_with('.');
    if (en_stop != zh.ends_with(kChineseStop)) return std::nullopt;
    if (en_stop) {
        std::string_view stem = en.substr(0, en.size() - 1);
        if (!ends_sentence(stem) || zh.size() <= kChineseStop.size()) return std::nullopt;
        return std::pair{std::string(stem), std::string(zh.substr(0, zh.size() - kChineseStop.size()))};
    }
    if (!ends_sentence(en)) return std::nullopt;
    return std::pair{std::string(en) + ".", std::string(zh) + std::string(kChineseStop)};
}

PhraseIndex::PhraseIndex(std::initializer_list<std::span<const Phrase>> tables, unsigned uses, PhraseForms forms) {
    std::vector<const Phrase*> rows;
    for (auto table : tables)
        for (const auto& p : table) {
            if (!(p.uses & uses)) continue;
            // The tables hold each English text once (a test checks it), so the first row is the only one.
            if (!by_en_.emplace(p.en, p.zh).second) continue;
            by_id_.emplace(p.id, &p);
            by_text_.emplace(p.en.data(), &p);
            rows.push_back(&p);
        }
    // A second pass, begun once every chosen row is in by_en_, so that a derived form cannot take
    // the place of a row that stands later in the tables.
    for (const Phrase* p : rows) {
        pairs_.emplace_back(p->en, p->zh);
        if (forms == PhraseForms::Exact) continue;
        auto other = phrase_other_form(p->en, p->zh);
        // Both forms on rows of their own is a fault of the tables; the rows win.
        if (!other || by_en_.contains(other->first)) continue;
        // The maps keep views into these strings. A deque does not move its elements when it grows
        // at the end; a vector would, leaving the views dangling.
        std::string_view en = other_forms_.emplace_back(std::move(other->first));
        std::string_view zh = other_forms_.emplace_back(std::move(other->second));
        by_en_.emplace(en, zh);
        pairs_.emplace_back(en, zh);
        if (!p->sentence.empty() && p->sentence == en) {
            // Takes `p->sentence`, not the equal `en`, because by_text_ is keyed by the address of
            // the declared characters.
            const Phrase& s = sentences_.emplace_back(Phrase{p->id, p->sentence, zh, p->uses});
            by_text_.emplace(s.en.data(), &s);
        }
    }
}

std::optional<std::string_view> PhraseIndex::zh(std::string_view en) const {
    auto it = by_en_.find(en);
    if (it == by_en_.end()) return std::nullopt;
    return it->second;
}

const Phrase* PhraseIndex::row(std::string_view id) const {
    auto it = by_id_.find(id);
    return it == by_id_.end() ? nullptr : it->second;
}

const Phrase* PhraseIndex::row_of(std::string_view declared) const {
    auto it = by_text_.find(declared.data());
    // The size is compared because a shortened view of a row's text starts at the same address.
    return it == by_text_.end() || it->second->en.size() != declared.size() ? nullptr : it->second;
}

std::vector<std::string> phrase_table_faults(std::initializer_list<std::span<const Phrase>> tables) {
    std::vector<std::string> faults;
    std::map<std::string_view, std::vector<const Phrase*>> by_id;
    std::map<std::string_view, const Phrase*> by_en;
    std::map<std::string, std::string_view> stems;
    for (auto table : tables)
        for (const auto& p : table) {
            bool symbol = !p.id.empty();
            for (char c : p.id) symbol = symbol && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
            if (!symbol) faults.push_back("id is not a symbol: \"" + std::string(p.id) + "\"");
            auto& same_id = by_id[p.id];
            if (symbol)
                for (const Phrase* q : same_id) {
                    if (q->en != p.en) {
                        faults.push_back("id on two rows: " + std::string(p.id));
                        break;
                    }
                    // Rows of one id and text may coexist if no output reads both: uses 1 and 2
                    // share no bit, while 3 and 2 share bit 2 and are reported.
                    if (q->uses & p.uses) {
                        faults.push_back("English text on two rows: " + std::string(p.en));
                        break;
                    }
                }
            same_id.push_back(&p);
            if (p.en.empty()) {
                faults.push_back("empty English text: " + std::string(p.id));
            } else if (auto [it, first] = by_en.emplace(p.en, &p); !first) {
                // Reached when the English was seen before; the same id is left to the check
                // above, so only a differing one is reported here.
                if (it->second->id != p.id) faults.push_back("English text on two rows: " + std::string(p.en));
            } else if (auto [st, fresh] =
                           stems.emplace(std::string(p.en.substr(0, p.en.size() - (p.en.ends_with('.') ? 1 : 0))), p.en);
                       !fresh && st->second != p.en) {
                faults.push_back("one phrase on two rows: " + std::string(p.en));
            }
            if (p.zh.empty()) faults.push_back("empty Chinese text: " + std::string(p.id));
            if (!p.sentence.empty()) {
                auto other = phrase_other_form(p.en, p.zh);
                if (p.sentence != std::string(p.en) + "." || !other || other->first != p.sentence)
                    faults.push_back("sentence is not its row's text with a full stop: " + std::string(p.id));
            }
            if (!(p.uses & (kHelp | kRegistry | kInternal | kDrive)))
                faults.push_back("row read by no output: " + std::string(p.id));
        }
    return faults;
}

}  // namespace mirel
