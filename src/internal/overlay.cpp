/*
 * Merges each registry row with the public declaration of its command and its overlay into one
 * parser spec, and answers from the result. The merge runs once, inside tree(), on first use;
 * specs, parameter lists, refused flags and the utility records then read that tree. Its specs
 * hold views into storage owned by the same Tree, and parameter_tables() pairs specs with registry
 * rows by index, so both must keep the registry's order. Refusals are checked later, against the
 * parsed arguments of one call.
 */
#include "internal/overlay.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <vector>

#include <fmt/format.h>

#include "core/support/replace.hpp"
#include "internal/registry.hpp"
#include "internal/utility_args.hpp"
#include "zub/cli/command_tree.hpp"

namespace mirel::internal {

namespace {

// Stands in for a row without an overlay, so overlaid_spec needs no null checks after its first
// line.
constexpr CommandOverlay kAsPublic{};

bool listed(Texts list, std::string_view s) { return std::ranges::find(list, s) != list.end(); }

// Growing a deque at the end leaves its elements where they are, so spans and views handed out for
// earlier commands stay valid while later ones are added. A vector of strings could move short
// texts, whose characters sit inside the string object.
struct Tree {
    std::deque<std::vector<cli::ArgSpec>> args;  // storage the specs' spans point into
    std::deque<std::string> texts;
    std::deque<std::vector<cli::CommandSpec>> subcommands;
    std::vector<cli::CommandSpec> specs;
};

std::span<const cli::ArgSpec> overlaid_args(std::span<const cli::ArgSpec> public_rows, const CommandOverlay& o,
                                            Tree& t) {
    // With nothing to drop or patch, the public rows are shared without a copy.
    if (o.dropped.empty() && o.patches.empty()) return public_rows;
    auto& rows = t.args.emplace_back();
    for (cli::ArgSpec a : public_rows) {
        if (listed(o.dropped, a.id)) continue;
        for (const OptionPatch& p : o.patches) {
            if (p.id != a.id) continue;
            // English and Chinese are replaced as a pair, decided by the English text alone. A
            // patch that sets just json_type therefore keeps both public helps, while one that
            // sets help must bring help_zh too.
            if (!p.help.empty()) a.help = p.help, a.help_zh = p.help_zh;
            if (!p.long_help.empty()) a.long_help = p.long_help, a.long_help_zh = p.long_help_zh;
            if (p.check) a.check = p.check;
            if (!p.json_type.empty()) a.json_type = p.json_type;
        }
        rows.push_back(a);
    }
    return rows;
}

// `own`: the edition's text in the same language as `public_text`.
std::string_view overlaid_after_help(std::string_view public_text, std::string_view own, const CommandOverlay& o,
                                     Tree& t) {
    // The English text decides for both languages: once the overlay has its own after-help, the
    // Chinese call also returns `own`, even an empty one.
    if (!o.after_help.empty()) return own;
    if (!o.own_names) return public_text;
    std::string text(public_text);
    // A public line such as "qo-zub rm" becomes "zub rm". The edited string is kept in the tree
    // because a view of it is returned.
    support::replace_all(text, "qo-zub", "zub");
    return t.texts.emplace_back(std::move(text));
}

// Tries the overlay's own_spec first, then the one bound to the public declaration. Such a
// ready-made spec keeps its content except for the about text and patched subcommand arguments.
// Without one, the spec is assembled from the public argument rows, or keeps the placeholder
// arguments when no rows are declared.
cli::CommandSpec overlaid_spec(const InternalRegistryEntry& row, Tree& t) {
    const CommandOverlay& o = row.overlay ? *row.overlay : kAsPublic;
    const std::string_view about = o.about.empty() ? row.description : o.about;
    const zub::cli::CommandDecl* decl = zub::cli::find_command_decl(row.name);
    const cli::CommandSpec& (*own)() = o.own_spec;
    if (!own && decl) own = decl->binding.own_spec;
    if (own) {
        cli::CommandSpec c = own();
        c.about = about;
        if (!o.patches.empty()) {
            // The subcommands are copied into the tree before patching, so the spec returned by
            // own() is not altered; c.subcommands must then point at the copy.
            auto& subs = t.subcommands.emplace_back(c.subcommands.begin(), c.subcommands.end());
            for (auto& s : subs) s.args = overlaid_args(s.args, o, t);
            c.subcommands = subs;
        }
        return c;
    }
    cli::CommandSpec c{.name = row.name, .about = about, .long_about = o.long_about, .long_about_zh = o.long_about_zh,
                       .args = zub::cli::open_placeholder_args()};
    if (decl && decl->binding.args) {
        c.args = overlaid_args(decl->binding.args(), o, t);
        const auto& b = decl->binding;
        c.after_help = overlaid_after_help(b.after_help ? b.after_help() : "", o.after_help, o, t);
        c.after_help_zh = overlaid_after_help(b.after_help_zh ? b.after_help_zh() : "", o.after_help_zh, o, t);
        c.group_id = decl->binding.group_id;
    }
    return c;
}

const Tree& tree() {
    static const Tree t = [] {
        Tree t;
        for (const auto& row : internal_registry()) t.specs.push_back(overlaid_spec(row, t));
        return t;
    }();
    return t;
}

// Every row's parameters, read once from the tree.
const std::map<const InternalRegistryEntry*, std::vector<InternalRegistryParameter>>& parameter_tables() {
    static const auto all = [] {
        std::map<const InternalRegistryEntry*, std::vector<InternalRegistryParameter>> m;
        const auto rows = internal_registry();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // A row without a parameter table gets no entry, and internal_parameters answers it
            // with an empty span.
            if (!rows[i].parameters) continue;
            auto& out = m[&rows[i]];
            for (const auto& p : viewed_parameters(*rows[i].parameters, tree().specs[i].args,
                                                   cli::ParameterSpelling::DashOrUnderscore))
                out.push_back({p.name, p.description, p.required});
        }
        return m;
    }();
    return all;
}

// The value is filled in last, so a user's value that happens to contain "{command}" is shown
// literally.
std::string filled(std::string_view message, std::string_view path, std::string_view value) {
    std::string out(message);
    support::replace_all(out, "{command}", path);
    support::replace_all(out, "{value}", value);
    return out;
}

}  // namespace

std::span<const cli::CommandSpec> internal_command_specs() { return tree().specs; }

std::span<const InternalRegistryParameter> internal_parameters(const InternalRegistryEntry& row) {
    // The key is the row's address, so the argument must be a reference into the registry. A
    // copied row finds nothing.
    auto it = parameter_tables().find(&row);
    return it == parameter_tables().end() ? std::span<const InternalRegistryParameter>{}
                                          : std::span<const InternalRegistryParameter>(it->second);
}

const cli::CommandSpec& internal_command_spec(std::string_view word) {
    for (const auto& c : tree().specs)
        if (c.name == word) return c;
    // Only the edition's own words are asked for; an empty command answers the rest.
    static const cli::CommandSpec none{};
    return none;
}

std::vector<std::string> refused_option_flags(std::string_view path) {
    std::vector<std::string> flags;
    const auto* row = internal_registry_row(path);
    if (!row || !row->overlay) return flags;
    const cli::CommandSpec& spec = internal_command_spec(row->name);
    for (const auto& refusal : row->overlay->refusals) {
        // A flag counts as refused outright only if no value of it is accepted. For "zub cp" the
        // storage class qualifies, but the listing mode does not, since just two of its values are
        // refused.
        if (!refusal.values.empty() || refusal.when_absent) continue;
        for (std::string_view id : refusal.options)
            for (const auto& arg : spec.args)
                if (arg.id == id && !arg.long_name.empty()) flags.push_back(fmt::format("--{}", arg.long_name));
    }
    return flags;
}

// Reports the first refusal that applies, in the overlay's order. A command without refusals
// succeeds before the parsed arguments are looked at, so it may come without them.
Result<void> apply_refusals(const zub::cli::QoZubCommand& cmd, std::string_view path) {
    const InternalRegistryEntry* row = internal_registry_row(path);
    if (!row || !row->overlay || row->overlay->refusals.empty()) return {};
    if (!cmd.matches) return fail(CliError::validation(fmt::format("`{}` has no parsed arguments", path)));
    const cli::Matches& m = *cmd.matches;
    for (const Refusal& r : row->overlay->refusals) {
        if (r.when_absent) {
            // Here the listed options are alternatives: one of them being present is enough to
            // pass.
            if (std::ranges::none_of(r.options, [&](std::string_view id) { return m.value(id).has_value(); }))
                return fail(CliError::validation(filled(r.message, path, "")));
            continue;
        }
        for (std::string_view id : r.options)
            if (auto v = m.value(id); v && (r.values.empty() || listed(r.values, *v)))
                return fail(CliError::validation(filled(r.message, path, *v)));
    }
    return {};
}

// The edition's own utility records read their rows from the overlaid tree.
std::span<const cli::ArgSpec> ServeArgs::args() { return internal_command_spec("serve").args; }
std::string_view ServeArgs::after_help() { return internal_command_spec("serve").after_help; }
std::span<const cli::ArgSpec> CompletionArgs::args() { return internal_command_spec("completion").args; }
std::string_view CompletionArgs::after_help() { return internal_command_spec("completion").after_help; }

}  // namespace mirel::internal
