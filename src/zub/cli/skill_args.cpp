#include "zub/cli/skill_args.hpp"

namespace mirel::zub::cli {

namespace {

using mirel::cli::ArgSpec;
using mirel::cli::ValueKind;

constexpr mirel::cli::PossibleValue kLanguages[] = {{"en"}, {"zh"}};

constexpr ArgSpec kList[] = {
    {.id = "language", .long_name = "language", .value_name = "LANGUAGE", .kind = ValueKind::Enum,
     .help = "Documentation language: en or zh", .default_value = "en", .values = kLanguages},
};
constexpr ArgSpec kExport[] = {
    {.id = "name", .long_name = "name", .value_name = "NAME"},
    {.id = "dir", .long_name = "dir", .value_name = "DIR", .help = "Output directory",
     .default_value = "./qo-zub-skills"},
    {.id = "language", .long_name = "language", .value_name = "LANGUAGE", .kind = ValueKind::Enum,
     .help = "Documentation language: en or zh", .default_value = "en", .values = kLanguages},
};
constexpr std::string_view kListAliases[] = {"ls"};

}  // namespace

std::span<const mirel::cli::PossibleValue> doc_language_values() { return kLanguages; }

std::span<const ArgSpec> skill_verb_args(std::string_view verb) {
    if (verb == "list") return kList;
    if (verb == "export") return kExport;
    return {};
}

std::span<const std::string_view> skill_verb_aliases(std::string_view verb) {
    if (verb == "list") return kListAliases;
    return {};
}

std::expected<SkillListArgs, mirel::cli::ParseError> read_skill_list_args(const mirel::cli::Matches& m) {
    auto lang = mirel::cli::require_value(m, "language");
    if (!lang) return std::unexpected(lang.error());
    return SkillListArgs{std::move(*lang)};
}

std::expected<SkillExportArgs, mirel::cli::ParseError> read_skill_export_args(const mirel::cli::Matches& m) {
    SkillExportArgs a;
    a.name = m.value("name");
    auto dir = mirel::cli::require_value(m, "dir");
    if (!dir) return std::unexpected(dir.error());
    auto lang = mirel::cli::require_value(m, "language");
    if (!lang) return std::unexpected(lang.error());
    a.dir = std::move(*dir);
    a.language = std::move(*lang);
    return a;
}

}  // namespace mirel::zub::cli
