/*
 * Hands out credentials from a source that is built from the CLI configuration on first use and
 * kept until it is no longer fresh. retrieve takes the lock and watches for exceptions,
 * retrieve_locked decides between reuse and rebuilding, and fetch_credentials serves the dynamic
 * sources. Stale sources are dropped whole, so changes to the configuration file are picked up at
 * the next rebuild.
 */
#include "norrix_auth/provider.hpp"

#include "norrix_auth/procedures.hpp"

namespace mirel::norrix {

struct CliProvider::State {
    std::optional<std::string> profile_name;
    std::optional<CredentialSource> source;
};

namespace {
// Marks the provider poisoned unless the call under the lock ended normally
// (a mutex here has no poisoning of its own).
class PoisonGuard {
public:
    explicit PoisonGuard(bool& flag) : flag_(flag) {}
    ~PoisonGuard() {
        if (armed_) flag_ = true;
    }
    void dismiss() { armed_ = false; }

private:
    bool& flag_;
    bool armed_ = true;
};
}  // namespace

CliProvider::CliProvider(std::optional<std::filesystem::path> config_path, std::optional<std::string> profile,
                         Context ctx)
    : ctx_(std::move(ctx)), state_(std::make_unique<State>()) {
    config_path_ = resolve_cli_config_path(ctx_, config_path);
    // An empty name counts as none, leaving the choice to select_profile_name.
    if (profile && !profile->empty()) profile_ = std::move(profile);
}

CliProvider::~CliProvider() = default;

std::expected<Credentials, CredentialError> CliProvider::retrieve() {
    std::lock_guard lock(mu_);
    if (poisoned_) return std::unexpected(CredentialError("CliCredentialsPoisoned", "credential state lock was poisoned"));
    // Declared after the lock and so destroyed before it, which means the flag is written while
    // the mutex is still held.
    PoisonGuard guard(poisoned_);
    auto r = retrieve_locked();
    // Also reached when r holds an error; only an exception leaves the guard armed, and each later
    // call then fails at the check above.
    guard.dismiss();
    return r;
}

Result<Credentials> CliProvider::retrieve_for_client() {
    auto r = retrieve();
    if (!r) return fail(to_cli_error(r.error()));
    return std::move(*r);
}

std::expected<Credentials, CredentialError> CliProvider::retrieve_locked() {
    State& st = *state_;
    if (st.source) {
        bool reuse = false;
        // A static source without an expiry never goes stale, and one with an expiry is still used
        // at that very instant.
        if (auto* s = std::get_if<StaticSource>(&*st.source))
            reuse = !s->expiry || ctx_.now() <= *s->expiry;
        else {
            auto& d = std::get<DynamicSource>(*st.source);
            reuse = is_fresh(d.kind, d.slot(), ctx_.now());
        }
        if (!reuse) st.source.reset();
    }
    if (!st.source) {
        auto cfg = load_cli_config(config_path_);
        if (!cfg) return std::unexpected(cfg.error());
        // Called only for its error, so find_profile must fail when the list is empty.
        if (cfg->profiles.empty()) return std::unexpected(find_profile(*cfg, config_path_, "").error());
        // Chosen once and kept across rebuilds, so later changes to the default profile do not
        // switch a running provider.
        if (!st.profile_name) st.profile_name = select_profile_name(ctx_, profile_, *cfg);
        auto profile = find_profile(*cfg, config_path_, *st.profile_name);
        if (!profile) return std::unexpected(profile.error());
        auto source = build_source(ctx_, *cfg, *profile, *st.profile_name, config_path_);
        if (!source) return std::unexpected(source.error());
        st.source = std::move(*source);
    }
    if (auto* s = std::get_if<StaticSource>(&*st.source)) return s->credentials;
    return fetch_credentials(ctx_, std::get<DynamicSource>(*st.source));
}

}  // namespace mirel::norrix
