/*
 * Finds groups and their verbs by exact word with linear scans that return a null pointer when
 * nothing matches.
 */
#include "zub/cli/low_level_groups.hpp"

namespace mirel::zub::cli {

const LowLevelGroup* find_low_level_group(std::string_view word) {
    // The spans are copied, but g refers to the table row itself, so the returned pointer outlives
    // the loop.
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

}  // namespace mirel::zub::cli
