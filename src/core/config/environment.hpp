#pragma once
// A snapshot of the process environment, so that settings code can be run
// by tests against a made-up environment without touching the process.

#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/agent/edition.hpp"

namespace mirel {

struct GlobalArgs;

// The object-storage family's switches. The unified run sets the namespace
// around a command of that family, and the internal edition all three for
// its high-level commands; a user may set the two switches.
inline constexpr char kConfigBinaryVariable[] = "MIREL_ZUB_CONFIG_BINARY";
inline constexpr char kForceHierarchicalListingVariable[] = "MIREL_ZUB_FORCE_HIERARCHICAL_LISTING";
inline constexpr char kForceFnsDeleteVariable[] = "MIREL_ZUB_FORCE_FNS_DELETE";

class Environment {
public:
    Environment() = default;
    explicit Environment(const std::map<std::string, std::string>& vars) : vars_(vars.begin(), vars.end()) {}

    // Copies the whole process environment; the home directory is HOME, else
    // the password database entry of the current user.
    static Environment from_process();

    // A variable that is set and valid UTF-8; anything else is nothing.
    std::optional<std::string> get(std::string_view name) const;
    bool contains(std::string_view name) const;
    void set(std::string name, std::string value) { vars_[std::move(name)] = std::move(value); }
    void unset(const std::string& name) { vars_.erase(name); }

    // The user's home directory, if the system reports one.
    std::optional<std::filesystem::path> home() const;
    void set_home(std::optional<std::filesystem::path> home) { home_ = std::move(home); }

    // The configuration namespace the snapshot's MIREL_ZUB_CONFIG_BINARY
    // names; unset, unreadable or an unknown word reads as zub.
    ConfigBinary config_binary() const;
    void set_config_binary(ConfigBinary b);
    // The edition the snapshot's variables describe: its namespace, and each
    // switch on only when it holds exactly "1".
    EditionContext edition() const;

private:
    std::map<std::string, std::string, std::less<>> vars_;
    std::optional<std::filesystem::path> home_;
};

// Sets `vars` (name, value) for the run: in its snapshot `env`, among the
// variables the processes it starts get, and in the edition `g` works in,
// which becomes the one `env` then describes. Only the run's own thread
// calls it, before the command's work starts.
void set_run_variables(GlobalArgs& g, Environment& env,
                       std::initializer_list<std::pair<const char*, std::string_view>> vars);

}  // namespace mirel
