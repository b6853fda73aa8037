#pragma once
// Arguments of `qo-zub skill list` and `qo-zub skill export`.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/parser.hpp"
#include "cli/spec.hpp"

namespace mirel::zub::cli {

struct SkillListArgs {
    std::string language = "en";
};

struct SkillExportArgs {
    std::optional<std::string> name;
    std::string dir = "./qo-zub-skills";
    std::string language = "en";
};

// "en", "zh": the documentation languages of generated skill files.
std::span<const mirel::cli::PossibleValue> doc_language_values();

// Rows of the verb ("list" or "export"); empty for another word.
std::span<const mirel::cli::ArgSpec> skill_verb_args(std::string_view verb);
std::span<const std::string_view> skill_verb_aliases(std::string_view verb);

std::expected<SkillListArgs, mirel::cli::ParseError> read_skill_list_args(const mirel::cli::Matches& m);
std::expected<SkillExportArgs, mirel::cli::ParseError> read_skill_export_args(const mirel::cli::Matches& m);

}  // namespace mirel::zub::cli
