#pragma once
// The `config show` view record. The object-listing records it sits beside
// (ListObjectsResponse, ListVersionsResponse) are the decoded reply records of
// zub/domain/records.hpp, printed unchanged; only their table columns are here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/support/record.hpp"

namespace mirel {

// Where a shown configuration value came from.
enum class ConfigValueSource { Shared, BinaryOverride, Derived, CredentialsFile, Unset };

// "Shared", "BinaryOverride", "Derived", "credentials_file", "Unset".
std::string_view config_value_source_name(ConfigValueSource s);

template <class T>
struct ConfigFieldView {
    std::optional<T> value;  // null when no value was found
    ConfigValueSource source = ConfigValueSource::Unset;
};

struct ConfigProfileView {
    std::string profile_name;
    std::string binary;
    ConfigFieldView<std::string> region;
    ConfigFieldView<std::string> endpoint;
    std::optional<ConfigFieldView<std::string>> auth_endpoint;  // left out when absent
    // Left out when unset: no value and source Unset.
    ConfigFieldView<std::string> ksn;
    ConfigFieldView<std::string> idc;
    ConfigFieldView<std::string> cluster;
    ConfigFieldView<std::string> addr_family;
    ConfigFieldView<std::string> control_endpoint;
    ConfigFieldView<std::string> checkpoint_dir;
    ConfigFieldView<std::string> batch_report_dir;
    ConfigFieldView<std::string> batch_report_format;
    ConfigFieldView<bool> progress_enabled;
    ConfigFieldView<std::string> checkpoint_threshold;
    ConfigFieldView<std::uint64_t> batch_concurrency;
    ConfigFieldView<std::uint64_t> list_concurrency;
    ConfigFieldView<std::uint64_t> multipart_concurrency;
    ConfigFieldView<std::string> progress_granularity;
    ConfigFieldView<std::string> overwrite_strategy;
    ConfigFieldView<std::uint32_t> max_retry_count;
    ConfigFieldView<std::uint64_t> requesttimeout;
    ConfigFieldView<std::uint64_t> connecttimeout;
    ConfigFieldView<std::uint64_t> maxconnections;
    // Display forms only: the builder redacts before filling these.
    ConfigFieldView<std::string> access_key_id;
    ConfigFieldView<std::string> secret_access_key;
    ConfigFieldView<std::string> security_token;
    // Left out when absent.
    std::optional<ConfigFieldView<std::string>> auth_mode;
    std::optional<ConfigFieldView<std::string>> access_token;
    std::optional<ConfigFieldView<std::string>> refresh_token;
    std::optional<ConfigFieldView<std::string>> account_id;
    std::optional<ConfigFieldView<std::string>> default_instance;
    std::optional<ConfigFieldView<std::string>> default_space;
};

struct ConfigShowView {
    std::string config_path;
    std::string credentials_path;
    std::vector<ConfigProfileView> profiles;
};

// Table columns the object listings print with.
inline constexpr std::string_view kListObjectsColumns[] = {"key", "size", "last_modified", "storage_class", "etag"};
inline constexpr std::string_view kListVersionsColumns[] = {"key",           "version_id", "size",
                                                            "last_modified", "is_latest",  "storage_class"};

// Field tables. The five members marked "left out when unset" are skipped by
// the framework's absence test below (no value and source Unset).
std::string_view record_enum_name(ConfigValueSource s);
template <class T>
bool absent_of(const ConfigFieldView<T>& v) {
    return !v.value && v.source == ConfigValueSource::Unset;
}
const rec::Table<ConfigFieldView<std::string>>& record_table(rec::tag<ConfigFieldView<std::string>>);
const rec::Table<ConfigFieldView<bool>>& record_table(rec::tag<ConfigFieldView<bool>>);
const rec::Table<ConfigFieldView<std::uint32_t>>& record_table(rec::tag<ConfigFieldView<std::uint32_t>>);
const rec::Table<ConfigFieldView<std::uint64_t>>& record_table(rec::tag<ConfigFieldView<std::uint64_t>>);
const rec::Table<ConfigProfileView>& record_table(rec::tag<ConfigProfileView>);
const rec::Table<ConfigShowView>& record_table(rec::tag<ConfigShowView>);

nlohmann::json to_value(ConfigValueSource s);
nlohmann::json to_value(const ConfigFieldView<std::string>& v);
nlohmann::json to_value(const ConfigFieldView<bool>& v);
nlohmann::json to_value(const ConfigFieldView<std::uint32_t>& v);
nlohmann::json to_value(const ConfigFieldView<std::uint64_t>& v);
nlohmann::json to_value(const ConfigProfileView& v);
nlohmann::json to_value(const ConfigShowView& v);

}  // namespace mirel
