#include "filaro/handler/shared/output.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "core/agent/envelope.hpp"
#include "core/agent/output.hpp"

namespace mirel::filaro {

namespace {

bool is_envelope(const nlohmann::json& v) {
    return v.is_object() && v.contains("status") && v["status"].is_string() && v.contains("command");
}

}  // namespace

Result<void> emit_filaro_result(const GlobalArgs& g, nlohmann::json envelope, const TableColumns& columns) {
    if (!is_envelope(envelope)) return fail(CliError::unknown("a drive result was printed without its command label"));
    return output_result_with_columns(g, std::move(envelope), columns);
}

Result<void> emit_filaro_success(const GlobalArgs& g, std::string_view label, nlohmann::json data) {
    return emit_filaro_result(g, to_value(Envelope::make_success(std::string(label), std::move(data))));
}

}  // namespace mirel::filaro
