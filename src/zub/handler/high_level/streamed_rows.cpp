#include "zub/handler/high_level/streamed_rows.hpp"

#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "core/agent/render.hpp"

namespace mirel::zub::high_level {

namespace {

using nlohmann::json;

// Members of "data" sit at depth 2 (four spaces), rows one level deeper.
constexpr unsigned kRowIndent = 6;
constexpr std::size_t kFlushAt = 256u << 10;

}  // namespace

bool StreamedRows::available(const GlobalArgs& g) {
    if (g.query) return false;
    if (g.documentation_language && *g.documentation_language == "zh") return false;
    return effective_output_format(g) == OutputFormat::Json;
}

// A string never holds a raw line feed, so the member's line is found only
// where the structure put it.
StreamedRows::StreamedRows(const GlobalArgs& g, std::string member)
    : g_(g), marker_("\n    \"" + member + "\": []") {}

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
    buffer_.assign(*text, 0, at);
    return flush();
}

Result<void> StreamedRows::add(const json& row) {
    row_text_.clear();
    if (auto r = render_json_to(row_text_, row); !r) return r;
    buffer_ += rows_ == 0 ? "\n" : ",\n";
    buffer_.append(kRowIndent, ' ');
    // Each line of the row one level deeper (a line feed is only structure).
    for (char c : row_text_) {
        buffer_.push_back(c);
        if (c == '\n') buffer_.append(kRowIndent, ' ');
    }
    ++rows_;
    return buffer_.size() >= kFlushAt ? flush() : Result<void>{};
}

Result<void> StreamedRows::finish(Envelope&& whole) {
    auto text = render(whole);
    if (!text) return fail(text.error());
    if (rows_ > 0) buffer_ += "\n    ";
    buffer_.append(*text, text->find(marker_) + marker_.size() - 1, std::string::npos);
    return flush();
}

Result<void> StreamedRows::flush() {
    if (buffer_.empty()) return {};
    auto r = write_stdout(buffer_);
    buffer_.clear();
    return r;
}

}  // namespace mirel::zub::high_level
