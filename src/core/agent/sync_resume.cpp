#include "core/agent/sync_resume.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/introspect.hpp"

namespace mirel {

namespace {

std::vector<std::string> option_words(std::string_view long_name, const std::optional<std::string>& value) {
    std::string flag = "--" + std::string(long_name);
    if (!value) return {flag};
    // A value the parser would take for an option of its own, or no value
    // at all, stays joined to its name.
    if (value->empty() || value->starts_with('-')) return {flag + "=" + *value};
    return {flag, *value};
}

// A URL that carries a password in its user part ("scheme://user:pw@host"):
// printed again it would show the password in the clear.
bool holds_url_password(std::string_view value) {
    const auto scheme = value.find("://");
    if (scheme == std::string_view::npos) return false;
    std::string_view authority = value.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const auto at = authority.rfind('@');
    return at != std::string_view::npos && authority.substr(0, at).find(':') != std::string_view::npos;
}

}  // namespace

support::SyncResume sync_resume(std::string label, std::span<const cli::ArgSpec> sync_args, std::string source,
                                std::string destination, std::span<const GivenOption> given) {
    support::SyncResume r{std::move(label), std::move(source), std::move(destination), {}, {}, {}};
    std::vector<std::string_view> said;  // the sync's options given so far
    auto given_itself = [&](std::string_view long_name) {
        return std::ranges::any_of(given, [&](const GivenOption& o) {
            return o.arg->rerun_as.empty() && o.arg->long_name == long_name;
        });
    };
    for (const auto& o : given) {
        const cli::ArgSpec& a = *o.arg;
        if (a.positional() || a.rerun == cli::Rerun::Omit) continue;
        const std::string name = "--" + std::string(a.long_name);
        if (a.rerun == cli::Rerun::Secret || std::ranges::any_of(o.values, holds_url_password)) {
            r.secrets.push_back(name);
            continue;
        }
        std::string_view as = a.long_name;
        std::optional<std::string> fixed;  // the value `rerun_as` names
        bool takes = a.takes_value();
        if (!a.rerun_as.empty()) {
            const auto eq = a.rerun_as.find('=');
            as = a.rerun_as.substr(0, eq);
            takes = eq != std::string_view::npos;
            if (takes) fixed = std::string(a.rerun_as.substr(eq + 1));
            // The option itself, given as well, is what the run went by.
            if (given_itself(as) || std::ranges::find(said, as) != said.end()) continue;
        }
        const cli::ArgSpec* s = a.global ? &a : cli::find_parameter(sync_args, as);
        if (!s || s->positional() || s->takes_value() != takes) {
            r.uncarried.push_back(name);
            continue;
        }
        said.push_back(s->long_name);
        if (!takes) r.options.push_back(option_words(s->long_name, std::nullopt));
        else if (fixed) r.options.push_back(option_words(s->long_name, fixed));
        else
            for (const auto& v : o.values) r.options.push_back(option_words(s->long_name, v));
    }
    return r;
}

}  // namespace mirel
