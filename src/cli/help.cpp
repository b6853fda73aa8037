// Help and usage rendering in the clap-4 layout that the help rewriting and
// the Chinese phrase table rely on: "-h" gives one line per argument, "--help"
// puts each help on its own indented lines with a blank line between entries.
#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "cli/parser.hpp"

namespace mirel::cli {

namespace {

constexpr std::string_view kIndent = "          ";  // next-line help indent

// One printed row, already reduced to text, so that write_section only has to pad and indent.
struct Entry {
    std::string spec;
    std::string help;       // short or long help text, with spec values
    std::string long_tail;  // long mode only: possible values block
};

// True when a command from level `from` down to the target has an argument with the same id or
// long name. Hidden arguments count as well, and two empty long names do not match each other.
bool shadowed_by(std::span<const CommandSpec* const> path, std::size_t from, const ArgSpec& g) {
    for (std::size_t l = from; l < path.size(); ++l)
        for (const auto& a : path[l]->args)
            if (a.id == g.id || (!a.long_name.empty() && a.long_name == g.long_name)) return true;
    return false;
}

// Own args of the target command, then the inherited globals.
std::vector<const ArgSpec*> visible_args(std::span<const CommandSpec* const> path) {
    // The pointers refer into the argument lists of the specs, so they hold only while the command
    // tree stays unchanged.
    std::vector<const ArgSpec*> out;
    const CommandSpec* cmd = path.back();
    for (const auto& a : cmd->args)
        if (!a.hidden) out.push_back(&a);
    // Inherited globals, nearest ancestor first (the order they propagate in).
    for (std::size_t l = path.size() - 1; l-- > 0;)
        for (const auto& a : path[l]->args)
            if (a.global && !a.hidden && !shadowed_by(path, l + 1, a)) out.push_back(&a);
    return out;
}

// Passes a text through `declared` together with the row's own `_zh` text. An empty text skips the
// call, and a null `declared` leaves the text as written.
std::string_view shown(DeclaredText declared, std::string_view text, std::string_view own_zh = {}) {
    return declared && !text.empty() ? declared(text, own_zh) : text;
}

bool values_have_help(const ArgSpec& a) {
    return std::any_of(a.values.begin(), a.values.end(), [](const PossibleValue& p) { return !p.help.empty(); });
}

// Collects the bracketed notes that follow a help text, in a fixed order, such as "[default:
// small] [possible values: small, large]". `env` must be callable once an argument names a
// variable.
std::string spec_vals(const ArgSpec& a, bool long_mode, EnvLookup env) {
    std::vector<std::string> parts;
    if (a.env) {
        auto v = env(a.env);
        // An unset variable prints as "[env: NAME=]", the same as one that is set but empty.
        parts.push_back(fmt::format("[env: {}={}]", a.env, v ? *v : std::string()));
    }
    if (a.default_value && a.takes_value()) parts.push_back(fmt::format("[default: {}]", a.default_value));
    // In long mode one value with help is enough to move the whole list into the block that
    // make_entry builds, so the inline list is dropped to avoid printing it twice.
    if (!a.values.empty() && !(long_mode && values_have_help(a))) {
        std::vector<std::string> names;
        for (const auto& p : a.values) names.emplace_back(p.name);
        parts.push_back(fmt::format("[possible values: {}]", fmt::join(names, ", ")));
    }
    return fmt::format("{}", fmt::join(parts, " "));
}

// Builds the left column. Four spaces replace a missing short option, the width of "-r, ", so that
// long names line up below each other.
std::string option_spec(const ArgSpec& a) {
    std::string s;
    if (a.positional()) {
        std::string name(a.value_name.empty() ? a.id : a.value_name);
        std::string dots = (a.multiple || a.trailing) ? "..." : "";
        return a.required ? "<" + name + ">" + dots : "[" + name + "]" + dots;
    }
    if (a.short_name) s = fmt::format("-{}", a.short_name);
    if (!a.long_name.empty()) s += (a.short_name ? ", --" : "    --") + std::string(a.long_name);
    if (a.kind == ValueKind::OptionalBool) s += " [<" + std::string(a.value_name) + ">]";
    else if (a.takes_value()) s += " <" + std::string(a.value_name) + ">";
    return s;
}

// Tells whether --help has more to show than -h. Inherited globals count, so one global with long
// help turns the long layout on for commands below it that still show it.
bool any_long_content(std::span<const CommandSpec* const> path) {
    const CommandSpec* cmd = path.back();
    if (!cmd->long_about.empty()) return true;
    for (auto* a : visible_args(path))
        if (!a->long_help.empty() || values_have_help(*a)) return true;
    return false;
}

Entry make_entry(const ArgSpec& a, bool long_mode, EnvLookup env, DeclaredText declared) {
    Entry e;
    e.spec = option_spec(a);
    // A row without long help falls back to its short help, even in long mode.
    std::string_view text = long_mode && !a.long_help.empty() ? shown(declared, a.long_help, a.long_help_zh)
                                                              : shown(declared, a.help, a.help_zh);
    e.help = std::string(text);
    auto sv = spec_vals(a, long_mode, env);
    if (!sv.empty()) {
        // In long mode the notes become a paragraph of their own; write_section prints the empty
        // line between as a blank row.
        if (!e.help.empty()) e.help += long_mode ? "\n\n" : " ";
        e.help += sv;
    }
    if (long_mode && values_have_help(a)) {
        std::string block = "Possible values:";
        for (const auto& p : a.values) {
            block += "\n- " + std::string(p.name);
            if (!p.help.empty()) block += ": " + std::string(shown(declared, p.help));
        }
        e.long_tail = block;
    }
    return e;
}

void write_section(std::string& out, std::string_view heading, const std::vector<Entry>& entries, bool long_mode) {
    if (entries.empty()) return;
    out += std::string(heading) + "\n";
    // Help texts start two spaces after the longest spec: with specs of 6 and 10 bytes the padding
    // is 6 and 2 spaces.
    std::size_t longest = 0;
    for (const auto& e : entries) longest = std::max(longest, e.spec.size());
    bool first = true;
    for (const auto& e : entries) {
        if (!first && long_mode) out += "\n";
        first = false;
        if (!long_mode) {
            out += "  " + e.spec;
            if (!e.help.empty()) out += std::string(longest - e.spec.size() + 2, ' ') + e.help;
            out += "\n";
            continue;
        }
        out += "  " + e.spec + "\n";
        std::string text = e.help;
        if (!e.long_tail.empty()) text += (text.empty() ? "" : "\n\n") + e.long_tail;
        std::size_t start = 0;
        // Indents the text line by line. `<=` lets a text that ends in a newline give one last
        // blank row, and the break ends the loop there. Empty lines get no indent, so no row holds
        // only spaces.
        while (start <= text.size() && !text.empty()) {
            auto nl = text.find('\n', start);
            std::string_view line = std::string_view(text).substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            if (line.empty()) out += "\n";
            else out += std::string(kIndent) + std::string(line) + "\n";
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
    }
}

}  // namespace

// The loop starts at 1 because bin_name stands for the root. Required options are spelled out
// ahead of the positionals; the others are covered by [OPTIONS].
std::string render_usage(std::span<const CommandSpec* const> path, std::string_view bin_name) {
    std::string u(bin_name);
    for (std::size_t i = 1; i < path.size(); ++i) u += " " + std::string(path[i]->name);
    const CommandSpec* cmd = path.back();
    auto args = visible_args(path);
    u += " [OPTIONS]";  // -h/--help is always there
    for (auto* a : args)
        if (!a->positional() && a->required) u += " " + arg_display(*a);
    for (auto* a : args) {
        if (!a->positional()) continue;
        std::string name(a->value_name.empty() ? a->id : a->value_name);
        std::string dots = (a->multiple || a->trailing) ? "..." : "";
        u += a->required ? " <" + name + ">" + dots : " [" + name + "]" + dots;
    }
    if (!cmd->subcommands.empty()) u += cmd->subcommand_required ? " <COMMAND>" : " [COMMAND]";
    return u;
}

std::string render_help(std::span<const CommandSpec* const> path, std::string_view bin_name, bool long_help,
                        EnvLookup env, DeclaredText declared) {
    const CommandSpec* cmd = path.back();
    bool has_long = any_long_content(path);
    // Without long content --help gives the same layout as -h, and the help row then promises no
    // further detail.
    bool long_mode = long_help && has_long;
    std::string out;
    std::string_view about =
        long_mode && !cmd->long_about.empty() ? shown(declared, cmd->long_about, cmd->long_about_zh)
                                              : shown(declared, cmd->about, cmd->about_zh);
    if (!about.empty()) out += std::string(about) + "\n\n";
    out += "Usage: " + render_usage(path, bin_name) + "\n";

    std::vector<Entry> commands;
    for (const auto& s : cmd->subcommands)
        if (!s.hidden) commands.push_back({std::string(s.name), std::string(shown(declared, s.about, s.about_zh)), {}});
    // The parser handles the word `help` itself and no table has to declare it, so its row is
    // added by hand, under the same condition the parser uses: the command has subcommands.
    if (!cmd->subcommands.empty())
        commands.push_back({"help", "Print this message or the help of the given subcommand(s)", {}});
    if (!commands.empty()) {
        out += "\n";
        // Subcommands keep one line each, even under --help.
        write_section(out, "Commands:", commands, false);
    }
    std::vector<Entry> positionals, options;
    for (auto* a : visible_args(path))
        (a->positional() ? positionals : options).push_back(make_entry(*a, long_mode, env, declared));
    std::string help_text = "Print help";
    if (has_long) help_text = long_mode ? "Print help (see a summary with '-h')" : "Print help (see more with '--help')";
    options.push_back({"-h, --help", help_text, {}});
    // The parser accepts -V only at the root and only when a version text is set, so it is listed
    // under the same conditions.
    if (path.size() == 1 && !cmd->version.empty()) options.push_back({"-V, --version", "Print version", {}});
    if (!positionals.empty()) {
        out += "\n";
        write_section(out, "Arguments:", positionals, long_mode);
    }
    // The options list needs no test for being empty, because -h was added above.
    out += "\n";
    write_section(out, "Options:", options, long_mode);
    if (!cmd->after_help.empty()) out += "\n" + std::string(shown(declared, cmd->after_help, cmd->after_help_zh)) + "\n";
    return out;
}

}  // namespace mirel::cli
