#include "zub/cli/low_level_groups.hpp"

namespace mirel::zub::cli {

const LowLevelGroup* find_low_level_group(std::string_view word) {
    for (auto groups : {bucket_config_groups(), control_plane_groups()})
        for (const auto& g : groups)
            if (g.word == word) return &g;
    return nullptr;
}

const VerbRow* find_verb(const LowLevelGroup& group, std::string_view word) {
    for (const auto& v : group.verbs)
        if (v.word == word) return &v;
    return nullptr;
}

bool accepts_subcommand(const LowLevelGroup& group, std::string_view word) { return find_verb(group, word) != nullptr; }

std::vector<std::pair<std::string_view, std::string_view>> low_level_phrases_zh() {
    std::vector<Text> texts;
    for (auto groups : {bucket_config_groups(), control_plane_groups()})
        for (const auto& g : groups)
            for (const auto& v : g.verbs) {
                texts.push_back(v.about);
                v.args.texts(texts);
            }
    std::vector<std::pair<std::string_view, std::string_view>> out;
    for (const auto& t : texts) {
        bool seen = false;
        for (const auto& [en, zh] : out) seen = seen || en == t.en;
        if (!seen) out.emplace_back(t.en, t.zh);
    }
    return out;
}

}  // namespace mirel::zub::cli
