/*
 * Answers `qo-zub capabilities` by filtering three registry sources (the command table, the
 * registry entries and the command tree nodes) by group and layer, and by scoring them when a
 * search is given. Matches are kept as positions in those sources, and rows, text lines and group
 * counts are then built from them. The order matters: matching and text lines come first in
 * English, then the records may be read again in Chinese through the same positions. The requested
 * view decides last which of the finished pieces go into the output, and the handler picks table
 * columns to suit.
 */
#include "zub/handler/meta/capabilities.hpp"

#include <algorithm>
#include <functional>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/envelope.hpp"
#include "core/agent/output.hpp"
#include "core/support/similarity.hpp"
#include "core/support/utf8.hpp"
#include "zub/cli/command_decl.hpp"
#include "zub/registry/capability.hpp"
#include "zub/registry/command_table.hpp"
#include "zub/registry/localize.hpp"

namespace mirel::zub::handler {

namespace {

using nlohmann::json;
using Fields = std::vector<std::pair<std::string, std::string>>;

// One row of the synonym table: when the search text contains `keyword`, all of `words` become
// extra search terms.
struct Synonyms {
    std::string_view keyword;
    std::vector<std::string_view> words;
};

// Built once, on first use. Lookup is by containment, so a longer phrase can trigger several rows:
// "镜像复制" contains both "镜像" and "复制" and adds mirror, replication, replication and copy. The
// repeated word does no harm, because only the best score over the terms is kept.
const std::vector<Synonyms>& search_synonyms() {
    static const std::vector<Synonyms> t = {
        {"加密", {"encryption", "encrypt", "sse", "kms"}},
        {"解密", {"decryption", "decrypt"}},
        {"策略", {"policy"}},
        {"权限", {"acl", "permission", "iam"}},
        {"生命周期", {"lifecycle"}},
        {"版本", {"version", "versioning"}},
        {"跨域", {"cors"}},
        {"镜像", {"mirror", "replication"}},
        {"复制", {"replication", "copy"}},
        {"标签", {"tag", "tagging"}},
        {"日志", {"log", "logging"}},
        {"通知", {"notification"}},
        {"加速", {"acceleration", "transfer-accelerate"}},
        {"分片", {"multipart"}},
        {"续传", {"resume", "checkpoint"}},
        {"公开访问", {"public-access-block", "policy"}},
        {"归档", {"archive", "storage-class"}},
        {"存储类型", {"storage-class", "storageclass"}},
        {"元数据", {"metadata"}},
    };
    return t;
}

// Splits into code points, so that a Chinese character counts as one unit and not as several bytes
// when characters are compared.
std::vector<char32_t> chars(std::string_view s) { return utf8::decode_loose(s); }

std::string lower(std::string_view s) { return text::lower_case(s); }

// A match in one source. `index` is a position in the list that was scanned, so it has meaning
// only together with that list; `field` is the label of the best field, empty when there was no
// search.
struct Hit {
    std::size_t index;
    double score;
    std::string field;
};

// Scores one item against the search text and its synonyms and keeps the best result. An item
// matches as soon as a single term scores; nothing is returned when none does.
std::optional<std::pair<double, std::string>> best_over_terms(const std::vector<std::string>& terms,
                                                              const std::function<Fields(const std::string&)>& fields) {
    std::optional<std::pair<double, std::string>> best;
    for (const auto& t : terms) {
        auto s = score_fields(fields(t), t);
        // On equal scores the later term wins, so a synonym can replace the label found by the
        // user's own text, which stands first in the list.
        if (s && (!best || s->first >= best->first)) best = s;
    }
    return best;
}

// The word after the program name, such as "ls" in "qo-zub ls". Runs of spaces count as one
// separator, and a command of one word gives an empty view. The result points into `command`,
// which must outlive it.
std::string_view second_word(std::string_view command) {
    std::size_t i = 0, k = 0;
    while (i < command.size()) {
        while (i < command.size() && command[i] == ' ') ++i;
        std::size_t j = command.find(' ', i);
        if (j == std::string_view::npos) j = command.size();
        if (j > i) {
            if (k == 1) return command.substr(i, j - i);
            ++k;
        }
        i = j;
    }
    return {};
}

// Splits at spaces and drops empty pieces. The views point into `command`, so the caller has to
// keep that string alive while using them.
std::vector<std::string_view> words(std::string_view command) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < command.size()) {
        std::size_t j = command.find(' ', i);
        if (j == std::string_view::npos) j = command.size();
        if (j > i) out.push_back(command.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

}  // namespace

// Compares the strings as given; `score_fields` lowers both sides first so that case doesn't
// count.
double jaro_winkler(std::string_view a, std::string_view b) { return text::jaro_winkler(a, b); }

// Tries each field in three steps: equal text scores 1.0, containing the term scores a little
// less, and anything else needs a Jaro–Winkler similarity of at least 0.85. Both sides are lowered
// first. Empty fields are skipped, and a field that passes no step adds nothing.
std::optional<std::pair<double, std::string>> score_fields(const Fields& fields, std::string_view term) {
    std::string t = lower(term);
    auto tchars = chars(t);
    std::set<char32_t> tset(tchars.begin(), tchars.end());
    std::optional<std::pair<double, std::string>> best;
    for (const auto& [label, text] : fields) {
        if (text.empty()) continue;
        std::string v = lower(text);
        // A negative score stands for "no match" until one of the steps sets it.
        double score = -1;
        if (v == t) {
            score = 1.0;
        } else if (v.find(t) != std::string::npos) {
            // `d` is the number of bytes the field has beyond the term, so tighter matches rank
            // higher. The term "policy" in "bucket-policy" gives d = 7 and 1 - 0.05 * 7 / 23,
            // about 0.985. The formula stays above 0.95 however long the field is.
            double d = static_cast<double>(v.size() - t.size());
            score = std::max(0.92, 1.0 - 0.05 * d / (d + 16.0));
        } else {
            auto vc = chars(v);
            // Similarity is computed only when the two share at least one character. A Chinese
            // term against an English description usually stops here.
            bool common = std::any_of(vc.begin(), vc.end(), [&](char32_t c) { return tset.contains(c); });
            if (common) {
                double jw = jaro_winkler(v, t);
                if (jw >= 0.85) score = jw;
            }
        }
        // Strictly greater, so the first field listed wins a tie; callers therefore put the label
        // they prefer first, such as name before command before description.
        if (score >= 0 && (!best || score > best->first)) best = std::make_pair(score, label);
    }
    return best;
}

// Maps each command word to its list of semantics. Declarations without facts, or with an empty
// list, get no key at all.
json high_level_semantics_value() {
    json out = json::object();
    for (const auto& d : cli::command_decls())
        if (d.facts && !d.facts->semantics.empty())
            out[std::string(d.word)] = std::vector<std::string>(d.facts->semantics.begin(), d.facts->semantics.end());
    return out;
}

// Produces the whole result for one request. Two inputs can be refused: a group that matches no
// table row, and a view that isn't known, which is noticed only at the end. An unmatched layer or
// search gives empty lists instead of an error.
Result<CapabilitiesOutput> capabilities_command(const cli::CapabilitiesArgs& args, DeclaredRows chinese) {
    namespace reg = registry;
    // 1. Group check.
    std::optional<std::string> g;
    // "storgeclass" is accepted as another spelling of "storageclass". From here on `g` holds the
    // spelling the table uses, while the error text quotes what the user typed.
    if (args.group) {
        g = *args.group == "storgeclass"          ? std::string("storageclass")
            : *args.group == "qo-zub storgeclass" ? std::string("qo-zub storageclass")
                                                  : *args.group;
        bool known = false;
        for (const auto& r : reg::command_table())
            if (r.name == *g || r.command == *g || r.category == *g) known = true;
        if (!known)
            return fail(CliError::validation(fmt::format(
                "unknown capabilities group '{}': use `qo-zub capabilities --view groups` to list valid groups",
                *args.group)));
    }
    // 2. Search terms.
    std::vector<std::string> terms;
    bool searching = args.search.has_value();
    if (searching) {
        // The user's text goes in unchanged as the first term. The trimmed, lowered copy serves
        // only to find synonym keywords.
        terms.push_back(*args.search);
        std::string k = lower(utf8::trim(*args.search));
        for (const auto& row : search_synonyms())
            if (k.find(row.keyword) != std::string::npos)
                for (auto w : row.words) terms.emplace_back(w);
    }
    const std::optional<std::string>& l = args.layer;

    // 3. Hits of the three sources.
    auto table = reg::command_table();
    std::vector<Hit> table_hits;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& r = table[i];
        if (g && r.name != *g && r.category != *g) continue;
        if (l && command_layer_name(r.layer) != *l) continue;
        // Without a search, whatever passed the filters is a hit with the same score, so the
        // source order is kept.
        if (!searching) {
            table_hits.push_back({i, 1.0, ""});
            continue;
        }
        auto best = best_over_terms(terms, [&](const std::string&) {
            return Fields{{"name", std::string(r.name)}, {"command", r.command}, {"description", std::string(r.description)}};
        });
        if (best) table_hits.push_back({i, best->first, best->second});
    }
    const auto& entries = reg::registry_entries();
    std::vector<Hit> entry_hits;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        // A registry entry passes by its own group or by the category of that group's table row.
        // An entry whose group has no row can pass only by the first.
        if (g && e.group != *g) {
            const auto* row = reg::command_tree_entry(e.group);
            if (!row || row->category != *g) continue;
        }
        if (l && command_layer_name(e.layer) != *l) continue;
        if (!searching) {
            entry_hits.push_back({i, 1.0, ""});
            continue;
        }
        auto best = best_over_terms(terms, [&](const std::string&) {
            Fields f{{"command", e.command}, {"description", e.description}};
            for (const auto& a : e.apis) f.emplace_back("api", a);
            return f;
        });
        if (best) entry_hits.push_back({i, best->first, best->second});
    }
    auto nodes = reg::command_tree_nodes();
    std::vector<Hit> node_hits;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto& n = nodes[i];
        // Tree nodes carry no group field, so the second word of the command is used to find the
        // table row that supplies category and, if needed, layer.
        std::string_view second = second_word(n.command);
        const auto* row = second.empty() ? nullptr : reg::command_tree_entry(second);
        if (g) {
            bool pass = row && row->category == *g;
            // Any word of the command may name the group, which lets nested commands through even
            // when their table row has another category.
            for (auto w : words(n.command))
                if (w == *g) pass = true;
            if (!pass) continue;
        }
        if (l) {
            // The node's own layer comes first and the table row's is the fallback. A node with
            // neither is dropped as soon as a layer filter is set.
            std::optional<std::string> layer = n.layer;
            if (!layer && row) layer = std::string(command_layer_name(row->layer));
            if (!layer || *layer != *l) continue;
        }
        if (!searching) {
            node_hits.push_back({i, 1.0, ""});
            continue;
        }
        // API names come from the capability row of the same command; without such a row the node
        // is still searched by command, description and parameter names.
        auto apis = reg::capability_row_for_command(n.command, false);
        auto best = best_over_terms(terms, [&](const std::string&) {
            Fields f{{"command", n.command}, {"description", n.description}};
            if (apis)
                for (const auto& a : apis->apis) f.emplace_back("api", a);
            for (const auto& o : n.parameters) f.emplace_back("parameter", o.name);
            return f;
        });
        if (best) node_hits.push_back({i, best->first, best->second});
    }
    // 4-5. Ordering and search hits.
    auto by_score = [](const Hit& a, const Hit& b) { return a.score > b.score; };
    std::vector<SearchHit> search_hits;
    // The stable sorts keep registry order among equal scores. In the merged list, ties fall in
    // the order group, capability, command, because the lists are appended that way.
    if (searching) {
        std::stable_sort(table_hits.begin(), table_hits.end(), by_score);
        std::stable_sort(entry_hits.begin(), entry_hits.end(), by_score);
        std::stable_sort(node_hits.begin(), node_hits.end(), by_score);
        for (const auto& h : table_hits) search_hits.push_back({"group", table[h.index].command, h.score, h.field});
        for (const auto& h : entry_hits)
            search_hits.push_back({"capability", entries[h.index].command, h.score, h.field});
        for (const auto& h : node_hits) search_hits.push_back({"command", nodes[h.index].command, h.score, h.field});
        std::stable_sort(search_hits.begin(), search_hits.end(),
                         [](const SearchHit& a, const SearchHit& b) { return a.score > b.score; });
    }
    // 6-7. Capability rows and nodes.
    auto hit_rows = [&] {
        const auto& es = reg::registry_entries();
        auto ns = reg::command_tree_nodes();
        std::vector<const reg::RegistryEntry*> hit_entries;
        for (const auto& h : entry_hits) hit_entries.push_back(&es[h.index]);
        std::vector<CommandTreeNode> hit_nodes;
        for (const auto& h : node_hits) hit_nodes.push_back(ns[h.index]);
        return std::pair{std::move(hit_entries), std::move(hit_nodes)};
    };
    auto [hit_entries, hit_nodes] = hit_rows();
    auto rows_full = reg::collect_capability_rows(hit_entries, hit_nodes, true);
    // 9. Text lines, one per command (English in either language).
    std::vector<std::string> lines;
    // One line per command: a capability row comes before a tree node, so its description is the
    // one shown when both exist.
    std::set<std::string> seen;
    for (const auto& c : rows_full)
        if (seen.insert(c.command).second) lines.push_back(c.command + "\t" + c.description);
    for (const auto& n : hit_nodes)
        if (seen.insert(n.command).second) lines.push_back(n.command + "\t" + n.description);
    // The records, with their declared texts in Chinese when asked: found in
    // English above, built again from the same rows read in Chinese.
    DeclaredChinese in_chinese(chinese != nullptr, chinese);
    // `lines` and the hits are already complete at this point and stay as they were; only the
    // records are replaced.
    if (chinese) {
        std::tie(hit_entries, hit_nodes) = hit_rows();
        rows_full = reg::collect_capability_rows(hit_entries, hit_nodes, true);
    }
    auto rows_compact = reg::collect_capability_rows(hit_entries, hit_nodes, false);
    // 8. Groups list.
    std::vector<CommandListEntry> groups;
    for (const auto& h : table_hits) {
        const auto& r = table[h.index];
        // Counts the rows left after filtering and searching, so under a search it is the number
        // of matching commands in the group and not its full size.
        std::uint64_t count = std::count_if(rows_full.begin(), rows_full.end(),
                                            [&](const CapabilityRow& c) { return c.group == r.name; });
        groups.push_back({std::string(r.name), r.command, std::string(command_layer_name(r.layer)),
                          std::string(r.category), std::string(r.category), declared(r.description), r.implemented,
                          count});
    }
    // 10. The view.
    CapabilitiesOutput out;
    out.search_scores = std::move(search_hits);
    const std::string& v = args.view;
    if (v == "groups") {
        out.view = "groups";
        out.uri_format = "zub://bucket/key";
        out.high_level_semantics = high_level_semantics_value();
        out.groups = std::move(groups);
        // The groups view stays short unless a search was made; then the matching rows and nodes
        // are added, since the groups alone wouldn't show what matched.
        if (searching) {
            out.capabilities = std::move(rows_compact);
            out.commands = std::move(hit_nodes);
        }
    } else if (v == "text") {
        out.view = "text";
        out.lines = std::move(lines);
    } else if (v == "compact" || v == "tree") {
        out.view = "compact";
        out.groups = std::move(groups);
        out.capabilities = std::move(rows_compact);
        out.commands = std::move(hit_nodes);
    } else if (v == "full") {
        out.view = "full";
        out.uri_format = "zub://bucket/key";
        out.high_level_semantics = high_level_semantics_value();
        out.groups = std::move(groups);
        out.capabilities = std::move(rows_full);
        out.commands = std::move(hit_nodes);
    } else {
        return fail(CliError::validation(
            fmt::format("unsupported capabilities view '{}': expected groups, text, compact, or full", v)));
    }
    return out;
}

// Takes the view as the user wrote it, so "tree" needs its own mention here. No columns are
// returned for "text" or an unknown view.
std::optional<std::vector<std::string>> capabilities_columns(std::string_view view) {
    if (view == "groups")
        return std::vector<std::string>{"name", "group", "command", "layer", "description", "implemented",
                                        "command_count"};
    if (view == "full" || view == "compact" || view == "tree")
        return std::vector<std::string>{"command",          "group",         "layer",
                                        "description",      "risk_level",    "destructive",
                                        "supports_dry_run", "supports_force"};
    return std::nullopt;
}

// Reads the arguments, builds the result and prints it. A command without parsed matches is read
// from an empty set, so that the argument reader still has something to work on.
Result<int> handle_capabilities_command(GlobalArgs& g, cli::QoZubCommand& cmd) {
    static const mirel::cli::Matches kEmpty;
    auto args = cli::read_capabilities_args(cmd.matches ? *cmd.matches : kEmpty);
    // Chinese rows are used only when the documentation language is exactly "zh" and the edition's
    // configuration belongs to qo-zub.
    const bool zh = g.documentation_language && *g.documentation_language == "zh" &&
                    g.edition.config_binary == ConfigBinary::QoZub;
    auto out = capabilities_command(args, zh ? registry::registry_declared_zh : nullptr);
    if (!out) return fail(out.error());
    Envelope e = Envelope::make_success("qo-zub capabilities", to_value(*out));
    TableColumns columns = std::nullopt;
    // Preset columns would not fit data reshaped by a query, so they are set only when no query,
    // or an empty one, was given.
    if (!g.query || g.query->empty())
        if (auto c = capabilities_columns(args.view)) columns = *c;
    if (auto r = output_result_with_columns(g, std::move(e), columns); !r) return fail(r.error());
    return 0;
}

}  // namespace mirel::zub::handler
