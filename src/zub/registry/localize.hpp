#pragma once
// Chinese output of the public edition by lookup only: fixed phrases replace
// English texts under descriptive keys; names, commands, URIs and examples
// stay as they are. A text without a phrase stays English.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/phrases.hpp"
#include "zub/registry/skill_definitions.hpp"

namespace mirel::zub::registry {

// The object family's phrase table.
std::span<const Phrase> object_phrases_zh();

// Exact lookup among the rows the registry's texts read (shared and object tables).
std::optional<std::string_view> registry_phrase_zh(std::string_view en);

// A second exact-lookup table (the help texts' phrases), plugged in at start-up.
void set_fallback_phrase_lookup(std::function<std::optional<std::string_view>(std::string_view)> lookup);

// The Chinese of a declared text by its row (its registry row, else its help
// row through the lookup plugged in at start-up); none for a text taken from
// no row. The rows a Chinese describe, capabilities or skill output opens.
std::optional<std::string_view> registry_declared_zh(std::string_view declared);
const Phrase* registry_row_of(std::string_view declared);
void set_fallback_declared_lookup(DeclaredRows lookup);
// What keeps the declared texts of an output from their one translation, the
// output built by `build` with the registry's rows open: a text under a
// descriptive key that the wording pass would still change (it was put in
// without its row), and an English text read two ways (by two declarations,
// or by a declaration and the wording of a row).
std::vector<std::string> registry_declared_faults(const std::function<nlohmann::json()>& build);

// The registry table first, then the fallback.
std::optional<std::string> phrase_zh(std::string_view en);

bool is_verbatim_text(std::string_view text);

void localize_json_value(nlohmann::json& value, std::string_view key, bool translating);
void localize_output(nlohmann::json& value);
nlohmann::json localize_schema(const nlohmann::json& schema);
// A phrase, or the text itself when it has none.
std::string translate_or_keep(std::string_view text);

std::vector<SkillDefinition> localized_skill_definitions(bool zh);
std::vector<SkillDefinition> localize_skill_definitions(std::vector<SkillDefinition> defs);

// Skill texts (descriptions, schema descriptions, usage texts) that have no
// phrase, each once, in first-seen order.
std::vector<std::string> missing_skill_phrases(const std::vector<SkillDefinition>& defs);

}  // namespace mirel::zub::registry
