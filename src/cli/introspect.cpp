/*
 * Answers questions about the command tables without parsing a line: the rows of one command, the
 * argument behind a parameter name, and a walk over the tree. The type and switch questions both
 * go through find_parameter, so they agree on which argument a name means. No state is kept, and a
 * returned argument pointer refers into the caller's own span.
 */
#include "cli/introspect.hpp"

namespace mirel::cli {

std::vector<OptionRow> option_rows(const CommandSpec& cmd) {
    std::vector<OptionRow> rows;
    for (const auto& a : cmd.args) {
        if (a.hidden) continue;
        OptionRow r;
        r.name = std::string(a.id);
        r.required = a.required;
        r.description = std::string(a.help);
        r.long_name = std::string(a.long_name);
        r.short_name = a.short_name;
        r.positional = a.positional();
        r.takes_value = a.takes_value();
        for (const auto& p : a.values) r.possible_values.emplace_back(p.name);
        if (a.default_value) r.default_value = a.default_value;
        if (a.env) r.env = a.env;
        rows.push_back(std::move(r));
    }
    return rows;
}

namespace {

bool spelled_as(std::string_view long_name, std::string_view name, ParameterSpelling spelling) {
    if (spelling == ParameterSpelling::LongName) return long_name == name;
    if (long_name.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (long_name[i] != (name[i] == '_' ? '-' : name[i])) return false;
    return true;
}

}  // namespace

const ArgSpec* find_parameter(std::span<const ArgSpec> args, std::string_view name, ParameterSpelling spelling) {
    // Long names get a pass of their own, so an option wins over a positional of the same name
    // whatever their order in the table.
    for (const auto& a : args)
        if (!a.long_name.empty() && spelled_as(a.long_name, name, spelling)) return &a;
    for (const auto& a : args)
        if (a.positional() && a.id == name) return &a;
    return nullptr;
}

std::string_view parameter_json_type(std::span<const ArgSpec> args, std::string_view name,
                                     ParameterSpelling spelling) {
    const auto* a = find_parameter(args, name, spelling);
    return a ? a->schema_type() : "string";
}

bool parameter_is_switch(std::span<const ArgSpec> args, std::string_view name, ParameterSpelling spelling) {
    const auto* a = find_parameter(args, name, spelling);
    return a && !a->takes_value();
}

namespace {

void walk(std::vector<const CommandSpec*>& path,
          const std::function<void(const std::vector<const CommandSpec*>&)>& visit) {
    visit(path);
    for (const auto& s : path.back()->subcommands) {
        // Skipping here also leaves out everything below the hidden command.
        if (s.hidden) continue;
        path.push_back(&s);
        walk(path, visit);
        // Restores the parent's path for the next sibling. Visitors share this one vector, so a
        // visitor must copy what it wants to keep.
        path.pop_back();
    }
}

}  // namespace

void walk_commands(const CommandSpec& root,
                   const std::function<void(const std::vector<const CommandSpec*>& path)>& visit) {
    std::vector<const CommandSpec*> path{&root};
    walk(path, visit);
}

}  // namespace mirel::cli
