#pragma once
// Chinese texts of the internal edition: whole-text matches against one fixed
// phrase table, and the walk that translates only descriptive places of a
// JSON document (identifiers, commands, names and examples stay as they are).

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/phrases.hpp"

namespace mirel::internal {

enum class LocalizeMode { DescriptionsOnly, ThisString, AllStrings, MapOfNames, Never };

// The edition's own table, in a fixed order.
std::span<const Phrase> internal_phrases_zh();
// The Chinese phrase of an English text, when the table has exactly that text
// (no other form with or without a final full stop).
std::optional<std::string_view> internal_zh_phrase(std::string_view en);
// The Chinese of a declared text by its row among the edition's phrases; none
// for a text taken from no row. The rows a Chinese describe or skill list opens.
std::optional<std::string_view> internal_declared_zh(std::string_view declared);
// How many phrases the edition has.
std::size_t internal_phrase_count();
// For texts the table is built to contain (the registry descriptions).
std::string internal_zh_text(std::string_view en);

void localize_internal_json(nlohmann::json& value, LocalizeMode mode = LocalizeMode::DescriptionsOnly);
// A whole metadata document, from the starting mode.
void localize_internal_output(nlohmann::json& value);
nlohmann::json localized_input_schema(const nlohmann::json& schema, bool zh);

}  // namespace mirel::internal
