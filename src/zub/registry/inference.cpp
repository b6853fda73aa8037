/*
 * Builds a capability row for a command from its words, its command table entry, its parsed
 * options and the handler texts. infer_capability_row drives the work: it splits the command,
 * rates its risk, then searches the texts for the quoted command to find API names, the HTTP
 * method and the endpoint plane. Each of these searches has a fallback based on the words or the
 * table, so empty texts still give a row. The texts are searched as plain strings and not parsed,
 * so the layout of a handler's declarations affects the result.
 */
#include "zub/registry/inference.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/agent/phrases.hpp"
#include "zub/cli/command_decl.hpp"
#include "zub/cli/phrase_texts.hpp"
#include "zub/registry/command_table.hpp"
#include "zub/registry/one_of.hpp"
#include "zub/registry/registry_table.hpp"

namespace mirel::zub::registry {

namespace {

std::vector<std::string> split_words(std::string_view s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        std::size_t j = i;
        while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
        if (j > i) out.emplace_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// Tests run from the highest risk down, and the order matters: set-retention has the verb set,
// which would make it Medium if the High test did not come first. Leaves such as batch-delete and
// form-upload are compared whole because their verbs, batch and form, say nothing about the risk.
RiskLevel infer_risk(std::string_view group, std::string_view leaf, std::string_view verb) {
    // The risk a command word gives every command under it (rb, rm; cp, mv, sync, ...).
    const cli::CommandDecl* decl = cli::find_command_decl(group);
    const std::optional<RiskLevel> word = decl && decl->facts ? decl->facts->inferred_risk : std::nullopt;
    const RiskLevel word_risk = word.value_or(RiskLevel::Low);
    if (word_risk == RiskLevel::Critical || one_of(verb, "delete", "remove", "rm", "destroy") || leaf == "batch-delete")
        return RiskLevel::Critical;
    if (verb == "abort" || leaf == "set-retention" || verb == "disable")
        return RiskLevel::High;
    if (word_risk == RiskLevel::Medium ||
        one_of(verb, "create", "upload", "append", "set", "put", "copy", "complete", "restore", "rename", "modify",
               "open", "close", "link", "fetch") ||
        one_of(leaf, "form-upload", "create-symlink", "create-fetch-task"))
        return RiskLevel::Medium;
    return RiskLevel::Low;
}

// Accepts text shaped like an API name: at least three characters, a capital first, then letters,
// digits, underscore or slash. GetBucketQuota passes, while an option such as --force or a command
// containing blanks does not.
bool valid_api_literal(std::string_view s) {
    if (s.size() < 3 || s[0] < 'A' || s[0] > 'Z') return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '/';
    });
}

// For each occurrence of the quoted command, the next quoted literal is the one candidate. In
// {"qo-zub quota get", "GetBucketQuota", ...} that is GetBucketQuota. The set removes duplicates
// and returns the names in sorted order, not source order.
std::set<std::string> scan_api_names(std::string_view needle, std::span<const HandlerSource> sources) {
    std::set<std::string> names;
    for (const auto& src : sources) {
        std::string_view t = src.text;
        std::size_t from = 0;
        while (true) {
            std::size_t at = t.find(needle, from);
            if (at == std::string_view::npos) break;
            std::size_t open = t.find('"', at + needle.size());
            if (open == std::string_view::npos) break;
            std::size_t close = t.find('"', open + 1);
            if (close == std::string_view::npos) break;
            // A literal that is the command itself again starts the next
            // occurrence instead of being used up as this one's candidate.
            if (t.substr(open, needle.size()) == needle) {
                from = open;
                continue;
            }
            std::string_view cand = t.substr(open + 1, close - open - 1);
            if (valid_api_literal(cand)) names.emplace(cand);
            // Continuing after the closing quote keeps it from being taken for the opening quote
            // of another literal.
            from = close + 1;
        }
    }
    return names;
}

std::string api_prefix(std::string_view verb) {
    if (one_of(verb, "rm", "delete", "remove", "disable", "destroy", "abort")) return "Delete";
    if (one_of(verb, "create", "append", "rename", "modify", "copy", "link", "fetch")) return "Create";
    if (one_of(verb, "upload", "set", "put", "open", "close", "restore", "complete")) return "Put";
    if (one_of(verb, "get", "head", "stat", "info", "location")) return "Get";
    if (verb == "list") return "List";
    // An unlisted verb becomes its own prefix.
    return std::string(verb);
}

std::vector<std::string> built_api_name(const std::vector<std::string>& words) {
    // A top-level command has no words beyond its group, so no API name is built for it.
    if (words.size() < 3) return {};
    std::string joined;
    for (std::size_t i = 2; i < words.size(); ++i) {
        if (i > 2) joined += '-';
        joined += words[i];
    }
    // Words after the group are joined with hyphens and split again, so blanks and hyphens
    // separate pieces alike. The first piece is the verb and the rest are nouns: object
    // delete-tagging gives prefix Delete and noun tagging. A lone verb borrows the group as its
    // noun, so quota get gives prefix Get and noun quota.
    std::vector<std::string> pieces;
    std::size_t i = 0;
    while (i <= joined.size()) {
        std::size_t j = joined.find('-', i);
        if (j == std::string::npos) j = joined.size();
        pieces.push_back(joined.substr(i, j - i));
        i = j + 1;
    }
    std::vector<std::string> nouns;
    if (pieces.size() > 1) nouns.assign(pieces.begin() + 1, pieces.end());
    else nouns.push_back(words[1]);
    return {pascal_join_command_words(api_prefix(pieces.front()), nouns)};
}

// Looks at the first occurrence of the command in each text and takes the method token nearest
// after it. A text without the command, or without a token in the window, passes the search on to
// the next one.
std::optional<std::string> scan_method(std::string_view needle, std::span<const HandlerSource> sources) {
    // The method enum's tokens, and the plain quoted method of an operation
    // table row ({"qo-zub quota get", "GetBucketQuota", ..., "GET"}).
    static constexpr std::pair<std::string_view, std::string_view> kTokens[] = {
        {"Method::GET", "GET"},     {"Method::HEAD", "HEAD"},     {"Method::PUT", "PUT"},
        {"Method::POST", "POST"},   {"Method::DELETE", "DELETE"}, {"Method::PATCH", "PATCH"},
        {"\"GET\"", "GET"},         {"\"HEAD\"", "HEAD"},         {"\"PUT\"", "PUT"},
        {"\"POST\"", "POST"},       {"\"DELETE\"", "DELETE"},     {"\"PATCH\"", "PATCH"},
    };
    for (const auto& src : sources) {
        std::string_view t = src.text;
        std::size_t at = t.find(needle);
        if (at == std::string_view::npos) continue;
        std::string_view window = t.substr(at);
        // The window is cut to 512 bytes only if byte 512 is not a UTF-8 continuation byte, so the
        // cut cannot split a character; otherwise the rest of the text is searched.
        if (window.size() > 512 && (static_cast<unsigned char>(window[512]) & 0xC0) != 0x80)
            window = window.substr(0, 512);
        std::size_t best = std::string_view::npos;
        std::string_view method;
        for (const auto& [tok, name] : kTokens) {
            std::size_t p = window.find(tok);
            // Position decides, not the order of kTokens: a PUT found before a GET wins although
            // GET is listed first.
            if (p != std::string_view::npos && (p < best || (p == best && name.size() > method.size()))) {
                best = p;
                method = name;
            }
        }
        if (best != std::string_view::npos) return std::string(method);
    }
    return std::nullopt;
}

// Matches the whole leaf, unlike the risk rules that use the verb, so get gives GET but
// get-tagging gives no method.
std::optional<std::string> leaf_method(std::string_view leaf) {
    if (one_of(leaf, "get", "list", "head", "stat", "info", "location")) return "GET";
    if (one_of(leaf, "set", "copy", "upload", "create", "complete")) return "PUT";
    if (one_of(leaf, "abort", "delete", "batch-delete", "delete-tagging")) return "DELETE";
    return std::nullopt;
}

std::string_view advanced_text(std::span<const HandlerSource> sources) {
    for (const auto& s : sources)
        if (s.name == "advanced") return s.text;
    return {};
}

}  // namespace

std::optional<std::size_t> rfind_in_advanced_source(std::string_view text, std::size_t end, std::string_view marker) {
    // An end past the text is clamped. The marker must lie wholly before end, since the search
    // sees only that part of the text.
    if (end > text.size()) end = text.size();
    std::size_t p = text.substr(0, end).rfind(marker);
    if (p == std::string_view::npos) return std::nullopt;
    return p;
}

std::optional<CapabilityRow> infer_capability_row(const CommandTreeNode& node, bool include_parameters) {
    return infer_capability_row(node, include_parameters, embedded_handler_sources());
}

std::optional<CapabilityRow> infer_capability_row(const CommandTreeNode& node, bool include_parameters,
                                                  std::span<const HandlerSource> sources) {
    auto words = split_words(node.command);
    if (words.size() < 2) return std::nullopt;
    const std::string& group = words[1];
    const CommandTreeEntry* row = command_tree_entry(group);
    // The table supplies the layer and category used below, so a group without an entry gets no
    // row.
    if (!row) return std::nullopt;
    const std::string& leaf = words.back();
    // Without a hyphen, find returns npos and the verb is the whole leaf.
    std::string verb = leaf.substr(0, leaf.find('-'));

    RiskLevel risk = infer_risk(group, leaf, verb);
    // The surrounding quotes are part of the needle, so "qo-zub object get" does not match inside
    // a longer command such as "qo-zub object get-tagging".
    std::string needle = "\"" + node.command + "\"";
    auto names = scan_api_names(needle, sources);
    std::vector<std::string> apis(names.begin(), names.end());
    if (apis.empty()) apis = built_api_name(words);

    CapabilityRow r;
    r.command = node.command;
    r.group = group;
    r.layer = std::string(command_layer_name(row->layer));
    r.description = node.description;
    r.risk_level = std::string(risk_level_name(risk));
    r.destructive = is_destructive(risk);
    r.apis = std::move(apis);
    // When parameters are not requested the field stays unset, which differs from an empty list.
    // The force and body checks below read the node itself and do not depend on this choice.
    if (include_parameters) {
        std::vector<CapabilityParameter> ps;
        for (const auto& o : node.parameters)
            ps.push_back({o.long_name.value_or(o.name), o.positional ? "path" : "flag", o.required, o.description});
        r.parameters = std::move(ps);
    }
    r.supports_force = std::any_of(node.parameters.begin(), node.parameters.end(), [](const CliOptionRow& o) {
        return o.name == "force" || o.long_name == std::optional<std::string>("force");
    });

    // Plane: the declaration helper right before the command in the advanced
    // text, else the command table's category.
    std::string_view adv = advanced_text(sources);
    std::optional<std::size_t> dp, cp;
    // Only the first occurrence of the command in the advanced text is used.
    if (std::size_t at = adv.find(needle); at != std::string_view::npos) {
        dp = rfind_in_advanced_source(adv, at, "dp(");
        cp = rfind_in_advanced_source(adv, at, "cp(");
    }
    // The marker closer to the command belongs to its own declaration; an earlier one belongs to a
    // previous entry. In cp("a"), dp("b") the command "b" has cp at 0 and dp at 9, so its rule is
    // data. Without a marker the category decides, and a utilities command keeps no rule.
    if (dp && (!cp || *dp > *cp)) r.endpoint_rule = "data";
    else if (cp) r.endpoint_rule = "control";
    else if (row->category == "advanced")
        r.endpoint_rule = one_of(group, "ap", "cap", "mrap", "control", "dataset", "accelerator") ? "control" : "data";
    else if (row->category != "utilities") r.endpoint_rule = "data";

    r.method = scan_method(needle, sources);
    // The method found in the texts takes precedence; the leaf word is only the fallback.
    if (!r.method) r.method = leaf_method(leaf);
    r.supports_describe = node.supports_describe;
    r.supports_dry_run = true;
    r.supports_pipe = one_of(node.command, "qo-zub cp", "qo-zub cat", "qo-zub object upload", "qo-zub object download");
    r.supports_output_formats = output_formats();
    if (std::any_of(node.parameters.begin(), node.parameters.end(), [](const CliOptionRow& o) {
            return one_of(o.name, "request", "body", "config", "source");
        }))
        r.body_contract = declared(phrase_en::request_body_supplied_documented_body);
    // The destructive test comes first so that such a command gets both the dry-run and the
    // explicit-execution guard, while Medium gets the preview note and the remainder counts as
    // read-only.
    if (is_destructive(risk))
        r.consistency_guards = {declared(phrase_en::destructive_execution_must_reviewed_dry),
                                declared(phrase_en::real_execution_requires_explicit)};
    else if (risk == RiskLevel::Medium)
        r.consistency_guards = {declared(phrase_en::mutating_execution_previewable_dry_run)};
    else
        r.consistency_guards = {declared(phrase_en::read_only_metadata_only_command)};
    // The example uses the display prefix, while the related commands keep the node's own qo-zub
    // spelling.
    r.examples = {public_zub_command(node.command) + " --describe"};
    r.related_commands = {"qo-zub capabilities --view full", node.command + " --dry-run"};
    return r;
}

}  // namespace mirel::zub::registry
