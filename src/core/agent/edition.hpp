#pragma once
// The edition a run serves, decided once by the unified run from its
// environment snapshot and the variables it sets, and carried by the global
// options and the object-storage client. Shared code asks this record,
// never the process environment, so worker threads see one fixed value.

#include <optional>
#include <string_view>

namespace mirel {

// The configuration namespace of the running family.
enum class ConfigBinary { Zub, QoZub, ZubVector, ZubTable, Filaro };

// The word of a family's section, in the document and in `config set` key
// paths: "zub", "qo-zub", ...
constexpr std::string_view config_binary_name(ConfigBinary b) {
    switch (b) {
        case ConfigBinary::Zub: return "zub";
        case ConfigBinary::QoZub: return "qo-zub";
        case ConfigBinary::ZubVector: return "zubvector";
        case ConfigBinary::ZubTable: return "zubtable";
        case ConfigBinary::Filaro: return "filaro";
    }
    return "zub";
}
// zub; qo-zub/qo_zub/qozub; zubvector(s); zubtable(s); filaro. Exact match.
constexpr std::optional<ConfigBinary> parse_config_binary(std::string_view w) {
    if (w == "zub") return ConfigBinary::Zub;
    if (w == "qo-zub" || w == "qo_zub" || w == "qozub") return ConfigBinary::QoZub;
    if (w == "zubvector" || w == "zubvectors") return ConfigBinary::ZubVector;
    if (w == "zubtable" || w == "zubtables") return ConfigBinary::ZubTable;
    if (w == "filaro") return ConfigBinary::Filaro;
    return std::nullopt;
}

// How a server-side copy names its source and which request it sends.
enum class CopySourceForm { Public, Internal };

struct EditionContext {
    ConfigBinary config_binary = ConfigBinary::Zub;
    // Recursive listings walk prefixes level by level with delimiter "/",
    // whatever the bucket kind and the listing-mode option.
    bool hierarchical_listing = false;
    // Recursive deletes are planned object deletes; delete strategies are refused.
    bool fns_delete = false;
    CopySourceForm copy_source = CopySourceForm::Internal;

    bool internal() const { return config_binary == ConfigBinary::Zub; }
    bool operator==(const EditionContext&) const = default;

    static EditionContext internal_edition() {
        return {ConfigBinary::Zub, true, true, CopySourceForm::Internal};
    }
    static EditionContext public_edition() { return {ConfigBinary::QoZub, false, false, CopySourceForm::Public}; }
};

}  // namespace mirel
