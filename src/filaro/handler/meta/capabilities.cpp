// `qo-filaro capabilities`: five views of the drive registry, with --group,
// --layer and a fuzzy --search.
#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/envelope.hpp"
#include "core/support/similarity.hpp"
#include "filaro/cli/command_decl.hpp"
#include "filaro/handler/shared/output.hpp"
#include "filaro/handler/meta/utilities.hpp"

namespace mirel::filaro {

namespace {

using nlohmann::json;
using Rows = std::vector<const FilaroRegistryEntry*>;

constexpr double kThreshold = 0.85;

std::string underscored(std::string_view s) {
    std::string o(s);
    std::replace(o.begin(), o.end(), '-', '_');
    return o;
}

bool group_matches(const FilaroRegistryEntry& r, std::string_view filter) {
    const std::string q = normalize_capability_key(filter);
    if (q == normalize_capability_key(r.group) || q == normalize_capability_key(r.layer) ||
        q == normalize_capability_key(r.domain))
        return true;
    const bool utility = r.layer == "utility";
    return utility && (q == "utilities" || q == "capabilities_utilities");
}

bool layer_matches(const FilaroRegistryEntry& r, std::string_view filter) {
    return normalize_capability_key(r.layer) == normalize_capability_key(filter);
}

std::vector<std::string_view> candidates(const FilaroRegistryEntry& r) {
    std::vector<std::string_view> c{r.command, r.description};
    c.insert(c.end(), r.api_actions.begin(), r.api_actions.end());
    return c;
}

json capability_groups(const Rows& rows) {
    json out = json::array();
    for (const auto& g : cli::command_groups()) {
        json commands = json::array();
        for (const auto* r : rows)
            if (r->layer == g.layer || r->group == g.label) commands.push_back(r->command);
        if (commands.empty()) continue;
        const std::string id = g.layer == "utility" ? "utilities" : underscored(g.layer);
        out.push_back({{"name", g.label},
                       {"group", id},
                       {"command", g.command},
                       {"layer", underscored(g.layer)},
                       {"category", id},
                       {"description", g.description},
                       {"implemented", true},
                       {"command_count", commands.size()},
                       {"commands", std::move(commands)}});
    }
    return out;
}

json capability_command_nodes(const Rows& rows) {
    json out = json::array();
    for (const auto* r : rows) {
        json params = json::array();
        for (const auto& p : r->parameters) params.push_back(serialize_filaro_registry_parameter(p));
        out.push_back({{"name", r->domain},
                       {"command", r->command},
                       {"layer", underscored(r->layer)},
                       {"category", r->layer == "utility" ? std::string("utilities") : std::string(r->layer)},
                       {"description", r->description},
                       {"supports_help", true},
                       {"supports_describe", true},
                       {"implemented", true},
                       {"parameters", std::move(params)},
                       {"subcommands", json::array()}});
    }
    return out;
}

json capability_search_hits(const cli::CapabilitiesArgs& a, const Rows& rows) {
    json out = json::array();
    if (!a.search) return out;
    for (const auto* r : rows) {
        double score = capability_match_score(*a.search, candidates(*r));
        if (score >= kThreshold)
            out.push_back({{"kind", "capability"}, {"command", r->command}, {"score", score},
                           {"matched_field", "command_or_api"}});
    }
    return out;
}

json high_level_semantics() {
    json out = json::object();
    for (const auto& d : cli::command_decls())
        if (d.high_level && !d.high_level->semantics.empty()) {
            json lines = json::array();
            for (auto line : d.high_level->semantics) lines.push_back(line);
            out[std::string(d.word)] = std::move(lines);
        }
    return out;
}

std::optional<std::vector<std::string>> columns_for(std::string_view view) {
    if (view == "groups")
        return std::vector<std::string>{"name", "group", "command", "layer", "description", "implemented",
                                        "command_count"};
    if (view == "compact" || view == "full" || view == "tree")
        return std::vector<std::string>{"command",     "group",      "layer",       "description",
                                        "risk_level",  "destructive", "supports_dry_run", "supports_force"};
    return std::nullopt;
}

}  // namespace

double capability_match_score(std::string_view query, const std::vector<std::string_view>& fields) {
    const std::string q = text::lower_case(query);
    double best = 0.0;
    for (auto f : fields) {
        const std::string v = text::lower_case(f);
        double s = v == q                             ? 1.0
                   : v.find(q) != std::string::npos ? 0.92
                   : v.empty()                       ? 0.0
                                                     : text::jaro_winkler(q, v);
        if (s > best) best = s;
    }
    return best;
}

std::vector<const FilaroRegistryEntry*> select_capability_rows(const cli::CapabilitiesArgs& a) {
    std::vector<std::pair<const FilaroRegistryEntry*, double>> kept;
    for (const auto& r : filaro_registry()) {
        if (a.group && !group_matches(r, *a.group)) continue;
        if (a.layer && !layer_matches(r, *a.layer)) continue;
        double score = a.search ? capability_match_score(*a.search, candidates(r)) : 1.0;
        if (score >= kThreshold) kept.emplace_back(&r, score);
    }
    if (a.search)
        std::stable_sort(kept.begin(), kept.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
    Rows out;
    for (const auto& [r, s] : kept) out.push_back(r);
    return out;
}

Result<json> filaro_capabilities_data(const cli::CapabilitiesArgs& a) {
    const Rows rows = select_capability_rows(a);
    json groups = capability_groups(rows), hits = capability_search_hits(a, rows), nodes = capability_command_nodes(rows);
    const std::string& v = a.view;
    json d = {{"tool", "qo-filaro"},
              {"version", "1.0.2"},
              {"service_name", "zqd"},
              {"view", v == "tree" ? std::string("full") : v},
              {"groups", std::move(groups)},
              {"search_scores", std::move(hits)},
              {"capabilities", json::array()},
              {"commands", json::array()}};
    if (v == "groups") {
        d["uri_form"] = "filaro://instance/space/folder/file";
        d["high_level_semantics"] = high_level_semantics();
    } else if (v == "text") {
        json lines = json::array();
        for (const auto* r : rows) lines.push_back(fmt::format("{} [{}] - {}", r->command, r->risk_level, r->description));
        d["lines"] = std::move(lines);
    } else if (v == "compact") {
        for (const auto* r : rows) d["capabilities"].push_back(capability_row_json(*r));
        d["commands"] = std::move(nodes);
    } else if (v == "full" || v == "tree") {
        for (const auto* r : rows) d["capabilities"].push_back(full_capability_record(*r));
        d["commands"] = std::move(nodes);
        d["uri_form"] = "filaro://instance/space/folder/file";
        d["parameters"] = {{"instance", "Filaro instance identifier"},
                           {"space", "Space within the instance"},
                           {"folder", "Folder path within the space"},
                           {"file", "File name within the folder"}};
        d["high_level_semantics"] = high_level_semantics();
    } else {
        return fail(CliError::validation(
            fmt::format("unsupported capabilities view '{}': expected groups, text, compact, full, or tree", v)));
    }
    return d;
}

Result<int> filaro_capabilities(const GlobalArgs& g, const cli::CapabilitiesArgs& a) {
    auto data = filaro_capabilities_data(a);
    if (!data) return fail(data.error());
    TableColumns columns = std::nullopt;
    if (!g.query) columns = columns_for(a.view);
    auto r = emit_filaro_result(g, to_value(Envelope::make_success("qo-filaro capabilities", std::move(*data))), columns);
    if (!r) return fail(r.error());
    return 0;
}

}  // namespace mirel::filaro
