#include "core/config/profile.hpp"

#include "core/config/secrets.hpp"

namespace mirel {

std::string_view config_binary_name(ConfigBinary b) {
    switch (b) {
        case ConfigBinary::Zub: return "zub";
        case ConfigBinary::QoZub: return "qo-zub";
        case ConfigBinary::ZubVector: return "zubvector";
        case ConfigBinary::ZubTable: return "zubtable";
        case ConfigBinary::Filaro: return "filaro";
    }
    return "zub";
}

std::optional<ConfigBinary> parse_config_binary(std::string_view w) {
    if (w == "zub") return ConfigBinary::Zub;
    if (w == "qo-zub" || w == "qo_zub" || w == "qozub") return ConfigBinary::QoZub;
    if (w == "zubvector" || w == "zubvectors") return ConfigBinary::ZubVector;
    if (w == "zubtable" || w == "zubtables") return ConfigBinary::ZubTable;
    if (w == "filaro") return ConfigBinary::Filaro;
    return std::nullopt;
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
