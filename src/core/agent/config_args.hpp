#pragma once
// The arguments of the `config` command (init, show, set) as the command line
// gives them: plain records, so the argument tables declare them without
// depending on the configuration machinery that runs them.

#include <optional>
#include <string>

namespace mirel {

enum class ConfigActionKind { Init, Show, Set };

struct ConfigAction {
    ConfigActionKind kind = ConfigActionKind::Show;
    std::optional<std::string> profile;  // init: --profile
    std::string key;                     // set: KEY
    std::string value;                   // set: VALUE
};

struct ConfigCommand {
    std::optional<ConfigAction> action;
};

}  // namespace mirel
