#include "core/config/environment.hpp"

#include <pwd.h>
#include <unistd.h>

#include "core/agent/global_args.hpp"
#include "core/config/io_errors.hpp"
#include "core/support/utf8.hpp"

extern char** environ;

namespace mirel {

Environment Environment::from_process() {
    Environment env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view kv(*e);
        auto eq = kv.find('=');
        if (eq == std::string_view::npos) continue;
        env.vars_.emplace(std::string(kv.substr(0, eq)), std::string(kv.substr(eq + 1)));
    }
    if (auto h = env.get("HOME"); h && !h->empty()) {
        env.home_ = *h;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) {
        env.home_ = pw->pw_dir;
    }
    return env;
}

std::optional<std::string> Environment::get(std::string_view name) const {
    auto it = vars_.find(name);
    if (it == vars_.end() || !utf8::valid(it->second)) return std::nullopt;
    return it->second;
}

bool Environment::contains(std::string_view name) const { return vars_.find(name) != vars_.end(); }

ConfigBinary Environment::config_binary() const {
    auto v = get(kConfigBinaryVariable);
    return v ? parse_config_binary(*v).value_or(ConfigBinary::Zub) : ConfigBinary::Zub;
}

void Environment::set_config_binary(ConfigBinary b) { set(kConfigBinaryVariable, std::string(config_binary_name(b))); }

EditionContext Environment::edition() const {
    EditionContext e;
    e.config_binary = config_binary();
    e.hierarchical_listing = get(kForceHierarchicalListingVariable) == "1";
    e.fns_delete = get(kForceFnsDeleteVariable) == "1";
    e.copy_source = e.internal() ? CopySourceForm::Internal : CopySourceForm::Public;
    return e;
}

void set_run_variables(GlobalArgs& g, Environment& env,
                       std::initializer_list<std::pair<const char*, std::string_view>> vars) {
    for (const auto& [name, value] : vars) {
        env.set(name, std::string(value));
        g.child_env[name] = std::string(value);
    }
    g.edition = env.edition();
}

std::optional<std::filesystem::path> Environment::home() const {
    if (home_) return home_;
    if (auto h = get("HOME"); h && !h->empty()) return std::filesystem::path(*h);
    return std::nullopt;
}

}  // namespace mirel
