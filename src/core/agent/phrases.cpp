#include "core/agent/phrases.hpp"

#include <set>

namespace mirel {

PhraseIndex::PhraseIndex(std::initializer_list<std::span<const Phrase>> tables, unsigned uses,
                         std::span<const PhraseWording> wording) {
    for (auto table : tables)
        for (const auto& p : table) {
            if (!(p.uses & uses)) continue;
            std::string_view zh = p.zh;
            for (const auto& w : wording)
                if (w.id == p.id) zh = w.zh;
            // The tables hold each English text once (a test checks it), so the first row is the only one.
            if (!by_en_.emplace(p.en, zh).second) continue;
            by_id_.emplace(p.id, &p);
            pairs_.emplace_back(p.en, zh);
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

std::vector<std::string> phrase_table_faults(std::initializer_list<std::span<const Phrase>> tables) {
    std::vector<std::string> faults;
    std::set<std::string_view> ids, ens;
    for (auto table : tables)
        for (const auto& p : table) {
            bool symbol = !p.id.empty();
            for (char c : p.id) symbol = symbol && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
            if (!symbol) faults.push_back("id is not a symbol: \"" + std::string(p.id) + "\"");
            else if (!ids.insert(p.id).second) faults.push_back("id on two rows: " + std::string(p.id));
            if (p.en.empty()) faults.push_back("empty English text: " + std::string(p.id));
            else if (!ens.insert(p.en).second) faults.push_back("English text on two rows: " + std::string(p.en));
            if (p.zh.empty()) faults.push_back("empty Chinese text: " + std::string(p.id));
            if (!(p.uses & (kHelp | kRegistry | kInternal | kDrive)))
                faults.push_back("row read by no output: " + std::string(p.id));
        }
    return faults;
}

}  // namespace mirel
