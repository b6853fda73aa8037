// The handler sources scanned by the capability inference. The build embeds
// them as text; until a group's handler file exists its text is empty and its
// rows fall back to names built from the command words.
#include "zub/registry/inference.hpp"

namespace mirel::zub::registry {

std::span<const HandlerSource> embedded_handler_sources() {
    static constexpr HandlerSource kSources[] = {
        {"bucket", ""}, {"object", ""}, {"multipart", ""}, {"turbo", ""}, {"bucket_config", ""}, {"advanced", ""},
    };
    return kSources;
}

}  // namespace mirel::zub::registry
