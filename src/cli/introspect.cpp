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

void walk(std::vector<const CommandSpec*>& path,
          const std::function<void(const std::vector<const CommandSpec*>&)>& visit) {
    visit(path);
    for (const auto& s : path.back()->subcommands) {
        if (s.hidden) continue;
        path.push_back(&s);
        walk(path, visit);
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
