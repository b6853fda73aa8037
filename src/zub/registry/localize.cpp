/*
 * Replaces English texts in registry output with Chinese ones found by exact lookup, and reports
 * the texts for which that fails. Strings reach phrase_zh, which asks the registry table and then
 * a plugged-in table; translate_or_keep falls back to the English. Two recursive walks choose the
 * strings: one goes by the key a JSON value stands under, the other takes the descriptions inside
 * a schema. Both have a read-only twin that collects instead of replacing, and the pairs must
 * apply the same rules or the checks would look at other texts than the output changes. The
 * plugged-in lookups are process-wide and set without a lock, so set them before the first
 * translation.
 */
#include "zub/registry/localize.hpp"

#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "zub/registry/one_of.hpp"

namespace mirel::zub::registry {

namespace {

using nlohmann::json;

// Held in a function-local static, so it is initialised on first use whatever the order of
// start-up code. Null until a lookup is plugged in, which registry_declared_zh tests for.
DeclaredRows& fallback_declared() {
    static DeclaredRows f = nullptr;
    return f;
}

std::function<std::optional<std::string_view>(std::string_view)>& fallback() {
    static std::function<std::optional<std::string_view>(std::string_view)> f;
    return f;
}

// Keys whose whole subtree stays untouched, even below a key that has already switched translation
// on.
bool skipped_key(std::string_view k) {
    return one_of(k, "id", "api", "uri", "name", "type", "enum", "code", "path", "method", "command", "examples",
                  "endpoint_kind", "endpoint_rule", "mode_resolution");
}

// Keys that switch translation on for everything below them, not just for a string directly under
// them.
bool translating_key(std::string_view k) {
    return one_of(k, "notes", "guidance", "recovery", "description", "body_contract", "scenario_routing",
                  "default_mcp_call", "exported_file_use", "consistency_guards", "shell_quoting_tips");
}

void schema_walk(json& v) {
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            // The string test matters: a schema may have a property that is itself named
            // "description", whose value is an object. That one is walked into, and the
            // description inside it is translated.
            if (it.key() == "description" && it->is_string()) *it = translate_or_keep(it->get<std::string>());
            else schema_walk(*it);
        }
    } else if (v.is_array()) {
        for (auto& x : v) schema_walk(x);
    }
}

// Same walk and same conditions as schema_walk, but it gathers the texts in visiting order. Change
// the two together.
void collect_schema_descriptions(const json& v, std::vector<std::string>& out) {
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (it.key() == "description" && it->is_string()) out.push_back(it->get<std::string>());
            else collect_schema_descriptions(*it, out);
        }
    } else if (v.is_array()) {
        for (const auto& x : v) collect_schema_descriptions(x, out);
    }
}

// The read-only counterpart of localize_json_value: it records each string that function would
// still change, as "key: text". Array elements keep the key of their array, so a text in a "notes"
// list is reported under "notes".
void collect_untranslated(const json& value, std::string_view key, bool translating, std::vector<std::string>& out) {
    if (value.is_string()) {
        const auto& t = value.get_ref<const std::string&>();
        // A row whose Chinese is the English text itself ("Bucket ACL") has nothing left to translate.
        if (auto zh = translating && !is_verbatim_text(t) ? phrase_zh(t) : std::nullopt; zh && *zh != t)
            out.push_back(std::string(key) + ": " + t);
    } else if (value.is_array()) {
        for (const auto& x : value) collect_untranslated(x, key, translating, out);
    } else if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string& k = it.key();
            if (skipped_key(k)) continue;
            collect_untranslated(*it, k, translating || translating_key(k) || (k == "source" && key == "usage"), out);
        }
    }
}

}  // namespace

// A row that is found decides the answer; the plugged-in lookup is asked just when there is no
// row.
std::optional<std::string_view> registry_declared_zh(std::string_view declared) {
    if (const Phrase* row = registry_row_of(declared)) return row->zh;
    if (fallback_declared()) return fallback_declared()(declared);
    return std::nullopt;
}

void set_fallback_declared_lookup(DeclaredRows lookup) { fallback_declared() = lookup; }

namespace {
struct Seen {
    std::string en, zh;
    bool by_row = false;
};
// The watcher below captures nothing, so it reaches the caller's list through this pointer. It is
// per thread and is set for the duration of one registry_declared_faults call.
thread_local std::vector<Seen>* seen_texts = nullptr;
}  // namespace

// Runs `build` while recording each declared text with the Chinese it was shown as, then compares
// that record and the finished value with the wording lookup. An empty result means no fault was
// found.
std::vector<std::string> registry_declared_faults(const std::function<json()>& build) {
    std::vector<Seen> seen;
    seen_texts = &seen;
    watch_declared([](std::string_view text, std::string_view shown, bool by_row) {
        seen_texts->push_back({std::string(text), std::string(shown), by_row});
    });
    json value;
    {
        // The Chinese rows are open just for this scope, so the comparisons afterwards run outside
        // it.
        DeclaredChinese chinese(true, registry_declared_zh);
        value = build();
    }
    // The watcher goes before the pointer is cleared, as it dereferences the pointer without a
    // test.
    watch_declared(nullptr);
    seen_texts = nullptr;
    std::vector<std::string> faults;
    std::vector<std::string> untranslated;
    collect_untranslated(value, "", false, untranslated);
    for (auto& t : untranslated) faults.push_back("no row: " + t);
    // `read` keeps the first Chinese seen for an English text; the two sets make sure a text is
    // reported once per kind of fault, however often it was declared.
    std::map<std::string, std::string> read;
    std::set<std::string> reported, no_row;
    for (const auto& [en, zh, by_row] : seen) {
        if (en.empty()) continue;
        auto by_wording = phrase_zh(en);
        if (!by_row) {
            // Taken from no row, yet a row has its wording: only the wording pass reads it.
            if (by_wording && no_row.insert(en).second) faults.push_back("no row: " + en);
            continue;
        }
        auto [it, first] = read.emplace(en, zh);
        // An earlier reading wins over the wording as the rival. A text shown first as A and then
        // as B gives "B / A"; one shown first as A whose wording row says C gives "A / C". An
        // empty result means the readings agree.
        std::string other = !first && it->second != zh       ? it->second
                            : by_wording && *by_wording != zh ? *by_wording
                                                              : std::string();
        if (!other.empty() && reported.insert(en).second)
            faults.push_back("two translations of '" + en + "': " + zh + " / " + other);
    }
    return faults;
}

void set_fallback_phrase_lookup(std::function<std::optional<std::string_view>(std::string_view)> lookup) {
    fallback() = std::move(lookup);
}

// Returns an owned string, so the result does not depend on the storage behind the view a lookup
// gave.
std::optional<std::string> phrase_zh(std::string_view en) {
    if (auto p = registry_phrase_zh(en)) return std::string(*p);
    if (fallback())
        if (auto p = fallback()(en)) return std::string(*p);
    return std::nullopt;
}

bool is_verbatim_text(std::string_view t) {
    return one_of(t, "", "If-Match", "If-None-Match", "zub://bucket/key", "zub://bucket/prefix", "zub://bucket/folder/",
                  "zub://bucket/key or prefix", "zub://bucket or zub://bucket/key",
                  "zub://bucket or zub://bucket/prefix");
}

// The verbatim test comes first, so a phrase row for such a text would have no effect here.
std::string translate_or_keep(std::string_view text) {
    if (is_verbatim_text(text)) return std::string(text);
    if (auto p = phrase_zh(text)) return *p;
    return std::string(text);
}

void localize_json_value(json& value, std::string_view key, bool translating) {
    if (value.is_string()) {
        // The new string is complete before the assignment, so overwriting the value that the
        // reference points into is harmless. Numbers, booleans and nulls match no branch and stay
        // as they are.
        if (translating) value = translate_or_keep(value.get_ref<const std::string&>());
    } else if (value.is_array()) {
        for (auto& x : value) localize_json_value(x, key, translating);
    } else if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string& k = it.key();
            if (skipped_key(k)) continue;
            // Once on, it stays on further down. In {"notes": {"code": "X", "tip": "Y"}}, "notes"
            // turns it on, "code" has already been skipped above, and "tip" inherits it, so just Y
            // is looked up. "source" counts when the enclosing key is "usage".
            bool on = translating || translating_key(k) || (k == "source" && key == "usage");
            localize_json_value(*it, k, on);
        }
    }
}

void localize_output(json& value) { localize_json_value(value, "", false); }

json localize_schema(const json& schema) {
    json copy = schema;
    schema_walk(copy);
    return copy;
}

std::vector<SkillDefinition> localize_skill_definitions(std::vector<SkillDefinition> defs) {
    for (auto& d : defs) {
        d.description = translate_or_keep(d.description);
        // The schema pointer is dereferenced without a test, so each definition must carry a
        // schema.
        d.input_schema = localize_schema(*d.input_schema);
        d.usage.source = translate_or_keep(d.usage.source);
        d.usage.exported_file_use = translate_or_keep(d.usage.exported_file_use);
        d.usage.default_mcp_call = translate_or_keep(d.usage.default_mcp_call);
    }
    return defs;
}

std::vector<SkillDefinition> localized_skill_definitions(bool zh) {
    auto defs = build_skill_definitions();
    if (!zh) return defs;
    return localize_skill_definitions(std::move(defs));
}

std::vector<std::string> missing_skill_phrases(const std::vector<SkillDefinition>& defs) {
    std::vector<std::string> missing;
    std::set<std::string> seen;
    auto check = [&](const std::string& t) {
        if (is_verbatim_text(t) || seen.contains(t)) return;
        // Recorded whether or not a phrase exists, so a repeated text costs one lookup and is
        // listed at most once.
        seen.insert(t);
        if (!phrase_zh(t)) missing.push_back(t);
    };
    // Checks the same fields that localize_skill_definitions translates; a field added there
    // belongs here too.
    for (const auto& d : defs) {
        check(d.description);
        std::vector<std::string> texts;
        collect_schema_descriptions(*d.input_schema, texts);
        for (const auto& t : texts) check(t);
        check(d.usage.source);
        check(d.usage.exported_file_use);
        check(d.usage.default_mcp_call);
    }
    return missing;
}

}  // namespace mirel::zub::registry
