#pragma once
// The one word list of each bucket-configuration and control-plane group:
// subcommand words in registration order, their about texts (en and zh) and
// the declaration of their arguments. The parser, help, describe and the
// group runners all read these rows.

#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "zub/cli/record_fields.hpp"

namespace mirel::zub::cli {

struct VerbRow {
    std::string_view word;
    Text about;
    std::string_view structure;  // the argument structure's name, its argument group
    ArgsDecl args;
};

struct LowLevelGroup {
    std::string_view word;
    std::string_view structure;  // "AclCommand"
    std::span<const VerbRow> verbs;
    std::string_view after_help{};  // "Examples:" block, or empty
    std::string_view after_help_zh{};  // its Chinese text when it is not an "Examples:" block
};

// The 29 bucket-configuration groups and the 8 control-plane groups, each in
// the order of the public command tree.
std::span<const LowLevelGroup> bucket_config_groups();
std::span<const LowLevelGroup> control_plane_groups();
const LowLevelGroup* find_low_level_group(std::string_view word);
const VerbRow* find_verb(const LowLevelGroup& group, std::string_view word);
// Exact, case-sensitive word test of a group's subcommands.
bool accepts_subcommand(const LowLevelGroup& group, std::string_view word);

}  // namespace mirel::zub::cli
