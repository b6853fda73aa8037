#pragma once
// Capability rows of the leaf commands without a curated row, inferred from
// the command words, the command table and the handler sources that the
// program carries as text.

#include <optional>
#include <span>
#include <string_view>

#include "core/agent/capabilities_view.hpp"

namespace mirel::zub::registry {

// One handler source carried as text: its group name and the text.
struct HandlerSource {
    std::string_view name;  // "bucket", "object", ..., "advanced"
    std::string_view text;
};

// The six texts, always in the order bucket, object, multipart, turbo,
// bucket_config, advanced (a text not embedded in this build is empty).
std::span<const HandlerSource> embedded_handler_sources();

std::optional<CapabilityRow> infer_capability_row(const CommandTreeNode& node, bool include_parameters);
// The same over the given texts (tests pin the scanner with small sources).
std::optional<CapabilityRow> infer_capability_row(const CommandTreeNode& node, bool include_parameters,
                                                  std::span<const HandlerSource> sources);

// Position of the last `marker` ("dp(" or "cp(") before `end` in `text`.
std::optional<std::size_t> rfind_in_advanced_source(std::string_view text, std::size_t end, std::string_view marker);

}  // namespace mirel::zub::registry
