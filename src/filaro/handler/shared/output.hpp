#pragma once
// The drive output step that every printed drive result takes.

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/global_args.hpp"
#include "core/agent/render.hpp"
#include "core/support/error.hpp"

namespace mirel::filaro {

// A finished envelope through the shared pipeline (request ids, --query, the
// chosen format).
Result<void> emit_filaro_result(const GlobalArgs& g, nlohmann::json envelope,
                                const TableColumns& columns = std::nullopt);
// `data` as the success envelope of `label` ("qo-filaro cp"): agents route on
// the label, so every result names its command, never the command line.
Result<void> emit_filaro_success(const GlobalArgs& g, std::string_view label, nlohmann::json data);

}  // namespace mirel::filaro
