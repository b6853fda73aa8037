#pragma once
// The edition a run serves, decided once by the unified run and carried by the
// global options and the object-storage client. Shared code asks this record,
// never the process environment, so worker threads see one fixed value.

#include <string_view>

namespace mirel {

// The configuration namespace of the running family.
enum class ConfigBinary { Zub, QoZub, ZubVector, ZubTable, Filaro };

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
