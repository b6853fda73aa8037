#pragma once
// Configuration keys of `config set`: aliases, value parsers, setters and the
// completion of a typed key into a key path.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/environment.hpp"
#include "core/config/profile.hpp"
#include "core/support/error.hpp"

namespace mirel {

std::string normalize_config_key(std::string_view key);
Result<bool> parse_bool_value(std::string_view value);
Result<std::uint32_t> parse_unsigned_value(std::string_view value, std::string_view field);
Result<std::uint64_t> parse_positive_value(std::string_view value, std::string_view field);
Result<std::string> parse_qo_zub_auth_mode(std::string_view value);
Result<std::string> parse_filaro_auth_mode(std::string_view value);

Result<void> set_profile_key(Profile& profile, std::string_view field, std::string_view value);
Result<void> set_zub_override_key(ZubOverride& section, std::string_view field, std::string_view value,
                                  bool is_qo_zub);
Result<void> set_service_override_key(ZubServiceOverride& section, std::string_view section_word,
                                      std::string_view field, std::string_view value);
Result<void> set_filaro_override_key(FilaroOverride& section, std::string_view field, std::string_view value);

// Checks a typed key against the profile and the running family, and
// completes it to (profile, field) or (profile, section, field).
Result<std::vector<std::string>> validate_config_set_key(std::string_view key, const std::string& profile,
                                                         const Environment& env);

}  // namespace mirel
