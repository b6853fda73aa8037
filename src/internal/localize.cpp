/*
 * Translates descriptive strings of a JSON value in place, using an index built on the first
 * lookup. localize_internal_json recurses with a mode: child_mode picks a new one for each object
 * member, array elements inherit theirs, and a string is replaced only when it is reached as
 * ThisString. The text helpers query the same index directly, so both routes give the same Chinese
 * for a text.
 */
#include "internal/localize.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/agent/phrases.hpp"

namespace mirel::internal {

namespace {

using SV = std::string_view;

// Whole texts only: "Byte range." is not the phrase "Byte range".
const PhraseIndex& internal_index() {
    static const PhraseIndex index({internal_phrases_zh()}, kInternal, PhraseForms::Exact);
    return index;
}

constexpr SV kNeverKeys[] = {"id",      "api",        "uri",        "code",       "enum",        "mode",   "name",
                             "path",    "type",       "group",      "layer",      "method",      "command", "service",
                             "examples", "risk_level", "uri_format", "wraps_apis", "api_actions", "low_level_apis"};

// The order of the tests matters. MapOfNames comes first because keys under "properties" are names
// chosen by a schema, not keywords: in {"properties": {"name": {"description": "..."}}} the key
// "name" yields DescriptionsOnly instead of Never, so the description below it still becomes
// ThisString.
LocalizeMode child_mode(LocalizeMode mode, const std::string& key, const nlohmann::json& value) {
    if (mode == LocalizeMode::MapOfNames) return LocalizeMode::DescriptionsOnly;
    if (mode == LocalizeMode::Never) return LocalizeMode::Never;
    if (key == "description" && value.is_string()) return LocalizeMode::ThisString;
    if (key == "properties" && value.is_object()) return LocalizeMode::MapOfNames;
    if (key == "scenario_routing" || key == "high_level_semantics") return LocalizeMode::AllStrings;
    if (std::find(std::begin(kNeverKeys), std::end(kNeverKeys), key) != std::end(kNeverKeys)) return LocalizeMode::Never;
    if (mode == LocalizeMode::AllStrings && value.is_string()) return LocalizeMode::ThisString;
    return mode;
}

}  // namespace

std::optional<std::string_view> internal_zh_phrase(std::string_view en) { return internal_index().zh(en); }

std::size_t internal_phrase_count() { return internal_index().rows(); }

std::optional<std::string_view> internal_declared_zh(std::string_view declared) {
    if (const Phrase* row = internal_index().row_of(declared)) return row->zh;
    return std::nullopt;
}

std::string internal_zh_text(std::string_view en) {
    // The registry's descriptions all have a phrase; anything else stays English.
    return std::string(internal_zh_phrase(en).value_or(en));
}

void localize_internal_json(nlohmann::json& value, LocalizeMode mode) {
    if (value.is_string()) {
        if (mode != LocalizeMode::ThisString) return;
        // A string without a phrase is left as it is. The new std::string is complete before the
        // assignment replaces the text that was looked up.
        if (auto z = internal_zh_phrase(value.get_ref<const std::string&>())) value = std::string(*z);
        return;
    }
    if (value.is_array()) {
        for (auto& e : value) localize_internal_json(e, mode);
        return;
    }
    if (!value.is_object()) return;
    for (auto it = value.begin(); it != value.end(); ++it) localize_internal_json(*it, child_mode(mode, it.key(), *it));
}

void localize_internal_output(nlohmann::json& value) { localize_internal_json(value, LocalizeMode::DescriptionsOnly); }

nlohmann::json localized_input_schema(const nlohmann::json& schema, bool zh) {
    // The walk edits in place, so it works on a copy and the caller's schema keeps its English.
    nlohmann::json copy = schema;
    if (zh) localize_internal_json(copy, LocalizeMode::DescriptionsOnly);
    return copy;
}

}  // namespace mirel::internal
