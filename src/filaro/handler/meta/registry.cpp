// The drive command registry: data rows and their JSON forms.
#include "filaro/handler/meta/registry.hpp"

#include "cli/introspect.hpp"
#include "core/mcp/typed_tool.hpp"

#include <algorithm>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "core/agent/describe.hpp"
#include "core/agent/phrases.hpp"
#include "core/support/replace.hpp"
#include "core/support/utf8.hpp"
#include "filaro/cli/args.hpp"

namespace mirel::filaro {

namespace {

using SV = std::string_view;


// Built once, on the first call, by the lambda that initialises the static. Nothing changes the
// vector afterwards, so the pointers and spans the lookups hand out stay valid while the program
// runs.
const std::vector<FilaroRegistryEntry>& rows() {
    static const std::vector<FilaroRegistryEntry> r = [] {
        // Owns the text behind each entry's `command`, which is only a string_view. As a plain
        // local it would die when the lambda returns and leave those views dangling.
        static std::vector<std::string> commands;
        const auto decls = cli::command_decls();
        // Sized before the loop so that push_back never reallocates. Short text is commonly stored
        // inside the string object itself, so moving the strings would invalidate the views taken
        // in earlier rounds.
        commands.reserve(decls.size());
        std::vector<FilaroRegistryEntry> out;
        for (const auto& d : decls) {
            commands.push_back("qo-filaro " + std::string(d.word));
            const auto& group = cli::command_group(d.group);
            // Values go to the members of FilaroRegistryEntry by position, so both orders must
            // change together; swapped booleans would still compile.
            out.push_back({commands.back(), d.word, group.label, group.layer,
                           d.registry_description, risk_level_name(d.risk), d.destructive(), d.supports_force,
                           d.supports_dry_run, d.apis, cli::parameter_rows(d), d.examples});
        }
        return out;
    }();
    return r;
}

nlohmann::json texts(std::span<const SV> items) {
    auto a = nlohmann::json::array();
    for (auto i : items) a.push_back(i);
    return a;
}

}  // namespace

std::span<const FilaroRegistryEntry> filaro_registry() { return rows(); }

const FilaroRegistryEntry* filaro_command_registry(std::string_view command) {
    for (const auto& r : rows())
        if (r.command == command) return &r;
    return nullptr;
}

std::vector<std::string> filaro_command_words() {
    std::vector<std::string> w;
    for (const auto& r : rows()) w.emplace_back(r.domain);
    std::sort(w.begin(), w.end());
    // unique drops only neighbouring repeats, so it depends on the sort above.
    w.erase(std::unique(w.begin(), w.end()), w.end());
    return w;
}

std::string normalize_capability_key(std::string_view text) {
    std::string out;
    // Set by a separator, but the underscore is written only when the next kept character arrives
    // and `out` already has text. For "--A  b-" the leading hyphens add nothing before "a", the
    // two spaces become one "_" before "b", and the last hyphen is never written: "a_b".
    bool pending = false;
    for (unsigned char c : text) {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) {
            pending = true;
            continue;
        }
        if (pending && !out.empty()) out += '_';
        pending = false;
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return out;
}

// The mapping cannot be undone, because a space and a hyphen give the same underscore. Callers
// that start from a tool name therefore convert each row's command and compare.
std::string mcp_tool_name(std::string_view command) {
    std::string s(command);
    std::replace(s.begin(), s.end(), ' ', '_');
    std::replace(s.begin(), s.end(), '-', '_');
    return s;
}

std::string filaro_example_prefix() {
    const char* v = std::getenv("MIREL_FILARO_EXAMPLE_PREFIX");
    if (v && utf8::valid(v)) return v;
    return "qo-filaro-cli";
}

std::string public_filaro_command(std::string_view text) {
    // The space that ends each lead keeps "qo-filaro " from matching "qo-filaro-cli ls", so at
    // most one lead fits a text.
    for (SV lead : {SV("qo-filaro "), SV("qo-filaro-cli "), SV("mirel-cli qo-filaro ")})
        if (text.starts_with(lead)) return filaro_example_prefix() + " " + std::string(text.substr(lead.size()));
    return std::string(text);
}

std::string command_usage_line(std::string_view text) {
    const std::string p = filaro_example_prefix() + " ";
    std::string s(text);
    // A bare "qo-filaro " is replaced here only right after a pipe, because elsewhere it may be
    // the tail of "mirel-cli qo-filaro ". The one that opens the line is left to
    // public_filaro_command. With the default prefix, "qo-filaro ls | qo-filaro cp" first becomes
    // "qo-filaro ls | qo-filaro-cli cp" and finally "qo-filaro-cli ls | qo-filaro-cli cp".
    support::replace_all(s, " | qo-filaro ", " | " + p);
    support::replace_all(s, "qo-filaro-cli ", p);
    support::replace_all(s, "mirel-cli qo-filaro ", p);
    return public_filaro_command(s);
}

std::string filaro_skill_domain(std::string_view command) {
    // The registry's layer wins over the word test below. A command without a row falls through,
    // so unknown text still gets a domain.
    if (const auto* r = filaro_command_registry(command); r && r->layer == cli::command_group(cli::CommandGroup::HighLevel).layer) return "filaro-transfer";
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < command.size()) {
        std::size_t j = command.find(' ', i);
        if (j == SV::npos) j = command.size();
        // Empty pieces are skipped, so doubled spaces do not shift the command word away from
        // index 1.
        if (j > i) words.push_back(command.substr(i, j - i));
        i = j + 1;
    }
    SV word = words.size() >= 2 ? words[1] : command;
    return word == "capabilities" || word == "doctor" ? "filaro-admin" : "filaro-shared";
}

std::vector<std::string> required_filaro_skill_domains() {
    std::vector<std::string> d;
    for (const auto& r : rows()) d.push_back(filaro_skill_domain(r.command));
    std::sort(d.begin(), d.end());
    d.erase(std::unique(d.begin(), d.end()), d.end());
    return d;
}

namespace {

std::span<const mirel::cli::ArgSpec> declared_args(std::string_view command) {
    // An unknown command, a missing declaration and a declaration without an argument function all
    // end in an empty span, so the two lookups below need no error path.
    const auto* r = filaro_command_registry(command);
    const auto* decl = r ? cli::find_command_decl(r->domain) : nullptr;
    return decl && decl->binding.args ? decl->binding.args() : std::span<const mirel::cli::ArgSpec>{};
}

}  // namespace

bool is_flag_tool_parameter(std::string_view command, std::string_view name) {
    return mirel::cli::parameter_is_switch(declared_args(command), name);
}

std::string_view parameter_json_type(std::string_view command, std::string_view name) {
    return mirel::cli::parameter_json_type(declared_args(command), name);
}

nlohmann::json serialize_filaro_registry_parameter(const FilaroRegistryParameter& p) {
    return {{"name", p.name}, {"required", p.required}, {"description", p.description}};
}

nlohmann::json serialize_filaro_registry_entry(const FilaroRegistryEntry& row) {
    auto j = capability_row_json(row);
    auto params = nlohmann::json::array();
    for (const auto& p : row.parameters) params.push_back(serialize_filaro_registry_parameter(p));
    j["parameters"] = std::move(params);
    j["examples"] = texts(row.examples);
    return j;
}

nlohmann::json full_capability_record(const FilaroRegistryEntry& row) {
    auto j = serialize_filaro_registry_entry(row);
    auto ex = nlohmann::json::array();
    for (auto e : row.examples) ex.push_back(command_usage_line(e));
    // Replaces the stored examples that serialize_filaro_registry_entry put under the same key;
    // the other members stay as they were.
    j["examples"] = std::move(ex);
    return j;
}

nlohmann::json capability_row_json(const FilaroRegistryEntry& row) {
    return {{"command", row.command},
            {"domain", row.domain},
            {"group", row.group},
            {"layer", row.layer},
            {"description", declared(row.description)},
            {"risk_level", row.risk_level},
            {"destructive", row.destructive},
            {"supports_force", row.supports_force},
            {"supports_dry_run", row.supports_dry_run},
            {"api_actions", texts(row.api_actions)}};
}

std::span<const FilaroToolArgument> tool_arguments(std::string_view command) {
    const auto* r = filaro_command_registry(command);
    // A row's `domain` is the word of the declaration it was built from, which is why the found
    // declaration is used directly. An unknown command gives an empty span.
    return r ? cli::find_command_decl(r->domain)->tool_arguments : std::span<const FilaroToolArgument>{};
}

const FilaroToolArgument* tool_argument_role(std::string_view command, std::string_view name) {
    for (const auto& a : tool_arguments(command))
        if (a.name == name) return &a;
    return nullptr;
}

bool is_read_only_tool(std::string_view command) {
    const auto* r = filaro_command_registry(command);
    // An unknown command counts as one that may change something.
    return r && cli::find_command_decl(r->domain)->read_only_tool;
}

nlohmann::json filaro_tool_input_schema(const FilaroRegistryEntry& row) {
    auto props = nlohmann::json::object();
    auto required = nlohmann::json::array();
    for (const auto& p : row.parameters) {
        props[std::string(p.name)] = {{"type", parameter_json_type(row.command, p.name)},
                                      {"description", declared(p.description)}};
        if (p.required) required.push_back(p.name);
    }
    for (const auto& a : tool_arguments(row.command)) {
        // The row's parameter wins over a tool argument of the same name, for its description as
        // well as for `required`. An argument without a description stays out of the schema,
        // although typed_tool_for still accepts it.
        if (a.description.empty() || props.contains(std::string(a.name))) continue;
        props[std::string(a.name)] = {{"type", "string"}, {"description", declared(a.description)}};
        if (a.required) required.push_back(a.name);
    }
    // Assigned without a contains check, so a fixed argument replaces a property of the same name.
    for (const auto& f : mcp::kFixedToolArguments)
        props[std::string(f.name)] = {{"type", f.type}, {"description", declared(f.description)}};
    // Without a terminal a critical command runs only with --confirm naming
    // its target; the tool takes it as an argument of its own.
    if (row.risk_level == "critical" && !props.contains(std::string(mcp::kConfirmToolArgument.name)))
        props[std::string(mcp::kConfirmToolArgument.name)] = {{"type", mcp::kConfirmToolArgument.type},
                                                              {"description", declared(mcp::kConfirmToolArgument.description)}};
    // With additionalProperties false, a client that validates against the schema refuses names
    // not listed above, so a new tool argument needs a description to become usable there.
    return {{"type", "object"}, {"properties", std::move(props)}, {"required", std::move(required)},
            {"additionalProperties", false}};
}

}  // namespace mirel::filaro
