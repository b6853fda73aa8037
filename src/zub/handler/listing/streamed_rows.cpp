#include "zub/handler/listing/streamed_rows.hpp"

#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "core/agent/render.hpp"

namespace mirel::zub::high_level {

namespace {

using nlohmann::json;

// Members of "data" sit at depth 2 (four spaces), rows one level deeper.
constexpr unsigned kRowIndent = 6;

}  // namespace

bool StreamedRows::available(const GlobalArgs& g) {
    if (g.query) return false;
    if (g.documentation_language && *g.documentation_language == "zh") return false;
    return effective_output_format(g) == OutputFormat::Json;
}

// A string never holds a raw line feed, so the member's line is found only
// where the structure put it.
StreamedRows::StreamedRows(const GlobalArgs& g, std::string member, std::size_t memory_budget)
    : g_(g), marker_("\n    \"" + member + "\": []"), spool_(memory_budget) {}

Result<std::string> StreamedRows::render(const Envelope& e) const {
    auto text = output_text(g_, e);
    if (!text) return fail(text.error());
    if (text->find(marker_) == std::string::npos)
        return fail(CliError::unknown("the listing rows cannot be placed in the printed result"));
    return text;
}

Result<void> StreamedRows::begin(const Envelope& head) {
    auto text = render(head);
    if (!text) return fail(text.error());
    const auto at = text->find(marker_) + marker_.size() - 1;  // before the closing bracket
    return spool_.append(std::string_view(*text).substr(0, at));
}

Result<void> StreamedRows::add(const json& row) {
    row_text_.clear();
    if (auto r = render_json_to(row_text_, row); !r) return r;
    indented_.assign(rows_ == 0 ? "\n" : ",\n");
    indented_.append(kRowIndent, ' ');
    // Each line of the row one level deeper (a line feed is only structure).
    for (char c : row_text_) {
        indented_.push_back(c);
        if (c == '\n') indented_.append(kRowIndent, ' ');
    }
    ++rows_;
    return spool_.append(indented_);
}

Result<void> StreamedRows::finish(Envelope&& whole) {
    auto text = render(whole);
    if (!text) return fail(text.error());
    if (rows_ > 0) {
        if (auto r = spool_.append("\n    "); !r) return r;
    }
    if (auto r = spool_.append(std::string_view(*text).substr(text->find(marker_) + marker_.size() - 1)); !r) return r;
    return print_result_spool(spool_, whole.success);
}

}  // namespace mirel::zub::high_level
