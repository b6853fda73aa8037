/*
 * Gives each test its own temporary home directory and an Environment whose HOME variable and home
 * path both point at it. The path helpers and the write helpers use the same .zub names, so a
 * written file is found by its path.
 */
#pragma once
// A temporary HOME with an Environment pointing at it.

#include <gtest/gtest.h>

#include "core/config/environment.hpp"
#include "support/test_support.hpp"

namespace mirel::test {

class ConfigHome : public ::testing::Test {
protected:
    ConfigHome() {
        env.set("HOME", home.path().string());
        env.set_home(home.path());
    }
    std::filesystem::path zub_dir() const { return home.path() / ".zub"; }
    std::filesystem::path config_file() const { return zub_dir() / "config.toml"; }
    std::filesystem::path credentials_file() const { return zub_dir() / "credentials.toml"; }
    void write_config(const std::string& text) const { home.write(".zub/config.toml", text); }
    void write_credentials(const std::string& text) const { home.write(".zub/credentials.toml", text); }

    TempDir home;
    Environment env;
};

}  // namespace mirel::test
