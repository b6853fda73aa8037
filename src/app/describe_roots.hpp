#pragma once
// `--describe` at the family roots, answered from the raw argument list when
// the parser cannot accept the line (a bare family word, missing arguments).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "app/family.hpp"
#include "app/help.hpp"

namespace mirel::app {

// Sources of command descriptions that later modules plug in (registry,
// internal edition, drive family). Each gives the describe value or nothing.
struct DescribeHooks {
    std::function<std::optional<nlohmann::json>(std::string_view label)> public_command;
    std::function<std::optional<nlohmann::json>(std::string_view label)> internal_command;
    std::function<std::optional<nlohmann::json>(std::string_view label)> filaro_command;
    // Each family's Chinese rendering of its describe answers: whole texts
    // under descriptive keys, from the family's own phrase rows.
    std::function<void(nlohmann::json&)> public_localize;
    std::function<void(nlohmann::json&)> internal_localize;
    std::function<void(nlohmann::json&)> filaro_localize;
    // The rows a family's declared texts read their Chinese from.
    DeclaredRows public_rows = nullptr;
    DeclaredRows filaro_rows = nullptr;
    DeclaredRows internal_rows = nullptr;
};
DescribeHooks& describe_hooks();

bool describe_internal_family(const Args& args);
bool describe_public_family(const Args& args);
bool describe_filaro_family(const Args& args);
std::optional<HelpLanguage> handle_root_describe(const Args& args);

bool is_public_group_label(std::string_view label);
nlohmann::json public_root_record();
nlohmann::json internal_root_record();
nlohmann::json filaro_root_record();

}  // namespace mirel::app
