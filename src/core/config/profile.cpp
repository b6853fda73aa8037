#include "core/config/profile.hpp"

#include "core/config/fields.hpp"
#include "core/config/secrets.hpp"

namespace mirel {

Profile Profile::merge(const Profile& lower, const Profile& upper) {
    Profile out = lower;
    for (const auto& f : fields::kProfile)
        std::visit([&](auto m) { if (upper.*m) out.*m = upper.*m; }, f.member);
    for (OptText Profile::*m : {&Profile::ksn, &Profile::idc, &Profile::cluster, &Profile::addr_family,
                                &Profile::control_endpoint, &Profile::account_id})
        if (upper.*m) out.*m = upper.*m;
    if (upper.zub) out.zub = upper.zub;
    if (upper.qo_zub) out.qo_zub = upper.qo_zub;
    if (upper.zubvector) out.zubvector = upper.zubvector;
    if (upper.zubtable) out.zubtable = upper.zubtable;
    if (upper.filaro) out.filaro = upper.filaro;
    return out;
}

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
