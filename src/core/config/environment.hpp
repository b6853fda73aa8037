#pragma once
// A snapshot of the process environment, so that settings code can be run
// by tests against a made-up environment without touching the process.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/agent/edition.hpp"

namespace mirel {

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

    // The configuration namespace of the run this snapshot serves; given by
    // the run, never read from a variable.
    ConfigBinary config_binary() const { return binary_; }
    void set_config_binary(ConfigBinary b) { binary_ = b; }

private:
    std::map<std::string, std::string, std::less<>> vars_;
    std::optional<std::filesystem::path> home_;
    ConfigBinary binary_ = ConfigBinary::Zub;
};

}  // namespace mirel
