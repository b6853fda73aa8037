/*
 * Turns the static command declarations into forms that can be searched and printed: a flat table
 * of top-level words, and a nested tree with options and subcommands. The table is built once; the
 * tree is cached per text language under a mutex. Flattening reads the table for the layer,
 * category and fallback description of top-level commands. Tree and spec searches normalize the
 * command text first, while table lookups compare it after a spelling alias only. Further helpers
 * build PascalCase names and put the configured program name into commands and examples.
 */
#include "core/support/replace.hpp"
#include "zub/registry/command_table.hpp"

#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "core/agent/phrases.hpp"
#include "core/support/utf8.hpp"
#include "zub/cli/command_tree.hpp"
#include "zub/cli/low_level_args.hpp"

namespace mirel::zub::registry {

namespace {

using nlohmann::json;

// The default sends every other category to the low-level layer, so a new category lands there
// without a compiler warning.
CommandLayer layer_of(cli::CommandCategory c) {
    switch (c) {
        case cli::CommandCategory::HighLevel: return CommandLayer::HighLevel;
        case cli::CommandCategory::Utilities: return CommandLayer::Meta;
        default: return CommandLayer::LowLevel;
    }
}

const std::vector<CommandTreeEntry>& table() {
    // A function-local static is initialized once even when threads race, and the vector never
    // changes afterwards. Pointers and spans into it that other functions hand out therefore stay
    // valid.
    static const std::vector<CommandTreeEntry> rows = [] {
        std::vector<CommandTreeEntry> out;
        for (const auto& r : cli::public_command_rows()) {
            CommandTreeEntry e;
            e.name = r.word;
            e.command = "qo-zub " + std::string(r.word);
            e.category = cli::command_category_name(r.category);
            e.description = r.registry_description;
            e.layer = layer_of(r.category);
            out.push_back(std::move(e));
        }
        return out;
    }();
    return rows;
}

std::string_view storgeclass_alias(std::string_view word) {
    if (word == "qo-zub storgeclass") return "qo-zub storageclass";
    if (word == "storgeclass") return "storageclass";
    return word;
}

// Splits on Unicode white space, not just ASCII blanks, and never yields an empty word.
std::vector<std::string> split_white(std::string_view s) {
    std::vector<std::string> words;
    std::string cur;
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t cp = 0;
        std::size_t n = utf8::decode(s, i, cp);
        // Stepping over the byte by hand is what keeps the loop moving, since a length of 0 would
        // never advance i.
        if (n == 0) {  // invalid byte: part of a word
            cur += s[i++];
            continue;
        }
        if (utf8::is_white_space(cp)) {
            // A moved-from string has an unspecified value, so it must be cleared before the next
            // word is gathered in it.
            if (!cur.empty()) words.push_back(std::move(cur)), cur.clear();
        } else {
            cur.append(s.substr(i, n));
        }
        i += n;
    }
    if (!cur.empty()) words.push_back(std::move(cur));
    return words;
}

}  // namespace

std::span<const CommandTreeEntry> command_table() { return table(); }

// Finds a top-level command by bare word or full text, "cp" or "qo-zub cp". Deeper paths and extra
// blanks do not match; the result is null then.
const CommandTreeEntry* command_tree_entry(std::string_view word) {
    word = storgeclass_alias(word);
    for (const auto& r : table())
        if (r.name == word || r.command == word) return &r;
    return nullptr;
}

// Also accepts a category name, so true does not promise that command_tree_entry finds a row for
// the same word.
bool command_tree_lookup(std::string_view word) {
    word = storgeclass_alias(word);
    for (const auto& r : table())
        if (r.name == word || r.category == word || r.command == word) return true;
    return false;
}

std::vector<CliOptionRow> cli_option_rows(const mirel::cli::CommandSpec& cmd) {
    std::vector<CliOptionRow> rows;
    for (const auto& a : cmd.args) {
        if (a.hidden) continue;
        CliOptionRow r;
        r.name = std::string(a.id);
        r.required = a.required;
        r.description = declared(a.help, a.help_zh);
        // The long name and the short flag are set only when declared; otherwise they keep their
        // defaults.
        if (!a.long_name.empty()) r.long_name = std::string(a.long_name);
        if (a.short_name) r.short_flag = static_cast<char32_t>(a.short_name);
        r.positional = a.positional();
        r.takes_value = a.takes_value();
        rows.push_back(std::move(r));
    }
    return rows;
}

// Recurses with each node's full command as the parent path: "qo-zub" gives "qo-zub config", which
// in turn gives "qo-zub config get".
CommandTreeNode flatten_command_tree(const mirel::cli::CommandSpec& cmd, std::string_view parent_path) {
    CommandTreeNode n;
    n.name = std::string(cmd.name);
    n.command = std::string(parent_path) + " " + n.name;
    // Only direct children of "qo-zub" consult the table. Otherwise a subcommand that shares a
    // top-level word would take over that command's layer and category.
    const CommandTreeEntry* row = parent_path == "qo-zub" ? command_tree_entry(cmd.name) : nullptr;
    // The command's own text comes first; the table's description fills in when there is none.
    if (!cmd.about.empty()) n.description = declared(cmd.about, cmd.about_zh);
    else if (row) n.description = declared(row->description);
    n.supports_help = true;
    if (row) {
        n.layer = std::string(command_layer_name(row->layer));
        n.category = std::string(row->category);
        n.supports_describe = row->supports_describe;
        n.implemented = row->implemented;
    } else {
        // Nested commands have no table row, so their layer and category stay at the default.
        n.supports_describe = true;
        n.implemented = true;
    }
    n.parameters = cli_option_rows(cmd);
    for (const auto& s : cmd.subcommands) {
        // Skipping a hidden subcommand drops everything below it as well.
        if (s.hidden) continue;
        n.subcommands.push_back(flatten_command_tree(s, n.command));
    }
    return n;
}

// The declarations are static, so the flattened tree is too: built once for
// each language its texts are read in.
const std::vector<CommandTreeNode>& command_tree() {
    static std::mutex m;
    static std::map<DeclaredRows, std::vector<CommandTreeNode>> trees;
    // Covers both the lookup and the filling, so no caller sees a half-built tree. The returned
    // reference is used after unlocking; that works because std::map does not move its elements on
    // later inserts and a filled tree is not changed again.
    std::lock_guard lock(m);
    // try_emplace adds an empty vector for a language seen for the first time; fresh tells whether
    // it still has to be filled.
    auto [it, fresh] = trees.try_emplace(declared_rows());
    if (fresh)
        for (const auto& c : cli::public_command_specs()) it->second.push_back(flatten_command_tree(c, "qo-zub"));
    return it->second;
}

// Depth-first search, parent before children. The target must already be normalized, because only
// the node's side is normalized here. The hit is a copy with its whole subtree.
std::optional<CommandTreeNode> find_command_tree_node(const CommandTreeNode& node, std::string_view target) {
    if (normalize_registry_command(node.command) == target) return node;
    for (const auto& s : node.subcommands)
        if (auto hit = find_command_tree_node(s, target)) return hit;
    return std::nullopt;
}

std::optional<CommandTreeNode> find_command_tree_entry(std::string_view command) {
    std::string target = normalize_registry_command(command);
    for (const auto& top : command_tree())
        if (auto hit = find_command_tree_node(top, target)) return hit;
    return std::nullopt;
}

std::vector<CommandTreeNode> command_tree_nodes() {
    std::vector<CommandTreeNode> out;
    // A lambda cannot call itself by name through auto, hence std::function. Parents come out
    // before their children, and each copy keeps its subcommands, which lets callers tell leaves
    // from groups.
    std::function<void(const CommandTreeNode&)> walk = [&](const CommandTreeNode& n) {
        out.push_back(n);
        for (const auto& s : n.subcommands) walk(s);
    };
    for (const auto& top : command_tree()) walk(top);
    return out;
}

const mirel::cli::CommandSpec* find_command_spec(std::string_view command) {
    auto words = split_white(normalize_registry_command(command));
    // The program name and at least one command word are required, so a bare "cp" gives null here
    // although command_tree_entry accepts it.
    if (words.size() < 2 || words[0] != "qo-zub") return nullptr;
    const mirel::cli::CommandSpec* cur = nullptr;
    for (const auto& c : cli::public_command_specs())
        if (c.name == words[1]) cur = &c;
    // Descends one level per word: for "qo-zub config get", words[1] picks "config" and this loop
    // picks "get" below it. An unknown or hidden word sets cur to null, which ends the loop and
    // becomes the result.
    for (std::size_t i = 2; cur && i < words.size(); ++i) {
        const mirel::cli::CommandSpec* next = nullptr;
        for (const auto& s : cur->subcommands)
            if (!s.hidden && s.name == words[i]) next = &s;
        cur = next;
    }
    return cur;
}

bool has_declared_arguments(const mirel::cli::CommandSpec& cmd) {
    // Compares the address of the argument array, not its contents. It works only as long as
    // undeclared commands share the one array that open_placeholder_args returns.
    return cmd.args.data() != cli::open_placeholder_args().data();
}

json to_value(const CommandTreeEntry& e) {
    return json{{"name", e.name},
                {"command", e.command},
                {"layer", std::string(command_layer_name(e.layer))},
                {"category", e.category},
                {"description", e.description},
                {"supports_help", e.supports_help},
                {"supports_describe", e.supports_describe},
                {"implemented", e.implemented}};
}

// Lists the flat table only, so subcommands do not appear under the groups.
json command_tree_json() {
    json groups = json::array();
    for (const auto& r : table()) groups.push_back(to_value(r));
    return json{{"command", "qo-zub"},
                {"kind", "tool"},
                {"layer", "tool"},
                {"description", "ZUB Object Storage CLI"},
                {"supports_help", true},
                {"supports_describe", true},
                {"groups", std::move(groups)}};
}

// Trims the ends and joins the words with single spaces: "  qo-zub   storgeclass get" becomes
// "qo-zub storageclass get". The alias applies only right after "qo-zub"; a bare "storgeclass"
// comes back unchanged and callers must map it themselves.
std::string normalize_registry_command(std::string_view command) {
    auto words = split_white(command);
    if (words.size() >= 2 && words[0] == "qo-zub" && words[1] == "storgeclass") words[1] = "storageclass";
    std::string out;
    for (const auto& w : words) {
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

// "get-bucket_acl" becomes "GetBucketAcl". Only the first letter of a piece changes, and empty
// pieces from doubled separators vanish.
std::string pascal_case_words(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = text.find_first_of("-_/", i);
        if (j == std::string_view::npos) j = text.size();
        std::string_view piece = text.substr(i, j - i);
        if (!piece.empty()) {
            char32_t cp = 0;
            std::size_t n = utf8::decode(piece, 0, cp);
            // Below 0x80 the character is exactly one byte, which is what makes substr(1) the
            // correct remainder.
            if (n > 0 && cp < 0x80) {
                char c = static_cast<char>(cp);
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
                out += c;
                out.append(piece.substr(1));
            } else {
                // Command words are ASCII; other first characters stay as written.
                out.append(piece);
            }
        }
        // For the last piece j is the text's size, so this goes one past the end and stops the
        // loop.
        i = j + 1;
    }
    return out;
}

std::string pascal_join_command_words(std::string_view first, std::span<const std::string> rest) {
    std::string out = pascal_case_words(first);
    for (const auto& w : rest) out += pascal_case_words(w);
    return out;
}

// Reads the environment at every call and returns a copy. An unset variable or one that is not
// valid UTF-8 gives "qo-zub".
std::string example_prefix() {
    const char* v = std::getenv("MIREL_ZUB_EXAMPLE_PREFIX");
    if (v && utf8::valid(v)) return v;
    return "qo-zub";
}

std::string public_zub_command(std::string_view command) {
    std::string prefix = example_prefix();
    // The trailing space keeps "qo-zub " from matching the start of "qo-zub-cli cp". One head at
    // the very beginning is replaced; text without one is returned as it is.
    for (std::string_view head : {"qo-zub ", "qo-zub-cli ", "mirel-cli qo-zub "})
        if (command.starts_with(head)) return prefix + " " + std::string(command.substr(head.size()));
    return std::string(command);
}

namespace {
using support::replace_all;
}  // namespace

std::string public_zub_example(std::string_view example) {
    std::string prefix = example_prefix();
    // With prefix "zz", "qo-zub cp a b | qo-zub cat c" first becomes "qo-zub cp a b | zz cat c",
    // and the final call turns the leading name into "zz". The plain name is replaced only after a
    // pipe or at the start, so "qo-zub" elsewhere, for instance inside an argument, stays. The two
    // longer names are replaced wherever they occur.
    std::string s(example);
    replace_all(s, " | qo-zub ", " | " + prefix + " ");
    replace_all(s, "qo-zub-cli ", prefix + " ");
    replace_all(s, "mirel-cli qo-zub ", prefix + " ");
    return public_zub_command(s);
}

}  // namespace mirel::zub::registry
