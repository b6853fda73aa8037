#include "core/agent/parameter_view.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

namespace mirel {

namespace {

// The options a table may show: the visible ones of the command itself.
bool shown_option(const cli::ArgSpec& a) { return !a.hidden && !a.global; }

std::string_view option_name(const cli::ArgSpec& a) { return a.long_name.empty() ? a.id : a.long_name; }

const cli::ArgSpec* option_of(const ViewRow& r, std::span<const cli::ArgSpec> args, cli::ParameterSpelling spelling) {
    return r.own ? nullptr : cli::find_parameter(args, r.name, spelling);
}

bool is_left_out(const ParameterView& view, const cli::ArgSpec& a, std::span<const cli::ArgSpec> args,
                 cli::ParameterSpelling spelling) {
    return std::any_of(view.left_out.begin(), view.left_out.end(),
                       [&](std::string_view n) { return cli::find_parameter(args, n, spelling) == &a; });
}

ViewedParameter derived(const cli::ArgSpec& a) {
    return {option_name(a), a.shown_location(), a.required, a.help, a.help_zh, &a};
}

ViewedParameter resolved(const ViewRow& r, const cli::ArgSpec* a) {
    if (!a)
        return {r.name, r.location.value_or(cli::ParameterLocation::Flag), r.required.value_or(false), r.description,
                {}, nullptr};
    ViewedParameter p = derived(*a);
    p.name = r.name;
    if (r.location) p.location = *r.location;
    if (r.required) p.required = *r.required;
    if (!r.description.empty()) {
        p.description = r.description;
        p.description_zh = {};
    }
    return p;
}

}  // namespace

std::vector<ViewedParameter> viewed_parameters(const ParameterView& view, std::span<const cli::ArgSpec> args,
                                               cli::ParameterSpelling spelling) {
    std::vector<ViewedParameter> out;
    out.reserve(view.rows.size());
    for (const auto& r : view.rows) out.push_back(resolved(r, option_of(r, args, spelling)));
    if (view.listed_only) return out;
    const cli::ArgSpec* before = nullptr;
    for (const auto& a : args) {
        if (!shown_option(a) || is_left_out(view, a, args, spelling)) continue;
        auto here = [&](const cli::ArgSpec* o) {
            return std::find_if(out.begin(), out.end(), [&](const ViewedParameter& p) { return p.arg == o; });
        };
        if (here(&a) == out.end()) {
            auto at = before ? here(before) + 1 : out.begin();
            out.insert(at, derived(a));
        }
        before = &a;
    }
    return out;
}

std::vector<std::string> parameter_view_faults(const ParameterView& view, std::span<const cli::ArgSpec> args,
                                               cli::ParameterSpelling spelling) {
    std::vector<std::string> faults;
    std::set<const cli::ArgSpec*> named;
    for (const auto& r : view.rows) {
        const cli::ArgSpec* a = cli::find_parameter(args, r.name, spelling);
        if (r.own) {
            if (a) faults.push_back(fmt::format("row {} is marked as its own but names an option", r.name));
            continue;
        }
        if (!a) {
            faults.push_back(fmt::format("row {} names no option", r.name));
            continue;
        }
        if (!named.insert(a).second) faults.push_back(fmt::format("two rows name {}", r.name));
        if (!r.description.empty() && r.description == a->help)
            faults.push_back(fmt::format("row {} says its option's help again", r.name));
        if (r.location && *r.location == a->shown_location())
            faults.push_back(fmt::format("row {} says its option's location again", r.name));
        if (r.required && *r.required == a->required)
            faults.push_back(fmt::format("row {} says whether its option is required again", r.name));
    }
    if (view.listed_only && !view.left_out.empty())
        faults.push_back("a table of its listed rows only lists what it leaves out");
    for (auto n : view.left_out) {
        const cli::ArgSpec* a = cli::find_parameter(args, n, spelling);
        if (!a || !shown_option(*a)) faults.push_back(fmt::format("{} is left out but is no visible option", n));
        else if (named.contains(a)) faults.push_back(fmt::format("{} is left out and listed", n));
    }
    if (view.listed_only) return faults;
    // A row of no words of its own that the table would show there anyway.
    const auto names = [&](const ParameterView& v) {
        std::vector<std::string_view> out;
        for (const auto& p : viewed_parameters(v, args, spelling)) out.push_back(p.name);
        return out;
    };
    const auto whole = names(view);
    for (std::size_t i = 0; i < view.rows.size(); ++i) {
        const ViewRow& r = view.rows[i];
        const cli::ArgSpec* a = option_of(r, args, spelling);
        if (!a || !shown_option(*a) || !r.description.empty() || r.location || r.required || r.name != option_name(*a))
            continue;
        std::vector<ViewRow> rest(view.rows.begin(), view.rows.end());
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
        if (names({rest, view.left_out, false}) == whole)
            faults.push_back(fmt::format("row {} stands where its option would anyway", r.name));
    }
    return faults;
}

}  // namespace mirel
