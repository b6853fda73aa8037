// The public command tree built from the declarations: the verbs of the
// groups, and the reading of a parse into a QoZubCommand.
#include "zub/cli/command_tree.hpp"

#include <vector>

#include "zub/cli/low_level_groups.hpp"

namespace mirel::zub::cli {

namespace {

using mirel::cli::CommandSpec;
using mirel::cli::CommandSpec;

// One group word with its verbs, in declaration order. The string_views own nothing, so the
// declarations they came from must outlive the static table that holds these rows.
struct GroupVerbs {
    std::string_view group;
    std::vector<std::string_view> verbs;
};

// Copies only the views of the names, so a spec's verb names need storage that outlives the call,
// such as string literals.
std::vector<std::string_view> verb_words(const CommandSpec& group) {
    std::vector<std::string_view> w;
    for (const auto& v : group.subcommands) w.push_back(v.name);
    return w;
}

// Built on the first call and kept for the whole run. tree() reaches this table through is_group,
// so nothing in the initializer may call is_group or group_verbs: that would re-enter a static
// still being initialized.
const std::vector<GroupVerbs>& all_group_verbs() {
    static const std::vector<GroupVerbs> v = [] {
        std::vector<GroupVerbs> v;
        // The groups that declare their own trees.
        for (const auto& d : command_decls())
            if (d.binding.own_spec) v.push_back({d.word, verb_words(d.binding.own_spec())});
        // The bucket-configuration and control-plane groups: their one word list.
        for (auto groups : {bucket_config_groups(), control_plane_groups()})
            for (const auto& g : groups) {
                std::vector<std::string_view> words;
                for (const auto& r : g.verbs) words.push_back(r.word);
                v.push_back({g.word, std::move(words)});
            }
        return v;
    }();
    return v;
}

struct Tree {
    // The spans in `commands` point at the heap buffers of the inner vectors. Those buffers stay
    // put when a vector or the whole Tree is moved, but a copied Tree would still point into the
    // one it was copied from.
    std::vector<std::vector<CommandSpec>> verb_specs;  // storage the spans point into
    std::vector<CommandSpec> commands;
};

const Tree& tree() {
    static const Tree t = [] {
        Tree t;
        t.verb_specs.reserve(all_group_verbs().size());
        for (const auto& row : command_decls()) {
            CommandSpec c{.name = row.word, .about = row.about, .about_zh = row.about_zh, .long_about = row.long_about,
                          .long_about_zh = row.long_about_zh, .aliases = row.aliases};
            const ArgsBinding& b = row.binding;
            // A declaration with its own spec takes precedence: the assignment replaces everything
            // filled in from the row, the two about lines are put back, and `continue` skips the
            // argument and verb handling below.
            if (b.own_spec) {
                // The group's own declaration, under the declaration's about lines.
                c = b.own_spec();
                c.about = row.about;
                c.about_zh = row.about_zh;
                t.commands.push_back(c);
                continue;
            }
            // A binding that sets `args` must set `after_help` too, since it is called without a
            // check; only the Chinese help is tested first.
            if (b.args) {
                c.args = b.args();
                c.after_help = b.after_help();
                if (b.after_help_zh) c.after_help_zh = b.after_help_zh();
                c.group_id = b.group_id;
            } else if (!is_group(row.word)) {
                // A plain command with no argument declaration gets the placeholder arguments; a
                // group gets none here, because its verbs carry the arguments.
                c.args = open_placeholder_args();
            }
            std::string_view w = row.word;
            if (is_group(w)) {
                std::vector<CommandSpec> verbs;
                if (const auto* g = find_low_level_group(w)) {
                    // For a low-level group these three values replace whatever the binding put
                    // there just above.
                    c.group_id = g->structure;
                    c.after_help = g->after_help;
                    c.after_help_zh = g->after_help_zh;
                    for (const auto& r : g->verbs)
                        verbs.push_back({.name = r.word, .about = r.about.en, .about_zh = r.about.zh,
                                         .args = r.args.specs(), .group_id = r.structure});
                }
                // Store first, then take the span from the stored vector: the local `verbs` dies
                // at the end of this block.
                t.verb_specs.push_back(std::move(verbs));
                c.subcommands = t.verb_specs.back();
            }
            t.commands.push_back(c);
        }
        return t;
    }();
    return t;
}

}  // namespace

std::span<const PublicCommandRow> public_command_rows() { return command_decls(); }
// Each row adds exactly one spec, so an index into public_command_rows() is valid here for the
// same command.
std::span<const CommandSpec> public_command_specs() { return tree().commands; }

// The span points into the static table and stays valid after the call. Matching is exact, so an
// alias finds nothing until canonical_command_word has resolved it.
std::span<const std::string_view> group_verbs(std::string_view word) {
    for (const auto& g : all_group_verbs())
        if (g.group == word) return g.verbs;
    return {};
}

// A group is known only by having verbs; one declared with an empty verb list counts as a plain
// command.
bool is_group(std::string_view word) { return !group_verbs(word).empty(); }

bool is_control_plane_group(std::string_view word) {
    for (const auto& g : control_plane_groups())
        if (g.word == word) return true;
    return false;
}

bool has_subcommand(std::string_view word) { return find_command_decl(word) != nullptr; }

// An unknown word comes back unchanged, so the result alone doesn't prove that the command exists.
// In that case the view still refers to the caller's characters and must not outlive them.
std::string_view canonical_command_word(std::string_view word) {
    for (const auto& d : command_decls())
        for (auto alias : d.aliases)
            if (alias == word) return d.word;
    return word;
}

std::expected<QoZubCommand, ParseError> qo_zub_command_from_arg_matches(Matches& family) {
    auto chosen = family.take_subcommand();
    if (!chosen)
        return std::unexpected(ParseError::plain(mirel::cli::ErrorKind::MissingSubcommand,
                                                 "a subcommand is required but one was not provided"));
    return qo_zub_command_from_word(std::move(chosen->first), std::move(chosen->second));
}

// `own` must not be null: the reader and the verb lookup both dereference it. It is handed on only
// at the end, after both have used it.
std::expected<QoZubCommand, ParseError> qo_zub_command_from_word(std::string name, std::shared_ptr<Matches> own) {
    QoZubCommand out;
    const CommandDecl* decl = find_command_decl(name);
    if (!decl)
        return std::unexpected(ParseError::plain(mirel::cli::ErrorKind::InvalidSubcommand,
                                                 "the subcommand '" + name + "' wasn't recognized"));
    // Pointer distance from the first row gives the index, so the third declaration yields 2. This
    // holds only while find_command_decl returns a pointer into the command_decls() array.
    out.index = static_cast<std::size_t>(decl - command_decls().data());
    out.word = name;
    std::optional<ParseError> err;
    // The reader fills `out.args` in place and reports failure through its return value; a command
    // without a reader keeps the default record.
    if (decl->binding.read) err = decl->binding.read(*own, out.args);
    if (err) return std::unexpected(std::move(*err));
    if (is_group(name)) {
        // With a verb, `matches` becomes the verb's own. Without one, control falls through:
        // `action` stays empty and `matches` is the group's, so a bare group word is not an error
        // here.
        if (auto act = own->take_subcommand()) {
            out.action = act->first;
            // The record is read where it is used; reading it here surfaces a
            // reader error as a usage error before any handler runs.
            if (const auto* g = find_low_level_group(name))
                if (const auto* verb = find_verb(*g, act->first))
                    if (auto e = verb->args.read(*act->second)) return std::unexpected(std::move(*e));
            out.matches = std::shared_ptr<Matches>(std::move(act->second));
            return out;
        }
    }
    out.matches = std::move(own);
    return out;
}

// A null command gives the bare program name, and a group parsed without a verb gives only the
// group word.
std::string zub_command_path(const QoZubCommand* cmd) {
    if (!cmd) return "qo-zub";
    std::string p = "qo-zub " + cmd->word;
    if (cmd->action) p += " " + *cmd->action;
    return p;
}

// Puts a hyphen before a capital only when a lowercase letter or digit precedes it, so a run of
// capitals stays together: "GetObjectACL" becomes "get-object-acl", "V2Api" becomes "v2-api", and
// "HTTPServer" becomes "httpserver".
std::string to_kebab_case(std::string_view s) {
    std::string out;
    // True when the previous character was a lowercase ASCII letter or a digit. Other characters
    // are copied and clear it, so "my_Key" gives "my_key" with no extra hyphen.
    bool flag = false;
    for (char c : s) {
        if (c >= 'A' && c <= 'Z') {
            if (flag && !out.empty()) out += '-';
            out += static_cast<char>(c - 'A' + 'a');
            flag = false;
        } else {
            out += c;
            flag = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        }
    }
    return out;
}

}  // namespace mirel::zub::cli
