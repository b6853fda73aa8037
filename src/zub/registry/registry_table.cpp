// The curated capability rows, read from the command declarations.
#include "zub/registry/registry_table.hpp"

#include <algorithm>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "core/agent/phrases.hpp"
#include "zub/cli/command_decl.hpp"

namespace mirel::zub::registry {

namespace {

// Copies the views unchanged, for words that are the same in both languages, such as API names and
// example commands.
std::vector<std::string> texts(std::span<const std::string_view> t) { return {t.begin(), t.end()}; }

// Each text passes through declared(), so the result depends on the language open at the time of
// the call. This is why registry_entries keeps separate lists.
std::vector<std::string> declared_texts(std::span<const std::string_view> t) {
    std::vector<std::string> out;
    for (auto x : t) out.push_back(declared(x));
    return out;
}

// An empty declaration means absent, and it ends up as null in the JSON form. The test is made on
// the declared text, before the lookup.
std::optional<std::string> optional_declared(std::string_view t) {
    return t.empty() ? std::nullopt : std::optional<std::string>(declared(t));
}

std::optional<std::string> optional_text(std::string_view t) {
    return t.empty() ? std::nullopt : std::optional<std::string>(t);
}

// Joins the command word and the verb: "object" with "upload" gives "qo-zub object upload", and an
// empty verb leaves "qo-zub" and the word alone. The group is the word in both cases. Prose goes
// through declared(), while names, methods and examples are copied as written.
RegistryEntry entry_of(const cli::CommandDecl& d, const cli::CapabilityDecl& c) {
    RegistryEntry e;
    e.command = "qo-zub " + std::string(d.word);
    if (!c.verb.empty()) e.command += " " + std::string(c.verb);
    e.group = std::string(d.word);
    e.layer = c.layer;
    e.description = declared(c.description);
    e.risk_level = c.risk;
    e.apis = texts(c.apis);
    e.endpoint_kind = optional_text(c.endpoint_kind);
    e.method = optional_text(c.method);
    e.supports_describe = c.supports_describe;
    e.supports_dry_run = c.supports_dry_run;
    e.supports_force = c.supports_force;
    e.supports_pipe = c.supports_pipe;
    for (const auto& p : cli::capability_parameters(d, c))
        e.parameters.push_back({std::string(p.name), declared(p.description, p.description_zh), p.location, p.required});
    e.body_contract = optional_declared(c.body_contract);
    e.consistency_guards = declared_texts(c.guards);
    e.examples = texts(c.examples);
    e.related_commands = texts(c.related);
    return e;
}

// Flattens the commands' capabilities and puts them in their declared order, which need not follow
// the order of the commands. The order values should be distinct, since std::sort leaves equal
// ones in no particular order.
std::vector<RegistryEntry> build_entries() {
    std::vector<std::pair<std::uint8_t, RegistryEntry>> rows;
    for (const auto& d : cli::command_decls())
        for (const auto& c : d.capability()) rows.emplace_back(c.order, entry_of(d, c));
    // Compares the order number alone; RegistryEntry has no ordering, so the pair's own comparison
    // would not compile.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<RegistryEntry> out;
    for (auto& r : rows) out.push_back(std::move(r.second));
    return out;
}

}  // namespace

const std::vector<RegistryEntry>& registry_entries() {
    // Built once for each language the declared texts are read in.
    static std::mutex m;
    // Keyed by the row lookup in force, which stands for the language. A map keeps its elements in
    // place when another language is added, so references handed out earlier stay valid.
    static std::map<DeclaredRows, std::vector<RegistryEntry>> entries;
    // Held while the list is built, so a second thread waits for the finished list. build_entries
    // must not lead back here, because this mutex cannot be locked twice by one thread. Callers
    // read the returned list without the lock, which works as a built list is not changed again.
    std::lock_guard lock(m);
    auto [it, fresh] = entries.try_emplace(declared_rows());
    if (fresh) it->second = build_entries();
    return it->second;
}

const std::vector<std::string>& output_formats() {
    static const std::vector<std::string> formats = {"json", "xml", "yaml", "csv", "table", "markdown"};
    return formats;
}

bool is_destructive(RiskLevel r) { return r == RiskLevel::High || r == RiskLevel::Critical; }

nlohmann::json to_value(const RegistryParameter& p) {
    return nlohmann::json{{"name", p.name},
                          {"location", std::string(parameter_location_name(p.location))},
                          {"required", p.required},
                          {"description", p.description}};
}

nlohmann::json to_value(const RegistryEntry& e) {
    using nlohmann::json;
    // An absent value is written as null rather than left out, so the keys of a row do not vary.
    auto opt = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
    // Starts as an array, so a command without parameters gives [] and not null.
    json params = json::array();
    for (const auto& p : e.parameters) params.push_back(to_value(p));
    return json{{"command", e.command},
                {"group", e.group},
                {"layer", std::string(command_layer_name(e.layer))},
                {"description", e.description},
                {"risk_level", std::string(risk_level_name(e.risk_level))},
                {"apis", e.apis},
                {"endpoint_kind", opt(e.endpoint_kind)},
                {"method", opt(e.method)},
                {"supports_describe", e.supports_describe},
                {"supports_dry_run", e.supports_dry_run},
                {"supports_force", e.supports_force},
                {"supports_pipe", e.supports_pipe},
                {"supports_output_formats", output_formats()},
                {"parameters", std::move(params)},
                {"body_contract", opt(e.body_contract)},
                {"consistency_guards", e.consistency_guards},
                {"examples", e.examples},
                {"related_commands", e.related_commands}};
}

}  // namespace mirel::zub::registry
