#include "core/config/profile.hpp"

#include "core/config/secrets.hpp"

namespace mirel {

namespace {
template <class R>
void redact_creds(R& r) {
    if (r.access_key_id) r.access_key_id = redact_value(*r.access_key_id);
    for (OptText* v : {&r.secret_access_key, &r.security_token})
        if (*v) *v = redact_secret(**v);
}
}  // namespace

Profile Profile::redacted() const {
    Profile out = *this;
    redact_creds(out);
    if (out.zub) redact_creds(*out.zub);
    if (out.qo_zub) redact_creds(*out.qo_zub);
    if (out.zubvector) redact_creds(*out.zubvector);
    if (out.zubtable) redact_creds(*out.zubtable);
    if (out.filaro) redact_creds(*out.filaro);
    return out;
}

Profile& ConfigFile::get_or_insert_profile(const std::string& name) { return profiles[name]; }

Result<void> ConfigFile::save_to(const std::filesystem::path& path) const {
    return write_config_file(*this, config_dir_of(path), path);
}

std::vector<std::string> collect_profile_names(const ConfigFile& config) {
    std::vector<std::string> names;
    for (const auto& [name, p] : config.profiles) names.push_back(name);
    return names;
}

}  // namespace mirel
