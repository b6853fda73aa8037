#include "core/agent/views.hpp"

#include <nlohmann/json.hpp>

namespace mirel {

using nlohmann::json;

std::string_view config_value_source_name(ConfigValueSource s) {
    switch (s) {
        case ConfigValueSource::Shared: return "Shared";
        case ConfigValueSource::BinaryOverride: return "BinaryOverride";
        case ConfigValueSource::Derived: return "Derived";
        case ConfigValueSource::CredentialsFile: return "credentials_file";
        case ConfigValueSource::Unset: return "Unset";
    }
    return "Unset";
}

std::string_view record_enum_name(ConfigValueSource s) { return config_value_source_name(s); }

namespace {

template <class T>
const rec::Table<ConfigFieldView<T>>& field_view_table() {
    using R = ConfigFieldView<T>;
    static const rec::Table<R> t{"ConfigFieldView",
                                 {
                                     rec::field(&R::value, "value"),
                                     rec::field(&R::source, "source"),
                                 }};
    return t;
}

}  // namespace

const rec::Table<ConfigFieldView<std::string>>& record_table(rec::tag<ConfigFieldView<std::string>>) {
    return field_view_table<std::string>();
}
const rec::Table<ConfigFieldView<bool>>& record_table(rec::tag<ConfigFieldView<bool>>) {
    return field_view_table<bool>();
}
const rec::Table<ConfigFieldView<std::uint32_t>>& record_table(rec::tag<ConfigFieldView<std::uint32_t>>) {
    return field_view_table<std::uint32_t>();
}
const rec::Table<ConfigFieldView<std::uint64_t>>& record_table(rec::tag<ConfigFieldView<std::uint64_t>>) {
    return field_view_table<std::uint64_t>();
}

const rec::Table<ConfigProfileView>& record_table(rec::tag<ConfigProfileView>) {
    using R = ConfigProfileView;
    static const rec::Table<R> t{
        "ConfigProfileView",
        {
            rec::field(&R::profile_name, "profile_name"),
            rec::field(&R::binary, "binary"),
            rec::field(&R::region, "region"),
            rec::field(&R::endpoint, "endpoint"),
            rec::field(&R::auth_endpoint, "auth_endpoint").omit_when_absent(),
            rec::field(&R::ksn, "ksn").omit_when_absent(),
            rec::field(&R::idc, "idc").omit_when_absent(),
            rec::field(&R::cluster, "cluster").omit_when_absent(),
            rec::field(&R::addr_family, "addr_family").omit_when_absent(),
            rec::field(&R::control_endpoint, "control_endpoint").omit_when_absent(),
            rec::field(&R::checkpoint_dir, "checkpoint_dir"),
            rec::field(&R::batch_report_dir, "batch_report_dir"),
            rec::field(&R::batch_report_format, "batch_report_format"),
            rec::field(&R::progress_enabled, "progress_enabled"),
            rec::field(&R::checkpoint_threshold, "checkpoint_threshold"),
            rec::field(&R::batch_concurrency, "batch_concurrency"),
            rec::field(&R::list_concurrency, "list_concurrency"),
            rec::field(&R::multipart_concurrency, "multipart_concurrency"),
            rec::field(&R::progress_granularity, "progress_granularity"),
            rec::field(&R::overwrite_strategy, "overwrite_strategy"),
            rec::field(&R::max_retry_count, "max_retry_count"),
            rec::field(&R::requesttimeout, "requesttimeout"),
            rec::field(&R::connecttimeout, "connecttimeout"),
            rec::field(&R::maxconnections, "maxconnections"),
            rec::field(&R::access_key_id, "access_key_id"),
            rec::field(&R::secret_access_key, "secret_access_key"),
            rec::field(&R::security_token, "security_token"),
            rec::field(&R::auth_mode, "auth_mode").omit_when_absent(),
            rec::field(&R::access_token, "access_token").omit_when_absent(),
            rec::field(&R::refresh_token, "refresh_token").omit_when_absent(),
            rec::field(&R::account_id, "account_id").omit_when_absent(),
            rec::field(&R::default_instance, "default_instance").omit_when_absent(),
            rec::field(&R::default_space, "default_space").omit_when_absent(),
        }};
    return t;
}

const rec::Table<ConfigShowView>& record_table(rec::tag<ConfigShowView>) {
    using R = ConfigShowView;
    static const rec::Table<R> t{"ConfigShowView",
                                 {
                                     rec::field(&R::config_path, "config_path"),
                                     rec::field(&R::credentials_path, "credentials_path"),
                                     rec::field(&R::profiles, "profiles"),
                                 }};
    return t;
}

json to_value(ConfigValueSource s) { return std::string(config_value_source_name(s)); }
json to_value(const ConfigFieldView<std::string>& v) { return rec::to_json(v); }
json to_value(const ConfigFieldView<bool>& v) { return rec::to_json(v); }
json to_value(const ConfigFieldView<std::uint32_t>& v) { return rec::to_json(v); }
json to_value(const ConfigFieldView<std::uint64_t>& v) { return rec::to_json(v); }
json to_value(const ConfigProfileView& v) { return rec::to_json(v); }
json to_value(const ConfigShowView& v) { return rec::to_json(v); }

}  // namespace mirel
